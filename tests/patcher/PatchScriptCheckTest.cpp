// The builder's script check compiles with the patch script functions and reports the errors.
#include "patcher/PatchInstaller.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

// The script is only compiled here, so the registry key and the target folder it names need not
// exist.
TEST(PatchScriptCheck, CompilesAgainstThePatchFunctionsAndReportsErrors)
{
    testsupport::TempDir dir;
    // KMP::NEXTFILE is written in capitals on purpose: function names must be found regardless of
    // case.
    const std::string good = dir.write(
        "good.script", "function main()\n{\n    string dir;\n"
                       "    dir = getRegKeyHKLM(\"software\\\\kalmund\\\\Tarvok\", \"Path\");\n"
                       "    kmp::setDir(dir);\n"
                       "    while (KMP::NEXTFILE())\n    {\n        kmp::processFile();\n    }\n"
                       "    if (kmp::errorCount() == 0)\n    {\n        dialog::success();\n    }\n}\n");
    std::string error;
    EXPECT_TRUE(CheckPatchScriptFile(good.c_str(), error)) << error;

    // The msgBox call is on the third line of the script, which is where the "(3)" expected in the
    // message comes from.
    const std::string bad = dir.write("bad.script", "function main()\n{\n    msgBox(\"a\", \"b\");\n}\n");
    EXPECT_FALSE(CheckPatchScriptFile(bad.c_str(), error));
    EXPECT_NE(error.find("1 parameters expected..."), std::string::npos) << error;
    EXPECT_NE(error.find("(3)"), std::string::npos) << error;

    // A file that can't be read must fail with its name in the message, not pass as an empty
    // script.
    EXPECT_FALSE(CheckPatchScriptFile((dir / "missing.script").c_str(), error));
    EXPECT_NE(error.find("missing.script"), std::string::npos) << error;
}
