// One main-menu frame of the tests' menu (tests/gui/menu) with a mouse move, drawn into the
// engine's pipe on the null back-end; also prints the manager's two load lines once.
#include "app/MouseInput.h"
#include "gfx/GfxEngine.h"
#include "gfx/TGAUtility.h"
#include "gui/GfxGuiCanvas.h"
#include "gui/GuiManager.h"
#include "gui/MainMenu.h"
#include "kmgen_lib/Font.h"
#include "kmgen_lib/_file.h"
#include "platform/DebugOutput.h"
#include "platform/render/RenderDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool WriteTga(const std::string& path, int16_t width, int16_t height, uint16_t pixel)
{
    PureGfx* image = pureGfx_create(2, width, height, nullptr);
    auto* pixels = reinterpret_cast<uint16_t*>(image->pData);
    for (int i = 0; i < width * height; ++i)
        pixels[i] = pixel;
    image->uFormat = PGA_FORMAT16BIT | PGA_FORMAT0555;
    km::_file file;
    const bool ok = file.open(path.c_str(), "wb") && pureGfx_writeTGA(image, file);
    pureGfx_free(image);
    return ok;
}

// The engine on the null back-end, the test menu in a scratch folder, the GUI drawing into it.
struct Rig
{
    Rig()
    {
        platform::render::SetDriverFactory([] { return platform::render::MakeNullDriver(); });
        kmgapi_setLogHook([](const char*) {});
        engine = std::make_unique<CGfxEngine>();
        ok = engine->init(nullptr, false, 1280, 960, 0, 0, false, 32, 1) == 0;
        canvas = std::make_unique<km::GfxGuiCanvas>(*engine);
        previous = fs::current_path();
        folder = fs::temp_directory_path() / ("km_menu_bench_" + std::to_string(std::random_device{}()));
        fs::remove_all(folder);
        fs::copy(fs::path(KM_SOURCE_DIR) / "tests/gui/menu", folder, fs::copy_options::recursive);
        fs::current_path(folder);
        ok = ok && WriteTga("GUI/logo.tga", 64, 32, 0x03E0) && WriteTga("GUI/background_4_3.tga", 256, 192, 0x001F) &&
             WriteTga("GUI/background_16_10.tga", 256, 160, 0x7C00);
        km::ResetGuiGlobals();
        km::ResetMainMenu();
        font.sMaxHeight = 14;
        font.sLineSpacing = 2;
        font.sDefaultWidth = 6;
        km::g_gui.pCanvas = canvas.get();
        for (int id : {0, 4, km::kGuiTooltipFont})
            km::g_gui.fonts[static_cast<size_t>(id)] = &font;
        platform::SetDebugOutputSink([this](const char* text) { output += text; });
    }
    ~Rig()
    {
        km::ResetMainMenu();
        km::ResetGuiGlobals();
        platform::SetDebugOutputSink({});
        canvas.reset();
        engine.reset();
        platform::render::SetDriverFactory({});
        kmgapi_setLogHook({});
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    void frame()
    {
        engine->sceneBegin();
        engine->beginPipe();
        km::RunMainMenu(16);
        engine->endPipe();
        engine->finishFrame();
        engine->sceneEnd();
    }
    std::unique_ptr<CGfxEngine> engine;
    std::unique_ptr<km::GfxGuiCanvas> canvas;
    km::CFont font;
    fs::path previous, folder;
    std::string output;
    bool ok = false;
};

void BM_MainMenuFrameWithAMouseMove(benchmark::State& state)
{
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("no engine or no scratch folder");
        return;
    }
    for (int i = 0; i < 12; ++i)
        rig.frame();
    km::g_gui.pMainMenuManager->showPanel("screen.mainMenu");
    static bool printed = false;
    if (!printed) {
        printed = true;
        for (size_t start = 0, end; (end = rig.output.find('\n', start)) != std::string::npos; start = end + 1)
            if (rig.output.compare(start, 11, "GuiManager:") == 0)
                std::printf("%s\n", rig.output.substr(start, end - start).c_str());
    }
    int16_t x = 0;
    for (auto _ : state) {
        MouseState.sX = x;
        MouseState.sY = static_cast<int16_t>(200 + x % 100);
        x = static_cast<int16_t>((x + 7) % 1200);
        rig.frame();
    }
}
BENCHMARK(BM_MainMenuFrameWithAMouseMove)->Unit(benchmark::kMicrosecond);

} // namespace
