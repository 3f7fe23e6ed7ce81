// Every program with an exception thrown at its top: a tool says what in one line and exits 1,
// the game writes its crash report and exits; none ends in an abort without a word.
#include "support/CheckoutPaths.h"
#include "support/ChildRunner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using testsupport::ChildOptions;
using testsupport::ChildRunner;

// Each tool is started without arguments, with its own name in KM_INJECT_THROW. The name serves
// twice, as the value that asks for the exception and as part of the expected text.
TEST(TopLevelCatch, ToolsPrintOneLineAndExitOne)
{
    const struct
    {
        const char* name;
        const char* program;
    } tools[] = {
        {"kmpatcher", KMPATCHER_PROGRAM}, {"levelinfo", LEVELINFO_PROGRAM}, {"gsrun", GSRUN_PROGRAM},
        {"netpeer", NETPEER_PROGRAM},     {"scriptrun", SCRIPTRUN_PROGRAM}, {"guicheck", GUICHECK_PROGRAM},
        {"sndplay", SNDPLAY_PROGRAM},     {"aviplay", AVIPLAY_PROGRAM},
    };
    for (const auto& tool : tools) {
        ChildOptions options;
        options.env["KM_INJECT_THROW"] = tool.name;
        ChildRunner child(tool.program, {}, options);
        EXPECT_EQ(child.waitForExit(), 1) << tool.name << ": " << child.output();
        // Compares the whole output, so one extra line fails too. For kmpatcher it must be exactly
        // "[E] kmpatcher: injected exception at kmpatcher" and a line break.
        EXPECT_EQ(child.output(), std::string("[E] ") + tool.name + ": injected exception at " + tool.name + "\n");
    }
}

TEST(TopLevelCatch, GameWritesItsCrashReportAndExits)
{
    testsupport::TempDir dir;
    const std::string install = dir.mkdir("install");
    // The game runs from a copy because it leaves crash.txt in its install folder, where the test
    // reads it.
    std::filesystem::copy_file(TARVOK_PROGRAM, install + "/Tarvok");
    ChildOptions options;
    options.env["KM_INJECT_THROW"] = "Tarvok";
    options.env["KM_REGISTRY_FILE"] = dir / "registry.ini";
    ChildRunner game(install + "/Tarvok", {"-nosound"}, options);
    EXPECT_EQ(game.waitForExit(), 1) << game.output();
    EXPECT_NE(game.output().find("The program stopped after an unhandled exception; the report is in crash.txt:"),
              std::string::npos)
        << game.output();
    const std::string report = testsupport::ReadFile(install + "/crash.txt");
    // The leading line break requires the entry to stand at the start of a line.
    EXPECT_NE(report.find("\ncmdLine: "), std::string::npos) << report;
    EXPECT_NE(report.find("-nosound"), std::string::npos) << report;
    // The fragment spans the empty line between the code and the message, so it checks their order
    // and layout as well as the words.
    EXPECT_NE(report.find("code: unhandled C++ exception\n\ninjected exception at Tarvok\n"), std::string::npos)
        << report;
}
