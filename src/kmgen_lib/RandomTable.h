// A table of random values renewed whenever its cyclic counter wraps.
#pragma once
#include "kmgen_lib/_cyclicCounter.h"

#include <cstdint>
#include <vector>

namespace km {

struct RandomTable
{
    _cyclicCounter counter;
    int16_t count = 0;
    std::vector<int16_t> values;

    // count values; with a period the table is filled and starts cycling at once.
    void init(int16_t count, int32_t period);
    // Restarts the counter (looped) with the period and draws every value anew.
    void restart(int32_t period);
    // The value, 0 for an index outside the table.
    int16_t get(int32_t index) const;
    void free();
};

// Advances the table's counter; every value is drawn anew when it wrapped at least once.
void RandomTable_advance(RandomTable& table, int32_t ticks);

} // namespace km
