// guielem from scripts: golden scripts (scripts/NAME.script against NAME.out, KM_UPDATE_GOLDEN=1
// rewrites them) run as level scripts with the test menu loaded, and every function without a GUI.
#include "MenuTestSupport.h"

#include "gamescript/GameScriptContexts.h"
#include "gamescript/GameScriptRunner.h"
#include "zaririvo_lib/ScriptServices.h"
#include "support/GoldenScripts.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

using guitest::MenuTest;

namespace {

namespace fs = std::filesystem;

// Built from a source-tree macro, so the golden files are found, and rewritten, whatever the
// working directory is.
fs::path scriptFolder()
{
    return fs::path(KM_TEST_SOURCE_DIR) / "scripts";
}

// What the script printed, then the game log, then the message of a failed run.
std::string RunScript(const std::string& path)
{
    std::string output;
    // The sink holds a reference to the local output, so it must be replaced before this function
    // returns; otherwise a later print would write to a dead string.
    SetScriptOutputSink([&output](const char* text) { output += text; });
    std::string error;
    const bool failed = RunGameScriptFile(path.c_str(), nullptr, error) != 0;
    SetScriptOutputSink({});
    std::string log;
    for (const std::string& line : guitest::GameLogLines())
        log += line;
    // Log lines are joined as they come. A newline is added only when the last one lacks it, so a
    // following [run] part starts on its own line.
    if (!log.empty())
        output += "[log] " + log + (log.back() == '\n' ? "" : "\n");
    if (failed)
        output += "[run] " + error + "\n";
    return output;
}

// The parameter is a script's name without its extension; the test adds .script and .out.
class GuiElemGolden : public MenuTest, public ::testing::WithParamInterface<std::string>
{
};

class GuiElemScript : public MenuTest
{
};

} // namespace

TEST_P(GuiElemGolden, PrintsTheExpectedOutput)
{
    std::unique_ptr<km::GuiManager> manager(LoadMenu());
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(manager->showPanel("screen.mainMenu"));
    // Drops what loading and showing the menu logged, so the golden text holds only the script's
    // own log lines.
    guitest::GameLogLines().clear();
    const std::string name = GetParam();
    const std::string output = RunScript((scriptFolder() / (name + ".script")).string());
    const fs::path golden = scriptFolder() / (name + ".out");
    // Only the variable's presence counts, so even KM_UPDATE_GOLDEN=0 rewrites the file. The test
    // then returns without comparing anything.
    if (std::getenv("KM_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << output;
        return;
    }
    EXPECT_EQ(output, testsupport::ReadFile(golden.string())) << name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, GuiElemGolden, ::testing::ValuesIn(testsupport::GoldenScriptNames(scriptFolder())),
                         testsupport::GoldenScriptName());

TEST_F(GuiElemScript, EveryFunctionWithoutAGuiEndsItsLineWithAnError)
{
    const char* calls[] = {
        "e.setElementAsString(0, \"x\");", "e.getElementAsString(0);",
        "e.setElementAsLong(12, 1);",      "e.getElementAsLong(12);",
        "e.setGfxElementAsLong(\"a\", 0, 1);", "e.getGfxElementAsLong(\"a\", 0);",
        "e.setGfxElementAsFloat(\"a\", 2, 1.5);", "e.getGfxElementAsFloat(\"a\", 2);",
        "e.addElement(\"x\");",            "e.removeElement(0);",
        "e.clear();",                      "e.getChildrenCount(0);",
        "e.getChildren(0);",               "guielem::get(\"screen\");",
        "guielem::enableTooltips(1);",     "guielem::showPanel(\"screen\");",
        "guielem::hidePanel(\"screen\");", "guielem::swapPanels(\"a\", \"b\");",
        "guielem::playSfx(1);",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        folder.write("call.script", std::string("guielem e;\nprint(\"before\\n\");\n") + call + "\nprint(\"after\\n\");\n");
        const std::string output = RunScript("call.script");
        // rfind with position 0 is a prefix test. As [run] must directly follow "before", it also
        // proves that "after" was not printed and nothing was logged.
        EXPECT_EQ(output.rfind("before\n[run] Script-Runtime-Error in line 3: ", 0), 0u) << output;
        EXPECT_NE(output.find(": no GUI is loaded"), std::string::npos) << output;
        DestroyGameScriptContexts();
    }
}

TEST_F(GuiElemScript, MembersWithoutAWidgetReadZeroAndRefuseWrites)
{
    folder.write("members.script",
                 "guielem e;\ne.posx = 5;\ne.font = \"normal\";\nprint(e.sizex, e.posx, \"'\", e.font, \"'\\n\");\n");
    // posx reads 0.000 although 5 was assigned, and font stays empty. With no [run] part expected,
    // the refused writes must not end the script.
    EXPECT_EQ(RunScript("members.script"), "0.000 0.000 ''\n");
}
