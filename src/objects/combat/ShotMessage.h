// NETMSG_ADDSHOTOBJECT (54): the shot the host fires, as the clients rebuild it. The message
// table's row drives both the host's writer and the clients' reader.
#pragma once
#include <cstdint>

namespace km {

constexpr int16_t kAddShotBodyLength = 50; // bytes after the message id

struct AddShotMessage
{
    int16_t shooterNr = 0;  // the shooter's number on the host
    uint16_t shotNr = 0;    // the shot's number on the host
    int16_t typeRow = 0;
    float world[3] = {};    // x, y (doubled), height
    float vel[3] = {};      // direction of flight per unit of speed
    float curve = 0.0f;
    float altitudeRate = 0.0f;
    float altitude = 0.0f;
    int32_t attrs3 = 0;
    uint16_t direction = 0; // drive and aim direction, 32 steps
    int16_t elapsed = 0;    // the shot's own time already elapsed
};

// Appends the message (id and body) to the host's queued package.
void WriteAddShotMessage(const AddShotMessage& msg);
// Reads the body (the bytes after the id, little-endian); false when it is shorter than the body or
// a float is not finite. The numbers and the type row are the receiver's to check.
bool ReadAddShotMessage(const uint8_t* body, int32_t length, AddShotMessage& out);

} // namespace km
