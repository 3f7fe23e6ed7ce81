// The network messages of the screen functions: the host records them, clients repeat them.
#pragma once
#include "services/NetMsgIds.h"

#include <cstdint>

// Command (16 bits: 0 black, 1 fade in, 2 fade out, 3 fade to), colour (32 bits), time (32 bits).
// The argument of game::setCinescope, or that of game::setInstantCinescope plus 100 (16 bits).
