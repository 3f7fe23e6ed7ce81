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

// Registers every request above and those of the selection, the moves and the work orders with
// the network's host side, and the silo rocket bought for the sender's own party (275; another
// party drops the client).
void InstallHostRequests();

} // namespace km
