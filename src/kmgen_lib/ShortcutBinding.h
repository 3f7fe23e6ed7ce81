// Key combinations: the binding record of the keyboard shortcut sets, the key order, a set's key mask.
#pragma once
#include "kmgen_lib/_cyclicCounter.h"

#include <cstddef>
#include <cstdint>

namespace km {

// Order of two key codes (by address, unsigned): 1 when the first is greater, otherwise -1.
int CompareKeyCodes(const void* a, const void* b);

// Up to four keys, in ascending order with unused places 0 at the end, bound to an action; the
// embedded counter repeats the action while the keys stay down.
struct CShortcutBinding
{
    // The record as shortcut sets store it: keys, action id, 2 padding bytes, the counter.
    static constexpr size_t kRecordSize = 20;

    uint8_t keys[4] = {0, 0, 0, 0};
    uint16_t usActionId = 0;
    _cyclicCounter repeat; // position -1 = no auto-repeat

    // A repeat period other than 0 starts the counter looping; 0 leaves it as it is.
    void set(const uint8_t* packedKeys, uint16_t actionId, int16_t repeatPeriod);
    void set(uint8_t k1, uint8_t k2, uint8_t k3, uint8_t k4, uint16_t actionId, int16_t repeatPeriod);
    void set(uint8_t k1, uint8_t k2, uint8_t k3, uint16_t actionId, int16_t repeatPeriod);
    void set(uint8_t k1, uint8_t k2, uint16_t actionId, int16_t repeatPeriod);
    void set(uint8_t k1, uint16_t actionId, int16_t repeatPeriod);

    // The four key bytes as one value: equal combinations give equal values.
    uint32_t keyCode() const;

    // Little-endian, field by field, padding written as 0.
    void toBytes(uint8_t out[kRecordSize]) const;
    void fromBytes(const uint8_t in[kRecordSize]);

private:
    void startRepeat(int16_t repeatPeriod);
};

// The id and key mask of a keyboard shortcut set: the set polls only the keys its bindings use.
struct CShortcutSetKeys
{
    uint16_t usId = 0;
    uint8_t keyMask[256] = {}; // 1 = some binding uses the key

    void setId(uint16_t id) { usId = id; }
    void markKey(uint8_t key) { keyMask[key] = 1; }
    void clearKey(uint8_t key) { keyMask[key] = 0; }
    // Both ends included; nothing changes when first is greater than last.
    void markKeyRange(uint8_t first, uint8_t last);
    void clearKeyRange(uint8_t first, uint8_t last);
};

} // namespace km
