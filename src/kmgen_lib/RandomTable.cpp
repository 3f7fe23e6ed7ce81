// The random value table on the project generator.
#include "kmgen_lib/RandomTable.h"

#include "kmgen_lib/ProjectRand.h"

#include <algorithm>

namespace km {
namespace {
// Draws one number per value from the game's shared sequence, so the table's size and the moment
// of a redraw shift every later ProjectRand() result. Results go up to 32767, which just fits
// int16_t.
void Redraw(RandomTable& table)
{
    for (int16_t& v : table.values)
        v = static_cast<int16_t>(ProjectRand());
}
} // namespace

void RandomTable::init(int16_t n, int32_t period)
{
    counter.period = 0;
    counter.position = -1;
    counter.looped = false;
    counter.paused = false;
    count = std::max<int16_t>(n, 0);
    values.assign(static_cast<size_t>(count), 0);
    // Without a period the values stay 0 and the position -1 until restart() is called.
    if (period)
        restart(period);
}

void RandomTable::restart(int32_t period)
{
    counter.period = period;
    counter.position = 0;
    counter.looped = true;
    Redraw(*this);
}

int16_t RandomTable::get(int32_t index) const
{
    return index >= 0 && index < count && static_cast<size_t>(index) < values.size()
               ? values[static_cast<size_t>(index)]
               : 0;
}

void RandomTable::free()
{
    // clear() alone would keep the allocation.
    values.clear();
    values.shrink_to_fit();
    count = 0;
}

void RandomTable_advance(RandomTable& table, int32_t ticks)
{
    if (table.counter.advance(ticks) >= 1)
        Redraw(table);
}

} // namespace km
