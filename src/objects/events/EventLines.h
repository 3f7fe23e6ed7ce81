// Event lines: the reactions of an object type kept as data in its event columns, fired at once
// or after a delay, each a condition and one action.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>
#include <vector>

namespace km {

class CItemDbCell;

// One line is seven integer elements of the event column's cell.
struct _EVENTLINE
{
    int32_t lDelay = 0;   // ms; above 0 schedules the line
    int32_t lAction = 0;  // 1-34
    int32_t lColumn = 0;  // the column the action works on
    int32_t lTypeRow = 0; // the type spawned by action 33
    int32_t lExtra = 0;   // timer duration, emitter parameter, strobe count, ...
    int32_t lCondKind = 0;
    int32_t lCondValue = 0; // kind 40; kinds 30 and 41 read the nested list there
};
constexpr int kEventLineElements = 7;

// A line waiting for its delay: the object by number and uid, so a reused record never runs it.
struct ScheduledEventLine
{
    int16_t sObjNr = -1; // -1: fired for no object
    uint32_t uid = 0;
    int16_t sEvent = 0;
    int16_t sLine = 0;
    int32_t lRemaining = 0; // ms
    bool bDone = false;     // ran or dropped during the current walk
};
extern std::vector<ScheduledEventLine> gScheduledEventLines;

// The object whose lines run now; the data base's value hooks read it. Cleared when its record
// is freed.
extern _OBJECT* gEventObject;
// While not 0 no event fires.
extern int16_t gEventSuspendCount;

constexpr int32_t EVENT_TICK = 349;
constexpr int32_t EVENT_TICK_SLOW = 350;
constexpr int32_t EVENT_ANIM_WAIT = 304;
constexpr int32_t REQUEST_OBJECT_VALUE = 40;

// Sees every event that fires on an object (tools and tests count them); null: nobody watches.
using EventFireWatcher = void (*)(const _OBJECT* obj, int32_t event);
extern EventFireWatcher gEventFireWatcher;

// Fires the event on the object: asks the type's event function (unless skipHandler), then runs
// each line now or schedules it. True when a line that ran now acted.
bool do_event_fire(_OBJECT* obj, int32_t event, bool skipHandler);
// Checks and performs line `index` of the cell; true when the action counts as acted (1, 16).
bool do_event_processLine(const CItemDbCell* lines, int32_t index, _OBJECT* obj, int32_t event, bool log);
void do_event_schedule(_OBJECT* obj, int32_t event, int32_t index, int32_t delay);
// Counts the scheduled lines down by the frame time and runs those that fell below 0. Lines
// scheduled meanwhile start counting in the next call.
void do_event_runScheduled(int32_t elapsed);
// True when one line of the column is in effect on the object (its anim state, effect, sound,
// emitter or particle emitter runs).
bool do_event_isActive(int32_t event, _OBJECT* obj);
// The data base's hooks for values that depend on the current object.
int32_t do_event_getObjectValue(int16_t code);
float do_event_getObjectFloat(int16_t code);
uint32_t do_event_getObjectRandom();
void do_event_setCurrentObject(_OBJECT* obj);
void do_event_suspend();
void do_event_resume();

// The store empties: scheduled lines of the old objects go (uids restart), and the current object.
void ClearScheduledEventLines();
// The store frees a record.
void ForgetEventObject(const _OBJECT* obj);

} // namespace km
