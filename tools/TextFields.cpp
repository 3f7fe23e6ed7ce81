// Fields of the demo data's text sources.
#include "tools/TextFields.h"

#include <cerrno>
#include <cstdlib>

namespace demo {

// Cuts text into lines and the lines into trimmed fields, and reads bounded integers.
// ForEachFieldLine drives the walk: it strips comments and carriage returns, skips blank lines and
// passes the result of SplitFields to its callback. The callback's first non-empty answer stops
// the walk and becomes the error.
std::string TrimText(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> SplitFields(const std::string& line)
{
    // Gives one field more than there are semicolons, empty ones included: a;;b; yields four, the
    // second and the last empty.
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(';', start);
        out.push_back(TrimText(line.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t& out)
{
    // strtoll would let an empty text pass as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old value would reject a good
    // number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno || *end || v < low || v > high)
        return false;
    out = v;
    return true;
}

bool ForEachFieldLine(const std::string& text, const std::string& label, std::string* error,
                      const std::function<std::string(const std::vector<std::string>& fields, int number)>& line)
{
    size_t lineStart = 0;
    for (int lineNumber = 1; lineStart <= text.size(); ++lineNumber) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        std::string content = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (const size_t comment = content.find("//"); comment != std::string::npos)
            content.erase(comment);
        // TrimText does not remove a carriage return, so it would cling to the last field.
        if (!content.empty() && content.back() == '\r')
            content.pop_back();
        if (TrimText(content).empty())
            continue;
        const std::string reason = line(SplitFields(content), lineNumber);
        if (!reason.empty()) {
            if (error)
                *error = label + ":" + std::to_string(lineNumber) + ": " + reason;
            return false;
        }
    }
    return true;
}

} // namespace demo
