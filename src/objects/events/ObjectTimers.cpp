// Object timers and collections, with the messages the host records for its clients.
#include "objects/events/ObjectTimers.h"

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/NetServices.h"
#include "net/NetMessages.h"
#include "objects/events/EventLines.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"

namespace km {
namespace {

// Counts an object's timers forward, fires their events, and moves objects between the collections
// it owns. The timer tick first runs a cheap pass that settles timers still short of their period,
// then hands the rest to a slower loop that can fire events. Timer calls look the slot up first,
// so a null object or a bad index ends in a null pointer and no work. Operations that take a send
// flag change the local state first and then, on the host, post the matching message. A
// collection's set is created by the first add, so the other collection routines accept a missing
// set.
_OBJTIMER* Timer(_OBJECT* obj, int32_t index)
{
    return obj && index >= 0 && index < kObjectTimers ? &obj->timers[index] : nullptr;
}

const _OBJTIMER* Timer(const _OBJECT* obj, int32_t index)
{
    return obj && index >= 0 && index < kObjectTimers ? &obj->timers[index] : nullptr;
}

// Posts a message that carries just the object and the index. The callers reach it after Timer has
// accepted the index, so the narrowing to one byte loses nothing.
template <int16_t Id>
void SendTimer(const _OBJECT* obj, int32_t index, bool send)
{
    if (send && ObjIsHost())
        net_post(NetMsg<Id>{.objNr = obj->sObjNr, .index = static_cast<uint8_t>(index)});
}

bool ValidCol(const _OBJECT* obj, int32_t index)
{
    return obj && index >= 0 && index < kObjectCollections;
}

// Moves the front member of collection 0 to collection 2; false when collection 0 is empty.
bool ReleaseFront(_OBJECT* owner)
{
    // True means that an entry left collection 0, not that an object reached collection 2. A front
    // entry that no longer resolves is dropped by its position, since there is no object to name,
    // and it still uses up one step of ReleaseCount.
    CObjectSet* set = do_col_getList(0, owner);
    if (!set || set->size() == 0)
        return false;
    _OBJECT* member = set->members().front().getObject();
    if (member) {
        // The pointer was resolved before the removal, so it stays usable for the add once the
        // entry is gone.
        do_col_remove(owner, member, 0, true);
        do_col_add(member, owner, 2, true);
    } else {
        do_col_removeAt(0, owner, 0, true);
    }
    return true;
}

void ReleaseCount(_OBJECT* owner, int32_t count)
{
    // A count larger than the collection is harmless, because the loop ends when ReleaseFront
    // finds nothing left.
    for (int32_t i = 0; i < count && ReleaseFront(owner); ++i) {
    }
}

int32_t MembersHeld(_OBJECT* owner)
{
    return do_obj_callRequest(owner, nullptr, REQUEST_MEMBERS_HELD, 0).asInt();
}

// Settles a timer that is idle or far from its period and answers true; false leaves it to the
// general advance, which the wrap of a period needs.
inline bool SettleIfCounting(_OBJTIMER& t, int32_t ms)
{
    // wraps describes the last advance alone, so it is cleared here or an old count would remain
    // on a timer that did not move.
    if (t.position == -1 || t.period <= 0 || t.paused) {
        t.wraps = 0;
        return true;
    }
    // Comparing ms with the time left avoids adding first, which could overflow. With period 1000
    // and position 900, 50 ms gives 950 and is settled here, while 100 ms is not below the 100
    // left and goes to the general advance.
    if (ms >= 0 && t.position < t.period && ms < t.period - t.position) {
        t.position += ms;
        t.wraps = 0;
        return true;
    }
    return false;
}

// Most timers are idle or far from their period: settles those in order, up to the first that
// reaches its period (answered; kObjectTimers when none does). This path calls nothing, so the
// tick over thousands of objects pays no call set-up for their timers.
int SettleCountingTimers(_OBJTIMER* timers, int32_t ms)
{
    // The timer at the answered index is still untouched, while those before it already have this
    // tick's time. The caller must go on from exactly that index, or some timers would be counted
    // twice.
    for (int i = 0; i < kObjectTimers; ++i)
        if (!SettleIfCounting(timers[i], ms))
            return i;
    return kObjectTimers;
}

// The timers from `first` on, in order: the events of one timer may change the later ones.
[[gnu::noinline]] void AdvanceTimersFrom(_OBJECT* obj, int first, int32_t ms)
{
    for (int i = first; i < kObjectTimers; ++i) {
        _OBJTIMER& t = obj->timers[i];
        // The test is repeated at each timer's turn, because an event fired by an earlier one may
        // have started, stopped or paused it.
        if (SettleIfCounting(t, ms))
            continue;
        // The number of completed periods is kept in a local, so an event that restarts this timer
        // does not change how often the loop fires. Three periods completed in one long tick fire
        // the event three times.
        const int16_t fired = t.advance(ms);
        for (int16_t n = 0; n < fired; ++n)
            do_event_fire(obj, kTimerEvents[i], false);
    }
}

} // namespace

void do_timer_start(_OBJECT* obj, int32_t index, int32_t duration, bool repeat, bool send)
{
    _OBJTIMER* t = Timer(obj, index);
    if (!t)
        return;
    t->init(duration, repeat);
    if (send && ObjIsHost()) {
        net_post(NetMsg<NETMSG_TIMER_START>{.objNr = obj->sObjNr,
                                            .index = static_cast<uint8_t>(index),
                                            .duration = duration,
                                            .repeat = static_cast<uint8_t>(repeat ? 1 : 0)});
    }
}

void do_timer_stop(_OBJECT* obj, int32_t index, bool send)
{
    if (_OBJTIMER* t = Timer(obj, index)) {
        t->reset();
        SendTimer<NETMSG_TIMER_STOP>(obj, index, send);
    }
}

void do_timer_pause(_OBJECT* obj, int32_t index, bool send)
{
    if (_OBJTIMER* t = Timer(obj, index)) {
        t->pause();
        SendTimer<NETMSG_TIMER_PAUSE>(obj, index, send);
    }
}

void do_timer_resume(_OBJECT* obj, int32_t index, bool send)
{
    if (_OBJTIMER* t = Timer(obj, index)) {
        t->resume();
        SendTimer<NETMSG_TIMER_RESUME>(obj, index, send);
    }
}

bool do_timer_isRunning(const _OBJECT* obj, int32_t index)
{
    const _OBJTIMER* t = Timer(obj, index);
    return t && t->isStarted();
}

bool do_timer_isPaused(const _OBJECT* obj, int32_t index)
{
    const _OBJTIMER* t = Timer(obj, index);
    return t && t->isPaused();
}

// The position is stored unchecked and no message is posted. The update treats -1 as idle, and a
// position at or past the period goes to the general advance on the next tick.
void do_timer_setElapsed(_OBJECT* obj, int32_t index, int32_t ms)
{
    if (_OBJTIMER* t = Timer(obj, index))
        t->position = ms;
}

void do_timer_update(_OBJECT* obj, int32_t ms)
{
    if (!obj)
        return;
    const int first = SettleCountingTimers(obj->timers, ms);
    if (first < kObjectTimers)
        AdvanceTimersFrom(obj, first, ms);
}

void do_col_add(_OBJECT* member, _OBJECT* owner, int32_t index, bool send)
{
    if (!member || !ValidCol(owner, index))
        return;
    // A reference to the owner's pointer, so that a newly created set is stored in the record and
    // not just in a local.
    CObjectSet*& set = owner->collections[index].pSet;
    if (!set)
        set = new CObjectSet();
    // A member already present ends the call before the message, so a repeated add posts nothing.
    if (set->contains(member->sObjNr))
        return;
    set->add(member);
    if (send && ObjIsHost())
        net_post(NetMsg<NETMSG_COL_ADD>{
            .owner = owner->sObjNr, .index = static_cast<int16_t>(index), .member = member->sObjNr});
}

void do_col_remove(_OBJECT* owner, _OBJECT* member, int32_t index, bool send)
{
    CObjectSet* set = do_col_getList(index, owner);
    if (!set || !member || !set->contains(member->sObjNr))
        return;
    set->remove(member);
    if (send && ObjIsHost())
        net_post(NetMsg<NETMSG_COL_REMOVE>{
            .owner = owner->sObjNr, .index = static_cast<int16_t>(index), .member = member->sObjNr});
}

void do_col_removeAt(int32_t index, _OBJECT* owner, int32_t position, bool send)
{
    // The message names a position instead of a member, so it is posted only after the local
    // removal at that position succeeded.
    CObjectSet* set = do_col_getList(index, owner);
    if (!set || position < 0 || position >= set->size() || !set->removeAt(position))
        return;
    if (send && ObjIsHost())
        net_post(NetMsg<NETMSG_COL_REMOVEAT>{
            .owner = owner->sObjNr, .index = static_cast<int16_t>(index), .position = static_cast<int16_t>(position)});
}

// Empties the set but keeps it allocated for later adds. The message goes out even when the set
// was already empty.
void do_col_clear(int32_t index, _OBJECT* owner, bool send)
{
    CObjectSet* set = do_col_getList(index, owner);
    if (!set)
        return;
    set->clear();
    if (send && ObjIsHost())
        net_post(NetMsg<NETMSG_COL_CLEAR>{.owner = owner->sObjNr, .index = static_cast<int16_t>(index)});
}

void do_col_reset(_OBJECT* owner, int32_t index, bool send)
{
    CObjectSet* set = do_col_getList(index, owner);
    if (!set)
        return;
    set->purge();
    if (send && ObjIsHost())
        net_post(NetMsg<NETMSG_COL_CLEAR>{.owner = owner->sObjNr, .index = static_cast<int16_t>(index)});
}

CObjectSet* do_col_getList(int32_t index, const _OBJECT* obj)
{
    return ValidCol(obj, index) ? obj->collections[index].pSet : nullptr;
}

int32_t do_col_getCount(int32_t index, const _OBJECT* obj)
{
    const CObjectSet* set = do_col_getList(index, obj);
    return set ? set->size() : 0;
}

void do_col_freeAll(_OBJECT* obj)
{
    if (!obj)
        return;
    for (_OBJCOL& col : obj->collections) {
        delete col.pSet;
        // The null pointer makes do_col_getList answer null afterwards, and a later add creates a
        // fresh set.
        col.pSet = nullptr;
    }
}

void do_col_releaseAll(_OBJECT* owner)
{
    if (!owner)
        return;
    // The count comes from the object's own answer to the request, not from the size of collection
    // 0.
    const int32_t count = MembersHeld(owner);
    if (count >= 1)
        ReleaseCount(owner, count);
}

void do_col_releaseDown(int32_t unitsLeft, _OBJECT* owner)
{
    if (!owner)
        return;
    const int32_t perUnit = GetObjectTypeInt(owner, COL_SQUAD_SIZES, 2);
    if (perUnit <= 0)
        return;
    const int32_t held = MembersHeld(owner);
    // With 3 members per unit and 8 held there are 2 full units. One unit left releases 3 members,
    // two left release the 2 extra ones, and three left release none. A call releases at most one
    // unit's worth, however far unitsLeft has dropped.
    const int32_t fullUnits = held / perUnit;
    if (unitsLeft < fullUnits)
        ReleaseCount(owner, perUnit);
    else if (unitsLeft == fullUnits)
        ReleaseCount(owner, held % perUnit);
}

void do_hub_releaseSquadOpsId(_OBJECT* hub, int32_t opsId)
{
    if (!hub)
        return;
    if (hub->sGroup != GROUP_CU_HUB) {
        _string text;
        text.format("do_hub_releaseSquadOpsId: sGroup != GROUP_CU_HUB, sObjNr: %d", hub->sObjNr);
        _exception::raise(text);
    }
    CObjectSet* set = do_col_getList(0, hub);
    if (!set)
        return;
    // Walking from the back keeps the indexes still to be visited valid when a member is removed.
    // The matching members therefore enter collection 2 in reverse order.
    for (int32_t i = set->size() - 1; i >= 0; --i) {
        // The size is read again on each pass, so an index beyond a set that has shrunk is
        // skipped.
        if (i >= set->size())
            continue;
        _OBJECT* member = set->members()[static_cast<size_t>(i)].getObject();
        if (member && member->goid == opsId) {
            do_col_remove(hub, member, 0, true);
            do_col_add(member, hub, 2, true);
        }
    }
}

} // namespace km
