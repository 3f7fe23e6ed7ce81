// Block memory pool: many small allocations carved from large heap blocks, all freed together.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace km {

class _mempool
{
public:
    explicit _mempool(int32_t blockSize);
    virtual ~_mempool();

    _mempool(const _mempool&) = delete;
    _mempool& operator=(const _mempool&) = delete;

    // At least size bytes, 8-byte aligned, not zeroed; valid until the pool is deleted. A request
    // larger than the block size gets a block of its own whose remainder serves later requests.
    // Null for a negative size or when the heap refuses a block (the pool is then unchanged);
    // size 0 returns the current position (null before the first block).
    void* alloc(int32_t size);

    int32_t getBlockSize() const { return m_blockSize; }
    int32_t getBytesLeft() const { return m_bytesLeft; }
    int32_t getBlockCount() const { return static_cast<int32_t>(m_blocks.size()); }
    // Size in bytes of the i-th block taken from the heap.
    int64_t getBlockBytes(int32_t i) const { return m_blocks[static_cast<size_t>(i)].bytes; }

private:
    struct Block
    {
        uint8_t* memory;
        int64_t bytes;
    };

    bool takeBlock(int64_t bytes);

    int32_t m_blockSize;
    uint8_t* m_current = nullptr;
    int32_t m_bytesLeft = 0;
    std::vector<Block> m_blocks;
};

} // namespace km
