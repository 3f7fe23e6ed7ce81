// The nine party records (0 to 8) with the fields the shell's routines use so far.
#pragma once
#include "kmgen_lib/_cyclicCounter.h"

#include <cstdint>
#include <vector>

class CFogOfWarMap;

struct PartyRecord
{
    bool bNoFow = false;
    bool bInUse = false;
    CFogOfWarMap* pFogOfWar = nullptr;
    void* pFurtherRef = nullptr; // an object reference of the object model
    int16_t sSupplyUsed = 0;
    int16_t sSupplyReserved = 0;
    int16_t sResNetwork = -1;
    int16_t sRace = 0;
    std::vector<int16_t> upgradeStates; // 2 = researched
    std::vector<bool> enabledTypes;     // one bit per type row
    std::vector<int32_t> freeUnits;     // type rows the party may obtain without paying
};

constexpr int kPartyCount = 9;
extern PartyRecord g_Parties[kPartyCount];
