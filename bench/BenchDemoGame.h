// The demo installation run by the program's own start-up inside a benchmark, drawn through the
// software rasteriser with its kernels held to a chosen vector level. The window is headless, so
// no frame is shown and none waits for the screen.
#pragma once
#include "app/GameDataSteps.h"
#include "app/AppMain.h"
#include "services/CrashHandler.h"
#include "app/GameExit.h"
#include "services/KeyBindings.h"
#include "app/MainLoop.h"
#include "app/MainMenuConnect.h"
#include "app/MainWindow.h"
#include "services/MouseInput.h"
#include "services/SavedGames.h"
#include "app/ShellEvents.h"
#include "gfx/StandardGfx.h"
#include "app/StartupSteps.h"
#include "gui/MainMenu.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/SlotLock.h"
#include "kmgen_lib/_exception.h"
#include "map/Level.h"
#include "platform/FileSystem.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/SoftwareDevice.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace benchdemo {

namespace fs = std::filesystem;
namespace render = platform::render;

// The instruction set the frames of the running benchmark are drawn with.
inline render::SpanSimd g_level = render::SpanSimd::Avx2;
// Draw calls that reached the rasteriser: a frame that counts none measured nothing.
inline long long g_drawCalls = 0;

// The software back-end with its kernels held to the benchmark's level.
class LevelledDevice : public render::SoftwareDevice
{
public:
    using SoftwareDevice::SoftwareDevice;

protected:
    void drawChecked(const render::Vertex* vertices, render::Primitive kind, int primitiveCount) override
    {
        setSpanSimd(g_level);
        ++g_drawCalls;
        SoftwareDevice::drawChecked(vertices, kind, primitiveCount);
    }
};

class LevelledDriver : public render::Driver
{
public:
    render::Result createDevice(const render::DeviceSettings& settings,
                                std::unique_ptr<render::Device>* out) override
    {
        if (!out || settings.width <= 0 || settings.height <= 0)
            return render::kInvalidCall;
        *out = std::make_unique<LevelledDevice>(settings);
        return render::kOk;
    }
};

// The installation copied without the intro videos and the logs of earlier runs.
inline bool CopyInstallation(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::remove_all(to, ec);
    if (!fs::create_directories(to, ec))
        return false;
    for (auto it = fs::recursive_directory_iterator(from, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = fs::relative(it->path(), from).generic_string();
        if (name == "video" || name.rfind("video/", 0) == 0 || name.rfind("TK", 0) == 0)
            continue;
        const fs::path out = to / name;
        const bool copied =
            it->is_directory() ? fs::create_directories(out, ec) : fs::copy_file(it->path(), out, ec);
        if (!copied)
            return false;
    }
    return !ec;
}

// Standard output goes to /dev/null while it lives: the game's own lines would run into the
// benchmark's table.
class QuietOutput
{
public:
    QuietOutput()
    {
        std::fflush(stdout);
        m_out = dup(1);
        m_quiet = open("/dev/null", O_WRONLY);
        dup2(m_quiet, 1);
    }
    ~QuietOutput()
    {
        std::fflush(stdout);
        dup2(m_out, 1);
        close(m_out);
        close(m_quiet);
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int m_out = -1;
    int m_quiet = -1;
};

// The program's start-up up to its first menu frame, as Tarvok's main and AppMain run it, in a
// copy of the installation named for the benchmark; then the menu frames until the menu script has
// built the menu. connect, when given, joins what a level needs (object types, route server,
// placements) after the shell's own connections.
struct Game
{
    explicit Game(const std::string& name, void (*connect)() = nullptr)
    {
        setenv("KM_HEADLESS", "1", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        folder = fs::temp_directory_path() / (name + "_" + std::to_string(getpid()));
        setenv("KM_REGISTRY_FILE", (folder.string() + ".registry.ini").c_str(), 1);
        if (!fs::exists(fs::path(KM_DEMO_DIR) / "GUI" / "main_menu.txt") ||
            !CopyInstallation(KM_DEMO_DIR, folder)) {
            error = "the demo installation is not built (target demo)";
            return;
        }
        // A headless window gets the null device; the frame is measured through the rasteriser.
        render::SetDriverFactory([] { return std::make_unique<LevelledDriver>(); });
        InstallMainWindow();
        InstallGameDataStartupSteps();
        InstallShellStartupSteps();
        km::InstallMainMenuShellHooks();
        km::InstallLevelStartupSteps();
        InstallMainLoop();
        if (connect)
            connect();
        km::InitHighResTimer();
        km::InitSlotTable();
        km::ProjectSeedRand(1);
        SetDefaultKeyBindings();
        km::_exception::setErrorHook(ReportKmException);
        if (GetStartupHooks().installFrameElementCreator)
            GetStartupHooks().installFrameElementCreator();
        RegisterShellEventHandlers();
        platform::SetCurrentFolder(folder.string());
        RefreshSavedGamesList();
        bool ready = false;
        {
            QuietOutput quiet;
            ready = InitApplication({"-nosound", "-lf"});
            if (ready)
                for (int i = 0; i < 60; ++i)
                    MenuFrame(false);
        }
        if (!ready)
            error = "the start-up failed";
    }
    ~Game()
    {
        // The program's exit sequence stops the sound thread; the process ends after it as usual.
        if (!error) {
            GetGameExitHooks().endProcess = [](int) {};
            QuietOutput quiet;
            GameExit();
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::remove(folder.string() + ".registry.ini", ec);
    }
    fs::path folder;
    const char* error = nullptr;
};

} // namespace benchdemo
