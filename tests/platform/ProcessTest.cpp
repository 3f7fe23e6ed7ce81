// Command-line splitting, child processes without a shell, process queries and threads.
#include "platform/Process.h"

#include "platform/FileReplace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <unistd.h>

using testsupport::ReadFile;

using Args = std::vector<std::string>;

// Exercises the process helpers against the running system: small Unix programs as children, this
// process's own id and processor mask, and a live detached thread. Children whose output or status
// is checked are started with the wait flag set, so the results are ready when SpawnProcess
// returns. Only the splitting test works purely on strings.
TEST(Process, SplitCommandLineFollowsWindowsQuoting)
{
    struct Case
    {
        const char* line;
        Args args;
    } cases[] = {
        {"  prog  a\tb ", {"prog", "a", "b"}},
        {"prog \"two words\" x", {"prog", "two words", "x"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"\"", {"prog", ""}},
        {"prog C:\\dir\\file", {"prog", "C:\\dir\\file"}},
        {"prog a\\\\\"b c\"", {"prog", "a\\b c"}}, // 2n backslashes: n, quote groups
        {"prog a\\\"b", {"prog", "a\"b"}},         // 2n+1: n and a literal quote
        {"prog \"unterminated", {"prog", "unterminated"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(Process, SpawnRunsTheProgramWithoutAShell)
{
    testsupport::TempDir dir;
    // After its script, sh -c takes the next operands as $0 and $1, so the text to print arrives
    // as $0 and this path as $1.
    const std::string target = (dir / "out.txt");
    // The ';' and '$' reach the program as plain text: no shell interprets them.
    const int pid =
        platform::SpawnProcess({"sh", "-c", "printf '%s' \"$0\" > \"$1\"", "a;$HOME", target}, true);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(ReadFile(dir / "out.txt"), "a;$HOME");
    EXPECT_FALSE(platform::IsProcessAlive(pid)) << "waited for and reaped";

    // Zero is the failure result, both for a program that cannot be found and for an empty
    // argument list.
    EXPECT_EQ(platform::SpawnProcess({"km-no-such-program-here"}, true), 0);
    EXPECT_EQ(platform::SpawnProcess({}, false), 0);
}

TEST(Process, SpawnAndWaitGivesTheExitStatus)
{
    struct Case
    {
        std::vector<std::string> argv;
        int status;
    };
    // A child ended by a signal reports 128 plus the signal number; SIGTERM is 15, so the last row
    // expects 143.
    const Case cases[] = {
        {{"true"}, 0},
        {{"false"}, 1},
        {{"sh", "-c", "exit 7"}, 7},
        {{"sh", "-c", "kill -TERM $$"}, 128 + 15},
    };
    for (const Case& c : cases) {
        // No row expects -99, so a status that was never written shows up as a mismatch.
        int status = -99;
        EXPECT_GT(platform::SpawnProcess(c.argv, true, &status), 0) << c.argv.back();
        EXPECT_EQ(status, c.status) << c.argv.back();
    }
    int untouched = -99;
    EXPECT_EQ(platform::SpawnProcess({"km-no-such-program-here"}, true, &untouched), 0);
    EXPECT_EQ(untouched, -99);
}

TEST(Process, QueriesOfThisProcess)
{
    EXPECT_TRUE(platform::IsProcessAlive(getpid()));
    EXPECT_GT(platform::ProcessResidentBytes(getpid()), 0u);
    EXPECT_EQ(platform::ProcessResidentBytes(-1), 0u);
    // For kill(), id 0 means the caller's own process group, so a plain probe would succeed; here
    // it must count as not alive, which also fits SpawnProcess returning 0 on failure.
    EXPECT_FALSE(platform::IsProcessAlive(0));
}

// A run pinned to some processors (taskset) starts that many workers, not one per processor.
TEST(Process, UsableProcessorsFollowTheAffinityMask)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    const unsigned all = platform::UsableProcessors();
    EXPECT_EQ(all, static_cast<unsigned>(CPU_COUNT(&before)));
    // Processor 0 may lie outside the mask this run was given, so the test pins itself to the
    // first one that is allowed.
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(platform::UsableProcessors(), 1u);
    // Without this, later tests and the threads they start would stay on one processor. The check
    // after it also shows that the count follows the mask on each call.
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(platform::UsableProcessors(), all);
}

TEST(Process, DetachedThreadRunsAndGetsAnId)
{
    std::atomic<bool> ran{false};
    const uint32_t id = platform::StartDetachedThread([&] { ran = true; });
    EXPECT_NE(id, 0u);
    // The thread writes to a local variable, so the test must not return before the write has
    // happened.
    while (!ran) // the thread signals completion; no timed wait
        std::this_thread::yield();
    EXPECT_EQ(platform::StartDetachedThread({}), 0u);
}
