// The end of a rectangle drag in the game state (the selection, or while paused a screenshot of
// the rectangle) and the developer keys.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace km {
struct _OBJECT;
}

// What the rectangle and the keys reach of areas built elsewhere; an empty entry is skipped.
// Filled by ConnectGameLogPanels (app/GameLogConnect.cpp), ConnectSelection (app/GameMouse.cpp).
struct DragRectangleHooks
{
    // The client's own selection: cleared, and the rectangle passed on to the host.
    std::function<void()> clientDeselectAll;
    std::function<void(int32_t x1, int32_t y1, int32_t x2, int32_t y2)> clientRectSelect;
    // The order menu: back to its first page, and emptied.
    std::function<void()> resetOrderMenuPage;
    std::function<void()> clearOrderMenu;
    // The object becomes the selection (its group locked and marked).
    std::function<void(km::_OBJECT*)> selectObject;
    // The in-game logs are built again with the font size offset (the third with offset - 2).
    std::function<void(int16_t fontDelta)> rebuildGameLogs;
    // A line for the console's text.
    std::function<void(const std::string& line)> consoleLine;
};
DragRectangleHooks& GetDragRectangleHooks();

constexpr int32_t kEventRectangleSelected = 538;
constexpr int32_t kScreenshotQuality = 50;

// Size offset of the fonts of the in-game logs.
extern int16_t fontDelta;
// The developer keys act while the debug console's variable 540 is not 0.
int16_t DebugKeysEnabled();

// "screenshots\\TarvokScreenshot_DDMM_hhmmss.jpg" of the local time now.
std::string ScreenshotFileName();

// The drag that started at the map point ended at the mouse: nothing unless a rectangle drag was
// pending (cleared first). Paused, the screen's part inside the rectangle becomes a JPEG file whose
// full path goes on the clipboard; running, the rectangle selects.
void EndDragRectangle(int16_t startX, int16_t startY);

// A key message of the game window: nonzero when the developer keys took it. Disabled, every key
// is taken and none acts; in a network session, too (the keys would hand out resources, damage,
// parties, objects and game speed).
int32_t DebugKeyCommands(uint32_t message, uintptr_t key);
