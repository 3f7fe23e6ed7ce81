// Fire control: the turret's turning, the salvo decision, the target scan's timing and preferred
// targets, and the muzzle boxes of the model.
#include "units/FireControl.h"

#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/geometry.h"
#include "map/MapLayers.h"
#include "objects/combat/Aiming.h"
#include "objects/tick/BuildingProcess.h"
#include "objects/tick/DefaultTick.h"
#include "objects/FakeSectorGrids.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectType.h"

#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

// Row 20 is the armour row that column 144 of both the unit and the foe points to.
constexpr int16_t ROW_FIRE_ARMOUR = 20;
constexpr int16_t ROW_FIRE_FOE = 31;

// Puts one armed unit of party 1 at (500, 500) on a small map. Tests add targets of party 2
// through Foe, change weapon cells through extraCells and drive the clock with frame.
class FireControl : public unittest::UnitWorld
{
protected:
    void SetUp() override
    {
        // The cells must be in place before UnitWorld::SetUp runs. A test that changes one
        // afterwards has to call rewriteTypes for the types to pick it up.
        extraCells[objtest::ROW_WEAPON] = {{98, V::Int(2)},   {2, V::Int(100)},   {417, V::Int(1)},
                                           {469, V::Int(2)},  {327, V::Int(0)},   {138, V::Int(1)},
                                           {129, Floats({50.0f, 300.0f})}, {128, Ints({1, 2000, 3, 200})}};
        extraCells[objtest::ROW_UNIT][144] = V::Int(ROW_FIRE_ARMOUR);
        extraCells[ROW_FIRE_FOE] = {{98, V::Int(3)},   {9, Ints({5, -6})}, {144, V::Int(ROW_FIRE_ARMOUR)},
                               {452, V::Int(1)}, {454, V::Int(1)}, {326, V::Int(unittest::kRecorderHandler)}};
        extraCells[ROW_FIRE_ARMOUR] = {{145, V::Float(1.0f)}, {146, V::Float(1.0f)}, {147, V::Float(1.0f)}};
        UnitWorld::SetUp();
        grids.install();
        ASSERT_TRUE(gMapLayers.create(2048, 2048, 0));
        // The table is row by row, a * 9 + b: 16 for a party with itself and 1 for two different
        // parties.
        for (int a = 0; a < 9; ++a)
            for (int b = 0; b < 9; ++b)
                relations[a * 9 + b] = a == b ? 16 : 1;
        // Parties 1 and 2 get 0 in both directions, at indexes 11 and 19. This is the pair the
        // scans work on, the unit being of party 1 and the foes of party 2.
        relations[1 * 9 + 2] = relations[2 * 9 + 1] = 0;
        SetPartyRelationTable(9, relations);
        unit = NewMain(1, objtest::ROW_UNIT, 500.0f, 500.0f);
        ASSERT_NE(unit, nullptr);
    }
    void TearDown() override
    {
        // The muzzle test installs a lambda that holds a reference to one of its locals, so the
        // hook must not outlive that test.
        GetFireControlHooks() = FireControlHooks{};
        SetPartyRelationTable(0, nullptr);
        gMapLayers.clear();
        UnitWorld::TearDown();
    }
    _OBJECT* Foe(float dx, float dy = 0.0f)
    {
        _OBJECT* c = NewMain(2, ROW_FIRE_FOE, 500.0f + dx, 500.0f + dy);
        // Index 1 is the unit's party; the foe is marked visible to it so that a scan can find it.
        c->bVisibleTo[1] = 1;
        return c;
    }
    // Aims the unit straight down the map (+y, direction 0) from its firing point.
    void AimDown()
    {
        unit->fAimX = unit->fX + static_cast<float>(GetTypeOffsetXAdjusted(unit));
        // The aim point's y is kept doubled: the firing point's y is doubled first and then 200 is
        // added, which is 100 map units down. With no difference in x the direction is 0.
        unit->fAimY2 = (unit->fY + static_cast<float>(GetTypeOffsetYAdjusted(unit))) * 2.0f + 200.0f;
        // Only the aim point and the permissions are set here. The caller still has to set sADir
        // and CMDFLAG_LOADED before a shot can go off.
        unit->lAttrs3 |= ATTR3_AIM_SET | ATTR3_RELOAD_GATE;
        unit->lAttrs4 |= ATTR4_MAY_FIRE;
    }

    objtest::FakeSectorGrids grids{8, 8};
    uint8_t relations[81] = {};
    _OBJECT* unit = nullptr;
};

} // namespace

// One loaded mark pays for a whole salvo: the first shot takes it, and a salvo index above 0
// carries the following shots until the index returns to 0.
TEST_F(FireControl, SalvosFollowTheReloadAndTheInterval)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> shots; // column 128: damage, reload, salvo size, interval
        int16_t aimDir;
        std::vector<int> fires;       // per 100 ms frame, loaded at the start only
        std::vector<int16_t> indexes; // sSalvoIndex after each frame
    };
    const Case cases[] = {
        {"a salvo of 3 at 200 ms", {1, 2000, 3, 200}, 0, {1, 0, 1, 0, 1, 0, 0}, {1, 1, 2, 2, 0, 0, 0}},
        {"a salvo of 1 never sets the index", {1, 2000, 1, 0}, 0, {1, 0, 0, 0}, {0, 0, 0, 0}},
        {"an aim one step off never fires", {1, 2000, 3, 200}, 1, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        extraCells[objtest::ROW_WEAPON][128] = Ints(c.shots);
        rewriteTypes();
        // The cases share one unit, so salvo index and time are cleared to keep one case from
        // continuing the salvo of another.
        unit->sSalvoIndex = 0;
        unit->lSalvoTime = 0;
        AimDown();
        unit->sADir = c.aimDir;
        unit->lCmdFlags |= CMDFLAG_LOADED;
        for (size_t i = 0; i < c.fires.size(); ++i) {
            frame(100, static_cast<int32_t>(i) * 100);
            EXPECT_EQ(FireWeaponIfAimed(unit, nullptr), c.fires[i] != 0) << "frame " << i;
            EXPECT_EQ(unit->sSalvoIndex, c.indexes[i]) << "frame " << i;
        }
        EXPECT_EQ(unit->lCmdFlags & CMDFLAG_LOADED, c.aimDir == 0 ? 0 : CMDFLAG_LOADED)
            << "the first shot takes the loaded mark";
        unit->lCmdFlags &= ~CMDFLAG_LOADED;
    }
    // Holding fire or without the aim point nothing fires at all.
    AimDown();
    unit->sADir = 0;
    unit->lCmdFlags |= CMDFLAG_LOADED;
    // The weapon is loaded, turned and aimed, so this flag alone holds the shot back. It is
    // cleared again below so that the second check fails only for the missing aim point.
    unit->lAttrs4 |= ATTR4_GPE5;
    EXPECT_FALSE(FireWeaponIfAimed(unit, nullptr));
    unit->lAttrs4 &= ~ATTR4_GPE5;
    unit->lAttrs3 &= ~ATTR3_AIM_SET;
    EXPECT_FALSE(FireWeaponIfAimed(unit, nullptr));
}

TEST_F(FireControl, AWeaponFiresOnceItsAimHasTurnedAndLockedOnThePoint)
{
    // 9.9 across and 100 down (doubled y) lies just past the edge of aim step 1; whole-number
    // differences (9, 100) read step 0.
    AimDown();
    // With 32 directions a step is 11.25 degrees and the edge between steps 0 and 1 lies at 5.625.
    // 9.9 over 100 is about 5.65 degrees, just past it, while 9 over 100 is about 5.14 and would
    // stay in step 0.
    unit->fAimX += 9.9f;
    // AimDown left a doubled difference of 200; this brings it to the 100 the angle needs.
    unit->fAimY2 -= 100.0f;
    unit->sAimTurnTime = 0;
    unit->sADir = 0;
    unit->lCmdFlags |= CMDFLAG_LOADED;
    frame(100);
    // The order matters: the direction is worked out first, then TurnTurret locks on the point,
    // and only then is the shot tried. All three must agree on step 1.
    CalcAimDirection(unit);
    ASSERT_EQ(unit->sADir, 1);
    TurnTurret(unit);
    EXPECT_NE(unit->lAttrs3 & ATTR3_AIMPOS_LOCKED, 0);
    EXPECT_TRUE(FireWeaponIfAimed(unit, nullptr)) << "the aim it turned to and locked on is the aim it fires on";
}

TEST_F(FireControl, ReloadSetsTheLoadedMarkOncePerReloadTime)
{
    // Each ReloadWeapon call counts the current frame's 700 ms again, so the three calls below add
    // up to 700, 1400 and 2100 without a new frame.
    frame(700);
    unit->lReloadTime = 0;
    unit->lCmdFlags &= ~CMDFLAG_LOADED; // an armed type starts loaded
    ReloadWeapon(unit);
    ReloadWeapon(unit);
    EXPECT_EQ(unit->lCmdFlags & CMDFLAG_LOADED, 0);
    ReloadWeapon(unit);
    EXPECT_NE(unit->lCmdFlags & CMDFLAG_LOADED, 0) << "2100 ms of a 2000 ms reload";
    EXPECT_EQ(unit->lReloadTime, 100) << "the remainder is kept";
    EXPECT_EQ(eventsOf(unit), std::vector<int32_t>{EVENT_RELOADED});
    ReloadWeapon(unit);
    EXPECT_EQ(unit->lReloadTime, 100) << "a loaded weapon does not count";
    unit->lCmdFlags &= ~CMDFLAG_LOADED;
    unit->lAttrs3 |= ATTR3_WEAPON_DISABLED;
    // Had the time been counted, the timer would read 800 instead of 100.
    ReloadWeapon(unit);
    EXPECT_EQ(unit->lReloadTime, 100) << "a disabled weapon does not reload";
    // Without an aim or a target a running salvo is abandoned.
    unit->sSalvoIndex = 2;
    unit->lAttrs3 &= ~ATTR3_WEAPON_DISABLED;
    // The test never gives the unit an aim or a target, so the salvo left at index 2 cannot go on.
    ReloadWeapon(unit);
    EXPECT_EQ(unit->sSalvoIndex, 0);
}

TEST_F(FireControl, TheTurretTurnsByItsOwnOrTheDriveTurnTime)
{
    struct Case
    {
        int16_t aim, drive;
        int16_t after120, after240;
    };
    // A turret time of 0 or below falls back to the drive's time, and with both at 0 nothing
    // turns. At 60 ms the 40 ms frames reach 80, step and keep 20, then reach 60 and step again: 2
    // steps in 120 ms. Dropping the remainder would give only 1.
    const Case cases[] = {{0, 120, 1, 2}, {-1, 120, 1, 2}, {60, 120, 2, 4}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "aim " << c.aim << " drive " << c.drive);
        unit->sAimTurnTime = c.aim;
        unit->sDriveTurnTime = c.drive;
        unit->sADir = 0;
        // The wanted direction is eight steps away, more than any case covers in 240 ms, so the
        // counts are not cut short by arriving.
        unit->sADWanted = 8;
        unit->lAimTurnTimer = 0;
        frame(40);
        for (int i = 0; i < 3; ++i)
            TurnObjectDirections(unit);
        EXPECT_EQ(unit->sADir, c.after120);
        for (int i = 0; i < 3; ++i)
            TurnObjectDirections(unit);
        EXPECT_EQ(unit->sADir, c.after240);
    }
}

TEST_F(FireControl, TheScanRunsAtOnceFirstThenEveryOneAndAHalfSeconds)
{
    _OBJECT* foe = Foe(150.0f);
    // A time of -1 marks the scan as due at once, whatever the frame's length.
    unit->lScanTime = -1;
    frame(16);
    EXPECT_TRUE(ScanForTargets(unit)) << "the first scan runs at once";
    EXPECT_EQ(unit->hAimedOn.getObject(), foe);
    EXPECT_EQ(unit->lScanTime, 16) << "the timer restarts from 0";
    EXPECT_EQ(unit->lScanCount, 1);
    // This call finds no scan due but still counts the frame's 16 ms, taking the timer to 32.
    EXPECT_FALSE(ScanForTargets(unit));
    EXPECT_EQ(unit->lScanCount, 1);
    frame(1500);
    // A false result does not mean that no scan ran: the timer goes from 32 to 1532, the scan is
    // counted, and 32 remains after taking off 1500.
    EXPECT_FALSE(ScanForTargets(unit)) << "three scans in four keep the aim";
    EXPECT_EQ(unit->lScanCount, 2);
    EXPECT_EQ(unit->lScanTime, 32);
    // An inactive object does not scan at all.
    unit->lAttrs3 |= ATTR3_INACTIVE;
    EXPECT_FALSE(ScanForTargets(unit));
    EXPECT_EQ(unit->lScanCount, 2);
}

TEST_F(FireControl, AnArmedBuildingSearchesInItsOwnStepAndCountsTheFrameOnce)
{
    // The unit's type becomes a building (class 1) with the same weapon.
    extraCells[objtest::ROW_UNIT][98] = V::Int(1);
    rewriteTypes();
    GetBuildingHooks().SearchTarget = SearchBuildingTarget; // as the building binding does
    _OBJECT* foe = Foe(150.0f);
    unit->sState = 2;
    unit->lScanTime = -1;
    frame(16, 1000);
    do_bldg_processDefault(unit);
    EXPECT_EQ(unit->hAimedOn.getObject(), foe) << "the building's tick searched";
    EXPECT_EQ(unit->lScanTime, 16) << "its weapon step in the same tick did not count the frame again";
    // The time is still 1000, the tick in which the building searched, so this further call must
    // not add another 16 ms.
    PrepareFiring(unit);
    EXPECT_EQ(unit->lScanTime, 16);
    // The frame length stays 16 but the time moves on to 1016, which makes this a new tick whose
    // 16 ms count.
    frame(16, 1016);
    PrepareFiring(unit);
    EXPECT_EQ(unit->lScanTime, 32) << "a later tick without the building's search counts";
    // This class's TearDown resets the fire control hooks but not these, so the test puts them
    // back itself.
    GetBuildingHooks() = BuildingHooks{};
}

TEST_F(FireControl, AClientsBuildingAimsAtItsTargetUnlessItsWeaponNeedsNoAim)
{
    net.beClient();
    int32_t advanced = 0;
    // The lambda refers to a local counter, so the hooks are reset before the test returns.
    GetDefaultTickHooks().AdvanceObjectFrame = [&advanced](_OBJECT*) { ++advanced; };
    _OBJECT* foe = Foe(150.0f);
    unit->hAimedOn.set(foe);
    frame(16);
    UpdateClientBuildingAim(unit);
    EXPECT_TRUE(unit->lAttrs3 & ATTR3_AIM_SET);
    EXPECT_NEAR(unit->fAimX, foe->fX + static_cast<float>(GetTypeOffsetXAdjusted(foe)), 1.0f);
    EXPECT_EQ(advanced, 0);

    extraCells[objtest::ROW_WEAPON][COL_WEAPON_KIND] = V::Int(2);
    rewriteTypes();
    // The first half left the mark set; without clearing it the check below could not tell whether
    // the second call had set an aim.
    unit->lAttrs3 &= ~ATTR3_AIM_SET;
    UpdateClientBuildingAim(unit);
    EXPECT_FALSE(unit->lAttrs3 & ATTR3_AIM_SET);
    EXPECT_EQ(advanced, 1) << "without an aim the frame advances";
    ResetDefaultTickHooks();
}

TEST_F(FireControl, APreferredOnlyWeaponWithoutAPreferredTargetFindsNothing)
{
    Foe(150.0f);
    extraCells[objtest::ROW_WEAPON][COL_PREFERRED_ONLY] = V::Int(1);
    rewriteTypes();
    unit->lScanTime = -1;
    frame(16);
    EXPECT_FALSE(ScanForTargets(unit));
    EXPECT_FALSE(unit->hAimedOn.isSet());
    extraCells[objtest::ROW_WEAPON][COL_PREFERRED_ONLY] = V::Int(0);
    rewriteTypes();
    // The first search has used up the due mark, so it is set again to let the second run in the
    // same frame.
    unit->lScanTime = -1;
    EXPECT_TRUE(ScanForTargets(unit)) << "the same scene with a free search";
}

// The drop has to reach three places: the unit's own field, its command group and the clients. The
// group's target id empties to -1, but its target group empties to 0.
TEST_F(FireControl, AnUnpreferableTypeDropsThePreferredTargetAndTellsTheClients)
{
    net.beHost();
    unit->sPrefTargetGroup = objtest::ROW_SHOT; // column 454 is 0 there
    CCmdGroup* group = GetOrCreateCmdGroup(unit, &unit->cmdGroupMembership);
    group->lPreferredTargetGoid = 77;
    group->sPreferredTargetGroup = objtest::ROW_SHOT;
    // The comparison below starts at the first recorded byte, so anything sent during the setup
    // has to go first.
    net.bytes.clear();
    frame(16);
    ScanForTargets(unit);
    EXPECT_EQ(unit->sPrefTargetGroup, 0);
    EXPECT_EQ(group->lPreferredTargetGoid, -1);
    EXPECT_EQ(group->sPreferredTargetGroup, 0);
    // Two messages are expected in this order: the target with -1 and a 32-bit 0, then the target
    // group with 0. Both carry the unit's object number and uid.
    std::vector<uint8_t> expected = le16({NETMSG_SETPREFERREDTARGET, unit->sObjNr});
    append32(expected, unit->uid);
    for (uint8_t b : le16({-1}))
        expected.push_back(b);
    append32(expected, 0);
    for (uint8_t b : le16({NETMSG_SETPREFERREDTARGETGROUP, unit->sObjNr}))
        expected.push_back(b);
    append32(expected, unit->uid);
    for (uint8_t b : le16({0}))
        expected.push_back(b);
    // The length is asserted first because the next check copies that many bytes from the front.
    // Further messages may follow without failing the test.
    ASSERT_GE(net.bytes.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(net.bytes.begin(), net.bytes.begin() + static_cast<long>(expected.size())),
              expected);
    EXPECT_EQ(eventsOf(unit), std::vector<int32_t>{EVENT_PREFERRED_DROPPED});
}

TEST_F(FireControl, MuzzleBoxesTurnWithTheDirectionAndAnEmptyModelIsNone)
{
    static const float boxes[2][6] = {{10.0f, 20.0f, 30.0f, 0, 0, 0}, {-10.0f, 40.0f, 50.0f, 0, 0, 0}};
    static MuzzleModel model;
    model.boxes = boxes;
    model.count = 2;
    model.hasPivot = true;
    model.pivot[0] = 0.0f;
    model.pivot[1] = 10.0f;
    static MuzzleModel empty;
    empty.boxes = boxes;
    // The empty model keeps a valid box pointer, so it is the count of 0 that must mark it as
    // having no muzzle.
    empty.count = 0;
    bool useEmpty = false;
    // The hook reads useEmpty through a reference, so changing the flag later swaps the model
    // without installing the hook again.
    GetFireControlHooks().muzzleModel = [&](int16_t, int16_t mode) -> const MuzzleModel* {
        if (mode != 0)
            return nullptr;
        return useEmpty ? &empty : &model;
    };
    // Salvo index 3 lies beyond the two boxes and comes out as muzzle 1, as 3 modulo 2 does.
    unit->sSalvoIndex = 3;
    SelectMuzzle(unit);
    EXPECT_EQ(unit->sMuzzleIndex, 1);
    float out[6];
    ASSERT_TRUE(GetObjectFrameBox(unit, 0, out));
    EXPECT_FLOAT_EQ(out[0], -10.0f) << "direction 0 leaves the box";
    EXPECT_FLOAT_EQ(out[1], 40.0f);
    ASSERT_TRUE(GetObjectFrameBox(unit, 8, out)); // a quarter turn about the pivot (0, 10)
    // Box 1 lies at (-10, 30) from the pivot. A quarter turn swaps the two distances, giving 30
    // across and 10 along; the absolute values leave the sense of the turn open.
    EXPECT_NEAR(std::fabs(out[0]), 30.0f, 0.01f);
    EXPECT_NEAR(std::fabs(out[1] - 10.0f), 10.0f, 0.01f);
    EXPECT_FLOAT_EQ(out[2], 50.0f) << "the height does not turn";
    EXPECT_FLOAT_EQ(GetMuzzleDepthOffset(unit), 3.0f);
    unit->sOperatingMode = 1;
    // The hook returns null for every mode but 0, so success here shows the fall back to the mode
    // 0 model.
    EXPECT_TRUE(GetObjectFrameBox(unit, 0, out)) << "mode 1 without its own model takes the normal one";
    unit->sOperatingMode = 0;

    useEmpty = true;
    SelectMuzzle(unit);
    EXPECT_EQ(unit->sMuzzleIndex, 0) << "no boxes: one muzzle";
    EXPECT_FALSE(GetObjectFrameBox(unit, 8, out));
    // The earlier calls left a box in out, so the 0 shows that a failed lookup clears the result
    // as well as returning false.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(GetMuzzleDepthOffset(unit), 0.0f);
    // Without a muzzle box the x falls back to the unit's own position plus its offset.
    EXPECT_EQ(GetMuzzleScreenX(-1, -1, unit), unit->fX + unit->sOffsetX);
}
