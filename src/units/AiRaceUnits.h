// The AI race's event and request routines: the lab's shield research, shield modules and the
// troopers' front shields, the heavy unit's drain, repair plates, the stalker drone, the reaper,
// the droneship, the skimmer and its second weapon, the teleporter, the dominator and the enhancer.
#pragma once
#include "kmgen_lib/CLine2D.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectRoutines.h"

#include <cstdint>

namespace km {

constexpr int16_t GROUP_AI_MODULE = 335;
constexpr int16_t GROUP_AI_TELEPORTER = 856;
// The party upgrade that gives the modules their shields.
constexpr int32_t UPGRADE_AI_SHIELD = 981;

// A shield that is up files its object in the shot-blocker grid ("ssectors"); lAttrs3 bit 28 marks
// the membership, and an inactive object keeps the mark without being filed.
void JoinShieldGrid(_OBJECT* obj);
void LeaveShieldGrid(_OBJECT* obj);

// The line of a shot or hit as it lies on the map: flight lines count y twice, map points once.
struct MapLine
{
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
};
MapLine MapLineOfFlight(const CLine2D& flight);
// Whether the trooper's front shield, facing (sDDir + 8) mod 32, faces a line of that direction.
bool TrooperShieldFaces(const _OBJECT* trooper, float dx, float dy);

bool evtAiLab(_OBJECT* obj, int32_t event);
bool evtAiModule(_OBJECT* obj, int32_t event);
RequestResult reqAiModule(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtAiTrooper(_OBJECT* obj, int32_t event);
RequestResult reqAiTrooper(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtAiHeavy(_OBJECT* obj, int32_t event);
bool evtAiPlate(_OBJECT* obj, int32_t event);
RequestResult reqAiPlate(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtAIStalkerDrone(_OBJECT* obj, int32_t event);
bool evtAIReaper(_OBJECT* obj, int32_t event);
bool evtAIHaymakerToxicShot(_OBJECT* obj, int32_t event);
bool evtAiDroneship(_OBJECT* obj, int32_t event);
bool evtAiSkimmer(_OBJECT* obj, int32_t event);
RequestResult reqAiSkimmer(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtAiSkimmerW2(_OBJECT* obj, int32_t event);
RequestResult reqAiSkimmerW2(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
// Teleporter: counter 0 the gate is open, counter 1 an activation is pending, sSubState it
// carries units. The toggle raises 396 on an open gate and 357 on a closed one, then flips it.
void AiTeleporterToggle(_OBJECT* obj);
bool evtAiTeleporter(_OBJECT* obj, int32_t event);
RequestResult reqAiTeleporter(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtAiDominator(_OBJECT* obj, int32_t event);
// Enhancer: sSubState its form 1-3, counter 0 busy, counter 1 the transition code of the action
// under way (1009, 1010, 1011).
bool evtAiEnhancer(_OBJECT* obj, int32_t event);
RequestResult reqAiEnhancer(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);

// The skimmers' timer phase: back to 0 at every level start and load, like the tanks'.
void ResetSkimmerPhase();
int32_t GetSkimmerPhase();

// Registers the routines under their names.
void InstallAiRaceUnits();

} // namespace km
