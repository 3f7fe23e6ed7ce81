// The command-group record's accessors: direction, last position in the grid, attributes and their
// age, attack time, members and the main object, the preferred target, and a null record.
#include "objects/commands/CmdGroups.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "support/ObjectWorld.h"

#include <string>
#include <vector>

using namespace km;

namespace {

// Exercises the static accessors of CCmdGroup, which take the record as their first argument and
// so can be called with a null one. The fixture puts an attack-memory value into the settings row
// before the world is built, and Group makes objects that share one list and one record. Cases
// about plain values use a record on the stack, while main-object cases need live objects, because
// the record checks an object's uid before returning it. Time comes from g_lGameTick, which the
// cases move by hand.
class CmdGroupRecord : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        extraCells[ITEMDB_SETTINGS_ROW][COL_ATTACK_MEMORY] = km::ItemDbValue::Int(3000);
        ObjectWorld::SetUp();
    }

    // Members of one group list sharing one record.
    std::vector<_OBJECT*> Group(int n, CCmdGroup** record)
    {
        // n must be at least 1, because the record is made through out[0]. Each member gets its
        // list pointer first, so the record is created for an object that already belongs to the
        // group.
        std::vector<_OBJECT*> out;
        CObjectList* list = CObjectList::create(kMainObjects, CObjectList::FreeWhenEmpty);
        for (int i = 0; i < n; ++i) {
            _OBJECT* o = NewMain(2, objtest::ROW_UNIT);
            list->insert(o);
            o->cmdGroupMembership.pCmdGroupList = list;
            out.push_back(o);
        }
        *record = GetOrCreateCmdGroup(out[0], &out[0]->cmdGroupMembership);
        return out;
    }
};

// The negative cases fit a remainder by 360 plus one turn: -725 leaves -5 and is stored as 355,
// while -360 leaves 0 and is stored as 360, not 0. Values from zero up stay unreduced, so 450
// remains 450 and readers can't assume a range below 360.
TEST_F(CmdGroupRecord, DirectionsAreStoredOneTurnUpWhenNegative)
{
    CCmdGroup g;
    const struct
    {
        int32_t set, stored;
    } cases[] = {{-90, 270}, {450, 450}, {-360, 360}, {-1, 359}, {-725, 355}, {0, 0}};
    for (const auto& c : cases) {
        CCmdGroup::setDirection(&g, c.set);
        EXPECT_EQ(CCmdGroup::getDirection(&g), c.stored) << c.set;
    }
}

TEST_F(CmdGroupRecord, LastPositionMovesTheMainObjectsGridReference)
{
    CCmdGroup* g = nullptr;
    std::vector<_OBJECT*> m = Group(2, &g);
    ASSERT_NE(g, nullptr);
    std::vector<std::string> calls;
    SectorGridHooks& h = GetObjectHooks().sectors;
    // Both hooks read the position from the record at the moment they are called, so the logged
    // text shows whether the new position had already been written.
    h.releaseGroupRef = [&](_OBJECT* obj) {
        const CCmdGroup* g = obj->cmdGroupMembership.pCmdGroup;
        calls.push_back("release " + std::to_string(g->lLastX) + "," + std::to_string(g->lLastY));
    };
    h.addGroupRef = [&](_OBJECT* obj) {
        const CCmdGroup* g = obj->cmdGroupMembership.pCmdGroup;
        calls.push_back("add " + std::to_string(g->lLastX) + "," + std::to_string(g->lLastY));
    };
    CCmdGroup::setLastPos(g, 10, 20);
    calls.clear();
    // The release has to run while the record still holds 10,20 and the add after it holds
    // 300,400; otherwise the reference would be dropped at a place where it was never taken.
    CCmdGroup::setLastPos(g, 300, 400);
    EXPECT_EQ(calls, (std::vector<std::string>{"release 10,20", "add 300,400"}));
    EXPECT_EQ(CCmdGroup::getLastX(g), 300);
    EXPECT_EQ(CCmdGroup::getLastY(g), 400);

    // Without a live main object the position is stored and no grid is touched.
    calls.clear();
    CCmdGroup::setMainObject(g, nullptr);
    CCmdGroup::setLastPos(g, 5, 6);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(CCmdGroup::getLastX(g), 5);
}

TEST_F(CmdGroupRecord, AttributesAgeAndAttackTime)
{
    CCmdGroup g;
    g_lGameTick = 1000;
    CCmdGroup::setAttribs(&g, CMDGROUP_LEADER);
    EXPECT_EQ(g.lAttribTime, 0);
    // New bits are added to those already set, so CMDGROUP_LEADER survives. This call starts the
    // age at tick 1000, which the leader bit alone did not, and at tick 1600 the age is 600.
    CCmdGroup::setAttribs(&g, CMDGROUP_IDLE | 0x800000);
    g_lGameTick = 1600;
    EXPECT_EQ(CCmdGroup::getAttribs(&g), CMDGROUP_LEADER | CMDGROUP_IDLE | 0x800000u);
    EXPECT_EQ(CCmdGroup::getAttribAge(&g), 600);
    // The age drops to 0 although two other bits remain set, so it does not measure how long the
    // record has had attributes in general.
    CCmdGroup::clearAttribs(&g, CMDGROUP_IDLE);
    EXPECT_EQ(CCmdGroup::getAttribAge(&g), 0);
    EXPECT_EQ(CCmdGroup::getAttribs(&g), CMDGROUP_LEADER | 0x800000u);

    // The settings row remembers an attack for 3000 ms.
    CCmdGroup::setAttackTime(&g, -1, 7);
    EXPECT_EQ(CCmdGroup::getLastAttackTime(&g), 1600);
    EXPECT_EQ(CCmdGroup::getAttr152(&g), 7);
    CCmdGroup::setAttackTime(&g, 500, -1);
    EXPECT_EQ(CCmdGroup::getAttr152(&g), 7);
    // The limit is inclusive: 3500 - 500 is exactly 3000 and still counts as under attack, one
    // tick more does not.
    g_lGameTick = 3500;
    EXPECT_TRUE(CCmdGroup::isUnderAttack(&g));
    g_lGameTick = 3501;
    EXPECT_FALSE(CCmdGroup::isUnderAttack(&g));
    extraCells.clear();
    rewriteTypes();
    EXPECT_FALSE(CCmdGroup::isUnderAttack(&g)) << "no column: only an attack in this very tick";
    CCmdGroup::setAttackTime(&g, -1, -1);
    EXPECT_TRUE(CCmdGroup::isUnderAttack(&g));
}

TEST_F(CmdGroupRecord, RemovingTheMainObjectPassesItOn)
{
    CCmdGroup* g = nullptr;
    std::vector<_OBJECT*> two = Group(2, &g);
    CCmdGroup::setMainObject(g, two[0]);
    // The count is compared with its earlier value, so the case does not depend on how many
    // members the new record starts with.
    const int16_t count = g->sMemberCount;
    CCmdGroup::removeMember(g, two[0]);
    EXPECT_EQ(CCmdGroup::getMainObject(g), two[1]);
    EXPECT_EQ(g->sMemberCount, count - 1);

    // A lone main object keeps the role; the count reaches 0.
    CCmdGroup lone;
    _OBJECT* obj = NewMain(2, objtest::ROW_UNIT);
    // The first member added becomes the main object without a call to setMainObject. With nobody
    // to take over, removal lowers the count but leaves the reference, so hasMembers and
    // getMainObject can disagree.
    CCmdGroup::addMember(&lone, obj);
    EXPECT_TRUE(CCmdGroup::hasMembers(&lone));
    CCmdGroup::removeMember(&lone, obj);
    EXPECT_EQ(CCmdGroup::getMainObject(&lone), obj);
    EXPECT_EQ(lone.sMemberCount, 0);
    EXPECT_FALSE(CCmdGroup::hasMembers(&lone));
    // A record of the object freed and reused no longer answers.
    obj->uid += 1;
    // The slot still holds the same object, and only the changed uid makes the stored reference
    // read as null.
    EXPECT_EQ(CCmdGroup::getMainObject(&lone), nullptr);
}

TEST_F(CmdGroupRecord, PreferredTargetAndPlainValues)
{
    CCmdGroup g;
    _OBJECT* target = NewMain(3, objtest::ROW_BUILDING);
    // Setting a target also stores its type row. The row can be set on its own too, as
    // setPrefTargetRow does below without any target.
    CCmdGroup::setPreferredTargetObject(&g, target);
    EXPECT_EQ(CCmdGroup::getPreferredTargetObject(&g), target);
    EXPECT_EQ(CCmdGroup::getPrefTargetRow(&g), objtest::ROW_BUILDING);
    CCmdGroup::setPreferredTargetObject(&g, nullptr);
    EXPECT_EQ(CCmdGroup::getPreferredTargetObject(&g), nullptr);
    EXPECT_EQ(g.hPreferredTarget.sObjNr, -1);

    CCmdGroup::setAttr120(&g, 2);
    CCmdGroup::setAttr132(&g, 6);
    CCmdGroup::setAttr124(&g, 77);
    CCmdGroup::setPrefTargetRow(&g, 4);
    CCmdGroup::setPtA(&g, 1, 2, 3);
    CCmdGroup::setPtB(&g, 4, 5, 6);
    EXPECT_EQ(CCmdGroup::getAttr120(&g), 2);
    EXPECT_EQ(CCmdGroup::getAttr132(&g), 6);
    EXPECT_EQ(g.lFormation, 6);
    EXPECT_EQ(CCmdGroup::getAttr124(&g), 77);
    EXPECT_EQ(CCmdGroup::getPrefTargetRow(&g), 4);
    EXPECT_EQ(CCmdGroup::getPtA(&g), (std::array<int16_t, 3>{1, 2, 3}));
    EXPECT_EQ(CCmdGroup::getPtB(&g), (std::array<int16_t, 3>{4, 5, 6}));
}

TEST_F(CmdGroupRecord, ANullRecordReadsDefaultsAndIgnoresWrites)
{
    CCmdGroup* g = nullptr;
    // The object is valid, so the null record is the only reason for the calls below to do
    // nothing.
    _OBJECT* obj = NewMain(2, objtest::ROW_UNIT);
    CCmdGroup::setDirection(g, 5);
    CCmdGroup::setLastPos(g, 1, 2);
    CCmdGroup::setAttribs(g, 3);
    CCmdGroup::clearAttribs(g, 3);
    CCmdGroup::setAttackTime(g, 1, 2);
    CCmdGroup::addMember(g, obj);
    CCmdGroup::removeMember(g, obj);
    CCmdGroup::setMainObject(g, obj);
    CCmdGroup::setPreferredTargetObject(g, obj);
    CCmdGroup::setAttr120(g, 1);
    CCmdGroup::setAttr124(g, 1);
    CCmdGroup::setAttr132(g, 1);
    CCmdGroup::setAttr152(g, 1);
    CCmdGroup::setPrefTargetRow(g, 1);
    CCmdGroup::setLastAttackTime(g, 1);
    CCmdGroup::setPtA(g, 1, 2, 3);
    CCmdGroup::setPtB(g, 1, 2, 3);
    // Null does not read as zero everywhere: the direction falls back to 90 and getAttr124 to -1.
    EXPECT_EQ(CCmdGroup::getDirection(g), 90);
    EXPECT_EQ(CCmdGroup::getLastX(g), 0);
    EXPECT_EQ(CCmdGroup::getLastY(g), 0);
    EXPECT_EQ(CCmdGroup::getAttribs(g), 0u);
    EXPECT_EQ(CCmdGroup::getAttribAge(g), 0);
    EXPECT_FALSE(CCmdGroup::isUnderAttack(g));
    EXPECT_FALSE(CCmdGroup::hasMembers(g));
    EXPECT_EQ(CCmdGroup::getMainObject(g), nullptr);
    EXPECT_EQ(CCmdGroup::getPreferredTargetObject(g), nullptr);
    EXPECT_EQ(CCmdGroup::getAttr120(g), 0);
    EXPECT_EQ(CCmdGroup::getAttr124(g), -1);
    EXPECT_EQ(CCmdGroup::getAttr132(g), 0);
    EXPECT_EQ(CCmdGroup::getAttr152(g), 0);
    EXPECT_EQ(CCmdGroup::getPrefTargetRow(g), 0);
    EXPECT_EQ(CCmdGroup::getLastAttackTime(g), 0);
    EXPECT_EQ(CCmdGroup::getPtA(g), (std::array<int16_t, 3>{}));
    EXPECT_EQ(CCmdGroup::getPtB(g), (std::array<int16_t, 3>{}));
}

} // namespace
