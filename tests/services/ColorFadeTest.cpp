// The screen colour fade: colours over time, visibility and the saved form.
#include "services/ColorFade.h"

#include "kmgen_lib/csb.h"

#include <gtest/gtest.h>

// Moves fades along by calling advance with fixed amounts, so no clock is involved, and compares
// the colours reached. A fade saved halfway must go on exactly like the one it was saved from.
TEST(ColorFade, FadesFromTheCurrentColourOverHalfTheTime)
{
    CColorFade fade;
    EXPECT_EQ(fade.getColor(), 0xFF000000u);
    EXPECT_TRUE(fade.isVisible());
    // A time of 1000 is over after 500: at 250 the alpha is halfway from 255 to 0, and 127.5 is
    // cut to 0x7F.
    fade.setTarget(0x00000000, 1000);
    fade.advance(250);
    EXPECT_EQ(fade.getColor(), 0x7F000000u);
    fade.advance(250);
    EXPECT_EQ(fade.getColor(), 0x00000000u);
    EXPECT_FALSE(fade.isVisible());

    CColorFade tint(0x00FFFFFF);
    EXPECT_FALSE(tint.isVisible());
    CColorFade faint(0x01000000);
    EXPECT_TRUE(faint.isVisible());

    CColorFade out(0xFF000000);
    out.fadeOut();
    out.advance(1000);
    EXPECT_EQ(out.getColor() >> 24, 0x7Fu);
}

TEST(ColorFade, SavedHalfwayReloadsTheSameColour)
{
    CColorFade fade(0x00000000);
    fade.setTarget(0xFF000000, 2000);
    fade.advance(500);
    fade.sValue = -2;
    fade.fValue = 0.25f;
    const uint32_t before = fade.getColor();

    km::_datastream stream(64);
    ASSERT_TRUE(fade.save(stream));
    ASSERT_EQ(stream.getPos(), CColorFade::kSavedSize);
    // The 2000 passed to setTarget is stored halved, as a period of 1000, with 500 of it gone.
    const uint8_t* bytes = stream.getBuffer();
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 1000) << "period first, little-endian";
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 500) << "then the position";

    stream.rewind();
    CColorFade loaded(0x12345678);
    ASSERT_TRUE(loaded.load(stream));
    EXPECT_EQ(loaded.getColor(), before);
    EXPECT_EQ(loaded.sValue, -2);
    EXPECT_EQ(loaded.fValue, 0.25f);
    // Both run on to the end, which shows that target and timing were restored and not just the
    // colour.
    fade.advance(500);
    loaded.advance(500);
    EXPECT_EQ(loaded.getColor(), fade.getColor());

    km::_datastream cut(CColorFade::kSavedSize - 1);
    CColorFade untouched(0x12345678);
    // One byte short: load must fail before it changes anything.
    EXPECT_FALSE(untouched.load(cut));
    EXPECT_EQ(untouched.getColor(), 0x12345678u);
}

TEST(ColorFade, TheScreenFadeStartsOpaqueBlack)
{
    EXPECT_EQ(g_screenFade.getColor(), 0xFF000000u);
    EXPECT_FALSE(g_screenFade.timer.isStarted());
}
