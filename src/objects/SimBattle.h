// A battle simulation between squads copied from the item data base: each squad picks its best
// target and weapon, deals its damage per step and loses members as its energy falls. The real
// objects are never touched.
#pragma once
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
    void chooseTarget(const CSimBattle& battle);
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

    void step(int32_t ms);
    void computeTotals();
    bool isDecided() const;
    bool isFinished();
    // Kinds 1, 2: the share of its starting energy a side has lost; 3, 4: the highest squad
    // damage rate of side 1, 2; 0 without units, for a side without energy and other kinds.
    float getLossRatio(int32_t kind) const;

private:
    std::vector<CSimUnit> m_units;
};

// The damage rate of a weapon row against a target type row.
float SimDamageRate(int16_t weaponRow, int16_t targetRow);

} // namespace km
