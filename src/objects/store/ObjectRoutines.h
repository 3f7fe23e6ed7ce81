// The routines an object type names in its row: event, request and order-item routines, and the
// calls through which the rest of the game asks them.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

// What a request routine answers: nothing, or one small value. Never an address: a routine that
// hands back a click or order routine answers its number in the click-handler table.
class RequestResult
{
public:
    enum Kind : uint8_t {
        NONE,
        INT,
        PAIR,
        FLOAT,
        ORDER_ROUTINE,
    };

    static RequestResult none() { return {}; }
    static RequestResult number(int32_t value) { return {INT, value, 0.0f}; }
    // Two 16-bit values (offsets, a point): a in the low, b in the high half.
    static RequestResult pair(int16_t a, int16_t b)
    {
        return {PAIR,
                static_cast<int32_t>(static_cast<uint16_t>(a) |
                                     (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16)),
                0.0f};
    }
    static RequestResult real(float value) { return {FLOAT, 0, value}; }
    static RequestResult orderRoutine(int32_t routineNumber) { return {ORDER_ROUTINE, routineNumber, 0.0f}; }

    Kind kind() const { return m_kind; }
    bool isNone() const { return m_kind == NONE; }
    // The number of INT and ORDER_ROUTINE, both halves of PAIR, a FLOAT truncated; 0 for none.
    int32_t asInt() const;
    int16_t first() const { return static_cast<int16_t>(m_int & 0xFFFF); }
    int16_t second() const { return static_cast<int16_t>(static_cast<uint32_t>(m_int) >> 16); }
    // A FLOAT as it is, an INT converted; 0 for every other kind.
    float asFloat() const;

    bool operator==(const RequestResult&) const = default;

private:
    RequestResult() = default;
    RequestResult(Kind kind, int32_t value, float real) : m_kind(kind), m_int(value), m_float(real) {}

    Kind m_kind = NONE;
    int32_t m_int = 0;
    float m_float = 0.0f;
};

// Column 326: (object, event column) -> false when the routine took care of the event.
using EventRoutine = bool (*)(_OBJECT* obj, int32_t event);
// Column 362: (self, other or null, code, parameter) -> the answer. The parameter is pointer wide,
// so a caller may hand a record for the routine to fill.
using RequestRoutine = RequestResult (*)(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
// Column 114: (object or null, map x, map y, order flags) -> the order click's answer.
using OrderItemRoutine = int16_t (*)(_OBJECT* obj, int32_t x, int32_t y, int32_t flags);

// The routines of a type row; null when the row names none (or one this build lacks).
EventRoutine GetTypeEventRoutine(int16_t row);
RequestRoutine GetTypeRequestRoutine(int16_t row);
OrderItemRoutine GetTypeOrderItemRoutine(int16_t row);

// The only event a client asks its types about; every other answers false there.
constexpr int32_t EVENT_CLIENT_TICK = 349;

// False on a network client for every event but 349, without calling anything; true for a null
// object or a type without an event routine; else the routine's answer.
bool do_event_callHandler(_OBJECT* obj, int32_t event);
// The answer of the object type's request routine; none for a null object or a type without one.
RequestResult do_obj_callRequest(_OBJECT* obj, _OBJECT* other, int32_t code, intptr_t param);

} // namespace km
