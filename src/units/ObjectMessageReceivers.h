// The receivers of the host's party, building, animation, effect and notification messages, and
// the host's receivers of the party race, upgrade and view requests a client sends.
#pragma once

namespace km {

// Client: 44 (race), 46 (complex built), 47 (build ground), 48 (upgrade done), 60 (tiles removed),
// 62 and 63 (animation channels), 64 (complex code), 67 (direction vector), 68 (kill), 69 (self-
// destruction), 72 (view centre), 76 (party colour), 99 (notification), 150 and 151 (status
// effects), 152 (build time), 199 (fog opened for the own party), 230-233 (timers), 255 and 258-260
// (targets), 257 (upgrade state), 950-952 (effect objects), 970-995 (effect casts, draw-mode
// effects, emitters, anim states); 1010 and 1011 are never run. Host: 44 for the sender's own
// party, 48 for the sender's own building, 51 (the placement key's object, of the sender's own
// party, announced to every client), 221 (the sender's view). Every number is checked against its
// table before any lookup; a bad message is skipped with a network-log line, and a client request
// for another party or player drops that client.
void InstallObjectMessageReceivers();

} // namespace km
