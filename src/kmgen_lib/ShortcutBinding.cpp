// Key combinations: filling and storing binding records, ordering key codes, a set's key mask.
#include "kmgen_lib/ShortcutBinding.h"

#include "kmgen_lib/StoredRecord.h"

#include <algorithm>

namespace km {

namespace {

// The record's fields in file order with their widths; one table for writing and reading.
constexpr auto kCounterRecord = rec::record<_cyclicCounter>(
    "repeat", rec::field("period", &_cyclicCounter::period), rec::field("position", &_cyclicCounter::position),
    rec::as<uint8_t>("looped", &_cyclicCounter::looped), rec::as<uint8_t>("paused", &_cyclicCounter::paused),
    rec::field("wraps", &_cyclicCounter::wraps));
constexpr auto kBindingRecord = rec::record<CShortcutBinding>(
    "shortcut binding", rec::field("keys", &CShortcutBinding::keys),
    rec::field("usActionId", &CShortcutBinding::usActionId), rec::pad<2>(),
    rec::nested("repeat", &CShortcutBinding::repeat, kCounterRecord));
// Keys 4, action id 2, padding 2 and counter 12 bytes make 20. A field added or widened in either
// table stops the build here instead of shifting the stored sets.
static_assert(kBindingRecord.size == CShortcutBinding::kRecordSize);

// Ascending by CompareKeyCodes; equal keys give the same bytes in either order.
void sortKeys(uint8_t* keys, int count)
{
    std::sort(keys, keys + count);
}

void fillMask(uint8_t* mask, uint8_t first, uint8_t last, uint8_t value)
{
    // The loop variable is an int because a uint8_t would wrap from 255 to 0 and never pass a last
    // of 255.
    for (int key = first; key <= last; ++key)
        mask[key] = value;
}

} // namespace

int CompareKeyCodes(const void* a, const void* b)
{
    // Equal codes also give -1, never 0, so the result cannot be used to test for equality.
    return *static_cast<const uint8_t*>(a) > *static_cast<const uint8_t*>(b) ? 1 : -1;
}

void CShortcutBinding::startRepeat(int16_t repeatPeriod)
{
    // Setting a binding again with period 0 therefore keeps a repeat started earlier.
    if (repeatPeriod != 0)
        repeat.init(repeatPeriod, true);
}

void CShortcutBinding::set(const uint8_t* packedKeys, uint16_t actionId, int16_t repeatPeriod)
{
    // The keys are copied in the order given, without sorting, so the caller has to pass them
    // ascending with zeros last. Null clears all four.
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
    // All four places are sorted, so a 0 passed as a key would move to the front; combinations of
    // fewer keys belong in the shorter overloads.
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
    // Only the three used places are sorted, which keeps the unused 0 at the end.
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
    // The first key is the lowest byte: keys 16 and 65 give 16 + 65 * 256 = 16656. The last key is
    // widened to unsigned first, since a code of 128 or more shifted by 24 would not fit an int.
    return keys[0] | (keys[1] << 8) | (keys[2] << 16) | (static_cast<uint32_t>(keys[3]) << 24);
}

void CShortcutBinding::toBytes(uint8_t out[kRecordSize]) const
{
    kBindingRecord.write(*this, out);
}

void CShortcutBinding::fromBytes(const uint8_t in[kRecordSize])
{
    // The result can be ignored: read() fails only when fewer bytes than the record are offered,
    // and the full size is passed.
    kBindingRecord.read(*this, in, kRecordSize);
}

void CShortcutSetKeys::markKeyRange(uint8_t first, uint8_t last)
{
    fillMask(keyMask, first, last, 1);
}

void CShortcutSetKeys::clearKeyRange(uint8_t first, uint8_t last)
{
    // The mask holds a flag and not a count, so a key is cleared even if another binding still
    // uses it.
    fillMask(keyMask, first, last, 0);
}

} // namespace km
