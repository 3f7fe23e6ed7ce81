// The line form the demo data's text sources share: fields split at ';' with blanks around them
// removed, "//" starting a comment, blank lines skipped.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace demo {

std::string TrimText(const std::string& s);
std::vector<std::string> SplitFields(const std::string& line);
// A whole decimal number (or "0x" hex) within the bounds.
bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t& out);

// Calls `line` with the fields and the number of every line that holds more than a comment; a
// reason it returns ends the walk with "<label>:<line>: <reason>" in *error and false.
bool ForEachFieldLine(const std::string& text, const std::string& label, std::string* error,
                      const std::function<std::string(const std::vector<std::string>& fields, int number)>& line);

} // namespace demo
