// Particle fragments: made only where they can be seen (unless their type says otherwise), with
// their direction, flight form and the type's lifetime, gravity, bounce and stop rule.
#include "objects/effects/Fragments.h"

#include "objects/events/EventLines.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "support/ObjectWorld.h"

#include <cmath>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

// Spawns single fragments in an object world with a fixed view of 640 by 480 and checks the fields
// they start with. Two type rows drive the tests: one with ranges and flight values in its cells,
// one with little more than the cell that lifts the view check. Spawn() fixes the arguments the
// tests don't vary, and a global watcher collects fired events for comparison. The last test goes
// through the emitter's own entry instead of do_fragment_spawn.
constexpr int16_t ROW_DEBRIS = 20;
constexpr int16_t ROW_FAR_DEBRIS = 21;

// The watcher lambda captures nothing and reaches the record through this function; the record
// outlives a test, so SetUp has to clear it.
std::vector<std::pair<const _OBJECT*, int32_t>>& Events()
{
    static std::vector<std::pair<const _OBJECT*, int32_t>> events;
    return events;
}

class Fragments : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Filled before the base SetUp so the cells are there when it runs. By the checks below,
        // 505 and 508 are the ranges of lifetime and bounce, 506 is gravity, 507 the stop on the
        // ground and 509 the bounce spread.
        extraCells[ROW_DEBRIS] = {{98, V::Int(6)},  {505, Ints({1000, 3000})},     {506, Floats({9.0f})},
                                  {507, V::Int(1)}, {508, Floats({0.25f, 0.75f})}, {509, V::Int(30)}};
        extraCells[ROW_FAR_DEBRIS] = {{98, V::Int(6)}, {559, V::Int(1)}};
        ObjectWorld::SetUp();
        GetObjectHooks().shell.getView = [] { return ObjectViewRect{0, 0, 640, 480, 1.0f}; };
        Events().clear();
        gEventFireWatcher = [](const _OBJECT* obj, int32_t event) { Events().push_back({obj, event}); };
    }
    void TearDown() override
    {
        // The watcher is global and would go on recording in later tests.
        gEventFireWatcher = nullptr;
        ObjectWorld::TearDown();
    }
    static _OBJECT* Spawn(int16_t row, float heading, float zPart, float pitch, bool velocity,
                          float x = 100.0f)
    {
        return do_fragment_spawn(x, 400.0f, 20.0f, row, heading, zPart, pitch, 50.0f, -5.0f, 80.0f, 0.0f,
                                 velocity);
    }
};

TEST_F(Fragments, OnlyWhereTheyCanBeSeenUnlessTheTypeSaysOtherwise)
{
    // The limit on the right is 640 + 128 = 768, so x 900 fails and 700 passes.
    EXPECT_EQ(Spawn(ROW_DEBRIS, 0.0f, 0.0f, 0.0f, false, 900.0f), nullptr) << "beyond the view and its 128";
    EXPECT_NE(Spawn(ROW_DEBRIS, 0.0f, 0.0f, 0.0f, false, 700.0f), nullptr) << "within 128 of the view";
    EXPECT_NE(Spawn(ROW_FAR_DEBRIS, 0.0f, 0.0f, 0.0f, false, 900.0f), nullptr) << "column 559";
    GetObjectHooks().shell.getView = nullptr;
    // An empty view at the origin would still let x 10 through by its margin of 128, so a missing
    // view has to be refused on its own.
    EXPECT_EQ(do_fragment_spawn(10.0f, 100.0f, 20.0f, ROW_DEBRIS, 0, 0, 0, 50, 0, 80, 0, false), nullptr)
        << "no game view, nothing on screen, not even by the map's corner";
    EXPECT_NE(Spawn(ROW_FAR_DEBRIS, 0.0f, 0.0f, 0.0f, false, 10.0f), nullptr);
    // A position that is not a number is refused even for the type that skips the view check.
    EXPECT_EQ(do_fragment_spawn(NAN, 400.0f, 20.0f, ROW_FAR_DEBRIS, 0, 0, 0, 50, 0, 80, 0, false), nullptr);
}

TEST_F(Fragments, DirectionByHeadingOrPitchInDirectionAndVelocityForm)
{
    // A heading of 90 with z part 1 gives (0, 1, 1), scaled to length 1. A pitch other than 0
    // replaces the heading: 30 gives cos 30 = 0.866 in x and sin 30 = 0.5 in z, although the
    // heading is 90.
    struct Case
    {
        float heading, zPart, pitch;
        bool velocity;
        float dir[3];
    } cases[] = {
        {0.0f, 0.0f, 0.0f, false, {1.0f, 0.0f, 0.0f}},
        {90.0f, 1.0f, 0.0f, false, {0.0f, 0.70710677f, 0.70710677f}},
        {0.0f, 0.0f, 90.0f, false, {0.0f, 0.0f, 1.0f}},
        {90.0f, 0.0f, 30.0f, false, {0.8660254f, 0.0f, 0.5f}},
        {90.0f, 0.0f, 30.0f, true, {43.30127f, 0.0f, 25.0f}}, // times the speed 50
    };
    for (const Case& c : cases) {
        _OBJECT* f = Spawn(ROW_DEBRIS, c.heading, c.zPart, c.pitch, c.velocity);
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(f->fFlightVel[i], c.dir[i], 1e-4f) << c.heading << "/" << c.pitch << " axis " << i;
        // sCnt[0] tells how fFlightVel is to be read: 1 for a velocity, 0 for a direction with the
        // speed kept apart.
        EXPECT_EQ(f->sCnt[0], c.velocity ? 1 : 0);
    }
}

TEST_F(Fragments, FlightValuesComeFromTheArgumentsAndTheType)
{
    _OBJECT* f = Spawn(ROW_DEBRIS, 0.0f, 0.0f, 0.0f, false);
    ASSERT_NE(f, nullptr);
    // The flight position keeps the point as passed, y 400 included, while the object's map y
    // below is half of it.
    EXPECT_EQ(f->fFlightPos[0], 100.0f);
    EXPECT_EQ(f->fFlightPos[1], 400.0f);
    EXPECT_EQ(f->fFlightPos[2], 20.0f);
    EXPECT_FLOAT_EQ(f->fX + f->sOffsetX, 100.0f);
    EXPECT_FLOAT_EQ(f->fY + f->sOffsetY, 200.0f) << "the y of the point is doubled";
    EXPECT_EQ(f->fFlightSpeed, 50.0f);
    EXPECT_EQ(f->fFlightAccel, -5.0f);
    EXPECT_EQ(f->sTopSpeed, 80);
    // Lifetime and bounce are drawn from the type's ranges, so only their bounds can be checked.
    EXPECT_GE(f->lLifeMs, 1000);
    EXPECT_LE(f->lLifeMs, 3000);
    EXPECT_EQ(f->fGravity, 9.0f);
    EXPECT_GE(f->fBounce, 0.25f);
    EXPECT_LE(f->fBounce, 0.75f);
    EXPECT_EQ(f->bStopOnGround, 1);
    EXPECT_EQ(f->sBounceSpread, 30);
    EXPECT_EQ(Events(), (std::vector<std::pair<const _OBJECT*, int32_t>>{{f, 299}}));

    _OBJECT* plain = Spawn(ROW_FAR_DEBRIS, 0.0f, 0.0f, 0.0f, false);
    ASSERT_NE(plain, nullptr);
    // Without cells 505 to 509 the flight values fall back to 0.
    EXPECT_EQ(plain->lLifeMs, 0);
    EXPECT_EQ(plain->bStopOnGround, 0);
}

TEST_F(Fragments, TheEmittersParticleTakesItsOwnDirectionInShapeThree)
{
    FragmentSpawn s;
    s.row = ROW_DEBRIS;
    s.x = 100.0f;
    s.y = 400.0f;
    s.speed = 10.0f;
    s.tilt = 0.0f;
    _OBJECT* plain = SpawnEmitterFragment(s);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->sCnt[0], 0) << "no tilt: direction form";
    s.shape3 = true;
    s.tilt = 1.0f;
    s.dir[0] = 0.6f;
    s.dir[2] = 0.8f;
    _OBJECT* thrown = SpawnEmitterFragment(s);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->sCnt[0], 1);
    // dir has length 1 and is multiplied by the speed: 0.6 * 10 = 6 and 0.8 * 10 = 8.
    EXPECT_FLOAT_EQ(thrown->fFlightVel[0], 6.0f);
    EXPECT_FLOAT_EQ(thrown->fFlightVel[1], 0.0f);
    EXPECT_FLOAT_EQ(thrown->fFlightVel[2], 8.0f);
}

} // namespace
