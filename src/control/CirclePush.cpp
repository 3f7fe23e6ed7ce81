// Circle push: squad and obstacle circles, the solver that pushes them apart, and the offset a
// destination gets from it.
#include "control/CirclePush.h"

#include "control/PartyRelations.h"
#include "control/SectorGrid.h"
#include "gfx/ShapeRotation.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/geometry.h"
#include "objects/ops/GroupQueries.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace km {

// Works out how far a group has to shift at a destination so that its circles clear whatever
// already stands there. GetSquadPushOffset drives it: getSquadCircles lays out the group,
// getStaticCircles gathers the neighbours from the sector grids and calls getSquadCircles again
// for each of them, and PushCirclesApart then moves the group as one rigid body. The answer is the
// distance its first circle travelled. Results are left in the three globals below, which the next
// call overwrites, so a caller has to read them before asking for another placement.
int16_t sPushOffsetX = 0;
int16_t sPushOffsetY = 0;
float fPushOverlap = 0.0f;

namespace {

constexpr const char* kSource = "circlePush";
constexpr const char* kSquadCircles = "CPushCircleFuncs::getSquadCircles";

// Callers do not count on the raise ending them: each one follows it with a return of 0 or, in
// getStaticCircles, stops collecting and goes on with what it holds.
void Report(const char* text)
{
    _exception::raise(_string(text));
}

// Float to a whole number within the range, so that no conversion overflows.
int32_t ClampTrunc(float v, int32_t lo, int32_t hi)
{
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // at the lower bound and never reaches the cast.
    if (!(v > static_cast<float>(lo)))
        return lo;
    if (v >= static_cast<float>(hi))
        return hi;
    return static_cast<int32_t>(v);
}

float TypeFloat(int16_t row, int16_t column, int16_t element)
{
    return g_ItemDb.getFloat(row, column, element);
}

void Put(float* c, float x, float y, float r)
{
    c[0] = x, c[1] = y, c[2] = r;
}

// Covers the formation with a lattice of equal circles centred across its width and running back
// from its front row, then turns the lattice and moves it to (x, y). For example, 10 members in 4
// columns give 3 rows; with spacing 32 and both extent factors 1, hw is 48 and hd is 32. A circle
// spacing limit w of 20 then gives k = 2 and m = 1, so 7 by 3 circles, 16 apart across and 32
// apart in depth. Members must be at least 1, as it caps the divisor below.
int16_t FormationCircles(_OBJECT* obj, PushCircleList list, int16_t direction, int16_t capacity, int16_t x,
                         int16_t y, float scale, int32_t members)
{
    const int16_t mainType = do_group_getMainGroup(obj);
    const float r = TypeFloat(obj->sGroup, COL_FORMATION_DEPTH, 0) * scale;
    const float w = TypeFloat(obj->sGroup, COL_FORMATION_DEPTH, 1) * scale;
    const CCmdGroup* g = obj->cmdGroupMembership.pCmdGroup;
    int32_t columns = g && CCmdGroup::getAttr132(g) >= 1 ? CCmdGroup::getAttr132(g) : 1;
    // A group with fewer members than columns is only as wide as its members; the cap also keeps
    // the row count at 1 or more.
    if (columns >= members)
        columns = members;
    const int32_t rows = members / columns + (members % columns ? 1 : 0);
    const float a = static_cast<float>(g_ItemDb.getInt(mainType, COL_SLOT_SPACING, 0));
    // Half the distance between the outermost members' centres, hence columns - 1: a single column
    // has no width and its circles share one line. The member spacing comes from the group's main
    // type, while the circle sizes come from the object's own type.
    const float hw = a * static_cast<float>(columns - 1) / 2.0f * TypeFloat(ITEMDB_SETTINGS_ROW, COL_PUSH_EXTENT, 0);
    const float hd = a * static_cast<float>(rows - 1) / 2.0f * TypeFloat(ITEMDB_SETTINGS_ROW, COL_PUSH_EXTENT, 1);
    // A spacing limit of 0 or less would make the quotients infinite: the narrowest lattice then.
    const int32_t k = w > 0.0f ? ClampTrunc(hw / w, -1, kMaxSquadCircles) : 0;
    const int32_t m = w > 0.0f ? ClampTrunc(hd / w, -1, kMaxSquadCircles) : 0;
    // The count is odd for every k, so one circle column lies on the centre line. The resulting
    // step, hw / (k + 1), stays below the limit w, since k is hw / w cut down to a whole number.
    const int32_t circleColumns = 2 * k + 3;
    const float step = circleColumns > 1 ? 2.0f * hw / static_cast<float>(circleColumns - 1) : 0.0f;
    int32_t circleRows = 2 * m + 1;
    // A shallow formation still gets a front and a back row of circles, 2 * hd apart. With a
    // single row of members hd is 0 and both rows fall on the same points.
    if (circleRows == 1)
        circleRows = 2;
    const float rowStep = circleRows > 1 ? 2.0f * hd / static_cast<float>(circleRows - 1) : 0.0f;
    int16_t n = 0;
    for (int32_t i = -(circleColumns / 2); i <= circleColumns / 2; ++i)
        for (int32_t j = 0; j < circleRows; ++j) {
            // Circles written before the limit is hit stay in the list, but the returned 0 makes
            // the caller disregard them; getStaticCircles lets its next obstacle overwrite them.
            if (n >= capacity) {
                char text[160];
                std::snprintf(text, sizeof text, "%s(%d) %s:\nmax. circles exceeded\nsGroup: %d\npos: (%d,%d)",
                              kSource, 166, kSquadCircles, obj->sGroup, x, y);
                Report(text);
                return 0;
            }
            Put(list[n++], static_cast<float>(i) * step, static_cast<float>(j) * rowStep, r);
        }
    // Direction 90 gives 720 % 360 = 0, the lattice as built, and direction 0 gives a quarter turn
    // of 90. Adding 360 before the second remainder keeps the result in 0 to 359 for directions
    // above 810 too.
    const int32_t turn = ((810 - direction) % 360 + 360) % 360;
    for (int16_t i = 0; i < n; ++i) {
        float p[2] = {list[i][0], list[i][1]};
        RotatePointByDegrees(turn, nullptr, p);
        list[i][0] = static_cast<float>(x) + p[0];
        // The y distance is halved after the turn, so the flattening is along the map's y axis
        // whichever way the formation faces. Radii are not flattened.
        list[i][1] = static_cast<float>(y) + p[1] / 2.0f;
    }
    return n;
}

// Reads circles stored on the object itself in units of 32 map units. The first one sits at (x, y)
// and its stored offsets are ignored; a later entry of {2, -1, 3} becomes a circle at (x + 64, y -
// 32) with radius 96. Neither direction nor hostile scale applies here.
int16_t ObstacleObjectCircles(const _OBJECT* obj, PushCircleList list, int16_t capacity, int16_t x, int16_t y)
{
    // A negative count becomes 0 and a large one stops at 18, so the loop below reads no entry
    // past that.
    const int16_t count = obj->sCircleCount < 0 ? int16_t{0} : std::min<int16_t>(obj->sCircleCount, 18);
    if (count > capacity) {
        char text[128];
        std::snprintf(text, sizeof text, "%s(%d) %s:\nmax. circles exceeded", kSource, 70, kSquadCircles);
        Report(text);
        return 0;
    }
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    for (int16_t k = 0; k < count; ++k) {
        const int8_t* e = obj->aCircles[k];
        if (k == 0)
            Put(list[0], fx, fy, 32.0f * e[2]);
        else
            Put(list[k], fx + 32.0f * e[0], fy + 32.0f * e[1], 32.0f * e[2]);
    }
    return count;
}

// One collected obstacle of getStaticCircles.
struct Collected
{
    // Serves both to recognise an obstacle filed in several cells and, when group is null, to look
    // the object up.
    int32_t key;
    CCmdGroup* group;
};

// Judged by the class of the group's main object. Without a group or a main object the answer is
// false, so single objects are kept even when mobile units are to be left out.
bool IsMobileGroup(const CCmdGroup* group)
{
    if (!group)
        return false;
    const _OBJECT* main = CCmdGroup::getMainObject(group);
    return main && g_ItemDb.getInt(main->sGroup, COL_CLASS, 0) == 3;
}

// The hostile factor needs both parties above 0 and a relation of 0, 32 or 33; any other case
// keeps the full size. It changes how near a group may settle to an enemy without changing the
// group's own circles.
float ScaleFor(int16_t party, const _OBJECT* obj)
{
    if (party > 0 && obj->sParty > 0) {
        const uint8_t relation = gPartyRelations.relation(party, obj->sParty);
        if (relation == 0 || relation == 32 || relation == 33)
            return TypeFloat(ITEMDB_SETTINGS_ROW, COL_HOSTILE_SCALE, 0);
    }
    return 1.0f;
}

} // namespace

// Circles (0, 0, 10) and (12, 0, 5) reach 15 together and lie 12 apart, so the result is 3.
// Circles that just touch give 0, as do NaN coordinates, which fail the last comparison.
// OverlapLanes has to give the same figures, so change the two together.
float GetCircleOverlap(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float reach = a[2] + b[2];
    const float squared = dx * dx + dy * dy;
    // Most pairs lie apart: they are told without a square root.
    if (!(reach > 0.0f) || squared >= reach * reach)
        return 0.0f;
    const float depth = reach - std::sqrt(squared);
    return depth > 0.0f ? depth : 0.0f;
}

int16_t CPushCircleFuncs::getSquadCircles(_OBJECT* obj, PushCircleList list, int16_t direction, int16_t capacity,
                                          int16_t x, int16_t y, float scale)
{
    // Tested before the null checks, so a full list is reported even for a null object.
    // getStaticCircles gets here once its remaining capacity has dropped to 0.
    if (capacity <= 0) {
        Report("max. circles exceeded");
        return 0;
    }
    if (!obj || !list)
        return 0;
    const CObjectList* members = obj->cmdGroupMembership.pCmdGroupList;
    // A group of one falls through to the single-circle cases. An empty member list is treated as
    // one member, because FormationCircles divides by a column count capped at the member count.
    if (members && members->lObjectCnt != 1 && g_ItemDb.getInt(do_group_getMainGroup(obj), COL_FORMATION, 0) != 0)
        return FormationCircles(obj, list, direction, capacity, x, y, scale, std::max<int32_t>(members->lObjectCnt, 1));
    if (obj->sGroup == kPushCircleObjectRow)
        return ObstacleObjectCircles(obj, list, capacity, x, y);
    const float radius = TypeFloat(obj->sGroup, COL_FORMATION_DEPTH, 0);
    // A type without a radius takes up no room: it neither pushes as an obstacle nor gets pushed.
    if (radius == 0.0f)
        return 0;
    Put(list[0], x, y, radius * scale);
    return 1;
}

// Works in two stages: first it gathers distinct entries from the cells under the box, then it
// turns each into circles. Whole cells are taken, so circles lying outside the box can be
// returned; the solver's overlap test sorts those out.
int16_t CPushCircleFuncs::getStaticCircles(const int32_t box[4], PushCircleList list, int16_t capacity,
                                           int32_t excludedGoid, int16_t party, uint8_t noMobileUnits)
{
    const CSectorGrid& objects = GetSectorGrid(SECTORS_OBJECTS);
    const CSectorGrid& lastPos = GetSectorGrid(SECTORS_LASTPOS);
    if (!objects.bCreated || objects.lCellWidth <= 0 || objects.lCellHeight <= 0 || !list)
        return 0;
    // Cells outside the grids are passed over: the range is clipped to what exists.
    const int32_t columns = std::max(objects.lColumns, lastPos.bCreated ? lastPos.lColumns : 0);
    const int32_t rows = std::max(objects.lRows, lastPos.bCreated ? lastPos.lRows : 0);
    // Both grids are indexed with the objects grid's cell size, so they are expected to share it.
    // With cells 128 wide, a box from 100 to 1124 covers columns 0 to 8. The far edge is widened
    // by 1 in 64 bits, so the largest box value cannot overflow.
    const int32_t c0 = std::max(box[0] / objects.lCellWidth, 0);
    const int32_t c1 = std::min(static_cast<int32_t>((static_cast<int64_t>(box[2]) + 1) / objects.lCellWidth), columns - 1);
    const int32_t r0 = std::max(box[1] / objects.lCellHeight, 0);
    const int32_t r1 = std::min(static_cast<int32_t>((static_cast<int64_t>(box[3]) + 1) / objects.lCellHeight), rows - 1);

    Collected collected[kMaxCollectedObstacles];
    int32_t held = 0;
    bool full = false;
    for (int32_t column = c0; column <= c1 && !full; ++column)
        for (int32_t row = r0; row <= r1 && !full; ++row)
            for (const CSectorGrid* grid : {&lastPos, &objects}) {
                if (!grid->bCreated || full)
                    continue;
                // A cell that is absent or of another kind gives null here and is skipped, which
                // matters because the range follows the larger of the two grids.
                const auto* cell = dynamic_cast<const CSectorCell*>(grid->getCell(column, row));
                if (!cell)
                    continue;
                for (const CSectorCell::Entry& e : cell->entries()) {
                    if (e.key == excludedGoid)
                        continue;
                    bool seen = false;
                    // The first entry met for a key is the one kept, and within a cell the
                    // last-position grid is read before the object grid.
                    for (int32_t i = 0; i < held && !seen; ++i)
                        seen = collected[i].key == e.key;
                    if (seen)
                        continue;
                    if (held >= kMaxCollectedObstacles) {
                        char text[128];
                        std::snprintf(text, sizeof text, "%s(%d) %s:\n: max. opsids exceeded", kSource, 265,
                                      "CPushCircleFuncs::getStaticCircles");
                        Report(text);
                        // Ends all the loops, not just this cell's; the obstacles held so far are
                        // still turned into circles.
                        full = true;
                        break;
                    }
                    if (noMobileUnits && IsMobileGroup(e.group))
                        continue;
                    collected[held++] = {e.key, e.group};
                }
            }

    int16_t n = 0;
    for (int32_t i = 0; i < held; ++i) {
        _OBJECT* obj = nullptr;
        int16_t direction = 0, x = 0, y = 0;
        // A group stands as one formation at its recorded last position and direction, whereas a
        // single object is taken where it is now and keeps direction 0.
        if (CCmdGroup* group = collected[i].group) {
            obj = CCmdGroup::getMainObject(group);
            if (!obj)
                continue;
            direction = static_cast<int16_t>(CCmdGroup::getDirection(group));
            x = static_cast<int16_t>(group->lLastX);
            y = static_cast<int16_t>(group->lLastY);
        } else {
            obj = gObjectUidMap.getObject(collected[i].key);
            if (!obj)
                continue;
            x = static_cast<int16_t>(ClampTrunc(obj->sOffsetX + obj->fX, INT16_MIN, INT16_MAX));
            y = static_cast<int16_t>(ClampTrunc(obj->sOffsetY + obj->fY, INT16_MIN, INT16_MAX));
        }
        // Circles are appended back to back. An obstacle that does not fit returns 0 and leaves n
        // unchanged, so a later one with fewer circles can still use the space.
        n = static_cast<int16_t>(
            n + getSquadCircles(obj, list + n, direction, static_cast<int16_t>(capacity - n), x, y, ScaleFor(party, obj)));
    }
    return n;
}

namespace {

// The push works on the members in runs of this many, each copied into plain rows of x, y and
// radius: a run's figures are worked out in straight loops the compiler turns into vector code,
// then taken in member order.
constexpr int32_t kPushLanes = 64;
// 256 / 64 = 4 runs, enough for the largest group GetSquadPushOffset can build.
constexpr int32_t kResidentRuns = kMaxSquadCircles / kPushLanes;

// Only the first n lanes of a run are filled, so loops over it must stop at the same n.
struct MemberRun
{
    float x[kPushLanes], y[kPushLanes], r[kPushLanes];
};

void FillRun(PushCircleList group, int32_t base, int32_t n, MemberRun& run)
{
    for (int32_t k = 0; k < n; ++k)
        run.x[k] = group[base + k][0], run.y[k] = group[base + k][1], run.r[k] = group[base + k][2];
}

// GetCircleOverlap of the obstacle against each of n members, without branches.
void OverlapLanes(const float obstacle[3], const MemberRun& run, int32_t n, float* out)
{
    for (int32_t k = 0; k < n; ++k) {
        const float dx = obstacle[0] - run.x[k];
        const float dy = obstacle[1] - run.y[k];
        const float reach = obstacle[2] + run.r[k];
        const float squared = dx * dx + dy * dy;
        const float depth = reach - std::sqrt(squared);
        // `&` rather than `&&`: no branch, so the loop stays vector code.
        out[k] = (reach > 0.0f) & (squared < reach * reach) & (depth > 0.0f) ? depth : 0.0f;
    }
}

// Each member's unit vector away from the obstacle's centre divided by `hits`; 0 for a member on
// the centre.
void AwayLanes(const float obstacle[3], const MemberRun& run, int32_t n, float hits, float* ux, float* uy)
{
    // Dividing by the hit count here shortens every push alike; the caller later brings the
    // combined push to unit length.
    for (int32_t k = 0; k < n; ++k) {
        const float dx = run.x[k] - obstacle[0], dy = run.y[k] - obstacle[1];
        const float d = std::sqrt(dx * dx + dy * dy);
        // Divided whatever d is (0/0 gives NaN, which is not taken): a branchless loop.
        const float qx = dx / d / hits, qy = dy / d / hits;
        ux[k] = d > 0.0f ? qx : 0.0f;
        uy[k] = d > 0.0f ? qy : 0.0f;
    }
}

// A sum taken in eight interleaved parts (member k into part k % 8), joined in one fixed order.
// The parts are independent chains, so the additions overlap; the order is the same on every
// machine and every run, which keeps host, clients and replays together.
struct LaneSums
{
    float part[8] = {};

    void add(const float* values, int32_t n)
    {
        // Ten values put 0 to 7 into parts 0 to 7, and 8 and 9 into parts 0 and 1. Each call
        // starts at part 0, which fits member order across runs because the run length of 64 is a
        // multiple of 8.
        int32_t k = 0;
        for (; k + 8 <= n; k += 8)
            for (int32_t j = 0; j < 8; ++j)
                part[j] += values[k + j];
        for (int32_t j = 0; k < n; ++k, ++j)
            part[j] += values[k];
    }
    float total() const
    {
        return ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
    }
};

} // namespace

// Each pass measures the overlaps, blends a push direction out of them and moves the whole group
// one step. Take one member at (30, 0) and an obstacle at (0, 0), both of radius 20: the overlap
// is 10, the push points along +x and the member goes to (70, 0). The second pass finds no
// overlap, its step is 0 and the solver stops with fPushOverlap at 0.
void PushCirclesApart(PushCircleList group, int16_t groupCount, const float (*obstacles)[3], int16_t obstacleCount)
{
    struct Hit
    {
        int16_t obstacle;
        float weight;
    };
    Hit hits[kMaxPushHits];
    fPushOverlap = 0.0f;
    // Comes before the box is built, since that reads group[0].
    if (groupCount <= 0)
        return;
    int32_t firstAngle = 0;
    for (int32_t pass = 1; pass <= kMaxPushPasses; ++pass) {
        // The group's box grown by its widest circle: an obstacle wholly outside it overlaps no
        // member, so its pairs are not tested one by one. NaN fields never compare outside and
        // reach the exact test.
        float left = group[0][0], right = group[0][0], top = group[0][1], bottom = group[0][1];
        float widest = group[0][2];
        for (int16_t g = 1; g < groupCount; ++g) {
            left = std::min(left, group[g][0]), right = std::max(right, group[g][0]);
            top = std::min(top, group[g][1]), bottom = std::max(bottom, group[g][1]);
            widest = std::max(widest, group[g][2]);
        }
        // Members move only at the end of a pass: the runs of a squad-sized group are copied once
        // a pass; a larger group's later runs are copied where they are needed.
        MemberRun resident[kResidentRuns];
        MemberRun spare;
        for (int32_t c = 0; c < kResidentRuns && c * kPushLanes < groupCount; ++c)
            FillRun(group, c * kPushLanes, std::min<int32_t>(kPushLanes, groupCount - c * kPushLanes), resident[c]);
        const auto runAt = [&](int32_t base, int32_t n) -> const MemberRun& {
            if (base / kPushLanes < kResidentRuns)
                return resident[base / kPushLanes];
            // The spare run is refilled by each such call, so a returned reference is good only
            // until the next one.
            FillRun(group, base, n, spare);
            return spare;
        };
        float overlap = 0.0f;
        int32_t h = 0;
        // The last free hit: the list fills at the obstacle's first overlapping member, and the
        // members after it are neither weighed nor counted.
        const auto lastHit = [&](int16_t t) {
            for (int16_t base = 0; base < groupCount; base += kPushLanes) {
                const int32_t n = std::min<int32_t>(kPushLanes, groupCount - base);
                float lane[kPushLanes];
                OverlapLanes(obstacles[t], runAt(base, n), n, lane);
                for (int32_t k = 0; k < n; ++k) {
                    overlap += lane[k];
                    if (lane[k] > 0.0f) {
                        hits[h++] = {t, lane[k]};
                        return;
                    }
                }
            }
        };
        for (int16_t t = 0; t < obstacleCount && h < kMaxPushHits; ++t) {
            const float reach = obstacles[t][2] + widest;
            if (obstacles[t][0] - reach > right || obstacles[t][0] + reach < left || obstacles[t][1] - reach > bottom ||
                obstacles[t][1] + reach < top)
                continue;
            // With one slot left the obstacle is handled by lastHit. If it overlaps nothing, h
            // stays as it is and the next obstacle gets the slot; if it does, h reaches the limit
            // and the loop ends.
            if (h == kMaxPushHits - 1) {
                lastHit(t);
                continue;
            }
            LaneSums sum;
            bool hit = false;
            for (int16_t base = 0; base < groupCount; base += kPushLanes) {
                const int32_t n = std::min<int32_t>(kPushLanes, groupCount - base);
                float lane[kPushLanes];
                OverlapLanes(obstacles[t], runAt(base, n), n, lane);
                for (int32_t k = 0; k < n; ++k)
                    hit |= lane[k] > 0.0f;
                sum.add(lane, n);
            }
            if (!hit)
                continue;
            // Overlaps are never below 0: the obstacle's weight is all it adds to the total.
            const float weight = sum.total();
            overlap += weight;
            hits[h++] = {t, weight};
        }
        // Measured before this pass moves anything. When the solver ends on a reversal or at the
        // pass limit, the value therefore belongs to the position before the final step.
        fPushOverlap = overlap;

        float px = 0.0f, py = 0.0f;
        for (int32_t i = 0; i < h; ++i) {
            const float* t = obstacles[hits[i].obstacle];
            LaneSums sx, sy;
            for (int16_t base = 0; base < groupCount; base += kPushLanes) {
                const int32_t n = std::min<int32_t>(kPushLanes, groupCount - base);
                float ux[kPushLanes], uy[kPushLanes];
                AwayLanes(t, runAt(base, n), n, static_cast<float>(h), ux, uy);
                sx.add(ux, n);
                sy.add(uy, n);
            }
            const float ax = sx.total(), ay = sy.total();
            // Deeper overlaps pull harder on the direction, while the constant 1.5 gives an
            // obstacle that is barely touched a noticeable say as well.
            const float f = (hits[i].weight + 1.5f) / static_cast<float>(h);
            px += ax * f, py += ay * f;
        }
        const float length = std::sqrt(px * px + py * py);
        // The length is 0 when nothing overlaps, when opposing pushes cancel out or when members
        // sit exactly on an obstacle's centre. The step then stays 0 and the test below ends the
        // solver, in the latter cases with overlap remaining.
        if (length > 0.0f)
            px /= length, py /= length;
        // Depth affects only the direction: the step is 40 units long however small the overlap,
        // so the group can end up further away than strictly needed. All circles get the same
        // step, which preserves the formation's shape.
        const float sx = kPushStep * px, sy = kPushStep * py;
        for (int16_t g = 0; g < groupCount; ++g)
            group[g][0] += sx, group[g][1] += sy;
        if (std::sqrt(sx * sx + sy * sy) < 0.001f)
            return;
        const int32_t angle = static_cast<int32_t>(GetAngleOfVector(sx, sy));
        if (pass == 1) {
            firstAngle = angle;
            continue;
        }
        // Compared with the first pass, not the previous one. First 350 and now 20 differ by 330,
        // which folds to a turn of 30 and goes on; first 10 and now 190 give 180 and stop. The
        // step that revealed the reversal has already been made and is kept.
        int32_t turn = std::abs(firstAngle - angle);
        if (360 - turn < turn)
            turn = 360 - turn;
        if (turn > 135)
            return;
    }
}

void GetSquadPushOffset(_OBJECT* obj, int16_t direction, int16_t x, int16_t y)
{
    float group[kMaxSquadCircles][3];
    float obstacles[kMaxObstacleCircles][3];
    // Cleared before the null test, so that a null object reports no offset instead of the
    // previous caller's result.
    sPushOffsetX = sPushOffsetY = 0;
    fPushOverlap = 0.0f;
    if (!obj)
        return;
    const int16_t groupCount =
        CPushCircleFuncs::getSquadCircles(obj, group, direction, kMaxSquadCircles, x, y, 1.0f);
    const int32_t box[4] = {x - kPushSearchHalf, y - kPushSearchHalf, x + kPushSearchHalf, y + kPushSearchHalf};
    // The object's own goid is excluded so that it is not pushed away from the place it already
    // holds. Mobile groups do count as obstacles here.
    const int16_t obstacleCount =
        CPushCircleFuncs::getStaticCircles(box, obstacles, kMaxObstacleCircles, obj->goid, obj->sParty, 0);
    // Remembered before the solver changes the list in place. With no circles group[0] was never
    // written, hence the guard.
    const float oldX = groupCount > 0 ? group[0][0] : 0.0f, oldY = groupCount > 0 ? group[0][1] : 0.0f;
    PushCirclesApart(group, groupCount, obstacles, obstacleCount);
    if (groupCount == 0)
        return;
    // One circle speaks for all, as they moved by the same amount. Fractions are cut toward zero:
    // a shift of 28.9 becomes 28 and -28.9 becomes -28.
    sPushOffsetX = static_cast<int16_t>(ClampTrunc(group[0][0] - oldX, INT16_MIN, INT16_MAX));
    sPushOffsetY = static_cast<int16_t>(ClampTrunc(group[0][1] - oldY, INT16_MIN, INT16_MAX));
}

} // namespace km
