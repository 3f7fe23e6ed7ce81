// Reading a state trace (KM_STATE_TRACE) that a running program is still writing.
#pragma once
#include "support/TempDir.h"

#include <string>

namespace testsupport {

// The state trace as far as the game has written it whole: up to its last "tick" line. The game
// writes a tick's lines through a buffer, so a read may end inside the position list of the tick
// being written, or inside a line; the list before the last "tick" line is complete.
inline std::string WholeTrace(const std::string& path)
{
    const std::string trace = ReadFile(path);
    const size_t last = trace.rfind("\ntick ");
    return last == std::string::npos ? std::string() : trace.substr(0, last + 1);
}

} // namespace testsupport
