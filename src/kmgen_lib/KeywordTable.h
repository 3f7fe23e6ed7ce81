// Keyword tables ({id, text} ended by {-1, null}) and counted named-value tables.
#pragma once
#include <cstdint>

namespace km {

struct KeywordPair
{
    int32_t id;
    const char* text;
};

struct NamedValue
{
    const char* text;
    int32_t value;
};

// The id of the first pair whose text equals the text (case-sensitive); -1 at the end pair.
int32_t LookupKeyword(const char* text, const KeywordPair* table);
// The text of the first pair with the id, null when none before the end pair.
const char* LookupKeywordName(const KeywordPair* table, int32_t id);
// The value of the first equal name (case-sensitive), 0 when none.
int32_t LookupNamedValue(const char* text, const NamedValue* table, int32_t count);

} // namespace km
