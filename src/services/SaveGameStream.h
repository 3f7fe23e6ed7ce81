// Little-endian byte writers and bounded readers for the save-game chunks: a chunk's data is built
// in memory and written in one checked call, and read back whole before anything is taken from it.
#pragma once
#include "kmgen_lib/ByteCodec.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class SaveWriter
{
public:
    std::vector<uint8_t> bytes;

    template <class T> SaveWriter& put(T v)
    {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        km::bytes::put<T>(bytes.data() + at, v);
        return *this;
    }
    SaveWriter& u8(uint8_t v) { return put(v); }
    SaveWriter& i16(int16_t v) { return put(v); }
    SaveWriter& u16(uint16_t v) { return put(v); }
    SaveWriter& i32(int32_t v) { return put(v); }
    SaveWriter& u32(uint32_t v) { return put(v); }
    SaveWriter& f32(float v) { return put(v); }
    SaveWriter& block(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return *this;
    }
    // The characters and their terminator.
    SaveWriter& text(const std::string& s) { return block(s.c_str(), s.size() + 1); }
};

// Every read checks the bytes left and fails without moving when they are short.
class SaveReader
{
public:
    SaveReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    explicit SaveReader(const std::vector<uint8_t>& v) : SaveReader(v.data(), v.size()) {}

    template <class T> bool get(T& v)
    {
        if (left() < sizeof(T))
            return false;
        v = km::bytes::get<T>(m_data + m_pos);
        m_pos += sizeof(T);
        return true;
    }
    bool u8(uint8_t& v) { return get(v); }
    bool i16(int16_t& v) { return get(v); }
    bool u16(uint16_t& v) { return get(v); }
    bool i32(int32_t& v) { return get(v); }
    bool u32(uint32_t& v) { return get(v); }
    bool f32(float& v) { return get(v); }
    bool block(void* out, size_t n)
    {
        if (left() < n)
            return false;
        if (n)
            std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return true;
    }
    bool skip(size_t n)
    {
        if (left() < n)
            return false;
        m_pos += n;
        return true;
    }
    // A text up to its terminator inside the data; at most maxLength characters.
    bool text(std::string& out, size_t maxLength = 255)
    {
        const void* end = std::memchr(m_data + m_pos, 0, left());
        if (!end)
            return false;
        const size_t n = static_cast<const uint8_t*>(end) - (m_data + m_pos);
        if (n > maxLength)
            return false;
        out.assign(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n + 1;
        return true;
    }
    size_t left() const { return m_size - m_pos; }
    size_t pos() const { return m_pos; }
    const uint8_t* cursor() const { return m_data + m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
