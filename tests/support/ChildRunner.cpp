// Child processes of the end-to-end tests: fork and exec without a shell, output through a pipe.
#include "support/ChildRunner.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(int ms)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

} // namespace

// After a failed pipe or fork m_pid stays at or becomes -1 and m_out stays -1, so waitForExit
// returns -1 at once.
ChildRunner::ChildRunner(const std::string& program, std::vector<std::string> args, const ChildOptions& options)
    : m_start(Clock::now())
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        if (options.captureStderr)
            dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        // Removals come first, so a name in both lists ends up set.
        for (const std::string& name : options.unsetEnv)
            unsetenv(name.c_str());
        for (const auto& [name, value] : options.env)
            setenv(name.c_str(), value.c_str(), 1);
        std::string path = program;
        std::vector<char*> argv{path.data()};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process, and waitForExit then reports 127.
        _exit(127);
    }
    // The parent must drop its write end, or read would never see the end of the output.
    close(fds[1]);
    if (m_pid > 0)
        m_out = fds[0];
    else
        close(fds[0]);
}

ChildRunner::~ChildRunner()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        close(m_out);
}

// Searches all output kept so far and leaves m_scanned alone, so waitForLine can still find the
// same text later.
bool ChildRunner::waitForOutput(const std::string& text, int timeoutMs)
{
    const Clock::time_point until = After(timeoutMs);
    while (m_output.find(text) == std::string::npos) {
        if (Clock::now() > until || readSome(50) == Read::End)
            return m_output.find(text) != std::string::npos;
    }
    return true;
}

bool ChildRunner::waitForLine(const std::string& text, std::string* line, int timeoutMs)
{
    const Clock::time_point until = After(timeoutMs);
    for (;;) {
        // Each complete line is passed for good, matching or not. With "a\nb\nc", a search for "b"
        // skips "a" and leaves m_scanned at 4; "c" counts only once its line end arrives.
        for (size_t end; (end = m_output.find('\n', m_scanned)) != std::string::npos;) {
            const std::string found = m_output.substr(m_scanned, end - m_scanned);
            m_scanned = end + 1;
            if (found.find(text) != std::string::npos) {
                if (line)
                    *line = found;
                return true;
            }
        }
        if (Clock::now() > until || readSome(50) == Read::End)
            return false;
    }
}

int ChildRunner::waitForExit(int timeoutMs)
{
    const Clock::time_point until = After(timeoutMs);
    // Reading while waiting keeps the pipe from filling up, which would block the child in its
    // write.
    while (m_pid > 0) {
        // A child that closed its output may still run: wait without spinning.
        if (readSome(20) == Read::End)
            poll(nullptr, 0, 20);
        if (reap(false))
            break;
        if (Clock::now() > until) {
            kill(m_pid, SIGKILL);
            reap(true);
            return -1;
        }
    }
    // What the child wrote before its end is in the pipe already.
    while (readSome(0) == Read::Data) {
    }
    return m_status;
}

int ChildRunner::stop(int number, int timeoutMs)
{
    signal(number);
    return waitForExit(timeoutMs);
}

void ChildRunner::signal(int number)
{
    if (m_pid > 0)
        kill(m_pid, number);
}

// May reap the child; the status is kept, so a later waitForExit skips its loop, drains the pipe
// and returns it.
bool ChildRunner::running()
{
    return m_pid > 0 && !reap(false);
}

long long ChildRunner::msSinceStart() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count();
}

ChildRunner::Read ChildRunner::readSome(int waitMs)
{
    if (m_out < 0)
        return Read::End;
    pollfd p{m_out, POLLIN, 0};
    // A closed pipe also wakes poll; read then gives 0, which becomes End below.
    if (poll(&p, 1, waitMs) <= 0)
        return Read::Idle;
    char chunk[4096];
    const ssize_t n = read(m_out, chunk, sizeof chunk);
    if (n <= 0) {
        close(m_out);
        m_out = -1;
        return Read::End;
    }
    m_output.append(chunk, static_cast<size_t>(n));
    return Read::Data;
}

// Call only while m_pid is positive: waitpid with -1 would take any child of the test process.
bool ChildRunner::reap(bool block)
{
    int status = 0;
    if (waitpid(m_pid, &status, block ? 0 : WNOHANG) != m_pid)
        return false;
    m_pid = -1;
    // An exit with 3 gives status 3 and signal 0; an end by SIGTERM gives -1 and 15.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
}

} // namespace testsupport
