// The unit types a producing object has queued, with a count per entry; queueing reserves supply,
// freeing the object refunds what was still queued.
#pragma once
#include <cstdint>

namespace km {

struct _OBJECT;

constexpr int32_t kBuildListEntries = 16;

// Four parallel arrays; a type row of 0 ends the used entries.
struct CBuildList
{
    int16_t asTypeRows[kBuildListEntries] = {};
    int16_t asCounts[kBuildListEntries] = {};
    int32_t alParams[kBuildListEntries] = {}; // the caller's value that tells entries of one type apart
    int16_t asExtras[kBuildListEntries] = {};
};

// Index of the entry of that row and parameter; -1 when none or without a list.
int32_t FindInBuildList(const _OBJECT* obj, int16_t row, int32_t param);
// Queues one more of the row: the existing entry grows, else a new one follows the used ones;
// the party's supply bound grows by the row's supply. False when all 16 entries are used, the
// row is not in the data base or the entry's count is at 32767. The host records 250 (and 42).
bool AddUnit2BuildList(int32_t param, _OBJECT* obj, int16_t row, int16_t extra);
// One fewer of the entry; an entry reaching 0 is removed, a list without counts is freed. The
// host records 251.
void SubUnitFromBuildList(int16_t row, int32_t param, _OBJECT* obj);
int32_t CountInBuildList(const _OBJECT* obj, int16_t row);
// The first entry with a count: its row (0 when none), parameter and extra value when asked.
int16_t GetNextBuildListEntry(int16_t* extra, const _OBJECT* obj, int32_t* param);
// Gives the prices of everything still queued back to the party's resources.
void RefundBuildList(_OBJECT* obj);
// The object is being freed: refund, then the list goes.
void FreeBuildList(_OBJECT* obj);

} // namespace km
