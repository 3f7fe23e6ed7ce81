// Event lines: firing, the condition and action tables, spawning, scheduling and the value hooks.
#include "objects/events/EventLines.h"

#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ProjectRand.h"
#include "gfx/ShapeRotation.h"
#include "net/NetMessages.h"
#include "objects/events/ObjectGpe.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "services/CrashHandler.h"
#include "services/DebugSwitches.h"
#include "services/GameData.h"
#include "services/Log.h"

#include <algorithm>

namespace km {

// Entries are appended by do_event_schedule, counted down by index in do_event_runScheduled and
// erased only after that walk. An append may move the storage, so no reference to an entry may be
// kept across the running of a line.
std::vector<ScheduledEventLine> gScheduledEventLines;
// Set before the elements of a line are read, because a value in the data base may be computed
// from this object. It stays set after the lines have run, until another object replaces it or it
// is cleared.
_OBJECT* gEventObject = nullptr;
int16_t gEventSuspendCount = 0;
// Called before the type's event function, so it also sees events which that function then stops
// and events whose column holds no lines.
EventFireWatcher gEventFireWatcher = nullptr;

namespace {

constexpr int16_t COL_CLASS = 98;
// Keeps the range in Jitter small: 2 * 32767 + 1 is 65535, far from overflowing an int32_t.
constexpr int32_t kSpreadLimit = 32767;
// Walks of the scheduled list in progress; a line scheduled meanwhile waits for the next frame.
bool s_walking = false;

// Gives an empty string for a column without a name, so the %s of the log lines never gets a null
// pointer.
const char* ColumnName(int32_t column)
{
    const char* name = g_ItemDb.getColumnName(static_cast<int16_t>(column));
    return name ? name : "";
}

int32_t TypeClass(const _OBJECT* obj)
{
    return GetObjectTypeInt(obj, COL_CLASS);
}

// Tests only the low 16 bits, so 0 and 65536 both become -1. Other values are passed on whole,
// including their high bits.
int32_t ExtraOrDefault(int32_t extra)
{
    return (extra & 0xFFFF) == 0 ? -1 : extra;
}

// The division drops an incomplete last line: a cell of 20 elements holds 2 lines. A null cell has
// 0 lines, so loops over it do nothing.
int32_t LineCount(const CItemDbCell* cell)
{
    return cell ? cell->getCount() / kEventLineElements : 0;
}

int32_t Element(const CItemDbCell* lines, int32_t index, int32_t element)
{
    return lines->getInt(static_cast<int16_t>(index * kEventLineElements + element));
}

// Null when the element is missing or is a plain value, which lets callers tell a list from a
// number before they read its entries.
const CItemDbCell* Nested(const CItemDbCell* lines, int32_t index, int32_t element)
{
    const CItemDbCell* e = lines->getElement(static_cast<int16_t>(index * kEventLineElements + element));
    return e && e->isList() ? e : nullptr;
}

bool Moving(const _OBJECT* obj)
{
    return obj->sPathPoints > 0;
}

// A line is held back only by a condition that is known, well formed and not met. Unknown kinds, 0
// among them, pass, so a line without a condition runs unconditionally.
bool ConditionPasses(const CItemDbCell* lines, int32_t index, const _OBJECT* obj, int32_t kind)
{
    const int16_t mode = obj->sOperatingMode;
    switch (kind) {
    case 1: return mode == 0;
    case 2: return mode == 1;
    case 10: return !Moving(obj);
    case 11: return !Moving(obj) && mode == 0;
    case 12: return !Moving(obj) && mode == 1;
    case 20: return Moving(obj);
    case 21: return Moving(obj) && mode == 0;
    case 22: return Moving(obj) && mode == 1;
    case 30: {
        const CItemDbCell* list = Nested(lines, index, 6);
        // A missing list, or one without exactly two entries, counts as no condition.
        if (!list || list->getCount() != 2)
            return true;
        // The list is a modulus and a remainder: with {4, 1} an object whose sRandom is 9 passes,
        // as 9 % 4 is 1, and one with 8 does not. This splits objects of one type into groups that
        // react differently.
        const int32_t m = list->getInt(0);
        // A modulus of 0 or less has no remainder to match.
        return m > 0 && obj->sRandom % m == list->getInt(1);
    }
    case 40: return Element(lines, index, 6) != 0;
    case 41: {
        const CItemDbCell* list = Nested(lines, index, 6);
        if (!list || list->getCount() != 2)
            return true;
        return list->getInt(0) == list->getInt(1);
    }
    default: return true;
    }
}

void LogWord(bool log, const char* word, int32_t column)
{
    if (log)
        log_printf("[el] ... %s %s \n", word, ColumnName(column));
}

void LogTimerWord(bool log, const char* word)
{
    if (log)
        log_printf("[el] ... %s\n", word);
}

// The index counts from 0 while the logged names count from 1. The duration is cut to 16 bits.
void TimerStart(_OBJECT* obj, int index, int32_t extra, bool log, const char* word)
{
    LogTimerWord(log, word);
    obj->timers[index].init(static_cast<int16_t>(extra), false);
}

void TimerStop(_OBJECT* obj, int index, bool log, const char* word)
{
    LogTimerWord(log, word);
    obj->timers[index].reset();
}

// An unset lookup gives -1, the same as no slot, so callers need only one test for a negative
// result.
int32_t Slot(const std::function<int32_t(int16_t, int16_t)>& lookup, const _OBJECT* obj, int32_t column)
{
    return lookup ? lookup(obj->sGroup, static_cast<int16_t>(column)) : -1;
}

void NoSlotLine(bool log, const char* form, int32_t column)
{
    if (log)
        log_printf(form, ColumnName(column));
}

// A whole number from -spread to spread: for 3 the remainder of 7 is 0 to 6, and taking off 3
// gives -3 to 3. A spread of 0 or less returns 0 without drawing a random number, so the sequence
// does not advance.
int32_t Jitter(int32_t spread)
{
    if (spread <= 0)
        return 0;
    spread = std::min(spread, kSpreadLimit);
    return ProjectRand() % (2 * spread + 1) - spread;
}

// Element 3 is the type to create. Element 4 is a list of x, y and z, optionally followed by a
// random spread for x and for y; with any other number of entries the new object appears at the
// parent's own position and height.
void SpawnObject(const CItemDbCell* lines, int32_t index, _OBJECT* obj)
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    const CItemDbCell* offset = Nested(lines, index, 4);
    const int count = offset ? offset->getCount() : 0;
    if (count == 3 || count == 5) {
        float point[2] = {static_cast<float>(offset->getInt(0)), static_cast<float>(offset->getInt(1))};
        z = static_cast<float>(offset->getInt(2));
        // For class 3 the offset turns with the object: a facing of 90 degrees rotates the point
        // by 270. Other classes use the offset as written.
        if (TypeClass(obj) == 3)
            RotatePointByDegrees(360 - static_cast<int32_t>(GetDir32Angle(obj->sDDir)), nullptr, point);
        x = point[0];
        // Halving y has to follow the rotation, or the length of the offset would be distorted
        // before it is turned. Unrotated, {10, 40, 5} gives x 10, y 20 and z 5.
        y = point[1] / 2.0f;
        // The spread is added after the halving, so the y spread applies in full.
        if (count == 5) {
            x += static_cast<float>(Jitter(offset->getInt(3)));
            y += static_cast<float>(Jitter(offset->getInt(4)));
        }
    }
    // The announcement setting is forced to 1 for this one creation. It is restored before the
    // null check, so a failed creation does not leave it changed.
    const int32_t saved = gAnnounceNewObjects;
    gAnnounceNewObjects = 1;
    const float px = static_cast<float>(ClampedInt(obj->fX + static_cast<float>(obj->sOffsetX) + x));
    const float py = static_cast<float>(ClampedInt(obj->fY + static_cast<float>(obj->sOffsetY) + y));
    _OBJECT* spawned = CreateObject(0, static_cast<int16_t>(Element(lines, index, 3)), px, py, UseTypeRoutine,
                                    UseTypeRoutine, kFromType, kFromType, kFromType, gObjectList, gObjectPool);
    gAnnounceNewObjects = saved;
    if (!spawned)
        return;
    // The height is relative to the parent. Both height fields must be set, as one is the integer
    // form of the other.
    spawned->sObjHeight = static_cast<int16_t>(ClampedInt(static_cast<float>(obj->sObjHeight) + z));
    spawned->fHeight = spawned->sObjHeight;
    // The height message carries no object number, so the update message naming the object has to
    // be posted right before it.
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = spawned->sObjNr});
        net_post(NetMsg<NETMSG_SETOBJHEIGHT>{.height = spawned->sObjHeight});
    }
}

// The last argument is true only when the line came from EVENT_ANIM_WAIT; the same action fired by
// another event passes false.
void SetAnimState(_OBJECT* obj, int32_t column, int32_t event)
{
    if (auto& f = GetObjectHooks().later.do_animstate_set)
        f(obj, static_cast<int16_t>(column), event == EVENT_ANIM_WAIT);
}

// Performs the action in element 1 on the column in element 2. Most of the work is done by hooks,
// and an action whose hook is unset does nothing. Only actions 1 and 16 return true, which
// do_event_fire reports to its caller as acted.
bool RunAction(const CItemDbCell* lines, int32_t index, _OBJECT* obj, int32_t event, bool log)
{
    const ObjectLaterHooks& later = GetObjectHooks().later;
    const int32_t action = Element(lines, index, 1);
    const int32_t column = Element(lines, index, 2);
    const int16_t col16 = static_cast<int16_t>(column);
    const int32_t extra = Element(lines, index, 4);
    switch (action) {
    case 1:
        LogWord(log, "animstate_set", column);
        // A dead object keeps its animation state, and the line does not count as acted.
        if (obj->bDead)
            return false;
        SetAnimState(obj, column, event);
        return true;
    case 2:
        LogWord(log, "fx_start", column);
        // An effect that is already running is not started again. Without the isRunning hook the
        // start goes ahead each time.
        if (later.do_fx_start && !(later.do_fx_isRunning && later.do_fx_isRunning(obj, col16))) {
            const int32_t cls = TypeClass(obj);
            later.do_fx_start(obj, col16, cls >= 1 && cls <= 5);
        }
        return false;
    case 3:
        LogWord(log, "fx_stop", column);
        if (later.do_fx_stop)
            later.do_fx_stop(obj, col16);
        return false;
    case 4:
        LogWord(log, "sound_start", column);
        if (later.do_sound_start)
            later.do_sound_start(obj, col16);
        return false;
    case 5:
        LogWord(log, "sound_stop", column);
        if (later.do_sound_stop)
            later.do_sound_stop(obj, col16);
        return false;
    case 6:
    case 7:
    case 26: {
        LogWord(log, action == 6 ? "emit_start" : action == 7 ? "emit_stop" : "emit_toggle", column);
        const int32_t slot = Slot(later.GetEmitterSlot, obj, column);
        if (slot < 0) {
            NoSlotLine(log, "  [el] ... ERRROR %s is no eme...\n", column);
            return false;
        }
        const bool running = later.do_emit_isRunning && later.do_emit_isRunning(obj, slot);
        // A toggle stops a running emitter and otherwise falls through to the start branch.
        // Without the isRunning hook, running is false and a toggle starts.
        if (action == 7 || (action == 26 && running)) {
            if (later.do_emit_stop)
                later.do_emit_stop(obj, slot);
        } else if (later.do_emit_start) {
            later.do_emit_start(obj, slot, ExtraOrDefault(extra));
        }
        return false;
    }
    // Action numbers do not follow the timer order: 22 and 23 drive timer 6 at index 5, while 24
    // and 25 drive timer 5 at index 4. Check the index as well as the name when changing a case.
    case 9: TimerStart(obj, 0, extra, log, "timer1_start"); return false;
    case 10: TimerStop(obj, 0, log, "timer1_stop"); return false;
    case 11: TimerStart(obj, 1, extra, log, "timer2_start"); return false;
    case 12: TimerStop(obj, 1, log, "timer2_stop"); return false;
    case 13: TimerStart(obj, 2, extra, log, "timer3_start"); return false;
    case 14: TimerStop(obj, 2, log, "timer3_stop"); return false;
    case 19: TimerStart(obj, 3, extra, log, "timer4_start"); return false;
    case 20: TimerStop(obj, 3, log, "timer4_stop"); return false;
    case 22: TimerStart(obj, 5, extra, log, "timer6_start"); return false;
    case 23: TimerStop(obj, 5, log, "timer6_stop"); return false;
    case 24: TimerStart(obj, 4, extra, log, "timer5_start"); return false;
    case 25: TimerStop(obj, 4, log, "timer5_stop"); return false;
    case 30: TimerStart(obj, 6, extra, log, "timer7_start"); return false;
    case 31: TimerStop(obj, 6, log, "timer7_stop"); return false;
    case 15:
        LogWord(log, "dme_set", column);
        if (later.do_dme_set)
            later.do_dme_set(obj, col16, true);
        return false;
    case 16:
        LogWord(log, "tg_animstate_start", column);
        // The order matters: the column's old run is stopped first, then the state is set, the
        // channels are initialised for it, and only then does the new run start.
        if (later.do_tg_animStateStop)
            later.do_tg_animStateStop(obj, col16);
        SetAnimState(obj, column, event);
        if (later.do_animchannels_init)
            later.do_animchannels_init(obj);
        if (later.do_tg_animStateStart)
            later.do_tg_animStateStart(obj, col16, extra);
        return true;
    case 17:
        LogWord(log, "tg_animstate_stop", column);
        if (later.do_tg_animStateStop)
            later.do_tg_animStateStop(obj, col16);
        return false;
    case 18:
        ReportAssertion("do_event_processLine", "defaultobject", 16808);
        return false;
    case 21:
        LogWord(log, "dme_reset", column);
        if (later.do_dme_reset)
            later.do_dme_reset(obj);
        return false;
    case 27:
    case 28:
    case 29: {
        LogWord(log, action == 27 ? "pem_start" : action == 28 ? "pem_stop" : "pem_strobe", column);
        const int32_t slot = Slot(later.GetPemSlot, obj, column);
        if (slot < 0) {
            NoSlotLine(log, "  [el] ... ERRROR %s is no pem...\n", column);
            return false;
        }
        if (action == 28) {
            if (later.do_pem_stop)
                later.do_pem_stop(obj, slot);
        } else if (later.do_pem_start) {
            // A start passes the line's parameter, with 0 turned into -1; a strobe ignores the
            // parameter and passes -2.
            later.do_pem_start(obj, slot, action == 27 ? ExtraOrDefault(extra) : -2);
        }
        return false;
    }
    case 32: {
        if (log)
            log_printf("[el] ... emit_strobe %s %d \n", ColumnName(column), static_cast<int16_t>(extra));
        const int32_t slot = Slot(later.GetEmitterSlot, obj, column);
        if (slot < 0) {
            NoSlotLine(log, "  [el] ... ERROR %s is no eme...\n", column);
            return false;
        }
        // The count is passed as it stands, so 0 stays 0 here, unlike the parameter of an emitter
        // start.
        if (later.do_emit_strobe)
            later.do_emit_strobe(obj, slot, static_cast<int16_t>(extra));
        return false;
    }
    case 33:
        SpawnObject(lines, index, obj);
        return false;
    case 34:
        LogTimerWord(log, "tg_killbaseground");
        if (later.do_ctrl_killBaseGround)
            later.do_ctrl_killBaseGround(obj);
        return false;
    // Numbers without a case, 8 among them, are ignored and do not count as acted.
    default:
        return false;
    }
}

bool IsLogged(const _OBJECT* obj)
{
    return g_debugSwitches.sEventLineTrace != 0 && obj && obj->bSelected;
}

} // namespace

// The index is checked against the cell as it is now, since a scheduled line arrives with an index
// saved earlier. The condition is also tested here, so a delayed line is judged by the object's
// state when it runs, not when the event fired.
bool do_event_processLine(const CItemDbCell* lines, int32_t index, _OBJECT* obj, int32_t event, bool log)
{
    if (!lines || !obj || index < 0 || index >= LineCount(lines))
        return false;
    if (!ConditionPasses(lines, index, obj, Element(lines, index, 5)))
        return false;
    return RunAction(lines, index, obj, event, log);
}

bool do_event_fire(_OBJECT* obj, int32_t event, bool skipHandler)
{
    if (!obj || gEventSuspendCount != 0 || (obj->lAttrs4 & (ATTR4_NO_EVENTS | ATTR4_PROBE)))
        return false;
    if (gEventFireWatcher)
        gEventFireWatcher(obj, event);
    // The two tick events are left out, as they would flood the log of a selected object.
    const bool log = IsLogged(obj) && event != EVENT_TICK && event != EVENT_TICK_SLOW;
    if (log)
        log_printf("[el] evt: %s (oid: %d) \n", ColumnName(event), obj->sObjNr);
    // A false answer from the type's event function ends the event here: no line runs and none is
    // scheduled.
    if (!skipHandler && !do_event_callHandler(obj, event)) {
        if (log)
            log_printf("[el->] ... event function skipped further processing...\n");
        return false;
    }
    const CItemDbCell* lines = g_ItemDb.getCell(obj->sGroup, static_cast<int16_t>(event));
    if (!lines)
        return false;
    // Set after the event function has run, because that function may fire events on other objects
    // and leave one of them here.
    gEventObject = obj;
    // In the loop below the call stands left of the ||, so later lines still run once one has
    // acted. With delays 0, 500 and 0 the first and third lines run now and the second is queued;
    // only the first and third can make the result true.
    bool acted = false;
    const int32_t count = LineCount(lines);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t delay = Element(lines, i, 0);
        if (delay > 0)
            do_event_schedule(obj, event, i, delay);
        else
            acted = do_event_processLine(lines, i, obj, event, log) || acted;
    }
    return acted;
}

// Stores the event and line number rather than the line's content, so the cell is looked up again
// when the delay is over.
void do_event_schedule(_OBJECT* obj, int32_t event, int32_t index, int32_t delay)
{
    ScheduledEventLine line;
    line.sObjNr = obj ? obj->sObjNr : -1;
    line.uid = obj ? obj->uid : 0;
    line.sEvent = static_cast<int16_t>(event);
    line.sLine = static_cast<int16_t>(index);
    line.lRemaining = delay;
    gScheduledEventLines.push_back(line);
}

// Does not look at gEventSuspendCount: suspending holds back new events, while lines already
// waiting go on counting down.
void do_event_runScheduled(int32_t elapsed)
{
    // A line run from the walk may lead back here. The inner call returns at once, so time is not
    // subtracted twice and the list is not erased under the outer walk.
    if (s_walking)
        return;
    s_walking = true;
    // The size is fixed before the walk, so entries appended during it are not reached.
    const size_t due = gScheduledEventLines.size();
    for (size_t i = 0; i < due; ++i) {
        ScheduledEventLine& node = gScheduledEventLines[i];
        if (node.bDone)
            continue;
        node.lRemaining -= elapsed;
        // Exactly 0 still waits. A delay of 100 with frames of 50 goes to 50, 0 and -50, and runs
        // in the third call.
        if (node.lRemaining >= 0)
            continue;
        // Marked before the object is looked up, so the entry is also dropped when its object is
        // gone.
        node.bDone = true;
        // Running the line may schedule more and move the list: work on a copy.
        const ScheduledEventLine line = node;
        _OBJECT* obj = MainObject(line.sObjNr);
        if (!obj || obj->uid != line.uid)
            continue;
        gEventObject = obj;
        const CItemDbCell* lines = g_ItemDb.getCell(obj->sGroup, line.sEvent);
        do_event_processLine(lines, line.sLine, obj, line.sEvent, IsLogged(obj));
    }
    // Erasing waits until the walk is over, because removing entries earlier would shift the
    // indexes. Entries appended meanwhile are not marked and stay.
    std::erase_if(gScheduledEventLines, [](const ScheduledEventLine& l) { return l.bDone; });
    s_walking = false;
}

// Looks at what is running, not at how it was started: delays and conditions are ignored, and an
// effect started by another event counts too. Lines with stop, toggle, timer or other actions not
// listed below never make the result true.
bool do_event_isActive(int32_t event, _OBJECT* obj)
{
    if (!obj)
        return false;
    const CItemDbCell* lines = g_ItemDb.getCell(obj->sGroup, static_cast<int16_t>(event));
    const ObjectLaterHooks& later = GetObjectHooks().later;
    const int32_t count = LineCount(lines);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t column = Element(lines, i, 2);
        const int16_t col16 = static_cast<int16_t>(column);
        switch (Element(lines, i, 1)) {
        case 1:
        case 16:
            if (column == obj->sAnimState)
                return true;
            break;
        case 2:
            if (later.do_fx_isRunning && later.do_fx_isRunning(obj, col16))
                return true;
            break;
        case 4:
            if (later.do_sound_isPlaying && later.do_sound_isPlaying(obj, col16))
                return true;
            break;
        case 6: {
            const int32_t slot = Slot(later.GetEmitterSlot, obj, column);
            if (slot >= 0 && later.do_emit_isRunning && later.do_emit_isRunning(obj, slot))
                return true;
            break;
        }
        case 27: {
            const int32_t slot = Slot(later.GetPemSlot, obj, column);
            if (slot >= 0 && later.do_pem_isRunning && later.do_pem_isRunning(obj, slot))
                return true;
            break;
        }
        default:
            break;
        }
    }
    return false;
}

// Tint and lAcquireValue are read directly, and other codes are put to the object as a request. An
// answer that is not an integer, or no current object, gives 0.
int32_t do_event_getObjectValue(int16_t code)
{
    const _OBJECT* obj = gEventObject;
    if (!obj)
        return 0;
    switch (code) {
    // Three blocks of codes share the same tint entries: 1001, 1011 and 1021 all return
    // clrTint[1].
    case 1000: case 1010: case 1020: return static_cast<int32_t>(obj->clrTint[0]);
    case 1001: case 1011: case 1021: return static_cast<int32_t>(obj->clrTint[1]);
    case 1002: case 1012: case 1022: return static_cast<int32_t>(obj->clrTint[2]);
    case 2000: return obj->lAcquireValue;
    default: break;
    }
    const RequestResult answer = do_obj_callRequest(gEventObject, nullptr, REQUEST_OBJECT_VALUE, code);
    return answer.kind() == RequestResult::INT ? answer.asInt() : 0;
}

// Has no codes of its own, so even 1000 goes to the object as a request. Only a float answer
// counts; an integer one gives 0.
float do_event_getObjectFloat(int16_t code)
{
    if (!gEventObject)
        return 0.0f;
    const RequestResult answer = do_obj_callRequest(gEventObject, nullptr, REQUEST_OBJECT_VALUE, code);
    return answer.kind() == RequestResult::FLOAT ? answer.asFloat() : 0.0f;
}

uint32_t do_event_getObjectRandom()
{
    // The cast through 16 bits keeps the result in 0 to 65535: an sRandom of -1 gives 65535 and
    // not 4294967295.
    return gEventObject ? static_cast<uint16_t>(gEventObject->sRandom) : 0;
}

void do_event_setCurrentObject(_OBJECT* obj)
{
    gEventObject = obj;
}

// Calls nest: after two suspends, events fire again only after two resumes.
void do_event_suspend()
{
    ++gEventSuspendCount;
}

void do_event_resume()
{
    // A surplus resume is ignored. A negative count would also differ from 0 and so block events.
    if (gEventSuspendCount > 0)
        --gEventSuspendCount;
}

void ClearScheduledEventLines()
{
    // During a walk the entries must stay, as the walk goes on by index up to its fixed size.
    // Marking them makes it skip the rest and erase them at its end.
    if (s_walking) {
        for (ScheduledEventLine& line : gScheduledEventLines)
            line.bDone = true;
    } else {
        gScheduledEventLines.clear();
    }
    gEventObject = nullptr;
}

void ForgetEventObject(const _OBJECT* obj)
{
    if (gEventObject == obj)
        gEventObject = nullptr;
}

} // namespace km
