/*
 * Applies the host's world messages to the client's own objects. Object messages name a host
 * number, which gClientObjNrs maps to the client's number: the add handlers create an object and
 * enter the pair, later messages look it up, and the delete handlers remove it. State messages
 * carry no lookup of their own here; they write to the current update object, which must have been
 * chosen before they arrive. Numbers are checked before they index a table or are narrowed, so a
 * refused message leaves the object as it was. InstallWorldReceivers connects all this and calls
 * the installers of the neighbouring receiver groups.
 */
#include "units/WorldReceivers.h"

#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "objects/combat/Damage.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/PlacedObjects.h"
#include "objects/ops/StateSync.h"
#include "objects/ops/ResNetwork.h"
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

using receivers::Skip;
using receivers::Named;
using receivers::Current;

// The type whose objects exist only on the host.
constexpr int16_t kHostOnlyType = 74;
// The host's bits of lAttrs3 and lAttrs4 in their state messages; the client keeps its own.
constexpr uint32_t kAttrs3ClientBits = 0x7c3e9cdfu;
// A set bit here is kept from the client's value and a clear one is wiped before the message is
// OR-ed in. The clear bits of this mask are 0xe2080000, so the host can switch those on and off,
// while a client bit could be set by a message but not cleared.
constexpr uint32_t kAttrs4ClientBits = 0x1df7ffffu;

// Row 0 is refused as well as rows past the table, so a receiver for which 0 is a legal value has
// to let it through itself, as the current weapon's does.
bool ValidRow(int16_t row)
{
    return row > 0 && row < g_ItemDb.getRowCount();
}

// The current update object (net_process runs a state message only while there is one).

template <int16_t Id>
using Msg = NetMsg<Id>;

void OnDeleteAllObjects(const NetMsgContext&, const Msg<NETMSG_DELETEALLOBJECTS>&)
{
    // The number map and the remembered effect object still refer to the objects deleted here, so
    // both are reset in the same step; otherwise the next message could reach a freed record.
    DeleteAllObjects();
    net_resetClientObjNrs();
    receivers::NoteEffectObject(nullptr);
}

// Creates the client's copy of a host object. The checks run before anything is created or
// indexed, and the number pair is entered last, so a refused or failed creation leaves no mapping
// behind.
void OnAddObject(const NetMsgContext&, const Msg<NETMSG_ADDOBJECT>& m)
{
    const int16_t hostNr = m.objNr;
    const uint32_t uid = m.uid;
    const int16_t row = m.typeRow;
    const int16_t party = m.party;
    // Dropped without a log line, since such a message is legitimate; no mapping is made, so the
    // host's number stays unknown to the client.
    if (row == kHostOnlyType)
        return;
    if (hostNr < 0 || hostNr >= kMaxHostObjects)
        return Skip(NETMSG_ADDOBJECT, "object number", hostNr);
    if (!ValidRow(row))
        return Skip(NETMSG_ADDOBJECT, "type row", row);
    if (party < 0 || party >= kParties)
        return Skip(NETMSG_ADDOBJECT, "party", party);
    // 0xFFFFFFFF is also the uid that the check below reads as a record no longer in use, so an
    // object created with it would not count as live when its number came up again.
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
    // The host's uid is pending only for the duration of the CreateObject call. The earlier value
    // is put back before the result is tested, so a failed creation does not leave this uid for
    // the next object.
    const uint32_t pending = gPendingUid;
    gPendingUid = uid;
    _OBJECT* obj = CreateObject(party, row, static_cast<float>(m.x), static_cast<float>(m.y), UseTypeRoutine,
                                UseTypeRoutine, kFromType, kFromType, kFromType, gObjectList, gObjectPool);
    gPendingUid = pending;
    // Written back before the null test too, so the party's two supply values are the same whether
    // or not an object came out of the call.
    g_Parties[party].sSupplyUsed = used;
    g_Parties[party].sSupplyReserved = bound;
    if (!obj)
        return Skip(NETMSG_ADDOBJECT, "no free object for", hostNr);
    obj->sHostObjNr = hostNr;
    obj->sState = m.state;
    // The map leads from host number to client number, and sHostObjNr leads back; both have to be
    // set for the object to be found from either side.
    net_mapClientObject(hostNr, obj->sObjNr);
}

// The host's ghost building: its number, uid and point (the planned type is not read); it becomes
// the current update object, whose state messages follow.
void OnAddGhostBuilding(const NetMsgContext&, const Msg<NETMSG_ADDGHOSTBUILDING>& m)
{
    const int16_t hostNr = m.objNr;
    const uint32_t uid = m.uid;
    if (hostNr < 0 || hostNr >= kMaxHostObjects)
        return Skip(NETMSG_ADDGHOSTBUILDING, "object number", hostNr);
    if (uid == 0 || uid == 0xFFFFFFFFu)
        return Skip(NETMSG_ADDGHOSTBUILDING, "uniqueid invalid", static_cast<int32_t>(uid));
    // The same guard as for ordinary objects: a number may be taken over when its old record has
    // no valid uid or is marked for deletion, but not from a live object.
    if (const int16_t mapped = gClientObjNrs[hostNr]; mapped >= 0) {
        const _OBJECT* old = MainObject(mapped);
        if (old && old->uid != 0xFFFFFFFFu && !old->bDeleteMark)
            return Skip(NETMSG_ADDGHOSTBUILDING, "object number still in use", hostNr);
    }
    const uint32_t pending = gPendingUid;
    gPendingUid = uid;
    // The message's party is not used: the ghost is created under party 0, with DrawGhostBuilding
    // in place of its type's own drawing routine.
    _OBJECT* ghost = CreateObject(0, GROUP_DUMMY_GHOSTBUILDING, static_cast<float>(m.x), static_cast<float>(m.y),
                                  UseTypeRoutine, DrawGhostBuilding, kFromType, kFromType, kFromType, gObjectList,
                                  gObjectPool);
    gPendingUid = pending;
    if (!ghost)
        return Skip(NETMSG_ADDGHOSTBUILDING, "no free object for", hostNr);
    ghost->sHostObjNr = hostNr;
    net_mapClientObject(hostNr, ghost->sObjNr);
    net_setUpdateHostObject(hostNr);
}

// A number the client does not know is ignored without a log line. The mapping is dropped after
// the object is freed, which makes the host number available to a later add message.
void OnDeleteObject(const NetMsgContext&, const Msg<NETMSG_DELETEOBJECT>& m)
{
    const int16_t hostNr = m.objNr;
    const int16_t number = net_clientObject(hostNr);
    if (number < 0)
        return;
    FreeObject(number, gObjectList, gObjectPool);
    net_forgetClientObject(hostNr);
}

// The hit is stamped with the client's own game tick, so whatever compares lLastHitTick has to
// measure against the same clock.
void OnObjectHit(const NetMsgContext&, const Msg<NETMSG_OBJECTHIT>& m)
{
    if (_OBJECT* obj = Named(m.objNr))
        obj->lLastHitTick = g_lGameTick;
}

// The message names its object itself, yet it takes effect only while there is a current update
// object; the two need not be the same.
void OnResetReloadTime(const NetMsgContext&, const Msg<NETMSG_RESETRELOADTIX>& m)
{
    if (net_updateObject() < 0)
        return;
    if (_OBJECT* obj = Named(m.objNr))
        obj->lReloadTime = 0;
}

// Collects all four amounts before the network is touched. If the third is NaN or infinite, the
// first two are discarded with it and the network keeps its old amounts.
void OnNetworkUpdate(const NetMsgContext&, const Msg<NETMSG_NW_UPDATE>& m)
{
    CPrice amounts;
    const float received[4] = {m.amount0, m.amount1, m.amount2, m.amount3};
    for (int i = 0; i < 4; ++i) {
        amounts.amounts[i] = received[i];
        if (!std::isfinite(amounts.amounts[i]))
            return Skip(NETMSG_NW_UPDATE, "amount not finite in network", m.index);
    }
    gResNetworks.applyUpdate(m.index, amounts);
}

// The slots of NETMSG_SETOBJECTLONG; any other slot changes nothing.
enum ObjectLongSlot : uint8_t
{
    // These numbers arrive in the message's slot byte, so they must match what the host sends and
    // cannot be renumbered on one side alone.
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

// Two signed 16-bit numbers share one value. For 0x0064FFCE the low half is 0xFFCE, read as -50,
// and the high half is 0x0064, read as 100; a negative low half does not disturb the high one.
int16_t LowHalf(int32_t value)
{
    return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xffffu);
}

// Shifting the unsigned form brings in zeros, and the cast to 16 bits restores the sign:
// 0xFFCE0064 gives 0xFFCE, which is -50.
int16_t HighHalf(int32_t value)
{
    return static_cast<int16_t>(static_cast<uint32_t>(value) >> 16);
}

// Sets one property of the named object, chosen by the slot; how the 32-bit value is read depends
// on the slot. An object unknown to the client is passed over without a log line.
void OnSetObjectLong(const NetMsgContext&, const Msg<NETMSG_SETOBJECTLONG>& m)
{
    const uint8_t slot = m.slot;
    const int32_t value = m.value;
    const int16_t number = net_clientObjectForSetLong(m.objNr, slot);
    _OBJECT* obj = number >= 0 ? MainObject(number) : nullptr;
    if (!obj)
        return;
    switch (slot) {
    case OBJLONG_COLOUR:
        obj->clrOverride = static_cast<uint32_t>(value);
        break;
    case OBJLONG_PARTY:
    case OBJLONG_PARTY_AND_ORIGIN:
        // Tested at full width, before the cast to 16 bits: 65537 would otherwise be cut to 1 and
        // pass for a party.
        if (!IsValidParty(value))
            return Skip(NETMSG_SETOBJECTLONG, "party", value);
        do_obj_setParty(static_cast<int16_t>(value), obj, slot == OBJLONG_PARTY_AND_ORIGIN);
        break;
    case OBJLONG_OWNER: {
        // -1 removes the owner link and therefore has to be handled before the range check, which
        // refuses negative numbers.
        if (value == -1)
            return do_obj_setOwnerLink(nullptr, obj);
        if (value < 0 || value >= kMaxHostObjects)
            return Skip(NETMSG_SETOBJECTLONG, "owner object number", value);
        // The value is a host number and must be translated first. If the client has no such
        // object, the present owner link stays as it is.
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
        // Speeds travel as hundredths: halves of -50 and 100 become -0.5 and 1.0.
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
// Apply is a lambda without captures; the slot runs one of its own.
template <int16_t Id, typename Apply>
void State(Apply)
{
    net_on<Id>(false, [](const NetMsgContext&, const Msg<Id>& m) {
        if (_OBJECT* obj = Current())
            Apply{}(*obj, m);
    });
}

void InstallStateReceivers()
{
    State<NETMSG_SETDIRECTIONS>([](_OBJECT& o, const auto& m) {
        // Both truncated toward zero, as the host packed them: -300 gives -1 and -44.
        o.sDDir = static_cast<int16_t>(m.packed / 256);
        o.sADir = static_cast<int16_t>(m.packed % 256);
    });
    State<NETMSG_SETAIMDIRECTIONWANTED>([](_OBJECT& o, const auto& m) { o.sADWanted = m.direction; });
    State<NETMSG_SETOBJHEIGHTWANTED>([](_OBJECT& o, const auto& m) { o.sObjHeightWanted = m.height; });
    State<NETMSG_SETSCNT>([](_OBJECT& o, const auto& m) {
        // Counters are numbered from 1 in the message and from 0 in the array, so 1 goes to
        // sCnt[0] and 9 to sCnt[8].
        if (m.index < 1 || m.index > 9)
            return Skip(NETMSG_SETSCNT, "counter", m.index);
        o.sCnt[m.index - 1] = m.value;
    });
    State<NETMSG_SETSELECTABLE>([](_OBJECT& o, const auto& m) { o.bSelectable = m.value; });
    State<NETMSG_SETENERGY>([](_OBJECT& o, const auto& m) { o.usEnergy = m.energy; });
    State<NETMSG_SETMAXENERGY>([](_OBJECT& o, const auto& m) { o.usMaxEnergy = m.energy; });
    State<NETMSG_SETATTRS3>([](_OBJECT& o, const auto& m) {
        // Read before the bits are merged, because the finished building is shown only on the
        // change from set to clear; a repeated message with the bit still clear does not show it
        // again.
        const bool site = (o.lAttrs3 & ATTR3_UNDER_CONSTRUCTION) != 0;
        o.lAttrs3 = static_cast<int32_t>((static_cast<uint32_t>(o.lAttrs3) & kAttrs3ClientBits) |
                                         static_cast<uint32_t>(m.attrs3));
        if (site && !(o.lAttrs3 & ATTR3_UNDER_CONSTRUCTION))
            ShowFinishedConstruction(&o);
    });
    State<NETMSG_SETOPERATINGMODE>([](_OBJECT& o, const auto& m) { o.sOperatingMode = m.mode; });
    State<NETMSG_SETCURRENTWEAPON>([](_OBJECT& o, const auto& m) {
        // Row 0 is accepted here although ValidRow refuses it; other rows must exist in the item
        // table.
        if (m.row != 0 && !ValidRow(m.row))
            return Skip(NETMSG_SETCURRENTWEAPON, "type row", m.row);
        o.sCurrentWeapon = m.row;
    });
    State<NETMSG_SETCHANGEAIMDIRSPEED>([](_OBJECT& o, const auto& m) { o.sAimTurnTime = m.time; });
    State<NETMSG_SETCHANGEDRIVEDIRSPEED>([](_OBJECT& o, const auto& m) { o.sDriveTurnTime = m.time; });
    State<NETMSG_SETAIMHEIGHTDIFFERENCE>([](_OBJECT& o, const auto& m) {
        // A value that is not finite is dropped without a log line, and the object keeps its last
        // one.
        if (std::isfinite(m.difference))
            o.fAimHeightDiff = m.difference;
    });
    State<NETMSG_SETSIGHTRANGE>([](_OBJECT& o, const auto& m) {
        // One message sets both the type row and the range, so a bad row must stop both
        // assignments.
        if (!ValidRow(m.row))
            return Skip(NETMSG_SETSIGHTRANGE, "type row", m.row);
        o.sOrigGroup = m.row;
        o.sSightRange = m.range;
    });
    State<NETMSG_SETPROGRESSFACTOR>([](_OBJECT& o, const auto& m) {
        if (std::isfinite(m.progress))
            o.fProgress = m.progress;
    });
    State<NETMSG_SETOBJHEIGHT>([](_OBJECT& o, const auto& m) {
        o.sObjHeight = m.height;
        // The height is held twice, as an integer and as a float; both are set here so that they
        // agree.
        o.fHeight = static_cast<float>(o.sObjHeight);
    });
    State<NETMSG_SETATTRS4>([](_OBJECT& o, const auto& m) {
        o.lAttrs4 = static_cast<int32_t>((static_cast<uint32_t>(o.lAttrs4) & kAttrs4ClientBits) |
                                         static_cast<uint32_t>(m.attrs4));
    });
    // A background object's tile group, slot and values come from its placement record.
    State<NETMSG_INITBGOBJECT>([](_OBJECT& o, const auto&) { InitBgObjectFromOps(&o); });
}

} // namespace

void InstallWorldReceivers()
{
    // The execution follows the named object itself; the message has nothing else to do.
    net_on<NETMSG_HOSTOBJUPDATE>(false, [](const NetMsgContext&, const auto&) {});
    net_on<NETMSG_DELETEALLOBJECTS>(false, OnDeleteAllObjects);
    net_on<NETMSG_ADDOBJECT>(false, OnAddObject);
    net_on<NETMSG_DELETEOBJECT>(false, OnDeleteObject);
    net_on<NETMSG_ADDGHOSTBUILDING>(false, OnAddGhostBuilding);
    // Registered with the raw handler rather than a decoded layout: AddShotFromHost reads the
    // bytes itself, starting behind the two-byte message id.
    net_setHandler(false, NETMSG_ADDSHOTOBJECT,
                   [](const NetMsgContext&, const uint8_t* msg, int32_t size) { AddShotFromHost(msg + 2, size); });
    net_on<NETMSG_OBJECTHIT>(false, OnObjectHit);
    net_on<NETMSG_RESETRELOADTIX>(false, OnResetReloadTime);
    net_on<NETMSG_NW_UPDATE>(false, OnNetworkUpdate);
    net_on<NETMSG_SETOBJECTLONG>(false, OnSetObjectLong);
    InstallStateReceivers();
    InstallMotionReceivers();
    InstallSharedStateReceivers();
    InstallGroupReceivers();
    InstallObjectMessageReceivers();
    InstallMapAndViewReceivers();
    InstallEffectAnimationReceiver();
    InstallLevelReceivers();
    // Lets the object store drop the host number of an object that is freed by some way other than
    // a delete message.
    GetObjectHooks().later.forgetClientObject = net_forgetClientObject;
}

} // namespace km
