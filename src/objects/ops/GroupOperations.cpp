// Group-wide operations, regeneration, spawned children and the carriers' collection steps.
#include "objects/ops/GroupOperations.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "net/NetMessages.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/commands/CmdProcess.h"
#include "objects/commands/Formation.h"
#include "objects/commands/PathStop.h"
#include "objects/ops/DefaultTickHooks.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/record/Object.h"
#include "objects/ops/SquadActions.h"
#include "objects/ops/StateSync.h"
#include "objects/store/BuildList.h"
#include "objects/store/GameEvents.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <tuple>

namespace km {
namespace {

// Carries out orders on whole command groups and handles units carried inside a parent. The group
// functions walk GroupMembers and change each member in turn. do_obj_spawnChild makes a unit
// inside its parent and files it in collection 0; do_col_checkFirst later lets the first idle one
// out, moves it to collection 1 and books its supply the other way. The factory queries read
// collection 0 together with the build list. do_group_cmdMoveTo stands apart and queues a series
// of commands for a patrolling group.
constexpr int16_t COL_CHILD_OFFSET = 21; // values 0, 1 and 2 (height) of the parent
constexpr int16_t COL_CHILD_DIRECTION = 385;
constexpr int16_t COL_CHILD_DME = 341;
constexpr int16_t COL_CARRIED_COUNT = 27;
constexpr int16_t COL_SCAN_DEPTH = 534; // of the settings row
constexpr int16_t COL_PRODUCER = 104;
constexpr int16_t COL_BUILD_TIME = 4;
constexpr int32_t ATTR3_UNDER_CONSTRUCTION = 1 << 8;
constexpr int32_t ATTR3_AIMS_AT = 1 << 6;
constexpr int32_t ATTR3_AIMS_AT_B = 1 << 27;
constexpr int32_t kGameEventUnitOut = 1;

int32_t Col(int16_t row, int16_t column, int16_t index = 0)
{
    return g_ItemDb.getInt(row, column, index);
}

bool Idles(const _OBJECT* obj)
{
    return GetPendingRouteCount(obj->sObjNr) == 0 && obj->sState == 2 && obj->sPathPoints == 0;
}

void SendHeightAndAttrs(const _OBJECT* child, int16_t height)
{
    if (!ObjIsHost())
        return;
    // The messages after NETMSG_HOSTOBJUPDATE carry no object number, so it has to go first to say
    // which object they concern.
    net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = child->sObjNr});
    net_post(NetMsg<NETMSG_SETOBJHEIGHTWANTED>{.height = height});
    // The height itself goes to the child inside its own update group: the clients apply a
    // NETMSG_LOBJ_SETOBJHEIGHT to the last effect object they made, not to this child.
    net_post(NetMsg<NETMSG_SETOBJHEIGHT>{.height = height});
    net_post(NetMsg<NETMSG_SETATTRS3>{.attrs3 = child->lAttrs3});
}

} // namespace

void do_group_setNullSupply(_OBJECT* obj, bool set)
{
    for (_OBJECT* m : GroupMembers(obj)) {
        // Members already in the wanted state are passed over; otherwise a repeated call would
        // book their supply twice.
        if (((m->lAttrs4 & ATTR4_NO_SUPPLY) != 0) == set)
            continue;
        m->lAttrs4 = set ? m->lAttrs4 | ATTR4_NO_SUPPLY : m->lAttrs4 & ~ATTR4_NO_SUPPLY;
        const int32_t supply = Col(m->sGroup, COL_SUPPLY);
        if (supply == 0 || !IsValidParty(m->sParty))
            continue;
        PartyRecord& party = g_Parties[m->sParty];
        // For a type with supply 3 and 40 in use, setting the attribute gives 37, and clearing it
        // gives 40 again. The attribute bit has already changed by now, even for members whose
        // supply is 0 or whose party is invalid.
        party.sSupplyUsed = static_cast<int16_t>(party.sSupplyUsed + (set ? -supply : supply));
        if (ObjIsHost()) {
            net_post(NetMsg<NETMSG_SETPARTYSUPPLY>{.party = m->sParty, .value = party.sSupplyUsed});
        }
    }
}

void do_group_halt(_OBJECT* obj, bool value)
{
    if (!obj)
        return;
    for (_OBJECT* m : GroupMembers(obj))
        do_event_fire(m, EVENT_GROUP_HALTED, false);
    do_container_endSubState42(obj);
    do_container_endSubState7(obj);
    FreeCmdList(obj);
    do_group_stop(obj, value, true, 250);
    obj->sActionMode = 1;
}

void do_group_addGpe(_OBJECT* obj, int32_t kind, int32_t time, int32_t value)
{
    for (_OBJECT* m : GroupMembers(obj))
        ObjectGpeAdd(m, kind, time, value, 0, true);
}

void do_group_removeGpe(_OBJECT* obj, int32_t kind)
{
    for (_OBJECT* m : GroupMembers(obj))
        ObjectGpeRemove(m, kind);
}

void do_group_changeParty(_OBJECT* obj, int16_t party)
{
    if (!obj)
        return;
    const CCmdGroup* g = obj->cmdGroupMembership.pCmdGroup;
    // A running conversion effect lets the call through even when the party stays the same,
    // because the loop below is then still needed to remove the effect.
    const bool converted = g && GpeSlotsHas(kGpeConversion, g->aStatusEffects);
    if (obj->sParty == party && !converted)
        return;
    const auto& setParty = GetObjectHooks().later.do_obj_setParty;
    for (_OBJECT* m : GroupMembers(obj)) {
        const CCmdGroup* mg = m->cmdGroupMembership.pCmdGroup;
        if (mg && GpeSlotsHas(kGpeConversion, mg->aStatusEffects))
            ObjectGpeRemove(m, kGpeConversion);
        if (setParty)
            setParty(party, m, true);
    }
    do_obj_releaseAimers(obj);
}

void do_obj_releaseAimers(_OBJECT* obj)
{
    if (!obj || !gPartyObjects)
        return;
    for (CObjectList::Node* n = gPartyObjects->first(); n; n = n->pNext) {
        _OBJECT* o = static_cast<_OBJECT*>(n->pObj);
        const _OBJECT* aimed = o->hAimedOn.getObject();
        // Aimers are matched by goid, and only those with one of the two aim bits are released.
        // EVENT_AIMER_RELEASED goes just to those with ATTR3_AIMS_AT, and fires before the bits
        // and the aimed handle are cleared.
        if (aimed && aimed->goid == obj->goid && (o->lAttrs3 & (ATTR3_AIMS_AT | ATTR3_AIMS_AT_B))) {
            if (o->lAttrs3 & ATTR3_AIMS_AT)
                do_event_fire(o, EVENT_AIMER_RELEASED, false);
            o->lAttrs3 &= ~(ATTR3_AIMS_AT | ATTR3_AIMS_AT_B);
            ClearAimedOnObject(o);
        }
        // The group's leader holds the preferred target: a lone object, or the first member.
        const CObjectList* list = o->cmdGroupMembership.pCmdGroupList;
        const bool leads = !list || list->lObjectCnt < 2 || (list->first() && list->first()->pObj == o);
        // This check does not depend on the aim bits, so a leader that is not aiming at obj also
        // drops it as preferred target.
        CCmdGroup* g = o->cmdGroupMembership.pCmdGroup;
        if (leads && g && g->lPreferredTargetGoid == obj->goid)
            g->lPreferredTargetGoid = -1;
    }
}

void do_group_setCmdOwner(uint32_t owner, _OBJECT* obj)
{
    if (!obj || obj->pCmdOwner == owner)
        return;
    for (_OBJECT* m : GroupMembers(obj))
        m->pCmdOwner = owner;
}

// Restores energy in whole periods while the object stands idle and undisturbed. Time counts only
// in calls that pass all the tests, and an interruption keeps what has been collected. From zero,
// a step of 2.5 periods adds the amount twice and leaves half a period in lRegenTime; without the
// addEnergy hook the time is still used up.
void do_obj_regenerate(_OBJECT* obj)
{
    if (!obj || obj->usEnergy == obj->usMaxEnergy || GetPendingRouteCount(obj->sObjNr) != 0 ||
        obj->sState != 2 || obj->sPathPoints != 0 || do_group_isUnderAttack(obj) ||
        do_obj_hasLinkOrYoung(obj))
        return;
    const int32_t mode = Col(obj->sGroup, COL_REGEN_MODE);
    if (mode != 0 && mode != 2)
        return;
    obj->lRegenTime += g_lFrameTicks;
    const auto& addEnergy = GetDefaultTickHooks().do_obj_addEnergy;
    while (obj->lRegenTime >= kRegenPeriodMs) {
        obj->lRegenTime -= kRegenPeriodMs;
        if (addEnergy)
            addEnergy(obj, Col(obj->sGroup, COL_REGEN_AMOUNT));
    }
}

_OBJECT* do_obj_spawnChild(int16_t typeRow, _OBJECT* parent)
{
    if (!parent)
        return nullptr;
    // With the parent at x 100, type offset 16 and child offset 8, the point is 124. A child type
    // with offset 10 is then created at 114, so that its own offset point lands on 124.
    const float x =
        static_cast<float>(Col(parent->sGroup, COL_OFFSET, 0) + Col(parent->sGroup, COL_CHILD_OFFSET, 0)) +
        parent->fX;
    const float y =
        static_cast<float>(Col(parent->sGroup, COL_OFFSET, 1) + Col(parent->sGroup, COL_CHILD_OFFSET, 1)) +
        parent->fY;
    // The clients learn of the produced unit as of any other the host makes.
    const int32_t announce = gAnnounceNewObjects;
    gAnnounceNewObjects = 1;
    _OBJECT* child = CreateObject(
        parent->sParty, typeRow, static_cast<float>(static_cast<int32_t>(x) - Col(typeRow, COL_OFFSET, 0)),
        static_cast<float>(static_cast<int32_t>(y) - Col(typeRow, COL_OFFSET, 1)), UseTypeRoutine,
        UseTypeRoutine, kFromType, kFromType, kFromType, gObjectList, gObjectPool);
    // Restored before the null check, so a failed creation does not leave announcing switched on.
    gAnnounceNewObjects = announce;
    if (!child)
        return nullptr;
    // do_col_checkFirst books the same amount with the opposite sign once the unit has left, under
    // the same ATTR4_NO_SUPPLY test, so the two places have to stay in step.
    if (!(child->lAttrs4 & ATTR4_NO_SUPPLY))
        do_party_addSupply(-Col(typeRow, COL_SUPPLY), child->sParty);
    do_obj_setOwnerLink(parent, child);
    child->sState = STATE_INSIDE_PARENT;
    const SectorGridHooks& sectors = GetObjectHooks().sectors;
    const bool filed = (child->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) != 0;
    // The goid changes between the two sector calls: the reference is released under the old goid
    // and added under the new one. A child that is not filed in the object sectors skips both.
    if (filed && sectors.releaseObjectRef)
        sectors.releaseObjectRef(SECTORS_OBJECTS, child);
    child->goid |= GOID_INSIDE_PARENT;
    if (filed && sectors.addObjectRef)
        sectors.addObjectRef(SECTORS_OBJECTS, child);
    const _OBJECT* owner = child->hOwner.getObject();
    const int16_t height = owner ? static_cast<int16_t>(Col(owner->sGroup, COL_CHILD_OFFSET, 2)) : int16_t(0);
    child->sObjHeight = child->sObjHeightWanted = height;
    child->fHeight = height;
    if (!(child->lAttrs3 & ATTR3_UNDER_CONSTRUCTION)) {
        child->lAttrs3 |= ATTR3_UNDER_CONSTRUCTION;
        if (ObjIsHost()) {
            net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = child->sObjNr});
            net_post(NetMsg<NETMSG_SETATTRS3>{.attrs3 = child->lAttrs3});
        }
    }
    SendHeightAndAttrs(child, height);
    child->sDDir = child->sDDWanted = static_cast<int16_t>(Col(parent->sGroup, COL_CHILD_DIRECTION));
    if (Col(parent->sGroup, COL_CHILD_DME) != 0)
        if (const auto& dme = GetObjectHooks().cmds.do_dme_setFromRow)
            dme(child, COL_CHILD_DME, parent->sGroup);
    // Filed last, when state, goid, height and direction are set. Collection 0 is where
    // do_col_checkFirst and the factory queries look.
    do_col_add(child, parent, 0, true);
    return child;
}

void do_obj_unloadAll(_OBJECT* obj, int16_t direction)
{
    if (!obj)
        return;
    // Both collections are emptied before the spawning below refills collection 0. What is spawned
    // follows from the type row in sCnt[8] and its COL_CARRIED_COUNT, not from the entries cleared
    // here.
    for (int32_t index = 0; index < 2; ++index)
        if (do_col_getList(index, obj))
            do_col_clear(index, obj, true);
    const int16_t row = obj->sCnt[8];
    for (int32_t i = 0; i < Col(row, COL_CARRIED_COUNT); ++i) {
        _OBJECT* child = do_obj_spawnChild(row, obj);
        // A direction of 28 is not applied: the child keeps the one do_obj_spawnChild took from
        // the parent's type.
        if (!child || direction == 28)
            continue;
        child->sDDWanted = child->sDDir = child->sADir = direction;
        if (ObjIsHost()) {
            net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = child->sObjNr});
            net_post(NetMsg<NETMSG_SETDRIVEDIRECTIONWANTED>{.direction = direction});
            // Multiplying by 257 puts the same number into both bytes: direction 5 gives 1285,
            // which is 5 * 256 + 5.
            net_post(NetMsg<NETMSG_SETDIRECTIONS>{.packed = static_cast<int16_t>(direction * 257)});
        }
    }
    obj->lCmdFlags &= ~(1 << 29);
    obj->sState = 2;
}

bool do_col_hasAny(const _OBJECT* obj)
{
    return do_col_getCount(0, obj) > 0;
}

// Stricter than the plain count in do_col_hasAny: dead objects, handles without an object and
// those in state 40 or 41 do not count. do_obj_getFactoryWorkload uses the difference to decide
// whether the first entry still has build time left.
bool do_col_hasEntries(const _OBJECT* obj)
{
    const CObjectSet* set = do_col_getList(0, obj);
    if (!set)
        return false;
    for (const CObjHandle& h : set->members()) {
        const _OBJECT* m = h.getObject();
        if (m && !m->bDead && m->sState != 40 && m->sState != 41)
            return true;
    }
    return false;
}

// Adds up count times build time over the build list, which ends at the first type row of 0, and
// the open part of the unit in progress. Two queued units of 20 give 40; a first entry of 30 with
// fProgress 0.4 adds 18, so the result is 58. The sum is clamped before the cast, because
// converting a double outside the int32_t range is undefined.
int32_t do_obj_getFactoryWorkload(const _OBJECT* obj)
{
    if (!obj || g_ItemDb.getInt(obj->sGroup, COL_PRODUCER) == 0)
        return 0;
    double seconds = 0.0;
    if (const CBuildList* list = obj->pBuildList)
        for (int32_t i = 0; i < kBuildListEntries && list->asTypeRows[i] != 0; ++i)
            seconds += double(list->asCounts[i]) * g_ItemDb.getInt(list->asTypeRows[i], COL_BUILD_TIME);
    if (do_col_hasAny(obj) && !do_col_hasEntries(obj)) {
        const CObjectSet* set = do_col_getList(0, obj);
        const _OBJECT* first = set && !set->members().empty() ? set->members().front().getObject() : nullptr;
        if (first)
            seconds += double(g_ItemDb.getInt(first->sGroup, COL_BUILD_TIME)) * (1.0 - double(obj->fProgress));
    }
    return static_cast<int32_t>(std::clamp(seconds, 0.0, double(INT32_MAX)));
}

// An entry in collection 0 is enough to make the factory busy, finished or not. In the build list
// a count of 0 is passed over, while a type row of 0 ends the search.
bool do_obj_isFactoryBusy(const _OBJECT* obj)
{
    if (!obj || Col(obj->sGroup, COL_PRODUCER) == 0)
        return false;
    if (do_col_hasAny(obj))
        return true;
    if (const CBuildList* list = obj->pBuildList)
        for (int32_t i = 0; i < kBuildListEntries && list->asTypeRows[i] != 0; ++i)
            if (list->asCounts[i] != 0)
                return true;
    return false;
}

void do_obj_checkNetwork(_OBJECT* obj)
{
    if (!obj || !obj->hAimedOn.isSet())
        return;
    // An invalid party yields -1, the same as a party whose sResNetwork is -1, and in both cases
    // the aimed handle is cleared.
    const int16_t main = IsValidParty(obj->sParty) ? g_Parties[obj->sParty].sResNetwork : int16_t(-1);
    if (main == -1 || obj->sResNetworkNr != main)
        ClearAimedOnObject(obj);
}

// Reports that the aimed object has been gone for a full wait. The counter is started in the first
// call without a living object, advances with the frame ticks and is reset as soon as one is there
// again, so short gaps do not add up.
bool do_obj_checkLinkedObject(_OBJECT* obj)
{
    if (!obj)
        return false;
    _cyclicCounter& wait = obj->ccLinkedWait;
    if (obj->hAimedOn.getAliveObject()) {
        wait.reset();
        return false;
    }
    if (!wait.isStarted())
        wait.init(kLinkedObjectWaitMs, true);
    return wait.advance(g_lFrameTicks) > 0;
}

int16_t do_col_getFirst(const _OBJECT* obj)
{
    const CObjectSet* set = do_col_getList(0, obj);
    if (!set)
        return -1;
    for (const CObjHandle& h : set->members())
        if (const _OBJECT* m = h.getObject(); m && !m->bDead)
            return m->sObjNr;
    return -1;
}

// Lets at most one unit out per call. With a carrier given, it returns true only when collection 0
// is missing or empty, so a caller has to repeat it. A dead or stale first entry costs one call to
// remove, and a first unit that is not idle holds back those behind it.
bool do_col_checkFirst(_OBJECT* carrier, int32_t time)
{
    if (!carrier)
        return false;
    CObjectSet* set = do_col_getList(0, carrier);
    if (!set || set->size() == 0) {
        for (int32_t index = 0; index < 2; ++index)
            if (do_col_getList(index, carrier))
                do_col_clear(index, carrier, true);
        return true;
    }
    _OBJECT* first = set->members().front().getObject();
    if (!first || first->bDead) {
        do_col_removeAt(0, carrier, 0, true);
        if (do_col_getCount(0, carrier) == 0)
            do_obj_setActionMode(-1, carrier, 0, time);
        return false;
    }
    if (!Idles(first)) {
        do_obj_setActionMode(-1, carrier, 0, time);
        return false;
    }
    // The unit first leaves the parent, then changes from collection 0 to 1, so the count tested
    // further down no longer includes it.
    ExitObjectFromParent(first, carrier);
    do_col_remove(carrier, first, 0, true);
    do_col_add(first, carrier, 1, true);
    if (!(first->lAttrs4 & ATTR4_NO_SUPPLY)) {
        const int32_t cost = Col(first->sGroup, COL_SUPPLY);
        do_party_addSupply(cost, carrier->sParty);
        do_party_addSupplyBound(-cost, carrier->sParty);
    }
    if (CCmdGroup* g = GetOrCreateCmdGroup(first, &first->cmdGroupMembership))
        g->lWord = carrier->sJobValue;
    // The event is added once collection 0 has run empty, so a batch of units gives one event, at
    // the position of the last one out.
    if (do_col_getCount(0, carrier) == 0)
        GameEventAdd(kGameEventUnitOut, static_cast<int32_t>(first->fY), first->sParty, &gGameEvents,
                     static_cast<int32_t>(first->fX), first->sGroup);
    do_obj_setActionMode(-1, carrier, 0, time);
    return false;
}

void do_col_setSingle2(_OBJECT* owner, _OBJECT* obj)
{
    if (!do_col_getList(2, owner))
        return;
    // Clearing before adding leaves obj as the one entry. An owner without a list 2 was turned
    // away above, so none is created here.
    do_col_clear(2, owner, false);
    do_col_add(obj, owner, 2, false);
}

void do_col_removeFromList2(_OBJECT* owner, _OBJECT* obj)
{
    const CObjectSet* set = do_col_getList(2, owner);
    if (set && obj && set->contains(obj->sObjNr))
        do_col_remove(owner, obj, 2, false);
}

bool do_col_scanList2(const _OBJECT* owner, const _OBJECT* obj)
{
    const CObjectSet* set = do_col_getList(2, owner);
    if (!set || !obj)
        return false;
    // Only the leading entries are searched: with a setting of 3 and ten entries, indices 0 to 2
    // are looked at, and an object further back counts as absent.
    const int32_t depth = std::min<int32_t>(set->size(), Col(ITEMDB_SETTINGS_ROW, COL_SCAN_DEPTH));
    for (int32_t i = 0; i < depth; ++i)
        if (set->members()[static_cast<size_t>(i)].getObject() == obj)
            return true;
    return false;
}

bool do_group_cmdMoveTo(int32_t y, int32_t x, _OBJECT* obj)
{
    if (!obj || !(obj->lCmdFlags & CMDFLAG_PATROL) || !obj->cmdGroupMembership.pCmdList)
        return false;
    const CCmdNode* found = FindCommandAtPos(obj, x, y);
    if (!found)
        return false;
    // The marks are copied before activateFirstCmd and the adds below work on the command list, so
    // found is not needed after them.
    const int32_t tx = found->lMarkX, ty = found->lMarkY;
    CGroupCmdUtils::activateFirstCmd(obj);
    int16_t bx = 0, by = 0;
    CGroupCmdUtils::getBasePos(obj, &bx, &by);
    // The commands with parameters follow one order: add, then destination and parameters, then
    // commit. setCmdParams takes neither node nor object, so it has to stand between the add and
    // the commit of its own command.
    auto add = [obj](int16_t kind, uint32_t flags, int32_t px = -1, int32_t py = -1) {
        return CGroupCmdUtils::addPosCmd(kind, px, py, obj, flags);
    };
    auto commit = [obj] { CGroupCmdUtils::commitCmd(obj); };
    if (!(obj->lCmdFlags & (1 << 23)) && add(GROUPCMD_WAITFOROTHERS, CMDNODE_LASTING))
        commit();
    // Turned by 270 degrees: a direction of 90 gives facing 0, and 0 gives 270. The extra 360
    // keeps the sum positive for small negative directions.
    const int16_t facing = static_cast<int16_t>((GetDirectionTo(x, y, bx, by) + 270 + 360) % 360);
    const CCmdGroup* g = obj->cmdGroupMembership.pCmdGroup;
    if (do_group_isFormationType(obj)) {
        if (CCmdNode* n = add(GROUPCMD_RECOMPUTEFORMATION, CMDNODE_ONESHOT | CMDNODE_MAIN)) {
            n->lDestX = tx, n->lDestY = ty;
            CGroupCmdUtils::setCmdParams(facing, CCmdGroup::getAttr132(g), kCmdParamNone, kCmdParamNone);
            commit();
        }
        if (CCmdNode* n = add(GROUPCMD_ASSIGNGETROUTETIX, CMDNODE_ONESHOT)) {
            n->lDestX = tx, n->lDestY = ty;
            CGroupCmdUtils::setCmdParams(0, kCmdParamNone, kCmdParamNone, kCmdParamNone);
            commit();
        }
    }
    if (CCmdNode* n = add(GROUPCMD_GO, CMDNODE_MAIN | CMDNODE_POSITION | CMDNODE_TARGETMARK, bx, by)) {
        n->lDestX = tx, n->lDestY = ty;
        CGroupCmdUtils::setCmdParams(0, kCmdParamNone, CCmdGroup::getAttr132(g), facing);
        commit();
    }
    if (add(GROUPCMD_WAITFORDISTANCE, CMDNODE_LASTING, tx, ty)) {
        CGroupCmdUtils::setCmdParams(static_cast<int16_t>(g_ItemDb.getInt(obj->sGroup, 373)), kCmdParamNone,
                                     kCmdParamNone, kCmdParamNone);
        commit();
    }
    if (add(GROUPCMD_JMP_PATROLBEGIN, 0, tx, ty))
        commit();
    // These numbers depend on the order of the queue. Counted from JMP, -5 falls on GO; counted
    // from JMP_ONSTATE, 3 falls on CONTINUE. A command added or dropped between GO and CONTINUE
    // shifts these distances.
    for (const auto& [kind, a, flags] : {std::tuple<int16_t, int16_t, uint32_t>{GROUPCMD_JMP_ONSTATE, 3, 0},
                                         {GROUPCMD_WAIT, 10000, CMDNODE_LASTING},
                                         {GROUPCMD_JMP, -5, 0}}) {
        if (!add(kind, flags))
            continue;
        CGroupCmdUtils::setCmdParams(a, kind == GROUPCMD_JMP_ONSTATE ? 0 : kCmdParamNone, kCmdParamNone,
                                     kCmdParamNone);
        commit();
    }
    if (add(GROUPCMD_CONTINUE, 0))
        commit();
    return true;
}

void InstallGroupOperations()
{
    DefaultTickHooks& tick = GetDefaultTickHooks();
    tick.do_obj_regenerate = do_obj_regenerate;
}

} // namespace km
