// The type routines of events, requests and order items, found by the handler number in the row.
#include "objects/store/ObjectRoutines.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/geometry.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"

namespace km {
namespace {

// Turns the handler number in a type's row into a callable routine through the object type hooks,
// then calls it for an object. The three getters differ only in column and hook. Both callers look
// the routine up again on each call from obj->sGroup, and a missing routine gives a neutral
// answer: true for events, none for requests.
int32_t HandlerOf(int16_t row, int16_t column)
{
    return g_ItemDb.getInt(row, column, 0);
}

template <class Routine, class Hook> Routine Resolve(int16_t row, int16_t column, const Hook& hook)
{
    const int32_t handler = HandlerOf(row, column);
    // Calling an unfilled std::function throws, so the hook is tested first; number 0 never
    // reaches it.
    return handler != 0 && hook ? hook(handler) : nullptr;
}

bool IsClient()
{
    const NetServices* s = GetNetServices();
    return s && s->isClient();
}

} // namespace

int32_t RequestResult::asInt() const
{
    if (m_kind == FLOAT)
        return ClampedInt(m_float);
    // PAIR comes back packed: pair(1, 2) gives 1 + 2 * 65536 = 131073.
    return m_kind == NONE ? 0 : m_int;
}

float RequestResult::asFloat() const
{
    if (m_kind == FLOAT)
        return m_float;
    return m_kind == INT ? static_cast<float>(m_int) : 0.0f;
}

EventRoutine GetTypeEventRoutine(int16_t row)
{
    return Resolve<EventRoutine>(row, COL_EVENT_ROUTINE, GetObjectHooks().types.eventRoutineOfHandler);
}

RequestRoutine GetTypeRequestRoutine(int16_t row)
{
    return Resolve<RequestRoutine>(row, COL_REQUEST_ROUTINE, GetObjectHooks().types.requestRoutineOfHandler);
}

OrderItemRoutine GetTypeOrderItemRoutine(int16_t row)
{
    return Resolve<OrderItemRoutine>(row, COL_ORDER_ITEM, GetObjectHooks().types.orderItemRoutineOfHandler);
}

bool do_event_callHandler(_OBJECT* obj, int32_t event)
{
    // Tested before the null check, so on a client a null object still answers false for events
    // other than 349.
    if (IsClient() && event != EVENT_CLIENT_TICK)
        return false;
    if (!obj)
        return true;
    const EventRoutine routine = GetTypeEventRoutine(obj->sGroup);
    return routine ? routine(obj, event) : true;
}

RequestResult do_obj_callRequest(_OBJECT* obj, _OBJECT* other, int32_t code, intptr_t param)
{
    if (!obj)
        return RequestResult::none();
    const RequestRoutine routine = GetTypeRequestRoutine(obj->sGroup);
    return routine ? routine(obj, other, code, param) : RequestResult::none();
}

} // namespace km
