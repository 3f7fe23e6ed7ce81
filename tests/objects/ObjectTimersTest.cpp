// Object timers and collections: counting, firing, the release routines and the host's messages.
#include "objects/events/ObjectTimers.h"

#include "objects/events/EventLines.h"
#include "objects/MessageSplit.h"
#include "objects/RecordedEvents.h"
#include "objects/store/ObjectSet.h"
#include "support/ObjectWorld.h"

using namespace km;
using objtest::SplitMessages;

namespace {

using objtest::FiredEvents;
using objtest::RecordUnhandledEvent;

// Answer that AnswerMembers gives for REQUEST_MEMBERS_HELD. SetUp does not reset it, so a test of
// the release routines must set it before the call.
int32_t g_membersHeld = 0;

// The release routines get the held count through this request and not from the size of the
// collection, so a test can make the two disagree.
RequestResult AnswerMembers(_OBJECT*, _OBJECT*, int32_t code, intptr_t)
{
    return code == REQUEST_MEMBERS_HELD ? RequestResult::number(g_membersHeld) : RequestResult::none();
}

class Timers : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        extraCells[objtest::ROW_UNIT] = {{326, km::ItemDbValue::Int(1)}, {362, km::ItemDbValue::Int(1)}};
        // The 3 is the number of members in one full unit for the ReleaseDown cases. ROW_UNIT gets
        // no cell 346 here and serves as the type without that figure.
        extraCells[objtest::ROW_PLAIN3] = {{346, Ints({0, 0, 3})}, {362, km::ItemDbValue::Int(1)}};
        ObjectWorld::SetUp();
        GetObjectHooks().types.eventRoutineOfHandler = [](int32_t) { return &RecordUnhandledEvent; };
        GetObjectHooks().types.requestRoutineOfHandler = [](int32_t) { return &AnswerMembers; };
        FiredEvents().clear();
    }
};

TEST_F(Timers, RepeatingTimerFiresPerPeriodAndKeepsTheRest)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    // Drops whatever creating the object recorded, so the comparison below sees the timer's events
    // alone.
    FiredEvents().clear();
    do_timer_start(obj, 0, 100, true, false);
    // 250 over a period of 100 passes the end twice and leaves 250 - 2 x 100 = 50. Both events
    // come out of this one call.
    do_timer_update(obj, 250);
    EXPECT_EQ(FiredEvents(), (std::vector<int32_t>{328, 328}));
    EXPECT_EQ(obj->timers[0].position, 50);
    EXPECT_EQ(obj->timers[0].wraps, 2);
}

TEST_F(Timers, OneShotFiresOnceAndStillCountsAsRunning)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    FiredEvents().clear();
    do_timer_start(obj, 6, 100, false, false);
    do_timer_update(obj, 250);
    // The second update finds the timer already run out: no further event, yet it counts as
    // running until do_timer_stop.
    do_timer_update(obj, 250);
    EXPECT_EQ(FiredEvents(), (std::vector<int32_t>{535}));
    EXPECT_TRUE(do_timer_isRunning(obj, 6));
    do_timer_stop(obj, 6, false);
    EXPECT_FALSE(do_timer_isRunning(obj, 6));
}

// Timer 2's event stops timer 3 and starts timer 4 within the tick: the later timers are counted
// as the event left them, the earlier ones as before it.
bool StopThreeStartFour(_OBJECT* obj, int32_t event)
{
    // This routine takes the place of RecordUnhandledEvent, so it has to do the recording itself.
    FiredEvents().push_back(event);
    // 329 is the event of timer 2. Events do not follow the index by a fixed offset: timer 0 sends
    // 328 and timer 6 sends 535.
    if (event == 329) {
        do_timer_stop(obj, 3, false);
        do_timer_start(obj, 4, 500, false, false);
    }
    return false;
}

TEST_F(Timers, AnEventActsOnTheLaterTimersOfTheSameTick)
{
    GetObjectHooks().types.eventRoutineOfHandler = [](int32_t) { return &StopThreeStartFour; };
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    FiredEvents().clear();
    do_timer_start(obj, 1, 1000, true, false);
    do_timer_start(obj, 2, 100, true, false);
    do_timer_start(obj, 3, 100, true, false);
    // Timer 2 goes from 90 to 190, fires once and keeps 90. Timer 3 would reach 195 and fire too,
    // but timer 2's event has stopped it first.
    obj->timers[2].position = 90;
    obj->timers[3].position = 95;
    do_timer_update(obj, 100);
    EXPECT_EQ(FiredEvents(), (std::vector<int32_t>{329}));
    EXPECT_EQ(obj->timers[1].position, 100);
    EXPECT_EQ(obj->timers[2].position, 90);
    EXPECT_FALSE(do_timer_isRunning(obj, 3));
    // Timer 4 did not run when the tick began, but it comes after timer 2 and so is still counted
    // for the full 100 of this tick.
    EXPECT_EQ(obj->timers[4].position, 100);
    EXPECT_EQ(obj->timers[4].wraps, 0);
}

TEST_F(Timers, PauseFreezesTheCountAndResumeContinues)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    FiredEvents().clear();
    do_timer_start(obj, 2, 100, true, false);
    do_timer_update(obj, 60);
    do_timer_pause(obj, 2, false);
    EXPECT_TRUE(do_timer_isPaused(obj, 2));
    // Had the pause been ignored, 60 + 500 would have fired the timer several times.
    do_timer_update(obj, 500);
    EXPECT_TRUE(FiredEvents().empty());
    do_timer_resume(obj, 2, false);
    // 60 before the pause and 40 after it make exactly 100, so reaching the period is enough to
    // fire; it need not be passed.
    do_timer_update(obj, 40);
    EXPECT_EQ(FiredEvents(), (std::vector<int32_t>{329}));
}

TEST_F(Timers, IndexesOutsideTheRangeDoNothing)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    // One value below the range and two above it. Timers and collections must both refuse them,
    // even with the message flag set.
    for (int32_t index : {-1, 7, 11}) {
        do_timer_start(obj, index, 100, true, true);
        EXPECT_FALSE(do_timer_isRunning(obj, index));
        do_col_add(obj, obj, index, true);
        EXPECT_EQ(do_col_getCount(index, obj), 0);
        EXPECT_EQ(do_col_getList(index, obj), nullptr);
    }
    // The lifetime timer lives in the same array, so a start that missed its range check could
    // have set it going.
    EXPECT_FALSE(obj->timers[kTimerLifetime].isStarted());
}

TEST_F(Timers, HostMessagesMatchTheCatalogueAndSinglePlayerSendsNone)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* member = NewMain(1, objtest::ROW_UNIT);
    do_timer_start(obj, 3, 700, true, true);
    do_col_add(member, obj, 1, true);
    EXPECT_TRUE(net.bytes.empty());
    // Empties the collection without a message. Otherwise the first add as host would be a
    // duplicate and would send nothing.
    do_col_clear(1, obj, false);
    net.beHost();
    do_timer_start(obj, 3, 700, true, true);
    do_timer_pause(obj, 3, true);
    do_timer_resume(obj, 3, true);
    do_timer_stop(obj, 3, true);
    do_col_add(member, obj, 1, true);
    do_col_add(member, obj, 1, true);
    do_col_removeAt(1, obj, 0, true);
    do_col_add(member, obj, 1, true);
    do_col_remove(obj, member, 1, true);
    // The collection is already empty here, after the removal above, and the clear is still
    // announced.
    do_col_clear(1, obj, true);
    do_col_reset(obj, 1, true);
    const auto sent = SplitMessages(net.bytes);
    std::vector<int16_t> ids;
    for (const auto& m : sent)
        ids.push_back(m.id);
    // Eleven calls give ten messages. Timer start, pause, resume and stop are 230, 232, 233 and
    // 231; add is 175, removeAt 178 and remove 176, while clear and reset share 177.
    EXPECT_EQ(ids, (std::vector<int16_t>{230, 232, 233, 231, 175, 178, 175, 176, 177, 177}))
        << "a second add of one member is no message";
    // An assertion and not an expectation, because the lines below index into the list.
    ASSERT_EQ(sent.size(), 10u);
    // A timer start holds the object number at byte 0, the timer index at 2, the period at 3 and
    // the repeat flag at 7.
    EXPECT_EQ(sent[0].i16(0), obj->sObjNr);
    EXPECT_EQ(sent[0].payload[2], 3);
    EXPECT_EQ(sent[0].i32(3), 700);
    EXPECT_EQ(sent[0].payload[7], 1);
    EXPECT_EQ(sent[4].i16(2), 1);
    EXPECT_EQ(sent[4].i16(4), member->sObjNr);
    // Message 5 is the removeAt, which sends the position in the collection where the add sends
    // the member's number.
    EXPECT_EQ(sent[5].i16(4), 0);
}

TEST_F(Timers, CollectionsHoldOneEntryPerMemberAndGoWithTheOwner)
{
    _OBJECT* owner = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* member = NewMain(1, objtest::ROW_UNIT);
    EXPECT_EQ(do_col_getCount(0, owner), 0);
    do_col_add(member, owner, 0, false);
    do_col_add(member, owner, 0, false);
    EXPECT_EQ(do_col_getCount(0, owner), 1);
    // The member is dead when the reset runs; the collection must come out empty all the same.
    member->bDead = 1;
    do_col_reset(owner, 0, false);
    EXPECT_EQ(do_col_getCount(0, owner), 0);
    do_col_add(member, owner, 2, false);
    FreeObject(owner->sObjNr, gObjectList, gObjectPool);
    EXPECT_EQ(owner->collections[2].pSet, nullptr) << "the freed record's sets are deleted";
}

// The parameter pair is the number of units to keep and the number of members expected to leave.
class ReleaseDown : public Timers, public ::testing::WithParamInterface<std::pair<int32_t, int32_t>>
{
};

TEST_P(ReleaseDown, ReleasesAFullUnitOrTheRemainder)
{
    const auto [unitsLeft, released] = GetParam();
    _OBJECT* owner = NewMain(1, objtest::ROW_PLAIN3);
    std::vector<_OBJECT*> members;
    for (int i = 0; i < 7; ++i) {
        members.push_back(NewMain(1, objtest::ROW_UNIT));
        do_col_add(members.back(), owner, 0, false);
    }
    // Must match the seven members added above, since the held count is asked for separately.
    g_membersHeld = 7;
    // With three per unit, keeping 2 units means 6 members, so 1 of the 7 leaves. Keeping 1 unit
    // leaves 4 too many, but one call releases no more than a full unit of 3. Keeping 3 units
    // would take 9, so nobody leaves.
    do_col_releaseDown(unitsLeft, owner);
    EXPECT_EQ(do_col_getCount(2, owner), released);
    EXPECT_EQ(do_col_getCount(0, owner), 7 - released);
    if (released > 0) {
        EXPECT_TRUE(do_col_getList(2, owner)->contains(members[0]->sObjNr)) << "the front leaves first";
    }
}

INSTANTIATE_TEST_SUITE_P(SevenHeldThreePerUnit, ReleaseDown,
                         ::testing::Values(std::pair{1, 3}, std::pair{2, 1}, std::pair{3, 0}));

TEST_F(Timers, ReleaseRoutinesStopAtZeroAndAtAnEmptyCollection)
{
    _OBJECT* owner = NewMain(1, objtest::ROW_UNIT);
    do_col_add(NewMain(1, objtest::ROW_UNIT), owner, 0, false);
    do_col_add(NewMain(1, objtest::ROW_UNIT), owner, 0, false);
    // A held count of 0 ends the release although two members are in the collection.
    g_membersHeld = 0;
    do_col_releaseAll(owner);
    EXPECT_EQ(do_col_getCount(2, owner), 0);
    // Now the held count exceeds the collection: the loop must end after the two members that
    // exist.
    g_membersHeld = 5;
    do_col_releaseAll(owner);
    EXPECT_EQ(do_col_getCount(2, owner), 2);
    // No members-per-unit figure: nothing, and no division by zero.
    do_col_releaseDown(0, owner);
}

TEST_F(Timers, HubReleasesTheWorkersOfOneOpsIdAndReportsOtherTypes)
{
    _OBJECT* hub = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    // Members are picked by goid: 77 moves from collection 0 to collection 2, and 78 stays.
    a->goid = 77;
    b->goid = 78;
    do_col_add(a, hub, 0, false);
    do_col_add(b, hub, 0, false);
    // The hub is an ordinary unit, so its group is not GROUP_CU_HUB. That is reported, but the
    // release is carried out all the same.
    do_hub_releaseSquadOpsId(hub, 77);
    ASSERT_EQ(objtest::Reports().size(), 1u);
    EXPECT_NE(objtest::Reports()[0].find("do_hub_releaseSquadOpsId: sGroup != GROUP_CU_HUB, sObjNr: "),
              std::string::npos);
    EXPECT_EQ(do_col_getCount(0, hub), 1);
    EXPECT_TRUE(do_col_getList(2, hub)->contains(a->sObjNr));
}

} // namespace
