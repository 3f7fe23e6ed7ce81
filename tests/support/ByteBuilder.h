// Expected messages, packages and records written byte by byte (little-endian), independent of
// the writers under test. A test's own builder derives from it to add its framing:
//     struct Msg : testsupport::ByteBuilder<Msg> {};
//     Msg().i16(3).i32(-1).text("name").bytes
#pragma once
#include "kmgen_lib/ByteCodec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

template <class Self>
struct ByteBuilder
{
    std::vector<uint8_t> bytes;

    Self& u8(int32_t v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        return self();
    }
    Self& i16(int32_t v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return self();
    }
    Self& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return self();
    }
    Self& f32(float v)
    {
        uint8_t b[4];
        km::bytes::putF32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
        return self();
    }
    // A zero-terminated text.
    Self& text(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return self();
    }
    // A serial-buffer string: int16 length, the characters, no terminator.
    Self& str(const std::string& s)
    {
        i16(static_cast<int32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return self();
    }
    Self& raw(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return self();
    }
    Self& fill(size_t n, uint8_t value = 0)
    {
        bytes.insert(bytes.end(), n, value);
        return self();
    }

private:
    Self& self() { return static_cast<Self&>(*this); }
};

// A builder without framing of its own, for the tests that need none.
struct RawBytes : ByteBuilder<RawBytes>
{
};

} // namespace testsupport
