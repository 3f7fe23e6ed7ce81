// A global list of value and tag pairs, and SmallKeyMap, a five-entry map of int32 keys.
#pragma once
#include <cstdint>
#include <vector>

namespace km {

struct ValueTagPair
{
    int32_t value;
    int16_t tag;
};

void PairListPush(int32_t value, int16_t tag);
// Removes the last pair holding the value; later pairs move up.
void PairListRemoveLast(int32_t value);
std::vector<ValueTagPair>& PairList();

struct SmallKeyMap
{
    static constexpr int16_t kCapacity = 5;

    int16_t count = 0;
    int32_t keys[kCapacity] = {};
    int32_t values[kCapacity] = {};

    // False (nothing stored) when all five places are taken.
    bool add(int32_t key, int32_t value);
    // The value of the first pair with the key, 0 when none.
    int32_t find(int32_t key) const;
};

} // namespace km
