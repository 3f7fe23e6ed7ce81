// The events object types react to and the request codes their request routines answer, the shot
// blocker search and the squad checks. An event is the data base column whose lines run when it
// happens; a request is a numbered question or order to an object's type.
#pragma once
#include "objects/combat/Damage.h" // EVENT_AIM_LOCKED, EVENT_HIT_ABSORBED
#include "objects/events/EventLines.h"
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

// Events (data base columns).
enum ObjectEvent : int32_t
{
    EVENT_WEAPON_CYCLE = 292,   // the weapon cycle counter ran out; the AI resets it
    EVENT_KILLED = 295,
    EVENT_STARTED = 299,        // unit and building start, remains and shots (forced)
    EVENT_PATH_END = 300,
    EVENT_SHOT_LAUNCHED = 303,
    EVENT_AI_MODE_4 = 304,
    EVENT_STARTS_MOVING = 305,
    EVENT_BUILT = 307,          // construction or emerging finished
    EVENT_MODE_APPLIED = 308,
    EVENT_TYPE_PHASE_FIRST = 310, // 310-316: extractor and hub phases
    EVENT_TYPE_PHASE_LAST = 316,
    EVENT_HEIGHT_LANDED = 317,
    EVENT_HEIGHT_ROSE = 318,
    EVENT_HEIGHT_FELL = 319,
    EVENT_BUILDING_ENTER = 320,
    EVENT_BUILDING_LEAVE = 321,
    EVENT_HIT_PLAIN = 322,      // 322-325 by the hit kind
    EVENT_HIT_LAST = 325,
    EVENT_TIMER_0 = 328,
    EVENT_TIMER_2 = 329,
    EVENT_TIMER_1 = 330,
    EVENT_HIT_NOT_ABSORBED = 339,
    // 349 and 350, the client's and the host's processing step: EVENT_TICK and EVENT_TICK_SLOW.
    EVENT_GROUP_STOPPED = 354,
    EVENT_TYPE_356 = 356,       // 356-359, 396: type-defined (animations, sounds, networks)
    EVENT_TYPE_357 = 357,
    EVENT_TYPE_358 = 358,
    EVENT_TYPE_359 = 359,
    EVENT_BUILD_STARTED = 360,
    EVENT_SET_DOWN = 380,
    EVENT_AIM_RELEASED = 382,
    EVENT_OPERATIONAL = 393,
    EVENT_NOT_OPERATIONAL = 394,
    EVENT_TYPE_396 = 396,
    EVENT_TIMER_3 = 397,
    EVENT_TYPE_419 = 419,
    EVENT_TYPE_420 = 420,
    EVENT_SCRIPTED = 437,
    EVENT_TIMER_4 = 447,
    EVENT_SNARED_448 = 448,
    EVENT_SNARED_450 = 450,
    EVENT_TIMER_5 = 465,
    EVENT_ON_GROUND_TINT = 503,
    EVENT_OFF_GROUND_TINT = 504,
    EVENT_TIMER_6 = 535,
    EVENT_GROUP_ASSIGNED = 538,
};

// Request codes.
enum ObjectRequest : int32_t
{
    REQ_DOCK_OFFSET = 1,
    REQ_PASSAGE_OPEN = 2,
    REQ_PASSAGE_CLOSE = 3,
    REQ_CLICK_ORDER = 4,
    REQ_TAKE_IN = 6,
    REQ_ACCEPT_UNIT = 7,
    REQ_DOCK_APPROACH = 8,
    REQ_COUNTER_MASK = 9,
    REQ_OFFERED_ORDER = 10,
    REQ_TYPE_11 = 11,
    REQ_RELEASE_COUNT = 12,
    REQ_TYPE_13 = 13,
    REQ_LOAD_ROCKET = 14,
    REQ_ACTION_STATUS = 20,
    REQ_ACTION_DO = 21,
    REQ_SQUAD_ACTION = 30,
    // 40, the value query of the data base's value callbacks: REQUEST_OBJECT_VALUE.
    REQ_SHOT_BLOCKED = 60,
    REQ_ABSORB_HIT_1 = 61,
    REQ_ABSORB_HIT_2 = 62,
    REQ_SQUAD_ACTIVE = 80,
    REQ_SQUAD_MAY_START = 81,
    REQ_SQUAD_CHECK_3 = 82,
};

// The event of object timer 0-6 when it expires.
int32_t TimerEvent(int32_t timer);

// The squad checks 80-82: an answer of 0 or 1, or no request routine, allows; anything else refuses.
bool SquadCheckAllows(_OBJECT* obj, int32_t code, int32_t param);

// The first object filed in the shared sector grid's cells that meet the shot's flight line box
// widened by 256 whose request routine answers request 60 with non-zero: its shield stops the
// shot. Null when none does.
_OBJECT* do_shot_findBlocker(_OBJECT* shot, int32_t param);

} // namespace km
