// The terminal a command-line run talks to: whether a person is there, and waiting for a key.
#pragma once

namespace platform {

// True when standard input is a terminal, so a person can answer.
bool StandardInputIsTerminal();

// Waits for one key press on the terminal (without echo, without Enter); returns at once when
// standard input is not a terminal, so unattended runs never hang.
void WaitForAnyKey();

} // namespace platform
