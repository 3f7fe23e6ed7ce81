// The terminal a command-line run talks to: whether a person is there, and waiting for a key.
#pragma once

namespace platform {

// True when standard input is a terminal, so a person can answer.
bool StandardInputIsTerminal();

// Waits for one key press on the terminal (without echo, without Enter); returns at once when
// standard input is not a terminal, so unattended runs never hang.
void WaitForAnyKey();

// Reads one key press: from a terminal without echo and without Enter, otherwise the next byte of
// standard input (so a piped answer works). -1 at the end of input.
int ReadKeyPress();

} // namespace platform
