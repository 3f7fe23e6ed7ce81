#include "units/WorldReceivers.h"

#include "kmgen_lib/ByteCodec.h"
#include "net/NetExecute.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "objects/Damage.h"
#include "objects/Object.h"
#include "objects/ObjectHooks.h"
#include "objects/ObjectOps.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectUtilities.h"
#include "objects/PlacedObjects.h"
#include "objects/StateSync.h"
#include "objects/ResNetwork.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"
#include "services/Price.h"
#include "units/BuildingConstruction.h"
#include "units/EffectAnimations.h"
#include "units/GhostBuilding.h"
#include "units/GroupReceivers.h"
#include "units/LevelReceivers.h"
#include "units/MapAndViewReceivers.h"
#include "units/MotionReceivers.h"
#include "units/ObjectMessageReceivers.h"
#include "units/OrderClicks.h"
#include "units/ReceiverSupport.h"
#include "units/SharedStateReceivers.h"
#include "units/Shots.h"

#include <cmath>
#include <cstdint>

namespace km {
namespace {

namespace b = km::bytes;
using receivers::Skip;
using receivers::Named;
using receivers::Current;

// The type whose objects exist only on the host.
constexpr int16_t kHostOnlyType = 74;
// The host's bits of lAttrs3 and lAttrs4 in their state messages; the client keeps its own.
constexpr uint32_t kAttrs3ClientBits = 0x7c3e9cdfu;
constexpr uint32_t kAttrs4ClientBits = 0x1df7ffffu;

bool ValidRow(int16_t row)
{
    return row > 0 && row < g_ItemDb.getRowCount();
}

// The current update object (net_process runs a state message only while there is one).

void OnDeleteAllObjects(const NetMsgContext&, const uint8_t*, int32_t)
{
    DeleteAllObjects();
    net_resetClientObjNrs();
    receivers::NoteEffectObject(nullptr);
}

void OnAddObject(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const uint8_t* body = msg + 2;
    const int16_t hostNr = b::getI16(body);
    const uint32_t uid = static_cast<uint32_t>(b::getI32(body + 2));
    const int16_t row = b::getI16(body + 6);
    const int16_t party = b::getI16(body + 8);
    if (row == kHostOnlyType)
        return;
    if (hostNr < 0 || hostNr >= kMaxHostObjects)
        return Skip(NETMSG_ADDOBJECT, "object number", hostNr);
    if (!ValidRow(row))
        return Skip(NETMSG_ADDOBJECT, "type row", row);
    if (party < 0 || party >= kParties)
        return Skip(NETMSG_ADDOBJECT, "party", party);
    if (uid == 0 || uid == 0xFFFFFFFFu)
        return Skip(NETMSG_ADDOBJECT, "uniqueid invalid", static_cast<int32_t>(uid));
    // A number still naming a live object would leave that one unreachable: the host frees before
    // it reuses, so such a message is not the host's.
    if (const int16_t mapped = gClientObjNrs[hostNr]; mapped >= 0) {
        const _OBJECT* old = MainObject(mapped);
        if (old && old->uid != 0xFFFFFFFFu && !old->bDeleteMark)
            return Skip(NETMSG_ADDOBJECT, "object number still in use", hostNr);
    }
    // The party's supply is the host's: its own message carries the value the new object left.
    const int16_t used = g_Parties[party].sSupplyUsed, bound = g_Parties[party].sSupplyReserved;
    const uint32_t pending = gPendingUid;
    gPendingUid = uid;
    _OBJECT* obj = CreateObject(party, row, static_cast<float>(b::getI16(body + 10)),
                                static_cast<float>(b::getI16(body + 12)), UseTypeRoutine, UseTypeRoutine, kFromType,
                                kFromType, kFromType, gObjectList, gObjectPool);
    gPendingUid = pending;
    g_Parties[party].sSupplyUsed = used;
    g_Parties[party].sSupplyReserved = bound;
    if (!obj)
        return Skip(NETMSG_ADDOBJECT, "no free object for", hostNr);
    obj->sHostObjNr = hostNr;
    obj->sState = b::getI16(body + 14);
    net_mapClientObject(hostNr, obj->sObjNr);
}

// The host's ghost building: its number, uid and point (the planned type is not read); it becomes
// the current update object, whose state messages follow.
void OnAddGhostBuilding(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const uint8_t* body = msg + 2;
    const int16_t hostNr = b::getI16(body);
    const uint32_t uid = static_cast<uint32_t>(b::getI32(body + 2));
    if (hostNr < 0 || hostNr >= kMaxHostObjects)
        return Skip(NETMSG_ADDGHOSTBUILDING, "object number", hostNr);
    if (uid == 0 || uid == 0xFFFFFFFFu)
        return Skip(NETMSG_ADDGHOSTBUILDING, "uniqueid invalid", static_cast<int32_t>(uid));
    if (const int16_t mapped = gClientObjNrs[hostNr]; mapped >= 0) {
        const _OBJECT* old = MainObject(mapped);
        if (old && old->uid != 0xFFFFFFFFu && !old->bDeleteMark)
            return Skip(NETMSG_ADDGHOSTBUILDING, "object number still in use", hostNr);
    }
    const uint32_t pending = gPendingUid;
    gPendingUid = uid;
    _OBJECT* ghost = CreateObject(0, GROUP_DUMMY_GHOSTBUILDING, static_cast<float>(b::getI16(body + 8)),
                                  static_cast<float>(b::getI16(body + 10)), UseTypeRoutine, DrawGhostBuilding,
                                  kFromType, kFromType, kFromType, gObjectList, gObjectPool);
    gPendingUid = pending;
    if (!ghost)
        return Skip(NETMSG_ADDGHOSTBUILDING, "no free object for", hostNr);
    ghost->sHostObjNr = hostNr;
    net_mapClientObject(hostNr, ghost->sObjNr);
    net_setUpdateHostObject(hostNr);
}

void OnDeleteObject(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t hostNr = b::getI16(msg + 2);
    const int16_t number = net_clientObject(hostNr);
    if (number < 0)
        return;
    FreeObject(number, gObjectList, gObjectPool);
    net_forgetClientObject(hostNr);
}

void OnObjectHit(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        obj->lLastHitTick = g_lGameTick;
}

void OnResetReloadTime(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (net_updateObject() < 0)
        return;
    if (_OBJECT* obj = Named(msg + 2))
        obj->lReloadTime = 0;
}

void OnNetworkUpdate(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    CPrice amounts;
    for (int i = 0; i < 4; ++i) {
        amounts.amounts[i] = b::getF32(msg + 4 + 4 * i);
        if (!std::isfinite(amounts.amounts[i]))
            return Skip(NETMSG_NW_UPDATE, "amount not finite in network", b::getI16(msg + 2));
    }
    gResNetworks.applyUpdate(b::getI16(msg + 2), amounts);
}

// The slots of NETMSG_SETOBJECTLONG; any other slot changes nothing.
enum ObjectLongSlot : uint8_t
{
    OBJLONG_COLOUR = 0,
    OBJLONG_PARTY = 1,
    OBJLONG_PARTY_AND_ORIGIN = 2,
    OBJLONG_OWNER = 3,
    OBJLONG_ACTION_MODE = 4,
    OBJLONG_SILO = 5,
    OBJLONG_SPEEDS = 6,
    OBJLONG_POSITION = 7,
    OBJLONG_DESTINATION = 8,
    OBJLONG_ACQUIRE = 9,
    OBJLONG_FREEZE_INTERACTION = 160,
};

int16_t LowHalf(int32_t value)
{
    return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xffffu);
}

int16_t HighHalf(int32_t value)
{
    return static_cast<int16_t>(static_cast<uint32_t>(value) >> 16);
}

void OnSetObjectLong(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const uint8_t slot = msg[4];
    const int32_t value = b::getI32(msg + 5);
    const int16_t number = net_clientObjectForSetLong(b::getI16(msg + 2), slot);
    _OBJECT* obj = number >= 0 ? MainObject(number) : nullptr;
    if (!obj)
        return;
    switch (slot) {
    case OBJLONG_COLOUR:
        obj->clrOverride = static_cast<uint32_t>(value);
        break;
    case OBJLONG_PARTY:
    case OBJLONG_PARTY_AND_ORIGIN:
        if (!IsValidParty(value))
            return Skip(NETMSG_SETOBJECTLONG, "party", value);
        do_obj_setParty(static_cast<int16_t>(value), obj, slot == OBJLONG_PARTY_AND_ORIGIN);
        break;
    case OBJLONG_OWNER: {
        if (value == -1)
            return do_obj_setOwnerLink(nullptr, obj);
        if (value < 0 || value >= kMaxHostObjects)
            return Skip(NETMSG_SETOBJECTLONG, "owner object number", value);
        const int16_t owner = net_clientObject(static_cast<int16_t>(value));
        if (owner >= 0)
            do_obj_setOwnerLink(MainObject(owner), obj);
        break;
    }
    case OBJLONG_ACTION_MODE:
        if (value < INT16_MIN || value > INT16_MAX)
            return Skip(NETMSG_SETOBJECTLONG, "action mode", value);
        do_obj_setActionMode(-1, obj, static_cast<int16_t>(value), 0);
        break;
    case OBJLONG_SILO:
        if (value < INT16_MIN || value > INT16_MAX)
            return Skip(NETMSG_SETOBJECTLONG, "silo state", value);
        do_obj_setSiloState(static_cast<int16_t>(value), obj);
        break;
    case OBJLONG_SPEEDS:
        obj->vDir[0] = static_cast<float>(LowHalf(value)) / 100.0f;
        obj->vDir[1] = static_cast<float>(HighHalf(value)) / 100.0f;
        break;
    case OBJLONG_POSITION:
        // A place off the map cannot be the host's.
        if (LowHalf(value) < 0 || HighHalf(value) < 0)
            return Skip(NETMSG_SETOBJECTLONG, "position off the map for object", obj->sObjNr);
        do_obj_setPosition(obj, LowHalf(value), HighHalf(value));
        break;
    case OBJLONG_DESTINATION:
        SetObjectDestination(obj, LowHalf(value), HighHalf(value), nullptr);
        break;
    case OBJLONG_ACQUIRE:
        do_obj_setAcquireValue(value, obj);
        break;
    case OBJLONG_FREEZE_INTERACTION:
        do_group_setFreezeInteraction(obj, value != 0);
        break;
    default:
        break;
    }
}

// The state messages: one field of the current update object each.
template <typename Apply> void State(int16_t id, Apply apply)
{
    net_setHandler(false, id, [apply](const NetMsgContext&, const uint8_t* msg, int32_t) {
        if (_OBJECT* obj = Current())
            apply(*obj, msg + 2);
    });
}

void InstallStateReceivers()
{
    State(NETMSG_SETDIRECTIONS, [](_OBJECT& o, const uint8_t* p) {
        // Both truncated toward zero, as the host packed them: -300 gives -1 and -44.
        const int16_t value = b::getI16(p);
        o.sDDir = static_cast<int16_t>(value / 256);
        o.sADir = static_cast<int16_t>(value % 256);
    });
    State(NETMSG_SETAIMDIRECTIONWANTED, [](_OBJECT& o, const uint8_t* p) { o.sADWanted = b::getI16(p); });
    State(NETMSG_SETOBJHEIGHTWANTED, [](_OBJECT& o, const uint8_t* p) { o.sObjHeightWanted = b::getI16(p); });
    State(NETMSG_SETSCNT, [](_OBJECT& o, const uint8_t* p) {
        const int16_t counter = b::getI16(p);
        if (counter < 1 || counter > 9)
            return Skip(NETMSG_SETSCNT, "counter", counter);
        o.sCnt[counter - 1] = b::getI16(p + 2);
    });
    State(NETMSG_SETSELECTABLE, [](_OBJECT& o, const uint8_t* p) { o.bSelectable = b::getI16(p); });
    State(NETMSG_SETENERGY, [](_OBJECT& o, const uint8_t* p) { o.usEnergy = b::getU16(p); });
    State(NETMSG_SETMAXENERGY, [](_OBJECT& o, const uint8_t* p) { o.usMaxEnergy = b::getU16(p); });
    State(NETMSG_SETATTRS3, [](_OBJECT& o, const uint8_t* p) {
        const bool site = (o.lAttrs3 & ATTR3_UNDER_CONSTRUCTION) != 0;
        o.lAttrs3 = static_cast<int32_t>((static_cast<uint32_t>(o.lAttrs3) & kAttrs3ClientBits) |
                                         static_cast<uint32_t>(b::getI32(p)));
        if (site && !(o.lAttrs3 & ATTR3_UNDER_CONSTRUCTION))
            ShowFinishedConstruction(&o);
    });
    State(NETMSG_SETOPERATINGMODE, [](_OBJECT& o, const uint8_t* p) { o.sOperatingMode = b::getI16(p); });
    State(NETMSG_SETCURRENTWEAPON, [](_OBJECT& o, const uint8_t* p) {
        const int16_t weapon = b::getI16(p);
        if (weapon != 0 && !ValidRow(weapon))
            return Skip(NETMSG_SETCURRENTWEAPON, "type row", weapon);
        o.sCurrentWeapon = weapon;
    });
    State(NETMSG_SETCHANGEAIMDIRSPEED, [](_OBJECT& o, const uint8_t* p) { o.sAimTurnTime = b::getI16(p); });
    State(NETMSG_SETCHANGEDRIVEDIRSPEED, [](_OBJECT& o, const uint8_t* p) { o.sDriveTurnTime = b::getI16(p); });
    State(NETMSG_SETAIMHEIGHTDIFFERENCE, [](_OBJECT& o, const uint8_t* p) {
        const float value = b::getF32(p);
        if (std::isfinite(value))
            o.fAimHeightDiff = value;
    });
    State(NETMSG_SETSIGHTRANGE, [](_OBJECT& o, const uint8_t* p) {
        const int16_t row = b::getI16(p);
        if (!ValidRow(row))
            return Skip(NETMSG_SETSIGHTRANGE, "type row", row);
        o.sOrigGroup = row;
        o.sSightRange = b::getI16(p + 2);
    });
    State(NETMSG_SETPROGRESSFACTOR, [](_OBJECT& o, const uint8_t* p) {
        const float value = b::getF32(p);
        if (std::isfinite(value))
            o.fProgress = value;
    });
    State(NETMSG_SETOBJHEIGHT, [](_OBJECT& o, const uint8_t* p) {
        o.sObjHeight = b::getI16(p);
        o.fHeight = static_cast<float>(o.sObjHeight);
    });
    State(NETMSG_SETATTRS4, [](_OBJECT& o, const uint8_t* p) {
        o.lAttrs4 = static_cast<int32_t>((static_cast<uint32_t>(o.lAttrs4) & kAttrs4ClientBits) |
                                         static_cast<uint32_t>(b::getI32(p)));
    });
    // A background object's tile group, slot and values come from its placement record.
    State(NETMSG_INITBGOBJECT, [](_OBJECT& o, const uint8_t*) { InitBgObjectFromOps(&o); });
}

} // namespace

void InstallWorldReceivers()
{
    // The execution follows the named object itself; the message has nothing else to do.
    net_setHandler(false, NETMSG_HOSTOBJUPDATE, [](const NetMsgContext&, const uint8_t*, int32_t) {});
    net_setHandler(false, NETMSG_DELETEALLOBJECTS, OnDeleteAllObjects);
    net_setHandler(false, NETMSG_ADDOBJECT, OnAddObject);
    net_setHandler(false, NETMSG_DELETEOBJECT, OnDeleteObject);
    net_setHandler(false, NETMSG_ADDGHOSTBUILDING, OnAddGhostBuilding);
    net_setHandler(false, NETMSG_ADDSHOTOBJECT,
                   [](const NetMsgContext&, const uint8_t* msg, int32_t size) { AddShotFromHost(msg + 2, size); });
    net_setHandler(false, NETMSG_OBJECTHIT, OnObjectHit);
    net_setHandler(false, NETMSG_RESETRELOADTIX, OnResetReloadTime);
    net_setHandler(false, NETMSG_NW_UPDATE, OnNetworkUpdate);
    net_setHandler(false, NETMSG_SETOBJECTLONG, OnSetObjectLong);
    InstallStateReceivers();
    InstallMotionReceivers();
    InstallSharedStateReceivers();
    InstallGroupReceivers();
    InstallObjectMessageReceivers();
    InstallMapAndViewReceivers();
    InstallEffectAnimationReceiver();
    InstallLevelReceivers();
    GetObjectHooks().later.forgetClientObject = net_forgetClientObject;
}

} // namespace km
