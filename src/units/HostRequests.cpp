// The host's receivers of the players' requests and the target requests that name their object.
#include "units/HostRequests.h"

#include "control/GroupOrders.h"
#include "control/Selection.h"
#include "kmgen_lib/ByteCodec.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetMsgCatalogue.h"
#include "net/Session.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "kmgen_lib/NetServices.h"
#include "objects/tick/BuildingProcess.h"
#include "objects/commands/CmdExecute.h"
#include "objects/commands/CmdList.h"
#include "objects/combat/Damage.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/SquadActions.h"
#include "objects/ops/StateSync.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "units/OrderClicks.h"
#include "units/OrderMenu.h"
#include "units/WorkRequests.h"

#include <cstdio>

namespace km {

namespace {

namespace b = km::bytes;

// Carries out on the host what players ask for over the network. InstallHostRequests ties message
// ids to functions; a wrapper first drops any sender that names another player or an impossible
// object number, then passes on the payload without its id. The functions then check that the body
// is whole, that a named object still has the uid the client saw, and that the player may order
// it. Requests that name their object act on it directly, while orders for a selection start from
// the object Actor returns. A request refused at this later stage is ignored, mostly with a log
// line, and its sender stays connected.
constexpr int16_t COL_FACTORY = 101;

using HostRequest = void (*)(int16_t player, const uint8_t* payload, int32_t size);

// The object with that number while it is still the one the client saw.
_OBJECT* StillThere(int16_t number, int32_t uid)
{
    // The range test has to come before MainObject; it also turns -1, no object, into null. The
    // uid tells the object the client saw from a later one under the same number: a request for
    // object 12 with uid 700 finds nothing once object 12 carries uid 815. Dead objects and those
    // marked for deletion count as gone too, so callers need no such test of their own.
    _OBJECT* obj = number >= 0 && number < kMainObjects ? MainObject(number) : nullptr;
    if (obj && static_cast<int32_t>(obj->uid) == uid && !obj->bDead && !obj->bDeleteMark && obj->sObjNr == number)
        return obj;
    return nullptr;
}

// The object a target request names (number, uid): still there and the player's to order.
_OBJECT* OrderedObject(const char* name, int16_t player, int16_t number, int32_t uid)
{
    // The lookup comes first because PlayerMayOrder needs an object to judge. Both refusals are
    // logged here under the caller's message name, so a caller that gets null only has to return.
    _OBJECT* obj = StillThere(number, uid);
    if (!obj) {
        NetLogPrintf("%s: uniqueid invalid...\n", name);
        return nullptr;
    }
    if (!PlayerMayOrder(player, obj)) {
        NetLogPrintf("[E] %s: player %d may not order object %d, dropped\n", name, player, obj->sObjNr);
        return nullptr;
    }
    return obj;
}

// With noneAllowed, -1 passes as the mark for no target, while -2 and kMainObjects fail either
// way. Only the range is judged; whether a usable object has that number is left to the handlers.
bool ObjectNumber(int16_t number, bool noneAllowed)
{
    return (number >= 0 && number < kMainObjects) || (noneAllowed && number == -1);
}

// An id without a row, or a row without a name, shows as a question mark, so a reason can read "?
// names object -5, sent by player 2". A longer text is cut to fit the buffer.
void DropSender(const NetMsgContext& context, int16_t id, const char* what, int32_t value)
{
    const NetMsgInfo* info = NetMsgFind(id);
    char reason[160];
    std::snprintf(reason, sizeof reason, "%s %s %d, sent by player %d", info && info->name ? info->name : "?", what,
                  value, context.player);
    css_dropClient(context.from, reason);
}

// A client acts in its own player's name only, and names objects by numbers an object can have
// (checked before any lookup; a target may be -1 for none); anything else drops it. Which fields
// name a player or an object comes from the message's row.
template <int16_t Id>
bool KeepsToItself(const NetMsgContext& context, const uint8_t* msg)
{
    using M = NetMsg<Id>;
    const M m = M::read(msg + 2);
    // The requires tests are settled at compile time: a message without the field skips the check.
    // Renaming player, objNr, target or entries in a message's row therefore turns the check off
    // without a compile error. The comma expressions drop the sender first and then yield false,
    // which keeps the request from running.
    if constexpr (requires(const M& x) { x.player; })
        if (m.player != context.player)
            return DropSender(context, Id, "names player", m.player), false;
    if constexpr (requires(const M& x) { x.objNr; })
        if (!ObjectNumber(m.objNr, false))
            return DropSender(context, Id, "names object", m.objNr), false;
    if constexpr (requires(const M& x) { x.target; })
        if (!ObjectNumber(m.target, true))
            return DropSender(context, Id, "names object", m.target), false;
    // Each object of a list is held to the range, and the first bad number drops the sender, so
    // the request is never carried out for part of a list. Unlike a target, an entry may not be
    // -1.
    if constexpr (requires(const M& x) { x.entries; })
        for (size_t i = 0; i < m.entries.count(); ++i)
            if (const int16_t number = m.entries.record(i).objNr; !ObjectNumber(number, false))
                return DropSender(context, Id, "names object", number), false;
    return true;
}

// Instantiated for each message id, so that KeepsToItself knows at compile time which fields to
// test. The request function sees only messages that passed, with the pointer moved past the two
// bytes of the id. The player it gets comes from the connection's context, not from the payload.
template <int16_t Id>
void Register(HostRequest request)
{
    net_setHandler(true, Id, [request](const NetMsgContext& context, const uint8_t* msg, int32_t size) {
        if (KeepsToItself<Id>(context, msg))
            request(context.player, msg + 2, size);
    });
}

} // namespace

// Uses StillThere instead of OrderedObject because a factory that is gone is not worth a log line
// here, while a player without the right to it is.
void HostNewFactoryDestination(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_ITIF_NEWFACTORYDESTINATION";
    if (!net_bodyWhole(kName, NETMSG_ITIF_NEWFACTORYDESTINATION, payload, size))
        return;
    const auto m = NetMsg<NETMSG_ITIF_NEWFACTORYDESTINATION>::read(payload);
    // A factory gone since the click skips the request quietly.
    _OBJECT* factory = StillThere(m.objNr, m.uid);
    if (!factory)
        return;
    // A type row with 0 in the factory column has no rally point to set, so the right to order the
    // object is not enough.
    if (!PlayerMayOrder(player, factory) || g_ItemDb.getInt(factory->sGroup, COL_FACTORY) == 0) {
        NetLogPrintf("[E] %s: player %d may not set the rally point of object %d, dropped\n", kName, player,
                     factory->sObjNr);
        return;
    }
    // A target that went meanwhile leaves the point alone.
    _OBJECT* target = m.target == -1 ? nullptr : StillThere(m.target, m.targetUid);
    // The target is null both for a sent -1 and for one that is gone, and the point x, y is set in
    // either case. HostSetPreferredTarget differs: there a lost target refuses the whole request.
    SetObjectDestination(factory, m.x, m.y, target);
}

void HostSetPreferredTargetGroup(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_SETPREFERREDTARGETGROUP";
    if (!net_bodyWhole(kName, NETMSG_SETPREFERREDTARGETGROUP, payload, size))
        return;
    const auto m = NetMsg<NETMSG_SETPREFERREDTARGETGROUP>::read(payload);
    _OBJECT* obj = OrderedObject(kName, player, m.objNr, m.uid);
    if (!obj)
        return;
    // The row comes from the client and is later used as a type row, so it must lie within the
    // item data base. With 400 rows, 0 to 399 pass; -1 is refused like any other negative number.
    const int16_t row = m.row;
    if (row < 0 || row >= g_ItemDb.getRowCount()) {
        NetLogPrintf("[E] %s: type row %d, dropped\n", kName, row);
        return;
    }
    do_obj_setPreferredTargetGroup(obj, row, true);
}

void HostSetGroundTarget(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_SETGROUNDTARGET";
    if (!net_bodyWhole(kName, NETMSG_SETGROUNDTARGET, payload, size))
        return;
    const auto m = NetMsg<NETMSG_SETGROUNDTARGET>::read(payload);
    // The routine takes y first and x last, with the radius between them. Swapping them into the
    // usual order would still compile, since all are plain numbers, and would move the target
    // point.
    if (_OBJECT* obj = OrderedObject(kName, player, m.objNr, m.uid))
        do_obj_setGroundTarget(m.y, obj, m.radius, m.x, true);
}

void HostSetPreferredTarget(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_SETPREFERREDTARGET";
    if (!net_bodyWhole(kName, NETMSG_SETPREFERREDTARGET, payload, size))
        return;
    const auto m = NetMsg<NETMSG_SETPREFERREDTARGET>::read(payload);
    _OBJECT* obj = OrderedObject(kName, player, m.objNr, m.uid);
    if (!obj)
        return;
    _OBJECT* target = nullptr;
    // The lookup is assigned inside the condition and runs only for a target other than -1. So -1
    // goes on with a null target, while a named target that is gone ends the request and leaves
    // the object's present target unchanged.
    if (m.target != -1 && !(target = StillThere(m.target, m.targetUid))) {
        NetLogPrintf("%s: uniqueid invalid...\n", kName);
        return;
    }
    do_obj_setPreferredTarget(obj, target, true);
}

void HostDeconstructBuilding(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_DECONSTRUCTBUILDING";
    if (!net_bodyWhole(kName, NETMSG_DECONSTRUCTBUILDING, payload, size))
        return;
    const auto m = NetMsg<NETMSG_DECONSTRUCTBUILDING>::read(payload);
    // The object comes from the message itself and not from the player's selection, so this works
    // on a building that is not selected.
    if (_OBJECT* building = OrderedObject(kName, player, m.objNr, m.uid))
        do_obj_deconstruct(building);
}

// The party's sight of one of its own objects; a request for another party has dropped its sender.
void HostSetVisibleForParty(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_SETVISIBLEFORPARTY";
    if (!net_bodyWhole(kName, NETMSG_SETVISIBLEFORPARTY, payload, size))
        return;
    const auto m = NetMsg<NETMSG_SETVISIBLEFORPARTY>::read(payload);
    // The slot written is that of the sender's party from the player table, not the party in the
    // payload; the handler registered for this message has already compared the two. Any nonzero
    // value is stored as 1.
    if (_OBJECT* obj = OrderedObject(kName, player, m.objNr, m.uid))
        obj->bVisibleTo[gPlayers[player].sParty] = m.visible != 0 ? 1 : 0;
}

void HostSwitchAltMode(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_SWITCHALTERNATEMODE";
    if (!net_bodyWhole(kName, NETMSG_SWITCHALTMODE_REQUEST, payload, size))
        return;
    const auto m = NetMsg<NETMSG_SWITCHALTMODE_REQUEST>::read(payload);
    // The message carries the wanted mode, with any nonzero value meaning on.
    if (_OBJECT* obj = OrderedObject(kName, player, m.objNr, m.uid))
        SwitchAltMode(obj, m.on != 0);
}

// Damage of the object's whole maximum energy; the object is destroyed once none is left.
void HostSelfDestruct(int16_t player, const uint8_t* payload, int32_t size)
{
    // Refused under the same name as the switch into the alternate mode.
    constexpr const char* kName = "NETMSG_SWITCHALTERNATEMODE";
    if (!net_bodyWhole(kName, NETMSG_SELFDESTRUCT_REQUEST, payload, size))
        return;
    const auto m = NetMsg<NETMSG_SELFDESTRUCT_REQUEST>::read(payload);
    _OBJECT* obj = OrderedObject(kName, player, m.objNr, m.uid);
    if (!obj)
        return;
    // The damage has no attacking object, hence the null. do_dmg_apply may leave energy behind, so
    // destruction is checked only when usEnergy has really reached 0.
    do_dmg_apply(do_obj_getMaxEnergy(obj), nullptr, obj, 0.0f);
    if (obj->usEnergy == 0)
        do_obj_checkDestroyed(obj);
}

void HostSetGroundLine(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_SETGROUNDLINE";
    if (!net_bodyWhole(kName, NETMSG_SETGROUNDLINE, payload, size))
        return;
    const auto m = NetMsg<NETMSG_SETGROUNDLINE>::read(payload);
    // Same argument order as for the ground target: the second value goes in ahead of the object,
    // the first value last.
    if (_OBJECT* obj = OrderedObject(kName, player, m.objNr, m.uid))
        do_obj_setGroundLine(m.second, obj, m.third, m.first, true);
}

void HostUnlockObject(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_UNLOCKOBJECT";
    if (!net_bodyWhole(kName, NETMSG_UNLOCKOBJECT, payload, size))
        return;
    const auto m = NetMsg<NETMSG_UNLOCKOBJECT>::read(payload);
    _OBJECT* obj = OrderedObject(kName, player, m.objNr, m.uid);
    if (!obj)
        return;
    // A selection takes only objects unlocked or locked by the player; the same holds for freeing one.
    if (obj->sLockParty != -1 && obj->sLockParty != player) {
        NetLogPrintf("[E] %s: object %d is locked by player %d, not by player %d, dropped\n", kName, obj->sObjNr,
                     obj->sLockParty, player);
        return;
    }
    // -1 means unlocked. Despite its name, sLockParty is compared with a player number, so two
    // players of one party do not share a lock. The unlock is posted even if the object was
    // already free, and it carries the uid along with the number.
    obj->sLockParty = -1;
    net_post(NetMsg<NETMSG_UNLOCKOBJECT>{.objNr = obj->sObjNr, .uid = static_cast<int32_t>(obj->uid)});
}

namespace {

// The payload's player field has been checked against the sender when the request was
// registered; called directly it is checked here as well.
template <int16_t Id>
_OBJECT* Actor(const char* name, int16_t player, const uint8_t* payload, int32_t size)
{
    // The body must be whole before the player field is read from it. Callers read the payload
    // again for their other fields, which they may do only after this has returned an object or
    // after their own net_bodyWhole.
    if (!net_bodyWhole(name, Id, payload, size))
        return nullptr;
    if (const int16_t named = NetMsg<Id>::read(payload).player; named != player) {
        NetLogPrintf("[E] %s: player %d sent by player %d, dropped\n", name, named, player);
        return nullptr;
    }
    // The order's object is not in the payload: it is looked up from the player's selection on the
    // host. Null means there is nothing to order, and callers then add nothing.
    return HostRequestActor(player, name);
}

} // namespace

void HostNewDestinationLine(int16_t player, const uint8_t* payload, int32_t size)
{
    // Only the first object is passed on; the formation move is built for its whole command group
    // from the two points of the line.
    if (_OBJECT* first = Actor<NETMSG_ITIF_NEWDESTINATION_LINE>("NETMSG_ITIF_NEWDESTINATION_LINE", player, payload, size)) {
        const auto m = NetMsg<NETMSG_ITIF_NEWDESTINATION_LINE>::read(payload);
        CGroupOrders::addFormationMove(first, m.px, m.py, m.mx, m.my);
    }
}

void HostNewTarget(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_ITIF_NEWTARGET";
    if (!net_bodyWhole(kName, NETMSG_ITIF_NEWTARGET, payload, size))
        return;
    const auto m = NetMsg<NETMSG_ITIF_NEWTARGET>::read(payload);
    // The target is checked for its uid only, not with PlayerMayOrder, since an attack is usually
    // aimed at objects the player does not own. It is looked up before the selection, so a lost
    // target is logged even when nothing is selected.
    _OBJECT* target = StillThere(m.objNr, m.uid);
    if (!target) {
        NetLogPrintf("%s: uniqueid invalid...\n", kName);
        return;
    }
    if (_OBJECT* first = Actor<NETMSG_ITIF_NEWTARGET>(kName, player, payload, size))
        SetObjectAttackTarget(first, target, player);
}

void HostNewTargetCircle(int16_t player, const uint8_t* payload, int32_t size)
{
    // No single target is named, so there is no uid to check; the circle, type row and party are
    // handed to the order routine, which does the choosing.
    if (_OBJECT* first = Actor<NETMSG_ITIF_NEWTARGET_CIRCLE>("NETMSG_ITIF_NEWTARGET_CIRCLE", player, payload, size)) {
        const auto m = NetMsg<NETMSG_ITIF_NEWTARGET_CIRCLE>::read(payload);
        CGroupOrders::addNewTargets(first, m.x, m.y, m.radius, m.typeRow, m.party, m.flag != 0, m.orderFlags);
    }
}

void HostTransporterToUnits(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_ITIF_TRANSPORTERTOUNITS";
    if (!net_bodyWhole(kName, NETMSG_ITIF_TRANSPORTERTOUNITS, payload, size))
        return;
    // The message carries no uid: the units must at least still be there and the player's.
    const auto m = NetMsg<NETMSG_ITIF_TRANSPORTERTOUNITS>::read(payload);
    // Without a uid, an object that has since taken over the number cannot be told from the one
    // clicked. The test of sObjNr and the two flags shows only that something lives there now,
    // which is why the right to order it is checked as well.
    const int16_t number = m.objNr;
    _OBJECT* units = number >= 0 && number < kMainObjects ? MainObject(number) : nullptr;
    if (!units || units->sObjNr != number || units->bDead || units->bDeleteMark) {
        NetLogPrintf("[W] %s: object %d is gone, skipped\n", kName, number);
        return;
    }
    if (!PlayerMayOrder(player, units)) {
        NetLogPrintf("[E] %s: player %d may not order object %d, dropped\n", kName, player, number);
        return;
    }
    // The click's point comes second coordinate first.
    if (_OBJECT* transporter = Actor<NETMSG_ITIF_TRANSPORTERTOUNITS>(kName, player, payload, size))
        CGroupOrders::addBeamUnitsUp(m.x, units, transporter, m.y, m.orderFlags);
}

void HostTransporterUnloading(int16_t player, const uint8_t* payload, int32_t size)
{
    // The message has no fields to read beyond the player, which Actor has already checked.
    if (_OBJECT* transporter = Actor<NETMSG_ITIF_TRANSPORTERUNLOADING>("NETMSG_ITIF_TRANSPORTERUNLOADING", player, payload, size))
        CGroupOrders::addUnload(transporter);
}

void HostWaitForOthers(int16_t player, const uint8_t* payload, int32_t size)
{
    if (_OBJECT* first = Actor<NETMSG_WAITFOROTHERS>("(wait for others)", player, payload, size))
        CGroupOrders::addWaitForOthers(first);
}

void HostSquadStop(int16_t player, const uint8_t* payload, int32_t size)
{
    // The stop goes to the squad through the first object of the selection, with no loop over the
    // selected objects here.
    if (_OBJECT* first = Actor<NETMSG_SQUADSTOP>("NETMSG_SQUADSTOP", player, payload, size))
        do_squad_stop(first, false);
}

void HostSquadAction(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_SQUADACTION";
    if (!net_bodyWhole(kName, NETMSG_SQUADACTION, payload, size))
        return;
    const auto m = NetMsg<NETMSG_SQUADACTION>::read(payload);
    // Actions run from 1 to 4; 0 or 5 is logged and ignored before the selection is looked up.
    if (m.action < 1 || m.action > 4) {
        NetLogPrintf("[E] %s: action %d, dropped\n", kName, m.action);
        return;
    }
    if (_OBJECT* first = Actor<NETMSG_SQUADACTION>(kName, player, payload, size))
        do_squad_action(first, m.action, m.column);
}

// Must run before client requests can be served. Register covers messages whose checks follow from
// their fields; the two that name a party have handlers of their own, because KeepsToItself does
// not look at a party field.
void InstallHostRequests()
{
    Register<NETMSG_DECONSTRUCTBUILDING>(HostDeconstructBuilding);
    // A silo rocket only for the sender's own party.
    net_on<NETMSG_BUYSILOROCKET>(true, [](const NetMsgContext& context, const auto& m) {
        // The player number is tested before it indexes gPlayers; the order of the conditions
        // matters. Naming another party drops the client, as naming another player does elsewhere.
        const int16_t party = m.party;
        if (context.player < 0 || context.player >= kMaxPlayers || party != gPlayers[context.player].sParty)
            return DropSender(context, NETMSG_BUYSILOROCKET, "names party", party);
        do_party_buySiloRocket(party);
    });
    Register<NETMSG_GROUPOBJECTS>(HostGroupObjects);
    Register<NETMSG_SELECTOBJECT>(HostSelectObject);
    Register<NETMSG_ITIF_NEWDESTINATION>(HostNewDestination);
    Register<NETMSG_ITIF_NEWFACTORYDESTINATION>(HostNewFactoryDestination);
    Register<NETMSG_ITIF_BUILDBUILDING>(HostBuildBuilding);
    Register<NETMSG_ITIF_NEWFOUNTAINTOOCCUPY>(HostNewFountainToOccupy);
    Register<NETMSG_ITIF_EXTRACTORTOSTATION>(HostExtractorToStation);
    Register<NETMSG_ITIF_CONTINUEBUILDING>(HostContinueBuilding);
    Register<NETMSG_ITIF_DECONSTRUCT>(HostDeconstruct);
    Register<NETMSG_ITIF_ENTERTRANSPORTER>(HostEnterTransporter);
    Register<NETMSG_ITIF_ENTERHUB>(HostEnterHub);
    Register<NETMSG_ITIF_REPAIRUNIT>(HostRepairUnit);
    Register<NETMSG_ITIF_RECTSELECT>(HostRectSelect);
    Register<NETMSG_ITIF_DESELECT>(HostDeselect);
    Register<NETMSG_CLIENTPRESELECT>(HostClientPreselect);
    Register<NETMSG_SETPREFERREDTARGETGROUP>(HostSetPreferredTargetGroup);
    Register<NETMSG_SETGROUNDTARGET>(HostSetGroundTarget);
    Register<NETMSG_SETPREFERREDTARGET>(HostSetPreferredTarget);
    Register<NETMSG_SETGROUNDLINE>(HostSetGroundLine);
    Register<NETMSG_UNLOCKOBJECT>(HostUnlockObject);
    Register<NETMSG_ITIF_NEWDESTINATION_LINE>(HostNewDestinationLine);
    Register<NETMSG_ITIF_NEWTARGET>(HostNewTarget);
    Register<NETMSG_ITIF_NEWTARGET_CIRCLE>(HostNewTargetCircle);
    Register<NETMSG_ITIF_TRANSPORTERTOUNITS>(HostTransporterToUnits);
    Register<NETMSG_ITIF_TRANSPORTERUNLOADING>(HostTransporterUnloading);
    Register<NETMSG_WAITFOROTHERS>(HostWaitForOthers);
    Register<NETMSG_SQUADSTOP>(HostSquadStop);
    Register<NETMSG_SQUADACTION>(HostSquadAction);
    // The party's sight only for the sender's own party.
    net_setHandler(true, NETMSG_SETVISIBLEFORPARTY, [](const NetMsgContext& context, const uint8_t* msg, int32_t size) {
        const int16_t party = NetMsg<NETMSG_SETVISIBLEFORPARTY>::read(msg + 2).party;
        // The party is compared first, then KeepsToItself tests the remaining fields as Register
        // would. Both have to pass, since HostSetVisibleForParty does not look at the payload's
        // party again.
        if (context.player < 0 || context.player >= kMaxPlayers || party != gPlayers[context.player].sParty)
            return DropSender(context, NETMSG_SETVISIBLEFORPARTY, "names party", party);
        if (KeepsToItself<NETMSG_SETVISIBLEFORPARTY>(context, msg))
            HostSetVisibleForParty(context.player, msg + 2, size);
    });
    Register<NETMSG_SWITCHALTMODE_REQUEST>(HostSwitchAltMode);
    Register<NETMSG_SELFDESTRUCT_REQUEST>(HostSelfDestruct);
    // The order menu's requests.
    Register<NETMSG_ADDUNIT2BUILDLIST>(HostAddUnitToBuildList);
    Register<NETMSG_SUBUNITFROMBUILDLIST>(HostSubUnitFromBuildList);
    Register<NETMSG_BUYUPGRADE>(HostBuyUpgrade);
    Register<NETMSG_RELEASESQUAD>(HostReleaseSquad);
    Register<NETMSG_CLICKSPECIALACTION>(HostClickSpecialAction);
    Register<NETMSG_RELEASEALLUNITS>(HostReleaseAllUnits);
}

} // namespace km
