// The shared state-machine steps: entering, emerging from a producer, idling, self-destruction,
// build lists, height changes, movement ticks, the route speed look-ahead, client smoothing and
// the draw depth; one table, each case in a fresh world.
#include "objects/motion/ObjectPath.h"
#include "objects/record/MovCmdQueue.h"
#include "objects/store/BuildList.h"
#include "services/ShellRoutines.h"
#include "units/ObjectSteps.h"

#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace km;
using objtest::ROW_COMPLEX;
using objtest::ROW_UNIT;

namespace {

// Declared ahead because StepCase holds a function taking an ObjectSteps reference, while the
// fixture in turn needs the complete StepCase as its test parameter.
class ObjectSteps;

// One row of the table. The name becomes part of the generated gtest name, so it has to be unique
// and made of letters and digits; run receives the fixture of its own test, so a lambda works on a
// world that SetUp has just built.
struct StepCase
{
    const char* name;
    std::function<void(ObjectSteps& w)> run;
};

class ObjectSteps : public unittest::UnitWorld, public ::testing::WithParamInterface<StepCase>
{
public:
    using UnitWorld::appendFloat;
    using UnitWorld::eventsOf;
    using UnitWorld::extraCells;
    using UnitWorld::Floats;
    using UnitWorld::rewriteTypes;
    using UnitWorld::frame;
    using UnitWorld::le16;
    using UnitWorld::make;
    using UnitWorld::net;

    // The type cells are filled before the base SetUp runs. A case that changes a cell afterwards
    // has to call rewriteTypes before it makes its objects, as emerging() does.
    void SetUp() override
    {
        // Route speeds: near-goal speed 40, deceleration 2, near-goal range 30, slow-downs 50 % and 25 %.
        extraCells[ROW_UNIT][16] = Floats({40.0f, 2.0f, 30.0f, 50.0f, 25.0f});
        extraCells[ROW_UNIT][23] = km::ItemDbValue::Int(10); // ms per height unit
        extraCells[ROW_UNIT][370] = km::ItemDbValue::Int(20);
        extraCells[ROW_UNIT][371] = km::ItemDbValue::Int(5);
        UnitWorld::SetUp();
    }
    void TearDown() override
    {
        // path() gives units raw pointers into this fixture's vectors. They are cleared before the
        // base teardown, so nothing there can follow or release memory that the vectors own.
        for (_OBJECT& obj : gObjectArray) {
            obj.aPathPoints = nullptr;
            obj.aPathSegLengths = nullptr;
            obj.aPathSegFlags = nullptr;
        }
        UnitWorld::TearDown();
    }

    // A unit emerging (state 41, effect 4) from a live producer on its network; its build time
    // is the type's seconds divided by the party's build speed factor.
    _OBJECT* emerging(int32_t seconds, float factor, _OBJECT** producerOut = nullptr)
    {
        extraCells[ROW_UNIT][4] = km::ItemDbValue::Int(seconds);
        // The factor divides the build time: 51 seconds with a factor of 2 make 25500 ms, and 1
        // second with a factor of 5 makes 200 ms.
        extraCells[524][431] = km::ItemDbValue::Float(factor);
        rewriteTypes();
        g_Parties[1].bBuildSpeed = true;
        _OBJECT* producer = make(ROW_COMPLEX, CMD_STOP, 300.0f);
        // Number 0 counts as being on a network. The value for being off it is -1, which one case
        // sets to stop the progress.
        producer->sResNetworkNr = 0;
        _OBJECT* unit = make(ROW_UNIT, CMD_BUILDING);
        unit->lEffectBits = STATUS_EMERGING;
        unit->hOwner.set(producer);
        net.bytes.clear(); // the creation's own messages
        if (producerOut)
            *producerOut = producer;
        return unit;
    }
    // Builds the expected bytes of one float update: 500, the object number and the code of the
    // value as 16-bit words, then the float itself.
    static std::vector<uint8_t> floatUpdate(int16_t objNr, int16_t msg, float value)
    {
        std::vector<uint8_t> m = le16({500, objNr, msg});
        appendFloat(m, value);
        return m;
    }
    // A path of three points (index 0 the destination) ahead of the unit at (100, 200), map point
    // (105, 194), heading along +x; the flags mark the waypoint 10 ahead as a slow-down point.
    void path(_OBJECT* unit, int16_t flags1)
    {
        // The x, y pairs run backwards from the destination. From the map point at x 105 the
        // waypoints lie 10, 100 and 200 ahead; lengths[i] is the distance from point i to point i
        // + 1, so 305 - 205 = 100, 205 - 115 = 90, and the last entry is 0.
        points = {305, 194, 205, 194, 115, 194};
        lengths = {100.0f, 90.0f, 0.0f};
        flags = {0, 0, flags1};
        // The unit borrows this storage. A second call of path() rewrites the same vectors, so one
        // path at a time can be in use.
        unit->aPathPoints = points.data();
        unit->aPathSegLengths = lengths.data();
        unit->aPathSegFlags = flags.data();
        unit->sPathPoints = 3;
    }

    // Backing store for the path arrays of a unit; it has to outlive the unit's use of them, which
    // is why these are fixture members and not locals of path().
    std::vector<int16_t> points;
    std::vector<float> lengths;
    std::vector<int16_t> flags;
};

const StepCase kCases[] = {
    {"EmergeTakesWholeStepsAndKeepsTheRest",
     [](ObjectSteps& w) {
         w.net.beHost();
         _OBJECT* producer = nullptr;
         _OBJECT* unit = w.emerging(51, 2.0f, &producer); // 25500 ms
         // The build time is split into 255 steps, so 25500 ms give 100 ms a step. A frame of 250
         // ms holds two whole steps, and the remaining 50 ms stay in lEmergeTime for the next
         // call.
         ObjectSteps::frame(250);
         AdvanceEmerge(unit);
         EXPECT_EQ(unit->bEmergeProgress, 2);
         EXPECT_EQ(unit->lEmergeTime, 50);
         EXPECT_FLOAT_EQ(producer->fProgress, 2.0f / 255.0f);
         // The producer's bar is the step count as a fraction of 255, and the host sends that same
         // fraction under code 527.
         EXPECT_EQ(w.net.bytes, ObjectSteps::floatUpdate(producer->sObjNr, 527, 2.0f / 255.0f));
         EXPECT_EQ(unit->sState, CMD_BUILDING);
     }},
    {"ShortBuildTimeStillEmerges",
     [](ObjectSteps& w) {
         w.net.beHost();
         _OBJECT* producer = nullptr;
         // 200 ms spread over 255 steps is less than one millisecond a step, which whole
         // milliseconds would round down to 0. The unit still has to finish within the single 300
         // ms frame below.
         _OBJECT* unit = w.emerging(1, 5.0f, &producer); // 200 ms
         unit->lAttrs3 |= ATTR3_EMERGE_HIDDEN;
         unit->lCmdFlags |= CMDFLAG_BUILD_LIST_ON_EMERGE;
         // Taken before the step runs: the message must carry the attributes the unit had, less
         // the hidden bit. The fog bit checked further down is not added to this value.
         const auto sentAttrs3 = static_cast<uint32_t>(unit->lAttrs3 & ~ATTR3_EMERGE_HIDDEN);
         // Stands in for the effect code by clearing the given bits, so the check on
         // STATUS_EMERGING shows that the step asked for that effect to be removed.
         GetObjectStepHooks().DeassignObjectEffects = [](int32_t mask, _OBJECT* obj) { obj->lEffectBits &= ~mask; };
         ObjectSteps::frame(300);
         AdvanceEmerge(unit);
         EXPECT_EQ(unit->sState, CMD_STOP);
         EXPECT_EQ(unit->lEffectBits & STATUS_EMERGING, 0);
         EXPECT_FALSE(unit->lAttrs3 & ATTR3_EMERGE_HIDDEN);
         EXPECT_TRUE(unit->lAttrs3 & ATTR3_OPENS_FOG);
         EXPECT_TRUE(unit->lCmdFlags & CMDFLAG_HAS_BUILD_LIST);
         EXPECT_EQ(ObjectSteps::eventsOf(unit), std::vector<int32_t>{EVENT_BUILT});
         EXPECT_FLOAT_EQ(producer->fProgress, 0.0f);
         // The byte comparison also fixes the order: the full bar first, then the bar back at
         // zero, then the unit's new attributes under code 519.
         std::vector<uint8_t> expected = ObjectSteps::floatUpdate(producer->sObjNr, 527, 1.0f);
         const std::vector<uint8_t> done = ObjectSteps::floatUpdate(producer->sObjNr, 527, 0.0f);
         expected.insert(expected.end(), done.begin(), done.end());
         std::vector<uint8_t> attrs = ObjectSteps::le16({500, unit->sObjNr, 519});
         // The 32-bit attributes go out low byte first, after the three 16-bit words of the
         // header.
         for (int i = 0; i < 4; ++i)
             attrs.push_back(static_cast<uint8_t>(sentAttrs3 >> (8 * i)));
         expected.insert(expected.end(), attrs.begin(), attrs.end());
         EXPECT_EQ(w.net.bytes, expected);
     }},
    {"ProducerOffItsNetworkHoldsTheUnit",
     [](ObjectSteps& w) {
         _OBJECT* producer = nullptr;
         _OBJECT* unit = w.emerging(51, 20.0f, &producer);
         producer->sResNetworkNr = -1;
         // The frame is nearly twice the build time of 2550 ms, so the zero progress comes from
         // the network number and not from too little time.
         ObjectSteps::frame(5000);
         AdvanceEmerge(unit);
         EXPECT_EQ(unit->bEmergeProgress, 0);
         EXPECT_EQ(unit->sState, CMD_BUILDING);
     }},
    {"GoneProducerLetsTheUnitFinishAtItsOwnPace",
     [](ObjectSteps& w) {
         _OBJECT* producer = nullptr;
         _OBJECT* unit = w.emerging(51, 20.0f, &producer); // 2550 ms
         // With the producer dead the unit goes on by itself: 2550 ms over 255 steps is 10 ms a
         // step, so each 1000 ms frame adds 100 steps. Three calls reach 300, past the 255 needed,
         // and the unit stops emerging.
         producer->bDead = 1;
         ObjectSteps::frame(1000);
         AdvanceEmerge(unit);
         EXPECT_EQ(unit->bEmergeProgress, 100);
         AdvanceEmerge(unit);
         AdvanceEmerge(unit);
         EXPECT_EQ(unit->sState, CMD_STOP);
         EXPECT_FLOAT_EQ(producer->fProgress, 0.0f) << "a dead producer's bar is left alone";
     }},
    {"NoEmergeProgressFlagHoldsTheProgress",
     [](ObjectSteps& w) {
         _OBJECT* unit = w.emerging(1, 5.0f);
         unit->lCmdFlags |= CMDFLAG_NO_EMERGE_PROGRESS;
         // 5000 ms against a build time of 200 ms would finish the unit many times over if the
         // flag did not hold it.
         ObjectSteps::frame(5000);
         AdvanceEmerge(unit);
         EXPECT_EQ(unit->bEmergeProgress, 0);
         EXPECT_EQ(unit->sState, CMD_BUILDING);
     }},
    {"HeightFallFiresThePassAndTheLandingOnce",
     [](ObjectSteps&) {
         _OBJECT* unit = ObjectSteps::make(ROW_UNIT, CMD_STOP);
         unit->sObjHeight = 10;
         unit->sObjHeightWanted = 0;
         // At 10 ms per height unit each call moves the unit by exactly one. Ten calls bring it to
         // the ground, and the two further ones show that resting there raises no second landing
         // event.
         ObjectSteps::frame(10);
         std::vector<int16_t> heights;
         for (int i = 0; i < 12; ++i) {
             UpdateObjectHeight(unit);
             heights.push_back(unit->sObjHeight);
         }
         EXPECT_EQ(heights, (std::vector<int16_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}));
         EXPECT_EQ(ObjectSteps::eventsOf(unit), (std::vector<int32_t>{EVENT_HEIGHT_FELL, EVENT_HEIGHT_LANDED}));
         EXPECT_FLOAT_EQ(unit->fHeight, 0.0f);
     }},
    {"HeightRiseFiresThePassAndNoEventOnAClient",
     [](ObjectSteps& w) {
         _OBJECT* unit = ObjectSteps::make(ROW_UNIT, CMD_STOP);
         unit->sObjHeightWanted = 64;
         // A frame of 250 ms at 10 ms per unit gives 25 units a call, so the second call reaches
         // 50, still short of the wanted 64.
         ObjectSteps::frame(250); // 25 units
         UpdateObjectHeight(unit);
         EXPECT_EQ(unit->sObjHeight, 25);
         EXPECT_EQ(ObjectSteps::eventsOf(unit), std::vector<int32_t>{EVENT_HEIGHT_ROSE});
         w.net.beClient();
         UpdateObjectHeight(unit);
         EXPECT_EQ(unit->sObjHeight, 50);
         EXPECT_EQ(ObjectSteps::eventsOf(unit).size(), 1u);
     }},
    {"LargeCorrectionJumpsSmallOneIsSmoothed",
     [](ObjectSteps&) {
         _OBJECT* unit = ObjectSteps::make(ROW_UNIT, CMD_STOP);
         // The two axes are treated separately. The 2.5 on x is applied at once, while the 2.0 on
         // y still counts as small and is worked off at 0.3 a call.
         unit->fCorrX = 2.5f;
         unit->fCorrY = 2.0f;
         SmoothClientPosition(unit);
         EXPECT_FLOAT_EQ(unit->fX, 102.5f);
         EXPECT_FLOAT_EQ(unit->fCorrX, 0.0f);
         EXPECT_NEAR(unit->fY, 200.3f, 1e-4);
         EXPECT_NEAR(unit->fCorrY, 1.7f, 1e-4);
         // Together with the call above these make six steps of 0.3, or 1.8, so 0.2 of the
         // correction is left. The last step is cut to that remainder and lands on 202.0 without
         // overshooting.
         for (int i = 0; i < 5; ++i)
             SmoothClientPosition(unit);
         const float beforeLast = unit->fY;
         SmoothClientPosition(unit);
         EXPECT_NEAR(unit->fY - beforeLast, 0.2f, 1e-4);
         EXPECT_NEAR(unit->fY, 202.0f, 1e-4);
         EXPECT_FLOAT_EQ(unit->fCorrY, 0.0f);
     }},
    {"WaitOrderCountsDownUnlessFrozen",
     [](ObjectSteps&) {
         int rewound = 0;
         GetObjectStepHooks().do_cmd_getCurrentCode = [](_OBJECT*) { return GROUPCMD_WAIT; };
         // The hook refers to a local counter, so it may run no longer than this case does.
         GetObjectStepHooks().RewindCommandList = [&rewound](_OBJECT*) { ++rewound; };
         _OBJECT* frozen = ObjectSteps::make(ROW_UNIT, CMD_STOP);
         frozen->fWaitTime = 1.0f;
         frozen->lCmdFlags |= CMDFLAG_WAIT_FROZEN;
         // A whole minute passes against a wait of one second; the frozen unit neither counts down
         // nor moves on in its command list, yet it is still flagged idle.
         ObjectSteps::frame(60000);
         ProcessIdleState(frozen);
         EXPECT_FLOAT_EQ(frozen->fWaitTime, 1.0f);
         EXPECT_EQ(rewound, 0);
         EXPECT_TRUE(frozen->lFlags & FLAG_IDLE);
         _OBJECT* waiting = ObjectSteps::make(ROW_UNIT, CMD_STOP);
         waiting->fWaitTime = 1.0f;
         // fWaitTime is in seconds: the first 600 ms leave 0.4, and the second call uses up the
         // rest and rewinds the list once.
         ObjectSteps::frame(600);
         ProcessIdleState(waiting);
         EXPECT_EQ(rewound, 0);
         ProcessIdleState(waiting);
         EXPECT_EQ(rewound, 1);
     }},
    {"EntryStartsTheUnitWithItsGroundEvent",
     [](ObjectSteps&) {
         _OBJECT* plain = ObjectSteps::make(ROW_UNIT, CMD_INIT_YOURSELF);
         _OBJECT* tinted = ObjectSteps::make(ROW_UNIT, CMD_INIT_YOURSELF, 600.0f);
         _OBJECT* hidden = ObjectSteps::make(ROW_UNIT, CMD_INIT_YOURSELF);
         hidden->lAttrs4 |= ATTR4_NEVER_SELECTABLE;
         // The ground is tinted beyond x 500, so the unit made at 600 gets the tint event while
         // the others, at the default x of 100, get the opposite one.
         GetObjectHooks().later.do_obj_getGroundTint = [](_OBJECT* obj, uint32_t& colour) {
             colour = obj->fX > 500.0f ? 0xFF00FF00u : 0;
             return colour != 0;
         };
         for (_OBJECT* obj : {plain, tinted, hidden})
             AdvanceEntryState(obj);
         EXPECT_EQ(plain->sState, CMD_STOP);
         EXPECT_EQ(plain->bSelectable, 1);
         EXPECT_EQ(hidden->bSelectable, 0);
         EXPECT_EQ(ObjectSteps::eventsOf(plain), (std::vector<int32_t>{EVENT_STARTED, EVENT_OFF_GROUND_TINT}));
         EXPECT_EQ(ObjectSteps::eventsOf(tinted), (std::vector<int32_t>{EVENT_STARTED, EVENT_ON_GROUND_TINT}));
         EXPECT_EQ(plain->ccPeriodic1.period, 1000);
         EXPECT_EQ(plain->ccPeriodic2.period, 4000);
         EXPECT_TRUE(plain->ccPeriodic2.looped);
         // The second entry state leads to CMD_BUILDING and raises EVENT_BUILD_STARTED in place of
         // EVENT_STARTED; the ground event follows in both.
         _OBJECT* built = ObjectSteps::make(ROW_UNIT, CMD_INIT_BUILD);
         built->lCmdFlags |= CMDFLAG_SELECTABLE_AFTER_EMERGE;
         AdvanceEntryState(built);
         EXPECT_EQ(built->sState, CMD_BUILDING);
         EXPECT_EQ(built->bSelectable, 1);
         EXPECT_EQ(ObjectSteps::eventsOf(built), (std::vector<int32_t>{EVENT_BUILD_STARTED, EVENT_OFF_GROUND_TINT}));
     }},
    {"OnlyClassesFourAndFiveDestroyThemselves",
     [](ObjectSteps& w) {
         w.net.beHost();
         _OBJECT* unit = ObjectSteps::make(ROW_UNIT, CMD_STOP);
         // The state time is set so that its reset shows: the call zeroes it even for an object it
         // declines to destroy.
         unit->lStateTime = 500;
         w.net.bytes.clear();
         DestroyYourself(unit);
         EXPECT_EQ(unit->sState, CMD_STOP);
         EXPECT_EQ(unit->bDead, 0);
         EXPECT_EQ(unit->lStateTime, 0);
         EXPECT_TRUE(w.net.bytes.empty());
         _OBJECT* complex = ObjectSteps::make(ROW_COMPLEX, CMD_STOP);
         complex->lAnimTime = 70;
         w.net.bytes.clear();
         DestroyYourself(complex);
         EXPECT_EQ(complex->sState, STATE_DESTROYING);
         EXPECT_EQ(complex->bDead, 1);
         EXPECT_EQ(complex->lAnimTime, 0);
         // The host announces the destruction with four bytes, the code 69 and the object number.
         EXPECT_EQ(w.net.bytes, ObjectSteps::le16({69, complex->sObjNr}));
         w.net.bytes.clear();
         w.net.beClient();
         _OBJECT* mirrored = ObjectSteps::make(ROW_COMPLEX, CMD_STOP);
         DestroyYourself(mirrored);
         EXPECT_EQ(mirrored->sState, STATE_DESTROYING);
         EXPECT_TRUE(w.net.bytes.empty()) << "a client sends nothing";
     }},
    {"BuildListEntryStartsProduction",
     [](ObjectSteps&) {
         _OBJECT* factory = ObjectSteps::make(ROW_COMPLEX, CMD_STOP);
         factory->lCmdFlags &= ~CMDFLAG_HAS_BUILD_LIST;
         EXPECT_FALSE(TakeNextBuildListEntry(factory)) << "no build list";
         // Two equal entries are queued, so that one is left after the take. The 3 comes back as
         // sBuildParam and the -2 as sBuildExtra.
         ASSERT_TRUE(AddUnit2BuildList(3, factory, 42, -2));
         ASSERT_TRUE(AddUnit2BuildList(3, factory, 42, -2));
         EXPECT_FALSE(TakeNextBuildListEntry(factory)) << "no build list flag";
         factory->lCmdFlags |= CMDFLAG_HAS_BUILD_LIST;
         // The factory is selected and the HUD state zeroed first, so the exact value compared at
         // the end can come from this take alone.
         factory->bSelected = 1;
         g_lHudState = 0;
         EXPECT_TRUE(TakeNextBuildListEntry(factory));
         EXPECT_EQ(factory->sState, CMD_BUILD_UNIT);
         EXPECT_EQ(factory->sTypeParam, 42);
         EXPECT_EQ(factory->sBuildParam, 3);
         EXPECT_EQ(factory->sBuildExtra, -2);
         EXPECT_EQ(CountInBuildList(factory, 42), 1);
         EXPECT_EQ(g_lHudState, HUD_ORDER_MENU_CHANGED);
     }},
    {"MovementTicksFallOnTheHundredsOfGameTime",
     [](ObjectSteps& w) {
         // Writes the queue as "offset:opcode " pairs, so one string comparison covers times,
         // opcodes, order and count.
         auto queued = [](const CMovCmdQueue& q) {
             std::string out;
             for (int32_t i = 0; i < q.sCount; ++i)
                 out += std::to_string(q.entry(i).lTick) + ":" + std::to_string(q.entry(i).sOpcode) + " ";
             return out;
         };
         _OBJECT* unit = ObjectSteps::make(ROW_UNIT, CMD_GO);
         unit->sDriveTurnTime = 120;
         // The frame starts at 1234 and lasts 250 ms. Opcode 7 falls on the hundreds 1300 and
         // 1400, which are 66 and 166 ms in; opcode 6 falls on multiples of the turn time of 120,
         // 1320 and 1440, which are 86 and 206 ms in.
         ObjectSteps::frame(250, 1234);
         QueueMovementTicks(unit, unit->movQueue);
         EXPECT_EQ(queued(unit->movQueue), "66:7 86:6 166:7 206:6 ");
         unit->movQueue.clear();
         // A tick on the frame's first millisecond counts, while the one at 1400, on its end,
         // belongs to the next frame. A turn time of 0 queues no turn ticks.
         ObjectSteps::frame(100, 1300);
         unit->sDriveTurnTime = 0;
         QueueMovementTicks(unit, unit->movQueue);
         EXPECT_EQ(queued(unit->movQueue), "0:7 ");
         unit->movQueue.clear();
         w.net.beClient();
         unit->sDriveTurnTime = 40;
         // Multiples of 40 after 1300 are 1320 and 1360; 1400 is again left to the next frame.
         QueueMovementTicks(unit, unit->movQueue);
         EXPECT_EQ(queued(unit->movQueue), "20:6 60:6 ") << "a client only turns";
     }},
    {"SlowDownPointInsideTheBrakingDistanceLowersTheLimit",
     [](ObjectSteps& w) {
         w.net.beHost();
         _OBJECT* unit = ObjectSteps::make(ROW_UNIT, CMD_GO); // cruising speed 7
         unit->fNormalSpeed = 7.0f;
         w.net.bytes.clear();
         // Braking from 7 to 25 % takes 2.625 s and 11.5 units: a point 10 ahead constrains.
         w.path(unit, 1);
         ApplyRouteSpeedLimit(unit);
         // Flag 1 picks the 25 % figure of the type, and 7 * 0.25 = 1.75.
         EXPECT_FLOAT_EQ(unit->fNormalSpeed, 1.75f);
         EXPECT_FLOAT_EQ(unit->fSpeedLimitRoute, 1.75f);
         EXPECT_TRUE(unit->lAttrs3 & ATTR3_BRAKING_FOR_ROUTE);
         EXPECT_EQ(w.net.bytes, ObjectSteps::floatUpdate(unit->sObjNr, 509, 1.75f));
         w.net.bytes.clear();
         ApplyRouteSpeedLimit(unit);
         EXPECT_TRUE(w.net.bytes.empty()) << "the wanted speed did not change";
         // From 200 away the point lies beyond the braking distance.
         unit->fX = -90.0f;
         // At x -90 the map point is -85, and 115 + 85 = 200, far more than the 11.5 units needed
         // for braking, so the cruising speed returns.
         ApplyRouteSpeedLimit(unit);
         EXPECT_FLOAT_EQ(unit->fNormalSpeed, 7.0f);
         EXPECT_FALSE(unit->lAttrs3 & ATTR3_BRAKING_FOR_ROUTE);
     }},
    {"NearTheGoalTheNearGoalSpeedHolds",
     [](ObjectSteps& w) {
         _OBJECT* unit = ObjectSteps::make(ROW_UNIT, CMD_GO);
         const float& speed = unit->fNormalSpeed;
         w.path(unit, 0);
         // With one point left the path is just the destination at x 305; the unit at 280 has its
         // map point at 285, hence the 20.
         unit->sPathPoints = 1;
         unit->fX = 280.0f; // 20 from the destination, within the near-goal range of 30
         ComputeRouteSpeedLimit(unit, unit->fX, unit->fY);
         // The near-goal speed replaces the cruising speed and does not cap it: 40 is set although
         // the unit cruises at 7.
         EXPECT_FLOAT_EQ(speed, 40.0f);
         unit->fX = 100.0f; // 200 away: the cruising speed
         ComputeRouteSpeedLimit(unit, unit->fX, unit->fY);
         EXPECT_FLOAT_EQ(speed, 7.0f);
         unit->lCmdFlags |= CMDFLAG_NO_ROUTE_SPEED;
         unit->fNormalSpeed = 3.0f;
         ComputeRouteSpeedLimit(unit, unit->fX, unit->fY);
         EXPECT_FLOAT_EQ(speed, 3.0f);
     }},
    {"ZeroDecelerationSetsNoBrakingLimit",
     [](ObjectSteps& w) {
         w.extraCells[ROW_UNIT][16] = ObjectSteps::Floats({40.0f, 0.0f, 30.0f, 50.0f, 25.0f});
         w.rewriteTypes();
         _OBJECT* unit = ObjectSteps::make(ROW_UNIT, CMD_GO);
         w.path(unit, 3);
         // Braking from 7 at a rate of 0 takes no finite time. The search answers 10000, its value
         // for a route that sets no limit, although the waypoint is flagged.
         EXPECT_FLOAT_EQ(FindBrakingPoint(unit, unit->fX, unit->fY, 7.0f), 10000.0f);
     }},
    {"DrawDepthAddsHeightOffsetsAndPosition",
     [](ObjectSteps&) {
         std::vector<int16_t> layers;
         GetObjectStepHooks().setLayer = [&layers](int16_t depth) { layers.push_back(depth); };
         _OBJECT* unit = ObjectSteps::make(ROW_UNIT, CMD_STOP);
         unit->sObjHeight = 64;
         unit->sHeightDrawOffset = 256;
         unit->fY = 200.7f;
         SetObjectDrawDepth(unit);
         // The y of 200.7 is cut to 200, not rounded. The -6 is the same shift that puts the map
         // point of path() at 194 for a unit at y 200.
         EXPECT_EQ(layers, std::vector<int16_t>{64 + 256 - 6 + 200});
     }},
};

// The single test body; gtest runs it once per table row, with a new fixture and so a full SetUp
// and TearDown around each.
TEST_P(ObjectSteps, Case)
{
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(Table, ObjectSteps, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

} // namespace
