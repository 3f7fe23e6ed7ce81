// Game event notifications: short-lived map markers of what happened to a party's own things
// (a unit released, a construction or a research completed), saved with the game.
#pragma once
#include "kmgen_lib/StoredRecord.h"
#include "services/NetMsgIds.h"

#include <cstdint>
#include <vector>

namespace km {

class _datastream;

// One notification; the same 20 bytes go to save games.
struct GameEventRecord
{
    int32_t x = 0;     // map position when goid is -1
    int32_t y = 0;
    int32_t goid = -1; // the object followed, -1 for a fixed position
    int16_t sKind = 0; // 1 unit released, 2 construction completed, 3 research completed
    int16_t sParam = 0; // type row (kinds 1 and 2) or upgrade row (kind 3)
    int32_t lTime = 0;  // game ms when raised

    bool operator==(const GameEventRecord&) const = default;
};

inline constexpr auto kGameEventRecord = rec::record<GameEventRecord>(
    "game event", rec::field("x", &GameEventRecord::x), rec::field("y", &GameEventRecord::y),
    rec::field("goid", &GameEventRecord::goid), rec::field("kind", &GameEventRecord::sKind),
    rec::field("param", &GameEventRecord::sParam), rec::field("time", &GameEventRecord::lTime));
static_assert(kGameEventRecord.size == 20);

constexpr int32_t kGameEventLifetime = 20000;
// Dispatcher codes of the announcements (class 40).
constexpr int32_t GAMEEVENT_CODE_BUILT = 6;
constexpr int32_t GAMEEVENT_CODE_RESEARCHED = 7;

class CGameEvents
{
public:
    CGameEvents() = default;
    virtual ~CGameEvents() = default;

    // The "gev" chunk: lifetime, count and the records between the marks.
    virtual void state_get(_datastream& out) const;
    // False, and the records stay as they were, when a mark, the count or a record is damaged.
    virtual bool state_set(_datastream& in);

    // Drops every record whose lifetime has passed at the current game tick; the rest keep their
    // order.
    void expire();
    void clear() { m_records.clear(); }
    void append(const GameEventRecord& record) { m_records.push_back(record); }

    const std::vector<GameEventRecord>& records() const { return m_records; }
    int32_t lifetime() const { return m_lifetime; }
    void setLifetime(int32_t ms) { m_lifetime = ms; }

private:
    std::vector<GameEventRecord> m_records;
    int32_t m_lifetime = kGameEventLifetime;
};

extern CGameEvents gGameEvents;

// A notification at a map position. The host tells the clients; only the local party keeps it
// (kinds 2 and 3 announce themselves). A party outside 0-8 raises nothing.
void GameEventAdd(int16_t kind, int32_t y, int16_t party, CGameEvents* container, int32_t x, int16_t param);
// A notification that follows the object of the goid; nothing when no object carries it.
void GameEventAddForObject(int16_t party, int16_t kind, int32_t goid, CGameEvents* container, int16_t param);
// The record's position (an object's current one); false when its object is gone.
bool GameEventGetPos(const GameEventRecord& record, int32_t& x, int32_t& y);
int32_t GameEventCount();

} // namespace km
