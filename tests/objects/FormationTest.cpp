// Formations: member slots of single blocks, winged formations and leaders, slot offsets by
// direction and spacing, dragged line lengths, unknown part codes and a group front's centre.
#include "objects/commands/Formation.h"

#include "objects/store/ObjectType.h"
#include "support/BoxAnswers.h"
#include "support/ObjectWorld.h"
#include "support/TempDir.h"

#include <utility>
#include <vector>

using namespace km;

namespace {

// Checks how a formation is cut into parts and where its units stand. The slot table sets a
// formation's fields, asks for its parts and then for single slots; the static functions write
// their answers into the formation itself, so a result must be read before the next call. Further
// tests cover the shares of the parts, unknown part codes, the step from slots to map offsets, and
// dragged lines. The last test builds real command groups in an object world and asks for the
// middle of their front row.
struct SlotCase
{
    const char* name;
    int16_t kind;
    int16_t units;
    int16_t width;
    uint8_t led;
    int16_t leaderRows;
    std::vector<int16_t> parts;
    // (unit index, slot x, slot y, part code)
    std::vector<std::vector<int16_t>> slots;
};

TEST(Formations, SlotsOfEveryLayout)
{
    // Slot x counts half columns and slot y half rows, so neighbours are 2 apart and a short row
    // can be centred: three units stand at -2, 0, 2 and two at -1, 1. With 20 units of kind 2,
    // four wings take 2 units each and the main block units 4 to 15; the wings are shifted by 8 in
    // x and 20 in y. Unit 25 is number 7 of the last wing, whose rows hold 2, so it stands in row
    // 3, column 1, at y 2 * 3 + 20 = 26.
    const std::vector<SlotCase> cases = {
        {"seven units width 3",
         0, 7, 3, 0, 0, {48},
         {{0, -2, 0, 48}, {1, 0, 0, 48}, {2, 2, 0, 48}, {3, -2, 2, 48}, {4, 0, 2, 48}, {5, 2, 2, 48}, {6, 0, 4, 48}}},
        {"width 4 with a short last row",
         0, 6, 4, 0, 0, {48},
         {{0, -3, 0, 48}, {1, -1, 0, 48}, {2, 1, 0, 48}, {3, 3, 0, 48}, {4, -1, 2, 48}, {5, 1, 2, 48}}},
        {"kind 1 with 4 units is one block", 1, 4, 2, 0, 0, {48}, {{3, 1, 2, 48}}},
        {"kind 1 with 5 units and a leader stands as kind 0 with the leader",
         1, 5, 2, 1, 3, {48, 256},
         {{0, -1, 0, 48}, {3, 1, 2, 48}, {4, 0, 2 * (4 / 2 + 3 - 1), 256}}},
        {"kind 1 with 5 units has two front wings",
         1, 5, 2, 0, 0, {16, 17, 48},
         {{0, 2 * -2, -20, 16}, {1, 2 * 2, -20, 17}, {2, -1, 0, 48}, {4, 0, 2, 48}}},
        {"kind 2 with 20 units width 6",
         2, 20, 6, 0, 0, {32, 33, 48, 64, 65},
         {{0, -1 - 8, -20, 32}, {1, 1 - 8, -20, 32}, {2, -1 + 8, -20, 33}, {3, 1 + 8, -20, 33},
          {4, -5, 0, 48}, {15, 5, 2, 48}, {16, -1 - 8, 20, 64}, {19, 1 + 8, 20, 65}}},
        {"kind 2 below 12 units is one block", 2, 11, 6, 0, 0, {48}, {{10, 4, 2, 48}}},
        {"kind 3 puts three quarters in the front block",
         3, 12, 4, 0, 0, {1, 48},
         {{0, -3, 0, 1}, {8, 0, 4, 1}, {9, -2, 0, 48}, {11, 2, 0, 48}}},
        {"leader rows 2 behind 7 units of width 3", 0, 8, 3, 1, 2, {48, 256}, {{6, 0, 4, 48}, {7, 0, 8, 256}}},
        {"leader behind a full last row", 0, 7, 3, 1, 2, {48, 256}, {{6, 0, 2 * (6 / 3 + 2 - 1), 256}}},
        {"width above the units centres one row", 0, 3, 10, 0, 0, {48}, {{0, -2, 0, 48}, {2, 2, 0, 48}}},
        {"width 0 stands one per row", 0, 2, 0, 0, 0, {48}, {{1, 0, 2, 48}}},
        {"a kind above 3 stands as kind 0", 7, 20, 5, 0, 0, {48}, {{19, 4, 6, 48}}},
        {"a unit beyond the formation belongs to the last part", 2, 20, 6, 0, 0, {32, 33, 48, 64, 65},
         {{25, 1 + 8, 2 * (3 + 10), 65}}},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh formation per case, so that no slot result or leader setting carries over.
        CFormation f;
        f.sKind = c.kind;
        f.sUnits = c.units;
        f.sWidth = c.width;
        f.bLed = c.led;
        f.sLeaderRows = c.leaderRows;
        // getParts takes no length, so the array has to have room for the largest number of parts.
        int16_t codes[CFormation::kMaxParts] = {};
        const int16_t n = f.getParts(codes);
        EXPECT_EQ(std::vector<int16_t>(codes, codes + n), c.parts);
        int32_t total = 0;
        for (int16_t i = 0; i < n; ++i)
            total += CFormation::sf_getUnits(&f, i);
        // The shares are rounded, yet they must add up to the unit count, or units would have no
        // slot.
        EXPECT_EQ(total, c.units);
        for (const auto& s : c.slots) {
            CFormation::sf_getSlot(&f, s[0]);
            EXPECT_EQ((std::vector<int16_t>{s[0], f.sSlotX, f.sSlotY, f.sPartCode}), s);
        }
    }
}

TEST(Formations, PartSharesWidthsAndUnitCounting)
{
    CFormation f;
    EXPECT_EQ(f.sPartCode, 48);
    f.sKind = 2;
    f.sUnits = 30;
    f.setWidth(7);
    // Wings: 7 / 2 + 1 wide, a tenth of the units each; the main block holds the rest.
    EXPECT_EQ(CFormation::sf_getWidth(&f, 0), 4);
    // 30 / 10 gives 3 units to each of the four wings and leaves 30 - 4 * 3 = 18 for the main
    // block.
    EXPECT_EQ(CFormation::sf_getUnits(&f, 0), 3);
    EXPECT_EQ(CFormation::sf_getUnits(&f, 2), 18);
    // Parts 0 to 2 hold 3 + 3 + 18 = 24 units. Units 0 to 2 are part 0 and 3 to 5 part 1, so the
    // main block starts at unit 6.
    EXPECT_EQ(f.getUnitsBefore(3), 24);
    EXPECT_EQ(f.getPartOfUnit(5), 1);
    EXPECT_EQ(f.getPartOfUnit(6), 2);
    EXPECT_EQ(f.getPartOfUnit(29), 4);
    EXPECT_EQ(f.getPartOfUnit(30), 4);
    // An index beyond the part list takes the last part.
    EXPECT_EQ(CFormation::sf_getUnits(&f, 9), 3);
    f.setWidth(-4);
    // setWidth lifts a width below 1 to 1; the zero width in the slot table gets in only by
    // writing the field directly.
    EXPECT_EQ(f.sWidth, 1);

    CFormation copy;
    copy.copyFrom(f);
    EXPECT_EQ(copy.sKind, 2);
    EXPECT_EQ(copy.sUnits, 30);
    EXPECT_EQ(copy.sWidth, 1);

    // The middle of the main block's first row of 6, halfway between its two middle units.
    f.setWidth(6);
    CFormation::sf_getRowMiddleSlot(&f, 2);
    EXPECT_EQ(f.sSlotX, 0);
    EXPECT_EQ(f.sSlotY, 0);
    EXPECT_EQ(f.sPartCode, 48);
}

TEST(Formations, UnknownPartCodesAreReportedAndCountZero)
{
    testsupport::TempWorkDir dir; // the report goes to the crash log
    testsupport::BoxAnswers yes(platform::BoxAnswer::Yes);
    CFormation f;
    f.sWidth = 4;
    f.sUnits = 9;
    EXPECT_EQ(f.partWidth(2), 0);
    EXPECT_EQ(f.partUnits(2), 0);
    // Must hold before the texts are indexed. Both calls answer 0, but each also raises one
    // message box naming the static function behind it.
    ASSERT_EQ(yes.requests.size(), 2u);
    EXPECT_NE(yes.requests[0].text.find("CFormation::sf_getWidth ('Formation':937)"), std::string::npos);
    EXPECT_NE(yes.requests[1].text.find("CFormation::sf_getUnits ('Formation':992)"), std::string::npos);
}

TEST(Formations, SlotOffsetsRowLengthsAndDirections)
{
    CFormation f;
    const struct
    {
        int16_t direction, c, r, spacing;
        int32_t x, y;
    } offsets[] = {
        {90, 1, 0, 48, 24, 0},  {90, 3, 0, 48, 72, 0},     {90, 0, 1, 48, 0, 12},
        {90, 0, -2, 48, 0, -24}, {0, 1, 0, 48, 0, 12},     {0, 0, 1, 48, -24, 0},
        {180, 2, 0, 32, 0, -16}, {270, 2, 1, 48, -48, -12}, {-90, 2, 1, 48, -48, -12},
        {-450, 2, 1, 48, -48, -12}, {450, 1, 0, 48, 24, 0}, {45, 2, 0, 40, 28, 14},
    };
    for (const auto& o : offsets) {
        SCOPED_TRACE(o.direction);
        CFormation::sf_getSlotOffset(o.direction, &f, o.c, o.r, o.spacing);
        EXPECT_EQ(std::make_pair(f.lOffsetX, f.lOffsetY), std::make_pair(o.x, o.y));
    }

    EXPECT_EQ(CFormation::sf_getRowLength(0, 0, 200, 0, 20, 32), 5);
    // Sides of 120 and 160 make a line of 200 again, so y counts in full here; the next call shows
    // the unit count as the upper limit.
    EXPECT_EQ(CFormation::sf_getRowLength(0, 0, 120, 160, 20, 32), 5);
    EXPECT_EQ(CFormation::sf_getRowLength(0, 0, 200, 0, 3, 32), 3);
    EXPECT_EQ(CFormation::sf_getRowLength(0, 0, 200, 0, 20, 0), 5); // no spacing: 32
    EXPECT_LE(CFormation::sf_getRowLength(0, 0, 130, 0, 20, 32), 1);
    // The x distance does not fit in 32 bits, and the result must still not exceed the 20 units.
    EXPECT_LE(CFormation::sf_getRowLength(INT32_MIN, 0, INT32_MAX, 0, 20, -1), 20);

    EXPECT_EQ(GetDirectionTo(0, 10, 0, 0), 0);
    EXPECT_EQ(GetDirectionTo(10, 0, 0, 0), 90);
    EXPECT_EQ(GetDirectionTo(0, 0, 0, 10), 180);
    EXPECT_EQ(GetDirectionTo(5, 5, 15, 5), 270);
    // A point has no direction to itself; -1 lies outside the range of real angles.
    EXPECT_EQ(GetDirectionTo(3, 3, 3, 3), -1);
}

class FormationCenters : public objtest::ObjectWorld
{
protected:
    // Places member i at (100 + 10 * i, 200 + i) with zero offsets, so an expected centre tells
    // which members it came from. The command group is left for the test to make.
    std::vector<_OBJECT*> Group(int n)
    {
        std::vector<_OBJECT*> out;
        CObjectList* list = CObjectList::create(kMainObjects, CObjectList::FreeWhenEmpty);
        for (int i = 0; i < n; ++i) {
            _OBJECT* o = NewMain(2, objtest::ROW_UNIT, 100.0f + 10.0f * static_cast<float>(i), 200.0f + i);
            o->sOffsetX = o->sOffsetY = 0;
            list->insert(o);
            o->cmdGroupMembership.pCmdGroupList = list;
            out.push_back(o);
        }
        return out;
    }
};

TEST_F(FormationCenters, TheFrontsMiddleMemberOrPair)
{
    int32_t x = 0;
    int32_t y = 0;
    std::vector<_OBJECT*> lone = Group(1);
    lone[0]->sOffsetX = 3;
    CFormation::sf_getGroupCenter(lone[0], &x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(103, 200));

    // Five members, three per row: the middle of the first row is member 1.
    std::vector<_OBJECT*> five = Group(5);
    CCmdGroup* g = GetOrCreateCmdGroup(five[0], &five[0]->cmdGroupMembership);
    ASSERT_NE(g, nullptr);
    // Members share the group by pointer; without this, asking through member 4 would not find the
    // width set below.
    for (_OBJECT* m : five)
        m->cmdGroupMembership.pCmdGroup = g;
    g->lFormation = 3;
    CFormation::sf_getGroupCenter(five[4], &x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(110, 201));
    // Four per row: between members 1 and 2.
    g->lFormation = 4;
    CFormation::sf_getGroupCenter(five[4], &x, &y);
    // Members 1 and 2 stand at (110, 201) and (120, 202); the mean y of 201.5 is cut to 201.
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(115, 201));
    // No width: no member stands at the front's middle, the object's own point answers.
    g->lFormation = 0;
    CFormation::sf_getGroupCenter(five[4], &x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(140, 204));
}

} // namespace
