// The main menu's driver, its rebuild, the pulsing cursor, the menu mouse callbacks, big cursors.
#include "gui/MainMenu.h"

#include "gfx/GameResources.h"
#include "gfx/StandardGfx.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gui/GfxGuiCanvas.h"
#include "gui/GuiManager.h"
#include "kmgen_lib/color.h"
#include "kmgen_lib/GrammarFile.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "services/MouseInput.h"

#include <cmath>
#include <memory>

namespace km {

namespace {

// Drives the main menu one frame at a time. RunMainMenu builds the GUI manager on first use, shows
// a loading look for the first calls, then feeds pointer moves to the manager, updates and draws
// it, and paints the cursor last so that it lies on top. Manager, canvas and fonts are shared
// through g_gui, while the call counter and the last pointer position are statics here. Data from
// outside the GUI comes through the MainMenuServices hooks. Deleting the manager leaves the
// counter alone, so the next frame builds a new one without another loading phase.
constexpr int32_t kLoadingCalls = 5;
constexpr int32_t kMenuCursorFrame = 20;
constexpr int32_t kMenuCursorOffset = 38;
constexpr int32_t kMenuCursorEffect = 2;
constexpr uint32_t kCursorGrey = 0xFF808080u;
constexpr int32_t kCursorShadowKind = 0x7000000;

int32_t s_menuCalls = 0;
// Doubles as the place where the cursor is drawn. It follows the mouse only once the loading calls
// are over.
int16_t s_lastMouseX = 0, s_lastMouseY = 0;

// The shell installs a canvas over its engine; a menu started without one draws on the primary
// engine.
void ensureCanvas()
{
    // Owns the fallback canvas; g_gui.pCanvas merely points at it, so nobody else may delete it.
    static std::unique_ptr<GfxGuiCanvas> canvas;
    if (g_gui.pCanvas)
        return;
    if (CGfxEngine* engine = CGfxEngine::primary()) {
        canvas = std::make_unique<GfxGuiCanvas>(*engine);
        g_gui.pCanvas = canvas.get();
    }
}

void buildManager()
{
    ensureCanvas();
    FillGuiFonts();
    const MainMenuServices& services = GetMainMenuServices();
    if (!g_gui.pMenuScript && services.menuScript)
        g_gui.pMenuScript = services.menuScript();
    auto* manager = new GuiManager(CGfxEngine::primary());
    g_gui.pMainMenuManager = manager;
    g_gui.pCurrentManager = manager;
    // Taken anew on each build, unlike the script context above, which is kept once set. It has to
    // be in place before the load, since the mark-up's "@n" texts come from it.
    GuiTextDb = services.languageDb ? services.languageDb() : nullptr;
    if (!platform::IsReadableFile(platform::NativePath(kMainMenuFile)) && services.markupMissing)
        services.markupMissing(kMainMenuFile);
    // The load is tried even after a missing file was reported. If it fails, the manager stays
    // registered without these panels, so later frames do not build again.
    if (manager->load(kMainMenuFile)) {
        manager->showPanel("screen.mainMenu");
        manager->showPanel("screen.gameLogo");
        manager->showPanel("screen.background");
    }
}

void drawLoadingLook()
{
    if (GuiCanvas* canvas = g_gui.pCanvas) {
        canvas->setDrawMode(kDrawModeAutoColor);
        canvas->setColor(0);
        canvas->drawRect(0, 0, CGfxEngine::s_lScreenWidth - 1, CGfxEngine::s_lScreenHeight - 1);
    }
    if (GetMainMenuServices().drawLoadingScreen)
        GetMainMenuServices().drawLoadingScreen();
}

// Swings between 1 and 5 once every two seconds.
float cursorFactor(uint32_t ms)
{
    const float t = static_cast<float>(ms % 2000u);
    // Whole degrees of the two-second cycle: 500 ms gives 90 degrees and a factor of 5, 1500 ms
    // gives 270 and 1, and 0 ms gives 180-degree symmetry's middle value, 3.
    const int32_t degrees = static_cast<int32_t>(t / 2000.0f * 360.0f);
    const float radians = static_cast<float>(degrees) * 3.14159265f / 180.0f;
    return (std::sin(radians) + 1.0f) / 2.0f * 4.0f + 1.0f;
}

void drawMenuCursor()
{
    MainMenuServices& services = GetMainMenuServices();
    if (!services.guiMouse || !services.guiMouse())
        return;
    const uint32_t base = services.partyColor ? services.partyColor() : 0xFF000A14u;
    // A pointer at (100, 50) draws the image at (62, 12).
    DrawBigCursor(kMenuCursorFrame, s_lastMouseX - kMenuCursorOffset, s_lastMouseY - kMenuCursorOffset,
                  do_color_scaleRgb(base, cursorFactor(platform::MonotonicMs())), kMenuCursorEffect);
}

void onWheel(int16_t, int16_t steps)
{
    GuiManager_postWheel(steps);
}

} // namespace

void DrawShellLoadingScreen()
{
    if (CGfxEngine* engine = CGfxEngine::primary())
        DrawLoadingScreen(*engine);
}

CPureGfxList* FindNamedGfxSet(const char* name)
{
    const auto& find = GetGameResourceHooks().findGfx;
    return find ? find(name) : nullptr;
}

void FillGuiFonts()
{
    for (int32_t id = 0; id < kGuiFontCount; ++id) {
        CFont*& slot = g_gui.fonts[static_cast<size_t>(id)];
        // Fonts already set are kept, so a repeated call fills only empty slots.
        if (slot)
            continue;
        if (id < 16)
            slot = &GetStandardFont(static_cast<int16_t>(FNT_IG0 + id));
        else if (id == kGuiFontIngame)
            slot = &GetStandardFont(FNT_INGAME);
        else if (id == kGuiFontIngameBold)
            slot = &GetStandardFont(FNT_INGAME_BOLD);
    }
}

MainMenuServices& GetMainMenuServices()
{
    static MainMenuServices services;
    return services;
}

void RunMainMenu(int32_t frameTime)
{
    if (!g_gui.pMainMenuManager)
        buildManager();
    GuiManager* manager = g_gui.pMainMenuManager;
    // The old count is compared before it is raised, so calls that see 0 to 4 show the loading
    // look and the sixth is the first to run the menu.
    const bool running = manager && s_menuCalls++ >= kLoadingCalls;
    if (running) {
        if (MouseState.sX != s_lastMouseX || MouseState.sY != s_lastMouseY) {
            s_lastMouseX = MouseState.sX;
            s_lastMouseY = MouseState.sY;
            manager->handleEvent(GuiEvent{kGuiMouseMove, s_lastMouseX, s_lastMouseY, 0});
        }
        // An action run by the move may have rebuilt the GUI.
        if ((manager = g_gui.pMainMenuManager) != nullptr) {
            manager->update(frameTime);
            manager->draw();
        }
    } else {
        drawLoadingLook();
    }
    // Outside both branches, so the cursor also appears over the loading look.
    drawMenuCursor();
}

void DeleteMainMenuGui()
{
    GuiManager* manager = g_gui.pMainMenuManager;
    if (!manager)
        return;
    // Must come before the delete, because the engine is reached through the manager.
    if (CGfxEngine* engine = manager->pEngine)
        engine->gfxCachesClear();
    delete manager;
    g_gui.pMainMenuManager = nullptr;
    // Another manager may be current by now; only a pointer to the deleted one is cleared.
    if (g_gui.pCurrentManager == manager)
        g_gui.pCurrentManager = nullptr;
}

void RebuildMainMenuGui()
{
    if (!g_gui.pMainMenuManager)
        return;
    DeleteMainMenuGui();
    buildManager();
}

int32_t MainMenuCallCount()
{
    return s_menuCalls;
}

void ResetMainMenu()
{
    // Unlike DeleteMainMenuGui, this leaves the engine's image caches alone and clears the current
    // manager whichever it is.
    delete g_gui.pMainMenuManager;
    g_gui.pMainMenuManager = nullptr;
    g_gui.pCurrentManager = nullptr;
    s_menuCalls = 0;
    s_lastMouseX = s_lastMouseY = 0;
}

void InstallMenuMouseCallbacks()
{
    sDragDistance = 32;
    MouseButtonState& left = MouseState.buttons[MOUSE_LEFT];
    MouseButtonState& right = MouseState.buttons[MOUSE_RIGHT];
    left.onPress = GuiManager_postLeftDown;
    left.onDoubleClick = GuiManager_postDoubleClick;
    left.onRelease = GuiManager_postLeftUp;
    right.onPress = GuiManager_postRightDown;
    right.onRelease = GuiManager_postRightUp;
    MouseState.onWheel = onWheel;
}

void DrawBigCursor(int32_t frame, int32_t x, int32_t y, uint32_t colour, int32_t shadowEffect)
{
    GuiCanvas* canvas = g_gui.pCanvas;
    CPureGfxList* set = GetMainMenuServices().findGfxSet ? GetMainMenuServices().findGfxSet("GUI_BigCursors")
                                                         : nullptr;
    PureGfx* image = set ? set->get(frame) : nullptr;
    if (!canvas || !image)
        return;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    canvas->setDrawMode(2);
    canvas->setColor(kCursorGrey);
    canvas->setDrawEffect(shadowEffect, kCursorShadowKind);
    canvas->drawImage(image, fx, fy);
    // Ends the effect so that it applies to the first pass only. The mode and grey set below are
    // not restored, so whoever draws next must set their own.
    canvas->setDrawEffect(0, 0);
    canvas->setDrawMode(4);
    canvas->setColor(colour);
    canvas->drawImage(image, fx, fy);
    canvas->setColor(kCursorGrey);
    canvas->drawImage(image, fx, fy);
}

} // namespace km
