// The host's side of the players' work requests: build, harvest, deliver, continue building, take
// apart, board a transporter, enter a hub and repair. Each acts for the first object of the sending
// player's selection set; an object the request names must still be the one the client saw (same
// uid, not dead or removed).
#pragma once
#include <cstdint>

namespace km {

// The payload follows the message id; a short message or a foreign player field changes nothing
// and writes a network-log line.
void HostBuildBuilding(int16_t player, const uint8_t* payload, int32_t size);      // 205
void HostNewFountainToOccupy(int16_t player, const uint8_t* payload, int32_t size); // 206
void HostExtractorToStation(int16_t player, const uint8_t* payload, int32_t size); // 209
void HostContinueBuilding(int16_t player, const uint8_t* payload, int32_t size);   // 211
void HostDeconstruct(int16_t player, const uint8_t* payload, int32_t size);        // 212
void HostEnterTransporter(int16_t player, const uint8_t* payload, int32_t size);   // 213
void HostEnterHub(int16_t player, const uint8_t* payload, int32_t size);           // 214
void HostRepairUnit(int16_t player, const uint8_t* payload, int32_t size);         // 215

} // namespace km
