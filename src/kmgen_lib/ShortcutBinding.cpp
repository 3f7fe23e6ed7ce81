// Key combinations: filling and storing binding records, ordering key codes, a set's key mask.
#include "kmgen_lib/ShortcutBinding.h"

#include <algorithm>

namespace km {

namespace {

// The record's fields in file order with their widths; one description for writing and reading.
template <class Io, class Binding> void recordFields(Io& io, Binding& b)
{
    for (auto& key : b.keys)
        io.u8(key);
    io.u16(b.usActionId);
    io.pad(2);
    io.i32(b.repeat.period);
    io.i32(b.repeat.position);
    io.flag(b.repeat.looped);
    io.flag(b.repeat.paused);
    io.i16(b.repeat.wraps);
}

struct ByteWriter
{
    uint8_t* p;
    void u8(const uint8_t& v) { *p++ = v; }
    void u16(const uint16_t& v)
    {
        *p++ = static_cast<uint8_t>(v);
        *p++ = static_cast<uint8_t>(v >> 8);
    }
    void i16(const int16_t& v) { u16(static_cast<uint16_t>(v)); }
    void i32(const int32_t& v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8)
            *p++ = static_cast<uint8_t>(u >> shift);
    }
    void flag(const bool& v) { *p++ = v ? 1 : 0; }
    void pad(int n)
    {
        while (n-- > 0)
            *p++ = 0;
    }
};

struct ByteReader
{
    const uint8_t* p;
    void u8(uint8_t& v) { v = *p++; }
    void u16(uint16_t& v)
    {
        v = static_cast<uint16_t>(p[0] | (p[1] << 8));
        p += 2;
    }
    void i16(int16_t& v)
    {
        uint16_t u;
        u16(u);
        v = static_cast<int16_t>(u);
    }
    void i32(int32_t& v)
    {
        uint32_t u = 0;
        for (int shift = 0; shift < 32; shift += 8)
            u |= static_cast<uint32_t>(*p++) << shift;
        v = static_cast<int32_t>(u);
    }
    void flag(bool& v) { v = *p++ != 0; }
    void pad(int n) { p += n; }
};

// Ascending by CompareKeyCodes; equal keys give the same bytes in either order.
void sortKeys(uint8_t* keys, int count)
{
    std::sort(keys, keys + count);
}

void fillMask(uint8_t* mask, uint8_t first, uint8_t last, uint8_t value)
{
    for (int key = first; key <= last; ++key)
        mask[key] = value;
}

} // namespace

int CompareKeyCodes(const void* a, const void* b)
{
    return *static_cast<const uint8_t*>(a) > *static_cast<const uint8_t*>(b) ? 1 : -1;
}

void CShortcutBinding::startRepeat(int16_t repeatPeriod)
{
    if (repeatPeriod != 0)
        repeat.init(repeatPeriod, true);
}

void CShortcutBinding::set(const uint8_t* packedKeys, uint16_t actionId, int16_t repeatPeriod)
{
    for (int i = 0; i < 4; ++i)
        keys[i] = packedKeys ? packedKeys[i] : 0;
    usActionId = actionId;
    startRepeat(repeatPeriod);
}

void CShortcutBinding::set(uint8_t k1, uint8_t k2, uint8_t k3, uint8_t k4, uint16_t actionId,
                           int16_t repeatPeriod)
{
    keys[0] = k1;
    keys[1] = k2;
    keys[2] = k3;
    keys[3] = k4;
    sortKeys(keys, 4);
    usActionId = actionId;
    startRepeat(repeatPeriod);
}

void CShortcutBinding::set(uint8_t k1, uint8_t k2, uint8_t k3, uint16_t actionId, int16_t repeatPeriod)
{
    keys[0] = k1;
    keys[1] = k2;
    keys[2] = k3;
    keys[3] = 0;
    sortKeys(keys, 3);
    usActionId = actionId;
    startRepeat(repeatPeriod);
}

void CShortcutBinding::set(uint8_t k1, uint8_t k2, uint16_t actionId, int16_t repeatPeriod)
{
    keys[0] = std::min(k1, k2);
    keys[1] = std::max(k1, k2);
    keys[2] = 0;
    keys[3] = 0;
    usActionId = actionId;
    startRepeat(repeatPeriod);
}

void CShortcutBinding::set(uint8_t k1, uint16_t actionId, int16_t repeatPeriod)
{
    keys[0] = k1;
    keys[1] = keys[2] = keys[3] = 0;
    usActionId = actionId;
    startRepeat(repeatPeriod);
}

uint32_t CShortcutBinding::keyCode() const
{
    return keys[0] | (keys[1] << 8) | (keys[2] << 16) | (static_cast<uint32_t>(keys[3]) << 24);
}

void CShortcutBinding::toBytes(uint8_t out[kRecordSize]) const
{
    ByteWriter w{out};
    recordFields(w, *this);
}

void CShortcutBinding::fromBytes(const uint8_t in[kRecordSize])
{
    ByteReader r{in};
    recordFields(r, *this);
}

void CShortcutSetKeys::markKeyRange(uint8_t first, uint8_t last)
{
    fillMask(keyMask, first, last, 1);
}

void CShortcutSetKeys::clearKeyRange(uint8_t first, uint8_t last)
{
    fillMask(keyMask, first, last, 0);
}

} // namespace km
