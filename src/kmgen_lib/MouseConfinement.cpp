// Cursor confinement to the main window.
#include "kmgen_lib/MouseConfinement.h"

#include "kmgen_lib/NetServices.h"

namespace km {

// Holds one shared cursor state and applies it to the platform window. SetMouseReleased is the
// main path, and ConfineCursorIfNoPlayerActive reaches it once no player record is active.
MouseConfinementState& GetMouseConfinementState()
{
    static MouseConfinementState state;
    return state;
}

void ConfineCursor(platform::WindowHandle window, bool confine)
{
    platform::ConfineCursorToWindow(confine ? window : nullptr);
}

void FreeCursorBuffer()
{
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<uint8_t>().swap(GetMouseConfinementState().cursorBuffer);
}

void SetMouseReleased(bool released)
{
    MouseConfinementState& state = GetMouseConfinementState();
    state.released = released;
    // The flag is already stored, so a blocked call still records the latest request.
    if (!state.blocking) {
        FreeCursorBuffer();
        if (state.confineOption) {
            if (released) {
                ConfineCursor(nullptr, false);
            } else {
                ConfineCursor(state.window ? state.window : platform::GetMainWindow(), true);
                if (state.appFlags)
                    *state.appFlags |= kCursorConfinedFlags;
            }
        }
    }
}

void ConfineCursorIfNoPlayerActive()
{
    NetServices* net = GetNetServices();
    // Without services no record counts as active, so the loop runs out and the cursor is
    // confined.
    for (int32_t i = 0; i < kNetworkPlayerRecords; ++i)
        if (net && net->isPlayerActive(i))
            return;
    SetMouseReleased(false);
}

} // namespace km
