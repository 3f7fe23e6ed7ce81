// The placed-item list of the unit info panel, the texts of finished-build notifications and the
// group walker that fires an event on every member; the animation counter lives with the objects.
#pragma once
#include "objects/record/AnimCounter.h"
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

// The unit info panel's layout: items placed at a cursor that moves by its step after each.
constexpr int32_t kPlacedItems = 256;
struct PlacedItem
{
    int16_t x = 0;
    int16_t y = 0;
    int16_t value = 0;
};
struct PlacedItemList
{
    PlacedItem items[kPlacedItems];
    int16_t sCount = 0;
};
struct PlacedItemCursor
{
    int16_t x = 0;
    int16_t y = 0;
    int16_t stepX = 0;
    int16_t stepY = 0;
};
// Places the value at the cursor and moves the cursor; false (nothing placed) for a full list.
bool AddPlacedItem(PlacedItemCursor& cursor, PlacedItemList& list, int16_t value);

// Notification texts with one "%s" for the name, one of two wordings drawn from the game's
// generator: kind 1 a unit or building finished, kind 2 a research finished; null for others.
const char* GetEventTextTemplate(int32_t kind);

} // namespace km
