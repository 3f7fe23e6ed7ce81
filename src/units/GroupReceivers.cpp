// The client's receivers of command groups, locks, all-direction and formation messages.

#include "units/GroupReceivers.h"

#include "kmgen_lib/ByteCodec.h"
#include "net/NetExecute.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "objects/CmdGroups.h"
#include "objects/Damage.h"
#include "objects/Object.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectType.h"
#include "services/NetMsgIds.h"
#include "units/ReceiverSupport.h"

#include <cstdint>

namespace km {
namespace {

namespace b = km::bytes;
using receivers::Named;

// Locks name a player or party (at most 8), -1 for none, or the input lock's pseudo-party.
bool ValidLock(int16_t value)
{
    return (value >= -1 && value <= 8) || value == INT16_MIN;
}

void OnAppendCmdGroup(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Named(msg + 2);
    _OBJECT* target = obj ? Named(msg + 4) : nullptr;
    // The host sends the command lists themselves; the client only joins the groups.
    if (target)
        AppendCmdGroup(obj, target, false, false, false);
}

void OnReleaseFromCmdGroup(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        ReleaseFromCmdGroup(obj);
}

void OnLockObject(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Named(msg + 2);
    const int16_t player = b::getI16(msg + 4);
    if (!obj)
        return;
    if (!ValidLock(player)) {
        NetLogPrintf("NETMSG_LOCKOBJECT (102): player %d, message skipped\n", player);
        return;
    }
    obj->sLockParty = player;
}

void OnUnlockObject(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Named(msg + 2);
    if (!obj)
        return;
    if (obj->uid != static_cast<uint32_t>(b::getI32(msg + 4))) {
        NetLogPrintf("NETMSG_UNLOCKOBJECT: uniqueid invalid...\n");
        return;
    }
    obj->sLockParty = -1;
}

void OnSetAllDirections(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2)) {
        // Directions are steps of 32.
        const int16_t direction = static_cast<int16_t>(((b::getI16(msg + 4) % 32) + 32) % 32);
        obj->sDDir = obj->sDDWanted = obj->sADir = obj->sADWanted = direction;
    }
}

void OnSetFormationPos(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        CCmdGroup::setLastPos(GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership), b::getI16(msg + 4),
                              b::getI16(msg + 6));
}

void OnSetFormationData(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2)) {
        CCmdGroup* group = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
        CCmdGroup::setDirection(group, b::getI16(msg + 4));
        if (group)
            group->lFormation = b::getI16(msg + 6);
    }
}

} // namespace

void InstallGroupReceivers()
{
    net_setHandler(false, NETMSG_APPENDCMDGROUP, OnAppendCmdGroup);
    net_setHandler(false, NETMSG_RELEASEFROMCMDGROUP, OnReleaseFromCmdGroup);
    net_setHandler(false, NETMSG_LOCKOBJECT, OnLockObject);
    net_setHandler(false, NETMSG_UNLOCKOBJECT, OnUnlockObject);
    net_setHandler(false, NETMSG_SETALLDIRECTIONS, OnSetAllDirections);
    net_setHandler(false, NETMSG_SETFORMATIONPOS, OnSetFormationPos);
    net_setHandler(false, NETMSG_SETFORMATIONDATA, OnSetFormationData);
}

} // namespace km
