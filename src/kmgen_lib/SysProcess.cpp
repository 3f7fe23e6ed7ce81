// Processes, threads and the console of command-line runs.
#include "kmgen_lib/SysHelpers.h"

#include "platform/Process.h"

#include <cstdio>

namespace km {

// Hands process, thread and console requests to the platform layer, answering a null command line
// or routine with 0 before anything is started.
uint32_t RunProcess(const char* commandLine, bool wait)
{
    if (!commandLine)
        return 0;
    return static_cast<uint32_t>(platform::SpawnProcess(platform::SplitCommandLine(commandLine), wait));
}

uint32_t StartThread(uint32_t (*routine)(void*), void* parameter, uint32_t /*stackSize*/)
{
    if (!routine)
        return 0;
    // The lambda copies both pointers but not the data behind parameter, which must stay alive
    // while the thread uses it. The routine's result is dropped.
    return platform::StartDetachedThread([routine, parameter] { routine(parameter); });
}

uint64_t GetProcessWorkingSet(uint32_t processId)
{
    return platform::ProcessResidentBytes(static_cast<int>(processId));
}

bool IsProcessAlive(uint32_t processId)
{
    return platform::IsProcessAlive(static_cast<int>(processId));
}

void ConsoleOpen()
{
    std::fflush(stdout);
}

void ConsoleClose()
{
    std::fflush(stdout);
}

} // namespace km
