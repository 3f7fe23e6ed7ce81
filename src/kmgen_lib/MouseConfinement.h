// Cursor confinement to the main window and the mouse-released state.
#pragma once
#include "platform/Window.h"

#include <cstdint>
#include <vector>

namespace km {

// Kept by the application shell.
struct MouseConfinementState
{
    bool blocking = false;      // while set nothing is confined or released
    bool confineOption = false; // the player's option to keep the cursor in the window
    platform::WindowHandle window = nullptr;
    std::vector<uint8_t> cursorBuffer; // the cached cursor image
    uint32_t* appFlags = nullptr;      // gets kCursorConfinedFlags while the cursor is confined
    bool released = false;             // the last released flag given to SetMouseReleased
};

constexpr uint32_t kCursorConfinedFlags = 0x500;

MouseConfinementState& GetMouseConfinementState();

// Confines the cursor to the window's drawing area, or releases it.
void ConfineCursor(platform::WindowHandle window, bool confine);
// Stores the flag; unless blocked frees the cursor buffer and, with the confine option on,
// releases the cursor or confines it to the window. It tells no peer: the network's message 73 is
// the game's pause (player, flag, tick), which a cursor state is not.
void SetMouseReleased(bool released);
// SetMouseReleased (false) when no player record of the network game is in use.
void ConfineCursorIfNoPlayerActive();
void FreeCursorBuffer();

} // namespace km
