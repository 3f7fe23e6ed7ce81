// Process spawning with posix_spawn, /proc queries, detached threads and the cycle counter.
#include "platform/Process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

// Starts child processes and detached threads, and asks the kernel about processes, processors and
// clocks. SpawnProcess hands an argument list to posix_spawnp and leaves the reaping to
// WaitForChild, which runs in the caller's thread or in a detached one. Otherwise the calls stand
// alone; the state kept between them is the atomic id counter of StartDetachedThread.
extern char** environ;

namespace platform {

std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> args;
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                size_t n = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++n;
                    ++i;
                }
                // Three backslashes and a quote give one backslash and a literal quote. Two give
                // one backslash and leave the quote for the next round, which toggles grouping.
                if (i < line.size() && line[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (line[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                arg += line[i++];
            }
        }
        // A pair of quotes with nothing between them arrives here as an empty argument; a quote
        // left open groups up to the end of the line.
        args.push_back(std::move(arg));
    }
    return args;
}

namespace {
int WaitForChild(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}
} // namespace

int SpawnProcess(const std::vector<std::string>& argv, bool wait, int* exitStatus)
{
    if (argv.empty() || argv[0].empty())
        return 0;
    std::vector<char*> args;
    // The pointers refer to the caller's strings, so argv must stay unchanged until posix_spawnp
    // returns.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return 0;
    if (wait) {
        const int status = WaitForChild(pid);
        // A child that exits with 3 stores 3; one ended by SIGKILL (9) stores 128 + 9 = 137.
        if (exitStatus)
            *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    } else {
        try {
            // The pid is captured by value because this function returns long before the thread
            // may be done.
            std::thread([pid] { WaitForChild(pid); }).detach();
        } catch (const std::system_error&) {
            // The child runs anyway; it stays a zombie until this process ends.
        }
    }
    return static_cast<int>(pid);
}

bool IsProcessAlive(int pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 checks the target without sending anything; EPERM means the process exists but
    // belongs to someone else.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

uint64_t ProcessResidentBytes(int pid)
{
    if (pid <= 0)
        return 0;
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    // statm counts pages: 2500 resident pages of 4096 bytes are 10240000 bytes.
    return resident * static_cast<uint64_t>(page > 0 ? page : 4096);
}

uint32_t StartDetachedThread(std::function<void()> routine)
{
    static std::atomic<uint32_t> nextId{1};
    if (!routine)
        return 0;
    uint32_t id = nextId.fetch_add(1);
    // The counter wraps after 2^32 ids, and 0 is reserved for failure, so that turn takes the next
    // number.
    if (id == 0)
        id = nextId.fetch_add(1);
    try {
        // An exception that leaves the routine ends the whole process; the catch below covers just
        // the start of the thread.
        std::thread(std::move(routine)).detach();
    } catch (const std::system_error&) {
        return 0;
    }
    return id;
}

unsigned UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    // hardware_concurrency may return 0 when it does not know, hence the lower bound of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

uint64_t ReadCycleCounter()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
#endif
}

double ReportedCpuMHz()
{
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("cpu MHz", 0) != 0)
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        double mhz = 0;
        if (std::sscanf(line.c_str() + colon + 1, "%lf", &mhz) == 1 && mhz > 0)
            return mhz;
    }
    return 0;
}

} // namespace platform
