// Every end-to-end test program, and every program it starts, runs with a home, configuration
// folder and registry file of its own, made when the test program starts and removed when it ends:
// no run touches the user's settings, whoever starts it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct ScratchHome
{
    ScratchHome()
    {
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
    }
    ~ScratchHome()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

const ScratchHome g_scratchHome;

} // namespace
