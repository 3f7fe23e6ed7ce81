// Layout frames: measuring, layout, positions, element flow, hit tests and refused operations.
#include "kmgen_lib/FrameTestContent.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_frame.h"
#include "support/RaisedTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using km::_frame;
using km::_frame_blankFrame;
using km::_frame_contentFrame;
using km::_frame_rootFrame;
using km::_frame_splitFrame;

namespace {

// Keeps the bare address of a frame or an element, so both walkers below can share the type. An
// entry is good only while its tree lives, and comparing it with a derived frame pointer relies on
// the _frame base sitting at the start of the object.
struct Placed
{
    const void* what;
    int x;
    int y;
};

// Flattens a tree into a list the tests can index. The lambda captures nothing, so it converts to
// a plain callback, and the list travels through the user pointer. In the default order the top
// frame is entry 0, so its first child is entry 1.
std::vector<Placed> FramePositions(_frame* top, bool postOrder = false)
{
    std::vector<Placed> out;
    _frame::visitFrames(
        [](void* user, _frame* f, int x, int y) {
            static_cast<std::vector<Placed>*>(user)->push_back({f, x, y});
        },
        &out, top, postOrder);
    return out;
}

// Same scheme for the elements of the contents below top. Positions are relative to top, not to
// the element's own content, so frame spacing is already included.
std::vector<Placed> ElementPositions(_frame* top)
{
    std::vector<Placed> out;
    _frame::visitContents(
        [](void* user, km::_frameElement* e, int x, int y) {
            static_cast<std::vector<Placed>*>(user)->push_back({e, x, y});
        },
        &out, top);
    return out;
}

using testsupport::RaisedTexts;
using testsupport::RecordRaised;

} // namespace

TEST(FrameLayout, VerticalRootStretchesVariableContentAndWrapsItsText)
{
    _frame_rootFrame root;
    _frame_contentFrame* cf = BoxFrame(-1, "50x10+5 50x10+5 50x10+5 50x10", 3);
    root.subframe_add(cf);
    root.layout(200, 5000);

    EXPECT_EQ(root.width_get(-1), 200);
    EXPECT_EQ(cf->width_get(-1), 200);
    // Wrapped at 200 - 2 x 3: three boxes on the first line, the fourth on the second.
    EXPECT_EQ(cf->content_get()->width_get(), 160);
    // The line needs 50+5+50+5+50 = 160 and the gap after its last box is not counted. A fourth
    // box would end at 215, beyond the inner 194, so there are two lines of 10.
    EXPECT_EQ(cf->content_get()->height_get(), 20);
    // The spacing counts above and below: 20 + 2 x 3. The root adds nothing of its own.
    EXPECT_EQ(cf->height_get(-1), 26);
    EXPECT_EQ(root.height_get(-1), 26);

    const std::vector<Placed> boxes = ElementPositions(&root);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].x, 3);
    EXPECT_EQ(boxes[0].y, 3);
    // Spacing 3 plus two boxes with their gaps, 2 x (50 + 5).
    EXPECT_EQ(boxes[2].x, 113);
    EXPECT_EQ(boxes[3].x, 3);
    EXPECT_EQ(boxes[3].y, 13);
}

// A positive size is fixed and a negative one is a weight. The fixed 100 comes off 300 first. Each
// weighted frame then takes its share of what is still left, so the last one also absorbs the
// rounding: 200 x 1 / 3 = 66, then 134, and the three widths add up to exactly 300.
TEST(FrameLayout, HorizontalSplitSharesTheRestByWeightInOrder)
{
    _frame_splitFrame split(1);
    _frame_contentFrame* fixed = BoxFrame(100, "20");
    _frame_contentFrame* light = BoxFrame(-1, "20");
    _frame_contentFrame* heavy = BoxFrame(-2, "20");
    split.subframe_add(fixed);
    split.subframe_add(light);
    split.subframe_add(heavy);
    split.layout(300, -1);

    EXPECT_EQ(split.width_get(-1), 300);
    EXPECT_EQ(fixed->width_get(-1), 100);
    EXPECT_EQ(light->width_get(-1), 66);  // a third of the rest of 200
    EXPECT_EQ(heavy->width_get(-1), 134); // then the whole remaining rest
    // The boxes give no height, so BoxContent uses its default of 10.
    EXPECT_EQ(split.height_get(-1), 10);

    const std::vector<Placed> frames = FramePositions(&split);
    // Entry 0 is the split itself; the three children follow in the order they were added.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1].x, 0);
    EXPECT_EQ(frames[2].x, 100);
    EXPECT_EQ(frames[3].x, 166);
}

TEST(FrameLayout, BlankInVerticalSplitAddsItsSizeAndTakesTheInnerWidth)
{
    _frame_rootFrame root;
    auto* blank = new _frame_blankFrame(6);
    root.subframe_add(BoxFrame(50, "20"));
    root.subframe_add(blank);
    root.layout(100, 5000);

    // The 50 given to BoxFrame does not count as a height here: the content frame is as high as
    // its box, 10, and the blank adds its 6.
    EXPECT_EQ(root.height_get(-1), 10 + 6);
    EXPECT_EQ(blank->height_get(-1), 6);
    EXPECT_EQ(blank->width_get(-1), 100);
}

TEST(FrameLayout, BottomRightAlignmentStacksFromTheBottom)
{
    // The vertical split gets a box 100 high from its tall neighbour.
    _frame_splitFrame row(1);
    auto* column = new _frame_splitFrame(2);
    column->sAlign = 9;
    _frame_contentFrame* a = BoxFrame(30, "30x10");
    _frame_contentFrame* b = BoxFrame(50, "50x20");
    column->subframe_add(a);
    column->subframe_add(b);
    row.subframe_add(column);
    row.subframe_add(BoxFrame(40, "40x100"));
    row.layout(200, -1);

    // The column's own boxes need only 30; the other 70 is the free space that alignment puts
    // above them.
    EXPECT_EQ(column->getAvailHeight(), 100);
    const std::vector<Placed> frames = FramePositions(&row);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[2].what, a);
    // 100 - (10 + 20) = 70. Bottom alignment moves the stack as a whole, so a stays above b and b
    // follows at 70 + 10.
    EXPECT_EQ(frames[2].y, 70);
    EXPECT_EQ(frames[3].what, b);
    EXPECT_EQ(frames[3].y, 80);
    // Right alignment measures the inner width as right - left + 1, so stretched frames sit at 1.
    EXPECT_EQ(frames[2].x, 1);
    // The neighbour starts where the column ends, and the column is as wide as its wider box, 50.
    EXPECT_EQ(frames[4].x, 50);
}

// 300 children are more than one byte can count, so a narrow counter or a small fixed table in the
// layout would show up here.
TEST(FrameLayout, EverySubframeOfALongRowIsPlaced)
{
    _frame_splitFrame row(1);
    for (int i = 0; i < 300; ++i)
        row.subframe_add(new _frame_blankFrame(2));
    row.layout(-1, 4);
    EXPECT_EQ(row.width_get(-1), 600);
    const std::vector<Placed> frames = FramePositions(&row);
    ASSERT_EQ(frames.size(), 301u);
    // Entry 0 is the row, so entry 300 is the last child, at 299 x 2 = 598.
    EXPECT_EQ(frames[300].x, 598);
}

// The tree is a single chain of root, row and leaf, so the post-order list must be the exact
// reverse of the pre-order one.
TEST(FrameLayout, PostOrderVisitsChildrenBeforeTheirParent)
{
    _frame_rootFrame root;
    auto* row = new _frame_splitFrame(1);
    _frame_contentFrame* leaf = BoxFrame(0, "10");
    row->subframe_add(leaf);
    root.subframe_add(row);
    root.layout(50, 50);

    const std::vector<Placed> pre = FramePositions(&root, false);
    const std::vector<Placed> post = FramePositions(&root, true);
    ASSERT_EQ(pre.size(), 3u);
    ASSERT_EQ(post.size(), 3u);
    EXPECT_EQ(pre[0].what, &root);
    EXPECT_EQ(pre[2].what, leaf);
    EXPECT_EQ(post[0].what, leaf);
    EXPECT_EQ(post[2].what, &root);
}

TEST(FrameContent, FlowBreaksLinesAtTheMaximumWidth)
{
    BoxContent content;
    content.text_set("40x10+5 40x20+5 40x10+5", -1);
    content.layout(90, 1);
    EXPECT_EQ(content.createCalls, 1);
    // 40 + 5 + 40 = 85 fits into 90, but the third box would not. The width is that of the longest
    // line, not the maximum passed in.
    EXPECT_EQ(content.width_get(), 85);
    EXPECT_EQ(content.height_get(), 30);
    ASSERT_EQ(content.position_count(), 3);
    // The lower box of the first line sits on the line's bottom.
    EXPECT_EQ(content.position_get(0).x, 0);
    // The first line is as high as its tallest box, 20, so the box of height 10 starts at 20 - 10.
    EXPECT_EQ(content.position_get(0).y, 10);
    EXPECT_EQ(content.position_get(1).x, 45);
    EXPECT_EQ(content.position_get(1).y, 0);
    EXPECT_EQ(content.position_get(2).x, 0);
    EXPECT_EQ(content.position_get(2).y, 20);

    // Lines are aligned inside the content width; the elements are made only once.
    content.layout(90, 3);
    // Right alignment uses the content width of 85: 85 - 40 = 45. Against the maximum of 90 it
    // would be 50.
    EXPECT_EQ(content.position_get(2).x, 45);
    content.layout(90, 8);
    // Centred: (85 - 40) / 2 = 22.5, cut down to 22.
    EXPECT_EQ(content.position_get(2).x, 22);
    EXPECT_EQ(content.createCalls, 1);
}

TEST(FrameContent, LineBreakFlagEndsTheLineAndZeroMeansNoLimit)
{
    BoxContent content;
    content.text_set("10! 10+3 10+3 10", -1);
    content.layout(0, 1);
    EXPECT_EQ(content.position_get(1).x, 0);
    EXPECT_EQ(content.position_get(1).y, 10);
    // The second line holds 10+3, 10+3 and 10, so the last box starts at 26 and the line is 36
    // wide.
    EXPECT_EQ(content.position_get(3).x, 26);
    EXPECT_EQ(content.width_get(), 36);
    EXPECT_EQ(content.height_get(), 20);
}

TEST(FrameContent, ManyLinesGrowInsteadOfOverflowing)
{
    BoxContent content;
    std::string boxes;
    // The space after each box matters: BoxContent splits the text at blanks and makes one element
    // per word. Each box ends its line, so 1500 boxes of height 1 give 1500 lines even with no
    // width limit.
    for (int i = 0; i < 1500; ++i)
        boxes += "5x1! ";
    content.text_set(boxes.c_str(), -1);
    content.layout(0, 3);
    EXPECT_EQ(content.height_get(), 1500);
    EXPECT_EQ(content.position_get(1499).y, 1499);
}

TEST(FrameHitTest, FrameAtFindsTheInnermostFrameAndTooltipAtTheNearestTooltip)
{
    _frame_rootFrame root;
    auto* row = new _frame_splitFrame(1);
    row->tooltip_set("row");
    _frame_contentFrame* left = BoxFrame(100, "20");
    _frame_contentFrame* right = BoxFrame(100, "20");
    right->tooltip_set("right");
    row->subframe_add(left);
    row->subframe_add(right);
    root.subframe_add(row);
    root.layout(200, 5000);

    // Left covers x 0 to 99 and right 100 to 199. The point at 120 hits the right frame's own
    // area, not just its 20 wide box.
    EXPECT_EQ(_frame::frameAt(&root, 120, 5), right);
    EXPECT_EQ(_frame::frameAt(&root, 99, 9), left);
    EXPECT_EQ(_frame::frameAt(&root, 250, 5), nullptr);
    // The row is 10 high, so y runs from 0 to 9 and 10 is already outside.
    EXPECT_EQ(_frame::frameAt(&root, 5, 10), nullptr);
    EXPECT_STREQ(_frame::tooltipAt(&root, 120, 5), "right");
    // Left has no tooltip, so the search climbs to its parent, the row.
    EXPECT_STREQ(_frame::tooltipAt(&root, 5, 5), "row");
    EXPECT_EQ(_frame::tooltipAt(&root, 250, 5), nullptr);
}

TEST(FrameTree, FindByTypeStopsAtTheMaximumInDepthFirstOrder)
{
    _frame_rootFrame root;
    auto* outer = new _frame_splitFrame(1);
    outer->sType = 7;
    auto* inner = new _frame_blankFrame(1);
    inner->sType = 7;
    auto* last = new _frame_blankFrame(1);
    last->sType = 7;
    outer->subframe_add(inner);
    root.subframe_add(outer);
    root.subframe_add(last);

    _frame* found[3] = {};
    // The return value is the number of entries written, not of matches in the tree. The third
    // slot must stay null, which shows that nothing is stored beyond the maximum.
    EXPECT_EQ(root.findByType(7, found, 2), 2);
    EXPECT_EQ(found[0], outer);
    EXPECT_EQ(found[1], inner);
    EXPECT_EQ(found[2], nullptr);
    EXPECT_EQ(root.findByType(7, found, 3), 3);
    EXPECT_EQ(found[2], last);
    EXPECT_EQ(root.findByType(7, found, 0), 0);
}

TEST(FrameTree, RefusedOperationsRaiseAndLeaveTheTreeAlone)
{
    // The recorded texts outlive a single test, so they are emptied first; the indices below count
    // from this test's first error.
    RaisedTexts().clear();
    // With the hook set and no TryScope open, a refused call reports its text and returns to the
    // caller, so three of them can run in a row.
    km::_exception::setErrorHook(RecordRaised);
    _frame_contentFrame* cf = BoxFrame(0, "10");
    cf->subframe_add(new _frame_blankFrame(1));
    EXPECT_EQ(cf->subframe_count(), 0);
    _frame_blankFrame blank;
    EXPECT_EQ(blank.subframe_get(0), nullptr);
    _frame_splitFrame split(2);
    int16_t w = 5, h = 5;
    split.content_getExtensions(w, h, 10);

    ASSERT_EQ(RaisedTexts().size(), 3u);
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // test.
    EXPECT_EQ(RaisedTexts()[0].rfind("_frame(", 0), 0u);
    EXPECT_NE(RaisedTexts()[0].find(") _frame_contentFrame::subframe_add:\nnot allowed"), std::string::npos);
    EXPECT_NE(RaisedTexts()[1].find(") _frame::subframe_get:\nno subframes in here..."), std::string::npos);
    EXPECT_NE(RaisedTexts()[2].find(") _frame_splitFrame::content_getExtensions:\nnot allowed"),
              std::string::npos);

    {
        // While a TryScope is alive the same refusal is thrown instead of only being reported.
        km::_exception::TryScope scope;
        EXPECT_THROW(cf->subframe_add(new _frame_blankFrame(1)), km::_exception);
    }
    EXPECT_EQ(cf->subframe_count(), 0);
    // The hook is shared by the whole program and would otherwise keep recording in later tests.
    km::_exception::setErrorHook(nullptr);
    // This frame was never put into a tree, so the test has to delete it itself.
    delete cf;
}

TEST(FrameTree, InvalidateForgetsEveryCachedSize)
{
    _frame_rootFrame root;
    _frame_contentFrame* cf = BoxFrame(-1, "30");
    root.subframe_add(cf);
    root.layout(100, 100);
    EXPECT_EQ(cf->width_get(-1), 100);
    // A second layout with another width must replace the size cached by the first, without an
    // invalidate in between.
    root.layout(60, 100);
    EXPECT_EQ(cf->width_get(-1), 60);
    root.invalidate();
    // -1 is the mark for a size that is not known. The fields are read directly, for the root and
    // for its child, to show that the call reaches down the tree.
    EXPECT_EQ(cf->sCachedWidth, -1);
    EXPECT_EQ(root.sCachedHeight, -1);
}

TEST(FrameElement, DataSetKeepsACopyOrNothing)
{
    km::_frameElement e(1, 1);
    char bytes[] = {'a', 'b', 'c'};
    e.data_set(bytes, 3);
    // Changing the source afterwards must not show through, which proves that the element holds
    // its own copy.
    bytes[0] = 'z';
    ASSERT_EQ(e.data_length(), 3);
    EXPECT_EQ(e.data_get()[0], 'a');
    // Length 0 drops the earlier data even though the pointer passed is valid.
    e.data_set(bytes, 0);
    EXPECT_EQ(e.data_get(), nullptr);
}
