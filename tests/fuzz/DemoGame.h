// The demo level played by the real game inside the fuzz process: started once (headless, on a
// clock of its own that a frame moves on by 16 ms), then every input runs against the running
// level, and frames go on between inputs. Without a built demo installation there is none.
#pragma once
#include "FuzzScratch.h"
#include "FuzzTarget.h"
#include "app/AppMain.h"
#include "app/LevelServices.h"
#include "app/LevelStart.h"
#include "app/MainLoop.h"
#include "app/SaveGame.h"
#include "app/WorldStateChecksum.h"
#include "net/Session.h"
#include "platform/Clock.h"
#include "services/CrashHandler.h"
#include "services/FrameHooks.h"
#include "services/GameClock.h"
#include "services/GameSpeed.h"
#include "services/ShellServices.h"
#include "services/ShellState.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KM_FUZZ_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KM_FUZZ_HAS_LSAN 1
#endif
#endif
#if KM_FUZZ_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

#ifndef KM_FUZZ_DEMO_DIR
#define KM_FUZZ_DEMO_DIR ""
#endif

namespace kmfuzz {

class DemoGame
{
public:
    // The running game, started on the first call; null without a demo installation or when the
    // level did not start.
    static DemoGame* get()
    {
        // Kept whatever happens: the game's clock and its threads read it to the end.
        static DemoGame* game = new DemoGame();
        static const bool started = game->start();
        return started ? game : nullptr;
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_us += 16000;
            RunMainLoopPass();
        }
    }

    // Frames until the level script has said its start is done (a bounded number).
    bool framesUntilTicking()
    {
        for (int i = 0; i < 2000 && g_lLevelStartWait; ++i)
            frames(1);
        return g_sGameState == GAMESTATE_GAME && !g_lLevelStartWait;
    }

    // The installation the game plays in (the current folder): a name relative to it.
    const std::string& folder() const { return m_folder; }

    // The save of the running level written at the start, and its state when loaded.
    const std::string& goodSave() const { return m_goodSave; }
    uint32_t goodChecksum() const { return m_goodChecksum; }

    // Loads the good save; true when the loaded state is the saved one.
    bool loadGood()
    {
        return LoadSavedGame(m_goodSave) && g_sGameState == GAMESTATE_GAME &&
               WorldStateChecksum() == m_goodChecksum;
    }

    // The good save when no level runs or the running one is no longer young (it played longer
    // than `freshTicks` of game time), so the next input meets a young level. False when that
    // load fails.
    bool youngLevel(int32_t freshTicks)
    {
        if (g_sGameState == GAMESTATE_GAME && g_lGameTick >= 0 && g_lGameTick <= freshTicks)
            return true;
        return loadGood();
    }

    // After an input: the good save again and two frames when no level runs, when the input does
    // not count, or at every `every`-th input that counts (`since` keeps the count), so the next
    // inputs start from a known game. False when that load fails.
    bool goodLoadEvery(int& since, int every, bool counts = true)
    {
        if (counts && g_sGameState == GAMESTATE_GAME && ++since < every)
            return true;
        since = 0;
        if (!loadGood())
            return false;
        frames(2);
        return true;
    }

    // Plays a replay (a file name inside the installation) over the running level as the game's
    // replay command starts one: the game joins the replay's session as a client, then the frames
    // hand its records out as their ticks come, through the receive side's checks to the client's
    // receivers; then the game leaves the session. False when it never joined (no frames then).
    bool playReplay(const char* file, int count)
    {
        const FrameHooks::Net& net = GetFrameHooks().net;
        net.replaySession(file);
        const bool joined = css_isReplaying();
        if (joined)
            frames(count);
        net.leaveSession();
        return joined;
    }

private:
    bool start()
    {
        const auto failed = [](const char* step) {
            std::fprintf(stderr, "the demo game did not start: %s\n", step);
            return false;
        };
        const std::string demo = KM_FUZZ_DEMO_DIR;
        std::error_code ec;
        if (demo.empty() || !std::filesystem::exists(demo + "/Levels/demo.lvd", ec))
            return false;
        m_folder = ScratchFolder() + "/demo";
        Copy(demo, m_folder);
        // The game keeps its settings where a player's are kept: here, inside the scratch folder.
        if (!std::getenv("KM_REGISTRY_FILE"))
            setenv("KM_REGISTRY_FILE", (ScratchFolder() + "/registry.ini").c_str(), 1);
        setenv("KM_HEADLESS", "1", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (chdir(m_folder.c_str()) != 0)
            return failed("no folder");
        // Time is the frames': no wait of the game lasts longer than its own clock says.
        m_us = platform::MonotonicUs();
        platform::SetClockOverride([this] { return m_us.load(); });
        // The sound thread's sleeps are real: only the game's own waits move its clock.
        const std::thread::id game = std::this_thread::get_id();
        SetShellSleep([this, game](uint32_t ms) {
            if (std::this_thread::get_id() == game)
                m_us += ms * 1000ull;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        });
#if KM_FUZZ_HAS_LSAN
        __lsan_disable();
#endif
        InstallLevelServices();
        InstallGameProgramSteps();
        const bool ready = PrepareApplication(m_folder + "/Tarvok", {"-nosound", "-lf"}, false);
        // A fault is the sanitizers' to report, not the game's crash handler's.
        RemoveExceptionTranslator();
        // The program's end joins the sound thread the start-up began. The game's exit sequence
        // does not run (the statics it reaches may be gone by then), so what the game holds for
        // its whole run stays allocated at the end, and is no leak.
        std::atexit([] { StopStreamingSoundThread(); });
        if (!ready)
            return failed("the start-up");
        frames(3);
        StartMap("demo", 1);
        if (!framesUntilTicking())
            return failed("the level start");
        frames(60);
        m_goodSave = "savegames\\fuzz-good.sg";
        if (!SaveGame(m_goodSave, "fuzz"))
            return failed("the save");
        if (!LoadSavedGame(m_goodSave))
            return failed("the load");
        m_goodChecksum = WorldStateChecksum();
        return g_sGameState == GAMESTATE_GAME;
    }

    // The installation without its videos, logs and program.
    static void Copy(const std::string& from, const std::string& to)
    {
        namespace fs = std::filesystem;
        fs::create_directories(to);
        for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator();
             ++it) {
            const std::string name = fs::relative(it->path(), from).generic_string();
            if (name.rfind("TK", 0) == 0 || name == "Tarvok" || name == "video" ||
                name.rfind("video/", 0) == 0)
                continue;
            const fs::path out = fs::path(to) / name;
            if (it->is_directory())
                fs::create_directories(out);
            else
                fs::copy_file(it->path(), out, fs::copy_options::overwrite_existing);
        }
        fs::create_directories(fs::path(to) / "savegames");
    }

    std::string m_folder;
    std::string m_goodSave;
    uint32_t m_goodChecksum = 0;
    std::atomic<uint64_t> m_us{0};
};

} // namespace kmfuzz
