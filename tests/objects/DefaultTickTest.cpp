// The default unit tick in each role, the shared per-tick steps (drift, shown energy, emitters,
// lifetime, heal pulse, idle facing, flight height) and the ticking objects.
#include "objects/tick/DefaultTick.h"

#include "kmgen_lib/geometry.h"
#include "objects/tick/Avoidance.h"
#include "objects/events/EventLines.h"
#include "objects/MessageSplit.h"
#include "objects/ObjectModel.h"
#include "objects/ops/ObjectOps.h"
#include "objects/events/ObjectGpe.h"
#include "objects/motion/ObjectPath.h"
#include "objects/store/ObjectSet.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/StateSync.h"
#include "objects/RecordedEvents.h"
#include "support/ObjectWorld.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace km;

namespace {

// Names of the replaced hooks that ran, in call order. SetUp empties it, and Unit() does so again,
// so a test sees only what its own tick called.
std::vector<std::string> g_calls;
std::vector<int32_t> g_routineEvents; // asked of the type's event routine
using objtest::FiredEvents;            // every event that fired
using objtest::WatchFired;

// Handed out for every handler number by the eventRoutineOfHandler hook, so any event put to a
// type's routine lands in g_routineEvents, whatever handler the type names.
bool RecordHandledEvent(_OBJECT*, int32_t event)
{
    g_routineEvents.push_back(event);
    return true;
}

bool Called(const std::string& name)
{
    return std::find(g_calls.begin(), g_calls.end(), name) != g_calls.end();
}

// Puts recorders in place of the steps the default tick calls out to, so a test can read from
// g_calls which of them a role ran. The hooks, the watcher and the game clock are globals shared
// by all tests, hence the resetting in TearDown.
class DefaultTick : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Cells entered before the base SetUp are part of the types it builds. A test that changes
        // a cell later has to call rewriteTypes() itself, as several below do.
        extraCells[objtest::ROW_UNIT][326] = km::ItemDbValue::Int(1);
        ObjectWorld::SetUp();
        g_calls.clear();
        g_routineEvents.clear();
        FiredEvents().clear();
        gEventFireWatcher = WatchFired;
        GetObjectHooks().types.eventRoutineOfHandler = [](int32_t) { return &RecordHandledEvent; };
        // A fixed view of 640 by 480 at the origin. The emitter test depends on these numbers for
        // what is on screen.
        GetObjectHooks().shell.getView = [] { return ObjectViewRect{0, 0, 640, 480, 1.0f}; };
        DefaultTickHooks& h = GetDefaultTickHooks();
        auto rec = [](const char* name) { return [name](_OBJECT*) { g_calls.emplace_back(name); }; };
        // This recorder queues no steps at all, so a unit gets no route step from it. The test of
        // sliced units swaps in a version that does queue them.
        h.QueueMovementSteps = [](_OBJECT*, CMovCmdQueue&) { g_calls.emplace_back("movement"); };
        h.SmoothClientPosition = rec("smooth");
        h.AdvanceObjectFrame = rec("frame");
        h.UpdateObjectHeight = rec("height");
        h.EnterNextObjectState = rec("entry");
        h.ProcessIdleState = rec("idle");
        h.ProcessDeadState = rec("dead");
        h.DestroyYourself = rec("destroy");
        // The fake AI changes the wanted direction on purpose: without a difference between the
        // state before and after the tick, the host would have no direction to send and the check
        // for message 504 would show nothing.
        h.AI_process = [](_OBJECT* o, int32_t) {
            g_calls.emplace_back("ai");
            o->sDDWanted = 9; // an AI decision the clients must hear of
        };
        h.do_emit_process = rec("emit");
        h.do_pem_process = rec("pem");
        h.CalcAimPoint = [](_OBJECT*, _OBJECT*) { g_calls.emplace_back("aimpoint"); };
        h.CalcAimDirection = rec("aimdir");
        h.do_obj_regenerate = rec("regenerate");
        h.do_unit_processCommon = rec("common");
        h.do_unit_weaponStep = [](_OBJECT*) { return true; };
        h.do_weapon_fire = rec("fire");
        // Adds the amount as well as recording it, so the heal test can check the energy and also
        // that it came in one call of the right size.
        h.do_obj_addEnergy = [](_OBJECT* o, int32_t amount) {
            g_calls.push_back("energy " + std::to_string(amount));
            o->usEnergy = static_cast<uint16_t>(o->usEnergy + amount);
        };
        GetAvoidanceHooks().CollectObjectsInRadius = [](CObjectList*, int32_t, int32_t, int32_t) {
            g_calls.emplace_back("neighbours");
            return true;
        };
        // A frame of 100 ms starting from a full hundred. Expected counts below rest on it, such
        // as a 50 ms timer firing twice in one tick.
        g_lGameTick = 1000;
        g_lFrameTicks = 100;
    }
    void TearDown() override
    {
        gEventFireWatcher = nullptr;
        ResetDefaultTickHooks();
        GetAvoidanceHooks() = AvoidanceHooks{};
        ResetSyncSnapshot();
        ObjectWorld::TearDown();
    }

    // A moving unit in view, with an aimed-on enemy, whose pass is due.
    _OBJECT* Unit()
    {
        _OBJECT* obj = NewMain(1, objtest::ROW_UNIT, 100, 100);
        obj->sState = 3;
        do_path_setSinglePoint(obj, 300, 100);
        obj->lGroupTimeOffset = 499;
        _OBJECT* enemy = NewMain(2, objtest::ROW_UNIT, 150, 100);
        SetAimedOnObject(enemy, obj);
        // Emptied last, so nothing that creating the two objects or setting the path and aim left
        // in the records is taken for work of the tick.
        g_calls.clear();
        g_routineEvents.clear();
        FiredEvents().clear();
        net.bytes.clear();
        return obj;
    }

    // Runs the object part and then the unit part. Both write to the same records, so a step found
    // by Called() may come from either.
    void Tick(_OBJECT* obj)
    {
        do_obj_processDefault(obj);
        do_unit_processDefault(obj);
    }
};

// Role 0 is single player, 1 the host and 2 a client. The simulation steps must run in the first
// two and not on a client, the mirror steps on a client alone, and movement, emitters, height and
// timers in all three.
TEST_F(DefaultTick, EachRoleRunsItsShareOfTheTick)
{
    struct Role
    {
        const char* name;
        void (objtest::FakeNet::*become)();
    };
    const std::vector<std::string> simulation = {"ai", "neighbours", "regenerate", "common", "fire"};
    const std::vector<std::string> mirror = {"smooth", "aimpoint", "aimdir"};
    for (int role = 0; role < 3; ++role) {
        // Each role starts from a fresh store and a fresh net, or objects and messages of the role
        // before would be counted again.
        InitObjectStore();
        net = objtest::FakeNet{};
        if (role == 1)
            net.beHost();
        if (role == 2)
            net.beClient();
        _OBJECT* obj = Unit();
        obj->timers[0].init(50, true); // timer 1 fires 328 twice in the tick
        obj->sPendingCmdSteps = 1;       // the command step takes its pending steps
        Tick(obj);
        const bool client = role == 2;
        // A client leaves the pending step at 1, as working off commands belongs to the simulating
        // side.
        EXPECT_EQ(obj->sPendingCmdSteps, client ? 1 : 0) << "commands in role " << role;
        for (const std::string& step : simulation)
            EXPECT_EQ(Called(step), !client) << step << " in role " << role;
        for (const std::string& step : mirror)
            EXPECT_EQ(Called(step), client) << step << " in role " << role;
        EXPECT_TRUE(Called("movement")) << role;
        EXPECT_TRUE(Called("emit") && Called("pem")) << role;
        EXPECT_TRUE(Called("height")) << role;
        EXPECT_EQ(std::count(FiredEvents().begin(), FiredEvents().end(), 328), 2) << "timers advance in role " << role;
        // Exactly one tick event goes to the type's routine in a tick. Single player counts as the
        // host's side here, so only a client gets EVENT_CLIENT_TICK.
        EXPECT_EQ(std::count(g_routineEvents.begin(), g_routineEvents.end(), EVENT_CLIENT_TICK), client ? 1 : 0) << role;
        EXPECT_EQ(std::count(g_routineEvents.begin(), g_routineEvents.end(), EVENT_HOST_TICK), client ? 0 : 1) << role;
        // The AI's new wanted direction reaches the clients from the host alone.
        const auto sent = objtest::SplitMessages(net.bytes);
        // In single player the AI changes the direction too, but nothing may be sent; on a client
        // the AI does not run. Only role 1 has both a change and someone to tell.
        const bool direction = std::any_of(sent.begin(), sent.end(), [](const auto& m) { return m.id == 504; });
        EXPECT_EQ(direction, role == 1) << role;
        // In no role may the tick return with its snapshot still open.
        EXPECT_FALSE(IsSyncSnapshotOpen());
    }
}

// The unit has no path, so the host's direction of 21 replaces its own. With path points it would
// keep its own, which the next test uses.
TEST_F(DefaultTick, AClientTakesTheHostsWantedDirectionWhenIdle)
{
    net.beClient();
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    obj->sDDWantedHost = 21;
    do_obj_processDefault(obj);
    EXPECT_EQ(obj->sDDWanted, 21);
    EXPECT_TRUE(Called("frame")) << "no aim: the animation frame advances";
}

TEST_F(DefaultTick, AClientMovesTheDueReceivedCommandsAndCountsTheRestDown)
{
    net.beClient();
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    // The ticks in the queue are times still to wait, not points on the game clock. In a frame of
    // 100 ms the command at 40 is due and leaves the queue, while the one at 250 stays with 150 to
    // go. The next frame of 200 ms takes that one too.
    obj->movQueue.insert(40, MOVCMD_SETDRIVEDIRECTIONWANTED, 7);
    obj->movQueue.insert(250, MOVCMD_SETDRIVEDIRECTIONWANTED, 12);
    do_obj_processDefault(obj);
    EXPECT_EQ(obj->movQueue.sCount, 1);
    EXPECT_EQ(obj->movQueue.entry(0).lTick, 150);
    g_lFrameTicks = 200;
    obj->sPathPoints = 1; // keep its own wanted direction
    do_obj_processDefault(obj);
    EXPECT_EQ(obj->movQueue.sCount, 0);
}

// A unit processed in slices runs the time it gathered at once. Standing still, it starts at a
// route step of the current frame only: one early in the gathered time would start it before it
// had its path, and clients, told its speed at the frame's end, would trail it by the difference.
// A unit already moving drives through all of its time.
TEST_F(DefaultTick, ASlicedUnitAtRestStartsInTheCurrentFrameWhileAMovingOneDrivesThroughItsGatheredTime)
{
    struct Case
    {
        const char* what;
        bool host;
        float speed;
        float x;
    };
    // All three gather 1000 ms, at a speed of 50 a second. From rest, the only step in the frame's
    // last 32 ms falls at 980 and leaves 20 ms of driving: 0.02 x 50 = 1, so 101. Starting at the
    // step at 80 would give 920 ms and 146 instead. The moving unit uses the whole second: 100 +
    // 50 = 150.
    const std::vector<Case> cases = {
        {"at rest in single player", false, 0.0f, 101.0f},
        {"at rest on the host", true, 0.0f, 101.0f},
        {"moving on the host", true, 50.0f, 150.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitObjectStore();
        net = objtest::FakeNet{};
        if (c.host)
            net.beHost();
        // Route steps on the hundreds of game time; the step gives a unit with a path its speed.
        GetDefaultTickHooks().QueueMovementSteps = [](_OBJECT*, CMovCmdQueue& queue) {
            CMovCmdQueue::insertRepeated(g_lGameTick, 100, g_lFrameTicks, queue, MOVCMD_ROUTESTEP);
        };
        GetMotionHooks().routeStep = [](_OBJECT* obj, ObjMotion* prediction) {
            // Calls that carry a prediction change nothing, so only a real route step can set the
            // unit going.
            if (!prediction && obj->sPathPoints > 0)
                obj->fNormalSpeed = 50.0f;
        };
        _OBJECT* obj = NewMain(1, objtest::ROW_UNIT, 100, 100);
        do_path_setSinglePoint(obj, 900, 100);
        obj->fGpeBoost = 1.0f;
        obj->fSpeed = obj->fNormalSpeed = c.speed;
        // 1000 ms gathered, of which the frame's own 32; the route steps fall at 80, 180 ... 980.
        g_lGameTick = 1020;
        g_lFrameTicks = 1000;
        g_lFrameTicksCopy = 32;
        do_obj_processDefault(obj);
        EXPECT_NEAR(obj->fX, c.x, 0.01f);
    }
}

TEST_F(DefaultTick, ADeadUnitDriftsSlowsAndGoesAfterItsDeathEffect)
{
    // The second value works as the slowing per second: a drift of 30 is down to 20 after the
    // first second.
    extraCells[objtest::ROW_UNIT][91] = Floats({0.0f, 10.0f, 0.0f, 1.0f});
    rewriteTypes();
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT, 100, 100);
    obj->bDead = 1;
    obj->vDir[0] = 30.0f;
    const float x = obj->fX;
    g_lFrameTicks = 1000;
    do_obj_processDefault(obj);
    // The unit moves by the full 30 before it is slowed. Slowing first would leave it short of
    // this.
    EXPECT_FLOAT_EQ(obj->fX, x + 30.0f);
    EXPECT_FLOAT_EQ(obj->vDir[0], 20.0f);
    EXPECT_FALSE(Called("movement"));
    EXPECT_FALSE(obj->bDeleteMark);
    // Three seconds would take 30 off a speed of 20. The drift has to end at 0 and must not turn
    // round.
    g_lFrameTicks = 3000;
    do_obj_processDefault(obj);
    EXPECT_FLOAT_EQ(obj->vDir[0], 0.0f) << "a step beyond the speed stops it";
    obj->sDmeRow = ROW_DEATH_EFFECT;
    obj->sDmeCol = COL_DEATH_EFFECT;
    obj->dmeTimer.init(500, false);
    // The tick judges the effect's position as it finds it: with frames of 3000 ms, a position
    // moved on first would already have passed 500. At 499 the unit therefore stays, and at 500 it
    // is marked for deletion.
    obj->dmeTimer.position = 499;
    do_obj_processDefault(obj);
    EXPECT_FALSE(obj->bDeleteMark) << "the death effect still runs";
    obj->dmeTimer.position = 500;
    do_obj_processDefault(obj);
    EXPECT_TRUE(obj->bDeleteMark);
}

// A unit a producer turns out enters in state 40: it starts emerging from no progress under the
// emerging effect (the emerge step does nothing without it), and the clients hear of the effect.
TEST_F(DefaultTick, AProducedUnitStartsEmergingUnderItsEffect)
{
    net.beHost();
    _OBJECT* obj = Unit();
    obj->sState = 40;
    // Values left over from an earlier emerging, so the zeros checked below prove that the tick
    // resets both.
    obj->bEmergeProgress = 90;
    obj->lEmergeTime = 33;
    do_unit_processDefault(obj);
    EXPECT_TRUE(obj->lEffectBits & 4);
    EXPECT_EQ(obj->bEmergeProgress, 0);
    EXPECT_EQ(obj->lEmergeTime, 0);
    EXPECT_TRUE(Called("entry"));
    // The message byte by byte, low bytes first: the id 150, the object's number in two bytes and
    // the effect bits 4 in four. It is searched for within the stream because the tick may send
    // other messages as well.
    const std::vector<uint8_t> message = {150, 0, static_cast<uint8_t>(obj->sObjNr), static_cast<uint8_t>(obj->sObjNr >> 8),
                                          4, 0, 0, 0};
    EXPECT_NE(std::search(net.bytes.begin(), net.bytes.end(), message.begin(), message.end()), net.bytes.end());
}

TEST_F(DefaultTick, EmittersRunOnScreenOrForKindTen)
{
    // Far outside the view in both directions. With the border the view reaches 640 + 128 = 768 to
    // the right, so x = 700 further down counts as on screen although it lies beyond the edge.
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT, 2000, 2000);
    do_obj_processDefault(obj);
    EXPECT_FALSE(Called("emit"));
    obj->fX = 700; // within the border of 128
    obj->fY = 100;
    do_obj_processDefault(obj);
    EXPECT_TRUE(Called("emit"));
    g_calls.clear();
    // Column 115 holds the kind. With 10 the emitters run even at x = 5000, where another kind's
    // would be skipped.
    extraCells[objtest::ROW_UNIT][115] = km::ItemDbValue::Int(10);
    rewriteTypes();
    obj->fX = 5000;
    do_obj_processDefault(obj);
    EXPECT_TRUE(Called("emit") && Called("pem"));
}

// The timer is looped, yet its first period already ends the life. After 200 ms of the 250 the
// unit lives; the second tick brings the time to 400, past the period. The destroy hook here only
// records its call, so bDead is not set by it.
TEST_F(DefaultTick, ALoopedLifetimeKillsAtItsFirstPeriod)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    obj->timers[kTimerLifetime].init(250, true);
    g_lFrameTicks = 200;
    do_obj_processDefault(obj);
    EXPECT_FALSE(obj->bDead);
    do_obj_processDefault(obj);
    EXPECT_TRUE(Called("destroy"));
    EXPECT_TRUE(obj->bDead);
}

TEST_F(DefaultTick, ShownEnergyFallsInSteps)
{
    // The second value sets the fall: one step is the type's full energy divided by it, here a
    // tenth.
    extraCells[objtest::ROW_UNIT][36] = Floats({0.0f, 10.0f});
    rewriteTypes();
    struct Case
    {
        int32_t tick, ms;
        uint16_t shown, want;
    };
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    const auto max = static_cast<float>(do_type_getMaxEnergy(objtest::ROW_UNIT));
    // Above 10 a step is worth more than one point, so one step too many or too few still shows
    // after the cut to a whole number.
    ASSERT_GT(max, 10.0f);
    auto after = [max](int steps) { return static_cast<uint16_t>(200 - static_cast<int>(steps * (max / 10.0f))); };
    // A step per 100 ms of the frame, and one more when the clock stands on a hundred or passed
    // one within the frame; never below the energy of 20.
    const Case cases[] = {
        {1000, 100, 200, after(2)},
        {1050, 40, 200, 200},
        {1070, 40, 200, after(1)},
        {1000, 40, 200, after(1)},
        {1030, 250, 200, after(3)},
        {1000, 5000, 200, 20},
        {1000, 100, 10, 20}, // below the energy: up at once
    };
    for (const Case& c : cases) {
        g_lGameTick = c.tick;
        obj->sShownEnergy = c.shown;
        obj->usEnergy = 20;
        do_obj_updateShownEnergy(obj, c.ms);
        EXPECT_EQ(obj->sShownEnergy, c.want) << c.tick << " " << c.ms;
    }
    extraCells[objtest::ROW_UNIT][36] = Floats({0.0f, 0.0f});
    rewriteTypes();
    obj->sShownEnergy = 90;
    do_obj_updateShownEnergy(obj, 100);
    EXPECT_EQ(obj->sShownEnergy, 20) << "a fall rate of 0 shows the energy at once";
}

TEST_F(DefaultTick, TheHealPulseAddsTheHalvingSum)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    obj->usEnergy = 10;
    obj->sHealLeft = 1000;
    obj->sHealStep = 10;
    // Time adds up over calls: 999 ms bring nothing, and the single millisecond after them
    // completes the second.
    do_obj_healPulse(obj, 999);
    EXPECT_EQ(obj->usEnergy, 10);
    do_obj_healPulse(obj, 1);
    // Ten pulses: (1000 + 500 + 250 + 125 + 62 + 31 + 15 + 7 + 3 + 1) x 10 / 1000.
    EXPECT_EQ(g_calls, std::vector<std::string>{"energy 19"});
    EXPECT_EQ(obj->sHealLeft, 0);
    EXPECT_TRUE(ObjectGpeHas(obj, 131));
    EXPECT_TRUE(ObjectGpeHas(obj, 14));
    g_calls.clear();
    obj->sHealLeft = 50; // below one pulse's hundred: nothing, and nothing used up
    do_obj_healPulse(obj, 2000);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(obj->sHealLeft, 50);
}

TEST_F(DefaultTick, AnIdleUnitFacesAcrossItsGroup)
{
    extraCells[objtest::ROW_UNIT][363] = km::ItemDbValue::Int(1);
    rewriteTypes();
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    obj->sState = 2;
    // The facing is a quarter turn from the group's direction: 45 + 90 = 135 degrees.
    obj->cmdGroupMembership.sFormationDir = 45;
    obj->sDDWanted = 0;
    do_obj_idleFacing(obj);
    EXPECT_EQ(obj->sDDWanted, DegreesToDir32(135.0f));
    obj->sDDWanted = 0;
    do_path_setSinglePoint(obj, 300, 300);
    // Set back after the path is made, so that a direction the path call may have set cannot spoil
    // the check.
    obj->sDDWanted = 0;
    do_obj_idleFacing(obj);
    EXPECT_EQ(obj->sDDWanted, 0) << "a unit on its way keeps its direction";
}

TEST_F(DefaultTick, FlightHeights)
{
    // The states below are piled on one another, so each height also shows which rule wins: column
    // 30 is the plain height, column 425 that of operating mode 1, and the third value of the
    // holder's column 21 goes before both.
    extraCells[objtest::ROW_UNIT][30] = km::ItemDbValue::Int(80);
    extraCells[objtest::ROW_UNIT][425] = km::ItemDbValue::Int(120);
    extraCells[objtest::ROW_LEADER][21] = Ints({0, 0, 33});
    rewriteTypes();
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    do_obj_updateFlightHeight(obj);
    EXPECT_EQ(obj->sObjHeightWanted, 80);
    obj->sOperatingMode = 1;
    do_obj_updateFlightHeight(obj);
    EXPECT_EQ(obj->sObjHeightWanted, 120);
    obj->lAttrs3 |= 1 << 2; // AI mode 1 keeps the plain height
    do_obj_updateFlightHeight(obj);
    EXPECT_EQ(obj->sObjHeightWanted, 80);
    _OBJECT* holder = NewMain(1, objtest::ROW_LEADER);
    do_col_add(obj, holder, 0, false);
    do_obj_setParent(holder, obj);
    do_obj_updateFlightHeight(obj);
    EXPECT_EQ(obj->sObjHeightWanted, 33);
    // A dead holder no longer sets the height, so the 33 is gone. With column 245 set and no path,
    // the unit comes down to 0, although its own columns still say 80 and 120.
    holder->bDead = 1;
    extraCells[objtest::ROW_UNIT][245] = km::ItemDbValue::Int(1);
    rewriteTypes();
    do_obj_updateFlightHeight(obj);
    EXPECT_EQ(obj->sObjHeightWanted, 0) << "landed while it stands";
}

// The fixture's net is neither host nor client at first, and single player must get the host's
// event.
TEST_F(DefaultTick, TickingObjectsFireTheirTickOnEitherSide)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    do_obj_processTicking(obj);
    EXPECT_EQ(g_routineEvents, std::vector<int32_t>{EVENT_HOST_TICK});
    g_routineEvents.clear();
    net.beClient();
    do_obj_processTicking(obj);
    EXPECT_EQ(g_routineEvents, std::vector<int32_t>{EVENT_CLIENT_TICK});
}

} // namespace
