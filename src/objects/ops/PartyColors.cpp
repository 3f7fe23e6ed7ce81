// The party colour tables and the derivation of the shade and dark colours.
#include "objects/ops/PartyColors.h"

#include "kmgen_lib/color.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace km {

// Keeps a changeable colour for each party, seeded from a constant standard table, and serves
// variants of it by party index. Brightened variants are scaled on each request, so they follow a
// colour or factor change at once. The shade and dark variants are cached: they pass through HSV,
// keeping the party's hue while saturation and value are replaced, and stay as they were until
// their update routine runs. After SetPartyColorValue the caller therefore has to run both
// updates. An out-of-range party reads as colour 0, and writes to it are ignored.
const uint32_t g_StdPartyColors[kPartyColorCount] = {0xFF000000, 0xFF000A14, 0xFF001400,
                                                     0xFF230000, 0xFF301000, 0xFF181800,
                                                     0xFF140018, 0xFF141800, 0xFF282828};

namespace {

uint32_t s_current[kPartyColorCount] = {0xFF000000, 0xFF000A14, 0xFF001400, 0xFF230000, 0xFF301000,
                                        0xFF181800, 0xFF140018, 0xFF141800, 0xFF282828};
// Holds 0 for each party until the first shade update or a table reset; s_dark starts the same
// way.
uint32_t s_shade[kPartyColorCount] = {};
// Factors of sets 1, 2 and 4 (index 0, 1, 2).
constexpr float kStdBrightness[3] = {8.0f, 6.0f, 10.0f};
float s_brightness[3][kPartyColorCount] = {
    {8.0f, 8.0f, 8.0f, 8.0f, 8.0f, 8.0f, 8.0f, 8.0f, 8.0f},
    {6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f},
    {10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f}};
uint32_t s_dark[kPartyColorCount] = {};

constexpr float kShadeReferenceScale = 6.0f;
constexpr float kDarkSaturation = 1.0f;
constexpr float kDarkValue = 0.5f;

bool Valid(int32_t party)
{
    return party >= 0 && party < kPartyColorCount;
}

int32_t BrightnessIndex(int32_t set)
{
    // Maps set numbers to table rows; others, 3 included, give -1, which reads as factor 1 and
    // makes a write do nothing.
    return set == 1 ? 0 : set == 2 ? 1 : set == 4 ? 2 : -1;
}

struct Hsv
{
    float h = 0.0f; // degrees 0-360; meaningless for a grey
    float s = 0.0f;
    float v = 0.0f;
    bool grey = true;
};

Hsv ToHsv(uint32_t colour)
{
    float c[3];
    ColorToRgbFloats(c, colour);
    const float hi = std::max({c[0], c[1], c[2]});
    const float lo = std::min({c[0], c[1], c[2]});
    Hsv out;
    out.v = hi;
    // Black and greys leave here with grey still true; this also keeps both divisions below from
    // dividing by zero.
    if (hi <= 0.0f || hi == lo)
        return out;
    const float d = hi - lo;
    out.s = d / hi;
    out.grey = false;
    // The exact float comparison holds because hi is a copy of one of the channels. Adding 6
    // before fmod keeps reds that lean to blue positive: -0.5 becomes 5.5, so 330 degrees.
    if (hi == c[0])
        out.h = 60.0f * std::fmod((c[1] - c[2]) / d + 6.0f, 6.0f);
    else if (hi == c[1])
        out.h = 60.0f * ((c[2] - c[0]) / d + 2.0f);
    else
        out.h = 60.0f * ((c[0] - c[1]) / d + 4.0f);
    return out;
}

// Expects a hue of 0 or more; 360 wraps to 0. Hue 210 with s 1 and v 0.5 gives c 0.5, hp 3.5 and x
// 0.25, so case 3 yields 0xFF004080.
uint32_t FromHsv(float h, float s, float v)
{
    const float c = v * s;
    const float hp = std::fmod(h, 360.0f) / 60.0f;
    const float x = c * (1.0f - std::fabs(std::fmod(hp, 2.0f) - 1.0f));
    float r = 0.0f, g = 0.0f, b = 0.0f;
    switch (static_cast<int>(hp)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    // Lifts the three channels equally so that the brightest equals v.
    const float m = v - c;
    auto channel = [](float f) { return static_cast<uint32_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return 0xFF000000u | channel(r + m) << 16 | channel(g + m) << 8 | channel(b + m);
}

// The party's hue at the given saturation and value; a grey keeps saturation 0.
uint32_t Rehue(uint32_t colour, float s, float v)
{
    const Hsv hsv = ToHsv(colour);
    // Without the grey test the default hue 0 would turn black and greys red. Black at value 0.5
    // becomes 0xFF808080.
    return FromHsv(hsv.h, hsv.grey ? 0.0f : s, v);
}

const Hsv& ShadeReference()
{
    // Computed once from the constant table, so recolouring party 1 does not shift the other
    // shades.
    static const Hsv reference = ToHsv(do_color_scaleRgb(g_StdPartyColors[1], kShadeReferenceScale));
    return reference;
}

} // namespace

uint32_t GetPartyColor(int32_t party)
{
    return Valid(party) ? s_current[party] : 0;
}

uint32_t GetStdPartyColor(int32_t party)
{
    return Valid(party) ? g_StdPartyColors[party] : 0;
}

void SetPartyColorValue(int32_t party, uint32_t colour)
{
    if (Valid(party))
        s_current[party] = colour;
}

void UpdatePartyColorShade(int32_t party)
{
    if (Valid(party))
        s_shade[party] = Rehue(s_current[party], ShadeReference().s, ShadeReference().v);
}

void UpdatePartyColorDark(int32_t party)
{
    if (Valid(party))
        s_dark[party] = Rehue(s_current[party], kDarkSaturation, kDarkValue);
}

void UpdateAllPartyColorsShade()
{
    for (int32_t p = 0; p < kPartyColorCount; ++p)
        UpdatePartyColorShade(p);
}

void UpdateAllPartyColorsDark()
{
    for (int32_t p = 0; p < kPartyColorCount; ++p)
        UpdatePartyColorDark(p);
}

uint32_t GetPartyColorShade(int32_t party)
{
    return Valid(party) ? s_shade[party] : 0;
}

uint32_t GetPartyColorDark(int32_t party)
{
    return Valid(party) ? s_dark[party] : 0;
}

float GetPartyBrightness(int32_t set, int32_t party)
{
    const int32_t i = BrightnessIndex(set);
    return i >= 0 && Valid(party) ? s_brightness[i][party] : 1.0f;
}

void SetPartyBrightness(int32_t set, int32_t party, float factor)
{
    const int32_t i = BrightnessIndex(set);
    if (i >= 0 && Valid(party))
        s_brightness[i][party] = factor;
}

uint32_t GetPartyColorMix1(int32_t party)
{
    return do_color_scaleRgb(GetPartyColor(party), GetPartyBrightness(1, party));
}

uint32_t GetPartyColorMix2(int32_t party)
{
    return do_color_scaleRgb(GetPartyColor(party), GetPartyBrightness(2, party));
}

uint32_t GetPartyColorMix4(int32_t party)
{
    return do_color_scaleRgb(GetPartyColor(party), GetPartyBrightness(4, party));
}

void ResetPartyColorTables()
{
    for (int32_t i = 0; i < 3; ++i)
        std::fill(std::begin(s_brightness[i]), std::end(s_brightness[i]), kStdBrightness[i]);
    // Must come before the two updates, which read s_current.
    std::copy(std::begin(g_StdPartyColors), std::end(g_StdPartyColors), std::begin(s_current));
    UpdateAllPartyColorsShade();
    UpdateAllPartyColorsDark();
}

} // namespace km
