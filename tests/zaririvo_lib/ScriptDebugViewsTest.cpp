// The script debugger's views on a compiled two-thread script: breakpoints, stepping, thread
// rows, selection, watch expressions, the stack and the console.
#include "FakeProgram.h"

#include "zaririvo_lib/ScriptDebugViews.h"
#include "kmgen_lib/ShellServices.h"
#include "platform/KeyState.h"
#include "support/RecordingTxtRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pf = platform;

namespace {

// Source lines are numbered from 1 as in the compiled lines.
const char* const kScript = "int x;\n"                        // 1
                            "pfc p;\n"                        // 2
                            "function helper()\n"             // 3
                            "{\n"                             // 4
                            "    x = x + 1;\n"                // 5
                            "    trace(x);\n"                 // 6
                            "}\n"                             // 7
                            "function worker()\n"             // 8
                            "{\n"                             // 9
                            "    while (1)\n"                 // 10
                            "    {\n"                         // 11
                            "        thread::sleep(1000);\n"  // 12
                            "    }\n"                         // 13
                            "}\n"                             // 14
                            "function main()\n"               // 15
                            "{\n"                             // 16
                            "    p = pfunc(@worker());\n"     // 17
                            "    thread::create(p, \"worker\");\n" // 18
                            "    x = 1;\n"                    // 19
                            "    helper();\n"                 // 20
                            "    trace(100);\n"               // 21
                            "    x = 7;\n"                    // 22
                            "}\n";                            // 23

// Compiles the script above and starts main, with the six views attached to one debug target.
// Nothing runs until a test calls tick(), so breakpoints can be set first. Keys reach a view
// through its own input handler, and results are read from its text lists or from the recorded
// drawing calls.
class Debugger : public ::testing::Test
{
protected:
    // Renderer, modifier state and pressed keys are global and marks is static, so each is put
    // into a known state before the test. The function "mark" must be registered before the script
    // is compiled and started, and the debug hook is in place before the first line can run.
    void SetUp() override
    {
        km::SetTextRenderer(&renderer);
        km::ModifierKeyState = 0;
        pf::ReleaseAllKeys();
        marks = 0;
        program.context.registerFunction("mark", markFunction, false);
        program.context.addCodepart("t\\test.script", kScript);
        ASSERT_TRUE(program.context.compile()) << program.context.get();
        program.context.pDebugHook = &target;
        ASSERT_TRUE(program.context.start("main", CScriptContext::RUNSTATE_RUN)) << program.context.get();
        for (km::_txtWnd* w : std::initializer_list<km::_txtWnd*>{&source, &threads, &stack, &files, &expressions, &console})
            layout.addPane(w, 1, false, false);
    }
    // The hook points to target, which is declared after program and therefore destroyed before
    // it; the context must not keep that pointer. The global renderer pointer would likewise
    // outlive this fixture's renderer.
    void TearDown() override
    {
        program.context.pDebugHook = nullptr;
        km::SetTextRenderer(nullptr);
        km::ModifierKeyState = 0;
        pf::ReleaseAllKeys();
    }

    // Keys go to the view's own input handler while it is active.
    bool key(km::_txtWnd& view, int vk, uint32_t message = pf::kMessageKeyDown)
    {
        // The flag is set on each call because a view's hot keys do nothing while it is inactive.
        // A test of the inactive state therefore has to call handleMessage directly.
        view.setFlags(km::TXTF_ACTIVE);
        return view.getInput()->handleMessage(nullptr, message, static_cast<uintptr_t>(vk), 0);
    }
    // Sends the text as character messages and then Enter as a key press, which submits the line.
    // The cast to uint8_t keeps characters above 127 from being sign-extended into large values.
    void type(km::_txtWnd& view, const char* text)
    {
        view.setFlags(km::TXTF_ACTIVE);
        for (const char* p = text; *p; ++p)
            view.getInput()->handleMessage(nullptr, pf::kMessageChar, static_cast<uint8_t>(*p), 0);
        key(view, pf::VK_RETURN);
    }
    // A function that compiles only as a call with parentheses.
    static inline int marks = 0;
    static bool markFunction(CScriptValue*, CScriptContext*, CScriptLine*, int16_t kind)
    {
        // Calls of any other kind are not counted, so marks is the number of times the function
        // really ran.
        marks += kind == SFC_EXECUTE;
        return true;
    }
    // main is the first thread created, by start(); the worker that the script creates follows at
    // index 1.
    CScriptThread* mainThread() { return program.context.threadList.get(0); }
    CScriptLine* lineAt(int32_t sourceLine)
    {
        CScriptCodepart* cp = program.context.codeparts.front().get();
        return cp->lines[static_cast<size_t>(sourceLine - 1)];
    }
    // Gives -1 when the thread stands on no line, which matches no source line.
    int32_t currentSourceLine(CScriptThread* t) { return t->currentLine() ? t->currentLine()->lSourceLine : -1; }
    // getLastLine() is the last index, not a count, hence the <=. Lines without text are left out,
    // so a position in the result equals the row only if there are no gaps before it.
    static std::vector<std::string> texts(const km::_txtListWnd& list)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i <= list.lines.getLastLine(); ++i)
            if (const char* t = list.lines.getLine(i))
                out.emplace_back(t);
        return out;
    }
    std::string title(const km::_txtConsoleWnd& w) { return w.title.lines.getLine(0) ? w.title.lines.getLine(0) : ""; }
    // Puts the source view's cursor on a source line (1-based) of the test script.
    void cursorTo(int32_t sourceLine)
    {
        source.showCodepart(program.context.codeparts.front().get());
        source.area.setCursorLine(sourceLine - 1);
    }

    // The order of these members matters: target takes the address of program's context, the views
    // take the address of target, and threads and files also that of source. Destruction runs the
    // other way, so the views go before what they point to.
    km::test::RecordingTxtRenderer renderer;
    km::CFont* const font = km::test::StandInFont();
    FakeProgram program;
    CScriptDebugTarget target{&program.context};
    CDbgSourceView source{font, &target};
    CDbgThreadsView threads{font, &target, &source};
    CDbgStackView stack{font, &target};
    CDbgScriptFilesView files{font, &target, &source};
    CDbgExpressionsView expressions{font, &target};
    CDbgConsoleView console{font, &target};
    km::_txtSplit layout{0, 1};
};

} // namespace

TEST_F(Debugger, F9AndControlF9CycleTheBreakpointKinds)
{
    struct Case
    {
        // The two break flags act as one choice. The same key pressed twice clears the mark, and
        // the other key replaces the kind instead of adding to it.
        const char* name;
        std::vector<bool> withControl;
        uint16_t kind;
    } cases[] = {
        {"F9", {false}, CScriptLine::FLAG_BREAK_SELECTED},
        {"F9 twice", {false, false}, 0},
        {"F9 then Control+F9", {false, true}, CScriptLine::FLAG_BREAK_ALL},
        {"Control+F9 twice", {true, true}, 0},
        {"Control+F9 then F9", {true, false}, CScriptLine::FLAG_BREAK_SELECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lineAt(19)->wFlags &= ~(CScriptLine::FLAG_BREAK_SELECTED | CScriptLine::FLAG_BREAK_ALL);
        cursorTo(19);
        for (bool control : c.withControl) {
            pf::SetKeyDown(pf::VK_CONTROL, control);
            EXPECT_TRUE(key(source, 0x78));
        }
        pf::SetKeyDown(pf::VK_CONTROL, false);
        // Both flags are masked, so "F9 then Control+F9" would fail if the first flag stayed set
        // beside the second.
        EXPECT_EQ(lineAt(19)->wFlags & (CScriptLine::FLAG_BREAK_SELECTED | CScriptLine::FLAG_BREAK_ALL), c.kind);
    }
    // The mark shows on its source line (style 4 for every thread's breakpoint).
    source.getPainter()->paint();
    bool marked = false;
    for (const auto& op : renderer.fills())
        marked = marked || op.style == 4;
    EXPECT_FALSE(marked);
    lineAt(19)->wFlags &= ~CScriptLine::FLAG_BREAK_SELECTED;
    lineAt(19)->wFlags |= CScriptLine::FLAG_BREAK_ALL;
    source.getPainter()->paint();
    // Collects each fill as style@y, to be printed if the mark is not found.
    std::string seen;
    for (const auto& op : renderer.fills()) {
        marked = marked || op.style == 4;
        seen += std::to_string(op.style) + "@" + std::to_string(op.y1) + " ";
    }
    EXPECT_TRUE(marked) << seen << " view " << source.area.getViewY() << " cursor " << source.area.getCursorLine()
                        << " kind " << source.breakpointAt(18) << " src " << lineAt(19)->lSourceLine;
}

TEST_F(Debugger, BreakpointPausesStepsAndResumes)
{
    cursorTo(19);
    pf::SetKeyDown(pf::VK_CONTROL, true);
    key(source, 0x78); // Control+F9: every thread stops here
    pf::SetKeyDown(pf::VK_CONTROL, false);

    program.context.tick(10);
    ASSERT_EQ(program.context.sRunState, CScriptContext::RUNSTATE_PAUSED);
    // The stop itself selects the thread; no key was pressed in the threads view.
    EXPECT_EQ(target.lSelectedThread, mainThread()->lId);
    EXPECT_EQ(currentSourceLine(mainThread()), 19);
    threads.getPainter()->paint();
    EXPECT_EQ(title(threads), "threads - PAUSED");

    // F10 over the expression statement stops on the next line.
    EXPECT_TRUE(key(source, pf::VK_F10, pf::kMessageSysKeyDown));
    // The key merely changes the run state. The script moves on in the next tick, which is why a
    // tick follows each step in this test.
    EXPECT_EQ(program.context.sRunState, CScriptContext::RUNSTATE_RESUME);
    program.context.tick(10);
    EXPECT_EQ(program.context.sRunState, CScriptContext::RUNSTATE_PAUSED);
    EXPECT_EQ(currentSourceLine(mainThread()), 20);
    // The line to run to is good for one stop and is cleared when it is reached.
    EXPECT_EQ(target.lRunToLine, SCRIPT_NONE);

    // F11 single-steps into the call.
    key(source, 0x7A);
    EXPECT_TRUE(target.bStopped);
    program.context.tick(10);
    EXPECT_EQ(program.context.sRunState, CScriptContext::RUNSTATE_PAUSED);
    EXPECT_EQ(currentSourceLine(mainThread()), 5);
    source.showThreadLine();
    source.getPainter()->paint();
    EXPECT_EQ(source.area.getCursorLine(), 4);
    EXPECT_EQ(source.area.getHighlight(), 4);
    EXPECT_EQ(title(source), " t\\test.script");

    // Shift+F11 runs to the end of the function and stops back in the caller.
    pf::SetKeyDown(pf::VK_SHIFT, true);
    key(source, 0x7A);
    pf::SetKeyDown(pf::VK_SHIFT, false);
    EXPECT_EQ(program.context.sRunState, CScriptContext::RUNSTATE_RESUME);
    program.context.tick(10);
    EXPECT_EQ(program.context.sRunState, CScriptContext::RUNSTATE_PAUSED);
    EXPECT_EQ(program.traced(), std::vector<int32_t>{2});
    EXPECT_EQ(currentSourceLine(mainThread()), 21);

    // F5 resumes; the threads title counts points again.
    key(source, 0x74);
    program.context.tick(10);
    EXPECT_EQ(program.traced(), (std::vector<int32_t>{2, 100}));
    threads.getPainter()->paint();
    // Position 0 as the search start makes rfind a test for the prefix. The animated title may add
    // at most seven points to it.
    EXPECT_EQ(title(threads).rfind("threads", 0), 0u);
    EXPECT_EQ(title(threads).find("PAUSED"), std::string::npos);
    EXPECT_LE(title(threads).size(), std::string("threads.......").size());
}

TEST_F(Debugger, HotKeysActOnlyWhileTheSourceViewIsActive)
{
    // Setting and clearing the flag takes the view through a real change of state. handleMessage
    // is then called directly, since key() would activate the view again.
    source.setFlags(km::TXTF_ACTIVE);
    source.clearFlags(km::TXTF_ACTIVE);
    EXPECT_FALSE(source.getInput()->handleMessage(nullptr, pf::kMessageKeyDown, 0x74, 0));
    EXPECT_EQ(program.context.sRunState, CScriptContext::RUNSTATE_RUN);
}

TEST_F(Debugger, ThreadRowsShowFactorSuspensionAndLocks)
{
    program.context.tick(10); // main ends, the worker sleeps
    // A factor of 1 is not shown. Without FLAG_ACTIVE the row says "suspended" and leaves out the
    // factor even at 2.5, and a lock text is added at the end as it is.
    struct Case
    {
        int32_t flags;
        float priority;
        std::string lock;
        std::string row;
    } cases[] = {
        {CScriptThread::FLAG_ACTIVE, 1.0f, "", "4:w (lab)\n"},
        {CScriptThread::FLAG_ACTIVE, 2.5f, "", "4:w (lab) [x2.50]\n"},
        {0, 2.5f, "", "4:w (lab) - suspended\n"},
        {CScriptThread::FLAG_ACTIVE, 1.0f, "[WFL] 3, ", "4:w (lab) - lock:[WFL] 3, \n"},
    };
    for (const Case& c : cases) {
        CDbgThreadRow row;
        row.id = 4;
        row.name = "w";
        row.flags = c.flags;
        row.priority = c.priority;
        row.lockText = c.lock;
        EXPECT_EQ(CDbgThreadsView::rowText(row, "lab"), c.row);
    }
    // A thread name with format directives is shown as it is.
    CDbgThreadRow odd;
    // The name has to be inserted as data. Used as a format string, %s and %n would read or write
    // through arguments that were not passed.
    odd.name = "%s%n%d";
    odd.flags = CScriptThread::FLAG_ACTIVE;
    EXPECT_EQ(CDbgThreadsView::rowText(odd, "%x"), "0:%s%n%d (%x)\n");

    ASSERT_EQ(program.context.threadList.getCount(), 2);
    CScriptThread* worker = program.context.threadList.get(1);
    worker->fPriority = 2.5f;
    threads.getPainter()->paint();
    const auto rows = texts(threads.area);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find(" - suspended"), std::string::npos); // the ended main thread
    // The newline that rowText adds ends the line in the list and is not part of the stored text.
    // The parentheses are empty here, whereas the cases above pass a text for them.
    EXPECT_EQ(rows[1], std::to_string(worker->lId) + ":worker () [x2.50]");

    // "S" suspends the thread under the cursor; its row is no longer bold.
    threads.area.setCursorLine(1);
    EXPECT_TRUE(key(threads, 'S'));
    threads.getPainter()->paint();
    EXPECT_EQ(texts(threads.area)[1], std::to_string(worker->lId) + ":worker () - suspended");
    // Each drawn row of the worker must have style 258; a bold row has style 256, as the next test
    // checks.
    for (const auto& op : renderer.texts()) {
        if (op.text.find(":worker") != std::string::npos) {
            EXPECT_EQ(op.style, 258);
        }
    }
}

TEST_F(Debugger, BoldRowsForRunningThreadsAndLongLockTextsAreCut)
{
    lineAt(19)->wFlags |= CScriptLine::FLAG_BREAK_ALL;
    program.context.tick(10); // main pauses on line 19 with the worker created
    CScriptThread* worker = program.context.threadList.get(1);
    // With no sleep time left the worker counts as running, which is what makes its row bold.
    worker->lSleep = 0;
    // Each entry pairs a thread id with a number. Two hundred six-digit numbers alone need 1200
    // characters, more than a row keeps, so the text must end exactly at kMaxLockText.
    for (int i = 0; i < 200; ++i)
        program.context.lockQueue.push_back({worker->lId, 100000 + i});
    threads.getPainter()->paint();
    ASSERT_EQ(threads.getRows().size(), 2u);
    EXPECT_EQ(threads.getRows()[1].lockText.size(), CDbgThreadRow::kMaxLockText);
    int boldDraws = 0;
    // The comparison yields 0 or 1, so this adds one for each bold drawing of the row.
    for (const auto& op : renderer.texts())
        boldDraws += op.style == 256 && op.text.find(":worker") != std::string::npos;
    EXPECT_EQ(boldDraws, 2); // drawn twice, one pixel apart
    program.context.lockQueue.clear();
}

TEST_F(Debugger, EnterSelectsAThreadAndThenFocusesTheSource)
{
    lineAt(19)->wFlags |= CScriptLine::FLAG_BREAK_ALL;
    program.context.tick(10);
    CScriptThread* worker = program.context.threadList.get(1);
    threads.getPainter()->paint();
    threads.area.setCursorLine(1);
    // The first Enter selects the thread and moves the source view to its line, but the threads
    // view keeps the focus. Enter on the thread that is already selected then passes the focus on.
    EXPECT_TRUE(key(threads, pf::VK_RETURN));
    EXPECT_EQ(target.lSelectedThread, worker->lId);
    EXPECT_EQ(threads.area.getHighlight(), 1);
    // The worker's source line counts from 1, the view's rows from 0.
    EXPECT_EQ(source.area.getCursorLine(), currentSourceLine(worker) - 1);
    EXPECT_EQ(source.area.getHighlight(), currentSourceLine(worker) - 1);
    EXPECT_FALSE(source.isActive());

    EXPECT_TRUE(key(threads, pf::VK_RETURN));
    EXPECT_TRUE(source.isActive());
    EXPECT_FALSE(threads.isActive());
}

TEST_F(Debugger, SourceViewWithoutCodepartAndScriptFiles)
{
    source.showCodepart(nullptr); // no thread selected
    EXPECT_EQ(title(source), "<no codepart>");
    EXPECT_TRUE(texts(source.area).empty());

    files.getPainter()->paint();
    EXPECT_EQ(texts(files.area), std::vector<std::string>{"test.script - t\\test.script"});
    files.area.setCursorLine(0);
    // The same two steps as in the threads view: the first Enter shows the file, the second moves
    // the focus to it.
    EXPECT_TRUE(key(files, pf::VK_RETURN));
    EXPECT_EQ(title(source), " t\\test.script");
    // The newline after the last line of the script does not add a 24th row.
    EXPECT_EQ(texts(source.area).size(), 23u);
    EXPECT_FALSE(source.isActive());
    EXPECT_TRUE(key(files, pf::VK_RETURN));
    EXPECT_TRUE(source.isActive());

    // A codepart dropped by its context is forgotten, never read.
    program.context.clearScript();
    source.getPainter()->paint();
    EXPECT_EQ(source.breakpointAt(18), 0);
}

TEST_F(Debugger, ExpressionsShowValuesInvalidAndRaising)
{
    lineAt(20)->wFlags |= CScriptLine::FLAG_BREAK_ALL;
    program.context.tick(10); // x is 1
    ASSERT_EQ(program.context.sRunState, CScriptContext::RUNSTATE_PAUSED);
    // Five entries are typed but four rows are expected: one of nothing but blanks is not added.
    for (const char* e : {"x * 2", "x * 1.5", "x +", "raise(3)", "   "})
        type(expressions, e);
    expressions.getPainter()->paint();
    // Column 0 holds the expressions and column 1 the result in the same row. Whole numbers are
    // shown as they are and floats with three decimals, so 1 * 1.5 becomes "1.500".
    EXPECT_EQ(texts(*expressions.body->column(0)), (std::vector<std::string>{"x * 2", "x * 1.5", "x +", "raise(3)"}));
    EXPECT_EQ(texts(*expressions.body->column(1)),
              (std::vector<std::string>{"2", "1.500", "<not valid>", "<exception>"}));
    // An expression that raises must leave no trace: its try block is closed again, and no thread
    // is left as the current one.
    EXPECT_FALSE(km::_exception::isTryOpen());
    EXPECT_EQ(g_pCurrentThread, nullptr);

    // Control+Delete removes the expression under the cursor.
    expressions.body->column(0)->setCursorLine(2);
    pf::SetKeyDown(pf::VK_CONTROL, true);
    EXPECT_TRUE(key(expressions, pf::VK_DELETE));
    pf::SetKeyDown(pf::VK_CONTROL, false);
    // Deleting row 2, "x +", moves the result of raise(3) up, so both columns stay in step. The
    // test does not paint between the key and this check.
    EXPECT_EQ(texts(*expressions.body->column(1)), (std::vector<std::string>{"2", "1.500", "<exception>"}));

    // Without a selected thread the results stay empty.
    target.lSelectedThread = -1;
    expressions.getPainter()->paint();
    EXPECT_TRUE(texts(*expressions.body->column(1)).empty());
}

TEST_F(Debugger, StackViewListsTheSelectedThreadsVariables)
{
    // The stop is inside helper but before x = x + 1, so x still has the value 1 from main.
    lineAt(5)->wFlags |= CScriptLine::FLAG_BREAK_ALL;
    program.context.tick(10);
    ASSERT_EQ(currentSourceLine(mainThread()), 5);
    stack.getPainter()->paint();
    const auto names = texts(*stack.body->column(0));
    const auto values = texts(*stack.body->column(1));
    ASSERT_EQ(names.size(), values.size());
    ASSERT_GE(names.size(), 2u);
    // Column 0 gives a variable's name with its type in parentheses; its value stands in the same
    // row of column 1.
    EXPECT_NE(names[0].find("x(int)"), std::string::npos);
    EXPECT_EQ(values[0], "1");
    EXPECT_EQ(stack.getRows().size(), names.size());
}

TEST_F(Debugger, ConsoleRewritesQuestionMarksAndRetriesWithParentheses)
{
    lineAt(20)->wFlags |= CScriptLine::FLAG_BREAK_ALL;
    program.context.tick(10);
    ASSERT_EQ(program.context.sRunState, CScriptContext::RUNSTATE_PAUSED);

    type(console, "mark"); // compiles only as a call: runs with "()" appended
    // The attempt without parentheses must not execute anything, or the count would be 2.
    EXPECT_EQ(marks, 1);
    type(console, "helper(); trace(x * 10)"); // the thread's functions and variables are in reach
    // The console line works on the paused script's own variables: helper() raises x from 1 to 2
    // and traces 2, then x * 10 gives 20.
    EXPECT_EQ(program.traced(), (std::vector<int32_t>{2, 20}));
    const auto lines = texts(console.area);
    ASSERT_GE(lines.size(), 2u);
    // The echo shows the line as typed, without the parentheses added for the second attempt.
    EXPECT_EQ(lines[0], "\\d>>mark");
    EXPECT_EQ(lines[1], "\\d>>helper(); trace(x * 10)");

    type(console, "?x");
    type(console, "x +");
    type(console, "fail(4)");
    const auto all = texts(console.area);
    std::string shown;
    for (const auto& l : all)
        shown += l + "\n";
    // "?x" is echoed unchanged, while the text "?(x)" shows the rewritten form. The raised error's
    // text, "boom 4", also ends up in the console.
    EXPECT_NE(shown.find("\\d>>?x\n"), std::string::npos);
    EXPECT_NE(shown.find("?(x)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("boom 4"), std::string::npos) << shown;

    // Without a thread the line is only echoed.
    target.lSelectedThread = -1;
    type(console, "trace(1)");
    // The trace is the same as before, so trace(1) was not run.
    EXPECT_EQ(program.traced(), (std::vector<int32_t>{2, 20}));
}
