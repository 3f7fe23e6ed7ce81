// The demo installation's main-menu frame as the game window draws it: the program's own start-up
// in a copy of the installation (without its intro videos), then the shell's menu frame at
// 1024 x 768 through the software rasteriser, with a mouse move per frame. The window itself is
// headless, so no frame is shown and none waits for the screen. The frame is drawn with the plain
// kernels and with each vector level the processor runs.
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

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace render = platform::render;

// The instruction set the frames of the running benchmark are drawn with.
render::SpanSimd g_level = render::SpanSimd::Avx2;

// The software back-end with its kernels held to the benchmark's level.
class LevelledDevice : public render::SoftwareDevice
{
public:
    using SoftwareDevice::SoftwareDevice;

protected:
    void drawChecked(const render::Vertex* vertices, render::Primitive kind, int primitiveCount) override
    {
        setSpanSimd(g_level);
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
bool CopyInstallation(const fs::path& from, const fs::path& to)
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

// The program's start-up up to its first menu frame, as Tarvok's main and AppMain run it, in the
// copy's folder; then the menu frames until the menu script has built the menu.
struct Game
{
    Game()
    {
        setenv("KM_HEADLESS", "1", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        folder = fs::temp_directory_path() / ("km_menu_bench_" + std::to_string(getpid()));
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
        // The game's own lines would run into the benchmark's table.
        std::fflush(stdout);
        const int out = dup(1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        const bool ready = InitApplication({"-nosound", "-lf"});
        if (ready)
            for (int i = 0; i < 60; ++i)
                MenuFrame(false);
        std::fflush(stdout);
        dup2(out, 1);
        close(out);
        close(quiet);
        if (!ready)
            error = "the start-up failed";
    }
    ~Game()
    {
        // The program's exit sequence stops the sound thread; the process ends after it as usual.
        if (!error) {
            GetGameExitHooks().endProcess = [](int) {};
            const int out = dup(1);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            GameExit();
            std::fflush(stdout);
            dup2(out, 1);
            close(out);
            close(quiet);
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::remove(folder.string() + ".registry.ini", ec);
    }
    fs::path folder;
    const char* error = nullptr;
};

void BM_MainMenuFrameWithAMouseMove(benchmark::State& state)
{
    static Game game;
    if (game.error) {
        state.SkipWithError(game.error);
        return;
    }
    g_level = static_cast<render::SpanSimd>(state.range(0));
    if (static_cast<int>(g_level) > static_cast<int>(render::BestSpanSimd())) {
        state.SkipWithError("this processor lacks the instruction set");
        return;
    }
    int16_t x = 0;
    for (auto _ : state) {
        MouseState.sX = x;
        MouseState.sY = static_cast<int16_t>(200 + x % 100);
        x = static_cast<int16_t>((x + 7) % 1000);
        MenuFrame(false);
    }
}
// 0 the plain kernels, 1 SSE2, 2 AVX2: the plain level is the reference every other draws exactly.
BENCHMARK(BM_MainMenuFrameWithAMouseMove)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
