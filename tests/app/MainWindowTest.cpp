// The main window's procedures on a headless window, the exit sequence, the Escape key, the
// menu's sound and the dedicated server's text output.
#include "app/AppMain.h"
#include "app/CommandLine.h"
#include "app/GameExit.h"
#include "app/MainWindow.h"
#include "app/ReplayInput.h"
#include "net/NetExecute.h"
#include "net/NetShell.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/_txtWnd.h"
#include "kmgen_lib/DedicatedLog.h"
#include "media/GameSoundManager.h"
#include "platform/Clipboard.h"
#include "platform/EventSource.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "services/EventDispatcher.h"
#include "services/Log.h"
#include "services/NetMsgIds.h"
#include "services/Settings.h"
#include "zaririvo_lib/ScriptDebugViews.h"
#include "support/ConsoleLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pf = platform;

namespace {

// Raw bytes of each game-control command the dispatcher delivered, oldest first. It sits at file
// scope because CaptureCommand is a free function that cannot see the fixture; SetUp empties it.
std::vector<std::vector<uint8_t>> g_commands;

using testsupport::CaptureConsoleLog;
using testsupport::ConsoleLog;

int32_t CaptureCommand(int32_t, km::_datastream& data)
{
    // The bytes are copied out so that they outlive the handler call and can be decoded later, as
    // often as a test likes.
    g_commands.emplace_back(data.getBuffer(), data.getBuffer() + data.getCapacity());
    return 0;
}

// The decoded form of command 31. The fields stand in the order in which DisplayCommands reads
// them from the stream.
struct DisplayCommand
{
    int32_t code = 0;
    bool fullScreen = false;
    int32_t width = 0;
    int32_t height = 0;
    // True when the size is settled, as at the end of a sizing move or after Alt+Enter; a maximise
    // on its own sends false.
    bool last = false;
};

// The window, log, dispatcher and exit state are global, so both SetUp and TearDown put them back.
// The hooks write into the fixture's vectors, which lets a test see what reached the GUI or ended
// the process.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetMainWindowState();
        ResetDedicatedWindowForTests();
        ResetGameExitForTests();
        ResetCommandLine();
        ResetEventDispatcherForTests();
        // Registered after the dispatcher's reset, so that the handler belongs to the fresh state.
        GetEventDispatcher().registerHandler(EVENT_GAME_CONTROL, CaptureCommand);
        g_sLogMode = LOG_MODE_CONSOLE;
        log_open();
        log_setConsoleWriter(CaptureConsoleLog);
        // Cleared after log_open, so that nothing written while opening counts in a test's log
        // checks.
        ConsoleLog().clear();
        g_commands.clear();
        pf::ClearWindowMessages();
        pf::ReleaseAllKeys();
        g_sGameState = GAMESTATE_MENU;
        g_bFullScreen = false;
        savedFullScreen = g_VideoSettingsFullScreen;
        // Stands in for the end of the process: GameExit only leaves its code here, and the test
        // carries on to check what was released.
        GetGameExitHooks().endProcess = [this](int code) { exitCodes.push_back(code); };
        MainWindowHooks& hooks = GetMainWindowHooks();
        hooks.guiPostKeyDown = [this](int32_t key, uint32_t) { guiKeys.push_back(key); };
        hooks.guiPostChar = [this](int32_t c, uint32_t) { guiChars.push_back(c); };
    }

    void TearDown() override
    {
        // The hooks may hold a test's locals: gone before the window's last messages.
        GetMainWindowHooks() = MainWindowHooks{};
        // Destroying a window runs the exit sequence, so this comes before ResetGameExitForTests,
        // while endProcess still only records, and before the log is closed. Tests whose window is
        // already gone set the handle to null to skip it.
        if (hMainWnd)
            pf::DestroyAppWindow(hMainWnd);
        DeleteConsoleView();
        km::DedicatedLogFree();
        log_setConsoleWriter(nullptr);
        log_close();
        pf::ClearWindowMessages();
        pf::ReleaseAllKeys();
        ResetMainWindowState();
        ResetGameExitForTests();
        ResetCommandLine();
        ResetEventDispatcherForTests();
        g_VideoSettingsFullScreen = savedFullScreen;
        g_bFullScreen = false;
        g_sGameState = GAMESTATE_MENU;
    }

    // The dedicated flag has to be set before CreateMainWindow, which chooses the window's size by
    // it. Messages left over from the creation are dropped, so a test finds only those it caused.
    void OpenWindow(bool dedicated)
    {
        GetCommandLine().lDedicated = dedicated ? 1 : 0;
        ASSERT_TRUE(CreateMainWindow());
        pf::ClearWindowMessages();
    }

    // Calls the window procedure directly instead of posting, so the effects are complete on
    // return and the procedure's result can be checked.
    intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0)
    {
        return MainWndProc(hMainWnd, message, wParam, lParam);
    }

    // Sends the key-down alone. A modifier pressed this way stays held for the following keys
    // until a key-up is sent, which is how the tests build Ctrl combinations.
    void Key(int key) { Send(pf::kMessageKeyDown, static_cast<uintptr_t>(key)); }

    // Commands wait in the dispatcher's queue until processQueue hands them to CaptureCommand.
    // g_commands is not emptied here, so a second call returns the earlier commands again.
    std::vector<DisplayCommand> DisplayCommands()
    {
        GetEventDispatcher().processQueue(EVENT_GAME_CONTROL);
        std::vector<DisplayCommand> out;
        for (auto& bytes : g_commands) {
            km::_datastream in(bytes.data(), static_cast<int32_t>(bytes.size()));
            DisplayCommand c;
            in.readLong(c.code);
            // Only the code is read before this check, because the fields below are those of
            // command 31 and must not be read from another command's bytes.
            if (c.code != 31)
                continue;
            in.readBool(c.fullScreen);
            in.readLong(c.width);
            in.readLong(c.height);
            in.readBool(c.last);
            out.push_back(c);
        }
        return out;
    }

    // Like DisplayCommands it drains the queue first and keeps what was captured; a test that
    // wants only newer codes clears g_commands in between.
    std::vector<int32_t> CommandCodes()
    {
        GetEventDispatcher().processQueue(EVENT_GAME_CONTROL);
        std::vector<int32_t> codes;
        for (auto& bytes : g_commands) {
            km::_datastream in(bytes.data(), static_cast<int32_t>(bytes.size()));
            int32_t code = 0;
            in.readLong(code);
            codes.push_back(code);
        }
        return codes;
    }

    // The lines appear in this order (others may lie between them).
    static bool InOrder(const std::string& text, const std::vector<std::string>& lines)
    {
        // Each search starts behind the previous match. In "a\nb\na\n" the lines {"b\n", "a\n"}
        // match at 2 and then at 4, while a further "b\n" would fail because nothing is left after
        // 6.
        size_t at = 0;
        for (const auto& line : lines) {
            at = text.find(line, at);
            if (at == std::string::npos)
                return false;
            at += line.size();
        }
        return true;
    }

    VideoSettings savedFullScreen;
    // One entry for each call of endProcess, so the size tells how often the exit ran to its end.
    std::vector<int> exitCodes;
    std::vector<int32_t> guiKeys;
    std::vector<int32_t> guiChars;
};

TEST_F(MainWindowTest, CreatesTheGameAndTheDedicatedWindowInTheirSizes)
{
    OpenWindow(false);
    int w = 0, h = 0;
    pf::GetAppWindowClientSize(hMainWnd, w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(pf::GetMainWindow(), hMainWnd);
    pf::DestroyAppWindow(hMainWnd);
    // The handle is dropped with the window, before the second OpenWindow stores a new one.
    hMainWnd = nullptr;

    OpenWindow(true);
    pf::GetAppWindowClientSize(hMainWnd, w, h);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 480);
}

TEST_F(MainWindowTest, CtrlTabCyclesTheOverlaysOnlyOnceDeveloperModeIsUnlocked)
{
    OpenWindow(false);
    // Ctrl stays down from here to the key-up near the end, so each Tab in between counts as
    // Ctrl+Tab.
    Key(pf::VK_CONTROL);
    Key(pf::VK_TAB);
    EXPECT_FALSE(bDebuggerOpen);
    EXPECT_FALSE(bConsoleOpen);

    // Reaching the threshold exactly is enough to unlock.
    developerUnlockCount = kDeveloperUnlockThreshold;
    // Debugger and console flags after each Tab: from none to the debugger, then the console, then
    // none again. The two are not open together at any step.
    const std::vector<std::pair<bool, bool>> expected = {{true, false}, {false, true}, {false, false}};
    for (const auto& [debugger, console] : expected) {
        Key(pf::VK_TAB);
        EXPECT_EQ(bDebuggerOpen, debugger);
        EXPECT_EQ(bConsoleOpen, console);
    }
    // Without Ctrl, Tab opens nothing.
    Send(pf::kMessageKeyUp, pf::VK_CONTROL);
    Key(pf::VK_TAB);
    EXPECT_FALSE(bDebuggerOpen || bConsoleOpen);
}

TEST_F(MainWindowTest, TypingIntoAnOpenConsoleReachesNoGuiAndPasteBecomesCharacters)
{
    OpenWindow(false);
    bConsoleOpen = true;
    Key('X');
    Send(pf::kMessageChar, 'x');
    EXPECT_TRUE(guiKeys.empty());
    EXPECT_TRUE(guiChars.empty());

    ASSERT_TRUE(pf::ClipboardPutText("ab"));
    // Leaves the queue empty, so that the characters found below can only come from the paste.
    pf::ClearWindowMessages();
    Key(pf::VK_CONTROL);
    Key('V');
    std::string posted;
    pf::WindowMessage m;
    // With an overlay open, the paste posts one character message for each letter. The filter has
    // the same lower and upper bound, so other messages are not picked up.
    while (pf::PeekWindowMessage(m, pf::kMessageChar, pf::kMessageChar))
        posted += static_cast<char>(m.wParam);
    EXPECT_EQ(posted, "ab");
    EXPECT_TRUE(guiChars.empty());

    // Without an overlay the pasted text goes to the GUI.
    bConsoleOpen = false;
    // Ctrl is still held from the first paste, so V alone pastes again; this time the letters
    // arrive at the GUI hook directly.
    Key('V');
    EXPECT_EQ(guiChars, (std::vector<int32_t>{'a', 'b'}));
}

TEST_F(MainWindowTest, TheNavigationKeysReachTheGuiOnceWithOrWithoutAnOverlay)
{
    OpenWindow(false);
    Key(pf::VK_LEFT);
    // Comparing the whole vector catches both a lost key and one delivered twice.
    EXPECT_EQ(guiKeys, (std::vector<int32_t>{pf::VK_LEFT}));
    guiKeys.clear();
    bConsoleOpen = true;
    Key(pf::VK_LEFT);
    Key('A');
    // Left passes the open console, while the letter A stays with it and adds no entry.
    EXPECT_EQ(guiKeys, (std::vector<int32_t>{pf::VK_LEFT}));
}

TEST_F(MainWindowTest, SizingPostsTheDisplayModeCommandWithTheRightLastFlag)
{
    OpenWindow(false);
    // Outside a sizing move the new size is posted at once, with last false. MakeLParam carries
    // the width in the low word and the height in the high word.
    Send(pf::kMessageSize, pf::kSizeMaximized, pf::MakeLParam(800, 600));
    EXPECT_TRUE(InOrder(ConsoleLog(), {"(i) [WM] size\n", "(i) [WM] maximized\n"}));

    Send(pf::kMessageEnterSizeMove);
    EXPECT_TRUE(bInSizeMove);
    Send(pf::kMessageSize, pf::kSizeRestored, pf::MakeLParam(640, 480));
    // The end of the move posts the restored size, 640 by 480, with last set.
    Send(pf::kMessageExitSizeMove);
    EXPECT_FALSE(bInSizeMove);
    EXPECT_TRUE(InOrder(ConsoleLog(), {"(i) [WM] restored\n", "(i) [WM] EXITSIZEMOVE\n"}));

    // A minimised window has no size: its end of a move posts nothing.
    Send(pf::kMessageSize, pf::kSizeMinimized, pf::MakeLParam(0, 0));
    Send(pf::kMessageExitSizeMove);

    const auto commands = DisplayCommands();
    // One command from the maximise and one from the finished move; a third would mean the
    // minimised window had posted its zero size.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].width, 800);
    EXPECT_EQ(commands[0].height, 600);
    EXPECT_FALSE(commands[0].last);
    EXPECT_FALSE(commands[0].fullScreen);
    EXPECT_EQ(commands[1].width, 640);
    EXPECT_EQ(commands[1].height, 480);
    EXPECT_TRUE(commands[1].last);
}

TEST_F(MainWindowTest, AltEnterIntoAModeTheAdapterLacksPostsTheDefaultSize)
{
    OpenWindow(false);
    // A size the adapter does not offer, so the switch has to fall back to 1024 by 768 instead of
    // posting 1234 by 777.
    g_VideoSettingsFullScreen.lWidth = 1234;
    g_VideoSettingsFullScreen.lHeight = 777;
    modifierKeys = km::MODKEY_ALT;
    Send(pf::kMessageSysKeyDown, pf::VK_RETURN);
    EXPECT_TRUE(g_bFullScreen);
    // The switch also clears the held Alt; if it stayed set, the next Enter would count as another
    // Alt+Enter.
    EXPECT_EQ(modifierKeys, 0u);
    const auto commands = DisplayCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(commands[0].fullScreen);
    EXPECT_EQ(commands[0].width, 1024);
    EXPECT_EQ(commands[0].height, 768);
    EXPECT_TRUE(commands[0].last);
}

TEST_F(MainWindowTest, FocusLossClearsTheModifierKeys)
{
    OpenWindow(false);
    Key(pf::VK_CONTROL);
    Key(pf::VK_SHIFT);
    EXPECT_EQ(modifierKeys, static_cast<uint32_t>(km::MODKEY_CTRL | km::MODKEY_SHIFT));
    // A wParam of 0 means the application is losing the focus. Keys released while another window
    // has it send no key-up here, so without the clearing Ctrl and Shift would stay stuck.
    Send(pf::kMessageActivateApp, 0);
    EXPECT_EQ(modifierKeys, 0u);
    EXPECT_EQ(bAppActive, 0);
}

TEST_F(MainWindowTest, ObjectInfoStepsAroundTheObjectRange)
{
    // Object numbers run from 0 to 8191 and wrap at both ends: minus takes 0 to 8191, and plus
    // takes 8191 back to 0. These functions need no window.
    EXPECT_TRUE(ObjectInfoKey(pf::VK_SUBTRACT));
    EXPECT_EQ(debugObjectNr, 8191);
    EXPECT_EQ(ObjectInfoText().rfind("Object 8191 (", 0), 0u);
    EXPECT_TRUE(ObjectInfoKey(pf::VK_ADD));
    EXPECT_EQ(debugObjectNr, 0);
    // False tells the caller that the key was not used.
    EXPECT_FALSE(ObjectInfoKey('A'));
}

TEST_F(MainWindowTest, TheReplayRecordKeepsTheLowWordOfWParam)
{
    OpenWindow(false);
    std::vector<uint8_t> record;
    MainWindowHooks& hooks = GetMainWindowHooks();
    hooks.replayRecording = [] { return true; };
    hooks.replayRecordInput = [&](const uint8_t* bytes, int32_t n) { record.assign(bytes, bytes + n); };
    Send(pf::kMessageMouseWheel, (120u << 16) | 0x0008u, pf::MakeLParam(10, 20));
    // Twelve bytes, low byte first: 2000 in two, the message 0x020A in four, wParam in two and
    // lParam in four. The wheel's 120 sits in the high word of wParam and is lost; only 0x0008
    // remains.
    const std::vector<uint8_t> expected = {0xD0, 0x07, 0x0A, 0x02, 0x00, 0x00, 0x08, 0x00, 10, 0, 20, 0};
    EXPECT_EQ(record, expected);
}

// A replay's recorded input reaches the window during playback only: its keys, but not a recorded
// 'P' (the replay keeps its own pause), and no message a window does not record.
TEST_F(MainWindowTest, AReplaysRecordedInputReachesTheWindowDuringPlaybackOnly)
{
    OpenWindow(false);
    // Handlers left from elsewhere are removed first, so the packets below meet the replay
    // receiver.
    net_clearHandlers();
    InstallReplayInputReceiver();
    std::string netLog;
    NetShellHooks shell;
    shell.netLogOn = [] { return true; };
    shell.netLog = [&netLog](const char* text) { netLog += text; };
    SetNetShellHooks(shell);
    bool playing = false;
    GetMainWindowHooks().replayPlaying = [&playing] { return playing; };
    // Builds a 20-byte packet and runs it through net_process as if received. After the message id
    // come the window message in four bytes, wParam in two and a zero lParam in four, each low
    // byte first; a key-down, 0x0100, becomes 00 01 00 00.
    const auto play = [](uint32_t message, uint16_t wParam) {
        std::vector<uint8_t> p = {30, 0, 0, 0, 0, 0, NETMSG_PLAYWNDMSG & 0xff, NETMSG_PLAYWNDMSG >> 8};
        for (int i = 0; i < 4; ++i)
            p.push_back(static_cast<uint8_t>(message >> (8 * i)));
        p.insert(p.end(), {static_cast<uint8_t>(wParam), static_cast<uint8_t>(wParam >> 8), 0, 0, 0, 0, 31, 0});
        EXPECT_EQ(net_process(p.data(), static_cast<int32_t>(p.size()), 1), 1);
    };
    play(pf::kMessageKeyDown, 'Q');
    EXPECT_TRUE(guiKeys.empty()) << "outside a playback";
    EXPECT_NE(netLog.find("outside a replay's playback"), std::string::npos) << netLog;
    // The replayPlaying hook holds a reference to this variable, so the change takes effect with
    // the next packet.
    playing = true;
    play(pf::kMessageKeyDown, 'P');
    // A close is message 16, which is not recorded input, so it is refused with a log line and the
    // window stays open.
    play(pf::kMessageClose, 0);
    EXPECT_TRUE(guiKeys.empty());
    EXPECT_NE(netLog.find("window message 16 is no recorded input"), std::string::npos) << netLog;
    play(pf::kMessageKeyDown, 'Q');
    play(pf::kMessageChar, 'q');
    EXPECT_EQ(guiKeys, std::vector<int32_t>{'Q'});
    EXPECT_EQ(guiChars, std::vector<int32_t>{'q'});
    // The flag marks only the time in which a recorded message is being fed; left set, it would
    // make a live Escape look like a recorded one.
    EXPECT_FALSE(g_bReplayFeedingInput);
    // The shell's log hook refers to the local netLog, so it is replaced before that string goes
    // out of scope.
    SetNetShellHooks(NetShellHooks{});
    net_clearHandlers();
}

TEST_F(MainWindowTest, EscapeInAReplayStopsTheGameButARecordedEscapeOnlyPostsTheStop)
{
    OpenWindow(false);
    int menuEntered = 0;
    GetGameExitHooks().enterMenuState = [&] { ++menuEntered; };
    GetMainWindowHooks().replayPlaying = [] { return true; };
    g_sGameState = GAMESTATE_GAME;

    // With the flag set, Escape posts command 3 and does nothing more: no change to the menu state
    // and no log line.
    g_bReplayFeedingInput = true;
    ProcessEscapeKey();
    EXPECT_EQ(CommandCodes(), std::vector<int32_t>{3});
    EXPECT_EQ(menuEntered, 0);
    EXPECT_EQ(ConsoleLog().find("ProcessEscapeKey() called"), std::string::npos);

    // A live Escape during playback takes the replay's own path.
    g_bReplayFeedingInput = false;
    // CommandCodes reads the whole list each time, so the first command 3 would otherwise be
    // counted again.
    g_commands.clear();
    EXPECT_EQ(Send(pf::kMessageKeyDown, pf::VK_ESCAPE), 1);
    EXPECT_EQ(CommandCodes(), std::vector<int32_t>{3});
    EXPECT_EQ(menuEntered, 1);
    EXPECT_NE(ConsoleLog().find("ProcessEscapeKey() called...\n"), std::string::npos);
}

// In the menu Escape becomes the key command of the menu script's Escape (653), as the game's
// key set sends it in a level; an open overlay keeps the key, and the game state has its key set.
TEST_F(MainWindowTest, EscapeInTheMenuSendsTheEscapeKeyCommandUnlessAnOverlayHasTheKeys)
{
    OpenWindow(false);
    // Static, so the handler can reach it without a capture. It outlives each case and is
    // therefore cleared at the start of the loop.
    static std::vector<int32_t> actions;
    GetEventDispatcher().registerHandler(EVENT_KEY_COMMAND, [](int32_t, km::_datastream& data) {
        int32_t action = 0;
        data.readLong(action);
        actions.push_back(action);
        return 0;
    });
    const struct
    {
        const char* what;
        int16_t state;
        bool console;
        std::vector<int32_t> expected;
    } cases[] = {
        {"menu", GAMESTATE_MENU, false, {653}},
        {"menu with the console open", GAMESTATE_MENU, true, {}},
        {"game", GAMESTATE_GAME, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        actions.clear();
        g_sGameState = c.state;
        bConsoleOpen = c.console;
        Key(pf::VK_ESCAPE);
        // Space is the counter-check: it must add no action, so the 653 in the menu case comes
        // from Escape alone.
        Key(pf::VK_SPACE);
        GetEventDispatcher().processQueue(EVENT_KEY_COMMAND);
        EXPECT_EQ(actions, c.expected);
    }
}

TEST_F(MainWindowTest, DedicatedExitReleasesInOrderOnceAndEndsWithCodeZero)
{
    namespace fs = std::filesystem;
    const fs::path quickSave = QuickSaveFilePath();
    fs::create_directories(quickSave.parent_path());
    // A real file on disk, so that the test can see the exit delete it.
    std::ofstream(quickSave) << "save";

    OpenWindow(true);
    km::DedicatedLogCreate(5000);
    // A close (the signal's way) destroys the window, whose destruction runs the exit.
    pf::SendAppWindowMessage(hMainWnd, pf::kMessageClose, 0, 0);
    // The close has already destroyed the window; with the handle null, TearDown does not destroy
    // it a second time.
    hMainWnd = nullptr;
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_TRUE(InOrder(ConsoleLog(), {"** Entering GameExit()...\n", "Freeing dedicated log...\n",
                                "Releasing gfx caches...\n", "Unloading dynamic gfx...\n",
                                "Unloading standard gfx...\n", "Unloading standard 3d gfx...\n",
                                "Deleting route map...\n", "Deleting add map...\n", "ReleaseCDSound()...\n",
                                "ClipCursor()...\n", "Updating logs()...\n"}));
    // The sound fade belongs to the normal exit; a dedicated server leaves it out.
    EXPECT_EQ(ConsoleLog().find("Fade out and stop sounds"), std::string::npos);
    EXPECT_FALSE(fs::exists(quickSave));
    EXPECT_EQ(km::DedicatedLogGetText(), nullptr);

    // A second close or signal during the exit does not run it again.
    GameExit();
    EXPECT_EQ(exitCodes.size(), 1u);
    // This removes a directory only when it is empty, so it depends on the exit having deleted the
    // quick save.
    fs::remove(quickSave.parent_path());
}

TEST_F(MainWindowTest, NormalExitWithoutAQuickSaveFadesTheSounds)
{
    OpenWindow(false);
    int deleted = 0;
    GetGameExitHooks().deleteAllObjects = [&] { ++deleted; };
    bDebuggerOpen = true;
    CreateConsoleView();
    // Creating the view directs the log into it, so the capture is set again; otherwise the exit's
    // lines would not reach ConsoleLog.
    log_setConsoleWriter(CaptureConsoleLog);
    Send(pf::kMessageClose);
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(g_pConsoleView, nullptr);
    EXPECT_FALSE(bDebuggerOpen);
    EXPECT_TRUE(InOrder(ConsoleLog(), {"Deleting add map...\n", "Fade out and stop sounds...\n", "ReleaseCDSound()...\n"}));
    EXPECT_EQ(ConsoleLog().find("Freeing dedicated log"), std::string::npos);
}

TEST_F(MainWindowTest, TheConsoleViewIsMadeWithTheSmallFontAndTheKitRenderer)
{
    std::vector<std::string> asked;
    // Notes the name asked for and returns no font; the view must still be created without one.
    GetGameExitHooks().findFont = [&](const char* name) -> km::CFont* {
        asked.emplace_back(name);
        return nullptr;
    };
    bDebuggerOpen = true;
    ASSERT_TRUE(CreateConsoleView());
    EXPECT_NE(g_pConsoleView, nullptr);
    EXPECT_NE(km::GetTextRenderer(), nullptr);
    EXPECT_FALSE(bDebuggerOpen);
    EXPECT_EQ(asked, std::vector<std::string>{"fnt_small"});
    // Log mode 1 writes into the view.
    log_printf("hello console\n");
    bool found = false;
    const km::_txtLines& lines = g_pConsoleView->area.lines;
    // getLastLine is an index and not a count, so the loop includes it. A line may be null and is
    // then skipped.
    for (int32_t i = 0; i <= lines.getLastLine(); ++i)
        if (const char* line = lines.getLine(i))
            found = found || std::strstr(line, "hello console") != nullptr;
    EXPECT_TRUE(found);
}

// Acts as a host's message writer and sorts the values by type. The order within each vector is
// kept, but not the order between a short and a float.
class RecordingSoundWriter : public CSoundMessageWriter
{
public:
    bool isHost() const override { return true; }
    void presetLength(int32_t) override {}
    void writeShort(int16_t v) override { shorts.push_back(v); }
    void writeLong(int32_t v) override { longs.push_back(v); }
    void writeFloat(float v) override { floats.push_back(v); }
    void writeData(const void*, int32_t) override {}
    std::vector<int16_t> shorts;
    std::vector<int32_t> longs;
    std::vector<float> floats;
};

TEST_F(MainWindowTest, TheMenuSoundOnAHostRecordsTheThreeFades)
{
    RecordingSoundWriter writer;
    SetSoundMessageWriter(&writer);
    CGameSoundManager& m = GetGameSoundManager();
    // Three different volumes show which fade carries which value. All are exact in binary, so the
    // floats can be compared for equality.
    m.setVolMusic(0.5f);
    m.setVolVoice(0.25f);
    m.setVolSFX(0.75f);
    RestoreMenuSound();
    // The writer is a local of this test, so the sound manager must let go of it before the test
    // ends.
    SetSoundMessageWriter(nullptr);
    InstallSoundNetwork();
    // Each fade writes 808, its channel, a volume and 1000. Read side by side, channel 1 gets the
    // music's 0.5, channel 2 the voice's 0.25 and channel 0 the effects' 0.75.
    EXPECT_EQ(writer.shorts, (std::vector<int16_t>{808, 1, 808, 2, 808, 0}));
    EXPECT_EQ(writer.floats, (std::vector<float>{0.5f, 0.25f, 0.75f}));
    EXPECT_EQ(writer.longs, (std::vector<int32_t>{1000, 1000, 1000}));
}

TEST_F(MainWindowTest, TheDedicatedOutputShowsEachLogLineOnceAndTheStatisticsEveryTenSeconds)
{
    GetMainWindowHooks().framesPerSecond = [] { return 42; };
    km::DedicatedLogCreate(200);
    km::DedicatedLogAppend("hosting dedicated session\n");
    const std::string first = DedicatedConsoleOutput(1000);
    EXPECT_NE(first.find("hosting dedicated session\n"), std::string::npos);
    EXPECT_NE(first.find("  vfps:       42\n  objs:        0\n pobjs:        0\n rsreq:        0\n"),
              std::string::npos);

    km::DedicatedLogAppend("player joined\n");
    EXPECT_EQ(DedicatedConsoleOutput(5000), "player joined\n");
    // The statistics were last shown at 1000, so they are due at 11000; one millisecond earlier,
    // with no new log line, the output is empty.
    EXPECT_EQ(DedicatedConsoleOutput(10999), "");
    EXPECT_EQ(DedicatedConsoleOutput(11000), DedicatedStatisticsText());

    // More than the buffer holds between two paints: the newest part, nothing twice.
    std::string many;
    for (int i = 0; i < 30; ++i)
        many += "line " + std::to_string(i) + "\n";
    // Ten lines of 7 characters and twenty of 8 make 230, more than the 200 the log was created
    // with, so the oldest part is lost before it is shown.
    for (int i = 0; i < 30; ++i)
        km::DedicatedLogAppend(("line " + std::to_string(i) + "\n").c_str());
    const std::string out = DedicatedConsoleOutput(12000);
    EXPECT_FALSE(out.empty());
    // The output must be exactly the tail of what was appended, which rules out gaps, repeats and
    // statistics; those are not due again until 21000.
    EXPECT_EQ(many.substr(many.size() - out.size()), out);
    EXPECT_EQ(out.find("player joined"), std::string::npos);
}

} // namespace
