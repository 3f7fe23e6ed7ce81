// The host's work requests: each checks its message and names, then appends the same order
// sequence a click in single player appends.
#include "units/WorkRequests.h"

#include "control/GroupOrders.h"
#include "control/Selection.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetShell.h"
#include "objects/commands/CmdList.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectStore.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "units/OrderClicks.h"

namespace km {

namespace {

// The message is its declared layout and its player field is the sender's.
template <int16_t Id>
bool Checked(const char* name, int16_t player, const uint8_t* payload, int32_t size)
{
    if (!net_bodyWhole(name, Id, payload, size))
        return false;
    if (const int16_t named = NetMsg<Id>::read(payload).player; named != player) {
        NetLogPrintf("[E] %s: player %d sent by player %d, dropped\n", name, named, player);
        return false;
    }
    return true;
}

// The named object while it is still the one the client saw; null otherwise (with the request's
// line when it has one).
_OBJECT* Named(int16_t number, uint32_t uid, const char* invalidLine)
{
    _OBJECT* obj = number >= 0 && number < kMainObjects ? MainObject(number) : nullptr;
    if (obj && obj->uid == uid && !obj->bDead && !obj->bDeleteMark)
        return obj;
    if (invalidLine)
        NetLogPrintf("%s", invalidLine);
    return nullptr;
}

// 211-215: player, order flags, object number, uid. A container to enter (`own`) must be one the
// player may order: another party's transporter or hub takes no one on a client's word.
template <int16_t Id, class Order>
void TargetRequest(const char* name, const char* invalidLine, int16_t player, const uint8_t* payload, int32_t size,
                   Order order, bool own = false)
{
    if (!Checked<Id>(name, player, payload, size))
        return;
    const auto m = NetMsg<Id>::read(payload);
    _OBJECT* target = Named(m.objNr, static_cast<uint32_t>(m.uid), invalidLine);
    if (!target)
        return;
    if (own && !PlayerMayOrder(player, target)) {
        NetLogPrintf("[E] %s: player %d may not order object %d, dropped\n", name, player, target->sObjNr);
        return;
    }
    if (_OBJECT* first = HostRequestActor(player, name))
        order(first, target, m.orderFlags);
}

} // namespace

void HostBuildBuilding(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_ITIF_BUILDBUILDING";
    if (!Checked<NETMSG_ITIF_BUILDBUILDING>(kName, player, payload, size))
        return;
    const auto m = NetMsg<NETMSG_ITIF_BUILDBUILDING>::read(payload);
    if (m.typeRow <= 0 || m.typeRow >= g_ItemDb.getRowCount()) {
        NetLogPrintf("[E] %s: type row %d, dropped\n", kName, m.typeRow);
        return;
    }
    if (_OBJECT* first = HostRequestActor(player, kName))
        CGroupOrders::addBuildBuilding(first, m.orderFlags, m.typeRow, m.x, m.y, false);
}

void HostNewFountainToOccupy(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_ITIF_NEWFOUNTAINTOOCCUPY";
    if (!Checked<NETMSG_ITIF_NEWFOUNTAINTOOCCUPY>(kName, player, payload, size))
        return;
    // The message carries no uid; the resource must at least still be there, or the harvesters
    // would be sent to a freed record.
    const auto m = NetMsg<NETMSG_ITIF_NEWFOUNTAINTOOCCUPY>::read(payload);
    const int16_t number = m.objNr;
    _OBJECT* resource = number >= 0 && number < kMainObjects ? MainObject(number) : nullptr;
    if (!resource || resource->bDead || resource->bDeleteMark) {
        NetLogPrintf("[W] %s: object %d is gone, skipped\n", kName, number);
        return;
    }
    if (_OBJECT* first = HostRequestActor(player, kName))
        CGroupOrders::addHarvest(first, resource, m.orderFlags);
}

void HostExtractorToStation(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_ITIF_EXTRACTORTOSTATION";
    if (!Checked<NETMSG_ITIF_EXTRACTORTOSTATION>(kName, player, payload, size))
        return;
    // A station that is gone skips the request without a line.
    const auto m = NetMsg<NETMSG_ITIF_EXTRACTORTOSTATION>::read(payload);
    _OBJECT* station = Named(m.objNr, static_cast<uint32_t>(m.uid), nullptr);
    if (!station)
        return;
    if (_OBJECT* first = HostRequestActor(player, kName))
        CGroupOrders::addExtractorToStation(first, station, m.orderFlags);
}

void HostContinueBuilding(int16_t player, const uint8_t* payload, int32_t size)
{
    TargetRequest<NETMSG_ITIF_CONTINUEBUILDING>(
        "NETMSG_ITIF_CONTINUEBUILDING", "NETMSG_ITIF_NEWTARGET: uniqueid invalid...\n", player, payload, size,
        [](_OBJECT* first, _OBJECT* target, int32_t flags) {
            CGroupOrders::addContinueBuilding(first, target, flags);
        });
}

void HostDeconstruct(int16_t player, const uint8_t* payload, int32_t size)
{
    TargetRequest<NETMSG_ITIF_DECONSTRUCT>("NETMSG_ITIF_DECONSTRUCT",
                                           "NETMSG_ITIF_DECONSTRUCT: uniqueid invalid...\n", player, payload,
                                           size, [](_OBJECT* first, _OBJECT* target, int32_t flags) {
                                               CGroupOrders::addDeconstruct(first, target, flags);
                                           });
}

void HostEnterTransporter(int16_t player, const uint8_t* payload, int32_t size)
{
    TargetRequest<NETMSG_ITIF_ENTERTRANSPORTER>(
        "NETMSG_ITIF_ENTERTRANSPORTER", "NETMSG_ITIF_ENTERTRANSPORTER: uniqueid invalid...\n", player,
        payload, size,
        [](_OBJECT* first, _OBJECT* target, int32_t flags) {
            CGroupOrders::addEnterTransporter(first, target, flags);
        },
        true);
}

void HostEnterHub(int16_t player, const uint8_t* payload, int32_t size)
{
    TargetRequest<NETMSG_ITIF_ENTERHUB>(
        "NETMSG_ITIF_ENTERHUB", "NETMSG_ITIF_ENTERHUB: uniqueid invalid...\n", player, payload, size,
        [](_OBJECT* first, _OBJECT* target, int32_t flags) {
            CGroupOrders::addEnterHub(first, target, flags);
        },
        true);
}

void HostRepairUnit(int16_t player, const uint8_t* payload, int32_t size)
{
    TargetRequest<NETMSG_ITIF_REPAIRUNIT>("NETMSG_ITIF_REPAIRUNIT",
                                          "NETMSG_ITIF_REPAIRUNIT: uniqueid invalid...\n", player, payload,
                                          size, [](_OBJECT* first, _OBJECT* target, int32_t flags) {
                                              CGroupOrders::addRepairUnit(first, target, flags);
                                          });
}

} // namespace km
