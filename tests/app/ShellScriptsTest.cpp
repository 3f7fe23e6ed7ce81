// The shell's scripts in a scratch installation (load, menu, console and game scripts with the
// debugger), the key commands and the intro videos.
#include "FrameFixture.h"

#include "app/SettingsLoading.h"
#include "kmgen_lib/DedicatedLog.h"
#include "media/AviWriter.h"
#include "media/IntroVideo.h"
#include "platform/EventSource.h"
#include "platform/Window.h"
#include "services/KeyBindings.h"

namespace {

using ShellScripts = FrameFixture;

// A printf format with two %s, so the name has to be passed twice. The doubled backslash leaves \n
// as an escape for the script language to resolve. The two functions print different first words,
// which lets a test tell from the output alone which one ran.
constexpr const char kLevelScripts[] =
    "function main()\n{\n    print(\"main of \", \"%s\", \"\\n\");\n}\n"
    "function main_client()\n{\n    print(\"client of \", \"%s\", \"\\n\");\n}\n";

// Fills both places with the same name: "a" gives a script whose main prints "main of a" and whose
// main_client prints "client of a". snprintf cuts the text at 511 characters, so a name must be
// short enough to keep the script whole.
std::string LevelScript(const char* name)
{
    char text[512];
    std::snprintf(text, sizeof text, kLevelScripts, name, name);
    return text;
}

TEST_F(ShellScripts, AFailingLoadScriptEndsTheStartWithItsErrorOnStandardError)
{
    StartupHooks saved = GetStartupHooks();
    // A reference to the process-wide hooks: assigning through it empties them all, and the stubs
    // below then let the steps before the load script succeed, so that the script decides the
    // result.
    StartupHooks& h = GetStartupHooks();
    h = StartupHooks();
    h.installFrameElementCreator = [] {};
    h.updatePartyColors = [] {};
    h.buildLevelList = [] {};
    h.resetParties = [] {};
    h.connectObjRefListener = [] {};
    h.createMainWindow = [] { return true; };
    h.bindTileSetSlots = [] {};
    h.installShadowRoutine = [] {};
    h.hostDedicatedSession = [] { return true; };
    h.createConsoleView = [] {};
    h.initLoadScript = InitLoadScript;
    SetLoadItemDbHook([] { return true; });
    write("scripts/loadGfx.script", "function Load_AtAppStart()\n{\n    nosuchfunction(1);\n}\n");
    testing::internal::CaptureStderr();
    const bool ready = InitApplication({"-ls"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ready) << "AppMain ends with exit code 1";
    EXPECT_NE(err.find("Error in InitLoadScript:\n"), std::string::npos) << err;
    EXPECT_NE(err.find("nosuchfunction"), std::string::npos) << err;

    write("scripts/loadGfx.script", "function Load_AtAppStart()\n{\n    print(\"graphics loaded\\n\");\n}\n");
    EXPECT_TRUE(InitLoadScript());
    EXPECT_EQ(printed, "graphics loaded\n");
    SetLoadItemDbHook(nullptr);
    km::DedicatedLogFree();
    // Later tests share these hooks, so the saved set goes back. The checks above are EXPECTs,
    // which let the test run on to this line even when one fails.
    GetStartupHooks() = saved;
}

TEST_F(ShellScripts, TheMenuScriptStartsMainOrItsDummy)
{
    // Both functions stand in one file, so only the argument of InitMenuScript decides which runs:
    // true for main, false for mainDummy.
    write("scripts/menu.script", "function main()\n{\n    print(\"main\\n\");\n}\n"
                                 "function mainDummy()\n{\n    print(\"dummy\\n\");\n}\n");
    EXPECT_TRUE(InitMenuScript(true));
    EXPECT_EQ(printed, "main\n");
    printed.clear();
    EXPECT_TRUE(InitMenuScript(false));
    EXPECT_EQ(printed, "dummy\n");

    testsupport::BoxAnswers boxes(platform::BoxAnswer::Yes);
    write("scripts/menu.script", "function main(\n");
    EXPECT_FALSE(InitMenuScript(true));
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].text.rfind("Error in InitMenuScript:\n", 0), 0u) << boxes.requests[0].text;
    // This script is valid but has no consoleInit. It fails with false, which asks for the init,
    // and loads with true, which skips it.
    write("scripts/console.script", "function other()\n{\n}\n");
    EXPECT_FALSE(InitConsoleScript(false)) << "without consoleInit";
    EXPECT_TRUE(InitConsoleScript(true)) << "skipping the init";
}

TEST_F(ShellScripts, TheLaterForcedScriptLoadsBelowTheDummyParent)
{
    write("scripts/a.script", LevelScript("a"));
    write("scripts/b.script", LevelScript("b"));
    // Both options name a game script, and the one given last wins: a.script is dropped and
    // b.script loaded. The backslashes in the options have to reach the files written with forward
    // slashes.
    ASSERT_EQ(ParseCommandLine({"-fms:scripts\\a.script", "-fmsn:scripts\\b.script"}), 0);
    ASSERT_TRUE(InitGameScript("Levels\\l1\\l1.ini")) << g_gameScript->get();
    EXPECT_EQ(g_gameScript->getParentContext(), GetDummyParentScript());
    g_gameScript->tick(10);
    EXPECT_EQ(printed, "main of b\n");
    EXPECT_NE(GetScriptDebugTarget(), nullptr);
    EXPECT_EQ(GetScriptDebuggerViewCount(), 5);
    EXPECT_EQ(g_gameScript->pDebugHook, GetScriptDebugTarget());
    EXPECT_EQ(g_gameScript->lThreadParam1, 300);
    EXPECT_EQ(g_gameScript->lThreadParam2, 10);
}

TEST_F(ShellScripts, AClientStartsOnlyMainClient)
{
    write("Levels/l1/l1.script", LevelScript("l1"));
    GetFrameHooks().level.levelScriptName = [] { return std::string("Levels\\l1\\l1.script"); };
    std::vector<CScriptDebugTarget*> registered;
    GetFrameHooks().window.setConsoleDebugTarget = [&](CScriptDebugTarget* t) { registered.push_back(t); };
    struct Role
    {
        bool client, host;
        const char* expected;
    };
    // Only a client that is not also the host starts main_client; with neither role, or with both,
    // main runs.
    for (const Role& role : {Role{false, false, "main of l1\n"}, Role{true, true, "main of l1\n"},
                             Role{true, false, "client of l1\n"}}) {
        printed.clear();
        // role is captured by copy, because the hooks stay installed after the loop variable is
        // gone; a reference would dangle.
        GetShellNet().isClient = [role] { return role.client; };
        GetShellNet().isHost = [role] { return role.host; };
        ASSERT_TRUE(InitGameScript("Levels\\l1\\l1.ini")) << g_gameScript->get();
        EXPECT_NE(g_gameScript->getParentContext(), GetDummyParentScript());
        g_gameScript->tick(10);
        EXPECT_EQ(printed, role.expected);
    }
    ResetGameScript();
    EXPECT_EQ(GetScriptDebugTarget(), nullptr);
    EXPECT_EQ(GetScriptDebuggerViewCount(), 0);
    // At least one debugger and one final null are expected; the ASSERT also keeps back() from
    // being called on an empty vector.
    ASSERT_GE(registered.size(), 2u);
    EXPECT_EQ(registered.back(), nullptr) << "the console forgets the destroyed debugger";

    testsupport::BoxAnswers boxes(platform::BoxAnswer::Yes);
    GetFrameHooks().level.levelScriptName = [] { return std::string("..\\outside.script"); };
    EXPECT_FALSE(InitGameScript("Levels\\l1\\l1.ini"))
        << "a level's script name stays inside the game folder";
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].text.rfind("Error in InitGameScript:\n", 0), 0u);
}

TEST_F(ShellScripts, QuickSaveLoadAndEscapeReachTheMenuOnlyWhenNoSequenceSkips)
{
    // main sleeps in an endless loop, so the menu script is still alive when the key handlers call
    // its other functions.
    write("scripts/menu.script",
          "function main()\n{\n    while (1)\n    {\n        thread::sleep(1000);\n    }\n}\n"
          "function menu_onQuickSave()\n{\n    print(\"quick save\\n\");\n}\n"
          "function menu_onQuickLoad()\n{\n    print(\"quick load\\n\");\n}\n"
          "function menu_onEsc()\n{\n    print(\"escape\\n\");\n}\n");
    ASSERT_TRUE(InitMenuScript(true));
    std::string answer;
    std::vector<std::string> asked;
    GetFrameHooks().level.runGameScriptLine = [&](const char* line) {
        asked.push_back(line);
        return answer;
    };
    const std::pair<int32_t, const char*> actions[] = {
        {651, "quick save\n"}, {652, "quick load\n"}, {653, "escape\n"}};
    for (const auto& [action, expected] : actions) {
        SCOPED_TRACE(action);
        km::_datastream key(4);
        // 651 is 0x28B, so the stream holds 0x7FFF028B; the handler must mask off the upper half
        // before comparing.
        key.writeLong(action | 0x7FFF0000); // only the low 16 bits are the action
        // Only the answer "0", no sequence skipped, lets the key through to the menu. "1" and the
        // empty string both hold it back, so nothing is printed.
        for (const char* a : {"1", "", "0"}) {
            printed.clear();
            answer = a;
            // The stream's position is at its end after writing and after each read, so every pass
            // must rewind before the handler can read the action.
            key.rewind();
            ProcessKeyCommand(EVENT_KEY_COMMAND, key);
            EXPECT_EQ(printed, answer == "0" ? expected : "") << "skip answer '" << a << "'";
        }
    }
    EXPECT_EQ(asked.front(), "igs_longseq_skip();");
}

TEST_F(ShellScripts, KeyActionsScrollToggleAndUnlock)
{
    std::vector<std::pair<int32_t, int32_t>> scrolls;
    GetFrameHooks().view.scrollView = [&](int32_t dx, int32_t dy) { scrolls.emplace_back(dx, dy); };
    std::vector<int32_t> unitActions;
    GetFrameHooks().units.keyAction = [&](int32_t a) { unitActions.push_back(a); };
    std::vector<int32_t> sounds;
    GetShellSound().play = [&](int32_t slot) {
        sounds.push_back(slot);
        return true;
    };
    const auto press = [](int32_t action) {
        km::_datastream key(4);
        key.writeLong(action);
        key.rewind();
        ProcessKeyCommand(EVENT_KEY_COMMAND, key);
    };
    for (int32_t a : {4096, 4097, 4098, 4099})
        press(a);
    EXPECT_EQ(scrolls, (std::vector<std::pair<int32_t, int32_t>>{{0, -32}, {0, 32}, {-32, 0}, {32, 0}}));
    // The first six go on to the units hook unchanged. 690 lies just past 689 and 700 further out;
    // neither arrives.
    for (int32_t a : {601, 607, 621, 663, 670, 689, 690, 700})
        press(a);
    EXPECT_EQ(unitActions, (std::vector<int32_t>{601, 607, 621, 663, 670, 689}));
    // 608 is handled by the shell itself: it switches the map display on and plays slot 1272. The
    // sound list holds just this entry, so none of the presses before it made a sound.
    press(608);
    EXPECT_TRUE(g_bMapDisplay);
    EXPECT_EQ(sounds, std::vector<int32_t>{1272});
    // Starting at 1 gives one press fewer than the threshold, so the lock must still hold; the
    // next press completes the count, unlocks developer mode and leaves the console open.
    for (int i = 1; i < kDeveloperUnlockThreshold; ++i)
        press(ACTION_DEVELOPER_UNLOCK);
    EXPECT_FALSE(IsDeveloperModeUnlocked());
    press(ACTION_DEVELOPER_UNLOCK);
    EXPECT_TRUE(IsDeveloperModeUnlocked());
    EXPECT_TRUE(bConsoleOpen);
    km::_datastream empty(0);
    ProcessKeyCommand(EVENT_KEY_COMMAND, empty);
    EXPECT_NE(logText().find("[W] key command without an action"), std::string::npos);
}

TEST_F(ShellScripts, AMissingVideoIsEmptyAndEscapeWaitsForTheFirstSecond)
{
    // Every clock reading moves 20 ms on, as frames would.
    platform::SetClockOverride([this] { return us += 20'000; });
    EXPECT_EQ(PlayIntroVideo("video\\zov.avi"), 0) << "a missing video plays as length 0";

    AviWriteSettings settings;
    settings.width = 4;
    settings.height = 4;
    settings.rate = 10; // 100 ms a frame
    std::vector<std::vector<uint8_t>> frames(30, std::vector<uint8_t>(4 * 4 * 3, 0x40));
    std::filesystem::create_directories(dir / "video");
    ASSERT_TRUE(WriteAviFile(dir / "video/zov.avi", settings, frames, {})) << "3000 ms of video";
    // The key is down before the video starts and stays down, so only the one-second rule can
    // delay the skip.
    platform::SetKeyDown(0x1B, true);
    uint64_t start = us;
    EXPECT_EQ(PlayIntroVideo("video\\zov.avi"), 3001) << "Escape jumps past the end";
    const uint64_t escapedMs = (us - start) / 1000;
    // Released before the second run, which would otherwise be skipped as well.
    platform::SetKeyDown(0x1B, false);
    IntroVideo_player().close();

    start = us;
    EXPECT_GT(PlayIntroVideo("video\\zov.avi"), 3000);
    const uint64_t wholeMs = (us - start) / 1000;
    IntroVideo_player().close();
    // The clock counts microseconds, hence the division above. At least 1000 ms shows the key was
    // ignored at first, and less than the whole run shows that it then worked.
    EXPECT_GE(escapedMs, 1000u) << "Escape in the first second does not skip";
    EXPECT_LT(escapedMs, wholeMs);
}

// A press or click while a video plays belongs to the video: Escape, Space and mouse buttons
// skip it once its first second is over, and none of them reaches the menu afterwards.
TEST_F(ShellScripts, SpaceEscapeOrAClickSkipsAVideoAfterItsFirstSecondAndGoesNoFurther)
{
    AviWriteSettings settings;
    settings.width = 4;
    settings.height = 4;
    settings.rate = 10;
    std::vector<std::vector<uint8_t>> frames(30, std::vector<uint8_t>(4 * 4 * 3, 0x40));
    std::filesystem::create_directories(dir / "video");
    ASSERT_TRUE(WriteAviFile(dir / "video/zov.avi", settings, frames, {})) << "3000 ms of video";
    platform::RegisterWindowClass(platform::DefaultWindowMessage, nullptr, "introTestClass");
    platform::WindowHandle window = platform::CreateAppWindow("intro", "introTestClass", 0, 0, 64, 64, 0, 0);
    ASSERT_NE(window, nullptr);

    const struct
    {
        const char* what;
        uint32_t message;
        uintptr_t wParam;
        int postAtMs; // of play time
        bool skips;
    } cases[] = {
        {"Space", platform::kMessageKeyDown, platform::VK_SPACE, 1500, true},
        {"Escape", platform::kMessageKeyDown, platform::VK_ESCAPE, 1500, true},
        {"a left click", platform::kMessageLButtonDown, 0, 1500, true},
        {"a right click", platform::kMessageRButtonDown, 0, 1500, true},
        {"another key", platform::kMessageKeyDown, 'A', 1500, false},
        {"Space in the first second", platform::kMessageKeyDown, platform::VK_SPACE, 500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ClearWindowMessages();
        const uint64_t start = us;
        bool posted = false;
        // Every clock reading moves 20 ms on; the press arrives at its time.
        platform::SetClockOverride([&] {
            // Time moves only when it is read: 500 ms pass after 25 readings and 1500 ms after 75.
            // The flag keeps the message from being posted again at each later reading.
            us += 20'000;
            if (!posted && (us - start) / 1000 >= static_cast<uint64_t>(c.postAtMs)) {
                posted = true;
                platform::PostWindowMessage(window, c.message, c.wParam, 0);
            }
            return us;
        });
        const int32_t played = PlayIntroVideo("video\\zov.avi");
        IntroVideo_player().close();
        EXPECT_TRUE(posted);
        EXPECT_EQ(played == 3001, c.skips) << played;
        // Holds for the cases that skip nothing, too: the other key and the early Space are taken
        // from the queue as well.
        EXPECT_EQ(platform::QueuedWindowMessageCount(), 0u) << "the press is the video's";
    }
    platform::ClearWindowMessages();
    platform::DestroyAppWindow(window);
}

} // namespace

// Without a display the intro video's frames keep a 60 Hz pace instead of following each other as
// fast as the processor allows: every frame that took no time sleeps the rest of its 1/60 s.
TEST_F(ShellScripts, HeadlessVideoFramesKeepTheScreenPace)
{
    if (platform::HasWindowDisplay())
        GTEST_SKIP() << "runs headless (KM_HEADLESS=1)";
    AviWriteSettings settings;
    settings.width = 4;
    settings.height = 4;
    settings.rate = 10; // 100 ms a frame
    std::vector<std::vector<uint8_t>> frames(10, std::vector<uint8_t>(4 * 4 * 3, 0x40));
    std::filesystem::create_directories(dir / "video");
    ASSERT_TRUE(WriteAviFile(dir / "video/zov.avi", settings, frames, {})) << "1000 ms of video";
    sleeps.clear();
    EXPECT_GT(PlayIntroVideo("video\\zov.avi"), 1000);
    IntroVideo_player().close();
    // Without this check an empty list would pass the loop without testing anything.
    ASSERT_FALSE(sleeps.empty());
    // 1000 / 60 is 16.67, cut to whole milliseconds: 16.
    for (const int32_t ms : sleeps)
        EXPECT_EQ(ms, 16);
}
