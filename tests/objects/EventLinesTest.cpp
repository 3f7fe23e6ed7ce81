// Event lines: the condition and action tables, delays, spawning, suspension, a client's events and
// the data base's object value hooks.
#include "objects/events/EventLines.h"

#include "kmgen_lib/ProjectRand.h"
#include "objects/events/ObjectTimers.h"
#include "objects/MessageSplit.h"
#include "support/BoxAnswers.h"
#include "support/ObjectWorld.h"

using namespace km;
using V = km::ItemDbValue;

namespace {

// Fires event lines on objects and checks which actions they lead to. Most tests pack lines into a
// type's cell with setLines(), create an object of that type and call do_event_fire(); the
// replaced hooks write each animation, emitter or effect call as text into g_lineCalls, which is
// then compared. Lines with a delay go into gScheduledEventLines and run when
// do_event_runScheduled() has used up their time. The log, the schedule, the suspend count and the
// current object are global, so SetUp and TearDown reset them between tests.
constexpr int32_t EV = 440; // the event column the lines are put in
std::vector<std::string> g_lineCalls;
// What Handler answers; with false the event's lines are not run, unless do_event_fire() is told
// by its last argument to skip the handler.
bool g_handlerAnswer = true;

bool Handler(_OBJECT*, int32_t event)
{
    g_lineCalls.push_back("handler " + std::to_string(event));
    return g_handlerAnswer;
}

// Answers 77 with an integer and 78 with a float, so that tests can tell a typed answer from a
// wrong type; other codes and values get no answer.
RequestResult Values(_OBJECT*, _OBJECT*, int32_t code, intptr_t param)
{
    if (code != REQUEST_OBJECT_VALUE)
        return RequestResult::none();
    if (param == 77)
        return RequestResult::number(1234);
    if (param == 78)
        return RequestResult::real(2.5f);
    return RequestResult::none();
}

// Builds one line of seven elements in the order the event code reads them. The extra and the
// operand are passed as values because some actions and conditions take a list there.
V Line(int32_t delay, int32_t action, int32_t column, int32_t row, V extra, int32_t cond, V operand)
{
    return V::List({V::Int(delay), V::Int(action), V::Int(column), V::Int(row), extra, V::Int(cond), operand});
}

// Flattens lines into one cell of 7 elements each.
V Lines(std::vector<V> lines)
{
    // Without lines the result is an empty list, which tests use to get the routines of setLines()
    // without any action in EV.
    std::vector<V> all;
    for (const V& l : lines)
        all.insert(all.end(), l.elements.begin(), l.elements.end());
    return V::List(all);
}

class EventLines : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        g_lineCalls.clear();
        g_handlerAnswer = true;
        ObjectLaterHooks& later = GetObjectHooks().later;
        later.do_animstate_set = [](_OBJECT* o, int16_t c, bool wait) {
            o->sAnimState = c;
            g_lineCalls.push_back("anim " + std::to_string(c) + (wait ? " wait" : ""));
        };
        later.do_animchannels_init = [](_OBJECT*) { g_lineCalls.push_back("channels"); };
        later.do_tg_animStateStop = [](_OBJECT*, int16_t c) { g_lineCalls.push_back("tgstop " + std::to_string(c)); };
        later.do_tg_animStateStart = [](_OBJECT*, int16_t c, int32_t p) {
            g_lineCalls.push_back("tgstart " + std::to_string(c) + " " + std::to_string(p));
        };
        // Knows one emitter column, 200 as slot 3; the next hook knows one particle column, 210 as
        // slot 1. Any other column answers -1, which lets ActionTable check that an action without
        // a slot calls nothing.
        later.GetEmitterSlot = [](int16_t, int16_t c) { return c == 200 ? 3 : -1; };
        later.GetPemSlot = [](int16_t, int16_t c) { return c == 210 ? 1 : -1; };
        later.do_emit_start = [](_OBJECT*, int32_t s, int32_t p) {
            g_lineCalls.push_back("emit " + std::to_string(s) + " " + std::to_string(p));
        };
        later.do_emit_stop = [](_OBJECT*, int32_t s) { g_lineCalls.push_back("emitstop " + std::to_string(s)); };
        // Reads the fixture's flag at the time of the call, so a test can switch it after SetUp.
        // Starting or stopping an emitter does not change it.
        later.do_emit_isRunning = [this](_OBJECT*, int32_t) { return emitterRuns; };
        later.do_pem_start = [](_OBJECT*, int32_t s, int32_t p) {
            g_lineCalls.push_back("pem " + std::to_string(s) + " " + std::to_string(p));
        };
        later.do_fx_start = [](_OBJECT*, int16_t c, bool flagged) {
            g_lineCalls.push_back("fx " + std::to_string(c) + (flagged ? " flagged" : ""));
        };
        later.do_fx_isRunning = [this](_OBJECT*, int16_t) { return fxRuns; };
        GetObjectHooks().types.eventRoutineOfHandler = [](int32_t) { return &Handler; };
        GetObjectHooks().types.requestRoutineOfHandler = [](int32_t) { return &Values; };
    }
    void TearDown() override
    {
        // Scheduled lines refer to objects, so they are dropped before the world that holds those
        // objects is torn down.
        gScheduledEventLines.clear();
        gEventSuspendCount = 0;
        gEventObject = nullptr;
        ObjectWorld::TearDown();
    }

    // The unit type with the lines in column EV (and its event and request routines).
    void setLines(std::vector<V> lines, int16_t row = objtest::ROW_UNIT)
    {
        // Replaces all lines of the column and writes the types anew. An object that already
        // exists sees the new lines at its next event, which
        // DeadObjectsIgnoreAnimStatesButNotTileGroupStates relies on.
        extraCells[row][EV] = Lines(std::move(lines));
        extraCells[row][326] = V::Int(1);
        extraCells[row][362] = V::Int(1);
        rewriteTypes();
    }

    bool emitterRuns = false;
    bool fxRuns = false;
};

struct ConditionCase
{
    int32_t kind;
    int16_t mode;
    int16_t pathPoints;
    bool passes;
};

// Tries each kind from -1 to 42 with both modes, standing and moving. Kind 11, for example, needs
// mode 0 and no path points, so mode 0 with 3 points fails. Kinds without a rule of their own
// pass, including -1 and 42.
TEST_F(EventLines, ConditionTable)
{
    std::vector<ConditionCase> cases;
    for (int32_t kind = -1; kind <= 42; ++kind)
        for (int16_t mode : {0, 1})
            for (int16_t path : {0, 3}) {
                bool passes = true;
                const bool moving = path > 0;
                switch (kind) {
                case 1: passes = mode == 0; break;
                case 2: passes = mode == 1; break;
                case 10: passes = !moving; break;
                case 11: passes = !moving && mode == 0; break;
                case 12: passes = !moving && mode == 1; break;
                case 20: passes = moving; break;
                case 21: passes = moving && mode == 0; break;
                case 22: passes = moving && mode == 1; break;
                // Kinds 30, 40 and 41 depend on their operand and are left to OperandConditions;
                // continue moves on to the next path value, so no case is stored.
                case 30: continue;
                case 40: continue;
                case 41: continue;
                default: break;
                }
                cases.push_back({kind, mode, path, passes});
            }
    for (const ConditionCase& c : cases) {
        setLines({Line(0, 1, 111, 0, V::Int(0), c.kind, V::Int(0))});
        _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
        obj->sOperatingMode = c.mode;
        obj->sPathPoints = c.pathPoints;
        EXPECT_EQ(do_event_fire(obj, EV, true), c.passes)
            << "kind " << c.kind << " mode " << c.mode << " path " << c.pathPoints;
        // The path count was set without a path behind it, so it is taken back before the object
        // is freed.
        obj->sPathPoints = 0;
        FreeObject(obj->sObjNr, gObjectList, gObjectPool);
    }
}

// Kind 30 passes if sRandom % first equals second: 17 % 5 is 2, so {5, 2} passes and {5, 3} fails.
// A divisor of 0 or less fails, even for {-3, 2}, where C++ would also compute 2. Kind 40 wants a
// value other than 0, kind 41 two equal values. For 30 and 41 a list without exactly two elements
// passes.
TEST_F(EventLines, OperandConditions)
{
    struct Case
    {
        int32_t kind;
        V operand;
        bool passes;
    };
    // sRandom is 17 below.
    const std::vector<Case> cases = {
        {30, V::List({V::Int(5), V::Int(2)}), true},
        {30, V::List({V::Int(5), V::Int(3)}), false},
        {30, V::List({V::Int(0), V::Int(0)}), false},
        {30, V::List({V::Int(-3), V::Int(2)}), false},
        {30, V::List({V::Int(5)}), true},
        {30, V::List({V::Int(5), V::Int(3), V::Int(1)}), true},
        {40, V::Int(0), false},
        {40, V::Int(9), true},
        {41, V::List({V::Int(4), V::Int(4)}), true},
        {41, V::List({V::IntHook(77), V::Int(1234)}), true},
        {41, V::List({V::Int(4), V::Int(5)}), false},
        {41, V::List({V::Int(4)}), true},
    };
    for (const Case& c : cases) {
        setLines({Line(0, 1, 111, 0, V::Int(0), c.kind, c.operand)});
        // Resolves IntHook(77): the hook asks the current object's request routine, Values answers
        // 1234, and the comparison with 1234 holds.
        g_ItemDb.setIntValueHook(do_event_getObjectValue);
        _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
        obj->sRandom = 17;
        EXPECT_EQ(do_event_fire(obj, EV, true), c.passes) << "kind " << c.kind;
        FreeObject(obj->sObjNr, gObjectList, gObjectPool);
    }
}

TEST_F(EventLines, ActionTable)
{
    // Answers the message box that action 18 raises, so the test does not stop at a dialog, and
    // keeps its text for the checks after the loop.
    testsupport::BoxAnswers yes(platform::BoxAnswer::Yes);
    struct Case
    {
        int32_t action;
        int32_t column;
        int32_t extra;
        bool acted;
        std::vector<std::string> calls;
    };
    // Each case gives action, column, extra, the result of do_event_fire() and the logged calls.
    // Of these actions 1 and 16 count as acted; starting an effect or emitter does not. For action
    // 6 the low 16 bits of the extra are the run value and 0 there means endless, so 0x10000
    // becomes -1. Action 29 passes -2 whatever the extra is.
    const std::vector<Case> cases = {
        {1, 111, 0, true, {"anim 111"}},
        {2, 112, 0, false, {"fx 112 flagged"}},
        {6, 200, 0x10000, false, {"emit 3 -1"}},
        {6, 200, 5, false, {"emit 3 5"}},
        {6, 201, 5, false, {}},
        {7, 200, 0, false, {"emitstop 3"}},
        {26, 200, 4, false, {"emit 3 4"}},
        {27, 210, 0, false, {"pem 1 -1"}},
        {29, 210, 9, false, {"pem 1 -2"}},
        {27, 200, 9, false, {}},
        {16, 120, 6, true, {"tgstop 120", "anim 120", "channels", "tgstart 120 6"}},
        {18, 0, 0, false, {}},
        {0, 111, 0, false, {}},
        {35, 111, 0, false, {}},
    };
    for (const Case& c : cases) {
        setLines({Line(0, c.action, c.column, 0, V::Int(c.extra), 0, V::Int(0))});
        _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
        // Cleared after NewMain so that calls made while the object is created do not enter the
        // comparison.
        g_lineCalls.clear();
        EXPECT_EQ(do_event_fire(obj, EV, true), c.acted) << "action " << c.action;
        EXPECT_EQ(g_lineCalls, c.calls) << "action " << c.action;
        FreeObject(obj->sObjNr, gObjectList, gObjectPool);
    }
    // One request in all also shows that the unknown actions 0 and 35 are passed over silently.
    ASSERT_EQ(yes.requests.size(), 1u) << "action 18 reports an assertion";
    EXPECT_NE(yes.requests[0].text.find("do_event_processLine"), std::string::npos);
}

TEST_F(EventLines, DeadObjectsIgnoreAnimStatesButNotTileGroupStates)
{
    setLines({Line(0, 1, 111, 0, V::Int(0), 0, V::Int(0))});
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    obj->bDead = 1;
    g_lineCalls.clear();
    EXPECT_FALSE(do_event_fire(obj, EV, true));
    EXPECT_TRUE(g_lineCalls.empty());
    setLines({Line(0, 16, 111, 0, V::Int(0), 0, V::Int(0))});
    EXPECT_TRUE(do_event_fire(obj, EV, true));
}

// Action 26 stops the emitter because the hook reports it as running, and action 2 starts nothing
// while its effect runs. do_event_isActive() is true since the flags stay set.
TEST_F(EventLines, EmitterToggleStopsARunningEmitterAndRunningEffectsAreNotRestarted)
{
    setLines({Line(0, 26, 200, 0, V::Int(0), 0, V::Int(0)), Line(0, 2, 112, 0, V::Int(0), 0, V::Int(0))});
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    emitterRuns = fxRuns = true;
    g_lineCalls.clear();
    do_event_fire(obj, EV, true);
    EXPECT_EQ(g_lineCalls, (std::vector<std::string>{"emitstop 3"}));
    EXPECT_TRUE(do_event_isActive(EV, obj));
}

TEST_F(EventLines, TimerActionsWriteTheTimerWithoutAMessage)
{
    // Both lines have column and row 0, so the timer follows from the action: 9 starts timer 0 and
    // 31 stops timer 6.
    setLines({Line(0, 9, 0, 0, V::Int(0x10000 + 300), 0, V::Int(0)), Line(0, 31, 0, 0, V::Int(0), 0, V::Int(0))});
    // Only a host would have something to send here, so without this the empty buffer at the end
    // would prove nothing.
    net.beHost();
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    obj->timers[6].init(50, true);
    obj->timers[0].paused = true;
    net.bytes.clear();
    do_event_fire(obj, EV, true);
    EXPECT_EQ(obj->timers[0].period, 300) << "the duration is the extra's low 16 bits";
    EXPECT_EQ(obj->timers[0].position, 0);
    EXPECT_TRUE(obj->timers[0].paused) << "starting keeps the pause flag";
    EXPECT_FALSE(obj->timers[6].isStarted());
    EXPECT_TRUE(net.bytes.empty());
}

TEST_F(EventLines, DelayedLinesRunOnceMoreThanTheDelayHasPassed)
{
    setLines({Line(100, 1, 111, 0, V::Int(0), 0, V::Int(0)), Line(0, 1, 112, 0, V::Int(0), 0, V::Int(0))});
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    g_lineCalls.clear();
    // True comes from the second line, which has no delay and runs at once; the first line is
    // merely stored.
    EXPECT_TRUE(do_event_fire(obj, EV, true));
    EXPECT_EQ(g_lineCalls, (std::vector<std::string>{"anim 112"}));
    ASSERT_EQ(gScheduledEventLines.size(), 1u);
    // 100 - 60 - 40 leaves 0, which is not yet due; the further step of 1 takes it below 0 and the
    // line runs.
    do_event_runScheduled(60);
    do_event_runScheduled(40);
    EXPECT_EQ(g_lineCalls.size(), 1u) << "a remaining time of exactly 0 waits one more frame";
    do_event_runScheduled(1);
    EXPECT_EQ(g_lineCalls.back(), "anim 111");
    EXPECT_TRUE(gScheduledEventLines.empty());
}

// A scheduled line must not act on a new object that has taken over the freed record and its
// number. It is dropped when its time comes, not run.
TEST_F(EventLines, AReusedRecordDropsTheOldObjectsLines)
{
    setLines({Line(100, 1, 111, 0, V::Int(0), 0, V::Int(0))});
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    do_event_fire(obj, EV, true);
    const int16_t number = obj->sObjNr;
    FreeObject(number, gObjectList, gObjectPool);
    EXPECT_EQ(gEventObject, nullptr) << "the freed record is no current object";
    _OBJECT* reused = NewMain(1, objtest::ROW_UNIT);
    // The test depends on the number being given out again; otherwise it would only cover an
    // object that is gone.
    ASSERT_EQ(reused->sObjNr, number);
    g_lineCalls.clear();
    do_event_runScheduled(500);
    EXPECT_TRUE(g_lineCalls.empty());
    EXPECT_TRUE(gScheduledEventLines.empty());
}

TEST_F(EventLines, EmptyingTheStoreDropsScheduledLines)
{
    setLines({Line(100, 1, 111, 0, V::Int(0), 0, V::Int(0))});
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    do_event_fire(obj, EV, true);
    DeleteAllObjects();
    EXPECT_TRUE(gScheduledEventLines.empty());
}

// The step of 1000 is far beyond the delay of 10. If the walk also reached the line added during
// it, that line would run and add another; a remaining time of exactly 10 shows it was not counted
// down.
TEST_F(EventLines, LinesScheduledDuringAWalkWaitForTheNextFrame)
{
    // The delayed line starts a fresh delayed line through event 328's timer... here directly:
    // line 0 of EV fires EV again on run, which schedules line 0 anew.
    setLines({Line(10, 1, 111, 0, V::Int(0), 0, V::Int(0))});
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    GetObjectHooks().later.do_animstate_set = [](_OBJECT* o, int16_t, bool) { do_event_fire(o, EV, true); };
    do_event_fire(obj, EV, true);
    do_event_runScheduled(1000);
    ASSERT_EQ(gScheduledEventLines.size(), 1u);
    EXPECT_EQ(gScheduledEventLines[0].lRemaining, 10);
}

// Takes the gates in front of the lines one after another on the same object: handler, client,
// suspension and attribute bits. Each gate is opened again before the next is tried, so a refusal
// has one cause.
TEST_F(EventLines, HandlerClientSuspensionAndSwitchedOffObjects)
{
    setLines({Line(0, 1, 111, 0, V::Int(0), 0, V::Int(0))});
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    g_handlerAnswer = false;
    EXPECT_FALSE(do_event_fire(obj, EV, false));
    g_handlerAnswer = true;
    EXPECT_TRUE(do_event_fire(obj, EV, false));
    net.beClient();
    g_lineCalls.clear();
    EXPECT_FALSE(do_event_fire(obj, EV, false)) << "a client runs no event but 349";
    // An empty log means that the client check comes before the handler, which would have left an
    // entry.
    EXPECT_TRUE(g_lineCalls.empty());
    EXPECT_TRUE(do_event_fire(obj, EV, true)) << "unless its own code skips the handler";
    net.network = net.client = false;
    do_event_suspend();
    EXPECT_FALSE(do_event_fire(obj, EV, true));
    do_event_resume();
    for (int32_t bit : {ATTR4_NO_EVENTS, ATTR4_PROBE}) {
        // Assigned and not added, so each bit is shown to block events by itself.
        obj->lAttrs4 = bit;
        EXPECT_FALSE(do_event_fire(obj, EV, true));
    }
    obj->lAttrs4 = 0;
    EXPECT_TRUE(do_event_fire(obj, EV, true));
}

TEST_F(EventLines, ClientRunsTheTickEvent)
{
    // Has to be set before setLines(), whose rewriteTypes() writes this cell along with the
    // others.
    extraCells[objtest::ROW_UNIT][EVENT_TICK] = Lines({Line(0, 1, 111, 0, V::Int(0), 0, V::Int(0))});
    setLines({});
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    net.beClient();
    EXPECT_TRUE(do_event_fire(obj, EVENT_TICK, false));
}

struct SpawnCase
{
    int16_t row; // the spawner's type
    int16_t dir;
    std::vector<int32_t> offset;
    float dx, dy;
    int16_t height;
};

// The offset list holds x, y, height and then the two spreads. With direction 0, {10, 20, 4} moves
// the object by 10 and 10 and lifts it from 5 to 9. A list of two elements is ignored as a whole,
// and a spread of 0 or -7 adds nothing.
TEST_F(EventLines, SpawnPlacesTheNewObjectByTheOffset)
{
    const std::vector<SpawnCase> cases = {
        {objtest::ROW_BUILDING, 0, {10, 20, 4}, 10.0f, 10.0f, 9},
        {objtest::ROW_BUILDING, 0, {10, 20}, 0.0f, 0.0f, 5},
        {objtest::ROW_BUILDING, 0, {10, 20, 4, 0, -7}, 10.0f, 10.0f, 9},
    };
    for (const SpawnCase& c : cases) {
        std::vector<V> offset;
        for (int32_t v : c.offset)
            offset.push_back(V::Int(v));
        setLines({Line(0, 33, 0, objtest::ROW_SHOT, V::List(offset), 0, V::Int(0))}, c.row);
        _OBJECT* spawner = NewMain(1, c.row, 100.0f, 200.0f);
        spawner->sObjHeight = 5;
        spawner->sDDir = c.dir;
        const int32_t before = gObjectList->lObjectCnt;
        EXPECT_FALSE(do_event_fire(spawner, EV, true)) << "spawning does not count as acted";
        ASSERT_EQ(gObjectList->lObjectCnt, before + 1);
        // New objects go to the end of the list, so the last node is the spawned one.
        const _OBJECT* spawned = static_cast<_OBJECT*>(gObjectList->last()->pObj);
        EXPECT_EQ(spawned->sGroup, objtest::ROW_SHOT);
        EXPECT_EQ(spawned->sParty, 0);
        // Compares positions including each object's own offset, as the spawner and the shot are
        // of different types.
        EXPECT_FLOAT_EQ(spawned->fX + spawned->sOffsetX, spawner->fX + spawner->sOffsetX + c.dx);
        EXPECT_FLOAT_EQ(spawned->fY + spawned->sOffsetY, spawner->fY + spawner->sOffsetY + c.dy);
        EXPECT_EQ(spawned->sObjHeight, c.height);
        DeleteAllObjects();
    }
}

// A spread of n gives a draw % (2n + 1) - n, so 3 yields -3 to 3. The huge spread is capped at
// 32767, as doubling 0x7FFFFFFF would not fit into 32 bits.
TEST_F(EventLines, SpawnSpreadDrawsFromTheProjectGeneratorAndHugeSpreadsAreCapped)
{
    setLines({Line(0, 33, 0, objtest::ROW_SHOT, V::List({V::Int(0), V::Int(0), V::Int(0), V::Int(3), V::Int(0x7FFFFFFF)}),
                   0, V::Int(0))},
             objtest::ROW_BUILDING);
    _OBJECT* spawner = NewMain(1, objtest::ROW_BUILDING, 1000.0f, 1000.0f);
    // Draws two numbers and seeds again with the same value, so the spawn gets the same two. They
    // must be the first draws after seeding, x before y.
    ProjectSeedRand(5);
    const int32_t r1 = ProjectRand(), r2 = ProjectRand();
    ProjectSeedRand(5);
    do_event_fire(spawner, EV, true);
    const _OBJECT* spawned = static_cast<_OBJECT*>(gObjectList->last()->pObj);
    const float ex = static_cast<float>(r1 % 7 - 3);
    const float ey = static_cast<float>(r2 % (2 * 32767 + 1) - 32767);
    EXPECT_FLOAT_EQ(spawned->fX + spawned->sOffsetX - (spawner->fX + spawner->sOffsetX), ex);
    EXPECT_FLOAT_EQ(spawned->fY + spawned->sOffsetY - (spawner->fY + spawner->sOffsetY), ey);
}

TEST_F(EventLines, SpawnOnTheHostAnnouncesObjectAndHeight)
{
    setLines({Line(0, 33, 0, objtest::ROW_SHOT, V::List({V::Int(0), V::Int(0), V::Int(4)}), 0, V::Int(0))},
             objtest::ROW_BUILDING);
    _OBJECT* spawner = NewMain(1, objtest::ROW_BUILDING);
    net.beHost();
    net.bytes.clear();
    do_event_fire(spawner, EV, true);
    const auto sent = objtest::SplitMessages(net.bytes);
    // The three messages of interest are counted from the end, so earlier ones do not matter. The
    // object is announced before its height, which is the 4 of the offset list.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[sent.size() - 3].id, 51);
    EXPECT_EQ(sent[sent.size() - 2].id, 500);
    EXPECT_EQ(sent[sent.size() - 1].id, 529);
    EXPECT_EQ(sent.back().i16(0), 4);
}

// Codes such as 1011 and 2000 are read from fields of the current object, while 77 and 78 go to
// its request routine. Without a current object, without an answer or with an answer of the other
// type the result is 0.
TEST_F(EventLines, ValueHooksReadTheCurrentObjectAndATypedAnswer)
{
    // No lines are needed, but the call also gives the type its request routine, without which 77
    // and 78 would have no answer.
    setLines({});
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    obj->clrTint[1] = 0x112233;
    obj->lAcquireValue = 9;
    obj->sRandom = 300;
    do_event_setCurrentObject(nullptr);
    EXPECT_EQ(do_event_getObjectValue(1001), 0);
    do_event_setCurrentObject(obj);
    EXPECT_EQ(do_event_getObjectValue(1011), 0x112233);
    EXPECT_EQ(do_event_getObjectValue(2000), 9);
    EXPECT_EQ(do_event_getObjectValue(77), 1234);
    EXPECT_EQ(do_event_getObjectValue(78), 0) << "a float answer is no integer";
    EXPECT_EQ(do_event_getObjectValue(5), 0);
    EXPECT_FLOAT_EQ(do_event_getObjectFloat(78), 2.5f);
    EXPECT_FLOAT_EQ(do_event_getObjectFloat(77), 0.0f);
    EXPECT_EQ(do_event_getObjectRandom(), 300u);
}

} // namespace
