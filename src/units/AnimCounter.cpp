// The placed-item list and the notification texts.
#include "units/AnimCounter.h"

#include "kmgen_lib/ProjectRand.h"

#include <cstdint>

namespace km {

bool AddPlacedItem(PlacedItemCursor& cursor, PlacedItemList& list, int16_t value)
{
    // sCount is the next free index, so this test keeps the write inside the array; a refused item
    // also leaves the cursor where it was.
    if (list.sCount < 0 || list.sCount >= kPlacedItems)
        return false;
    list.items[list.sCount] = {cursor.x, cursor.y, value};
    cursor.x = static_cast<int16_t>(cursor.x + cursor.stepX);
    cursor.y = static_cast<int16_t>(cursor.y + cursor.stepY);
    ++list.sCount;
    return true;
}

const char* GetEventTextTemplate(int32_t kind)
{
    // An unknown kind returns without a draw, so it leaves the generator's sequence as it was.
    if (kind == 1)
        return ProjectRand() % 2 == 1 ? "'%s' ready." : "'%s' has been built.";
    if (kind == 2)
        return ProjectRand() % 2 == 1 ? "'%s': research complete." : "'%s' has been researched.";
    return nullptr;
}

} // namespace km
