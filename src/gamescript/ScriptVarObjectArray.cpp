// "array.object": the element access without index, the list operations and the command-list
// builders that append orders to the shared command list of the list's first live object.
#include "gamescript/ScriptVarObjectArray.h"

#include "control/MoveOrders.h"
#include "gamescript/GameScriptServices.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/commands/CmdExecute.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/commands/PathStop.h"
#include "objects/ops/GroupOperations.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/DebugSwitches.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "units/NameTables.h"
#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptCodepart.h"
#include "zaririvo_lib/ScriptCommon.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptThread.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

using km::_OBJECT;

namespace {

// Passed as the index when a script names the list without one. getArrayElement tests for this
// exact value first, so it can never be used as a position; every other number goes to the base
// class.
constexpr int32_t kNoIndex = INT32_MIN;
// Plan new commands from the end of the group's existing list.
constexpr int32_t kAppendOption = 32;
// Bits 2-4 of lAttrs3: a mode switch in progress.
constexpr int32_t kModeSwitchBits = 0x1c;
// Builder types: GROUP_HU_BUILDBOT, GROUP_AI_WORKER, GROUP_CU_SLAVE.
constexpr int16_t kBuilderTypes[] = {1, 324, 687};
// AddEnterHub accepts a list whose first live object is one of the two slave types, and a target
// of the hub type. The slave row is also the last entry of kBuilderTypes, so slaves may build too.
constexpr int16_t GROUP_CU_HUB = 684;
constexpr int16_t GROUP_CU_SLAVE = 687;
constexpr int16_t GROUP_CU_SLAVEMASTER = 708;
// Item data base column: unit actions go to the group's leader.
constexpr int16_t COL_ACTION_TO_LEADER = 487;
// The two request codes UnitAction passes on. Only the second one can be redirected to the group's
// leader; the status request stays with the list's own object.
constexpr int32_t REQUEST_ACTION_STATUS = 20;
constexpr int32_t REQUEST_ACTION_DO = 21;
// Bit of the group record's attribute word that cmdListClear clears.
constexpr uint32_t kClearedGroupAttr = 1u << 28;

// Exact match on the type row. AddBuildBuilding and AddContinueBuilding use it to refuse lists
// whose first live object cannot build.
bool IsBuilder(int16_t row)
{
    return std::find(std::begin(kBuilderTypes), std::end(kBuilderTypes), row) != std::end(kBuilderTypes);
}

// The type's name, or its row number when the name table has none.
std::string TypeName(int16_t row)
{
    // Falls back to the number so that an error text names the type even for an unlisted row.
    // Callers use c_str() on the returned temporary, which lives until the end of that full
    // expression.
    const char* name = km::ObjectTypeNames().getName(row);
    return name ? std::string(name) : std::to_string(row);
}

// The running script thread: its id owns command lists; its line is where traces point.
CScriptThread* RunningThread()
{
    // Null while no script thread runs, so callers test it before use.
    return g_pCurrentThread;
}

// Gives 0 without a running thread. That is also the owner word Unlock writes, so orders given
// outside a thread leave the list without an owner.
uint32_t ThreadId()
{
    CScriptThread* thread = RunningThread();
    return thread ? static_cast<uint32_t>(thread->lId) : 0u;
}

} // namespace

// "[CL] oid:<goid> <what> in <file>, line <n>" while switch 543 is on.
void ScriptCommandTrace(const _OBJECT* obj, const char* fmt, ...)
{
    // A null object is accepted here, which lets the builders trace before their own null test.
    // The switch is tested first, so nothing is formatted while tracing is off.
    if (!g_debugSwitches.sCmdListTrace || !obj)
        return;
    // Longer texts are cut to 255 characters plus the terminator by vsnprintf.
    char what[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(what, sizeof what, fmt, args);
    va_end(args);
    const char* file = "";
    int32_t number = 0;
    if (CScriptThread* thread = RunningThread(); thread && thread->pContext) {
        if (CScriptLine* line = thread->pContext->lineTable.get(thread->lLine)) {
            if (line->pCodepart)
                file = line->pCodepart->strName.c_str();
            number = line->lSourceLine;
        }
    }
    log_printf("[CL] oid:%d %s in %s, line %d\n", obj->goid, what, file, number);
}

// Marks the running thread as owner of the command list of the object's group. Builders that need
// the mark set it before they append.
void ScriptTakeCommandOwner(_OBJECT* obj)
{
    km::do_group_setCmdOwner(ThreadId(), obj);
}

namespace {

// The command-list entry of unit control, or none (said once) when this build lacks it.
template <class Entry> const Entry* Builder(const Entry& entry, const char* function, const char* what)
{
    // Hands back the address of the caller's entry, so that one pointer serves both as the test
    // and for the call. The entry must therefore outlive the call; pass a member of the services
    // table, not a temporary.
    if (entry)
        return &entry;
    GameScriptServiceMissing(function, what);
    return nullptr;
}

// Returned by reference, because Builder keeps a pointer to a member of this table after the
// expression has ended.
GameScriptCommandServices& Commands()
{
    return GetGameScriptServices().commands;
}

// Stands for the whole list in the command builders: orders go to this object and through it to
// its group, so later elements in other groups are not reached. Null for an empty list or one with
// only dead objects.
_OBJECT* FirstLive(CScriptVarObjectArray& list)
{
    return list.getFirstLiveObject();
}

// An object argument passed by value: its token.
_OBJECT* ObjectArg(int32_t value)
{
    // A token carries no handle to update, so unlike liveObject this does not re-aim a script
    // variable. The result is null for 0 and for stale tokens.
    return ScriptObjectOf(value);
}

// ---------------------------------------------------------------------------------------------
// List operations

int32_t DisambOpsIds(CScriptVarObjectArray& list)
{
    list.disambOpsIds();
    return 0;
}

int32_t Sort(CScriptVarObjectArray& list)
{
    list.sortBySortValue();
    return 0;
}

int32_t GetGlobalObject(CScriptVarObjectArray& list, int32_t number)
{
    // Makes sure element 0 exists before it is written; further elements of a longer list stay as
    // they are.
    if (list.getCount() == 0 && !list.addArrayElement())
        return 1;
    CScriptVarObject* element = list.elementObject(0);
    if (!element)
        return 1;
    _OBJECT* obj = km::MainObject(number);
    // A record outside the object list clears the element instead of leaving its old reference in
    // place. The script gets 1 either way and has to look at the element to tell the difference.
    element->setObject(obj && km::gObjectList->contains(obj) ? obj : nullptr);
    return 1;
}

int32_t CreateFromCmdGroup(CScriptVarObjectArray& list, int32_t value)
{
    // The list is emptied before the argument is resolved, so a stale token leaves an empty list
    // and result 1. The argument is a plain number, so clearing cannot destroy it, even if it came
    // from this list.
    list.clear();
    _OBJECT* obj = ObjectArg(value);
    if (!obj)
        return 1;
    for (_OBJECT* member : km::GroupMembers(obj)) {
        // The cast gives null both for a failed append and for an element of another class. The
        // loop then stops, and the members added so far stay in the list.
        auto* element = dynamic_cast<CScriptVarObject*>(list.addArrayElement());
        if (!element)
            break;
        // The follow flag keeps its default of false, so each element stays bound to its own
        // member.
        element->setObject(member);
    }
    return 0;
}

int32_t GetNoOfValidObjects(CScriptVarObjectArray& list)
{
    // Counts elements, not distinct objects: two elements naming the same living object count as
    // 2. Asking for liveObject also updates the handles of elements that follow a leader.
    int32_t count = 0;
    for (int32_t i = 0; i < list.getCount(); ++i)
        if (const CScriptVarObject* e = list.elementObject(i); e && e->liveObject())
            ++count;
    return count;
}

int32_t GroupTo(CScriptVarObjectArray& list, CScriptVarObjectArray* other)
{
    _OBJECT* obj = FirstLive(list);
    _OBJECT* target = other ? other->getFirstLiveObject() : nullptr;
    // Result 1 means one side has no living object and nothing was changed; 0 means the groups
    // were joined.
    if (!obj || !target)
        return 1;
    km::AppendCmdGroup(obj, target, true, true, true);
    return 0;
}

int32_t SetActive(CScriptVarObjectArray& list, int32_t active)
{
    // Works on each living element, not just the first, so a list spanning several groups is
    // switched completely.
    for (int32_t i = 0; i < list.getCount(); ++i)
        if (const CScriptVarObject* e = list.elementObject(i))
            if (_OBJECT* obj = e->liveObject())
                km::do_obj_setActive(active != 0, obj, false);
    return 0;
}

int32_t LockInput(CScriptVarObjectArray& list, int32_t lock)
{
    // The result is 1 with or without a living object, so a script cannot read from it whether the
    // lock took effect.
    if (_OBJECT* obj = FirstLive(list))
        km::do_obj_lockInput(lock != 0, obj);
    return 1;
}

int32_t Unlock(CScriptVarObjectArray& list)
{
    // Owner 0 releases the command list, whichever thread holds it; the running thread's id is not
    // compared.
    if (_OBJECT* obj = FirstLive(list))
        km::do_group_setCmdOwner(0, obj);
    return 1;
}

// The three unused parameters give it the shape ForEachGroupMember calls. The mask 0x1c is 4 + 8 +
// 16, so any one of the three bits yields 1.
int32_t ModeSwitchOf(_OBJECT* member, int32_t, int32_t, int32_t)
{
    return (member->lAttrs3 & kModeSwitchBits) ? 1 : 0;
}

int32_t GetOperatingMode(CScriptVarObjectArray& list)
{
    _OBJECT* obj = FirstLive(list);
    // One member still switching makes the answer -1 for the whole group, because the mode of the
    // first object would not yet hold for the others.
    if (!obj || km::ForEachGroupMember(obj, ModeSwitchOf, 0, 0, 0) > 0)
        return -1;
    return obj->sOperatingMode;
}

int32_t SetOperatingMode(CScriptVarObjectArray& list, int32_t mode)
{
    _OBJECT* obj = FirstLive(list);
    if (!obj)
        return 0;
    // Looks only at the first live object, while GetOperatingMode asks the whole group. Results: 0
    // without an object, -1 during a switch, 1 when a switch was started or the mode was already
    // right.
    if (obj->lAttrs3 & kModeSwitchBits)
        return -1;
    // The number only decides whether to switch; SwitchAltMode is not told the wanted mode.
    // Without this comparison, asking for the current mode would switch away from it.
    if (mode != obj->sOperatingMode)
        km::SwitchAltMode(obj, true);
    return 1;
}

int32_t GetWeaponGroup(CScriptVarObjectArray& list)
{
    _OBJECT* obj = FirstLive(list);
    // -1 covers both no living object and a switch in progress, when the current weapon is not
    // reported.
    if (!obj || (obj->lAttrs3 & kModeSwitchBits))
        return -1;
    return obj->sCurrentWeapon;
}

int32_t UnitAction(CScriptVarObjectArray& list, int32_t code, int32_t action)
{
    _OBJECT* obj = FirstLive(list);
    if (!obj)
        return 0;
    // Ownership is taken through the list's own object, before a possible change to the leader.
    ScriptTakeCommandOwner(obj);
    // The default of 0 keeps types without an entry in this column on their own object. With a
    // nonzero entry the action goes to the leader, and a group without one gives 0.
    if (code == REQUEST_ACTION_DO && g_ItemDb.getInt(obj->sGroup, COL_ACTION_TO_LEADER, 0) != 0) {
        obj = km::GetCmdGroupLeader(obj);
        if (!obj)
            return 0;
    }
    return km::do_obj_callRequest(obj, nullptr, code, action).asInt();
}

int32_t UnitActionGetStatus(CScriptVarObjectArray& list, int32_t action)
{
    return UnitAction(list, REQUEST_ACTION_STATUS, action);
}

int32_t UnitActionDo(CScriptVarObjectArray& list, int32_t action)
{
    return UnitAction(list, REQUEST_ACTION_DO, action);
}

// ---------------------------------------------------------------------------------------------
// Command lists

GameScriptResult AddNewDestination(const GameScriptCall& call, CScriptVarObjectArray& list, int32_t x, int32_t y,
                                   std::optional<int32_t> leave, std::optional<int32_t> angle,
                                   std::optional<int32_t> scattered, std::optional<int32_t> ignoreUnits)
{
    // The object is tested only further down, since the trace accepts null and the options do not
    // depend on it.
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addNewDestination (%d,%d)", x, y);
    int32_t options = 0;
    if (leave) {
        // Turns single-bit script values into a number counted in steps of 16: 16, 32, 64 and 128
        // become 1, 2, 3 and 4 times 16, that is 16, 32, 48 and 64. Hence 64 must not be passed
        // through unchanged: it would mean the fourth choice. Other values add no option.
        switch (*leave) {
        case 16:
            options = 16;
            break;
        case 32:
            options = 32;
            break;
        case 64:
            options = 48;
            break;
        case 128:
            options = 64;
            break;
        default:
            break;
        }
    }
    // The angle is handed on with its sign reversed: 90 becomes -90. An omitted angle gives -1.
    const int32_t forcedAngle = angle ? -*angle : -1;
    if (scattered && *scattered)
        options |= km::MOVEOPT_SCATTERED;
    if (ignoreUnits && *ignoreUnits)
        options |= km::MOVEOPT_IGNORE_UNITS;
    if (!obj)
        return 0;
    ScriptTakeCommandOwner(obj);
    // Only both coordinates at 0 are refused; (0, 5) is a valid target. The owner has already been
    // set by then, so a refused call still changes it.
    if (x == 0 && y == 0)
        return call.fail("cmdListAddNewDestination: (x = 0, y = 0)");
    GameScriptCommandServices& c = Commands();
    // Without options the plain builder is enough. Any leave, scatter or ignore bit needs the
    // extended one, the only one of the two that takes an options word.
    if (options == 0 && c.addNewDestination)
        c.addNewDestination(obj, kAppendOption, x, y, forcedAngle);
    else if (options != 0 && c.addNewDestinationEx)
        c.addNewDestinationEx(obj, kAppendOption, x, y, options, forcedAngle);
    return 1;
}

// The lock is for the thread named by the argument, which need not be the running one, and the
// list's owner is not changed here. Only 16 bits of the id are kept: 70000 is 0x11170 and is
// stored as 0x1170, so ids with equal low halves look the same to the lock.
int32_t AddLockForThread(CScriptVarObjectArray& list, int32_t threadId)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addLockForThread (%d)", threadId);
    if (!obj)
        return 0;
    km::CCmdNode* node = km::NewCmdNode(km::GROUPCMD_LOCKFORTHREAD, -1, -1, nullptr);
    if (!node)
        return 0;
    // The node is filled in after it is appended, through the same pointer, so no step that runs
    // commands may come between.
    km::CGroupCmdUtils::appendCmd(obj, node);
    node->lCmdFlags |= 0x800u | 0x4u;
    // The node's parameters are 16 bits: the thread id's low half; the lock step compares the
    // owner word's low half with it.
    node->sParamA = static_cast<int16_t>(threadId & 0xFFFF);
    // The remaining parameters are marked as absent, so that nothing is left undefined in the
    // node.
    node->sParamB = km::kCmdParamNone;
    node->sParamC = km::kCmdParamNone;
    node->sParamD = km::kCmdParamNone;
    return 1;
}

GameScriptResult AddEnterHub(const GameScriptCall& call, CScriptVarObjectArray& list, CScriptVarObject* hubValue)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addEnterHub");
    _OBJECT* hub = hubValue ? hubValue->liveObject() : nullptr;
    if (!obj || !hub)
        return 0;
    // Only the first live object is checked, not every element. A wrong type on either side is a
    // script error with a message, while a missing object just gives 0.
    if (obj->sGroup != GROUP_CU_SLAVE && obj->sGroup != GROUP_CU_SLAVEMASTER)
        return call.fail("cmdListAddEnterHub: wrong objects sent to hub (group=%s)", TypeName(obj->sGroup).c_str());
    if (hub->sGroup != GROUP_CU_HUB)
        return call.fail("cmdListAddEnterHub: object is no hub (group=%s), oid: %d, objnr: %d, uid:%d sGroup:%d",
                         TypeName(hub->sGroup).c_str(), hub->goid, hub->sObjNr, static_cast<int32_t>(hub->uid),
                         hub->sGroup);
    // Looked up before ownership is taken, so a build without this command leaves the list's owner
    // untouched.
    const auto* add = Builder(Commands().addEnterHub, call.name(), "entering a hub");
    if (!add)
        return 0;
    ScriptTakeCommandOwner(obj);
    (*add)(obj, hub, kAppendOption);
    return 1;
}

// The builders that take one other object: (object, other, 32).
template <auto Entry, int32_t Done, int32_t Nothing>
int32_t AddWithObject(const GameScriptCall& call, _OBJECT* obj, _OBJECT* other, const char* what)
{
    // The two results are template parameters because the script functions disagree: transporter,
    // continued building and repair report 1 when done and 0 otherwise, harvest and station the
    // reverse.
    if (!obj || !other)
        return Nothing;
    // Entry is a pointer to a member of the services table, so one body serves each builder of
    // this shape.
    const auto* add = Builder(Commands().*Entry, call.name(), what);
    if (!add)
        return Nothing;
    ScriptTakeCommandOwner(obj);
    (*add)(obj, other, kAppendOption);
    return Done;
}

int32_t AddEnterTransporter(const GameScriptCall& call, CScriptVarObjectArray& list, CScriptVarObject* value)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addEnterTransporter");
    return AddWithObject<&GameScriptCommandServices::addEnterTransporter, 1, 0>(
        call, obj, value ? value->liveObject() : nullptr, "entering a transporter");
}

// Result 0 means the order was added and 1 that it was not. The resource arrives as a token by
// value, so it needs no script variable.
int32_t AddHarvest(const GameScriptCall& call, CScriptVarObjectArray& list, int32_t resource)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addHarvest");
    return AddWithObject<&GameScriptCommandServices::addHarvest, 0, 1>(call, obj, ObjectArg(resource), "harvesting");
}

int32_t AddExtractorToStation(const GameScriptCall& call, CScriptVarObjectArray& list, int32_t station)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addExtractorToStation");
    return AddWithObject<&GameScriptCommandServices::addExtractorToStation, 0, 1>(call, obj, ObjectArg(station),
                                                                                  "delivering to a station");
}

int32_t AddContinueBuilding(const GameScriptCall& call, CScriptVarObjectArray& list, CScriptVarObject* value)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addContinueBuilding");
    // Reads the handle directly, so neither leader following nor the living test of liveObject
    // applies to the building.
    _OBJECT* building = value ? value->hObject.getObject() : nullptr;
    if (!obj || !IsBuilder(obj->sGroup))
        return 0;
    return AddWithObject<&GameScriptCommandServices::addContinueBuilding, 1, 0>(call, obj, building,
                                                                               "continuing a building");
}

int32_t AddRepairUnit(const GameScriptCall& call, CScriptVarObjectArray& list, CScriptVarObject* value)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addRepairUnit");
    _OBJECT* unit = value ? value->hObject.getObject() : nullptr;
    if (!obj || !unit)
        return 0;
    // The target comes first and the repairer second. A missing test counts as a refusal, so no
    // order is added that was not checked.
    const auto* canEnter = Builder(GetGameScriptServices().objects.canEnter, call.name(), "the enter test");
    if (!canEnter || !(*canEnter)(unit, obj))
        return 0;
    return AddWithObject<&GameScriptCommandServices::addRepairUnit, 1, 0>(call, obj, unit, "repairing");
}

int32_t AddNewTargets(const GameScriptCall& call, CScriptVarObjectArray& list, int32_t typeRow, int32_t party,
                      int32_t x, int32_t y, int32_t radius, int32_t repressOnly)
{
    _OBJECT* obj = FirstLive(list);
    if (!obj)
        return 1;
    // The service takes the position and radius first and the type and party after them, unlike
    // the script's own argument order. The result is 1 in every case.
    const auto* add = Builder(Commands().addNewTargets, call.name(), "new targets");
    if (!add)
        return 1;
    ScriptTakeCommandOwner(obj);
    (*add)(obj, x, y, radius, typeRow, party, repressOnly != 0, kAppendOption);
    return 1;
}

// Returns 1 for a member that is not finished, despite the name, so a nonzero answer means work is
// left.
int32_t CompletedOf(_OBJECT* member, int32_t, int32_t, int32_t)
{
    return (member->lCmdFlags & km::CMDFLAG_COMPLETED) ? 0 : 1;
}

int32_t IsCompleted(CScriptVarObjectArray& list)
{
    _OBJECT* obj = FirstLive(list);
    // A list without living objects counts as completed, so a script that waits for its squad does
    // not hang when the squad is destroyed.
    if (!obj)
        return 1;
    // Asks the whole group and not only the list's elements: a single unfinished member makes the
    // answer 0.
    for (_OBJECT* member : km::GroupMembers(obj))
        if (CompletedOf(member, 0, 0, 0))
            return 0;
    return 1;
}

int32_t Clear(CScriptVarObjectArray& list)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "clear");
    if (!obj)
        return 1;
    ScriptTakeCommandOwner(obj);
    // If any member is flagged, the group is not halted and its attribute bit stays set, yet the
    // result is still 1. The group pointer is tested because an object may belong to none.
    if (!km::do_group_anyFlagged(obj)) {
        km::do_group_halt(obj, false);
        if (km::CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup)
            km::CCmdGroup::clearAttribs(group, kClearedGroupAttr);
    }
    return 1;
}

// The builders whose result is 0 when done and 1 without a live object.
int32_t AddFireTrigger(const GameScriptCall& call, CScriptVarObjectArray& list, int32_t trigger)
{
    _OBJECT* obj = FirstLive(list);
    // Without an object the entry is not looked up, so the message about a missing service appears
    // only when an order could have been given.
    const auto* add = obj ? Builder(Commands().addFireTrigger, call.name(), "firing a trigger") : nullptr;
    if (!add)
        return 1;
    ScriptTakeCommandOwner(obj);
    (*add)(obj, trigger);
    return 0;
}

int32_t AddWaitForTrigger(CScriptVarObjectArray& list, int32_t trigger)
{
    _OBJECT* obj = FirstLive(list);
    if (!obj)
        return 1;
    // Tests the entry directly instead of through Builder, so a build without it gives 1 with no
    // message.
    if (!Commands().addWaitForTrigger)
        return 1;
    ScriptTakeCommandOwner(obj);
    Commands().addWaitForTrigger(obj, trigger);
    return 0;
}

int32_t AddWaitForOthers(const GameScriptCall& call, CScriptVarObjectArray& list)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addWaitForOthers");
    const auto* add = obj ? Builder(Commands().addWaitForOthers, call.name(), "waiting for the others") : nullptr;
    if (!add)
        return 1;
    ScriptTakeCommandOwner(obj);
    (*add)(obj);
    return 0;
}

int32_t AddSwitchAltMode(const GameScriptCall& call, CScriptVarObjectArray& list, std::optional<int32_t> mode)
{
    _OBJECT* obj = FirstLive(list);
    if (mode)
        ScriptCommandTrace(obj, "addSwitchAltMode (%d)", *mode);
    else
        ScriptCommandTrace(obj, "addSwitchAltMode");
    // Both entries must exist before anything is appended; otherwise a lone wait could end up in
    // the list. The wait goes in first, so the group gathers before it switches. An omitted mode
    // is passed as -1.
    const auto* wait = obj ? Builder(Commands().addWaitForOthers, call.name(), "waiting for the others") : nullptr;
    const auto* add = wait ? Builder(Commands().addSwitchAltMode, call.name(), "the mode switch command") : nullptr;
    if (!add)
        return 1;
    ScriptTakeCommandOwner(obj);
    (*wait)(obj);
    (*add)(obj, mode.value_or(-1));
    return 0;
}

int32_t AddWait(const GameScriptCall& call, CScriptVarObjectArray& list, int32_t ticks)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "wait (%d)", ticks);
    // Same pairing as in AddSwitchAltMode: the group first waits for its members, then the ticks
    // are counted, and neither command is added without the other.
    const auto* wait = obj ? Builder(Commands().addWaitForOthers, call.name(), "waiting for the others") : nullptr;
    const auto* add = wait ? Builder(Commands().addWait, call.name(), "the wait command") : nullptr;
    if (!add)
        return 1;
    ScriptTakeCommandOwner(obj);
    (*wait)(obj);
    (*add)(obj, ticks);
    return 0;
}

int32_t AddGroupTo(const GameScriptCall& call, CScriptVarObjectArray& list, CScriptVarObjectArray* other)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addGroupTo");
    // Only the first living object of the other list matters; it stands for the squad to join.
    _OBJECT* target = other ? other->getFirstLiveObject() : nullptr;
    if (!obj || !target)
        return 1;
    const auto* add = Builder(Commands().addGroupTo, call.name(), "grouping to another squad");
    if (!add)
        return 1;
    ScriptTakeCommandOwner(obj);
    (*add)(obj, target);
    return 0;
}

GameScriptResult AddSetFormation(const GameScriptCall& call, CScriptVarObjectArray& list, int32_t width,
                                 std::optional<int32_t>)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addSetFormation (%d)", width);
    // Tested before the object, so width 1 is an error even for an empty list.
    if (width == 1)
        return call.fail("tried to set formationwidth 1...");
    if (!obj)
        return 1;
    // The width is written to the group at once and not queued as a command, so it also affects
    // orders already in the list. A group is created for an object that has none. The value is
    // narrowed to 16 bits.
    if (km::CCmdGroup* group = km::GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership))
        group->lFormation = static_cast<int16_t>(width);
    return 0;
}

// Builders of one object without arguments: result 0 when done, 1 without a live object.
template <auto Entry> int32_t AddPlain(const GameScriptCall& call, _OBJECT* obj, const char* what)
{
    // The object is tested before the lookup, so an empty list gives 1 without a message about a
    // missing service.
    const auto* add = obj ? Builder(Commands().*Entry, call.name(), what) : nullptr;
    if (!add)
        return 1;
    ScriptTakeCommandOwner(obj);
    (*add)(obj);
    return 0;
}

int32_t AddUnitsUnload(const GameScriptCall& call, CScriptVarObjectArray& list)
{
    return AddPlain<&GameScriptCommandServices::addUnload>(call, FirstLive(list), "unloading");
}

int32_t AddEndCommands(const GameScriptCall& call, CScriptVarObjectArray& list)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addEndCommands");
    return AddPlain<&GameScriptCommandServices::addEndCommands>(call, obj, "the end commands");
}

int32_t AddJmpOnState(const GameScriptCall& call, CScriptVarObjectArray& list, int32_t offset, int32_t state)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addJumpOnState (%d,%d)", offset, state);
    const auto* add = obj ? Builder(Commands().addJmpOnState, call.name(), "the state jump") : nullptr;
    if (!add)
        return 1;
    ScriptTakeCommandOwner(obj);
    (*add)(obj, offset, state);
    return 0;
}

int32_t AddBuildBuilding(const GameScriptCall& call, CScriptVarObjectArray& list, GameScriptArg x, GameScriptArg y,
                         GameScriptArg row, std::optional<GameScriptArg> dontSubtract)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addBuildBuilding");
    if (!obj)
        return 0;
    // Ownership is taken before the type check, so a list that cannot build has its owner changed
    // as well.
    ScriptTakeCommandOwner(obj);
    if (!IsBuilder(obj->sGroup))
        return 0;
    const auto* add = Builder(Commands().addBuildBuilding, call.name(), "building orders");
    if (!add)
        return 0;
    // Only the exact value 1 turns the subtraction off; 2 or an omitted argument leaves it on. The
    // result is whatever the building service returns, with the type row passed ahead of the
    // coordinates.
    const bool dont = dontSubtract && dontSubtract->asLong() == 1;
    return (*add)(obj, kAppendOption, row.asLong(), x.asLong(), y.asLong(), dont);
}

// Reports 1 when done and 0 otherwise, the reverse of AddJmpOnState above.
int32_t AddSetDme(const GameScriptCall& call, CScriptVarObjectArray& list, int32_t property, int32_t group)
{
    _OBJECT* obj = FirstLive(list);
    ScriptCommandTrace(obj, "addSetDme (%d,%d)", property, group);
    const auto* add = obj ? Builder(Commands().addSetDme, call.name(), "the property command") : nullptr;
    if (!add)
        return 0;
    ScriptTakeCommandOwner(obj);
    (*add)(obj, property, group);
    return 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------

CScriptValue* CScriptVarObjectArray::create(const char*, CScriptClassTable* table, CScriptClassInfo* info,
                                            int32_t classIndex)
{
    // Without class information the list has no element class.
    return new CScriptVarObjectArray(table, info ? info->elementClass : SCRIPT_NONE, classIndex);
}

CScriptVarObjectArray::CScriptVarObjectArray(CScriptClassTable* table, int32_t elementClass, int32_t arrayClass)
    : CScriptArray(table, elementClass, arrayClass, "array.object")
{
}

CScriptVarObject* CScriptVarObjectArray::sharedEmptyObject()
{
    // Kept for the whole run (reachable, never released by a list).
    static CScriptVarObject* const empty = [] {
        auto* value = new CScriptVarObject;
        value->setRefCount(1);
        return value;
    }();
    // Reset on each request, because a script may have assigned to the shared object since.
    // Whatever was written to it is lost, and two results held at once are the same object.
    empty->setObject(nullptr);
    empty->lNumber = 0;
    return empty;
}

CScriptVarObject* CScriptVarObjectArray::elementObject(int32_t index) const
{
    // Null for a missing element as well as for one of another class, so callers must test the
    // result.
    return dynamic_cast<CScriptVarObject*>(elementAt(index));
}

CScriptValue* CScriptVarObjectArray::getArrayElement(int32_t index)
{
    // A real index takes the ordinary path, including whatever the base class does outside the
    // list.
    if (index != kNoIndex)
        return CScriptArray::getArrayElement(index);
    for (int32_t i = 0; i < getCount(); ++i)
        if (CScriptVarObject* e = elementObject(i); e && e->liveObject())
            return e;
    // With no living object the first element is still returned, so that an assignment without
    // index lands in the list itself and not in the shared empty object.
    if (getCount() > 0)
        return elementAt(0);
    return sharedEmptyObject();
}

_OBJECT* CScriptVarObjectArray::getFirstLiveObject() const
{
    // Walks in list order, so sorting the list or removing elements can change which object
    // receives the orders.
    for (int32_t i = 0; i < getCount(); ++i)
        if (const CScriptVarObject* e = elementObject(i))
            if (_OBJECT* obj = e->liveObject())
                return obj;
    return nullptr;
}

void CScriptVarObjectArray::disambOpsIds()
{
    std::unordered_set<int32_t> goids;
    // The index advances only when an element is kept, since a deletion moves the next one into
    // its place. Goids 7, 7, a dead object and 9 become 7 and 9: the first of equal goids stays.
    for (int32_t i = 0; i < getCount();) {
        const CScriptVarObject* element = elementObject(i);
        const _OBJECT* obj = element ? element->liveObject() : nullptr;
        if (!obj || !goids.insert(obj->goid).second) {
            deleteArrayElement(i);
            continue;
        }
        ++i;
    }
}

void CScriptVarObjectArray::sortBySortValue()
{
    // Holds everything that makes up one reference. The contents are sorted and written back while
    // the element objects stay where they are, so pointers to elements remain valid but may name
    // another object afterwards. A new field of the reference must be added here too.
    struct Entry
    {
        int32_t key;
        km::CObjHandle handle;
        bool follow;
        int32_t leaderGoid;
        int32_t number;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(getCount()));
    for (int32_t i = 0; i < getCount(); ++i) {
        const CScriptVarObject* e = elementObject(i);
        // Leaves before anything has been written back, so the list keeps its old order.
        if (!e)
            return;
        // Must come before the handle is copied, because it may re-aim the handle of an element
        // that follows a leader.
        const _OBJECT* obj = e->liveObject();
        entries.push_back({obj ? obj->lSortScore : 0, e->hObject, e->bPointToLeader, e->lLeaderGoid, e->lNumber});
    }
    // Ascending, with equal scores kept in their old order. Elements without a living object count
    // as 0: scores 30, dead, 10 end up as dead, 10, 30.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    for (int32_t i = 0; i < getCount(); ++i) {
        CScriptVarObject* e = elementObject(i);
        const Entry& s = entries[static_cast<size_t>(i)];
        e->hObject = s.handle;
        e->bPointToLeader = s.follow;
        e->lLeaderGoid = s.leaderGoid;
        e->lNumber = s.number;
    }
}

// Joined with neighbouring literals by the compiler: VALUE2 ",value" is "value,value,value".
#define VALUE2 "value,value"
// Each entry ties a script function to its handler, with the help text and then one signature per
// accepted argument list. Optional handler parameters need a signature for each length, as in
// cmdListAddNewDestination with two to six arguments. "object&" and "array.object&" reach the
// handler as a pointer to the variable, plain "object" as a token, so signature and parameter type
// must be changed together.
GAME_SCRIPT_FUNCTION(objectarray_disambOpsIds, DisambOpsIds,
                     "()\t\t\t// disambs double opsids, also cleans up from dead objects ", "")
GAME_SCRIPT_FUNCTION(objectarray_sort, Sort, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_getGlobalObject, GetGlobalObject, "(sObjNr)", "*")
GAME_SCRIPT_FUNCTION(objectarray_getOperatingMode, GetOperatingMode, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_setOperatingMode, SetOperatingMode, "(sMode)", "*")
GAME_SCRIPT_FUNCTION(objectarray_getWeaponGroup, GetWeaponGroup, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddRepairUnit, AddRepairUnit, "(oUnit)", "object&")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddLockForThread, AddLockForThread, "(iThreadId)", "value")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddNewDestination, AddNewDestination,
                     "(int x, int y[, bLeaveMap = LM_NONE [, sForcedAngle = -1[, bScattered = 0[, "
                     "bForceIgnoreUnits = 0]]]])",
                     VALUE2, VALUE2 ",value", VALUE2 ",value,value", VALUE2 ",value,value,value",
                     VALUE2 ",value,value,value,*")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddNewTargets, AddNewTargets,
                     "(sGroup, sParty, destX, destY, radius, bRepressOnly)", "*,*,*,*,*,*")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddEnterHub, AddEnterHub, "(oHub)", "object&")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddEnterTransporter, AddEnterTransporter, "(oTransporter)", "object&")
GAME_SCRIPT_FUNCTION(objectarray_cmdListIsCompleted, IsCompleted, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdListClear, Clear, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddFireTrigger, AddFireTrigger, "(sTrigger)", "value")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddWaitForTrigger, AddWaitForTrigger, "(sTrigger)", "value")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddWaitForOthers, AddWaitForOthers, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddSwitchAltMode, AddSwitchAltMode, "([sToMode])", "", "*")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddWait, AddWait, "(iTix)", "value")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddGroupTo, AddGroupTo, "(objects)", "array.object&")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddSetFormation, AddSetFormation,
                     "(sFormationWidth [,bool bOnlyAddWhenWidthChanged = false])", "value", VALUE2)
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddUnitsUnload, AddUnitsUnload, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddEndCommands, AddEndCommands, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddJmpOnState, AddJmpOnState, "(sJumpOfs, sCmdState)", VALUE2)
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddHarvest, AddHarvest, "(oResource)", "object")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddExtractorToStation, AddExtractorToStation, "(oExtractorStation)",
                     "object")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddBuildBuilding, AddBuildBuilding,
                     "(x,y,sBuildingGroup[,bDontSubtractResources])", "*,*,*", "*,*,*,*")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddContinueBuilding, AddContinueBuilding, "(oBuilding)", "object&")
GAME_SCRIPT_FUNCTION(objectarray_cmdListAddSetDme, AddSetDme, "(iDmeProperty, iGroup)", VALUE2)
GAME_SCRIPT_FUNCTION(objectarray_createFromCmdGroup, CreateFromCmdGroup, "()", "object")
GAME_SCRIPT_FUNCTION(objectarray_getNoOfValidObjects, GetNoOfValidObjects, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_unitActionGetStatus, UnitActionGetStatus, "(sActionNr)", "*")
GAME_SCRIPT_FUNCTION(objectarray_unitActionDo, UnitActionDo, "(sActionNr)", "*")
GAME_SCRIPT_FUNCTION(objectarray_unlock, Unlock, "()", "")
GAME_SCRIPT_FUNCTION(objectarray_lockInput, LockInput, "(bLock)", "*")
GAME_SCRIPT_FUNCTION(objectarray_groupTo, GroupTo, "(olist[])", "array.object&")
GAME_SCRIPT_FUNCTION(objectarray_setActive, SetActive, "(bActive)", "value")
