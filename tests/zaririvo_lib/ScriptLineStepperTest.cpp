// The line stepper: run-time error texts, the exception box, breakpoints and the run-to line.
#include "FakeProgram.h"

#include "zaririvo_lib/ScriptDebugTarget.h"
#include "zaririvo_lib/ScriptServices.h"
#include "platform/MessageBox.h"
#include "support/BoxAnswers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Compiles the text as "t\test.script" with the test functions of a FakeProgram and starts it.
bool compileAndStart(FakeProgram& program, const std::string& text)
{
    program.context.addCodepart("t\\test.script", text.c_str());
    // start is reached only when the text compiled. It runs no line yet; the tests do that with
    // tick or execute.
    return program.context.compile() && program.context.start(nullptr, CScriptContext::RUNSTATE_RUN);
}

CScriptThread* mainThread(FakeProgram& program)
{
    // Entry 0 exists only once the context has been started.
    return program.context.threadList.get(0);
}

// Answers the boxes and keeps what they showed; crash.txt goes to a folder of its own.
class StepperBoxes : public testsupport::BoxAnswers
{
public:
    explicit StepperBoxes(platform::BoxAnswer answer) : BoxAnswers(answer)
    {
        // A constructor cannot use the ASSERT macros, which return from the function, so a failure
        // is only recorded here.
        EXPECT_TRUE(m_folder.entered());
    }

    std::string crashLog() const { return m_folder.read("crash.txt"); }

private:
    testsupport::TempWorkDir m_folder;
};

const char* testMapName()
{
    return "testmap";
}

} // namespace

TEST(ScriptLineStepper, FailedLineGivesTheRuntimeErrorAndStaysOnIt)
{
    // Registered functions fail the same way called directly on a line or inside an expression.
    for (bool inExpression : {false, true}) {
        FakeProgram program;
        for (int i = 0; i < 41; ++i)
            program.line(SSC_EMPTY);
        // call wraps the function in an expression, while line puts the function on the line
        // directly, so the two passes take the two ways into the same failure.
        if (inExpression)
            program.call("fail", {FakeProgram::value(7)});
        else
            program.line(program.context.functionTable.find("fail"), {FakeProgram::value(7)});
        program.finish();
        program.context.start(nullptr, CScriptContext::RUNSTATE_RUN);

        // The second tick must meet the same line again: a failed line is not stepped over, so the
        // error repeats instead of vanishing.
        for (int cycle = 0; cycle < 2; ++cycle) {
            EXPECT_EQ(program.context.tick(10), SLR_ERROR);
            EXPECT_STREQ(program.context.get(), "Script-Runtime-Error in line 42: boom 7");
            EXPECT_EQ(mainThread(program)->lLine, 41);
        }
    }
}

TEST(ScriptLineStepper, ExceptionBoxYesStepsOverTheLine)
{
    StepperBoxes boxes(platform::BoxAnswer::Yes);
    SetScriptMapNameSource(testMapName);
    FakeProgram program;
    std::string output;
    SetScriptOutputSink([&output](const char* text) { output += text; });
    // The failure sits on the second line, between a declaration and a print, so the output shows
    // whether the run went on after it.
    ASSERT_TRUE(compileAndStart(program, "int a;\nraise(3);\nprint(\"after\");"));

    EXPECT_EQ(program.context.tick(10), SLR_END);
    EXPECT_EQ(output, "after");
    ASSERT_EQ(boxes.requests.size(), 1u);
    // The codepart appears without its "t\" folder, and the line number counts from 1.
    const std::string message =
        ".) map: 'testmap'\n.) thread '_mainThread'\n.) codepart: 'test.script'\n.) line :2\n\n"
        "kaboom 3\n\nIgnore this error, and step over line ?\n!!!CAUTION!!! stack & stuff "
        "can already be corrupted...";
    EXPECT_EQ(boxes.requests[0].text, message);
    EXPECT_EQ(boxes.requests[0].caption, "zaRirivo - unhandled exception");
    EXPECT_EQ(boxes.requests[0].buttons, platform::BoxButtons::YesNo);
    EXPECT_NE(boxes.crashLog().find(message), std::string::npos);
    // Leaving a line through an exception must not leave a try block open, or later errors would
    // meet the wrong state.
    EXPECT_FALSE(km::_exception::isTryOpen());
    // The sink refers to the local output and must not outlive it.
    SetScriptOutputSink({});
    SetScriptMapNameSource(nullptr);
}

TEST(ScriptLineStepper, ExceptionBoxNoPausesOnTheLine)
{
    StepperBoxes boxes(platform::BoxAnswer::No);
    FakeProgram program;
    ASSERT_TRUE(compileAndStart(program, "raise(3);\nprint(\"after\");"));

    EXPECT_EQ(program.context.tick(10), SLR_ERROR);
    EXPECT_EQ(program.context.sRunState, CScriptContext::RUNSTATE_PAUSED);
    EXPECT_EQ(mainThread(program)->lLine, 0);
    EXPECT_STREQ(program.context.get(), "Script-Runtime-Error in line 1: kaboom 3");
    ASSERT_EQ(boxes.requests.size(), 1u);
    // No map name source is set in this test, and the box then shows an empty name.
    EXPECT_NE(boxes.requests[0].text.find(".) map: ''\n"), std::string::npos);
    EXPECT_FALSE(km::_exception::isTryOpen());

    // The run-to-the-end form reports the same failure.
    program.context.sRunState = CScriptContext::RUNSTATE_RUN;
    EXPECT_EQ(program.context.execute(nullptr), SLR_ERROR);
}

TEST(ScriptLineStepper, BreakpointForEveryThreadStopsBeforeTheLine)
{
    FakeProgram program;
    program.call("trace", {FakeProgram::value(1)});
    // call returns the index of the line it adds, which is needed below to set the flag and to
    // check where the thread stopped.
    const int32_t stop = program.call("trace", {FakeProgram::value(2)});
    program.call("trace", {FakeProgram::value(3)});
    program.finish();
    program.context.lineTable.get(stop)->wFlags |= CScriptLine::FLAG_BREAK_ALL;
    CScriptDebugTarget hook(&program.context);
    program.context.pDebugHook = &hook;
    program.context.start(nullptr, CScriptContext::RUNSTATE_RUN);
    CScriptThread* thread = mainThread(program);

    program.context.tick(10);
    EXPECT_EQ(program.traced(), std::vector<int32_t>{1});
    EXPECT_EQ(program.context.sRunState, CScriptContext::RUNSTATE_PAUSED);
    EXPECT_EQ(thread->lLine, stop);
    // The stop also makes the halted thread the selected one in the debug target.
    EXPECT_EQ(hook.lSelectedThread, thread->lId);
    EXPECT_TRUE(hook.bStopped);
    // A tick on a paused context runs nothing, so the trace stays at 1.
    program.context.tick(10);
    EXPECT_EQ(program.traced(), std::vector<int32_t>{1});

    // Resumed on the breakpoint line, the thread runs it.
    program.context.sRunState = CScriptContext::RUNSTATE_RESUME;
    // RESUME lets the thread pass the breakpoint it stands on, where RUN would be expected to stop
    // there again. The state is RUN afterwards, so later breakpoints count as usual.
    program.context.tick(10);
    EXPECT_EQ(program.traced(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(program.context.sRunState, CScriptContext::RUNSTATE_RUN);
}

TEST(ScriptLineStepper, SelectedThreadBreakpointAndRunToLine)
{
    FakeProgram program;
    program.call("trace", {FakeProgram::value(1)});
    const int32_t stop = program.call("trace", {FakeProgram::value(2)});
    const int32_t runTo = program.call("trace", {FakeProgram::value(3)});
    // The long sleep comes after the traces, so the threads are still there to be checked once all
    // three have been written.
    program.call("thread::sleep", {FakeProgram::value(1000)});
    program.finish();
    // Unlike the flag for all threads, this one stops only the thread whose id is in
    // lSelectedThread.
    program.context.lineTable.get(stop)->wFlags |= CScriptLine::FLAG_BREAK_SELECTED;
    CScriptThread* passing = program.context.threadList.create("passing");
    CScriptThread* selected = program.context.threadList.create("selected");
    selected->sCallDepth = 1;
    CScriptDebugTarget hook(&program.context);
    hook.lSelectedThread = selected->lId;
    hook.lRunToLine = runTo;
    program.context.pDebugHook = &hook;
    // The threads are made by hand instead of through start, so the compiled flag and the run
    // state have to be set by hand as well.
    program.context.wFlags |= CScriptContext::FLAG_COMPILED;
    program.context.sRunState = CScriptContext::RUNSTATE_RUN;

    program.context.tick(10);
    // The other thread runs through both the breakpoint and the run-to line without stopping.
    EXPECT_EQ(program.tracedBy(passing->lId), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(program.tracedBy(selected->lId), std::vector<int32_t>{1});
    EXPECT_EQ(selected->lLine, stop);
    // The run-to line is kept because the selected thread has not reached it; the passing thread
    // crossing it does not use it up.
    EXPECT_EQ(hook.lRunToLine, runTo);

    program.context.sRunState = CScriptContext::RUNSTATE_RESUME;
    program.context.tick(10);
    EXPECT_EQ(program.tracedBy(selected->lId), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(selected->lLine, runTo);
    // The run-to line works once: reaching it clears it, and the next resume runs the line and
    // traces 3.
    EXPECT_EQ(hook.lRunToLine, SCRIPT_NONE);

    program.context.sRunState = CScriptContext::RUNSTATE_RESUME;
    program.context.tick(10);
    EXPECT_EQ(program.tracedBy(selected->lId), (std::vector<int32_t>{1, 2, 3}));
}

TEST(ScriptLineStepper, LineOutsideTheTableDoesNothing)
{
    FakeProgram program;
    program.finish();
    CScriptThread* thread = program.context.threadList.create("t");
    // Index 1000 is far past the few lines of this program. runLine must answer 0 and leave the
    // index as it is, not read beyond the table.
    thread->lLine = 1000;
    EXPECT_EQ(runLine(thread), 0);
    EXPECT_EQ(thread->lLine, 1000);
}

namespace {

bool throwFunction(CScriptValue*, CScriptContext*, CScriptLine*, int16_t kind)
{
    // It throws only when executed and answers true to the other kinds of call, so the script
    // still compiles and the fault appears in the run.
    if (kind == SFC_EXECUTE)
        throw std::runtime_error("broken invariant");
    return true;
}

} // namespace

TEST(ScriptLineStepper, AFaultStopsTheThreadAndFailsTheRun)
{
    // A fault that is no script error is not offered for stepping over: the thread ends, the
    // crash log says why, and both ways of running report the failure.
    StepperBoxes boxes(platform::BoxAnswer::Yes);
    for (bool runToEnd : {false, true}) {
        FakeProgram program;
        program.context.registerFunction("fault", throwFunction, false);
        ASSERT_TRUE(compileAndStart(program, "trace(1);\nfault();\ntrace(2);"));

        // Both ways of running must give the same status, message and ended thread.
        const int16_t status = runToEnd ? program.context.execute(nullptr) : program.context.tick(10);
        EXPECT_EQ(status, SLR_ERROR) << runToEnd;
        EXPECT_STREQ(program.context.get(), "Script-Runtime-Error in line 2: broken invariant");
        EXPECT_EQ(program.traced(), std::vector<int32_t>{1});
        EXPECT_TRUE(mainThread(program)->isEnded());
        EXPECT_FALSE(program.context.isRunning());
        EXPECT_FALSE(km::_exception::isTryOpen());
    }
    // The boxes would have answered Yes, so an offer to step over the line would show up here as a
    // request.
    EXPECT_TRUE(boxes.requests.empty());
    EXPECT_NE(boxes.crashLog().find("broken invariant\n\nThe thread was stopped."), std::string::npos);
}
