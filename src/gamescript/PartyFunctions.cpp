// Script functions over the nine parties: race, relations, taking part, permitted units and
// upgrades, free units, supply, resources, silos, warnings, colours and thinning out squads.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/ScriptVarPrice.h"

#include "control/PartyRelations.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "net/NetMessages.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/PartyColors.h"
#include "objects/ops/ResNetwork.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"
#include "services/ShellRoutines.h"
#include "zaririvo_lib/ScriptArray.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

using km::_OBJECT;

namespace {

// Valid races are 0 to 3; SetRace refuses other numbers.
constexpr int32_t kRaces = 4;
// Column 98 classes this family looks at.
constexpr int32_t CLASS_UPGRADE = 0;
// Also the lower end of the range IsUnitClass accepts, so squads are among the rows EnableUnits
// switches off.
constexpr int32_t CLASS_SQUAD = 3;
// A non-zero entry in this item table column marks a commander, which DecimateSquad spares.
constexpr int16_t COL_COMMANDER = 102;

// The range check for functions that take a script's party number: null for an invalid one, which
// callers answer with their own default. The pointer leads into g_Parties, so writes through it
// change the game's record.
PartyRecord* Party(int32_t party)
{
    return km::IsValidParty(party) ? &g_Parties[party] : nullptr;
}

int32_t ItemRows()
{
    return g_ItemDb.getRowCount();
}

// Valid rows run from 0 to one below the row count: with 900 rows, 899 is the last.
bool IsItemRow(int32_t row)
{
    return row >= 0 && row < ItemRows();
}

// The elements of a script array as numbers.
std::vector<int32_t> Elements(CScriptArray* array)
{
    std::vector<int32_t> values;
    if (!array)
        return values;
    // Missing elements are left out, so the result can be shorter than the array. That suits the
    // callers here, which treat the numbers as a set of rows and don't use their position.
    for (int32_t i = 0; i < array->getCount(); ++i)
        if (const CScriptValue* element = array->elementAt(i))
            values.push_back(element->getValue());
    return values;
}

// The party's list may be shorter than the item table, so the row is checked against the list
// itself. The test for negative numbers comes first because the conversion to size_t would turn
// them into huge ones.
void SetEnabled(PartyRecord& record, int32_t row, bool on)
{
    if (row >= 0 && static_cast<size_t>(row) < record.enabledTypes.size())
        record.enabledTypes[static_cast<size_t>(row)] = on;
}

// Result 1 means the race was set, 0 that the party or race was out of range; nothing is sent in
// that case.
int32_t SetRace(int32_t party, int32_t race)
{
    PartyRecord* record = Party(party);
    if (!record || race < 0 || race >= kRaces)
        return 0;
    // A client sends its change at once with net_postImm, a host posts it with net_post, and in
    // single player neither happens. The local record is changed in all three cases without
    // waiting for an answer.
    if (km::ObjIsClient()) {
        net_postImm(NetMsg<NETMSG_SETPARTYRACE>{
            .party = static_cast<int16_t>(party),
            .race = static_cast<int16_t>(race)});
    } else if (km::ObjIsHost()) {
        net_post(NetMsg<NETMSG_SETPARTYRACE>{.party = static_cast<int16_t>(party), .race = static_cast<int16_t>(race)});
    }
    record->sRace = static_cast<int16_t>(race);
    return 1;
}

int32_t GetRace(int32_t party)
{
    const PartyRecord* record = Party(party);
    // An invalid party gives 0, the same number as the first race.
    return record ? record->sRace : 0;
}

int32_t SetRelation(int32_t party1, int32_t party2, int32_t relation)
{
    // The flag is forced on just for this one change and then put back, so a caller that had it
    // off finds it off again.
    const bool previous = km::gSendPartyRelation;
    km::gSendPartyRelation = true;
    km::gPartyRelations.set(party1, party2, static_cast<uint8_t>(relation));
    km::gSendPartyRelation = previous;
    return 0;
}

int32_t GetRelation(int32_t party1, int32_t party2)
{
    // An invalid party gives 0 without a look at the relations table.
    if (!km::IsValidParty(party1) || !km::IsValidParty(party2))
        return 0;
    return km::gPartyRelations.relation(party1, party2);
}

int32_t Enable(int32_t party, int32_t enabled)
{
    party_enableFow(static_cast<int16_t>(party), enabled != 0);
    return 0;
}

// Result 1 comes back whether all, some or none of the units were granted; a shortfall is reported
// only in the log.
int32_t AddUnitForFree(int32_t party, int32_t group, int32_t count)
{
    if (count < 1 || !km::IsValidParty(party) || !IsItemRow(group))
        return 1;
    // A count is granted one unit at a time, as far as the party's list has room.
    for (int32_t i = 0; i < count; ++i)
        if (!km::party_grantFreeUnit(static_cast<int16_t>(party), static_cast<int16_t>(group))) {
            // At the refusal, i is the number already granted. With a count of 5 refused at i = 3,
            // the line reports 2 of 5 not granted, and the 3 stay with the party.
            log_printf("[E] parties::addUnitForFree: party %d holds %zu free units, %d of %d not granted\n", party,
                       km::kMaxFreeUnits, count - i, count);
            break;
        }
    return 1;
}

int32_t AvailableSupplyPoints(int32_t party)
{
    const PartyRecord* record = Party(party);
    if (!record)
        return 0;
    // Reserved points count as spent. With a limit of 100, 60 used and 15 reserved, 25 are left
    // and SpentSupplyPoints gives 75. The difference isn't held at 0, so it goes negative when the
    // limit drops below what is in use.
    return party_getSupplyLimit(*record) - record->sSupplyUsed - record->sSupplyReserved;
}

int32_t MaxSupplyPoints(int32_t party)
{
    const PartyRecord* record = Party(party);
    return record ? party_getSupplyLimit(*record) : 0;
}

int32_t SpentSupplyPoints(int32_t party)
{
    const PartyRecord* record = Party(party);
    return record ? record->sSupplyUsed + record->sSupplyReserved : 0;
}

int32_t AddBuildingRestriction(int32_t party, int32_t group, int32_t x, int32_t y)
{
    if (PartyRecord* record = Party(party))
        party_addBuildingRestriction(*record, static_cast<int16_t>(group), static_cast<int16_t>(x),
                                     static_cast<int16_t>(y));
    return 1;
}

int32_t DeleteBuildingRestriction(int32_t party, int32_t group, int32_t x, int32_t y)
{
    if (PartyRecord* record = Party(party))
        party_deleteBuildingRestriction(*record, static_cast<int16_t>(group), static_cast<int16_t>(x),
                                        static_cast<int16_t>(y));
    return 1;
}

int32_t GetResources(int32_t party, CScriptVarPrice* price)
{
    const PartyRecord* record = Party(party);
    if (!record)
        return 0;
    // A valid party without a network still gives 1 and leaves the price untouched. The object
    // function GetAvailableResources differs here: it empties the price.
    const km::CResNetwork* network = km::gResNetworks.get(record->sResNetwork);
    if (network && price)
        price->price = network->amounts;
    return 1;
}

int32_t GetCapacity(int32_t party)
{
    return km::IsValidParty(party) ? km::gResNetworks.getMaxCapacity(static_cast<int16_t>(party)) : 0;
}

// Scripts know only on and off, which are written as states 2 and 0. IsUpgradeActive tests for
// exactly 2, so any other state reads as not active.
int16_t UpgradeState(int32_t active)
{
    return active ? 2 : 0;
}

// Result 0 is kept for an invalid party. An upgrade number outside the party's state list is
// ignored and still gives 1.
int32_t SetUpgrade(int32_t party, int32_t upgrade, int32_t active)
{
    if (!km::IsValidParty(party))
        return 0;
    const PartyRecord& record = g_Parties[party];
    if (upgrade >= 0 && static_cast<size_t>(upgrade) < record.upgradeStates.size())
        party_setUpgradeState(static_cast<int16_t>(party), UpgradeState(active), static_cast<int16_t>(upgrade));
    return 1;
}

// Each number goes through SetUpgrade, so one outside the list is skipped without stopping the
// others. Unlike SetUpgrade, an invalid party gives 1 here.
int32_t SetUpgrades(int32_t party, CScriptArray* upgrades, int32_t active)
{
    if (!km::IsValidParty(party))
        return 1;
    for (int32_t upgrade : Elements(upgrades))
        SetUpgrade(party, upgrade, active);
    return 1;
}

int32_t IsUpgradeActive(int32_t party, int32_t upgrade)
{
    const PartyRecord* record = Party(party);
    // The number is checked against the length of the state list before it is used as an index;
    // one outside it reads as not active.
    if (!record || upgrade < 0 || static_cast<size_t>(upgrade) >= record->upgradeStates.size())
        return 0;
    return record->upgradeStates[static_cast<size_t>(upgrade)] == 2 ? 1 : 0;
}

// Classes 3 to 5 count as units; upgrades, class 0, are outside the range, so EnableUnits with
// onlyThese leaves them alone.
bool IsUnitClass(int32_t row)
{
    const int32_t kind = g_ItemDb.getInt(row, km::COL_CLASS);
    return kind >= 3 && kind <= 5;
}

int32_t EnableUnits(int32_t party, int32_t onlyThese, CScriptArray* items)
{
    PartyRecord* record = Party(party);
    if (!record)
        return 0;
    // The unit rows are switched off before the listed ones are switched on; the other way round
    // the list would be wiped out again. Without onlyThese the list just adds to what is already
    // permitted.
    if (onlyThese)
        for (int32_t row = 0; row < ItemRows(); ++row)
            if (IsUnitClass(row))
                SetEnabled(*record, row, false);
    // The listed rows are checked for range but not for class, so a row that is no unit is enabled
    // too.
    for (int32_t row : Elements(items))
        if (IsItemRow(row))
            SetEnabled(*record, row, true);
    return 1;
}

int32_t EnableUpgrades(int32_t party, int32_t onlyThese, CScriptArray* items, std::optional<int32_t> inverted)
{
    PartyRecord* record = Party(party);
    if (!record)
        return 0;
    // Only exactly 1 inverts; a missing argument or another number doesn't.
    const bool invert = inverted && *inverted == 1;
    // The base state is the opposite of what the list gets. Normally all upgrades go off and the
    // listed ones on; inverted, all go on and the listed ones off. Without onlyThese, an inverted
    // call just switches the listed rows off.
    if (onlyThese)
        for (int32_t row = 0; row < ItemRows(); ++row)
            if (g_ItemDb.getInt(row, km::COL_CLASS) == CLASS_UPGRADE)
                SetEnabled(*record, row, invert);
    for (int32_t row : Elements(items))
        if (IsItemRow(row))
            SetEnabled(*record, row, !invert);
    return 1;
}

int32_t IsInPeace(int32_t party)
{
    const PartyRecord* record = Party(party);
    // An invalid party counts as being at peace, since there is no record that could carry the
    // damage alarm.
    return !record || !(record->lAlarmFlags & PARTY_ALARM_DAMAGED) ? 1 : 0;
}

int32_t BuyRocket(int32_t party)
{
    km::do_party_buySiloRocket(static_cast<int16_t>(party));
    return 1;
}

int32_t GetIdleSilos(int32_t party)
{
    return km::do_party_getIdleSilos(static_cast<int16_t>(party));
}

int32_t GetLoadedSilos(int32_t party)
{
    return km::do_party_getLoadedSilos(static_cast<int16_t>(party));
}

int32_t EnableDamageNotify(int32_t enable)
{
    // The stored flag has the opposite sense of the argument: enabling clears it. It is one flag
    // for the whole game, not one per party. EnableWarnings treats its own flag in the same way.
    g_bNoDamageNotify = enable == 0;
    return 0;
}

int32_t EnableWarnings(int32_t enable)
{
    g_bNoWarnings = enable == 0;
    return 0;
}

// The members' share by the factor, truncated: a NaN, negative or huge factor is held to 0 .. all
// before the conversion.
int32_t SquadTarget(int32_t members, float factor)
{
    // Calculated in double and cut off, not rounded: 9 members at 0.5 give 4.5 and so 4. An
    // infinite factor gives all members, and a factor of 2 is held to all as well.
    double target = static_cast<double>(members) * static_cast<double>(factor);
    if (std::isnan(target))
        target = 0.0;
    return static_cast<int32_t>(std::clamp(target, 0.0, static_cast<double>(members)));
}

bool IsCommander(const _OBJECT* obj)
{
    return g_ItemDb.getInt(obj->sGroup, COL_COMMANDER) != 0;
}

// Kills members until the squad is down to its target size. An object without a command group has
// no members to thin out and is left alone.
void DecimateSquad(_OBJECT* obj, float factor)
{
    if (!obj->cmdGroupMembership.pCmdGroupList)
        return;
    const int32_t members = km::do_group_getMemberCount(obj);
    int32_t target = SquadTarget(members, factor);
    // A squad is never wiped out: even factor 0 leaves one member, the object passed in, which the
    // loop below spares.
    if (target == 0)
        target = 1;
    // The commander is kept on top of the share. Ten members at 0.5 give a target of 5, or 6 with
    // a commander, so 4 are to be killed instead of 5.
    if (km::do_group_hasCommander(obj))
        ++target;
    // Can be negative: one member with a commander present gives 1 - 2 = -1, and nothing is
    // killed.
    int16_t excess = static_cast<int16_t>(members - target);
    if (excess <= 0)
        return;
    for (_OBJECT* member : km::GroupMembers(obj)) {
        if (excess <= 0)
            break;
        // Spared members don't lower the excess, so the loop goes on to the next one. If too few
        // others are left, it ends with the squad above its target.
        if (member == obj || IsCommander(member))
            continue;
        km::do_obj_kill(member, false);
        --excess;
    }
}

int32_t DecimateSquads(int32_t party, float factor)
{
    if (!km::IsValidParty(party) || !km::gObjectList)
        return 1;
    // One object of every squad first: killing moves members out of their groups and lists.
    std::vector<km::CObjHandle> squads;
    // Groups already met, known by the address of their list. The addresses are only compared, and
    // only before the killing starts.
    std::unordered_set<const void*> seen;
    for (km::CObjectList::Node* node = km::gObjectList->first(); node; node = node->pNext) {
        auto* obj = static_cast<_OBJECT*>(node->pObj);
        // Passes over dead objects, other parties, classes other than squads, and list entries
        // that the id map doesn't lead back to, so an id is taken only for the object it currently
        // names.
        if (obj->bDead || obj->sParty != party || km::gObjectUidMap.getObject(obj->goid) != obj ||
            g_ItemDb.getInt(obj->sGroup, km::COL_CLASS) != CLASS_SQUAD)
            continue;
        const void* group = obj->cmdGroupMembership.pCmdGroupList;
        // The first object found in a group stands for the whole squad. Without this the factor
        // would be applied once per member: 8 at 0.5 would shrink to 4, then 2, then 1.
        if (group && !seen.insert(group).second)
            continue;
        // A handle is kept instead of the pointer, because the kills for one squad may take away
        // an object noted for another. getAliveObject in the second loop then gives null and that
        // entry is skipped.
        km::CObjHandle handle;
        handle.set(obj);
        squads.push_back(handle);
    }
    for (const km::CObjHandle& handle : squads)
        if (_OBJECT* obj = handle.getAliveObject())
            DecimateSquad(obj, factor);
    return 1;
}

int32_t ResetColors()
{
    // Goes through the same setter as a script's own colour change, once for each party that has a
    // colour.
    for (int16_t party = 0; party < km::kPartyColorCount; ++party)
        km::do_party_setColor(false, party, km::GetStdPartyColor(party));
    return 1;
}

int32_t GetStdColor(int32_t party)
{
    return static_cast<int32_t>(km::GetStdPartyColor(party));
}

int32_t GetColor(int32_t party)
{
    return static_cast<int32_t>(km::GetPartyColor(party));
}

int32_t SetColor(const GameScriptCall& call, int32_t party, int32_t first)
{
    uint32_t colour = static_cast<uint32_t>(first);
    // Two forms share this function. With two arguments, first is the whole colour; with five, it
    // is just the red part and is read again below along with the rest.
    if (call.count() >= 5) {
        const auto component = [&](int32_t index) {
            return static_cast<uint32_t>(GameScriptArg{call.line, index}.asLong());
        };
        // Scripts give red, green, blue, alpha, but alpha goes into the top byte: 255, 128, 0, 255
        // becomes 0xFFFF8000. Each part is expected to be 0 to 255, as it is shifted without a
        // mask.
        colour = component(4) << 24 | component(1) << 16 | component(2) << 8 | component(3);
    }
    km::do_party_setColor(false, static_cast<int16_t>(party), colour);
    return 1;
}

} // namespace

// Functions with two argument lists accept either form. For gsf_partyColors_set these are two or
// five values, which SetColor tells apart by the argument count, so the lists and that test must
// change together.
GAME_SCRIPT_FUNCTION(gsf_parties_decimateSquads, DecimateSquads, "(sParty, fToFactor)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_parties_setRace, SetRace, "(sParty, sRace)", "value, value")
GAME_SCRIPT_FUNCTION(gsf_parties_getRace, GetRace, "(sParty)", "value")
GAME_SCRIPT_FUNCTION(gsf_parties_setRelation, SetRelation, "(sParty1, sParty2, sRelation)", "value, value, value")
GAME_SCRIPT_FUNCTION(gsf_parties_getRelation, GetRelation, "(sParty1, sParty2)", "value, value")
GAME_SCRIPT_FUNCTION(gsf_parties_enable, Enable, "(sParty, bEnabled)", "value, value")
GAME_SCRIPT_FUNCTION(gsf_parties_addUnitForFree, AddUnitForFree, "(sParty, sGroup, sCnt)", "value, value, value")
GAME_SCRIPT_FUNCTION(gsf_parties_getAvailableSupplyPoints, AvailableSupplyPoints,
                     "(sParty)\t\t\t// returns the free supply points ready to be spent for units", "value")
GAME_SCRIPT_FUNCTION(gsf_parties_getMaxSupplyPoints, MaxSupplyPoints,
                     "(sParty)\t\t\t// returns the max supply points for this party", "value")
GAME_SCRIPT_FUNCTION(gsf_parties_getSpentSupplyPoints, SpentSupplyPoints,
                     "(sParty)\t\t\t// returns the max supply points for this party", "value")
GAME_SCRIPT_FUNCTION(gsf_parties_addBuildingRestriction, AddBuildingRestriction, "(sParty, sGroup, sX, sY)",
                     "*,value,value,value")
GAME_SCRIPT_FUNCTION(gsf_parties_deleteBuildingRestriction, DeleteBuildingRestriction, "(sParty, sGroup, sX, sY)",
                     "*,value,value,value")
GAME_SCRIPT_FUNCTION(gsf_parties_getResources, GetResources, "(sParty,&price)", "value,price&")
GAME_SCRIPT_FUNCTION(gsf_parties_getCapacity, GetCapacity, "(sParty)", "value")
GAME_SCRIPT_FUNCTION(gsf_parties_setUpgrade, SetUpgrade, "(sParty,sUpgrade, bActive)", "value,value,value")
GAME_SCRIPT_FUNCTION(gsf_parties_setUpgrades, SetUpgrades, "(sParty, iUpgrades[], bActive)", "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_parties_enableUnits, EnableUnits, "(sParty,bEnableOnlyThese,sItems[])", "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_parties_enableUpgrades, EnableUpgrades,
                     "(sParty,bEnableOnlyThese,sItems[][,bInverted = false])", "*,*,*", "*,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_parties_isUpgradeActive, IsUpgradeActive, "(sParty,sUpgradeNo)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_parties_isInPeace, IsInPeace, "(sParty)", "*")
GAME_SCRIPT_FUNCTION(gsf_parties_buyRocket, BuyRocket, "(sParty)", "*")
GAME_SCRIPT_FUNCTION(gsf_parties_getIdleSilos, GetIdleSilos, "(sParty)", "*")
GAME_SCRIPT_FUNCTION(gsf_parties_getLoadedSilos, GetLoadedSilos, "(sParty)", "*")
GAME_SCRIPT_FUNCTION(gsf_parties_enableDamageNotify, EnableDamageNotify, "(bEnable)", "*")
GAME_SCRIPT_FUNCTION(gsf_parties_enableWarnings, EnableWarnings, "(bEnable)", "*")
GAME_SCRIPT_FUNCTION(gsf_partyColors_reset, ResetColors, "()", "")
GAME_SCRIPT_FUNCTION(gsf_partyColors_set, SetColor, "(sParty, [sR, sG, sB, sA] | [lColor])", "value,value",
                     "value,value,value,value,value")
GAME_SCRIPT_FUNCTION(gsf_partyColors_get, GetColor, "(sParty)", "value")
GAME_SCRIPT_FUNCTION(gsf_partyColors_getStd, GetStdColor, "(sParty)", "value")
