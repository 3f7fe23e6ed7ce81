// The Cult conversion and the smaller Cult types: a squad converts an enemy group once and keeps
// marking it, its members follow the acting cultist's aim, a group stop undoes a conversion, the
// golgotha marks hostile ground units, and the value, click and action answers of the types.
#include "units/CultUnits.h"

#include "control/ClickHandlers.h"
#include "kmgen_lib/PartyRelations.h"
#include "objects/commands/CmdGroups.h"
#include "objects/FakeSectorGrids.h"
#include "objects/ops/GroupQueries.h"
#include "objects/MessageSplit.h"
#include "objects/events/ObjectGpe.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectSet.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/SquadActions.h"
#include "objects/ops/StateSync.h"
#include "objects/combat/Damage.h"
#include "units/CultExplosives.h"
#include "units/CultSlaves.h"
#include "units/CultSpawns.h"
#include "units/HandlerTable.h"
#include "units/PropRoutines.h"
#include "units/ObjectEvents.h"

#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace km;

namespace {

// Rows 12 to 16 key the cells that SetUp puts into extraCells, and the same numbers pick the type
// when a test calls unit().
constexpr int16_t ROW_CULTIST = 12;
constexpr int16_t ROW_VICTIM = 13; // a trooper of resistance 2 converted in one stage
constexpr int16_t ROW_GOLGOTHA = 14;
constexpr int16_t ROW_GOLGOTHA_WEAPON = 15;
constexpr int16_t ROW_IMMUNE = 16; // column 467 of 2: the golgotha leaves it alone

// The fixture sets up five test types, a few cells on the game's own rows and a party table in
// which parties 1 and 2 are enemies. The tests then call the event and request routines directly,
// so a "tick" is one call with EVENT_TIMER_0 and no time has to pass.
class CultUnits : public unittest::UnitWorld
{
protected:
    // The cells have to be in place before UnitWorld::SetUp runs. A test that changes one
    // afterwards must call rewriteTypes, as the mutant's test does.
    void SetUp() override
    {
        using V = ItemDbValue;
        const V recorder = V::Int(unittest::kRecorderHandler);
        // Column 346 holds the 150 a tick and column 348 the starting 10 that the conversion tests
        // count with. The recorder in column 326 is what lets eventsOf list the events fired on
        // such a unit.
        extraCells[ROW_CULTIST] = {{98, V::Int(3)},    {1, V::Int(100)},  {31, V::Int(3)},
                                   {346, Ints({150})}, {348, V::Int(10)}, {326, recorder}};
        // Column 29 is the resistance of 2 and column 468 the single stage. Two of these in a
        // group make up the resistance of 4 used below.
        extraCells[ROW_VICTIM] = {
            {98, V::Int(3)}, {1, V::Int(100)}, {29, V::Int(2)}, {468, V::Int(1)}, {326, recorder}};
        // The 300 in column 346 is the reach of the marking: in its test a unit 100 away is marked
        // and one 400 away is not.
        extraCells[ROW_GOLGOTHA] = {{98, V::Int(3)}, {346, Ints({300})}, {326, recorder}};
        // This 7 has to turn up as the GPE_DAMAGE value of a marked unit, which shows that the
        // damage comes from the weapon's row and not from the golgotha's own.
        extraCells[ROW_GOLGOTHA_WEAPON] = {{128, Ints({7})}};
        extraCells[ROW_IMMUNE] = {{98, V::Int(3)}, {1, V::Int(100)}, {467, V::Int(2)}};
        extraCells[GROUP_CU_TRANSPORTER] = {{98, V::Int(3)}};
        // The looks a victim takes on, 341 while converting and 342 once converted, are the
        // numbers of these two columns. They are filled on the GROUP_CU_CULTIST row, not on
        // ROW_CULTIST.
        extraCells[GROUP_CU_CULTIST] = {{341, Ints({1, 0})}, {342, Ints({2, 0})}};
        // The values the reserve shows by kind: kind 0 gives 40 (column 407), kind 2 gives 42
        // (column 408) and kind 1 gives 41 (column 409). The columns follow the order of the
        // actions 1001 to 1003, not that of the kinds.
        extraCells[524] = {{407, Ints({40})}, {408, Ints({42})}, {409, Ints({41})}};
        UnitWorld::SetUp();
        grids.install();
        // Entry a * 9 + b is how party a stands to party b: 16 towards itself, 1 towards the
        // others until the next statement changes one pair.
        for (int a = 0; a < 9; ++a)
            for (int b = 0; b < 9; ++b)
                relations[a * 9 + b] = a == b ? 16 : 1;
        // Both directions need setting, entries 11 and 19, because the table is not mirrored. With
        // 0 here the units of party 1 count as hostile to the golgotha of party 2.
        relations[1 * 9 + 2] = relations[2 * 9 + 1] = 0;
        SetPartyRelationTable(9, relations);
    }
    void TearDown() override
    {
        // The table is withdrawn while the fixture's array still exists, so no later test meets
        // these relations.
        SetPartyRelationTable(0, nullptr);
        UnitWorld::TearDown();
    }
    // Units differ in row, x and party alone, so the tests set the distance between two of them by
    // x.
    static _OBJECT* unit(int16_t row, float x, int16_t party) { return make(row, 2, x, party); }
    // Keeps the messages of one id in the order they were sent. Callers clear net.bytes after
    // their preparations, so that the counts cover just the calls under test.
    static std::vector<objtest::SentMessage> sent(const std::vector<uint8_t>& bytes, int16_t id)
    {
        std::vector<objtest::SentMessage> out;
        for (const objtest::SentMessage& m : objtest::SplitMessages(bytes))
            if (m.id == id)
                out.push_back(m);
        return out;
    }
    // The object number each 500 names, paired with the message that follows it.
    static std::vector<std::pair<int16_t, objtest::SentMessage>> updates(const std::vector<uint8_t>& bytes,
                                                                         int16_t id)
    {
        std::vector<std::pair<int16_t, objtest::SentMessage>> out;
        const std::vector<objtest::SentMessage> all = objtest::SplitMessages(bytes);
        // Writing i + 1 < size rather than i < size - 1 matters when nothing was sent: the
        // unsigned 0 - 1 would wrap and the loop would read past the end. An update with no
        // message after it is left out.
        for (size_t i = 0; i + 1 < all.size(); ++i)
            if (all[i].id == NETMSG_HOSTOBJUPDATE && all[i + 1].id == id)
                out.emplace_back(all[i].i16(0), all[i + 1]);
        return out;
    }

    objtest::FakeSectorGrids grids{8, 8};
    uint8_t relations[81] = {};
};

} // namespace

// Resistance 4 (two troopers of 2) at 150 a tick from 10: the third tick completes the
// conversion. The group then belongs to the cultist's party, told once; the fourth tick only
// keeps the converted look.
TEST_F(CultUnits, ACompletedConversionChangesThePartyOnceAndKeepsTheConvertedLook)
{
    net.beHost();
    _OBJECT* cultist = unit(ROW_CULTIST, 300.0f, 2);
    // Mode 1 is the conversion mode. In mode 0 a tick stops the pace timer, as the end of the
    // squad test shows.
    cultist->sOperatingMode = 1;
    _OBJECT* t1 = unit(ROW_VICTIM, 500.0f, 1);
    _OBJECT* t2 = unit(ROW_VICTIM, 540.0f, 1);
    // The second argument is the unit whose group is joined, so t1 is the first member and t2 the
    // one added.
    AppendCmdGroup(t2, t1, true, true, false);
    // The target comes first and the unit that aims second. Just t1 is aimed at, so whatever
    // happens to t2 must have come through the group.
    SetAimedOnObject(t1, cultist);
    net.bytes.clear();

    std::vector<int16_t> parties;
    std::vector<int16_t> looks;
    for (int tick = 0; tick < 4; ++tick) {
        evtCuCultist(cultist, EVENT_TIMER_0);
        // Recorded from t2, the member not aimed at, to show that the whole group is converted.
        parties.push_back(t2->sParty);
        looks.push_back(t2->sDmeCol);
    }
    EXPECT_EQ(parties, (std::vector<int16_t>{1, 1, 2, 2}));
    EXPECT_EQ(looks, (std::vector<int16_t>{341, 341, 342, 342})) << "converting, then converted for good";
    EXPECT_EQ(t1->sParty, 2);
    // Bit 15 is still set after the conversion has completed. The group stop test expects it to be
    // cleared.
    EXPECT_TRUE(t1->lCmdFlags & (1 << 15));
    EXPECT_TRUE(t2->lCmdFlags & (1 << 15));

    std::vector<std::vector<int32_t>> longs;
    // The message is packed: object number in bytes 0 and 1, attribute number in byte 2, value
    // from byte 3. Each row is therefore object, attribute, value.
    for (const objtest::SentMessage& m : sent(net.bytes, NETMSG_SETOBJECTLONG))
        longs.push_back({m.i16(0), m.payload[2], m.i32(3)});
    const std::vector<std::vector<int32_t>> frozenOnce = {{t1->sObjNr, 160, 1}};
    std::vector<std::vector<int32_t>> frozen, moved;
    // Every attribute other than 160 lands in moved, so a stray message about something else would
    // also fail the count of two below.
    for (const auto& l : longs)
        (l[1] == 160 ? frozen : moved).push_back(l);
    EXPECT_EQ(frozen, frozenOnce) << "the group is frozen once, told by its first member";
    ASSERT_EQ(moved.size(), 2u) << "one party change each";
    for (const auto& l : moved)
        EXPECT_EQ(l[2], 2);

    const auto marks = updates(net.bytes, NETMSG_SETATTRS4);
    ASSERT_EQ(marks.size(), 2u) << "the converted mark once per member";
    // The marks come in group order, first member first. Four ticks ran, so two messages also mean
    // that the fourth tick did not send the mark again.
    EXPECT_EQ(marks[0].first, t1->sObjNr);
    EXPECT_EQ(marks[1].first, t2->sObjNr);
    // The cast is needed because bit 31 makes the signed value negative. Comparing the whole word
    // also shows that no other bit of lAttrs4 was sent with it.
    EXPECT_EQ(static_cast<uint32_t>(marks[0].second.i32(0)), 0x80000000u);
    const std::vector<int32_t> cultistEvents = eventsOf(cultist);
    EXPECT_EQ(std::count(cultistEvents.begin(), cultistEvents.end(), 396), 3)
        << "progress below 1 three times";
    EXPECT_EQ(std::count(cultistEvents.begin(), cultistEvents.end(), 358), 1);
}

// The acting cultist paces the conversion; the others follow its aim within one step, the host
// telling each wanted aim. Its lock released, they are told to stand down.
TEST_F(CultUnits, TheSquadFollowsTheActingCultistsAim)
{
    net.beHost();
    _OBJECT* lead = unit(ROW_CULTIST, 300.0f, 2);
    _OBJECT* other = unit(ROW_CULTIST, 340.0f, 2);
    AppendCmdGroup(other, lead, true, true, false);
    // The test does not rely on which of the two becomes the first member: the names are swapped
    // to fit, and the assertion after it stops the test if neither order holds.
    if (!do_obj_isFirstSquadObject(lead))
        std::swap(lead, other);
    ASSERT_TRUE(do_obj_isFirstSquadObject(lead));
    for (_OBJECT* c : {lead, other})
        c->sOperatingMode = 1;
    // With the lead's aim at 0, a follower within one step may want 31, 0 or 1, because the
    // directions wrap round below 0.
    lead->sADWanted = 0;
    net.bytes.clear();
    evtCuCultist(lead, EVENT_AIM_LOCKED);
    EXPECT_TRUE(do_timer_isRunning(lead, 0));
    // The two timers split the roles: timer 0 paces the conversion on the acting cultist, timer 1
    // runs on a follower. The lead must not get the follower's timer.
    EXPECT_FALSE(do_timer_isRunning(lead, 1));
    EXPECT_TRUE(do_timer_isRunning(other, 1));
    EXPECT_TRUE(other->sADWanted == 31 || other->sADWanted == 0 || other->sADWanted == 1) << other->sADWanted;
    const auto aims = updates(net.bytes, NETMSG_SETAIMDIRECTIONWANTED);
    // One message, for the follower: the lead's own aim is not sent again.
    ASSERT_EQ(aims.size(), 1u);
    EXPECT_EQ(aims[0].first, other->sObjNr);
    EXPECT_EQ(aims[0].second.i16(0), other->sADWanted);

    evtCuCultist(other, EVENT_AIM_LOCKED);
    EXPECT_FALSE(do_timer_isRunning(other, 0)) << "only the acting cultist paces";
    evtCuCultist(lead, EVENT_AIM_RELEASED);
    EXPECT_FALSE(do_timer_isRunning(lead, 0));
    EXPECT_FALSE(do_timer_isRunning(other, 1));
    const std::vector<int32_t> told = eventsOf(other);
    // Looked up with find and not compared as a whole list, because the events of the earlier
    // calls are recorded here too.
    EXPECT_NE(std::find(told.begin(), told.end(), 357), told.end());

    lead->sOperatingMode = 0; // out of conversion mode the next tick stops the pace
    // The release has already stopped timer 0, so it is started by hand. Without this the check
    // below would pass even if the tick did nothing.
    do_timer_start(lead, 0, 2000, true, false);
    evtCuCultist(lead, EVENT_TIMER_0);
    EXPECT_FALSE(do_timer_isRunning(lead, 0));
}

// A group stop of the cultists undoes the conversion they started: the entry goes, the group is
// its own party's and unlocked again, the look is reset, and the cultist lets go of its aim.
TEST_F(CultUnits, AGroupStopRevertsTheConversion)
{
    // The object model's end of a conversion asks the game's squad, lock and party routines.
    ObjectLaterHooks& later = GetObjectHooks().later;
    later.do_group_isLeader = [](_OBJECT* obj) { return do_group_isLeader(obj); };
    // The hook takes the object first, the game's routine the lock flag first, so the arguments
    // are turned round here.
    later.do_obj_lockInput = [](_OBJECT* obj, bool lock) { do_obj_lockInput(lock, obj); };
    later.do_obj_setParty = [](int16_t party, _OBJECT* obj, bool both) { do_obj_setParty(party, obj, both); };
    net.beHost();
    _OBJECT* cultist = unit(ROW_CULTIST, 300.0f, 2);
    cultist->sOperatingMode = 1;
    _OBJECT* t1 = unit(ROW_VICTIM, 500.0f, 1);
    _OBJECT* t2 = unit(ROW_VICTIM, 540.0f, 1);
    AppendCmdGroup(t2, t1, true, true, false);
    SetAimedOnObject(t1, cultist);
    // Set by hand so that the check after the stop has something to see cleared.
    cultist->lAttrs3 |= 1 << 6;
    // Three ticks are just enough: the third is the one that completes the conversion of this
    // group.
    for (int tick = 0; tick < 3; ++tick)
        evtCuCultist(cultist, EVENT_TIMER_0);
    // Asserted, not merely expected: had the group never changed sides, the later check for party
    // 1 would hold without any revert.
    ASSERT_EQ(t2->sParty, 2);
    // The lock is kept as an entry on t1, the first member, and not looked for on t2.
    ASSERT_TRUE(ObjectGpeHas(t1, GPE_GROUP_LOCK));

    // The stop goes to the cultist, not to the victims. It has to find the converted group from
    // the cultist's side and reset both members.
    evtCuCultist(cultist, EVENT_GROUP_STOPPED);
    EXPECT_FALSE(ObjectGpeHas(t1, GPE_GROUP_LOCK));
    for (_OBJECT* t : {t1, t2}) {
        EXPECT_EQ(t->sParty, 1);
        EXPECT_FALSE(t->lCmdFlags & (1 << 15));
        EXPECT_EQ(t->sDmeCol, 0);
        EXPECT_FALSE(static_cast<uint32_t>(t->lAttrs4) & 0x80000000u);
    }
    EXPECT_EQ(GetAimedOnObject(cultist), nullptr);
    EXPECT_FALSE(cultist->lAttrs3 & (1 << 6));
    const std::vector<int32_t> events = eventsOf(cultist);
    // 382 is looked for among the events of the three ticks as well, so its place in the list is
    // not tested.
    EXPECT_NE(std::find(events.begin(), events.end(), 382), events.end());
}

TEST_F(CultUnits, TheGolgothaMarksHostileGroundUnitsAroundIt)
{
    _OBJECT* golgotha = unit(ROW_GOLGOTHA, 1000.0f, 2);
    // The weapon is assigned directly, as the golgotha's row has no weapon cell in this set-up.
    // The damage of 7 is read through it.
    golgotha->sCurrentWeapon = ROW_GOLGOTHA_WEAPON;
    golgotha->sOperatingMode = 1;
    // Applying mode 1 starts the timer that drives the marking; EVENT_AI_MODE_4 at the end of the
    // test stops it.
    evtCuGolgotha(golgotha, EVENT_MODE_APPLIED);
    EXPECT_TRUE(do_timer_isRunning(golgotha, 0));
    // Each of the other units fails for one reason. The flyer is 0 away but at height 80, the
    // immune one 50 away with 2 in column 467, the friendly one 20 away but of party 2, and the
    // far one 400 away with a reach of 300.
    _OBJECT* victim = unit(ROW_VICTIM, 1100.0f, 1);
    _OBJECT* flyer = unit(ROW_VICTIM, 1000.0f, 1);
    // Height and wanted height are set together, so the unit is level in the air and not on its
    // way up or down.
    flyer->sObjHeight = flyer->sObjHeightWanted = 80;
    _OBJECT* immune = unit(ROW_IMMUNE, 1050.0f, 1);
    _OBJECT* friendly = unit(ROW_VICTIM, 1020.0f, 2);
    _OBJECT* far = unit(ROW_VICTIM, 1400.0f, 1);
    evtCuGolgotha(golgotha, EVENT_TIMER_0);
    EXPECT_TRUE(victim->lAttrs4 & (1 << 28));
    EXPECT_EQ(ObjectGpeGetValue(victim, GPE_DAMAGE), 7) << "the weapon's value";
    for (_OBJECT* o : {flyer, immune, friendly, far})
        EXPECT_FALSE(o->lAttrs4 & (1 << 28)) << o->sObjNr;
    // The victim already carries the mark, so this second tick must announce nothing. The count
    // below covers both ticks.
    evtCuGolgotha(golgotha, EVENT_TIMER_0);
    const std::vector<int32_t> events = eventsOf(golgotha);
    EXPECT_EQ(std::count(events.begin(), events.end(), 356), 1) << "only a fresh mark is announced";
    evtCuGolgotha(golgotha, EVENT_AI_MODE_4);
    EXPECT_FALSE(do_timer_isRunning(golgotha, 0));
}

// The answers of the cultist, its second weapon and the cyborg: support values by operating mode,
// the squad's range factor, and the cyborg's click on a free Cult transporter.
TEST_F(CultUnits, ValueAndClickAnswers)
{
    _OBJECT* cultist = unit(ROW_CULTIST, 300.0f, 2);
    _OBJECT* mate = unit(ROW_CULTIST, 340.0f, 2);
    // Made from the cultist's row: the request routines are called directly, so the row does not
    // decide which one answers.
    _OBJECT* cyborg = unit(ROW_CULTIST, 380.0f, 2);
    _OBJECT* transporter = unit(GROUP_CU_TRANSPORTER, 600.0f, 2);
    cultist->lAttrs4 |= 1 << 26;
    // A parameter of 0 or 1 asks for the support value in that operating mode, 10 for the range
    // factor of the squad. number(0) and none() are different results: the first is an answer of
    // zero, the second no answer.
    struct Case
    {
        RequestRoutine routine;
        _OBJECT* self;
        intptr_t param;
        RequestResult want;
    } cases[] = {
        {&reqCuCultist, cultist, 0, RequestResult::number(0x4000000)},
        {&reqCuCultist, cultist, 1, RequestResult::number(0)}, // not its operating mode
        {&reqCuCultist, cultist, 10, RequestResult::real(1.6f)},
        {&reqCuCultist, cultist, 2, RequestResult::none()},
        {&reqCuCultistW2, cultist, 1, RequestResult::number(0)},
        {&reqCuCultistW2, cultist, 10, RequestResult::none()},
        {&reqCuCyborg, cyborg, 0, RequestResult::number(0)},
        {&reqCuCyborg, cyborg, 2, RequestResult::none()},
        {&reqCuCyborg, cyborg, 10, RequestResult::none()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.routine(c.self, nullptr, REQUEST_OBJECT_VALUE, c.param), c.want) << c.param;
    // Joined after the loop on purpose, since a second member changes the range factor: 1.6 for
    // one cultist becomes 1.7 for two.
    AppendCmdGroup(mate, cultist, true, true, false);
    EXPECT_FLOAT_EQ(reqCuCultist(cultist, nullptr, REQUEST_OBJECT_VALUE, 10).asFloat(), 1.7f);

    EXPECT_EQ(reqCuCyborg(cyborg, transporter, REQ_CLICK_ORDER, 0),
              RequestResult::orderRoutine(CLICK_ENTER_TRANSPORTER));
    EXPECT_TRUE(reqCuCyborg(cyborg, mate, REQ_CLICK_ORDER, 0).isNone()) << "not a transporter";
    transporter->sOperatingMode = 1;
    EXPECT_TRUE(reqCuCyborg(cyborg, transporter, REQ_CLICK_ORDER, 0).isNone());
    // Put back to free, so that computer control alone can explain the refusal that follows.
    transporter->sOperatingMode = 0;
    cyborg->lAttrs3 |= 1 << 2; // under computer control
    EXPECT_TRUE(reqCuCyborg(cyborg, transporter, REQ_CLICK_ORDER, 0).isNone());
}

// The reserve's action waits for its upgrade; of the action parameters only 1001-1003 move the
// reserve (to kinds 0, 2 and 1), and the shown value follows the kind.
TEST_F(CultUnits, TheReserveMovesOnlyForItsThreeActions)
{
    _OBJECT* reserve = unit(ROW_GOLGOTHA, 300.0f, 2);
    std::vector<std::pair<int16_t, int32_t>> moves;
    // A lambda without captures cannot reach the local moves, but it can use a static. This
    // pointer leads from one to the other.
    static std::vector<std::pair<int16_t, int32_t>>* s_moves = nullptr;
    s_moves = &moves;
    // Stands in for the change of the reserve: it notes party and kind, checks the step and
    // reports success.
    GetObjectHooks().resnet.changeReserve = [](int16_t party, int32_t kind, int32_t amount) {
        EXPECT_EQ(amount, kReserveStep);
        s_moves->emplace_back(party, kind);
        return true;
    };
    // The status has three answers in this test: -1 without the upgrade, 1 when ready, and 0 while
    // the reserve is not yet operational.
    EXPECT_EQ(reqCuReserve(reserve, nullptr, REQ_ACTION_STATUS, 0).asInt(), -1) << "no upgrade";
    reqCuReserve(reserve, nullptr, REQ_ACTION_DO, 1002);
    EXPECT_TRUE(moves.empty());
    // Sized well past the upgrade's index and filled with 0, so that the one state set next is the
    // sole upgrade the party has.
    g_Parties[2].upgradeStates.assign(1100, 0);
    g_Parties[2].upgradeStates[UPGRADE_CU_RESERVE] = 2;
    EXPECT_EQ(reqCuReserve(reserve, nullptr, REQ_ACTION_STATUS, 0).asInt(), 1);

    struct Case
    {
        intptr_t action;
        int16_t kind; // -1: nothing moves
        // The order of the cases matters. 1000 and 1004 come first, while the kind is still 0 and
        // 40 is shown; 1001 comes last, after kind 1, so that going back to 0 is a real change.
        int32_t shown;
    } cases[] = {{1000, -1, 40}, {1004, -1, 40}, {1002, 2, 42}, {1003, 1, 41}, {1001, 0, 40}};
    for (const Case& c : cases) {
        moves.clear();
        // Moves and recorded events are cleared for each case, so the exact comparisons below see
        // that one action alone.
        unittest::Fired().clear();
        const int16_t before = reserve->sCnt[0];
        reqCuReserve(reserve, nullptr, REQ_ACTION_DO, c.action);
        if (c.kind < 0) {
            EXPECT_TRUE(moves.empty()) << c.action;
            EXPECT_EQ(reserve->sCnt[0], before) << c.action;
            EXPECT_TRUE(eventsOf(reserve).empty()) << c.action;
        } else {
            // Exactly one move, booked to the reserve's own party 2. The kind is then kept in
            // sCnt[0], from which the shown value follows.
            EXPECT_EQ(moves, (std::vector<std::pair<int16_t, int32_t>>{{2, c.kind}})) << c.action;
            EXPECT_EQ(reserve->sCnt[0], c.kind);
            EXPECT_EQ(eventsOf(reserve), (std::vector<int32_t>{356}));
        }
        EXPECT_EQ(reqCuReserve(reserve, nullptr, REQUEST_OBJECT_VALUE, 0).asInt(), c.shown) << c.action;
    }
    reserve->sState = 1; // not yet operational
    EXPECT_EQ(reqCuReserve(reserve, nullptr, REQ_ACTION_STATUS, 0).asInt(), 0);
    // moves ends with this test while the static lives on, so the pointer must not be left aimed
    // at it.
    s_moves = nullptr;
}

// The mutant wears down by its own damage each second although it is otherwise not damageable.
TEST_F(CultUnits, TheMutantWearsItselfDown)
{
    extraCells[ROW_IMMUNE][346] = Ints({30});
    // The types were already built in SetUp, so the changed cell has no effect until they are
    // written again.
    rewriteTypes();
    _OBJECT* mutant = unit(ROW_IMMUNE, 300.0f, 2);
    mutant->usEnergy = 100;
    evtCuMutant(mutant, EVENT_MODE_APPLIED);
    EXPECT_TRUE(do_timer_isRunning(mutant, 3));
    evtCuMutant(mutant, EVENT_TIMER_3);
    // The 30 from column 346 is taken off once: 100 - 30 = 70.
    EXPECT_EQ(mutant->usEnergy, 70);
    // Bit 19 must be clear once the tick is over, so the wear leaves no lasting change in the
    // flags.
    EXPECT_FALSE(mutant->lCmdFlags & (1 << 19));
}

// Every routine name of the Cult's types and of the props that the registry carries resolves to a
// routine of this build once the types are installed, so a data base naming them binds them all.
TEST(CultRoutines, EveryRegisteredNameOfTheCultAndThePropsIsBuilt)
{
    // Drops routines bound by earlier tests, so that what is found below comes from the four
    // installs alone.
    ForgetHandlerRoutines();
    InstallCultUnits();
    InstallCultExplosives();
    InstallCultSpawns();
    InstallPropRoutines();
    const char* names[] = {"evtCuCultist",
                           "reqCuCultist",
                           "reqCuCultistW2",
                           "evtCuGolgotha",
                           "reqCuGolgotha",
                           "evtCuDoomwagon",
                           "reqCuDoomwagon",
                           "evtCuCyborg",
                           "reqCuCyborg",
                           "evtCuMutant",
                           "reqCuMutant",
                           "evtCuReserve",
                           "reqCuReserve",
                           "evtCuCabal",
                           "reqCuCabal",
                           "evtCuForge",
                           "reqCuForge",
                           "evtCuFreaklab",
                           "reqCuFreaklab",
                           "evtCuModule",
                           "reqCuModule",
                           "evtCuScout",
                           "reqCuScout",
                           "evtCuSlavemaster",
                           "reqCuSlavemaster",
                           "evtCuSlavepen",
                           "reqCuSlavepen",
                           "evtCuTome",
                           "reqCuTome",
                           "evtCuIncinerator",
                           "reqCuIncinerator",
                           "evtCuConvertor",
                           "reqCuConvertor",
                           "evtCuSiegemachine",
                           "reqCuSiegemachine",
                           "evtCuWallmine",
                           "reqCuWallmine",
                           "evtCuAirmine",
                           "reqCuAirmine",
                           "evtCuAirmineW1",
                           "evtCuScoutW2",
                           "evtCuSpawnfreak",
                           "reqCuSpawnfreak",
                           "evtCuSpawn",
                           "reqCuSpawn",
                           "evtPlasmaEffect",
                           "evtToxicArea",
                           "reqToxicArea",
                           "reqEmpWeapon",
                           "evtShotblocker",
                           "reqShotblocker",
                           "evtGhostBuilding",
                           "evtPropPod",
                           "evtPropSnare",
                           "evtPropSnareDestructible",
                           "evtInterfaceElement",
                           "reqInterfaceElement"};
    const int32_t count = InitHandlerNameTable().getCount();
    for (const char* name : names) {
        bool built = false;
        // Handler numbers run from 1 to count inclusive. The search goes on after a name that
        // matches without a routine, so one bound entry of that name is enough.
        for (int32_t n = 1; n <= count && !built; ++n) {
            const char* routine = GetHandlerRoutineName(n);
            // Numbers without a name give null and must be passed over before strcmp sees them.
            if (!routine || std::strcmp(routine, name) != 0)
                continue;
            // Event and request routines are looked up separately, so the kind of the handler
            // decides which lookup to ask.
            built = GetHandlerKind(n) == HandlerKind::EVENT ? GetEventRoutineOfHandler(n) != nullptr
                                                            : GetRequestRoutineOfHandler(n) != nullptr;
        }
        // Expected, not asserted, so a single run lists every name that is not bound.
        EXPECT_TRUE(built) << name;
    }
    // Leaves no bound routines behind for the tests that follow.
    ForgetHandlerRoutines();
}
