// The client's receivers of the host's party, collection, effect and resource network changes:
// supply values, object collections, status effect entries and buildings joining or leaving a
// network, and the order menu's update flags (build lists, the local party's stock). Every
// number is checked against its table before it is used; a bad message is skipped with a
// network-log line.
#pragma once

namespace km {

// Registers them with the network's client side (with the other world receivers), with the
// speed factor (71) and the host's receivers of a client's pause (73), menu (74) and speed step
// (71) requests; a pause or menu request naming another player drops that client.
void InstallSharedStateReceivers();

} // namespace km
