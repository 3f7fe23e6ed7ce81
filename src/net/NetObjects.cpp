/*
 * Translates the host's object numbers into a client's own and answers the host's checks on
 * objects named in requests. The client side shares one table, filled by the mapping calls, and
 * one remembered host number. The host side asks an installed store instead and answers false or
 * -1 until there is one.
 */
#include "net/NetObjects.h"

#include "net/NetShell.h"
#include "net/PlayerTable.h"

#include <algorithm>

int16_t gClientObjNrs[kMaxHostObjects];

namespace {

const NetObjectStore* g_store = nullptr;
int16_t g_updateHostObject = -1;

bool InRange(int16_t hostObjNr)
{
    return hostObjNr >= 0 && hostObjNr < kMaxHostObjects;
}

struct TableStart
{
    // Static storage starts as zeros, which would read as a mapping to client object 0, so the
    // table is filled with -1 during static initialisation.
    TableStart() { net_resetClientObjNrs(); }
} g_tableStart;

} // namespace

void net_resetClientObjNrs()
{
    std::fill(std::begin(gClientObjNrs), std::end(gClientObjNrs), int16_t{-1});
    g_updateHostObject = -1;
}

bool net_mapClientObject(int16_t hostObjNr, int16_t clientObjNr)
{
    if (!InRange(hostObjNr))
        return false;
    gClientObjNrs[hostObjNr] = clientObjNr;
    return true;
}

void net_forgetClientObject(int16_t hostObjNr)
{
    if (InRange(hostObjNr))
        gClientObjNrs[hostObjNr] = -1;
}

int16_t net_clientObject(int16_t hostObjNr)
{
    if (!InRange(hostObjNr) || gClientObjNrs[hostObjNr] == -1) {
        NetLogPrintf("hostobjnr %d invalid...\n", hostObjNr);
        return -1;
    }
    return gClientObjNrs[hostObjNr];
}

int16_t net_clientObjectForSetLong(int16_t hostObjNr, int16_t slot)
{
    if (!InRange(hostObjNr) || gClientObjNrs[hostObjNr] == -1) {
        NetLogPrintf("NETMSG_SETOBJLONG: hostobjnr %d invalid, trying to set %d ...\n", hostObjNr, slot);
        return -1;
    }
    return gClientObjNrs[hostObjNr];
}

void net_setUpdateHostObject(int16_t hostObjNr)
{
    // Kept without a range check; net_updateObject checks it at each lookup.
    g_updateHostObject = hostObjNr;
}

int16_t net_updateHostObject()
{
    return g_updateHostObject;
}

int16_t net_updateObject()
{
    // Looked up anew on each call, so a mapping made or forgotten since the update message counts
    // at once.
    return InRange(g_updateHostObject) ? gClientObjNrs[g_updateHostObject] : int16_t{-1};
}

void net_setObjectStore(const NetObjectStore* store)
{
    g_store = store;
}

bool net_hostObjectValid(int16_t objNr, int32_t uid)
{
    return InRange(objNr) && g_store && g_store->isLive(objNr, uid);
}

int16_t net_hostActingObject(int16_t player)
{
    if (player < 0 || player >= kMaxPlayers || !g_store)
        return -1;
    const int16_t first = g_store->firstObjectOfPlayerSet(player);
    // The store's answer is checked as well: 8192 comes back as -1.
    return InRange(first) ? first : int16_t{-1};
}
