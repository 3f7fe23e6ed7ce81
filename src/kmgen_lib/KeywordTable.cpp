// Lookups in keyword and named-value tables.
#include "kmgen_lib/KeywordTable.h"

#include <cstring>

namespace km {
namespace {

// Searches constant tables one entry at a time and returns the first match. Keyword tables carry
// no length, so a walk stops only at a pair with both id -1 and null text; named-value tables are
// bounded by a count.
bool IsEnd(const KeywordPair& pair)
{
    return pair.id == -1 && !pair.text;
}

} // namespace

int32_t LookupKeyword(const char* text, const KeywordPair* table)
{
    if (!text || !table)
        return -1;
    // A pair with null text but another id is skipped and does not end the table.
    for (; !IsEnd(*table); ++table)
        if (table->text && std::strcmp(table->text, text) == 0)
            return table->id;
    return -1;
}

const char* LookupKeywordName(const KeywordPair* table, int32_t id)
{
    if (!table)
        return nullptr;
    for (; !IsEnd(*table); ++table)
        if (table->id == id)
            return table->text;
    return nullptr;
}

int32_t LookupNamedValue(const char* text, const NamedValue* table, int32_t count)
{
    if (!text || !table)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        if (table[i].text && std::strcmp(table[i].text, text) == 0)
            return table[i].value;
    // A stored value of 0 looks the same as a missing name.
    return 0;
}

} // namespace km
