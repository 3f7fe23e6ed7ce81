// A file read at any offset, by several threads at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class RandomAccessFile
{
public:
    RandomAccessFile() = default;
    ~RandomAccessFile();
    RandomAccessFile(const RandomAccessFile&) = delete;
    RandomAccessFile& operator=(const RandomAccessFile&) = delete;

    // Opens a native path for reading; false when it cannot be opened or is not a regular file.
    bool open(const std::string& nativePath);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // The size when it was opened.
    uint64_t size() const { return m_size; }
    // Reads exactly size bytes at the offset; false on an error or when the file ends before.
    bool readAt(uint64_t offset, void* data, size_t size) const;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

} // namespace platform
