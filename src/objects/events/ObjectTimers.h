// The seven general timers and the three object collections of every object, and the release
// routines that move members from collection 0 to collection 2.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>

namespace km {

class CObjectSet;

// A timer is the general library's counter: period, position, looped, paused and wraps are its
// duration, elapsed time, repeat flag, pause flag and the periods the last advance completed.
using _OBJTIMER = _cyclicCounter;
constexpr int kObjectTimers = 7;
constexpr int kObjectCollections = 3;

// The event each timer fires per completed period, by index 0-6.
constexpr int32_t kTimerEvents[kObjectTimers] = {328, 330, 329, 397, 447, 465, 535};

constexpr int16_t GROUP_CU_HUB = 684;
constexpr int32_t REQUEST_MEMBERS_HELD = 12;
constexpr int16_t COL_SQUAD_SIZES = 346;

// Timers: an index outside 0-6 does nothing and the queries answer false. With send set the host
// tells the clients.
void do_timer_start(_OBJECT* obj, int32_t index, int32_t duration, bool repeat, bool send);
void do_timer_stop(_OBJECT* obj, int32_t index, bool send);
void do_timer_pause(_OBJECT* obj, int32_t index, bool send);
void do_timer_resume(_OBJECT* obj, int32_t index, bool send);
// Started with a duration above 0; a one-shot timer that ran out still answers true.
bool do_timer_isRunning(const _OBJECT* obj, int32_t index);
bool do_timer_isPaused(const _OBJECT* obj, int32_t index);
void do_timer_setElapsed(_OBJECT* obj, int32_t index, int32_t ms);
// Advances timers 1 to 7 by the object's elapsed time and fires each one's event once per period
// it completed.
void do_timer_update(_OBJECT* obj, int32_t ms);

// Collections: an index outside 0-2 does nothing and answers 0 or null.
void do_col_add(_OBJECT* member, _OBJECT* owner, int32_t index, bool send);
void do_col_remove(_OBJECT* owner, _OBJECT* member, int32_t index, bool send);
void do_col_removeAt(int32_t index, _OBJECT* owner, int32_t position, bool send);
void do_col_clear(int32_t index, _OBJECT* owner, bool send);
// Drops the members that no longer resolve or are dead; the clients clear the whole collection.
void do_col_reset(_OBJECT* owner, int32_t index, bool send);
CObjectSet* do_col_getList(int32_t index, const _OBJECT* obj);
int32_t do_col_getCount(int32_t index, const _OBJECT* obj);
// Deletes the three sets (the record is freed).
void do_col_freeAll(_OBJECT* obj);

// Members leave collection 0 from its front for collection 2, each move recorded.
void do_col_releaseAll(_OBJECT* owner);
void do_col_releaseDown(int32_t unitsLeft, _OBJECT* owner);
void do_hub_releaseSquadOpsId(_OBJECT* hub, int32_t opsId);

} // namespace km
