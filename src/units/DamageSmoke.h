// Damage smoke and the small registered routines: navigation points, sound emitters, clearing the
// order menu and the client's start of an object animation.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>

namespace km {

// Type rows of the order menu's HUD objects.
constexpr int16_t ROW_ORDER_MENU_ITEM = 98;
constexpr int16_t ROW_ORDER_MENU_FRAME = 97;

// Puffs of smoke at the type's smoke points while the object is damaged: every 31-50 ms below a
// third of its energy, every 106-125 ms below two thirds. Drawn by each machine for itself, from
// the drawing sequence, and never sent.
void EmitDamageSmoke(_OBJECT* obj, int16_t direction);
// A navigation point fires its entry events and is gone after its first processing.
void ProcessNavigationPoint(_OBJECT* obj);
// A sound emitter takes its entry step once; its sounds come from its event lines.
void ProcessSoundEmitter(_OBJECT* obj);
// Returns the order menu's HUD objects to the HUD pool and marks the order menu changed.
void ClearOrderMenu();
void StartObjectAnimation(_OBJECT* obj, int16_t frame, int16_t mode, int16_t first, int16_t last, int16_t period,
                          int16_t step);
// The client's handler of NETMSG_STARTOBJECTANIMATION: host number, then the six animation fields.
void OnStartObjectAnimation(const uint8_t* msg, int32_t size);

// Fills the object model's order-menu seam and the client's message slot.
void InstallSmallRoutines();

} // namespace km
