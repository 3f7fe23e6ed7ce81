// The logs: modes, the 4999 flush, through-writes, the banner and bounded formatting.
#include "services/Log.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the logs by writing real files in a temporary directory and reading them back as bytes. A
// test picks a mode in g_sLogMode or g_sNetLogMode, calls log_open, prints, and compares the file,
// or g_console for text that went to the console writer. The log is shared by the whole process,
// so the fixture closes it and gives it this test's file names before each test, and takes the
// writer away and closes it afterwards.
std::vector<std::string> g_console;

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        log_close();
        log_setFileNames((dir / "TKLog.txt").c_str(), (dir / "TKNetLog.txt").c_str());
        g_console.clear();
    }
    void TearDown() override
    {
        log_setConsoleWriter(nullptr);
        log_close();
    }
    std::string gameFile() const { return testsupport::ReadFile(dir / "TKLog.txt"); }
    std::string netFile() const { return testsupport::ReadFile(dir / "TKNetLog.txt"); }
    testsupport::TempDir dir;
};

// Whole lines are written as they come, so a killed game leaves its log; a line still being put
// together waits in the buffer until its end, a flush, or 4999 bytes.
TEST_F(LogTest, FileModeWritesWholeLinesAndFlushesAPartialLineBeforeReaching4999)
{
    g_sLogMode = LOG_MODE_FILE;
    log_open();
    log_printf("first ");
    EXPECT_EQ(gameFile(), "");
    log_printf("line\n");
    EXPECT_EQ(gameFile(), "first line\n");
    const std::string part(999, 'a');
    for (int i = 0; i < 4; ++i)
        log_printf("%s", part.c_str()); // 3996 bytes of one line buffered
    log_printf("%s", std::string(1002, 'b').c_str()); // 4998: still fits
    EXPECT_EQ(gameFile(), "first line\n");
    log_printf("c"); // would reach 4999: the earlier text goes first
    // "first line\n" is 11 bytes. The 4998 buffered bytes are now in the file while the c still
    // waits, so only the flush below brings the total to 11 + 4999.
    EXPECT_EQ(gameFile().size(), 11u + 4998u);
    log_flush();
    EXPECT_EQ(gameFile().size(), 11u + 4999u);
    EXPECT_EQ(gameFile().back(), 'c');
}

TEST_F(LogTest, ThroughModeWritesEveryMessageAtOnce)
{
    g_sLogMode = LOG_MODE_FILE_THROUGH;
    log_open();
    log_printf("[i] one %d\n", 1);
    EXPECT_EQ(gameFile(), "[i] one 1\n");
    log_printf("[i] two\n");
    EXPECT_EQ(gameFile(), "[i] one 1\n[i] two\n");
}

TEST_F(LogTest, ConsoleModeGoesToTheViewOrNowhere)
{
    // No mode is set here: the test relies on console mode being in force after SetUp.
    log_open();
    log_printf("lost\n"); // mode 1 without a view: dropped without error
    log_setConsoleWriter([](const char* text) { g_console.emplace_back(text); });
    log_printf("seen %s\n", "here");
    log_flush();
    EXPECT_EQ(g_console, (std::vector<std::string>{"seen here\n"}));
    EXPECT_EQ(gameFile(), "");
}

TEST_F(LogTest, EveryRunAppendsAndTheNetLogStartsWithTheBanner)
{
    const std::string banner = "\n\n\n************************************************\n*** Start:\n"
                               "************************************************\n\n";
    // Both passes open and close the same file. The second banner standing after "run 0" shows
    // that opening appends and does not truncate.
    for (int run = 0; run < 2; ++run) {
        g_sNetLogMode = LOG_MODE_FILE;
        log_setFileNames((dir / "TKLog.txt").c_str(), (dir / "TKNetLog.txt").c_str());
        log_open();
        log_netPrintf("run %d\n", run);
        log_netFlush();
        log_close();
    }
    EXPECT_EQ(netFile(), banner + "run 0\n" + banner + "run 1\n");
}

TEST_F(LogTest, LongMessagesAreCutAndModeZeroWritesNothing)
{
    g_sLogMode = LOG_MODE_FILE;
    log_open();
    log_printf("%s", std::string(5000, 'x').c_str());
    log_flush();
    EXPECT_EQ(gameFile().size(), static_cast<size_t>(kLogMessageSize - 1));
    // The mode changes while the log stays open. The unchanged size after the last flush shows
    // that text printed in this mode was not even kept in the buffer.
    g_sLogMode = LOG_MODE_OFF;
    log_printf("nothing\n");
    g_sLogMode = LOG_MODE_FILE;
    log_flush();
    EXPECT_EQ(gameFile().size(), static_cast<size_t>(kLogMessageSize - 1));
}

TEST_F(LogTest, LinesFromSeveralThreadsStayWhole)
{
    g_sLogMode = LOG_MODE_FILE;
    log_open();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                log_printf("thread %d line %03d end\n", t, i);
        });
    for (auto& th : threads)
        th.join();
    log_flush();
    const std::string text = gameFile();
    size_t lines = 0, pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        ASSERT_NE(nl, std::string::npos);
        const std::string line = text.substr(pos, nl - pos);
        EXPECT_EQ(line.size(), 21u) << line;
        EXPECT_EQ(line.rfind(" end"), 17u) << line;
        ++lines;
        pos = nl + 1;
    }
    EXPECT_EQ(lines, 800u);
}

} // namespace
