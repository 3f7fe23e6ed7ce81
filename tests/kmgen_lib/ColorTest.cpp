// Tests of the colour arithmetic: scaling, blending, HSL round trips and the ordered dither.
#include "kmgen_lib/color.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace km;

TEST(Color, ScaleAndBlend)
{
    EXPECT_EQ(ColorBlend(0xFF000000, 0xFFFFFFFF, 0.5f), 0xFF7F7F7Fu);
    EXPECT_EQ(ColorBlend(0x12345678, 0x9ABCDEF0, 0.0f), 0x12345678u);
    EXPECT_EQ(ColorBlend(0x12345678, 0x9ABCDEF0, 1.0f), 0x9ABCDEF0u);
    // Extrapolation is allowed, but a channel never spills into its neighbour.
    EXPECT_EQ(ColorBlend(0x00000080, 0x000000FF, 3.0f), 0x000000FFu);
    EXPECT_EQ(ColorBlend(0x00008000, 0x00000000, -1.0f), 0x0000FF00u);
    EXPECT_EQ(ColorBlend(0x00000080, 0x000000FF, -2.0f), 0x00000000u);

    EXPECT_EQ(ColorScale(0x80402010, 4.0f), 0xFFFF8040u);
    EXPECT_EQ(ColorScale(0x80402010, 0.5f), 0x40201008u);
    EXPECT_EQ(ColorScale(0x80402010, -1.0f), 0x00000000u);
    EXPECT_EQ(do_color_scaleRgb(0x80402010, 2.0f), 0x80804020u);
    EXPECT_EQ(do_color_scaleAlpha(0x80402010, 0.5f), 0x40402010u);
    EXPECT_FLOAT_EQ(do_color_maxRgb(0x00306020), 96.0f);

    ColorToFloats(0x01020304, 1);
    EXPECT_FLOAT_EQ(ColorScratch[1][0], 1.0f);
    EXPECT_FLOAT_EQ(ColorScratch[1][3], 4.0f);

    // Bilinear: negative weights count as 0.
    EXPECT_EQ(ColorBlendBilinear(0xFF000000, 0xFFFF0000, 0xFF0000FF, 0xFFFFFFFF, -1.0f, 1.0f), 0xFF0000FFu);
    EXPECT_EQ(ColorBlendBilinear(0xFF000000, 0xFFFF0000, 0xFF0000FF, 0xFFFFFFFF, 1.0f, 0.0f), 0xFFFF0000u);
}

TEST(Color, FloatChannelsAndHsl)
{
    float rgb[3];
    ColorToRgbFloats(rgb, 0x12FF0033);
    EXPECT_FLOAT_EQ(rgb[0], 1.0f);
    EXPECT_FLOAT_EQ(rgb[1], 0.0f);
    EXPECT_FLOAT_EQ(rgb[2], 0.2f);
    EXPECT_EQ(RgbFloatsToColor(1.0f, 0.5f, 0.0f), 0xFFFF7F00u);
    EXPECT_EQ(RgbFloatsToColor(2.0f, -1.0f, 0.0f), 0xFFFF0000u);
    EXPECT_NEAR(Luminance(1, 1, 1), 1.0f, 1e-6);

    struct Case
    {
        float r, g, b, h, s, l;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 1, 0.5f},        {0, 1, 0, 1.0f / 3, 1, 0.5f},
        {0, 0, 1, 2.0f / 3, 1, 0.5f}, {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},
        {1, 1, 1, 0, 0, 1},           {0.2f, 0.4f, 0.8f, 0.6111111f, 0.6f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        float h, s, l;
        RgbToHsl(h, s, l, c.r, c.g, c.b);
        EXPECT_NEAR(h, c.h, 1e-5);
        EXPECT_NEAR(s, c.s, 1e-5);
        EXPECT_NEAR(l, c.l, 1e-5);
        float r, g, b;
        HslToRgb(r, g, b, h, s, l);
        EXPECT_NEAR(r, c.r, 1e-5);
        EXPECT_NEAR(g, c.g, 1e-5);
        EXPECT_NEAR(b, c.b, 1e-5);
    }
}

TEST(Color, DitherBuckets)
{
    // 255 to 5 bits: v / step = 30.879, bucket 14.
    EXPECT_EQ(DitherChannel(5, 8, 255, 0, 0), 31);
    EXPECT_EQ(DitherChannel(5, 8, 255, 2, 1), 30); // pattern 14 has this bit clear
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(DitherChannel(5, 8, 0, x, y), 0);

    // The bucket is the count of set bits over the 4x4 cell: for every value, the 16 positions
    // round up exactly that many times, and the result never passes the top level.
    for (int bits : {4, 5, 6}) {
        const int levels = 1 << bits;
        const float step = 256.0f / (levels - 1);
        for (int v = 0; v < 256; ++v) {
            const int base = static_cast<int>(v / step);
            const float frac = std::fmod(static_cast<float>(v), step) / step;
            int bucket = frac < 0.03125f    ? 0
                         : frac >= 0.96875f ? 16
                                            : static_cast<int>((frac - 0.03125f) / 0.0625f + 1);
            int ups = 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    int q = DitherChannel(bits, 8, v, x, y);
                    ASSERT_LE(q, levels - 1);
                    ASSERT_GE(q, base);
                    ups += q > base ? 1 : 0;
                }
            if (base + 1 <= levels - 1) {
                EXPECT_EQ(ups, bucket) << "bits " << bits << " value " << v;
            }
        }
    }
    // Positions repeat every 4 pixels, also to the left of and above the origin.
    EXPECT_EQ(DitherChannel(5, 8, 255, 6, 5), DitherChannel(5, 8, 255, 2, 1));
    EXPECT_EQ(DitherChannel(5, 8, 255, -2, -3), DitherChannel(5, 8, 255, 2, 1));
    EXPECT_EQ(DitherChannel(5, 8, -40, 0, 0), 0);
}
