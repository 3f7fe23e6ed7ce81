// The list box as a running message list and as a table: drawing 10,000 rows of three columns
// into the engine's pipe on the null back-end, adding 10,000 cells to a buffered list that splits
// lines, and sorting 2,000 rows.
#include "gfx/Font.h"
#include "gfx/GfxEngine.h"
#include "gui/GfxGuiCanvas.h"
#include "gui/ListBoxWidget.h"
#include "platform/render/RenderDevice.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

// The engine on the null back-end with the GUI drawing into it, for one benchmark run.
struct Rig
{
    // Builds in order of dependence: the driver factory before the engine that needs it, the
    // engine before the canvas that refers to it, and the GUI globals last, because they point at
    // canvas and font.
    Rig()
    {
        platform::render::SetDriverFactory([] { return platform::render::MakeNullDriver(); });
        kmgapi_setLogHook([](const char*) {});
        engine = std::make_unique<CGfxEngine>();
        // A failed init doesn't throw; it leaves ok false, and the caller has to test it before
        // using the engine.
        ok = engine->init(nullptr, false, 1280, 960, 0, 0, false, 32, 1) == 0;
        canvas = std::make_unique<km::GfxGuiCanvas>(*engine);
        // Comes before the assignments to g_gui below, which it would otherwise wipe out.
        km::ResetGuiGlobals();
        font.sMaxHeight = 14;
        font.sLineSpacing = 2;
        font.sDefaultWidth = 6; // 7 pixels a character without glyphs
        km::g_gui.pCanvas = canvas.get();
        km::g_gui.fonts[0] = &font;
    }
    // Takes things down in reverse: the globals let go of canvas and font, then the canvas goes
    // before the engine it refers to. The factory and log hook are emptied last, once nothing of
    // the engine remains.
    ~Rig()
    {
        km::ResetGuiGlobals();
        canvas.reset();
        engine.reset();
        platform::render::SetDriverFactory({});
        kmgapi_setLogHook({});
    }
    std::unique_ptr<CGfxEngine> engine;
    std::unique_ptr<km::GfxGuiCanvas> canvas;
    km::CFont font;
    bool ok = false;
};

// Random lower-case letters without spaces, exactly length of them. The callers seed their
// generators with constants, so repeated runs of one build work on the same text.
std::string Line(std::mt19937& rng, size_t length)
{
    std::string text(length, ' ');
    for (char& c : text)
        c = static_cast<char>(std::uniform_int_distribution<int>('a', 'z')(rng));
    return text;
}

// Each of the layers 3, 4 and 5 gets a rectangle of its own, since addGfxElement takes over the
// unique_ptr and one element can't be shared.
void AddRowBackground(km::CListBoxWidget& list)
{
    for (int32_t layer : {3, 4, 5}) {
        auto rect = std::make_unique<km::GuiGfxElement>();
        rect->iKind = km::kGfxRect;
        rect->iDrawMode = 110;
        rect->bFilled = true;
        list.addGfxElement(std::move(rect), layer);
    }
}

void BM_ListBoxOf10000RowsIntoThePipe(benchmark::State& state)
{
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("no engine on the null back-end");
        return;
    }
    km::CListBoxWidget list(100, 100, 800, 600, "log", 15);
    list.addColumn("Time", 120);
    list.addColumn("Who", 150);
    list.addColumn("Text", -50);
    AddRowBackground(list);
    list.layout(nullptr);
    std::mt19937 rng(5);
    // Fills row by row, one cell into each column, so the three columns stay equally long; 30,000
    // cells in all.
    for (int row = 0; row < 10000; ++row)
        for (int32_t column = 0; column < 3; ++column)
            list.guiWidget_addCell(column, Line(rng, 12).c_str(), false);
    // A fixed scroll position, set once, so each frame draws the same part of the list.
    list.sScroll = 300;
    for (auto _ : state) {
        rig.engine->sceneBegin();
        rig.engine->beginPipe();
        list.draw(nullptr);
        rig.engine->endPipe();
        rig.engine->finishFrame();
        rig.engine->sceneEnd();
    }
}
BENCHMARK(BM_ListBoxOf10000RowsIntoThePipe)->Unit(benchmark::kMicrosecond);

void BM_Add10000CellsBuffered500WithSplitLines(benchmark::State& state)
{
    Rig rig;
    std::mt19937 rng(9);
    std::vector<std::string> lines;
    // Lengths cycle from 20 to 79 characters, so short and long lines alternate in runs through
    // the whole set.
    for (int i = 0; i < 10000; ++i)
        lines.push_back(Line(rng, 20 + i % 60)); // every third line or so is split
    for (auto _ : state) {
        // Each iteration starts from an empty list; otherwise the second would begin with a full
        // buffer and measure different work. Construction and layout are therefore in the time,
        // while the text is made beforehand.
        km::CListBoxWidget list(0, 0, 300, 400, "log", 15);
        // 10,000 lines are twenty times this limit, so for most of the run the list is working at
        // its buffer size and not just filling up.
        list.iBuffer = 500;
        list.bSplitLines = true;
        list.bAutoScrollDown = true;
        list.layout(nullptr);
        for (const std::string& line : lines)
            list.guiWidget_addCell(0, line.c_str(), false);
        benchmark::DoNotOptimize(list.columns[0].size());
    }
}
BENCHMARK(BM_Add10000CellsBuffered500WithSplitLines)->Unit(benchmark::kMillisecond);

void BM_Sort2000Rows(benchmark::State& state)
{
    Rig rig;
    km::CListBoxWidget list(0, 0, 600, 400, "table", 15);
    std::mt19937 rng(3);
    for (int row = 0; row < 2000; ++row)
        for (int32_t column = 0; column < 3; ++column)
            list.guiWidget_addCell(column, Line(rng, 8).c_str(), false);
    bool descending = false;
    for (auto _ : state) {
        // The direction flips after every sort, so from the second iteration on the input is in
        // the opposite order. Sorting the same way again would only measure input that is already
        // sorted.
        list.sortByColumn(1, descending);
        descending = !descending;
    }
}
BENCHMARK(BM_Sort2000Rows)->Unit(benchmark::kMillisecond);

} // namespace
