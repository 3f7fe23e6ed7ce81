// A battle simulation between squads copied from the item data base: each squad picks its best
// target and weapon, deals its damage per step and loses members as its energy falls. The real
// objects are never touched.
#include "objects/SimBattle.h"

#include "objects/ObjectType.h"
#include "objects/WeaponFire.h"
#include "services/GameData.h"

namespace km {

namespace {

// Fights out a battle between two sides on copied squads, one time step after another. In a step
// all squads choose a target, then all damage is dealt, and only then are members and dead squads
// removed, so an early place in the list gives no first strike. computeTotals has to run after the
// squads are added and before the first step, since the loss ratios divide by those sums. Weapon
// questions are answered through a shared scratch target, set up again before each one.
constexpr int16_t COL_SLOWED = 353;
constexpr int16_t COL_PRIORITY = 108;
constexpr float kPriorityBonus = 1000.0f;
constexpr double kMemberFactor = 1.5151515151515151;
constexpr int16_t kAirborne = 200;

bool CanAttack(int16_t targetRow, bool flying, int16_t weaponRow)
{
    if (weaponRow == 0)
        return false;
    _OBJECT* scratch = do_weapon_setScratchTarget(targetRow, 0, 0.0f, 0.0f);
    // The height tells the attack test whether the target flies. It is put back to 0 afterwards
    // because the same scratch object serves the next question.
    scratch->sObjHeight = scratch->sObjHeightWanted = flying ? kAirborne : 0;
    const bool can = do_type_canBeAttackedBy(targetRow, weaponRow);
    scratch->sObjHeight = scratch->sObjHeightWanted = 0;
    return can;
}

} // namespace

float SimDamageRate(int16_t weaponRow, int16_t targetRow)
{
    if (weaponRow == 0)
        return 0.0f;
    do_weapon_setScratchTarget(targetRow, 0, 0.0f, 0.0f);
    return do_weapon_getTotalDamagePerSecond(weaponRow);
}

void CSimUnit::chooseTarget(const CSimBattle& battle)
{
    float bestScore = 0.0f, bestEnergy = 0.0f;
    const CSimUnit* chosen = nullptr;
    int16_t weapon = 0;
    int32_t mode = 1;
    const std::vector<CSimUnit>& units = battle.units();
    // Only a better score, or an equal score with more energy, replaces the choice. On a full tie
    // the unit added last wins, and its normal weapon goes before the alternative one.
    for (size_t i = units.size(); i-- > 0;) {
        const CSimUnit& c = units[i];
        if (!c.bAlive || c.bHostile == bHostile)
            continue;
        const int16_t weapons[2] = {sWeaponNormal, sWeaponAlt};
        for (int32_t m = 0; m < 2; ++m) {
            if (!CanAttack(c.sGroup, c.bFlying != 0, weapons[m]))
                continue;
            float score = SimDamageRate(weapons[m], c.sGroup);
            // Priority targets are lifted by 1000: a rate of 20 becomes 1020 and beats an ordinary
            // target at 900.
            if (g_ItemDb.getInt(c.sGroup, COL_PRIORITY) != 0)
                score += kPriorityBonus;
            if (score > bestScore || (score == bestScore && c.fEnergy > bestEnergy)) {
                bestScore = score;
                bestEnergy = c.fEnergy;
                chosen = &c;
                weapon = weapons[m];
                mode = m + 1;
            }
        }
    }
    pTarget = const_cast<CSimUnit*>(chosen);
    sWeapon = static_cast<uint16_t>(weapon);
    // The weapon mode decides whether the squad flies, and squads that choose later in the same
    // step already see the new state. Without a target the weapon is 0 and the normal mode
    // applies.
    bFlying = mode == 2 ? bFlyingAlt : bFlyingNormal;
}

CSimUnit& CSimBattle::addUnit(const CSimUnit& unit)
{
    m_units.push_back(unit);
    // A new unit may move the others: no target may point into the old storage.
    for (CSimUnit& u : m_units)
        u.pTarget = nullptr;
    // The reference holds only until the next addUnit, which may move the storage.
    return m_units.back();
}

void CSimBattle::computeTotals()
{
    fTotal1 = fTotal2 = 0.0f;
    for (const CSimUnit& u : m_units)
        (u.bHostile ? fTotal2 : fTotal1) += u.fEnergy;
    bFirstCheck = 1;
}

float CSimBattle::getLossRatio(int32_t kind) const
{
    if (m_units.empty())
        return 0.0f;
    if (kind == 3)
        return fMaxDps1;
    if (kind == 4)
        return fMaxDps2;
    if (kind != 1 && kind != 2)
        return 0.0f;
    const float total = kind == 1 ? fTotal1 : fTotal2;
    if (total == 0.0f)
        return 0.0f;
    float sum = 0.0f;
    for (const CSimUnit& u : m_units)
        if ((u.bHostile != 0) == (kind == 2))
            sum += u.fEnergy;
    // With 1000 at the start and 250 left the loss is 0.75. Dead squads are set to exactly 0
    // energy, so a beaten side gives exactly 1, which isDecided relies on.
    return 1.0f - sum / total;
}

bool CSimBattle::isDecided() const
{
    return m_units.empty() || getLossRatio(1) == 1.0f || getLossRatio(2) == 1.0f;
}

bool CSimBattle::isFinished()
{
    // No targets exist before the first step, so the first call after computeTotals answers false
    // instead of ending the battle at once.
    if (bFirstCheck) {
        bFirstCheck = 0;
        return false;
    }
    for (const CSimUnit& u : m_units)
        if (u.bAlive && u.pTarget)
            return false;
    return true;
}

void CSimBattle::step(int32_t ms)
{
    for (CSimUnit& u : m_units)
        u.chooseTarget(*this);
    // Nobody dies inside this loop, so several squads can hit the same target and push its energy
    // below 0.
    for (CSimUnit& u : m_units) {
        if (!u.bAlive || !u.pTarget || !u.pTarget->bAlive)
            continue;
        float rate = SimDamageRate(static_cast<int16_t>(u.sWeapon), u.pTarget->sGroup);
        if (g_ItemDb.getInt(u.sGroup, COL_SLOWED) != 0)
            rate *= fSlowFactor;
        const float squad = rate * static_cast<float>(u.sMembers);
        float& best = u.bHostile ? fMaxDps2 : fMaxDps1;
        if (squad > best)
            best = squad;
        // A rate of 10 with 4 members over 500 ms takes 20 energy.
        u.pTarget->fEnergy -= squad * static_cast<float>(ms) / 1000.0f;
    }
    for (CSimUnit& u : m_units) {
        if (!u.bAlive)
            continue;
        // A type without maximum energy has nothing to divide by: it keeps its members until its
        // energy is gone.
        const int32_t max = do_type_getMaxEnergy(u.sGroup);
        if (max > 0) {
            // Members can only fall. With maximum 100 and 5 members, energy 300 gives 5.5 and
            // changes nothing, while energy 200 gives 4.03 and leaves 4. The added 1 keeps the
            // last member as long as energy remains.
            const double n = static_cast<double>(u.fEnergy) * kMemberFactor / max + 1.0;
            if (n <= static_cast<double>(u.sMembers))
                u.sMembers = static_cast<int16_t>(n);
        }
        if (u.fEnergy <= 0.0f) {
            u.bAlive = 0;
            u.fEnergy = 0.0f;
        }
    }
}

} // namespace km
