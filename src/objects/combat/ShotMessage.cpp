// NETMSG_ADDSHOTOBJECT: the shot record as the message table lays it out.
#include "objects/combat/ShotMessage.h"

#include "net/NetMessages.h"

#include <cmath>

namespace km {

using ShotMsg = NetMsg<NETMSG_ADDSHOTOBJECT>;

// Converts between the shot record and its network message. The writer posts one and the reader
// rebuilds it, both field by field through the same message type, so a new field has to be added
// in both places. The reader leaves its output untouched unless the whole body is accepted.
void WriteAddShotMessage(const AddShotMessage& msg)
{
    net_post(ShotMsg{.shooterNr = msg.shooterNr,
                     .shotNr = msg.shotNr,
                     .typeRow = msg.typeRow,
                     .x = msg.world[0],
                     .y = msg.world[1],
                     .height = msg.world[2],
                     .velX = msg.vel[0],
                     .velY = msg.vel[1],
                     .velZ = msg.vel[2],
                     .curve = msg.curve,
                     .altitudeRate = msg.altitudeRate,
                     .altitude = msg.altitude,
                     .attrs3 = msg.attrs3,
                     .direction = msg.direction,
                     .elapsed = msg.elapsed});
}

bool ReadAddShotMessage(const uint8_t* body, int32_t length, AddShotMessage& out)
{
    // A longer body is accepted and its rest ignored; a shorter one is refused, as reading it
    // would run past the end.
    if (!body || length < kAddShotBodyLength)
        return false;
    const ShotMsg m = ShotMsg::read(body);
    // One NaN or infinity would carry over into each position computed from it, so a single bad
    // value refuses the message.
    for (float v : {m.x, m.y, m.height, m.velX, m.velY, m.velZ, m.curve, m.altitudeRate, m.altitude})
        if (!std::isfinite(v))
            return false;
    out = AddShotMessage{.shooterNr = m.shooterNr,
                         .shotNr = m.shotNr,
                         .typeRow = m.typeRow,
                         .world = {m.x, m.y, m.height},
                         .vel = {m.velX, m.velY, m.velZ},
                         .curve = m.curve,
                         .altitudeRate = m.altitudeRate,
                         .altitude = m.altitude,
                         .attrs3 = m.attrs3,
                         .direction = m.direction,
                         .elapsed = m.elapsed};
    return true;
}

} // namespace km
