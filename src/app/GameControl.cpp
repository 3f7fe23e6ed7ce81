// The game control commands and the routines that end a level and return to the menu.
#include "app/GameControl.h"

#include "app/AppMain.h"
#include "app/CommandLine.h"
#include "app/MainLoop.h"
#include "app/ShellScripts.h"
#include "gamescript/GameScriptContexts.h"
#include "gfx/DisplayModeList.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/csb.h"
#include "kmgen_lib/DedicatedLog.h"
#include "platform/Paths.h"
#include "services/ColorFade.h"
#include "services/GameClock.h"
#include "services/GameSpeed.h"
#include "services/Log.h"
#include "services/MouseInput.h"
#include "services/NetMsgTypes.h"
#include "services/PartyRecord.h"
#include "services/NetMsgIds.h"
#include "services/ShellServices.h"

#include <cmath>
#include <cstring>


namespace {

// Shared by the music fade and the screen fade in QuitCommand, so that sound and picture reach
// their end together.
constexpr int32_t kQuitFadeMs = 16000;
constexpr int16_t kDragDistanceMenu = 32;
constexpr const char kSaveFolder[] = "savegames";

// Set by the first CentreCursorOnce and not cleared again here, so later level ends leave the
// pointer where the player has it.
bool s_cursorCentred = false;

// Reads a command's arguments without ever passing the end of its payload.
class CommandReader
{
public:
    // Keeps a reference, so each read moves the caller's stream. Arguments must be read in payload
    // order, and the stream must outlive the reader.
    explicit CommandReader(km::_datastream& data) : m_data(data) {}

    // The size check comes first and short-circuits: with fewer than 4 bytes left the stream is
    // not read and v keeps its value.
    bool readLong(int32_t& v) { return m_data.fits(4) && m_data.readLong(v); }
    // NaN and infinity count as malformed. In that case v has already been overwritten, so a
    // caller must not use it after false.
    bool readFloat(float& v) { return m_data.fits(4) && m_data.readFloat(v) && std::isfinite(v); }
    bool readByte(bool& v)
    {
        uint8_t b = 0;
        if (!m_data.fits(1) || !m_data.readUChar(b))
            return false;
        v = b != 0;
        return true;
    }
    bool readString(std::string& text)
    {
        // Remembered so that a text with a bad length can put the stream back in front of its
        // 2-byte length.
        const int32_t start = m_data.getPos();
        int16_t n = 0;
        if (!m_data.fits(2) || !m_data.readShort(n))
            return false;
        // The sign test must come before the cast to size_t below: a length of -1 would turn into
        // a huge count.
        if (n < 0 || !m_data.fits(n)) {
            m_data.setPos(start);
            return false;
        }
        // The text carries no terminator, its length alone bounds the copy. A length of 0 gives an
        // empty text and still counts as read, so callers that need a name test for that
        // themselves.
        text.assign(reinterpret_cast<const char*>(m_data.getCursor()), static_cast<size_t>(n));
        m_data.skip(n);
        // A text with a terminator inside is no name.
        return text.find('\0') == std::string::npos;
    }

private:
    km::_datastream& m_data;
};

// Writes the warning and nothing else; the calling command must still return before it changes any
// state.
void Dropped(int32_t code)
{
    log_printf("[W] game control command %d: its payload is short or malformed, dropped\n", code);
}

// Reached from both EndLevel and EnterMenuState; whichever runs first moves the pointer. With no
// main window yet nothing is moved, but the one chance is used up all the same.
void CentreCursorOnce()
{
    if (s_cursorCentred)
        return;
    mouse_resetButtons(false);
    if (platform::WindowHandle window = platform::GetMainWindow()) {
        // The game's client area is its frame: the pointer's points are the frame's, which the
        // window may show scaled (the window's own size would be scaled a second time).
        int w = CGfxEngine::s_lScreenWidth, h = CGfxEngine::s_lScreenHeight;
        // Without a frame size from the engine the window's own client size has to do.
        if (w <= 0 || h <= 0)
            platform::GetAppWindowClientSize(window, w, h);
        // The centre of the area: 1024 x 768 gives the point 512, 384.
        mouse_setCursorPos(window, static_cast<int16_t>(w / 2), static_cast<int16_t>(h / 2));
    }
    s_cursorCentred = true;
}

// The largest size of the display-mode lists; false when no list knows a mode.
bool LargestDisplayMode(int32_t& width, int32_t& height)
{
    width = height = 0;
    if (!g_pDisplayModes)
        return false;
    // Width and height are maximised independently: modes of 1920 x 1080 and 1600 x 1200 give 1920
    // x 1200. The result is an upper bound for each side, not necessarily a mode that exists.
    for (const DisplayAdapterRecord& adapter : g_pDisplayModes->adapters)
        for (const std::vector<DisplayModeRecord>& format : adapter.formats)
            for (const DisplayModeRecord& mode : format) {
                width = std::max<int32_t>(width, mode.width);
                height = std::max<int32_t>(height, mode.height);
            }
    return width > 0 && height > 0;
}

void StartMapCommand(CommandReader& in, int32_t code)
{
    // Both texts are copied and checked before EndLevel runs, so a bad payload leaves the running
    // level untouched.
    std::string level, display;
    if (!in.readString(level) || !in.readString(display)) {
        Dropped(code);
        return;
    }
    // An event without a level (a script may raise any event with numbers only) ends nothing.
    if (level.empty()) {
        log_printf("[W] game control command %d: no level named, dropped\n", code);
        return;
    }
    EndLevel();
    const ShellNetServices& net = GetShellNet();
    // Outside a session a new level always starts for party 1.
    const int16_t party = net.isHost() || net.isClient() ? km::ObjLocalParty() : int16_t(1);
    const FrameHooks::Level& hooks = GetFrameHooks().level;
    if (hooks.startMap)
        hooks.startMap(level, display, party);
    else
        log_printf("[E] start map '%s': level start is not available in this build\n", level.c_str());
    RunMenuScriptLine("menu_switchToInGameMenu();");
    g_bSkipRestOfFrame = 1;
}

void StopSessionCommand()
{
    log_printf("processing GCC_STOPSESSION...\n");
    CallStep(GetFrameHooks().net.leaveSession);
    EndLevel();
    g_bSkipRestOfFrame = 1;
    // A dedicated server has no menu to return to and hosts its next session at once; other
    // programs go to the menu state, which EndLevel itself does not set.
    if (IsDedicated()) {
        ShowProgressText("%s", "------------------------------------------\nStarting next session...\n"
                               "------------------------------------------\n");
        const StartupHooks& startup = GetStartupHooks();
        // A missing hook and a failed hosting end in the same log line, and the packages are reset
        // in either case.
        if (!startup.hostDedicatedSession || !startup.hostDedicatedSession())
            log_printf("[E] the next dedicated session could not be hosted\n");
        CallStep(GetFrameHooks().net.resetPackages);
    } else {
        EnterMenuState();
    }
    RunMenuScriptLine("menu_switchToMainMenu();menu_gotoMenuEntry(0);");
}

void LoadGameCommand(CommandReader& in, int32_t code)
{
    // Unlike StartMapCommand this does not call EndLevel; what happens to the running level is
    // left to the loadSavedGame hook.
    std::string name, confined;
    bool pause = false;
    if (!in.readString(name) || !in.readByte(pause)) {
        Dropped(code);
        return;
    }
    if (!ConfineSaveGameName(name.c_str(), confined)) {
        log_printf("[E] load game: '%s' is no save game name inside \"savegames\"\n", name.c_str());
        return;
    }
    const FrameHooks::Level& hooks = GetFrameHooks().level;
    if (hooks.loadSavedGame)
        hooks.loadSavedGame(confined);
    else
        log_printf("[E] load game '%s': loading save games is not available in this build\n",
                   confined.c_str());
    // Written after the load, so the command's flag wins over whatever the load left in g_bPaused.
    g_bPaused = pause;
    g_bSkipRestOfFrame = 1;
}

void QuitCommand()
{
    // Must come before the fade is set up: EndLevel sets both fade colours to opaque black, which
    // would wipe out the start colour written below.
    EndLevel();
    g_bQuitting = 1;
    GetShellSound().musicFadeTo(0.0f, kQuitFadeMs);
    g_screenFade.lStartColor = 0x00000000u;
    g_screenFade.lTargetColor = CColorFade::kOpaqueBlack;
    g_screenFade.timer.init(kQuitFadeMs, false);
    g_screenFade.timer.resume();
}

void GfxEngineInitCommand(CommandReader& in, int32_t code)
{
    // The payload is eight 4-byte values, 32 bytes in all. The loop reads every one before any is
    // used, so a short payload cannot restart the engine with half a request.
    int32_t v[8] = {};
    for (int32_t& value : v)
        if (!in.readLong(value)) {
            Dropped(code);
            return;
        }
    log_printf("MC_MASTER: GCC_GFXENGINE_INIT...\n");
    GfxEngineInitRequest request;
    // v[0], the window handle of the script, is not used: the engine restarts on the main window.
    request.fullScreen = v[1] != 0;
    request.width = v[2];
    request.height = v[3];
    request.value5 = v[4];
    request.value6 = v[5];
    request.value7 = v[6] != 0;
    request.value8 = v[7];
    int32_t maxW = 0, maxH = 0;
    const bool haveModes = LargestDisplayMode(maxW, maxH);
    // With a largest size of 1920 x 1080, a request for 2560 x 1080 is refused for its width. When
    // no mode is known, only sizes of zero or less are refused.
    if (request.width <= 0 || request.height <= 0 ||
        (haveModes && (request.width > maxW || request.height > maxH))) {
        log_printf("[E] GCC_GFXENGINE_INIT: %d x %d is no display size (largest %d x %d); the engine stays "
                   "as it is\n",
                   request.width, request.height, maxW, maxH);
        return;
    }
    const FrameHooks::Window& window = GetFrameHooks().window;
    if (!window.restartGraphicsEngine)
        log_printf("[E] GCC_GFXENGINE_INIT: the graphics restart is not available in this build\n");
    else if (!window.restartGraphicsEngine(request))
        log_printf("[E] GCC_GFXENGINE_INIT: the graphics engine could not be started again\n");
}

void SwitchFullScreenCommand(CommandReader& in, int32_t code)
{
    bool fullScreen = false, switchFlag = false;
    int32_t x = 0, y = 0;
    // x and y serve just the log line, but they must be read because the switch flag lies behind
    // them: 1 + 4 + 4 + 1 bytes.
    if (!in.readByte(fullScreen) || !in.readLong(x) || !in.readLong(y) || !in.readByte(switchFlag)) {
        Dropped(code);
        return;
    }
    log_printf("MC_MASTER: GCC_GFXENGINE_SWITCHFS fs:%d x:%d y:%d swfs:%d...\n", fullScreen ? 1 : 0, x, y,
               switchFlag ? 1 : 0);
    const FrameHooks::Window& window = GetFrameHooks().window;
    if (!window.switchDisplayMode) {
        log_printf("[E] GCC_GFXENGINE_SWITCHFS: the display switch is not available in this build\n");
        return;
    }
    window.switchDisplayMode(fullScreen, switchFlag);
    CallStep(GetFrameHooks().view.refreshTerrainCache);
}

void KillSessionCommand()
{
    log_printf("processing GCC_KILLSESSION...\n");
    ShellNetServices& net = GetShellNet();
    const FrameHooks::Net& hooks = GetFrameHooks().net;
    // The message is queued and the queue sent to all before leaveSession; once the session is
    // left there would be no one to send it to.
    NetMsg<NETMSG_KILLSESSION>{}.write(net.queued());
    CallStep(hooks.sendQueuedPackageToAll);
    if (!IsDedicated())
        CallStep(hooks.clearLocalSessionFlag);
    CallStep(hooks.leaveSession);
}

void LeaveSessionCommand()
{
    log_printf("processing GCC_LEAVESESSION...\n");
    ShellNetServices& net = GetShellNet();
    const FrameHooks::Net& hooks = GetFrameHooks().net;
    // Uses the immediate package instead of the queue, and is sent before the session is left.
    // Without a localPlayer hook the message names player 0.
    NetMsg<NETMSG_LEAVESESSION>{.player = hooks.localPlayer ? hooks.localPlayer() : int16_t(0)}.write(
        net.immediate());
    net.sendImmediatePackage();
    CallStep(hooks.leaveSession);
}

void StoreGameCommand(CommandReader& in, int32_t code)
{
    std::string file, description, confined;
    if (!in.readString(file) || !in.readString(description)) {
        Dropped(code);
        return;
    }
    // Only the file name is confined; the description goes to the save hook as it was read.
    if (!ConfineSaveGameName(file.c_str(), confined)) {
        log_printf("[E] save game: '%s' is no save game name inside \"savegames\"\n", file.c_str());
        return;
    }
    const FrameHooks::Level& hooks = GetFrameHooks().level;
    if (!hooks.saveGame) {
        log_printf("[E] save game '%s': writing save games is not available in this build\n",
                   confined.c_str());
        return;
    }
    // The menu hears of a save only when it was written.
    if (hooks.saveGame(confined, description))
        RunMenuScriptLine("menu_onGameSaved();");
}

void MainMenuGuiCommand()
{
    // The old script is emptied before InitMenuScript sets it up again, and the GUI is rebuilt
    // last, on top of the new script. A menu that does not exist yet is not created here.
    if (g_menuScript)
        g_menuScript->clearScript();
    InitMenuScript(true);
    const FrameHooks& h = GetFrameHooks();
    if (h.gui.mainMenuGuiExists && h.gui.mainMenuGuiExists())
        CallStep(h.gui.rebuildMainMenuGui);
}

} // namespace

// Strips an optional folder prefix, checks the rest against the save folder and puts the prefix
// back, so "a.sg" and "savegames\\a.sg" both give "savegames\\a.sg". On false the output is left
// unchanged.
bool ConfineSaveGameName(const char* name, std::string& confined)
{
    if (!name || !*name)
        return false;
    std::string rest = name;
    const size_t prefix = std::strlen(kSaveFolder);
    // The size test guards rest[prefix], index 9 here. The separator is required, so "savegames2"
    // stays a plain name, and one prefix at most is removed.
    if (rest.size() > prefix && (rest[prefix] == '\\' || rest[prefix] == '/') &&
        platform::WildcardMatch(kSaveFolder, rest.substr(0, prefix)))
        rest = rest.substr(prefix + 1);
    // Catches "savegames\\", which is empty once stripped only if the size allows it, and names
    // ending in a separator, which would mean a folder.
    if (rest.empty() || rest.back() == '\\' || rest.back() == '/')
        return false;
    // The resolved path serves as a test alone; the returned name is built from the text, so
    // callers get a relative path.
    if (!platform::ResolvePath(rest, platform::NativePath(kSaveFolder), platform::PathScope::Confined))
        return false;
    confined = std::string(kSaveFolder) + "\\" + rest;
    return true;
}

// Reads the code first and leaves the stream at the arguments, which each case takes through the
// same reader. The event class is not looked at.
int32_t ProcessGameControlCommand(int32_t, km::_datastream& data)
{
    CommandReader in(data);
    int32_t code = 0;
    if (!in.readLong(code)) {
        log_printf("[W] game control command without a code, dropped\n");
        return 0;
    }
    const FrameHooks& h = GetFrameHooks();
    switch (code) {
    case GCC_STARTMAP:
    case GCC_STARTMAP_SESSION:
        StartMapCommand(in, code);
        break;
    case GCC_STOPSESSION:
        StopSessionCommand();
        break;
    case GCC_LOADGAME:
    case GCC_LOADGAME_ALT:
        LoadGameCommand(in, code);
        break;
    case GCC_QUIT:
        QuitCommand();
        break;
    case GCC_GFXENGINE_INIT:
        GfxEngineInitCommand(in, code);
        break;
    case GCC_GFXENGINE_SWITCHFS:
        SwitchFullScreenCommand(in, code);
        break;
    case GCC_PAUSE: {
        int32_t value = 0;
        if (!in.readLong(value)) {
            Dropped(code);
            break;
        }
        // The hook takes precedence; the plain flag is the fallback while no hook is installed.
        if (h.units.setPause)
            h.units.setPause(value != 0);
        else
            g_bPaused = value != 0;
        break;
    }
    case GCC_SETSPEED: {
        float speed = 0;
        if (!in.readFloat(speed)) {
            Dropped(code);
            break;
        }
        // The reader has ruled out only non-finite values; zero, negative or very large factors
        // reach SetGameSpeedFactor as sent.
        SetGameSpeedFactor(speed);
        break;
    }
    case GCC_KILLSESSION:
        KillSessionCommand();
        break;
    case GCC_LEAVESESSION:
        LeaveSessionCommand();
        break;
    case GCC_RESTARTMAP: {
        int32_t value = 0;
        if (!in.readLong(value)) {
            Dropped(code);
            break;
        }
        if (h.level.restartMap)
            h.level.restartMap(value);
        else
            log_printf("[E] restart map: level start is not available in this build\n");
        break;
    }
    case GCC_STOREGAME:
        StoreGameCommand(in, code);
        break;
    case GCC_MAINMENUGUI:
        MainMenuGuiCommand();
        break;
    case GCC_SHOWWINDOW:
    case GCC_HIDEWINDOW:
        if (h.window.showMainWindow)
            h.window.showMainWindow(code == GCC_SHOWWINDOW);
        else
            log_printf(
                "[E] game control command %d: showing or hiding the window is not available in this build\n",
                code);
        break;
    case GCC_SETSCRIPTTIME: {
        float factor = 0;
        if (!in.readFloat(factor)) {
            Dropped(code);
            break;
        }
        if (g_gameScript)
            g_gameScript->setSliceFactor(factor);
        break;
    }
    case GCC_DUMPSCRIPT:
        if (g_gameScript) {
            km::_string text;
            g_gameScript->dump(text, 0);
        }
        break;
    // Unknown codes are ignored without a log line.
    default:
        break;
    }
    return 0;
}

bool EndLevel()
{
    // The level name doubles as the mark of a running level. It is cleared first thing below, so a
    // second call, or one from a step in between, returns at once.
    if (g_strLevelName.empty())
        return false;
    const FrameHooks& h = GetFrameHooks();
    g_strLevelName.clear();
    g_strMapDisplayName.clear();
    CallStep(h.view.cinescopeReset);
    mouse_resetButtons(false);
    speedFactor = kNormalSpeedFactor;
    ShellNetServices& net = GetShellNet();
    if (net.isHost()) {
        // Queued, not sent here: the host tells the clients of the speed just reset, with the tick
        // it belongs to.
        NetMsg<NETMSG_SETGAMESPEED>{.factor = speedFactor, .tick = g_lGameTick}.write(net.queued());
    }
    CallStep(h.gui.closeScriptDialogs);
    CallStep(h.gui.clearPanels);
    CallStep(GetStartupHooks().resetParties);
    ResetGameScript();
    ClearObjectTables();
    CallStep(h.level.releaseLevel);
    CentreCursorOnce();
    // Needed besides the call above, because CentreCursorOnce resets the buttons only on its first
    // run.
    mouse_resetButtons(false);
    // Comes after the object tables and the level are released, since it clears what remains once
    // the objects are gone, such as selection, groups and triggers.
    CallStep(h.level.clearLevelState);
    // With equal start and target colours the fade yields black at any timer position, until
    // someone sets new colours.
    g_screenFade.lStartColor = CColorFade::kOpaqueBlack;
    g_screenFade.lTargetColor = CColorFade::kOpaqueBlack;
    return true;
}

// Changes state, drag distance and mouse callbacks but does not end a level; callers do that
// themselves. The exit code's Escape handling reaches it through a hook.
void EnterMenuState()
{
    CentreCursorOnce();
    g_sGameState = GAMESTATE_MENU;
    sDragDistance = kDragDistanceMenu;
    CallStep(GetStartupHooks().installMenuMouseCallbacks);
}

void EndLevelForDebugWindows()
{
    const FrameHooks& h = GetFrameHooks();
    GetShellSound().stopAll();
    // A running game leaves its state before the tables are emptied; the call at the end then
    // covers every other starting state as well.
    if (g_sGameState == GAMESTATE_GAME)
        EnterMenuState();
    CallStep(h.level.debugWindowsReset);
    ClearObjectTables();
    if (g_menuScript)
        g_menuScript->clearScript();
    CallStep(h.gfx.clearCaches);
    EnterMenuState();
}
