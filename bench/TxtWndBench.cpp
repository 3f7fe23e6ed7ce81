// Text windows: appending to a full 1000-line console and painting a 60-line view.
#include "gfx/Font.h"
#include "kmgen_lib/_txtWnd.h"
#include "support/RecordingTxtRenderer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Times a scrolling text window against a renderer that records its drawing operations in memory.
// One fixture installs that renderer globally, sizes the window, attaches the painter and fills
// the window with 1000 lines. The append benchmark then feeds it texts prepared beforehand, while
// the paint benchmark calls the painter directly and empties the recording after each pass.
struct Console
{
    Console()
    {
        km::SetTextRenderer(&renderer);
        wnd.lines.setCount(1000);
        wnd.setHeight(60 * renderer.lineHeightPx + 2 + 5);
        wnd.setWidth(640);
        wnd.setPainter(&painter, false);
        for (int i = 0; i < 1000; ++i)
            wnd.appendScroll(text(i).c_str());
    }
    // The global renderer pointer is cleared here, before the member it points to is destroyed.
    ~Console() { km::SetTextRenderer(nullptr); }
    static std::string text(int i) { return "line " + std::to_string(i) + " of the console output\n"; }

    km::test::RecordingTxtRenderer renderer;
    km::CFont font;
    km::_txtListWnd wnd{&font, true};
    km::_txtListPainter painter;
};

// 10,000 lines appended to a full console (the oldest lines give way), time per append.
void BM_ConsoleAppend(benchmark::State& state)
{
    Console c;
    std::vector<std::string> texts;
    for (int i = 0; i < 10000; ++i)
        texts.push_back(Console::text(i));
    for (auto _ : state) {
        for (const std::string& t : texts)
            c.wnd.appendScroll(t.c_str());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.counters["us_per_append"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConsoleAppend)->Unit(benchmark::kMillisecond);

void BM_ConsolePaint60Lines(benchmark::State& state)
{
    Console c;
    for (auto _ : state) {
        c.painter.paint();
        benchmark::DoNotOptimize(c.renderer.ops.data());
        // Without this the recording would grow with each iteration, and the cost of growing it
        // would enter the paint time.
        c.renderer.ops.clear();
    }
}
BENCHMARK(BM_ConsolePaint60Lines)->Unit(benchmark::kMicrosecond);

} // namespace
