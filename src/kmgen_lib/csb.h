// Serial buffers: csb and _membuffer for typed little-endian values, _datastream adds strings and marks.
#pragma once
#include "kmgen_lib/_string.h"

#include <cstddef>
#include <cstdint>

namespace km {

// A byte buffer with one cursor for writing and reading typed values in the same order.
// An owned buffer grows by its growth step (0 = fixed size: writes that do not fit are
// dropped); a read-only buffer wraps the caller's memory and is never written or freed.
// Writes to a read-only buffer and reads that pass the end raise km::_exception: inside an
// open km try that throws, outside the error hook reports it and the read answers false.
class csb
{
public:
    csb() = default;
    explicit csb(int32_t size);
    csb(const void* memory, int32_t size);
    csb(const csb&) = delete;
    csb& operator=(const csb&) = delete;
    csb(csb&& other) noexcept;
    csb& operator=(csb&& other) noexcept;
    virtual ~csb();

    void release();
    // An owned block holding length bytes with the cursor behind them.
    void reinit(int32_t length, int32_t capacity, int32_t growStep);

    uint8_t* getBuffer() const { return m_begin; }
    uint8_t* getCursor() const { return m_begin + m_pos; }
    uint8_t* ptrAt(int32_t offset) const { return m_begin + offset; }
    int32_t getPos() const { return m_pos; }
    bool setPos(int32_t offset);
    void rewind() { m_pos = 0; }
    void skip(int32_t n);
    bool fits(int32_t n) const { return static_cast<int64_t>(m_pos) + n <= m_capacity; }
    bool isInside() const { return m_pos <= m_capacity; }
    int32_t getCapacity() const { return m_capacity; }
    int32_t getGrowStep() const { return m_growStep; }
    bool isReadOnly() const { return m_readOnly; }

    csb& writeLong(int32_t v);
    csb& writeULong(uint32_t v);
    csb& writeShort(int16_t v);
    csb& writeUShort(uint16_t v);
    csb& writeChar(int8_t v);
    csb& writeUChar(uint8_t v);
    csb& writeBool(bool v);
    csb& writeFloat(float v);
    // The characters only: no length, no terminator.
    csb& writeText(const char* text);
    csb& writeBlock(const void* memory, int32_t size);

    bool readLong(int32_t& v);
    bool readULong(uint32_t& v);
    bool readShort(int16_t& v);
    bool readUShort(uint16_t& v);
    bool readChar(int8_t& v);
    bool readChar(char& v);
    bool readUChar(uint8_t& v);
    bool readBool(bool& v);
    bool readFloat(float& v);
    bool readBlock(void* memory, int32_t size);
    // Reads as many bytes as the text's current length, over the text.
    bool readText(char* text);

    bool grow(int32_t n);
    // Removes n bytes at pos from the written part.
    bool cut(int32_t pos, int32_t n);

protected:
    bool prepareWrite(int32_t n);
    bool prepareRead(int32_t n, const char* operation);
    void copyFrom(const csb& other);

    uint8_t* m_begin = nullptr;
    int32_t m_pos = 0;
    int32_t m_capacity = 0;
    int32_t m_growStep = 0;
    bool m_readOnly = false;

private:
    template <typename U> csb& writeUnsigned(U v);
    template <typename U> bool readUnsigned(U& v, const char* operation);
};

// Network packages and small command messages.
class _membuffer : public csb
{
public:
    using csb::csb;
};

// Save-game sections, script state, events and key bindings: csb plus length-prefixed
// strings (int16 length, no terminator) and named marks around sections.
class _datastream : public csb
{
public:
    using csb::csb;
    _datastream() = default;
    // An owned, writable copy of the whole buffer with its capacity, growth step and position.
    _datastream(const _datastream& other);
    _datastream& operator=(const _datastream& other) { return assign(other); }
    _datastream(_datastream&& other) noexcept = default;
    _datastream& operator=(_datastream&& other) noexcept = default;
    _datastream& assign(const _datastream& other);

    bool equalsBlock(int32_t size, const void* memory) const;

    _datastream& writeLong(int32_t v) { return chain(csb::writeLong(v)); }
    _datastream& writeULong(uint32_t v) { return chain(csb::writeULong(v)); }
    _datastream& writeShort(int16_t v) { return chain(csb::writeShort(v)); }
    _datastream& writeUShort(uint16_t v) { return chain(csb::writeUShort(v)); }
    _datastream& writeChar(int8_t v) { return chain(csb::writeChar(v)); }
    _datastream& writeUChar(uint8_t v) { return chain(csb::writeUChar(v)); }
    _datastream& writeBool(bool v) { return chain(csb::writeBool(v)); }
    _datastream& writeFloat(float v) { return chain(csb::writeFloat(v)); }
    _datastream& writeBlock(const void* memory, int32_t size) { return chain(csb::writeBlock(memory, size)); }
    // int16 length, then the characters; a null text is length 0. Longer than 32767 is refused.
    _datastream& writeString(const char* text);
    _datastream& writeString(const _string& text) { return writeString(text.getText()); }
    // Writes the value at the start of the stream and continues behind it.
    _datastream& rewindWrite(int16_t v);
    _datastream& rewindWrite(uint16_t v);
    _datastream& rewindWrite(int32_t v);
    _datastream& rewindWrite(uint32_t v);

    // Reads a string into a buffer of bufferSize bytes and terminates it. A length that does
    // not fit the buffer or passes the end of the data fails the read; nothing is consumed.
    bool readStringTo(char* buffer, size_t bufferSize);
    template <size_t N> bool readStringTo(char (&buffer)[N]) { return readStringTo(buffer, N); }
    bool readStringTo(_string& text);
    // Reads a string and compares it with the mark; raises when it is another one.
    bool checkMark(const char* mark);

private:
    _datastream& chain(csb&) { return *this; }
    bool readStringLength(int16_t& n, size_t bufferSize);
};

} // namespace km
