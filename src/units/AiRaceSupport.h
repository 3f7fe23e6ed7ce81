// What the AI race's unit and building routines share: their counters, type cells, events raised
// on their own objects and the party's upgrades.
#pragma once
#include "kmgen_lib/itemDb.h"
#include "objects/events/EventLines.h"
#include "objects/record/Object.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"

#include <cstdint>
#include <vector>

namespace km::airace {

constexpr int16_t COL_CLASS = 98;
constexpr int16_t COL_PARAMS = 346;
constexpr int16_t COL_CHARGES = 348;
constexpr int32_t ATTR3_UNFINISHED = 1 << 8;
constexpr int32_t ATTR3_KEEP_MODE = 1 << 7;
constexpr int32_t ATTR4_FREE_AIM = 1 << 19;

// sSubState is the first of the nine counters; the two after it are the types' counters 0 and 1.
inline int16_t& SubState(_OBJECT* obj)
{
    return obj->sCnt[0];
}
inline int16_t& Counter(_OBJECT* obj, int index)
{
    return obj->sCnt[1 + index];
}

inline int32_t Col(const _OBJECT* obj, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getInt(obj->sGroup, column, element);
}
inline float ColF(const _OBJECT* obj, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getFloat(obj->sGroup, column, element);
}

inline void Fire(_OBJECT* obj, int32_t event)
{
    do_event_fire(obj, event, false);
}

inline bool UpgradeActive(int16_t party, int32_t number)
{
    if (!IsValidParty(party) || number < 0)
        return false;
    const std::vector<int16_t>& states = g_Parties[party].upgradeStates;
    return static_cast<size_t>(number) < states.size() && states[static_cast<size_t>(number)] == 2;
}

} // namespace km::airace
