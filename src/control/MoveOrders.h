// Move orders: a player's move becomes the command sequence of the group (legs along a probe's
// route for far moves, a formation arrival point where it fits and can be reached, a dragged
// line's facing and width). The entries are CGroupOrders::addNewDestination, addNewDestinationEx,
// addFormationMove and addEnsureMoveable (control/GroupOrders.h).
#pragma once
#include "objects/commands/CmdList.h"

#include <cstdint>
#include <functional>

namespace km {

// Order flags (from the caller; client requests carry the same word).
constexpr int32_t MOVEORDER_KEEP_FACING = 0x10; // the group's present facing instead of the angle
constexpr int32_t MOVEORDER_QUEUE = 0x20;       // after the group's orders; else the group stops first

// Move options of one leg (the move node carries them in its second parameter).
constexpr int32_t MOVEOPT_LEAVE_MAP = 0xF0;
constexpr int32_t MOVEOPT_SCATTERED = 0x100;
constexpr int32_t MOVEOPT_PATROL_CLOSE = 0x200; // queued: the patrol loop may take the point
constexpr int32_t MOVEOPT_IGNORE_UNITS = 0x400;
constexpr int32_t MOVEOPT_FIRST_LEG = 0x800;
constexpr int32_t MOVEOPT_MIDDLE_LEG = 0x1000;
constexpr int32_t MOVEOPT_LAST_LEG = 0x2000;

// Item data base cells of the move orders.
constexpr int16_t COL_NO_ARRIVAL_ADJUST = 194;
constexpr int16_t COL_ARRIVAL_DISTANCE = 373;
constexpr int16_t COL_LEG_LENGTH = 562; // of the settings row

// Distances of the orders: below kMaxOneLegDistance a move is one leg; a formation takes a push
// offset up to kAcceptOffset (kNarrowAcceptOffset once narrowed) with an overlap of at most
// kAcceptOverlap; a dragged line up to kShortDragLine keeps the group's width.
constexpr int32_t kMaxOneLegDistance = 1024;
constexpr int32_t kAcceptOffset = 64;
constexpr int32_t kNarrowAcceptOffset = 32;
constexpr float kAcceptOverlap = 5.0f;
constexpr int32_t kShortDragLine = 130;
constexpr int16_t kRetryWaitMs = 10000;
constexpr int16_t kLegArrivalDistance = 512;

// Lays the formation of the object's group at the destination (in/out) so that it fits and can be
// reached from the base point.
void FindFreeDestinationNear(_OBJECT* obj, int32_t facing, int32_t bx, int32_t by, int16_t& dx, int16_t& dy);

// What a far move needs to plan its legs: the route of a probe object to the point, computed at
// once. The default runs the route server to the end; tests put a fixed path here.
// Nothing in the game fills it yet (only tests do): every slot stays empty and its step is skipped.
struct MoveOrderHooks
{
    std::function<void(_OBJECT* probe, int32_t x, int32_t y)> routeProbe;
};
MoveOrderHooks& GetMoveOrderHooks();
void ResetMoveOrderHooks();

// A new order replaces the group's: every member hears that it was stopped (354), the list goes,
// the members stop on the spot and return to action mode 1.
void StopGroupForOrder(_OBJECT* obj);
// A probe of the object's type at the base point, routed to (x, y) at once through the hook and
// already marked for deletion; null when no record was free.
_OBJECT* CreateRoutedProbe(_OBJECT* obj, int32_t bx, int32_t by, int32_t x, int32_t y);
bool ProbeHasPath(const _OBJECT* probe);

// Fills the object model's seams that call the move orders (the micro AI's move, the formation
// step's arrival point).
void InstallMoveOrders();

} // namespace km
