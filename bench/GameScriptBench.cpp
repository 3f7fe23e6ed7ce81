// The game's script contexts: building the four registered contexts, compiling a long level script,
// running game calls from a script loop; one merge step of the cluster solver.
#include "gamescript/ConsoleScriptContext.h"
#include "gamescript/GameScriptContext.h"
#include "gamescript/ScriptVarClusterSolver.h"
#include "kmgen_lib/ProjectRand.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

void BuildFourContexts(benchmark::State& state)
{
    for (auto _ : state) {
        CGameScriptContext load;
        CConsoleScriptContext menu;
        CConsoleScriptContext console;
        CConsoleScriptContext serverIdle;
        benchmark::DoNotOptimize(console.functionTable.getCount());
    }
}
BENCHMARK(BuildFourContexts)->Unit(benchmark::kMillisecond);

// 5,000 lines, three game calls each, every name found through the parent's table.
std::string generatedScript()
{
    static const char* const calls[] = {"game::getTick()", "math::sin(i)",      "idb::getItemCnt()",
                                        "rgba(1,2,3,4)",   "tdb::getString(i, 1)", "parties::getRace(i)"};
    std::string source = "int i, x;\n";
    for (int line = 0; line < 5000; ++line) {
        source += "x = ";
        source += calls[line % 6];
        source += " + ";
        source += calls[(line + 2) % 6];
        source += " + ";
        source += calls[(line + 4) % 6];
        source += ";\n";
    }
    return source;
}

void CompileLevelScript(benchmark::State& state)
{
    CConsoleScriptContext console;
    console.addDirectCode("int consoleIdle;");
    if (!console.compile() || !console.start(nullptr, CScriptContext::RUNSTATE_RUN))
        std::abort();
    CScriptContext level(0);
    level.setParent(console.threadList.get(0));
    const std::string source = generatedScript();
    for (auto _ : state) {
        level.clearScript();
        level.addCodepart("bench\\level.script", source.c_str());
        if (!level.compile())
            std::abort();
    }
}
BENCHMARK(CompileLevelScript)->Unit(benchmark::kMillisecond);

// A loop of game calls of every argument and result kind: whole numbers, floats, texts, a class
// member with a variable of its class, a data base query without data base.
constexpr const char kCallLoop[] = R"(
int i, x;
float f;
vector2d v, w;
pt2d p, q;
string s;

function main()
{
    w.x = 1; w.y = 2;
    q.x = 3; q.y = 4;
    for (i = 0, i < 1000, i++)
    {
        x = rgba(1, 2, 3, i);
        f = math::angle(i, 3.5);
        f = max(i, 2, 7.5);
        v.vAdd(w);
        f = v.getLength();
        x = p.distanceTo(q);
        x = circularXY(i);
        x = idb::getLong(1, i);
        s = tdb::getString(1, 2);
        v.mul(0.5);
    }
}
)";
constexpr int64_t kCallsPerRun = 1000 * 10;

void GameCallsInScriptLoop(benchmark::State& state)
{
    CGameScriptContext context;
    context.addCodepart("bench\\calls.script", kCallLoop);
    if (!context.compile())
        std::abort();
    for (auto _ : state) {
        if (context.execute("main") != 0)
            state.SkipWithError(context.get());
    }
    state.counters["calls/s"] = benchmark::Counter(
        static_cast<double>(kCallsPerRun) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(GameCallsInScriptLoop)->Unit(benchmark::kMicrosecond);

// One process call on n scattered points: the closest pair among all clusters, then one merge.
void ClusterProcess(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    km::ProjectSeedRand(1);
    std::vector<std::pair<float, float>> points;
    for (int32_t i = 0; i < n; ++i)
        points.emplace_back(static_cast<float>(km::ProjectRand() % 4096),
                            static_cast<float>(km::ProjectRand() % 4096));
    for (auto _ : state) {
        state.PauseTiming();
        auto solver = std::make_unique<CScriptVarClusterSolver>();
        for (const auto& p : points)
            solver->root().addChild(new km::_clusterNode(p.first, p.second, 0.0f));
        solver->root().mergeLimit = 1.0e9f;
        state.ResumeTiming();
        benchmark::DoNotOptimize(solver->root().mergeClosestChildren(1));
        state.PauseTiming();
        solver.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(ClusterProcess)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
