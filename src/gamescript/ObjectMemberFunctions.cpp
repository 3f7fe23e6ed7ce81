// "object"'s member functions: commands on one live object (vulnerability, freezing, killing,
// grouping, loading units, events), state tests, its collections, and factories and labs.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/ScriptVarObject.h"
#include "gamescript/ScriptVarObjectArray.h"
#include "gamescript/ScriptVarPrice.h"

#include "control/ClickHandlers.h"
#include "objects/commands/CmdGroups.h"
#include "objects/combat/Damage.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/GroupOperations.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/ResNetwork.h"
#include "objects/ops/SquadActions.h"
#include "objects/ops/StateSync.h"
#include "objects/store/BuildList.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/combat/WeaponFire.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "units/BuildingComplex.h"
#include "units/ComplexModels.h"
#include "units/Harvesting.h"
#include "units/NameTables.h"

#include <cmath>
#include <string>

using km::_OBJECT;

namespace {

// Column of the item table that is non-zero for commander rows; SetCommanderAttribs refuses
// objects whose row has 0 there.
constexpr int16_t COL_COMMANDER = 102;
// While this bit is clear, IsVulnerable answers no whatever the shield says. SetVulnerable
// switches it and Kill forces it on.
constexpr int32_t CMDFLAG_TAKES_DAMAGE = 1 << 19;
// The bit alone doesn't protect: IsVulnerable counts it only while the object also has at least
// one resource link.
constexpr int32_t CMDFLAG_SHIELDED = 1 << 3;
// Set while the object is unfinished, so "built" is the absence of this bit.
constexpr int32_t ATTR3_UNBUILT = 1 << 8;
constexpr int32_t ATTR4_JAMMED = 1 << 25;
constexpr int32_t ATTR4_BURNING = 1 << 28;
// This and the following GROUP_ constants are item table rows, compared with an object's sGroup.
// They must match the game data, as the tests below know extractors, labs and modules by these
// numbers alone.
constexpr int16_t GROUP_HU_EXTRACTOR = 3;
constexpr int16_t GROUP_AI_WORKER = 324;
constexpr int16_t GROUP_HU_HTANK = 100;
constexpr int16_t GROUP_AI_SKIMMER = 848;
constexpr int16_t GROUP_HU_LAB = 21;
constexpr int16_t GROUP_AI_LAB = 333;
constexpr int16_t GROUP_CU_TOME = 713;
constexpr int16_t GROUP_HU_UPGRADE = 17;
constexpr int16_t GROUP_AI_MODULE = 335;
constexpr int16_t GROUP_CU_MODULE = 690;
constexpr int16_t ACTION_RESEARCHING = 1014;
// Kinds looked for in an object's status effect slots by InProgress.
constexpr int32_t GPE_BUILD = 13;
constexpr int32_t GPE_REPAIR = 14;
constexpr int32_t kHarvestWaitTimer = 6;
// Value written to sRallyMode together with the coordinates of a delivery point.
constexpr int16_t kDeliveryPoint = 20;

// Null when the variable has no live object, so callers test the result before using it. What a
// missing object means differs: some commands fail the script line, others quietly return 0 or 1.
_OBJECT* Live(CScriptVarObject& value)
{
    return value.liveObject();
}

// The seven commands that fail their line, with result 1, without a live object.
GameScriptResult NoObject(const GameScriptCall& call)
{
    call.line->setResultLong(1);
    return call.fail("%s: the object is gone", call.name());
}

// Guards both research functions: LabResearchUpgrade starts nothing on other rows, and LabBusy
// answers no for them.
bool IsLab(int16_t row)
{
    return row == GROUP_HU_LAB || row == GROUP_AI_LAB || row == GROUP_CU_TOME;
}

bool IsExtractor(int16_t row)
{
    return row == GROUP_HU_EXTRACTOR || row == GROUP_AI_WORKER;
}

// ---------------------------------------------------------------------------------------------
// Commands

GameScriptResult SetCommanderAttribs(const GameScriptCall& call, CScriptVarObject& value, float speed, float fireRate,
                                     float armor)
{
    _OBJECT* obj = Live(value);
    if (!obj)
        return NoObject(call);
    // Factors that are no numbers would spread into speeds and positions.
    if (g_ItemDb.getInt(obj->sGroup, COL_COMMANDER) == 0 || !obj->pLeaderFactors || !std::isfinite(speed) ||
        !std::isfinite(fireRate) || !std::isfinite(armor))
        return 1;
    // The order of the three slots is fixed: speed, fire rate, armor. They are written only after
    // all three values have passed, so a refused call leaves the old factors whole. Result 0 means
    // set, 1 means refused.
    obj->pLeaderFactors[0] = speed;
    obj->pLeaderFactors[1] = fireRate;
    obj->pLeaderFactors[2] = armor;
    return 0;
}

// Shared frame of the commands that fail their line without a live object. The command gets a
// non-null object and returns nothing; the script's result is 0 once it has run.
template <class Command> GameScriptResult OnLive(const GameScriptCall& call, CScriptVarObject& value, Command command)
{
    _OBJECT* obj = Live(value);
    if (!obj)
        return NoObject(call);
    command(obj);
    return 0;
}

GameScriptResult SetVulnerable(const GameScriptCall& call, CScriptVarObject& value, int32_t vulnerable)
{
    return OnLive(call, value, [vulnerable](_OBJECT* obj) {
        if (vulnerable)
            obj->lCmdFlags |= CMDFLAG_TAKES_DAMAGE;
        else
            obj->lCmdFlags &= ~CMDFLAG_TAKES_DAMAGE;
    });
}

// Changes the script variable, not the object, so it needs no live object and gives 1 in either
// case.
int32_t SetAlwaysPointToLeader(CScriptVarObject& value, int32_t follow)
{
    value.bPointToLeader = follow != 0;
    const _OBJECT* obj = value.hObject.getObject();
    // The id is stored without the GOID_INSIDE_PARENT bit, so it is the same number whether or not
    // that bit is set at the moment. It is refreshed even when following is switched off; -1
    // stands for no object.
    value.lLeaderGoid = obj ? (obj->goid & ~km::GOID_INSIDE_PARENT) : -1;
    return 1;
}

GameScriptResult Freeze(const GameScriptCall& call, CScriptVarObject& value, int32_t frozen)
{
    return OnLive(call, value, [frozen](_OBJECT* obj) { km::do_obj_freeze(frozen != 0, obj); });
}

// Goes straight to do_obj_kill, whereas Kill below drains the energy and leaves the rest to the
// destruction check.
GameScriptResult Delete(const GameScriptCall& call, CScriptVarObject& value)
{
    return OnLive(call, value, [](_OBJECT* obj) { km::do_obj_kill(obj, true); });
}

GameScriptResult Kill(const GameScriptCall& call, CScriptVarObject& value)
{
    return OnLive(call, value, [](_OBJECT* obj) {
        // Shield and invulnerability are lifted first, so an object that a script protected with
        // SetVulnerable is no exception. The check comes last because it has to find the flags
        // changed and the energy already at 0.
        obj->lCmdFlags &= ~CMDFLAG_SHIELDED;
        obj->lCmdFlags |= CMDFLAG_TAKES_DAMAGE;
        obj->usEnergy = 0;
        km::do_obj_checkDestroyed(obj);
    });
}

GameScriptResult Lock(const GameScriptCall& call, CScriptVarObject& value, std::optional<int32_t> owner)
{
    return OnLive(call, value, [owner](_OBJECT* obj) {
        // Without an argument the owner is 0, the default named in the script signature.
        km::do_group_setCmdOwner(static_cast<uint32_t>(owner.value_or(0)), obj);
    });
}

GameScriptResult GetAvailableResources(const GameScriptCall& call, CScriptVarObject& value, CScriptVarPrice* price)
{
    return OnLive(call, value, [price](_OBJECT* obj) {
        // An object without a resource network yields an empty price, so the script's variable
        // doesn't keep amounts from an earlier call.
        const km::CResNetwork* network = km::gResNetworks.get(obj->sResNetworkNr);
        if (price)
            price->price = network ? network->amounts : km::CPrice{};
    });
}

// Result 0 means grouped, 1 means refused. Unlike the commands built on OnLive, a missing object
// doesn't fail the script line.
int32_t GroupTo(CScriptVarObject& value, CScriptVarObject* other)
{
    _OBJECT* obj = Live(value);
    _OBJECT* target = other ? Live(*other) : nullptr;
    if (!obj || !target || target == obj)
        return 1;
    // The object leaves its old group before it is appended to the target's, so it isn't listed in
    // two groups. Grouping an object with itself is refused above, before this release could take
    // it out of its own group.
    km::ReleaseFromCmdGroup(obj);
    km::AppendCmdGroup(obj, target, true, true, true);
    return 0;
}

// An object that is in no group also gives 0; result 1 is kept for a missing object.
int32_t Ungroup(CScriptVarObject& value)
{
    _OBJECT* obj = Live(value);
    if (!obj)
        return 1;
    km::ReleaseFromCmdGroup(obj);
    return 0;
}

// Result 1 says that the transporter was there, not that anything was loaded: a null or empty
// array gives 1 too.
int32_t LoadUnits(CScriptVarObject& value, CScriptVarObjectArray* units)
{
    _OBJECT* obj = Live(value);
    if (!obj)
        return 0;
    km::do_timer_stop(obj, 0, false);
    for (int32_t i = 0; units && i < units->getCount(); ++i) {
        // Empty elements and handles that no longer lead to an object are passed over, so one lost
        // unit doesn't stop the rest from loading.
        const CScriptVarObject* element = units->elementObject(i);
        _OBJECT* unit = element ? element->hObject.getObject() : nullptr;
        // A transporter never goes into its own collection.
        if (!unit || unit == obj)
            continue;
        // The unit is made inactive before it enters the transporter's collection, so it isn't an
        // active object on the map and a loaded one at the same time.
        km::do_obj_setActive(false, unit, false);
        km::do_col_add(unit, obj, 0, true);
    }
    return 1;
}

// The number is cut to 16 bits and not checked against the weapons the object has. Result 1 also
// comes back when there is no live object.
int32_t SetCurrentWeapon(CScriptVarObject& value, int32_t weapon)
{
    if (_OBJECT* obj = Live(value))
        obj->sCurrentWeapon = static_cast<int16_t>(weapon);
    return 1;
}

int32_t HubReleaseWorkerSquad(CScriptVarObject& value, int32_t opsId)
{
    if (_OBJECT* obj = Live(value))
        km::do_hub_releaseSquadOpsId(obj, opsId);
    return 1;
}

int32_t CastEvent(CScriptVarObject& value, int32_t event)
{
    _OBJECT* obj = Live(value);
    if (!obj)
        return 0;
    km::do_event_fire(obj, event, false);
    return 1;
}

bool IsModule(int16_t row)
{
    return row == GROUP_HU_UPGRADE || row == GROUP_AI_MODULE || row == GROUP_CU_MODULE;
}

// There are three outcomes: the new object's value on success; 0 when the object is gone, the
// upgrade fails or nothing of the wanted group was placed; and a failed script line when the
// object is no module or can't become that group.
GameScriptResult ModuleBuildBuilding(const GameScriptCall& call, CScriptVarObject& value, int32_t group)
{
    _OBJECT* obj = Live(value);
    if (!obj)
        return 0;
    if (!IsModule(obj->sGroup))
        return call.fail("object.moduleBuildBuilding (...): object %d is no module building.", obj->sObjNr);
    // Checks and placement use the 16-bit row, while the message below falls back to the number
    // the script passed.
    const auto row = static_cast<int16_t>(group);
    if (!km::do_obj_canUpgradeModuleTo(obj, row)) {
        // A type without a name shows its row: no null reaches the text.
        const char* name = km::ObjectTypeNames().getName(row);
        const std::string shown = name ? name : std::to_string(group);
        return call.fail("object.moduleBuildBuilding (...): object %d can't be upgraded to group %s.", obj->sObjNr,
                         shown.c_str());
    }
    // Only what this upgrade places may answer, never an earlier placement's objects.
    km::ClearComplexBuildObjects();
    if (!km::do_obj_upgradeSlot(obj, row))
        return 0;
    // The upgrade may have placed several objects, so the list is searched for the first one of
    // the requested group.
    for (const _OBJECT* made : km::ComplexBuildObjects())
        if (made->sGroup == row)
            return ScriptObjectValue(made);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Tests

template <bool (*Test)(const _OBJECT*)> int32_t Is(CScriptVarObject& value)
{
    // Tests given to Is can rely on a non-null object. A missing one answers 0 to each of them, so
    // isBuilt returning 0 may mean unfinished or gone.
    const _OBJECT* obj = Live(value);
    return obj && Test(obj) ? 1 : 0;
}

// Other rows answer no even if the same timer runs on them.
bool WaitsToResumeHarvesting(const _OBJECT* obj)
{
    return IsExtractor(obj->sGroup) && km::do_timer_isRunning(obj, kHarvestWaitTimer);
}

// Hands back the sub-state number itself, not reduced to 0 or 1, and only for the two rows named
// here. Other objects give 0 because their sub-state isn't read.
int32_t IsInNWRange(CScriptVarObject& value)
{
    const _OBJECT* obj = Live(value);
    if (!obj || (obj->sGroup != GROUP_HU_HTANK && obj->sGroup != GROUP_AI_SKIMMER))
        return 0;
    return obj->sSubState;
}

int32_t IsTransportableByGroup(CScriptVarObject& value, int32_t transporterRow)
{
    _OBJECT* obj = Live(value);
    // The test is a hook that may not be installed; the answer is then 0 instead of a call through
    // an empty hook.
    const auto& test = km::GetClickHooks().isTransportableByGroup;
    return obj && test && test(obj, static_cast<int16_t>(transporterRow)) ? 1 : 0;
}

bool IsFirstSquadObject(const _OBJECT* obj)
{
    return km::do_obj_isFirstSquadObject(obj);
}

bool IsFormationLeader(const _OBJECT* obj)
{
    return km::do_group_isLeader(obj);
}

// Judged by path points alone: an object with none left counts as standing.
bool IsMoving(const _OBJECT* obj)
{
    return obj->sPathPoints > 0;
}

bool IsJammed(const _OBJECT* obj)
{
    return (obj->lAttrs4 & ATTR4_JAMMED) != 0;
}

bool IsOperatable(const _OBJECT* obj)
{
    return km::do_obj_isOperatable(obj);
}

bool IsBuilt(const _OBJECT* obj)
{
    return !(obj->lAttrs3 & ATTR3_UNBUILT);
}

bool IsConnected(const _OBJECT* obj)
{
    // The party number indexes the party table on the next line, so it has to be checked first.
    if (!km::IsValidParty(obj->sParty))
        return false;
    const int16_t main = g_Parties[obj->sParty].sResNetwork;
    // A main network of -1 means that the party has none. Without this test, an object whose own
    // number is also -1 would compare equal and count as connected.
    return main != -1 && main == obj->sResNetworkNr;
}

// The party is checked because it indexes bVisibleTo directly; an invalid one sees nothing.
int32_t IsVisible(CScriptVarObject& value, int32_t party)
{
    const _OBJECT* obj = Live(value);
    if (!obj || !km::IsValidParty(party))
        return 0;
    return obj->bVisibleTo[party];
}

bool IsVulnerable(const _OBJECT* obj)
{
    if (!(obj->lCmdFlags & CMDFLAG_TAKES_DAMAGE))
        return false;
    // The shield holds only while it is fed. With both flags set and two links the object is not
    // vulnerable; with both flags set and no links, or no link list at all, it is.
    return !((obj->lCmdFlags & CMDFLAG_SHIELDED) && obj->pResLinks && obj->pResLinks->size() > 0);
}

bool IsBurning(const _OBJECT* obj)
{
    return (obj->lAttrs4 & ATTR4_BURNING) != 0;
}

int32_t CanBeAttackedBy(CScriptVarObject& value, int32_t weaponRow)
{
    const _OBJECT* obj = Live(value);
    return obj && km::do_obj_canBeAttackedBy(obj, static_cast<int16_t>(weaponRow)) ? 1 : 0;
}

template <int32_t Kind> bool InProgress(const _OBJECT* obj)
{
    // A finished object answers no without a look at its slots. This goes for the repair kind as
    // well as the build kind.
    if (!(obj->lAttrs3 & ATTR3_UNBUILT))
        return false;
    for (const km::_OBJECT_EFFECT_SLOT& slot : obj->aStatusEffects)
        if (slot.bKind == Kind)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Collections

int32_t ColGetCount(CScriptVarObject& value, std::optional<int32_t> collection)
{
    const _OBJECT* obj = Live(value);
    return obj ? km::do_col_getCount(collection.value_or(0), obj) : 0;
}

// Looks through collection 0 only and stops at the first match. An object without that collection
// counts as holding nothing.
template <class Match> int32_t CollectionHolds(CScriptVarObject& value, Match match)
{
    const _OBJECT* obj = Live(value);
    const km::CObjectSet* set = obj ? km::do_col_getList(0, obj) : nullptr;
    if (!set)
        return 0;
    // Handles that no longer lead to an object are skipped, so match may rely on a non-null
    // member.
    for (const km::CObjHandle& handle : set->members())
        if (const _OBJECT* member = handle.getObject(); member && match(member))
            return 1;
    return 0;
}

int32_t ColContainsGroup(CScriptVarObject& value, int32_t group)
{
    // The script's number is compared in full, not cut to 16 bits: 65539 doesn't match row 3.
    return CollectionHolds(value, [group](const _OBJECT* m) { return m->sGroup == group; });
}

int32_t ColContainsOpsId(CScriptVarObject& value, int32_t opsId)
{
    // Compares the whole goid. SetAlwaysPointToLeader masks GOID_INSIDE_PARENT out of the ids it
    // stores, but this test doesn't, so the id passed in must agree in that bit too.
    return CollectionHolds(value, [opsId](const _OBJECT* m) { return m->goid == opsId; });
}

// ---------------------------------------------------------------------------------------------
// Factories and labs

int32_t FactorySetDeliveryPoint(CScriptVarObject& value, int32_t x, int32_t y)
{
    _OBJECT* obj = Live(value);
    if (!obj)
        return 0;
    // Coordinates and mode belong together: the mode is what marks the two numbers as a delivery
    // point. The coordinates are cut to 16 bits.
    obj->sRallyX = static_cast<int16_t>(x);
    obj->sRallyY = static_cast<int16_t>(y);
    obj->sRallyMode = kDeliveryPoint;
    return 1;
}

int32_t FactoryGetWorkload(CScriptVarObject& value)
{
    const _OBJECT* obj = Live(value);
    return obj ? km::do_obj_getFactoryWorkload(obj) : 0;
}

// Queues the same unit up to the given number of times under one need id, which FactoryBuildsNeed
// can look for later.
int32_t FactoryBuildUnit(CScriptVarObject& value, int32_t group, int32_t times, int32_t needId, int32_t purpose)
{
    _OBJECT* obj = Live(value);
    if (!obj)
        return 0;
    const int16_t row = static_cast<int16_t>(group);
    // Stays 0 when times is 0 or negative, so result 1 needs at least one accepted order.
    int32_t taken = 0;
    // A refused order is refused again on every later call, so the first refusal ends the loop.
    for (int32_t i = 0; i < times; ++i) {
        // The orders accepted before a refusal remain queued and paid for, although the result is
        // then 0.
        if (!km::AddUnit2BuildList(needId, obj, row, static_cast<int16_t>(purpose)))
            return 0;
        // Payment follows acceptance, so a refused order costs nothing. Each accepted one is
        // charged separately: three accepted orders take the type's cost three times. The network
        // is looked up anew for each order.
        if (km::CResNetwork* network = km::gResNetworks.get(obj->sResNetworkNr)) {
            network->amounts = network->amounts.difference(km::GetTypeCost(row));
            // The clients' copy of the stock follows the host's.
            if (km::ObjIsHost())
                km::gResNetworks.sendUpdate(network->number);
        }
        taken = 1;
    }
    return taken;
}

// A need can be in two places: still waiting in the build list, or already in work at the factory.
// The list is searched first.
int32_t FactoryBuildsNeed(CScriptVarObject& value, int32_t needId)
{
    const _OBJECT* obj = Live(value);
    if (!obj)
        return 0;
    // Entries are packed from the front, and a type row of 0 marks the end; the loop also stops at
    // the list's fixed size when it is full.
    if (const km::CBuildList* list = obj->pBuildList)
        for (int32_t i = 0; i < km::kBuildListEntries && list->asTypeRows[i] != 0; ++i)
            if (list->alParams[i] == needId)
                return 1;
    // sBuildParam counts only while the object has something in a collection, so a parameter left
    // from earlier work isn't reported. The need id is cut to 16 bits here but not in the list
    // search: 70000 is compared as 4464.
    return km::do_col_hasAny(obj) && obj->sBuildParam == static_cast<int16_t>(needId) ? 1 : 0;
}

int32_t LabResearchUpgrade(CScriptVarObject& value, int32_t upgrade)
{
    _OBJECT* obj = Live(value);
    if (!obj || !IsLab(obj->sGroup))
        return 0;
    return km::ResearchUpgrade(static_cast<int16_t>(upgrade), obj, false) ? 1 : 0;
}

// A lab is busy only in the researching mode; other modes count as free.
bool LabBusy(const _OBJECT* obj)
{
    return IsLab(obj->sGroup) && obj->sActionMode == ACTION_RESEARCHING;
}

// ---------------------------------------------------------------------------------------------
// Extractors: the resource and station they worked last and their load.

int32_t SetLastHandle(CScriptVarObject& value, CScriptVarObject* other, km::CObjHandle _OBJECT::*handle)
{
    // Both setters below come through here and differ only in the handle they name. The extractor
    // and its target must both be live; otherwise the old handle stays and the result is 0.
    _OBJECT* obj = Live(value);
    _OBJECT* target = other ? Live(*other) : nullptr;
    if (!obj || !target || !IsExtractor(obj->sGroup))
        return 0;
    (obj->*handle).set(target);
    return 1;
}

int32_t ExtractorSetLastResource(CScriptVarObject& value, CScriptVarObject* resource)
{
    return SetLastHandle(value, resource, &_OBJECT::hWork);
}

int32_t ExtractorSetLastStation(CScriptVarObject& value, CScriptVarObject* station)
{
    return SetLastHandle(value, station, &_OBJECT::hStation);
}

int32_t ExtractorGetLastResource(CScriptVarObject& value)
{
    const _OBJECT* obj = Live(value);
    if (!obj || !IsExtractor(obj->sGroup))
        return 0;
    // Reads the handle that ExtractorSetLastResource writes.
    return ScriptObjectValue(obj->hWork.getObject());
}

int32_t ExtractorGetResourceLoad(CScriptVarObject& value, CScriptVarPrice* price)
{
    const _OBJECT* obj = Live(value);
    const bool extractor = obj && IsExtractor(obj->sGroup);
    // The price is written in either case, emptied when the object is no extractor. The result
    // tells an extractor with no load (1) from an object that can't carry one (0).
    if (price)
        price->price = extractor ? km::ExtractorLoadAsPrice(obj) : km::CPrice{};
    return extractor ? 1 : 0;
}

} // namespace

// Tests are bound as instances of Is, which turns a plain bool function into a script function
// with a missing-object check. Commands that can fail their line are bound directly, since they
// need the call itself.
GAME_SCRIPT_FUNCTION(object_setCommanderAttribs, SetCommanderAttribs, "(fSpeed, fFireRate, fArmor)", "float,float,float")
GAME_SCRIPT_FUNCTION(object_setVulnerable, SetVulnerable, "(bVulnerable)", "*")
GAME_SCRIPT_FUNCTION(object_setAlwaysPointToLeader, SetAlwaysPointToLeader, "(bPointToLeader)", "*")
GAME_SCRIPT_FUNCTION(object_freeze, Freeze, "(bFreeze)", "value")
GAME_SCRIPT_FUNCTION(object_delete, Delete, "()", "")
GAME_SCRIPT_FUNCTION(object_kill, Kill, "()", "")
GAME_SCRIPT_FUNCTION(object_lock, Lock, "([lLockedForThreadId = 0])", "", "value")
GAME_SCRIPT_FUNCTION(object_getAvailableResources, GetAvailableResources, "(price&)", "price&")
GAME_SCRIPT_FUNCTION(object_groupTo, GroupTo, "(object)", "object&")
GAME_SCRIPT_FUNCTION(object_ungroup, Ungroup, "()", "")
GAME_SCRIPT_FUNCTION(object_loadUnits, LoadUnits, "(array.object)", "array.object")
GAME_SCRIPT_FUNCTION(object_setCurrentWeapon, SetCurrentWeapon,
                     "(sCurrentWeapon)\t\t// use with care, changing to alt-mode causes the weapon group to reset "
                     "again...",
                     "*")
GAME_SCRIPT_FUNCTION(object_hubReleaseWorkerSquad, HubReleaseWorkerSquad, "(lOpsId)", "*")
GAME_SCRIPT_FUNCTION(object_castEvent, CastEvent, "(sEventProperty)", "*")
GAME_SCRIPT_FUNCTION(object_moduleBuildBuilding, ModuleBuildBuilding, "(sBuildingGroup)\t\t\t\t// returns new object",
                     "*")
GAME_SCRIPT_FUNCTION(object_isWaitingToResumeHarvesting, Is<WaitsToResumeHarvesting>,
                     "()   // for extractor & scuttler only", "")
GAME_SCRIPT_FUNCTION(object_isInNWRange, IsInNWRange, "()   // for hu_htank & ai_skimmer only", "")
GAME_SCRIPT_FUNCTION(object_isTransportableByGroup, IsTransportableByGroup, "(sTransporterGroup)", "*")
GAME_SCRIPT_FUNCTION(object_isFirstSquadObject, Is<IsFirstSquadObject>, "()", "")
GAME_SCRIPT_FUNCTION(object_isFormationLeader, Is<IsFormationLeader>, "()", "")
GAME_SCRIPT_FUNCTION(object_isMoving, Is<IsMoving>, "()", "")
GAME_SCRIPT_FUNCTION(object_isJammed, Is<IsJammed>, "()", "")
GAME_SCRIPT_FUNCTION(object_isOperatable, Is<IsOperatable>, "()", "")
GAME_SCRIPT_FUNCTION(object_isBuilt, Is<IsBuilt>, "()", "")
GAME_SCRIPT_FUNCTION(object_isConnected, Is<IsConnected>, "()", "")
GAME_SCRIPT_FUNCTION(object_isVisible, IsVisible, "(sForParty)", "*")
GAME_SCRIPT_FUNCTION(object_isVulnerable, Is<IsVulnerable>, "()", "")
GAME_SCRIPT_FUNCTION(object_isBurning, Is<IsBurning>, "()", "")
GAME_SCRIPT_FUNCTION(object_canBeAttackedBy, CanBeAttackedBy, "(sWeaponGroup)", "*")
GAME_SCRIPT_FUNCTION(object_isInBuildProgress, Is<InProgress<GPE_BUILD>>, "()", "")
GAME_SCRIPT_FUNCTION(object_isInRepairProgress, Is<InProgress<GPE_REPAIR>>, "()", "")
GAME_SCRIPT_FUNCTION(object_col_getCount, ColGetCount, "(sColNr = 0)", "", "*")
GAME_SCRIPT_FUNCTION(object_col_containsGroup, ColContainsGroup, "(sGroup)", "*")
GAME_SCRIPT_FUNCTION(object_col_containsOpsId, ColContainsOpsId, "(lOpsId)", "*")
GAME_SCRIPT_FUNCTION(object_factorySetDeliveryPoint, FactorySetDeliveryPoint, "(x,y)", "*,*")
GAME_SCRIPT_FUNCTION(object_factoryGetWorkload, FactoryGetWorkload, "()", "")
GAME_SCRIPT_FUNCTION(object_factoryBuildUnit, FactoryBuildUnit, "(sGroup, sTimes, lNeedId, sPurpose)",
                     "value,value,value,value")
GAME_SCRIPT_FUNCTION(object_factoryBuildsNeed, FactoryBuildsNeed, "(lNeedId)", "value")
GAME_SCRIPT_FUNCTION(object_labResearchUpgrade, LabResearchUpgrade, "(sUpgradeId)", "*")
GAME_SCRIPT_FUNCTION(object_labIsBusy, Is<LabBusy>, "()", "")
GAME_SCRIPT_FUNCTION(object_extractorSetLastResource, ExtractorSetLastResource, "(oResource)", "object&")
GAME_SCRIPT_FUNCTION(object_extractorSetLastStation, ExtractorSetLastStation, "(oStation)", "object&")
GAME_SCRIPT_FUNCTION(object_extractorGetLastResource, ExtractorGetLastResource, "()\t\t\t// returns oResource", "")
GAME_SCRIPT_FUNCTION(object_extractorGetResourceLoad, ExtractorGetResourceLoad, "(price&)", "price&")
