// The client's receivers of the host's world messages: objects made, freed and cleared, shots, hits,
// resource network amounts and the state messages that set a field of the current update object.
// Each checks its numbers against their tables first; a bad message is skipped with a network-log
// line and changes nothing.
#pragma once

namespace km {

// Registers the receivers with the network's client side and lets freed client objects forget
// their host numbers.
void InstallWorldReceivers();

} // namespace km
