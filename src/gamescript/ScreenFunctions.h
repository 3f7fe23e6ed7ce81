// The network messages of the screen functions: the host records them, clients repeat them.
#pragma once
#include <cstdint>

// Command (16 bits: 0 black, 1 fade in, 2 fade out, 3 fade to), colour (32 bits), time (32 bits).
constexpr int16_t NETMSG_SCREENCMD = 163;
// The argument of game::setCinescope, or that of game::setInstantCinescope plus 100 (16 bits).
constexpr int16_t NETMSG_SETCINESCOPE = 78;
