// The string members: matching, fields, number reading, formatting, and their bindings.
#include "zaririvo_lib/ScriptString.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int lowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// The first n characters compared without regard to ASCII letter case.
bool equalPrefixIgnoringCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const int ca = lowerAscii(static_cast<unsigned char>(a[i]));
        if (ca != lowerAscii(static_cast<unsigned char>(b[i])))
            return false;
        if (ca == 0)
            return true;
    }
    return true;
}

} // namespace

bool ScriptStringMatches(const char* text, const char* pattern, bool caseSensitive)
{
    if (!text || !pattern)
        return false;
    const size_t n = std::strlen(pattern);
    if (n > 0 && pattern[n - 1] == '*')
        return caseSensitive ? std::strncmp(text, pattern, n - 1) == 0
                             : equalPrefixIgnoringCase(text, pattern, n - 1);
    return caseSensitive ? std::strcmp(text, pattern) == 0 : ScriptStrICmp(text, pattern) == 0;
}

int32_t ScriptStringFieldCount(const char* text, const char* separators)
{
    std::vector<km::_string> fields;
    km::_string(text).split(separators, fields, true);
    return static_cast<int32_t>(fields.size());
}

bool ScriptStringField(const char* text, int32_t n, const char* separators, km::_string& field)
{
    std::vector<km::_string> fields;
    km::_string(text).split(separators, fields, true);
    if (n < 0 || n >= static_cast<int32_t>(fields.size()))
        return false;
    field = fields[static_cast<size_t>(n)];
    return true;
}

int32_t ScriptStringToLong(const char* text)
{
    if (!text)
        return 0;
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

float ScriptStringToFloat(const char* text)
{
    return text ? static_cast<float>(std::strtod(text, nullptr)) : 0.0f;
}

int32_t ScriptStringCharAt(const char* text, int32_t index)
{
    if (!text || index < 0 || static_cast<size_t>(index) >= std::strlen(text))
        return 0;
    return static_cast<int8_t>(text[index]);
}
