// State synchronisation byte by byte: the comparison writes exactly the changed fields in its
// order, the setters record once and only on an edge, and a client's requests stay requests.
#include "objects/ops/StateSync.h"

#include "objects/events/EventLines.h"
#include "objects/MessageSplit.h"
#include "objects/RecordedEvents.h"
#include "objects/store/ObjectSet.h"
#include "support/ObjectWorld.h"

#include <string>
#include <vector>

using namespace km;

namespace {

using objtest::FiredEvents;
using objtest::WatchFired;

// Reduces the messages to their ids, so one comparison checks their number and order before a test
// indexes into the payloads.
std::vector<int16_t> Ids(const std::vector<objtest::SentMessage>& sent)
{
    std::vector<int16_t> ids;
    for (const auto& m : sent)
        ids.push_back(m.id);
    return ids;
}

// Fixture for a host with one unit. A test opens a snapshot, changes fields and calls Compare(),
// which returns the messages written for the differences. Setters called without an open snapshot
// write straight into net.bytes, which the tests split themselves.
class StateSync : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        net.beHost();
        obj = NewMain(1, objtest::ROW_UNIT);
        // Drops whatever the setup has written or fired, so that the tests see just their own
        // output.
        net.bytes.clear();
        FiredEvents().clear();
        gEventFireWatcher = WatchFired;
    }
    void TearDown() override
    {
        gEventFireWatcher = nullptr;
        // The hooks and the snapshot are global. Some tests install lambdas that refer to their
        // own locals, and a failed test may leave a snapshot open, so both are reset before the
        // next test.
        GetStateSyncHooks() = StateSyncHooks{};
        ResetSyncSnapshot();
        ObjectWorld::TearDown();
    }
    // Compares against the open snapshot and empties the buffer, so the next call returns new
    // messages alone. Bit n of the mask selects counter sCnt[n].
    std::vector<objtest::SentMessage> Compare(int32_t mask = 0)
    {
        do_obj_syncState(SYNC_COMPARE, mask, obj);
        auto sent = objtest::SplitMessages(net.bytes);
        net.bytes.clear();
        return sent;
    }
    _OBJECT* obj = nullptr;
};

TEST_F(StateSync, NoChangeWritesNothingAndSendsNothing)
{
    // 0x1ff sets bits 0 to 8, which selects all nine counters. The comparison closes the snapshot
    // even when it finds no difference.
    do_obj_syncState(SYNC_SNAPSHOT, 0x1ff, obj);
    EXPECT_TRUE(IsSyncSnapshotOpen());
    EXPECT_TRUE(Compare(0x1ff).empty());
    EXPECT_EQ(net.queuedSends, 0);
    EXPECT_FALSE(IsSyncSnapshotOpen());
    do_obj_syncState(7, 0, obj); // no such kind
    EXPECT_TRUE(net.bytes.empty());
}

TEST_F(StateSync, OnlyTheSightRangeWritesOneGroupOrigGroupFirst)
{
    do_obj_syncState(SYNC_SNAPSHOT, 0, obj);
    obj->sSightRange = 640;
    obj->sOrigGroup = 5;
    const auto sent = Compare();
    // Message 500 opens the group with the object's number. Both changed fields travel in the one
    // message 525, the group at offset 0 and the sight range at offset 2.
    ASSERT_EQ(Ids(sent), (std::vector<int16_t>{500, 525}));
    EXPECT_EQ(sent[0].i16(0), obj->sObjNr);
    EXPECT_EQ(sent[1].i16(0), 5);
    EXPECT_EQ(sent[1].i16(2), 640);
    EXPECT_EQ(net.queuedSends, 1) << "the queued package goes out before the group opens";
}

TEST_F(StateSync, EveryFieldInItsOrder)
{
    _OBJECT* target = NewMain(2, objtest::ROW_UNIT);
    // The target was created after SetUp emptied the buffer, so the buffer is emptied again before
    // the comparison is measured.
    net.bytes.clear();
    // The snapshot is taken with mask 0, yet counter 8 is reported later. The mask given to the
    // comparison decides which counters are written.
    do_obj_syncState(SYNC_SNAPSHOT_B, 0, obj);
    SetObjectTarget(obj, target);
    obj->sCnt[8] = 3;
    obj->fAimHeightDiff = 1.5f;
    obj->fNormalSpeed = 12.0f;
    obj->sDriveTurnTime = 4;
    obj->sAimTurnTime = 6;
    obj->sOperatingMode = 1;
    obj->sCurrentWeapon = 9;
    obj->lAttrs4 |= static_cast<int32_t>(0x80000000u);
    obj->lAttrs3 |= ATTR3_FROZEN | 1; // bit 0 is the client's own
    obj->sObjHeightWanted = 64;
    obj->bSelectable = 1;
    obj->sDDWanted = 3;
    obj->sADWanted = 2;
    // No coordinate changes in this test. Message 502, the position, is due because sSyncedState 3
    // differs from sState 2, and the comparison then brings sSyncedState to 2.
    obj->sSyncedState = 3;
    obj->sState = 2;
    const auto sent = Compare(1 << 8);
    // The fields above are set in a different order on purpose: the ids must follow the
    // comparison's own order, not that of the assignments.
    EXPECT_EQ(Ids(sent), (std::vector<int16_t>{500, 505, 504, 515, 513, 519, 530, 521, 520, 522, 523, 509, 524, 508,
                                               502, 514}));
    EXPECT_EQ(static_cast<uint32_t>(sent[5].i32(0)), static_cast<uint32_t>(obj->lAttrs3) & kSyncedAttrs3Mask);
    EXPECT_EQ(sent[13].i16(0), target->sObjNr);
    // Counters are numbered from 1 in the message, so sCnt[8] travels as 9.
    EXPECT_EQ(sent[15].i16(0), 9);
    EXPECT_EQ(sent[15].i16(2), 3);
    EXPECT_EQ(obj->sSyncedState, 2);
}

TEST_F(StateSync, MaskedBitsAndUnselectedCountersWriteNothing)
{
    do_obj_syncState(SYNC_SNAPSHOT, 0, obj);
    // Bits 0 and 7 of lAttrs3 and bit 3 of lAttrs4 lie outside the synchronised bits, so changing
    // them alone writes nothing.
    obj->lAttrs3 |= 1 | 1 << 7;
    obj->lAttrs4 |= 1 << 3;
    obj->sCnt[3] = 44;
    // 0x1ff without bit 3 is 0x1f7: all counters but the changed one are selected, and its new
    // value stays unreported.
    EXPECT_TRUE(Compare(0x1ff & ~(1 << 3)).empty());
    // The comparison above closed the snapshot, so a new one is needed before the next change.
    do_obj_syncState(SYNC_SNAPSHOT, 0, obj);
    obj->sCnt[3] = 45;
    const auto sent = Compare(1 << 3);
    ASSERT_EQ(Ids(sent), (std::vector<int16_t>{500, 514}));
    EXPECT_EQ(sent[1].i16(0), 4);
    EXPECT_EQ(sent[1].i16(2), 45);
}

TEST_F(StateSync, ThePositionFollowsOnceAfterLeavingStateFive)
{
    obj->sSyncedState = 0;
    obj->sState = 5;
    do_obj_syncState(SYNC_SNAPSHOT, 0, obj);
    // In state 5 the position is held back, although sSyncedState differs from the state.
    EXPECT_TRUE(Compare().empty());
    obj->sState = 2;
    obj->fX = 12.5f;
    do_obj_syncState(SYNC_SNAPSHOT, 0, obj);
    const auto sent = Compare();
    ASSERT_EQ(Ids(sent), (std::vector<int16_t>{500, 502}));
    // The float travels as its raw bits: exponent 130 - 127 = 3 and mantissa 1.5625 give 8 *
    // 1.5625 = 12.5.
    EXPECT_EQ(sent[1].i32(0), 0x41480000); // 12.5f
    // The state has not changed since the last comparison, so a second round must not send the
    // position again.
    do_obj_syncState(SYNC_SNAPSHOT, 0, obj);
    EXPECT_TRUE(Compare().empty());
}

TEST_F(StateSync, FreezeInsideASnapshotWaitsForTheComparison)
{
    do_obj_syncState(SYNC_SNAPSHOT, 0, obj);
    do_obj_freeze(true, obj);
    // While a snapshot is open the setter writes nothing itself. Otherwise the same change would
    // be recorded twice, once by the setter and once by the comparison.
    EXPECT_TRUE(net.bytes.empty());
    const auto sent = Compare();
    ASSERT_EQ(Ids(sent), (std::vector<int16_t>{500, 519}));
    EXPECT_TRUE(sent[1].i32(0) & ATTR3_FROZEN);
    do_obj_freeze(false, obj); // outside a snapshot: at once
    EXPECT_EQ(Ids(objtest::SplitMessages(net.bytes)), (std::vector<int16_t>{500, 519}));
}

TEST_F(StateSync, SettersActOnTheEdgeOnly)
{
    int refiled = 0;
    GetStateSyncHooks().refileInResNetwork = [&refiled](_OBJECT*) { ++refiled; };
    do_obj_setBuilt(true, obj);
    do_obj_setBuilt(true, obj);
    // The second call finds the flag already set, so it fires no event, refiles nothing and writes
    // no message.
    EXPECT_EQ(FiredEvents(), std::vector<int32_t>{439});
    EXPECT_EQ(refiled, 1);
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(Ids(sent), (std::vector<int16_t>{500, 530}));
    // This setter writes lAttrs4 unmasked, whereas the comparison's message 519 for lAttrs3
    // carries just the synchronised bits.
    EXPECT_EQ(sent[1].i32(0), obj->lAttrs4) << "the whole word";
    net.bytes.clear();
    FiredEvents().clear();
    do_obj_setOperationalFlag(true, obj);
    do_obj_setOperationalFlag(true, obj);
    EXPECT_EQ(FiredEvents(), std::vector<int32_t>{393});
    EXPECT_EQ(Ids(objtest::SplitMessages(net.bytes)), (std::vector<int16_t>{500, 519}));
}

TEST_F(StateSync, ActionModesFireTheirEventOnChange)
{
    do_obj_setActionMode(0, obj, 3, 500);
    EXPECT_EQ(FiredEvents(), std::vector<int32_t>{297});
    do_obj_setActionMode(0, obj, 3, 500);
    // The list is not cleared between the calls, so a single entry means the second call added
    // none. The message is written all the same: three calls give three messages 269.
    EXPECT_EQ(FiredEvents(), std::vector<int32_t>{297}) << "mode 3 again fires nothing";
    // The previous mode is taken over even when the mode stays the same, so after two calls with 3
    // it is 3 as well.
    EXPECT_EQ(obj->sActionModePrev, 3);
    do_obj_setActionMode(-1, obj, 0, 0);
    EXPECT_EQ(obj->sActionModeSaved, 3) << "saved -1 keeps the current mode";
    EXPECT_EQ(obj->sActionMode, 0);
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(Ids(sent), (std::vector<int16_t>{269, 269, 269}));
    // The byte at offset 2 tells the uses of message 269 apart: 4 for the action mode here, 160
    // for the input lock. The value follows unaligned at offset 3.
    EXPECT_EQ(sent[0].payload[2], 4);
    EXPECT_EQ(sent[0].i32(3), 3);
}

TEST_F(StateSync, AClientsGroundTargetIsARequest)
{
    net.beClient();
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    // The request must name the unit by its number on the host, not by the client's own, so the
    // two are made different.
    unit->sHostObjNr = 77;
    net.bytes.clear();
    do_obj_setGroundTarget(300, unit, 40, 200, false);
    EXPECT_EQ(unit->cmdGroupMembership.pCmdGroup, nullptr) << "no group is created";
    EXPECT_TRUE(net.bytes.empty());
    const auto sent = objtest::SplitMessages(net.immediate);
    ASSERT_EQ(Ids(sent), std::vector<int16_t>{258});
    EXPECT_EQ(sent[0].i16(0), 77);
    EXPECT_EQ(static_cast<uint32_t>(sent[0].i32(2)), unit->uid);
    // The fields are not in argument order: 200, the fourth argument, comes first, then 300 and
    // 40.
    EXPECT_EQ(sent[0].i16(6), 200);
    EXPECT_EQ(sent[0].i16(8), 300);
    EXPECT_EQ(sent[0].i16(10), 40);
    // The host's message executed on the client changes the group.
    do_obj_setGroundTarget(300, unit, 40, 200, true);
    ASSERT_NE(unit->cmdGroupMembership.pCmdGroup, nullptr);
    EXPECT_EQ(unit->cmdGroupMembership.pCmdGroup->sGroundTargetRadius, 40);
}

TEST_F(StateSync, TheHostRecordsItsGroupRequests)
{
    _OBJECT* target = NewMain(2, objtest::ROW_LEADER);
    net.bytes.clear();
    // With false as the last argument a host both changes its group and records the message,
    // whereas a client merely sends a request. The arguments 2, 3, 1 are written as 1, 2, 3.
    do_obj_setGroundLine(2, obj, 3, 1, false);
    do_obj_setPreferredTargetGroup(obj, 5, false);
    do_obj_setPreferredTarget(obj, target, false);
    // A null target clears the preference. It is recorded as object number -1 with 0 at offset 8,
    // and the group's handle must end up unset.
    do_obj_setPreferredTarget(obj, nullptr, false);
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(Ids(sent), (std::vector<int16_t>{259, 255, 260, 260}));
    EXPECT_EQ(sent[0].i16(6), 1);
    EXPECT_EQ(sent[0].i16(8), 2);
    EXPECT_EQ(sent[0].i16(10), 3);
    EXPECT_EQ(sent[2].i16(6), target->sObjNr);
    EXPECT_EQ(sent[3].i16(6), -1);
    EXPECT_EQ(sent[3].i32(8), 0);
    const CCmdGroup* g = obj->cmdGroupMembership.pCmdGroup;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->sGroundLine[0], 1);
    EXPECT_EQ(g->sGroundLine[2], 3);
    EXPECT_FALSE(g->hPreferredTarget.isSet());
    EXPECT_EQ(FiredEvents(), std::vector<int32_t>{536});
}

TEST_F(StateSync, TheFullStateGoesIntoTheImmediatePackage)
{
    // The full state needs no snapshot and ignores the empty mask: all nine counters are written,
    // one message 514 each. The order differs from the comparison's, with 509 and 508 further
    // forward, and the position message 502 is absent.
    do_obj_syncState(SYNC_FULL, 0, obj);
    const auto sent = objtest::SplitMessages(net.immediate);
    EXPECT_EQ(Ids(sent), (std::vector<int16_t>{500, 505, 504, 509, 515, 513, 508, 514, 514, 514, 514, 514, 514, 514,
                                               514, 514, 517, 518, 519, 530, 520, 521, 522, 523, 524, 525, 527}));
}

TEST_F(StateSync, InputLockAndUnlock)
{
    int locks = 0;
    GetStateSyncHooks().SetObjectLock = [&locks](_OBJECT*, int16_t party) { locks += party == kLockPartyInput; };
    do_obj_lockInput(true, obj);
    do_obj_lockInput(true, obj);
    // The lock hook is called again for a repeated lock, but the flag's message is not: 269
    // appears once with 1 for the lock and once with 0 for the unlock.
    EXPECT_EQ(locks, 2);
    EXPECT_TRUE(obj->lCmdFlags & CMDFLAG_FREEZE_INTERACTION);
    do_obj_lockInput(false, obj);
    EXPECT_FALSE(obj->lCmdFlags & CMDFLAG_FREEZE_INTERACTION);
    EXPECT_EQ(obj->sLockParty, -1);
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(Ids(sent), (std::vector<int16_t>{269, 103, 269}));
    EXPECT_EQ(sent[0].payload[2], 160);
    EXPECT_EQ(sent[0].i32(3), 1);
    EXPECT_EQ(sent[2].i32(3), 0);
}

} // namespace
