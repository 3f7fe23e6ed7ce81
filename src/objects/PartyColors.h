// The party colour tables: the fixed standard colours, the current colours and the shade and dark
// colours derived from them.
#pragma once
#include <cstdint>

namespace km {

constexpr int32_t kPartyColorCount = 9;

// Party 0 first; these never change.
extern const uint32_t g_StdPartyColors[kPartyColorCount];

// Every getter answers 0 for a party outside 0 to 8; the updaters ignore such a party.
uint32_t GetPartyColor(int32_t party);
uint32_t GetStdPartyColor(int32_t party);
// Stores the current colour only; the derived colours follow with the two updaters below.
void SetPartyColorValue(int32_t party, uint32_t colour);

// Shade: the party colour's hue with the saturation and value of the reference colour (the
// standard colour of party 1 six times as bright). Dark: the hue with saturation 1 and value 0.5.
// A grey colour has no hue and stays grey at the new value. Both are opaque.
void UpdatePartyColorShade(int32_t party);
void UpdatePartyColorDark(int32_t party);
void UpdateAllPartyColorsShade();
void UpdateAllPartyColorsDark();
uint32_t GetPartyColorShade(int32_t party);
uint32_t GetPartyColorDark(int32_t party);

// Current colours back to the standard ones and every derived colour rebuilt (tests).
void ResetPartyColorTables();

} // namespace km
