// A battle simulation between squads copied from the item data base: each squad picks its best
// target and weapon, deals its damage per step and loses members as its energy falls. The real
// objects are never touched.
#include "objects/combat/SimBattle.h"

#include "objects/store/ObjectType.h"
#include "objects/combat/WeaponFire.h"
#include "services/GameData.h"

#include <cmath>

namespace km {

namespace {

// Fights a battle in numbers only: step() lets the squads choose targets, takes their damage off
// the targets' energy, then updates members and deaths. chooseTargets has two routes that have to
// agree, a full walk over the units and a shorter one over the best squads of each class. Rates,
// attack tests and type facts are kept in m_figures once computed. Targets are raw pointers into
// m_units, so units must not be added during a run.
constexpr int16_t COL_SLOWED = 353;
constexpr int16_t COL_PRIORITY = 108;
// Added to the damage rate, so a priority type at rate 5 scores 1005 and beats another type at
// 900.
constexpr float kPriorityBonus = 1000.0f;
constexpr double kMemberFactor = 1.5151515151515151;
constexpr int16_t kAirborne = 200;

bool CanAttack(int16_t targetRow, bool flying, int16_t weaponRow)
{
    if (weaponRow == 0)
        return false;
    _OBJECT* scratch = do_weapon_setScratchTarget(targetRow, 0, 0.0f, 0.0f);
    // The test below takes only rows, so the height has to reach it through the shared scratch
    // object; it is put back to 0 afterwards for the next user.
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
    // The rate function is given only the weapon, so the target must be in place before the call.
    do_weapon_setScratchTarget(targetRow, 0, 0.0f, 0.0f);
    return do_weapon_getTotalDamagePerSecond(weaponRow);
}

void CSimUnit::chooseTarget(CSimBattle& battle)
{
    float bestScore = 0.0f, bestEnergy = 0.0f;
    const CSimUnit* chosen = nullptr;
    int16_t weapon = 0;
    int32_t mode = 1;
    const std::vector<CSimUnit>& units = battle.units();
    // Runs backward, so with the strict comparisons below the later of two equal squads wins;
    // chooseFromClasses has to match this.
    for (size_t i = units.size(); i-- > 0;) {
        const CSimUnit& c = units[i];
        if (!c.bAlive || c.bHostile == bHostile)
            continue;
        const int16_t weapons[2] = {sWeaponNormal, sWeaponAlt};
        for (int32_t m = 0; m < 2; ++m) {
            if (weapons[m] == 0 || !battle.canAttack(c.sGroup, c.bFlying != 0, weapons[m]))
                continue;
            float score = battle.rate(weapons[m], c.sGroup);
            if (battle.isPriorityTarget(c.sGroup))
                score += kPriorityBonus;
            // A rate of 0 can still be chosen, provided the candidate's energy is above 0.
            if (score > bestScore || (score == bestScore && c.fEnergy > bestEnergy)) {
                bestScore = score;
                bestEnergy = c.fEnergy;
                chosen = &c;
                weapon = weapons[m];
                mode = m + 1;
            }
        }
    }
    // The const is cast away because step() takes energy from the target.
    pTarget = const_cast<CSimUnit*>(chosen);
    sWeapon = static_cast<uint16_t>(weapon);
    // The airborne state follows the chosen weapon, so squads that choose later see the new state.
    // Without a target it returns to the normal one.
    bFlying = mode == 2 ? bFlyingAlt : bFlyingNormal;
}

// The returned reference holds only until the next call, since growing the list can move the
// units.
CSimUnit& CSimBattle::addUnit(const CSimUnit& unit)
{
    m_units.push_back(unit);
    m_classOf.push_back(0);
    // A new unit may move the others: no target may point into the old storage.
    for (CSimUnit& u : m_units)
        u.pTarget = nullptr;
    return m_units.back();
}

// Takes the present energies as the starting point for later losses, so it has to run before the
// loss ratios are asked for.
void CSimBattle::computeTotals()
{
    fTotal1 = fTotal2 = 0.0f;
    for (const CSimUnit& u : m_units)
        (u.bHostile ? fTotal2 : fTotal1) += u.fEnergy;
    bFirstCheck = 1;
}

// Kinds 1 and 2 give the share of energy lost by the own and the hostile side, 3 and 4 the highest
// squad damage rate of each. A side that began with 400 and has 100 left gives 0.75.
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
    // A side that began without energy reports no loss and so never counts as beaten.
    if (total == 0.0f)
        return 0.0f;
    float sum = 0.0f;
    for (const CSimUnit& u : m_units)
        if ((u.bHostile != 0) == (kind == 2))
            sum += u.fEnergy;
    return 1.0f - sum / total;
}

bool CSimBattle::isDecided() const
{
    // The exact comparison works because step() sets a dead squad's energy to exactly 0, which
    // makes the ratio of a wiped-out side exactly 1.
    return m_units.empty() || getLossRatio(1) == 1.0f || getLossRatio(2) == 1.0f;
}

// The first call after computeTotals answers false, since no targets are chosen yet and the run
// would end before its first step. It uses up that flag, so an extra call changes the outcome.
bool CSimBattle::isFinished()
{
    if (bFirstCheck) {
        bFirstCheck = 0;
        return false;
    }
    for (const CSimUnit& u : m_units)
        if (u.bAlive && u.pTarget)
            return false;
    return true;
}

// Groups the living squads by type and side and notes the strongest of each, airborne and not.
// False sends the caller to the full walk; 10 classes pay off for 21 living squads but not for 20.
bool CSimBattle::buildClasses()
{
    if (m_classOf.size() != m_units.size())
        m_classOf.resize(m_units.size());
    m_classCount = 0;
    size_t alive = 0;
    for (size_t i = 0; i < m_units.size(); ++i) {
        const CSimUnit& u = m_units[i];
        if (!u.bAlive)
            continue;
        // Classes order their squads by energy; a non-finite energy has no order the walk agrees with.
        if (!std::isfinite(u.fEnergy))
            return false;
        ++alive;
        size_t c = 0;
        while (c < m_classCount && (m_classes[c].row != u.sGroup || m_classes[c].hostile != u.bHostile))
            ++c;
        if (c == m_classCount) {
            if (m_classCount == kMaxClasses)
                return false;
            m_classes[c] = SquadClass{};
            m_classes[c].row = u.sGroup;
            m_classes[c].hostile = u.bHostile;
            ++m_classCount;
        }
        m_classOf[i] = static_cast<uint8_t>(c);
        int32_t& best = m_classes[c].best[u.bFlying != 0 ? 1 : 0];
        // Equal energy goes to the later squad, as in the backward walk.
        if (best < 0 || u.fEnergy >= m_units[static_cast<size_t>(best)].fEnergy)
            best = static_cast<int32_t>(i);
    }
    // Each chooser looks at two squads per class: with about as many classes as squads the walk
    // is as cheap.
    return 2 * m_classCount < alive;
}

// Gives -1 when no living squad fits. A stale entry is searched again only when it is asked for.
int32_t CSimBattle::bestOfClass(size_t cls, int32_t airborne)
{
    SquadClass& c = m_classes[cls];
    if (c.stale[airborne]) {
        int32_t best = -1;
        for (size_t i = 0; i < m_units.size(); ++i) {
            const CSimUnit& u = m_units[i];
            if (!u.bAlive || m_classOf[i] != cls || (u.bFlying != 0 ? 1 : 0) != airborne)
                continue;
            if (best < 0 || u.fEnergy >= m_units[static_cast<size_t>(best)].fEnergy)
                best = static_cast<int32_t>(i);
        }
        c.best[airborne] = best;
        c.stale[airborne] = false;
    }
    return c.best[airborne];
}

// One candidate per class and airborne state is enough: such squads score alike against the same
// weapon, so only energy and position separate them, and bestOfClass has settled both.
void CSimBattle::chooseFromClasses(CSimUnit& u)
{
    float bestScore = 0.0f, bestEnergy = 0.0f;
    int32_t chosen = -1;
    int16_t weapon = 0;
    int32_t mode = 1;
    const int16_t weapons[2] = {u.sWeaponNormal, u.sWeaponAlt};
    for (size_t cls = 0; cls < m_classCount; ++cls) {
        if (m_classes[cls].hostile == u.bHostile)
            continue;
        for (int32_t airborne = 0; airborne < 2; ++airborne) {
            const int32_t idx = bestOfClass(cls, airborne);
            if (idx < 0)
                continue;
            const CSimUnit& c = m_units[static_cast<size_t>(idx)];
            for (int32_t m = 0; m < 2; ++m) {
                if (weapons[m] == 0 || !canAttack(c.sGroup, airborne != 0, weapons[m]))
                    continue;
                float score = rate(weapons[m], c.sGroup);
                if (isPriorityTarget(c.sGroup))
                    score += kPriorityBonus;
                // The walk keeps the first of equal scores and energies it meets, and it meets
                // the later squads first and a squad's normal weapon before its other one.
                bool better;
                // With nothing chosen yet, score 0 and energy 0 are refused, as in the full walk.
                // For a squad's second weapon idx equals chosen, so on a tie the normal weapon
                // stays.
                if (score != bestScore)
                    better = score > bestScore;
                else if (c.fEnergy != bestEnergy)
                    better = c.fEnergy > bestEnergy;
                else
                    better = chosen >= 0 && idx > chosen;
                if (better) {
                    bestScore = score;
                    bestEnergy = c.fEnergy;
                    chosen = idx;
                    weapon = weapons[m];
                    mode = m + 1;
                }
            }
        }
    }
    u.pTarget = chosen >= 0 ? &m_units[static_cast<size_t>(chosen)] : nullptr;
    u.sWeapon = static_cast<uint16_t>(weapon);
    u.bFlying = mode == 2 ? u.bFlyingAlt : u.bFlyingNormal;
}

void CSimBattle::chooseTargets()
{
    if (!buildClasses()) {
        for (CSimUnit& u : m_units)
            u.chooseTarget(*this);
        return;
    }
    for (size_t i = 0; i < m_units.size(); ++i) {
        CSimUnit& u = m_units[i];
        // Read before the choice, which overwrites bFlying.
        const int32_t was = u.bFlying != 0 ? 1 : 0;
        chooseFromClasses(u);
        const int32_t now = u.bFlying != 0 ? 1 : 0;
        if (!u.bAlive || now == was)
            continue;
        // The squad changes its airborne state and so its class for the choosers after it.
        SquadClass& c = m_classes[m_classOf[i]];
        const int32_t idx = static_cast<int32_t>(i);
        // The old group has lost its strongest squad and needs a new search; the loss of a weaker
        // one changes nothing there.
        if (c.best[was] == idx)
            c.stale[was] = true;
        int32_t& best = c.best[now];
        // A stale entry needs no update, because its later search finds this squad under the new
        // state.
        if (!c.stale[now] && (best < 0 || u.fEnergy > m_units[static_cast<size_t>(best)].fEnergy ||
                              (u.fEnergy == m_units[static_cast<size_t>(best)].fEnergy && idx > best)))
            best = idx;
    }
}

void CSimBattle::step(int32_t ms)
{
    chooseTargets();
    for (CSimUnit& u : m_units) {
        // This loop only lowers energy and deaths follow in the next one, so all squads strike at
        // once: one brought to 0 here still deals its damage in this step.
        if (!u.bAlive || !u.pTarget || !u.pTarget->bAlive)
            continue;
        float rate = this->rate(static_cast<int16_t>(u.sWeapon), u.pTarget->sGroup);
        if (isSlowed(u.sGroup))
            rate *= fSlowFactor;
        const float squad = rate * static_cast<float>(u.sMembers);
        float& best = u.bHostile ? fMaxDps2 : fMaxDps1;
        if (squad > best)
            best = squad;
        // Rate 5 with 8 members is 40 per second, so a step of 250 ms takes 10.
        u.pTarget->fEnergy -= squad * static_cast<float>(ms) / 1000.0f;
    }
    for (CSimUnit& u : m_units) {
        if (!u.bAlive)
            continue;
        // A type without maximum energy has nothing to divide by: it keeps its members until its
        // energy is gone.
        const int32_t max = maxEnergy(u.sGroup);
        if (max > 0) {
            // With maximum energy 100, energy 100 gives about 2.5 and leaves 2 members, energy 60
            // gives about 1.9 and leaves 1.
            const double n = static_cast<double>(u.fEnergy) * kMemberFactor / max + 1.0;
            // Members can only stay or become fewer; a larger result is ignored.
            if (n <= static_cast<double>(u.sMembers))
                u.sMembers = static_cast<int16_t>(n);
        }
        if (u.fEnergy <= 0.0f) {
            u.bAlive = 0;
            u.fEnergy = 0.0f;
        }
    }
}

// Returns the simulated time in milliseconds. maxSteps bounds a battle that neither side can win.
int32_t CSimBattle::runUntilDecided(int32_t stepMs, int32_t maxSteps)
{
    computeTotals();
    int32_t elapsed = 0;
    // isFinished comes last because it changes state: it must be asked only when the other
    // conditions hold.
    for (int32_t steps = 0; steps < maxSteps && !m_units.empty() && getLossRatio(1) != 1.0f &&
                            getLossRatio(2) != 1.0f && !isFinished();
         ++steps) {
        step(stepMs);
        elapsed += stepMs;
    }
    return elapsed;
}

// Finds or creates the entry of a pair by linear probing. Null means there is no room, and the
// callers then compute the value directly.
CSimBattle::Figures* CSimBattle::figures(int16_t weaponRow, int16_t row)
{
    // Weapon 3 and row 5 give 0x00030005. Weapon 0 is free for rowFacts, as rate and canAttack
    // return early for it.
    const uint32_t key = (static_cast<uint32_t>(static_cast<uint16_t>(weaponRow)) << 16) | static_cast<uint16_t>(row);
    // Keeps the top 10 bits of the product, so probing starts between 0 and 1023, which
    // kFigureSlots has to cover.
    size_t i = (key * 2654435761u) >> 22;
    for (size_t probes = 0; probes < kFigureSlots; ++probes, i = (i + 1) % kFigureSlots) {
        Figures& f = m_figures[i];
        if (f.key == key)
            return &f;
        if (f.key == kEmptyKey) {
            // Keep a quarter free so that probing stays short.
            if (m_figuresUsed >= kFigureSlots * 3 / 4)
                return nullptr;
            ++m_figuresUsed;
            f.key = key;
            return &f;
        }
    }
    return nullptr;
}

// The stored rate holds only as long as the item data stays the same.
float CSimBattle::rate(int16_t weaponRow, int16_t targetRow)
{
    if (weaponRow == 0)
        return 0.0f;
    Figures* f = figures(weaponRow, targetRow);
    if (!f)
        return SimDamageRate(weaponRow, targetRow);
    // A bit marks the rate as known, because 0 is a valid rate.
    if (!(f->known & KNOWN_RATE)) {
        f->rate = SimDamageRate(weaponRow, targetRow);
        f->known |= KNOWN_RATE;
    }
    return f->rate;
}

bool CSimBattle::canAttack(int16_t targetRow, bool flying, int16_t weaponRow)
{
    if (weaponRow == 0)
        return false;
    Figures* f = figures(weaponRow, targetRow);
    if (!f)
        return CanAttack(targetRow, flying, weaponRow);
    // Air and ground have separate bits, as one answer may be known without the other.
    const uint8_t bit = flying ? KNOWN_AIR : KNOWN_GROUND;
    bool& can = flying ? f->air : f->ground;
    if (!(f->known & bit)) {
        can = CanAttack(targetRow, flying, weaponRow);
        f->known |= bit;
    }
    return can;
}

// Reads all three facts of a type at once and keeps them under weapon row 0.
CSimBattle::Figures* CSimBattle::rowFacts(int16_t row)
{
    Figures* f = figures(0, row);
    if (f && !(f->known & KNOWN_ROW)) {
        f->priority = g_ItemDb.getInt(row, COL_PRIORITY) != 0;
        f->slowed = g_ItemDb.getInt(row, COL_SLOWED) != 0;
        f->maxEnergy = do_type_getMaxEnergy(row);
        f->known |= KNOWN_ROW;
    }
    return f;
}

bool CSimBattle::isPriorityTarget(int16_t row)
{
    const Figures* f = rowFacts(row);
    return f ? f->priority : g_ItemDb.getInt(row, COL_PRIORITY) != 0;
}

bool CSimBattle::isSlowed(int16_t row)
{
    const Figures* f = rowFacts(row);
    return f ? f->slowed : g_ItemDb.getInt(row, COL_SLOWED) != 0;
}

int32_t CSimBattle::maxEnergy(int16_t row)
{
    const Figures* f = rowFacts(row);
    return f ? f->maxEnergy : do_type_getMaxEnergy(row);
}

} // namespace km
