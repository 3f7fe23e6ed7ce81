// Running a context: start labels, ticks, running to the end, pausing, the parent's variables.
#include "FakeProgram.h"

#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptServices.h"
#include "kmgen_lib/csb.h"

#include <gtest/gtest.h>

namespace {

// Compiles short scripts and runs them with start(), execute() and tick(), then checks what was
// executed, the returned codes and what is left on the thread's stack. A script has to compile
// before it can start, and a child context needs its parent thread set before compiling, because
// its names are looked up there. Scripts prove their progress with trace(), whose numbers the fake
// program collects, or with print() into an output sink that the test sets and removes again.
bool compile(CScriptContext& context, const char* text)
{
    context.addCodepart("t\\test.script", text);
    return context.compile();
}

} // namespace

TEST(ScriptContextRun, StartLabelIgnoresCaseAndUnknownLabelsFail)
{
    FakeProgram program;
    CScriptContext& context = program.context;
    ASSERT_TRUE(compile(context, "trace(1);\nfunction Main()\n{\ntrace(2);\n}\n"));

    // The label is checked before a thread is made, so a failed start leaves the thread list
    // empty.
    EXPECT_FALSE(context.start("NoSuchLabel", CScriptContext::RUNSTATE_RUN));
    EXPECT_STREQ(context.get(), "startlabel 'NoSuchLabel' not found");
    EXPECT_EQ(context.threadList.getCount(), 0);

    // Global code runs first; the thread ends when the start function returns.
    EXPECT_EQ(context.execute("MAIN"), 0);
    EXPECT_EQ(program.traced(), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(context.threadList.get(0)->isEnded());
    EXPECT_EQ(context.threadList.get(0)->stack.getCount(), 0);
}

TEST(ScriptContextRun, StartNeedsACompiledScript)
{
    CScriptContext context(0);
    // The failing compile is the precondition here, so the test stops if it succeeds.
    ASSERT_FALSE(compile(context, "nonsense here;"));
    // An arbitrary value that shows start() resets the run time even when it fails.
    context.lRunTime = 77;
    EXPECT_FALSE(context.start(nullptr, CScriptContext::RUNSTATE_RUN));
    EXPECT_STREQ(context.get(), "script was not compiled...");
    EXPECT_EQ(context.lRunTime, 0);
    EXPECT_EQ(context.execute(nullptr), SLR_ERROR);
}

TEST(ScriptContextRun, TickCountsRunTimeAndReportsTheEnd)
{
    FakeProgram program;
    CScriptContext& context = program.context;
    // With steps of 20, the first tick runs up to the sleep, the second takes 30 down to 10, the
    // third reaches 0 and the fourth runs the rest.
    ASSERT_TRUE(compile(context, "trace(1);\nthread::sleep(30);\ntrace(2);\n"));
    ASSERT_TRUE(context.start(nullptr, CScriptContext::RUNSTATE_RUN));

    // The cycle in which the sleep reaches 0 does not run the thread yet.
    for (int cycle = 0; cycle < 3; ++cycle)
        EXPECT_EQ(context.tick(20), 0);
    EXPECT_EQ(context.lRunTime, 60);
    EXPECT_EQ(program.traced(), std::vector<int32_t>{1});
    // The tick that runs the last line already reports the end; no extra one is needed.
    EXPECT_EQ(context.tick(20), SLR_END);
    EXPECT_EQ(program.traced(), (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(context.isRunning());
}

// The result is 0 just as after a complete run, so a caller can tell the two apart only by
// sRunState.
TEST(ScriptContextRun, ExecuteStopsWhenTheScriptPausesItself)
{
    FakeProgram program;
    CScriptContext& context = program.context;
    ASSERT_TRUE(compile(context, "trace(1);\npause();\ntrace(2);\n"));
    EXPECT_EQ(context.execute(nullptr), 0);
    EXPECT_EQ(context.sRunState, CScriptContext::RUNSTATE_PAUSED);
    EXPECT_EQ(program.traced(), std::vector<int32_t>{1});
}

TEST(ScriptContextRun, PauseRemembersTheStateItReplaced)
{
    // Declared before the child context and therefore destroyed after it. The parent starts in
    // another state than the child, so that a mixed-up restore would show.
    CScriptContext parent(0);
    parent.sRunState = CScriptContext::RUNSTATE_RESUME;
    CScriptThread* parentThread = parent.threadList.create("_mainThread");
    CScriptContext context(0);
    context.setParent(parentThread);
    context.sRunState = CScriptContext::RUNSTATE_RUN;

    EXPECT_EQ(context.setPaused(true, false), CScriptContext::RUNSTATE_RUN);
    // The second pause returns PAUSED but must not store it as the state to go back to; otherwise
    // the release below would leave the context paused.
    EXPECT_EQ(context.setPaused(true, false), CScriptContext::RUNSTATE_PAUSED);
    EXPECT_EQ(parent.sRunState, CScriptContext::RUNSTATE_RESUME);
    context.setPaused(false, false);
    EXPECT_EQ(context.sRunState, CScriptContext::RUNSTATE_RUN);
    // Releasing a context that is not paused changes nothing.
    context.setPaused(false, false);
    EXPECT_EQ(context.sRunState, CScriptContext::RUNSTATE_RUN);

    // With the second argument true the parent is paused as well, and it returns to its own
    // earlier state, RESUME, not to the child's RUN.
    context.setPaused(true, true);
    EXPECT_EQ(parent.sRunState, CScriptContext::RUNSTATE_PAUSED);
    context.setPaused(false, true);
    EXPECT_EQ(parent.sRunState, CScriptContext::RUNSTATE_RESUME);
    context.setParent(nullptr);
}

TEST(ScriptContextRun, ChildSeesTheParentThreadsGlobals)
{
    std::string output;
    // The sink holds a reference to the local string, so it has to be removed before that string
    // goes out of scope.
    SetScriptOutputSink([&output](const char* text) { output += text; });
    CScriptContext parent(0);
    ASSERT_TRUE(compile(parent, "int shared;\nshared = 41;\n"));
    ASSERT_EQ(parent.execute(nullptr), 0);

    CScriptContext child(0);
    // The finished thread still holds "shared" on its stack. Setting it as parent comes before the
    // compile, which would not know the name otherwise.
    child.setParent(parent.threadList.get(0));
    ASSERT_TRUE(compile(child, "shared = shared + 1;\nprint(shared);\n")) << child.get();
    EXPECT_EQ(child.execute(nullptr), 0);
    EXPECT_EQ(output, "42 ");
    // The child wrote to the parent's own variable, not to a copy: 41 + 1 is read back from the
    // parent's stack.
    EXPECT_EQ(parent.threadList.get(0)->stack.getValue("shared")->getValue(), 42);
    child.setParent(nullptr);
    SetScriptOutputSink({});
}

TEST(ScriptContextRun, AnArgumentRaisingAnErrorLeavesNoParameterBehind)
{
    // The second argument fails while the first parameter is already made; the sanitizer's leak
    // check sees either one left behind.
    FakeProgram program;
    CScriptContext& context = program.context;
    // "5->4" passes the compile and fails only when evaluated, after the parameter for 1 has been
    // made and before the one for "a".
    ASSERT_TRUE(compile(context, "int a;\nfunction f(int x, int y, int &out)\n{\nout = x + y;\n}\n"
                                 "function main()\n{\ntrace(1);\nf(1, 5->4, a);\ntrace(2);\n}\n"))
        << context.get();
    // Without a display the error is stepped over: the call never entered the function.
    EXPECT_EQ(context.execute("main"), 0);
    EXPECT_EQ(program.traced(), (std::vector<int32_t>{1, 2}));
}

TEST(ScriptContextRun, ParameterNamesOutliveTheCodeThatDeclaredThem)
{
    FakeProgram program;
    CScriptContext& context = program.context;
    ASSERT_TRUE(compile(context, "int g;\nfunction f(int n, int aParameterNameLongerThanMost, int &r)\n{\n"
                                 "pause();\ntrace(n);\n}\nfunction main()\n{\nf(1, 2, g);\n}\n"))
        << context.get();
    // The script pauses inside f(), so the stack can be examined while the parameters are still on
    // it.
    EXPECT_EQ(context.execute("main"), 0);
    ASSERT_EQ(context.sRunState, CScriptContext::RUNSTATE_PAUSED);
    const CScriptScope& stack = context.threadList.get(0)->stack;
    // Bottom to top: the global, one block marker each for main() and f(), then the three
    // parameters in declared order.
    const std::vector<std::string> expected = {
        "g", CScriptScope::FUNCTION_BLOCK_BEGIN, CScriptScope::FUNCTION_BLOCK_BEGIN,
        "n", "aParameterNameLongerThanMost",     "r"};
    auto names = [&stack] {
        std::vector<std::string> result;
        for (int32_t i = 0; i < stack.getCount(); ++i) {
            CScriptStackEntryView view;
            EXPECT_TRUE(stack.describeEntry(i, view));
            result.push_back(view.name);
        }
        return result;
    };
    ASSERT_EQ(names(), expected);

    // Compiling again frees the old lines while the thread keeps its stack.
    ASSERT_TRUE(compile(context, "int other;\n")) << context.get();
    EXPECT_EQ(names(), expected);
    km::_datastream stream(256);
    ASSERT_TRUE(stack.save(stream));
    // Loading reads from the current position, which is behind the written data after the save.
    stream.rewind();
    CScriptScope loaded(nullptr, &context.classTable);
    ASSERT_TRUE(loaded.load(stream));
    ASSERT_EQ(loaded.getCount(), 6);
    for (int32_t i = 0; i < loaded.getCount(); ++i)
        EXPECT_EQ(loaded.getName(i), expected[static_cast<size_t>(i)]);
    auto* reference = dynamic_cast<CScriptReference*>(loaded.getValue(5));
    ASSERT_NE(reference, nullptr);
    // Entry 5 is the reference parameter "r" and entry 0 the loaded "g", so the loaded reference
    // is tied to the loaded variable.
    reference->relink(loaded.getValue(0));
}

TEST(ScriptContextRun, ChildrenOfOneParentCallItsFunctionsWithTheirOwnArguments)
{
    // The parent's function calls another of the parent's functions; two children of different
    // sizes reach both through their own line bases, and every call binds its own arguments.
    std::string output;
    SetScriptOutputSink([&output](const char* text) { output += text; });
    CScriptContext parent(0);
    ASSERT_TRUE(compile(parent, "int total;\nfunction addTo(int v, int &sum)\n{\nsum = sum + v;\n}\n"
                                "function twiceTo(int v, int &sum)\n{\naddTo(v, sum);\naddTo(v, sum);\n}\n"))
        << parent.get();
    // The run creates the thread the children attach to and puts "total" on its stack.
    ASSERT_EQ(parent.execute(nullptr), 0);

    // The first child adds 5 twice, so "total" is 10. The second adds 7 twice to c, 1 + 14 = 15,
    // and 2 twice to the same "total", 10 + 4 = 14.
    const char* const sources[] = {
        "int a;\na = 5;\ntwiceTo(a, total);\nprint(total);\n",
        "int b, c, d;\nb = 7;\nc = 1;\nd = 2;\ntwiceTo(b, c);\ntwiceTo(d, total);\n"
        "print(c, total);\n"};
    for (const char* source : sources) {
        CScriptContext child(0);
        child.setParent(parent.threadList.get(0));
        ASSERT_TRUE(compile(child, source)) << child.get();
        EXPECT_EQ(child.execute(nullptr), 0) << child.get();
        // Detached before the child is destroyed at the end of each round, while the parent goes
        // on to serve the next one.
        child.setParent(nullptr);
    }
    EXPECT_EQ(output, "10 15 14 ");
    SetScriptOutputSink({});
}
