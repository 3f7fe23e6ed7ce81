// The choice of a click handler for the selection and a target, and the table of click routines.
#include "control/ClickHandlers.h"

#include "kmgen_lib/PartyRelations.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/ops/GroupQueries.h"
#include "objects/queries/ObjectRelation.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectType.h"
#include "objects/combat/WeaponFire.h"
#include "services/GameData.h"
#include "services/Log.h"

#include <array>

namespace km {

namespace {

// An entry starts empty and unreported. missingLogged belongs to the entry, so each absent routine
// is reported by its own first click and then stays quiet until ResetClickRoutines.
struct TableEntry
{
    ClickRoutine routine = nullptr;
    bool missingLogged = false;
};
std::array<TableEntry, CLICK_ROUTINE_COUNT> g_table;

// Indexed by ClickRoutineId, so the order must follow the enum. The array length is fixed by
// CLICK_ROUTINE_COUNT: a new id without a name here would leave a null pointer, which
// ResolveClickAt would hand to the log.
constexpr const char* kNames[CLICK_ROUTINE_COUNT] = {
    "",
    "HandleObjectClick",
    "HandleJoinGroupClick",
    "HandleGroundOrderClick",
    "HandleAttackClick",
    "HandleNoOrderClick",
    "HandleTypeOrderItemClick",
    "HandleMinimapOrderClick",
    "ITIF_BuildBuilding",
    "ITIF_NewFactoryObjectsDestination",
    "ITIF_EnterTransporter",
    "ITIF_EnterHub",
    "ITIF_ContinueBuilding",
    "ITIF_RepairUnit",
    "ITIF_Deconstruct",
    "ITIF_NewFountainToOccupy",
    "ITIF_ExtractorToStation",
    "ITIF_RepairOrEnterTransporter",
    "ITIF_RepairOrExtractorToStation",
    "ITIF_RepairOrEnterHub",
};

// Item data base columns the choice reads.
constexpr int16_t COL_WEAPON_PICKS_LOCKED = 434; // of the weapon row: aims at the lock party
constexpr int16_t COL_BUILD_LIST = 37;
constexpr int16_t COL_FACTORY = 101;
constexpr int16_t COL_CLICK_PAIRS = 126; // (type row, click routine) pairs
constexpr int16_t kMiniMapKind = 5;
constexpr int16_t kClassUnit = 3;

// Bits of lAttrs3 that keep an object out of plain group joins (AI control and bit 23).
constexpr int32_t ATTR3_NO_PLAIN_JOIN = 0x80001c;
constexpr uint32_t kJoinableClassFlag = 0x800;
constexpr uint32_t kNodeGrouped = 0x1;

int32_t Col(int16_t row, int16_t column, int16_t index = 0)
{
    return g_ItemDb.getInt(row, column, index);
}

// A row without a cell in this column lists nothing, so the answer is false rather than an error.
bool ColumnListed(int16_t row, int16_t column, int32_t value)
{
    const CItemDbCell* cell = g_ItemDb.getCell(row, column);
    return cell && cell->containsInt(value);
}

bool IsCommanderType(int16_t row)
{
    return Col(row, COL_GROUP_LEADER) != 0;
}

// The object's current command node carries the grouped bit.
bool NodeGrouped(const _OBJECT* obj)
{
    const CCmdNode* node = obj ? obj->cmdGroupMembership.pCurrentCmd : nullptr;
    return node && (node->lCmdFlags & kNodeGrouped);
}

// Per-member callback for ForEachGroupMember: 1 for a member in AI mode, else 0. The attack choice
// goes ahead only when the walk over the group comes back as 0.
int32_t MemberUnderAi(_OBJECT* member, int32_t, int32_t, int32_t)
{
    return (member->lAttrs3 & ATTR3_AI_MODE) ? 1 : 0;
}

// Turns a type's answer into a routine number. The range is tested on the 32-bit value before
// narrowing, so 65537 cannot wrap round to 1. No answer, 0 and 20 all give CLICK_NONE, which the
// callers read as "go on to the next rule"; 19 passes.
int16_t FromRequest(const RequestResult& r)
{
    const int32_t id = r.isNone() ? 0 : r.asInt();
    return id > CLICK_NONE && id < CLICK_ROUTINE_COUNT ? static_cast<int16_t>(id) : int16_t{CLICK_NONE};
}

// The own selection (relation 1) against the target: step by step, the first that applies.
int16_t ChooseForOwnSelection(_OBJECT* sel, _OBJECT* target, bool a, int32_t relTgt, int16_t gSel,
                              int16_t gTgt, int16_t pSel, int16_t pTgt, const ClickChoiceInputs& in)
{
    // pTgt may be the target's lock party instead of its own party, depending on the selection's
    // weapon. A target converted by the local party counts as hostile whatever that relation says.
    const bool hostile = IsPartyRelationHostileOrdered(pSel, pTgt) ||
                         (target && do_obj_isConvertedByParty(target, in.localParty));
    // A hostile target is not enough: no group member may be under AI, the weapon must be able to
    // hit it, and the class is read from the selected object's own row (sGroup), not from the main
    // group's row gSel. If one test fails, the later rules still get their turn.
    if (hostile && target && ForEachGroupMember(sel, MemberUnderAi, 0, 0, 0) == 0 &&
        do_obj_canBeAttackedBy(target, sel->sCurrentWeapon) && Col(sel->sGroup, COL_CLASS) == kClassUnit)
        return CLICK_ATTACK;

    if (target) {
        const auto& hooks = GetClickHooks();
        if (hooks.isTransportableByGroup && hooks.isTransportableByGroup(sel, target->sGroup))
            return CLICK_ENTER_TRANSPORTER;
        // The two requests are asked from opposite sides: 4 of the selection about the target, 10
        // of the target about the selection. The selection's answer wins when both name a routine.
        if (int16_t id = FromRequest(do_obj_callRequest(sel, target, 4, 0)))
            return id;
        if (int16_t id = FromRequest(do_obj_callRequest(target, sel, 10, 0)))
            return id;
    }

    // The column is a flat list of type, routine, type, routine. An odd last value is ignored: 5
    // values give 2 pairs, read at indexes 0 to 3.
    const int pairs = g_ItemDb.getCount(gSel, COL_CLICK_PAIRS) / 2;
    for (int k = 0; k < pairs; ++k)
        if (Col(gSel, COL_CLICK_PAIRS, static_cast<int16_t>(2 * k)) == gTgt) {
            const int32_t id = Col(gSel, COL_CLICK_PAIRS, static_cast<int16_t>(2 * k + 1));
            // A matching pair with a number outside the table does not end the search; a later
            // pair for the same type can still decide.
            if (id > CLICK_NONE && id < CLICK_ROUTINE_COUNT)
                return static_cast<int16_t>(id);
        }

    const bool sameParty = target && sel->sParty == target->sParty;
    if (target) {
        // Joining works in both directions. Here the selected commander takes in the target, which
        // must not be grouped yet; below, the target is the commander and the selection must be
        // ungrouped.
        if (sameParty && IsCommanderType(gSel) && ColumnListed(gSel, COL_JOINABLE_TYPES, gTgt) &&
            !NodeGrouped(target))
            return CLICK_JOIN_GROUP;
        if (IsCommanderType(gTgt) && ColumnListed(gTgt, COL_JOINABLE_TYPES, gSel)) {
            const CObjectList* group = target->cmdGroupMembership.pCmdGroupList;
            const auto* first = group ? static_cast<const _OBJECT*>(group->getFirst()) : nullptr;
            // A commander whose group already has members accepts only its first member's type and
            // operating mode. On a mismatch the click selects the commander, and this is decided
            // before the party is compared.
            if (group && group->lObjectCnt > 1 && first &&
                (first->sOperatingMode != sel->sOperatingMode || first->sGroup != sel->sGroup))
                return CLICK_OBJECT;
            if (sameParty && !NodeGrouped(sel))
                return CLICK_JOIN_GROUP;
        }
    }

    const bool freeSel = !(sel->lAttrs3 & ATTR3_NO_PLAIN_JOIN);
    const bool freeTgt = target && !(target->lAttrs3 & ATTR3_NO_PLAIN_JOIN);
    // Joining without a commander: both objects must be free of the blocking attribute bits, and
    // at least one of them must still be ungrouped.
    if (!a && sameParty && (GetTypeObjectFlags(gSel) & kJoinableClassFlag) && freeSel && freeTgt &&
        do_obj_getRelation(sel, target, nullptr, nullptr) != -1 && !(NodeGrouped(sel) && NodeGrouped(target)))
        return CLICK_JOIN_GROUP;

    // From here on the target gives no order of its own unless its relation is 0; what remains is
    // decided by the selection's type alone.
    if (relTgt != 0)
        return CLICK_NO_ORDER;
    if (Col(gSel, COL_FACTORY) != 0)
        return CLICK_FACTORY_DESTINATION;
    if (Col(gSel, COL_CLASS) == kClassUnit)
        return (in.orderMode != 0 && g_ItemDb.getCount(gSel, COL_BUILD_LIST) > 0) ? CLICK_BUILD_BUILDING
                                                                                 : CLICK_GROUND_ORDER;
    return CLICK_NO_ORDER;
}

} // namespace

ClickHooks& GetClickHooks()
{
    static ClickHooks hooks;
    return hooks;
}

void SetClickRoutine(int16_t id, ClickRoutine routine)
{
    // Numbers outside 1 to 19 are ignored, so entry 0 stays empty. Passing null empties an entry
    // again but leaves its missingLogged mark as it was.
    if (id > CLICK_NONE && id < CLICK_ROUTINE_COUNT)
        g_table[static_cast<size_t>(id)].routine = routine;
}

ClickRoutine GetClickRoutine(int16_t id)
{
    return id > CLICK_NONE && id < CLICK_ROUTINE_COUNT ? g_table[static_cast<size_t>(id)].routine : nullptr;
}

const char* ClickRoutineName(int16_t id)
{
    return id >= 0 && id < CLICK_ROUTINE_COUNT ? kNames[id] : "";
}

void ResetClickRoutines()
{
    g_table = {};
}

int16_t ChooseClickHandler(_OBJECT* sel, _OBJECT* target, const ClickChoiceInputs& in)
{
    if (in.forceGuiMouse)
        return CLICK_NONE;
    // Read before an AI-controlled selection is dropped below, so that object's weapon still
    // decides whether the target is judged by its lock party.
    const bool a = sel && Col(sel->sCurrentWeapon, COL_WEAPON_PICKS_LOCKED) != 0;
    if (sel && (sel->lAttrs3 & ATTR3_AI_MODE))
        sel = nullptr;
    int32_t relSel = GetRelationToPlayer(false, sel);
    const int32_t relTgt = GetRelationToPlayer(a, target);
    // Both objects can have relation 1 and yet belong to different parties. The selection is then
    // dropped and its relation asked again for null, so the relSel tests below see a click without
    // a selection.
    if (relSel == 1 && relTgt == 1 && target && sel->sParty != target->sParty) {
        sel = nullptr;
        relSel = GetRelationToPlayer(false, nullptr);
    }
    // Without an object the type row is 0 and the party is -1.
    const int16_t gSel = sel ? do_group_getMainGroup(sel) : 0;
    const int16_t gTgt = target ? do_group_getMainGroup(target) : 0;
    const int16_t pSel = sel ? sel->sParty : -1;
    const int16_t pTgt = target ? (a ? target->sLockParty : target->sParty) : -1;

    // Tested before the relations, so a minimap target is answered even when nothing is selected.
    if (target && Col(gTgt, COL_KIND) == kMiniMapKind)
        return CLICK_MINIMAP;
    // A building waiting to be placed takes the click before the target or either relation is
    // looked at.
    if (in.orderMode != 0 && sel && Col(gSel, COL_CLASS) == kClassUnit && g_ItemDb.getCount(gSel, COL_BUILD_LIST) > 0)
        return CLICK_BUILD_BUILDING;
    if (relSel == 0)
        return (relTgt == 1 || relTgt == 2) ? CLICK_OBJECT : CLICK_NO_ORDER;
    if (relSel != 1)
        return CLICK_NO_ORDER;
    return ChooseForOwnSelection(sel, target, a, relTgt, gSel, gTgt, pSel, pTgt, in);
}

int16_t ResolveClickAt(_OBJECT* target, int32_t x, int32_t y, int32_t flags, const ClickContext& context)
{
    int16_t id = ChooseClickHandler(context.firstSelected, target, context.choice);
    // Only the "no order" choice is turned into a selection; any real order found for the target
    // stays.
    if ((flags & CLICKF_SELECT_INSTEAD) && target && id == CLICK_NO_ORDER)
        id = CLICK_OBJECT;
    // With the append modifier the queue of the locked object overrides the choice made above,
    // even CLICK_NONE. A queued command at the point is looked for first, a nearby target only
    // after that.
    if (context.firstLocked && (context.modifiers & kAppendOrderModifier)) {
        if (FindCommandAtPos(context.firstLocked, x, y))
            id = CLICK_GROUND_ORDER;
        else if (CGroupCmdUtils::hasTargetNear(context.firstLocked, x, y))
            id = CLICK_TYPE_ORDER_ITEM;
    }
    if (id == CLICK_NONE)
        return kCursorPlain;
    TableEntry& entry = g_table[static_cast<size_t>(id)];
    if (!entry.routine) {
        if (!entry.missingLogged) {
            entry.missingLogged = true;
            log_printf("[W] click routine %s is not there yet: the click gives no order\n", kNames[id]);
        }
        return kCursorPlain;
    }
    // A routine's 0 is replaced by the plain cursor number, for orders as well as for queries.
    const int16_t result = entry.routine(target, x, y, flags);
    return result != 0 ? result : kCursorPlain;
}

} // namespace km
