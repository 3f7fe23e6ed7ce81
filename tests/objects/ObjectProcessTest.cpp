// The per-tick pass through the world tick: slots and own clocks, skips, visibility, the fog cycle.
#include "objects/ObjectModel.h"
#include "support/ObjectWorld.h"

#include "objects/tick/ObjectProcess.h"

#include <utility>

using namespace km;
using objtest::ObjectWorld;

namespace {

// Runs whole world ticks and notes which objects were processed and with what frame time.
// RecordRun is the process routine of the test units and stores each call in s_runs, while tick()
// moves the global clocks on and calls WorldTick. Other tests replace the sector, fog and type
// hooks to see what the pass asks for. The list of runs and the visibility cursor outlast a test,
// so SetUp resets both.
struct ProcessRun
{
    int16_t number;
    int32_t frameTicks;
};
std::vector<ProcessRun> s_runs;

// Reads the global frame time during the call. The pass sets it to the object's own gathered time,
// which is how the tests see that clock.
void RecordRun(_OBJECT* obj)
{
    s_runs.push_back({obj->sObjNr, g_lFrameTicks});
}

class ProcessTest : public ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        s_runs.clear();
        // The fog cycle goes on from where it last stopped, so a test that counts visits needs a
        // known start.
        ResetObjectVisibilityCursor();
    }
    // One world tick of the given frame time.
    void tick(int32_t frameTicks)
    {
        // The old tick has to be saved before the clock moves, or the pass would see no time
        // between the two.
        g_lPrevGameTick = g_lGameTick;
        g_lGameTick += frameTicks;
        g_lFrameTicks = frameTicks;
        WorldTick();
    }
    // Creates a recording unit with a chosen uid, which decides the tick in which a sliced object
    // runs.
    _OBJECT* unit(uint32_t uid, int16_t party = 1)
    {
        // The next creation takes this uid; it is reset right afterwards so that later objects do
        // not get the same one.
        gPendingUid = uid;
        _OBJECT* obj = CreateObject(party, objtest::ROW_UNIT, 50, 50, RecordRun, nullptr, kFromType, kFromType,
                                    kFromType, gObjectList, gObjectPool);
        gPendingUid = kNoPendingUid;
        return obj;
    }
};

TEST_F(ProcessTest, ASlicedObjectRunsInItsSlotWithItsOwnClock)
{
    _OBJECT* obj = unit(37);
    // Moves the unit to the sliced list, where an object runs once in 32 ticks instead of in each
    // one.
    gCVPList->remove(obj);
    gNCVPList->insert(obj);
    // Uid 37 falls into slot 37 - 32 = 5, so in 40 ticks it runs at tick 5 and at tick 37. The
    // three ticks after that leave 30 on its clock.
    for (int i = 0; i < 40; ++i)
        tick(10);
    ASSERT_EQ(s_runs.size(), 2u);
    EXPECT_EQ(s_runs[0].frameTicks, 50) << "tick 5: five ticks gathered";
    EXPECT_EQ(s_runs[1].frameTicks, 320) << "tick 37: the last 32 ticks";
    EXPECT_EQ(obj->lAccumTime, 30);
    EXPECT_EQ(g_lFrameTicks, 10) << "the frame time is restored";
    EXPECT_TRUE(gNCVPList->contains(obj)) << "an idle object stays sliced";
}

// Five units share the pass and only the normal one may run, three times; the clocks of the others
// tell the reasons for skipping apart.
TEST_F(ProcessTest, SkippedObjectsAndTheirClocks)
{
    _OBJECT* normal = unit(100);
    _OBJECT* waiting = unit(101);
    _OBJECT* frozen = unit(102);
    _OBJECT* marked = unit(103);
    _OBJECT* idle = unit(104);
    waiting->sState = STATE_NOT_PROCESSED;
    frozen->lAttrs3 |= ATTR3_FROZEN;
    frozen->bSelectable = 1; // a selectable party object is skipped while frozen
    marked->bDeleteMark = 1;
    // Has nothing to call, but its clock still gathers 3 times 20.
    idle->pfnProcess = nullptr;
    GetWorldTickServices().isOnScreen = [](const _OBJECT*, int32_t) { return true; }; // all every tick
    for (int i = 0; i < 3; ++i)
        tick(20);
    ASSERT_EQ(s_runs.size(), 3u);
    for (const ProcessRun& r : s_runs)
        EXPECT_EQ(r.number, normal->sObjNr);
    EXPECT_EQ(waiting->lAccumTime, 60) << "state 51 gathers time but never runs";
    EXPECT_EQ(frozen->lAccumTime, 0) << "a frozen clock stands";
    EXPECT_EQ(idle->lAccumTime, 60);
    // Five were created; only the marked one is removed.
    EXPECT_EQ(gObjectList->lObjectCnt, 4) << "the marked one went after the pass";
}

TEST_F(ProcessTest, MovedObjectsAreReFiled)
{
    std::vector<std::string> moves;
    SectorGridHooks& s = GetObjectHooks().sectors;
    // Notes the grid and the party of each call, so the comparison below also fixes the order of
    // re-filing.
    s.moveObject = [&](SectorGridId grid, int16_t party, _OBJECT*) {
        moves.push_back("move " + std::to_string(grid) + "/" + std::to_string(party));
    };
    s.moveObjectRef = [&](SectorGridId grid, _OBJECT*) { moves.push_back("ref " + std::to_string(grid)); };
    GetWorldTickServices().isOnScreen = [](const _OBJECT*, int32_t) { return true; };
    _OBJECT* obj = unit(64, 2);
    obj->lAttrs3 |= ATTR3_IN_SHARED_SECTORS;
    tick(10);
    // The party grids get the object's party, 2; the shared grid is called by reference without
    // one.
    EXPECT_EQ(moves, (std::vector<std::string>{"move 0/2", "ref 3", "move 1/2"}));
    moves.clear();
    obj->lAttrs3 |= ATTR3_INACTIVE;
    tick(10);
    EXPECT_TRUE(moves.empty()) << "inactive objects are not re-filed";
}

// A fog that records the points asked and answers from a set.
struct FakeFog
{
    std::vector<std::pair<int32_t, int32_t>> asked;
    std::vector<std::pair<int32_t, int32_t>> open;
    bool answer(int32_t x, int32_t y)
    {
        // Keeps the order of the questions too, so a test can compare the exact points.
        asked.emplace_back(x, y);
        return std::find(open.begin(), open.end(), std::make_pair(x, y)) != open.end();
    }
};

TEST_F(ProcessTest, VisibilityOfBuildingsTestsTheDiamondPoints)
{
    int fogMap = 0;
    // The address only serves as an identity to compare; the hooks never read through it.
    CFogOfWarMap* fog = reinterpret_cast<CFogOfWarMap*>(&fogMap);
    g_Parties[2].bInUse = true;
    g_Parties[2].pFogOfWar = fog;
    FakeFog fake;
    GetObjectHooks().fog.isExplored = [&](CFogOfWarMap* map, int32_t x, int32_t y) {
        EXPECT_EQ(map, fog);
        return fake.answer(x, y);
    };
    // Same list, opposite meaning: for buildings a listed point is explored, for other objects it
    // is covered and hides them.
    GetObjectHooks().fog.isCovered = [&](CFogOfWarMap*, int32_t x, int32_t y) { return fake.answer(x, y); };
    ObjectTypeHooks& types = GetObjectHooks().types;
    // Moves the centre of the building from 1000, 500 to 1010, 520.
    types.getComplexSnapOffset = [](int16_t, int32_t& x, int32_t& y) {
        x = 10;
        y = 20;
        return true;
    };
    // Size 2 puts the points 128 to the left and right of that centre and 64 below and above it.
    types.getComplexDiamondSize = [](int16_t) { return 2; };

    _OBJECT* building = NewMain(1, objtest::ROW_BUILDING, 1000.0f, 500.0f);
    // Creating the building may already have asked the fog, and those points must not count.
    fake.asked.clear();
    EXPECT_EQ(UpdateObjectVisibility(2, building), 0);
    const std::vector<std::pair<int32_t, int32_t>> diamond = {{882, 520}, {1138, 520}, {1010, 584}, {1010, 456}};
    EXPECT_EQ(fake.asked, diamond);
    fake.asked.clear();
    // Only the last of the four points is open, which is enough to show the building.
    fake.open = {{1010, 456}};
    EXPECT_EQ(UpdateObjectVisibility(2, building), 1);
    EXPECT_EQ(building->bVisibleTo[2], 1);
    EXPECT_EQ(UpdateObjectVisibility(1, building), 1) << "its own party";
    EXPECT_EQ(UpdateObjectVisibility(9, building), 0) << "no such party";

    // Other objects test one point, lifted by their height.
    _OBJECT* unitObj = NewMain(1, objtest::ROW_UNIT, 100.0f, 200.0f);
    unitObj->fHeight = 100.0f; // 85.03 higher on the screen
    fake.asked.clear();
    fake.open = {{105, 108}};
    EXPECT_EQ(UpdateObjectVisibility(2, unitObj), 0) << "covered";
    EXPECT_EQ(fake.asked, (std::vector<std::pair<int32_t, int32_t>>{{105, 108}}));
    // The fog still answers covered, so the 1 comes from the flag alone.
    g_Parties[2].bNoFow = true;
    EXPECT_EQ(UpdateObjectVisibility(2, unitObj), 1) << "a party that sees everything";
}

TEST_F(ProcessTest, AClientLeavesAlwaysVisibleTypesToTheHost)
{
    int fogMap = 0;
    g_Parties[2].bInUse = true;
    g_Parties[2].pFogOfWar = reinterpret_cast<CFogOfWarMap*>(&fogMap);
    // Nothing is covered, so only the role can keep the shot from being shown.
    GetObjectHooks().fog.isCovered = [](CFogOfWarMap*, int32_t, int32_t) { return false; };
    for (const bool client : {true, false}) {
        InitObjectStore();
        if (client)
            net.beClient();
        else
            net.beHost();
        _OBJECT* shot = CreateObject(1, objtest::ROW_SHOT, 0, 0, RecordRun, nullptr, kFromType, kFromType,
                                     kFromType, gObjectList, gObjectPool);
        // Cleared after the creation, so a 1 below can only come from the tick.
        shot->bVisibleTo[2] = 0;
        shot->lSightPhase = 50;
        g_lGameTick = 1000; // the phase point passes in the next tick
        tick(100);
        EXPECT_EQ(shot->bVisibleTo[2], client ? 0 : 1) << (client ? "client" : "host");
    }
}

TEST_F(ProcessTest, TheFogCycleVisitsAtMostOneSecondOfNumbers)
{
    std::vector<int16_t> visits;
    // Counts one entry per visit and checks that the single object is the one visited.
    GetObjectHooks().types.isObjectVisibleToParty = [&](int16_t party, _OBJECT* obj) {
        visits.push_back(party);
        EXPECT_EQ(obj->sObjNr, 8191);
        return 1;
    };
    GetObjectHooks().fog.isPartyInPlay = [](int16_t party) { return party == 3; };
    NewMain(3, objtest::ROW_UNIT); // number 8191, in the party list
    // 3000 ticks are cut to one second.
    g_lFrameTicks = 3000;
    CycleObjectVisibility(gPartyObjects);
    EXPECT_EQ(visits.size(), 4u) << "32768 numbers: every number four times, not twelve";
    visits.clear();
    // Three calls cover about 9830 of the 8192 numbers, so the object is met once; a cursor
    // starting anew each time would not get past 3277.
    g_lFrameTicks = 100; // 3276.8 numbers: the cursor goes on from where it stood
    CycleObjectVisibility(gPartyObjects);
    CycleObjectVisibility(gPartyObjects);
    CycleObjectVisibility(gPartyObjects);
    EXPECT_EQ(visits.size(), 1u);
    // A negative frame time must leave the cursor where it is.
    g_lFrameTicks = -5;
    CycleObjectVisibility(gPartyObjects);
    EXPECT_EQ(visits.size(), 1u);
}

// The installed queries open the fog for the parties the level marked in use, and for no other.
TEST_F(ProcessTest, TheFogCycleRevealsForThePartiesInUse)
{
    InstallObjectFogQueries();
    std::vector<int16_t> visits;
    GetObjectHooks().types.isObjectVisibleToParty = [&](int16_t party, _OBJECT*) {
        visits.push_back(party);
        return 1;
    };
    g_Parties[0].bInUse = true;
    g_Parties[2].bInUse = true;
    NewMain(2, objtest::ROW_UNIT);
    // A quarter of a second covers 8192 numbers, so the object is met once and each party in use
    // is asked once, in rising order.
    g_lFrameTicks = 250; // every number once
    CycleObjectVisibility(gPartyObjects);
    EXPECT_EQ(visits, (std::vector<int16_t>{0, 2}));
    // Taking a party out of use counts from the next cycle on, without installing the queries
    // again.
    g_Parties[2].bInUse = false;
    visits.clear();
    CycleObjectVisibility(gPartyObjects);
    EXPECT_EQ(visits, (std::vector<int16_t>{0}));
}

TEST_F(ProcessTest, TheWorldTickFindsTheStoresLists)
{
    // The tick works on these pointers, so they have to name the very lists the store fills.
    EXPECT_EQ(g_WorldLists.mainLive, gObjectList);
    EXPECT_EQ(g_WorldLists.sightList, gPartyObjects);
    EXPECT_EQ(g_WorldLists.sliced, gNCVPList);
    // An object with a live aimed-on link counts as busy for the process-rate rule.
    _OBJECT* a = unit(200);
    _OBJECT* b = unit(201);
    EXPECT_FALSE(GetWorldTickServices().linkedObjectAlive(a));
    // The link alone changes the answer; both units were alive before.
    a->hAimedOn.set(b);
    EXPECT_TRUE(GetWorldTickServices().linkedObjectAlive(a));
}

} // namespace
