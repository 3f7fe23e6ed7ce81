// The log panels: adding a row of 40 words with fonts and icons, and one game frame of updating
// and drawing "gamelog" (20 rows), "gameDialog" (5 rows, two portraits) and "mapprogress" (10
// rows) into the engine's pipe on the null back-end.
#include "gfx/Font.h"
#include "gfx/GameResources.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/PureGfx.h"
#include "gfx/StandardGfx.h"
#include "gui/GameLogPanels.h"
#include "gui/GfxGuiCanvas.h"
#include "gui/HudText.h"
#include "kmgen_lib/_frame.h"
#include "platform/render/RenderDevice.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace {

// The engine on the null back-end, nine HUD fonts of their own metrics, icon and portrait sets.
struct Rig
{
    Rig()
    {
        platform::render::SetDriverFactory([] { return platform::render::MakeNullDriver(); });
        kmgapi_setLogHook([](const char*) {});
        engine = std::make_unique<CGfxEngine>();
        ok = engine->init(nullptr, false, 1280, 960, 0, 0, false, 32, 1) == 0;
        canvas = std::make_unique<km::GfxGuiCanvas>(*engine);
        km::ResetGuiGlobals();
        km::g_gui.pCanvas = canvas.get();
        for (int step = 0; step < km::kHudFontSteps; ++step) {
            km::CFont& f = GetStandardFont(static_cast<int16_t>(FNT_IG0 + step));
            f.sDefaultWidth = static_cast<int16_t>(5 + step);
            f.sCharSpacing = 1;
            f.sMaxHeight = static_cast<int16_t>(8 + step);
            f.sLineSpacing = 2;
        }
        for (int i = 0; i < 16; ++i)
            sets["GUI_sgmisc"].set(i, pureGfx_create(2, 16, 16, nullptr));
        sets["GUI_CharIcons"].set(0, pureGfx_create(2, 64, 80, nullptr));
        sets["GUI_CharIcons"].set(1, pureGfx_create(2, 64, 80, nullptr));
        GetGameResourceHooks().findGfx = [this](const char* name) -> CGfxSet* {
            auto it = sets.find(name);
            return it != sets.end() ? &it->second : nullptr;
        };
        km::_frame::contentFactory_set(km::CreateHudTextContent);
        CGfxEngine::s_lScreenWidth = 1280;
        CGfxEngine::s_lScreenHeight = 960;
    }
    ~Rig()
    {
        km::ClearGameLogPanels();
        km::_frame::contentFactory_set(nullptr);
        GetGameResourceHooks().findGfx = {};
        km::ResetGuiGlobals();
        canvas.reset();
        engine.reset();
        platform::render::SetDriverFactory({});
        kmgapi_setLogHook({});
    }
    std::unique_ptr<CGfxEngine> engine;
    std::unique_ptr<km::GfxGuiCanvas> canvas;
    std::map<std::string, CGfxSet> sets;
    bool ok = false;
};

// Forty words in two fonts, with icons, underline and blinking, on a green band.
std::string RowOf40Words()
{
    std::string text = "<sfh custom=Gf><cf varwidth=1>";
    for (int i = 0; i < 40; ++i) {
        if (i % 10 == 0)
            text += "[f:" + std::to_string(i / 10) + "]";
        if (i % 8 == 3)
            text += "[i:" + std::to_string(3000 + i % 16) + "] ";
        text += i % 7 == 2 ? "[u]word" + std::to_string(i) + "[/u] " : "word" + std::to_string(i) + " ";
        if (i % 10 == 9)
            text += "[/f]";
    }
    return text + "</cf></sfh>";
}

void BM_AddRowOf40WordsWithFontsAndIcons(benchmark::State& state)
{
    Rig rig;
    km::CGameLog log;
    log.place(150, 150, 980, 500);
    const std::string row = RowOf40Words();
    for (auto _ : state) {
        log.addText(row.c_str());
        if (log.rows.size() >= 20)
            log.clear(); // a panel's usual size; one clear per 20 rows is part of the figure
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddRowOf40WordsWithFontsAndIcons)->Unit(benchmark::kMicrosecond);

void BM_PanelFrameIntoThePipe(benchmark::State& state)
{
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("no engine on the null back-end");
        return;
    }
    km::ClearGameLogPanels();
    // Rows that stay for the whole run: the frame updates and draws a steady set.
    km::g_GameLog.lRowDisplayTime = 1 << 30;
    for (int i = 0; i < 20; ++i)
        km::g_GameLog.addText(i % 2
                                  ? "<sfh custom=1><cf>[i:3010] a [u]log[/u] row [r]with[/r] words</cf></sfh>"
                                  : "<sfv><cf>energy</cf><blank fixheight=6 custom=e1500/></sfv>");
    for (int i = 0; i < 5; ++i)
        km::g_GameDialog.addText("<sfh><cf>a line of the conversation</cf></sfh>");
    km::g_GameDialog.setSpeaker(0);
    km::g_GameDialog.update(500);
    km::g_GameDialog.setSpeaker(1);
    km::g_MapProgress.lRowDisplayTime = 1 << 30;
    for (int i = 0; i < 10; ++i)
        km::g_MapProgress.addText("<sfv><cf>[i:3012] goal</cf><blank fixheight=8 custom=p500/></sfv>");
    for (auto _ : state) {
        rig.engine->sceneBegin();
        rig.engine->beginPipe();
        km::UpdateGameLogPanels(16);
        km::g_GameDialog.fFadeIn = km::g_GameDialog.fFadeOut = 0.5f; // both portraits stay drawn
        km::DrawGameLogPanels();
        rig.engine->endPipe();
        rig.engine->finishFrame();
        rig.engine->sceneEnd();
    }
    if (km::g_GameLog.rows.size() != 20 || km::g_GameDialog.rows.size() != 5 ||
        km::g_MapProgress.rows.size() != 10)
        state.SkipWithError("the panels lost rows during the run");
}
BENCHMARK(BM_PanelFrameIntoThePipe)->Unit(benchmark::kMicrosecond);

} // namespace
