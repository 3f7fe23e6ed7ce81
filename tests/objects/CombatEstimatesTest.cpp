// Combat estimates: the probe's damage sums, the rating of a group at a probe, the value of moving
// to a probe, and the battle simulation with its comparison of two squads.
#include "objects/combat/CombatEstimates.h"

#include "objects/combat/Damage.h"
#include "objects/events/ObjectTimers.h"
#include "objects/combat/SimBattle.h"
#include "support/ObjectWorld.h"

#include <random>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

constexpr int16_t ROW_ARMOUR = 80;
// The energy is per member: a squad of five has a maximum of 5 * 100 = 500.
constexpr int16_t ROW_SQUAD = 81;    // energy 100, armour 1.0, weapon ROW_GUN
constexpr int16_t ROW_GUN = 82;      // kind 0, 10 per second, ground and air
constexpr int16_t ROW_LAYERGUN = 83; // kind 1, 10 per second, both classes, column 474
constexpr int16_t ROW_PLASMA = 84;   // column 469 = 3, plasma and toxic figures
constexpr int16_t ROW_DUD = 85;      // attacks but deals nothing
constexpr int16_t ROW_NOMAX = 86;    // a squad type without maximum energy
constexpr int16_t ROW_FLYER = 321;   // a flying group
constexpr int16_t ROW_ANYGUN = 87;   // kind 0, 25 per second, ground and air
constexpr int16_t ROW_CHIEF = 88;    // energy 200, a priority target
constexpr int16_t ROW_AIRGUN = 89;   // kind 0, 15 per second, air only
constexpr int16_t ROW_LOWGUN = 90;   // kind 0, 12 per second, ground only

class Estimates : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Every row is entered before the base SetUp call at the end of this method, so a new row
        // belongs in this block, not after that call.
        extraCells[ROW_ARMOUR] = {
            {145, V::Float(1.0f)}, {146, V::Float(1.0f)}, {147, V::Float(1.0f)}, {525, V::Float(1.0f)}};
        extraCells[ROW_SQUAD] = {
            {1, V::Int(100)}, {98, V::Int(3)}, {144, V::Int(ROW_ARMOUR)}, {3, V::Int(ROW_GUN)}};
        extraCells[ROW_NOMAX] = {{98, V::Int(3)}, {144, V::Int(ROW_ARMOUR)}};
        // Column 469 decides what the gun reaches: 0 is ground, 1 is air, 2 is both. In column 128
        // the last figure is the damage dealt per 1000 ms, so {1, 1000, 10} gives the 10 per
        // second that the expected sums below rest on.
        extraCells[ROW_GUN] = {
            {98, V::Int(2)}, {138, V::Int(0)}, {469, V::Int(2)}, {128, Ints({1, 1000, 10})}};
        extraCells[ROW_LAYERGUN] = {{98, V::Int(2)},
                                    {138, V::Int(1)},
                                    {469, V::Int(2)},
                                    {474, V::Int(1)},
                                    {128, Ints({1, 1000, 10})}};
        extraCells[ROW_PLASMA] = {{98, V::Int(2)},
                                  {138, V::Int(0)},
                                  {469, V::Int(3)},
                                  {128, Ints({1, 1000, 10})},
                                  {473, Floats({2.0f, 4.0f})},
                                  {478, Floats({3.0f, 6.0f})}};
        // The damage of 0 still leaves a weapon row to carry, unlike weapon 0. The stalemate tests
        // use it for squads that are armed and yet cannot wear each other down.
        extraCells[ROW_DUD] = {
            {98, V::Int(2)}, {138, V::Int(0)}, {469, V::Int(2)}, {128, Ints({1, 1000, 0})}};
        extraCells[ROW_FLYER] = {{1, V::Int(50)}, {98, V::Int(3)}, {3, V::Int(ROW_GUN)}};
        extraCells[ROW_ANYGUN] = {
            {98, V::Int(2)}, {138, V::Int(2)}, {469, V::Int(2)}, {128, Ints({1, 1000, 25})}};
        extraCells[ROW_AIRGUN] = {
            {98, V::Int(2)}, {138, V::Int(0)}, {469, V::Int(1)}, {128, Ints({1, 1000, 15})}};
        extraCells[ROW_LOWGUN] = {
            {98, V::Int(2)}, {138, V::Int(0)}, {469, V::Int(0)}, {128, Ints({1, 1000, 12})}};
        extraCells[ROW_CHIEF] = {{1, V::Int(200)}, {98, V::Int(3)}, {108, V::Int(1)}, {144, V::Int(ROW_ARMOUR)}};
        extraCells[524][413] = V::Float(1.0f);
        ObjectWorld::SetUp();
    }
    // Attackers belong to party 2, while the probes in these tests belong to party 1. The weapon
    // is written straight into sCurrentWeapon, so it can differ from the ROW_GUN in column 3 of
    // the squad's row.
    _OBJECT* Attacker(int16_t weapon)
    {
        _OBJECT* a = NewMain(2, ROW_SQUAD);
        a->sCurrentWeapon = weapon;
        return a;
    }
    // The energy is the total of the squad, not that of one member, and it is taken as given
    // without a check against the type's maximum. The alternative weapon and the flying flags keep
    // the defaults of CSimUnit until a test sets them.
    static CSimUnit Squad(int16_t members, float energy, bool hostile, int16_t weapon = ROW_GUN,
                          int16_t row = ROW_SQUAD)
    {
        CSimUnit u;
        u.sGroup = row;
        u.sMembers = members;
        u.fEnergy = energy;
        u.bHostile = hostile ? 1 : 0;
        u.sWeaponNormal = weapon;
        return u;
    }
};

// The second call passes the same pair and must change nothing: the sums stay at 10 instead of 20,
// and collection 0 of the probe still holds one entry. ROW_GUN reaches both classes, so the ground
// sum at index 0 and the air sum both receive the full 10.
TEST_F(Estimates, AnAttackerIsCountedOnceForTheWeaponItCarries)
{
    _OBJECT* probe = NewMain(1, ROW_SQUAD);
    _OBJECT* a = Attacker(ROW_GUN);
    do_stat_addTargetDamage(probe, a);
    do_stat_addTargetDamage(probe, a);
    EXPECT_FLOAT_EQ(probe->afProbeDamage[0], 10.0f);
    EXPECT_FLOAT_EQ(probe->afProbeDamage[kProbeAir], 10.0f);
    EXPECT_EQ(do_col_getCount(0, probe), 1);
}

TEST_F(Estimates, SumsByClassFamilyAndSlot)
{
    // Each case lists just the sums that must differ from zero. The layer gun's 10 per second is
    // expected as 20 in both classes, in slot 2 of its family with column 474 = 1. The plasma
    // gun's 10 per second from column 128 must appear in no sum; its plasma and toxic sums come
    // out as 4 and 6.
    struct Case
    {
        int16_t weapon;
        std::vector<std::pair<int, float>> sums;
    } cases[] = {
        {ROW_LAYERGUN, {{kProbeFamily474 + 2, 20.0f}, {kProbeAir + kProbeFamily474 + 2, 20.0f}}},
        {ROW_PLASMA, {{kProbePlasma, 4.0f}, {kProbeToxic, 6.0f}}},
    };
    for (const Case& c : cases) {
        // A new probe for each case keeps the sums of the weapon before it out of the comparison.
        _OBJECT* probe = NewMain(1, ROW_SQUAD);
        do_stat_addTargetDamage(probe, Attacker(c.weapon));
        float expected[20] = {};
        for (const auto& [index, value] : c.sums)
            expected[index] = value;
        // All 20 sums are compared, so damage that lands in a wrong slot as well as the right one
        // fails too.
        for (int i = 0; i < 20; ++i)
            EXPECT_FLOAT_EQ(probe->afProbeDamage[i], expected[i]) << c.weapon << " sum " << i;
    }
}

// The squad's armour row holds factors of 1.0, so weighing leaves the sum of 10 as it is and both
// values of the last argument give the same rating. Without a probe the rating is 0 instead of a
// crash.
TEST_F(Estimates, RatingAGroupWeighsTheSumsByItsArmour)
{
    _OBJECT* probe = NewMain(1, ROW_SQUAD);
    do_stat_addTargetDamage(probe, Attacker(ROW_GUN));
    EXPECT_FLOAT_EQ(do_stat_rateGroup(probe, ROW_SQUAD, false), 10.0f);
    EXPECT_FLOAT_EQ(do_stat_rateGroup(probe, ROW_SQUAD, true), 10.0f);
    EXPECT_FLOAT_EQ(do_stat_rateGroup(nullptr, ROW_SQUAD, false), 0.0f);
}

// The three outcomes differ in their ids as well as in value: no unit gives 0 for both, a unit
// that cannot get there gives -1 for both, and a unit that can travel but finds no target gives
// group 0 with goid -1.
TEST_F(Estimates, TargetEvaluationWithoutUnitTravelOrTargets)
{
    _OBJECT* probe = NewMain(1, ROW_SQUAD, 400.0f, 400.0f);
    _OBJECT* ground = NewMain(1, ROW_SQUAD, 100.0f, 100.0f);
    _OBJECT* flyer = NewMain(1, ROW_FLYER, 100.0f, 100.0f);
    std::vector<_OBJECT*> none;
    TargetEvaluation r = do_stat_evaluateTargets(nullptr, 0, probe, none, 10.0f, 1.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.bestGroup, 0);
    EXPECT_EQ(r.bestGoid, 0);

    // The area number changes at x = 10, which puts the unit at 100 and the probe at 400 into
    // different areas. For a ground unit that means no way through, hence the -10000.
    GetObjectHooks().shell.passGridArea = [](int32_t x, int32_t, bool) { return x < 10 ? 1 : 2; };
    r = do_stat_evaluateTargets(ground, 0, probe, none, 10.0f, 1.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(r.value, -10000);
    EXPECT_EQ(r.bestGroup, -1);
    EXPECT_EQ(r.bestGoid, -1);

    std::vector<std::string> texts;
    // The lambda holds a reference to the local vector, so the hook must not be called once the
    // test has returned.
    GetDamageHooks().addRisingText = [&](int32_t, int32_t, const std::string& t) { texts.push_back(t); };
    // A flyer is never refused; speed 0 counts 20000 s; no target; the line is clear.
    r = do_stat_evaluateTargets(flyer, 0, probe, none, 0.0f, 0.01f, 0.0f, 0.0f, true);
    EXPECT_EQ(r.value, 300);
    EXPECT_EQ(r.bestGroup, 0);
    EXPECT_EQ(r.bestGoid, -1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "\\r0.00;\\g0.00;secs:20000.00;\\b=300.00");
}

TEST_F(Estimates, TheSimulationPicksTargetsByScoreThenEnergyThenOrder)
{
    CSimBattle battle;
    battle.addUnit(Squad(1, 100.0f, false));
    battle.addUnit(Squad(1, 50.0f, true));
    battle.addUnit(Squad(1, 80.0f, true));
    battle.addUnit(Squad(1, 80.0f, true));
    // Unit 0 faces energies of 50, 80 and 80. The two squads with 80 beat the one with 50, and
    // between them the higher index wins, which is unit 3.
    battle.units()[0].chooseTarget(battle);
    EXPECT_EQ(battle.units()[0].pTarget, &battle.units()[3]) << "equal energy: the one added later";
    // Clearing bAlive is enough to take a squad out of the choice. Unit 2 with 80 is then ahead of
    // unit 1 with 50, although unit 1 was added first.
    battle.units()[3].bAlive = 0;
    battle.units()[0].chooseTarget(battle);
    EXPECT_EQ(battle.units()[0].pTarget, &battle.units()[2]) << "more energy wins a tie";
    EXPECT_EQ(battle.units()[0].sWeapon, ROW_GUN);
}

// A step answers every squad's choice from classes of alike squads; it must choose exactly what
// each squad's own walk over all units chooses, ties, airborne switches and dead squads included.
TEST_F(Estimates, ChoosingForAllSquadsAtOnceAgreesWithEachSquadsOwnChoice)
{
    // The fixed seed lets a failing round be repeated with the same build; the round and unit
    // numbers in the messages below then lead back to the same squads.
    std::mt19937 gen(7);
    const auto pick = [&gen](uint32_t n) { return static_cast<int32_t>(gen() % n); };
    static constexpr int16_t kRows[] = {ROW_SQUAD, ROW_FLYER, ROW_CHIEF, ROW_NOMAX};
    static constexpr int16_t kWeapons[] = {0, ROW_GUN, ROW_AIRGUN, ROW_LOWGUN, ROW_ANYGUN, ROW_DUD, ROW_LAYERGUN};
    int32_t switches = 0, chosen = 0, steps = 0;
    for (int32_t round = 0; round < 40; ++round) {
        CSimBattle battle;
        const int32_t n = 20 + pick(60);
        for (int32_t i = 0; i < n; ++i) {
            // Energy takes one of eight values from 0 to 175 in steps of 25. With 20 to 79 squads
            // in a battle, equal energies are frequent, and those ties are where two ways of
            // choosing would most easily part.
            CSimUnit u = Squad(static_cast<int16_t>(1 + pick(6)), 25.0f * static_cast<float>(pick(8)),
                               pick(2) == 1, kWeapons[pick(7)], kRows[pick(4)]);
            u.sWeaponAlt = kWeapons[pick(7)];
            u.bFlyingNormal = static_cast<uint8_t>(pick(2));
            // One squad in three gets an alternative state that differs from its normal one.
            // bFlying is drawn independently, so a squad may also begin in a state that its next
            // choice has to correct.
            u.bFlyingAlt = static_cast<uint8_t>(pick(3) == 0 ? 1 - u.bFlyingNormal : u.bFlyingNormal);
            u.bFlying = static_cast<uint8_t>(pick(2));
            u.bAlive = static_cast<uint8_t>(pick(10) != 0);
            battle.addUnit(u);
        }
        battle.computeTotals();
        for (int32_t s = 0; s < 30 && !battle.isDecided(); ++s, ++steps) {
            // The copy is taken before either side chooses, so both start from the same state. The
            // walk then goes in index order, because a squad that changes its airborne state
            // affects the squads that choose after it.
            CSimBattle walked = battle;
            battle.chooseTargets();
            for (CSimUnit& u : walked.units())
                u.chooseTarget(walked);
            for (size_t i = 0; i < battle.units().size(); ++i) {
                const CSimUnit& a = battle.units()[i];
                const CSimUnit& b = walked.units()[i];
                // Targets are compared by index, since each battle has its own unit storage and
                // the pointers differ even when the choice is the same. No target becomes -1.
                const auto at = [](const CSimBattle& bt, const CSimUnit* t) {
                    return t ? t - bt.units().data() : -1;
                };
                ASSERT_EQ(at(battle, a.pTarget), at(walked, b.pTarget)) << "round " << round << " unit " << i;
                ASSERT_EQ(a.sWeapon, b.sWeapon) << "round " << round << " unit " << i;
                ASSERT_EQ(a.bFlying, b.bFlying) << "round " << round << " unit " << i;
                chosen += a.pTarget ? 1 : 0;
                // This counts squads found in their alternative state after a choice, once per
                // step, so a squad that remains there is counted again.
                switches += a.bFlyingNormal != a.bFlyingAlt && a.bFlying == a.bFlyingAlt ? 1 : 0;
            }
            // The chosen battle alone moves on; the walked copy is dropped and made anew from it
            // in the next step.
            battle.step(1000);
        }
    }
    // Two battles in which nobody finds a target would agree as well, so the counts make sure that
    // the comparison had real choices to compare.
    EXPECT_GT(chosen, 1000);

    // A squad that takes off when its turn comes leaves the ground for the choosers after it: a
    // ground-only gun then aims at the weaker squad still on the ground.
    CSimBattle takeOff;
    // The flyer is added first and therefore chooses before the four guns. By energy alone its 100
    // would beat the 50 of unit 1, so a gun that still saw it on the ground would aim at unit 0.
    CSimUnit flyer = Squad(1, 100.0f, true, 0);
    flyer.bFlyingNormal = 1;
    takeOff.addUnit(flyer);
    takeOff.addUnit(Squad(1, 50.0f, true, 0));
    for (int32_t i = 0; i < 4; ++i)
        takeOff.addUnit(Squad(1, 100.0f, false, ROW_LOWGUN));
    takeOff.chooseTargets();
    for (size_t i = 2; i < 6; ++i)
        EXPECT_EQ(takeOff.units()[i].pTarget, &takeOff.units()[1]) << i;
    EXPECT_GT(switches, 100) << "squads changing their airborne state must be exercised";
    EXPECT_GT(steps, 200);
}

TEST_F(Estimates, LossesTakeMembersAndAMaximumOfZeroKeepsThem)
{
    CSimBattle battle;
    // The squad starts with 200 of its 500 energy. After one step it has 4 members, not the 2 that
    // 200 energy would fill. ROW_NOMAX has no column 1, so there is no maximum to measure its 50
    // against and all three members stay.
    battle.addUnit(Squad(5, 0.4f * 5.0f * 100.0f, false, 0));
    battle.addUnit(Squad(3, 50.0f, true, 0, ROW_NOMAX));
    battle.computeTotals();
    battle.step(1000);
    EXPECT_EQ(battle.units()[0].sMembers, 4);
    EXPECT_EQ(battle.units()[1].sMembers, 3);
    // The ratio stays 0 even though side 1 has lost a member. An unknown side and a battle without
    // squads also give 0, where a division by an empty total would give NaN and fail the
    // comparison.
    EXPECT_EQ(battle.getLossRatio(1), 0.0f);
    EXPECT_EQ(battle.getLossRatio(7), 0.0f);
    EXPECT_TRUE(CSimBattle().getLossRatio(1) == 0.0f);
}

TEST_F(Estimates, ARunEndsAtTheStepBoundWhenTargetsTakeNoDamage)
{
    CSimBattle stalemate;
    stalemate.addUnit(Squad(1, 100.0f, false, ROW_DUD));
    stalemate.addUnit(Squad(1, 100.0f, true, ROW_DUD));
    // The result is simulated time in milliseconds: 5000 steps of 1000 ms each. The bound is what
    // ends this run, because neither side's energy ever falls.
    EXPECT_EQ(stalemate.runUntilDecided(5000, 1000), 5000 * 1000);
    EXPECT_EQ(stalemate.getLossRatio(1), 0.0f);
    EXPECT_EQ(stalemate.getLossRatio(2), 0.0f);

    // A decided fight stops at once: 100 energy against 10 per second takes ten seconds.
    CSimBattle fight;
    fight.addUnit(Squad(1, 1000.0f, false));
    fight.addUnit(Squad(1, 100.0f, true, ROW_DUD));
    // The gun takes 10 from the 100 energy in each step of 1000 ms, so the tenth step decides the
    // fight and the run returns 10 * 1000 of the 5000000 ms allowed. Side 2 is the hostile one and
    // has lost everything.
    EXPECT_EQ(fight.runUntilDecided(5000, 1000), 10000);
    EXPECT_EQ(fight.getLossRatio(2), 1.0f);
    EXPECT_FALSE(fight.units()[1].bAlive);
}

TEST_F(Estimates, ComparingBattlesEndsEvenWhenNoSideDealsDamage)
{
    _OBJECT* a = NewMain(1, ROW_SQUAD);
    _OBJECT* b = NewMain(2, ROW_SQUAD);
    a->sCurrentWeapon = b->sCurrentWeapon = ROW_DUD;
    EXPECT_TRUE(do_stat_compareBattle(a, b)) << "equal loss ratios compare true after the step bound";

    // With equal guns of 10 per second, b's 40 energy lasts four seconds and a's 100 would last
    // ten. Swapping the arguments must flip the answer, which the tie above cannot show because
    // equal ratios already compare true.
    a->sCurrentWeapon = b->sCurrentWeapon = ROW_GUN;
    b->usEnergy = 40;
    EXPECT_TRUE(do_stat_compareBattle(a, b));
    EXPECT_FALSE(do_stat_compareBattle(b, a));
}

} // namespace
