// The program's message switchboard: event classes with handlers, sent at once or queued.
#pragma once
#include "kmgen_lib/csb.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// Event classes the program registers, in the order AppMain registers them.
constexpr int16_t EVENT_GAME_CONTROL = 0;
constexpr int16_t EVENT_REPORT = 10;
constexpr int16_t EVENT_LOG = 20;
constexpr int16_t EVENT_LOG_SPARE = 21;
constexpr int16_t EVENT_GUI_SOUND = 30;
constexpr int16_t EVENT_VOICE_FILTER = 40;
constexpr int16_t EVENT_VOICE = 41;
constexpr int16_t EVENT_KEY_COMMAND = 50;

// A handler reads its payload from the start and answers a number.
using EventHandler = int32_t (*)(int32_t eventClass, km::_datastream& data);

class CEventDispatcher
{
public:
    CEventDispatcher();
    virtual ~CEventDispatcher();
    CEventDispatcher(const CEventDispatcher&) = delete;
    CEventDispatcher& operator=(const CEventDispatcher&) = delete;

    // Appends the handler to the class, creating the class (and every one below it) first.
    void registerHandler(int16_t eventClass, EventHandler handler);
    bool classExists(int16_t eventClass) const;

    // Every handler of the class in registration order; the first one's answer, or 0 when the
    // class is negative, unknown, without handlers, or the dispatcher is off.
    int32_t dispatch(int16_t eventClass, km::_datastream& data);
    // Three int32 values in one fixed 12-byte read-only payload; classes with bit 0x8000 set
    // are refused.
    int32_t sendInts(int16_t eventClass, int32_t a, int32_t b, int32_t c);
    // The text as an int16-length string payload, dispatched at once.
    int32_t sendString(int16_t eventClass, const char* text);

    // Queues a copy of the payload (whole buffer, cursor at its start); the caller keeps its own.
    void post(int16_t eventClass, const km::_datastream& data);
    void postInts(int16_t eventClass, int32_t a, int32_t b, int32_t c);

    // Dispatch and drop the oldest queued event, or all of them including those that handlers
    // post meanwhile. Both do nothing while any queue is being processed.
    void processOne(int16_t eventClass);
    void processQueue(int16_t eventClass);

    // A queued event matches when its buffer begins with the prefix's written bytes.
    bool isQueued(int16_t eventClass, const km::_datastream& prefix) const;
    // Drops every match; true when one was dropped.
    bool removeQueued(int16_t eventClass, const km::_datastream& prefix);
    // Drops every match but the newest, which keeps its place.
    void dropDuplicates(int16_t eventClass, const km::_datastream& prefix);

    size_t queuedCount(int16_t eventClass) const;

private:
    friend void ResetEventDispatcherForTests();
    struct Slot
    {
        std::vector<EventHandler> handlers;
        std::deque<std::unique_ptr<km::_datastream>> queue;
    };

    Slot* slotFor(int16_t eventClass);
    const Slot* slotFor(int16_t eventClass) const;
    static bool matches(const km::_datastream& event, const km::_datastream& prefix);

    // A deque: growing never moves the slots.
    std::deque<Slot> m_slots;
};

// The one dispatcher, created on first use.
CEventDispatcher& GetEventDispatcher();

// Empties the one dispatcher: no classes, nothing queued (tests).
void ResetEventDispatcherForTests();
