// Formation slots and offsets, the group front's centre, and the geometry of dragged formation lines.
#include "objects/commands/Formation.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/geometry.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/CrashHandler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace km {

namespace {

int16_t WingWidth(const CFormation* f)
{
    return static_cast<int16_t>(f->sWidth / 2 + 1);
}

// Column offset of a wing: half the main block's width and one more, left or right.
int32_t WingColumn(const CFormation* f, bool right)
{
    const double half = f->sWidth / 2.0 + 1.0;
    return static_cast<int32_t>(right ? half : -half);
}

// The fraction is cut off, but a part never gets less than one unit. The share is taken of sUnits
// with the leader included, so 0.1 of 13 gives 1.
int16_t Share(const CFormation* f, double share)
{
    return static_cast<int16_t>(std::max(1, static_cast<int32_t>(share * f->sUnits)));
}

// Slot of unit n in a single block of the given units and row width.
void BlockSlot(int32_t width, int32_t units, int32_t n, int32_t* slotX, int32_t* slotY)
{
    // Clamping to the units centres a block that cannot fill one row, and the floor of 1 keeps the
    // divisions below valid when the width or the unit count is 0.
    int32_t w = std::max(1, std::min(width, units));
    const int32_t row = n / w;
    const int32_t col = n % w;
    int32_t lastRow = units / w;
    int32_t rest = units % w;
    if (rest == 0) {
        rest = w;
        --lastRow;
    }
    // A short last row is centred by its own count. With 10 units in rows of 4, unit 8 has row 2
    // and column 0, w becomes 2 and the slot is (-1, 4); unit 9 gets (1, 4). Full rows use -3, -1,
    // 1 and 3.
    if (row == lastRow)
        w = rest;
    *slotX = (col - (w - 1) / 2) * 2 - (w % 2 == 0 ? 1 : 0);
    *slotY = row * 2;
}

// A member's map point with the object's height offset on y.
void MemberPoint(const _OBJECT* member, float heightOffset, float* x, float* y)
{
    *x = member->sOffsetX + member->fX;
    *y = member->sOffsetY + member->fY + heightOffset;
}

} // namespace

// The order written here also deals out the unit numbers: getPartOfUnit and getUnitsBefore add up
// the parts in this order, so changing it moves members to other places. A led kind 2 fills all
// kMaxParts entries, the room a caller must provide.
int16_t CFormation::getParts(int16_t* codes) const
{
    int16_t n = 0;
    if (hasEnoughUnits()) {
        switch (sKind) {
        case 1:
            codes[n++] = FORMPART_WING_LEFT;
            codes[n++] = FORMPART_WING_RIGHT;
            break;
        case 2:
            codes[n++] = FORMPART_WING_LEFT_SMALL;
            codes[n++] = FORMPART_WING_RIGHT_SMALL;
            break;
        case 3: codes[n++] = FORMPART_FRONT; break;
        default: break;
        }
    }
    codes[n++] = FORMPART_MAIN;
    if (hasEnoughUnits() && sKind == 2) {
        codes[n++] = FORMPART_REAR_LEFT;
        codes[n++] = FORMPART_REAR_RIGHT;
    }
    if (bLed && sUnits >= 2)
        codes[n++] = FORMPART_LEADER;
    return n;
}

bool CFormation::hasEnoughUnits() const
{
    // The leader does not count toward the minimum, so a led kind 2 or 3 needs 13 units in all.
    const int32_t units = sUnits - (bLed ? 1 : 0);
    switch (sKind) {
    case 1: return units >= 5;
    case 2:
    case 3: return units >= 12;
    // Kind 0 and kinds without parts of their own stand as one block.
    default: return false;
    }
}

int16_t CFormation::partCode(int16_t i) const
{
    int16_t codes[kMaxParts];
    const int16_t n = getParts(codes);
    return codes[std::clamp<int16_t>(i, 0, static_cast<int16_t>(n - 1))];
}

int16_t CFormation::sf_getWidth(const CFormation* f, int16_t i)
{
    return f->partWidth(f->partCode(i));
}

int16_t CFormation::sf_getUnits(const CFormation* f, int16_t i)
{
    return f->partUnits(f->partCode(i));
}

int16_t CFormation::partWidth(int16_t code) const
{
    switch (code) {
    case FORMPART_MAIN:
    case FORMPART_FRONT: return sWidth;
    case FORMPART_WING_LEFT:
    case FORMPART_WING_RIGHT:
    case FORMPART_WING_LEFT_SMALL:
    case FORMPART_WING_RIGHT_SMALL:
    case FORMPART_REAR_LEFT:
    case FORMPART_REAR_RIGHT: return WingWidth(this);
    case FORMPART_LEADER: return 1;
    default: ReportAssertion("CFormation::sf_getWidth", "Formation", 937); return 0;
    }
}

int16_t CFormation::partUnits(int16_t code) const
{
    switch (code) {
    // The main block takes what the other parts leave, so the parts add up to sUnits. For a led
    // kind 2 with 13 units, the four small parts and the leader take 1 each, which leaves 8. The
    // recursion stops after one level because the other codes do not come back here.
    case FORMPART_MAIN: {
        int16_t codes[kMaxParts];
        const int16_t n = getParts(codes);
        int32_t units = sUnits;
        for (int16_t j = 0; j < n; ++j)
            if (codes[j] != FORMPART_MAIN)
                units -= partUnits(codes[j]);
        return static_cast<int16_t>(units);
    }
    case FORMPART_FRONT: return Share(this, 0.75);
    case FORMPART_WING_LEFT:
    case FORMPART_WING_RIGHT: return Share(this, 0.2);
    case FORMPART_WING_LEFT_SMALL:
    case FORMPART_WING_RIGHT_SMALL:
    case FORMPART_REAR_LEFT:
    case FORMPART_REAR_RIGHT: return Share(this, 0.1);
    case FORMPART_LEADER: return 1;
    default: ReportAssertion("CFormation::sf_getUnits", "Formation", 992); return 0;
    }
}

int16_t CFormation::getUnitsBefore(int16_t i) const
{
    int32_t units = 0;
    for (int16_t j = 0; j < i; ++j)
        units += sf_getUnits(this, j);
    return static_cast<int16_t>(units);
}

int16_t CFormation::getPartOfUnit(int16_t n) const
{
    int16_t codes[kMaxParts];
    const int16_t parts = getParts(codes);
    int32_t sum = 0;
    for (int16_t i = 0; i < parts; ++i) {
        // The first part whose running total exceeds n holds the unit. For kind 1 with 10 units
        // and no leader the totals are 2, 4 and 10: units 0-1 and 2-3 form the wings, 4-9 the main
        // block.
        sum += sf_getUnits(this, i);
        if (sum > n)
            return i;
    }
    return static_cast<int16_t>(parts - 1);
}

void CFormation::setWidth(int16_t width)
{
    sWidth = std::max<int16_t>(width, 1);
}

void CFormation::copyFrom(const CFormation& other)
{
    *this = other;
}

// Finds the part that holds unit n, places the unit within that part's own block, then shifts the
// block to its place. The results depend on the layout fields, so the caller must set those first.
void CFormation::sf_getSlot(CFormation* f, int16_t n)
{
    int16_t codes[kMaxParts];
    int32_t x = 0;
    int32_t y = 0;
    if (f->getParts(codes) == 1) {
        BlockSlot(f->sWidth, f->sUnits, n, &x, &y);
        f->sSlotX = static_cast<int16_t>(x);
        f->sSlotY = static_cast<int16_t>(y);
        f->sPartCode = FORMPART_MAIN;
        return;
    }
    const int16_t i = f->getPartOfUnit(n);
    const int16_t code = f->partCode(i);
    const int32_t units = sf_getUnits(f, i);
    int32_t width = f->sWidth;
    int32_t cx = 0;
    int32_t ry = 0;
    switch (code) {
    case FORMPART_WING_LEFT:
    case FORMPART_WING_LEFT_SMALL:
    case FORMPART_REAR_LEFT:
    case FORMPART_WING_RIGHT:
    case FORMPART_WING_RIGHT_SMALL:
    case FORMPART_REAR_RIGHT:
        cx = WingColumn(f, code == FORMPART_WING_RIGHT || code == FORMPART_WING_RIGHT_SMALL || code == FORMPART_REAR_RIGHT);
        // ry counts rows, and higher rows stand farther back, so these parts start 10 rows behind
        // or ahead of the main block's first row. Doubled at the end, that is 20 in sSlotY.
        ry = code == FORMPART_REAR_LEFT || code == FORMPART_REAR_RIGHT ? 10 : -10;
        width = std::max<int32_t>(sf_getWidth(f, i), 1);
        break;
    case FORMPART_LEADER: {
        // The leader stands sLeaderRows behind the main block's last row, in its middle.
        const int32_t before = i > 0 ? sf_getUnits(f, static_cast<int16_t>(i - 1)) : 0;
        const int32_t rowWidth = std::max<int32_t>(f->sWidth, 1);
        // With 10 units before and rows of 4, the last row is 2, so sLeaderRows 3 gives row 5.
        // With 8 units the last row is full and 8 / 4 points one past it, hence the 1 taken off: 2
        // + 3 - 1 = 4.
        ry = before / rowWidth + f->sLeaderRows - (before % rowWidth == 0 ? 1 : 0);
        width = 1;
        break;
    }
    default: break;
    }
    BlockSlot(width, units, n - f->getUnitsBefore(i), &x, &y);
    f->sSlotX = static_cast<int16_t>(x + 2 * cx);
    f->sSlotY = static_cast<int16_t>(y + 2 * ry);
    f->sPartCode = code;
}

void CFormation::sf_getSlotOffset(int16_t direction, CFormation* f, int16_t c, int16_t r, int16_t spacing)
{
    // The remainder keeps the sign, so -90 needs the 360 added to become 270.
    int32_t d = direction % 360;
    if (d < 0)
        d += 360;
    const float s = spacing * SinDeg(static_cast<float>(d));
    const float co = spacing * CosDeg(static_cast<float>(d));
    // The first halving undoes the half-step slots, the second squeezes y to half the scale of x.
    // With s 32 and co 0, slot (2, 0) gives (32, 0) and slot (0, 2) gives (0, 16).
    f->lOffsetX = static_cast<int32_t>((c * s - r * co) / 2.0f);
    f->lOffsetY = static_cast<int32_t>((r * s + c * co) / 2.0f / 2.0f);
}

void CFormation::sf_getRowMiddleSlot(CFormation* f, int16_t i)
{
    const int32_t m = std::min(sf_getWidth(f, i), sf_getUnits(f, i));
    sf_getSlot(f, static_cast<int16_t>(f->getUnitsBefore(i) + m / 2));
    // An even row has no middle unit. With 4 units, unit 2 stands at 1, and one half step to the
    // left gives 0; with 3 units, unit 1 already stands at 0.
    if (m % 2 == 0)
        --f->sSlotX;
}

void CFormation::sf_getGroupCenter(const _OBJECT* obj, int32_t* x, int32_t* y)
{
    const float h = do_obj_getHeightOffset(obj);
    float px = 0.0f;
    float py = 0.0f;
    // The object's own point is stored first and remains the answer whenever a later step gives
    // up, as with no list, a single member or no member at the wanted index.
    MemberPoint(obj, h, &px, &py);
    *x = static_cast<int32_t>(px);
    *y = static_cast<int32_t>(py);
    const CCmdGroupMembership& m = obj->cmdGroupMembership;
    CObjectList* members = m.pCmdGroupList;
    if (!members || members->lObjectCnt <= 1)
        return;
    const CCmdGroup* group = m.pCmdGroup;
    CFormation f;
    f.sKind = group ? group->sAttr120 : 0;
    f.sLeaderRows = static_cast<int16_t>(GetObjectTypeInt(obj, COL_LEADER_ROWS));
    f.bLed = group && (group->lAttrs & CMDGROUP_LEADER) ? 1 : 0;
    f.sUnits = static_cast<int16_t>(members->lObjectCnt);
    int16_t codes[kMaxParts];
    const int16_t parts = f.getParts(codes);
    for (int16_t i = 0; i < parts; ++i) {
        if (codes[i] != FORMPART_MAIN)
            continue;
        const int32_t width = group ? group->lFormation : 0;
        const int32_t count = std::min<int32_t>(width, sf_getUnits(&f, i));
        // The list position serves as the unit number. With 4 in the row and no part before, the
        // index is 0 + 2 - 1 = 1 and members 1 and 2 are averaged; with 5 it is 2, the one middle
        // member. Without a group the index is -1.
        const int32_t index = f.getUnitsBefore(i) + count / 2 - (count % 2 == 0 ? 1 : 0);
        const auto* a = static_cast<const _OBJECT*>(index >= 0 ? members->getAt(index) : nullptr);
        if (!a)
            return;
        float ax = 0.0f;
        float ay = 0.0f;
        MemberPoint(a, h, &ax, &ay);
        if (count % 2 != 0) {
            *x = static_cast<int32_t>(ax);
            *y = static_cast<int32_t>(ay);
            return;
        }
        const auto* b = static_cast<const _OBJECT*>(members->getAt(index + 1));
        if (!b)
            return;
        *x = static_cast<int32_t>((a->sOffsetX + a->fX + b->sOffsetX + b->fX) / 2.0f);
        *y = static_cast<int32_t>((a->sOffsetY + a->fY + b->sOffsetY + b->fY) / 2.0f + h);
        return;
    }
}

int16_t CFormation::sf_getRowLength(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t n, int16_t spacing)
{
    const auto dx = static_cast<float>(static_cast<int64_t>(x1) - x2);
    const auto dy = static_cast<float>(static_cast<int64_t>(y1) - y2);
    const auto length = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy));
    const int64_t s = spacing == 0 ? 32 : spacing;
    // A length of 450 with spacing 32 gives 320 * 2 / 32 + 1 = 21, then cut to n. A length of 100
    // gives -60 / 32 + 1 = 0, so a short line can yield 0 or less, which setWidth would raise to
    // 1.
    const int64_t perRow = static_cast<int64_t>(static_cast<double>(length) - 130.0) * 2 / s + 1;
    return static_cast<int16_t>(std::clamp<int64_t>(perRow, INT16_MIN, n));
}

int32_t GetDirectionTo(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    return static_cast<int32_t>(GetAngleOfVector(static_cast<float>(static_cast<int64_t>(ax) - bx),
                                                 static_cast<float>(static_cast<int64_t>(ay) - by)));
}

} // namespace km
