// The combat binding: the seams of the weapon step, the shot flight and the squads reach their
// owners once the combat routines are installed.
#include "units/CombatBinding.h"
#include "objects/ops/CombatHooks.h"
#include "objects/combat/Damage.h"
#include "objects/effects/Effects.h"
#include "gfx/G3DMeshSet.h"
#include "objects/data/ObjectGfxDefs.h"
#include "services/DebugSwitches.h"
#include "units/FireControl.h"

#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace km;

namespace {

// Each test starts with emptied combat and damage hooks that InstallCombat then fills, so a hook
// found set comes from that call and not from an earlier test. Switches, mesh definitions and
// hooks are global, so TearDown clears them again before the object world itself goes down.
class CombatBinding : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        ResetCombatHooks();
        ResetDamageHooks();
        InstallCombat();
    }
    void TearDown() override
    {
        g_debugSwitches.sDamageLog = 0;
        // A test may end with the address of a local mesh set still registered, as the pivot is in
        // the muzzle test, and that set is already destroyed when TearDown runs.
        ResetObjectGfxDefs();
        GetFireControlHooks() = FireControlHooks{};
        ResetCombatHooks();
        ResetDamageHooks();
        ObjectWorld::TearDown();
    }
};

} // namespace

TEST_F(CombatBinding, GroupSeamsAnswerForALoneUnit)
{
    const CombatHooks& hooks = GetCombatHooks();
    ASSERT_TRUE(hooks.do_obj_isAtRest && hooks.do_group_hasCommander && hooks.do_group_getMainGroup &&
                hooks.do_group_getEnergy && hooks.do_group_getCenter && hooks.do_group_getLastDestination &&
                hooks.do_obj_stopOnSpot);
    EXPECT_FALSE(hooks.PlayUnitVoice) << "unit voices come with the sound of the types";
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT, 300.0f, 400.0f);
    ASSERT_NE(unit, nullptr);
    unit->usEnergy = 70;
    // With no group record the answers come from the unit itself: its own type row as main group
    // and its own energy of 70.
    EXPECT_EQ(hooks.do_group_getMainGroup(unit), objtest::ROW_UNIT);
    EXPECT_EQ(hooks.do_group_getEnergy(unit), 70);
    EXPECT_FALSE(hooks.do_group_hasCommander(unit));
    // The two pairs start with different values, so the equality checks below cannot pass on
    // variables the hooks left untouched.
    float x = 0.0f, y = 0.0f, lx = -1.0f, ly = -1.0f;
    ASSERT_TRUE(hooks.do_group_getCenter(unit, x, y));
    ASSERT_TRUE(hooks.do_group_getLastDestination(unit, lx, ly));
    EXPECT_EQ(x, lx) << "without a group record the last destination is the centre";
    EXPECT_EQ(y, ly);
    EXPECT_NEAR(x, 300.0f, 32.0f);
    EXPECT_NEAR(y, 400.0f, 32.0f);
    // Without a path nothing is dropped and nothing breaks.
    hooks.do_obj_stopOnSpot(unit, 5);
    EXPECT_EQ(unit->sPathPoints, 0);
}

TEST_F(CombatBinding, DamageOfASelectedUnitRisesAsAText)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT, 300.0f, 400.0f);
    ASSERT_NE(unit, nullptr);
    unit->usEnergy = 100;
    unit->bSelected = 1;
    g_debugSwitches.sDamageLog = 1;
    // Cleared first, so a non-null pointer afterwards can only come from the damage applied here.
    gLastEffect = nullptr;
    do_dmg_apply(25, nullptr, unit, 0.0f);
    ASSERT_NE(gLastEffect, nullptr) << "the damage log's rising text is an effect";
    ASSERT_NE(gLastEffect->otao.pText, nullptr);
    // Only the first three characters are compared, which leaves whatever follows the number free.
    EXPECT_EQ(std::strncmp(gLastEffect->otao.pText, "-25", 3), 0) << gLastEffect->otao.pText;
}

TEST_F(CombatBinding, MuzzleBoxesAreTheTypesShotPointsTurnedAboutItsPivot)
{
    CG3DMeshSet shots, shotsMode1, pivot;
    shots.addMesh({{10, 20, 30, 0, 0, 0}, {-10, 40, 50, 0, 0, 0}}, {}, true);
    shotsMode1.addMesh({{7, 8, 9, 0, 0, 0}}, {}, true);
    pivot.addMesh({{0, 10, 0, 0, 0, 0}}, {}, true);
    SetTypeMeshes(objtest::ROW_UNIT, TYPEMESH_SHOTDPS, &shots);
    SetTypeMeshes(objtest::ROW_UNIT, TYPEMESH_SHOTPIVOT, &pivot);
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT, 300.0f, 400.0f);
    ASSERT_NE(unit, nullptr);
    const auto& frameBox = GetObjectHooks().types.getObjectFrameBox;
    ASSERT_TRUE(frameBox);
    // Index 3 lies past the two shot points and has to resolve to muzzle 1, which both 3 modulo 2
    // and a clamp to the last point give.
    unit->sSalvoIndex = 3;
    TypePoint box;
    // Direction 0 applies no turn, so the box equals the second point as entered: -10, 40, 50.
    ASSERT_TRUE(frameBox(unit, 0, box));
    EXPECT_EQ(unit->sMuzzleIndex, 1);
    EXPECT_FLOAT_EQ(box.x, -10.0f);
    EXPECT_FLOAT_EQ(box.y, 40.0f);
    EXPECT_FLOAT_EQ(box.z, 50.0f);
    EXPECT_FLOAT_EQ(GetMuzzleDepthOffset(unit), 3.0f) << "the depth is taken from the pivot";
    ASSERT_TRUE(frameBox(unit, 8, box));
    // Relative to the pivot at (0, 10) the point is (-10, 30). A quarter turn moves the 10 onto
    // the y axis, giving y = 0 or 20, and fabs accepts either sense of rotation.
    EXPECT_NEAR(std::fabs(box.y - 10.0f), 10.0f, 0.01f) << "a quarter turn about the pivot";
    unit->sOperatingMode = 1;
    ASSERT_TRUE(frameBox(unit, 0, box));
    EXPECT_FLOAT_EQ(box.x, -10.0f) << "mode 1 without its own points takes mode 0's";
    SetTypeMeshes(objtest::ROW_UNIT, TYPEMESH_SHOTDPS_OM1, &shotsMode1);
    ASSERT_TRUE(frameBox(unit, 0, box));
    // The mode 1 set holds a single point, so x is 7 although the salvo index is still 3.
    EXPECT_FLOAT_EQ(box.x, 7.0f);
    // The unit is still in mode 1, which falls back to mode 0, so both sets must be removed before
    // the lookup can fail. The pivot alone does not make a frame box.
    SetTypeMeshes(objtest::ROW_UNIT, TYPEMESH_SHOTDPS_OM1, nullptr);
    SetTypeMeshes(objtest::ROW_UNIT, TYPEMESH_SHOTDPS, nullptr);
    EXPECT_FALSE(frameBox(unit, 0, box)) << "a type without shot points has no frame box";
}
