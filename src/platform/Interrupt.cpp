// The interrupt flag: set by the signal handlers, polled and taken by the work they interrupt.
#include "platform/Interrupt.h"

#include <atomic>
#include <csignal>

namespace platform {
namespace {

std::atomic<int> g_signal{0}; // the signal caught, 0 for none
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction g_previousInt = {};
struct sigaction g_previousTerm = {};

void OnInterrupt(int signal)
{
    g_signal.store(signal);
}

} // namespace

InterruptCatcher::InterruptCatcher()
{
    g_signal.store(0);
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_previousInt);
    sigaction(SIGTERM, &action, &g_previousTerm);
}

InterruptCatcher::~InterruptCatcher()
{
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
    if (const int pending = g_signal.exchange(0))
        std::raise(pending);
}

bool InterruptCatcher::requested()
{
    return g_signal.load() != 0;
}

bool InterruptCatcher::take()
{
    return g_signal.exchange(0) != 0;
}

} // namespace platform
