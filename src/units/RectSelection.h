// What a selection rectangle takes: the objects of one party inside it, narrowed to the type and
// mode most of them share, sorted, trimmed to the group size, with the commanders that lead them.
#pragma once
#include <cstdint>

namespace km {

class CObjectList;

// Type rows the per-type counters hold; a data base with more rows cannot be filtered.
constexpr int32_t kRectSelectionMaxItems = 2048;

// Fills the list (emptied first) with what the rectangle selects of the party and answers the
// count. Corners in any order, map pixels. Raises the MAX_ITEMS error before looking at any
// object when the item data base has kRectSelectionMaxItems rows or more.
int32_t FilterRectSelection(int16_t party, CObjectList* list, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The same for the party, among the local player's own (localParty) and those whose relation to it is 16 or 17,
// that gets the most objects (a later party wins a tie); the list holds that party's result.
int32_t FilterRectSelectionBestParty(CObjectList* list, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                     int16_t localParty);

} // namespace km
