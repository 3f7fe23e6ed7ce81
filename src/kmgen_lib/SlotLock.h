// The 256 numbered critical sections and the scoped lock that takes one.
#pragma once
#include <cstdint>

namespace km {

constexpr int kSlotCount = 256;

// The tables are ready before main() runs (so before any second thread); these calls only zero
// the counters once, as the first use of the slots.
void InitSlotTable();
void InitSlotCriticalSection(int16_t slot);
// A slot is re-entrant on the thread that holds it. Slots outside 0..255 are ignored.
void EnterSlotCriticalSection(int16_t slot);
void LeaveSlotCriticalSection(int16_t slot);
// How many times the slot is held right now (enters minus leaves).
int32_t GetSlotLockCount(int16_t slot);

// Holds the slot for its lifetime.
class CSlotLock
{
public:
    explicit CSlotLock(int16_t slot);
    virtual ~CSlotLock();
    CSlotLock(const CSlotLock&) = delete;
    CSlotLock& operator=(const CSlotLock&) = delete;

private:
    int16_t m_slot;
};

} // namespace km
