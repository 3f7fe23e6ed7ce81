// Conversion between the game's 8-bit code page (Windows-1252) and UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace platform {

std::string CodePageToUtf8(std::string_view text);
// Characters the code page lacks, and malformed UTF-8, become '?'.
std::string Utf8ToCodePage(std::string_view text);

} // namespace platform
