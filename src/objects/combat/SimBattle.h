// A battle simulation between squads copied from the item data base: each squad picks its best
// target and weapon, deals its damage per step and loses members as its energy falls. The real
// objects are never touched.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace km {

class CSimBattle;

// One squad of the simulation.
class CSimUnit
{
public:
    int16_t sMembers = 0;
    uint16_t sWeapon = 0;
    CSimUnit* pTarget = nullptr; // valid inside one step only
    float fEnergy = 0.0f;
    uint8_t bAlive = 1;
    uint8_t bFlying = 0;
    int16_t sGroup = 0;
    int16_t sWeaponNormal = 0;
    int16_t sWeaponAlt = 0;
    uint8_t bHostile = 0;
    uint8_t bFlyingNormal = 0;
    uint8_t bFlyingAlt = 0;

    // Picks the best living opponent and weapon, walking the units from the last to the first.
    void chooseTarget(CSimBattle& battle);
};

class CSimBattle
{
public:
    float fSlowFactor = 0.25f;
    float fTotal1 = 0.0f;
    float fTotal2 = 0.0f;
    uint8_t bFirstCheck = 1;
    float fMaxDps1 = 0.0f;
    float fMaxDps2 = 0.0f;

    // The units in the order they were added.
    std::vector<CSimUnit>& units() { return m_units; }
    const std::vector<CSimUnit>& units() const { return m_units; }
    CSimUnit& addUnit(const CSimUnit& unit);

    // Every unit's chooseTarget in list order, answered from squad classes instead of a walk over
    // all units per chooser: squads of one type row, side and airborne state score alike for any
    // chooser, so only the one with the most energy (the later one on a tie) of each class can be
    // chosen. Answers exactly what the walks answer; falls back to them when classes would not pay.
    void chooseTargets();
    void step(int32_t ms);
    void computeTotals();
    bool isDecided() const;
    bool isFinished();
    // Kinds 1, 2: the share of its starting energy a side has lost; 3, 4: the highest squad
    // damage rate of side 1, 2; 0 without units, for a side without energy and other kinds.
    float getLossRatio(int32_t kind) const;
    // computeTotals, then steps of stepMs while there are units, neither side is wiped out and
    // some unit has a target, at most maxSteps of them (squads that keep targets but deal no
    // damage would otherwise step for ever); answers the simulated ms.
    int32_t runUntilDecided(int32_t stepMs, int32_t maxSteps);

    // The figures of the data base a simulation asks again and again, looked up once per battle:
    // R(weapon, target row), whether the weapon can attack the row on the ground or in the air,
    // and the row's priority and slowed columns.
    float rate(int16_t weaponRow, int16_t targetRow);
    bool canAttack(int16_t targetRow, bool flying, int16_t weaponRow);
    bool isPriorityTarget(int16_t row);
    bool isSlowed(int16_t row);
    int32_t maxEnergy(int16_t row);

private:
    // Bits of Figures::known.
    enum : uint8_t { KNOWN_RATE = 1, KNOWN_GROUND = 2, KNOWN_AIR = 4, KNOWN_ROW = 8 };
    struct Figures
    {
        uint32_t key = kEmptyKey;
        float rate = 0.0f;
        int32_t maxEnergy = 0;
        uint8_t known = 0;
        bool ground = false, air = false, priority = false, slowed = false;
    };
    static constexpr uint32_t kEmptyKey = 0xFFFFFFFFu;
    static constexpr size_t kFigureSlots = 1024;
    // The slot of (weapon, row), null when the table is too full to take it (then the figure is
    // computed each time).
    Figures* figures(int16_t weaponRow, int16_t row);
    // The row's own facts (priority, slowed, maximum energy), kept in the slot of weapon 0, which
    // has no rate of its own; null as figures.
    Figures* rowFacts(int16_t row);

    bool buildClasses();
    int32_t bestOfClass(size_t cls, int32_t airborne);
    void chooseFromClasses(CSimUnit& u);

    struct SquadClass
    {
        int16_t row = 0;
        uint8_t hostile = 0;
        int32_t best[2] = {-1, -1};  // unit index per airborne state, -1 for none
        bool stale[2] = {false, false};
    };
    static constexpr size_t kMaxClasses = 32;

    std::vector<CSimUnit> m_units;
    std::vector<uint8_t> m_classOf; // class index of each unit, sized with the units
    std::array<SquadClass, kMaxClasses> m_classes{};
    size_t m_classCount = 0;
    std::array<Figures, kFigureSlots> m_figures{};
    size_t m_figuresUsed = 0;
};

// The damage rate of a weapon row against a target type row.
float SimDamageRate(int16_t weaponRow, int16_t targetRow);

} // namespace km
