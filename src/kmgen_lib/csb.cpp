// Serial buffers: little-endian typed writes and checked reads, growth, strings and marks.
#include "kmgen_lib/csb.h"
#include "kmgen_lib/ByteCodec.h"

#include "kmgen_lib/_exception.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace km {
namespace {

// Keeps a block of bytes with a current position, where writes grow the block on demand and reads
// are checked before they touch memory. Typed writes go through writeUnsigned and prepareWrite,
// typed reads through readUnsigned and prepareRead, and both move the position only on success. A
// buffer either owns its block or is a read-only view of the caller's memory, which release() must
// not free. _datastream adds strings with a 16-bit length in front, and marks, which are such
// strings compared with an expected text.
uint8_t* ZeroBlock(int32_t size)
{
    return static_cast<uint8_t*>(std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1));
}

void RaiseFormatted(const char* fmt, ...) KM_PRINTF(1, 2);

void RaiseFormatted(const char* fmt, ...)
{
    // Longer messages are cut to 1023 characters by vsnprintf.
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    _exception::raise(_string(text));
}

} // namespace

// The initial size doubles as the growth step, so a buffer made with size 0 cannot grow until
// reinit gives it a step.
csb::csb(int32_t size)
    : m_begin(ZeroBlock(size)), m_capacity(size > 0 ? size : 0), m_growStep(size > 0 ? size : 0)
{
    // A refused allocation leaves an empty buffer, never a capacity without memory behind it.
    if (!m_begin)
        m_capacity = m_growStep = 0;
}

// A view, not a copy: the memory must outlive this object. Dropping const is acceptable only
// because m_readOnly makes the write paths, grow and cut refuse.
csb::csb(const void* memory, int32_t size)
    : m_begin(static_cast<uint8_t*>(const_cast<void*>(memory))), m_capacity(memory && size > 0 ? size : 0),
      m_readOnly(true)
{
}

csb::csb(csb&& other) noexcept
{
    *this = std::move(other);
}

csb& csb::operator=(csb&& other) noexcept
{
    if (this != &other) {
        release();
        m_begin = other.m_begin;
        m_pos = other.m_pos;
        m_capacity = other.m_capacity;
        m_growStep = other.m_growStep;
        m_readOnly = other.m_readOnly;
        // The source must give up the block, or both destructors would free it.
        other.m_begin = nullptr;
        other.m_pos = other.m_capacity = other.m_growStep = 0;
        other.m_readOnly = false;
    }
    return *this;
}

csb::~csb()
{
    release();
}

// Also clears the read-only flag, so whatever is set up next, by reinit or copyFrom, is an owned,
// writable block.
void csb::release()
{
    if (!m_readOnly)
        std::free(m_begin);
    m_begin = nullptr;
    m_pos = m_capacity = m_growStep = 0;
    m_readOnly = false;
}

// The position starts at length, so the first write lands after length zero bytes. A growStep of 0
// fixes the size.
void csb::reinit(int32_t length, int32_t capacity, int32_t growStep)
{
    release();
    length = length > 0 ? length : 0;
    // The block always covers the capacity, so writes up to it stay inside.
    m_capacity = capacity > length ? capacity : length;
    m_begin = ZeroBlock(m_capacity);
    m_pos = length;
    m_growStep = growStep > 0 ? growStep : 0;
}

bool csb::setPos(int32_t offset)
{
    if (offset < 0 || offset >= m_capacity)
        return false;
    m_pos = offset;
    return true;
}

// The position may pass the capacity; a later write then grows over the gap, which stays zero. A
// move before the start stops at 0, and one beyond the int32_t range is ignored.
void csb::skip(int32_t n)
{
    const int64_t pos = static_cast<int64_t>(m_pos) + n;
    m_pos = pos < 0 ? 0 : (pos > std::numeric_limits<int32_t>::max() ? m_pos : static_cast<int32_t>(pos));
}

// Adds whole steps, and more than n bytes even when n is a multiple of the step: with step 100,
// n=4 adds 100 and n=100 adds 200. The block moves, so pointers into the old one become invalid.
bool csb::grow(int32_t n)
{
    if (m_growStep <= 0 || m_readOnly || n < 0)
        return false;
    const int64_t capacity =
        static_cast<int64_t>(m_capacity) + static_cast<int64_t>(m_growStep) * (n / m_growStep + 1);
    if (capacity > std::numeric_limits<int32_t>::max())
        return false;
    uint8_t* block = ZeroBlock(static_cast<int32_t>(capacity));
    // The whole capacity is copied, not just the part before the position, because data may lie
    // behind it after a setPos.
    if (m_capacity > 0)
        std::memcpy(block, m_begin, static_cast<size_t>(m_capacity));
    std::free(m_begin);
    m_begin = block;
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

// Here the position counts as the end of the data, and the range must lie before it. With the
// position at 10, cut(2, 3) moves the 5 bytes from 5 down to 2 and leaves the position at 7.
bool csb::cut(int32_t pos, int32_t n)
{
    if (m_readOnly) {
        _exception::raise(_string("csb is readonly..."));
        return false;
    }
    if (pos < 0 || n <= 0 || static_cast<int64_t>(pos) + n > m_pos)
        return false;
    // The two ranges can overlap, which memmove allows and memcpy does not.
    std::memmove(m_begin + pos, m_begin + pos + n, static_cast<size_t>(m_pos - pos - n));
    m_pos -= n;
    return true;
}

// Makes room for n bytes at the position without moving it. At position 98 of 100, n=4 lacks 2
// bytes, and only those are asked of grow. The sum is 64-bit so that it cannot overflow.
bool csb::prepareWrite(int32_t n)
{
    if (m_readOnly) {
        _exception::raise(_string("csb is readonly..."));
        return false;
    }
    if (n < 0)
        return false;
    const int64_t missing = static_cast<int64_t>(m_pos) + n - m_capacity;
    if (missing > 0 &&
        (missing > std::numeric_limits<int32_t>::max() || !grow(static_cast<int32_t>(missing))))
        return false;
    return true;
}

bool csb::prepareRead(int32_t n, const char* operation)
{
    if (n >= 0 && fits(n))
        return true;
    RaiseFormatted("%s; %d bytes at position %d pass the end of the data (%d bytes)...", operation, n, m_pos,
                   m_capacity);
    return false;
}

// A refused write leaves the position alone and still returns the buffer, so a chain of writes
// carries on; the return value does not show the failure.
template <typename U> csb& csb::writeUnsigned(U v)
{
    if (prepareWrite(sizeof(U))) {
        bytes::put<U>(m_begin + m_pos, v);
        m_pos += static_cast<int32_t>(sizeof(U));
    }
    return *this;
}

template <typename U> bool csb::readUnsigned(U& v, const char* operation)
{
    // Set before the check, so a failed read yields 0. The signed, bool and float readers rely on
    // this when they convert u without testing ok.
    v = 0;
    if (!prepareRead(sizeof(U), operation))
        return false;
    v = bytes::get<U>(m_begin + m_pos);
    m_pos += static_cast<int32_t>(sizeof(U));
    return true;
}

csb& csb::writeLong(int32_t v)
{
    return writeUnsigned(static_cast<uint32_t>(v));
}

csb& csb::writeULong(uint32_t v)
{
    return writeUnsigned(v);
}

csb& csb::writeShort(int16_t v)
{
    return writeUnsigned(static_cast<uint16_t>(v));
}

csb& csb::writeUShort(uint16_t v)
{
    return writeUnsigned(v);
}

csb& csb::writeChar(int8_t v)
{
    return writeUnsigned(static_cast<uint8_t>(v));
}

csb& csb::writeUChar(uint8_t v)
{
    return writeUnsigned(v);
}

csb& csb::writeBool(bool v)
{
    return writeUnsigned(static_cast<uint8_t>(v ? 1 : 0));
}

csb& csb::writeFloat(float v)
{
    return writeUnsigned(std::bit_cast<uint32_t>(v));
}

// Writes neither a length nor a terminator, so the reader has to know the length, as readText
// does.
csb& csb::writeText(const char* text)
{
    if (text)
        writeBlock(text, static_cast<int32_t>(std::strlen(text)));
    return *this;
}

csb& csb::writeBlock(const void* memory, int32_t size)
{
    if (size > 0 && memory && prepareWrite(size)) {
        std::memcpy(m_begin + m_pos, memory, static_cast<size_t>(size));
        m_pos += size;
    }
    return *this;
}

bool csb::readLong(int32_t& v)
{
    uint32_t u;
    const bool ok = readUnsigned(u, "csb::readLong");
    v = static_cast<int32_t>(u);
    return ok;
}

bool csb::readULong(uint32_t& v)
{
    return readUnsigned(v, "csb::readULong");
}

bool csb::readShort(int16_t& v)
{
    uint16_t u;
    const bool ok = readUnsigned(u, "csb::readShort");
    v = static_cast<int16_t>(u);
    return ok;
}

bool csb::readUShort(uint16_t& v)
{
    return readUnsigned(v, "csb::readUShort");
}

bool csb::readChar(int8_t& v)
{
    uint8_t u;
    const bool ok = readUnsigned(u, "csb::readChar");
    v = static_cast<int8_t>(u);
    return ok;
}

bool csb::readChar(char& v)
{
    uint8_t u;
    const bool ok = readUnsigned(u, "csb::readChar");
    v = static_cast<char>(u);
    return ok;
}

bool csb::readUChar(uint8_t& v)
{
    return readUnsigned(v, "csb::readUChar");
}

bool csb::readBool(bool& v)
{
    uint8_t u;
    const bool ok = readUnsigned(u, "csb::readBool");
    // Any nonzero byte counts as true, although writeBool stores only 0 or 1.
    v = u != 0;
    return ok;
}

bool csb::readFloat(float& v)
{
    uint32_t u;
    const bool ok = readUnsigned(u, "csb::readFloat");
    v = std::bit_cast<float>(u);
    return ok;
}

// A null memory skips the bytes. Size 0 succeeds and a negative size fails, both without raising;
// a read past the end zeroes the destination.
bool csb::readBlock(void* memory, int32_t size)
{
    if (size <= 0)
        return size == 0;
    if (!prepareRead(size, "csb::readBlock")) {
        if (memory)
            std::memset(memory, 0, static_cast<size_t>(size));
        return false;
    }
    if (memory)
        std::memcpy(memory, m_begin + m_pos, static_cast<size_t>(size));
    m_pos += size;
    return true;
}

// The text must already be a terminated string, as its present length sets how many bytes are
// read. A buffer holding "abcd" receives 4 bytes and keeps its terminator.
bool csb::readText(char* text)
{
    if (!text)
        return false;
    const size_t len = std::strlen(text);
    if (len > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    return readBlock(text, static_cast<int32_t>(len));
}

// Releases first, so it must not be given its own object; assign checks for that. The copy owns
// its memory even when the source is a read-only view.
void csb::copyFrom(const csb& other)
{
    release();
    if (other.m_capacity > 0) {
        m_begin = ZeroBlock(other.m_capacity);
        std::memcpy(m_begin, other.m_begin, static_cast<size_t>(other.m_capacity));
    }
    m_capacity = other.m_capacity;
    m_growStep = other.m_growStep;
    m_pos = other.m_pos;
}

_datastream::_datastream(const _datastream& other) : csb()
{
    copyFrom(other);
}

_datastream& _datastream::assign(const _datastream& other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

// Compares from the start of the block, whatever the position is.
bool _datastream::equalsBlock(int32_t size, const void* memory) const
{
    if (size > m_capacity || size < 0 || (size > 0 && !memory))
        return false;
    return size == 0 || std::memcmp(m_begin, memory, static_cast<size_t>(size)) == 0;
}

_datastream& _datastream::writeString(const char* text)
{
    const size_t len = text ? std::strlen(text) : 0;
    // The length is read back as a signed 16-bit value, so 32767 characters is the limit.
    if (len > static_cast<size_t>(std::numeric_limits<int16_t>::max())) {
        RaiseFormatted("_datastream::writeString; a text of %zu characters does not fit its 16-bit length...",
                       len);
        return *this;
    }
    const int32_t n = static_cast<int32_t>(len);
    // Reserves length and text together, so a refused write cannot leave a length without its
    // text. "ab" takes 4 bytes: 2, 0, 'a', 'b'.
    if (!prepareWrite(2 + n))
        return *this;
    csb::writeShort(static_cast<int16_t>(n));
    csb::writeBlock(text, n);
    return *this;
}

// The argument type picks the overload and so the bytes written: an int16_t writes 2, a plain
// literal such as 5 is an int and writes 4.
_datastream& _datastream::rewindWrite(int16_t v)
{
    rewind();
    return writeShort(v);
}

_datastream& _datastream::rewindWrite(uint16_t v)
{
    rewind();
    return writeUShort(v);
}

_datastream& _datastream::rewindWrite(int32_t v)
{
    rewind();
    return writeLong(v);
}

_datastream& _datastream::rewindWrite(uint32_t v)
{
    rewind();
    return writeULong(v);
}

// Reads the length of a string and checks it against the data and the destination.
bool _datastream::readStringLength(int16_t& n, size_t bufferSize)
{
    // Kept so that a rejected length puts the position back in front of it. On success the
    // position is at the first character, and the caller moves it past the text.
    const int32_t start = m_pos;
    if (!prepareRead(2, "_datastream::readStringTo"))
        return false;
    readShort(n);
    if (n < 0 || !fits(n)) {
        m_pos = start;
        RaiseFormatted("_datastream::readStringTo; string length %d passes the end of the data...", n);
        return false;
    }
    // Equality is refused too, since the terminator needs a byte: 7 characters need a buffer of 8.
    if (static_cast<size_t>(n) >= bufferSize) {
        m_pos = start;
        RaiseFormatted("_datastream::readStringTo; string length %d does not fit a buffer of %zu bytes...", n,
                       bufferSize);
        return false;
    }
    return true;
}

bool _datastream::readStringTo(char* buffer, size_t bufferSize)
{
    // Emptied before anything can fail, so the caller finds a terminated string after an error as
    // well.
    if (buffer && bufferSize > 0)
        buffer[0] = '\0';
    int16_t n = 0;
    if (!buffer || !readStringLength(n, bufferSize))
        return false;
    std::memcpy(buffer, m_begin + m_pos, static_cast<size_t>(n));
    buffer[n] = '\0';
    m_pos += n;
    return true;
}

bool _datastream::readStringTo(_string& text)
{
    int16_t n = 0;
    // The size passed is 32768, above any int16_t length, so only the check against the data can
    // reject the string.
    if (!readStringLength(n, static_cast<size_t>(std::numeric_limits<int16_t>::max()) + 1)) {
        text.assign("");
        return false;
    }
    text.assignN(n, reinterpret_cast<const char*>(m_begin + m_pos));
    m_pos += n;
    return true;
}

// Expects the layout writeString produces. A null mark stands for an empty one and matches a
// stored length of 0.
bool _datastream::checkMark(const char* mark)
{
    const char* expected = mark ? mark : "";
    const int32_t len = static_cast<int32_t>(std::strlen(expected));
    int16_t n = -1;
    // Tested with fits instead of prepareRead, so data too short for a length raises the message
    // about the mark, not the general one about the end of the data.
    if (fits(2)) {
        readShort(n);
        // The lengths must agree before the bytes are compared, so "AB" does not match a stored
        // "ABC".
        if (n == len && fits(n) && std::memcmp(m_begin + m_pos, expected, static_cast<size_t>(n)) == 0) {
            m_pos += n;
            return true;
        }
    }
    RaiseFormatted("_datastream check: expected mark '%s' not found...", expected);
    return false;
}

} // namespace km
