// Debugger break through the breakpoint trap signal.
#include "platform/DebugBreak.h"

#include <csignal>

namespace platform {

void BreakIntoDebugger()
{
    std::raise(SIGTRAP);
}

} // namespace platform
