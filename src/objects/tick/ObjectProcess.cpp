// Per-tick processing: accumulated time, slots, the visibility phase and the fog cycle.
#include "objects/tick/ObjectProcess.h"

#include "kmgen_lib/geometry.h"
#include "kmgen_lib/ObjectList.h"
#include "map/FogOfWarMap.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/tick/WorldTick.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <climits>

namespace km {
namespace {

// Gives each object its own clock and runs its process routine in slices: AccumulateObjectTime
// adds the frame's ticks to lAccumTime, then ProcessObjectList puts that sum into g_lFrameTicks
// around the call and sets it back to 0, so time has to be gathered before it is spent. The same
// pass refreshes visibility bytes by a phase within the second and refiles processed objects in
// the sectors. A separate cursor walks gObjectArray for the fog cycle, and the install routines
// hand these functions to the hooks and the world tick.
constexpr int32_t kSightPeriod = 1000;
constexpr float kVisitsPerMs = 32.768f;
constexpr int32_t kMaxCycleMs = 1000;
constexpr float kHeightToScreen = 1.176f;

int16_t s_visibilityCursor = 0;

bool IsVisibilityDue(const _OBJECT* obj)
{
    // Each object has its own phase within the second, which spreads the refresh over the frames.
    // From tick 1950 to 2020 the range runs from 950 over the wrap to 20, so phase 980 is due and
    // phase 500 is not.
    return IsInCyclicRange(g_lPrevGameTick % kSightPeriod, kSightPeriod, g_lGameTick % kSightPeriod,
                           obj->lSightPhase % kSightPeriod);
}

void UpdateForPartiesInUse(_OBJECT* obj)
{
    for (int16_t party = 1; party < kParties; ++party)
        if (g_Parties[party].bInUse)
            UpdateObjectVisibility(party, obj);
}

// The visibility refresh of step 2; true when the object is to be skipped (frozen).
bool RefreshVisibility(_OBJECT* obj)
{
    const bool client = ObjIsClient();
    // These types return false before the frozen test, so they are processed even while frozen; on
    // a client their bytes are left alone here.
    if (g_ItemDb.getInt(obj->sGroup, COL_ALWAYS_VISIBLE) != 0) {
        if (!client && IsVisibilityDue(obj))
            UpdateForPartiesInUse(obj);
        return false;
    }
    if (!(obj->bSelectable || (obj->lAttrs4 & ATTR4_PROBE)) || !gPartyObjects || !gPartyObjects->contains(obj))
        return false;
    if (IsVisibilityDue(obj)) {
        if (client)
            UpdateObjectVisibility(ObjLocalParty(), obj);
        else
            UpdateForPartiesInUse(obj);
    }
    return (obj->lAttrs3 & ATTR3_FROZEN) != 0;
}


} // namespace

void AccumulateObjectTime(CObjectList* list, int32_t frameTicks)
{
    if (!list)
        return;
    for (CObjectList::Node* node = list->first(); node; node = node->pNext) {
        _OBJECT* obj = static_cast<_OBJECT*>(node->pObj);
        // A frozen object's clock stands still, so the frozen time is not made up in one step when
        // it thaws.
        if (!(obj->lAttrs3 & ATTR3_FROZEN))
            obj->lAccumTime += frameTicks;
    }
}

void ProcessObjectList(CObjectList* list, int32_t slot, int32_t slots)
{
    if (!list || slots <= 0)
        return;
    for (CObjectList::Node* node = list->first(); node;) {
        _OBJECT* obj = static_cast<_OBJECT*>(node->pObj);
        if (!obj->pfnProcess || obj->bDeleteMark || obj->sState == STATE_NOT_PROCESSED) {
            node = node->pNext;
            continue;
        }
        // RefreshVisibility stands first so that it runs for objects of other slots too; behind
        // the slot test, their due moment could fall into a pass that skips them. With 4 slots,
        // uid 7 runs in slot 3.
        if (RefreshVisibility(obj) || obj->uid % static_cast<uint32_t>(slots) != static_cast<uint32_t>(slot)) {
            node = node->pNext;
            continue;
        }
        const int32_t frameTicks = g_lFrameTicks;
        CObjectList::Node* nextBefore = node->pNext;
        // The routines read g_lFrameTicks as their elapsed time, so an object run every fourth 20
        // ms frame sees 80 here. The frame's own value has to be back before the next object and
        // the caller go on.
        g_lFrameTicks = obj->lAccumTime;
        obj->pfnProcess(obj);
        obj->lAccumTime = 0;
        g_lFrameTicks = frameTicks;
        if ((obj->lAttrs3 & (ATTR3_IN_PARTY_SECTORS | ATTR3_IN_SHARED_SECTORS | ATTR3_IN_OBJECT_SECTORS)) &&
            !(obj->lAttrs3 & ATTR3_INACTIVE))
            UpdateObjectSectors(obj);
        // The routine may have started things that follow it in the list; a routine that took its
        // own object out of the list leaves only the node seen before.
        CObjectList::Node* current = list->nodeOf(obj);
        node = current ? current->pNext : nextBefore;
    }
}

void UpdateObjectSectors(_OBJECT* obj)
{
    SectorGridHooks& sectors = GetObjectHooks().sectors;
    // An object may be filed in several grids at once, one per flag; a grid without an installed
    // hook is passed over.
    if ((obj->lAttrs3 & ATTR3_IN_PARTY_SECTORS) && sectors.moveObject)
        sectors.moveObject(SECTORS_PARTY, obj->sParty, obj);
    if ((obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) && sectors.moveObjectRef)
        sectors.moveObjectRef(SECTORS_OBJECTS, obj);
    if ((obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS) && sectors.moveObject)
        sectors.moveObject(SECTORS_SHARED, obj->sParty, obj);
}

uint8_t UpdateObjectVisibility(int16_t party, _OBJECT* obj)
{
    if (!obj || !IsValidParty(party))
        return 0;
    uint8_t& visible = obj->bVisibleTo[party];
    const PartyRecord& record = g_Parties[party];
    const FogHooks& fog = GetObjectHooks().fog;
    if (obj->sParty == party || record.bNoFow || !record.pFogOfWar) {
        visible = 1;
        return visible;
    }
    const int32_t cls = g_ItemDb.getInt(obj->sGroup, COL_CLASS);
    // These classes are tested with isExplored at the corners of their footprint, and one explored
    // corner is enough; the others are tested with isCovered at a single point.
    if (cls == 1 || cls == 4 || cls == 5) {
        int32_t snapX = 0, snapY = 0;
        const ObjectTypeHooks& types = GetObjectHooks().types;
        if (!types.getComplexSnapOffset || !types.getComplexSnapOffset(obj->sGroup, snapX, snapY) ||
            snapX == INT_MAX || snapY == INT_MAX)
            snapX = snapY = 0;
        const int32_t x = ClampedInt(obj->fX) + obj->sOffsetX + snapX;
        const int32_t y = ClampedInt(obj->fY) + obj->sOffsetY + snapY;
        int32_t w = 0, h = 0;
        // Half width and half height of the diamond. Size 1 at (1000, 500) gives the corners (936,
        // 500), (1064, 500), (1000, 532) and (1000, 468); a size not listed leaves both at 0, so
        // the four points fall together.
        switch (types.getComplexDiamondSize ? types.getComplexDiamondSize(obj->sGroup) : 0) {
        case 1: w = 64, h = 32; break;
        case 2: w = 128, h = 64; break;
        case 4: w = 256, h = 128; break;
        case 5: w = 320, h = 160; break;
        default: break;
        }
        if (!fog.isExplored) {
            visible = 1;
            return visible;
        }
        const int32_t points[4][2] = {{x - w, y}, {x + w, y}, {x, y + h}, {x, y - h}};
        visible = 0;
        for (const auto& p : points)
            if (fog.isExplored(record.pFogOfWar, p[0], p[1])) {
                visible = 1;
                break;
            }
        return visible;
    }
    const int32_t x = ClampedInt(obj->fX + static_cast<float>(obj->sOffsetX));
    // The height lifts the tested point up the screen: a height of 117.6 lowers y by 100.
    const int32_t y =
        ClampedInt(obj->fY + static_cast<float>(obj->sOffsetY) - obj->fHeight / kHeightToScreen);
    visible = fog.isCovered && fog.isCovered(record.pFogOfWar, x, y) ? 0 : 1;
    return visible;
}

void CycleObjectVisibility(CObjectList* list)
{
    if (!list)
        return;
    const ObjectTypeHooks& types = GetObjectHooks().types;
    const FogHooks& fog = GetObjectHooks().fog;
    // A 20 ms frame gives 655.36, and the loop takes 656 steps because a remaining fraction still
    // counts. The cap bounds the work after a long frame.
    float n = static_cast<float>(std::min(g_lFrameTicks, kMaxCycleMs)) * kVisitsPerMs;
    while (n > 0.0f) {
        // The cursor moves before the visit, so it names the last slot looked at, and slots
        // outside the list use up a step as well.
        s_visibilityCursor = static_cast<int16_t>((s_visibilityCursor + 1) % kMainObjects);
        _OBJECT* obj = &gObjectArray[s_visibilityCursor];
        if (list->contains(obj) && types.isObjectVisibleToParty && fog.isPartyInPlay)
            for (int16_t party = 0; party < kParties; ++party)
                if (fog.isPartyInPlay(party))
                    types.isObjectVisibleToParty(party, obj);
        n -= 1.0f;
    }
}

void ResetObjectVisibilityCursor()
{
    s_visibilityCursor = 0;
}

int16_t ObjectVisibilityCursor()
{
    return s_visibilityCursor;
}

void SetObjectVisibilityCursor(int16_t number)
{
    // A number outside the array becomes 0; a negative one could otherwise survive the remainder
    // in the cycle and index before the array.
    s_visibilityCursor = number >= 0 && number < kMainObjects ? number : 0;
}

void InstallObjectFogQueries()
{
    FogHooks& fog = GetObjectHooks().fog;
    fog.isExplored = [](CFogOfWarMap* map, int32_t x, int32_t y) {
        return map && map->isExplored(static_cast<float>(x), static_cast<float>(y));
    };
    fog.isCovered = [](CFogOfWarMap* map, int32_t x, int32_t y) {
        return map && map->isCovered(static_cast<float>(x), static_cast<float>(y));
    };
    // A party takes part while the level holds its objects: the level start marks it in use.
    fog.isPartyInPlay = [](int16_t party) { return IsValidParty(party) && g_Parties[party].bInUse; };
    // Units fade in while the player's party sees them, as the visibility cycle last found.
    GetObjectOpsHooks().seenByLocalParty = [](const _OBJECT* obj) {
        const int16_t party = ObjLocalParty();
        return obj && IsValidParty(party) && (obj->sParty == party || obj->bVisibleTo[party] != 0);
    };
}

void InstallObjectWorldTick()
{
    // The lists are taken as they stand at this moment, so the store must have set them up before.
    WorldLists& l = g_WorldLists;
    l.mainFree = gObjectPool;
    l.mainLive = gObjectList;
    l.markerFree = gMarkerPool;
    l.markerLive = gMarkerList;
    l.interfaceFree = gInterfacePool;
    l.interfaceLive = gInterfaceList;
    l.drawList = gDrawList;
    l.sightList = gPartyObjects;
    l.everyTick = gCVPList;
    l.sliced = gNCVPList;
    WorldTickServices& s = GetWorldTickServices();
    s.cycleObjectVisibility = CycleObjectVisibility;
    s.accumulateObjectTime = AccumulateObjectTime;
    s.processObjectList = ProcessObjectList;
    s.deleteDeadObjects = DeleteDeadObjects;
    s.linkedObjectAlive = [](const _OBJECT* obj) { return obj->hAimedOn.getAliveObject() != nullptr; };
}

} // namespace km
