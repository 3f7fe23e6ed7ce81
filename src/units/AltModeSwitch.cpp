// The alternate-mode switch state machine and the values each mode takes from its type.
#include "units/AltModeSwitch.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/itemDb.h"
#include "net/NetMessages.h"
#include "objects/effects/AnimStates.h"
#include "objects/commands/CmdExecute.h"
#include "objects/store/CmdHooks.h"
#include "objects/tick/DefaultTick.h"
#include "objects/events/EventLines.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/motion/ObjectPath.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectType.h"
#include "objects/commands/PathStop.h"
#include "objects/ops/SquadActions.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <vector>

namespace km {
namespace {

constexpr int16_t COL_DELAY_FROM_ALT = 151;
constexpr int16_t COL_DELAY_TO_ALT = 152;
constexpr int16_t COL_ALT_WEAPON = 153;
constexpr int16_t COL_ALT_FLAGS = 154;
constexpr int16_t COL_ALT_ANIM = 155;
// Despite its name, this cell is written to sTopSpeed when mode 1 is applied.
constexpr int16_t COL_ALT_PRECEDENCE = 156;
constexpr int16_t COL_ALT_DRIVE_TURN = 157;
constexpr int16_t COL_ALT_AIM_TURN = 158;
constexpr int16_t COL_ALT_SIGHT = 150;
constexpr int32_t EVENT_WEAPON_CYCLE = 292;
constexpr int32_t EVENT_AI_MODE_4 = 304;
constexpr int32_t EVENT_MODE_APPLIED = 308;
constexpr int32_t CMDFLAG_WEAPON_LOADED = 1 << 13;
constexpr int32_t ATTR3_BIT23 = 1 << 23;
constexpr int32_t ATTR3_BIT24 = 1 << 24;
constexpr int32_t ATTR3_BIT25 = 1 << 25;
constexpr int32_t kToggleAgeMs = 5000;
constexpr int kAnimChannel = 3;
constexpr int kAnimRecord = 4;

// The switch's own clock: the delay before the toggle, and the leader's wait for its group.
_cyclicCounter& SwitchTimer(_OBJECT* obj)
{
    // One timer serves both waits in turn: AI_startWaiting loads it with the drawn delay, and
    // AI_process loads it again with the group wait once the new mode's values are in place. The
    // two uses must not overlap.
    return obj->timers[kTimerBehaviour11];
}

int32_t Attr(const _OBJECT* obj, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getInt(obj->sGroup, column, element);
}

// Tells a missing or empty cell from one that holds 0, so that a type without a value of its own
// can keep the one it has.
bool HasCell(const _OBJECT* obj, int16_t column)
{
    const CItemDbCell* cell = g_ItemDb.getCell(obj->sGroup, column);
    return cell && cell->getCount() > 0;
}

// A switch animation needs frames; a frame count of 0 or less is played as none.
bool HasSwitchAnimation(const _OBJECT* obj)
{
    return HasCell(obj, COL_ALT_ANIM) && Attr(obj, COL_ALT_ANIM, 0) > 0;
}

void SetState(_OBJECT* obj, int32_t state)
{
    // The state shares lAttrs3 with unrelated flags. It is stored from bit 2 upwards, and the mask
    // keeps the other bits as they were; GetAltModeState undoes the same shift.
    obj->lAttrs3 = (obj->lAttrs3 & ~ATTR3_ALTMODE_STATE) | ((state << 2) & ATTR3_ALTMODE_STATE);
}

void StartClock(_OBJECT* obj, int64_t ms)
{
    SwitchTimer(obj).init(static_cast<int32_t>(std::clamp<int64_t>(ms, 0, INT32_MAX)), false);
}

// Advances the clock; true when it has run out (a period of 0 runs out at once).
bool ClockRunOut(_OBJECT* obj, int32_t ms)
{
    // Each call moves the clock on by ms, so it belongs in a step that runs once per tick and not
    // in a plain query.
    _cyclicCounter& t = SwitchTimer(obj);
    if (t.period <= 0)
        return true;
    t.advance(ms);
    return t.position >= t.period;
}

int32_t DrawDelay(const _OBJECT* obj)
{
    // The mode is still the old one here, because Toggle flips it later: mode 0 means the unit is
    // on its way to the alternate mode.
    const int16_t column = obj->sOperatingMode == 0 ? COL_DELAY_TO_ALT : COL_DELAY_FROM_ALT;
    const int64_t lo = Attr(obj, column, 0), hi = Attr(obj, column, 1);
    // The upper bound is exclusive: a cell of 1000 and 3000 draws 2999 at most. The sum is done in
    // 64 bits, so large cells are clamped afterwards instead of overflowing.
    const int64_t delay = lo < hi ? lo + ProjectRand() % (hi - lo) : 2 * lo;
    return static_cast<int32_t>(std::clamp<int64_t>(delay, 0, INT32_MAX));
}

// Flips between modes 0 and 1 and leaves a unit in another mode untouched. Only the mode number
// changes here; speed, weapon, turn times and sight follow in AI_applyModeAttributes once the
// animation is over.
void Toggle(_OBJECT* obj)
{
    if (obj->sOperatingMode != 0 && obj->sOperatingMode != 1)
        return;
    obj->lAge = kToggleAgeMs;
    // Both events fire before the flip at the end, so their handlers still see the old mode.
    do_event_fire(obj, EVENT_WEAPON_CYCLE, false);
    do_event_fire(obj, EVENT_AI_MODE_4, false);
    obj->lCmdFlags &= ~CMDFLAG_WEAPON_LOADED;
    obj->lReloadTime = 0;
    if (HasSwitchAnimation(obj)) {
        const int32_t frames = Attr(obj, COL_ALT_ANIM, 0);
        const int16_t last = static_cast<int16_t>(std::min(frames - 1, 32767));
        // HasSwitchAnimation has ruled out a frame count of 0, so the division is sound. A cell of
        // 20 frames and 1000 gives frames 0 to 19 at a speed of 50.
        const int16_t speed =
            static_cast<int16_t>(std::clamp(Attr(obj, COL_ALT_ANIM, 1) / frames, -32768, 32767));
        // One set of frames serves both ways: forwards into the alternate mode, backwards out of
        // it. The test relies on the mode not having been flipped yet.
        if (obj->sOperatingMode == 0)
            do_anim_start(obj, kAnimChannel, 0, last, speed, 0, true);
        else
            do_anim_start(obj, kAnimChannel, last, 0, speed, 0, true);
    }
    obj->sOperatingMode ^= 1;
}

bool AnimationRunning(_OBJECT* obj, int32_t ms)
{
    // Without frames there is nothing to step, and the switch waits for sAnimWait to reach 0
    // instead.
    if (!HasSwitchAnimation(obj))
        return obj->sAnimWait != 0;
    // No other step of a unit moves its frame channels; the switch steps the one it waits for.
    return !do_anim_advance(obj, kAnimChannel, ms) && obj->anims[kAnimRecord].mode != -1;
}

// A member holds its group's finish while it is still to get there: a live member of a switching
// type that is on its way, or that has a request pending.
bool ReadyToFinish(const _OBJECT* m)
{
    const int32_t state = GetAltModeState(m);
    if (state == AMS_FINISH_GROUP || m->bDead)
        return true;
    // An idle member holds the group only while a request bit is set, since its switch has yet to
    // start.
    if (state == AMS_IDLE && !(m->lAttrs3 & (ATTR3_ALTMODE_WANTED | ATTR3_ALTMODE_STOP_WANTED)))
        return true;
    // Types with a non-zero value here never hold the group, which matches RequestAltModeSwitch,
    // where they are given no request.
    return Attr(m, COL_GROUP_LEADER) != 0;
}

std::vector<_OBJECT*> Members(_OBJECT* obj)
{
    // Takes a copy of the member list and skips empty nodes. The result is empty for a unit
    // without a group, and callers then put the unit itself in.
    std::vector<_OBJECT*> out;
    if (const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList)
        for (const CObjectList::Node* n = list->first(); n; n = n->pNext)
            if (n->pObj)
                out.push_back(static_cast<_OBJECT*>(n->pObj));
    return out;
}

bool FinishGroup(_OBJECT* obj, int32_t ms)
{
    if (!obj->cmdGroupMembership.pCmdGroupList) {
        SetState(obj, AMS_DONE);
        return true;
    }
    // A member whose leader never finishes (a leader of a type that takes no part, say) ends its
    // own switch once the same wait has run out.
    if (!do_group_isLeader(obj)) {
        // A member normally leaves this state when its leader sets AMS_DONE for the whole list;
        // its own clock is only the fallback.
        if (ClockRunOut(obj, ms))
            SetState(obj, AMS_DONE);
        return true;
    }
    const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    // A member that never arrives (its start refused, or taken away) holds the group only so long.
    if (!ClockRunOut(obj, ms))
        for (const CObjectList::Node* n = list->first(); n; n = n->pNext)
            if (n->pObj && !ReadyToFinish(static_cast<const _OBJECT*>(n->pObj)))
                return true;
    // Sets the state on all listed members, including those that were idle. Each one then goes
    // through AI_endSwitch in its own next AI_process step.
    for (const CObjectList::Node* n = list->first(); n; n = n->pNext)
        if (n->pObj)
            SetState(static_cast<_OBJECT*>(n->pObj), AMS_DONE);
    return true;
}

} // namespace

int32_t GetAltModeState(const _OBJECT* obj)
{
    // Null reads as idle, so IsSwitchingAltMode is false for it.
    return obj ? (obj->lAttrs3 & ATTR3_ALTMODE_STATE) >> 2 : AMS_IDLE;
}

// Puts the unit into AMS_INIT and draws its delay; the switch itself is carried out by later
// AI_process calls. Returns false for null, or when the unit is in mode 1 and its type has no way
// back, in which case the state is also reset to idle.
bool AI_startWaiting(_OBJECT* obj, bool stopRoute)
{
    if (!obj)
        return false;
    const int32_t flags = Attr(obj, COL_ALT_FLAGS);
    if (obj->sOperatingMode == 1 && (flags & ALTMODE_NO_WAY_BACK)) {
        SetState(obj, AMS_IDLE);
        return false;
    }
    SetState(obj, AMS_INIT);
    ClearAimedOnObject(obj);
    // Held for the length of the switch: AI_applyModeAttributes clears it again unless the type
    // has ALTMODE_KEEP_BIT24.
    obj->lAttrs3 |= ATTR3_BIT24;
    obj->hTarget.clear();
    // Other modes enter the state machine too, but without a new delay, and Toggle leaves their
    // mode alone.
    if (obj->sOperatingMode != 0 && obj->sOperatingMode != 1)
        return true;
    StartClock(obj, DrawDelay(obj));
    if (stopRoute && (flags & ALTMODE_STOP_GROUP)) {
        if (const auto& remove = GetObjectHooks().sectors.removeRequests)
            remove(obj);
        do_group_stop(obj, false, true, 0);
    }
    return true;
}

// Runs one state per call and returns false only when no switch is under way. A state that still
// has to wait returns true and is tried again on the next call.
bool AI_process(_OBJECT* obj, int32_t ms)
{
    const int32_t state = GetAltModeState(obj);
    if (state == AMS_IDLE)
        return false;
    // The later states handled here don't use the type's flags, so the lookup is skipped for them.
    const int32_t flags = state <= AMS_WAIT_TO_SWITCH ? Attr(obj, COL_ALT_FLAGS) : 0;
    switch (state) {
    case AMS_INIT:
        if (flags & ALTMODE_STAND_STILL) {
            obj->lAttrs3 |= ATTR3_SPEED_LOCKED;
            do_obj_setSpeed(obj, 0.0f);
        }
        if (flags & ALTMODE_SET_BIT23)
            obj->lAttrs3 |= ATTR3_BIT23;
        if (flags & ALTMODE_KEEP_BIT24)
            obj->lAttrs3 |= ATTR3_BIT24;
        if (flags & ALTMODE_SET_BIT25)
            obj->lAttrs3 |= ATTR3_BIT25;
        SetState(obj, AMS_WAIT_TO_SWITCH);
        return true;
    case AMS_WAIT_TO_SWITCH: {
        if (!ClockRunOut(obj, ms))
            return true;
        // The delay alone is not enough: a unit that must stand still also has to have come to
        // rest before it turns or toggles.
        if ((flags & ALTMODE_STAND_STILL) && obj->fSpeed != 0.0f)
            return true;
        SwitchTimer(obj).reset();
        const int32_t turn = flags & (ALTMODE_TURN_DIAGONAL | ALTMODE_TURN_FIXED);
        if (turn == ALTMODE_TURN_DIAGONAL) {
            // Picks the middle of the current block of eight directions for both body and aim:
            // direction 13 gives 8 + 4 = 12, and 31 gives 24 + 4 = 28.
            obj->sDDWanted = obj->sADWanted = static_cast<int16_t>((obj->sDDir & ~7) + 4);
            SetState(obj, AMS_CHANGE_DIRECTIONS);
        } else if (turn == ALTMODE_TURN_FIXED) {
            obj->sDDWanted = 4;
            // Only the body turns to the fixed direction; the aim is asked to stay where it is
            // now.
            obj->sADWanted = obj->sADir;
            SetState(obj, AMS_CHANGE_DIRECTIONS);
        } else {
            SetState(obj, AMS_WAIT_FOR_GROUP);
            Toggle(obj);
        }
        return true;
    }
    case AMS_CHANGE_DIRECTIONS:
        // This step only compares. The turning happens elsewhere, and the toggle waits until both
        // directions match exactly.
        if (obj->sDDir != obj->sDDWanted || obj->sADir != obj->sADWanted)
            return true;
        SetState(obj, AMS_WAIT_FOR_GROUP);
        Toggle(obj);
        return true;
    case AMS_WAIT_FOR_GROUP:
        if (AnimationRunning(obj, ms))
            return true;
        // The new values come in only after the animation has ended. Then the clock is started
        // afresh, now to limit the wait for the group.
        AI_applyModeAttributes(obj);
        SetState(obj, AMS_FINISH_GROUP);
        StartClock(obj, kAltModeGroupWaitMs);
        return true;
    case AMS_FINISH_GROUP:
        return FinishGroup(obj, ms);
    case AMS_DONE:
        AI_endSwitch(obj);
        return true;
    default:
        return true;
    }
}

// Expects Toggle to have run: it reads the new mode and loads the values that go with it. Mode 1
// takes the alternate columns, mode 0 goes back to the type's ordinary ones.
void AI_applyModeAttributes(_OBJECT* obj)
{
    if (!obj)
        return;
    const int32_t flags = Attr(obj, COL_ALT_FLAGS);
    if (obj->sOperatingMode == 1) {
        struct Value
        {
            int16_t column;
            int16_t _OBJECT::*field;
        };
        static constexpr Value kValues[] = {{COL_ALT_PRECEDENCE, &_OBJECT::sTopSpeed},
                                            {COL_ALT_WEAPON, &_OBJECT::sCurrentWeapon},
                                            {COL_ALT_AIM_TURN, &_OBJECT::sAimTurnTime},
                                            {COL_ALT_DRIVE_TURN, &_OBJECT::sDriveTurnTime}};
        // A type without one of these cells keeps the current value, whereas a cell holding 0 is
        // applied as 0.
        for (const Value& v : kValues)
            if (HasCell(obj, v.column))
                obj->*v.field = static_cast<int16_t>(Attr(obj, v.column));
        // Row 0 means no sight row of its own, and sOrigGroup stays. Otherwise it points to
        // another row until mode 0 sets it back to sGroup.
        if (const int32_t sightRow = Attr(obj, COL_ALT_SIGHT, 0); sightRow != 0)
            obj->sOrigGroup = static_cast<int16_t>(sightRow);
        obj->sSightShift = static_cast<int16_t>(Attr(obj, COL_ALT_SIGHT, 1));
        // The lock of the switch gives way to an ordinary stop: the unit stands held, as a stopped
        // one does, until a move gives it its next route point.
        if (flags & ALTMODE_STAND_STILL)
            obj->lAttrs3 = (obj->lAttrs3 & ~ATTR3_SPEED_LOCKED) | ATTR3_SPEED_HELD;
        if (flags & ALTMODE_MODE_BIT15)
            obj->lAttrs3 |= ATTR3_ALTMODE_ACTIVE;
        // The current command is run again, last of all, so that it works with the new values and
        // without the speed lock.
        if ((flags & ALTMODE_STAND_STILL) && !(flags & ALTMODE_SET_BIT25) &&
            obj->cmdGroupMembership.pCurrentCmd)
            ExecuteCurrentCommand(obj);
    } else if (obj->sOperatingMode == 0) {
        obj->sTopSpeed = static_cast<int16_t>(Attr(obj, COL_TOP_SPEED));
        obj->sCurrentWeapon = static_cast<int16_t>(Attr(obj, COL_WEAPON));
        obj->sAimTurnTime = static_cast<int16_t>(Attr(obj, COL_AIM_TURN));
        obj->sDriveTurnTime = static_cast<int16_t>(Attr(obj, COL_DRIVE_TURN));
        obj->sOrigGroup = obj->sGroup;
        obj->sSightShift = 0;
        if (flags & ALTMODE_MODE_BIT15)
            obj->lAttrs3 &= ~ATTR3_ALTMODE_ACTIVE;
    }
    // Fired after the values are set, so handlers see the unit in its finished mode.
    if (obj->sOperatingMode == 0 || obj->sOperatingMode == 1)
        do_event_fire(obj, EVENT_MODE_APPLIED, false);
    if (!(flags & ALTMODE_KEEP_BIT24))
        obj->lAttrs3 &= ~ATTR3_BIT24;
}

void AI_endSwitch(_OBJECT* obj)
{
    if (!obj)
        return;
    SetState(obj, AMS_IDLE);
    // In mode 1 these bits outlive the switch, so what AMS_INIT set stays in force until the unit
    // has gone back to mode 0.
    if (obj->sOperatingMode == 0)
        obj->lAttrs3 &= ~ATTR3_ALTMODE_BITS_22_25;
}

bool IsSwitchingAltMode(const _OBJECT* obj)
{
    return GetAltModeState(obj) != AMS_IDLE;
}

// Idle and null also count as before the finish, so a caller that means a running switch must ask
// IsSwitchingAltMode as well.
bool IsBeforeAltModeFinish(const _OBJECT* obj)
{
    const int32_t state = GetAltModeState(obj);
    return state != AMS_FINISH_GROUP && state != AMS_DONE;
}

// Only leaves a request bit on the unit; no state changes here. The result is 0 in every case, so
// it doesn't tell whether the type accepted the request.
int32_t RequestAltModeSwitch(_OBJECT* obj, bool stop)
{
    if (obj && Attr(obj, COL_GROUP_LEADER) == 0)
        obj->lAttrs3 |= stop ? ATTR3_ALTMODE_STOP_WANTED : ATTR3_ALTMODE_WANTED;
    return 0;
}

bool RequestGroupAltModeSwitch(_OBJECT* obj, bool stop)
{
    if (!obj)
        return false;
    std::vector<_OBJECT*> members = Members(obj);
    if (members.empty())
        members.push_back(obj);
    // All or nothing: one member in the middle of a switch refuses the request for the whole
    // group, before any bit is set.
    if (std::any_of(members.begin(), members.end(), [](const _OBJECT* m) { return IsSwitchingAltMode(m); }))
        return false;
    for (_OBJECT* m : members)
        RequestAltModeSwitch(m, stop);
    return true;
}

bool MaySwitchAltMode(_OBJECT* obj)
{
    if (!obj)
        return false;
    std::vector<_OBJECT*> members = Members(obj);
    if (members.empty())
        members.push_back(obj);
    // Stricter than RequestGroupAltModeSwitch: a request that is still pending also counts as a
    // no, not just a running switch.
    return std::none_of(members.begin(), members.end(), [](const _OBJECT* m) {
        return IsSwitchingAltMode(m) || (m->lAttrs3 & (ATTR3_ALTMODE_WANTED | ATTR3_ALTMODE_STOP_WANTED));
    });
}

void AdvanceObjectFrame(_OBJECT* obj)
{
    // A client runs no switch step: the switch animation the host announced plays here. Where the
    // switch runs, its own step moves the channel it waits for.
    if (obj && ObjIsClient())
        do_anim_advance(obj, kAnimChannel, g_lFrameTicks);
}

void InstallAltModeSwitch()
{
    DefaultTickHooks& tick = GetDefaultTickHooks();
    tick.AdvanceObjectFrame = AdvanceObjectFrame;
    // Any kind other than 0 asks for the route to be stopped, which happens only if the type also
    // has ALTMODE_STOP_GROUP.
    tick.AI_startWaiting = [](_OBJECT* obj, int32_t kind) { AI_startWaiting(obj, kind != 0); };
    tick.AI_process = [](_OBJECT* obj, int32_t ms) { AI_process(obj, ms); };
    ObjectCmdHooks& cmds = GetObjectHooks().cmds;
    cmds.switchGroupAltMode = [](_OBJECT* obj) { return RequestGroupAltModeSwitch(obj, true); };
    cmds.maySwitchAltMode = MaySwitchAltMode;
    cmds.hasAltModeUpgrade = [](_OBJECT* obj) {
        // The party number is checked first because it indexes g_Parties.
        return obj && IsValidParty(obj->sParty) &&
               party_isTypeUpgradeActive(obj->sGroup, g_Parties[obj->sParty].upgradeStates);
    };
    // A client switches nothing itself: it asks the host, naming the unit by the host's number.
    cmds.requestAltMode = [](_OBJECT* obj, bool atOnce) {
        // Nothing changes locally, and obj must not be null here.
        net_postImm(NetMsg<NETMSG_SWITCHALTMODE_REQUEST>{.objNr = obj->sHostObjNr,
                                                         .uid = static_cast<int32_t>(obj->uid),
                                                         .on = static_cast<int16_t>(atOnce ? 1 : 0)});
    };
}

} // namespace km
