// The host's receivers of the players' requests: every selection, order and target request a
// client sends reaches its host function with the sending connection's player; the target
// requests that name an object themselves (rally point, preferred target, ground target) act only
// on objects the player may order.
#pragma once
#include <cstdint>

namespace km {

// Each takes the payload after the message id. A short message, a named object that is no longer
// the one the client saw, or one the player may not order changes nothing (network log).
void HostNewFactoryDestination(int16_t player, const uint8_t* payload, int32_t size);  // 204
void HostSetPreferredTargetGroup(int16_t player, const uint8_t* payload, int32_t size); // 255
void HostSetGroundTarget(int16_t player, const uint8_t* payload, int32_t size);         // 258
void HostSetPreferredTarget(int16_t player, const uint8_t* payload, int32_t size);      // 260
// A building of the player's (or one it may order) is deconstructed; another is refused.
void HostDeconstructBuilding(int16_t player, const uint8_t* payload, int32_t size);     // 277
void HostSetGroundLine(int16_t player, const uint8_t* payload, int32_t size);           // 259
// A lock is cleared only on the player's own objects and only when no other player holds it; the
// clients hear of it as they hear of every unlock.
void HostUnlockObject(int16_t player, const uint8_t* payload, int32_t size);            // 103

// Orders for the player's units (the command group of the first valid object of the player's
// selection); nothing is added while that selection is empty. Each takes the payload after the
// message id, which names the player first.
void HostNewDestinationLine(int16_t player, const uint8_t* payload, int32_t size);    // 201
// The target may be any party's while it still carries the uid the client saw.
void HostNewTarget(int16_t player, const uint8_t* payload, int32_t size);             // 202
// Fields after the radius: type row, party, area flag, order flags (the order routine's own).
void HostNewTargetCircle(int16_t player, const uint8_t* payload, int32_t size);       // 203
// The units picked up move with the transporter: they must be the player's to order.
void HostTransporterToUnits(int16_t player, const uint8_t* payload, int32_t size);    // 207
void HostTransporterUnloading(int16_t player, const uint8_t* payload, int32_t size);  // 208
void HostWaitForOthers(int16_t player, const uint8_t* payload, int32_t size);         // 210
void HostSquadStop(int16_t player, const uint8_t* payload, int32_t size);             // 218
void HostSquadAction(int16_t player, const uint8_t* payload, int32_t size);           // 219

// Registers every request above and those of the selection, the moves, the work orders and the
// order menu with the network's host side (a request naming another player, or an object number
// no object can have, drops its sender; the fields come from the message's row), and the silo rocket bought for the sender's own party (275; another
// party drops the client).
void InstallHostRequests();

} // namespace km
