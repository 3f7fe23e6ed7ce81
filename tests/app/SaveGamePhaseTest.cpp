// The world's phase in a save: what it takes back (the random sequence, the world tick's and the
// fog's clocks, the parties' fog, the lists' order and the free numbers, the shell objects' ids,
// the route server's planned-path cells) and the damaged forms it refuses.
#include "app/AppMain.h"
#include "app/MainLoop.h"
#include "app/SaveGamePhase.h"
#include "control/RouteServer.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "map/FogOfWarMap.h"
#include "objects/ObjectProcess.h"
#include "objects/ObjectStore.h"
#include "objects/WorldTick.h"
#include "services/GameClock.h"
#include "services/SaveGameStream.h"

#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <vector>

using namespace km;

namespace {

std::vector<int16_t> Numbers(const CObjectList* list)
{
    std::vector<int16_t> numbers;
    for (const CObjectList::Node* n = list->first(); n; n = n->pNext)
        numbers.push_back(n->pObj->sObjNr);
    return numbers;
}

class SaveGamePhase : public objtest::ObjectWorld
{
protected:
    void TearDown() override
    {
        for (int16_t& number : g_sShellObjects)
            number = -1;
        for (PartyRecord& p : g_Parties) {
            delete p.pFogOfWar;
            p.pFogOfWar = nullptr;
        }
        ResetFogOfWarTick();
        ResetObjectVisibilityCursor();
        ObjectWorld::TearDown();
    }
};

} // namespace

TEST_F(SaveGamePhase, ALoadTakesBackTheClocksTheFogTheOrderAndTheIds)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* shell = NewMain(0, objtest::ROW_NEUTRAL);
    g_sShellObjects[0] = shell->sObjNr;
    // b runs in a slice, a on every tick; a shot came and went, so its number is handed out next.
    gCVPList->remove(b);
    gNCVPList->insert(b);
    _OBJECT* shot = NewMain(1, objtest::ROW_SHOT);
    const int16_t shotNumber = shot->sObjNr;
    FreeObject(shotNumber, gObjectList, gObjectPool);
    ProjectSeedRand(12345);
    SetWorldTickPhase({17, 3, 640});
    g_ccFrame40.init(40, true);
    g_ccFrame40.position = 30;
    g_lFrameTicks = 32;
    SetObjectVisibilityCursor(700);
    SetFogOfWarTickPhase({60, 9});
    g_Parties[2].pFogOfWar = new CFogOfWarMap;
    g_Parties[2].pFogOfWar->create(128, 640, 480);
    CFogOfWarMap::revealCircle(10, g_Parties[2].pFogOfWar, 300.0f, 200.0f, 150.0f, false);
    const uint32_t fogCell = g_Parties[2].pFogOfWar->cell_get(2, 2);
    const std::vector<int16_t> order = Numbers(gObjectList);
    const uint32_t shellUid = shell->uid;
    const int32_t shellGoid = shell->goid;
    const uint32_t nextUid = gNextUid;
    const int32_t nextGoid = gNextGoid;
    GetRouteServer().clear();
    GetRouteServer().restoreTimedNodes({{4, 5, 77, 100, 9}, {6, 5, 77, 300, 10}}, 11);

    SaveWriter out;
    WriteWorldPhase(CaptureWorldPhase(), out);
    SavedWorldPhase phase;
    SaveReader in(out.bytes);
    ASSERT_TRUE(ReadWorldPhase(in, phase));

    // What a load leaves before the phase: fresh counters, a fresh fog, the objects in the order
    // the blocks came, the shell object made again with new ids.
    ProjectSeedRand(1);
    SetWorldTickPhase({});
    g_ccFrame40.position = 0;
    SetObjectVisibilityCursor(0);
    ResetFogOfWarTick();
    g_Parties[2].pFogOfWar->create(128, 640, 480);
    gNCVPList->remove(b);
    gCVPList->insert(b);
    gObjectList->remove(a);
    gObjectList->insert(a);
    gObjectUidMap.remove(shell->goid);
    shell->uid = nextUid + 5;
    shell->goid = nextGoid + 5;
    gObjectUidMap.set(shell->goid, shell);
    gNextUid = nextUid + 6;
    gNextGoid = nextGoid + 6;
    _OBJECT* other = static_cast<_OBJECT*>(gObjectPool->first()->pObj);
    gObjectPool->remove(other);
    gObjectPool->insert(other);
    GetRouteServer().clear();

    ApplyWorldPhase(phase, nextUid, nextGoid);
    EXPECT_EQ(ProjectRandState(), 12345u);
    const WorldTickPhase tick = GetWorldTickPhase();
    EXPECT_EQ(tick.worldTicks, 17);
    EXPECT_EQ(tick.reclassifications, 3);
    EXPECT_EQ(tick.sightSpreadMs, 640);
    EXPECT_EQ(g_ccFrame40.position, 38) << "before the saving frame's 32 ms, so the load counts them again";
    EXPECT_EQ(ObjectVisibilityCursor(), 700);
    EXPECT_EQ(GetFogOfWarTickPhase().accumMs, 60);
    EXPECT_EQ(GetFogOfWarTickPhase().steps, 9);
    EXPECT_EQ(g_Parties[2].pFogOfWar->cell_get(2, 2), fogCell);
    EXPECT_EQ(Numbers(gObjectList), order);
    EXPECT_TRUE(gNCVPList->contains(b));
    EXPECT_FALSE(gCVPList->contains(b));
    EXPECT_EQ(shell->uid, shellUid);
    EXPECT_EQ(shell->goid, shellGoid);
    EXPECT_EQ(gObjectUidMap.getObject(shellGoid), shell);
    EXPECT_EQ(gNextUid, nextUid);
    EXPECT_EQ(gNextGoid, nextGoid);
    EXPECT_EQ(NewMain(1, objtest::ROW_SHOT)->sObjNr, shotNumber)
        << "the free numbers are handed out as before";
    ASSERT_EQ(GetRouteServer().timedNodes().size(), 2u) << "planned paths still keep other routes off";
    EXPECT_EQ(GetRouteServer().timedNodes()[1].cellX, 6);
    EXPECT_EQ(GetRouteServer().timedNodes()[1].timeLeft, 300);
    EXPECT_EQ(GetRouteServer().nextNodeSeq(), 11u);
    GetRouteServer().clear();
}

TEST_F(SaveGamePhase, DamagedFormsAreRefused)
{
    NewMain(1, objtest::ROW_UNIT);
    GetRouteServer().clear();
    GetRouteServer().restoreTimedNodes({{1, 1, 5, 100, 0}, {2, 1, 5, 200, 1}}, 2);
    for (PartyRecord& p : g_Parties) {
        delete p.pFogOfWar;
        p.pFogOfWar = nullptr;
    }
    SaveWriter out;
    WriteWorldPhase(CaptureWorldPhase(), out);
    const std::vector<uint8_t> good = out.bytes;
    // The main list's count stands behind the counters, the cursor, the fog clock and 9 empty fog
    // states and the three shell slots.
    const size_t mainCount = 4 * 5 + 2 + 8 + 9 * 4 + 3 * 8;
    struct Case
    {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
        size_t cut;
    };
    const Case cases[] = {
        {"cut short", 0, {}, 3},
        {"a trailing byte", good.size(), {0}, 0},
        {"a count past the bytes left", mainCount, {0xFF, 0x0F, 0, 0}, 0},
        {"a negative count", mainCount, {0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"a number outside the objects", mainCount + 4, {0x00, 0x20}, 0},
        {"a fog state past the bytes left", 4 * 5 + 2 + 8, {0xFF, 0xFF, 0, 0}, 0},
        // The last cell's time left (8 bytes from the end) falls below the first's.
        {"route cells out of time order", good.size() - 8, {50, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        if (c.at == bytes.size())
            bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        else
            std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
        bytes.resize(bytes.size() - c.cut);
        SavedWorldPhase phase;
        SaveReader in(bytes);
        EXPECT_FALSE(ReadWorldPhase(in, phase));
    }
    SavedWorldPhase phase;
    SaveReader in(good);
    EXPECT_TRUE(ReadWorldPhase(in, phase));
    EXPECT_TRUE(phase.hasRoutes);
    // The phase's first form ends before the route server's part and still reads.
    const size_t routePart = 12 + 2 * 16;
    const std::vector<uint8_t> first(good.begin(), good.end() - static_cast<std::ptrdiff_t>(routePart));
    SaveReader older(first);
    EXPECT_TRUE(ReadWorldPhase(older, phase));
    EXPECT_FALSE(phase.hasRoutes);
    GetRouteServer().clear();
}
