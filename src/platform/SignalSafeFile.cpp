// Async-signal-safe file appends: open, write, close and nothing else.
#include "platform/SignalSafeFile.h"

#include "platform/PosixWrite.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool SignalSafeAppendFile(const char* path, const char* data, size_t size)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = WriteAllBytes(fd, data, size);
    return ::close(fd) == 0 && ok;
}

} // namespace platform
