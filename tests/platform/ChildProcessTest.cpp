// Running a program to its end: exit status, redirected output, programs that cannot start.
#include "platform/ChildProcess.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST(ChildProcess, ExitStatusAndOutputOfTheChild)
{
    testsupport::TempDir dir;
    const std::string input = dir.write("in.txt", "from the file\n");
    const std::string output = dir / "out.txt";
    EXPECT_EQ(platform::RunToCompletion({"/bin/cat"}, input, output), 0);
    EXPECT_EQ(testsupport::ReadFile(output), "from the file\n");
    EXPECT_EQ(platform::RunToCompletion({"/bin/false"}, input, output), 1);
    EXPECT_EQ(platform::RunToCompletion({dir / "no such program"}, input, output), -1);
    EXPECT_EQ(platform::RunToCompletion({}, input, output), -1);
}
