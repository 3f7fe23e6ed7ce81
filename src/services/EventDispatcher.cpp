// The event dispatcher: handler lists and oldest-first queues per event class.
#include "services/EventDispatcher.h"

#include <cstring>
#include <utility>

namespace {

// Cleared when the dispatcher goes at process exit: later calls are refused.
bool s_dispatcherOn = true;
// One guard for every queue, so no processing nests inside a handler.
bool s_processing = false;

// Holds s_processing true for one scope and clears it on every exit, including an exception from a
// handler. The destructor clears it unconditionally, so callers test the flag before they create a
// guard.
class ScopedProcessing
{
public:
    ScopedProcessing() { s_processing = true; }
    ~ScopedProcessing() { s_processing = false; }
};

} // namespace

CEventDispatcher::CEventDispatcher()
{
    s_dispatcherOn = true;
}

// The flag belongs to the file and not to the object, so destroying one dispatcher turns off
// lookups in every other.
CEventDispatcher::~CEventDispatcher()
{
    s_dispatcherOn = false;
}

// The common gate for sending, queuing and queries: null means the dispatcher is off or the class
// is negative or past the last slot. The pointer stays valid when a handler registers a new class,
// since the deque grows at its end.
CEventDispatcher::Slot* CEventDispatcher::slotFor(int16_t eventClass)
{
    if (!s_dispatcherOn || eventClass < 0 || static_cast<size_t>(eventClass) >= m_slots.size())
        return nullptr;
    return &m_slots[static_cast<size_t>(eventClass)];
}

const CEventDispatcher::Slot* CEventDispatcher::slotFor(int16_t eventClass) const
{
    // Casting away const is harmless here because the other overload changes nothing.
    return const_cast<CEventDispatcher*>(this)->slotFor(eventClass);
}

void CEventDispatcher::registerHandler(int16_t eventClass, EventHandler handler)
{
    if (eventClass < 0 || handler == nullptr)
        return;
    // The class number is the index, so registering class 50 first creates 51 slots, and
    // classExists then answers true for 0 to 49 although they have no handlers.
    if (static_cast<size_t>(eventClass) >= m_slots.size())
        m_slots.resize(static_cast<size_t>(eventClass) + 1);
    m_slots[static_cast<size_t>(eventClass)].handlers.push_back(handler);
}

bool CEventDispatcher::classExists(int16_t eventClass) const
{
    return slotFor(eventClass) != nullptr;
}

int32_t CEventDispatcher::dispatch(int16_t eventClass, km::_datastream& data)
{
    const Slot* slot = slotFor(eventClass);
    if (slot == nullptr)
        return 0;
    // A copy: a handler may register another one while we walk the list.
    const std::vector<EventHandler> handlers = slot->handlers;
    int32_t result = 0;
    bool first = true;
    for (EventHandler handler : handlers) {
        // The handlers share one stream, so each needs the cursor put back to where the previous
        // one started.
        data.rewind();
        const int32_t r = handler(eventClass, data);
        // Later handlers still run, but their answers are dropped.
        if (first)
            result = r;
        first = false;
    }
    return result;
}

int32_t CEventDispatcher::sendInts(int16_t eventClass, int32_t a, int32_t b, int32_t c)
{
    if ((static_cast<uint16_t>(eventClass) & 0x8000u) != 0 || slotFor(eventClass) == nullptr)
        return 0;
    // Each call has its own 12 bytes, so a handler that sends again cannot change ours.
    km::_datastream writer(12);
    writer.writeLong(a).writeLong(b).writeLong(c);
    km::_datastream payload(writer.getBuffer(), 12);
    return dispatch(eventClass, payload);
}

int32_t CEventDispatcher::sendString(int16_t eventClass, const char* text)
{
    km::_datastream payload(1024);
    payload.writeString(text);
    return dispatch(eventClass, payload);
}

// An event for an unknown class is dropped without a sign to the caller.
void CEventDispatcher::post(int16_t eventClass, const km::_datastream& data)
{
    Slot* slot = slotFor(eventClass);
    if (slot == nullptr)
        return;
    auto copy = std::make_unique<km::_datastream>(data);
    // The copy may carry a cursor that stands after the written data, as postInts leaves it.
    copy->rewind();
    slot->queue.push_back(std::move(copy));
}

void CEventDispatcher::postInts(int16_t eventClass, int32_t a, int32_t b, int32_t c)
{
    km::_datastream payload(12);
    payload.writeLong(a).writeLong(b).writeLong(c);
    post(eventClass, payload);
}

void CEventDispatcher::processOne(int16_t eventClass)
{
    Slot* slot = slotFor(eventClass);
    if (s_processing || slot == nullptr || slot->queue.empty())
        return;
    // Set only after the early returns, so a refused nested call cannot clear the flag of the
    // outer one.
    ScopedProcessing guard;
    // Taken off the queue before its handlers run, so nothing they do can free it under them.
    std::unique_ptr<km::_datastream> event = std::move(slot->queue.front());
    slot->queue.pop_front();
    dispatch(eventClass, *event);
}

void CEventDispatcher::processQueue(int16_t eventClass)
{
    if (s_processing || slotFor(eventClass) == nullptr)
        return;
    ScopedProcessing guard;
    for (;;) {
        // Looked up and tested again on each pass, because handlers may post to this class or turn
        // its state around. A handler that posts to its own class every time keeps this loop
        // running. Events posted to another class wait for that class's own processing call.
        Slot* slot = slotFor(eventClass);
        if (slot == nullptr || slot->queue.empty())
            break;
        std::unique_ptr<km::_datastream> event = std::move(slot->queue.front());
        slot->queue.pop_front();
        dispatch(eventClass, *event);
    }
}

bool CEventDispatcher::matches(const km::_datastream& event, const km::_datastream& prefix)
{
    // The cursor is the prefix length, so the caller must not rewind the prefix after writing it;
    // at position 0 it matches every event. One writeLong compares just the first 4 bytes.
    const int32_t n = prefix.getPos();
    if (n <= 0)
        return true;
    // Measured by capacity because queued events are rewound and their cursor says nothing about
    // length. The test also keeps memcmp from reading past the event's buffer.
    if (event.getCapacity() < n)
        return false;
    return std::memcmp(event.getBuffer(), prefix.getBuffer(), static_cast<size_t>(n)) == 0;
}

bool CEventDispatcher::isQueued(int16_t eventClass, const km::_datastream& prefix) const
{
    const Slot* slot = slotFor(eventClass);
    if (slot == nullptr)
        return false;
    for (const auto& event : slot->queue)
        if (matches(*event, prefix))
            return true;
    return false;
}

bool CEventDispatcher::removeQueued(int16_t eventClass, const km::_datastream& prefix)
{
    Slot* slot = slotFor(eventClass);
    if (slot == nullptr)
        return false;
    const size_t before = slot->queue.size();
    std::erase_if(slot->queue, [&](const auto& event) { return matches(*event, prefix); });
    return slot->queue.size() != before;
}

void CEventDispatcher::dropDuplicates(int16_t eventClass, const km::_datastream& prefix)
{
    Slot* slot = slotFor(eventClass);
    if (slot == nullptr)
        return;
    // The queue runs from oldest to newest, so the last match found is the newest. With A1, B, A2
    // queued and a prefix matching both A events, B and A2 remain.
    const km::_datastream* newest = nullptr;
    for (const auto& event : slot->queue)
        if (matches(*event, prefix))
            newest = event.get();
    if (newest == nullptr)
        return;
    // Comparing addresses works during the erase because only the owning pointers move, not the
    // streams they own.
    std::erase_if(slot->queue,
                  [&](const auto& event) { return event.get() != newest && matches(*event, prefix); });
}

size_t CEventDispatcher::queuedCount(int16_t eventClass) const
{
    const Slot* slot = slotFor(eventClass);
    return slot == nullptr ? 0 : slot->queue.size();
}

CEventDispatcher& GetEventDispatcher()
{
    // Its destructor runs at process exit and switches the dispatcher off.
    static CEventDispatcher instance;
    return instance;
}

void ResetEventDispatcherForTests()
{
    // Clearing the slots drops handlers and queued events together. The two flags live outside the
    // object, so they are put back separately.
    GetEventDispatcher().m_slots.clear();
    s_processing = false;
    s_dispatcherOn = true;
}
