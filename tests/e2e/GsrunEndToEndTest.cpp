// gsrun end to end: a script file run as a level script, its output and exit status.
#include "support/TempDir.h"

#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

struct GsrunResult
{
    int status = -1;
    std::string output;
};

GsrunResult runGsrun(const testsupport::TempDir& dir, const std::string& script)
{
    const std::string file = dir / "test.script";
    std::ofstream(file, std::ios::binary) << script;
    GsrunResult result;
    const std::string output = dir / "output.txt";
    result.status = platform::RunToCompletion({GSRUN_PROGRAM, file}, "/dev/null", output);
    result.output = testsupport::ReadFile(output);
    return result;
}

} // namespace

TEST(GsrunEndToEnd, RunsScriptsAndFailsOnErrors)
{
    testsupport::TempDir dir;
    GsrunResult ok = runGsrun(dir, "int i;\nfor (i = 0, i < 3, i++) { print(i); }\n");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.output, "0 1 2 ");

    GsrunResult notBuilt = runGsrun(dir, "print(\"start\\n\");\ngame::startMap(\"a\",\"b\");\n");
    EXPECT_EQ(notBuilt.status, 1);
    EXPECT_NE(notBuilt.output.find("start\n"), std::string::npos) << notBuilt.output;
    EXPECT_NE(notBuilt.output.find("game::startMap: not built yet (game flow functions)"), std::string::npos)
        << notBuilt.output;

    GsrunResult broken = runGsrun(dir, "game::getTick(;\n");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.output.find("test.script"), std::string::npos) << broken.output;
}
