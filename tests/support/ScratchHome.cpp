// Every end-to-end test program, and every program it starts, runs with a home, configuration
// folder and registry file of its own, made when the test program starts and removed when it ends:
// no run touches the user's settings, whoever starts it. A test program that another starts (a
// window owner, a stand-in for the game) lives in its parent's scratch home: such a child often
// ends without running the destructors, and a home of its own would be left behind.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

struct ScratchHome
{
    ScratchHome()
    {
        // Inherited with HOME, XDG_CONFIG_HOME and KM_REGISTRY_FILE, which still point into it.
        if (const char* parent = std::getenv(kVariable); parent && *parent)
            return;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/km-e2e-home.XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("no scratch home for the end-to-end tests");
            std::abort();
        }
        path = pattern;
        std::error_code ec;
        std::filesystem::create_directories(path + "/home/.config", ec);
        ::setenv("HOME", (path + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path + "/home/.config").c_str(), 1);
        ::setenv("KM_REGISTRY_FILE", (path + "/registry.ini").c_str(), 1);
        ::setenv(kVariable, path.c_str(), 1);
        owner = ::getpid();
    }
    ~ScratchHome()
    {
        // A forked child that exits normally must not take its parent's home with it.
        if (path.empty() || ::getpid() != owner)
            return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    static constexpr const char* kVariable = "KM_TEST_SCRATCH_HOME";
    std::string path;
    pid_t owner = 0;
};

const ScratchHome g_scratchHome;

} // namespace
