// Destination markers: a short-lived object at each ordered destination that fades out over three
// seconds and then removes itself; the command queue of a unit drawn as dotted paths with icons at
// the waypoints, and as a debug list; the empty draw routines of three invisible object types.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PureGfx;

namespace km {

struct _OBJECT;
struct CCmdNode;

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

// Draw routines of the fog-opener, shot-blocker and sound-emitter types: they draw nothing.
void DrawFowOpener(_OBJECT* obj);
void DrawShotBlocker(_OBJECT* obj);
void DrawSoundEmitter(_OBJECT* obj);

// Images at equal steps from the start toward the end point (screen pixels): one more than the
// whole spacings the distance holds. With wholeSteps the steps split the way evenly among them,
// otherwise each is one spacing long. A start on the end point draws one image at the start; a
// spacing of 0 or less draws nothing. Answers the number of images placed.
int32_t DrawDottedLine(int32_t toX, int32_t toY, int32_t fromX, int32_t fromY, bool wholeSteps, PureGfx* image,
                       int32_t spacing);
// One segment of a queued order, from the map point to the node's destination, for nodes that
// start an order: grey dots every 20 pixels, then the coloured ones (grey when highlighted).
void DrawCommandPath(const CCmdNode* node, bool highlight, int32_t x, int32_t y);
// The object's command queue as dotted paths from its position, with the icons of loading,
// unloading, mode switches and waits; a patrol loop is highlighted from its start, and a patrol
// without a loop yet gets a closing segment while the pointer lies within 20 of a waypoint.
void DrawCommandQueueMarkers(_OBJECT* obj);

// The debug list of the object's command queue: one text per box (rows ended by ';'), a new box
// wherever the nodes' own point changes; each box with its point on the map.
struct CommandQueueDebugBox
{
    int32_t x = -1;
    int32_t y = -1;
    std::string text;
};
std::vector<CommandQueueDebugBox> CommandQueueDebugBoxes(_OBJECT* obj);
// Draws those boxes in columns from (100, 100), each linked to its point, and each member's place in
// the group; "Commandqueue: empty" without a list.
void DrawCommandQueueDebug(_OBJECT* obj);

// Forgets the sprite sets looked up so far ("GUI_BigCursors", "GUI_DestinationDots",
// "GUI_Cursors"), so the next drawing looks them up again.
void ForgetDestinationMarkerGraphics();

// Makes the draw routines above known by their routine names.
void InstallDestinationMarkers();

} // namespace km
