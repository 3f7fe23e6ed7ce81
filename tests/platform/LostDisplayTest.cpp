// A window whose X server goes away: the program must end on its own, soon, with a failure status
// and a line saying why, rather than spin on the dead connection. The test starts its own X
// server, runs this test program again as the window's owner, and kills the server under it.
#include "platform/EventSource.h"
#include "platform/Window.h"
#include "TestSourceDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

constexpr const char* kOwnerVariable = "KM_LOST_DISPLAY_OWNER";

std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// A child whose standard output and error come back through one pipe.
struct Child
{
    pid_t pid = -1;
    int out = -1;
    std::string output;
    int status = -1;

    bool start(const std::vector<std::string>& args, const std::vector<std::string>& env)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out = fds[0];
        return rc == 0;
    }
    // Reads until the text shows, the output ends or the time runs out.
    bool waitFor(const std::string& text, int timeoutMs)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (output.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0 || !readSome(static_cast<int>(left)))
                return output.find(text) != std::string::npos;
        }
        return true;
    }
    bool readSome(int waitMs)
    {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        output.append(buffer, static_cast<size_t>(n));
        return true;
    }
    // The child's end within the time; false (and the child killed) when it is still running.
    bool waitForEnd(int timeoutMs)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < until) {
            readSome(50);
            if (waitpid(pid, &status, WNOHANG) == pid) {
                while (readSome(0)) {
                }
                pid = -1;
                return true;
            }
        }
        return false;
    }
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (out >= 0)
            close(out);
    }
};

std::vector<std::string> EnvironmentFor(const std::string& display)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // The owner runs its one case whole: no shard of the run that started this test.
        if (name != "DISPLAY" && name != "KM_HEADLESS" && name != "SDL_VIDEODRIVER" &&
            name != "WAYLAND_DISPLAY" && name != "LSAN_OPTIONS" && name != "GTEST_TOTAL_SHARDS" &&
            name != "GTEST_SHARD_INDEX")
            env.push_back(entry);
    }
    // The leak check stays on; only the system libraries a real display loads are excused.
    env.push_back(std::string("LSAN_OPTIONS=suppressions=") + KM_TEST_SOURCE_DIR + "/../lsan-system.supp");
    env.push_back("DISPLAY=" + display);
    env.push_back(std::string(kOwnerVariable) + "=1");
    return env;
}

// The window's owner, run by the test below in a process of its own.
TEST(LostDisplay, DISABLED_WindowOwner)
{
    if (!std::getenv(kOwnerVariable))
        GTEST_SKIP() << "run by LostDisplay.TheProgramEndsWithALineWhenTheXServerGoesAway";
    ASSERT_TRUE(VideoAvailable());
    RegisterWindowClass(DefaultWindowMessage, nullptr, "kmGameClass");
    WindowHandle window = CreateAppWindow("Tarvok", "kmGameClass", 0, 0, 320, 240, WindowVisible, 0);
    ASSERT_NE(window, nullptr);
    std::printf("window shown\n");
    std::fflush(stdout);
    // Pumps as the game's loop does; the lost connection ends the process from inside. The time
    // limit only keeps a failing run from staying behind.
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
        PumpWindowEvents();
        ClearWindowMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    DestroyAppWindow(window);
}

TEST(LostDisplay, TheProgramEndsWithALineWhenTheXServerGoesAway)
{
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed";
    // The server names its free display on the descriptor it is given.
    Child server;
    ASSERT_TRUE(server.start({xvfb, "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"},
                             EnvironmentFor("")));
    // Xvfb may print warnings first; the display's number is the line made of digits.
    std::string display;
    for (int i = 0; i < 300 && display.empty(); ++i) {
        server.readSome(100);
        size_t lineStart = 0;
        for (size_t end; (end = server.output.find('\n', lineStart)) != std::string::npos;
             lineStart = end + 1) {
            const std::string line = server.output.substr(lineStart, end - lineStart);
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                display = ":" + line;
        }
    }
    if (display.empty())
        GTEST_SKIP() << "Xvfb did not start: " << server.output;

    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    Child owner;
    ASSERT_TRUE(owner.start(
        {self, "--gtest_filter=LostDisplay.DISABLED_WindowOwner", "--gtest_also_run_disabled_tests"},
        EnvironmentFor(display)));
    ASSERT_TRUE(owner.waitFor("window shown", 30000)) << owner.output;

    kill(server.pid, SIGKILL);
    ASSERT_TRUE(server.waitForEnd(10000));
    // A loaded machine gets some seconds; the fault this guards against never ends at all.
    ASSERT_TRUE(owner.waitForEnd(10000)) << "still running after the X server ended:\n" << owner.output;
    ASSERT_TRUE(WIFEXITED(owner.status)) << owner.output;
    EXPECT_NE(WEXITSTATUS(owner.status), 0) << owner.output;
    EXPECT_NE(owner.output.find("[E] the connection to the X display was lost"), std::string::npos)
        << owner.output;
    EXPECT_EQ(owner.output.find("LeakSanitizer"), std::string::npos) << owner.output;
}

} // namespace
