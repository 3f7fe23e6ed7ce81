// gsrun: compiles a script file as a level script under the game's contexts and runs it headless.
#include "services/Log.h"
#include "gamescript/GameScriptContexts.h"
#include "gamescript/GameScriptDataBases.h"
#include "gamescript/GameScriptRunner.h"
#include "app/AppMain.h"
#include "gfx/DisplayModeList.h"
#include "platform/MessageBox.h"
#include "platform/render/DisplayModes.h"
#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/textItemDb.h"
#include "app/CommandLine.h"
#include "net/Multiplayer.h"
#include "net/NetShell.h"
#include "net/Session.h"
#include "gfx/ResPtrList.h"
#include "programs/ToolMain.h"
#include "app/HeadlessLevel.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "media/GameSoundManager.h"
#include "objects/data/GameDataLoading.h"
#include "objects/PlacedObjects.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The game log (console and debug functions write there) goes to standard output beside the
// script's own prints, in the order they happen.
void WriteLogLine(const char* text)
{
    std::fputs(text, stdout);
}

int usage()
{
    std::fprintf(stderr,
                 "usage: gsrun [--entry LABEL] [--itemdb FILE] [--tdb FILE] [--port TCP] [--udp UDP]\n"
                 "             [--xfjs HOST:PORT] [--log] [--level FOLDER LEVEL] SCRIPTFILE\n"
                 "  Runs the script from LABEL (default: \"main\" when the script has it, as the game\n"
                 "  starts a level script, else from the top) and prints its output and the\n"
                 "  game log; the idb:: functions read the item data base FILE, the tdb:: functions\n"
                 "  and the key names the language text data base FILE. The display modes are the\n"
                 "  fixed list of a machine without display.\n"
                 "  --port and --udp are the session's TCP and UDP ports (0: any free one), --xfjs the\n"
                 "  session address the cmdLine:: functions read. While a session exists it is polled\n"
                 "  before every script frame, as the game frame does. --log writes the game log, the\n"
                 "  network's lines with it, to stderr instead.\n"
                 "  --level loads level LEVEL of the installation FOLDER headless with its item data\n"
                 "  base and placed objects (the folder becomes the working folder); a world tick runs\n"
                 "  before every script frame.\n"
                 "  The clock (sound output, real tick) runs by the script frames, 16 ms each, not\n"
                 "  by the machine: a run repeats on any machine.\n"
                 "  Exit status 1 when it does not compile or stops with an error.\n");
    return 2;
}

bool ParsePort(const char* text, int32_t& port)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!end || *end || value < 0 || value > 65535)
        return false;
    port = static_cast<int32_t>(value);
    return true;
}

void LogToStderr(const char* text)
{
    std::fputs(text, stderr);
}

// The level code's log lines go to standard error, so standard output stays the script's.
struct StderrMapHooks : km::MapHooks
{
    void logLine(const char* text) override { std::fputs(text, stderr); }
};

int32_t s_framePeriods = 0;

// Script milliseconds of one frame: the world tick and the sound manager's update count as many.
constexpr int32_t kFrameMs = 16;

// The run's monotonic clock is the script frames': each frame moves it on by kFrameMs, so whatever
// reads it (the null sound output's mixing, a sound's repeat delay, the script's real tick) sees
// the same time on a loaded machine as on an idle one, and a run repeats on any machine. It starts
// at the real reading, so that nothing read before it runs backwards.
std::atomic<uint64_t> s_frameClockUs{0};

struct FrameClock
{
    FrameClock()
    {
        s_frameClockUs = platform::MonotonicUs();
        platform::SetClockOverride([] { return s_frameClockUs.load(); });
    }
    ~FrameClock() { platform::SetClockOverride({}); }
};

void AdvanceFrameClock()
{
    s_frameClockUs += static_cast<uint64_t>(kFrameMs) * 1000;
}

// One network frame: receive and run packages, send both packages, then give the peers time.
void SessionFrame()
{
    CCSSession* session = css_findSession();
    if (!session)
        return;
    if (css_isInSession()) {
        while (css_poll()) {
        }
        net_processIncoming(false);
        SendImmediatePackage();
        if (css_isHost())
            SendPackage(-1);
    }
    session = css_findSession();
    if (session && session->tcpSocket() && session->tcpSocket()->isOpen())
        CSocket::waitReadable({session->tcpSocket()}, 5);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

static int ProgramMain(int argc, char** argv)
{
    const char* entry = nullptr;
    const char* itemDbFile = nullptr;
    const char* languageFile = nullptr;
    const char* file = nullptr;
    const char* levelFolder = nullptr;
    const char* levelId = nullptr;
    bool gameLog = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--entry") == 0 && i + 1 < argc)
            entry = argv[++i];
        else if (std::strcmp(argv[i], "--itemdb") == 0 && i + 1 < argc)
            itemDbFile = argv[++i];
        else if (std::strcmp(argv[i], "--tdb") == 0 && i + 1 < argc)
            languageFile = argv[++i];
        else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            if (!ParsePort(argv[++i], gPortSession))
                return usage();
        } else if (std::strcmp(argv[i], "--udp") == 0 && i + 1 < argc) {
            if (!ParsePort(argv[++i], gPortUdp))
                return usage();
        } else if (std::strcmp(argv[i], "--xfjs") == 0 && i + 1 < argc) {
            const std::string address = argv[++i];
            const size_t colon = address.find(':');
            GetCommandLine().strSessionHost = address.substr(0, colon);
            GetCommandLine().strSessionPort = colon == std::string::npos ? "" : address.substr(colon + 1);
        } else if (std::strcmp(argv[i], "--log") == 0) {
            gameLog = true;
        } else if (std::strcmp(argv[i], "--level") == 0 && i + 2 < argc) {
            levelFolder = argv[++i];
            levelId = argv[++i];
        } else if (argv[i][0] == '-' || file)
            return usage();
        else
            file = argv[i];
    }
    if (!file)
        return usage();
    // The script is named from where gsrun started; a level makes its folder the working folder.
    std::string scriptPath = file;
    if (levelFolder) {
        scriptPath = platform::GetAbsolutePath(file);
        if (!platform::GetFileStatus(levelFolder, true).isFolder || !platform::SetCurrentFolder(levelFolder)) {
            std::fprintf(stderr, "[E] gsrun: no installation folder '%s'\n", levelFolder);
            return 1;
        }
    }
    const FrameClock clock;
    static StderrMapHooks mapHooks;
    HeadlessLevel level;
    if (levelFolder) {
        km::SetMapHooks(&mapHooks);
        std::string levelError;
        if (!LoadHeadlessLevel(levelFolder, levelId, nullptr, level, levelError)) {
            std::fprintf(stderr, "[E] gsrun: %s\n", levelError.c_str());
            return 1;
        }
        km::CreatePlacedObjects();
        InstallHeadlessMovement(&s_framePeriods);
        // The game frame's listener is the view's centre; without a view, the map's.
        CGameSoundManager& sounds = GetGameSoundManager();
        sounds.m_lListenerX = km::gMapLayers.width / 2;
        sounds.m_lListenerY = km::gMapLayers.height / 2;
        sounds.updateSfxVolumes();
    }
    km::CItemDb items;
    if (itemDbFile) {
        if (!items.load(itemDbFile)) {
            std::fprintf(stderr, "[E] gsrun: item data base '%s': %s\n", itemDbFile, items.getErrorText());
            return 1;
        }
    }
    km::CTextItemDb language;
    if (languageFile && !language.parseTextFile(languageFile, true)) {
        std::fprintf(stderr, "[E] gsrun: language data base '%s' could not be read\n", languageFile);
        return 1;
    }
    // Without a data base of its own a level's run reads the installation's.
    km::CItemDb* scriptItems = itemDbFile ? &items : (levelFolder ? &g_ItemDb : nullptr);
    SetGameScriptDataBases(scriptItems, languageFile ? &language : nullptr, nullptr);
    // The same modes on every machine, display or not.
    CDisplayModeListD3D9 displayModes([](std::vector<platform::render::AdapterInfo>& out) {
        platform::render::AdapterInfo adapter;
        adapter.description = "gsrun";
        adapter.modes = platform::render::FixedModeList();
        out.assign(1, adapter);
        return true;
    });
    displayModes.build();
    g_pDisplayModes = &displayModes;
    // A script fault stops the run instead of stepping over it; an error box of a function (a
    // failed load) lets it go on, as in the game. Every box's text goes to stderr.
    platform::SetMessageBoxCallback([](const platform::BoxRequest& box) {
        std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
        return box.caption == "Error" ? platform::BoxAnswer::Yes : platform::BoxAnswer::No;
    });
    g_sLogMode = LOG_MODE_CONSOLE;
    log_setConsoleWriter(WriteLogLine);
    if (gameLog) {
        NetShellHooks net;
        net.gameLog = LogToStderr;
        SetNetShellHooks(net);
        log_open();
        log_setConsoleWriter(LogToStderr);
    }
    std::string error;
    const auto frame = [levelFolder] {
        // A reader of a long run (a session that waits for its peer) sees its lines as they come.
        std::fflush(stdout);
        AdvanceFrameClock();
        SessionFrame();
        if (levelFolder) {
            RunHeadlessWorldTick();
            // Delayed sounds and the fades of sounds attached to objects, as the game frame runs them.
            GetGameSoundManager().update(kFrameMs, g_lGameTick);
        }
    };
    const int status = RunGameScriptFile(scriptPath.c_str(), entry, error, frame, kFrameMs, "main");
    log_setConsoleWriter(nullptr);
    std::fflush(stdout);
    css_leaveSession();
    if (status != 0)
        std::fprintf(stderr, "%s\n", error.c_str());
    DestroyGameScriptContexts();
    g_pDisplayModes = nullptr;
    // What the script loaded into the named lists.
    km::gResGfx.clear();
    km::gResG3D.clear();
    SetGameScriptDataBases(nullptr, nullptr, nullptr);
    if (levelFolder) {
        UnloadHeadlessLevel();
        km::SetMapHooks(nullptr);
    }
    return status;
}

int main(int argc, char** argv)
{
    return RunToolMain("gsrun", [&] { return ProgramMain(argc, argv); });
}
