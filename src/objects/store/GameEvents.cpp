// Game event notifications: raising, expiry, positions and the save-game chunk.
#include "objects/store/GameEvents.h"

#include "kmgen_lib/csb.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/NetServices.h"
#include "net/NetMessages.h"
#include "objects/store/ObjectStore.h"
#include "services/EventDispatcher.h"
#include "services/GameClock.h"

#include <algorithm>

namespace km {

// Collects timed notifications for the local player and passes them from the host to the clients.
// Both GameEventAdd functions check the party, send the message, then hand a record to Keep, which
// drops it unless the party is the local one. Records stay in a CGameEvents in the order they were
// raised until expire() removes them by age. A record holds either a fixed point or the goid of an
// object, and GameEventGetPos looks that object up anew on each call, so the marker follows it.
CGameEvents gGameEvents;

namespace {

bool IsParty(int16_t party)
{
    return party >= 0 && party < kParties;
}

// The uid a record carries while it is free.
constexpr uint32_t kFreeRecordUid = 0xFFFFFFFFu;

// The object of the goid while its record is in use (a freed record keeps its old goid).
const _OBJECT* ObjectOfGoid(int32_t goid)
{
    // The uid test is needed because a goid can still lead to a record that has been freed.
    const _OBJECT* obj = gObjectUidMap.getObject(goid);
    return obj && obj->uid != kFreeRecordUid ? obj : nullptr;
}

// Sent for every valid party, not just the host's own, because the choice by local party is made
// later in Keep. On a client this does nothing.
void SendGameEvent(int16_t party, int32_t x, int32_t y, int32_t object, int16_t kind, int16_t param)
{
    if (!ObjIsHost())
        return;
    net_post(NetMsg<NETMSG_ADDGAMEEVENT>{
        .party = party,
        .x = x,
        .y = y,
        .object = object,
        .kind = kind,
        .param = param});
}

// The local party's share: the announcement of kinds 2 and 3, then the record.
void Keep(CGameEvents* container, int16_t party, GameEventRecord record)
{
    // Takes the record by value because the time is stamped here; callers pass 0 for it. The
    // announcement is posted even when the container is null.
    if (party != ObjLocalParty())
        return;
    if (record.sKind == 2 || record.sKind == 3)
        GetEventDispatcher().postInts(EVENT_VOICE_FILTER,
                                      record.sKind == 2 ? GAMEEVENT_CODE_BUILT : GAMEEVENT_CODE_RESEARCHED, party, 0);
    record.lTime = g_lGameTick;
    if (container)
        container->append(record);
}

} // namespace

void CGameEvents::state_get(_datastream& out) const
{
    out.writeString("gev");
    out.writeLong(m_lifetime);
    out.writeLong(static_cast<int32_t>(m_records.size()));
    for (const GameEventRecord& r : m_records)
        rec::writeRecord(out, kGameEventRecord, r);
    out.writeString("/gev");
}

bool CGameEvents::state_set(_datastream& in)
{
    int32_t lifetime = 0, count = 0;
    if (!in.checkMark("gev") || !in.readLong(lifetime) || !in.readLong(count))
        return false;
    const int64_t left = static_cast<int64_t>(in.getCapacity()) - in.getPos();
    // Each record takes 20 bytes, so with 50 bytes left a count of 3 needs 60 and is refused.
    // Checking before the vector is sized keeps a damaged count from causing a huge allocation.
    if (count < 0 || static_cast<int64_t>(count) * static_cast<int64_t>(kGameEventRecord.size) > left)
        return false;
    std::vector<GameEventRecord> records(static_cast<size_t>(count));
    for (GameEventRecord& r : records)
        if (!rec::readRecord(in, kGameEventRecord, r))
            return false;
    if (!in.checkMark("/gev"))
        return false;
    // Members change only after the closing mark was read, so a failed load leaves the earlier
    // state whole.
    m_lifetime = lifetime;
    m_records = std::move(records);
    return true;
}

void CGameEvents::expire()
{
    const int64_t now = g_lGameTick;
    std::erase_if(m_records, [&](const GameEventRecord& r) {
        // The sum is made in 64 bits to avoid overflow late in a game. A record raised at 10000
        // with a lifetime of 20000 goes at tick 30000 exactly.
        return static_cast<int64_t>(r.lTime) + m_lifetime <= now;
    });
}

void GameEventAdd(int16_t kind, int32_t y, int16_t party, CGameEvents* container, int32_t x, int16_t param)
{
    if (!IsParty(party))
        return;
    SendGameEvent(party, x, y, -1, kind, param);
    Keep(container, party, GameEventRecord{x, y, -1, kind, param, 0});
}

void GameEventAddForObject(int16_t party, int16_t kind, int32_t goid, CGameEvents* container, int16_t param)
{
    if (!IsParty(party))
        return;
    const _OBJECT* obj = ObjectOfGoid(goid);
    if (!obj)
        return;
    // The message carries the object's sObjNr while the local record keeps the goid. The position
    // is -1 in both, as it is read from the object later.
    SendGameEvent(party, -1, -1, obj->sObjNr, kind, param);
    Keep(container, party, GameEventRecord{-1, -1, goid, kind, param, 0});
}

bool GameEventGetPos(const GameEventRecord& record, int32_t& x, int32_t& y)
{
    if (record.goid == -1) {
        x = record.x;
        y = record.y;
        return true;
    }
    const _OBJECT* obj = ObjectOfGoid(record.goid);
    // A dead object has no position here even while its record is still in use.
    if (!obj || obj->bDead)
        return false;
    x = ClampedInt(obj->fX + static_cast<float>(obj->sOffsetX));
    y = ClampedInt(obj->fY + static_cast<float>(obj->sOffsetY));
    return true;
}

// Counts the global container only, including records whose time has passed but which expire() has
// not yet removed.
int32_t GameEventCount()
{
    return static_cast<int32_t>(gGameEvents.records().size());
}

} // namespace km
