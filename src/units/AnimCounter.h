// The animation counter that steps a frame between two limits by elapsed time, the placed-item
// list of the unit info panel, the texts of finished-build notifications and the group walker that
// fires an event on every member.
#pragma once
#include "objects/Object.h"

#include <cstdint>

namespace km {

// Kinds of CAnimCounter.
enum AnimCounterKind : int16_t {
    ANIM_IDLE = -1, // never set
    ANIM_LOOP = 1,
    ANIM_PINGPONG = 2,
    ANIM_STOPPED = 3,
    ANIM_STOPPED_AT_END = 4,
    ANIM_PINGPONG_ONCE = 5,
    ANIM_PINGPONG_ONCE_SLOW_BACK = 6, // the way back takes twice as long per step
    // any other kind plays once
};

class CAnimCounter
{
public:
    // An idle counter first stops at the start value. With startAtOnce the first step is due at
    // the first advance.
    void set(int16_t start, int16_t end, int16_t timePerStep, int16_t kind, bool startAtOnce);
    // True when the counter is, or by this advance became, stopped.
    bool advance(int32_t elapsedMs);
    // Whole steps due after elapsedMs more; one per call when the time per step is 0 or less.
    int32_t takeSteps(int32_t elapsedMs);
    bool isStopped() const { return sKind == ANIM_STOPPED || sKind == ANIM_STOPPED_AT_END; }
    bool isRunning() const { return sKind != ANIM_IDLE && !isStopped(); }

    int16_t sCurrent = 0;
    int16_t sPrevious = 0;
    int16_t sStep = 1;
    int16_t sStart = 0;
    int16_t sEnd = 0;
    int16_t sTimePerStep = 0;
    int16_t sKind = ANIM_IDLE;
    int32_t lAccumulated = 0; // milliseconds not yet turned into steps
};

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
