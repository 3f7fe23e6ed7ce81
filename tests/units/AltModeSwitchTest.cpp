// The alternate-mode switch: the delay by mode, standing still and turning by the type's flags,
// the refusal, the toggle with its animation, the mode values, and the group's finish that waits
// for its switching members but not for ever.
#include "units/AltModeSwitch.h"

#include "kmgen_lib/ProjectRand.h"
#include "objects/effects/AnimStates.h"
#include "objects/commands/CmdExecute.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/tick/DefaultTick.h"
#include "objects/motion/ObjectPath.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectHooks.h"

#include "support/ByteBuilder.h"
#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace km;

namespace {

// Rows of switching types: the flags of column 154 and the switch animation vary.
enum : int16_t {
    ROW_PLAIN = 30,   // no flags, no animation, no delays
    ROW_ROLLING = 31, // stands still for the switch
    ROW_DIAGONAL = 32,
    ROW_FIXED = 33,
    ROW_BOTH_TURNS = 34,
    ROW_ONE_WAY = 35,     // cannot switch back
    ROW_ANIMATED = 36,    // 10 frames over 2000 ms, delays 1000-1000 in and 500-1500 out
    ROW_NO_FRAMES = 37,   // an animation cell with 0 frames
    ROW_LEADER_TYPE = 38, // takes no part in switches (column 102)
    ROW_VALUES = 39,      // alternate values of every kind, bit 15 and bit 24 kept
};

class AltModeSwitch : public unittest::UnitWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        const V recorder = V::Int(unittest::kRecorderHandler);
        auto type = [&](int16_t row, int32_t flags) {
            extraCells[static_cast<size_t>(row)] = {{98, V::Int(3)}, {154, V::Int(flags)}, {326, recorder}};
        };
        type(ROW_PLAIN, 0);
        type(ROW_ROLLING, ALTMODE_STAND_STILL);
        type(ROW_DIAGONAL, ALTMODE_TURN_DIAGONAL);
        type(ROW_FIXED, ALTMODE_TURN_FIXED);
        type(ROW_BOTH_TURNS, ALTMODE_TURN_DIAGONAL | ALTMODE_TURN_FIXED);
        type(ROW_ONE_WAY, ALTMODE_NO_WAY_BACK);
        type(ROW_ANIMATED, 0);
        extraCells[ROW_ANIMATED][152] = Ints({1000, 1000});
        extraCells[ROW_ANIMATED][151] = Ints({500, 1500});
        extraCells[ROW_ANIMATED][155] = Ints({10, 2000});
        type(ROW_NO_FRAMES, 0);
        extraCells[ROW_NO_FRAMES][155] = Ints({0, 2000});
        type(ROW_LEADER_TYPE, 0);
        extraCells[ROW_LEADER_TYPE][102] = V::Int(1);
        type(ROW_VALUES, ALTMODE_MODE_BIT15 | ALTMODE_KEEP_BIT24);
        for (auto [column, value] :
             {std::pair{2, 40}, {3, 4}, {5, 6}, {6, 7}, {153, 44}, {156, 12}, {157, 13}, {158, 14}})
            extraCells[ROW_VALUES][column] = V::Int(value);
        extraCells[ROW_VALUES][150] = Ints({ROW_PLAIN, 90});
        UnitWorld::SetUp();
        InstallAltModeSwitch();
    }
    void TearDown() override
    {
        ResetDefaultTickHooks();
        UnitWorld::TearDown();
    }
    static _OBJECT* unit(int16_t row, int16_t mode = 0)
    {
        _OBJECT* u = make(row, 2, 100.0f);
        u->sOperatingMode = mode;
        return u;
    }
    // Steps the switch until it is idle (at most n steps) and gives the states it went through.
    static std::vector<int32_t> run(_OBJECT* u, int32_t ms = 100, int n = 20)
    {
        std::vector<int32_t> states;
        for (int i = 0; i < n && AI_process(u, ms); ++i)
            states.push_back(GetAltModeState(u));
        return states;
    }
    static int32_t delayOf(const _OBJECT* u) { return u->timers[kTimerBehaviour11].period; }
};

} // namespace

// Into the alternate mode the delay comes from column 152, back from 151; an equal minimum and
// maximum give twice the minimum; a range gives minimum up to maximum - 1.
TEST_F(AltModeSwitch, TheDelayIsDrawnFromTheRangeOfTheCurrentMode)
{
    for (uint32_t seed : {1u, 7u, 99u, 12345u, 31337u}) {
        ProjectSeedRand(seed);
        _OBJECT* into = unit(ROW_ANIMATED, 0);
        ASSERT_TRUE(AI_startWaiting(into, false));
        EXPECT_EQ(delayOf(into), 2000);
        _OBJECT* back = unit(ROW_ANIMATED, 1);
        ASSERT_TRUE(AI_startWaiting(back, false));
        EXPECT_GE(delayOf(back), 500) << seed;
        EXPECT_LE(delayOf(back), 1499) << seed;
    }
    // The same seed draws the same delay, so host, replay and a reloaded game agree.
    std::vector<int32_t> delays;
    for (int pass = 0; pass < 2; ++pass) {
        ProjectSeedRand(5);
        _OBJECT* back = unit(ROW_ANIMATED, 1);
        AI_startWaiting(back, false);
        delays.push_back(delayOf(back));
    }
    EXPECT_EQ(delays[0], delays[1]);
}

// The states a switch goes through by the type's flags, from the start to idle again.
TEST_F(AltModeSwitch, TheStatesFollowTheTypesFlags)
{
    struct Case
    {
        const char* what;
        int16_t row;
        int16_t mode;
        bool started;
        std::vector<int32_t> states;
        int16_t modeAfter;
    };
    const Case cases[] = {
        {"no flags", ROW_PLAIN, 0, true, {2, 4, 5, 6, 0}, 1},
        {"no flags, back", ROW_PLAIN, 1, true, {2, 4, 5, 6, 0}, 0},
        {"turn to the diagonal", ROW_DIAGONAL, 0, true, {2, 3, 4, 5, 6, 0}, 1},
        {"turn to direction 4", ROW_FIXED, 0, true, {2, 3, 4, 5, 6, 0}, 1},
        {"both turns: none", ROW_BOTH_TURNS, 0, true, {2, 4, 5, 6, 0}, 1},
        {"one way, into", ROW_ONE_WAY, 0, true, {2, 4, 5, 6, 0}, 1},
        {"one way, back refused", ROW_ONE_WAY, 1, false, {}, 1},
        {"frame count 0: no animation to wait for", ROW_NO_FRAMES, 0, true, {2, 4, 5, 6, 0}, 1},
        {"a non-switching type alone", ROW_LEADER_TYPE, 0, true, {2, 4, 5, 6, 0}, 1},
    };
    for (const Case& c : cases) {
        _OBJECT* u = unit(c.row, c.mode);
        u->sDDir = u->sDDWanted = 13;
        u->sADir = u->sADWanted = 20;
        u->lAttrs3 |= 0x1C; // a stale state: a refusal clears it
        EXPECT_EQ(AI_startWaiting(u, false), c.started) << c.what;
        std::vector<int32_t> states;
        for (int i = 0; i < 12 && AI_process(u, 100); ++i) {
            states.push_back(GetAltModeState(u));
            if (GetAltModeState(u) == AMS_CHANGE_DIRECTIONS) {
                // The turn waits until both directions are where they are wanted.
                EXPECT_TRUE(AI_process(u, 100));
                EXPECT_EQ(GetAltModeState(u), AMS_CHANGE_DIRECTIONS) << c.what;
                const bool diagonal = c.row == ROW_DIAGONAL;
                EXPECT_EQ(u->sDDWanted, diagonal ? 12 : 4) << c.what;
                EXPECT_EQ(u->sADWanted, diagonal ? 12 : 20) << c.what;
                u->sDDir = u->sDDWanted;
                u->sADir = u->sADWanted;
            }
        }
        EXPECT_EQ(states, c.states) << c.what;
        EXPECT_EQ(u->sOperatingMode, c.modeAfter) << c.what;
        EXPECT_EQ(GetAltModeState(u), AMS_IDLE) << c.what;
    }
}

// A unit that stands still for the switch locks its speed at the start and waits, its delay over,
// until it no longer rolls at all; the alternate mode unlocks it again and leaves it held as a
// stopped unit is, until a route moves it.
TEST_F(AltModeSwitch, ARollingUnitWaitsUntilItsSpeedIsExactlyZero)
{
    _OBJECT* u = unit(ROW_ROLLING);
    u->fNormalSpeed = u->fSpeed = 80.0f;
    AI_startWaiting(u, false);
    EXPECT_NE(u->lAttrs3 & (1 << 24), 0) << "restricted from the start";
    EXPECT_EQ(u->hTarget.sObjNr, -1);
    AI_process(u, 100);
    EXPECT_NE(u->lAttrs3 & ATTR3_SPEED_LOCKED, 0);
    EXPECT_EQ(u->fNormalSpeed, 0.0f);
    EXPECT_FALSE(do_obj_setSpeed(u, 50.0f)) << "no raise while locked";
    for (float speed : {30.0f, 0.001f}) {
        u->fSpeed = speed;
        EXPECT_TRUE(AI_process(u, 1000));
        EXPECT_EQ(GetAltModeState(u), AMS_WAIT_TO_SWITCH) << speed;
    }
    u->fSpeed = 0.0f;
    AI_process(u, 100);
    EXPECT_EQ(GetAltModeState(u), AMS_WAIT_FOR_GROUP);
    AI_process(u, 100);
    EXPECT_EQ(u->lAttrs3 & ATTR3_SPEED_LOCKED, 0);
    EXPECT_NE(u->lAttrs3 & ATTR3_SPEED_HELD, 0);
    EXPECT_TRUE(do_obj_isHeld(u));
    EXPECT_EQ(u->lAttrs3 & (1 << 24), 0) << "without flag 0x4 the restriction ends with the values";
}

// Ten frames over 2000 ms run at 200 ms a frame, 0 to 9 into the alternate mode and 9 to 0 out,
// and the switch waits for them; the host tells the clients.
TEST_F(AltModeSwitch, TheSwitchAnimationRunsForwardInAndBackwardOut)
{
    net.beHost();
    _OBJECT* u = unit(ROW_ANIMATED);
    for (int16_t from : {0, 1}) {
        SCOPED_TRACE(from == 0 ? "into" : "out");
        AI_startWaiting(u, false);
        AI_process(u, 0);
        net.bytes.clear();
        AI_process(u, 3000); // the delay is over: the toggle
        EXPECT_EQ(GetAltModeState(u), AMS_WAIT_FOR_GROUP);
        EXPECT_EQ(u->sOperatingMode, from ^ 1);
        const _DOANIM& a = u->anims[4];
        EXPECT_EQ(a.start, from == 0 ? 0 : 9);
        EXPECT_EQ(a.end, from == 0 ? 9 : 0);
        EXPECT_EQ(a.speed, 200);
        EXPECT_EQ(a.mode, 0);
        EXPECT_EQ(net.bytes, le16({62, u->sObjNr, 3, a.start, a.end, 200, 0}));
        const std::vector<int32_t> events = eventsOf(u);
        EXPECT_EQ(std::count(events.begin(), events.end(), 292), from + 1) << "one a toggle";
        // The last frame shows for its 200 ms too: the switch waits the whole 2000 ms.
        for (int step = 0; step < 9; ++step) {
            AI_process(u, 200);
            EXPECT_EQ(GetAltModeState(u), AMS_WAIT_FOR_GROUP) << step;
        }
        EXPECT_EQ(a.frame, from == 0 ? 9 : 0);
        AI_process(u, 200);
        EXPECT_EQ(GetAltModeState(u), AMS_FINISH_GROUP);
        run(u);
    }
}

// A client runs no switch: the animation the host announced plays in the client's frame step,
// ten frames over 2000 ms out of the alternate mode, and then stands on its last frame.
TEST_F(AltModeSwitch, AClientPlaysTheSwitchAnimationTheHostStarted)
{
    net.beClient();
    _OBJECT* u = unit(ROW_ANIMATED, 1);
    u->sHostObjNr = u->sObjNr;
    do_anim_start(u, 3, 9, 0, 200, 0, false); // as message 62 gives it
    g_lFrameTicks = 200;
    std::vector<int16_t> frames;
    for (int step = 0; step < 11; ++step) {
        do_obj_processDefault(u);
        frames.push_back(u->anims[4].frame);
    }
    EXPECT_EQ(frames, (std::vector<int16_t>{8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}));
    EXPECT_EQ(GetAltModeState(u), AMS_IDLE) << "no switch runs on a client";
}

// The alternate mode takes the values whose cells exist and its sight; the normal mode takes the
// type's own back. Each raises 308; the toggle before raised 292 and 304, cleared the reload and
// set the age.
TEST_F(AltModeSwitch, EachModeTakesItsValues)
{
    _OBJECT* u = unit(ROW_VALUES);
    u->lCmdFlags |= 1 << 13;
    u->lReloadTime = 700;
    u->lAge = 100000;
    AI_startWaiting(u, false);
    AI_process(u, 0);
    AI_process(u, 0);
    EXPECT_EQ(u->lAge, 5000);
    EXPECT_EQ(u->lReloadTime, 0);
    EXPECT_EQ(u->lCmdFlags & (1 << 13), 0);
    EXPECT_EQ(eventsOf(u), (std::vector<int32_t>{292, 304}));
    AI_process(u, 0);
    EXPECT_EQ(eventsOf(u), (std::vector<int32_t>{292, 304, 308}));
    struct Values
    {
        int16_t top, weapon, aim, drive, sightRow, shift;
        bool bit15;
    };
    auto now = [&] {
        return Values{u->sTopSpeed,
                      u->sCurrentWeapon,
                      u->sAimTurnTime,
                      u->sDriveTurnTime,
                      u->sOrigGroup,
                      u->sSightShift,
                      (u->lAttrs3 & ATTR3_ALTMODE_ACTIVE) != 0};
    };
    auto same = [](const Values& a, const Values& b) {
        return a.top == b.top && a.weapon == b.weapon && a.aim == b.aim && a.drive == b.drive &&
               a.sightRow == b.sightRow && a.shift == b.shift && a.bit15 == b.bit15;
    };
    EXPECT_TRUE(same(now(), Values{12, 44, 14, 13, ROW_PLAIN, 90, true}));
    EXPECT_NE(u->lAttrs3 & (1 << 24), 0) << "flag 0x4 keeps it";
    run(u);
    EXPECT_NE(u->lAttrs3 & (1 << 24), 0) << "kept in the alternate mode";
    AI_startWaiting(u, false);
    run(u);
    EXPECT_EQ(u->sOperatingMode, 0);
    EXPECT_TRUE(same(now(), Values{40, 4, 7, 6, ROW_VALUES, 0, false}));
    EXPECT_EQ(u->lAttrs3 & ATTR3_ALTMODE_BITS_22_25, 0) << "back in normal mode the restrictions go";
}

// The leader finishes its group once every switching member has applied its values: it does not
// wait for a member of a type that takes no part (which ends in state 6 and then idles), a dead
// member or one that is idle with nothing pending; and after 10 s it stops waiting at all.
TEST_F(AltModeSwitch, TheLeaderFinishesTheGroupWithoutWaitingForEver)
{
    struct Case
    {
        const char* what;
        bool dies;
        bool stuck;       // never starts although asked to
        int stepsOf100ms; // until the leader finishes
    };
    const Case cases[] = {
        // The slow member waits 2 s and animates 2 s, stepped a second at a time after the leader.
        {"every member arrives", false, false, 6},
        {"the slow member died", true, false, 1},
        {"the slow member never gets there", false, true, 100},
    };
    for (const Case& c : cases) {
        _OBJECT* leader = unit(ROW_PLAIN);
        _OBJECT* slow = unit(ROW_ANIMATED);
        _OBJECT* bystander = unit(ROW_LEADER_TYPE);
        Group({leader, slow, bystander});
        ASSERT_TRUE(RequestGroupAltModeSwitch(leader, false));
        EXPECT_NE(leader->lAttrs3 & ATTR3_ALTMODE_WANTED, 0);
        EXPECT_EQ(bystander->lAttrs3 & ATTR3_ALTMODE_WANTED, 0) << c.what;
        AI_startWaiting(leader, false);
        leader->lAttrs3 &= ~ATTR3_ALTMODE_WANTED;
        if (!c.stuck) {
            AI_startWaiting(slow, false);
            slow->lAttrs3 &= ~ATTR3_ALTMODE_WANTED;
        }
        EXPECT_FALSE(RequestGroupAltModeSwitch(slow, true)) << "one is switching already";
        for (int i = 0; i < 3; ++i)
            AI_process(leader, 100);
        ASSERT_EQ(GetAltModeState(leader), AMS_FINISH_GROUP) << c.what;
        if (c.dies)
            slow->bDead = 1;
        int steps = 0;
        while (GetAltModeState(leader) == AMS_FINISH_GROUP && steps < 200) {
            AI_process(leader, 100);
            if (!c.dies)
                AI_process(slow, 1000);
            ++steps;
        }
        EXPECT_EQ(steps, c.stepsOf100ms) << c.what;
        EXPECT_EQ(GetAltModeState(leader), AMS_DONE) << c.what;
        EXPECT_EQ(GetAltModeState(bystander), AMS_DONE) << c.what;
        EXPECT_TRUE(AI_process(bystander, 100));
        EXPECT_EQ(GetAltModeState(bystander), AMS_IDLE) << c.what;
    }
}

// A group led by a unit of a type that takes no part never gets its leader's finish: each member
// ends its own switch when its wait for the group has run out.
TEST_F(AltModeSwitch, MembersOfALeaderThatTakesNoPartFinishOnTheirOwn)
{
    _OBJECT* leader = unit(ROW_LEADER_TYPE);
    _OBJECT* a = unit(ROW_PLAIN);
    _OBJECT* b = unit(ROW_PLAIN);
    Group({leader, a, b});
    ASSERT_TRUE(RequestGroupAltModeSwitch(a, true));
    EXPECT_EQ(leader->lAttrs3 & ATTR3_ALTMODE_STOP_WANTED, 0);
    for (_OBJECT* m : {a, b}) {
        do_obj_processAI(m, 100);
        do_obj_processAI(m, 100);
        do_obj_processAI(m, 100);
        ASSERT_EQ(GetAltModeState(m), AMS_FINISH_GROUP);
    }
    for (int step = 0; step < 99; ++step)
        for (_OBJECT* m : {a, b})
            AI_process(m, 100);
    EXPECT_EQ(GetAltModeState(a), AMS_FINISH_GROUP) << "still within the 10 s";
    for (_OBJECT* m : {a, b})
        AI_process(m, 100);
    for (_OBJECT* m : {a, b}) {
        EXPECT_EQ(GetAltModeState(m), AMS_DONE);
        AI_process(m, 100);
        EXPECT_EQ(GetAltModeState(m), AMS_IDLE);
        EXPECT_EQ(m->sOperatingMode, 1);
    }
}

// The immediate switch needs the type's upgrade (or a type that needs none): a unit alone is asked
// to switch and stop, a group member asks its whole group.
TEST_F(AltModeSwitch, TheImmediateSwitchNeedsTheTypesUpgrade)
{
    extraCells[ROW_PLAIN][94] = ItemDbValue::Int(5);
    extraCells[ROW_ROLLING][154] = ItemDbValue::Int(ALTMODE_STAND_STILL | 0x200);
    rewriteTypes();
    g_Parties[1].upgradeStates.assign(8, 0);
    _OBJECT* needsUpgrade = unit(ROW_PLAIN);
    _OBJECT* needsNone = unit(ROW_ROLLING);
    SwitchAltMode(needsUpgrade, true);
    SwitchAltMode(needsNone, true);
    EXPECT_EQ(needsUpgrade->lAttrs3 & ATTR3_ALTMODE_STOP_WANTED, 0);
    EXPECT_NE(needsNone->lAttrs3 & ATTR3_ALTMODE_STOP_WANTED, 0);
    g_Parties[1].upgradeStates[5] = 2;
    SwitchAltMode(needsUpgrade, true);
    EXPECT_NE(needsUpgrade->lAttrs3 & ATTR3_ALTMODE_STOP_WANTED, 0);

    _OBJECT* a = unit(ROW_PLAIN);
    _OBJECT* b = unit(ROW_PLAIN);
    Group({a, b});
    SwitchAltMode(a, true);
    EXPECT_NE(b->lAttrs3 & ATTR3_ALTMODE_STOP_WANTED, 0) << "the group switches together";
}

// A client switches nothing itself: it sends the host its request (271) for the unit, named by the
// host's number and the uid, with whether the switch is immediate.
TEST_F(AltModeSwitch, AClientAsksTheHostForTheSwitch)
{
    extraCells[ROW_ROLLING][154] = ItemDbValue::Int(ALTMODE_STAND_STILL | 0x200); // needs no upgrade
    rewriteTypes();
    g_Parties[1].upgradeStates.assign(8, 0);
    _OBJECT* u = unit(ROW_ROLLING);
    net.beClient();
    u->sHostObjNr = 77;
    SwitchAltMode(u, true);
    EXPECT_EQ(u->lAttrs3 & ATTR3_ALTMODE_STOP_WANTED, 0) << "the host switches it";
    const auto want =
        testsupport::RawBytes().i16(NETMSG_SWITCHALTMODE_REQUEST).i16(77).i32(static_cast<int32_t>(u->uid)).i16(1);
    EXPECT_EQ(net.immediate, want.bytes);
}

// The host's unit step serves a pending switch request each tick; a stop request drops the unit's
// queued routes and stops its group when the type asks for it.
TEST_F(AltModeSwitch, TheUnitStepStartsAndRunsARequestedSwitch)
{
    int removed = 0;
    GetObjectHooks().sectors.removeRequests = [&](_OBJECT*) { ++removed; };
    _OBJECT* u = unit(ROW_PLAIN);
    u->lAttrs3 |= ATTR3_ALTMODE_WANTED;
    std::vector<int32_t> states;
    for (int tick = 0; tick < 8; ++tick) {
        do_obj_processAI(u, 100);
        states.push_back(GetAltModeState(u));
    }
    EXPECT_EQ(states, (std::vector<int32_t>{2, 4, 5, 6, 0, 0, 0, 0}));
    EXPECT_EQ(u->sOperatingMode, 1);
    EXPECT_EQ(removed, 0) << "no stop asked";
    u->lAttrs3 |= ATTR3_ALTMODE_STOP_WANTED;
    do_obj_processAI(u, 100);
    EXPECT_EQ(removed, 0) << "the type does not stop for a switch";
    run(u);
    extraCells[ROW_PLAIN][154] = ItemDbValue::Int(ALTMODE_STOP_GROUP);
    rewriteTypes();
    u->lAttrs3 |= ATTR3_ALTMODE_STOP_WANTED;
    do_obj_processAI(u, 100);
    EXPECT_EQ(removed, 1);
}

// A switch through the command list is queued only while no member of the group is switching or
// about to switch.
TEST_F(AltModeSwitch, AQueuedSwitchWaitsForAGroupThatIsNotSwitching)
{
    extraCells[ROW_PLAIN][94] = ItemDbValue::Int(5);
    rewriteTypes();
    g_Parties[1].upgradeStates.assign(8, 0);
    g_Parties[1].upgradeStates[5] = 2;
    _OBJECT* a = unit(ROW_PLAIN);
    _OBJECT* b = unit(ROW_PLAIN);
    Group({a, b});
    b->lAttrs3 |= ATTR3_ALTMODE_WANTED;
    SwitchAltMode(a, false);
    EXPECT_EQ(GetCommandAt(a, 0), nullptr) << "a member is about to switch";
    do_obj_processAI(b, 100);
    SwitchAltMode(a, false);
    EXPECT_EQ(GetCommandAt(a, 0), nullptr) << "a member is switching";
    // Alone in switching, it waits out its group's finish.
    for (int i = 0; i < 120 && IsSwitchingAltMode(b); ++i)
        do_obj_processAI(b, 100);
    ASSERT_EQ(b->sOperatingMode, 1);
    ASSERT_FALSE(IsSwitchingAltMode(b));

    SwitchAltMode(a, false);
    const CCmdNode* node = GetCommandAt(a, 2);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->sCmd, GROUPCMD_SWITCHALTMODE);
    FreeCmdList(a);
}
