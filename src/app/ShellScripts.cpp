// The shell's script contexts, the key-command handler and the intro videos.
#include "app/ShellScripts.h"

#include "app/CommandLine.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/ShellEvents.h"
#include "gamescript/GameScriptContexts.h"
#include "gui/GuiElement.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"
#include "media/IntroVideo.h"
#include "net/Chat.h"
#include "platform/EventSource.h"
#include "platform/KeyState.h"
#include "services/GameClock.h"
#include "services/KeyBindings.h"
#include "services/Log.h"
#include "services/ShellServices.h"
#include "zaririvo_lib/ScriptDebugViews.h"
#include "zaririvo_lib/ScriptLine.h"

#include <memory>
#include <string>

namespace {

constexpr const char kLoadScript[] = "scripts\\loadGfx.script";
constexpr const char kMenuScript[] = "scripts\\menu.script";
constexpr const char kConsoleScript[] = "scripts\\console.script";
constexpr const char kDefaultLevelScript[] = "Levels\\default.script";
constexpr const char kIdleCode[] = "while (1) { thread::sleep (2000); }";
constexpr int16_t kThreadKind = CScriptContext::RUNSTATE_RESUME;
constexpr int32_t kVirtualKeyEscape = 0x1B;
constexpr int32_t kScrollStep = 32;

std::unique_ptr<CConsoleScriptContext> s_dummyParent;
std::unique_ptr<CConsoleScriptContext> s_rootScript;

struct Debugger
{
    std::unique_ptr<CScriptDebugTarget> target;
    std::unique_ptr<CDbgSourceView> source;
    std::unique_ptr<CDbgThreadsView> threads;
    std::unique_ptr<CDbgStackView> stack;
    std::unique_ptr<CDbgScriptFilesView> files;
    std::unique_ptr<CDbgExpressionsView> expressions;
};
Debugger s_debugger;

CScriptThread* MainThreadOf(CScriptContext* context)
{
    return context && context->threadList.getCount() > 0 ? context->threadList.get(0) : nullptr;
}

// A context whose one thread never ends, so that contexts hung below it never lose their parent.
bool StartIdle(CScriptContext& context)
{
    return context.addDirectCode(kIdleCode) && context.compile() && context.start(nullptr, kThreadKind);
}

// The level script's parent: the game's registrations live in the console-type contexts, and a
// level context hung below a thread of one of them sees them. The console's own script ends and is
// reloaded, so the level hangs below a thread of its own that runs for the whole program.
CScriptThread* LevelParentThread()
{
    if (!s_rootScript) {
        s_rootScript = std::make_unique<CConsoleScriptContext>();
        if (!StartIdle(*s_rootScript))
            log_printf("[E] the level scripts' parent context: %s\n", s_rootScript->get());
    }
    return MainThreadOf(s_rootScript.get());
}

bool ScriptFailed(const char* format, CScriptContext* context)
{
    km::ErrorBox(format, context ? context->get() : "the script contexts do not exist");
    return false;
}

// "Levels\\<folder of the level path>".
std::string LevelIncludeFolder(const char* levelPath)
{
    std::string path = levelPath ? levelPath : "";
    const size_t slash = path.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    for (const char* prefix : {"Levels\\", "Levels/", "levels\\", "levels/"})
        if (folder.rfind(prefix, 0) == 0) {
            folder = folder.substr(std::char_traits<char>::length(prefix));
            break;
        }
    return "Levels\\" + folder;
}

// Quick save, quick load and Escape reach the menu only when no long sequence took the key.
void MenuCallUnlessSkipped(const char* menuLine)
{
    const FrameHooks::Level& level = GetFrameHooks().level;
    if (level.runGameScriptLine && level.runGameScriptLine("igs_longseq_skip();") != "0")
        return;
    RunMenuScriptLine(menuLine);
}

} // namespace

// ---- script contexts ----

bool InitLoadScript()
{
    CreateGameScriptContexts();
    CScriptContext* context = g_loadScript;
    context->clearScript();
    if (!context->loadScriptFile(kLoadScript) || !context->compile() ||
        context->execute("Load_AtAppStart") != 0)
        return ScriptFailed("Error in InitLoadScript:\n%s", context);
    return true;
}

bool InitMenuScript(bool startMain)
{
    CreateGameScriptContexts();
    RequestMenuUpdate();
    CConsoleScriptContext* menu = g_menuScript;
    // The menu shares the console's parent; its own registrations are the console's.
    menu->setParent(g_consoleScript ? g_consoleScript->pParentThread : nullptr);
    menu->clearScript();
    km::g_gui.pMenuScript = menu;
    if (!menu->loadScriptFile(kMenuScript) || !menu->compile() ||
        !menu->start(startMain ? "main" : "mainDummy", kThreadKind) || menu->tick(20000) == SLR_ERROR)
        return ScriptFailed("Error in InitMenuScript:\n%s", menu);
    return true;
}

bool InitConsoleScript(bool skipInit)
{
    CreateGameScriptContexts();
    CConsoleScriptContext* console = g_consoleScript;
    console->clearScript();
    if (!console->loadScriptFile(kConsoleScript) || !console->compile() ||
        (!skipInit && console->execute("consoleInit") != 0))
        return ScriptFailed("Error in InitConsoleScript:\n%s", console);
    return true;
}

CScriptThread* GameRegistrationsThread()
{
    return LevelParentThread();
}

CScriptContext* GetDummyParentScript()
{
    if (!s_dummyParent)
        s_dummyParent = std::make_unique<CConsoleScriptContext>();
    return s_dummyParent.get();
}

namespace {

// The level script below `parent`: its include folders, its file (the forced one, else the level's
// own, else the default) and its compile.
bool CompileGameScript(CScriptContext& game, CScriptThread* parent, const char* levelFilePath,
                       const std::string& levelScript)
{
    const CommandLineSettings& cl = GetCommandLine();
    game.includeFolders.clear();
    game.addIncludeFolder("Scripts\\include");
    game.setParent(parent);
    if (cl.bForcedGameScriptVariant) {
        game.addIncludeFolder("scripts");
        game.addIncludeFolder("scripts\\include");
    }
    game.addIncludeFolder(LevelIncludeFolder(levelFilePath).c_str());
    std::string file = cl.strForcedGameScript;
    platform::PathScope scope = platform::PathScope::Trusted;
    if (file.empty()) {
        file = levelScript;
        scope = platform::PathScope::Confined;
    }
    if (file.empty())
        file = kDefaultLevelScript;
    game.clearScript();
    return game.loadScriptFile(file.c_str(), scope) && game.compile();
}

} // namespace

bool InitGameScript(const char* levelFilePath)
{
    CreateGameScriptContexts();
    ResetGameScript();
    CScriptContext* game = g_gameScript;
    CScriptThread* parent = nullptr;
    if (GetCommandLine().bForcedGameScriptVariant) {
        CScriptContext* dummy = GetDummyParentScript();
        dummy->clearScript();
        if (!StartIdle(*dummy))
            return ScriptFailed("Error in InitGameScript:\n%s", dummy);
        dummy->tick(2000);
        dummy->lRunTime += 2000;
        parent = MainThreadOf(dummy);
    } else {
        parent = LevelParentThread();
    }
    const FrameHooks::Level& level = GetFrameHooks().level;
    if (!CompileGameScript(*game, parent, levelFilePath, level.levelScriptName ? level.levelScriptName() : ""))
        return ScriptFailed("Error in InitGameScript:\n%s", game);
    const ShellNetServices& net = GetShellNet();
    const bool clientOnly = net.isClient() && !net.isHost();
    if (!game->start(clientOnly ? "main_client" : "main", kThreadKind))
        return ScriptFailed("Error in InitGameScript:\n%s", game);
    game->setThreadParams(10, 300);
    CreateScriptDebugger();
    return true;
}

bool CheckGameScriptState(const char* levelFilePath, const std::string& levelScript, km::_datastream& state,
                          std::string& reason)
{
    // The parents the level script hangs below (the program's and the forced variant's) are idle
    // contexts of the same code, so one of that code stands in for either. The child goes first.
    CConsoleScriptContext parent;
    CScriptContext game(0);
    if (!StartIdle(parent) || !CompileGameScript(game, MainThreadOf(&parent), levelFilePath, levelScript)) {
        const char* error = parent.get() && *parent.get() ? parent.get() : game.get();
        reason = std::string("the level script cannot run: ") + (error ? error : "");
        return false;
    }
    bool taken = false;
    try {
        taken = game.load(state);
    } catch (const km::_exception&) {
        // Inside an open try the load raises its refusal after noting it in the context.
    }
    if (!taken)
        reason = std::string("the level script's state is damaged: ") + (game.get() ? game.get() : "");
    return taken;
}

void ResetGameScript()
{
    DestroyScriptDebugger();
    if (g_gameScript)
        g_gameScript->clearScript();
    CallStep(GetFrameHooks().level.deleteScriptObjects);
}

void CreateScriptDebugger()
{
    DestroyScriptDebugger();
    if (!g_gameScript)
        return;
    const FrameHooks::Window& window = GetFrameHooks().window;
    km::CFont* font = window.debugFont ? window.debugFont() : nullptr;
    Debugger& d = s_debugger;
    d.target = std::make_unique<CScriptDebugTarget>(g_gameScript);
    SetScriptDebugTarget(d.target.get());
    g_gameScript->pDebugHook = d.target.get();
    d.source = std::make_unique<CDbgSourceView>(font, d.target.get());
    d.threads = std::make_unique<CDbgThreadsView>(font, d.target.get(), d.source.get());
    d.stack = std::make_unique<CDbgStackView>(font, d.target.get());
    d.files = std::make_unique<CDbgScriptFilesView>(font, d.target.get(), d.source.get());
    d.expressions = std::make_unique<CDbgExpressionsView>(font, d.target.get());
    g_DebuggerViews.source = d.source.get();
    g_DebuggerViews.threads = d.threads.get();
    g_DebuggerViews.scriptFiles = d.files.get();
    g_DebuggerViews.stack = d.stack.get();
    g_DebuggerViews.expressions = d.expressions.get();
    CallStep(window.setConsoleDebugTarget, d.target.get());
}

void DestroyScriptDebugger()
{
    Debugger& d = s_debugger;
    if (!d.target)
        return;
    CallStep(GetFrameHooks().window.setConsoleDebugTarget, nullptr);
    g_DebuggerViews = ScriptDebuggerViews{};
    // The views watch the target, so they go first.
    d.expressions.reset();
    d.files.reset();
    d.stack.reset();
    d.threads.reset();
    d.source.reset();
    if (g_gameScript && g_gameScript->pDebugHook == d.target.get())
        g_gameScript->pDebugHook = nullptr;
    d.target.reset();
    SetScriptDebugTarget(nullptr);
}

int32_t GetScriptDebuggerViewCount()
{
    const Debugger& d = s_debugger;
    return (d.source ? 1 : 0) + (d.threads ? 1 : 0) + (d.stack ? 1 : 0) + (d.files ? 1 : 0) +
           (d.expressions ? 1 : 0);
}

// ---- key commands ----

int32_t ProcessKeyCommand(int32_t, km::_datastream& data)
{
    int32_t value = 0;
    if (!data.fits(4) || !data.readLong(value)) {
        log_printf("[W] key command without an action, dropped\n");
        return 0;
    }
    const int32_t action = value & 0xFFFF;
    const FrameHooks& h = GetFrameHooks();
    if ((action >= 601 && action <= 607) || (action >= 621 && action <= 629) || action == 663 ||
        (action >= 670 && action <= 689)) {
        CallStep(h.units.keyAction, action);
        return 0;
    }
    switch (action) {
    case 608:
        g_bMapDisplay = !g_bMapDisplay;
        GetShellSound().play(SOUND_GUI_OTHER);
        break;
    case 631:
        if (!gChatMode) {
            gChatMode = 2;
        } else {
            chat_send();
            gChatMode = 0;
            chat_getInput().clear();
        }
        break;
    case 651:
        MenuCallUnlessSkipped("menu_onQuickSave()");
        break;
    case 652:
        MenuCallUnlessSkipped("menu_onQuickLoad()");
        break;
    case 653:
        MenuCallUnlessSkipped("menu_onEsc()");
        break;
    case 4096:
        CallStep(h.view.scrollView, 0, -kScrollStep);
        break;
    case 4097:
        CallStep(h.view.scrollView, 0, kScrollStep);
        break;
    case 4098:
        CallStep(h.view.scrollView, -kScrollStep, 0);
        break;
    case 4099:
        CallStep(h.view.scrollView, kScrollStep, 0);
        break;
    case ACTION_DEVELOPER_UNLOCK:
        if (developerUnlockCount < kDeveloperUnlockThreshold) {
            ++developerUnlockCount;
            if (IsDeveloperModeUnlocked())
                bConsoleOpen = true;
        }
        break;
    default:
        break;
    }
    return 0;
}

// ---- intro videos ----

namespace {

// Key presses and clicks made while a video plays are meant for the video, not for the menu that
// follows: they are taken out of the queue. True when one of them asks to skip (Escape, Space,
// a mouse button).
bool TakeVideoInput()
{
    bool skip = false;
    platform::WindowMessage m;
    while (platform::PeekWindowMessage(m, platform::kMessageKeyDown, platform::kMessageKeyDown))
        skip = skip || m.wParam == platform::VK_ESCAPE || m.wParam == platform::VK_SPACE;
    for (uint32_t down : {platform::kMessageLButtonDown, platform::kMessageRButtonDown, platform::kMessageMButtonDown})
        while (platform::PeekWindowMessage(m, down, down))
            skip = true;
    return skip;
}

} // namespace

int32_t PlayIntroVideo(const char* file)
{
    if (!IntroVideo_open(file))
        return 0;
    const int32_t length = IntroVideo_player().getDuration();
    int32_t playTime = 0;
    do {
        const double frameStartMs = km::GetTimeMs();
        UpdateGameClock(0);
        // The speed factor is 2.0 before any level: half the game time is real time.
        playTime += g_lFrameTicks / 2;
        platform::PumpWindowEvents();
        const bool skip = TakeVideoInput() || platform::IsVirtualKeyDown(kVirtualKeyEscape);
        IntroVideo_fillQuad();
        IntroVideo_uploadFrame(playTime);
        IntroVideo_draw(0);
        // The first second of a video cannot be skipped.
        if (skip && playTime >= kIntroEscapeAfterMs)
            playTime = length + 1;
        PaceHeadlessFrame(frameStartMs);
    } while (playTime <= length);
    return playTime;
}

void PlayIntroVideos()
{
    platform::ShowSystemCursor(false);
    const FrameHooks::Gfx& gfx = GetFrameHooks().gfx;
    if (gfx.openIntroVideoTarget && !gfx.openIntroVideoTarget())
        log_printf("[W] the intro videos have no texture to play into\n");
    SetIntroVideoClockHook([] { UpdateGameClock(0); });
    PlayIntroVideo("video\\zov.avi");
    PlayIntroVideo("video\\kmintro.avi");
    IntroVideo_player().close();
    CallStep(gfx.closeIntroVideoTarget);
}

void ResetShellScriptsForTests()
{
    DestroyScriptDebugger();
    if (g_gameScript)
        g_gameScript->setParent(nullptr);
    s_dummyParent.reset();
    s_rootScript.reset();
}
