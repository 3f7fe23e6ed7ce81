// Party hostility, read from the party relation table that unit control keeps.
#pragma once
#include <cstdint>

namespace km {

// count x count bytes, row-major: entry (a, b) at a x count + b. Unit control installs its table
// and keeps it alive while installed; null entries or a count of 0 mean no table.
void SetPartyRelationTable(int16_t count, const uint8_t* entries);

// False for a party <= 0 or outside the table; else the entry (a, b) is 0, ' ' or '!'.
bool IsPartyRelationHostile(int32_t a, int32_t b);
// The map cell test of two parties: false for a party <= 0, else whether entry (b, a) is 0, ' ' or
// '!' (no alliance).
bool IsMapCellFree(int32_t a, int32_t b);
// As above, but ' ' counts only when a < b and '!' only when b < a.
bool IsPartyRelationHostileOrdered(int32_t a, int32_t b);

} // namespace km
