// Positioned reads through one descriptor (pread keeps no shared file position).
#include "platform/RandomAccessFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Holds one read-only descriptor and the file size taken at open, and serves reads at given
// offsets. Reads change no member, so threads may share the object, but open and close must not
// run while a read is under way.
RandomAccessFile::~RandomAccessFile()
{
    close();
}

bool RandomAccessFile::open(const std::string& nativePath)
{
    close();
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    // The members are set after this check, so a failed open leaves the object closed.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = static_cast<uint64_t>(st.st_size);
    return true;
}

void RandomAccessFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}

bool RandomAccessFile::readAt(uint64_t offset, void* data, size_t size) const
{
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        // pread may return less than asked: if 4 of 10 bytes at offset 100 arrive, the next round
        // asks for 6 at 104.
        const ssize_t n = ::pread(m_fd, at, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace platform
