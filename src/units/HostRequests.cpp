// The host's receivers of the players' requests and the target requests that name their object.
#include "units/HostRequests.h"

#include "control/Selection.h"
#include "kmgen_lib/ByteCodec.h"
#include "net/NetExecute.h"
#include "net/NetMsgCatalogue.h"
#include "net/Session.h"
#include "net/NetShell.h"
#include "objects/Object.h"
#include "objects/ObjectStore.h"
#include "objects/StateSync.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "units/OrderClicks.h"
#include "units/WorkRequests.h"

#include <cstdio>

namespace km {

namespace {

namespace b = km::bytes;

constexpr int16_t COL_FACTORY = 101;

using HostRequest = void (*)(int16_t player, const uint8_t* payload, int32_t size);

// The object with that number while it is still the one the client saw.
_OBJECT* StillThere(int16_t number, int32_t uid)
{
    _OBJECT* obj = number >= 0 && number < kMainObjects ? MainObject(number) : nullptr;
    if (obj && static_cast<int32_t>(obj->uid) == uid && !obj->bDead && !obj->bDeleteMark && obj->sObjNr == number)
        return obj;
    return nullptr;
}

bool LongEnough(const char* name, const uint8_t* payload, int32_t size, int32_t needed)
{
    if (payload && size >= needed)
        return true;
    NetLogPrintf("[E] %s: %d bytes, %d needed, dropped\n", name, size, needed);
    return false;
}

// The object a target request names first (number, uid): still there and the player's to order.
_OBJECT* OrderedObject(const char* name, int16_t player, const uint8_t* payload)
{
    _OBJECT* obj = StillThere(b::getI16(payload), b::getI32(payload + 2));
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

// The requests whose first field names the player they act for: every one but the rally point.
bool NamesItsPlayer(int16_t id)
{
    return id == NETMSG_GROUPOBJECTS || id == NETMSG_SELECTOBJECT ||
           (id >= NETMSG_ITIF_NEWDESTINATION && id <= NETMSG_CLIENTPRESELECT && id != NETMSG_ITIF_NEWFACTORYDESTINATION);
}

void Register(int16_t id, HostRequest request)
{
    net_setHandler(true, id, [id, request](const NetMsgContext& context, const uint8_t* msg, int32_t size) {
        // A client acts in its own player's name only: one naming another player is dropped.
        if (NamesItsPlayer(id) && size >= 2 && b::getI16(msg + 2) != context.player) {
            const NetMsgInfo* info = NetMsgFind(id);
            char reason[160];
            std::snprintf(reason, sizeof reason, "%s names player %d, sent by player %d",
                          info && info->name ? info->name : "?", b::getI16(msg + 2), context.player);
            css_dropClient(context.from, reason);
            return;
        }
        request(context.player, msg + 2, size);
    });
}

} // namespace

void HostNewFactoryDestination(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_ITIF_NEWFACTORYDESTINATION";
    if (!LongEnough(kName, payload, size, 16))
        return;
    // A factory gone since the click skips the request quietly.
    _OBJECT* factory = StillThere(b::getI16(payload), b::getI32(payload + 2));
    if (!factory)
        return;
    if (!PlayerMayOrder(player, factory) || g_ItemDb.getInt(factory->sGroup, COL_FACTORY) == 0) {
        NetLogPrintf("[E] %s: player %d may not set the rally point of object %d, dropped\n", kName, player,
                     factory->sObjNr);
        return;
    }
    // A target that went meanwhile leaves the point alone.
    const int16_t targetNumber = b::getI16(payload + 10);
    _OBJECT* target = targetNumber == -1 ? nullptr : StillThere(targetNumber, b::getI32(payload + 12));
    SetObjectDestination(factory, b::getI16(payload + 6), b::getI16(payload + 8), target);
}

void HostSetPreferredTargetGroup(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_SETPREFERREDTARGETGROUP";
    if (!LongEnough(kName, payload, size, 8))
        return;
    _OBJECT* obj = OrderedObject(kName, player, payload);
    if (!obj)
        return;
    const int16_t row = b::getI16(payload + 6);
    if (row < 0 || row >= g_ItemDb.getRowCount()) {
        NetLogPrintf("[E] %s: type row %d, dropped\n", kName, row);
        return;
    }
    do_obj_setPreferredTargetGroup(obj, row, true);
}

void HostSetGroundTarget(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_SETGROUNDTARGET";
    if (!LongEnough(kName, payload, size, 12))
        return;
    if (_OBJECT* obj = OrderedObject(kName, player, payload))
        do_obj_setGroundTarget(b::getI16(payload + 8), obj, b::getI16(payload + 10), b::getI16(payload + 6), true);
}

void HostSetPreferredTarget(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_SETPREFERREDTARGET";
    if (!LongEnough(kName, payload, size, 12))
        return;
    _OBJECT* obj = OrderedObject(kName, player, payload);
    if (!obj)
        return;
    const int16_t targetNumber = b::getI16(payload + 6);
    _OBJECT* target = nullptr;
    if (targetNumber != -1 && !(target = StillThere(targetNumber, b::getI32(payload + 8)))) {
        NetLogPrintf("%s: uniqueid invalid...\n", kName);
        return;
    }
    do_obj_setPreferredTarget(obj, target, true);
}

void InstallHostRequests()
{
    Register(NETMSG_GROUPOBJECTS, HostGroupObjects);
    Register(NETMSG_SELECTOBJECT, HostSelectObject);
    Register(NETMSG_ITIF_NEWDESTINATION, HostNewDestination);
    Register(NETMSG_ITIF_NEWFACTORYDESTINATION, HostNewFactoryDestination);
    Register(NETMSG_ITIF_BUILDBUILDING, HostBuildBuilding);
    Register(NETMSG_ITIF_NEWFOUNTAINTOOCCUPY, HostNewFountainToOccupy);
    Register(NETMSG_ITIF_EXTRACTORTOSTATION, HostExtractorToStation);
    Register(NETMSG_ITIF_CONTINUEBUILDING, HostContinueBuilding);
    Register(NETMSG_ITIF_DECONSTRUCT, HostDeconstruct);
    Register(NETMSG_ITIF_REPAIRUNIT, HostRepairUnit);
    Register(NETMSG_ITIF_RECTSELECT, HostRectSelect);
    Register(NETMSG_ITIF_DESELECT, HostDeselect);
    Register(NETMSG_CLIENTPRESELECT, HostClientPreselect);
    Register(NETMSG_SETPREFERREDTARGETGROUP, HostSetPreferredTargetGroup);
    Register(NETMSG_SETGROUNDTARGET, HostSetGroundTarget);
    Register(NETMSG_SETPREFERREDTARGET, HostSetPreferredTarget);
}

} // namespace km
