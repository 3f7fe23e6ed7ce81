// Command execution: one table maps every GROUPCMD kind onto its handler.
#include "objects/commands/CmdExecute.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/geometry.h"
#include "map/MapLayers.h"
#include "net/NetMessages.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdProcess.h"
#include "objects/events/EventLines.h"
#include "objects/queries/ObjectFootprint.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/motion/ObjectPath.h"
#include "objects/store/ObjectType.h"
#include "objects/commands/Triggers.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <array>
#include <cmath>

namespace km {

namespace {

using Handler = bool (*)(_OBJECT* obj, CCmdNode* node);

constexpr int32_t COL_GROUND_RANGE = 136;
constexpr int32_t COL_LEADER_TYPE = 102;
constexpr int32_t ATTR3_SWITCH_WANTED = 1 << 11;
// SwitchAltModeWanted raises bit 11 when a queued command runs; SwitchAltMode raises bit 12 for an
// immediate switch of a single unit.
constexpr int32_t ATTR3_SWITCH_REQUESTED = 1 << 12;
constexpr int32_t ATTR3_AI_MODE = 0x1C;
constexpr int32_t ATTR3_BIT25 = 1 << 25;
constexpr int32_t ATTR4_SCATTERED_TICKET = 1 << 17;
constexpr uint32_t CMDGROUP_DODGE = 0xC0000000u;
// Either of the two bits is enough for CheckMapThere to call a cell blocked.
constexpr uint32_t kBlockedCell = (1u << 31) | (1u << 25);
constexpr int32_t kExtractReach = 160;
constexpr int32_t kDeconstructReach = 256;
constexpr int32_t kRepairSearch = 512;

CCmdGroupMembership& M(_OBJECT* obj)
{
    return obj->cmdGroupMembership;
}

// Only raises the flag and leaves pCurrentCmd alone; the jump handlers move that pointer
// themselves.
void Advance(_OBJECT* obj)
{
    obj->lCmdFlags |= CMDFLAG_ADVANCE;
}

// The -1 stays in sCmdState after the advance, so a conditional jump placed behind the failed
// command can react to it.
void Fail(_OBJECT* obj)
{
    M(obj).sCmdState = -1;
    Advance(obj);
}

// Reach and range tests of the handlers measure between these shifted points, not between the raw
// fX and fY.
float AnchorX(const _OBJECT* o)
{
    return o->fX + static_cast<float>(o->sOffsetX);
}

float AnchorY(const _OBJECT* o)
{
    return o->fY + static_cast<float>(o->sOffsetY);
}

float AnchorDistance(const _OBJECT* a, const _OBJECT* b)
{
    return std::hypot(AnchorX(b) - AnchorX(a), AnchorY(b) - AnchorY(a));
}

const ObjectCmdHooks& Hooks()
{
    return GetObjectHooks().cmds;
}

// Without the hook the mode is written straight into the record, so the handlers work either way.
void SetActionMode(_OBJECT* obj, int16_t mode)
{
    if (Hooks().do_obj_setActionMode)
        Hooks().do_obj_setActionMode(obj, mode);
    else
        obj->sActionMode = mode;
}

// Removes every listed object whose anchor lies farther than the range from the point cut to a
// multiple of 16.
void FilterByRange(CObjectList* list, int32_t x, int32_t y, int32_t range)
{
    // Integer division cuts the point down to the 16-unit grid: 37 becomes 32.
    const float px = static_cast<float>(x / 16 * 16);
    const float py = static_cast<float>(y / 16 * 16);
    for (CObjectList::Node* n = list->first(); n;) {
        // Fetched before a possible removal, as the node may be gone afterwards.
        CObjectList::Node* next = n->pNext;
        const _OBJECT* o = static_cast<const _OBJECT*>(n->pObj);
        // The distance is truncated before the comparison, so an object 160.9 units away still
        // passes a range of 160.
        if (static_cast<int32_t>(std::hypot(AnchorX(o) - px, AnchorY(o) - py)) > range)
            list->remove(n->pObj);
        n = next;
    }
}

// Moves the point by d units along the unit vector from the object's anchor to it.
void PushAlong(const _OBJECT* obj, float& x, float& y, float d)
{
    const float dx = x - AnchorX(obj);
    const float dy = y - AnchorY(obj);
    const float len = std::hypot(dx, dy);
    if (len > 0.0f) {
        x += dx / len * d;
        y += dy / len * d;
    }
}

// Returns true to report the jump; JmpCounted moves the same pointer but returns false. A null
// node is stored as it is.
bool Jump(_OBJECT* obj, CCmdNode* to)
{
    M(obj).pCurrentCmd = to;
    return true;
}

// ---- handlers ---------------------------------------------------------------------------------

bool DoNothing(_OBJECT*, CCmdNode*)
{
    return false;
}

// Builds the mode bits for do_move_toDestination and collects up to two different related objects.
// The first one offered becomes rel1, the next different one rel2, and further ones are dropped.
// The order of the checks below therefore decides who gets a place: the owner comes before the
// target, and the target before the station.
int32_t MoveModeWord(_OBJECT* obj, const CCmdNode* node, _OBJECT* target, _OBJECT*& rel1, _OBJECT*& rel2)
{
    int32_t mode = 0;
    auto relate = [&](_OBJECT* o) {
        if (!o)
            return;
        if (!rel1)
            rel1 = o;
        else if (!rel2 && o != rel1)
            rel2 = o;
    };
    if (node->sCmd == GROUPCMD_GO_LAND)
        mode |= 2;
    if (_OBJECT* owner = obj->hOwner.getAliveObject()) {
        mode |= 0x800;
        relate(owner);
    }
    if (target) {
        if (target->sGroup == 684)
            mode |= 0x200;
        if (target->sGroup == 715 || target->sGroup == 4)
            relate(target);
    }
    if (node->sCmd == GROUPCMD_GO_TORESOURCE) {
        relate(target);
        relate(obj->hStation.getObject());
        mode |= 0x200;
    }
    if (node->sCmd == GROUPCMD_GO_TOEXTRACTORSTATION) {
        relate(target);
        mode |= 0x800;
    }
    // Going through uint16_t stops a negative sParamB from filling the upper bits with its sign.
    const int32_t b = static_cast<uint16_t>(node->sParamB);
    if (b & (1 << 10))
        mode |= 0x800;
    // Bits 4 to 7 hold a small number that is translated into the high mode bits: a sParamB of
    // 0x30 gives 3 and sets bits 28 and 29. Values above 4 add nothing.
    switch ((b >> 4) & 0xF) {
    case 1: mode |= 1 << 28; break;
    case 2: mode |= 1 << 29; break;
    case 3: mode |= (1 << 28) | (1 << 29); break;
    case 4: mode |= 1 << 30; break;
    default: break;
    }
    if (b & 0x1800)
        mode |= 0x840;
    return mode;
}

// Works out the destination in stages: the node's point, then the shift for lRange, then the
// member's own place in the formation. The route request is made last, with the mode word and the
// related objects.
bool Move(_OBJECT* obj, CCmdNode* node)
{
    _OBJECT* target = node->hCmdTarget.getObject();
    // With a distance band and a target, a group or unit already inside the band needs no route,
    // and the command ends without touching its state. Both ends of the band are included.
    if ((node->sParamC != 0 || node->sParamD != 0) && target) {
        int32_t cx = static_cast<int32_t>(AnchorX(obj));
        int32_t cy = static_cast<int32_t>(AnchorY(obj));
        // For a group the distance is measured from its centre if the hook supplies one, so that
        // the members reach the same answer.
        if (M(obj).pCmdGroupList && Hooks().do_group_getCenter)
            Hooks().do_group_getCenter(obj, cx, cy);
        const float d = std::hypot(AnchorX(target) - static_cast<float>(cx), AnchorY(target) - static_cast<float>(cy));
        if (d >= static_cast<float>(node->sParamC) && d <= static_cast<float>(node->sParamD))
            return false;
    }
    float x = static_cast<float>(static_cast<int16_t>(node->lDestX));
    float y = static_cast<float>(static_cast<int16_t>(node->lDestY));
    if (node->lRange != 0) {
        // The outputs start as the destination itself, which therefore stands if the helper writes
        // nothing.
        float ox = x, oy = y;
        do_obj_pointTowards(obj, x, y, static_cast<float>(node->lRange), ox, oy);
        x = ox, y = oy;
    }
    int32_t dx = static_cast<int32_t>(x);
    int32_t dy = static_cast<int32_t>(y);
    const CCmdGroup* group = M(obj).pCmdGroup;
    // Replaces the common destination by the member's own place, but only if the hook reports
    // success; otherwise the member heads for the common point.
    if (M(obj).pCmdGroupList && group && group->lFormation != 0 && Hooks().do_group_getFormationTarget) {
        int32_t fx = dx, fy = dy;
        if (Hooks().do_group_getFormationTarget(obj, dx, dy, fx, fy))
            dx = fx, dy = fy;
    }
    // Brings the angle into 0 to 359, as % keeps the sign in C++: -90 gives -90 + 360 = 270.
    M(obj).sFormationDir = static_cast<int16_t>(((node->sParamD % 360) + 360) % 360);
    if (node->lCmdFlags & CMDNODE_SETGROUPPOS) {
        if (CCmdGroup* g = GetOrCreateCmdGroup(obj, &M(obj))) {
            // The group remembers the common point, after the range shift but before the formation
            // offset of this one member.
            g->lLastX = static_cast<int32_t>(x);
            g->lLastY = static_cast<int32_t>(y);
            g->lDirection = M(obj).sFormationDir;
        }
    }
    _OBJECT* rel1 = nullptr;
    _OBJECT* rel2 = nullptr;
    const int32_t mode = MoveModeWord(obj, node, target, rel1, rel2);
    // The route ticket is handed over as the time still to wait: a ticket for tick 5500 at tick
    // 5000 gives 500. A ticket already due gives zero or a negative value.
    do_move_toDestination(obj, dx, dy, obj->lRouteTicketTime - g_lGameTick, 0, mode, rel1, rel2);
    obj->sState = 2;
    return false;
}

bool StopAndMove(_OBJECT* obj, CCmdNode* node)
{
    // The stop has to come before Move; afterwards it would act on the route just requested.
    if (Hooks().do_obj_stop)
        Hooks().do_obj_stop(obj, 4000);
    return Move(obj, node);
}

bool CutPath(_OBJECT* obj, CCmdNode* node)
{
    if (Hooks().do_obj_stop)
        Hooks().do_obj_stop(obj, node->sParamA);
    return false;
}

// Narrows the node's own target list and takes the next target from what remains. Objects out of
// range are removed for good and do not return to the list if they come back into range. Once the
// list is missing or empty, the command advances.
bool AttackRepress(_OBJECT* obj, CCmdNode* node)
{
    if (!node->pCmdObjects) {
        AdvanceCommand(obj);
        return false;
    }
    FilterByRange(node->pCmdObjects, node->lParamX, node->lParamY, node->lRange);
    if (node->pCmdObjects->lObjectCnt > 0)
        AssignNextTarget(node->pCmdObjects, obj);
    else
        AdvanceCommand(obj);
    return false;
}

// Build (42) and repair (7) orders: a living target within reach.
bool WorkOn(_OBJECT* obj, CCmdNode* node, int16_t state)
{
    _OBJECT* target = node->hCmdTarget.getAliveObject();
    if (!target || AnchorDistance(obj, target) > static_cast<float>(kWorkReach)) {
        Fail(obj);
        return false;
    }
    // Success does not raise the advance flag, so the order stays current while the work state is
    // active.
    obj->sState = state;
    obj->hBuildTarget.set(target);
    M(obj).sCmdState = 0;
    return false;
}

// Command kinds and work states use separate numbers: kind 7 runs Build, which sets state 42,
// while state 7 belongs to Repair, which is bound to kind 17.
bool Build(_OBJECT* obj, CCmdNode* node)
{
    return WorkOn(obj, node, 42);
}

bool Repair(_OBJECT* obj, CCmdNode* node)
{
    return WorkOn(obj, node, 7);
}

bool Wait(_OBJECT* obj, CCmdNode* node)
{
    obj->sState = 2;
    // The parameter is in milliseconds and the wait time in seconds: 1500 becomes 1.5.
    obj->fWaitTime = static_cast<float>(node->sParamA) / 1000.0f;
    return false;
}

// Moves listed objects near the unit into its collection 0 until kBeamCapacity is reached. Objects
// outside the radius stay in the node's list, so a later run can still pick them up.
bool BeamUp(_OBJECT* obj, CCmdNode* node)
{
    M(obj).sCmdState = 0;
    CObjectList* list = node->pCmdObjects;
    if (!list || list->lObjectCnt == 0)
        return false;
    const bool host = ObjIsHost();
    for (CObjectList::Node* n = list->first(); n && obj->sCnt[2] < kBeamCapacity;) {
        // The successor is saved because the current object may be taken out of the list below.
        CObjectList::Node* next = n->pNext;
        _OBJECT* o = static_cast<_OBJECT*>(n->pObj);
        if (AnchorDistance(obj, o) <= static_cast<float>(kBeamRadius)) {
            ++obj->sCnt[2];
            o->lCmdFlags &= ~(1 << 19);
            o->lEffectBits |= 1 << 5;
            if (host) {
                // Sends the effect bit just set: 32 is 1 << 5. Only the host posts it.
                net_post(NetMsg<NETMSG_ASSIGNOBJECTEFFECTS>{.objNr = o->sObjNr, .bits = 32});
            }
            list->remove(o);
            do_col_add(o, obj, 0, true);
        }
        n = next;
    }
    // Done means that nothing is left to collect or the unit is full. Otherwise -1 tells the
    // following commands that objects remain out of reach. A list that was empty from the start
    // returns earlier, with state 0 and no event.
    if (list->lObjectCnt == 0 || obj->sCnt[2] >= kBeamCapacity)
        do_event_fire(obj, EVENT_BEAM_DONE, false);
    else
        M(obj).sCmdState = -1;
    return false;
}

bool IsLastMovement(_OBJECT* obj, CCmdNode* node)
{
    M(obj).sCmdState = CGroupCmdUtils::isLastMovementMainCmd(node) ? 1 : 0;
    return false;
}

bool IsLast(_OBJECT* obj, CCmdNode* node)
{
    M(obj).sCmdState = CGroupCmdUtils::isLastMainCmd(node) ? 1 : 0;
    return false;
}

bool SetBuilding(_OBJECT* obj, CCmdNode* node)
{
    // The first run stores the new complex in the node's list, so later runs of the same node find
    // it here and join that building instead of creating a second one.
    if (node->pCmdObjects && node->pCmdObjects->getFirst()) {
        obj->hBuildTarget.set(static_cast<_OBJECT*>(node->pCmdObjects->getFirst()));
        M(obj).sCmdState = 0;
        return false;
    }
    _OBJECT* complex = Hooks().do_complex_createForBuild
                           ? Hooks().do_complex_createForBuild(node->lParamX, node->lParamY, obj->sParty,
                                                               node->pszText1, node->pszText2, node->sParamA)
                           : nullptr;
    // A missing hook and a refused creation end alike, with state -1 and an unchanged build
    // target.
    if (!complex) {
        M(obj).sCmdState = -1;
        return false;
    }
    if (!node->pCmdObjects)
        node->pCmdObjects = CObjectList::create(kMainObjects);
    node->pCmdObjects->insert(complex);
    if (Hooks().do_obj_setAttr3Bit8)
        Hooks().do_obj_setAttr3Bit8(complex);
    obj->hBuildTarget.set(complex);
    M(obj).sCmdState = 0;
    return false;
}

bool Extract(_OBJECT* obj, CCmdNode* node)
{
    _OBJECT* target = node->hCmdTarget.getAliveObject();
    if (!target || AnchorDistance(obj, target) > static_cast<float>(kExtractReach)) {
        Fail(obj);
        return false;
    }
    obj->hTarget.set(target);
    SetActionMode(obj, 10);
    M(obj).sCmdState = 0;
    return false;
}

bool Deliver(_OBJECT* obj, CCmdNode* node)
{
    // Unlike Extract this has no reach test, and a missing target leaves mode and state untouched.
    if (_OBJECT* target = node->hCmdTarget.getAliveObject()) {
        SetActionMode(obj, 11);
        obj->hTarget.set(target);
    }
    return false;
}

bool LockStation(_OBJECT* obj, CCmdNode* node)
{
    _OBJECT* station = node->hCmdTarget.getAliveObject();
    // A station counts as free if it has no partner, if this unit already holds it, or if the
    // stored partner no longer exists. The last case keeps a lost unit from blocking the station
    // forever.
    if (station && (!station->hTarget.isSet() || station->hTarget.getObject() == obj || !station->hTarget.getObject())) {
        station->hTarget.set(obj);
        obj->hTarget.set(station);
        M(obj).sCmdState = 0;
    } else {
        M(obj).sCmdState = -1;
    }
    return false;
}

bool UnlockStation(_OBJECT*, CCmdNode* node)
{
    if (_OBJECT* station = node->hCmdTarget.getAliveObject())
        station->hTarget.clear();
    return false;
}

bool Deconstruct(_OBJECT* obj, CCmdNode* node)
{
    // Uses getObject instead of getAliveObject, so the target does not have to pass the alive test
    // that Extract and WorkOn make.
    _OBJECT* target = node->hCmdTarget.getObject();
    if (!target || AnchorDistance(obj, target) > static_cast<float>(kDeconstructReach)) {
        Fail(obj);
        return false;
    }
    obj->hTarget.set(target);
    SetActionMode(obj, 20);
    M(obj).sCmdState = 0;
    return false;
}

bool QueueMe(_OBJECT* obj, CCmdNode* node)
{
    _OBJECT* target = node->hCmdTarget.getAliveObject();
    if (!target) {
        Fail(obj);
        return false;
    }
    // Collection 2 of the target is its queue. It is reset before use both here and in
    // IsFirstInQueue, which reads the front of the same collection.
    do_col_reset(target, 2, false);
    do_col_add(obj, target, 2, true);
    Advance(obj);
    M(obj).sCmdState = 0;
    return false;
}

// Leaves 1 for the front of the queue, 0 for a place further back and -1 when the target is gone.
// It advances in all three cases, so waiting for one's turn takes a conditional jump behind it
// that leads back here.
bool IsFirstInQueue(_OBJECT* obj, CCmdNode* node)
{
    M(obj).sCmdState = 0;
    _OBJECT* target = node->hCmdTarget.getAliveObject();
    if (!target) {
        Fail(obj);
        return false;
    }
    do_col_reset(target, 2, false);
    const CObjectSet* queue = do_col_getList(2, target);
    if (queue && !queue->members().empty() && queue->members().front().getObject() == obj)
        M(obj).sCmdState = 1;
    Advance(obj);
    return false;
}

bool SwitchAltModeWanted(_OBJECT* obj, CCmdNode* node)
{
    // -1 asks for a switch whatever the current mode is; another value asks only if the unit is
    // not in that mode yet.
    if (node->sParamA == -1 || node->sParamA != obj->sOperatingMode)
        obj->lAttrs3 |= ATTR3_SWITCH_WANTED;
    return false;
}

bool IsInMoveableOpMode(_OBJECT* obj, CCmdNode*)
{
    // State 0 needs both operating mode 1 and bit 25 of lAttrs3; if either is missing the state is
    // 1.
    M(obj).sCmdState = (obj->sOperatingMode == 1 && (obj->lAttrs3 & ATTR3_BIT25)) ? 0 : 1;
    return false;
}

bool SetGroundTarget(_OBJECT* obj, CCmdNode* node)
{
    const int32_t lo = g_ItemDb.getInt(obj->sGroup, COL_GROUND_RANGE, 0);
    const int32_t hi = g_ItemDb.getInt(obj->sGroup, COL_GROUND_RANGE, 1);
    // Clamps the wanted value into the type's limits: with limits 100 and 600, 50 becomes 100 and
    // 900 becomes 600. The upper limit is applied last and wins if the two ever cross.
    int32_t d = std::max<int32_t>(node->sParamC, lo);
    d = std::min(d, hi);
    if (Hooks().do_obj_setGroundTarget)
        Hooks().do_obj_setGroundTarget(obj, node->sParamB, node->sParamA, static_cast<int16_t>(d));
    return false;
}

bool PatrolBegin(_OBJECT* obj, CCmdNode*)
{
    return Jump(obj, GetPatrolBeginCommand(obj));
}

// Rewrites another node of the same command list. sParamA is the offset of the node to change,
// sParamB that of the node whose object list supplies the position. If either node, the list or
// its first object is missing, nothing is written.
bool SetDestinationToFirstObject(_OBJECT* obj, CCmdNode* node)
{
    CCmdNode* change = CGroupCmdUtils::getOfsCmd(0, node, node->sParamA);
    CCmdNode* source = CGroupCmdUtils::getOfsCmd(0, node, node->sParamB);
    if (!change || !source || !source->pCmdObjects)
        return false;
    const _OBJECT* first = static_cast<const _OBJECT*>(source->pCmdObjects->getFirst());
    if (!first)
        return false;
    float x = static_cast<float>(static_cast<int32_t>(AnchorX(first)));
    float y = static_cast<float>(static_cast<int32_t>(AnchorY(first)));
    // A negative sParamC stops the unit short of the object, a positive one sends it past.
    PushAlong(obj, x, y, static_cast<float>(node->sParamC));
    if (node->sCmd == GROUPCMD_SETSECONDARYDESTINATION_TOFIRSTOBJECT) {
        change->lDest2X = static_cast<int32_t>(x);
        change->lDest2Y = static_cast<int32_t>(y);
    } else {
        change->lDestX = static_cast<int32_t>(x);
        change->lDestY = static_cast<int32_t>(y);
    }
    return false;
}

// Picks the most damaged object of one kind near a point and writes its position, and the object
// itself, into later nodes. The nodes come from NodesWrittenWhenRun, so that function and this
// handler cannot disagree about what is changed.
bool SetDestinationToMostDamaged(_OBJECT* obj, CCmdNode* node)
{
    const CmdRunWrites writes = NodesWrittenWhenRun(node);
    CCmdNode* change = writes.destination;
    if (!change)
        return false;
    _OBJECT* chosen = nullptr;
    if (Hooks().CollectObjectsInRadius && Hooks().do_obj_needsRepair) {
        CObjectList* found = GetNextFreeObjectPtrs();
        if (found) {
            // The list is borrowed from a shared pool and must be unlocked again; a return added
            // before the unlock would keep it taken.
            LockAndClearObjectPtrs(__LINE__, found, __FILE__);
            Hooks().CollectObjectsInRadius(found, node->lParamX, node->lParamY, kRepairSearch);
            for (CObjectList::Node* n = found->first(); n; n = n->pNext) {
                _OBJECT* o = static_cast<_OBJECT*>(n->pObj);
                // Only objects whose goid matches lParamE and that need repair are considered.
                if (o->goid != node->lParamE || !Hooks().do_obj_needsRepair(o))
                    continue;
                // The strict comparison keeps the first one found when two have the same energy.
                if (!chosen || o->usEnergy < chosen->usEnergy)
                    chosen = o;
            }
            UnlockObjectPtrs(found);
        }
    }
    // Also reached when a hook is missing or no scratch list was free. The destination and the
    // targets then keep their old values.
    if (!chosen) {
        M(obj).sCmdState = -1;
        return false;
    }
    float x = static_cast<float>(static_cast<int32_t>(AnchorX(chosen)));
    float y = static_cast<float>(static_cast<int32_t>(AnchorY(chosen)));
    PushAlong(obj, x, y, static_cast<float>(node->sParamB));
    change->lDestX = static_cast<int32_t>(x);
    change->lDestY = static_cast<int32_t>(y);
    for (CCmdNode* t : writes.targets)
        if (t)
            t->hCmdTarget.set(chosen);
    M(obj).sCmdState = 0;
    return false;
}

bool FireTrigger(_OBJECT*, CCmdNode* node)
{
    gTriggers.fire(node->sParamA);
    return false;
}

bool Jmp(_OBJECT* obj, CCmdNode* node)
{
    // Past either end there is no node: the command step starts again at the head.
    return Jump(obj, CGroupCmdUtils::getOfsCmd(0, node, node->sParamA));
}

bool JmpOnState(_OBJECT* obj, CCmdNode* node)
{
    // sCmdState is how commands pass results on: an earlier command leaves -1, 0 or 1 there, and
    // the jump is taken only if it equals sParamB.
    return M(obj).sCmdState == node->sParamB ? Jmp(obj, node) : false;
}

// Chooses the counting mode handed to getOfsCmd: 2 for the three kinds named here, 1 for the other
// counted jumps. Jmp and JmpOnState pass 0 instead.
int32_t CountKind(const CCmdNode* node)
{
    return node->sCmd == GROUPCMD_JMP_ONSTATE_MAINCMD || node->sCmd == GROUPCMD_JMP_MAINCMD ||
                   node->sCmd == GROUPCMD_ALL_JMP_ONSTATE
               ? 2
               : 1;
}

bool JmpOnStateCounted(_OBJECT* obj, CCmdNode* node)
{
    if (M(obj).sCmdState != node->sParamB)
        return false;
    return Jump(obj, CGroupCmdUtils::getOfsCmd(CountKind(node), node, node->sParamA));
}

// Moves the pointer itself but returns false, unlike JmpOnStateCounted, which goes through Jump
// and returns true.
bool JmpCounted(_OBJECT* obj, CCmdNode* node)
{
    M(obj).pCurrentCmd = CGroupCmdUtils::getOfsCmd(CountKind(node), node, node->sParamA);
    return false;
}

// One member's state moves the whole group: when it matches, everyone is set to the same node,
// otherwise only this unit advances.
bool AllJmpOnState(_OBJECT* obj, CCmdNode* node)
{
    if (M(obj).sCmdState != node->sParamB) {
        Advance(obj);
        return false;
    }
    CCmdNode* to = CGroupCmdUtils::getOfsCmd(2, node, node->sParamA);
    ForEachCmdMember(obj, [&](_OBJECT* member) {
        M(member).pCurrentCmd = to;
        if (member != obj) {
            // The other members are told to execute the new node, and a pending advance is
            // cancelled, since it would carry them past the jump target. The calling unit needs
            // neither, as the return value reports its jump.
            member->lCmdFlags |= CMDFLAG_EXECUTE;
            member->lCmdFlags &= ~CMDFLAG_ADVANCE;
        }
    });
    return true;
}

void WriteFormationPos(const _OBJECT* obj, int32_t x, int32_t y)
{
    net_post(NetMsg<NETMSG_SETFORMATIONPOS>{
        .objNr = obj->sHostObjNr,
        .x = static_cast<int16_t>(x),
        .y = static_cast<int16_t>(y)});
}

// Stores position, direction and formation in the group, lets the host post the same values, and
// only then places the members, so that the placement finds the new data. A group of fewer than
// two has no formation and is left alone.
bool RecomputeFormation(_OBJECT* obj, CCmdNode* node)
{
    if (GetCmdGroupSize(obj) < 2)
        return false;
    if (CCmdGroup* g = GetOrCreateCmdGroup(obj, &M(obj))) {
        g->lLastX = node->lDestX;
        g->lLastY = node->lDestY;
        g->lDirection = node->sParamA;
        g->lFormation = node->sParamB;
    }
    if (ObjIsHost()) {
        WriteFormationPos(obj, node->lDestX, node->lDestY);
        net_post(NetMsg<NETMSG_SETFORMATIONDATA>{
            .objNr = obj->sHostObjNr,
            .direction = node->sParamA,
            .formation = node->sParamB});
    }
    if (Hooks().do_group_placeInFormation)
        Hooks().do_group_placeInFormation(obj, node->sParamC != 0);
    return false;
}

// Staggers the departure of a group by giving each member the tick at which its route may be
// requested; Move later turns that tick into a remaining wait. The group's last position is
// updated for every kind, even one that hands out no tickets.
bool AssignRouteTickets(_OBJECT* obj, CCmdNode* node)
{
    CCmdGroup* g = GetOrCreateCmdGroup(obj, &M(obj));
    if (g) {
        g->lLastX = node->lDestX;
        g->lLastY = node->lDestY;
    }
    if (ObjIsHost())
        WriteFormationPos(obj, node->lDestX, node->lDestY);
    const int16_t kind = node->sParamA;
    if (kind == 0) {
        ForEachCmdMember(obj, [](_OBJECT* m) {
            m->lRouteTicketKind = 0;
            // Rows leave 500 ticks apart: row 0 at once, row 3 after 1500 ticks.
            m->lRouteTicketTime = g_lGameTick + 500 * M(m).sFormationRow;
            m->lAttrs4 &= ~ATTR4_SCATTERED_TICKET;
        });
        return false;
    }
    if (kind != 1 && kind != 2)
        return false;
    CObjectList* order = GetNextFreeObjectPtrs();
    // Without a free scratch list the members keep the tickets they had.
    if (!order)
        return false;
    LockAndClearObjectPtrs(__LINE__, order, __FILE__);
    // Collects the members in a scratch list so that sorting by distance to the destination does
    // not disturb the group's own list.
    ForEachCmdMember(obj, [order](_OBJECT* m) { order->insert(m); });
    if (Hooks().SortObjectPtrsByDistance)
        Hooks().SortObjectPtrsByDistance(order, node->lDestX, node->lDestY);
    // Kind 1 spaces the members 5 ticks apart, kind 2 1000 ticks. The third member in the sorted
    // list thus waits 10 or 2000 ticks.
    const int32_t step = kind == 1 ? 5 : 1000;
    int32_t t = 0;
    for (CObjectList::Node* n = order->first(); n; n = n->pNext, t += step) {
        _OBJECT* m = static_cast<_OBJECT*>(n->pObj);
        m->lRouteTicketKind = kind;
        m->lRouteTicketTime = g_lGameTick + t;
        // The bit is cleared for kind 1 as well, so that none is left over from an earlier order
        // of kind 2.
        if (kind == 2)
            m->lAttrs4 |= ATTR4_SCATTERED_TICKET;
        else
            m->lAttrs4 &= ~ATTR4_SCATTERED_TICKET;
    }
    UnlockObjectPtrs(order);
    return false;
}

bool LockForThread(_OBJECT* obj, CCmdNode* node)
{
    if (Hooks().do_group_setCmdOwner)
        Hooks().do_group_setCmdOwner(obj, node->sParamA);
    return false;
}

bool DodgeBuildings(_OBJECT* obj, CCmdNode*)
{
    // The two top bits are set in the group's attributes, so a unit without a group is not
    // affected.
    if (M(obj).pCmdGroup)
        M(obj).pCmdGroup->lAttrs |= CMDGROUP_DODGE;
    return false;
}

// Cells beyond the map edge, and any cell while no grid is loaded, read as 0, so CheckMapThere
// does not take them for blocked.
uint32_t CollisionAt(int32_t cx, int32_t cy)
{
    const CMapLayers& map = gMapLayers;
    if (!map.fineGrid.getData() || cx < 0 || cy < 0 || cx >= map.cellsX || cy >= map.cellsY)
        return 0;
    return *static_cast<const uint32_t*>(const_cast<_mrb&>(map.fineGrid).cell_ptr(cx, cy));
}

// Tests whether the ground is free where each member would end up. One blocked cell for one member
// is enough for state -1; otherwise the state is 0. It advances in both cases and leaves the
// decision to the commands behind it.
bool CheckMapThere(_OBJECT* obj, CCmdNode* node)
{
    M(obj).sCmdState = 0;
    bool blocked = false;
    ForEachCmdMember(obj, [&](_OBJECT* m) {
        // The member loop cannot be left early from inside the lambda, so the remaining members
        // are skipped here.
        if (blocked)
            return;
        // Starts with the common destination, which is used as it is when no formation hook is
        // set.
        int32_t px = node->lDestX, py = node->lDestY;
        if (Hooks().do_group_getFormationTarget)
            Hooks().do_group_getFormationTarget(m, node->lDestX, node->lDestY, px, py);
        float vx = static_cast<float>(px) - AnchorX(m);
        float vy = static_cast<float>(py) - AnchorY(m);
        const float len = std::hypot(vx, vy);
        // A member already standing on its place has no direction of approach; the zero vector
        // makes all three centres fall on the same cell and avoids a division by zero.
        if (len > 0.0f)
            vx /= len, vy /= len;
        else
            vx = vy = 0.0f;
        // Three cell positions: the place itself and the points 64 units before and behind it on
        // the line of approach. For a member coming along the x axis towards px = 320 these are
        // columns 20, 16 and 24.
        const int32_t centres[3][2] = {
            {px / 16, py / 16},
            {static_cast<int32_t>(static_cast<float>(px) - 64.0f * vx) / 16,
             static_cast<int32_t>(static_cast<float>(py) - 64.0f * vy) / 16},
            {static_cast<int32_t>(static_cast<float>(px) + 64.0f * vx) / 16,
             static_cast<int32_t>(static_cast<float>(py) + 64.0f * vy) / 16}};
        // Nine spiral offsets around three centres make up to 27 cells per member.
        for (int32_t i = 0; i < 9 && !blocked; ++i) {
            const _ipoint* off = GetSpiralOffset(i);
            for (const auto& c : centres)
                if (CollisionAt(c[0] + off->x, c[1] + off->y) & kBlockedCell)
                    blocked = true;
        }
    });
    if (blocked)
        M(obj).sCmdState = -1;
    Advance(obj);
    return false;
}

bool Enter(_OBJECT* obj, CCmdNode* node)
{
    // The container takes the unit in (or leaves it outside while it is busy).
    do_obj_callRequest(node->hCmdTarget.getObject(), obj, 6, 0);
    Advance(obj);
    return false;
}

bool CastEvent(_OBJECT* obj, CCmdNode* node)
{
    do_event_fire(obj, node->sParamA, false);
    Advance(obj);
    return false;
}

bool SetDme(_OBJECT* obj, CCmdNode* node)
{
    // An unset second parameter is passed on as 0 instead of the marker value.
    if (Hooks().do_dme_setFromRow)
        Hooks().do_dme_setFromRow(obj, node->sParamA, node->sParamB == kCmdParamNone ? 0 : node->sParamB);
    Advance(obj);
    return false;
}

// Looks at the cell where the unit's path ends. State 1 means that an occupant was found there or
// that the unit has no path at all; 0 means that the end is free.
bool CheckFootprint(_OBJECT* obj, CCmdNode*)
{
    if (obj->sPathPoints <= 0 || !obj->aPathPoints) {
        M(obj).sCmdState = 1;
        return false;
    }
    // Points are stored as x, y pairs: with 3 points the last one sits at indices 4 and 5.
    // Dividing by 16 turns map units into cells.
    const int32_t i = obj->sPathPoints - 1;
    const int32_t cx = obj->aPathPoints[2 * i] / 16;
    const int32_t cy = obj->aPathPoints[2 * i + 1] / 16;
    const uint32_t hit = FindFootprintOccupant(obj->sFootprintW, cx, cy, obj, (1u << 31) | (1u << 28), obj->sFootprintW,
                                               obj->sObjNr);
    M(obj).sCmdState = hit != 0 ? 1 : 0;
    return false;
}

bool AssignNext(_OBJECT* obj, CCmdNode* node)
{
    CObjectList* list = node->pCmdObjects;
    // A range of 0 means no limit. Otherwise the node's list is cut down permanently, as in
    // AttackRepress.
    if (list && node->sParamA != 0)
        FilterByRange(list, node->sParamB, node->sParamC, node->sParamA);
    bool any = false;
    if (list)
        for (CObjectList::Node* n = list->first(); n && !any; n = n->pNext) {
            const _OBJECT* o = static_cast<const _OBJECT*>(n->pObj);
            // One object that is neither dead, marked for deletion nor inactive is enough to go
            // on; without one the state becomes -1 and the old target stays.
            any = !o->bDead && !o->bDeleteMark && !(o->lAttrs3 & ATTR3_INACTIVE);
        }
    if (any) {
        AssignNextTarget(list, obj);
        M(obj).sCmdState = 0;
    } else {
        M(obj).sCmdState = -1;
    }
    return false;
}

bool SquadAction(_OBJECT* obj, CCmdNode* node)
{
    if (Hooks().do_squad_action)
        Hooks().do_squad_action(obj, node->sParamA);
    Advance(obj);
    M(obj).sCmdState = 0;
    return false;
}

bool SquadFinished(_OBJECT* obj, CCmdNode*)
{
    // A missing hook reads as not finished, so the state is 0.
    M(obj).sCmdState = Hooks().do_squad_isFinished && Hooks().do_squad_isFinished(obj) ? 1 : 0;
    Advance(obj);
    return false;
}

bool SquadPossible(_OBJECT* obj, CCmdNode*)
{
    // A missing hook reads as not possible. Unlike SquadFinished, this does not raise the advance
    // flag.
    M(obj).sCmdState = Hooks().do_squad_canStartAction && Hooks().do_squad_canStartAction(obj) ? 1 : 0;
    return false;
}

// An initializer_list does not own its elements, so a Binding must not be kept beyond the local
// array in MakeTable.
struct Binding
{
    std::initializer_list<int16_t> kinds;
    Handler handler;
};

std::array<Handler, kGroupCmdKinds + 1> MakeTable()
{
    // One entry more than there are kinds, so that a kind is its own index; entry 0 is never
    // called because ExecuteCommand rejects kinds below 1.
    std::array<Handler, kGroupCmdKinds + 1> table{};
    // Kinds without a binding run DoNothing, so the table holds no null pointers and needs no test
    // before the call.
    table.fill(DoNothing);
    const Binding bindings[] = {
        {{1, 2, 11, 12, 201}, Move},
        {{3}, StopAndMove},
        {{4}, CutPath},
        {{5}, AttackRepress},
        {{7}, Build},
        {{8}, Wait},
        {{9}, BeamUp},
        {{13}, IsLastMovement},
        {{20}, IsLast},
        {{16}, SetBuilding},
        {{17}, Repair},
        {{21}, Extract},
        {{22}, Deliver},
        {{23}, LockStation},
        {{24}, UnlockStation},
        {{25}, Deconstruct},
        {{26}, QueueMe},
        {{27}, IsFirstInQueue},
        {{30}, SwitchAltModeWanted},
        {{32}, IsInMoveableOpMode},
        {{33}, SetGroundTarget},
        {{40}, PatrolBegin},
        {{50, 51}, SetDestinationToFirstObject},
        {{52}, SetDestinationToMostDamaged},
        {{71}, FireTrigger},
        {{100}, Jmp},
        {{101}, JmpOnState},
        {{102, 104}, JmpOnStateCounted},
        {{103, 105}, JmpCounted},
        {{110}, AllJmpOnState},
        {{120}, RecomputeFormation},
        {{121}, AssignRouteTickets},
        {{122}, LockForThread},
        {{123}, DodgeBuildings},
        {{124}, CheckMapThere},
        {{130}, Enter},
        {{140}, CastEvent},
        {{141}, SetDme},
        {{150}, CheckFootprint},
        {{200}, AssignNext},
        {{250}, SquadAction},
        {{251}, SquadFinished},
        {{252}, SquadPossible},
    };
    // A kind listed twice silently gets the later handler. The index is not checked, so a new kind
    // must not exceed kGroupCmdKinds.
    for (const Binding& b : bindings)
        for (int16_t kind : b.kinds)
            table[static_cast<size_t>(kind)] = b.handler;
    return table;
}

// Filled during program start, so commands must not be run from constructors of global objects in
// other source files.
const std::array<Handler, kGroupCmdKinds + 1> kHandlers = MakeTable();

bool IsLeaderType(int16_t row)
{
    return g_ItemDb.getInt(row, COL_LEADER_TYPE) != 0;
}

} // namespace

// Tells which later nodes a command will overwrite, without running it. Only the two kinds tested
// below fill in anything.
CmdRunWrites NodesWrittenWhenRun(CCmdNode* node)
{
    CmdRunWrites writes;
    if (!node)
        return writes;
    if (node->sCmd == GROUPCMD_SETDESTINATION_TOFIRSTOBJECT) {
        writes.destination = CGroupCmdUtils::getOfsCmd(0, node, node->sParamA);
    } else if (node->sCmd == GROUPCMD_SETDESTINATION_TOMOSTDAMAGEDOBJECT) {
        writes.destination = CGroupCmdUtils::getOfsCmd(0, node, node->sParamA);
        writes.targets[0] = CGroupCmdUtils::getOfsCmd(0, node, node->sParamC);
        // An offset of 0 would point back at the node itself, so it serves as the mark for no
        // second target.
        if (node->sParamD != 0)
            writes.targets[1] = CGroupCmdUtils::getOfsCmd(0, node, node->sParamD);
    }
    return writes;
}

bool ExecuteCommand(_OBJECT* obj, CCmdNode* node)
{
    // This range test protects the unchecked table access below.
    if (!obj || !node || node->sCmd < 1 || node->sCmd > kGroupCmdKinds)
        return false;
    return kHandlers[static_cast<size_t>(node->sCmd)](obj, node);
}

bool ExecuteCurrentCommand(_OBJECT* obj)
{
    if (!obj || !M(obj).pCmdList)
        return false;
    // pCurrentCmd may be null here; ExecuteCommand answers that with false.
    return ExecuteCommand(obj, M(obj).pCurrentCmd);
}

// A unit without a group takes the nearest object. In a group the choice also depends on how many
// members already have each object as their target, which gathers fire on a few targets before a
// new one is opened.
void AssignNextTarget(CObjectList* list, _OBJECT* obj)
{
    if (!list || !obj)
        return;
    const ObjectCmdHooks& hooks = Hooks();
    const int32_t ox = static_cast<int32_t>(obj->fX);
    const int32_t oy = static_cast<int32_t>(obj->fY);
    CObjectList* group = M(obj).pCmdGroupList;
    if (!group) {
        if (hooks.SortObjectPtrsByDistance)
            hooks.SortObjectPtrsByDistance(list, ox, oy);
        _OBJECT* first = static_cast<_OBJECT*>(list->getFirst());
        if (first)
            obj->hTarget.set(first);
        else
            obj->hTarget.sObjNr = -1;
        return;
    }
    auto living = [](const CObjectList* l) {
        for (CObjectList::Node* n = l->first(); n; n = n->pNext)
            if (!static_cast<const _OBJECT*>(n->pObj)->bDead)
                return true;
        return false;
    };
    // If all candidates or all group members are dead, the old target stays.
    if (!living(list) || !living(group))
        return;
    for (CObjectList::Node* n = list->first(); n; n = n->pNext) {
        _OBJECT* o = static_cast<_OBJECT*>(n->pObj);
        int32_t count = 0;
        for (CObjectList::Node* g = group->first(); g; g = g->pNext)
            if (static_cast<_OBJECT*>(g->pObj)->hTarget.sObjNr == o->sObjNr)
                ++count;
        // The count is rebuilt on every call, so the field is only valid for the choice made
        // below.
        o->lTargetedByCount = count;
    }
    if (hooks.SortObjectPtrsByDistance)
        hooks.SortObjectPtrsByDistance(list, ox, oy);
    _OBJECT* chosen = nullptr;
    // Prefers an object with one member on it, then one with two, then an untouched one; distance
    // decides between equals. If four members without targets choose in turn between A and B, and
    // A is nearest to the first, the counts on A go 0, 1, 2 and the first three take A. The fourth
    // finds A at 3 and takes B.
    for (int32_t wanted : {1, 2, 0}) {
        for (CObjectList::Node* n = list->first(); n && !chosen; n = n->pNext)
            if (static_cast<_OBJECT*>(n->pObj)->lTargetedByCount == wanted)
                chosen = static_cast<_OBJECT*>(n->pObj);
        if (chosen)
            break;
    }
    // Reached when every object already has three or more members on it; the first in the sorted
    // list is then taken.
    if (!chosen)
        chosen = static_cast<_OBJECT*>(list->getFirst());
    obj->hTarget.set(chosen);
}

// Nothing happens without the upgrade. A client only passes the wish on. Otherwise the switch is
// either made at once or queued as commands, so that it waits for the orders given before it.
void SwitchAltMode(_OBJECT* obj, bool atOnce)
{
    const ObjectCmdHooks& hooks = Hooks();
    if (!obj || !hooks.hasAltModeUpgrade || !hooks.hasAltModeUpgrade(obj))
        return;
    if (ObjIsClient()) {
        if (hooks.requestAltMode)
            hooks.requestAltMode(obj, atOnce);
        return;
    }
    if (atOnce) {
        // A group is left entirely to its hook. A single unit only gets the request flag, and not
        // even that in an AI mode or if its type is a leader type.
        if (M(obj).pCmdGroupList) {
            if (hooks.switchGroupAltMode)
                hooks.switchGroupAltMode(obj);
        } else if (!(obj->lAttrs3 & ATTR3_AI_MODE) && !IsLeaderType(obj->sGroup)) {
            obj->lAttrs3 |= ATTR3_SWITCH_REQUESTED;
        }
        return;
    }
    if (!hooks.maySwitchAltMode || !hooks.maySwitchAltMode(obj))
        return;
    // Queues three commands in the order they must run: wait for distance, wait for the others,
    // then switch. Parameters belong to the command just added, so they have to be set before it
    // is committed.
    CGroupCmdUtils::addSimpleCmd(GROUPCMD_WAITFORDISTANCE, obj, CMDNODE_PARAM_A | CMDNODE_LASTING);
    CGroupCmdUtils::setCmdParams(0, kCmdParamNone, kCmdParamNone, kCmdParamNone);
    CGroupCmdUtils::commitCmd(obj);
    CGroupCmdUtils::addSimpleCmd(GROUPCMD_WAITFOROTHERS, obj, CMDNODE_LASTING | CMDNODE_BARRIER);
    CGroupCmdUtils::commitCmd(obj);
    CGroupCmdUtils::addSimpleCmd(GROUPCMD_SWITCHALTMODE, obj,
                                 CMDNODE_PARAM_A | CMDNODE_ORDERSTART | CMDNODE_LASTING | CMDNODE_BARRIER);
    // -1 is the value that SwitchAltModeWanted takes as a switch from whatever mode the unit is
    // in.
    CGroupCmdUtils::setCmdParams(-1, kCmdParamNone, kCmdParamNone, kCmdParamNone);
    CGroupCmdUtils::commitCmd(obj);
}

} // namespace km
