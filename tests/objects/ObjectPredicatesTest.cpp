// Who may ride a transporter: the race's carrier row, and every member a ground unit.
#include "objects/ops/ObjectPredicates.h"

#include "objects/commands/CmdGroups.h"
#include "objects/ops/GroupQueries.h"
#include "support/ObjectWorld.h"

using namespace km;
using V = km::ItemDbValue;

namespace {

// Checks two rule sets that read type cells and, for groups, require every member to pass: who may
// be carried by a given transporter row, and which target class and layer a type has. SetUp writes
// the cells before the base world builds its types. Both tests ask about a single object or type
// first, then add a second member and ask the leader again, and finish or pass through a null
// object, which is refused.
class Predicates : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Column 355 holds the race. Unit, crate and building share race 2, whose carrier is row
        // 579; the leader type gets no cell and so has no race.
        extraCells[objtest::ROW_UNIT][355] = V::Int(2);
        extraCells[objtest::ROW_PLAIN3][355] = V::Int(2);
        extraCells[objtest::ROW_BUILDING][355] = V::Int(2);
        // Column 467 is the class and 468 the layer. Row 90 is left out on purpose, to test a type
        // without either.
        extraCells[91] = {{98, V::Int(3)}, {467, V::Int(0)}};
        extraCells[92] = {{98, V::Int(3)}, {467, V::Int(1)}, {468, V::Int(1)}};
        extraCells[93] = {{98, V::Int(3)}, {467, V::Int(2)}, {468, V::Int(0)}};
        extraCells[94] = {{98, V::Int(3)}, {467, V::Int(2)}, {468, V::Int(2)}};
        extraCells[95] = {{98, V::Int(3)}, {467, V::Int(2)}, {468, V::Int(3)}};
        ObjectWorld::SetUp();
    }
};

// Every refusal after the table changes one condition against the unit that row 579 does carry, so
// each shows a single reason.
TEST_F(Predicates, TransportersCarryGroundUnitsOfTheirRace)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    struct Case
    {
        const char* what;
        int16_t transporter;
        bool carried;
    } cases[] = {{"the race's carrier", 579, true},
                 {"another race's carrier", 4, false},
                 {"a third race's carrier", 715, false},
                 {"no carrier", objtest::ROW_BUILDING, false}};
    for (const Case& c : cases)
        EXPECT_EQ(do_obj_isTransportableByGroup(unit, c.transporter), c.carried) << c.what;

    // Both the present and the wanted height are raised, so the unit is a flyer and not one in the
    // middle of landing.
    unit->sObjHeight = unit->sObjHeightWanted = 64;
    EXPECT_FALSE(do_obj_isTransportableByGroup(unit, 579)) << "a flyer is not carried";
    // Back on the ground, so the group checks further down start from a unit that may ride.
    unit->sObjHeight = unit->sObjHeightWanted = 0;
    // The building has the right race, so it is refused for being a building.
    EXPECT_FALSE(do_obj_isTransportableByGroup(NewMain(1, objtest::ROW_BUILDING), 579)) << "buildings stay";
    EXPECT_FALSE(do_obj_isTransportableByGroup(NewMain(1, objtest::ROW_LEADER), 579)) << "a type of no race";
    EXPECT_FALSE(do_obj_isTransportableByGroup(nullptr, 579));

    // A group is carried only when every member may be.
    _OBJECT* mate = NewMain(1, objtest::ROW_PLAIN3);
    AppendCmdGroup(mate, unit, false, false, false);
    // Without two members the next check would only repeat the answer for the unit alone.
    ASSERT_EQ(GroupMembers(unit).size(), 2u);
    EXPECT_TRUE(do_obj_isTransportableByGroup(unit, 579));
    // The unit asked about still stands on the ground; its flying mate alone stops the group.
    mate->sObjHeight = mate->sObjHeightWanted = 80;
    EXPECT_FALSE(do_obj_isTransportableByGroup(unit, 579));
}

TEST_F(Predicates, TargetClassTestsReadTheTypesClassAndLayer)
{
    // Rows 90-95: no cells; class 0; class 1, layer 1; class 2, layer 0; class 2, layer 2; class 2, layer 3.
    struct Case
    {
        int16_t row;
        // Row 90 fails only the test for a class being set; in the others it answers like class 0
        // on layer 0. Layers 0 and 2 count as reached, layers 1 and 3 do not.
        bool set, class01, layer02, layer1, reached;
    } cases[] = {{90, false, true, true, false, true}, {91, true, true, true, false, true},
                 {92, true, true, false, true, false}, {93, true, false, true, false, true},
                 {94, true, false, true, false, true}, {95, true, false, false, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(do_type_isTargetClass(c.row, TARGETCLASS_SET), c.set) << c.row;
        EXPECT_EQ(do_type_isTargetClass(c.row, TARGETCLASS_0_OR_1), c.class01) << c.row;
        EXPECT_EQ(do_type_isTargetClass(c.row, TARGETLAYER_0_OR_2), c.layer02) << c.row;
        EXPECT_EQ(do_type_isTargetClass(c.row, TARGETLAYER_1), c.layer1) << c.row;
        EXPECT_EQ(do_type_isTargetClass(c.row, TARGETLAYER_REACHED), c.reached) << c.row;
    }

    // A group passes only when every member does.
    _OBJECT* lead = NewMain(1, 93);
    EXPECT_TRUE(do_group_isTargetClass(lead, TARGETLAYER_0_OR_2)) << "alone";
    _OBJECT* mate = NewMain(1, 92);
    AppendCmdGroup(mate, lead, false, false, false);
    EXPECT_FALSE(do_group_isTargetClass(lead, TARGETLAYER_0_OR_2));
    EXPECT_TRUE(do_group_isTargetClass(lead, TARGETCLASS_SET));
    // No object means no match, even for the weakest test.
    EXPECT_FALSE(do_group_isTargetClass(nullptr, TARGETCLASS_SET));
}

} // namespace
