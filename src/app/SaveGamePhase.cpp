// The world's phase in a save: what the world tick, the random sequence and the object store keep
// between ticks, so that a loaded game goes on as the saved one did.
#include "app/SaveGamePhase.h"

#include "app/AppMain.h"
#include "app/MainLoop.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"
#include "map/FogOfWarMap.h"
#include "kmgen_lib/ProjectRand.h"
#include "objects/ObjectProcess.h"
#include "objects/ObjectStore.h"
#include "objects/WorldTick.h"
#include "services/GameClock.h"
#include "services/PartyRecord.h"
#include "services/SaveGameStream.h"

#include <algorithm>

using namespace km;

namespace {

constexpr int kListCount = 5;
constexpr size_t kStoredRouteNodeSize = 16;

CObjectList* ListOf(int index)
{
    CObjectList* lists[kListCount] = {gObjectList, gCVPList, gNCVPList, gPartyObjects, gObjectPool};
    return lists[index];
}

std::vector<int16_t> NumbersOf(const CObjectList* list)
{
    std::vector<int16_t> numbers;
    for (const CObjectList::Node* n = list ? list->first() : nullptr; n; n = n->pNext)
        if (n->pObj)
            numbers.push_back(n->pObj->sObjNr);
    return numbers;
}

// The listed objects that are in the list (or in the other one, which they leave) move to its end
// in the listed order.
void Reorder(CObjectList* list, const std::vector<int16_t>& numbers, CObjectList* other = nullptr)
{
    if (!list)
        return;
    for (int16_t number : numbers) {
        _OBJECT* obj = &gObjectArray[number];
        if (other && other->contains(obj)) {
            other->remove(obj);
            list->insert(obj);
            continue;
        }
        if (!list->contains(obj))
            continue;
        list->remove(obj);
        list->insert(obj);
    }
}

// The map's state behind a 16-bit 0, as the save's datastream chunks hold theirs.
std::vector<uint8_t> FogBytes(CFogOfWarMap& fog)
{
    _datastream state(256);
    if (!fog.state_get(state))
        return {};
    std::vector<uint8_t> bytes(2, 0);
    bytes.insert(bytes.end(), state.getBuffer(), state.getBuffer() + state.getPos());
    return bytes;
}

// A refused state (a km error) leaves the map as it was.
bool SetFog(CFogOfWarMap& fog, const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 2 || bytes::getU16(bytes.data()) != 0)
        return false;
    _datastream in(bytes.data() + 2, static_cast<int32_t>(bytes.size() - 2));
    _exception::TryScope scope;
    try {
        return fog.state_set(in) && in.getPos() == in.getCapacity();
    } catch (const _exception&) {
        return false;
    }
}

} // namespace

SavedWorldPhase CaptureWorldPhase()
{
    SavedWorldPhase p;
    p.randState = ProjectRandState();
    const WorldTickPhase tick = GetWorldTickPhase();
    p.worldTicks = tick.worldTicks;
    p.reclassifications = tick.reclassifications;
    p.sightSpreadMs = tick.sightSpreadMs;
    // A save runs after the frame advanced this counter and before the world tick that spends
    // what it counted: the loaded game advances it over that frame again.
    if (g_ccFrame40.period > 0 && g_ccFrame40.position >= 0)
        p.frame40Ms = ((g_ccFrame40.position - g_lFrameTicks) % g_ccFrame40.period + g_ccFrame40.period) %
                      g_ccFrame40.period;
    p.visibilityCursor = ObjectVisibilityCursor();
    const FogOfWarTickPhase fog = GetFogOfWarTickPhase();
    p.fogAccumMs = fog.accumMs;
    p.fogSteps = fog.steps;
    for (int party = 0; party < kPartyCount; ++party)
        if (g_Parties[party].pFogOfWar)
            p.fog[party] = FogBytes(*g_Parties[party].pFogOfWar);
    for (int i = 0; i < 3; ++i) {
        const int16_t number = g_sShellObjects[i];
        if (number < 0 || number >= kMainObjects || !gObjectList ||
            !gObjectList->contains(&gObjectArray[number]))
            continue;
        p.shellUids[i] = gObjectArray[number].uid;
        p.shellGoids[i] = gObjectArray[number].goid;
    }
    for (int i = 0; i < kListCount; ++i)
        p.lists[i] = NumbersOf(ListOf(i));
    const CRouteServer& routes = GetRouteServer();
    p.hasRoutes = true;
    p.routePurgeMs = routes.purgeCounter.position;
    p.routeNextSeq = routes.nextNodeSeq();
    p.routeNodes = routes.timedNodes();
    return p;
}

void WriteWorldPhase(const SavedWorldPhase& p, SaveWriter& out)
{
    out.u32(p.randState).i32(p.worldTicks).i32(p.reclassifications).i32(p.sightSpreadMs).i32(p.frame40Ms);
    out.i16(p.visibilityCursor).i32(p.fogAccumMs).i32(p.fogSteps);
    for (const std::vector<uint8_t>& fog : p.fog)
        out.u32(static_cast<uint32_t>(fog.size())).block(fog.data(), fog.size());
    for (int i = 0; i < 3; ++i)
        out.u32(p.shellUids[i]).i32(p.shellGoids[i]);
    for (const std::vector<int16_t>& list : p.lists) {
        out.i32(static_cast<int32_t>(list.size()));
        for (int16_t number : list)
            out.i16(number);
    }
    out.i32(p.routePurgeMs).u32(p.routeNextSeq).i32(static_cast<int32_t>(p.routeNodes.size()));
    for (const RouteTimedNode& n : p.routeNodes)
        out.i16(n.cellX).i16(n.cellY).i32(n.owner).i32(n.timeLeft).u32(n.seq);
}

bool ReadWorldPhase(SaveReader& in, SavedWorldPhase& p)
{
    bool ok = in.u32(p.randState) && in.i32(p.worldTicks) && in.i32(p.reclassifications) &&
              in.i32(p.sightSpreadMs) && in.i32(p.frame40Ms) && in.i16(p.visibilityCursor) &&
              in.i32(p.fogAccumMs) && in.i32(p.fogSteps);
    for (std::vector<uint8_t>& fog : p.fog) {
        uint32_t size = 0;
        if (!ok || !in.u32(size) || size > in.left())
            return false;
        fog.assign(in.cursor(), in.cursor() + size);
        in.skip(size);
        CFogOfWarMap scratch;
        if (!fog.empty() && !SetFog(scratch, fog))
            return false;
    }
    for (int i = 0; ok && i < 3; ++i)
        ok = in.u32(p.shellUids[i]) && in.i32(p.shellGoids[i]);
    for (std::vector<int16_t>& list : p.lists) {
        int32_t count = 0;
        if (!ok || !in.i32(count) || count < 0 || count > kMainObjects ||
            static_cast<size_t>(count) * 2 > in.left())
            return false;
        list.resize(static_cast<size_t>(count));
        for (int16_t& number : list)
            if (!in.i16(number) || number < 0 || number >= kMainObjects)
                return false;
    }
    if (!ok || p.visibilityCursor < 0 || p.visibilityCursor >= kMainObjects)
        return false;
    p.hasRoutes = in.left() > 0;
    if (!p.hasRoutes)
        return true;
    int32_t count = 0;
    if (!in.i32(p.routePurgeMs) || !in.u32(p.routeNextSeq) || !in.i32(count) || count < 0 ||
        static_cast<size_t>(count) > in.left() / kStoredRouteNodeSize)
        return false;
    p.routeNodes.resize(static_cast<size_t>(count));
    for (RouteTimedNode& n : p.routeNodes)
        if (!in.i16(n.cellX) || !in.i16(n.cellY) || !in.i32(n.owner) || !in.i32(n.timeLeft) || !in.u32(n.seq))
            return false;
    // The route server takes the expired cells from the front of its time-ordered list.
    for (size_t i = 1; i < p.routeNodes.size(); ++i)
        if (p.routeNodes[i].timeLeft < p.routeNodes[i - 1].timeLeft)
            return false;
    return in.left() == 0;
}

void ApplyWorldPhase(const SavedWorldPhase& p, uint32_t nextUid, int32_t nextGoid)
{
    ProjectSeedRand(p.randState);
    WorldTickPhase tick;
    tick.worldTicks = p.worldTicks;
    tick.reclassifications = p.reclassifications;
    tick.sightSpreadMs = p.sightSpreadMs;
    SetWorldTickPhase(tick);
    if (p.frame40Ms >= 0 && g_ccFrame40.period > 0)
        g_ccFrame40.position = p.frame40Ms % g_ccFrame40.period;
    SetObjectVisibilityCursor(p.visibilityCursor);
    SetFogOfWarTickPhase({p.fogAccumMs, p.fogSteps});
    for (int party = 0; party < kPartyCount; ++party)
        if (g_Parties[party].pFogOfWar && !p.fog[party].empty())
            SetFog(*g_Parties[party].pFogOfWar, p.fog[party]);
    // The load made the shell's objects again: they take the ids they had, so that the objects
    // made from here on get the ids they got in the saved game.
    for (int i = 0; i < 3; ++i) {
        const int16_t number = g_sShellObjects[i];
        if (p.shellUids[i] == 0 || number < 0 || number >= kMainObjects || !gObjectList ||
            !gObjectList->contains(&gObjectArray[number]))
            continue;
        _OBJECT& obj = gObjectArray[number];
        obj.uid = p.shellUids[i];
        if (obj.goid == p.shellGoids[i])
            continue;
        gObjectUidMap.remove(obj.goid);
        obj.goid = p.shellGoids[i];
        gObjectUidMap.set(obj.goid, &obj);
    }
    Reorder(gObjectList, p.lists[0]);
    // An object runs on every tick or in a slice as it did.
    Reorder(gCVPList, p.lists[1], gNCVPList);
    Reorder(gNCVPList, p.lists[2], gCVPList);
    Reorder(gPartyObjects, p.lists[3]);
    Reorder(gObjectPool, p.lists[4]);
    if (p.hasRoutes) {
        CRouteServer& routes = GetRouteServer();
        if (p.routePurgeMs >= 0 && routes.purgeCounter.period > 0)
            routes.purgeCounter.position = p.routePurgeMs % routes.purgeCounter.period;
        routes.restoreTimedNodes(p.routeNodes, p.routeNextSeq);
    }
    gNextGoid = nextGoid;
    // Never an id a live object holds.
    gNextUid = nextUid;
    for (const CObjectList::Node* n = gObjectList ? gObjectList->first() : nullptr; n; n = n->pNext)
        if (n->pObj && static_cast<const _OBJECT*>(n->pObj)->uid >= gNextUid)
            gNextUid = static_cast<const _OBJECT*>(n->pObj)->uid + 1;
}
