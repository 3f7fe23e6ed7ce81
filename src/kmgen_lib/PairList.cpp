// The global pair list and the five-entry key map.
#include "kmgen_lib/PairList.h"

#include <cstddef>

namespace km {

// Holds a growing global list of pairs, used like a stack whose entries can also be removed by
// value, and a small fixed map searched in order.
std::vector<ValueTagPair>& PairList()
{
    static std::vector<ValueTagPair> pairs;
    return pairs;
}

void PairListPush(int32_t value, int16_t tag)
{
    PairList().push_back({value, tag});
}

void PairListRemoveLast(int32_t value)
{
    std::vector<ValueTagPair>& pairs = PairList();
    // Testing before the decrement keeps the unsigned index from wrapping on an empty list.
    for (size_t i = pairs.size(); i-- > 0;) {
        if (pairs[i].value == value) {
            pairs.erase(pairs.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

bool SmallKeyMap::add(int32_t key, int32_t value)
{
    if (count < 0 || count >= kCapacity)
        return false;
    // Keys are not compared, so with a repeated key find keeps returning the older value.
    keys[count] = key;
    values[count] = value;
    ++count;
    return true;
}

int32_t SmallKeyMap::find(int32_t key) const
{
    for (int16_t i = 0; i < count && i < kCapacity; ++i)
        if (keys[i] == key)
            return values[i];
    return 0;
}

} // namespace km
