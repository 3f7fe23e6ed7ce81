// Who may ride a transporter: the race's carrier row, and every member a ground unit.
#include "objects/ObjectPredicates.h"

#include "objects/CmdGroups.h"
#include "objects/GroupQueries.h"
#include "support/ObjectWorld.h"

using namespace km;
using V = km::ItemDbValue;

namespace {

class Predicates : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        extraCells[objtest::ROW_UNIT][355] = V::Int(2);
        extraCells[objtest::ROW_PLAIN3][355] = V::Int(2);
        extraCells[objtest::ROW_BUILDING][355] = V::Int(2);
        ObjectWorld::SetUp();
    }
};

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

    unit->sObjHeight = unit->sObjHeightWanted = 64;
    EXPECT_FALSE(do_obj_isTransportableByGroup(unit, 579)) << "a flyer is not carried";
    unit->sObjHeight = unit->sObjHeightWanted = 0;
    EXPECT_FALSE(do_obj_isTransportableByGroup(NewMain(1, objtest::ROW_BUILDING), 579)) << "buildings stay";
    EXPECT_FALSE(do_obj_isTransportableByGroup(NewMain(1, objtest::ROW_LEADER), 579)) << "a type of no race";
    EXPECT_FALSE(do_obj_isTransportableByGroup(nullptr, 579));

    // A group is carried only when every member may be.
    _OBJECT* mate = NewMain(1, objtest::ROW_PLAIN3);
    AppendCmdGroup(mate, unit, false, false, false);
    ASSERT_EQ(GroupMembers(unit).size(), 2u);
    EXPECT_TRUE(do_obj_isTransportableByGroup(unit, 579));
    mate->sObjHeight = mate->sObjHeightWanted = 80;
    EXPECT_FALSE(do_obj_isTransportableByGroup(unit, 579));
}

} // namespace
