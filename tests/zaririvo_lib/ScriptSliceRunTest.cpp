// A slice runs plain lines itself and hands the rest to the line stepper; with a debugger attached
// every line goes through the stepper. Both ways must give the same output, the same boxes and
// the same thread state at every slice end (where saves are taken and debuggers attach).
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptDebugTarget.h"
#include "zaririvo_lib/ScriptServices.h"
#include "zaririvo_lib/ScriptThread.h"
#include "TestSourceDir.h"
#include "support/BoxAnswers.h"
#include "support/GoldenScripts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct SlicedRun
{
    std::string output;
    std::vector<std::string> boxes;
    // Per slice end, every thread: line, stack size, call and atonce depth, flags, sleep.
    std::vector<std::string> sliceEnds;
};

std::string threadState(const CScriptThread& thread)
{
    return std::to_string(thread.lLine) + " " +
           std::to_string(thread.stack.getCount()) + " " + std::to_string(thread.sCallDepth) + " " +
           std::to_string(thread.sAtonceDepth) + " " + std::to_string(thread.lFlags) + " " +
           std::to_string(thread.lSleep);
}

// Runs the script from "main" in slices of a few dozen lines on the step clock.
SlicedRun runInSlices(const std::string& source, bool debugger, platform::BoxAnswer answer)
{
    SlicedRun run;
    testsupport::TempWorkDir folder; // the crash log of a raised error lands here
    testsupport::BoxAnswers boxes(answer);
    SetScriptOutputSink([&run](const char* text) { run.output += text; });
    CScriptContext context(0);
    context.addCodepart("t\\sliced.script", source.c_str());
    CScriptDebugTarget target(&context);
    if (debugger)
        context.pDebugHook = &target;
    context.setSliceScale(0.001f);
    if (!context.compile() || !context.start("main", CScriptContext::RUNSTATE_RUN)) {
        run.output += std::string("[start] ") + context.get();
    } else {
        for (int32_t cycle = 0; cycle < 100000; ++cycle) {
            const int16_t status = context.tick(1);
            for (int32_t i = 0; i < context.threadList.getCount(); ++i)
                run.sliceEnds.push_back(threadState(*context.threadList.get(i)));
            if (status != 0 || context.sRunState == CScriptContext::RUNSTATE_PAUSED) {
                run.output += "[" + std::to_string(status) + "] " + context.get();
                break;
            }
        }
    }
    context.pDebugHook = nullptr;
    SetScriptOutputSink({});
    for (const platform::BoxRequest& request : boxes.requests)
        run.boxes.push_back(request.text);
    return run;
}

void expectSameBothWays(const std::string& name, const std::string& source, platform::BoxAnswer answer)
{
    const SlicedRun plain = runInSlices(source, false, answer);
    const SlicedRun stepped = runInSlices(source, true, answer);
    EXPECT_EQ(plain.output, stepped.output) << name;
    EXPECT_EQ(plain.boxes, stepped.boxes) << name;
    EXPECT_EQ(plain.sliceEnds, stepped.sliceEnds) << name;
}

fs::path goldenFolder()
{
    return fs::path(KM_TEST_SOURCE_DIR) / "scripts";
}

} // namespace

TEST(ScriptSliceRun, GoldenScriptsRunAlikeWithAndWithoutDebugger)
{
    for (const std::string& name : testsupport::GoldenScriptNames(goldenFolder()))
        expectSameBothWays(name, testsupport::ReadFile(goldenFolder() / (name + ".script")),
                           platform::BoxAnswer::No);
}

TEST(ScriptSliceRun, LoopsBlocksAndRaisedErrorsRunAlikeWithAndWithoutDebugger)
{
    // Nested loops with block variables, break, continue and else; a loop inside atonce; a raised
    // error in a loop condition, in an expression line and in a block's first line, stepped over
    // (Yes) or pausing the run (No).
    const std::string loops = R"(
int a[];
function main()
{
    int i;
    int j;
    int sum;
    a.size = 5;
    for (i = 0, i < 40, i++)
    {
        int local;
        local = i * 3;
        for (j = 0, j < 5, j++)
        {
            if (j == 3)
            {
                continue;
            }
            else
            {
                a[j] = a[j] + local;
            }
            if (i == 39)
            {
                break;
            }
        }
        while (local > 50)
        {
            local = local - 50;
            sum = sum + 1;
        }
    }
    atonce
    {
        for (i = 0, i < 30, i++)
        {
            sum = sum + i;
        }
    }
    print(a[0], a[1], a[2], a[3], a[4], sum, "\n");
}
)";
    const std::string raising = R"(
int a[];
function main()
{
    int i;
    int n;
    a.size = 3;
    for (i = 0, a[i % 4] < 10 - i, i++)
    {
        n = n + 1;
    }
    i = 7;
    n = a[i] + 1;
    for (i = 0, i < 2, i++)
    {
        n = a[i + 5];
        n = n + 1;
    }
    print("n", n, "\n");
}
)";
    // A loop's closing line runs on into its loop line and a block's opening line, so raises in a
    // while condition reached from the closing line and in the first line of a block.
    const std::string runOn = R"(
int a[];
function main()
{
    int i;
    int n;
    a.size = 4;
    while (a[i % 5] + n < 30)
    {
        n = n + 1;
        i = i + 1;
        if (n % 3 == 0)
        {
            a[i % 4] = 1;
        }
        else
        {
            a[0] = 0;
        }
    }
    for (i = 0, i < 8, i++)
    {
        n = a[i] + n;
        while (n > 40)
        {
            n = n - 7;
        }
    }
    print("n", n, "\n");
}
)";
    for (const platform::BoxAnswer answer : {platform::BoxAnswer::Yes, platform::BoxAnswer::No}) {
        expectSameBothWays("loops", loops, answer);
        expectSameBothWays("raising", raising, answer);
        expectSameBothWays("runOn", runOn, answer);
    }
    EXPECT_GT(runInSlices(runOn, false, platform::BoxAnswer::Yes).boxes.size(), 5u);
    const SlicedRun plain = runInSlices(loops, false, platform::BoxAnswer::No);
    EXPECT_GT(plain.sliceEnds.size(), 20u) << "the slices are meant to be short";
    EXPECT_EQ(runInSlices(raising, false, platform::BoxAnswer::Yes).boxes.size(), 5u);
}
