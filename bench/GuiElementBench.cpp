// A menu frame: a panel of 200 captioned buttons with three layers handles a mouse move and draws,
// into a counting canvas and into the engine's pipe on the null back-end.
#include "gfx/Font.h"
#include "gfx/GfxEngine.h"
#include "gui/ButtonWidget.h"
#include "gui/GfxGuiCanvas.h"
#include "gui/GuiPanel.h"
#include "platform/render/RenderDevice.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Takes every call and keeps a count, as a device that draws nothing would.
class CountingCanvas : public km::GuiCanvas
{
public:
    // Mutable tally that the void overrides raise; textWidth leaves it alone because it answers a
    // question and draws nothing. The benchmark reads it once, after the loop.
    int64_t calls = 0;
    void setDrawMode(int16_t) override { ++calls; }
    void resetDrawMode() override { ++calls; }
    void setColor(uint32_t) override { ++calls; }
    void setGradient(uint32_t, uint32_t, uint32_t, uint32_t) override { ++calls; }
    void setLineWidth(int32_t) override { ++calls; }
    void setFont(km::CFont*) override { ++calls; }
    void setScale(float, float) override { ++calls; }
    void setPivot(int16_t, int16_t) override { ++calls; }
    void clearPivot() override { ++calls; }
    void setDrawEffect(int32_t, int32_t) override { ++calls; }
    void setGrow(int32_t) override { ++calls; }
    void drawRect(int32_t, int32_t, int32_t, int32_t) override { ++calls; }
    void drawLine(int32_t, int32_t, int32_t, int32_t) override { ++calls; }
    void drawFrame(int32_t, int32_t, int32_t, int32_t) override { ++calls; }
    void drawText(const char*, int32_t, int32_t) override { ++calls; }
    void drawImage(PureGfx*, float, float) override { ++calls; }
    void drawHugeImage(CGfxSet*, float, float) override { ++calls; }
    // Width depends on the length alone, with neither font nor text looked at: the 16 characters
    // of "Start a new game" come to 112 pixels, slightly more than the 110 pixel button. The
    // result is the same on each machine, with no glyphs loaded.
    int32_t textWidth(km::CFont*, const char*, int32_t length) override { return 7 * length; }
    void pushClip(int32_t, int32_t, int32_t, int32_t) override { ++calls; }
    void popClip() override { ++calls; }
};

// Lays the buttons out as 10 columns by 20 rows, column from i % 10 and row from i / 10. Button
// 199 lands in column 9, row 19, so at x 1090 and y 865; with its size of 110 by 40 it ends at
// 1200 and 905, still inside the 1280 by 960 panel.
std::unique_ptr<km::CGuiPanel> PanelOf200Buttons()
{
    auto panel = std::make_unique<km::CGuiPanel>("screen", 0, 0, 1280, 960);
    for (int i = 0; i < 200; ++i) {
        auto* b = new km::CButtonWidget(static_cast<int16_t>(10 + (i % 10) * 120),
                                        static_cast<int16_t>(10 + (i / 10) * 45), 110, 40,
                                        ("b" + std::to_string(i)).c_str(), "Start a new game");
        for (int32_t layer = 0; layer < 3; ++layer) {
            auto rect = std::make_unique<km::GuiGfxElement>();
            rect->iKind = km::kGfxRect;
            rect->iDrawMode = 110;
            // Layers 0 and 2 get a filled rectangle and layer 1 an unfilled one, so both values of
            // the flag occur on every button.
            rect->bFilled = layer != 1;
            b->addGfxElement(std::move(rect), layer);
        }
        panel->addChild(b);
    }
    return panel;
}

void BM_PanelOf200ButtonsFrame(benchmark::State& state)
{
    km::ResetGuiGlobals();
    CountingCanvas canvas;
    km::CFont font;
    font.sMaxHeight = 14;
    // g_gui keeps the bare addresses of two locals, which is why both are declared before the
    // panel and the globals are reset before this function returns.
    km::g_gui.pCanvas = &canvas;
    km::g_gui.fonts[0] = &font;
    const std::unique_ptr<km::CGuiPanel> panel = PanelOf200Buttons();
    int32_t x = 0;
    for (auto _ : state) {
        // 37 shares no factor with 1280, so x visits all 1280 columns before it repeats. At y 300
        // the pointer runs along row 6, which spans y 280 to 320, and keeps entering and leaving
        // buttons and the 10 pixel gaps between them.
        x = (x + 37) % 1280;
        panel->handleEvent(km::GuiEvent{km::kGuiMouseMove, x, 300, 0});
        panel->draw(nullptr);
    }
    // Uses the count as a result, so the compiler can't drop the increments as having no effect.
    benchmark::DoNotOptimize(canvas.calls);
    km::ResetGuiGlobals();
}
BENCHMARK(BM_PanelOf200ButtonsFrame)->Unit(benchmark::kMicrosecond);

// The same frame recorded into the engine's pipe on the null back-end, as the menu draws it.
void BM_PanelOf200ButtonsIntoThePipe(benchmark::State& state)
{
    // Must be installed before init runs, since that is where the engine gets its device.
    platform::render::SetDriverFactory([] { return platform::render::MakeNullDriver(); });
    kmgapi_setLogHook([](const char*) {});
    {
        // The inner block ends the engine's life before the driver factory and log hook are
        // emptied below it.
        CGfxEngine engine;
        // Zero means success. The mode matches the panel's 1280 by 960, and on failure the
        // benchmark reports an error without touching the GUI globals.
        if (engine.init(nullptr, false, 1280, 960, 0, 0, false, 32, 1) != 0) {
            state.SkipWithError("no engine on the null back-end");
        } else {
            km::ResetGuiGlobals();
            km::GfxGuiCanvas canvas(engine);
            km::CFont font;
            font.sMaxHeight = 14;
            km::g_gui.pCanvas = &canvas;
            km::g_gui.fonts[0] = &font;
            const std::unique_ptr<km::CGuiPanel> panel = PanelOf200Buttons();
            int32_t x = 0;
            for (auto _ : state) {
                x = (x + 37) % 1280;
                // The calls nest: the pipe opens inside the scene and closes before finishFrame,
                // and sceneEnd comes last. Event and drawing both sit between beginPipe and
                // endPipe, so the measured time covers the whole frame.
                engine.sceneBegin();
                engine.beginPipe();
                panel->handleEvent(km::GuiEvent{km::kGuiMouseMove, x, 300, 0});
                panel->draw(nullptr);
                engine.endPipe();
                engine.finishFrame();
                engine.sceneEnd();
            }
            // Runs while canvas and font still exist, because g_gui points at both.
            km::ResetGuiGlobals();
        }
    }
    platform::render::SetDriverFactory({});
    kmgapi_setLogHook({});
}
BENCHMARK(BM_PanelOf200ButtonsIntoThePipe)->Unit(benchmark::kMicrosecond);

} // namespace
