// The script interpreter on a loop-heavy script: arithmetic, script calls, string appends.
#include "zaririvo_lib/ScriptContext.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Runs main of one compiled script over and over and reports executed lines per second.
// linesPerRun steps a context of its own through main to learn the line count, and BM_ScriptLoop
// multiplies that by its iterations, so the counting costs the timed runs nothing.
constexpr const char kScript[] = R"(
int i, sum;
float f;
string s;

function add(int a, int &acc)
{
    acc = acc + a * 3 - a % 7;
    f = f * 0.5 + a;
}

function main()
{
    sum = 0;
    for (i = 0, i < 1000, i++)
    {
        add(i, sum);
        if (i % 4 == 0)
        {
            s.append("%d,", i);
        }
        if (s.length() > 200)
        {
            s = "";
        }
    }
}
)";

void compileInto(CScriptContext& context)
{
    context.addCodepart("bench\\loop.script", kScript);
    if (!context.compile())
        std::abort();
}

// The lines one run executes, counted once by single-stepping it.
int64_t linesPerRun()
{
    CScriptContext context(0);
    compileInto(context);
    if (!context.start("main", CScriptContext::RUNSTATE_SINGLE_STEP))
        std::abort();
    int64_t lines = 0;
    while (context.isRunning()) {
        // Set again before every tick, so that each counted tick starts in single-step state.
        context.sRunState = CScriptContext::RUNSTATE_SINGLE_STEP;
        context.tick(1);
        ++lines;
    }
    return lines;
}

void BM_ScriptLoop(benchmark::State& state)
{
    // Static, so the slow stepping run happens once even when the library calls this function
    // several times to settle the iteration count.
    static const int64_t lines = linesPerRun();
    CScriptContext context(0);
    compileInto(context);
    for (auto _ : state) {
        if (context.execute("main") != 0)
            state.SkipWithError(context.get());
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(lines) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMicrosecond);

} // namespace
