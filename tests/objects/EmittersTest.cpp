// Emitters and particle emitters: start, stop and toggle with their messages, timed periods,
// run values that end, the hidden foe, trails, strobes, particle angles, counts and kinds.
#include "objects/effects/Emitters.h"

#include "gfx/GfxSet.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "objects/effects/EffectActions.h"
#include "objects/effects/Effects.h"
#include "objects/events/EventLines.h"
#include "objects/MessageSplit.h"
#include "services/DebugSwitches.h"
#include "services/GameClock.h"
#include "objects/EffectRecords.h"
#include "support/ObjectWorld.h"

#include <cmath>

using namespace km;
using V = km::ItemDbValue;

namespace {

// Runs timed emitters, trails, strobes and particle emitters on one unit, whose type cells the
// fixture fills in, and judges them by what comes out. Plain emitters cast real effect objects,
// which effects() counts in the object list; particle emitters go through a replaced spawn hook
// that logs each fragment in g_spawns. Time passes when a test hands a step to a process function.
// A test that changes a cell after SetUp calls rewriteTypes() before using it. TearDown puts back
// the hooks, the rate factor and the party table, which are global and would leak into the next
// test.
constexpr int16_t COL_EMIT = 283;   // slot 1
constexpr int16_t COL_TRAIL = 291;  // slot 2
using objtest::COL_FX; // the effect the emitters cast
constexpr int16_t ROW_EMITTED_FX = 20;

// Global because the spawn hook captures nothing and so cannot reach the fixture; it outlives a
// test, hence the clear() in SetUp.
std::vector<FragmentSpawn> g_spawns;

using objtest::FxRecord;

class Emitters : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Timed: period 100, two fire entries (-1, -1), no direction, no spread, effect column 450.
        extraCells[objtest::ROW_UNIT][COL_EMIT] =
            V::List({V::Int(0), V::Int(100), Ints({-1, -1}), V::Int(0), Ints({0, 0}), V::Int(COL_FX)});
        // Trail every 10 units.
        extraCells[objtest::ROW_UNIT][COL_TRAIL] =
            V::List({V::Int(2), V::Float(10.0f), Ints({-1}), V::Int(0), Ints({0, 0}), V::Int(COL_FX)});
        extraCells[objtest::ROW_UNIT][COL_FX] = V::List(FxRecord(1, ROW_EMITTED_FX));
        extraCells[ROW_EMITTED_FX][170] = V::String("fxset");
        // Particle slot 1: timed, period 50, one emission point, 4 particles over the full circle.
        extraCells[objtest::ROW_UNIT][511] = V::List({V::Int(0), V::Int(50), Ints({0}), Floats({0, 0, 0}), V::Int(0), Ints({0, 0})});
        // The third element is the angle range and the fourth the particle count; ParticleAngles
        // and ParticleKindsFollowTheirWeights replace this cell to vary them.
        extraCells[objtest::ROW_UNIT][512] = V::List({V::Int(0), V::Int(0), Ints({0, 0}), V::Int(4), Ints({0})});
        // Two particle kinds of eight elements each, led by weight and type row: row 30 has weight
        // 1, row 31 has weight 3.
        extraCells[objtest::ROW_UNIT][513] = V::List({V::Int(1), V::Int(30), V::Int(0), V::Int(0), V::Int(0), V::Int(0), V::Int(0), V::Int(0),
                                                      V::Int(3), V::Int(31), V::Int(0), V::Int(0), V::Int(0), V::Int(0), V::Int(0), V::Int(0)});
        ObjectWorld::SetUp();
        auto* set = new CGfxSet();
        set->set(0, pureGfx_create8Bit(2, 2));
        gResGfx.add("fxset", set, 0);
        g_spawns.clear();
        GetEmitterHooks().do_fragment_spawn = [](const FragmentSpawn& f) -> _OBJECT* {
            g_spawns.push_back(f);
            return nullptr;
        };
        unit = NewMain(1, objtest::ROW_UNIT);
    }
    void TearDown() override
    {
        GetEmitterHooks() = EmitterHooks{};
        gEmitterRateFactor = 1.0f;
        SetPartyRelationTable(0, nullptr);
        ObjectWorld::TearDown();
        gResGfx.clear();
    }
    // Effect objects made so far.
    int32_t effects() const
    {
        // Counts the whole list, so a test with several steps compares running totals: an
        // unchanged 6 means the last step cast nothing.
        int32_t n = 0;
        for (CObjectList::Node* node = gObjectList->first(); node; node = node->pNext)
            n += IsEffectObject(static_cast<_OBJECT*>(node->pObj)) ? 1 : 0;
        return n;
    }
    _OBJECT* unit = nullptr;
};

TEST_F(Emitters, SlotTables)
{
    EXPECT_EQ(GetEmitterSlot(283), 1);
    EXPECT_EQ(GetEmitterSlot(282), 10);
    EXPECT_EQ(GetEmitterSlot(462), 12);
    EXPECT_EQ(GetEmitterSlot(300), -1);
    EXPECT_EQ(GetEmitterColumn(11), 461);
    EXPECT_EQ(GetPemSlot(543), 4);
    // Column 512 belongs to slot 1 but is not the column that slot is started by (511), so the
    // lookup refuses it.
    EXPECT_EQ(GetPemSlot(512), -1);
    EXPECT_EQ(GetPemColumn(5, 3), 550);
}

// A second start replaces the run value but leaves the counter at 60, so repeated starts do not
// push back the next firing.
TEST_F(Emitters, RunningEmitterKeepsItsTimerAndStillRecords)
{
    net.beHost();
    do_emit_start(COL_EMIT, unit, -1);
    do_emit_process(unit, 60);
    do_emit_start(COL_EMIT, unit, 500);
    EXPECT_EQ(unit->aEmitFlag[1], 500);
    EXPECT_EQ(unit->aEmitCounter[1].position, 60);
    do_emit_stop(unit, COL_EMIT);
    do_emit_stop(unit, COL_EMIT);
    const auto m = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].id, NETMSG_EMITTER_START);
    EXPECT_EQ(m[1].id, NETMSG_EMITTER_START);
    EXPECT_EQ(m[1].i16(4), 500);
    EXPECT_EQ(m[2].id, NETMSG_EMITTER_STOP) << "stopping a stopped emitter records nothing";
}

TEST_F(Emitters, ThreePeriodsInOneFrameCastThreeTimes)
{
    do_emit_start(COL_EMIT, unit, -1);
    // 320 holds three full periods of 100; the 20 left over cast nothing yet.
    do_emit_process(unit, 320);
    EXPECT_EQ(effects(), 3 * 2) << "two fire entries per period";
}

TEST_F(Emitters, RunValueEndsTheEmitter)
{
    do_emit_start(COL_EMIT, unit, 250);
    // The third step passes the run value of 250, yet its period still fires: three periods with
    // two entries each give 6 effects.
    for (int i = 0; i < 3; ++i)
        do_emit_process(unit, 100);
    EXPECT_EQ(unit->aEmitFlag[1], 0);
    EXPECT_FALSE(do_emit_isRunning(COL_EMIT, unit));
    EXPECT_EQ(effects(), 6);
}

TEST_F(Emitters, HiddenFoeEmitsNothing)
{
    // Party 1 and the local party 2 have no alliance.
    static const uint8_t relations[9 * 9] = {};
    SetPartyRelationTable(9, relations);
    net.local = 2;
    unit->lAttrs3 |= ATTR3_INVISIBLEFORFOE;
    do_emit_start(COL_EMIT, unit, -1);
    // Five periods pass while the unit is hidden, so the 0 below comes from the visibility check
    // and not from a timer that is not due.
    do_emit_process(unit, 500);
    do_emit_strobe(COL_EMIT, 3, unit);
    EXPECT_EQ(effects(), 0);
    unit->lAttrs3 &= ~ATTR3_INVISIBLEFORFOE;
    do_emit_process(unit, 100);
    EXPECT_GT(effects(), 0);
}

TEST_F(Emitters, ToggleFromAnEventLine)
{
    // Connects the emitter functions to the event lines; it has to come before the event is fired.
    InstallEmitters();
    extraCells[objtest::ROW_UNIT][440] = V::List({V::Int(0), V::Int(26), V::Int(COL_EMIT), V::Int(0), V::Int(0), V::Int(0), V::Int(0)});
    rewriteTypes();
    do_event_fire(unit, 440, true);
    EXPECT_EQ(unit->aEmitFlag[1], -1) << "operand 0 runs without end";
    do_event_fire(unit, 440, true);
    EXPECT_EQ(unit->aEmitFlag[1], 0);
}

TEST_F(Emitters, TrailSpacingAndRateFactor)
{
    do_emit_start(COL_TRAIL, unit, -1);
    // A move of 50 units along x with a spacing of 10 gives six points, as both ends count, and
    // the trail has one fire entry per point.
    unit->lnMove = CLine3D(100, 200, 0, 150, 200, 0);
    do_emit_process(unit, 40);
    EXPECT_EQ(effects(), 6) << "0, 10, ... 50";
    gEmitterRateFactor = 0.0f;
    do_emit_process(unit, 40);
    EXPECT_EQ(effects(), 6) << "a rate factor of 0 emits no trail";
    gEmitterRateFactor = 2.0f;
    unit->lnMove = CLine3D(0, 0, 0, 0, 0, 0);
    do_emit_process(unit, 40);
    EXPECT_EQ(effects(), 6) << "standing still";
}

TEST_F(Emitters, StrobeCastsCountTimesTheRate)
{
    do_emit_strobe(COL_EMIT, 3, unit);
    EXPECT_EQ(effects(), 6);
    // 3 * 0.3 is 0.9, which is cut down to 0 and not rounded up to 1.
    gEmitterRateFactor = 0.3f;
    do_emit_strobe(COL_EMIT, 3, unit);
    EXPECT_EQ(effects(), 6) << "0.9 casts: none";
}

TEST_F(Emitters, ParticleOnceEmitsExactlyOnce)
{
    // A run value of -2 means one emission: the step of 1 fires at once without waiting for the
    // period of 50, and the step of 1000 adds nothing.
    do_pem_start(511, unit, -2);
    do_pem_process(unit, 1);
    do_pem_process(unit, 1000);
    EXPECT_EQ(g_spawns.size(), 4u);
    EXPECT_EQ(unit->aPemFlag[1], 0);
}

struct AngleCase
{
    int32_t from;
    int32_t to;
    std::vector<float> angles;
};

TEST_F(Emitters, ParticleAngles)
{
    // Equal angles share out the full circle in steps of 360 / 4 = 90, leaving out 360 because it
    // repeats 0. A real range includes both ends, so 0 to 90 is split into three steps of 30.
    for (const AngleCase& c : {AngleCase{0, 0, {0, 90, 180, 270}}, AngleCase{0, 90, {0, 30, 60, 90}}}) {
        extraCells[objtest::ROW_UNIT][512] = V::List({V::Int(0), V::Int(0), Ints({c.from, c.to}), V::Int(4), Ints({0})});
        rewriteTypes();
        g_spawns.clear();
        do_pem_spawn(unit, 1, 0.0f, 0.0f, 0.0f, 0.0f);
        ASSERT_EQ(g_spawns.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(g_spawns[i].angle, c.angles[i]) << c.to << " " << i;
    }
}

TEST_F(Emitters, ParticleCountBelowOneEmitsNothing)
{
    // 4 particles * 0.2 is 0.8, less than one whole particle.
    gEmitterRateFactor = 0.2f;
    do_pem_spawn(unit, 1, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(g_spawns.empty());
}

TEST_F(Emitters, ParticleKindsFollowTheirWeights)
{
    extraCells[objtest::ROW_UNIT][512] = V::List({V::Int(0), V::Int(0), Ints({0, 0}), V::Int(400), Ints({0})});
    rewriteTypes();
    do_pem_spawn(unit, 1, 0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ(g_spawns.size(), 400u);
    int first = 0;
    for (const FragmentSpawn& f : g_spawns)
        first += f.row == 30 ? 1 : 0;
    // Weight 1 out of 1 + 3 makes a quarter of 400, so about 100; the margin of 30 allows for the
    // random draw.
    EXPECT_NEAR(first, 100, 30);
}

TEST_F(Emitters, RateFactorFromTheDebugSwitch)
{
    InstallEmitters();
    // The switch value is a percentage, so 50 becomes a factor of 0.5.
    SetDebugSwitch(542, 50);
    EXPECT_FLOAT_EQ(gEmitterRateFactor, 0.5f);
    ResetDebugSwitches();
}

} // namespace
