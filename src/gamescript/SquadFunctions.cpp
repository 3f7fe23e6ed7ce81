// "array.object"'s command-group functions: the squad of the list's first live object, its shared
// group record set and queried, ground and preferred targets sent to the host or the clients, and
// units detached into a squad of their own.
#include "gamescript/GameScriptServices.h"
#include "gamescript/ScriptVarObjectArray.h"
#include "gamescript/ScriptVarVector2d.h"

#include "control/Selection.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "net/NetMessages.h"
#include "objects/commands/CmdGroups.h"
#include "objects/events/EventLines.h"
#include "objects/ops/GroupOperations.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <cmath>
#include <vector>

using km::_OBJECT;

namespace {

// The COL_ values are columns of g_ItemDb. The first four are read in the row of an object's type
// (sGroup), COL_ATTACK_MEMORY in the fixed row ROW_SETTINGS.
constexpr int16_t COL_WEAPON = 3;
constexpr int16_t COL_COMMANDER = 102;
constexpr int16_t COL_ALT_WEAPON = 153;
constexpr int16_t COL_MOVE_FLAGS = 154;
constexpr int16_t COL_ATTACK_MEMORY = 414;
constexpr int16_t ROW_SETTINGS = 524;
constexpr int32_t CMDFLAG_IGNORE_INVULNERABLES = 1;
// Bits 4, 8 and 16 of lAttrs3 (16 + 8 + 4 = 0x1c). One of them being set is enough for
// IsSwitching.
constexpr int32_t kModeSwitchBits = 0x1c;
constexpr int32_t EVENT_PREFERRED_TARGET_GROUP = 536;
// Every ground target is stored and sent with this radius.
constexpr int16_t kGroundTargetRadius = 64;
// The screen position lifts y by the object's height over this.
constexpr float kHeightLift = 1.176f;

_OBJECT* Squad(CScriptVarObjectArray& list)
{
    // A script list may hold many objects, but only its first live one decides which squad a
    // function works on. With no live object this is null, and each caller has to allow for that.
    return list.getFirstLiveObject();
}

km::CCmdGroup* GroupRecord(const _OBJECT* obj)
{
    // Looks without creating: null means either no object or an object without a group record.
    // Queries use this so that asking does not give an object a record.
    return obj ? obj->cmdGroupMembership.pCmdGroup : nullptr;
}

km::CCmdGroup* GetOrCreateGroup(_OBJECT* obj)
{
    // For setters, which need a record to write into. obj must not be null, as its membership is
    // dereferenced here, so callers test the object first.
    return km::GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
}

// Whether the test holds for a member of the squad (or its one object), without copying the
// members: AI scripts ask every frame.
template <class Test> bool AnyMember(const _OBJECT* obj, Test test)
{
    // An object without a member list stands for itself, so the test runs on it alone.
    const km::CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    if (!list)
        return test(obj);
    // Stops at the first hit. The test must not change the list, because the next node is read
    // from the current one after the test returns. A list without nodes gives false.
    for (const km::CObjectList::Node* n = list->first(); n; n = n->pNext)
        if (test(static_cast<const _OBJECT*>(n->pObj)))
            return true;
    return false;
}

bool IsCommander(const _OBJECT* obj)
{
    // Being a commander is a property of the object's type, read from the item data, not a role
    // kept in the group record.
    return g_ItemDb.getInt(obj->sGroup, COL_COMMANDER) != 0;
}

bool IsSwitching(const _OBJECT* obj)
{
    // One member in the middle of a mode switch makes the whole squad count as switching.
    return AnyMember(obj, [](const _OBJECT* member) { return (member->lAttrs3 & kModeSwitchBits) != 0; });
}

// ---------------------------------------------------------------------------------------------
// Setters

int32_t SetIgnoreInvulnerables(CScriptVarObjectArray& list, int32_t ignore)
{
    _OBJECT* obj = Squad(list);
    ScriptCommandTrace(obj, "setIgnoreInvulnerables (%d)", ignore);
    if (!obj)
        return 1;
    ScriptTakeCommandOwner(obj);
    for (_OBJECT* member : km::GroupMembers(obj)) {
        // Only this one bit changes: flags of 6 become 7 when it is set and 6 again when it is
        // cleared. Any non-zero argument counts as true.
        if (ignore)
            member->lCmdFlags |= CMDFLAG_IGNORE_INVULNERABLES;
        else
            member->lCmdFlags &= ~CMDFLAG_IGNORE_INVULNERABLES;
    }
    return 1;
}

int32_t SetParty(CScriptVarObjectArray& list, int32_t party)
{
    _OBJECT* obj = Squad(list);
    ScriptCommandTrace(obj, "setParty (%d)", party);
    // The group operation changes the party of the squad, not just of the object found. The script
    // gets 1 whether or not there was an object.
    if (obj)
        km::do_group_changeParty(obj, static_cast<int16_t>(party));
    return 1;
}

int32_t SetNullSupply(CScriptVarObjectArray& list)
{
    if (_OBJECT* obj = Squad(list))
        km::do_group_setNullSupply(obj, true);
    return 1;
}

int32_t SetAttribs(CScriptVarObjectArray& list, int32_t attribs)
{
    _OBJECT* obj = Squad(list);
    if (!obj)
        return 1;
    ScriptTakeCommandOwner(obj);
    km::CCmdGroup* group = GetOrCreateGroup(obj);
    // In this function 1 means that the list had no live object, while 0 is returned both here and
    // after the bits were set.
    if (!group)
        return 0;
    // Adds bits and never removes any: 4 in the record and 1 from the script give 5. Removing them
    // is the work of ClearAttribs.
    group->lAttrs |= static_cast<uint32_t>(attribs);
    // The time is stamped only when this call itself passes the idle bit. Passing it again while
    // it is already set restarts the time from the current tick.
    if (attribs & km::CMDGROUP_IDLE)
        group->lAttribTime = g_lGameTick;
    return 0;
}

int32_t ClearAttribs(CScriptVarObjectArray& list, int32_t attribs)
{
    _OBJECT* obj = Squad(list);
    if (!obj)
        return 1;
    ScriptTakeCommandOwner(obj);
    // Goes through CCmdGroup::clearAttribs instead of masking lAttrs here, so the bits are removed
    // in the same way for every caller of that function.
    km::CCmdGroup::clearAttribs(GetOrCreateGroup(obj), static_cast<uint32_t>(attribs));
    return 0;
}

int32_t SetPreferredTargetOpsId(CScriptVarObjectArray& list, int32_t opsId)
{
    _OBJECT* obj = Squad(list);
    ScriptCommandTrace(obj, "setPreferredTargetOpsId");
    // Writes only into a record that already exists. For an object without one the id is dropped,
    // since nothing is created here, and GroupRecord also covers the list without a live object.
    if (km::CCmdGroup* group = GroupRecord(obj))
        group->lPreferredTargetGoid = opsId;
    return 0;
}

// The client's request goes to the host at once: host number, uid, then the values.
// A client's request names the object by the host's number, the host's record by its own.
template <int16_t Id>
void SendRequest(const _OBJECT* obj, NetMsg<Id> msg)
{
    // msg is taken by value: callers leave objNr and uid at 0 and both are filled in here. The
    // number has to be the host's, because the host looks the object up in its own numbering.
    msg.objNr = obj->sHostObjNr;
    msg.uid = static_cast<int32_t>(obj->uid);
    net_postImm(msg);
}

template <int16_t Id>
void RecordForClients(const _OBJECT* obj, NetMsg<Id> msg)
{
    // The counterpart of SendRequest for the other direction: here the object's own number is the
    // right one, since this machine is the host.
    msg.objNr = obj->sObjNr;
    msg.uid = static_cast<int32_t>(obj->uid);
    net_post(msg);
}

int32_t SetPreferredTargetGroup(CScriptVarObjectArray& list, int32_t row)
{
    _OBJECT* obj = Squad(list);
    ScriptCommandTrace(obj, "setPreferredTargetGroup (%d)", row);
    if (!obj)
        return 1;
    ScriptTakeCommandOwner(obj);
    const int16_t group = static_cast<int16_t>(row);
    // A client changes nothing of its own and returns once the request is sent. Past this point
    // run the host, which also records the change for the clients, and a game that is neither,
    // which only applies it. SetGroundTarget follows the same pattern.
    if (km::ObjIsClient()) {
        SendRequest(obj, NetMsg<NETMSG_SETPREFERREDTARGETGROUP>{.objNr = 0, .uid = 0, .row = group});
        return 0;
    }
    // Fired before the new row is stored, so whatever the event runs at once still finds the old
    // preferred target in the group record.
    km::do_event_fire(obj, EVENT_PREFERRED_TARGET_GROUP, false);
    km::CCmdGroup::setPrefTargetRow(GetOrCreateGroup(obj), group);
    // The order menu is rebuilt after the row is stored so that it is built from the new value. An
    // unselected object needs no rebuild, and the hook may be empty.
    if (obj->bSelected)
        if (const auto& rebuild = km::GetStateSyncHooks().BuildOrderMenu)
            rebuild();
    if (km::ObjIsHost())
        RecordForClients(obj, NetMsg<NETMSG_SETPREFERREDTARGETGROUP>{.objNr = 0, .uid = 0, .row = group});
    return 0;
}

int32_t SetPreferredTargetObject(CScriptVarObjectArray& list, CScriptValue* target)
{
    _OBJECT* obj = Squad(list);
    // A null argument or a script value of another type leaves value null, and so other as well.
    auto* value = target ? dynamic_cast<CScriptVarObject*>(target) : nullptr;
    _OBJECT* other = value ? value->liveObject() : nullptr;
    // Only a call with a live target is traced. Without one, null is still handed on below as the
    // squad's preferred target.
    if (other)
        ScriptCommandTrace(obj, "setPreferredTargetObject");
    if (!obj)
        return 0;
    km::CCmdGroup::setPreferredTargetObject(GetOrCreateGroup(obj), other);
    ScriptTakeCommandOwner(obj);
    return 0;
}

int32_t SetGroundTarget(CScriptVarObjectArray& list, int32_t x, int32_t y, int32_t radius)
{
    _OBJECT* obj = Squad(list);
    ScriptCommandTrace(obj, "setGroundTarget (%d,%d,%d)", x, y, radius);
    if (!obj)
        return 1;
    ScriptTakeCommandOwner(obj);
    // The record and the message get 16-bit map coordinates, so x and y must lie within -32768 to
    // 32767; 70000 would turn into 4464.
    const int16_t gx = static_cast<int16_t>(x), gy = static_cast<int16_t>(y);
    if (km::ObjIsClient()) {
        SendRequest(obj, NetMsg<NETMSG_SETGROUNDTARGET>{.objNr = 0, .uid = 0, .x = gx, .y = gy, .radius = kGroundTargetRadius});
        return 0;
    }
    // The script's radius appears only in the trace: a call with (100, 200, 500) stores the point
    // 100, 200 with radius 64. The message below must carry the same three values, or host and
    // clients would differ.
    km::CCmdGroup::setPtA(GetOrCreateGroup(obj), gx, gy, kGroundTargetRadius);
    if (km::ObjIsHost())
        RecordForClients(obj,
                         NetMsg<NETMSG_SETGROUNDTARGET>{.objNr = 0, .uid = 0, .x = gx, .y = gy, .radius = kGroundTargetRadius});
    return 0;
}

int32_t SetActive(CScriptVarObjectArray& list, int32_t active)
{
    _OBJECT* obj = Squad(list);
    if (!obj)
        return 1;
    // Works on the collected members rather than on the live list, and passes over the dead ones.
    // Any non-zero argument activates.
    for (_OBJECT* member : km::GroupMembers(obj))
        if (!member->bDead)
            km::do_obj_setActive(active != 0, member, false);
    return 0;
}

int32_t GpeAdd(CScriptVarObjectArray& list, int32_t kind, int32_t ticks, int32_t value)
{
    if (_OBJECT* obj = Squad(list))
        km::do_group_addGpe(obj, kind, ticks, value);
    return 0;
}

int32_t GpeRemove(CScriptVarObjectArray& list, int32_t kind)
{
    if (_OBJECT* obj = Squad(list))
        km::do_group_removeGpe(obj, kind);
    return 0;
}

int32_t EnableMicroAi(CScriptVarObjectArray& list, int32_t defensiveDelay, int32_t offensiveDelay)
{
    if (_OBJECT* obj = Squad(list))
        km::do_group_enableMicroAi(obj, defensiveDelay, offensiveDelay);
    return 0;
}

int32_t DisableMicroAi(CScriptVarObjectArray& list)
{
    if (_OBJECT* obj = Squad(list))
        km::do_group_disableMicroAi(obj);
    return 0;
}

// A member's place for the nearest-first order: its map point with y lifted by its height.
float ScreenDistance(const _OBJECT* obj, int32_t x, int32_t y)
{
    // The squared distance is enough for sorting and saves the root: offsets of 3 and 4 give 25.
    // It must not be compared with a distance in map units.
    const float dx = km::do_obj_getX(obj) - static_cast<float>(x);
    const float dy = km::do_obj_getScreenY(obj) - static_cast<float>(y);
    return dx * dx + dy * dy;
}

int32_t DetachSquad(const GameScriptCall& call, CScriptVarObjectArray& list, int32_t wanted)
{
    _OBJECT* obj = Squad(list);
    if (!obj)
        return 0;
    // The members are copied before anything is detached, because releasing units below changes
    // the group this list was taken from.
    std::vector<_OBJECT*> members = km::GroupMembers(obj);
    // The position is optional and not part of the function's parameters, so it is read from the
    // script line. Arguments count from 0: the number of units is 0, x is 1 and y is 2. Without a
    // position the squad's own order decides who leaves.
    if (call.count() >= 3) {
        const int32_t x = GameScriptArg{call.line, 1}.asLong();
        const int32_t y = GameScriptArg{call.line, 2}.asLong();
        // Each distance is computed once and kept beside its member, so that the sort does not
        // compute it again at every comparison.
        std::vector<std::pair<float, _OBJECT*>> byDistance;
        byDistance.reserve(members.size());
        for (_OBJECT* member : members)
            byDistance.emplace_back(ScreenDistance(member, x, y), member);
        // Stable, and comparing distances only: members equally far away keep their squad order,
        // and pointer values never influence who is chosen.
        std::stable_sort(byDistance.begin(), byDistance.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < members.size(); ++i)
            members[i] = byDistance[i].second;
    }
    std::vector<_OBJECT*> taken;
    for (_OBJECT* member : members) {
        // Commanders stay behind and do not use up the wanted number: a commander and five units
        // with 3 wanted gives three units.
        if (IsCommander(member))
            continue;
        taken.push_back(member);
        // Tested after adding, so the first unit that is no commander is taken whatever number was
        // asked for. A number above the squad's size lets the loop run out, which takes every unit
        // but the commanders.
        if (static_cast<int32_t>(taken.size()) >= wanted)
            break;
    }
    // Reached when the members are all commanders; the old squad is left as it was and the script
    // gets 0.
    if (taken.empty())
        return 0;
    // All units leave the old group before the first one joins the new one, so no unit is appended
    // while it still belongs to its former squad.
    for (_OBJECT* unit : taken)
        km::ReleaseFromCmdGroup(unit);
    // Starts at 1 because taken[0] is the object the others are appended to. With a position
    // given, that is the nearest unit. A single unit is only released, with nothing to append.
    for (size_t i = 1; i < taken.size(); ++i)
        km::AppendCmdGroup(taken[i], taken[0], true, true, true);
    return ScriptObjectValue(taken[0]);
}

// ---------------------------------------------------------------------------------------------
// Queries

template <auto Query> float FloatQuery(CScriptVarObjectArray& list)
{
    // The query is a template argument, so one body serves all the float queries registered below.
    // The cast allows for group functions that return another number type, and a list without a
    // live object gives 0.0.
    const _OBJECT* obj = Squad(list);
    return obj ? static_cast<float>(Query(obj)) : 0.0f;
}

int32_t IsSelected(CScriptVarObjectArray& list)
{
    const _OBJECT* obj = Squad(list);
    const _OBJECT* selected = obj ? km::GetFirstSelected() : nullptr;
    // Compares with the first selected object only, by goid. When the list has no live object,
    // selected is null too, so obj is not dereferenced.
    return selected && selected->goid == obj->goid ? 1 : 0;
}

bool IsFightingMember(const _OBJECT* member)
{
    const _OBJECT* target = member->hAimedOn.getObject();
    // A member fights while it aims at something alive. Failing that, an lAge below
    // km::kFightingAgeMs still counts, so a member whose target has just died or vanished can go
    // on counting as fighting.
    return (target && !target->bDead) || member->lAge < km::kFightingAgeMs;
}

int32_t IsFighting(CScriptVarObjectArray& list)
{
    _OBJECT* obj = Squad(list);
    if (!obj)
        return 0;
    return AnyMember(obj, [](const _OBJECT* member) { return IsFightingMember(member); }) ? 1 : 0;
}

int32_t IsOnGround(CScriptVarObjectArray& list)
{
    _OBJECT* obj = Squad(list);
    if (!obj)
        return 0;
    // Asks the opposite question: a single member above height 0 is enough for the answer 0.
    return AnyMember(obj, [](const _OBJECT* member) { return member->sObjHeight > 0; }) ? 0 : 1;
}

int32_t IsConverted(CScriptVarObjectArray& list)
{
    const _OBJECT* obj = Squad(list);
    // Looks at the first live object alone, not at the other members. Only full progress counts,
    // so 0.99 still gives 0.
    return obj && km::do_obj_getConversionProgress(obj) >= 1.0f ? 1 : 0;
}

int32_t GetRowLength(CScriptVarObjectArray& list)
{
    const _OBJECT* obj = Squad(list);
    return obj ? static_cast<int16_t>(km::do_group_getRowLength(obj)) : 0;
}

int32_t GetLastDestination(CScriptVarObjectArray& list)
{
    const _OBJECT* obj = Squad(list);
    // GroupRecord gives null for a missing object too, so this one test covers both cases and obj
    // is valid below it. The script sees -1 in place of a packed point.
    if (!GroupRecord(obj))
        return -1;
    int32_t x = 0, y = 0;
    km::do_group_getLastDestination(obj, x, y);
    return PackPt2d(x, y);
}

int32_t GetCenter(CScriptVarObjectArray& list)
{
    const _OBJECT* obj = Squad(list);
    if (!obj)
        return -1;
    int32_t x = 0, y = 0;
    km::do_group_getCenter(obj, x, y);
    // Both coordinates travel to the script in one integer. No group record is required here,
    // unlike in GetLastDestination.
    return PackPt2d(x, y);
}

int32_t GetSize(const GameScriptCall& call, CScriptVarObjectArray& list)
{
    const _OBJECT* obj = Squad(list);
    if (!obj)
        return 0;
    // A lone object is always 1, even a commander that the count without commanders might leave
    // out.
    if (!obj->cmdGroupMembership.pCmdGroupList || km::do_group_getMemberCount(obj) <= 1)
        return 1;
    // Only the exact value 1 asks for the full member count. No argument, 0 or any other number
    // falls through to do_group_getSize.
    if (call.count() == 1 && GameScriptArg{call.line, 0}.asLong() == 1)
        return km::do_group_getMemberCount(obj);
    return km::do_group_getSize(obj);
}

int32_t GetPreferredTargetGroup(CScriptVarObjectArray& list)
{
    // No test for an empty list is needed here: a missing object becomes a null record, and that
    // is handed to the static getter, as in GetPreferredTargetObject.
    return km::CCmdGroup::getPrefTargetRow(GroupRecord(Squad(list)));
}

int32_t GetPreferredTargetObject(CScriptVarObjectArray& list)
{
    return ScriptObjectValue(km::CCmdGroup::getPreferredTargetObject(GroupRecord(Squad(list))));
}

int32_t GetWeapon(CScriptVarObjectArray& list, int32_t mode)
{
    const _OBJECT* obj = Squad(list);
    // The mode is checked first because it picks the column: 0 reads COL_WEAPON, 1 reads
    // COL_ALT_WEAPON, and any other value gives 0. The type read is that of the first live object,
    // even in a mixed squad.
    if (!obj || (mode != 0 && mode != 1))
        return 0;
    return g_ItemDb.getInt(obj->sGroup, mode == 0 ? COL_WEAPON : COL_ALT_WEAPON);
}

int32_t IsSwitchingQuery(CScriptVarObjectArray& list)
{
    const _OBJECT* obj = Squad(list);
    return obj && IsSwitching(obj) ? 1 : 0;
}

int32_t IsMoveable(CScriptVarObjectArray& list)
{
    const _OBJECT* obj = Squad(list);
    if (!obj)
        return 0;
    // Bit 2 of the type's move flags marks the types whose mode matters: flags of 5 lack it and
    // give 1 at once, flags of 3 have it and go on to the test below.
    if (!(g_ItemDb.getInt(obj->sGroup, COL_MOVE_FLAGS) & 2))
        return 1;
    // Switching is asked of the whole squad, the operating mode only of the first live object.
    return !IsSwitching(obj) && obj->sOperatingMode != 1 ? 1 : 0;
}

int32_t IsMoving(CScriptVarObjectArray& list)
{
    const _OBJECT* obj = Squad(list);
    return obj && km::do_group_isMoving(obj) ? 1 : 0;
}

int32_t IsAllActive(CScriptVarObjectArray& list)
{
    _OBJECT* obj = Squad(list);
    if (!obj)
        return 0;
    // Searches for one inactive member and turns the answer round, so the walk can stop at the
    // first one found.
    const bool inactive = AnyMember(obj, [](const _OBJECT* m) { return (m->lAttrs3 & km::ATTR3_INACTIVE) != 0; });
    return inactive ? 0 : 1;
}

int32_t IsUnderAttack(CScriptVarObjectArray& list)
{
    const _OBJECT* obj = Squad(list);
    if (!obj)
        return 0;
    if (const km::CCmdGroup* group = GroupRecord(obj)) {
        // Subtracted in 64 bits, so that a last-hit tick far from the current one cannot overflow
        // the difference.
        const int64_t since = static_cast<int64_t>(g_lGameTick) - group->lLastHitTick;
        // The limit is included: with a memory of 100 and a hit at tick 900, tick 1000 still gives
        // 1 and tick 1001 gives 0. The memory is one setting for all types, not a value of the
        // unit.
        return since <= g_ItemDb.getInt(ROW_SETTINGS, COL_ATTACK_MEMORY) ? 1 : 0;
    }
    // Without a group record there is no last-hit tick to compare, so the group operation decides
    // instead.
    return km::do_group_isUnderAttack(obj) ? 1 : 0;
}

int32_t GetUnitClass(CScriptVarObjectArray& list)
{
    const _OBJECT* obj = Squad(list);
    // -1 stands for no live object. It has to differ from 0, which the other queries use, so that
    // it is not mistaken for a class number.
    return obj ? static_cast<int16_t>(km::do_obj_getUnitClass(obj)) : -1;
}

int32_t IsNearEnemy(const GameScriptCall& call, CScriptVarObjectArray& list)
{
    _OBJECT* obj = Squad(list);
    if (!obj)
        return 0;
    const auto& query = GetGameScriptServices().objects.isNearEnemy;
    // The search is a service that the program installs and may be absent. The call is then
    // reported by name and answered with 0, so the script goes on as if no enemy were near.
    if (!query) {
        GameScriptServiceMissing(call.name(), "the enemy search");
        return 0;
    }
    return query(obj) ? 1 : 0;
}

int32_t IsNearPlayer(const GameScriptCall& call, CScriptVarObjectArray& list)
{
    _OBJECT* obj = Squad(list);
    if (!obj)
        return 0;
    const auto& query = GetGameScriptServices().objects.isNearParty;
    if (!query) {
        GameScriptServiceMissing(call.name(), "the party search");
        return 0;
    }
    // Asks about the local party, so machines whose local parties differ can get different answers
    // for the same squad.
    return query(obj, km::ObjLocalParty()) ? 1 : 0;
}

int32_t GetMicroAiMode(CScriptVarObjectArray& list)
{
    const _OBJECT* obj = Squad(list);
    return obj ? km::do_group_getMicroAiMode(obj) : 0;
}

int32_t HasCommander(CScriptVarObjectArray& list)
{
    const _OBJECT* obj = Squad(list);
    return obj && km::do_group_hasCommander(obj) ? 1 : 0;
}

} // namespace

// The list a function is called on is its first C++ parameter but appears in neither the usage
// text nor the patterns. Two functions accept two forms: DetachSquad takes one value or three,
// which is why it tests for a count of 3, and GetSize takes none or one. Changing a pattern means
// checking how the function reads its arguments.
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupSetIgnoreInvulnerables, SetIgnoreInvulnerables, "(bIgnoreInvulnerables)", "*")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupSetParty, SetParty, "(sParty)", "*")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupSetNullSupply, SetNullSupply, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupSetAttribs, SetAttribs, "(lAttribs)", "*")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupClearAttribs, ClearAttribs, "(lAttribs)", "*")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupSetPreferredTargetOpsId, SetPreferredTargetOpsId, "(iOpsId)", "*")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupSetPreferredTargetGroup, SetPreferredTargetGroup, "(sGroup)", "*")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupSetPreferredTargetObject, SetPreferredTargetObject, "(object)", "object&")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupSetGroundTarget, SetGroundTarget, "(sX,sY,sRadius)", "*,*,*")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupSetActive, SetActive, "(bActive)", "value")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGpeAdd, GpeAdd, "(sGpe,lTix,lParam)", "*,*,*")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGpeRemove, GpeRemove, "(sGpe)", "*")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupEnableMicroAi, EnableMicroAi, "(lDefensiveDelay, long lOffensiveDelay)", "*,*")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupDisableMicroAi, DisableMicroAi, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupDetachSquad, DetachSquad,
                     "(sUnitsToDetach[,sX,sY])\t\t\t// detaches these units from the squad and returns the first "
                     "object of the new squad. sUnitsToDetach >= squadunits: the whole squad is detached as new one. "
                     "commanders ARE not detached at all. CAUTION: opsids can change here.",
                     "*", "*,*,*")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGetFightingFactor, FloatQuery<km::do_group_getFightingFactor>,
                     "()\t\t// 0.0 - 1.0 (percent of units that are fighting)", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGetMaxEnergy, FloatQuery<km::do_group_getMaxEnergy>, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGetEnergy, FloatQuery<km::do_group_getEnergy>, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGetDesolationFactor, FloatQuery<km::do_group_getDesolationFactor>, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupIsSelected, IsSelected, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupIsFighting, IsFighting, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupIsOnGround, IsOnGround, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupIsConverted, IsConverted, "()\t\t\t\t// converted by cultists", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGetRowLength, GetRowLength,
                     "()\t\t\t\t// returns the squad length in pixels when the squad would perfectly face to the "
                     "right (or the left)",
                     "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGetLastDestination, GetLastDestination, "()\t\t// returns a pt2d", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGetCenter, GetCenter, "()\t\t// returns a pt2d", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGetSize, GetSize,
                     "([bCountCommanders=false])\t\t\t// -1 = group is in undefined state between uc_flying and "
                     "uc_vehicle/uc_trooper",
                     "", "*")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGetPreferredTargetGroup, GetPreferredTargetGroup,
                     "()\t\t\t// 0 = no preferred target group", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGetPreferredTargetObject, GetPreferredTargetObject,
                     "()\t\t\t// returns the pref.target-object, (0 = no object)", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGetWeapon, GetWeapon, "(sOperatingMode)\t\t\t\t// 0 on no weapon", "*")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupIsSwitching, IsSwitchingQuery, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupIsMoveable, IsMoveable, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupIsMoving, IsMoving, "()\t\t\t// returns true if ANY unit in the squad is moving",
                     "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupIsAllActive, IsAllActive,
                     "()\t\t\t// returns true, if ALL units of that squad are active now...", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupIsUnderAttack, IsUnderAttack, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGetUnitClass, GetUnitClass,
                     "()\t\t\t// -1 = group is in undefined state between uc_flying and uc_vehicle/uc_trooper", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupIsNearEnemy, IsNearEnemy, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupIsNearPlayer, IsNearPlayer, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupGetMicroAiMode, GetMicroAiMode, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdGroupHasCommander, HasCommander, "()", "")
