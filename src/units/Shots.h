// Shots of the registered shot types: launch, the flight step with its hit test and range, the
// clients' copy of a shot the host fired, and the process routines of the machine-gun and test
// shots.
#pragma once
#include "objects/record/Object.h"
#include "objects/combat/ShotMessage.h"

#include <cstdint>

namespace km {

constexpr float kShotRange = 2000.0f;
constexpr int16_t COL_CRUISE_SPEED = 2;
constexpr int16_t COL_ACCELERATION = 14;
constexpr int16_t COL_HEIGHT_KEEPS_SCREEN = 249;

// State 22 to 3: screen position from the world position, damage, speed and direction; event 299.
void LaunchShot(_OBJECT* shot);
// A new shot takes what its hit needs from its shooter: the damage of its type, its place in the
// salvo and whether the shooter acted for itself.
void PrepareShotFromShooter(_OBJECT* shot);
// One flight step; on the host and in single player also the hit test and the range of 2000.
void FlyShot(_OBJECT* shot);
// The process routine of the machine-gun and test shots: a waiting shot launches and flies in
// the same processing.
void ProcessMGShot(_OBJECT* shot);
void ProcessTestShot(_OBJECT* shot);

// A client creates the shot the host announced (message 54): the shooter's loaded mark goes, the
// shot takes the sent flight values and is mapped under the host's number. Null, with a network
// log line, when the shooter is unknown, the shot's number is taken by a live object, the type row
// is not in the data base or a value is not finite.
_OBJECT* CreateShotFromMessage(int16_t shooterHostNr, int16_t shotHostNr, int16_t typeRow, const float values[9],
                               int32_t attrs3, int16_t direction, int16_t elapsed);
// The same from the message's body (the bytes after the id); false when it was dropped.
bool AddShotFromHost(const uint8_t* body, int32_t length);

// The routines of the shots in the handler registry.
void RegisterShotRoutines();

} // namespace km
