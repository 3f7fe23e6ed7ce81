// Party hostility from the installed party relation table.
#include "kmgen_lib/PartyRelations.h"

namespace km {
namespace {

int16_t g_count = 0;
const uint8_t* g_entries = nullptr;

// The entry for (a, b); false when there is none to read.
bool Entry(int32_t a, int32_t b, uint8_t& entry)
{
    if (a <= 0 || b <= 0 || !g_entries || a >= g_count || b >= g_count)
        return false;
    entry = g_entries[a * g_count + b];
    return true;
}

} // namespace

void SetPartyRelationTable(int16_t count, const uint8_t* entries)
{
    g_count = entries && count > 0 ? count : 0;
    g_entries = g_count ? entries : nullptr;
}

bool IsPartyRelationHostile(int32_t a, int32_t b)
{
    uint8_t e = 0;
    return Entry(a, b, e) && (e == 0 || e == ' ' || e == '!');
}

bool IsPartyRelationHostileOrdered(int32_t a, int32_t b)
{
    uint8_t e = 0;
    return Entry(a, b, e) && (e == 0 || (e == ' ' && a < b) || (e == '!' && b < a));
}

bool IsMapCellFree(int32_t a, int32_t b)
{
    return IsPartyRelationHostile(b, a);
}

} // namespace km
