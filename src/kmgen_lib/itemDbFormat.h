// The layout of "tkdb.idb" shared by its reader and its writer: cell type bytes and limits.
#pragma once
#include <cstdint>

namespace km::idb {

// The type byte in front of every cell.
enum CellType : int8_t {
    kInt = 0,
    kFloat = 1,
    kString = 2,
    kList = 3,
    kIntHook = 4,
    kFloatHook = 5,
    kRandom = 6,
    kOwnerRandom = 7,
};

// Lengths count the terminating zero byte.
constexpr int kMaxNameBytes = 1024;
constexpr int kMaxStringBytes = 16384;
// Lists nest to any depth in principle; real files use two or three levels.
constexpr int kMaxListDepth = 64;

} // namespace km::idb
