// The client's receivers of the host's movement, path and command-list changes: positions, wanted
// speeds and drive directions go into the object's movement queue at their place in the frame;
// paths arrive whole, cut, freed or advanced; command lists are freed or a node changed.
#pragma once

namespace km {

// Registers them with the network's client side (with the other world receivers).
void InstallMotionReceivers();

} // namespace km
