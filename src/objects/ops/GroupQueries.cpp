// Queries on an object and its command group, and the seams of the tick and the command executor
// that they fill.
#include "objects/ops/GroupQueries.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/itemDb.h"
#include "objects/store/CmdHooks.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdProcess.h"
#include "objects/ops/DefaultTickHooks.h"
#include "objects/commands/Formation.h"
#include "objects/ops/GroupFormation.h"
#include "objects/ops/GroupOperations.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/ObjectPredicates.h"
#include "objects/record/Object.h"
#include "objects/events/ObjectGpe.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/StateSync.h" // ATTR4_BUILT
#include "services/GameClock.h"
#include "services/GameData.h"

#include <algorithm>
#include <cstdint>

namespace km {
namespace {

constexpr float kHeightToScreenFactor = 1.176f;
constexpr int16_t ROW_MODE_LEADER = 351;
constexpr int32_t kUnderConstruction = 1 << 8; // lAttrs3

int32_t Col(int16_t row, int16_t column, int16_t index = 0)
{
    return g_ItemDb.getInt(row, column, index);
}

bool IsCommanderType(int16_t row)
{
    return Col(row, COL_GROUP_LEADER) != 0;
}

// Gives null both for a null object and for one without a record, so callers that test the result
// need no separate null check before asking.
CCmdGroup* GroupOf(const _OBJECT* obj)
{
    return obj ? obj->cmdGroupMembership.pCmdGroup : nullptr;
}

// The list is a separate pointer from the group record: member counts come from the list,
// formation and status effects from the record.
const CObjectList* ListOf(const _OBJECT* obj)
{
    return obj ? obj->cmdGroupMembership.pCmdGroupList : nullptr;
}

// The members of the object's group, or the object alone without a list, without copying them:
// the squad queries of the scripts run every frame. fn answers true to stop.
template <class Fn> bool AnyMember(const _OBJECT* obj, Fn fn)
{
    // Without a list fn receives obj itself, so callers must rule out null first.
    const CObjectList* list = ListOf(obj);
    if (!list)
        return fn(obj);
    // An fn that answers false throughout visits every member, which is how the energy sums and
    // the centre use it. A list that exists but is empty visits nobody and does not fall back to
    // the object.
    for (const CObjectList::Node* n = list->first(); n; n = n->pNext)
        if (fn(static_cast<const _OBJECT*>(n->pObj)))
            return true;
    return false;
}

bool HasAiMode(const _OBJECT* obj)
{
    // The mask covers bits 2 to 4, the same three-bit field that do_ai_getOperatingMode shifts
    // down to a number; here a nonzero value is enough.
    return (obj->lAttrs3 & ATTR3_AI_MODE) != 0;
}

// Reads the list held by row, so the answer has a direction: A listing B does not mean B lists A.
// A missing cell counts as not listed.
bool Lists(int16_t row, int16_t column, int32_t value)
{
    const CItemDbCell* cell = g_ItemDb.getCell(row, column);
    return cell && cell->containsInt(value);
}

// The member whose type commands the group, else the object itself.
const _OBJECT* Commander(const _OBJECT* obj)
{
    // The first match in list order wins. A null object yields no members and comes back as null,
    // so the caller has to test it before reading the result.
    for (_OBJECT* m : GroupMembers(const_cast<_OBJECT*>(obj)))
        if (IsCommanderType(m->sGroup))
            return m;
    return obj;
}

// A member counts as fighting while its aim handle still resolves or while lAge is below 8000 ms:
// 7999 counts, 8000 does not.
bool Fights(const _OBJECT* m)
{
    return m->hAimedOn.getObject() != nullptr || m->lAge < kFightingAgeMs;
}

int32_t JoinCode(const CCmdGroup* g)
{
    return g ? g->lWord : 0;
}

} // namespace

// Returns a snapshot of pointers, so the loop over it does not depend on the list staying
// unchanged, but it keeps no object alive. Null gives an empty vector, which lets callers loop
// without a null check.
std::vector<_OBJECT*> GroupMembers(_OBJECT* obj)
{
    std::vector<_OBJECT*> members;
    if (!obj)
        return members;
    ForEachCmdMember(obj, [&](_OBJECT* m) { members.push_back(m); });
    return members;
}

// An object without a list counts as 1, and so does null; a list that exists but is empty gives 0.
int32_t do_group_getMemberCount(const _OBJECT* obj)
{
    const CObjectList* list = ListOf(obj);
    return list ? list->lObjectCnt : 1;
}

_OBJECT* do_group_findNearestMember(_OBJECT* obj, const _OBJECT* other)
{
    if (!obj || !other)
        return obj;
    _OBJECT* nearest = nullptr;
    float best = 0.0f;
    for (_OBJECT* m : GroupMembers(obj)) {
        // Dead and delete-marked members are passed over; if that leaves nobody, the object itself
        // is returned, whatever its own state.
        if (!m || m->bDeleteMark || m->bDead)
            continue;
        const float d = do_obj_getDistance(m, other);
        if (!nearest || d < best) {
            nearest = m;
            best = d;
        }
    }
    return nearest ? nearest : obj;
}

bool do_group_hasCommander(const _OBJECT* obj)
{
    if (!obj)
        return false;
    // For a group of two or more only the record's leader flag decides; the members' types are not
    // looked at. The type test below serves an object that stands alone and has no such flag.
    if (const CCmdGroup* g = GroupOf(obj); g && (g->lAttrs & CMDGROUP_LEADER))
        return true;
    return do_group_getMemberCount(obj) <= 1 && IsCommanderType(obj->sGroup);
}

// Counts members without the commander: five members with the leader flag set give 4, and a lone
// commander gives 0.
int32_t do_group_getSize(const _OBJECT* obj)
{
    return do_group_getMemberCount(obj) - (do_group_hasCommander(obj) ? 1 : 0);
}

// The first non-commander in list order stands for the whole group, so a mixed group is measured
// by that member's type. With commanders alone, the object's own type is used.
int16_t do_group_getMainGroup(const _OBJECT* obj)
{
    if (!obj)
        return 0;
    for (_OBJECT* m : GroupMembers(const_cast<_OBJECT*>(obj)))
        if (!IsCommanderType(m->sGroup))
            return m->sGroup;
    return obj->sGroup;
}

bool do_group_isFormationType(const _OBJECT* obj)
{
    return obj && Col(do_group_getMainGroup(obj), COL_FORMATION) != 0;
}

int32_t do_group_getRowLength(const _OBJECT* obj)
{
    const CCmdGroup* g = GroupOf(obj);
    if (!g || g->lFormation <= 0)
        return 0;
    const int32_t size = do_group_getSize(obj);
    // Counts the gaps between rows rather than the rows. With lFormation 4, a size of 10 fills
    // three rows and gives 2 gaps; a size of 8 divides evenly, so 2 is lowered to 1.
    int32_t rows = size / g->lFormation;
    if (size % g->lFormation == 0)
        --rows;
    return rows * Col(do_group_getMainGroup(obj), COL_SLOT_SPACING);
}

int32_t do_group_getFormationDepth(const _OBJECT* obj)
{
    if (!obj)
        return 0;
    const CCmdGroup* g = GroupOf(obj);
    const int32_t r = g ? g->lFormation : 0;
    // The base depth comes from the object's own type, the spacing from the main type. With a base
    // of 30, a spacing of 20 and lFormation 4, the result is 30 + 20 * 3 = 90.
    int32_t depth = Col(obj->sGroup, COL_FORMATION_DEPTH);
    const int16_t main = do_group_getMainGroup(obj);
    if (r > 0 && Col(main, COL_FORMATION) != 0)
        depth += Col(main, COL_SLOT_SPACING) * (r - 1);
    return depth;
}

int32_t do_group_getFormationExtent(const _OBJECT* obj)
{
    if (!obj)
        return 0;
    const CCmdGroup* g = GroupOf(obj);
    const int32_t r = g ? g->lFormation : 0;
    int32_t extent = Col(obj->sGroup, COL_FORMATION_DEPTH);
    const int16_t main = do_group_getMainGroup(obj);
    if (r > 0 && Col(main, COL_FORMATION) != 0) {
        // Uses the full member count, commander included, where do_group_getRowLength leaves the
        // commander out. With r = 4, nine members add 2 spacings and eight add 1.
        const int32_t n = do_group_getMemberCount(obj);
        extent += Col(main, COL_SLOT_SPACING) * (n % r == 0 ? n / r - 1 : n / r);
    }
    return extent;
}

bool do_group_isMoving(const _OBJECT* obj)
{
    // Looks at path points alone; a route still pending does not count as movement here, whereas
    // do_group_allSettled does check for it.
    return obj && AnyMember(obj, [](const _OBJECT* m) { return m->sPathPoints > 0; });
}

// One unsettled member is enough for false. A null object has no members and therefore counts as
// settled.
bool do_group_allSettled(const _OBJECT* obj)
{
    for (_OBJECT* m : GroupMembers(const_cast<_OBJECT*>(obj))) {
        if (GetPendingRouteCount(m->sObjNr) != 0 || m->sState != 2 || m->sPathPoints != 0 ||
            m->hAimedOn.getObject() || m->lAge < kFightingAgeMs)
            return false;
        const CCmdGroupMembership& ms = m->cmdGroupMembership;
        if (!ms.pCmdList)
            continue;
        // Commands remain to be run unless the current one is the last in the list.
        if (ms.pCurrentCmd != ms.pCmdList->pLast)
            return false;
        // A patrolling member whose list holds this jump never settles, even when its current
        // command is the last one.
        if (m->lCmdFlags & CMDFLAG_PATROL)
            for (const CCmdNode* node = ms.pCmdList->pFirst; node; node = node->pNext)
                if (node->sCmd == GROUPCMD_JMP_PATROLBEGIN)
                    return false;
    }
    return true;
}

void do_group_getCenter(const _OBJECT* obj, int32_t& x, int32_t& y)
{
    x = y = 0;
    if (!obj)
        return;
    // Formation types leave the answer to CFormation, so the mean below applies to the other
    // types.
    if (do_group_isFormationType(obj)) {
        CFormation::sf_getGroupCenter(obj, &x, &y);
        return;
    }
    int32_t sx = 0, sy = 0, n = 0;
    AnyMember(obj, [&](const _OBJECT* m) {
        // The running sum is cut to an integer after each member, so fractions are lost one by
        // one: two members at x = 10.6 add up to 10, then 20, and the mean is 10.
        sx = static_cast<int32_t>(static_cast<float>(sx) + static_cast<float>(m->sOffsetX) + m->fX);
        sy = static_cast<int32_t>(static_cast<float>(sy) + static_cast<float>(m->sOffsetY) + m->fY -
                                  m->fHeight / kHeightToScreenFactor);
        ++n;
        return false;
    });
    // A group list left empty has no centre to divide by.
    if (n == 0)
        return;
    x = sx / n;
    y = sy / n;
}

void do_group_getLastDestination(const _OBJECT* obj, int32_t& x, int32_t& y)
{
    const CCmdGroup* g = GroupOf(obj);
    // A stored pair of 0, 0 stands for no destination, and the group's present centre is given
    // instead.
    if (g && (g->lLastX != 0 || g->lLastY != 0)) {
        x = g->lLastX;
        y = g->lLastY;
        return;
    }
    do_group_getCenter(obj, x, y);
}

int32_t do_group_getEnergy(const _OBJECT* obj)
{
    int32_t sum = 0;
    if (obj)
        AnyMember(obj, [&sum](const _OBJECT* m) {
            sum += m->usEnergy;
            return false;
        });
    return sum;
}

// Sums the maximum of each member's type, not a maximum stored in the object, so it matches
// do_group_getEnergy member by member.
int32_t do_group_getMaxEnergy(const _OBJECT* obj)
{
    int32_t sum = 0;
    if (obj)
        AnyMember(obj, [&sum](const _OBJECT* m) {
            sum += Col(m->sGroup, COL_MAX_ENERGY);
            return false;
        });
    return sum;
}

// Shares are multiplied, not averaged: two members at half energy give 1 - 0.5 * 0.5 = 0.75. A
// single member at zero energy brings the result to 1, and a null object gives 0.
float do_group_getDesolationFactor(const _OBJECT* obj)
{
    float product = 1.0f;
    for (const _OBJECT* m : GroupMembers(const_cast<_OBJECT*>(obj))) {
        const int32_t most = Col(m->sGroup, COL_MAX_ENERGY);
        if (most != 0)
            product *= static_cast<float>(m->usEnergy) / static_cast<float>(most);
    }
    return 1.0f - product;
}

float do_group_getFightingFactor(const _OBJECT* obj)
{
    const std::vector<_OBJECT*> members = GroupMembers(const_cast<_OBJECT*>(obj));
    // Guards the division below, as a null object or an empty list has no members. One fighter
    // among four gives 0.25.
    if (members.empty())
        return 0.0f;
    int32_t fighting = 0;
    for (const _OBJECT* m : members)
        fighting += Fights(m) ? 1 : 0;
    return static_cast<float>(fighting) / static_cast<float>(members.size());
}

// Adds up the supply column of the member types. ConversionRatio multiplies this sum by 100 to get
// the value needed for a full conversion.
int32_t do_group_getResistance(const _OBJECT* obj)
{
    int32_t sum = 0;
    for (const _OBJECT* m : GroupMembers(const_cast<_OBJECT*>(obj)))
        sum += Col(m->sGroup, COL_SUPPLY);
    return sum;
}

bool do_group_isUnderAttack(const _OBJECT* obj)
{
    if (!obj)
        return false;
    // With a record the group's answer is final, and the object's own last hit is not consulted.
    if (const CCmdGroup* g = GroupOf(obj))
        return CCmdGroup::isUnderAttack(g);
    // The subtraction is done in 64 bits so that a large tick count cannot overflow it. The limit
    // is inclusive: a hit exactly as old as the attack memory still counts.
    const int64_t since = static_cast<int64_t>(g_lGameTick) - obj->lLastHitTick;
    return since <= Col(ITEMDB_SETTINGS_ROW, COL_ATTACK_MEMORY);
}

bool do_group_anyMemberFlag26(const _OBJECT* obj)
{
    for (const _OBJECT* m : GroupMembers(const_cast<_OBJECT*>(obj)))
        if (m->lAttrs4 & ATTR4_FLAG26)
            return true;
    return false;
}

bool do_group_anyFlagged(const _OBJECT* obj)
{
    // The option bit is required on the object asked about, while the mode bits may sit on any
    // member. The answer can therefore differ between two members of one group.
    if (!obj || !(obj->lAttrs3 & ATTR3_AI_OPTION))
        return false;
    if (do_group_getMemberCount(obj) < 2)
        return HasAiMode(obj);
    for (const _OBJECT* m : GroupMembers(const_cast<_OBJECT*>(obj)))
        if (HasAiMode(m))
            return true;
    return false;
}

int32_t do_obj_getUnitClass(const _OBJECT* obj)
{
    if (!obj)
        return 0;
    // Value 1 is the upper bound and value 0 the lower. With bounds of 100 and 200, a height of
    // 200 gives 2, 150 gives -1 as neither class, and 100 falls through to the type's column.
    if (obj->sObjHeight >= Col(ITEMDB_SETTINGS_ROW, COL_AIR_HEIGHTS, 1))
        return 2;
    if (obj->sObjHeight > Col(ITEMDB_SETTINGS_ROW, COL_AIR_HEIGHTS, 0))
        return -1;
    return Col(obj->sGroup, COL_UNIT_CLASS);
}

bool do_obj_isActive(const _OBJECT* obj)
{
    return obj && !(obj->lAttrs3 & ATTR3_INACTIVE);
}

bool do_obj_isAtRest(const _OBJECT* obj)
{
    // A pending route counts as not at rest even while both speeds are still zero, since the
    // object is about to get a path.
    return obj && obj->fSpeed == 0.0f && obj->fNormalSpeed == 0.0f && obj->sPathPoints == 0 &&
           GetPendingRouteCount(obj->sObjNr) == 0;
}

int32_t do_obj_getTeamCode(const _OBJECT* obj)
{
    if (!obj)
        return 0;
    // With a mode set in the attribute bits the result is just 2 or 3; otherwise the operating
    // mode is passed through unchanged.
    if (HasAiMode(obj))
        return obj->sOperatingMode != 0 ? 3 : 2;
    return obj->sOperatingMode;
}

int32_t do_obj_getRelation(const _OBJECT* a, const _OBJECT* b, int32_t* count, int32_t* commanders)
{
    if (!a || !b)
        return -1;
    const bool aCommands = do_group_hasCommander(a);
    const bool bCommands = do_group_hasCommander(b);
    // A commander taking in a listed type is settled before any capacity check, and neither count
    // nor commanders is written on this path.
    if ((a->sGroup != b->sGroup || a->sOperatingMode != b->sOperatingMode) && aCommands && !bCommands &&
        !HasAiMode(b) && b->sOperatingMode != -1 && !(b->lAttrs3 & ATTR3_AI_OPTION) &&
        Lists(Commander(a)->sGroup, COL_JOINABLE_TYPES, b->sGroup))
        return 2;
    const int16_t mainA = do_group_getMainGroup(a);
    const int16_t mainB = do_group_getMainGroup(b);
    // One direction is enough: either main type may list the other.
    if (mainA != mainB && !Lists(mainA, COL_JOINABLE_TYPES, mainB) &&
        !Lists(mainB, COL_JOINABLE_TYPES, mainA))
        return -1;
    const CCmdGroup* ga = GroupOf(a);
    const CCmdGroup* gb = GroupOf(b);
    // Join codes matter only when both sides have a record. They must be equal, and codes 1 and 2
    // rule out joining even when they are.
    if (ga && gb && (JoinCode(ga) != JoinCode(gb) || JoinCode(ga) == 1 || JoinCode(ga) == 2))
        return -1;
    // The more generous of the two capacities applies to the joined group.
    const int32_t g = std::max(Col(mainA, COL_GROUP_CAPACITY), Col(mainB, COL_GROUP_CAPACITY));
    const int32_t nb = ListOf(b) ? do_group_getSize(b) : (IsCommanderType(b->sGroup) ? 0 : 1);
    if (g == nb)
        return -2;
    if (commanders)
        *commanders = (aCommands ? 1 : 0) + (bCommands ? 1 : 0);
    const int32_t sizeB = do_group_getSize(b);
    // With capacity 10, a of 6 and b of 7, the sum of 13 is too much: b has room for 10 - 7 = 3,
    // so count is 3 and the result 1. Two commanders take this path even when the sizes would fit.
    if ((aCommands && bCommands) || g < do_group_getSize(a) + sizeB) {
        const int32_t more = g - sizeB;
        if (count)
            *count = more;
        return more > 0 ? 1 : -2;
    }
    // On a whole join count includes b's commander, unlike the sizes compared above.
    if (count)
        *count = do_group_getMemberCount(b);
    return 0;
}

bool do_obj_isConvertedByParty(const _OBJECT* obj, int16_t party)
{
    const CCmdGroup* g = GroupOf(obj);
    if (!obj || !(static_cast<uint32_t>(obj->lAttrs4) & ATTR4_CONVERTED) || !g ||
        !GpeSlotsHas(kGpeConversion, g->aStatusEffects))
        return false;
    // The party sits in the top four bits. The shift is done unsigned, because a signed shift of
    // 0x90000000 would give -7 instead of 9.
    return static_cast<int32_t>(static_cast<uint32_t>(GpeSlotsGetValue(kGpeConversion, g->aStatusEffects)) >>
                                28) == party;
}

float do_obj_getBuildProgress(const _OBJECT* obj)
{
    if (!obj)
        return 0.0f;
    // The built bit settles the matter before the record is needed; after that the status value
    // counts in ten-thousandths, so 2500 means 0.25.
    if (obj->lAttrs4 & ATTR4_BUILT)
        return 1.0f;
    const CCmdGroup* g = GroupOf(obj);
    if (!g || !GpeSlotsHas(kGpeBuildProgress, g->aStatusEffects))
        return 0.0f;
    return std::min(1.0f,
                    static_cast<float>(GpeSlotsGetValue(kGpeBuildProgress, g->aStatusEffects)) / 10000.0f);
}

namespace {

// The conversion ratio up to the cap; a resistance of 0 is overcome by any value above 0.
float ConversionRatio(const _OBJECT* obj, float cap)
{
    const CCmdGroup* g = GroupOf(obj);
    if (!obj || !g || !GpeSlotsHas(kGpeConversion, g->aStatusEffects))
        return 0.0f;
    // Masks off the top byte, whose upper four bits hold the party, so that only the amount is
    // compared. With resistance 3, an amount of 150 gives 150 / 300 = 0.5.
    const int32_t v = GpeSlotsGetValue(kGpeConversion, g->aStatusEffects) & 0xffffff;
    const int32_t resistance = do_group_getResistance(obj);
    if (resistance <= 0)
        return v > 0 ? cap : 0.0f;
    return std::min(cap, static_cast<float>(v) / (static_cast<float>(resistance) * 100.0f));
}

} // namespace

float do_obj_getConversionProgress(const _OBJECT* obj)
{
    return ConversionRatio(obj, 1.0f);
}

float do_obj_getConversionProgressB(const _OBJECT* obj)
{
    // The cap of 2 lets the ratio run past full conversion: 1.5 gives 0.5 here, while anything up
    // to 1 gives 0.
    return std::max(0.0f, ConversionRatio(obj, 2.0f) - 1.0f);
}

float do_obj_getBuildFraction(const _OBJECT* obj)
{
    if (!obj || !(obj->lAttrs3 & kUnderConstruction))
        return 1.0f;
    // An owner's progress takes precedence over the object's own build time; the time is used when
    // the owner handle no longer resolves.
    if (const _OBJECT* owner = obj->hOwner.getObject())
        return owner->fProgress;
    const int32_t total = do_obj_getBuildTime(obj);
    if (total <= 0)
        return 1.0f;
    return std::min(1.0f, static_cast<float>(obj->lBuildTime) / static_cast<float>(total));
}

bool do_obj_hasLinkOrYoung(const _OBJECT* obj)
{
    return obj && Fights(obj);
}

bool do_cmd_isBusy(const _OBJECT* obj)
{
    const CCmdNode* current = obj ? obj->cmdGroupMembership.pCurrentCmd : nullptr;
    // A GROUPCMD_NOP without the done flag counts as idle, as does having no current command;
    // anything else is busy.
    return current && !(current->sCmd == GROUPCMD_NOP && !(current->lCmdFlags & CMDNODE_DONE));
}

int32_t do_obj_getAttr399(const _OBJECT* obj)
{
    return obj ? Col(obj->sGroup, 399) : 0;
}

uint32_t do_cg_getModeBits(const _OBJECT* obj)
{
    const CCmdGroup* g = GroupOf(obj);
    return g ? g->lAttrs & CMDGROUP_MODE_MASK : 0;
}

void do_cg_clearModeBits(_OBJECT* obj)
{
    // Creates a record when the object has none, unlike do_cg_getModeBits, which then just answers
    // 0.
    if (CCmdGroup* g = obj ? GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership) : nullptr)
        g->lAttrs &= ~CMDGROUP_MODE_MASK;
}

void do_cg_takeModeFromTarget(_OBJECT* obj)
{
    const _OBJECT* leader = Commander(obj);
    if (!obj || leader->sGroup != ROW_MODE_LEADER)
        return;
    uint32_t bits = 0;
    // Counter values 1, 2 and 3 map to bits that do not follow in order. Any other value returns
    // early and leaves the group's present mode as it is.
    switch (leader->sCnt[1]) {
    case 1:
        bits = 0x40000;
        break;
    case 2:
        bits = 0x80000;
        break;
    case 3:
        bits = 0x20000;
        break;
    default:
        return;
    }
    // The old mode bits are cleared before the new one is set, so modes do not pile up across
    // calls.
    if (CCmdGroup* g = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership))
        g->lAttrs = (g->lAttrs & ~CMDGROUP_MODE_MASK) | bits;
}

void InstallGroupRoutines()
{
    DefaultTickHooks& tick = GetDefaultTickHooks();
    tick.do_group_isUnderAttack = [](_OBJECT* obj) { return do_group_isUnderAttack(obj); };
    tick.do_group_isMoving = [](_OBJECT* obj) { return do_group_isMoving(obj); };
    // The tick works with floats, so the integer centre is converted; it reports success even when
    // the centre is the 0, 0 of an empty group.
    tick.do_group_getCenter = [](_OBJECT* obj, float& x, float& y) {
        int32_t cx = 0, cy = 0;
        do_group_getCenter(obj, cx, cy);
        x = static_cast<float>(cx);
        y = static_cast<float>(cy);
        return true;
    };
    ObjectCmdHooks& cmds = GetObjectHooks().cmds;
    cmds.do_group_getCenter = [](_OBJECT* obj, int32_t& x, int32_t& y) {
        do_group_getCenter(obj, x, y);
        return true;
    };
    cmds.do_group_assignSlots = do_group_assignSlots;
    // The seam passes a list but the routine wants an object, so the first member stands in; an
    // empty list does nothing.
    cmds.do_group_assignTimeOffsets = [](CObjectList* group) {
        if (group && group->first())
            do_group_assignTimeOffsets(static_cast<_OBJECT*>(group->first()->pObj));
    };
    cmds.do_cg_takeModeFromTarget = [](_OBJECT* obj, _OBJECT*) { do_cg_takeModeFromTarget(obj); };
    cmds.do_cg_clearModeBits = do_cg_clearModeBits;
    cmds.do_obj_getRelation = [](_OBJECT* a, _OBJECT* b) {
        return do_obj_getRelation(a, b, nullptr, nullptr);
    };
    // The seam and the routine take their arguments in opposite order, and the owner is widened to
    // unsigned: -1 arrives as 0xFFFFFFFF.
    cmds.do_group_setCmdOwner = [](_OBJECT* obj, int16_t owner) { do_group_setCmdOwner(owner, obj); };
    cmds.isAirborne = [](_OBJECT* obj) { return do_obj_isAirborne(obj); };
    InstallGroupOperations();
    InstallFormationRoutines();
}

} // namespace km
