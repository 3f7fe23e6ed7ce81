// The receive side: received bytes are checked and cut into packages, which wait sorted by tick
// until they are executed.
#include "kmgen_lib/ByteCodec.h"
#include "net/Multiplayer.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetShell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct WaitingPackage
{
    int32_t tick;
    NetConnection from;
    int32_t offset; // into g_bytes
    int32_t length;
};

// Waiting packages in execution order; the entries before g_head have run and are compacted away.
std::vector<uint8_t> g_bytes;
std::vector<WaitingPackage> g_waiting;
size_t g_head = 0;
int32_t g_used = 0; // bytes of the packages from g_head on

std::unordered_map<NetConnection, std::vector<uint8_t>> g_tails;
NetPackageProcessor g_processor;
bool g_processing = false;
bool g_clearPending = false; // a package that ran asked to empty the buffer

enum class Check
{
    Complete,
    Incomplete,
    Invalid,
};

struct CheckResult
{
    Check status;
    int32_t length = 0;
    char reason[96] = {};
};

CheckResult Invalid(const char* fmt, int value = 0)
{
    CheckResult r{Check::Invalid};
    std::snprintf(r.reason, sizeof r.reason, fmt, value);
    return r;
}

// Looks at the package that starts at p: whole and sound, not all there yet, or against the rules.
// Every rule that the bytes already present can break is checked, so a broken stream is found as
// early as possible.
CheckResult CheckPackage(const uint8_t* p, size_t available)
{
    if (available >= 1 && p[0] != static_cast<uint8_t>(NETMSG_PACKAGEBEGIN))
        return Invalid("package does not begin with message 30");
    if (available < 2)
        return {Check::Incomplete};
    if (km::bytes::getI16(p) != NETMSG_PACKAGEBEGIN)
        return Invalid("package does not begin with message 30");
    size_t at = 6;
    for (;;) {
        if (at + 2 > static_cast<size_t>(kPackageBufferSize))
            return Invalid("package longer than %d bytes", kPackageBufferSize);
        if (at + 2 > available)
            return {Check::Incomplete};
        const int16_t id = km::bytes::getI16(p + at);
        if (id == NETMSG_PACKAGEEND) {
            if (available < 6)
                return {Check::Incomplete};
            CheckResult r{Check::Complete};
            r.length = static_cast<int32_t>(at + 2);
            return r;
        }
        if (id == NETMSG_PACKAGEBEGIN)
            return Invalid("second message 30 inside a package");
        const int32_t size = net_getMsgSizeChecked(p + at, available - at);
        if (size == kMsgSizeNegative)
            return Invalid("message %d has a negative length", id);
        if (size < 0) {
            const NetMsgInfo* info = NetMsgFind(id);
            const size_t lengthEnd = at + 2 + static_cast<size_t>(info ? info->lengthOffset : 0) + 2;
            if (lengthEnd > static_cast<size_t>(kPackageBufferSize))
                return Invalid("package longer than %d bytes", kPackageBufferSize);
            return {Check::Incomplete};
        }
        // The message and the closing 31 must fit the package.
        if (6 + 2 + static_cast<size_t>(size) + 2 > static_cast<size_t>(kPackageBufferSize))
            return Invalid("message %d reaches past the package end", id);
        if (at + 2 + static_cast<size_t>(size) + 2 > static_cast<size_t>(kPackageBufferSize))
            return Invalid("package longer than %d bytes", kPackageBufferSize);
        at += 2 + static_cast<size_t>(size);
    }
}

void Compact()
{
    if (g_head == 0)
        return;
    if (g_head >= g_waiting.size()) {
        g_waiting.clear();
        g_bytes.clear();
        g_head = 0;
        g_used = 0;
        return;
    }
    const int32_t shift = g_waiting[g_head].offset;
    g_bytes.erase(g_bytes.begin(), g_bytes.begin() + shift);
    g_waiting.erase(g_waiting.begin(), g_waiting.begin() + static_cast<std::ptrdiff_t>(g_head));
    for (WaitingPackage& w : g_waiting)
        w.offset -= shift;
    g_head = 0;
}

// Inserts behind every waiting package whose tick is not greater: ties keep their arrival order.
bool Insert(const uint8_t* package, int32_t length, NetConnection from)
{
    if (g_used + length > kReceiveBufferCapacity)
        return false;
    if (g_bytes.capacity() == 0) {
        g_bytes.reserve(static_cast<size_t>(kReceiveBufferCapacity));
        g_waiting.reserve(4096);
    }
    if (g_bytes.size() + static_cast<size_t>(length) > static_cast<size_t>(kReceiveBufferCapacity)) {
        // The running package's bytes must not move.
        if (g_processing)
            return false;
        Compact();
    }
    const int32_t tick = km::bytes::getI32(package + 2);
    size_t index = g_waiting.size();
    while (index > g_head && g_waiting[index - 1].tick > tick)
        --index;
    const int32_t offset =
        index < g_waiting.size() ? g_waiting[index].offset : static_cast<int32_t>(g_bytes.size());
    g_bytes.insert(g_bytes.begin() + offset, package, package + length);
    for (size_t i = index; i < g_waiting.size(); ++i)
        g_waiting[i].offset += length;
    g_waiting.insert(g_waiting.begin() + static_cast<std::ptrdiff_t>(index),
                     WaitingPackage{tick, from, offset, length});
    g_used += length;
    return true;
}

bool Refuse(NetConnection from, const char* reason)
{
    GameLogPrintf("[E] connection %d dropped: %s\n", from, reason);
    g_tails.erase(from);
    return false;
}

// Takes whole packages from the front of the bytes; returns the count of bytes used, -1 after a
// refusal. Every whole package is checked before any enters the buffer, so a refused chunk leaves
// the buffer as it was.
int64_t TakePackages(const uint8_t* data, size_t length, NetConnection from)
{
    size_t at = 0;
    int64_t total = 0;
    while (at < length) {
        const CheckResult r = CheckPackage(data + at, length - at);
        if (r.status == Check::Incomplete)
            break;
        if (r.status == Check::Invalid) {
            Refuse(from, r.reason);
            return -1;
        }
        at += static_cast<size_t>(r.length);
        total += r.length;
    }
    if (g_used + total > kReceiveBufferCapacity) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "receive buffer full (%d bytes)", kReceiveBufferCapacity);
        Refuse(from, reason);
        return -1;
    }
    size_t taken = 0;
    while (taken < at) {
        const int32_t n = net_findPackageEnd(static_cast<int32_t>(at - taken), data + taken);
        if (n <= 0 || !Insert(data + taken, n, from)) {
            Refuse(from, "receive buffer busy");
            return -1;
        }
        taken += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(at);
}

} // namespace

void net_setPackageProcessor(NetPackageProcessor processor)
{
    g_processor = std::move(processor);
}

bool net_addReceived(int32_t length, const uint8_t* data, NetConnection from)
{
    if (length <= 0 || !data)
        return true;
    auto tail = g_tails.find(from);
    if (tail == g_tails.end() || tail->second.empty()) {
        const int64_t used = TakePackages(data, static_cast<size_t>(length), from);
        if (used < 0)
            return false;
        if (used < length) {
            std::vector<uint8_t>& rest = g_tails[from];
            rest.assign(data + used, data + length);
        }
        return true;
    }
    std::vector<uint8_t>& rest = tail->second;
    rest.insert(rest.end(), data, data + length);
    const int64_t used = TakePackages(rest.data(), rest.size(), from);
    if (used < 0)
        return false;
    rest.erase(rest.begin(), rest.begin() + used);
    return true;
}

int net_processIncoming(bool one)
{
    // A package that runs must not see the buffer move under it.
    if (g_processing || !g_processor)
        return 0;
    g_processing = true;
    int result = 0;
    while (g_head < g_waiting.size()) {
        const WaitingPackage w = g_waiting[g_head];
        if (g_processor(g_bytes.data() + w.offset, w.length, w.from) == 0)
            break;
        ++g_head;
        g_used -= w.length;
        if (g_clearPending)
            break;
        if (one) {
            result = 1;
            break;
        }
    }
    g_processing = false;
    if (g_clearPending) {
        g_clearPending = false;
        net_clearReceived();
    } else if (g_head >= g_waiting.size() || g_head > 64) {
        Compact();
    }
    return result;
}

void net_forgetConnection(NetConnection from)
{
    g_tails.erase(from);
}

bool net_hasWaiting(NetConnection from)
{
    for (size_t i = g_head; i < g_waiting.size(); ++i)
        if (g_waiting[i].from == from)
            return true;
    return false;
}

void net_clearReceived()
{
    g_tails.clear();
    if (g_processing) {
        g_clearPending = true;
        return;
    }
    g_waiting.clear();
    g_bytes.clear();
    g_head = 0;
    g_used = 0;
    g_tails.clear();
}

int32_t net_receivedBytes()
{
    return g_used;
}
