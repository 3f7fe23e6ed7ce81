// Hits of shots: damage by armour and splash distance, what the splash leaves out (the direct
// target, flyers, shielded objects), the impact events, damage objects on the last shot of a
// salvo, and the impact effects per column.
#include "units/ObjectHit.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/ProjectRand.h"
#include "map/MapLayers.h"
#include "objects/effects/Effects.h"
#include "objects/FakeSectorGrids.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectType.h"

#include "support/CellFlagMap.h"
#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

constexpr int16_t ROW_HIT_ARMOUR = 20;
constexpr int16_t ROW_HIT_FOE = 31;
constexpr int16_t ROW_HIT_BOMB = 32;
constexpr int32_t kTakesDamage = 1 << 19; // lCmdFlags

// Party 1 owns the shots and party 2 is the default owner of the foes. The tests read the outcome
// back as lost energy, fired events and newly created objects.
class ObjectHit : public unittest::UnitWorld
{
protected:
    void SetUp() override
    {
        // The rows go into extraCells before the base SetUp runs. A test that changes a cell
        // afterwards calls rewriteTypes() before it creates its objects, or the types would keep
        // the old values.
        extraCells[ROW_HIT_FOE] = {{98, V::Int(3)},   {144, V::Int(ROW_HIT_ARMOUR)}, {1, V::Int(1000)},
                               {326, V::Int(unittest::kRecorderHandler)}};
        extraCells[ROW_HIT_ARMOUR] = {{145, V::Float(1.0f)}, {146, V::Float(1.0f)}, {147, V::Float(1.0f)}};
        // Column 128 starts with the damage, 40, which Shot() copies into the object. Column 131
        // starts with the splash radius, 100, so a foe 30 away sits at ratio 0.3.
        extraCells[ROW_HIT_BOMB] = {{98, V::Int(2)},        {128, Ints({40, 1000, 1, 0})}, {131, Floats({100.0f, 1.0f})},
                                {138, V::Int(1)},       {326, V::Int(unittest::kRecorderHandler)}};
        UnitWorld::SetUp();
        grids.install();
        ASSERT_TRUE(gMapLayers.create(2048, 2048, 0));
        cells = std::make_unique<testsupport::CellFlagMap>(128, 128); // after the map, which sets its own
        // The table is 9 by 9, indexed a * 9 + b: 16 for a party with itself, 1 between different
        // parties. After that the pair 1 and 2 is set to 0 in both directions, which makes the
        // default foes hostile to the shots.
        for (int a = 0; a < 9; ++a)
            for (int b = 0; b < 9; ++b)
                relations[a * 9 + b] = a == b ? 16 : 1;
        relations[1 * 9 + 2] = relations[2 * 9 + 1] = 0;
        SetPartyRelationTable(9, relations);
    }
    void TearDown() override
    {
        SetPartyRelationTable(0, nullptr);
        cells.reset();
        gMapLayers.clear();
        UnitWorld::TearDown();
    }
    _OBJECT* Foe(float x, float y = 500.0f, int16_t party = 2)
    {
        _OBJECT* c = NewMain(party, ROW_HIT_FOE, x, y);
        // Without this flag a foe refuses damage. The energy of 1000 set next is the base that
        // Taken() subtracts from.
        c->lCmdFlags |= kTakesDamage;
        c->usEnergy = 1000;
        return c;
    }
    _OBJECT* Shot(float x, float y = 500.0f)
    {
        _OBJECT* s = NewMain(1, ROW_HIT_BOMB, x, y);
        s->sDamage = static_cast<int16_t>(g_ItemDb.getInt(ROW_HIT_BOMB, 128, 0));
        return s;
    }
    static int32_t Taken(const _OBJECT* obj) { return 1000 - obj->usEnergy; }

    std::unique_ptr<testsupport::CellFlagMap> cells;
    objtest::FakeSectorGrids grids{8, 8};
    uint8_t relations[81] = {};
};

} // namespace

// The losses fall in steps of a quarter of the 40, not in a straight line: ratio 0.3 costs 30,
// where 40 * (1 - 0.3) would be 28. Apart from the one at 120, the spared foes stand within the
// radius, so distance alone cannot explain their zeros.
TEST_F(ObjectHit, SplashFallsOffWithDistanceAndSparesWhatItMust)
{
    _OBJECT* shot = Shot(500.0f);
    _OBJECT* near = Foe(530.0f);
    _OBJECT* middle = Foe(550.0f);
    _OBJECT* far = Foe(500.0f, 580.0f);
    _OBJECT* outside = Foe(620.0f);
    _OBJECT* friendly = Foe(520.0f, 500.0f, 1);
    _OBJECT* flyer = Foe(540.0f);
    flyer->sObjHeight = flyer->sObjHeightWanted = 100;
    _OBJECT* direct = Foe(510.0f);
    // It is 80 away like the far foe, which loses 10, so the raised cells make the difference. The
    // near and middle foes stand on such cells themselves, at 530 / 16 = 33 and 550 / 16 = 34, and
    // are still hit.
    _OBJECT* shielded = Foe(580.0f, 500.0f);
    cells->plateau(33, 30, 34, 32, 1); // between the impact (cell 31, 31) and the shielded foe (36, 31)
    ApplySplashDamage(shot, direct);
    const std::map<const char*, std::pair<_OBJECT*, int32_t>> expected = {
        {"30 away: ratio 0.3", {near, 30}},
        {"50 away: ratio 0.5", {middle, 20}},
        {"80 away: ratio 0.8", {far, 10}},
        {"beyond the radius", {outside, 0}},
        {"not hostile", {friendly, 0}},
        {"flying over a ground impact", {flyer, 0}},
        {"the directly hit object", {direct, 0}},
        {"behind a raised cell", {shielded, 0}},
    };
    for (const auto& [name, c] : expected)
        EXPECT_EQ(Taken(c.first), c.second) << name;
    EXPECT_EQ(near->sHitX, 500) << "the hit point is the impact";
}

TEST_F(ObjectHit, TheImpactEventSaysWhetherTheTargetTookTheHit)
{
    // The alternative event belongs to the foe's row. The last part of the test has no target and
    // gets EVENT_IMPACT, although the row is still changed.
    extraCells[ROW_HIT_FOE][COL_IMPACT_EVENT] = V::Int(EVENT_IMPACT_ALT);
    rewriteTypes();
    struct Case
    {
        const char* name;
        bool takes;
        int32_t event;
    };
    const Case cases[] = {{"accepted", true, EVENT_IMPACT_ALT_TAKEN}, {"refused", false, EVENT_IMPACT_ALT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unittest::Fired().clear();
        _OBJECT* foe = Foe(900.0f);
        if (!c.takes)
            foe->lCmdFlags &= ~kTakesDamage;
        _OBJECT* shot = Shot(900.0f);
        SetObjectTargetByNumber(shot, foe->sObjNr);
        ProcessObjectHit(shot, 905, 1000, 0, true, false);
        EXPECT_EQ(eventsOf(shot), std::vector<int32_t>{c.event});
        EXPECT_EQ(Taken(foe), c.takes ? 40 : 0) << "a direct hit takes the full damage, and no splash on top";
        EXPECT_EQ(shot->bDeleteMark, 1);
    }
    // A ground hit without a target fires the plain impact.
    unittest::Fired().clear();
    _OBJECT* shot = Shot(1200.0f);
    ProcessObjectHit(shot, 1200, 1000, 0, false, true);
    EXPECT_EQ(eventsOf(shot), std::vector<int32_t>{EVENT_IMPACT});
}

TEST_F(ObjectHit, DamageObjectsComeWithTheLastShotOfASalvoOnly)
{
    extraCells[ROW_HIT_BOMB][128] = Ints({40, 1000, 3, 100});
    extraCells[ROW_HIT_BOMB][COL_DAMAGE_OBJECTS] = Floats({60.0f, 25.0f});
    extraCells[ROW_HIT_FOE][467] = V::Int(1);
    extraCells[ROW_DAMAGE_OBJECT] = {{98, V::Int(6)}};
    rewriteTypes();
    ASSERT_GT(g_ItemDb.getRowCount(), ROW_DAMAGE_OBJECT);
    Foe(520.0f);
    for (int16_t index = 0; index < 3; ++index) {
        _OBJECT* shot = Shot(500.0f);
        shot->sSalvoIndex = index;
        // Counted after the shot is created, so the difference holds what the hit adds. With three
        // shots in the salvo the indices run from 0 to 2, and index 2 brings the object.
        const int32_t before = gObjectList->lObjectCnt;
        ApplyHitSideEffects(nullptr, shot);
        EXPECT_EQ(gObjectList->lObjectCnt - before, index == 2 ? 1 : 0) << "shot " << index;
    }
}

TEST_F(ObjectHit, ImpactEffectsPerColumn)
{
    struct Case
    {
        int16_t column;
        int16_t kind;
        int32_t perCount;
    };
    const Case cases[] = {{COL_IMPACT_SPARKS, OTAO_SPARK, 1},
                          {COL_IMPACT_EXPLOSIONS, OTAO_LITTLEEXPLOSION, 1},
                          {COL_IMPACT_SMOKE, OTAO_SMOKE, 1},
                          {COL_IMPACT_DIRSPARKS, OTAO_DIRSPARK, 2},
                          {COL_IMPACT_RINGS, OTAO_WHITECIRCLE, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column);
        extraCells[ROW_HIT_BOMB].erase(COL_IMPACT_SPARKS);
        // Leaves one effect column filled at a time; a column kept from the case before would add
        // its own kind to the map.
        for (const Case& other : cases)
            extraCells[ROW_HIT_BOMB].erase(other.column);
        extraCells[ROW_HIT_BOMB][c.column] = Ints({3, 8});
        rewriteTypes();
        ProjectSeedRand(7);
        _OBJECT* shot = Shot(1500.0f);
        ProcessObjectHit(shot, 1500, 1000, 0, false, true);
        std::map<int16_t, int32_t> kinds;
        for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
            auto* e = static_cast<_OBJECT*>(n->pObj);
            // Marked effects are skipped and counted ones get marked, so an effect that stays in
            // the list is not counted again in the next case.
            if (IsEffectObject(e) && !e->bDeleteMark) {
                ++kinds[e->otao.sKind];
                e->bDeleteMark = 1;
            }
        }
        // The column asks for 3, and perCount says how many objects each of them makes: 3 * 2 = 6
        // for COL_IMPACT_DIRSPARKS, 3 for the others.
        EXPECT_EQ(kinds, (std::map<int16_t, int32_t>{{c.kind, 3 * c.perCount}}));
        // The spreads come from the game's generator: the same seed, the same draws.
        const int32_t next = ProjectRand();
        // The draw taken after the first hit shows where the generator stood. If the second hit
        // drew one number more or less, the next value would come from another place in the
        // sequence.
        ProjectSeedRand(7);
        ProcessObjectHit(Shot(1500.0f), 1500, 1000, 0, false, true);
        EXPECT_EQ(ProjectRand(), next);
        for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext)
            if (IsEffectObject(static_cast<_OBJECT*>(n->pObj)))
                static_cast<_OBJECT*>(n->pObj)->bDeleteMark = 1;
    }
}

// A toxic shot leaves an area whose settings row is the shot's: counter 1, the first of the nine,
// which the area reads and the host's counter message names.
TEST_F(ObjectHit, AToxicShotLeavesAnAreaSetUpFromTheShotsRow)
{
    extraCells[ROW_HIT_BOMB][478] = V::Int(1); // the toxic settings column
    extraCells[ROW_IMPACT_MARKER] = {{98, V::Int(6)}};
    rewriteTypes();
    ASSERT_GT(g_ItemDb.getRowCount(), ROW_IMPACT_MARKER);
    _OBJECT* shot = Shot(500.0f);
    ApplyHitSideEffects(nullptr, shot);
    _OBJECT* area = nullptr;
    // The area is recognised by its group. The walk goes on to the end, so the last match is kept.
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext)
        if (static_cast<_OBJECT*>(n->pObj)->sGroup == ROW_IMPACT_MARKER)
            area = static_cast<_OBJECT*>(n->pObj);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->sCnt[0], ROW_HIT_BOMB);
    EXPECT_EQ(area->sCnt[1], 0);
}
