// The console commands from level, menu and typed lines: listings, switches, breakpoints, script
// files, formatted printing, reloading the item data base, the window and operating-system commands.
#include "GameFlowTestSupport.h"
#include "GameScriptTestSupport.h"

#include "objects/data/GameDataLoading.h"
#include "app/MainWindow.h"
#include "gamescript/ConsoleCommands.h"
#include "kmgen_lib/itemDbWriter.h"
#include "services/DebugSwitches.h"
#include "services/GameData.h"
#include "zaririvo_lib/ScriptCodepart.h"
#include "zaririvo_lib/ScriptDebugViews.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace gameflowtest;

// A newline at the end of the text adds no empty last entry, but blank lines within it are kept:
// "a\n\nb\n" gives three lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Switches, the developer unlock count and the console flags are globals that these commands
// change, so they are reset on both sides of each test.
class ConsoleCommands : public GameFlowTest
{
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        ResetDebugSwitches();
        developerUnlockCount = 0;
        bConsoleOpen = bDebuggerOpen = false;
    }
    void TearDown() override
    {
        ResetDebugSwitches();
        developerUnlockCount = 0;
        bConsoleOpen = bDebuggerOpen = false;
        // A test may have pointed this at a view on its own stack, which is gone by now.
        g_pConsoleView = nullptr;
        GameFlowTest::TearDown();
    }

    // A line typed into the console view, run below the console context's main thread.
    std::string Type(CDbgConsoleView& view, const char* text)
    {
        std::string output;
        // The sink writes into a local string, so it has to be removed before this method returns.
        // Only text printed while runLine is running is caught.
        SetScriptOutputSink([&output](const char* t) { output += t; });
        view.runLine(text);
        SetScriptOutputSink({});
        return output;
    }

    // The view is handed the address of this pointer, not its value, so the pointer has to outlive
    // the view; as a fixture member it does.
    CScriptThread* consoleThread = nullptr;
};

TEST_F(ConsoleCommands, ShowCmdsListsThePrefixWithEachOwnUsageOnly)
{
    EXPECT_EQ(Run("con_showcmds(\"game::get\");"), "");
    const std::vector<std::string> lines = Lines(LogText());
    // The lines are indexed and sliced from the third on below, so a short log must end the test
    // here.
    ASSERT_GE(lines.size(), 4u) << LogText();
    EXPECT_EQ(lines[0], "Console commands: game::get");
    // The rule constant ends in a newline, which splitting the log has removed.
    EXPECT_EQ(lines[1] + "\n", kConsoleRuleLine);
    // Every function of the root table with that prefix, in table order, its usage only when its
    // own usage call gave one.
    std::vector<std::string> expected;
    // The expected list is built from the live table instead of being written out, so newly added
    // functions do not break this test.
    const CScriptFunctionTable& table = g_consoleScript->functionTable;
    for (int32_t i = 0; i < table.getCount(); ++i) {
        const std::string name = table.getName(i);
        // Searching backwards from position 0 can only match at the start of the name, which makes
        // this a prefix test.
        if (name.rfind("game::get", 0) != 0)
            continue;
        const char* usage = table.getUsage(i);
        expected.push_back(usage ? name + " " + usage : name);
    }
    // Without this floor, a prefix that matched nothing would let two empty lists compare equal.
    ASSERT_GT(expected.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
    // A built function carries its usage.
    EXPECT_NE(LogText().find("\ngame::getTick ([bGetRealTick = false])"), std::string::npos) << LogText();

    // The log accumulates over the test; without clearing it, the first line would still be the
    // earlier heading.
    CapturedLog().clear();
    EXPECT_EQ(Run("con_showcmds();"), "");
    EXPECT_EQ(Lines(LogText())[0], "Console commands:");
    EXPECT_GT(Lines(LogText()).size(), 300u);
}

TEST_F(ConsoleCommands, ShowMembersListsTheMemberVariablesOfMatchingClasses)
{
    // The class is found although its letter case differs, and the heading repeats the name as
    // typed.
    EXPECT_EQ(Run("con_showmembers(\"PT2D\");"), "");
    EXPECT_EQ(LogText(), std::string("Class members: PT2D\n") + kConsoleRuleLine + "pt2d.x\npt2d.y\n");
}

TEST_F(ConsoleCommands, SwitchesStoreByWidthAndTellTheEmitters)
{
    // The start value of -1 would show if the hook were never called.
    float factor = -1.0f;
    SetEmitterRateFactorHook([&factor](float f) { factor = f; });
    struct Case
    {
        int32_t number;
        int32_t before;
        int32_t value;
        int32_t after;
    };
    // Each row gives the value after the reset in SetUp, the value to store and what reads back.
    // The last two differ where the switch is narrower than the value, or where the number belongs
    // to no switch.
    const Case cases[] = {
        {3, 1, 0, 0},                     // fog of war off
        {542, 100, 50, 50},               // emission rate
        {550, 4, 0x2004, 0x2004},         // drawing options
        {552, 50, 10, 10},                // profiler position
        {553, 50, -5, -5},                //
        {257, 0, 9, 1},                   // a byte switch stores 1
        {515, 0, 65535, -1},              // a 16-bit switch sign-extends
        {530, 0, 0x12345, 0x2345},        // and keeps the low 16 bits
        {551, 0, 0x7FFF0001, 0x7FFF0001}, // 32 bits
        {999, 0, 5, 0},                   // no switch: nothing
    };
    for (const Case& c : cases) {
        const std::string n = std::to_string(c.number);
        // One print holds all three calls and relies on their running from left to right: the old
        // value, the answer of the setter, which is 0 even for an unknown number, then the new
        // value.
        EXPECT_EQ(Run("print(dbggetvar(" + n + "), dbgsetvar(" + n + ", " + std::to_string(c.value) +
                      "), dbggetvar(" + n + "));"),
                  std::to_string(c.before) + " 0 " + std::to_string(c.after) + " ")
            << n;
    }
    // Reading the fields directly ties the numbers 3 and 542 to them, which the script's own round
    // trip could not show.
    EXPECT_EQ(g_debugSwitches.bFogOfWar, 0);
    EXPECT_EQ(g_debugSwitches.sEmissionRate, 50);
    // The rate is passed on as a fraction: 50 arrives as 0.5.
    EXPECT_FLOAT_EQ(factor, 0.5f);
}

TEST_F(ConsoleCommands, SetBreakTogglesAnExistingLineOfALoadedFile)
{
    // The level's file, loaded but not run; the menu context asks for its lines by file name.
    ASSERT_TRUE(Compile("int a;\na = 1;\n\na = 2;\n"));
    // The code was compiled from a string, so it is given the file name that the command will
    // search for.
    g_gameScript->codeparts[0]->strName = "target.script";
    CScriptCodepart& part = *g_gameScript->codeparts[0];
    auto flagged = [&part](int32_t line) {
        return (part.lines[static_cast<size_t>(line - 1)]->wFlags & CScriptLine::FLAG_BREAK_ALL) != 0;
    };
    auto set = [](const char* file, int32_t line) {
        return testsupport::RunGameSnippet(*g_menuScript, std::string("print(dbgsetbreak(\"") + file +
                                                              "\", " + std::to_string(line) + "));");
    };
    // The folder and the letter case are ignored when the file is matched. The four backslashes
    // are two in the script source, which stand for one in its string.
    EXPECT_EQ(set("scripts\\\\TARGET.script", 2), "1 ");
    EXPECT_TRUE(flagged(2));
    EXPECT_FALSE(flagged(1));
    EXPECT_EQ(set("target.script", 2), "1 ");
    EXPECT_FALSE(flagged(2)) << "twice leaves it as it was";
    // Line 0, a line without a statement of its own, beyond the end and an unknown file: nothing.
    for (int32_t line : {0, 3, 5, 1000})
        EXPECT_EQ(set("target.script", line), "1 ");
    // The answer is 1 whether or not a line was found, so only the flags checked next can tell
    // that nothing was set.
    EXPECT_EQ(set("other.script", 1), "1 ");
    for (int32_t line = 1; line <= 4; ++line)
        EXPECT_FALSE(flagged(line)) << line;
}

TEST_F(ConsoleCommands, ExecScriptRunsConfinedFilesAndReportsFailures)
{
    dir.write("scripts/hello.script", "print(\"hello\", 7);\n");
    dir.write("scripts/broken.script", "this is no script(;\n");
    // This file does exist one level above the scripts folder, so the 0 expected for it below
    // comes from the refusal to leave that folder, not from a missing file.
    dir.write("outside.script", "print(\"outside\");\n");
    const std::string out = Run("print(con_execscript(\"hello\"));\n"
                                "print(con_execscript(\"missing\"));\n"
                                "print(con_execscript(\"broken\"));\n"
                                "print(con_execscript(\"..\\\\outside\"));\n"
                                "print(con_execscript(\"/etc/hostname\"));\n"
                                "print(\"end\");\n");
    // The file's own "hello7 " comes before the 1 of the call that ran it. The four zeros are the
    // missing, the broken and the two outside files, and "end" shows that none of them stopped the
    // caller.
    EXPECT_EQ(out, "hello7 1 0 0 0 0 end");
    EXPECT_NE(LogText().find("broken.script"), std::string::npos) << LogText();
    EXPECT_EQ(Lines(LogText()).size() >= 4, true) << LogText();
    // The caller runs on, and its current thread is put back.
    EXPECT_EQ(Run("print(con_execscript(\"hello\"), 2);"), "hello7 1 2 ");
}

TEST_F(ConsoleCommands, CprintChecksEachConversionAndCutsLongTexts)
{
    // C++ halves the backslashes, so the script source has two before the first n and four before
    // the second. In the log the first becomes a newline, the second one backslash and a newline.
    // The text goes to the log, and the script only prints the answer 0.
    EXPECT_EQ(Run("print(cprint(\"%d|%0.2f|%s|%x\\\\n%%\\\\\\\\n\", 5, 1.5, \"text\", 255));"), "0 ");
    EXPECT_EQ(LogText(), "5|1.50|text|ff\n%\\\n");

    struct Case
    {
        const char* call;
        const char* reason;
    };
    // A conversion is refused when its argument has another type, when no argument is left for it,
    // or when its kind is not supported even with an argument present.
    const Case refused[] = {
        {"cprint(\"%d\", \"text\");", "expects int"}, {"cprint(\"%s\", 5);", "expects string"},
        {"cprint(\"%f\", 3);", "expects float"},      {"cprint(\"%d %d\", 3);", "no argument"},
        {"cprint(\"%n\", 3);", "not supported"},      {"cprint(\"%p\", 3);", "not supported"},
    };
    for (const Case& c : refused) {
        CapturedLog().clear();
        const std::string out = Run(c.call);
        EXPECT_NE(out.find("[run]"), std::string::npos) << c.call << out;
        EXPECT_NE(out.find("cprint: "), std::string::npos) << c.call << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << c.call << out;
        // Nothing may reach the log in part: in "%d %d" the first conversion has its argument, yet
        // the whole text is dropped.
        EXPECT_EQ(LogText(), "") << c.call;
    }
    // A missing or non-string format is already refused while compiling, whereas the mismatches
    // above only fail when the call runs.
    for (const char* call : {"cprint();", "cprint(5);"}) {
        const std::string out = Run(call);
        EXPECT_NE(out.find("[compile]"), std::string::npos) << call;
        EXPECT_NE(out.find("first parameter (string) expected..."), std::string::npos) << out;
    }

    // 20,000 characters are cut to 16,383; the log takes them all.
    CapturedLog().clear();
    // Each number is padded to 5000 characters, so its digit is the last of its block: offsets
    // 4999, 9999 and 14999. The 4 would stand at 19999, beyond the cut, and must be absent.
    EXPECT_EQ(Run("cprint(\"%5000d%5000d%5000d%5000d\", 1, 2, 3, 4);"), "");
    ASSERT_EQ(LogText().size(), kConsolePrintMax);
    EXPECT_EQ(LogText().substr(4999, 1), "1");
    EXPECT_EQ(LogText().substr(9999, 1), "2");
    EXPECT_EQ(LogText().substr(14999, 1), "3");
    EXPECT_EQ(LogText().find('4'), std::string::npos);
}

TEST_F(ConsoleCommands, ReloadIdbKeepsLoadedReferencesAndSurvivesABadFile)
{
    // Enough columns for the mesh and texture address cells.
    std::vector<std::string> columns;
    for (int c = 0; c < 200; ++c)
        columns.push_back("c" + std::to_string(c));
    km::CItemDbWriter writer(columns);
    const km::ItemDbValue none = km::ItemDbValue::Int(0);
    // Both address cells are written as 0 in the file, so any address found there after a reload
    // must have been carried over from memory. Column 1 holds a plain number to recognise the rows
    // by.
    writer.addRow("first",
                  {{1, km::ItemDbValue::Int(10)}, {IDB_COL_MESH_OBJECT, none}, {IDB_COL_MESH_TEXTURE, none}});
    writer.addRow("second",
                  {{1, km::ItemDbValue::Int(20)}, {IDB_COL_MESH_OBJECT, none}, {IDB_COL_MESH_TEXTURE, none}});
    ASSERT_TRUE(writer.write((dir / "tkdb.idb").c_str()));
    ASSERT_TRUE(LoadItemDb());
    // Only the addresses of these two matter; they stand in for a loaded mesh and texture.
    int mesh = 0, texture = 0;
    // The lists go by row: the mesh belongs to row 0 and the texture to row 1, with null for the
    // other row.
    idb_restoreColumnRefs({&mesh, nullptr}, IDB_COL_MESH_OBJECT);
    idb_restoreColumnRefs({nullptr, &texture}, IDB_COL_MESH_TEXTURE);
    ASSERT_EQ(GetItemDbPointer(g_ItemDb, 0, IDB_COL_MESH_OBJECT), &mesh);

    EXPECT_EQ(Run("print(dbgreloadidb());"), "0 ");
    EXPECT_EQ(GetItemDbPointer(g_ItemDb, 0, IDB_COL_MESH_OBJECT), &mesh);
    EXPECT_EQ(GetItemDbPointer(g_ItemDb, 1, IDB_COL_MESH_TEXTURE), &texture);

    // A damaged file: the previous data base stays and the reason is in the log.
    dir.write("tkdb.idb", "garbage");
    // The answer is 0 here as well, as it was for the good file, so failure shows only in the log
    // and in the data that stayed.
    EXPECT_EQ(Run("print(dbgreloadidb());"), "0 ");
    EXPECT_EQ(g_ItemDb.getRowCount(), 2);
    EXPECT_EQ(g_ItemDb.getInt(1, 1), 20);
    EXPECT_EQ(GetItemDbPointer(g_ItemDb, 0, IDB_COL_MESH_OBJECT), &mesh);
    EXPECT_NE(LogText().find("[E] LoadItemDb"), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("the previous one stays"), std::string::npos) << LogText();
    ResetGameDataLoading();
}

TEST_F(ConsoleCommands, WindowAndConsoleControl)
{
    EXPECT_EQ(Run("print(wndActivate(1), wndActivate(0));"), "1 1 ");
    // Sent at once, not queued.
    ASSERT_EQ(Recorded().size(), 2u);
    // The first four bytes of a recorded message hold its id.
    EXPECT_EQ(static_cast<int32_t>(km::bytes::getU32(Recorded()[0].data())), GCC_SHOWWINDOW);
    EXPECT_EQ(static_cast<int32_t>(km::bytes::getU32(Recorded()[1].data())), GCC_HIDEWINDOW);

    CDbgConsoleView view(nullptr, nullptr);
    g_pConsoleView = &view;
    view.appendText("old text\n");
    bConsoleOpen = true;
    // The order counts: the text is cleared after the limit is set, and con_exit comes last to
    // lower the open flags.
    EXPECT_EQ(Run("print(con_setmaxlines(5), con_clear(), con_info(), con_exit());"), "1 1 1 1 ");
    EXPECT_EQ(view.area.lines.getCount(), 5);
    EXPECT_EQ(view.area.lines.getLine(0), nullptr);
    EXPECT_FALSE(bConsoleOpen || bDebuggerOpen);
    EXPECT_NE(LogText().find("Tarvok debug console, revision"), std::string::npos);
    EXPECT_NE(LogText().find(kConsoleRuleLine), std::string::npos);
}

TEST_F(ConsoleCommands, SystemRunsOnlyLinesTypedWithDeveloperMode)
{
    const std::string refusal = "system: only the developer console may run commands";
    const std::string marker = dir / "marker";
    // The marker file is the evidence: it exists only if a command really ran.
    const std::string touch = "system(\"touch " + marker + "\");";
    dir.write("scripts/sys.script", touch + "\n");
    // Developer mode is on for this first half, so the refusals below depend solely on where the
    // line came from.
    developerUnlockCount = kDeveloperUnlockThreshold;

    // The menu, a level script, an extra script and a console script file.
    EXPECT_NE(testsupport::RunGameSnippet(*g_menuScript, touch).find(refusal), std::string::npos);
    EXPECT_NE(Run(touch).find(refusal), std::string::npos);
    // The extra script is only started here and runs when stepped, so its refusal appears in the
    // log and not in this output.
    EXPECT_EQ(Run("print(game::execScript(\"sys.script\") > 0);"), "1 ");
    StepExtraScripts(10);
    EXPECT_NE(LogText().find(refusal), std::string::npos) << LogText();
    // The refusal of the extra script must be gone, or the next search would find that one.
    CapturedLog().clear();
    EXPECT_EQ(Run("print(con_execscript(\"sys\"));"), "0 ");
    EXPECT_NE(LogText().find(refusal), std::string::npos) << LogText();
    EXPECT_FALSE(std::filesystem::exists(marker));

    // Typed lines: refused without developer mode, run as a program (no shell) with it.
    CDbgConsoleView view(nullptr, nullptr);
    consoleThread = g_consoleScript->threadList.get(0);
    ASSERT_NE(consoleThread, nullptr);
    view.setThreadHolder(&consoleThread);
    // The same line is typed twice over with only this count changed, which separates the
    // developer mode check from the check on origin.
    developerUnlockCount = 0;
    Type(view, touch.c_str());
    EXPECT_FALSE(std::filesystem::exists(marker));
    std::string shown;
    // A refusal of a typed line is shown in the view itself. Unfilled lines are null and are
    // skipped.
    for (int32_t i = 0; i < view.area.lines.getCount(); ++i)
        if (const char* text = view.area.lines.getLine(i))
            shown += std::string(text) + "\n";
    EXPECT_NE(shown.find(refusal), std::string::npos) << shown;

    developerUnlockCount = kDeveloperUnlockThreshold;
    // The answer is the exit status of the program: 1 for false and 0 for true.
    EXPECT_EQ(Type(view, "print(system(\"false\"), system(\"true\"));"), "1 0 ");
    // A shell would split this name at the semicolon and create "a"; passed straight to the
    // program, it makes one file called "a;b".
    const std::string both = dir / "a;b";
    EXPECT_EQ(Type(view, ("print(system(\"touch " + both + "\"));").c_str()), "0 ");
    EXPECT_TRUE(std::filesystem::exists(both));
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    EXPECT_EQ(Type(view, "print(system(\"km-no-such-program-here\"));"), "-1 ");
    EXPECT_NE(LogText().find("[E] system: 'km-no-such-program-here' could not be started"),
              std::string::npos);
}

} // namespace
