// The world tick over fake object-model routines: slices, re-classification, sight phases.
#include "objects/tick/WorldTick.h"

#include "kmgen_lib/itemDbWriter.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/record/Object.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/ShellServices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The world's lists hold game objects.
inline km::_OBJECT* Obj(const km::CObjectList::Node* node)
{
    // The cast has no run-time check, so it is only right for lists filled with _OBJECT pointers,
    // as addMain and the tests fill them.
    return static_cast<km::_OBJECT*>(node->pObj);
}

// Gives each test its own set of world lists and eight idle objects. The fake services stand in
// for the object model: time is added to an object until its slot comes up, and each run is noted
// in runs as "uid:gathered time".
class WorldTickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetWorldTickForTests();
        ResetShellServices();
        ResetGameClockForTests();
        for (km::CObjectList** l :
             {&g_WorldLists.mainFree, &g_WorldLists.mainLive, &g_WorldLists.markerFree,
              &g_WorldLists.markerLive, &g_WorldLists.interfaceFree, &g_WorldLists.interfaceLive,
              &g_WorldLists.drawList, &g_WorldLists.sightList, &g_WorldLists.everyTick, &g_WorldLists.sliced,
              &g_WorldLists.waiting})
            *l = km::CObjectList::create(64);
        for (int i = 0; i < 8; ++i) {
            objects[i].sObjNr = static_cast<int16_t>(i);
            objects[i].uid = 100 + i;
            // Old enough not to count as young, which alone would make an object fast: in the
            // table of FastTestsInTheirOrder age 7999 is fast and 100000 is slow.
            objects[i].lAge = 100000;
        }
        // The object model's time and slot rules, as they will run.
        WorldTickServices& s = GetWorldTickServices();
        s.accumulateObjectTime = [](km::CObjectList* list, int32_t ticks) {
            for (auto* n = list->first(); n; n = n->pNext)
                Obj(n)->lAccumTime += ticks;
        };
        // An object belongs to the slot that equals its uid modulo the number of slots, so with 32
        // slots uid 5 and uid 37 both run in slot 5.
        s.processObjectList = [this](km::CObjectList* list, int32_t slot, int32_t slots) {
            for (auto* n = list->first(); n; n = n->pNext)
                if (Obj(n)->uid % static_cast<uint32_t>(slots) == static_cast<uint32_t>(slot)) {
                    runs.push_back(std::to_string(Obj(n)->uid) + ":" + std::to_string(Obj(n)->lAccumTime));
                    // Clearing the time after noting it makes the next entry show only what was
                    // gathered since this run.
                    Obj(n)->lAccumTime = 0;
                }
        };
    }
    void TearDown() override
    {
        for (km::CObjectList* l :
             {g_WorldLists.mainFree, g_WorldLists.mainLive, g_WorldLists.markerFree, g_WorldLists.markerLive,
              g_WorldLists.interfaceFree, g_WorldLists.interfaceLive, g_WorldLists.drawList,
              g_WorldLists.sightList, g_WorldLists.everyTick, g_WorldLists.sliced, g_WorldLists.waiting})
            l->destroy();
        // The globals are emptied after destroy so that they do not keep pointers to lists that
        // are gone.
        g_WorldLists = WorldLists{};
        ResetWorldTickForTests();
        ResetShellServices();
        ResetGameClockForTests();
        g_ItemDb.clear();
    }
    // Puts the object on the main list and on one of the two rate lists, which is the state the
    // re-classification starts from.
    void addMain(int i, bool fast)
    {
        g_WorldLists.mainLive->insert(&objects[i]);
        (fast ? g_WorldLists.everyTick : g_WorldLists.sliced)->insert(&objects[i]);
    }
    km::_OBJECT objects[8];
    std::vector<std::string> runs;
};

// With 10 ticks a frame, uid 5 first runs in world tick 5 with 5 * 10 = 50, then 32 world ticks
// later, in tick 37, with 32 * 10 = 320. The tick's own time is therefore added before the slot is
// processed. The next run would be tick 69, beyond the 40 made here.
TEST_F(WorldTickTest, SlicedObjectRunsOnItsSlotWithTheTimeItGathered)
{
    objects[0].uid = 5; // 5 modulo 32
    addMain(0, false);
    // Off screen, so the re-classifications that happen along the way leave the object on the
    // sliced list.
    GetWorldTickServices().isOnScreen = [](const km::_OBJECT*, int32_t) { return false; };
    g_lFrameTicks = 10;
    for (int tick = 1; tick <= 40; ++tick)
        WorldTick();
    EXPECT_EQ(runs, (std::vector<std::string>{"5:50", "5:320"}));
}

TEST_F(WorldTickTest, ReclassificationEveryFifthTickAndDebugMakesAllSlow)
{
    // Both objects start on the wrong list: the one on screen is sliced and the one off screen is
    // fast, so the first tick has to move each of them.
    addMain(0, false);
    addMain(1, true);
    GetWorldTickServices().isOnScreen = [this](const km::_OBJECT* o, int32_t border) {
        EXPECT_EQ(border, 128);
        return o == &objects[0];
    };
    WorldTick(); // the first world tick re-classifies
    EXPECT_TRUE(g_WorldLists.everyTick->contains(&objects[0]));
    EXPECT_FALSE(g_WorldLists.sliced->contains(&objects[0]));
    EXPECT_TRUE(g_WorldLists.sliced->contains(&objects[1]));

    // The flag acts only through a re-classification, so object 0 stays fast until tick 6 although
    // the flag is already set.
    g_lDebugFlags = DEBUG_ALL_OBJECTS_SLOW;
    for (int i = 0; i < 4; ++i)
        WorldTick(); // ticks 2-5 do not re-classify
    EXPECT_TRUE(g_WorldLists.everyTick->contains(&objects[0]));
    WorldTick(); // tick 6 does, on screen or not
    EXPECT_TRUE(g_WorldLists.sliced->contains(&objects[0]));
    EXPECT_EQ(g_WorldLists.everyTick->lObjectCnt, 0);
}

TEST_F(WorldTickTest, FastTestsInTheirOrder)
{
    testsupport::TempDir dir;
    // The columns are numbered from 0, so 116 of them are needed to reach column 115, the highest
    // one set below.
    km::CItemDbWriter writer(std::vector<std::string>(116, "c"));
    // The row order matters: sGroup selects the row by its number, and the cases below use 0 for
    // "plain" up to 4 for "kind2".
    writer.addRow("plain", {});
    writer.addRow("always", {{115, km::ItemDbValue::Int(2)}});
    writer.addRow("keep", {{104, km::ItemDbValue::Int(1)}});
    writer.addRow("path", {{98, km::ItemDbValue::Int(3)}});
    writer.addRow("kind2", {{98, km::ItemDbValue::Int(2)}});
    ASSERT_TRUE(writer.write((dir / "items.db").c_str()));
    ASSERT_TRUE(g_ItemDb.load((dir / "items.db").c_str()));

    struct Case
    {
        const char* what;
        int16_t row;
        int32_t age;
        int16_t segments;
        int32_t attrs3;
        uint8_t effect;
        bool linked;
        bool fast;
    };
    // Apart from its row, each case differs from "idle" in at most one object property. The pairs
    // that end in false show the limits: row 3 is fast only with path points left, and attribute
    // bit 0x8 counts while 0x20 does not.
    const Case cases[] = {
        {"idle", 0, 100000, 0, 0, 0, false, false},
        {"type always", 1, 100000, 0, 0, 0, false, true},
        {"young", 0, 7999, 0, 0, 0, false, true},
        {"keep attribute", 2, 100000, 0, 0, 0, false, true},
        {"path left", 3, 100000, 2, 0, 0, false, true},
        {"no path left", 3, 100000, 0, 0, 0, false, false},
        {"AI mode", 0, 100000, 0, 0x8, 0, false, true},
        {"other attribute bit", 0, 100000, 0, 0x20, 0, false, false},
        {"effect 15", 0, 100000, 0, 0, 15, false, true},
        {"move kind 2", 4, 100000, 0, 0, 0, false, true},
        {"linked alive", 0, 100000, 0, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        ResetWorldTickForTests();
        GetWorldTickServices().linkedObjectAlive = [&](const km::_OBJECT*) { return c.linked; };
        km::_OBJECT& o = objects[2];
        o.sGroup = c.row;
        o.lAge = c.age;
        o.sPathPoints = c.segments;
        o.lAttrs3 = c.attrs3;
        // The effect goes into entry 3 rather than the first, so the test also fails if only the
        // start of the array is searched.
        o.aStatusEffects[3].bKind = c.effect;
        // The object starts on the list opposite to the expected one, so a case cannot pass by the
        // object simply staying where it was.
        addMain(2, !c.fast);
        UpdateObjectProcessRates();
        EXPECT_EQ(g_WorldLists.everyTick->contains(&o), c.fast) << c.what;
        EXPECT_NE(g_WorldLists.sliced->contains(&o), c.fast) << c.what;
        // The same object is used again in the next case, so it must leave the lists first. One of
        // the two rate lists does not hold it, and remove has to accept that.
        g_WorldLists.everyTick->remove(&o);
        g_WorldLists.sliced->remove(&o);
        g_WorldLists.mainLive->remove(&o);
    }

    // A client asks only the screen and the type.
    GetShellNet().isClient = [] { return true; };
    objects[2] = km::_OBJECT{};
    objects[2].sObjNr = 2;
    // Age 0 would make the object fast in the cases above; as a client it must still move to the
    // sliced list.
    objects[2].lAge = 0;
    addMain(2, true);
    UpdateObjectProcessRates();
    EXPECT_TRUE(g_WorldLists.sliced->contains(&objects[2]));
}

// One tick brings 10000 and leaves the phases alone; the second reaches 20000 and spreads them.
// Four objects land 250 apart, from 0 to 750, in list order.
TEST_F(WorldTickTest, SightPhasesSpreadOnceAfterTwentyThousandTicks)
{
    for (int i = 0; i < 4; ++i)
        g_WorldLists.sightList->insert(&objects[i]);
    g_lFrameTicks = 10000;
    WorldTick();
    EXPECT_EQ(objects[1].lSightPhase, 0);
    WorldTick();
    EXPECT_EQ(objects[0].lSightPhase, 0);
    EXPECT_EQ(objects[1].lSightPhase, 250);
    EXPECT_EQ(objects[2].lSightPhase, 500);
    EXPECT_EQ(objects[3].lSightPhase, 750);
    // A value the spreading would not give to this object, so a second spreading would show as 250
    // in place of 3.
    objects[1].lSightPhase = 3;
    for (int i = 0; i < 5; ++i)
        WorldTick(); // never again in this run
    EXPECT_EQ(objects[1].lSightPhase, 3);
}

// The periods are added to the steps already waiting, not written over them: 1 + 2 = 3.
TEST_F(WorldTickTest, FrameCounterPeriodsBecomePendingCommandSteps)
{
    g_WorldLists.sightList->insert(&objects[0]);
    objects[0].sPendingCmdSteps = 1;
    GetWorldTickServices().frameCounterPeriods = [] { return 2; };
    WorldTick();
    EXPECT_EQ(objects[0].sPendingCmdSteps, 3);
}

} // namespace
