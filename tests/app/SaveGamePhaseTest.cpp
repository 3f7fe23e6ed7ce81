// The world's phase in a save: what it takes back (the random sequence, the world tick's and the
// fog's clocks, the parties' fog, the lists' order and the free numbers, the shell objects' ids,
// the route server's planned-path cells, queue and search values) and the damaged forms it refuses.
#include "app/AppMain.h"
#include "app/MainLoop.h"
#include "app/SaveGamePhase.h"
#include "control/RouteServer.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "map/FogOfWarMap.h"
#include "objects/commands/CmdProcess.h"
#include "objects/tick/ObjectProcess.h"
#include "objects/ops/ResNetwork.h"
#include "objects/store/ObjectStore.h"
#include "objects/tick/WorldTick.h"
#include "services/GameClock.h"
#include "services/SaveGameStream.h"

#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <cmath>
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

// The frames a program ran before a level (a dedicated server's lobby, an earlier level) leave the
// world tick's, the command steps', the visibility cycle's and the fog's clocks anywhere; a new
// level starts them where a fresh program has them, so the host's game does not depend on how long
// it waited for its players.
TEST_F(SaveGamePhase, ANewLevelStartsTheClocksASaveKeepsWhereAFreshProgramHasThem)
{
    g_ccFrame40.init(40, true);
    g_lFrameTicks = 0;
    const SavedWorldPhase fresh = CaptureWorldPhase();
    SetWorldTickPhase({17, 3, 640});
    g_lFrameTicks = 32;
    g_ccFrame40.advance(32);
    g_ccFrame40.advance(32);
    SetObjectVisibilityCursor(700);
    SetFogOfWarTickPhase({60, 9});

    ResetWorldPhase();
    g_lFrameTicks = 0;
    const SavedWorldPhase level = CaptureWorldPhase();
    EXPECT_EQ(level.worldTicks, fresh.worldTicks);
    EXPECT_EQ(level.reclassifications, fresh.reclassifications);
    EXPECT_EQ(level.sightSpreadMs, fresh.sightSpreadMs);
    EXPECT_EQ(level.frame40Ms, fresh.frame40Ms);
    EXPECT_EQ(g_ccFrame40.wraps, 0) << "no command steps owed from the frames before";
    EXPECT_EQ(level.visibilityCursor, fresh.visibilityCursor);
    EXPECT_EQ(level.fogAccumMs, fresh.fogAccumMs);
    EXPECT_EQ(level.fogSteps, fresh.fogSteps);
}

// A unit waiting for its route at the save gets it after the load: the queue comes back in its
// order with the objects' pending counts, and what the last job left (the recent path that later
// routes avoid, the formation width, the error handling) carries on. Start resources that waited
// for a party's network still wait.
TEST_F(SaveGamePhase, ALoadTakesBackTheRouteQueueTheWaitingCountsAndTheLastJobsValues)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* door = NewMain(1, objtest::ROW_UNIT);
    CRouteServer& routes = GetRouteServer();
    routes.clear();
    CRouteRequest first;
    first.object.set(a);
    first.time = 400;
    first.opcode = RA_CMD_IP_SETDESTINATION | RA_FLAG_TRACE16;
    first.p1 = 640;
    first.p2 = -32;
    CRouteRequest second = first;
    second.opcode = RA_CMD_IP_PREPAREMAPS;
    second.objectA.set(door);
    CRouteRequest other;
    other.object.set(b);
    other.time = kRouteImmediate;
    other.opcode = RA_CMD_IP_FILLMAP;
    routes.addRequest(first);
    routes.addRequest(second);
    routes.addRequest(other);
    routes.lFormationWidth = 3;
    routes.sErrorMode = 1;
    routes.sErrorCount = 4;
    routes.sSecondDestX = 99;
    routes.sRecentIndex = 2;
    routes.recentPath[0] = {100.0f, 200.0f};
    routes.recentPath[1] = {116.0f, 200.0f};
    // An object the save leaves out waited too; its number is free after the load.
    _OBJECT* left = NewMain(1, objtest::ROW_UNIT);
    const int16_t leftNumber = left->sObjNr;
    AddPendingRouteCount(leftNumber, 1);
    const std::vector<CRouteRequest> queue = routes.queue();
    // Party 2's start resources wait for a network that holds capacity.
    gResNetworks.clear();
    gResNetworks.addStartResources(2, CPrice{{300.0f, 0.0f, 25.0f, 0.0f}});

    SaveWriter out;
    WriteWorldPhase(CaptureWorldPhase(), out);
    SavedWorldPhase phase;
    SaveReader in(out.bytes);
    ASSERT_TRUE(ReadWorldPhase(in, phase));
    ASSERT_TRUE(phase.hasRouteQueue);

    // The level grids' step at a load starts the route server empty, and the networks' chunk
    // leaves nothing kept.
    FreeObject(leftNumber, gObjectList, gObjectPool);
    routes.clear();
    gResNetworks.clear();
    routes.lFormationWidth = 0;
    routes.sErrorMode = 0;
    routes.sRecentIndex = 0;
    routes.recentPath[0] = {-1.0f, -1.0f};
    ApplyWorldPhase(phase, gNextUid, gNextGoid);
    ASSERT_EQ(routes.queue().size(), queue.size());
    for (size_t i = 0; i < queue.size(); ++i) {
        SCOPED_TRACE(i);
        const CRouteRequest& r = routes.queue()[i];
        EXPECT_EQ(r.object.getObject(), queue[i].object.getObject());
        EXPECT_EQ(r.objectA.getObject(), queue[i].objectA.getObject());
        EXPECT_EQ(r.time, queue[i].time);
        EXPECT_EQ(r.opcode, queue[i].opcode);
        EXPECT_EQ(r.p1, queue[i].p1);
        EXPECT_EQ(r.p2, queue[i].p2);
    }
    EXPECT_EQ(routes.queue()[0].object.getObject(), b) << "the immediate request stays first";
    EXPECT_EQ(GetPendingRouteCount(a->sObjNr), 2);
    EXPECT_EQ(GetPendingRouteCount(b->sObjNr), 1);
    EXPECT_EQ(GetPendingRouteCount(door->sObjNr), 0);
    EXPECT_EQ(GetPendingRouteCount(leftNumber), 0)
        << "the next object made in the free slot waits for nothing";
    EXPECT_EQ(routes.lFormationWidth, 3);
    EXPECT_EQ(routes.sErrorMode, 1);
    EXPECT_EQ(routes.sErrorCount, 4);
    EXPECT_EQ(routes.sSecondDestX, 99);
    EXPECT_EQ(routes.sRecentIndex, 2);
    EXPECT_EQ(routes.recentPath[0].x, 100.0f);
    EXPECT_EQ(routes.recentPath[1].x, 116.0f);
    EXPECT_TRUE(std::isnan(routes.recentPath[2].x)) << "the ring's unwritten points stay unwritten";
    EXPECT_EQ(gResNetworks.pendingStartResources(2).amounts[0], 300.0f);
    EXPECT_EQ(gResNetworks.pendingStartResources(2).amounts[2], 25.0f);
    EXPECT_EQ(gResNetworks.pendingStartResources(1).amounts[0], 0.0f);
    routes.clear();
    gResNetworks.clear();
}

TEST_F(SaveGamePhase, DamagedFormsAreRefused)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    GetRouteServer().clear();
    GetRouteServer().restoreTimedNodes({{1, 1, 5, 100, 0}, {2, 1, 5, 200, 1}}, 2);
    CRouteRequest request;
    request.object.set(unit);
    request.time = 100;
    request.opcode = RA_CMD_IP_CLEAR;
    GetRouteServer().addRequest(request);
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
    // Behind the route cells: the queue's count and its one request, the pending counts' count and
    // the unit's count, then the last job's values with the recent-path ring.
    const size_t queuePart = 4 + 40 + 4 + 4 + 22 + 8 * CRouteServer::kRecentPathSize;
    // Last, the kept start resources: four amounts for each of the 9 parties.
    const size_t startPart = 9 * 16;
    const size_t queue = good.size() - startPart - queuePart;
    const size_t start = good.size() - startPart;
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
        // The last cell's time left (8 bytes before its end) falls below the first's.
        {"route cells out of time order", queue - 8, {50, 0, 0, 0}, 0},
        {"a request count past the bytes left", queue, {0xFF, 0xFF, 0, 0}, 0},
        {"a request naming an object outside the objects", queue + 4, {0x00, 0x20}, 0},
        {"a door outside the objects", queue + 12, {0xFE, 0xFF}, 0},
        {"a pending count of an object outside the objects", queue + 48, {0x00, 0x20}, 0},
        {"a pending count of 0", queue + 50, {0, 0}, 0},
        {"a recent-path index outside the ring", queue + 72, {50, 0}, 0},
        {"a recent-path point that is no number", queue + 74, {0, 0, 0x80, 0x7F}, 0},
        {"kept start resources below 0", start + 20, {0, 0, 0x80, 0xBF}, 0},
        {"kept start resources that are no number", start + 4, {0, 0, 0xC0, 0x7F}, 0},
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
    EXPECT_TRUE(phase.hasRouteQueue);
    EXPECT_TRUE(phase.hasPendingStart);
    // The phase's third form ends before the kept start resources, its second before the route
    // queue, its first before the route server's whole part; all still read.
    const std::vector<uint8_t> third(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(start));
    SavedWorldPhase fromThird;
    SaveReader older3(third);
    EXPECT_TRUE(ReadWorldPhase(older3, fromThird));
    EXPECT_TRUE(fromThird.hasRouteQueue);
    EXPECT_FALSE(fromThird.hasPendingStart);
    const std::vector<uint8_t> second(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(queue));
    SavedWorldPhase fromSecond;
    SaveReader older(second);
    EXPECT_TRUE(ReadWorldPhase(older, fromSecond));
    EXPECT_TRUE(fromSecond.hasRoutes);
    EXPECT_FALSE(fromSecond.hasRouteQueue);
    const size_t routePart = 12 + 2 * 16;
    const std::vector<uint8_t> first(good.begin(),
                                     good.begin() + static_cast<std::ptrdiff_t>(queue - routePart));
    SavedWorldPhase fromFirst;
    SaveReader oldest(first);
    EXPECT_TRUE(ReadWorldPhase(oldest, fromFirst));
    EXPECT_FALSE(fromFirst.hasRoutes);
    GetRouteServer().clear();
}
