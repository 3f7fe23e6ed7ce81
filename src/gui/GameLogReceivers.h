// The client's receivers of the host's panel messages: rows, speakers, clearing, dismissing and
// freezing of the log panels and the conversation panel.
#pragma once

namespace km {

// A message naming no panel, or a row whose text does not end inside its stated length, is
// skipped with one network-log line and changes nothing.
void InstallGameLogReceivers();

} // namespace km
