// Test seams that make one step fail on purpose.
#include "platform/FaultInjection.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace platform {
namespace {
WriteFaultHook g_writeFaultHook;
} // namespace

// The whole name must match, case included; with the variable unset or a null point the call
// simply returns.
void ThrowIfInjected(const char* point)
{
    const char* wanted = std::getenv("KM_INJECT_THROW");
    if (wanted && point && std::strcmp(wanted, point) == 0)
        throw std::runtime_error(std::string("injected exception at ") + point);
}

void SetWriteFaultHook(WriteFaultHook hook)
{
    g_writeFaultHook = std::move(hook);
}

// True tells the caller to skip the real step and take its failure path. errno is set here because
// no system call ran to set it.
bool WriteStepFails(WriteStep step)
{
    if (!g_writeFaultHook || !g_writeFaultHook(step))
        return false;
    errno = EIO;
    return true;
}

void LoseWrittenBytes(std::FILE* file)
{
    if (file && ::ftruncate(::fileno(file), 0) == 0)
        std::rewind(file);
}

void LoseWrittenBytes(int fd)
{
    if (fd >= 0 && ::ftruncate(fd, 0) != 0)
        return;
}

} // namespace platform
