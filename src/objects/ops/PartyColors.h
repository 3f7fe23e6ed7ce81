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

// Brightness factor sets 1 (units), 2 (other objects) and 4 (rings and markers): the stored party
// colours are dark and these lift them for drawing. A set other than 1, 2 or 4 reads 1.
float GetPartyBrightness(int32_t set, int32_t party);
void SetPartyBrightness(int32_t set, int32_t party, float factor);
// The party colour with red, green and blue scaled by the party's factor of set 1, 2 or 4.
uint32_t GetPartyColorMix1(int32_t party);
uint32_t GetPartyColorMix2(int32_t party);
uint32_t GetPartyColorMix4(int32_t party);

// Current colours and brightness factors back to the standard ones and every derived colour rebuilt (tests).
void ResetPartyColorTables();

} // namespace km
