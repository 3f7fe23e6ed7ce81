// A slice runs plain lines itself and hands the rest to the line stepper; with a debugger attached
// every line goes through the stepper. Both ways must give the same output, the same boxes and
// the same thread state at every slice end (where saves are taken and debuggers attach).
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptDebugTarget.h"
#include "zaririvo_lib/ScriptExpression.h"
#include "zaririvo_lib/ScriptServices.h"
#include "zaririvo_lib/ScriptThread.h"
#include "TestSourceDir.h"
#include "support/BoxAnswers.h"
#include "support/GoldenScripts.h"
#include "support/TempDir.h"
#include "kmgen_lib/csb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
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
    // Per slice end when asked for: the context's saved state, and how much output came before.
    std::vector<std::vector<uint8_t>> saves;
    std::vector<size_t> outputBefore;
};

std::string threadState(const CScriptThread& thread)
{
    return std::to_string(thread.lLine) + " " +
           std::to_string(thread.stack.getCount()) + " " + std::to_string(thread.sCallDepth) + " " +
           std::to_string(thread.sAtonceDepth) + " " + std::to_string(thread.lFlags) + " " +
           std::to_string(thread.lSleep);
}

std::vector<uint8_t> savedState(CScriptContext& context)
{
    km::_datastream stream(1024);
    EXPECT_TRUE(context.save(stream)) << context.get();
    return {stream.getBuffer(), stream.getBuffer() + stream.getPos()};
}

// Runs the script from "main" in slices of a few dozen lines on the step clock; with `resume`, it
// first loads that saved state.
// `unbounded` gives the thread an unbounded share: slices without deadline, as the script runner
// runs them.
SlicedRun runInSlices(const std::string& source, bool debugger, platform::BoxAnswer answer, bool saveEach = false,
                      const std::vector<uint8_t>* resume = nullptr, bool unbounded = false)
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
    if (unbounded)
        context.setSliceFactor(std::numeric_limits<float>::infinity());
    bool started = context.compile() && context.start("main", CScriptContext::RUNSTATE_RUN);
    if (started && resume) {
        km::_datastream stream(resume->data(), static_cast<int32_t>(resume->size()));
        started = context.load(stream);
    }
    if (!started) {
        run.output += std::string("[start] ") + context.get();
    } else {
        for (int32_t cycle = 0; cycle < 100000; ++cycle) {
            const int16_t status = context.tick(1);
            for (int32_t i = 0; i < context.threadList.getCount(); ++i)
                run.sliceEnds.push_back(threadState(*context.threadList.get(i)));
            if (saveEach) {
                run.saves.push_back(savedState(context));
                run.outputBefore.push_back(run.output.size());
            }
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

// With the compiled form of expressions or with every expression through the general evaluation,
// a script leaves the same output, boxes, thread state and saved state at every slice end.
void expectSameWithAndWithoutCompiledForm(const std::string& name, const std::string& source,
                                          platform::BoxAnswer answer)
{
    // Saves hold thread ids: both runs start from the same one.
    const int32_t firstId = g_lNextThreadId;
    CScriptExpression::setCompiledForm(false);
    const SlicedRun general = runInSlices(source, false, answer, true);
    g_lNextThreadId = firstId;
    CScriptExpression::setCompiledForm(true);
    const SlicedRun compiled = runInSlices(source, false, answer, true);
    EXPECT_EQ(compiled.output, general.output) << name;
    EXPECT_EQ(compiled.boxes, general.boxes) << name;
    EXPECT_EQ(compiled.sliceEnds, general.sliceEnds) << name;
    EXPECT_TRUE(compiled.saves == general.saves) << name;
}

// The saved state at every slice end is the same with and without the debugger (both runs start
// from the same next thread id), and a run resumed from every `resumeEvery`-th save prints what the
// whole run printed after it; the run without debugger.
SlicedRun expectSavesAlikeAndResumable(const std::string& name, const std::string& source, platform::BoxAnswer answer,
                                       size_t resumeEvery)
{
    const int32_t firstId = g_lNextThreadId;
    SlicedRun plain = runInSlices(source, false, answer, true);
    g_lNextThreadId = firstId;
    const SlicedRun stepped = runInSlices(source, true, answer, true);
    EXPECT_GT(plain.saves.size(), 20u) << name << ": the slices are meant to be short";
    EXPECT_EQ(plain.saves.size(), stepped.saves.size()) << name;
    for (size_t at = 0; at < plain.saves.size() && at < stepped.saves.size(); ++at) {
        EXPECT_TRUE(plain.saves[at] == stepped.saves[at]) << name << ": slice end " << at;
        if (at % resumeEvery == 0 && at + 1 < plain.saves.size()) {
            EXPECT_EQ(runInSlices(source, false, answer, false, &plain.saves[at]).output,
                      plain.output.substr(plain.outputBefore[at]))
                << name << ": resumed at slice end " << at;
        }
    }
    return plain;
}

} // namespace

TEST(ScriptSliceRun, GoldenScriptsRunAlikeWithAndWithoutDebugger)
{
    for (const std::string& name : testsupport::GoldenScriptNames(goldenFolder()))
        expectSameBothWays(name, testsupport::ReadFile(goldenFolder() / (name + ".script")),
                           platform::BoxAnswer::No);
}

TEST(ScriptSliceRun, GoldenScriptsRunAlikeWithAndWithoutTheCompiledForm)
{
    for (const std::string& name : testsupport::GoldenScriptNames(goldenFolder()))
        expectSameWithAndWithoutCompiledForm(name, testsupport::ReadFile(goldenFolder() / (name + ".script")),
                                             platform::BoxAnswer::No);
    // Raises inside compiled expressions: float and integer zero divisors, a missing element of a
    // float array written and read, each stepped over (Yes) or pausing the run (No).
    const std::string raising = R"(
float fa[];
int ia[];
function main()
{
    int i;
    float f;
    int n;
    fa.size = 3;
    ia.size = 3;
    for (i = 0, i < 6, i++)
    {
        f = f + 1.0 / (2 - i);
        fa[i] = f * 2.0;
        n = n + ia[i % 4] + 10 % (3 - i);
        fa[i % 3] += fa[i] - f;
        if (fa[i - 1] < 0.5)
        {
            n++;
        }
    }
    print(f, n, fa[0], fa[1], fa[2], "\n");
}
)";
    for (const platform::BoxAnswer answer : {platform::BoxAnswer::Yes, platform::BoxAnswer::No}) {
        expectSameWithAndWithoutCompiledForm("raising", raising, answer);
        expectSameBothWays("raising", raising, answer);
    }
    EXPECT_GT(runInSlices(raising, false, platform::BoxAnswer::Yes).boxes.size(), 5u);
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
        if (!(i % 7))
        {
            sum = sum + 100;
        }
        for (j = 0, !(j > 2), j++)
        {
            sum = sum + ~j;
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

TEST(ScriptSliceRun, DeclarationsAndBlockLeavingRunAlikeWithAndWithoutDebugger)
{
    // Declarations inside loops (made again on every pass, a string among ints), break and
    // continue under nested blocks, a return from inside two loops, and the errors of break and
    // continue where they have no loop to leave.
    const std::string leaving = R"(
function scan(int limit, int &out)
{
    int i;
    int j;
    for (i = 0, i < 9, i++)
    {
        int k;
        string s;
        k = k + i;
        for (j = 0, j < 9, j++)
        {
            int m;
            m = m + j;
            if (m > 4)
            {
                break;
            }
            if (j == 2)
            {
                continue;
            }
            out = out + k * 10 + m;
            if (out > limit)
            {
                return;
            }
        }
    }
}
function main()
{
    int n;
    int r;
    for (n = 0, n < 30, n++)
    {
        scan(n * 40, r);
    }
    print("r", r, "\n");
}
)";
    const std::vector<std::pair<std::string, std::string>> failing = {
        {"break", "break;"},
        {"continue", "continue;"},
        {"break in a block", "if (n == 0)\n{\n    break;\n}"},
    };
    for (const platform::BoxAnswer answer : {platform::BoxAnswer::Yes, platform::BoxAnswer::No}) {
        expectSameBothWays("leaving", leaving, answer);
        for (const auto& [name, statement] : failing) {
            const std::string source = "function f(int n)\n{\n    int k;\n    k = n;\n    " + statement +
                                       "\n}\nfunction main()\n{\n    int i;\n    for (i = 0, i < 3, i++)\n    {\n"
                                       "        f(i);\n    }\n    print(\"i\", i, \"\\n\");\n}\n";
            expectSameBothWays(name, source, answer);
            const std::string output = runInSlices(source, false, answer).output;
            EXPECT_NE(output.find(name.substr(0, name.find(' ')) + " outside a loop..."), std::string::npos)
                << name << ": " << output;
        }
    }
    EXPECT_EQ(runInSlices(leaving, false, platform::BoxAnswer::No).output, "r1167 \n[4096] ");
}

TEST(ScriptSliceRun, CallsRunAlikeWithAndWithoutDebuggerAndResumeFromAnySave)
{
    // Calls with by-reference arguments to a global, to the caller's locals and to a parameter
    // passed on; int arguments from variables, elements and expressions; recursion, a return from
    // inside a loop and a raised error inside a called function, stepped over (Yes) or pausing the
    // run (No). Slice ends fall inside calls, so saves are taken there too.
    const std::string calls = R"(
int total;
int grid[];
function add(int a, int &acc)
{
    acc = (acc + a) % 1000003;
}
function twice(int a, int &acc)
{
    add(a, acc);
    add(a + 1, acc);
}
function fact(int n, int &result)
{
    int below;
    if (n <= 1)
    {
        result = 1;
        return;
    }
    fact(n - 1, below);
    result = n * below;
}
function firstAbove(int limit, int &found)
{
    int i;
    for (i = 0, i < 4, i++)
    {
        if (grid[i] > limit)
        {
            found = i;
            return;
        }
    }
    found = -1;
}
function main()
{
    int i;
    int local;
    int f;
    grid.size = 4;
    for (i = 0, i < 40, i++)
    {
        add(i, total);
        twice(i, local);
        grid[i % 4] = local;
        add(grid[i % 4], local);
        add(i * 3 + 1, f);
        firstAbove(local / 2, f);
    }
    fact(7, f);
    print(total, local, f, "\n");
}
)";
    const std::string raising = R"(
int grid[];
function read(int i, int &out)
{
    out = grid[i];
    out = out + 1;
}
function main()
{
    int i;
    int n;
    grid.size = 3;
    for (i = 0, i < 6, i++)
    {
        read(i, n);
    }
    print("n", n, "\n");
}
)";
    for (const platform::BoxAnswer answer : {platform::BoxAnswer::Yes, platform::BoxAnswer::No}) {
        expectSameBothWays("calls", calls, answer);
        expectSameBothWays("raising", raising, answer);
    }
    EXPECT_EQ(runInSlices(raising, false, platform::BoxAnswer::Yes).boxes.size(), 3u);
    // Arguments evaluated for int parameters, one raising after the one before it was made: the
    // made ones are given back and the call is not entered.
    const std::string raisingArguments = R"(
int grid[];
function pair(int a, int b, int &out)
{
    out = out + a * 10 + b;
}
function main()
{
    int i;
    int n;
    grid.size = 3;
    for (i = 0, i < 6, i++)
    {
        pair(i * 2, grid[i] + 1, n);
        pair(i + 1, 100 / (2 - i), n);
    }
    print("n", n, "\n");
}
)";
    for (const platform::BoxAnswer answer : {platform::BoxAnswer::Yes, platform::BoxAnswer::No}) {
        expectSameBothWays("raising arguments", raisingArguments, answer);
        expectSameWithAndWithoutCompiledForm("raising arguments", raisingArguments, answer);
    }
    EXPECT_EQ(runInSlices(raisingArguments, false, platform::BoxAnswer::Yes).boxes.size(), 4u);
    // More calls than calls may nest: each one gives its depth back when it returns.
    const std::string many = R"(
int total;
function add(int a, int &acc)
{
    acc = acc + a % 7;
}
function main()
{
    int i;
    for (i = 0, i < 33000, i++)
    {
        add(i, total);
    }
    print(total, "\n");
}
)";
    EXPECT_EQ(runInSlices(many, false, platform::BoxAnswer::No).output, "98995 \n[4096] ");

    // The saved state at every slice end is the same both ways (thread ids are never handed out
    // twice, so both runs start from the same next id), and a run resumed from it ends as the
    // whole run did.
    const int32_t firstId = g_lNextThreadId;
    const SlicedRun plain = runInSlices(calls, false, platform::BoxAnswer::No, true);
    g_lNextThreadId = firstId;
    const SlicedRun stepped = runInSlices(calls, true, platform::BoxAnswer::No, true);
    EXPECT_EQ(plain.output, "780 975343 5040 \n[4096] ");
    ASSERT_GT(plain.saves.size(), 20u) << "the slices are meant to be short";
    ASSERT_EQ(plain.saves.size(), stepped.saves.size());
    for (size_t at = 0; at < plain.saves.size(); ++at) {
        const auto differ = std::mismatch(plain.saves[at].begin(), plain.saves[at].end(), stepped.saves[at].begin(),
                                          stepped.saves[at].end());
        EXPECT_TRUE(differ.first == plain.saves[at].end() && differ.second == stepped.saves[at].end())
            << "slice end " << at << ": the saves differ from byte " << (differ.first - plain.saves[at].begin());
        if (at % 5 == 0 && at + 1 < plain.saves.size()) {
            EXPECT_EQ(runInSlices(calls, false, platform::BoxAnswer::No, false, &plain.saves[at]).output, plain.output)
                << "resumed at slice end " << at;
        }
    }
}

TEST(ScriptSliceRun, FunctionsOpeningWithDeclarationsRunAlikeAndResumeFromAnySave)
{
    // Functions that open with int and bool declarations (several names on a line, then a float
    // and a declaration after it),
    // called from loops and recursively; short slices end between the declarations.
    const std::string opening = R"(
int total;
function mix(int a, int b, int &out)
{
    int x, y;
    bool big;
    int z;
    int w;
    float f;
    int after;
    x = a + b;
    y = x * 3;
    z = y - a;
    w = z + 1;
    big = w > 40;
    f = w / 2.0;
    after = f * 2;
    if (big)
    {
        out = out + after;
    }
    else
    {
        out = out - after;
    }
}
function depth(int n, int &r)
{
    int left, right;
    if (n < 2)
    {
        r = n + 1;
        return;
    }
    depth(n - 1, left);
    depth(n - 2, right);
    r = left + right;
}
function main()
{
    int i;
    int r;
    for (i = 0, i < 30, i++)
    {
        mix(i, i % 7, total);
        depth(i % 6, r);
        total = total + r;
    }
    print(total, r, "\n");
}
)";
    for (const platform::BoxAnswer answer : {platform::BoxAnswer::Yes, platform::BoxAnswer::No})
        expectSameBothWays("opening declarations", opening, answer);
    const int32_t firstId = g_lNextThreadId;
    const SlicedRun plain = runInSlices(opening, false, platform::BoxAnswer::No, true);
    g_lNextThreadId = firstId;
    const SlicedRun stepped = runInSlices(opening, true, platform::BoxAnswer::No, true);
    EXPECT_EQ(plain.output, "557 13 \n[4096] ");
    ASSERT_GT(plain.saves.size(), 20u) << "the slices are meant to be short";
    ASSERT_EQ(plain.saves.size(), stepped.saves.size());
    for (size_t at = 0; at < plain.saves.size(); ++at) {
        EXPECT_TRUE(plain.saves[at] == stepped.saves[at]) << "slice end " << at;
        if (at % 7 == 0 && at + 1 < plain.saves.size()) {
            EXPECT_EQ(runInSlices(opening, false, platform::BoxAnswer::No, false, &plain.saves[at]).output,
                      plain.output)
                << "resumed at slice end " << at;
        }
    }
}

TEST(ScriptSliceRun, LinesCallingLibraryMembersRunAlikeAndResumeFromAnySave)
{
    // Expression, condition, loop and call lines that call keyvalue, dimarray and string members
    // (calls nested in arguments and conditions too) run in the line loop; with a debugger every
    // line goes through the stepper. A format that does not fit its arguments raises inside a
    // call line, a division by 0 inside an argument: stepped over (Yes) or pausing the run (No).
    const std::string members = R"(
function main()
{
    keyvalue kv;
    dimarray grid;
    string s;
    int i;
    int n;
    int check;
    grid.init(9, 9);
    for (i = 0, i < 60, i++)
    {
        kv.add(i % 7 * 3, i);
        grid.setValue(kv.get(i % 7 * 3) % 5, i % 7 + 1, i % 8 + 1);
        if (kv.get(i % 7 * 3) > 40)
        {
            kv.set(i % 7 * 3, 0);
            n++;
        }
        check = (check + grid.getValue(i % 7 + 1, i % 8 + 1) * 3 + kv.has(i)) % 1000;
    }
    while (kv.size() < 10)
    {
        kv.add(kv.size() * 100, 1);
    }
    for (i = 1, grid.getValue(i, 1) < 100 && i < 8, i++)
    {
        grid.addValue(i, i, 1);
        s.append("%d", grid.getValue(i, 1));
    }
    check = check + s.length() * 7 + s.at(2);
    print(s, n, check, kv.size(), "\n");
    s.create("%d %d", 1);
    n = kv.get(10 / (n - n));
    print("after", n, "\n");
}
)";
    for (const platform::BoxAnswer answer : {platform::BoxAnswer::Yes, platform::BoxAnswer::No})
        expectSameBothWays("members", members, answer);
    const int32_t firstId = g_lNextThreadId;
    const SlicedRun plain = runInSlices(members, false, platform::BoxAnswer::Yes, true);
    g_lNextThreadId = firstId;
    const SlicedRun stepped = runInSlices(members, true, platform::BoxAnswer::Yes, true);
    EXPECT_EQ(plain.output.substr(0, plain.output.find('\n')), "2658791032 488 10 ");
    EXPECT_EQ(plain.boxes.size(), 2u);
    ASSERT_GT(plain.saves.size(), 20u) << "the slices are meant to be short";
    ASSERT_EQ(plain.saves.size(), stepped.saves.size());
    for (size_t at = 0; at < plain.saves.size(); ++at) {
        EXPECT_TRUE(plain.saves[at] == stepped.saves[at]) << "slice end " << at;
        if (at % 5 == 0 && at + 1 < plain.saves.size()) {
            EXPECT_EQ(runInSlices(members, false, platform::BoxAnswer::Yes, false, &plain.saves[at]).output,
                      plain.output)
                << "resumed at slice end " << at;
        }
    }
    // Without a deadline the loop runs on past such lines: the same output, boxes and errors.
    for (const platform::BoxAnswer answer : {platform::BoxAnswer::Yes, platform::BoxAnswer::No}) {
        const SlicedRun unbounded = runInSlices(members, false, answer, false, nullptr, true);
        const SlicedRun unboundedStepped = runInSlices(members, true, answer, false, nullptr, true);
        EXPECT_EQ(unbounded.output, unboundedStepped.output);
        EXPECT_EQ(unbounded.boxes, unboundedStepped.boxes);
        EXPECT_EQ(unbounded.sliceEnds, unboundedStepped.sliceEnds);
        EXPECT_EQ(unbounded.output, runInSlices(members, false, answer).output);
    }
}

TEST(ScriptSliceRun, MemberCallsInsideExpressionsRunAlikeEveryWay)
{
    // Keyvalue and dimarray members with integer arguments inside expressions, conditions and
    // statements: objects by reference and local, arguments with side effects read in the order
    // the member reads them (setValue and addValue: the indices, then the value; set and add: the
    // value, then the key), a call nested in another's argument, several calls of one line, and
    // raises inside arguments (before and after an argument with a side effect). The compiled form,
    // the general evaluation and the debugger's stepper give the same output, boxes and saves.
    const std::string members = R"(
function fill(dimarray &d, keyvalue &m, int k)
{
    d.setValue(m.get(k % 5) + k, k % 4 + 1, k % 3 + 1);
    m.add(k % 5, d.getValue(k % 4 + 1, k % 3 + 1) % 7);
}

function main()
{
    keyvalue kv;
    dimarray grid;
    dimarray cube;
    int i;
    int k;
    int z;
    int check;
    float f;
    grid.init(6, 5);
    cube.init(4, 4, 4);
    for (i = 0, i < 40, i++)
    {
        fill(grid, kv, i);
        k = i;
        grid.setValue(k++, k % 5 + 1, k % 4 + 1);
        kv.set(k, k = k * 3);
        kv.add(k % 11, kv.get(k % 11) + (kv.has(k) + kv.has(k + 1)) * 2);
        cube.addValue(i, i % 3 + 1, i % 2 + 1, 2);
        f = grid.getValue(i % 5 + 1, i % 4 + 1) / 4 + 0.5;
        check = (check * 7 + grid.getValue(i % 5 + 1, i % 4 + 1) + kv.get(i % 11) + kv.size() +
                 cube.getValue(i % 3 + 1, i % 2 + 1, 2) + grid.getValue(i % 5 + 1, i % 4 + 1)) % 100003;
        if (kv.get(kv.getKeyAt(i % 3)) > 30 && grid.getValue(0, 1) == 0)
        {
            kv.set(kv.getKeyAt(i % 3), grid.getValue(9, 9) - 1);
        }
    }
    print(check, kv.size(), kv.getKeyAt(2), f, grid.getValue(2, 3, 1), k, "\n");
    k = 4;
    grid.setValue(k++, 1, 10 / z);
    print("k", k, "\n");
    kv.set(10 / z, k++);
    print("k", k, "\n");
    f = kv.get(3) + grid.getValue(10 % z, 1);
    print("end", f, "\n");
}
)";
    // Global objects, and objects reached through a reference to a reference.
    const std::string references = R"(
keyvalue gkv;
dimarray gd;

function inner(dimarray &d, keyvalue &m, int k)
{
    m.add(k, d.getValue(k % 3 + 1, 1) + m.get(k - 1) + k);
    d.setValue(m.get(k) % 100, k % 3 + 1, 1);
}

function outer(dimarray &d, keyvalue &m, int k)
{
    inner(d, m, k);
    inner(gd, gkv, k + 1);
}

function main()
{
    int i;
    gd.init(5, 3);
    for (i = 0, i < 20, i++)
    {
        outer(gd, gkv, i);
    }
    print(gkv.size(), gkv.get(7), gd.getValue(1, 1), gd.getValue(2, 1), gd.getValue(3, 1), "\n");
}
)";
    for (const auto& [name, source] : {std::pair{"members", &members}, std::pair{"references", &references}}) {
        for (const platform::BoxAnswer answer : {platform::BoxAnswer::Yes, platform::BoxAnswer::No}) {
            expectSameWithAndWithoutCompiledForm(name, *source, answer);
            expectSameBothWays(name, *source, answer);
            // Without a deadline the line loop runs lines whose calls are all such members as
            // lines that reach no function.
            const SlicedRun unbounded = runInSlices(*source, false, answer, false, nullptr, true);
            const SlicedRun unboundedStepped = runInSlices(*source, true, answer, false, nullptr, true);
            EXPECT_EQ(unbounded.output, unboundedStepped.output) << name;
            EXPECT_EQ(unbounded.boxes, unboundedStepped.boxes) << name;
            EXPECT_EQ(unbounded.sliceEnds, unboundedStepped.sliceEnds) << name;
            EXPECT_EQ(unbounded.output, runInSlices(*source, false, answer).output) << name;
        }
    }
    EXPECT_EQ(runInSlices(references, false, platform::BoxAnswer::No).output, "21 1924 95 18 25 \n[4096] ");
    const SlicedRun run = runInSlices(members, false, platform::BoxAnswer::Yes);
    EXPECT_EQ(run.output.substr(0, run.output.find("end")), "29661 48 2 10.500 0 120 \nk4 \nk5 \n");
    EXPECT_EQ(run.boxes.size(), 3u);
}

TEST(ScriptSliceRun, ACallWhoseVariableIsNotAsPlannedRunsItsExpressionArgumentsOnce)
{
    // A float variable handed to an int parameter after an expression with a side effect: the call
    // is not made as planned, and every increment still happens once.
    const std::string once = R"(
int total;
function pair(int a, int b, int &out)
{
    out = out + a * 100 + b;
}
function main()
{
    int i;
    int k;
    float f;
    f = 2.5;
    for (i = 0, i < 3, i++)
    {
        pair(k++, f, total);
        pair(k++, i, total);
    }
    print(k, total, "\n");
}
)";
    EXPECT_EQ(runInSlices(once, false, platform::BoxAnswer::No).output, "6 2109 \n[4096] ");
    EXPECT_EQ(runInSlices(once, true, platform::BoxAnswer::No).output, "6 2109 \n[4096] ");
    EXPECT_EQ(runInSlices(once, false, platform::BoxAnswer::No, false, nullptr, true).output, "6 2109 \n[4096] ");
}

TEST(ScriptSliceRun, SwitchesRunAlikeAndResumeFromAnySave)
{
    // Short slices end on every kind of line of a switch: the switch line, the opening line, a
    // case line that passes its block, on the way over several case lines, at the matching one,
    // inside a case block and at the switch's closing line. Case values of integer literals close
    // together, far apart, negative and on several case lines; case values that are expressions
    // between them; switches nested, inside while loops left by break, and in global code.
    struct Script
    {
        const char* name;
        std::string source;
        const char* output;
    };
    const std::vector<Script> scripts = {
        {"states", R"(
function main()
{
    int i;
    int r;
    int state;
    int hp;
    int a, b, c, d, e, f, g;
    r = 1;
    hp = 100;
    for (i = 0, i < 400, i++)
    {
        r = (r * 75 + 74) % 65537;
        switch (state)
        {
            case (0)
            {
                a++;
                if (r % 4 == 0)
                {
                    state = 1;
                }
            }
            case (1)
            {
                b++;
                if (r % 8 == 1)
                {
                    state = 2;
                }
                else
                {
                    if (r % 8 == 2)
                    {
                        state = 0;
                    }
                }
            }
            case (2)
            {
                c++;
                if (r % 3 == 0)
                {
                    state = 3;
                }
            }
            case (3)
            {
                d++;
                hp = hp - r % 29;
                if (r % 5 == 0)
                {
                    state = 1;
                }
                if (hp < 30)
                {
                    state = 4;
                }
            }
            case (4)
            {
                e++;
                hp = hp - r % 4;
                if (r % 6 == 0)
                {
                    state = 5;
                }
            }
            case (5)
            {
                f++;
                hp = hp + 4;
                if (hp >= 100)
                {
                    hp = 100;
                    state = 0;
                }
            }
            case (6)
            {
                g++;
                hp = 100;
                state = 0;
            }
        }
        if (hp <= 0)
        {
            state = 6;
        }
    }
    print(a, b, c, d, e, f, g, hp, "\n");
}
)",
         "100 115 36 29 25 94 1 100 \n[4096] "},
        {"spread", R"(
function main()
{
    int i;
    int r;
    int v;
    int a, b, c, d, e;
    r = 3;
    for (i = 0, i < 500, i++)
    {
        r = (r * 75 + 74) % 65537;
        v = r % 9;
        if (v == 0)
        {
            v = -5;
        }
        if (v == 8)
        {
            v = 1000000;
        }
        switch (v)
        {
            case (-5)
            {
                a++;
            }
            case (1000000, 3)
            {
                b++;
            }
            case (7, -1)
            {
                c = c + v;
            }
            case (3)
            {
                d++;
            }
            case (42, 1, 2, 3)
            {
                e++;
            }
        }
    }
    print(a, b, c, d, e, "\n");
}
)",
         "53 114 350 64 180 \n[4096] "},
        {"mixed", R"(
int hits[];
function main()
{
    int i;
    int k;
    int n;
    hits.size = 6;
    k = 2;
    for (i = 0, i < 300, i++)
    {
        k = (k * 5 + i) % 6;
        switch (i % 6)
        {
            case (0)
            {
                hits[0]++;
            }
            case (k)
            {
                hits[1]++;
                switch (k)
                {
                    case (1, 3)
                    {
                        n = n + 1;
                    }
                    case (4)
                    {
                        n = n + 10;
                    }
                }
            }
            case (k + 1)
            {
                hits[2]++;
            }
            case (2)
            {
                hits[3]++;
                while (1)
                {
                    switch (n % 3)
                    {
                        case (0)
                        {
                            n++;
                        }
                        case (1, 2)
                        {
                            n = n + 2;
                            break;
                        }
                    }
                }
            }
            case (3)
            {
                hits[4]++;
            }
            case (5)
            {
                hits[5]++;
            }
        }
    }
    print(hits[0], hits[1], hits[2], hits[3], hits[4], hits[5], n, "\n");
}
)",
         "50 50 50 50 50 50 150 \n[4096] "},
        {"global", R"(
int g;
int k;
for (k = 0, k < 600, k++)
{
    switch (k % 4)
    {
        case (0)
        {
            g++;
        }
        case (1, 3)
        {
            g = g + 2;
        }
    }
}
switch (g)
{
    case (1)
    {
        g = 0;
    }
    case (750)
    {
        g = g * 2;
    }
}
function main()
{
    print(g, "\n");
}
)",
         "1500 \n[4096] "},
    };
    for (const Script& script : scripts) {
        expectSameBothWays(script.name, script.source, platform::BoxAnswer::No);
        const SlicedRun plain = expectSavesAlikeAndResumable(script.name, script.source, platform::BoxAnswer::No, 5);
        EXPECT_EQ(plain.output, script.output) << script.name;
        const SlicedRun unbounded = runInSlices(script.source, false, platform::BoxAnswer::No, false, nullptr, true);
        EXPECT_EQ(unbounded.output, script.output) << script.name;
        EXPECT_EQ(unbounded.sliceEnds,
                  runInSlices(script.source, true, platform::BoxAnswer::No, false, nullptr, true).sliceEnds)
            << script.name;
    }
    // Case values and a switch value that raise, stepped over (Yes) or pausing the run (No).
    const std::string raising = R"(
int a[];
function main()
{
    int i;
    int n;
    a.size = 3;
    for (i = 0, i < 12, i++)
    {
        switch (a[i % 6] + i % 3)
        {
            case (1)
            {
                n = n + 1;
            }
            case (10 / (i % 4))
            {
                n = n + 10;
            }
            case (2, 0)
            {
                n = n + 100;
            }
        }
    }
    print("n", n, "\n");
}
)";
    for (const platform::BoxAnswer answer : {platform::BoxAnswer::Yes, platform::BoxAnswer::No}) {
        expectSameBothWays("raising", raising, answer);
        expectSameWithAndWithoutCompiledForm("raising", raising, answer);
    }
    // Two case values divide by 0, then the switch value reads past the array: stepped over, its
    // block is not opened and the loop ends early.
    EXPECT_EQ(runInSlices(raising, false, platform::BoxAnswer::Yes).boxes.size(), 3u);
}

TEST(ScriptSliceRun, FramesMadeInOneStepRunAlikeAndResumeFromAnySave)
{
    // Call lines whose arguments reach no function make their frame in one step: parameters from
    // expressions, variables and references (a reference parameter handed on, bool parameters and
    // locals), an argument not as planned after an expression with a side effect, more opening
    // declarations than one frame takes, returns from loops inside blocks, and an argument whose
    // evaluation raises, stepped over (Yes) or pausing the run (No); recursion through frames kept
    // in place for the next call (frames of the same entries shared by two functions, frames
    // overwritten by blocks and by other frames, a frame grown by a later declaration, which is not
    // kept; frames whose marker entry a block's marker took, then pushed again, set aside or passed
    // by a frame of other entries), arguments that are one operator on locals, loose variables and
    // references, one of them raising; returns from frames made by the general steps inside frames
    // made in one step, and frames whose locals a global or another local of the frame designates
    // ("->"), which must not be kept; returns past loop, switch, atonce and lock blocks and past
    // block variables. With and without a debugger the output, boxes, thread states and saves agree
    // at every slice end, and a run resumed from a save ends as the whole run did.
    const struct
    {
        const char* name;
        const char* source;
        const char* output;
    } scripts[] = {
        {"arguments", R"(
int total;
function inner(int a, bool flag, int &acc)
{
    bool odd;
    odd = a % 2;
    if (flag && odd)
    {
        acc = acc + a;
        return;
    }
    acc = acc - 1;
}
function pair(int a, int b, int &acc)
{
    acc = acc + a * 3 + b;
}
function outer(int a, int &acc)
{
    int twice;
    bool big;
    twice = a * 2;
    big = a > 3;
    inner(twice + 1, big, acc);
    big = twice > 10;
    inner(a, big, total);
}
function main()
{
    int i;
    int k;
    bool small;
    float f;
    f = 3.5;
    for (i = 0, i < 25, i++)
    {
        outer(i, k);
        pair(k++, f, total);
        small = i < 9;
        inner(i, small, k);
    }
    print(k, total, "\n");
}
)",
         "625 16604 \n[4096] "},
        {"wide frame", R"(
function wide(int a, int b, int c, int d, int e, int f, int g, int &out)
{
    int v0, v1, v2, v3, v4, v5, v6, v7, v8, v9;
    int w0, w1, w2, w3, w4, w5, w6, w7, w8, w9;
    int x0, x1, x2, x3, x4, x5, x6, x7, x8, x9;
    int last;
    v9 = a + b;
    w9 = c + d + e;
    x9 = f * g;
    last = v9 + w9 + x9 + v0 + w0 + x0;
    out = out + last;
}
function main()
{
    int i;
    int out;
    for (i = 0, i < 30, i++)
    {
        wide(i, i + 1, i * 2, 3, i % 4, i, 2, out);
    }
    print(out, "\n");
}
)",
         "2773 \n[4096] "},
        {"returns from loops", R"(
int grid[];
function find(int from, int limit, int &at)
{
    int i;
    for (i = from, i < 8, i++)
    {
        while (1)
        {
            if (grid[i] > limit)
            {
                at = i;
                return;
            }
            break;
        }
    }
    at = -1;
}
function main()
{
    int i;
    int at;
    int sum;
    grid.size = 8;
    for (i = 0, i < 8, i++)
    {
        grid[i] = i * 7 % 11;
    }
    for (i = 0, i < 20, i++)
    {
        find(i % 5, i % 9, at);
        sum = sum + at;
    }
    print(sum, "\n");
}
)",
         "49 \n[4096] "},
        {"recursion on kept frames", R"(
int calls;
function fib(int n, int &r)
{
    int a;
    int b;
    calls++;
    if (n < 2)
    {
        r = n + a + b;
        return;
    }
    fib(n - 1, a);
    fib(n - 2, b);
    r = a + b;
}
function tri(int n, int &r)
{
    int a;
    int b;
    if (n < 1)
    {
        r = 0;
        return;
    }
    tri(n - 1, a);
    b = n;
    r = a + b;
}
function grow(int n, int &r)
{
    int a;
    a = n * 2;
    int late;
    late = a + 1;
    r = r + late;
}
function mixed(int n, int &r)
{
    int a;
    int b;
    if (n > 0)
    {
        fib(n, a);
        grow(n, a);
        tri(n, b);
        r = a * b;
        return;
    }
    r = 0;
}
function main()
{
    int i;
    int r;
    int sum;
    for (i = 0, i < 12, i++)
    {
        fib(i, r);
        sum = sum + r;
        mixed(i % 5, r);
        sum = sum + r;
        grow(i, sum);
    }
    print(sum, calls, "\n");
}
)",
         "772 777 \n[4096] "},
        {"leaving past other frames", R"(
int gref;
int total;
function keepLocal(int n, int &out)
{
    int x;
    int y;
    x = n * 3;
    if (n > 2)
    {
        gref -> x;
        out = out + x;
        return;
    }
    out = out + y;
}
function selfRef(int n, int &out)
{
    int a;
    int b;
    b = n;
    a -> b;
    a = a + 1;
    out = out + b;
}
function aliasGlobal(int n)
{
    int a;
    a -> total;
    if (n > 1)
    {
        a = a + n;
        return;
    }
    a = a + 1;
}
function leaf(int n, int &out)
{
    if (n > 5)
    {
        out = out + 1;
        return;
    }
    out = out + n;
}
function viaGeneral(int n, float f, int &out)
{
    int k;
    while (k < 2)
    {
        leaf(n + k, out);
        if (n % 2)
        {
            selfRef(n, out);
            return;
        }
        k++;
    }
}
function outer(int n, int &out)
{
    int i;
    float f;
    f = 1.5;
    for (i = 0, i < 3, i++)
    {
        viaGeneral(n + i, f, out);
        if (i == n % 3)
        {
            leaf(i, out);
            return;
        }
    }
}
function main()
{
    int i;
    int out;
    for (i = 0, i < 20, i++)
    {
        outer(i, out);
        keepLocal(i % 5, out);
        keepLocal(1, out);
        total = total + gref;
        aliasGlobal(i);
        aliasGlobal(1);
    }
    print(out, total, gref, "\n");
}
)",
         "411 403 12 \n[4096] "},
        {"kept frames set aside by blocks", R"(
int calls;
function deep(int n, int &r)
{
    int a;
    int b;
    calls++;
    if (n < 1)
    {
        r = a + b + 1;
        return;
    }
    deep(n - 1, a);
    b = a * 2;
    r = a + b + n;
}
function wide(int n, int &r)
{
    int a;
    int b;
    if (n < 1)
    {
        int c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, c16, c17, c18, c19, c20, c21, c22;
        int c23, c24, c25, c26, c27, c28, c29, c30, c31, c32, c33, c34, c35, c36, c37, c38, c39, c40;
        c40 = a + b + 7;
        r = c40 + c1;
        return;
    }
    wide(n - 1, b);
    r = r + b;
}
function other(int n, int &out)
{
    int x;
    if (n > 0)
    {
        other(n - 1, x);
    }
    out = out + x + n;
}
function main()
{
    int i;
    int r;
    int sum;
    for (i = 0, i < 9, i++)
    {
        deep(12, r);
        sum = sum + r;
        wide(i % 3, r);
        sum = sum + r;
        deep(i + 4, r);
        sum = sum + r;
        other(i % 4, r);
        sum = sum + r;
        if (i > 2)
        {
            int pad1, pad2, pad3;
            deep(i, pad2);
            sum = sum + pad2;
        }
    }
    print(sum, calls, "\n");
}
)",
         "16757324 237 \n[4096] "},
        {"kept frames under one pushed entry", R"(
int calls;
function leaf(int n, int &r)
{
    int a;
    int b;
    calls++;
    if (n < 2)
    {
        r = n + a + b;
        return;
    }
    leaf(n - 1, a);
    if (n % 3 == 0)
    {
        int x;
        x = n;
        b = x;
    }
    leaf(n - 2, b);
    r = a + b + 1;
}
function one()
{
    calls++;
}
function shape(int n, int &r)
{
    int c;
    if (n > 0)
    {
        one();
        shape(n - 1, c);
    }
    r = c + n;
}
function main()
{
    int i;
    int r;
    int sum;
    for (i = 0, i < 6, i++)
    {
        leaf(i + 5, r);
        sum = sum + r;
        shape(i % 3, r);
        sum = sum + r;
    }
    print(sum, calls, "\n");
}
)",
         "358 440 \n[4096] "},
        {"returns past blocks", R"(
int total;
function pick(int n, int &out)
{
    int i;
    int j;
    for (i = 0, i < 4, i++)
    {
        while (i < 3)
        {
            switch (n % 3)
            {
                case (0)
                {
                    if (i == 1)
                    {
                        out = out + n + i;
                        return;
                    }
                }
                case (1)
                {
                    atonce
                    {
                        if (i == 2)
                        {
                            out = out + 2 * n;
                            return;
                        }
                    }
                }
                case (2)
                {
                    lock (n)
                    {
                        if (i == 0)
                        {
                            out = out + 3;
                            return;
                        }
                    }
                }
            }
            j++;
            break;
        }
    }
    if (n > 4)
    {
        int late;
        late = n + j;
        while (1)
        {
            if (late > 0)
            {
                out = out + late;
                return;
            }
        }
    }
    out = out - 1;
}
function walk(int n, int &out)
{
    int a;
    if (n < 1)
    {
        pick(n + 5, out);
        return;
    }
    walk(n - 1, a);
    pick(n, a);
    out = out + a;
}
function main()
{
    int i;
    int r;
    for (i = 0, i < 12, i++)
    {
        pick(i, r);
        walk(i % 4, r);
        total = total + r;
    }
    print(r, total, "\n");
}
)",
         "162 883 \n[4096] "},
        {"raising argument", R"(
int total;
function take(int a, int &acc)
{
    acc = acc + a;
}
function main()
{
    int i;
    for (i = 0, i < 40, i++)
    {
        take(i * 10, total);
        take(60 / (3 - i), total);
    }
    print(total, "\n");
}
)",
         nullptr},
        {"arguments of one step", R"(
int g;
function take(int a, int &acc)
{
    acc = acc + a;
}
function pass(int n, int &acc)
{
    int k;
    k = 3;
    take(n - 1, acc);
    take(2 * n, acc);
    take(n + k, acc);
    take(acc % 7, acc);
    take(n < k, acc);
    take(n - g, acc);
    take(k ^ n, acc);
}
function main()
{
    int i;
    int z;
    int total;
    for (i = 0, i < 30, i++)
    {
        pass(i, total);
        take(i & 5, total);
        take(i == 3, total);
        take(i || z, total);
        take(i >= z, total);
        g = g + i;
        if (i == 20)
        {
            take(total / z, total);
        }
    }
    print(total, g, "\n");
}
)",
         nullptr},
    };
    for (const auto& script : scripts) {
        for (const platform::BoxAnswer answer : {platform::BoxAnswer::Yes, platform::BoxAnswer::No}) {
            expectSameBothWays(script.name, script.source, answer);
            expectSameWithAndWithoutCompiledForm(script.name, script.source, answer);
        }
        const int32_t firstId = g_lNextThreadId;
        const SlicedRun plain = runInSlices(script.source, false, platform::BoxAnswer::Yes, true);
        g_lNextThreadId = firstId;
        const SlicedRun stepped = runInSlices(script.source, true, platform::BoxAnswer::Yes, true);
        if (script.output) {
            EXPECT_EQ(plain.output, script.output) << script.name;
        }
        else
            EXPECT_EQ(plain.boxes.size(), 1u) << script.name;
        ASSERT_GT(plain.saves.size(), 5u) << script.name << ": the slices are meant to be short";
        ASSERT_EQ(plain.saves.size(), stepped.saves.size()) << script.name;
        for (size_t at = 0; at < plain.saves.size(); ++at) {
            EXPECT_TRUE(plain.saves[at] == stepped.saves[at]) << script.name << ", slice end " << at;
            if (at % 3 == 0 && at + 1 < plain.saves.size()) {
                EXPECT_EQ(runInSlices(script.source, false, platform::BoxAnswer::Yes, false, &plain.saves[at]).output,
                          plain.output.substr(plain.outputBefore[at]))
                    << script.name << ", resumed at slice end " << at;
            }
        }
    }
}

TEST(ScriptSliceRun, LoopPassesRunAlikeAndResumeFromAnySave)
{
    // A loop's closing line runs on into its loop line and its opening line, the loop's marker kept
    // in place meanwhile: short slices end after each of the three, on loops whose block declares a
    // variable, loops left by break, continue and return, a loop that never enters, a loop in
    // global code, loops nested in loops and functions, and raises in a for line's step, a while
    // condition and a for condition reached from the closing line.
    struct Script
    {
        const char* name;
        std::string source;
        platform::BoxAnswer answer;
        const char* output;
    };
    const std::string raising = R"(
int a[];
function main()
{
    int i;
    int n;
    int w;
    a.size = 4;
    for (w = 0, w < 700, w++)
    {
        i = i + w % 3;
    }
    i = 0;
    for (i = 0, i < 6, i = i + 1 + a[n % 6])
    {
        n = n + 1;
    }
    i = 0;
    while (a[i % 6] < 5 - i)
    {
        i++;
    }
    for (i = 0, 10 / (3 - i) > 0, i++)
    {
        n = n + 100;
    }
    print("n", n, i, "\n");
}
)";
    const std::vector<Script> scripts = {
        {"passes", R"(
int total;
int k;
for (k = 0, k < 30, k++)
{
    total = total + k;
}
function count(int limit, int &out)
{
    int i;
    int j;
    for (i = 0, i < limit, i++)
    {
        j = 0;
        while (j < i)
        {
            j++;
        }
        out = out + j;
        if (i == 25)
        {
            return;
        }
    }
}
function main()
{
    int n;
    int m;
    int s;
    for (n = 0, n < 4, n++)
    {
        count(40, s);
    }
    for (n = 0, n < 0, n++)
    {
        s = 0;
    }
    while (m < 50)
    {
        int twice;
        twice = m * 2;
        m++;
        if (twice % 7 == 0)
        {
            continue;
        }
        s = s + 1;
        if (m == 45)
        {
            break;
        }
    }
    print(total, s, m, "\n");
}
)",
         platform::BoxAnswer::No, "435 1338 45 \n[4096] "},
        {"raising, stepped over", raising, platform::BoxAnswer::Yes, nullptr},
        {"raising, paused", raising, platform::BoxAnswer::No, nullptr},
    };
    for (const Script& script : scripts) {
        expectSameBothWays(script.name, script.source, script.answer);
        expectSameWithAndWithoutCompiledForm(script.name, script.source, script.answer);
        const SlicedRun plain = expectSavesAlikeAndResumable(script.name, script.source, script.answer, 4);
        if (script.output) {
            EXPECT_EQ(plain.output, script.output) << script.name;
        }
        const SlicedRun unbounded = runInSlices(script.source, false, script.answer, false, nullptr, true);
        EXPECT_EQ(unbounded.output, plain.output) << script.name;
        EXPECT_EQ(unbounded.sliceEnds, runInSlices(script.source, true, script.answer, false, nullptr, true).sliceEnds)
            << script.name;
    }
    // Stepped over: the step reads a[4] and a[5], the while condition a[4] and a[5], the for
    // condition divides by 0 once.
    EXPECT_EQ(runInSlices(raising, false, platform::BoxAnswer::Yes).boxes.size(), 5u);
}
