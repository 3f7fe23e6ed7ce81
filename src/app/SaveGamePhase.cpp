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
#include "kmgen_lib/StoredRecord.h"
#include "objects/commands/CmdProcess.h"
#include "objects/tick/ObjectProcess.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/ResNetwork.h"
#include "objects/tick/WorldTick.h"
#include "services/GameClock.h"
#include "services/PartyRecord.h"
#include "services/SaveGameStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace km;

namespace {

// Number of object lists whose order is kept. The index order set in ListOf is also the order in
// the saved data and the one ApplyWorldPhase relies on when it picks lists[0] to lists[4], so
// those places must change together.
constexpr int kListCount = 5;
// Bytes WriteWorldPhase puts out per timed cell: two 16-bit cell coordinates, then owner, time
// left and sequence number at four bytes each, 2 + 2 + 4 + 4 + 4 = 16. ReadWorldPhase divides by
// it to bound the count before it allocates.
constexpr size_t kStoredRouteNodeSize = 16;
// Two 16-bit values, the object number and its pending count.
constexpr size_t kStoredPendingRouteSize = 4;
// A stored recent-path point's coordinates stay within this; the ring's unwritten points are NaNs.
constexpr float kRoutePointLimit = 1 << 20;

using namespace km::rec;

// The two pad bytes keep uid at offset 4, so a handle takes 8 bytes in the save.
constexpr auto kHandle = record<CObjHandle>("CObjHandle", field("sObjNr", &CObjHandle::sObjNr), pad<2>(),
                                            field("uid", &CObjHandle::uid));

constexpr auto kRouteRequest = record<CRouteRequest>(
    "CRouteRequest", nested("object", &CRouteRequest::object, kHandle),
    nested("objectA", &CRouteRequest::objectA, kHandle), nested("objectB", &CRouteRequest::objectB, kHandle),
    field("time", &CRouteRequest::time), field("opcode", &CRouteRequest::opcode), pad<2>(),
    field("p1", &CRouteRequest::p1), field("p2", &CRouteRequest::p2));
// Three handles of 8 bytes make 24; time, opcode with its pad, p1 and p2 add four bytes each,
// giving 40. A change of size would make route queues that are already saved unreadable.
static_assert(kRouteRequest.size == 40);

constexpr auto kRoutePoint =
    record<RoutePoint>("RoutePoint", field("x", &RoutePoint::x), field("y", &RoutePoint::y));

// Unlike the records above this one has no padding. A member added here also has to be copied in
// CaptureRouteCarry and ApplyRouteCarry, or it is lost on one of the two ways.
constexpr auto kRouteCarry = record<SavedRouteCarry>(
    "SavedRouteCarry", field("sErrorMode", &SavedRouteCarry::errorMode),
    field("sErrorCount", &SavedRouteCarry::errorCount),
    field("lFormationWidth", &SavedRouteCarry::formationWidth), field("sOriginX", &SavedRouteCarry::originX),
    field("sOriginY", &SavedRouteCarry::originY), field("sDestX", &SavedRouteCarry::destX),
    field("sDestY", &SavedRouteCarry::destY), field("sSecondDestX", &SavedRouteCarry::secondDestX),
    field("sSecondDestY", &SavedRouteCarry::secondDestY),
    field("sRecentIndex", &SavedRouteCarry::recentIndex),
    nestedArray("recentPath", &SavedRouteCarry::recent, kRoutePoint));
// The 22 bytes are eight 16-bit values and the 32-bit formation width, 2 + 2 + 4 + 12 + 2 in
// stored order; each recent point adds two floats.
static_assert(kRouteCarry.size == 22 + 8 * CRouteServer::kRecentPathSize);

// The table is built on each call, so it sees the list pointers as they are now. A result may be
// null, which NumbersOf and Reorder both accept; the index itself is not checked and must be 0 to
// 4.
CObjectList* ListOf(int index)
{
    CObjectList* lists[kListCount] = {gObjectList, gCVPList, gNCVPList, gPartyObjects, gObjectPool};
    return lists[index];
}

// Walks from first to last, so the result is the list's order. A null list gives an empty result.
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
    // Moving each object to the end in turn leaves the unlisted ones in front, in their old order.
    // With 7, 3, 9, 5 in the list and 9, 3 as numbers, the list becomes 7, 3, 5, 9 and then 7, 5,
    // 9, 3. The numbers index the object array directly, so they must have been range checked, as
    // ReadWorldPhase does.
    for (int16_t number : numbers) {
        _OBJECT* obj = &gObjectArray[number];
        // The other list is tried first, so an object changes lists by leaving one before it
        // enters the next.
        if (other && other->contains(obj)) {
            other->remove(obj);
            list->insert(obj);
            continue;
        }
        // A number found in neither list is passed over: reordering never adds an object that the
        // load did not list.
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
    // A failed read gives no bytes at all, not even the leading 0. That is stored as size 0, and
    // ApplyWorldPhase then leaves the party's map alone.
    if (!fog.state_get(state))
        return {};
    std::vector<uint8_t> bytes(2, 0);
    bytes.insert(bytes.end(), state.getBuffer(), state.getBuffer() + state.getPos());
    return bytes;
}

// A refused state (a km error) leaves the map as it was.
bool SetFog(CFogOfWarMap& fog, const std::vector<uint8_t>& bytes)
{
    // Less than the two leading bytes, or a value other than 0 in them, is refused before the map
    // is touched.
    if (bytes.size() < 2 || bytes::getU16(bytes.data()) != 0)
        return false;
    _datastream in(bytes.data() + 2, static_cast<int32_t>(bytes.size() - 2));
    _exception::TryScope scope;
    try {
        // The state has to use up its bytes exactly; leftover bytes count as a failure too.
        return fog.state_set(in) && in.getPos() == in.getCapacity();
    } catch (const _exception&) {
        return false;
    }
}

// -1 stands for no object and is accepted, since a route request need not fill all of its handles.
bool IsObjectNumberOrNone(int16_t number)
{
    return number >= -1 && number < kMainObjects;
}

bool IsStoredRoutePoint(const RoutePoint& p)
{
    // The bits are compared because a NaN is not equal even to itself. Only x is looked at for an
    // unwritten point; a NaN with other bits falls through to the finite test and is refused.
    uint32_t bits = 0;
    std::memcpy(&bits, &p.x, sizeof bits);
    if (bits == 0xFFFFFFFFu)
        return true;
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kRoutePointLimit &&
           std::fabs(p.y) <= kRoutePointLimit;
}

SavedRouteCarry CaptureRouteCarry(const CRouteServer& r)
{
    SavedRouteCarry c;
    c.errorMode = r.sErrorMode;
    c.errorCount = r.sErrorCount;
    c.formationWidth = r.lFormationWidth;
    c.originX = r.sOriginX;
    c.originY = r.sOriginY;
    c.destX = r.sDestX;
    c.destY = r.sDestY;
    c.secondDestX = r.sSecondDestX;
    c.secondDestY = r.sSecondDestY;
    c.recentIndex = r.sRecentIndex;
    std::copy(std::begin(r.recentPath), std::end(r.recentPath), std::begin(c.recent));
    return c;
}

// The counterpart of CaptureRouteCarry. It trusts the values, recentIndex included, because
// ReadRouteQueue has already checked them.
void ApplyRouteCarry(const SavedRouteCarry& c, CRouteServer& r)
{
    r.sErrorMode = c.errorMode;
    r.sErrorCount = c.errorCount;
    r.lFormationWidth = c.formationWidth;
    r.sOriginX = c.originX;
    r.sOriginY = c.originY;
    r.sDestX = c.destX;
    r.sDestY = c.destY;
    r.sSecondDestX = c.secondDestX;
    r.sSecondDestY = c.secondDestY;
    r.sRecentIndex = c.recentIndex;
    std::copy(std::begin(c.recent), std::end(c.recent), std::begin(r.recentPath));
}

// Kept start resources are amounts of a level's ini file: finite and not below 0.
bool ReadPendingStart(SaveReader& in, SavedWorldPhase& p)
{
    for (CPrice& price : p.pendingStart)
        for (float& amount : price.amounts)
            if (!in.f32(amount) || !std::isfinite(amount) || amount < 0.0f)
                return false;
    return true;
}

// The queue, the pending counts and the carried values behind the planned-path cells.
bool ReadRouteQueue(SaveReader& in, SavedWorldPhase& p)
{
    int32_t count = 0;
    // The sign is tested before the cast, and the count is held against the bytes left before
    // anything is allocated. With 100 bytes left and 40 per request, a count of 3 is refused
    // because only 2 fit.
    if (!in.i32(count) || count < 0 || static_cast<size_t>(count) > in.left() / kRouteRequest.size)
        return false;
    p.routeQueue.resize(static_cast<size_t>(count));
    for (CRouteRequest& r : p.routeQueue) {
        // Reading the record does not move the cursor, so the skip has to follow it.
        if (!kRouteRequest.read(r, in.cursor(), in.left()) || !in.skip(kRouteRequest.size))
            return false;
        if (!IsObjectNumberOrNone(r.object.sObjNr) || !IsObjectNumberOrNone(r.objectA.sObjNr) ||
            !IsObjectNumberOrNone(r.objectB.sObjNr))
            return false;
    }
    // There is at most one entry per object slot, hence the limit of kMainObjects. A pending count
    // of 0 is refused below because CaptureWorldPhase writes only counts above 0.
    if (!in.i32(count) || count < 0 || count > kMainObjects ||
        static_cast<size_t>(count) > in.left() / kStoredPendingRouteSize)
        return false;
    p.pendingRoutes.resize(static_cast<size_t>(count));
    for (auto& [number, pending] : p.pendingRoutes)
        if (!in.i16(number) || !in.i16(pending) || number < 0 || number >= kMainObjects || pending <= 0)
            return false;
    if (!kRouteCarry.read(p.routeCarry, in.cursor(), in.left()) || !in.skip(kRouteCarry.size))
        return false;
    const SavedRouteCarry& c = p.routeCarry;
    // The index points into the ring of recent points, so it must lie within the ring.
    if (c.recentIndex < 0 || c.recentIndex >= CRouteServer::kRecentPathSize)
        return false;
    return std::all_of(std::begin(c.recent), std::end(c.recent), IsStoredRoutePoint);
}

} // namespace

// Only reads the running game. The order of its steps is free, unlike in WriteWorldPhase and
// ApplyWorldPhase.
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
    // A party without a map keeps an empty entry, which still takes its place in the save as size
    // 0.
    for (int party = 0; party < kPartyCount; ++party)
        if (g_Parties[party].pFogOfWar)
            p.fog[party] = FogBytes(*g_Parties[party].pFogOfWar);
    for (int i = 0; i < 3; ++i) {
        const int16_t number = g_sShellObjects[i];
        // A slot number alone is not proof of a live object, so the object must also be in the
        // object list. Otherwise its ids are not recorded.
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
    p.hasRouteQueue = true;
    p.routeQueue = routes.queue();
    // Slots with nothing pending are left out; ApplyWorldPhase clears all counts before it adds
    // the recorded ones.
    for (int16_t number = 0; number < kMainObjects; ++number)
        if (const int16_t pending = GetPendingRouteCount(number); pending > 0)
            p.pendingRoutes.emplace_back(number, pending);
    p.routeCarry = CaptureRouteCarry(routes);
    p.hasPendingStart = true;
    for (int16_t party = 0; party < kPartyCount; ++party)
        p.pendingStart[party] = gResNetworks.pendingStartResources(party);
    return p;
}

// The order of the writes is the format, and ReadWorldPhase must follow it field by field. All
// sections are written whatever the has-flags say, and new data can only go at the end, since the
// reader recognises the later sections by bytes still being left.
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
    out.i32(static_cast<int32_t>(p.routeQueue.size()));
    for (const CRouteRequest& r : p.routeQueue)
        kRouteRequest.append(r, out.bytes);
    out.i32(static_cast<int32_t>(p.pendingRoutes.size()));
    for (const auto& [number, pending] : p.pendingRoutes)
        out.i16(number).i16(pending);
    kRouteCarry.append(p.routeCarry, out.bytes);
    for (const CPrice& price : p.pendingStart)
        for (float amount : price.amounts)
            out.f32(amount);
}

// Touches nothing but p, so a false result leaves the running game as it was. p may then be partly
// filled and must not be applied.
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
        // Each fog state is first tried on a throwaway map, so a damaged one is refused here and
        // not halfway through ApplyWorldPhase.
        CFogOfWarMap scratch;
        if (!fog.empty() && !SetFog(scratch, fog))
            return false;
    }
    for (int i = 0; ok && i < 3; ++i)
        ok = in.u32(p.shellUids[i]) && in.i32(p.shellGoids[i]);
    for (std::vector<int16_t>& list : p.lists) {
        int32_t count = 0;
        // Each number takes two bytes, so a count of 10 needs 20 bytes left. The earlier reads'
        // result is tested first, before anything is taken from the stream.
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
    // The data may end here, after the timed cells or after the route queue; the section that is
    // absent gets its flag cleared and ApplyWorldPhase skips it. When it ends here, the two later
    // flags keep the values p came with.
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
    p.hasRouteQueue = in.left() > 0;
    if (p.hasRouteQueue && !ReadRouteQueue(in, p))
        return false;
    p.hasPendingStart = in.left() > 0;
    if (p.hasPendingStart && !ReadPendingStart(in, p))
        return false;
    // Bytes after the last known section mean the data is not in this layout.
    return in.left() == 0;
}

// Puts the tick counters, the visibility cursor and the fog tick back to their start. The random
// sequence, the object lists and the routes are not touched.
void ResetWorldPhase()
{
    SetWorldTickPhase(WorldTickPhase{});
    if (g_ccFrame40.period > 0) {
        g_ccFrame40.position = 0;
        g_ccFrame40.wraps = 0;
    }
    ResetObjectVisibilityCursor();
    ResetFogOfWarTick();
}

// Needs the objects to be loaded and listed already, and a p that ReadWorldPhase accepted, since
// numbers from it are used as indexes without another check.
void ApplyWorldPhase(const SavedWorldPhase& p, uint32_t nextUid, int32_t nextGoid)
{
    ProjectSeedRand(p.randState);
    WorldTickPhase tick;
    tick.worldTicks = p.worldTicks;
    tick.reclassifications = p.reclassifications;
    tick.sightSpreadMs = p.sightSpreadMs;
    SetWorldTickPhase(tick);
    // A negative value leaves the counter alone. With a period of 40, a position of 10 and a frame
    // of 25 ticks, the capture stores 25; advancing by 25 again gives 50, which wraps to 10, the
    // position at the save.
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
        // A uid of 0 means that no ids were recorded for this shell object, so it keeps its new
        // ones.
        if (p.shellUids[i] == 0 || number < 0 || number >= kMainObjects || !gObjectList ||
            !gObjectList->contains(&gObjectArray[number]))
            continue;
        _OBJECT& obj = gObjectArray[number];
        obj.uid = p.shellUids[i];
        if (obj.goid == p.shellGoids[i])
            continue;
        // The map is keyed by goid, so the old key goes before the new one is set; otherwise a
        // lookup of the old goid would still find this object.
        gObjectUidMap.remove(obj.goid);
        obj.goid = p.shellGoids[i];
        gObjectUidMap.set(obj.goid, &obj);
    }
    Reorder(gObjectList, p.lists[0]);
    // An object runs on every tick or in a slice as it did.
    Reorder(gCVPList, p.lists[1], gNCVPList);
    // Together with the call above this works in both directions: an object that the load put in
    // the wrong one of the two lists is taken out and added to the one it was saved in.
    Reorder(gNCVPList, p.lists[2], gCVPList);
    Reorder(gPartyObjects, p.lists[3]);
    Reorder(gObjectPool, p.lists[4]);
    if (p.hasRoutes) {
        CRouteServer& routes = GetRouteServer();
        // The remainder keeps the position inside the period even if the stored value is larger,
        // and the period test avoids a division by zero.
        if (p.routePurgeMs >= 0 && routes.purgeCounter.period > 0)
            routes.purgeCounter.position = p.routePurgeMs % routes.purgeCounter.period;
        routes.restoreTimedNodes(p.routeNodes, p.routeNextSeq);
    }
    if (p.hasRouteQueue) {
        CRouteServer& routes = GetRouteServer();
        // The queue is replaced and the counts are cleared before any are added, because the
        // counts are added to what a slot already holds.
        routes.restoreQueue(p.routeQueue);
        ClearPendingRouteCounts();
        // Only loaded objects wait: a count left on a slot the save did not fill would hold back
        // the next object made there.
        for (const auto& [number, pending] : p.pendingRoutes)
            if (gObjectList && gObjectList->contains(&gObjectArray[number]))
                AddPendingRouteCount(number, pending);
        ApplyRouteCarry(p.routeCarry, routes);
    }
    // The networks' chunk left nothing kept; what the saved game kept is added once a network
    // holds capacity, as it would have been.
    if (p.hasPendingStart)
        for (int16_t party = 0; party < kPartyCount; ++party)
            gResNetworks.restorePendingStartResources(party, p.pendingStart[party]);
    // Both id counters are set after the shell's objects have their old ids back, so the uid walk
    // below sees the final uids.
    gNextGoid = nextGoid;
    // Never an id a live object holds; the cosmetic counter's uids are not the game's.
    gNextUid = nextUid;
    // Raises the next uid above every live one that is not cosmetic. With nextUid 100 and live
    // uids 40, 120 and 110, it goes to 121 at the second object and stays there.
    for (const CObjectList::Node* n = gObjectList ? gObjectList->first() : nullptr; n; n = n->pNext) {
        const uint32_t uid = n->pObj ? static_cast<const _OBJECT*>(n->pObj)->uid : 0;
        if (uid >= gNextUid && !IsCosmeticUid(uid))
            gNextUid = uid + 1;
    }
}
