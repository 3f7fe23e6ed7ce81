// The main menu: the one GUI manager of the menu frames, its rebuild, the pulsing GUI cursor, the
// menu's mouse callbacks and the big cursors.
#pragma once
#include <cstdint>
#include <functional>

class CPureGfxList;
class CScriptContext;

namespace km {

class CTextItemDb;

void DrawShellLoadingScreen();
CPureGfxList* FindNamedGfxSet(const char* name);

// What the menu needs of parts that are not the GUI's. Each has a default that a fresh run
// without those parts would show.
// Filled by ConnectFrameHooksToSubsystems (app/FrameHooksConnect.cpp).
struct MainMenuServices
{
    // Draws the shell's loading screen over the black loading look (by default on the primary
    // engine); none: only the black.
    std::function<void()> drawLoadingScreen = DrawShellLoadingScreen;
    // Party 1's colour (the colour a fresh run gives it).
    std::function<uint32_t()> partyColor = [] { return 0xFF000A14u; };
    // The shell's GUI mouse flag: the mouse is not captured by client user interaction.
    std::function<bool()> guiMouse = [] { return true; };
    // A named graphics set ("GUI_BigCursors"), by default from the game's named resource list;
    // null when it is not loaded.
    std::function<CPureGfxList*(const char* name)> findGfxSet = FindNamedGfxSet;
    // The menu's mark-up file cannot be read: the program cannot show its menu (the shell ends
    // the start with an error). None: the GUI's error screen only.
    std::function<void(const char* file)> markupMissing;
    // The script context the menu's actions run under when the shell set none (g_gui.pMenuScript),
    // and the language text data base the mark-up's "@n" texts come from. The game script
    // functions fill both when they create their contexts; none: no script, no texts.
    std::function<CScriptContext*()> menuScript;
    std::function<CTextItemDb*()> languageDb;
};
MainMenuServices& GetMainMenuServices();

// The mark-up file of the menu and the panels shown after it loaded.
constexpr const char* kMainMenuFile = "GUI\\main_menu.txt";

// One menu frame of the GUI, inside the shell's recorded frame: creates the manager on first use,
// passes mouse moves, updates and draws it (the loading look for the first five calls of the
// run), and draws the cursor.
void RunMainMenu(int32_t frameTime);

// Rebuilds the main-menu GUI after the menu script was restarted (control command 38, the
// developer reload key): clears the engine's image caches, deletes the manager and builds a new
// one from the menu file with its three screens. Nothing while no manager exists.
void RebuildMainMenuGui();
// Deletes the main-menu manager (the game's exit); the next RunMainMenu builds a new one.
void DeleteMainMenuGui();

// The menu call counter of the run (tests).
int32_t MainMenuCallCount();
// Back to the state before the first call (tests): deletes the manager, zeroes the counter.
void ResetMainMenu();

// Gives every GUI font id without a font the program's standard font: 0-15 "fnt_ig0" to
// "fnt_ig15", 17 "fnt_ingame", 18 "fnt_ingame_bold".
void FillGuiFonts();

// Sets the drag distance and installs the menu's six mouse callbacks, which pass presses, double
// clicks, releases and wheel steps to the main-menu manager.
void InstallMenuMouseCallbacks();

// Draws frame `frame` of "GUI_BigCursors" at (x, y): a shadow with the effect, then the colour,
// then a grey pass. Nothing without that set or a canvas.
void DrawBigCursor(int32_t frame, int32_t x, int32_t y, uint32_t colour, int32_t shadowEffect);

} // namespace km
