// The client's receivers of the host's messages on party colours, cinema bars, a missile's heading,
// build-grid placement ids, the collision map, the height of the last effect object and the view's
// scroll position of a replay, and of the messages that change nothing on a client. Each checks
// its numbers first; a bad message is skipped with a network-log line and changes nothing.
#pragma once

namespace km {

// Registers them with the network's client side (with the other world receivers).
void InstallMapAndViewReceivers();

} // namespace km
