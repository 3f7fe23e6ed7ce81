// Fire control of armed units and buildings: turning the turret, keeping or dropping the aimed-on
// object, the periodic target scan with the player's preferred targets first, reloading, the fire
// decision with salvos, and the muzzle points of the type's model.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>
#include <functional>

namespace km {

// Weapon columns.
constexpr int16_t COL_SALVO_ABANDON = 338;    // 0: a salvo stops without an aim or target
constexpr int16_t COL_PREFERRED_ONLY = 537;   // only the group's preferred target may be chosen
constexpr int16_t COL_PREFERABLE = 454;       // of a type: may stay a preferred target type
constexpr int16_t COL_AIM_LOCK_MODES = 154;   // of a type: bit 11 holds the turret in mode 1
// Events.
constexpr int32_t EVENT_RELOADED = 345;
constexpr int32_t EVENT_PREFERRED_DROPPED = 536;
// Bits.
constexpr int32_t ATTR3_WEAPON_DISABLED = 1 << 5;
constexpr int32_t ATTR3_NO_SCAN = 1 << 24;
constexpr int32_t ATTR3_RELOAD_GATE = 1 << 30;
constexpr int32_t ATTR4_MAY_FIRE = 1 << 19;
constexpr uint32_t ATTR4_SCAN_GATE_A = 1u << 30;
constexpr uint32_t ATTR4_SCAN_GATE_B = 1u << 31;
constexpr int32_t CMDFLAG_LOADED = 1 << 13;
constexpr int32_t kScanPeriodMs = 1500;
constexpr int16_t kStateAttackStanding = 6;

// A type's model as far as firing needs it: the muzzle boxes of its first record (six floats
// each: x, depth, height in tenths of a map unit, then three more) and the pivot they turn about.
struct MuzzleModel
{
    const float (*boxes)[6] = nullptr;
    int32_t count = 0;
    bool hasPivot = false;
    float pivot[3] = {};
};
// Filled by InstallFireControl (units/CombatBinding.cpp).
struct FireControlHooks
{
    // The model of a type for an operating mode (0 normal, 1 alternative); null when the type has
    // none for that mode. Mode 1 without its own model takes the normal one.
    std::function<const MuzzleModel*(int16_t row, int16_t mode)> muzzleModel;
};
FireControlHooks& GetFireControlHooks();

void TurnObjectDirections(_OBJECT* obj);
// The weapon step's turret step: the turret turns, then an object with an aim point set (or an
// aim lock held) learns whether its aim still rests on that point.
void TurnTurret(_OBJECT* obj);
void UpdateClientAim(_OBJECT* obj);
bool CheckAimedOnObject(_OBJECT* obj);
bool ScanForTargets(_OBJECT* obj);
// The building process's own periodic search, before its weapon step in the same tick.
void SearchBuildingTarget(_OBJECT* obj);
// The weapon step's firing preparation: reload, and the scan unless the object's own process
// searched already this tick.
void PrepareFiring(_OBJECT* obj);
// A client's live building aims at its aimed-on object (not for weapon kind 2); else its frame
// advances.
void UpdateClientBuildingAim(_OBJECT* obj);
void ReloadWeapon(_OBJECT* obj);
bool FireWeaponIfAimed(_OBJECT* obj, _OBJECT* target);
// The weapon step's aim-and-fire test: keep the aim, point it, fire when aimed.
bool AimAndFireTest(_OBJECT* obj);
void SelectMuzzle(_OBJECT* obj);
bool GetObjectFrameBox(const _OBJECT* obj, int16_t direction, float out[6]);
float GetMuzzleDepthOffset(const _OBJECT* obj);
float GetMuzzleScreenX(int16_t muzzle, int16_t direction, const _OBJECT* obj);
float GetMuzzleScreenY(int16_t muzzle, int16_t direction, const _OBJECT* obj);

} // namespace km
