// Tests of the block memory pool: block sizes, reuse of an oversized block, alignment.
#include "kmgen_lib/_mempool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace km;

TEST(Mempool, BlocksAreTakenAsTheRequestsNeed)
{
    _mempool pool(16384);
    EXPECT_EQ(pool.alloc(0), nullptr); // nothing taken yet
    auto* a = static_cast<uint8_t*>(pool.alloc(1));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pool.getBlockCount(), 1);
    EXPECT_EQ(pool.getBytesLeft(), 16376);
    auto* b = static_cast<uint8_t*>(pool.alloc(16377)); // only 16376 left: a new block
    EXPECT_EQ(pool.getBlockCount(), 2);
    EXPECT_EQ(pool.getBlockBytes(1), 16384);
    EXPECT_EQ(pool.getBytesLeft(), 0);
    EXPECT_NE(b, a + 8);
    EXPECT_EQ(pool.alloc(0), b + 16384); // the current position, not advanced
    EXPECT_EQ(pool.getBytesLeft(), 0);
    std::memset(a, 0xAB, 1);
    std::memset(b, 0xCD, 16377); // the whole rounded request is usable
}

TEST(Mempool, OversizedRequestsBecomeTheCurrentBlock)
{
    _mempool pool(16384);
    auto* big = static_cast<uint8_t*>(pool.alloc(16385)); // raised to 16392
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(pool.getBlockBytes(0), 32768);
    EXPECT_EQ(pool.getBytesLeft(), 16376);
    EXPECT_EQ(pool.alloc(8), big + 16392); // later requests use the remainder
    std::memset(big, 0, 16385);

    _mempool exact(16384);
    exact.alloc(32768);
    EXPECT_EQ(exact.getBlockBytes(0), 49152);

    EXPECT_EQ(exact.alloc(-1), nullptr);
    EXPECT_EQ(exact.getBlockCount(), 1);
}

TEST(Mempool, AllocationsAreAlignedAndDisjoint)
{
    _mempool pool(256);
    uint8_t* prev = nullptr;
    for (int size : {1, 3, 8, 13, 100, 7, 300, 2}) {
        auto* p = static_cast<uint8_t*>(pool.alloc(size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << size;
        std::memset(p, size, static_cast<size_t>(size));
        if (prev) {
            EXPECT_NE(p, prev);
        }
        prev = p;
    }
}
