// Area queries over the sector grids, the objects under a point and the first object of a set.
#include "objects/queries/ObjectQueries.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "objects/FakeSectorGrids.h"
#include "objects/store/ObjectScratch.h"
#include "support/ObjectWorld.h"

#include <limits>
#include <stdexcept>

using namespace km;

namespace {

class Queries : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        grids.install();
        list = CObjectList::create(kMainObjects);
        // Parties 1 and 2 are hostile to each other, 3 is neutral toward both.
        for (int a = 0; a < 9; ++a)
            for (int b = 0; b < 9; ++b)
                relations[a * 9 + b] = a == b ? 16 : 1;
        relations[1 * 9 + 2] = relations[2 * 9 + 1] = 0;
        SetPartyRelationTable(9, relations);
    }
    void TearDown() override
    {
        SetPartyRelationTable(0, nullptr);
        list->destroy();
        ObjectWorld::TearDown();
    }
    _OBJECT* Unit(int16_t party, float x, float y, int16_t row = objtest::ROW_PLAIN3)
    {
        return NewMain(party, row, x, y);
    }
    bool Holds(const _OBJECT* obj) const { return list->contains(obj); }

    objtest::FakeSectorGrids grids{8, 8};
    CObjectList* list = nullptr;
    uint8_t relations[81] = {};
};

TEST_F(Queries, RadiusCountsTruncatedDistancesUpToTheRadius)
{
    _OBJECT* onPoint = Unit(1, 500.0f, 500.0f);
    _OBJECT* at10 = Unit(1, 506.0f, 508.0f);     // exactly 10
    _OBJECT* at10_9 = Unit(2, 507.9f, 507.9f);   // dx, dy truncated to 7: 9.89 -> 9
    _OBJECT* beyond = Unit(3, 511.0f, 500.0f);   // 11
    _OBJECT* farCell = Unit(1, 1300.0f, 500.0f); // another cell
    EXPECT_TRUE(CollectObjectsInRadius(list, 500, 500, 0));
    EXPECT_TRUE(Holds(onPoint));
    EXPECT_EQ(list->lObjectCnt, 1) << "r = 0 finds only an anchor exactly on the point";

    EXPECT_TRUE(CollectObjectsInRadius(list, 500, 500, 10));
    EXPECT_TRUE(Holds(at10));
    EXPECT_TRUE(Holds(at10_9));
    EXPECT_FALSE(Holds(beyond));
    EXPECT_FALSE(Holds(farCell));
    EXPECT_FALSE(CollectObjectsInRadius(list, 500, 500, 10)) << "nothing new: every object was already there";
    EXPECT_FALSE(CollectObjectsInRadius(list, 500, 500, -1)) << "a negative radius finds nothing";
}

TEST_F(Queries, MembersThatMayNotBeReportedAreSkipped)
{
    _OBJECT* kept = Unit(1, 300.0f, 300.0f);
    _OBJECT* dead = Unit(1, 301.0f, 300.0f);
    dead->bDead = 1;
    _OBJECT* child = Unit(1, 302.0f, 300.0f);
    child->goid |= GOID_INSIDE_PARENT;
    _OBJECT* reused = Unit(1, 303.0f, 300.0f);
    reused->uid += 1000; // the record now carries another object: the cell's handle is stale
    EXPECT_TRUE(CollectObjectsInRadius(list, 300, 300, 50));
    EXPECT_TRUE(Holds(kept));
    EXPECT_EQ(list->lObjectCnt, 1);
}

TEST_F(Queries, RectangleEdgesCountAndCornersComeInAnyOrder)
{
    _OBJECT* topLeft = Unit(1, 100.0f, 100.0f);
    _OBJECT* bottomRight = Unit(2, 400.0f, 300.0f);
    _OBJECT* outside = Unit(1, 401.0f, 300.0f);
    EXPECT_TRUE(CollectObjectsInRect(400, 300, 100, 100, list));
    EXPECT_TRUE(Holds(topLeft));
    EXPECT_TRUE(Holds(bottomRight));
    EXPECT_FALSE(Holds(outside));
}

TEST_F(Queries, SwitchedOffGridsAnswerFalseAtOnce)
{
    Unit(1, 100.0f, 100.0f);
    grids.on = false;
    grids.cellVisits = 0;
    EXPECT_FALSE(CollectObjectsInRect(0, 0, 1000, 1000, list));
    EXPECT_FALSE(CollectPartyObjectsInRect(0, 0, 1000, 1000, list, 1));
    EXPECT_FALSE(CollectObjectsInRadius(list, 100, 100, 500));
    EXPECT_EQ(grids.cellVisits, 0);
    EXPECT_EQ(list->lObjectCnt, 0);
}

TEST_F(Queries, AreasAreClippedToTheGrid)
{
    _OBJECT* corner = Unit(1, 0.0f, 0.0f);
    constexpr int32_t big = std::numeric_limits<int32_t>::max();
    EXPECT_TRUE(CollectObjectsInRadius(list, 0, 0, big));
    EXPECT_TRUE(Holds(corner));
    EXPECT_LE(grids.cellVisits, 9 * 64) << "at most every cell of each party grid once";
    list->clear();
    EXPECT_TRUE(CollectObjectsInRect(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
                                     big, big, list));
}

TEST_F(Queries, PartyQueriesKeepToTheParty)
{
    _OBJECT* own = Unit(1, 200.0f, 200.0f);
    _OBJECT* other = Unit(2, 200.0f, 200.0f);
    g_Parties[4].bInUse = true;
    bool before[9];
    for (int i = 0; i < 9; ++i)
        before[i] = g_Parties[i].bInUse;
    EXPECT_TRUE(CollectPartyObjectsInRadius(list, 200, 200, 10, 1));
    EXPECT_TRUE(Holds(own));
    EXPECT_FALSE(Holds(other));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(g_Parties[i].bInUse, before[i]) << "party " << i;

    // A failure inside the query leaves the bytes as they were too.
    GetObjectHooks().sectors.forEachCellInRect = [](SectorGridId, int16_t, int32_t, int32_t, int32_t, int32_t,
                                                    SectorCellVisitor, void*) -> bool {
        throw std::runtime_error("cell walk failed");
    };
    EXPECT_THROW(CollectPartyObjectsInRadius(list, 200, 200, 10, 2), std::runtime_error);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(g_Parties[i].bInUse, before[i]) << "party " << i;
}

TEST_F(Queries, PartyRectangleLiftsTheAnchorByTheHeight)
{
    _OBJECT* flyer = Unit(1, 200.0f, 300.0f);
    flyer->fHeight = 117.6f; // 100 units up on the screen
    GetObjectHooks().sectors.moveObject(SECTORS_PARTY, 1, flyer);
    EXPECT_FALSE(CollectPartyObjectsInRect(150, 250, 250, 350, list, 1)) << "its ground point is at y 300";
    EXPECT_TRUE(CollectPartyObjectsInRect(150, 150, 250, 210, list, 1));
    EXPECT_TRUE(Holds(flyer));
    EXPECT_FALSE(CollectPartyObjectsInRect(150, 150, 250, 210, list, 5)) << "party 5 is not in use";
}

TEST_F(Queries, HostileQueryFollowsRelationsVisibilityAndGrids)
{
    _OBJECT* foe = Unit(2, 600.0f, 600.0f);
    _OBJECT* hiddenFoe = Unit(2, 610.0f, 600.0f);
    _OBJECT* neutral = Unit(3, 600.0f, 610.0f);
    _OBJECT* friendUnit = Unit(1, 590.0f, 600.0f);
    foe->bVisibleTo[1] = 1;
    hiddenFoe->bVisibleTo[1] = 0;
    EXPECT_TRUE(CollectHostileObjectsInRadius(list, 600, 600, 100, 1, true, true));
    EXPECT_TRUE(Holds(foe));
    EXPECT_FALSE(Holds(hiddenFoe));
    EXPECT_FALSE(Holds(neutral));
    EXPECT_FALSE(Holds(friendUnit));
    list->clear();
    EXPECT_TRUE(CollectHostileObjectsInRadius(list, 600, 600, 100, 1, false, true));
    EXPECT_TRUE(Holds(hiddenFoe));

    // A party no longer in use keeps its grid: only the all-grids form finds it.
    list->clear();
    g_Parties[2].bInUse = false;
    EXPECT_FALSE(CollectHostileObjectsInRadius(list, 600, 600, 100, 1, false, true));
    EXPECT_TRUE(CollectHostileObjectsInRadius(list, 600, 600, 100, 1, false, false));
    EXPECT_EQ(list->lObjectCnt, 2);
}

// "Near" is the anchor's cell and the eight beside it: a foe two cells away is not near, one in
// the next cell is, however far across that cell it stands; the object never finds itself.
TEST_F(Queries, NearMeansTheCellsAroundTheObject)
{
    _OBJECT* unit = Unit(1, 600.0f, 600.0f); // cell (2, 2)
    EXPECT_FALSE(do_obj_isNearEnemy(unit));
    EXPECT_FALSE(do_obj_isNearParty(unit, 1)) << "the object itself does not count";
    _OBJECT* far = Unit(2, 1100.0f, 600.0f); // cell (4, 2)
    Unit(3, 300.0f, 300.0f);                // cell (1, 1): neutral
    EXPECT_FALSE(do_obj_isNearEnemy(unit));
    EXPECT_TRUE(do_obj_isNearParty(unit, 3));
    EXPECT_FALSE(do_obj_isNearParty(unit, 2));
    EXPECT_FALSE(do_obj_isNearParty(unit, 9));
    _OBJECT* foe = Unit(2, 1020.0f, 260.0f); // cell (3, 1)
    EXPECT_TRUE(do_obj_isNearEnemy(unit));
    EXPECT_TRUE(do_obj_isNearParty(unit, 2));
    EXPECT_TRUE(do_obj_isNearEnemy(foe)) << "hostility goes both ways";
    foe->bDead = 1;
    EXPECT_FALSE(do_obj_isNearEnemy(unit)) << "the dead are not near";
    EXPECT_FALSE(do_obj_isNearEnemy(far));
    grids.on = false;
    EXPECT_FALSE(do_obj_isNearParty(unit, 3));
}

TEST_F(Queries, ProbeGridKeepsToHostileParties)
{
    _OBJECT* probe = Unit(2, 700.0f, 700.0f);
    _OBJECT* ownProbe = Unit(1, 700.0f, 700.0f);
    grids.file(SECTORS_PROBES, 0, probe);
    grids.file(SECTORS_PROBES, 0, ownProbe);
    EXPECT_TRUE(CollectTypeGridObjectsInRadius(list, 700, 700, 5, 1));
    EXPECT_TRUE(Holds(probe));
    EXPECT_FALSE(Holds(ownProbe));
    EXPECT_FALSE(CollectTypeGridObjectsInRadius(list, 700, 700, 5, 0)) << "party 0 asks for nothing";
}

TEST_F(Queries, EllipseCountsHeightTwice)
{
    _OBJECT* wide = Unit(1, 549.0f, 500.0f);   // dx 49: inside r/2 = 50
    _OBJECT* tall = Unit(1, 500.0f, 524.0f);   // dy 24 counted as 48
    _OBJECT* top = Unit(1, 500.0f, 475.0f);    // dy -25 -> 50 fits; the rectangle ends at y + 24
    _OBJECT* corner = Unit(1, 540.0f, 520.0f); // inside the rectangle, outside the ellipse
    EXPECT_TRUE(CollectObjectsInEllipse(list, 500, 500, 100));
    EXPECT_TRUE(Holds(wide));
    EXPECT_TRUE(Holds(tall));
    EXPECT_TRUE(Holds(top));
    EXPECT_FALSE(Holds(corner));
}

TEST_F(Queries, FloatRectangleStopsAtTheLimitAndRefusesNonFiniteCorners)
{
    for (int i = 0; i < 5; ++i)
        Unit(1, 100.0f + 10.0f * static_cast<float>(i), 100.0f);
    EXPECT_EQ(CollectObjectsInFloatRect(list, 90.5f, 90.0f, 150.0f, 110.0f, 0, 3), 3);
    list->clear();
    EXPECT_EQ(CollectObjectsInFloatRect(list, 150.0f, 110.0f, 90.5f, 90.0f, 0, 32), 5);
    list->clear();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(CollectObjectsInFloatRect(list, nan, 0.0f, 500.0f, 500.0f, 0, 32), 0);
    EXPECT_EQ(CollectObjectsInFloatRect(list, -inf, 0.0f, inf, 500.0f, 0, 32), 0);
    EXPECT_EQ(CollectObjectsInFloatRect(list, 0.0f, 0.0f, 500.0f, 500.0f, 0, 0), 0);
}

TEST_F(Queries, GroupQueryTakesLivingMembersInRange)
{
    _OBJECT* lead = Unit(1, 400.0f, 400.0f);
    _OBJECT* near = Unit(1, 420.0f, 400.0f);
    _OBJECT* far = Unit(1, 900.0f, 400.0f);
    _OBJECT* deadMember = Unit(1, 410.0f, 400.0f);
    deadMember->bDead = 1;
    CObjectList* group = CObjectList::create(kMainObjects, CObjectList::Untracked);
    for (_OBJECT* m : {lead, near, far, deadMember}) {
        group->insert(m);
        m->cmdGroupMembership.pCmdGroupList = group;
    }
    EXPECT_TRUE(CollectGroupObjectsInRadius(lead->goid, list, 400, 400, 100));
    EXPECT_TRUE(Holds(lead));
    EXPECT_TRUE(Holds(near));
    EXPECT_FALSE(Holds(far));
    EXPECT_FALSE(Holds(deadMember));
    for (_OBJECT* m : {lead, near, far, deadMember})
        m->cmdGroupMembership.pCmdGroupList = nullptr;
    group->destroy();

    list->clear();
    EXPECT_TRUE(CollectGroupObjectsInRadius(far->goid, list, 900, 400, 0)) << "alone: the object itself";
    EXPECT_FALSE(CollectGroupObjectsInRadius(123456, list, 900, 400, 100)) << "no object has that goid";
}

TEST_F(Queries, PickPrefersAUnitUnderThePointToANearerOtherObject)
{
    net.local = 1;
    _OBJECT* building = Unit(1, 300.0f, 300.0f, objtest::ROW_BUILDING);
    _OBJECT* unit = Unit(1, 310.0f, 300.0f);
    for (_OBJECT* o : {building, unit}) {
        o->sSize = 40;
        o->sSize2 = 40;
        o->bSelectable = 1;
        o->bVisibleTo[1] = 1;
    }
    EXPECT_EQ(PickObjectAt(300, 300, 1), unit) << "the building's centre is nearer, but units come first";
    EXPECT_EQ(PickObjectAt(300, 300, 3), unit);
    EXPECT_EQ(PickObjectAt(300, 300, 4), nullptr) << "an unknown mode has no candidates";
    unit->bSelectable = 0;
    EXPECT_EQ(PickObjectAt(300, 300, 1), building) << "mode 1 takes selectable objects only";
    EXPECT_EQ(PickObjectAt(300, 300, 2), unit);
    unit->bVisibleTo[1] = 0;
    building->bVisibleTo[1] = 0;
    EXPECT_EQ(PickObjectAt(300, 300, 1), nullptr);
    for (int i = 0; i < kScratchObjectLists; ++i)
        EXPECT_EQ(GetScratchObjectList(i)->flags & CObjectList::Locked, 0)
            << "scratch list " << i << " unlocked";
}

TEST_F(Queries, HudObjectsUnderAPoint)
{
    _OBJECT* hud = AllocObject(gInterfacePool, 0, 0, 10.0f, 20.0f, nullptr, nullptr, gInterfaceList);
    ASSERT_NE(hud, nullptr);
    hud->sSize = 30;
    hud->sSize2 = 10;
    EXPECT_EQ(FindListedObjectAt(10, 20, 0, 0), hud);
    EXPECT_EQ(FindListedObjectAt(39, 29, 0, 0), hud);
    EXPECT_EQ(FindListedObjectAt(40, 29, 0, 0), nullptr);
    EXPECT_EQ(FindListedObjectAt(45, 25, 50, 10), hud) << "a given size replaces the object's";
    EXPECT_EQ(FindClickableObjectAt(10, 20, 0, 0), nullptr) << "not selectable";
    hud->bSelectable = 1;
    EXPECT_EQ(FindClickableObjectAt(10, 20, 0, 0), hud);
}

TEST_F(Queries, FirstObjectOfASetSkipsStaleMembers)
{
    _OBJECT* gone = Unit(1, 10.0f, 10.0f);
    _OBJECT* live = Unit(1, 20.0f, 10.0f);
    CObjectSet set;
    set.add(gone);
    set.add(live);
    gone->uid += 77;
    EXPECT_EQ(GetFirstObjectOfSet(0), nullptr) << "no sets without their owner";
    GetObjectHooks().shell.playerObjectSet = [&](int32_t n) { return n == 2 ? &set : nullptr; };
    EXPECT_EQ(GetFirstObjectOfSet(2), live);
    EXPECT_EQ(GetFirstObjectOfSet(3), nullptr);
}

} // namespace
