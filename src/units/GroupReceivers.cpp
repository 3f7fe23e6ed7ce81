// The client's receivers of command groups, locks, all-direction and formation messages.

#include "units/GroupReceivers.h"

#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "objects/commands/CmdGroups.h"
#include "objects/combat/Damage.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/NetMsgIds.h"
#include "units/ReceiverSupport.h"

#include <cstdint>

namespace km {
namespace {

using receivers::Named;

// Locks name a player or party (at most 8), -1 for none, or the input lock's pseudo-party.
bool ValidLock(int16_t value)
{
    // Besides -1 to 8 only the one pseudo-party value passes; -2 and 9 are refused.
    return (value >= -1 && value <= 8) || value == INT16_MIN;
}

template <int16_t Id>
using Msg = NetMsg<Id>;

void OnAppendCmdGroup(const NetMsgContext&, const Msg<NETMSG_APPENDCMDGROUP>& m)
{
    // The leader is looked up only when the object itself is known, so a null target covers both
    // failures and one test is enough.
    _OBJECT* obj = Named(m.objNr);
    _OBJECT* target = obj ? Named(m.leader) : nullptr;
    // The host sends the command lists themselves; the client only joins the groups.
    if (target)
        AppendCmdGroup(obj, target, false, false, false);
}

void OnReleaseFromCmdGroup(const NetMsgContext&, const Msg<NETMSG_RELEASEFROMCMDGROUP>& m)
{
    if (_OBJECT* obj = Named(m.objNr))
        ReleaseFromCmdGroup(obj);
}

void OnLockObject(const NetMsgContext&, const Msg<NETMSG_LOCKOBJECT>& m)
{
    _OBJECT* obj = Named(m.objNr);
    if (!obj)
        return;
    // Tested before the store, so a refused value leaves the present lock as it was.
    if (!ValidLock(m.party)) {
        NetLogPrintf("NETMSG_LOCKOBJECT (102): player %d, message skipped\n", m.party);
        return;
    }
    obj->sLockParty = m.party;
}

void OnUnlockObject(const NetMsgContext&, const Msg<NETMSG_UNLOCKOBJECT>& m)
{
    _OBJECT* obj = Named(m.objNr);
    if (!obj)
        return;
    // The number alone could by now stand for a different object, so the unique id must match as
    // well; otherwise the lock stays. The cast makes both sides compare as unsigned values.
    if (obj->uid != static_cast<uint32_t>(m.uid)) {
        NetLogPrintf("NETMSG_UNLOCKOBJECT: uniqueid invalid...\n");
        return;
    }
    obj->sLockParty = -1;
}

// The received value is folded into 0 to 31. C++ keeps the sign in a remainder, hence the added 32
// and the second modulo: -3 becomes 29 and 35 becomes 3.
void OnSetAllDirections(const NetMsgContext&, const Msg<NETMSG_SETALLDIRECTIONS>& m)
{
    if (_OBJECT* obj = Named(m.objNr)) {
        // Directions are steps of 32.
        const int16_t direction = static_cast<int16_t>(((m.direction % 32) + 32) % 32);
        // Current and wanted directions get the same value, so neither pair has a turn left to
        // make.
        obj->sDDir = obj->sDDWanted = obj->sADir = obj->sADWanted = direction;
    }
}

void OnSetFormationPos(const NetMsgContext&, const Msg<NETMSG_SETFORMATIONPOS>& m)
{
    // The group is fetched or made on demand, so the position can be stored for an object that had
    // no group yet.
    if (_OBJECT* obj = Named(m.objNr))
        CCmdGroup::setLastPos(GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership), m.x, m.y);
}

void OnSetFormationData(const NetMsgContext&, const Msg<NETMSG_SETFORMATIONDATA>& m)
{
    if (_OBJECT* obj = Named(m.objNr)) {
        CCmdGroup* group = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
        CCmdGroup::setDirection(group, m.direction);
        // The formation value is written straight into the group, so this line needs one to exist.
        if (group)
            group->lFormation = m.formation;
    }
}

} // namespace

// The false in each call picks the network's client side. Each handler's message type must carry
// the same id it is registered for.
void InstallGroupReceivers()
{
    net_on<NETMSG_APPENDCMDGROUP>(false, OnAppendCmdGroup);
    net_on<NETMSG_RELEASEFROMCMDGROUP>(false, OnReleaseFromCmdGroup);
    net_on<NETMSG_LOCKOBJECT>(false, OnLockObject);
    net_on<NETMSG_UNLOCKOBJECT>(false, OnUnlockObject);
    net_on<NETMSG_SETALLDIRECTIONS>(false, OnSetAllDirections);
    net_on<NETMSG_SETFORMATIONPOS>(false, OnSetFormationPos);
    net_on<NETMSG_SETFORMATIONDATA>(false, OnSetFormationData);
}

} // namespace km
