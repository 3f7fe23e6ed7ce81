// Counted text duplicates: StrDupMem keeps the total size of the texts it holds out.
#pragma once
#include <cstdint>

namespace km {

// A heap copy of the text (free it with StrDupMemReplace or std::free); null for a null text.
// Adds length + 1 to the byte counter.
char* StrDupMem(const char* text);
// Frees the holder's text (taking its size off the counter), then holds a copy of text, or null.
void StrDupMemReplace(const char* text, char*& holder);
// Total length + 1 of the texts currently held through StrDupMem (the debug line shows it).
int32_t StrDupMemByteCount();

} // namespace km
