// The party this machine plays: in a network game the session's local party, otherwise the party
// the running level was started for, which the level start keeps here.
#pragma once
#include <cstdint>

// The party the running level was started for on this machine (1 until a level starts).
extern int16_t g_sLocalStartParty;

namespace km {
// The one answer to "which party is the player's" (also declared with the party records).
int16_t ObjLocalParty();
} // namespace km
