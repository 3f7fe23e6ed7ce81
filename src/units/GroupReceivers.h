// The client's receivers of the host's group, lock and formation messages: objects joining or
// leaving command groups, the locking player, all directions at once and the group's last position,
// direction and formation value. Every object number is mapped and checked before use; a message
// naming an unknown object is skipped with a network-log line.
#pragma once

namespace km {

// Registers them with the network's client side (with the other world receivers).
void InstallGroupReceivers();

} // namespace km
