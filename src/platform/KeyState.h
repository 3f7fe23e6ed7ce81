// The key-down table by Windows virtual-key code, fed by the window layer and read by the game.
#pragma once

namespace platform {

// Codes outside 0..255 are ignored (set) or read as up.
void SetKeyDown(int virtualKey, bool down);
bool IsVirtualKeyDown(int virtualKey);
// Releases every key (focus lost, tests).
void ReleaseAllKeys();

} // namespace platform
