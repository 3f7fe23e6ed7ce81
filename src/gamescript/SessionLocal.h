// What the session and player functions share inside the script interface.
#pragma once
#include <cstddef>

// Copies text into out (size bytes, always terminated); a longer text is cut with a "[W]" log
// line naming the function and what was cut. False when it was cut.
bool CopyCutText(const char* function, const char* what, const char* text, char* out, size_t size);

// The local player after a create, join or record: party 1, "Player", taking part, not ready;
// both send packages emptied.
void SetUpLocalPlayer();
