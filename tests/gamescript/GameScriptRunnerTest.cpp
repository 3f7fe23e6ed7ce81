// Running a level script file in frames (as gsrun does): a frame is script time, so the threads take
// turns in the same order however slowly the machine runs them.
#include "gamescript/GameScriptContexts.h"
#include "gamescript/GameScriptRunner.h"
#include "kmgen_lib/HighResTimer.h"
#include "platform/Clock.h"
#include "support/TempDir.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

// The main thread starts a worker, prints three lines and waits a frame; the worker prints two.
constexpr const char kTwoThreads[] = R"(function worker(int n)
{
    print("worker ", n, " a\n");
    print("worker ", n, " b\n");
}

function main()
{
    thread::create(@worker(1), "one");
    print("main a\n");
    print("main b\n");
    print("main c\n");
    thread::sleep(16);
    print("main after\n");
}
)";

// The clock moves a millisecond at every look, as on a loaded machine: a slice with a real-time
// deadline (a share of two milliseconds) would end after a line or two.
class CrawlingClock
{
public:
    CrawlingClock()
    {
        platform::SetClockOverride([this] { return m_now += 1000; });
        km::InitHighResTimer();
    }
    ~CrawlingClock()
    {
        platform::SetClockOverride({});
        km::InitHighResTimer();
    }
    CrawlingClock(const CrawlingClock&) = delete;
    CrawlingClock& operator=(const CrawlingClock&) = delete;

private:
    uint64_t m_now = 1000000;
};

} // namespace

TEST(GameScriptRunner, AFrameRunsEachThreadUntilItWaitsHoweverSlowTheClock)
{
    testsupport::TempDir dir;
    const std::string path = dir / "threads.script";
    std::ofstream(path, std::ios::binary) << kTwoThreads;
    std::string output;
    SetScriptOutputSink([&output](const char* text) { output += text; });
    int frames = 0;
    std::string error;
    int status = -1;
    {
        CrawlingClock clock;
        // A run that makes no headway would never end: after 50 frames the step pauses the level.
        status = RunGameScriptFile(path.c_str(), nullptr, error, [&frames] {
            if (++frames > 50)
                g_gameScript->setPaused(true, false);
        }, 16, "main");
    }
    SetScriptOutputSink({});
    DestroyGameScriptContexts();
    EXPECT_EQ(status, 0) << error;
    EXPECT_EQ(output, "main a\nmain b\nmain c\nworker 1  a\nworker 1  b\nmain after\n");
}
