// A program run as a child process for end-to-end tests: its arguments and environment changes,
// its output read through a pipe while the test waits for texts, lines or its end.
#pragma once
#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct ChildOptions
{
    // Set in the child's environment, and removed from it.
    std::map<std::string, std::string> env;
    std::vector<std::string> unsetEnv;
    // Standard error joins standard output in the pipe; false leaves it the test's own.
    bool captureStderr = true;
};

// Standard input is /dev/null, so no child waits for a key. The destructor kills a child that is
// still running.
class ChildRunner
{
public:
    ChildRunner(const std::string& program, std::vector<std::string> args, const ChildOptions& options = {});
    ~ChildRunner();
    ChildRunner(const ChildRunner&) = delete;
    ChildRunner& operator=(const ChildRunner&) = delete;

    // The text anywhere in the output so far or still to come; false when the output ends or the
    // time runs out first.
    bool waitForOutput(const std::string& text, int timeoutMs = 30000);
    // The next line that holds the text, searched from behind the line the last call found; the
    // line (without its end) goes to line when given. False at the output's end or after the time.
    bool waitForLine(const std::string& text, std::string* line = nullptr, int timeoutMs = 30000);
    // The exit status, reading the output up to the end; -1 when a signal ended the child (its
    // number then in signalled()) or after the time, when the child is killed.
    int waitForExit(int timeoutMs = 60000);
    // Sends the signal, then waits for the end as waitForExit does.
    int stop(int number, int timeoutMs = 30000);
    void signal(int number);
    bool running();

    const std::string& output() const { return m_output; }
    int signalled() const { return m_signal; }
    long long msSinceStart() const;

private:
    enum class Read { Data, Idle, End };
    Read readSome(int waitMs);
    // Takes the status of an ended child; false while it runs.
    bool reap(bool block);

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_output;
    size_t m_scanned = 0;
    int m_status = -1;
    int m_signal = 0;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace testsupport
