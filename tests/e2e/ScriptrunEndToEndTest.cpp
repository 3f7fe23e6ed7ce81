// scriptrun end to end: plain scripts run to their end, the run time line, failures.
#include "support/CheckoutPaths.h"
#include "support/TempDir.h"

#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The status stays -1 until a program has run, so an unfilled result matches none of the expected
// statuses.
struct RunResult
{
    int status = -1;
    std::string output;
};

// Writes the script, runs it and returns status and output. The file names are fixed, so several
// runs can share one folder, each replacing the previous script; options go before the script's
// path.
RunResult runScript(const testsupport::TempDir& dir, const std::string& script, std::vector<std::string> options = {})
{
    const std::string file = dir / "test.script";
    std::ofstream(file, std::ios::binary) << script;
    std::vector<std::string> command{SCRIPTRUN_PROGRAM};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(file);
    RunResult result;
    const std::string output = dir / "output.txt";
    result.status = platform::RunToCompletion(command, "/dev/null", output);
    result.output = testsupport::ReadFile(output);
    return result;
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// Far more lines than one time slice holds: the run still ends with the script.
TEST(ScriptrunEndToEnd, RunsFromMainToTheEnd)
{
    testsupport::TempDir dir;
    // The sum can be checked by hand: 200000 is 28571 full rounds of 0 to 6, worth 21 each, plus
    // the remainders 0, 1 and 2, so 599991 + 3 = 599994. It also shows that acc is passed by
    // reference.
    const char* script = "function add(int a, int &acc)\n{\n    acc = acc + a % 7;\n}\n"
                         "function main()\n{\n    int i;\n    int acc;\n"
                         "    for (i = 0, i < 200000, i++)\n    {\n        add(i, acc);\n    }\n"
                         "    print(\"acc\", acc, \"\\n\");\n}\n";
    RunResult plain = runScript(dir, script);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.output, "acc599994 \n") << plain.output;

    RunResult timed = runScript(dir, script, {"--time"});
    EXPECT_EQ(timed.status, 0);
    EXPECT_TRUE(contains(timed.output, "run_seconds=")) << timed.output;

    // With no main the top-level statements run. print puts a space after each number, hence the
    // one at the end.
    RunResult top = runScript(dir, "int i;\nfor (i = 0, i < 3, i++) { print(i); }\n");
    EXPECT_EQ(top.status, 0);
    EXPECT_EQ(top.output, "0 1 2 ");
}

TEST(ScriptrunEndToEnd, FailuresEndWithStatusOne)
{
    testsupport::TempDir dir;
    RunResult broken = runScript(dir, "int i;\ni = (1 + ;\n");
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(contains(broken.output, "test.script")) << broken.output;

    // j is never assigned and counts as 0, so the script compiles and fails at the division. The
    // text printed before it must survive, and nothing after it may run.
    RunResult faulty = runScript(dir, "int i;\nint j;\nprint(\"before\\n\");\ni = 1 / j;\nprint(\"after\\n\");\n");
    EXPECT_EQ(faulty.status, 1);
    EXPECT_TRUE(contains(faulty.output, "before\n")) << faulty.output;
    EXPECT_FALSE(contains(faulty.output, "after")) << faulty.output;
    EXPECT_TRUE(contains(faulty.output, "Script-Runtime-Error")) << faulty.output;

    RunResult noEntry = runScript(dir, "int i;\ni = 1;\n", {"--entry", "nowhere"});
    EXPECT_EQ(noEntry.status, 1);
    EXPECT_TRUE(contains(noEntry.output, "nowhere")) << noEntry.output;

    // runScript would create the file, so this command is put together by hand.
    const std::vector<std::string> missing{SCRIPTRUN_PROGRAM, dir / "missing.script"};
    EXPECT_EQ(platform::RunToCompletion(missing, "/dev/null", dir / "missing.txt"), 1);
}
