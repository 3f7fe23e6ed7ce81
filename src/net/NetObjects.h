// Objects on the wire: a client maps the host's object numbers to its own through gClientObjNrs and
// follows the current update object; the host checks the object a client's request names.
#pragma once
#include "services/NetMsgIds.h"

#include <cstdint>

constexpr int32_t kMaxHostObjects = 8192;
// The state messages that apply to the current update object.
constexpr int16_t kFirstStateMsg = 502;
constexpr int16_t kLastStateMsg = 531;

// Index: the host's object number; value: the client's own number of that object, -1 none.
extern int16_t gClientObjNrs[kMaxHostObjects];
// Every entry back to -1 (start-up, a loaded game).
void net_resetClientObjNrs();
// Maps a host number to a client object (the messages that create objects on a client); false for a
// number outside 0-8191.
bool net_mapClientObject(int16_t hostObjNr, int16_t clientObjNr);
// Called when a client object is freed: its host number no longer names anything.
void net_forgetClientObject(int16_t hostObjNr);

// Client: the object a message names, or -1 after the network log line "hostobjnr %d invalid...".
// Numbers outside 0-8191 are checked before any lookup.
int16_t net_clientObject(int16_t hostObjNr);
// The same with the line of NETMSG_SETOBJECTLONG, which names the slot it tried to set.
int16_t net_clientObjectForSetLong(int16_t hostObjNr, int16_t slot);

// The current update object: the host number named by the last NETMSG_HOSTOBJUPDATE (-1 none), kept
// across messages and packages, and the client object it maps to now (-1 none).
void net_setUpdateHostObject(int16_t hostObjNr);
int16_t net_updateHostObject();
int16_t net_updateObject();

// What the host's checks need of the object store.
class NetObjectStore
{
public:
    virtual ~NetObjectStore() = default;
    // An object is live when its record is in use with this uid and neither bDeleteMark nor bDead.
    virtual bool isLive(int16_t objNr, int32_t uid) const = 0;
    // The first object of the player's numbered object set whose handle is still valid; -1 none.
    virtual int16_t firstObjectOfPlayerSet(int16_t player) const = 0;
};
// Null: no object is live and no set holds one.
void net_setObjectStore(const NetObjectStore* store);

// Host: the object a request names by number and uid, when it may be acted on. Numbers outside
// 0-8191 are refused before the store is asked.
bool net_hostObjectValid(int16_t objNr, int32_t uid);
// Host: the object that acts for a player's order (the first of the player's set); -1 when the set
// holds no valid object or the player is outside 0-7.
int16_t net_hostActingObject(int16_t player);
