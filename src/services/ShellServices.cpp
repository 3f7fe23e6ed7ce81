// Default services and the shell's sleep.
#include "services/ShellServices.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {
// Keeps the one table of network functions and the one of sound functions that the shell calls
// through, plus a replaceable sleep guarded by its own lock.
ShellNetServices s_net;
ShellSoundServices s_sound;
std::mutex s_sleepLock;
ShellSleepFunction s_sleep;
} // namespace

ShellNetServices& GetShellNet()
{
    return s_net;
}

ShellSoundServices& GetShellSound()
{
    return s_sound;
}

void ResetShellServices()
{
    s_net = ShellNetServices{};
    s_sound = ShellSoundServices{};
}

void SetShellSleep(ShellSleepFunction sleep)
{
    std::lock_guard<std::mutex> guard(s_sleepLock);
    s_sleep = std::move(sleep);
}

void ShellSleep(uint32_t ms)
{
    ShellSleepFunction sleep;
    {
        std::lock_guard<std::mutex> guard(s_sleepLock);
        // Copied under the lock but called after its release, so a long sleep blocks neither
        // SetShellSleep nor other sleepers.
        sleep = s_sleep;
    }
    if (sleep)
        sleep(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
