// The rich text of the layout frames: cutting into words and icons, the inline codes and the icon
// table.
#include "gui/HudText.h"

#include "gfx/GameResources.h"
#include "gfx/StandardGfx.h"
#include "gfx/GfxSet.h"
#include "gfx/PureGfx.h"
#include "kmgen_lib/_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using km::CHudTextElement;

namespace {

// The nine HUD fonts get glyph-less metrics of their own (width 4 + step per character, so the
// font shows in the widths) and "GUI_sgmisc" holds a 20 x 10 image at index 10.
class HudText : public ::testing::Test
{
protected:
    // GetStandardFont hands out the program's shared fonts by reference, so each one is copied
    // before it is changed. Default width plus spacing gives 4 pixels per character at step 0 and
    // 12 at step 8.
    void SetUp() override
    {
        for (int step = 0; step < km::kHudFontSteps; ++step) {
            km::CFont& f = font(step);
            saved.push_back(f);
            f.sDefaultWidth = static_cast<int16_t>(3 + step);
            f.sCharSpacing = 1;
            f.sFixedWidth = 0;
            f.sMaxHeight = static_cast<int16_t>(10 + step);
            f.sLineSpacing = 2;
        }
        // Icon 3010 resolves to this image. It has a size but no pixel data, which is enough for
        // measuring.
        set.set(10, pureGfx_create(2, 20, 10, nullptr));
        savedHook = GetGameResourceHooks().findGfx;
        // The lambda captures the fixture and returns the address of its member, so the hook must
        // not outlive the test; TearDown puts the saved one back. Other set names find nothing.
        GetGameResourceHooks().findGfx = [this](const char* name) {
            return std::string(name) == "GUI_sgmisc" ? &set : nullptr;
        };
        km::g_sHudFontOffset = 0;
    }
    void TearDown() override
    {
        for (int step = 0; step < km::kHudFontSteps; ++step)
            font(step) = saved[static_cast<size_t>(step)];
        GetGameResourceHooks().findGfx = savedHook;
        km::g_sHudFontOffset = 0;
    }

    // Returns a reference, so assigning through it changes the shared font itself.
    static km::CFont& font(int step) { return GetStandardFont(static_cast<int16_t>(FNT_IG0 + step)); }

    // The elements of a text in order.
    std::vector<const CHudTextElement*> split(const std::string& text)
    {
        // Each call replaces the previous content, which owns the elements. Pointers from an
        // earlier split must not be used after the next one.
        content = std::make_unique<km::CHudTextContent>();
        content->text_set(text.c_str(), static_cast<int32_t>(text.size()));
        content->elements_create();
        std::vector<const CHudTextElement*> out;
        for (int i = 0; i < content->element_count(); ++i)
            out.push_back(static_cast<const CHudTextElement*>(content->element_get(i)));
        return out;
    }

    std::vector<km::CFont> saved;
    std::function<CGfxSet*(const char*)> savedHook;
    CGfxSet set;
    std::unique_ptr<km::CHudTextContent> content;
};

} // namespace

// A hyphen stays with the word before it, and a newline is kept as a flag on the word it ends
// rather than as an element. The two blanks after "known" become its gap, twice the width of one
// blank.
TEST_F(HudText, WordsBreakAtBlanksHyphensAndNewlines)
{
    const auto e = split("well-known  a\nb");
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0]->strText, "well-");
    EXPECT_EQ(e[1]->strText, "known");
    EXPECT_EQ(e[1]->gap_get(), 2 * font(0).getTextWidth(1, " ")) << "each blank widens the gap";
    EXPECT_EQ(e[2]->strText, "a");
    EXPECT_TRUE(e[2]->lineBreak_get());
    EXPECT_EQ(e[3]->strText, "b");
    EXPECT_FALSE(e[3]->lineBreak_get());
    // Measured in the first font: 4 per character, the line height 10 + 2.
    EXPECT_EQ(e[0]->width_get(), 5 * 4);
    EXPECT_EQ(e[0]->height_get(), 12);
    EXPECT_EQ(e[0]->sIcon, -1);
}

// The step is the code's number plus the global offset, held within the nine fonts: 3 + 7 = 10
// becomes 8, and 1 - 2 = -1 becomes 0. A closing tag returns to the font before it. Tags also cut
// the text, so "big", "small" and "tail" are separate elements without any blanks.
TEST_F(HudText, FontCodesStackAndTheOffsetIsClamped)
{
    struct Case
    {
        int16_t offset;
        const char* text;
        std::vector<int> steps; // the font step of each element
    };
    const Case cases[] = {
        {0, "[f:2]big[/f]small[/f]tail", {2, 0, 0}}, // the first font is never removed
        {7, "[f:3]x", {8}},
        {-2, "[f:1]x", {0}},
        {0, "[F:4]x[fx]y", {4, 4}}, // upper case reads the same; "f" without a colon is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Set before split, because the elements get their fonts while the text is cut.
        km::g_sHudFontOffset = c.offset;
        const auto e = split(c.text);
        // Stops the test on a wrong count, since the loop below indexes both lists by the same i.
        ASSERT_EQ(e.size(), c.steps.size());
        for (size_t i = 0; i < e.size(); ++i)
            EXPECT_EQ(e[i]->pFont, &font(c.steps[i])) << i;
    }
}

// Follows the two flags across one text: both are on for "a", only the underline for "b", and the
// closing u tag ends that before "c". Each tag starts a new element, even the unknown one before
// "d".
TEST_F(HudText, UnderlineAndBlinkEndAtAnyClosingTag)
{
    const auto e = split("[u][r]a[/f]b[/u]c[x]d");
    ASSERT_EQ(e.size(), 4u);
    EXPECT_TRUE(e[0]->bUnderline && e[0]->bBlink);
    EXPECT_TRUE(e[1]->bUnderline) << "a closing f tag keeps the underline";
    EXPECT_FALSE(e[1]->bBlink) << "but stops the blinking";
    EXPECT_FALSE(e[2]->bUnderline);
    EXPECT_EQ(e[3]->strText, "d") << "an unknown tag leaves no text";
}

// The margin counts on both sides: with -4 the 20 by 10 image measures 20 - 8 = 12 by 10 - 8 = 2.
// An icon without an image still yields an element, with width 0.
TEST_F(HudText, IconsTakeTheirImageSizeAndMargin)
{
    auto e = split("[i:3010]");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]->sIcon, 3010);
    EXPECT_EQ(e[0]->sIconMargin, 0);
    EXPECT_EQ(e[0]->width_get(), 20);
    EXPECT_EQ(e[0]->height_get(), 10);
    EXPECT_TRUE(e[0]->strText.empty());

    e = split("[i:3010,-4]x");
    ASSERT_EQ(e.size(), 2u) << "an icon ends at the next character";
    EXPECT_EQ(e[0]->width_get(), 12);
    EXPECT_EQ(e[0]->height_get(), 2);
    EXPECT_EQ(e[1]->strText, "x");

    e = split("[i:3011]");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]->width_get(), 0) << "no image, no size";

    // The lookup goes through the hook into the fixture's set, so the very same image pointer must
    // come back. Icons 3010 and 3012 differ in colour, and an unknown number gives a null image.
    const km::HudIcon white = km::HudIcon_get(3010);
    EXPECT_EQ(white.image, set.get(10));
    EXPECT_EQ(white.drawMode, 4);
    EXPECT_EQ(white.colour, 0xFFFFFFFFu);
    EXPECT_EQ(km::HudIcon_get(3012).colour, 0xFFA0A0A0u);
    EXPECT_EQ(km::HudIcon_get(4000).image, nullptr);
}

// The blank has already finished "ab"; the unclosed tag after it yields neither an element nor
// literal text.
TEST_F(HudText, AnOpenTagEndsTheText)
{
    const auto e = split("ab [f:2");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]->strText, "ab");
}

TEST_F(HudText, TheFrameMarkupUsesItForContentFrames)
{
    // The factory is global and has to be in place before parse, which creates the content of the
    // cf frame. It is cleared before the first assertion, so a failing check cannot leave it set
    // for other tests.
    km::_frame::contentFactory_set(km::CreateHudTextContent);
    km::_frame_rootFrame root;
    km::_frame::parse(&root, "<sfv><cf>one two</cf></sfv>");
    km::_frame::contentFactory_set(nullptr);
    ASSERT_EQ(root.subframe_count(), 1);
    km::_frame* split = root.subframe_get(0);
    ASSERT_EQ(split->subframe_count(), 1);
    km::_frameContent* text = split->subframe_get(0)->content_get();
    ASSERT_NE(dynamic_cast<km::CHudTextContent*>(text), nullptr);
    // The test never calls elements_create itself; after layout the two words must be there as
    // elements.
    text->layout(0, 0);
    EXPECT_EQ(text->element_count(), 2);
}
