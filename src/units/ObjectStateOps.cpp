// Object state operations: fog reveal, screen box, footprint, goid, refunds, full sends, blast hits.
#include "units/ObjectStateOps.h"

#include "control/PartyRelations.h"
#include "control/SectorGrid.h"
#include "kmgen_lib/MapServices.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/geometry.h"
#include "map/FogOfWarMap.h"
#include "net/Multiplayer.h"
#include "net/NetMessages.h"
#include "net/NetObjects.h"
#include "objects/store/BuildList.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/ResNetwork.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "units/ObjectCallbacks.h"
#include "units/TileTrace.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

constexpr float kScreenLift = 1.176f;
constexpr int32_t kFogHoldTime = 10;
constexpr int32_t kSendBatch = 10;

// Runs on across calls until ResetFullObjectCount, since SendFullObject handles one object at a
// time.
int32_t s_fullObjectsSent = 0;

// Reads a column of the object's type: sGroup is the row in the type table.
int32_t Attr(const _OBJECT* obj, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getInt(obj->sGroup, column, element);
}

} // namespace

// The single instance is made on the first call, so installers may fill it whatever the order in
// which files are initialised. Entries start empty, hence the tests before each use.
StateOpsServices& GetStateOpsServices()
{
    static StateOpsServices services;
    return services;
}

// The result does not say whether the party sees the object: 1 is also returned where no fog is
// opened. The real work is the reveal near the end.
int32_t IsObjectVisibleToParty(int16_t party, _OBJECT* obj)
{
    if (!obj || obj->bDead || obj->bDeleteMark || (obj->lAttrs3 & ATTR3_INACTIVE))
        return 0;
    // Objects that open no fog, and those of party 0, are done here without a reveal.
    if (!(obj->lAttrs3 & ATTR3_OPENS_FOG) || obj->sParty == 0)
        return 1;
    // Only relations 2 and 16 between the owner and the asking party share sight.
    const uint8_t relation = gPartyRelations.relation(obj->sParty, party);
    if (relation != 2 && relation != 16)
        return 1;
    // In operating mode 1 a nonzero column 150 replaces the usual range: with 200 in column 22 and
    // 300 in column 150 the range is 300, but with 0 in column 150 it stays 200.
    int32_t range = Attr(obj, 22);
    if (obj->sOperatingMode == 1 && Attr(obj, 150) != 0)
        range = Attr(obj, 150);
    float x = static_cast<float>(obj->sOffsetX) + obj->fX;
    float y = static_cast<float>(obj->sOffsetY) + obj->fY - obj->fHeight / kScreenLift;
    // The sight centre is pushed along the facing only while the object stands still; a moving one
    // sees from its own position.
    if (obj->fSpeed == 0.0f && obj->sSightShift != 0) {
        // Each component is cut to 16 bits before it is added.
        x += static_cast<float>(static_cast<int16_t>(ClampedInt(obj->sSightShift * GetDir32Sin(obj->sDDir))));
        y += static_cast<float>(static_cast<int16_t>(ClampedInt(obj->sSightShift * GetDir32Cos(obj->sDDir))));
    }
    // The party number is checked before it indexes the table, and a party without a fog map is
    // passed over.
    if (party >= 0 && party < kParties)
        if (CFogOfWarMap* fog = g_Parties[party].pFogOfWar)
            CFogOfWarMap::revealCircle(kFogHoldTime, fog, x, y, static_cast<float>(range), Attr(obj, 22, 1) != 0);
    return 1;
}

int32_t GetObjectScreenBox(const _OBJECT* obj, ObjectScreenBox& box)
{
    // Whole-number halves: a width of 33 gives 16 to each side, so the box is 32 wide.
    const int32_t w = Attr(obj, 17) / 2, h = Attr(obj, 18) / 2;
    const float x = static_cast<float>(obj->sOffsetX) + obj->fX;
    const float y = static_cast<float>(obj->sOffsetY) + obj->fY;
    // The lift raises the top and bottom edges alike, so it moves the box without changing its
    // size.
    const float lift = static_cast<float>(obj->sObjHeight) / kScreenLift;
    const ObjectScreenBox own{ClampedInt(x - static_cast<float>(w)), ClampedInt(y - static_cast<float>(h) - lift),
                              ClampedInt(x + static_cast<float>(w)), ClampedInt(y + static_cast<float>(h) - lift)};
    // One empty field is enough for the whole box to count as empty and be overwritten, so a
    // half-filled box is not widened.
    const bool empty = box.x1 == ObjectScreenBox::kEmpty || box.y1 == ObjectScreenBox::kEmpty ||
                       box.x2 == ObjectScreenBox::kEmpty || box.y2 == ObjectScreenBox::kEmpty;
    if (empty) {
        box = own;
        return 1;
    }
    box.x1 = std::min(box.x1, own.x1);
    box.y1 = std::min(box.y1, own.y1);
    box.x2 = std::max(box.x2, own.x2);
    box.y2 = std::max(box.y2, own.y2);
    return 1;
}

int32_t MarkObjectFootprint(const _OBJECT* obj, _mrb& grid, uint32_t value, int32_t margin)
{
    // A type with size 0 has no footprint and leaves the grid untouched, whatever the margin.
    const auto n = static_cast<int16_t>(Attr(obj, 11));
    if (n == 0)
        return 1;
    const int32_t h = n / 2;
    // Sixteen cell-position units make one grid cell. With sCellPosX = 168, size 3 and margin 1,
    // the centre is 10, the half size 1, and the square runs from 8 to 12.
    const int32_t cx = obj->sCellPosX / 16, cy = obj->sCellPosY / 16;
    int32_t x1 = cx - h - margin, y1 = cy - h - margin;
    const int32_t x2 = cx + h + margin, y2 = cy + h + margin;
    // A left edge of -1 would ask the raster for its whole clip rectangle: the square is cut to
    // the grid here instead.
    if (x2 < 0 || y2 < 0)
        return 1;
    // A centre at 1 with a half size of 2 gives -1 to 3, which becomes 0 to 3. Only the low edges
    // are cut here; the high ones go to the raster as they are.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    grid.rect_fill(x1, y1, x2, y2, value);
    return 1;
}

// The sector grids must let go of the object while it still has its old values and take it back
// with the new ones. The three conditions are read once at the start, so each reference released
// is also added again.
int32_t SetObjectGoid(_OBJECT* obj, int32_t goid, uint32_t owner, int32_t facing)
{
    const bool filed = (obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) != 0;
    const bool active = !(obj->lAttrs3 & ATTR3_INACTIVE);
    const bool grouped = obj->cmdGroupMembership.pCmdGroup != nullptr;
    CSectorGrid& objects = GetSectorGrid(SECTORS_OBJECTS);
    CSectorGrid& lastPos = GetSectorGrid(SECTORS_LASTPOS);
    if (filed) {
        if (active)
            objects.releaseObjectRef(obj);
        if (grouped)
            lastPos.releaseGroupRef(obj);
    }
    obj->goid = goid;
    // A dead object, or the value -1, gets no entry in the goid map.
    if (goid != -1 && !obj->bDead)
        gObjectUidMap.set(goid, obj);
    obj->pCmdOwner = owner;
    // The remainder of a negative number is negative in C++, so 360 is added and the remainder
    // taken again: -90 becomes 270, and 450 becomes 90.
    obj->cmdGroupMembership.sFormationDir = static_cast<int16_t>(((facing % 360) + 360) % 360);
    if (filed) {
        if (active)
            objects.addObjectRef(obj);
        if (grouped)
            lastPos.addGroupRef(obj);
    }
    return 1;
}

// Must run before a cancellation can work: without the count entry set at the end,
// SubUnitFromBuildListAndRefund returns 0 at once.
void InstallBuildListRefund()
{
    StateOpsServices& s = GetStateOpsServices();
    s.subUnitFromBuildList = SubUnitFromBuildList;
    // The network is looked up at the time of the refund; if it no longer exists, the price is not
    // credited anywhere.
    s.addNetworkResources = [](int16_t network, const CPrice& price) {
        if (CResNetwork* n = gResNetworks.get(network))
            n->addResources(price);
    };
    s.do_party_addSupplyBound = do_party_addSupplyBound;
    GetObjectWalkerServices().countInBuildList = [](_OBJECT* obj, int16_t row) { return CountInBuildList(obj, row); };
}

int32_t SubUnitFromBuildListAndRefund(_OBJECT* factory, int16_t row)
{
    if (!factory || factory->sResNetworkNr == -1)
        return 0;
    const auto& count = GetObjectWalkerServices().countInBuildList;
    if (!count || count(factory, row) <= 0)
        return 0;
    // Only a client asks: the host's own cancellation reaches the clients through the build
    // list's queued message, and a second, immediate one would take a second unit off theirs.
    if (ObjIsClient()) {
        // The request uses the host's number for the factory, as the local one may differ. The 1
        // returned means only that the request was sent; nothing is refunded locally.
        net_sendImm(NetMsg<NETMSG_SUBUNITFROMBUILDLIST>{.objNr = factory->sHostObjNr, .row = row});
        return 1;
    }
    StateOpsServices& s = GetStateOpsServices();
    if (s.subUnitFromBuildList)
        s.subUnitFromBuildList(row, 0, factory);
    if (s.addNetworkResources)
        s.addNetworkResources(factory->sResNetworkNr, GetTypeCost(row));
    // The supply to give back is the product of columns 29 and 27, passed as a negative amount: 2
    // and 3 lower the bound by 6.
    if (!(factory->lAttrs4 & ATTR4_NO_SUPPLY) && s.do_party_addSupplyBound)
        s.do_party_addSupplyBound(-(g_ItemDb.getInt(row, 29) * g_ItemDb.getInt(row, 27)), factory->sParty);
    // Comes after the refund, so that the update follows the changed stock.
    if (ObjIsHost())
        SendNwUpdate(factory->sResNetworkNr);
    return 1;
}

int32_t SendFullObject(_OBJECT* obj)
{
    // The creation goes first because the messages after it refer to this object by number.
    net_sendImm(NetMsg<NETMSG_ADDOBJECT>{
        .objNr = obj->sObjNr,
        .uid = obj->uid,
        .typeRow = obj->sGroup,
        .party = obj->sParty,
        .x = static_cast<int16_t>(ClampedInt(obj->fX)),
        .y = static_cast<int16_t>(ClampedInt(obj->fY)),
        .state = 1});
    if (obj->bSelectable) {
        // The selectable message carries no object number, so this one has to name the object just
        // before it. The blocks below repeat the pair for the same reason, since each may be the
        // first to run.
        net_sendImm(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
        net_sendImm(NetMsg<NETMSG_SETSELECTABLE>{.value = 1});
        // The message names its object before the direction, as its receiver reads it.
        net_sendImm(NetMsg<NETMSG_SETALLDIRECTIONS>{.objNr = obj->sObjNr, .direction = obj->sDDir});
    }
    if (Attr(obj, 115) == 1) {
        net_sendImm(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
        net_sendImm(NetMsg<NETMSG_INITBGOBJECT>{});
    }
    if (Attr(obj, 98) == 1) {
        net_sendImm(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
        net_sendImm(NetMsg<NETMSG_SETENERGY>{.energy = obj->usEnergy});
        net_sendImm(NetMsg<NETMSG_SETMAXENERGY>{.energy = obj->usMaxEnergy});
    }
    obj->lNetFlags |= NETFLAG_CREATION_SENT;
    // The count is raised before the test, so packages go after objects 10, 20 and so on. With 25
    // objects the last five are left to a later send.
    if (++s_fullObjectsSent % kSendBatch == 0)
        SendImmediatePackage();
    return 1;
}

// Without the reset, a load that ended at 7 would make the next one send its first package after
// only three objects.
void ResetFullObjectCount()
{
    s_fullObjectsSent = 0;
}

int32_t BlastHitObject(_OBJECT* obj, float damage, int32_t mode, int32_t x, int32_t y, float strength)
{
    const auto& kindFactor = GetObjectHooks().later.do_obj_getKindFactor;
    // Without a kind factor installed the damage stays as given; a damage of 50 with a factor of
    // 0.5 hits for 25.
    const int32_t hitDamage = ClampedInt(damage * (kindFactor ? kindFactor(obj) : 1.0f));
    const float ox = static_cast<float>(obj->sOffsetX) + obj->fX;
    const float oy = static_cast<float>(obj->sOffsetY) + obj->fY;
    // The trace works in cells of 16 pixels, so the point (168, 40) starts in cell (10, 2). Only a
    // result of 1 counts as clear; any other ends the blast before damage or push.
    if (mode == 1 && TraceTileLine(GetMapCellFlagGrid(), x / 16, y / 16, 20.0f, ClampedInt(ox) / 16, ClampedInt(oy) / 16, 20.0f,
                                   nullptr, nullptr, nullptr, nullptr, 1, 1) != 1)
        return 0;
    StateOpsServices& s = GetStateOpsServices();
    // With no hit routine installed the hit counts as not taken, and the push is skipped as well.
    const bool taken = s.do_obj_hit && s.do_obj_hit(obj, hitDamage, 1.0f);
    if (taken && s.do_obj_applyBlast) {
        float dx = ox - static_cast<float>(x), dy = oy - static_cast<float>(y);
        const float length = std::sqrt(dx * dx + dy * dy);
        // A blast exactly on the object has length 0, and dividing by it would give NaN; the
        // direction then stays (0, 0). Otherwise an offset of (30, 40) has length 50 and becomes
        // (0.6, 0.8).
        if (length > 0.0f) {
            dx /= length;
            dy /= length;
        }
        // The strength arrives in hundredths: 150 is passed on as 1.5.
        s.do_obj_applyBlast(obj, dx, dy, strength / 100.0f);
    }
    return 1;
}

float fSqrt(float value)
{
    return std::sqrt(value);
}

void InstallLineOfFire()
{
    // Sight height 20 above the ground at both ends, as the blast test traces.
    GetObjectHooks().types.traceTileLine = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool startMayBeSolid,
                                              bool endMayBeSolid) {
        TileTraceResult r;
        // Coordinates go through unscaled, so callers of the hook must give cells, not pixels.
        // TraceTileLine takes the end flag before the start flag, the reverse of the hook's own
        // order.
        r.code = TraceTileLine(GetMapCellFlagGrid(), x1, y1, 20.0f, x2, y2, 20.0f, &r.heightDiff, &r.zeroSum,
                               &r.lastSum, &r.highestSum, endMayBeSolid ? 1 : 0, startMayBeSolid ? 1 : 0);
        return r;
    };
}

// Sets the two entries of the object model only; the build-list refund has its own installer and
// is not covered by this call.
void InstallObjectStateOps()
{
    GetObjectHooks().types.isObjectVisibleToParty = IsObjectVisibleToParty;
    InstallLineOfFire();
}

} // namespace km
