// Formations of command groups: slot numbers, avoidance phases, placement, slot moves, the group
// step and the common unit step.
#include "objects/ops/GroupFormation.h"

#include "gfx/ShapeRotation.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdProcess.h"
#include "objects/commands/Formation.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/ObjectOps.h"
#include "objects/record/Object.h"
#include "objects/store/CmdHooks.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace km {
namespace {

// Gives the members of a command group their formation slots and sends them there.
// do_group_formationStep is the centre: request bits in the group record's lAttrs tell it when to
// re-place, and only the leading object acts on them. do_group_placeInFormation writes
// sFormationCol and sFormationRow, which do_group_moveToSlot later reads to ask for a route, so
// placement has to come first. The numbers for spreading and avoidance are dealt out separately,
// and do_group_balanceSpeed evens out the remaining path lengths with a timed speed effect.
constexpr int32_t kSpreadSlots = 20;
constexpr float kAvoidancePeriodMs = 500.0f;
constexpr int32_t kRowStartStepMs = 500;
constexpr int16_t COL_SPEED_CAP_130 = 123;
constexpr int16_t COL_NO_SETTLE_WAIT = 529;
constexpr int16_t COL_LEADER_ROWS_OF_TYPE = 492;
constexpr int32_t FLAG_ROUTE_WANTED = 1 << 19;
constexpr int32_t ATTR4_NO_BALANCE = 1 << 17;

int32_t Col(int16_t row, int16_t column, int16_t index = 0)
{
    return g_ItemDb.getInt(row, column, index);
}

bool IsFrontSlot(int16_t col, int16_t row)
{
    return row == 0 && (col == -1 || col == 0);
}

bool Leads(const _OBJECT* obj)
{
    const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    return !list || list->lObjectCnt < 2 || (list->first() && list->first()->pObj == obj);
}

bool AnyAiMode(_OBJECT* obj)
{
    for (const _OBJECT* m : GroupMembers(obj))
        if (m->lAttrs3 & ATTR3_AI_MODE)
            return true;
    return false;
}

// Brings a direction into 0-359 first: a stored -90 would otherwise turn the points the wrong way.
int32_t TurnOfDirection(int32_t direction)
{
    direction %= 360;
    if (direction < 0)
        direction += 360;
    // Adds 270 degrees and wraps: direction 0 gives 270, and 90 gives 0. A group facing 90 is
    // therefore not turned, which matches the 90 that do_group_placeInFormation passes to
    // sf_getSlotOffset, so points and slot offsets share one frame.
    return (direction + 630) % 360;
}

// The old slot is judged before its fields are overwritten. EVENT_LEFT_FRONT fires while the
// member still holds the old slot, EVENT_REACHED_FRONT after the new one is stored, and a member
// that stays in front or stays behind fires neither. A lone member counts as having been in front.
void TakeSlot(_OBJECT* m, const CFormation& f, bool groupOfMany, bool formationType, bool firstMember)
{
    CCmdGroupMembership& ms = m->cmdGroupMembership;
    bool wasFront = true;
    if (groupOfMany)
        wasFront = formationType ? ms.sFormationRow == 0 && (ms.sFormationCol == -1 || ms.sFormationCol == 0)
                                 : firstMember;
    const bool front = IsFrontSlot(f.sSlotX, f.sSlotY);
    if (wasFront && !front)
        do_event_fire(m, EVENT_LEFT_FRONT, false);
    ms.sFormationCol = f.sSlotX;
    ms.sFormationRow = f.sSlotY;
    m->sFormationSlotKind = f.sPartCode;
    if (!wasFront && front)
        do_event_fire(m, EVENT_REACHED_FRONT, false);
}

template <class Cmp>
void SortPoints(std::vector<FormationPoint>::iterator first, std::vector<FormationPoint>::iterator last,
                Cmp cmp)
{
    std::stable_sort(first, last,
                     [cmp](const FormationPoint& a, const FormationPoint& b) { return cmp(&a, &b) < 0; });
}

} // namespace

int do_formation_cmpRow(const FormationPoint* a, const FormationPoint* b)
{
    if (a->commander != b->commander)
        return a->commander ? 1 : -1;
    const float da = a->x * a->x + a->y * a->y;
    const float db = b->x * b->x + b->y * b->y;
    return da < db ? -1 : da > db ? 1 : 0;
}

int do_formation_cmpLine(const FormationPoint* a, const FormationPoint* b)
{
    if (a->commander != b->commander)
        return a->commander ? 1 : -1;
    // Here y weighs sixteen times x: the point (100, 0) has key 100 and sorts before (0, 10) with
    // key 160.
    const float ka = a->y * 16.0f + a->x;
    const float kb = b->y * 16.0f + b->x;
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

int do_formation_cmpCol(const FormationPoint* a, const FormationPoint* b)
{
    if (a->commander != b->commander)
        return a->commander ? 1 : -1;
    return a->x < b->x ? -1 : a->x > b->x ? 1 : 0;
}

void do_group_assignSlots(_OBJECT* obj)
{
    if (!obj)
        return;
    CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    std::vector<_OBJECT*> members = GroupMembers(obj);
    if (list && members.size() >= 2) {
        std::stable_sort(members.begin(), members.end(),
                         [](const _OBJECT* a, const _OBJECT* b) { return a->sRandom < b->sRandom; });
        std::vector<CTrackedObject*> order(members.begin(), members.end());
        list->assignInOrder(order.data(), static_cast<int32_t>(order.size()));
    }
    const int32_t n = static_cast<int32_t>(members.size());
    const int32_t whole = n / kSpreadSlots * kSpreadSlots;
    const int32_t rest = n % kSpreadSlots;
    for (int32_t i = 0; i < n; ++i) {
        // Full blocks of twenty get 0 to 19, and the remainder is spaced out evenly. With 45
        // members the first 40 use i % 20 and the last five get 0, 4, 8, 12 and 16. When rest is
        // 0, i is below whole throughout, so the division by rest is not reached.
        const int32_t slot = i < whole ? i % kSpreadSlots : kSpreadSlots / rest * (i % kSpreadSlots);
        members[static_cast<size_t>(i)]->sFormationSlot = static_cast<int16_t>(slot);
    }
    // The list still stands in sRandom order here, and Leads takes its first entry as the leader,
    // so the member order has to be restored before returning.
    SortCmdGroupMembers(list);
}

void do_group_assignTimeOffsets(_OBJECT* obj)
{
    if (!obj)
        return;
    const std::vector<_OBJECT*> members = GroupMembers(obj);
    // The fraction is kept in offset and cut only when stored: three members get 0, 166 and 333.
    // With no members the float division yields infinity, but the loop then stores nothing.
    const float step = kAvoidancePeriodMs / static_cast<float>(members.size());
    float offset = 0.0f;
    for (_OBJECT* m : members) {
        m->lGroupTimeOffset = static_cast<int32_t>(offset);
        offset += step;
    }
}

void do_group_placeInFormation(_OBJECT* obj, bool usePathEnds)
{
    if (!obj)
        return;
    CCmdGroupMembership& membership = obj->cmdGroupMembership;
    CCmdGroup* g = membership.pCmdGroup;
    if (!g || g->lFormation == 0) {
        g = GetOrCreateCmdGroup(obj, &membership);
        if (!g)
            return;
        g->lFormation = Col(obj->sGroup, COL_FORMATION, 1);
    }
    const std::vector<_OBJECT*> members = GroupMembers(obj);
    CFormation f;
    f.sUnits = static_cast<int16_t>(members.size());
    f.setWidth(static_cast<int16_t>(std::clamp<int32_t>(g->lFormation, 1, INT16_MAX)));
    f.sLeaderRows = static_cast<int16_t>(Col(obj->sGroup, COL_LEADER_ROWS_OF_TYPE));
    f.bLed = (g->lAttrs & CMDGROUP_LEADER) ? 1 : 0;
    f.sKind = g->sAttr120;

    const int16_t main = do_group_getMainGroup(obj);
    const int16_t spacing = static_cast<int16_t>(Col(main, COL_SLOT_SPACING));
    const bool formationType = Col(main, COL_FORMATION) != 0;
    const bool groupOfMany = members.size() >= 2;
    const int32_t turn = TurnOfDirection(CCmdGroup::getDirection(g));
    std::vector<FormationPoint> points;
    for (_OBJECT* m : members) {
        float x = static_cast<float>(m->sOffsetX) + m->fX;
        float y = static_cast<float>(m->sOffsetY) + m->fY;
        if (usePathEnds && m->sPathPoints > 0 && m->aPathPoints) {
            x = m->aPathPoints[0];
            y = m->aPathPoints[1];
        }
        // Vertical distance counts double. The slot's y offset is doubled below as well, so points
        // and slots stay in the same scale.
        float p[2] = {x - static_cast<float>(g->lLastX), 2.0f * y - 2.0f * static_cast<float>(g->lLastY)};
        RotatePointByDegrees(turn, nullptr, p);
        points.push_back({p[0], p[1], Col(m->sGroup, COL_GROUP_LEADER) != 0, m});
    }

    int16_t codes[CFormation::kMaxParts];
    const int16_t rows = f.getParts(codes);
    size_t placed = 0;
    int16_t u = 0;
    // One pass per part, plus one at r == rows for members beyond the parts' capacity. Commanders
    // sort last, so they are passed on from part to part while enough other members remain.
    for (int16_t r = 0; r <= rows && placed < points.size(); ++r) {
        // Members the rows leave over stand in the last part's slots after it.
        const bool extra = r == rows;
        const int16_t part = extra ? static_cast<int16_t>(rows - 1) : r;
        const int32_t n = extra ? static_cast<int32_t>(points.size() - placed)
                                : std::min<int32_t>(CFormation::sf_getUnits(&f, part),
                                                    static_cast<int32_t>(points.size() - placed));
        // A width of 0 would leave lineEnd at line, and the loop over the lines would not advance.
        const int32_t w = std::max<int32_t>(CFormation::sf_getWidth(&f, part), 1);
        if (n <= 0)
            continue;
        CFormation::sf_getRowMiddleSlot(&f, part);
        CFormation::sf_getSlotOffset(90, &f, f.sSlotX, f.sSlotY, spacing);
        const float ox = static_cast<float>(f.lOffsetX);
        const float oy = 2.0f * static_cast<float>(f.lOffsetY);
        // Moves the origin to the middle slot of this part, so that do_formation_cmpRow measures
        // distance from there. The points still unplaced are moved back after the part, which
        // gives the next part the group's origin again.
        for (size_t i = placed; i < points.size(); ++i)
            points[i].x -= ox, points[i].y -= oy;
        // The sorting narrows in three steps: the n points nearest the part's middle are picked
        // from those left, ordered by line, then ordered by x within each line of w. With n = 5
        // and w = 3, the first line takes three points and the second two.
        SortPoints(points.begin() + static_cast<long>(placed), points.end(), do_formation_cmpRow);
        const auto rowBegin = points.begin() + static_cast<long>(placed);
        const auto rowEnd = rowBegin + n;
        SortPoints(rowBegin, rowEnd, do_formation_cmpLine);
        for (auto line = rowBegin; line != rowEnd;) {
            const auto lineEnd = line + std::min<long>(w, rowEnd - line);
            SortPoints(line, lineEnd, do_formation_cmpCol);
            for (auto it = line; it != lineEnd; ++it) {
                // u runs on through the whole formation and is not reset per part, because
                // sf_getSlot is asked for a slot by its overall number. TakeSlot then reads the
                // result out of f.
                CFormation::sf_getSlot(&f, u++);
                TakeSlot(it->obj, f, groupOfMany, formationType, it->obj == members.front());
            }
            line = lineEnd;
        }
        placed += static_cast<size_t>(n);
        for (size_t i = placed; i < points.size(); ++i)
            points[i].x += ox, points[i].y += oy;
    }
    SortCmdGroupMembers(membership.pCmdGroupList);
    g->lAttrs |= CMDGROUP_PLACED;
}

// Expects the slot fields from an earlier do_group_placeInFormation and turns them into a map
// position: the slot's offset for the group's direction, added to the group's last position.
void do_group_moveToSlot(_OBJECT* member)
{
    if (!member)
        return;
    CCmdGroupMembership& ms = member->cmdGroupMembership;
    const CCmdGroup* g = ms.pCmdGroup;
    CFormation f;
    CFormation::sf_getSlotOffset(static_cast<int16_t>(CCmdGroup::getDirection(g)), &f, ms.sFormationCol,
                                 ms.sFormationRow,
                                 static_cast<int16_t>(Col(do_group_getMainGroup(member), COL_SLOT_SPACING)));
    const int32_t tx = CCmdGroup::getLastX(g) + f.lOffsetX;
    const int32_t ty = CCmdGroup::getLastY(g) + f.lOffsetY;
    // Rows start 500 ms apart: row 0 now, row 3 after 1500 ms. The time is set even when the
    // target is unchanged and the function returns below.
    member->lRouteTicketTime = g_lGameTick + ms.sFormationRow * kRowStartStepMs;
    if (tx == member->ptDestinationWanted[0] && ty == member->ptDestinationWanted[1])
        return;
    member->ptDestination[0] = member->ptDestinationWanted[0] = static_cast<int16_t>(tx);
    member->ptDestination[1] = member->ptDestinationWanted[1] = static_cast<int16_t>(ty);
    member->fSpeed = 0.0f;
    member->lFlags |= FLAG_ROUTE_WANTED;
    if (const auto& remove = GetObjectHooks().sectors.removeRequests)
        remove(member);
    // The route server counts a request's time from now: the slot's start time becomes the time
    // left until it.
    const int32_t due = member->lRouteTicketTime - g_lGameTick;
    // A row 2 member has due 1000. Ticket kind 2 passes that on as it is; other kinds subtract the
    // member's request lead first.
    const int32_t tick = member->lRouteTicketKind == 2 ? due : due - RouteRequestLead(member);
    do_move_routeTo(member, tick, tx, ty, 0, 0);
}

void do_group_formationStep(_OBJECT* obj)
{
    if (!obj)
        return;
    CCmdGroup* g = obj->cmdGroupMembership.pCmdGroup;
    // This stands before the leader test, so a call for any member not at rest ends the settled
    // state of the whole group.
    if (!do_obj_isAtRest(obj) && g) {
        g->lAttrs &= ~CMDGROUP_SETTLED;
        g->lAttribTime = 0;
    }
    const bool leader = Leads(obj);
    // Placement must come before the move block below, since do_group_moveToSlot reads the slots
    // written here. While a member is in AI mode the bit stays set and the next call tries again.
    if (leader && g && (g->lAttrs & CMDGROUP_REPLACE_NOW) && !AnyAiMode(obj) &&
        !(obj->lAttrs3 & ATTR3_AI_OPTION)) {
        do_group_placeInFormation(obj, false);
        g->lAttrs &= ~CMDGROUP_REPLACE_NOW;
    }
    if (leader && g && (g->lAttrs & CMDGROUP_REPLACE_WANTED)) {
        if (g->lAttrs & CMDGROUP_NO_REPLACE) {
            g->lAttrs &= ~CMDGROUP_REPLACE_WANTED;
        } else if (!AnyAiMode(obj)) {
            if (g->lLastX == 0 && g->lLastY == 0)
                CCmdGroup::setLastPos(g, static_cast<int32_t>(obj->fX), static_cast<int32_t>(obj->fY));
            int32_t fx = g->lLastX, fy = g->lLastY;
            if (const auto& find = GetObjectHooks().groups.FindFreeDestinationNear)
                if (!find(obj, CCmdGroup::getDirection(g), g->lLastX, g->lLastY, fx, fy))
                    fx = g->lLastX, fy = g->lLastY;
            CCmdGroup::setLastPos(g, fx, fy);
            // With ATTR3_AI_OPTION on the leader, nobody is sent and the request bit remains, so
            // the next call comes through here again.
            if (!(obj->lAttrs3 & ATTR3_AI_OPTION)) {
                for (_OBJECT* m : GroupMembers(obj))
                    do_group_moveToSlot(m);
                g->lAttrs &= ~CMDGROUP_REPLACE_WANTED;
            }
            do_group_assignSlots(obj);
        }
    }
    obj->lGroupTime += g_lFrameTicks;
    if (obj->lGroupTime < kSettleTestMs)
        return;
    // The excess carries over: 10030 ms runs the test and leaves 30. A step longer than two
    // periods still runs it once.
    obj->lGroupTime %= kSettleTestMs;
    if (!do_obj_isOperatable(obj) || !leader)
        return;
    const std::vector<_OBJECT*> members = GroupMembers(obj);
    if (!(g && (g->lAttrs & CMDGROUP_SETTLED))) {
        bool rest = true;
        for (const _OBJECT* m : members)
            rest = rest && do_obj_isAtRest(m);
        if (rest) {
            g = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
            g->lAttrs |= CMDGROUP_SETTLED;
            g->lAttribTime = g_lGameTick;
        }
    }
    // CMDGROUP_WAIT_SETTLE is cleared at the end, so one request leads to one re-placement. The
    // early returns between here and there leave it set, and the test is repeated after the next
    // period.
    if (!g || !(g->lAttrs & CMDGROUP_SETTLED) || !do_group_isFormationType(obj) ||
        !(g->lAttrs & CMDGROUP_WAIT_SETTLE))
        return;
    if (Col(obj->sGroup, COL_NO_SETTLE_WAIT) == 0) {
        for (const _OBJECT* m : members)
            if (do_obj_hasLinkOrYoung(m))
                return;
        if (do_group_isUnderAttack(obj))
            return;
    }
    do_group_assignSlots(obj);
    // Both bits are only raised here; the blocks further up act on them in a later call, first
    // placing, then moving.
    g->lAttrs |= CMDGROUP_REPLACE_NOW | CMDGROUP_REPLACE_WANTED;
    g->lAttrs &= ~CMDGROUP_WAIT_SETTLE;
}

namespace {

bool ActsForSquad(_OBJECT* obj)
{
    const auto& first = GetObjectOpsHooks().do_obj_isFirstSquadObject;
    return first ? first(obj) : Leads(obj);
}

} // namespace

void do_group_balanceSpeed(_OBJECT* obj)
{
    if (!ActsForSquad(obj) || GpeSlotsHas(kGpeSpeed, obj->aStatusEffects))
        return;
    const std::vector<_OBJECT*> members = GroupMembers(obj);
    // While a route request is pending a path length may still change, so nobody is adjusted yet.
    for (const _OBJECT* m : members)
        if (GetPendingRouteCount(m->sObjNr) != 0)
            return;
    const float own = do_path_getRemainingLength(obj);
    for (_OBJECT* m : members) {
        if (m == obj || (m->lAttrs4 & ATTR4_NO_BALANCE) || m->fNormalSpeed == 0.0f)
            continue;
        const float d = do_path_getRemainingLength(m);
        if (d <= 0.0f)
            continue;
        float a = 0.0f;
        // Takes the gap in path length, divided by 6 and by the normal speed, as a percentage.
        // With own 120, d 150 and normal speed 20, the gap of 30 gives 125. Speeding up needs a
        // member already at normal speed, and the result is capped at 150, or at 130 by type.
        if (own > 0.0f && own < d && m->fSpeed >= m->fNormalSpeed) {
            a = 100.0f + (d - own) / 6.0f / m->fNormalSpeed * 100.0f;
            a = std::min(a, Col(m->sGroup, COL_SPEED_CAP_130) != 0 ? 130.0f : 150.0f);
        } else if (d < own) {
            // With the lengths swapped, own 150 and d 120, the formula gives 75, which the floor
            // raises to 80.
            a = std::max(80.0f, 100.0f - (own - d) / 6.0f / m->fNormalSpeed * 100.0f);
        } else {
            continue;
        }
        ObjectGpeAdd(m, kGpeSpeed, kSpeedBalanceMs, static_cast<int32_t>(a), 0, true);
    }
}

void InstallFormationRoutines()
{
    ObjectCmdHooks& cmds = GetObjectHooks().cmds;
    cmds.do_group_placeInFormation = do_group_placeInFormation;
}

} // namespace km
