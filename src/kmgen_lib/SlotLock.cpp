// Numbered critical sections as recursive mutexes with a hold counter each.
#include "kmgen_lib/SlotLock.h"

#include <atomic>
#include <mutex>

namespace km {
namespace {
// Static objects: constructed before main(), long before the sound thread starts.
std::recursive_mutex g_slots[kSlotCount];
std::atomic<int32_t> g_counts[kSlotCount];
std::once_flag g_tableOnce;

bool ValidSlot(int16_t slot)
{
    return slot >= 0 && slot < kSlotCount;
}
} // namespace

void InitSlotTable()
{
    std::call_once(g_tableOnce, [] {
        for (auto& c : g_counts)
            c.store(0);
    });
}

void InitSlotCriticalSection(int16_t slot)
{
    (void)slot; // the mutexes need no set-up of their own
    InitSlotTable();
}

void EnterSlotCriticalSection(int16_t slot)
{
    if (!ValidSlot(slot))
        return;
    InitSlotTable(); // never zero a counter after it started counting
    g_slots[slot].lock();
    g_counts[slot].fetch_add(1);
}

void LeaveSlotCriticalSection(int16_t slot)
{
    if (!ValidSlot(slot))
        return;
    g_counts[slot].fetch_sub(1);
    g_slots[slot].unlock();
}

int32_t GetSlotLockCount(int16_t slot)
{
    return ValidSlot(slot) ? g_counts[slot].load() : 0;
}

CSlotLock::CSlotLock(int16_t slot) : m_slot(slot)
{
    EnterSlotCriticalSection(slot);
}

CSlotLock::~CSlotLock()
{
    LeaveSlotCriticalSection(m_slot);
}

} // namespace km
