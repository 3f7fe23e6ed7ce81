// The dedicated server's window: its log and statistics (on standard output as well, since the
// server usually runs where nobody sees a window), Escape, the menu commands and the three debug
// windows over the level's grids and objects.
#include "app/GameExit.h"
#include "app/MainWindow.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/DedicatedLog.h"
#include "kmgen_lib/ObjectList.h"
#include "net/Session.h"
#include "objects/store/ObjectStore.h"
#include "objects/tick/WorldTick.h"
#include "platform/Clock.h"
#include "platform/EventSource.h"
#include "platform/render/Presenter.h"
#include "services/Log.h"

#include <cstdio>
#include <string>
#include <vector>

namespace pf = platform;

// Runs the dedicated server's window and the debug windows opened from its menu. DedicatedWndProc
// receives the main window's messages; its timer requests a repaint, and the repaint prints new
// log text and, when due, statistics to standard output. Menu commands open or close the debug
// windows, which DebugWindowProc repaints by a timer of their own. The log mark, the statistics
// time and the window handles are shared file state. Grids, counts and session steps come through
// MainWindowHooks, whose members may be empty.
intptr_t CommonInputHandler(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

namespace {

// Menu command numbers, compared with the low 16 bits of wParam, so they must stay below 65536.
constexpr uint32_t kCommandExit = 40022;
constexpr uint32_t kCommandRouteMap = 40063;
constexpr uint32_t kCommandAddMap = 40064;
constexpr uint32_t kCommandObjectInfo = 40065;
// Pixels per log line; a client height of 400 gives 400 / 13 = 30 visible lines.
constexpr int32_t kLogLineHeight = 13;
constexpr uint32_t kStatisticsPeriodMs = 10000;
constexpr uintptr_t kStatisticsTimer = 1;
// May equal the statistics timer's number because the two are set on different windows.
constexpr uintptr_t kDebugWindowTimer = 1;
constexpr uint32_t kDebugWindowPeriodMs = 100;

// One debug window. A null handle means closed, and ToggleDebugWindow decides by it whether to
// open or close.
struct DebugWindowKind
{
    const char* className;
    const char* title;
    pf::WindowHandle handle = nullptr;
};
// The positions are fixed: the menu commands, DebugWindowProc and GetDebugWindow index this array
// with 0 for the route map, 1 for the add map and 2 for the object info.
DebugWindowKind s_debugWindows[3] = {
    {"kmRouteMapWndClass", "RouteMap"},
    {"kmAddMapWndClass", "AddMap"},
    {"kmObjectInfoWndClass", "ObjectInfo"},
};

// The log total up to which text has been handed out. DedicatedConsoleOutput and
// WriteDedicatedPendingLog both advance it, so neither repeats what the other has taken.
uint64_t s_logMark = 0;
// Makes the first output carry statistics whatever the clock says.
bool s_statisticsShown = false;
uint32_t s_lastStatisticsMs = 0;

// A hook that is not installed counts as 0.
int32_t Count(const std::function<int32_t()>& f)
{
    return f ? f() : 0;
}

// Objects whose dead flag is clear.
int32_t CountAlive(km::CObjectList* list)
{
    if (!list)
        return 0;
    int32_t n = 0;
    for (auto* node = list->first(); node; node = node->pNext) {
        // Nodes without an object are passed over, as are objects marked dead that still sit in
        // the list.
        const auto* object = static_cast<const km::_OBJECT*>(node->pObj);
        if (object && !object->bDead)
            ++n;
    }
    return n;
}

}

// Steps the watched object with the plus and minus keys of the number pad, in a ring of 8192
// numbers. Returns false for other keys so the caller can pass them on.
bool ObjectInfoKey(uintptr_t key)
{
    if (key == pf::VK_ADD)
        debugObjectNr = static_cast<int16_t>((debugObjectNr + 1) % 8192);
    else if (key == pf::VK_SUBTRACT)
        debugObjectNr = static_cast<int16_t>((debugObjectNr + 8191) % 8192);
    else
        return false;
    return true;
}

namespace {

// Finds the entry by its stored handle, so a window whose handle is not recorded yields null and
// callers must allow for that.
DebugWindowKind* KindOf(pf::WindowHandle window)
{
    for (auto& kind : s_debugWindows)
        if (kind.handle == window)
            return &kind;
    return nullptr;
}

// A 16-bit 5-5-5 raster as the window's picture.
void PaintRaster(pf::WindowHandle window, km::_mrb* grid)
{
    pf::render::Presenter* presenter = pf::GetAppWindowPresenter(window);
    if (!presenter)
        return;
    if (!grid || grid->getWidth() <= 0 || grid->getHeight() <= 0) {
        // No grid: the grey of an empty window.
        const uint32_t grey[1] = {0xFF808080u};
        presenter->present(grey, 1, 1, 0);
        return;
    }
    const int32_t w = grid->getWidth(), h = grid->getHeight();
    // Both factors are widened before the multiplication, so the product is not formed in 32-bit
    // signed arithmetic.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The top bit is not part of the colour and is masked off.
            const uint32_t c = grid->cell_get(x, y) & 0x7FFF;
            const uint32_t r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
            // The upper bits of each 5-bit channel are repeated in its low bits so that full
            // intensity stays full: 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132. The
            // alpha byte is set to opaque.
            pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
        }
    presenter->present(pixels.data(), w, h, 0);
}

// Handles all three debug windows. The timer merely marks the window for repainting, and the paint
// message then reads the current grid.
intptr_t DebugWindowProc(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case pf::kMessageCreate:
        pf::SetWindowTimer(window, kDebugWindowTimer, kDebugWindowPeriodMs);
        return 0;
    case pf::kMessageTimer:
        pf::InvalidateAppWindow(window);
        return 0;
    case pf::kMessageDestroy:
        // Clears the entry also when the window is closed by other means than the menu, so the
        // next menu command opens a new one.
        if (DebugWindowKind* kind = KindOf(window))
            kind->handle = nullptr;
        return 0;
    case pf::kMessageKeyDown:
        // The other two windows and other keys fall through to the default handling.
        if (KindOf(window) == &s_debugWindows[2] && ObjectInfoKey(wParam)) {
            pf::InvalidateAppWindow(window);
            return 0;
        }
        break;
    case pf::kMessagePaint: {
        MainWindowHooks& hooks = GetMainWindowHooks();
        DebugWindowKind* kind = KindOf(window);
        if (kind == &s_debugWindows[0])
            PaintRaster(window, hooks.routeMapGrid ? hooks.routeMapGrid() : nullptr);
        else if (kind == &s_debugWindows[1])
            PaintRaster(window, hooks.addMapGrid ? hooks.addMapGrid() : nullptr);
        // The object-info text needs a text renderer on that window; its text is ObjectInfoText.
        return 1;
    }
    default:
        break;
    }
    return pf::DefaultWindowMessage(window, message, wParam, lParam);
}

// Closes the window if it has a handle, otherwise opens it. A creation that returns null leaves
// the entry closed, so the command can be tried again.
void ToggleDebugWindow(DebugWindowKind& kind)
{
    if (kind.handle) {
        pf::DestroyAppWindow(kind.handle);
        kind.handle = nullptr;
        return;
    }
    // The rasters need a screen; a headless server never makes these windows.
    if (!pf::HasWindowDisplay())
        return;
    kind.handle = pf::CreateAppWindow(kind.title, kind.className, 100, 100, 200, 200,
                                      pf::WindowVisible | pf::WindowResizable, 0);
}

void PaintDedicated(uint32_t nowMs)
{
    const std::string out = DedicatedConsoleOutput(nowMs);
    if (!out.empty()) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        // Flushed at once, since output to a pipe or file may otherwise sit in the buffer.
        std::fflush(stdout);
    }
}

} // namespace

// An installed hook takes precedence over counting the world list. Four lines of 8 label
// characters, up to 11 digits with sign and a line end make 80 characters at most, which fits the
// buffer.
std::string DedicatedStatisticsText()
{
    MainWindowHooks& hooks = GetMainWindowHooks();
    const int32_t live = hooks.liveObjectCount ? hooks.liveObjectCount() : CountAlive(g_WorldLists.mainLive);
    const int32_t sight = hooks.sightObjectCount ? hooks.sightObjectCount() : CountAlive(g_WorldLists.sightList);
    char text[160];
    std::snprintf(text, sizeof text, "  vfps: %8d\n  objs: %8d\n pobjs: %8d\n rsreq: %8d\n",
                  Count(hooks.framesPerSecond), live, sight, Count(hooks.queuedRouteRequests));
    return text;
}

// Returns the log text added since the last call, followed by the statistics if they are due. It
// changes the mark and the time, so a second call straight away returns only newer log text.
std::string DedicatedConsoleOutput(uint32_t nowMs)
{
    // The text is taken before the mark moves; the other way round there would be nothing left to
    // fetch.
    std::string out = km::DedicatedLogTextSince(s_logMark);
    s_logMark = km::DedicatedLogWrittenTotal();
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0x2610 it is 10000, and the statistics are due.
    if (!s_statisticsShown || nowMs - s_lastStatisticsMs >= kStatisticsPeriodMs) {
        s_statisticsShown = true;
        s_lastStatisticsMs = nowMs;
        out += DedicatedStatisticsText();
    }
    return out;
}

// Prints what is still unprinted in the log, without statistics and without moving their time.
void WriteDedicatedPendingLog()
{
    const std::string out = km::DedicatedLogTextSince(s_logMark);
    s_logMark = km::DedicatedLogWrittenTotal();
    if (!out.empty()) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
}

std::string ObjectInfoText()
{
    // The mask keeps the index within 0 to 8191 whatever the variable holds; -1 becomes 8191.
    const int16_t nr = static_cast<int16_t>(debugObjectNr & 8191);
    const km::_OBJECT& o = km::gObjectArray[nr];
    MainWindowHooks& hooks = GetMainWindowHooks();
    const std::string type = hooks.typeName ? hooks.typeName(o.sGroup) : std::string();
    char text[256];
    // hx and hy are the position plus the object's offsets. snprintf cuts an overlong type name
    // instead of writing past the buffer.
    std::snprintf(text, sizeof text, "Object %d (%s)\nx: %.02f y:%.02f\nhx: %.02f hy:%.02f\n", nr, type.c_str(),
                  static_cast<double>(o.fX), static_cast<double>(o.fY), static_cast<double>(o.fX + o.sOffsetX),
                  static_cast<double>(o.fY + o.sOffsetY));
    return text;
}

// Uses the enum value as array index, so the enum's order must follow s_debugWindows. Null means
// the window is closed.
pf::WindowHandle GetDebugWindow(DebugWindow which)
{
    return s_debugWindows[static_cast<int>(which)].handle;
}

intptr_t DedicatedWndProc(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    MainWindowHooks& hooks = GetMainWindowHooks();
    switch (message) {
    case pf::kMessageCreate:
        // The classes are registered here because the menu commands create windows by these names
        // later.
        for (const auto& kind : s_debugWindows)
            pf::RegisterWindowClass(DebugWindowProc, nullptr, kind.className);
        // The statistics are written again every 10 s also while the log is quiet.
        pf::SetWindowTimer(window, kStatisticsTimer, kStatisticsPeriodMs);
        return pf::DefaultWindowMessage(window, message, wParam, lParam);
    case pf::kMessageDestroy:
        // The debug windows are closed before GameExit runs, so their timers no longer ask for
        // grids during the exit.
        for (auto& kind : s_debugWindows)
            if (kind.handle) {
                pf::DestroyAppWindow(kind.handle);
                kind.handle = nullptr;
            }
        GameExit();
        return 0;
    case pf::kMessageSize:
        // lParam packs the width into the low and the height into the high 16 bits: 0x01900280 is
        // 640 by 400.
        lClientWidth = static_cast<uint16_t>(lParam & 0xFFFF);
        lClientHeight = static_cast<uint16_t>((lParam >> 16) & 0xFFFF);
        km::DedicatedLogSetVisibleLines(static_cast<int16_t>(lClientHeight / kLogLineHeight));
        return 0;
    case pf::kMessageTimer:
        if (wParam == kStatisticsTimer)
            pf::InvalidateAppWindow(window);
        return 0;
    case pf::kMessagePaint:
        PaintDedicated(pf::MonotonicMs());
        return 1;
    case pf::kMessageKeyDown:
        if (wParam == pf::VK_ESCAPE) {
            // The session is left before the level is ended. Escape is used up here even when no
            // session is open, so neither the debug hook nor the common handler sees it.
            if (css_isInSession() && hooks.sessionSocketOpen && hooks.sessionSocketOpen()) {
                css_leaveSession();
                if (hooks.endLevelAfterLeaving)
                    hooks.endLevelAfterLeaving();
            }
            return 0;
        }
        // The debug hook sees the key first but does not consume it; the common handler gets it as
        // well.
        if (hooks.debugKeyCommand)
            hooks.debugKeyCommand(message, wParam);
        return CommonInputHandler(window, pf::kMessageKeyDown, wParam, lParam);
    case pf::kMessageCommand:
        switch (static_cast<uint32_t>(wParam & 0xFFFF)) {
        case kCommandExit:
            // Leaving by the menu goes through the destroy message, which does the closing work
            // and calls GameExit.
            pf::DestroyAppWindow(window);
            return 0;
        case kCommandRouteMap:
            ToggleDebugWindow(s_debugWindows[0]);
            return 0;
        case kCommandAddMap:
            ToggleDebugWindow(s_debugWindows[1]);
            return 0;
        case kCommandObjectInfo:
            ToggleDebugWindow(s_debugWindows[2]);
            return 0;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return pf::DefaultWindowMessage(window, message, wParam, lParam);
}

// Only forgets the handles; windows that are still open are not destroyed.
void ResetDedicatedWindowForTests()
{
    s_logMark = 0;
    s_statisticsShown = false;
    s_lastStatisticsMs = 0;
    for (auto& kind : s_debugWindows)
        kind.handle = nullptr;
}
