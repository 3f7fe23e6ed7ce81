// The choice of the best target: candidates and filters, scores, preferences, probes, the band
// stop, the limit of ten and the spread of a group over the best targets.
#include "objects/combat/TargetChoice.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "map/MapLayers.h"
#include "objects/combat/Aiming.h"
#include "objects/FakeSectorGrids.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectType.h"
#include "support/ObjectWorld.h"

#include <cmath>
#include <string>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

// The type row that ROW_UNIT and ROW_OTHER name in column 144. It holds their armour values.
constexpr int16_t ROW_ARMOURED = 20;
constexpr int16_t ROW_OTHER = 31; // a second targetable unit type

// Fixture with an attacker of party 1 near the map's corner and a weapon whose reach separates the
// candidates by distance. Foe() adds hostile, visible objects, and FindBestTarget leaves its
// results in two places the tests read: lSortScore on each object and the shared best target set.
class Targets : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Column 129 holds 50 and 300. Candidates at 100 to 240 units are within reach, those at
        // 30 and 400 are not. Column 138 is the damage kind.
        extraCells[objtest::ROW_WEAPON] = {{98, V::Int(2)},
                                           {2, V::Int(100)},
                                           {417, V::Int(1)},
                                           {469, V::Int(2)},
                                           {327, V::Int(0)},
                                           {138, V::Int(1)},
                                           {129, Floats({50.0f, 300.0f})}};
        extraCells[objtest::ROW_UNIT][144] = V::Int(ROW_ARMOURED);
        extraCells[objtest::ROW_UNIT][454] = V::Int(1);
        // Column 9 repeats the attacker's anchor offset of 5, -6. Both anchors shift alike, so the
        // dx given to Foe() stays the distance that is scored.
        extraCells[ROW_OTHER] = {{98, V::Int(3)},   {9, Ints({5, -6})}, {144, V::Int(ROW_ARMOURED)},
                                 {452, V::Int(1)}, {454, V::Int(1)}};
        // One column per damage kind from 0 to 2: kind 1 reads 0.8 from column 146. Kind 3 has no
        // column and gets no armour factor.
        extraCells[ROW_ARMOURED] = {{145, V::Float(0.9f)}, {146, V::Float(0.8f)}, {147, V::Float(0.7f)}};
        ObjectWorld::SetUp();
        grids.install();
        ASSERT_TRUE(gMapLayers.create(2048, 2048, 0));
        // The table is 9 x 9, indexed by a * 9 + b. The value 0 makes parties 1 and 2 hostile in
        // both directions; all other pairs of different parties keep 1, so party 3 is no target.
        for (int a = 0; a < 9; ++a)
            for (int b = 0; b < 9; ++b)
                relations[a * 9 + b] = a == b ? 16 : 1;
        relations[1 * 9 + 2] = relations[2 * 9 + 1] = 0;
        SetPartyRelationTable(9, relations);
        attacker = NewMain(1, objtest::ROW_UNIT, 500.0f, 500.0f); // anchor 505, 494
    }
    void TearDown() override
    {
        // The relation table is unset before the fixture, and the array in it, goes away.
        SetPartyRelationTable(0, nullptr);
        gMapLayers.clear();
        ObjectWorld::TearDown();
    }
    // A hostile candidate dx units right of the attacker, seen by party 1.
    _OBJECT* Foe(float dx, int16_t row = objtest::ROW_UNIT, int16_t party = 2, float dy = 0.0f)
    {
        _OBJECT* c = NewMain(party, row, 500.0f + dx, 500.0f + dy);
        c->bVisibleTo[1] = 1;
        // -1 marks a candidate the search has not scored, which lets a test tell a filtered object
        // from a badly scored one.
        c->lSortScore = -1;
        return c;
    }
    // 4096 - distance + 8192 x (1 + armour 0.8 of damage kind 1), truncated at each step.
    static int32_t PlainScore(float distance)
    {
        // At distance 100 this gives 3996 + 14745.6 = 18741.6, cut to 18741. The inner cast
        // matters when the distance is not whole.
        return static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(4096.0f - distance)) +
                                    8192.0f * 1.8f);
    }
    CCmdGroup* Group() { return GetOrCreateCmdGroup(attacker, &attacker->cmdGroupMembership); }

    objtest::FakeSectorGrids grids{8, 8};
    uint8_t relations[81] = {};
    _OBJECT* attacker = nullptr;
};

TEST_F(Targets, CandidatesAreFilteredAndScored)
{
    struct Case
    {
        const char* name;
        _OBJECT* obj;
        int32_t score; // -1: never scored
    };
    _OBJECT* hidden = Foe(120.0f);
    hidden->bVisibleTo[1] = 0;
    _OBJECT* frozen = Foe(130.0f);
    frozen->lAttrs3 |= ATTR3_FROZEN;
    _OBJECT* cloaked = Foe(140.0f);
    cloaked->lAttrs3 |= ATTR3_INVISIBLEFORFOE;
    // The diagonal candidate is 60 to the right and 80 up or down, so its distance is 100 and it
    // ties with the near one.
    const Case cases[] = {
        {"near", Foe(100.0f), PlainScore(100.0f)},
        {"farther", Foe(200.0f), PlainScore(200.0f)},
        {"diagonal", Foe(60.0f, objtest::ROW_UNIT, 2, 80.0f), PlainScore(100.0f)},
        {"too close to the attacker's cell", Foe(30.0f), -1},
        {"beyond the range", Foe(400.0f), -1},
        {"not hostile", Foe(110.0f, objtest::ROW_UNIT, 3), -1},
        {"without column 452", Foe(150.0f, objtest::ROW_PLAIN3), -1},
        {"unseen", hidden, -1},
        {"frozen", frozen, -1},
        {"hidden from foes", cloaked, -1},
    };
    _OBJECT* best = FindBestTarget(attacker, -1, nullptr, false);
    for (const Case& c : cases)
        EXPECT_EQ(c.obj->lSortScore, c.score) << c.name;
    EXPECT_EQ(best, cases[0].obj) << "the nearest comes first";
    // Near, farther and diagonal remain: a rejected candidate must not take a place in the set.
    EXPECT_EQ(GetBestTargetSet().size(), 3);

    // Bit 0 on the attacker demands bit 19 on the target. The farther candidate alone has it, so
    // it wins over the two nearer ones.
    attacker->lCmdFlags |= 1; // only objects that accept it
    cases[1].obj->lCmdFlags |= 1 << 19;
    EXPECT_EQ(FindBestTarget(attacker, -1, nullptr, false), cases[1].obj);
    EXPECT_EQ(GetBestTargetSet().size(), 1);
}

TEST_F(Targets, PreferencesRaiseTheScoreAndTheBandStopsTheWalk)
{
    _OBJECT* byGoid = Foe(200.0f);
    _OBJECT* byType = Foe(220.0f, ROW_OTHER);
    _OBJECT* byHandle = Foe(240.0f);
    // The nearest candidate has no preference. It would win on distance, so its defeat shows that
    // the bonuses outweigh the distance part of the score.
    _OBJECT* plain = Foe(100.0f);
    CCmdGroup* group = Group();
    group->lPreferredTargetGoid = byGoid->goid;
    // Despite its name this field is compared with the target's type row.
    group->sPreferredTargetGroup = ROW_OTHER;
    EXPECT_EQ(FindBestTarget(attacker, -1, nullptr, false), byGoid);
    EXPECT_EQ(byGoid->lSortScore, PlainScore(200.0f) + kScorePreferredGoid);
    EXPECT_EQ(byType->lSortScore, PlainScore(220.0f) + kScorePreferredType);
    EXPECT_EQ(plain->lSortScore, PlainScore(100.0f));
    EXPECT_EQ(GetBestTargetSet().size(), 1) << "the others lie in lower bands";

    // All three preferences are now set at once. The preferred object is the farthest at 240 units
    // and still ranks above the goid and the type.
    group->hPreferredTarget.set(byHandle);
    EXPECT_EQ(FindBestTarget(attacker, -1, nullptr, false), byHandle);
    EXPECT_EQ(byHandle->lSortScore, PlainScore(240.0f) + kScorePreferredObject);

    // A given object is the only candidate; a given goid cancels it.
    EXPECT_EQ(FindBestTarget(attacker, -1, plain, false), plain);
    EXPECT_EQ(GetBestTargetSet().size(), 1);
    EXPECT_EQ(FindBestTarget(attacker, byType->goid, plain, false), byType);
}

TEST_F(Targets, WeaponAndLayerBonuses)
{
    extraCells[objtest::ROW_WEAPON][138] = V::Int(3);
    extraCells[objtest::ROW_WEAPON][474] = V::Int(1);
    extraCells[objtest::ROW_WEAPON][470] = V::Int(1);
    extraCells[ROW_OTHER][467] = V::Int(1);
    extraCells[ROW_OTHER][468] = V::Int(2);
    // SetUp has already built the types, so the changed cells take effect only after this call.
    rewriteTypes();
    _OBJECT* layered = Foe(100.0f, ROW_OTHER);
    _OBJECT* plain = Foe(100.0f, objtest::ROW_UNIT, 2, 10.0f);
    FindBestTarget(attacker, -1, nullptr, false);
    // 3996 + 8192 = 12188. Without an armour value the factor on 8192 is 1 instead of 1.8.
    const int32_t base = static_cast<int32_t>(4096.0f - 100.0f) + 8192; // kind 3: no armour value
    EXPECT_EQ(layered->lSortScore, base + kScoreSplashTarget + kScoreLayerTarget + kScoreGroundTarget);
    // ROW_UNIT has no column 467 and 468: the layer test passes, the ground bonus needs column 467.
    EXPECT_EQ(plain->lSortScore, static_cast<int32_t>(4096.0f - std::sqrt(100.0f * 100.0f + 10.0f * 10.0f)) +
                                     8192 + kScoreSplashTarget + kScoreLayerTarget);
}

TEST_F(Targets, ProbesAreCountedNotChosen)
{
    _OBJECT* probe = Foe(150.0f);
    probe->lAttrs4 |= ATTR4_PROBE;
    // The test files the probe in the probe sectors itself, because the search looks for probes
    // there.
    grids.file(SECTORS_PROBES, 0, probe);
    std::vector<std::pair<_OBJECT*, _OBJECT*>> counted;
    GetObjectHooks().later.do_stat_addTargetDamage = [&](_OBJECT* p, _OBJECT* a) {
        counted.emplace_back(p, a);
    };
    // The probe is the sole candidate, so a null result shows that it is reported to the
    // statistics hook without being chosen.
    EXPECT_EQ(FindBestTarget(attacker, -1, nullptr, true), nullptr);
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0].first, probe);
    EXPECT_EQ(counted[0].second, attacker);
    EXPECT_GE(probe->lSortScore, kScoreProbe);

    // The search runs around the end of the path when one is left.
    int16_t path[2] = {1500, 1500};
    attacker->aPathPoints = path;
    attacker->sPathPoints = 1;
    counted.clear();
    EXPECT_EQ(FindBestTarget(attacker, -1, nullptr, true), nullptr);
    EXPECT_TRUE(counted.empty());
    // The path is a local array. It must be detached before the test returns, or the attacker
    // would carry a dangling pointer into TearDown.
    attacker->aPathPoints = nullptr;
    attacker->sPathPoints = 0;
}

TEST_F(Targets, AtMostTenAreCollected)
{
    // Fifteen candidates from 100 to 170 units, all within reach and without preferences, so the
    // limit alone can cut the set.
    for (int i = 0; i < 15; ++i)
        Foe(100.0f + 5.0f * static_cast<float>(i));
    ASSERT_NE(FindBestTarget(attacker, -1, nullptr, false), nullptr);
    EXPECT_EQ(GetBestTargetSet().size(), kMaxBestTargets);
}

TEST_F(Targets, GroupMembersSpreadOverTheBestTargets)
{
    _OBJECT* first = Foe(100.0f);
    _OBJECT* second = Foe(110.0f);
    _OBJECT* third = Foe(120.0f);
    // The member's index wraps around the size of the set: with three targets, member 3 takes 3 %
    // 3 = 0, the best one again.
    const _OBJECT* expected[] = {first, second, third, first};
    for (int16_t member = 0; member < 4; ++member) {
        attacker->sGroupIndex = member;
        EXPECT_EQ(FindBestTarget(attacker, -1, nullptr, false), expected[member]) << "member " << member;
    }
}

TEST_F(Targets, NothingNearFindsNothing)
{
    EXPECT_EQ(FindBestTarget(attacker, -1, nullptr, false), nullptr);
    EXPECT_EQ(GetBestTargetSet().size(), 0);
    // The new foe at 100 units would be chosen with a weapon in hand, so null here comes from the
    // missing weapon and not from an empty map.
    attacker->sCurrentWeapon = 0;
    Foe(100.0f);
    EXPECT_EQ(FindBestTarget(attacker, -1, nullptr, false), nullptr) << "no weapon, no range";
}

} // namespace
