// net_process: the walk over a package's messages with the host-side and client-side id sets.
#include "net/NetExecute.h"

#include "kmgen_lib/ByteCodec.h"
#include "net/Igv.h"
#include "net/Lobby.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "services/NetMsgTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

bool gHoldBack = false;
int32_t gNetLastExecutedTick = 0;
int32_t gNetClientLatency = 0;

namespace {

constexpr int kMaxId = 2001;

std::function<void(int32_t)> g_tickCompleted;

// The ids each side runs, as the message table declares them.
struct SideTable
{
    std::array<bool, kMaxId + 1> member{};
    std::array<NetMsgHandler, kMaxId + 1> handler{};
    std::array<uint8_t, kMaxId + 1> bindings{};

    explicit SideTable(bool hostSide)
    {
        for (const NetMsgInfo& info : NetMsgCatalogue()) {
            const bool both = info.side == NetMsgSide::Both;
            if (both || info.side == (hostSide ? NetMsgSide::Host : NetMsgSide::Client))
                member[static_cast<size_t>(info.id)] = true;
        }
    }
    bool has(int16_t id) const { return id >= 0 && id <= kMaxId && member[static_cast<size_t>(id)]; }
};

SideTable& HostTable()
{
    static SideTable table(true);
    return table;
}

SideTable& ClientTable()
{
    static SideTable table(false);
    return table;
}

const char* LogName(int16_t id)
{
    const NetMsgInfo* info = NetMsgFind(id);
    return info && info->name ? info->name : "(unnamed)";
}

// The host numbers an accepted player in a package of its own; anything else is not the host.
void OnSendPlayerId(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    const int16_t player = NetMsg<NETMSG_SENDPLAYERID>::read(msg + 2).player;
    if (!context.alone || player < 1 || player >= kMaxPlayers) {
        GameLogPrintf("[E] NETMSG_SENDPLAYERID: player %d%s, leaving the session\n", player,
                      context.alone ? " out of range" : " not in a package of its own");
        css_leaveSession();
        return;
    }
    sThisPlayer = player;
}

} // namespace

bool IsHostSideId(int16_t id)
{
    return HostTable().has(id);
}

bool IsClientSideId(int16_t id)
{
    return ClientTable().has(id);
}

bool net_setHandler(bool hostSide, int16_t id, NetMsgHandler handler)
{
    SideTable& table = hostSide ? HostTable() : ClientTable();
    if (!table.has(id))
        return false;
    table.handler[static_cast<size_t>(id)] = std::move(handler);
    uint8_t& bound = table.bindings[static_cast<size_t>(id)];
    bound = static_cast<uint8_t>(std::min(bound + 1, 255));
    return true;
}

int net_handlerBindings(bool hostSide, int16_t id)
{
    const SideTable& table = hostSide ? HostTable() : ClientTable();
    return table.has(id) ? table.bindings[static_cast<size_t>(id)] : 0;
}

void net_clearHandlers()
{
    for (SideTable* table : {&HostTable(), &ClientTable()}) {
        table->handler.fill(nullptr);
        table->bindings.fill(0);
    }
}

namespace {

int32_t DueTick(int32_t now)
{
    const float due = static_cast<float>(now) - static_cast<float>(gNetClientLatency) * NetSpeedFactor();
    return static_cast<int32_t>(std::trunc(due));
}

// Every message of the package has the size its row declares and the walk ends at the closing 31
// just before the package's end. Otherwise false, with the offending message's id, its declared
// size (negative for a negative count) and where it began.
struct Refusal
{
    int16_t id;
    int32_t size;
    int32_t at;
};
bool PackageWhole(const uint8_t* package, int32_t length, Refusal& refusal)
{
    int32_t at = 6;
    while (at + 2 <= length) {
        const uint8_t* msg = package + at;
        const int16_t id = km::bytes::getI16(msg);
        if (id == NETMSG_PACKAGEEND)
            return at + 2 == length || (refusal = {id, 0, at}, false);
        const int32_t size = net_getMsgSizeChecked(msg, static_cast<size_t>(length - at));
        if (size < 0 || at + 2 + size > length - 2) {
            refusal = {id, size, at};
            return false;
        }
        at += 2 + size;
    }
    refusal = {NETMSG_PACKAGEEND, 0, at};
    return false;
}

} // namespace

bool net_bodyWhole(const char* name, int16_t id, const uint8_t* body, int32_t size)
{
    const int32_t declared = net_declaredBodySize(id, body, size);
    if (body && declared == size)
        return true;
    const NetMsgInfo* info = NetMsgFind(id);
    NetLogPrintf("[E] %s: %d bytes, %d needed, dropped\n", name, size,
                 declared >= 0 ? declared : (info ? info->size : 0));
    return false;
}

void net_setTickCompletedHook(std::function<void(int32_t completedTick)> hook)
{
    g_tickCompleted = std::move(hook);
}

int32_t net_dueTick()
{
    return DueTick(NetGameTick());
}

int32_t net_packageLateness(const NetMsgContext& context)
{
    if (context.tick == 0)
        return 0;
    // A damaged package's tick may lie as far behind the clock as 32 bits reach.
    const int64_t late = int64_t{DueTick(NetGameTick())} - context.tick;
    return static_cast<int32_t>(std::clamp<int64_t>(late, INT32_MIN, INT32_MAX));
}

int net_process(const uint8_t* package, int32_t length, NetConnection from)
{
    // A message whose bytes are not its declared layout runs nothing of its package: its handler
    // would read past it or take the next message's bytes for its own.
    if (Refusal r{}; length < 8 || !PackageWhole(package, length, r)) {
        if (length < 8)
            r = {0, 0, 0};
        GameLogPrintf("[E] net_process: package of %d bytes refused: message %d at %d, declared %d bytes\n", length,
                      r.id, r.at, r.size);
        return 1;
    }
    int32_t tick = km::bytes::getI32(package + 2);
    if (!gHoldBack)
        tick = 0;
    const int32_t now = NetGameTick();
    if (tick != 0 && DueTick(now) < tick)
        return 0;
    const bool immediate = tick == 0;
    if (!immediate && tick != gNetLastExecutedTick && g_tickCompleted)
        g_tickCompleted(gNetLastExecutedTick);
    if (!immediate)
        gNetLastExecutedTick = tick;
    if (immediate)
        NetLogPrintf("\n[REC IMM.] @ ct:%d", now);
    else
        NetLogPrintf("\n[REC (%d)] @ ct:%d", tick, now);
    NetLogPrintf("\n");

    const bool host = css_isHost();
    SideTable& side = host ? HostTable() : ClientTable();
    int16_t sender = -1;
    if (host) {
        // Every message a client sends acts in the name of that connection's player.
        sender = static_cast<int16_t>(css_playerOfConnection(from));
        if (sender < 0) {
            css_dropClient(from, "a package from a connection without a player record");
            return 1;
        }
    }
    NetMsgContext context{from, sender, tick, length, length == 6 + 2 + net_getMsgSize(package + 6) + 2};
    int32_t at = 6;
    while (at + 2 <= length) {
        const uint8_t* msg = package + at;
        const int16_t id = km::bytes::getI16(msg);
        const int32_t size = net_getMsgSize(msg);
        NetLogPrintf("%s", immediate ? "ri   " : "r   ");
        net_logMsg(msg);
        if (id == NETMSG_PACKAGEEND)
            break;
        bool run = side.has(id);
        if (run && !host) {
            // The object update messages follow the host number named last, whatever package named it.
            if (id == NETMSG_HOSTOBJUPDATE)
                net_setUpdateHostObject(NetMsg<NETMSG_HOSTOBJUPDATE>::read(msg + 2).objNr);
            else if (id >= kFirstStateMsg && id <= kLastStateMsg && net_updateObject() < 0)
                run = false;
        }
        if (run) {
            const NetMsgHandler& handler = side.handler[static_cast<size_t>(id)];
            if (handler) {
                handler(context, msg, size);
                // A handler may end the session or drop the sender; the rest of the package then
                // has no receiver.
                if (!css_isInSession() || (host && css_playerOfConnection(from) != sender))
                    break;
            } else {
                NetLogPrintf("%s (%d) skipped: not handled here yet\n", LogName(id), id);
            }
        }
        at += 2 + size;
    }
    return 1;
}

void net_installExecution()
{
    net_setPackageProcessor(net_process);
    net_setHandler(false, NETMSG_SENDPLAYERID, OnSendPlayerId);
    net_installLobby();
    net_installIgv();
}
