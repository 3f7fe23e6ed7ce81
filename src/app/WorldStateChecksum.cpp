// The world state checksum over what host and clients share, and the state trace file.
#include "app/WorldStateChecksum.h"

#include "app/LevelStart.h"
#include "app/MainLoop.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ObjectList.h"
#include "map/MapLayers.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "objects/store/BuildList.h"
#include "objects/commands/CmdExecute.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdProcess.h"
#include "objects/tick/DefaultTick.h"
#include "objects/effects/Effects.h"
#include "objects/events/EventLines.h"
#include "objects/store/GameEvents.h"
#include "objects/commands/Triggers.h"
#include "services/SaveGameStream.h"
#include "objects/motion/ObjectPath.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/PartyRecord.h"
#include "services/ShellServices.h"
#include "services/ShellState.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

StateChecksumHooks s_hooks;

std::FILE* s_trace = nullptr;
bool s_traceChecked = false;
int32_t s_lastTracedTick = -1;
int32_t s_nextPositionTick = 0;
// Game ticks between two position blocks: peers that trace one tick write its block at it.
constexpr int32_t kPositionPeriod = 2048;
// A client's position block, taken when its clock stood at the host tick it belongs to.
std::string s_clientPositions;
int32_t s_clientPositionsTick = -1;
// The position blocks a client took at the ends of its frames once a block was due, by the host
// tick due then. A package that arrives late runs frames after its tick was due, and the client
// has driven its units on meanwhile; its block is the one of the frame in which the tick was due,
// the moment the host's block describes. The client keeps one block for every frame by which its
// packages run late: 1024 frames are 16 seconds of 16 ms frames.
struct DueBlock
{
    int32_t due;
    std::string lines;
};
std::deque<DueBlock> s_dueBlocks;
constexpr size_t kMaxDueBlocks = 1024;
// The host's queued package count after the last traced tick, a package still to go counted.
int32_t s_packagesAfterTrace = 0;
// Where the flag word lies in a command node's stored image.
constexpr size_t kCmdNodeFlagsAt = 4;
// Where the secondary destination lies in it: the host's nodes write it when they run (an attack
// order aims at its first target there), a client's copy keeps the point of the appended node.
constexpr size_t kCmdNodeDest2At = 24;
// The destination and the target (number, padding, uid): a node that runs may write these into
// another node of its list (NodesWrittenWhenRun), which the clients' copies never see.
constexpr size_t kCmdNodeDestAt = 16;
constexpr size_t kCmdNodeTargetAt = 60;

// Little-endian fields, so every machine hashes the same bytes.
class ChecksumBytes
{
public:
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u16(uint16_t v)
    {
        m_bytes.push_back(static_cast<uint8_t>(v));
        m_bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void f32(float v)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    uint32_t crc() const
    {
        return static_cast<uint32_t>(::crc32(0L, m_bytes.data(), static_cast<uInt>(m_bytes.size())));
    }

private:
    std::vector<uint8_t> m_bytes;
};

// The uid of the object a number names, 0xFFFFFFFF for none: object numbers are each machine's
// own (a loaded game hands out the free records in another order), uids are the game's.
uint32_t UidOfNumber(int16_t number)
{
    const km::_OBJECT* obj = number >= 0 ? km::MainObject(number) : nullptr;
    return obj ? obj->uid : 0xFFFFFFFFu;
}

bool IsShellObject(int16_t number)
{
    return std::find(std::begin(g_sShellObjects), std::end(g_sShellObjects), number) != std::end(g_sShellObjects);
}

// The objects HostResendObjects sends (on a client: those it received), in uid order; with
// ownToo a client's own objects as well.
std::vector<const km::_OBJECT*> SharedObjects(bool ownToo = false)
{
    std::vector<const km::_OBJECT*> objects;
    if (!km::gObjectList)
        return objects;
    const bool client = GetShellNet().isClient() && !ownToo;
    for (km::CObjectList::Node* n = km::gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const km::_OBJECT*>(n->pObj);
        // Effects and markers only look: each machine makes those it shows.
        if (IsShellObject(obj->sObjNr) || (client && obj->sHostObjNr == -1) || km::IsCosmeticUid(obj->uid))
            continue;
        objects.push_back(obj);
    }
    std::sort(objects.begin(), objects.end(), [](const km::_OBJECT* a, const km::_OBJECT* b) {
        return a->uid < b->uid;
    });
    return objects;
}

void OpenTrace()
{
    s_traceChecked = true;
    const char* path = std::getenv("KM_STATE_TRACE");
    if (!path || !*path)
        return;
    s_trace = std::fopen(path, "a");
    if (!s_trace)
        std::fprintf(stderr, "[E] KM_STATE_TRACE: cannot open '%s' for appending\n", path);
}

} // namespace

StateChecksumHooks& GetStateChecksumHooks()
{
    return s_hooks;
}

namespace {

// FNV-1a over the raster's cells: the whole map without copying it into the checksum's bytes.
uint32_t CollisionRasterHash()
{
    km::_mrb& grid = km::gMapLayers.fineGrid;
    uint32_t hash = 2166136261u;
    if (!grid.getData())
        return hash;
    for (int32_t y = 0; y < grid.getHeight(); ++y) {
        const auto* row = static_cast<const uint32_t*>(grid.cell_ptr(0, y));
        for (int32_t x = 0; x < grid.getWidth(); ++x)
            hash = (hash ^ row[x]) * 16777619u;
    }
    return hash;
}

} // namespace

uint32_t WorldStateChecksum()
{
    ChecksumBytes bytes;
    for (const km::_OBJECT* obj : SharedObjects()) {
        bytes.u32(obj->uid);
        bytes.u16(static_cast<uint16_t>(obj->sGroup));
        bytes.u16(static_cast<uint16_t>(obj->sParty));
        bytes.u16(obj->usEnergy);
        bytes.u16(obj->usMaxEnergy);
        bytes.u16(static_cast<uint16_t>(obj->sOperatingMode));
        bytes.u16(static_cast<uint16_t>(obj->sCurrentWeapon));
        bytes.u32(static_cast<uint32_t>(obj->lAttrs3) & kSyncedAttrs3Mask);
        bytes.u32(static_cast<uint32_t>(obj->lAttrs4) & kSyncedAttrs4Mask);
        bytes.u32(static_cast<uint32_t>(obj->bDead));
        // Effects and collections reach the clients through their own messages.
        for (const km::_OBJECT_EFFECT_SLOT& slot : obj->aStatusEffects) {
            bytes.u16(slot.bKind);
            bytes.u32(static_cast<uint32_t>(slot.lValue));
        }
        for (const km::_OBJCOL& col : obj->collections) {
            bytes.u32(col.pSet ? static_cast<uint32_t>(col.pSet->size()) : 0u);
            if (col.pSet)
                for (const km::CObjHandle& member : col.pSet->members())
                    bytes.u32(member.uid);
        }
        // The lock reaches the clients; the default tick's state is each machine's own (the host
        // sets some action modes without a message) and belongs to the full form.
        bytes.u16(static_cast<uint16_t>(obj->sLockParty));
    }
    // Queued production and the collision raster change only through recorded setters.
    for (const km::_OBJECT* obj : SharedObjects()) {
        if (!obj->pBuildList)
            continue;
        bytes.u32(obj->uid);
        const km::CBuildList& list = *obj->pBuildList;
        // A client's entries carry no parameter of their own.
        for (int32_t i = 0; i < km::kBuildListEntries && list.asTypeRows[i] != 0; ++i) {
            bytes.u16(static_cast<uint16_t>(list.asTypeRows[i]));
            bytes.u16(static_cast<uint16_t>(list.asCounts[i]));
        }
    }
    // Orders and paths; then the triggers and sub-missions.
    for (const km::_OBJECT* obj : SharedObjects()) {
        const km::CCmdGroupMembership& m = obj->cmdGroupMembership;
        bytes.u32(obj->uid);
        if (m.pCmdList) {
            std::vector<const km::CCmdNode*> ranDestination, ranTarget;
            for (km::CCmdNode* n = m.pCmdList->pFirst; n; n = n->pNext) {
                const km::CmdRunWrites writes = km::NodesWrittenWhenRun(n);
                ranDestination.push_back(writes.destination);
                ranTarget.insert(ranTarget.end(), std::begin(writes.targets), std::end(writes.targets));
            }
            const auto written = [](const std::vector<const km::CCmdNode*>& nodes, const km::CCmdNode* n) {
                return std::find(nodes.begin(), nodes.end(), n) != nodes.end();
            };
            for (const km::CCmdNode* n = m.pCmdList->pFirst; n; n = n->pNext) {
                uint8_t image[km::kCmdNodeStoredSize];
                km::WriteCmdNode(*n, image);
                // Whether a node has run, and what the runs of its list wrote into it, is known
                // only where it runs.
                const uint32_t flags = km::bytes::getU32(image + kCmdNodeFlagsAt);
                km::bytes::putU32(image + kCmdNodeFlagsAt, flags & ~km::CMDNODE_DONE);
                std::memset(image + kCmdNodeDest2At, 0, 8);
                if (written(ranDestination, n))
                    std::memset(image + kCmdNodeDestAt, 0, 8);
                if (written(ranTarget, n))
                    std::memset(image + kCmdNodeTargetAt, 0, 8);
                for (uint8_t b : image)
                    bytes.u16(b);
            }
        }
        for (int32_t i = 0; obj->aPathPoints && i < obj->sPathPointsStored; ++i) {
            bytes.u16(static_cast<uint16_t>(obj->aPathPoints[2 * i]));
            bytes.u16(static_cast<uint16_t>(obj->aPathPoints[2 * i + 1]));
        }
    }
    {
        // Every machine makes the level's triggers; only the host's scripts and command lists fire
        // them and wait for them, and no message tells the clients: those belong to the full sum.
        for (const km::CTriggerEntry& e : km::gTriggers.entries)
            bytes.u16(static_cast<uint16_t>(e.id));
        SaveWriter tables;
        km::gSubMissions.write(tables);
        for (uint8_t b : tables.bytes)
            bytes.u16(b);
    }
    bytes.u32(CollisionRasterHash());
    for (int16_t party = 0; party < kPartyCount; ++party) {
        bytes.u16(static_cast<uint16_t>(g_Parties[party].sSupplyUsed));
        bytes.u16(static_cast<uint16_t>(g_Parties[party].sSupplyReserved));
        if (s_hooks.partyResources)
            for (float amount : s_hooks.partyResources(party).amounts)
                bytes.f32(amount);
    }
    return bytes.crc();
}

uint32_t WorldStateFullChecksum()
{
    ChecksumBytes bytes;
    for (const km::_OBJECT* obj : SharedObjects(true)) {
        bytes.u32(obj->uid);
        bytes.f32(obj->fX);
        bytes.f32(obj->fY);
        bytes.f32(obj->fHeight);
        bytes.f32(obj->vDir[0]);
        bytes.f32(obj->vDir[1]);
        bytes.u16(static_cast<uint16_t>(obj->sDDir));
        bytes.u16(static_cast<uint16_t>(obj->sADir));
        // Timers, the running effects' clocks, aim and reloading.
        for (const km::_cyclicCounter& timer : obj->timers) {
            bytes.u32(static_cast<uint32_t>(timer.period));
            bytes.u32(static_cast<uint32_t>(timer.position));
            bytes.u16(static_cast<uint16_t>(timer.looped | timer.paused << 1));
        }
        for (const km::_OBJECT_EFFECT_SLOT& slot : obj->aStatusEffects) {
            bytes.u32(static_cast<uint32_t>(slot.lTime));
            bytes.u32(static_cast<uint32_t>(slot.lAccum));
            bytes.u16(static_cast<uint16_t>(slot.sInterval));
        }
        bytes.f32(obj->fAimX);
        bytes.f32(obj->fAimY2);
        bytes.f32(obj->fAimHeight);
        bytes.f32(obj->fAimTime);
        bytes.u32(obj->hAimedOn.uid);
        bytes.u32(static_cast<uint32_t>(obj->lAge));
        bytes.u32(static_cast<uint32_t>(obj->lReloadTime));
        bytes.u32(static_cast<uint32_t>(obj->lReloadTimeB));
        // What each machine works out for itself: the shown energy, speed caps, braking and blocker,
        // the mode history, the animation channels, the command being executed and route requests.
        bytes.u16(obj->sShownEnergy);
        bytes.f32(obj->fSpeedLimitAvoid);
        bytes.f32(obj->fSpeedLimitRoute);
        const uint32_t braking = km::ATTR3_BRAKING_FOR_ROUTE | km::ATTR3_BRAKING_FOR_OTHER;
        bytes.u32(static_cast<uint32_t>(obj->lAttrs3) & braking);
        bytes.u32(UidOfNumber(obj->sBlockingObjNr));
        bytes.u16(static_cast<uint16_t>(obj->sActionMode));
        bytes.u16(static_cast<uint16_t>(obj->sActionModeSaved));
        bytes.u16(static_cast<uint16_t>(obj->sActionModePrev));
        for (const km::_DOANIM& anim : obj->anims)
            for (int16_t v : {anim.frame, anim.step, anim.start, anim.end, anim.speed, anim.mode})
                bytes.u16(static_cast<uint16_t>(v));
        const km::CCmdGroupMembership& m = obj->cmdGroupMembership;
        bytes.u16(static_cast<uint16_t>(m.sCmdState));
        bytes.u32(static_cast<uint32_t>(km::IndexOfCommand(m.pCmdList, m.pCurrentCmd)));
        if (m.pCmdList)
            for (const km::CCmdNode* n = m.pCmdList->pFirst; n; n = n->pNext)
                bytes.u16((n->lCmdFlags & km::CMDNODE_DONE) != 0 ? 1 : 0);
        bytes.u16(static_cast<uint16_t>(km::GetPendingRouteCount(obj->sObjNr)));
        bytes.u16(static_cast<uint16_t>(obj->sPathPoints));
        for (int32_t i = 0; obj->pBuildList && i < km::kBuildListEntries; ++i)
            bytes.u32(static_cast<uint32_t>(obj->pBuildList->alParams[i]));
        // The formation slot, the settle clock and the group record the formation step keeps.
        bytes.u16(static_cast<uint16_t>(m.sFormationCol));
        bytes.u16(static_cast<uint16_t>(m.sFormationRow));
        bytes.u16(static_cast<uint16_t>(obj->sFormationSlotKind));
        bytes.u16(static_cast<uint16_t>(obj->sFormationSlot));
        bytes.u32(static_cast<uint32_t>(obj->lGroupTimeOffset));
        bytes.u32(static_cast<uint32_t>(obj->lGroupTime));
        if (const km::CCmdGroup* g = m.pCmdGroup) {
            bytes.u32(g->lAttrs);
            bytes.u32(static_cast<uint32_t>(g->lLastX));
            bytes.u32(static_cast<uint32_t>(g->lLastY));
            bytes.u32(static_cast<uint32_t>(g->lDirection));
            bytes.u32(static_cast<uint32_t>(g->lFormation));
            bytes.u32(static_cast<uint32_t>(g->lAttribTime));
        }
    }
    for (const km::CTriggerEntry& e : km::gTriggers.entries) {
        bytes.u16(static_cast<uint16_t>(e.waiters));
        bytes.u16(e.fired);
    }
    // Event lines waiting for their delay, and the notifications still shown.
    for (const km::ScheduledEventLine& line : km::gScheduledEventLines) {
        bytes.u16(static_cast<uint16_t>(line.sObjNr));
        bytes.u32(line.uid);
        bytes.u16(static_cast<uint16_t>(line.sEvent));
        bytes.u16(static_cast<uint16_t>(line.sLine));
        bytes.u32(static_cast<uint32_t>(line.lRemaining));
    }
    for (const km::GameEventRecord& record : km::gGameEvents.records()) {
        bytes.u32(static_cast<uint32_t>(record.x));
        bytes.u32(static_cast<uint32_t>(record.y));
        bytes.u32(static_cast<uint32_t>(record.goid));
        bytes.u16(static_cast<uint16_t>(record.sKind));
        bytes.u16(static_cast<uint16_t>(record.sParam));
        bytes.u32(static_cast<uint32_t>(record.lTime));
    }
    return bytes.crc() ^ WorldStateChecksum();
}

int32_t WorldStateObjectCount()
{
    return static_cast<int32_t>(SharedObjects().size());
}

namespace {

// The first traced tick (a level start sets the tick back) shows what the level started with,
// then the first tick of every period.
bool PositionsDue(int32_t tick)
{
    return s_lastTracedTick < 0 || tick < s_lastTracedTick || tick >= s_nextPositionTick;
}

// An object processed in slices is shown where the time it has gathered brings it, so that every
// peer's line tells where the object stands at the traced tick.
std::string PositionLines()
{
    std::string lines;
    char line[96];
    for (const km::_OBJECT* obj : SharedObjects()) {
        float x = 0.0f, y = 0.0f;
        km::GetCaughtUpPosition(obj, x, y);
        std::snprintf(line, sizeof line, "pos %u %d %d party %d type %d oid %d\n", obj->uid,
                      static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), obj->sParty, obj->sGroup,
                      obj->sObjNr);
        lines += line;
    }
    return lines;
}

// A host in a session gives its positions at the first tick of a period that sends the clients a
// package: a client traces only the ticks its packages carry, and so traces the same one.
bool HostSendsThisTick()
{
    const int32_t sent = net_packagesSent();
    const bool pending = !net_packageBytes().empty();
    const bool sends = sent != s_packagesAfterTrace || pending;
    s_packagesAfterTrace = sent + (pending ? 1 : 0);
    return sends;
}

bool TracingClientLevel()
{
    return GetShellNet().isClient() && LevelClockRunning() && !g_lLevelStartWait;
}

} // namespace

void TraceWorldState()
{
    if (!s_traceChecked)
        OpenTrace();
    if (!s_trace)
        return;
    const bool client = GetShellNet().isClient();
    const int32_t tick = client ? gNetLastExecutedTick : g_lGameTick;
    std::fprintf(s_trace, "tick %d objects %d crc %08x full %08x\n", tick, WorldStateObjectCount(),
                 WorldStateChecksum(), WorldStateFullChecksum());
    bool positions = PositionsDue(tick);
    if (!client && GetShellNet().isHost() && s_lastTracedTick >= 0 && tick >= s_lastTracedTick)
        positions = HostSendsThisTick() && positions;
    s_lastTracedTick = tick;
    if (positions) {
        s_nextPositionTick = (tick / kPositionPeriod + 1) * kPositionPeriod;
        const bool taken = client && s_clientPositionsTick == tick;
        const auto due = std::find_if(s_dueBlocks.begin(), s_dueBlocks.end(),
                                      [tick](const DueBlock& block) { return block.due >= tick; });
        if (client && due != s_dueBlocks.end())
            std::fputs(due->lines.c_str(), s_trace);
        else
            std::fputs(taken ? s_clientPositions.c_str() : PositionLines().c_str(), s_trace);
        s_dueBlocks.clear();
    }
    s_clientPositions.clear();
    std::fflush(s_trace);
}

void NoteClientFrameEnd()
{
    if (!s_traceChecked)
        OpenTrace();
    if (!s_trace || !TracingClientLevel())
        return;
    const int32_t due = net_dueTick();
    // The tick whose packages run now is traced once a later one arrives, and every tick traced
    // after it is later still: a block due before it is never the one a tick takes. A clock set
    // back (a level start) leaves every block behind.
    const int32_t tick = gNetLastExecutedTick;
    if (!s_dueBlocks.empty() && s_dueBlocks.back().due > due)
        s_dueBlocks.clear();
    while (!s_dueBlocks.empty() && s_dueBlocks.front().due < tick)
        s_dueBlocks.pop_front();
    // The earliest blocks are the ones the next ticks take: when the packages run so late that the
    // store is full, the later frames go without.
    if (gHoldBack && PositionsDue(due) && (s_dueBlocks.empty() || s_dueBlocks.back().due != due) &&
        s_dueBlocks.size() < kMaxDueBlocks)
        s_dueBlocks.push_back({due, PositionLines()});
    // The tick's line follows once all its packages ran; its positions are those of the frame in
    // which the client's clock reached it, not of the frame in which the next tick arrives.
    if (tick == s_clientPositionsTick || !PositionsDue(tick))
        return;
    s_clientPositionsTick = tick;
    s_clientPositions = PositionLines();
}

void InstallClientStateTrace()
{
    net_setTickCompletedHook([](int32_t) {
        if (TracingClientLevel())
            TraceWorldState();
    });
}

void TraceWorldStateAt(const char* what)
{
    if (!s_traceChecked)
        OpenTrace();
    if (!s_trace)
        return;
    std::fprintf(s_trace, "%s tick %d objects %d crc %08x\n", what, g_lGameTick, WorldStateObjectCount(),
                 WorldStateChecksum());
    std::fflush(s_trace);
}

void ResetStateTrace()
{
    if (s_trace)
        std::fclose(s_trace);
    s_trace = nullptr;
    s_traceChecked = false;
    s_lastTracedTick = -1;
    s_nextPositionTick = 0;
    s_clientPositions.clear();
    s_clientPositionsTick = -1;
    s_dueBlocks.clear();
    s_packagesAfterTrace = 0;
}
