// The input mode of each player with its time-out, and centring a party's view on a map point.
#pragma once
#include <cstdint>

namespace km {

constexpr int32_t kInputModeTimeout = 30000;

// Stores the mode of player 0-7 (mode 1 restarts its timer); a client tells the host (18).
void SetPlayerInputMode(int32_t player, int16_t mode);
// Each frame: the timer grows by the time up to 30000 ms; reaching it returns mode 1 to 0.
void UpdatePlayerInputModeTimer(int32_t player, int32_t elapsedMs);
// The local player's record (the first whose party is the local party), 0 when none is.
int32_t LocalPlayerIndex();
// The host records it (72); for the local party the view's top-left becomes the point minus half
// the view, held inside the map (a view larger than the map stands at 0).
void SetScrollCenterPos(int32_t x, int16_t party, int32_t y);
// One axis of a view of the size centred on the point: inside 0 .. map - view, 0 for a view
// larger than the map.
int32_t CentredViewOrigin(int32_t centre, int32_t view, int32_t map);

} // namespace km
