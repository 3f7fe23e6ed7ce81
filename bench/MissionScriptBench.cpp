// The mission families from a level script: a frame of camera, mouse, marker and sub-mission calls;
// key bindings replaced in a table of 500; and one HUD step of 50 scrolling illos.
#include "gamescript/GameScriptContext.h"
#include "gamescript/ScriptVarIllo.h"
#include "gui/Illustrations.h"
#include "map/PickObjectPos.h"
#include "objects/commands/Triggers.h"
#include "services/KeyBindings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// 250 passes of four calls: 1,000 calls a frame.
constexpr const char kFrame[] = R"(
int i, x;
array.int results;

function setup()
{
    results.size = 100;
    for (i = 0, i < 100, i++) { results[i] = i; }
    subMission::setResults(3, results);
    pickobject::add(3);
}

function frame()
{
    for (i = 0, i < 250, i++)
    {
        x = camera::isMoving();
        x = mouse::getX();
        x = pickobject::getX();
        x = subMission::getResults(3, results);
    }
}
)";
constexpr int64_t kFrameCalls = 1000;

void MissionCallsInAFrame(benchmark::State& state)
{
    km::ClearTriggersAndSubMissions();
    km::gPickMarkers.clear();
    CGameScriptContext context;
    context.addCodepart("bench\\mission.script", kFrame);
    if (!context.compile() || context.execute("setup") != 0)
        std::abort();
    for (auto _ : state) {
        if (context.execute("frame") != 0)
            state.SkipWithError(context.get());
    }
    state.counters["per call"] = benchmark::Counter(static_cast<double>(kFrameCalls) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    km::ClearTriggersAndSubMissions();
    km::gPickMarkers.clear();
}
BENCHMARK(MissionCallsInAFrame)->Unit(benchmark::kMicrosecond);

// keys::bind in a table of 500 bindings: every call drops the earlier binding of its key and
// appends it again, so the table keeps its size and each call walks all of it.
constexpr const char kBind[] = R"(
int i;

function bind()
{
    for (i = 0, i < 100, i++) { keys::bind(1, "k", "camera::isMoving();"); }
}
)";

void KeyBindInATableOf500(benchmark::State& state)
{
    // 499 other bindings of distinct keys and modifiers (set directly: a bind would drop the other
    // letter case of its key), then the one the calls replace.
    g_KeyBindings.clear();
    for (int32_t n = 0; n < 499; ++n)
        g_KeyBindings.bindings.push_back(
            std::make_unique<CScriptKeyBinding>(static_cast<char>(n % 100 + 20), "x();", n / 100 + 2, true));
    g_KeyBindings.bind(1, 'k', "x();", false);
    CGameScriptContext context;
    context.addCodepart("bench\\bind.script", kBind);
    if (!context.compile())
        std::abort();
    for (auto _ : state) {
        if (context.execute("bind") != 0)
            state.SkipWithError(context.get());
    }
    if (g_KeyBindings.bindings.size() != 500)
        state.SkipWithError("the table changed its size");
    state.counters["per call"] = benchmark::Counter(100.0 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    g_KeyBindings.clear();
}
BENCHMARK(KeyBindInATableOf500)->Unit(benchmark::kMicrosecond);

// One HUD step of 50 illos of a 1024 x 512 picture's size, half of them repeating.
void AdvanceScrollOf50Illos(benchmark::State& state)
{
    std::vector<std::unique_ptr<CScriptVarIllo>> illos;
    for (int32_t n = 0; n < 50; ++n) {
        auto illo = std::make_unique<CScriptVarIllo>();
        CIllustration& r = illo->record();
        r.sTileColumns = 32;
        r.sTileRows = 16;
        r.sTileSize = 32;
        r.sWidth = 300;
        r.sHeight = 200;
        r.bWrap = n % 2;
        r.sScrollSpeedX = static_cast<int16_t>(40 + n);
        r.sScrollSpeedY = static_cast<int16_t>(-n);
        illos.push_back(std::move(illo));
    }
    for (auto _ : state) {
        for (auto& illo : illos)
            Illo_advanceScroll(*illo, 16);
        benchmark::ClobberMemory();
    }
    state.counters["per illo"] = benchmark::Counter(50.0 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(AdvanceScrollOf50Illos);

} // namespace
