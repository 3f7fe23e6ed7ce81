// Stops in an attached debugger; without one the program ends.
#pragma once

namespace platform {

void BreakIntoDebugger();

} // namespace platform
