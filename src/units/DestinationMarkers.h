// Destination markers: a short-lived object at each ordered destination that fades out over three
// seconds and then removes itself.
#pragma once
#include <cstdint>

namespace km {

struct _OBJECT;

constexpr int32_t kMarkerLifeMs = 3000;
constexpr int32_t kMarkerAnimStepMs = 66;
// Markers of this type row draw nothing and never expire.
constexpr int16_t kMarkerRowLasting = 72;
constexpr int32_t kMarkerFrame = 4;

// A marker at the map point (party 0, type row 0, on the ground).
_OBJECT* CreateDestinationMarker(int32_t x, int32_t y);
// The marker's draw routine: advances its animation and age by the frame time, draws frame 4 of
// "GUI_BigCursors" centred on its point in the faded colour, and marks it for deletion at 3000 ms.
void DrawDestination(_OBJECT* obj);
// The colour at an age: the party colour half way to grey, then faded to transparent black by
// age / 3000.
uint32_t DestinationMarkerColour(uint32_t partyColour, int32_t ageMs);

} // namespace km
