// The game's script contexts: building the four registered contexts, compiling a long level script.
#include "gamescript/ConsoleScriptContext.h"
#include "gamescript/GameScriptContext.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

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
                                        "rgba(1,2,3,4)",   "tdb::getString(i)", "parties::getRace(i)"};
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

} // namespace
