// Block memory pool: many small allocations carved from large heap blocks, all freed together.
#include "kmgen_lib/_mempool.h"

#include <cstdlib>
#include <limits>

namespace km {

// A block size below 8 is raised to 8, the smallest rounded request above zero, so such a request
// always fits in an ordinary block.
_mempool::_mempool(int32_t blockSize) : m_blockSize(blockSize < 8 ? 8 : blockSize) {}

_mempool::~_mempool()
{
    for (Block& b : m_blocks)
        std::free(b.memory);
}

bool _mempool::takeBlock(int64_t bytes)
{
    // m_bytesLeft is 32 bits wide, so a larger block could not be tracked.
    if (bytes > std::numeric_limits<int32_t>::max())
        return false;
    auto* memory = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (!memory)
        return false;
    m_blocks.push_back({memory, bytes});
    m_current = memory;
    m_bytesLeft = static_cast<int32_t>(bytes);
    return true;
}

void* _mempool::alloc(int32_t size)
{
    if (size < 0)
        return nullptr;
    // Rounds up to a multiple of 8, so 13 becomes 16; 64-bit arithmetic keeps the + 7 from
    // overflowing.
    int64_t need = (static_cast<int64_t>(size) + 7) & ~int64_t{7};
    if (need > m_blockSize) {
        // With blocks of 100, a request for 250 needs 256, takes 300 and leaves 44.
        if (!takeBlock(static_cast<int64_t>(m_blockSize) * (need / m_blockSize + 1)))
            return nullptr;
    } else if (m_bytesLeft < need) {
        if (!takeBlock(m_blockSize))
            return nullptr;
    }
    void* result = m_current;
    if (need > 0) {
        m_current += need;
        m_bytesLeft -= static_cast<int32_t>(need);
    }
    return result;
}

} // namespace km
