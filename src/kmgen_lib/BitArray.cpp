// Bit operations on a byte array.
#include "kmgen_lib/BitArray.h"

#include <algorithm>

namespace km {

// Packs bits into bytes, where i >> 3 picks the byte and i & 7 the bit; the single-bit methods
// share the inBytes check, so an index outside the bytes changes nothing and tests as false.
CBitArray::CBitArray(int32_t n)
    : m_bytes(static_cast<size_t>(std::max(n, 0)) / 8 + 1, 0), m_bitCount(std::max(n, 0))
{
}

void CBitArray::set(int32_t i)
{
    if (inBytes(i))
        m_bytes[static_cast<size_t>(i >> 3)] |= static_cast<uint8_t>(1u << (i & 7));
}

void CBitArray::clear(int32_t i)
{
    if (inBytes(i))
        m_bytes[static_cast<size_t>(i >> 3)] &= static_cast<uint8_t>(~(1u << (i & 7)));
}

void CBitArray::toggle(int32_t i)
{
    if (inBytes(i))
        m_bytes[static_cast<size_t>(i >> 3)] ^= static_cast<uint8_t>(1u << (i & 7));
}

bool CBitArray::test(int32_t i) const
{
    return inBytes(i) && (m_bytes[static_cast<size_t>(i >> 3)] >> (i & 7)) & 1;
}

int32_t CBitArray::clearAll()
{
    std::fill(m_bytes.begin(), m_bytes.end(), 0);
    return 0;
}

int32_t CBitArray::setAll()
{
    // Spare bits are set too: with 12 bits, test(13) is then true.
    std::fill(m_bytes.begin(), m_bytes.end(), 0xFF);
    return -1;
}

} // namespace km
