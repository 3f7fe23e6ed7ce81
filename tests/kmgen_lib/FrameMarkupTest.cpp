// Frame mark-up: the tags and attributes that build frame trees.
#include "kmgen_lib/FrameTestContent.h"
#include "kmgen_lib/_frame.h"
#include "kmgen_lib/xml.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using km::_frame;
using km::_frame_blankFrame;
using km::_frame_contentFrame;
using km::_frame_rootFrame;
using km::_frame_splitFrame;

namespace {

// The content factory is static and shared by all frames, so it is set before each test and
// removed afterwards; otherwise later tests would inherit it.
class FrameMarkup : public ::testing::Test
{
protected:
    void SetUp() override { _frame::contentFactory_set(MakeBoxContent); }
    void TearDown() override { _frame::contentFactory_set(nullptr); }

    // The frame built from one tag.
    static std::unique_ptr<_frame> Build(const char* markup)
    {
        // createFromTag hands over a new frame that the caller owns, or null for a tag it does not
        // know, so callers may use the result unchecked only with known tags.
        km::xmlTag tag;
        tag.parseNextTag(markup, false);
        return std::unique_ptr<_frame>(_frame::createFromTag(tag));
    }
};

std::string ContentText(_frame* frame)
{
    km::_frameContent* content = frame->content_get();
    return content && content->text_get() ? content->text_get() : "<none>";
}

} // namespace

TEST_F(FrameMarkup, ParseBuildsSplitsContentsAndBlanks)
{
    _frame_rootFrame root;
    _frame::parse(&root, "<sfv><cf>a</cf><blank fixsize=2/><cf>b</cf></sfv>");
    ASSERT_EQ(root.subframe_count(), 1);
    _frame* column = root.subframe_get(0);
    EXPECT_EQ(column->orientation_get(), 2);
    EXPECT_EQ(column->pParent, &root);
    ASSERT_EQ(column->subframe_count(), 3);
    EXPECT_EQ(ContentText(column->subframe_get(0)), "a");
    ASSERT_TRUE(column->subframe_get(1)->isBlank());
    // The cast is unchecked, so isBlank has to be confirmed on the line before.
    EXPECT_EQ(static_cast<_frame_blankFrame*>(column->subframe_get(1))->sSize, 2);
    EXPECT_EQ(ContentText(column->subframe_get(2)), "b");
    // Content points back to the frame that holds it, and that link must be set when the frame is
    // built.
    EXPECT_EQ(column->subframe_get(2)->content_get()->owner_get(), column->subframe_get(2));
}

TEST_F(FrameMarkup, EveryTopLevelTagBecomesASubframeAndLaysOut)
{
    _frame_rootFrame root;
    // The unknown tag between the two known ones is skipped without ending the parse, so two
    // subframes remain. The doubled blank before fixwidth must not disturb the attributes.
    _frame::parse(&root, "<sfh><cf>40</cf><cf  fixwidth=50 align=cr spacing=1>20</cf></sfh>\n"
                         "<unknown/>\n"
                         "<cf spacing=5 align=tl varwidth=1>30x12</cf>");
    ASSERT_EQ(root.subframe_count(), 2);
    // Widths and heights are worked out here, so the size checks have to come after it.
    root.layout(200, 5000);
    _frame* row = root.subframe_get(0);
    EXPECT_EQ(row->orientation_get(), 1);
    _frame* number = row->subframe_get(1);
    EXPECT_EQ(number->sAlign, 6);
    EXPECT_EQ(number->sSpacing, 1);
    EXPECT_EQ(number->width_get(-1), 50);
    _frame* text = root.subframe_get(1);
    EXPECT_EQ(text->width_get(-1), 200);
    // The content is 12 high and the spacing of 5 counts above and below: 12 + 2 * 5 = 22.
    EXPECT_EQ(text->height_get(-1), 22);
    // The subframes of the root are stacked, so the 12 of the row and the 22 of the text add up.
    EXPECT_EQ(root.height_get(-1), 12 + 22);
}

TEST_F(FrameMarkup, WidthAndSizeSettings)
{
    struct Case
    {
        const char* markup;
        int16_t expected;
    };
    // fixwidth wins when both are given, and varwidth is stored negated, so the sign tells the two
    // apart. An empty value counts as 0, and " -7px" is read past the blank and up to the 'p'.
    const Case contentCases[] = {
        {"<cf fixwidth=50 varwidth=1>x</cf>", 50}, {"<cf varwidth=2>x</cf>", -2},         {"<cf>x</cf>", 0},
        {"<cf fixwidth=\"\">x</cf>", 0},           {"<cf fixwidth=\" -7px\">x</cf>", -7},
    };
    for (const Case& c : contentCases) {
        SCOPED_TRACE(c.markup);
        // The frame is a temporary that lives to the end of this statement, so the raw pointer
        // must not be kept beyond it.
        EXPECT_EQ(static_cast<_frame_contentFrame*>(Build(c.markup).get())->sBreakAt, c.expected);
    }
    const Case splitCases[] = {
        {"<sfh fixwidth=80 varwidth=3/>", 80},
        {"<sfv varwidth=3/>", -3},
        {"<sfv/>", 0},
    };
    for (const Case& c : splitCases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(static_cast<_frame_splitFrame*>(Build(c.markup).get())->sWidth, c.expected);
    }

    auto blank = Build("<blank/>");
    auto* b = static_cast<_frame_blankFrame*>(blank.get());
    EXPECT_EQ(b->sSize, -1);
    EXPECT_EQ(b->sFixWidth, -1);
    EXPECT_EQ(b->sFixHeight, -1);
    blank = Build("<blank varsize=4 fixwidth=3 fixheight=9/>");
    // The assignment above destroyed the first frame, so the old pointer is dead and has to be
    // fetched again.
    b = static_cast<_frame_blankFrame*>(blank.get());
    EXPECT_EQ(b->sSize, -4);
    EXPECT_EQ(b->sFixWidth, 3);
    EXPECT_EQ(b->sFixHeight, 9);
    // A fixed size takes precedence over a variable one, whose 4 would have been stored as -4.
    EXPECT_EQ(static_cast<_frame_blankFrame*>(Build("<blank fixsize=6 varsize=4/>").get())->sSize, 6);
}

TEST_F(FrameMarkup, CommonAttributesAreReadOnlyWhenNotEmpty)
{
    struct Case
    {
        const char* markup;
        int16_t align;
    };
    // Alignment names match in either letter case. An unknown name stores the lookup's miss, -1,
    // whereas an empty value is skipped and leaves the default of 1.
    const Case cases[] = {
        {"<blank align=BR/>", 9},
        {"<blank align=cc/>", 5},
        {"<blank align=xx/>", -1},
        {"<blank align=\"\"/>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(Build(c.markup)->sAlign, c.align);
    }

    auto frame = Build("<sfv type=12 spacing=\"3\" custom=\"unit 7\" tooltip=\"Hit points\"/>");
    EXPECT_EQ(frame->sType, 12);
    EXPECT_EQ(frame->sSpacing, 3);
    EXPECT_STREQ(frame->custom_get(), "unit 7");
    EXPECT_STREQ(frame->tooltip_get(), "Hit points");

    frame = Build("<sfv type=\"\" custom=\"\"/>");
    EXPECT_EQ(frame->sType, 0);
    // An empty attribute leaves the text null, not an empty string, so callers have to expect
    // null.
    EXPECT_EQ(frame->custom_get(), nullptr);
    EXPECT_EQ(frame->tooltip_get(), nullptr);
}

TEST_F(FrameMarkup, UnknownTagsAndTagsInsideLeavesBuildNothing)
{
    EXPECT_EQ(Build("<img src=x/>"), nullptr);

    auto row = Build("<sfh><cf>a</cf><img/><cf>b</cf></sfh>");
    EXPECT_EQ(row->subframe_count(), 2);

    // A content frame is a leaf: the inner tag neither becomes a subframe nor adds to the text,
    // which ends at "outer".
    auto cf = Build("<cf>outer<cf>inner</cf></cf>");
    EXPECT_EQ(cf->subframe_count(), 0);
    EXPECT_EQ(ContentText(cf.get()), "outer");
}

TEST_F(FrameMarkup, ContentTextIsTidiedForAllButTheFirstTag)
{
    _frame_rootFrame root;
    _frame::parse(&root, "<cf> a </cf><cf>\n  b\n\n  c \n</cf>");
    ASSERT_EQ(root.subframe_count(), 2);
    // The first tag keeps its blanks. In the second, each line loses its outer blanks and the
    // empty line disappears, which leaves "b\nc".
    EXPECT_EQ(ContentText(root.subframe_get(0)), " a ");
    EXPECT_EQ(ContentText(root.subframe_get(1)), "b\nc");
}

TEST_F(FrameMarkup, WithoutAFactoryAContentFrameStaysEmpty)
{
    // Undoes what SetUp installed, before the parse needs it.
    _frame::contentFactory_set(nullptr);
    _frame_rootFrame root;
    _frame::parse(&root, "<cf fixwidth=30>text</cf>");
    ASSERT_EQ(root.subframe_count(), 1);
    EXPECT_EQ(root.subframe_get(0)->content_get(), nullptr);
    root.layout(100, 100);
    // The frame is still built and can be laid out, but without content it takes the 100 offered
    // by layout and not its fixwidth of 30.
    EXPECT_EQ(root.subframe_get(0)->width_get(-1), 100);
}
