// The world tick in its twelve steps, the process-rate classification and the sight phases.
#include "objects/tick/WorldTick.h"

#include "kmgen_lib/_cyclicCounter.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/record/Object.h"
#include "objects/ops/ResNetwork.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/ShellServices.h"

#include <memory>

// Advances the world by one tick, passing the lists in g_WorldLists to the callbacks in s_services
// in a fixed order. UpdateObjectProcessRates sorts the live main objects into two lists, one
// processed on each tick and one processed a slice at a time, with IsFast deciding between them.
// Two counters and a sight clock live on between ticks and choose the slice, the next sorting and
// the moment of the phase spread. GetWorldTickPhase and SetWorldTickPhase carry that state out and
// back in, so a restored world goes on at the same slice.
WorldLists g_WorldLists;

namespace {

// The world's lists hold game objects.
inline km::_OBJECT* Obj(const km::CObjectList::Node* node)
{
    return static_cast<km::_OBJECT*>(node->pObj);
}

WorldTickServices s_services;
int32_t s_worldTicks = 0;
int32_t s_reclassifications = 0;
// Null until the first WorldTick creates it; GetWorldTickPhase reports the null state as -1.
std::unique_ptr<km::_cyclicCounter> s_sightSpread;
constexpr int32_t kSightSpreadMs = 20000;

// Item data base columns of a type that keep its objects on the every-tick list.
constexpr int16_t COL_PROCESS_ALWAYS = 115; // 2 = always fast
constexpr int16_t COL_KEEP_FAST = 104;
constexpr int16_t COL_MOVE_KIND = 98; // 3 with path segments left, or 2
constexpr int32_t kScreenBorder = 128;
constexpr int32_t kYoungMs = 8000;
constexpr uint8_t kEffectKeepsFast = 15;

// The first test that holds decides. A client leaves after two of them, screen and data base
// column, and ignores age, links, routes and effects.
bool IsFast(const km::_OBJECT* obj, bool client, bool host)
{
    const int16_t row = obj->sGroup;
    if (client)
        return s_services.isOnScreen(obj, kScreenBorder) || g_ItemDb.getInt(row, COL_PROCESS_ALWAYS) == 2;
    if (s_services.isOnScreen(obj, kScreenBorder) || (host && s_services.inRemoteView(obj)))
        return true;
    if (g_ItemDb.getInt(row, COL_PROCESS_ALWAYS) == 2)
        return true;
    if (s_services.linkedObjectAlive(obj))
        return true;
    // An object stays fast for its first 8000 units of age; at exactly 8000 the later tests
    // decide.
    if (obj->lAge < kYoungMs)
        return true;
    if (g_ItemDb.getInt(row, COL_KEEP_FAST) != 0)
        return true;
    const int32_t moveKind = g_ItemDb.getInt(row, COL_MOVE_KIND);
    if (moveKind == 3 && obj->sPathPoints > 0)
        return true;
    if (s_services.pendingRoutes(obj) != 0)
        return true;
    // 0x1C covers bits 2, 3 and 4; one of them set is enough.
    if (obj->lAttrs3 & 0x1C)
        return true;
    for (const auto& effect : obj->aStatusEffects)
        if (effect.bKind == kEffectKeepsFast)
            return true;
    return moveKind == 2;
}

// Runs at each re-classification without asking where the object is now, so it relies on the
// lists' remove and insert to cope with an object that has not changed its rate.
void MakeFast(km::_OBJECT* obj)
{
    g_WorldLists.sliced->remove(obj);
    g_WorldLists.everyTick->insert(obj);
}

void MakeSlow(km::_OBJECT* obj)
{
    g_WorldLists.everyTick->remove(obj);
    g_WorldLists.sliced->insert(obj);
}

} // namespace

WorldTickServices& GetWorldTickServices()
{
    return s_services;
}

void UpdateObjectProcessRates()
{
    WorldLists& l = g_WorldLists;
    if (!l.mainLive || !l.everyTick || !l.sliced)
        return;
    const bool allSlow = (g_lDebugFlags & DEBUG_ALL_OBJECTS_SLOW) != 0;
    const bool client = GetShellNet().isClient();
    const bool host = GetShellNet().isHost();
    for (auto* node = l.mainLive->first(); node != nullptr;) {
        km::_OBJECT* obj = Obj(node);
        // The next node is read before the object changes lists, so the walk no longer depends on
        // the current node afterwards.
        node = node->pNext;
        if (!allSlow && IsFast(obj, client, host))
            MakeFast(obj);
        else
            MakeSlow(obj);
    }
}

void SpreadSightPhases()
{
    km::CObjectList* list = g_WorldLists.sightList;
    if (!list || list->lObjectCnt <= 0)
        return;
    // Spaces the objects evenly over 1000: four get 0, 250, 500 and 750. The sum stays a float and
    // only the stored value is cut, so three get 0, 333 and 666.
    const float step = 1000.0f / static_cast<float>(list->lObjectCnt);
    float phase = 0.0f;
    for (auto* node = list->first(); node != nullptr; node = node->pNext) {
        Obj(node)->lSightPhase = static_cast<int32_t>(phase);
        phase += step;
    }
}

void WorldTick()
{
    WorldLists& l = g_WorldLists;
    WorldTickServices& s = s_services;
    // 1-3: the waiting list and visibility.
    s.trimWaitingList(l.waiting);
    s.sortWaitingList(l.waiting);
    s.cycleObjectVisibility(l.sightList);
    // 4: re-classification on the 1st, 6th, 11th ... world tick.
    if (++s_reclassifications % 5 == 1)
        UpdateObjectProcessRates();
    // 5: the sight phases are spread once, when 20000 ticks have passed.
    if (!s_sightSpread) {
        s_sightSpread = std::make_unique<km::_cyclicCounter>();
        s_sightSpread->init(kSightSpreadMs, false);
    }
    if (s_sightSpread->advance(g_lFrameTicks) != 0)
        SpreadSightPhases();
    // 6: command steps owed by the 40-ms frame counter.
    const int32_t periods = s.frameCounterPeriods();
    // Periods are added to the steps still pending, so steps not yet spent are kept.
    if (periods != 0 && l.sightList)
        for (auto* node = l.sightList->first(); node != nullptr; node = node->pNext)
            Obj(node)->sPendingCmdSteps = static_cast<int16_t>(Obj(node)->sPendingCmdSteps + periods);
    // 7-8: main objects.
    s.accumulateObjectTime(l.mainLive, g_lFrameTicks);
    // Counted up before use: the first tick after a reset passes slot 1, the 32nd passes slot 0,
    // and each slot comes round again after 32 ticks.
    ++s_worldTicks;
    s.processObjectList(l.everyTick, 0, 1);
    s.processObjectList(l.sliced, s_worldTicks % 32, 32);
    // Start resources wait for their party's first main network that holds capacity.
    km::gResNetworks.applyPendingStartResources();
    // 9: markers and HUD objects.
    s.accumulateObjectTime(l.markerLive, g_lFrameTicks);
    s.accumulateObjectTime(l.interfaceLive, g_lFrameTicks);
    s.processObjectList(l.markerLive, 0, 1);
    s.processObjectList(l.interfaceLive, 0, 1);
    // 10-12: the dead go, the living get sorted.
    s.deleteDeadObjects(l.mainFree, l.mainLive);
    s.deleteDeadObjects(l.markerFree, l.markerLive);
    s.deleteDeadObjects(l.interfaceFree, l.interfaceLive);
    s.sortForDrawing(l.drawList);
    s.sortMarkers(l.markerLive);
}

WorldTickPhase GetWorldTickPhase()
{
    WorldTickPhase phase;
    phase.worldTicks = s_worldTicks;
    phase.reclassifications = s_reclassifications;
    phase.sightSpreadMs = s_sightSpread ? s_sightSpread->position : -1;
    return phase;
}

void SetWorldTickPhase(const WorldTickPhase& phase)
{
    s_worldTicks = phase.worldTicks;
    s_reclassifications = phase.reclassifications;
    // Dropping the old clock first makes a negative saved value mean "not started"; the next
    // WorldTick then creates a new one.
    s_sightSpread.reset();
    if (phase.sightSpreadMs < 0)
        return;
    s_sightSpread = std::make_unique<km::_cyclicCounter>();
    s_sightSpread->init(kSightSpreadMs, false);
    // Set after init, so that the saved position is the one that stands.
    s_sightSpread->position = phase.sightSpreadMs;
}

// Puts back the default services and clears the debug flags too, but leaves g_WorldLists as it is.
void ResetWorldTickForTests()
{
    s_worldTicks = 0;
    s_reclassifications = 0;
    s_sightSpread.reset();
    s_services = WorldTickServices{};
    g_lDebugFlags = 0;
}
