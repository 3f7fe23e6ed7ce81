// Layout frames: measuring, layout, positions, hit tests and the flow of content elements into lines.
#include "kmgen_lib/_frame.h"

#include "kmgen_lib/_exception.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// Saturates instead of wrapping, so a sum such as 40000 becomes 32767 and does not turn into a
// negative size, which the measuring code would read as a weight or as not measured.
int16_t clamp16(int value)
{
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

// A size still negative after measuring takes no room.
int known(int size)
{
    return size < 0 ? 0 : size;
}

// The callers that were handed an object delete it before coming here, so a raise that does not
// return cannot leak it.
void raiseFrameError(int line, const char* function, const char* what)
{
    _string text;
    text.format("%s(%d) %s:\n%s", "_frame", line, function, what);
    _exception::raise(text);
}

// The part of rest that a variable frame of weight -c gets from a pool of the given weight.
int16_t weightedShare(int rest, int weight, int c)
{
    // A c that is no weight, or an empty pool, takes the whole rest; this also keeps zero divisors
    // away from the two divisions below.
    if (c >= 0 || weight <= 0)
        return clamp16(rest);
    // With rest 100 and weight 3, c = -1 gives 100 / 3 = 33 and c = -2 gives 100 / 1.5 = 66;
    // fractions are cut off.
    const float perShare = static_cast<float>(weight) / static_cast<float>(-c);
    return clamp16(static_cast<int>(std::trunc(static_cast<float>(rest) / perShare)));
}

// Horizontal and vertical direction of an alignment: -1 start, 0 centre, 1 end. Values outside
// 1 to 9 place like top left.
void alignAxes(int16_t align, int& h, int& v)
{
    if (align < 1 || align > 9)
        align = 1;
    // The values run row by row: 6 gives v = 5 / 3 - 1 = 0 and h = 5 % 3 - 1 = 1, the right edge
    // at middle height.
    v = (align - 1) / 3 - 1;
    h = (align - 1) % 3 - 1;
}

bool isHorizontal(_frame* frame)
{
    return frame->orientation_get() == 1;
}

// Calls fn(subframe, x, y) for each subframe of f placed in f's box at (x, y).
template <class Fn> void forEachSubframePosition(_frame* f, int x, int y, Fn&& fn)
{
    const int n = f->subframe_count();
    if (n == 0)
        return;
    const int sp = f->sSpacing;
    const int left = x + sp;
    const int top = y + sp;
    // The box comes from getAvailWidth and getAvailHeight, so across its parent's orientation a
    // frame spreads its subframes over the parent's whole inner size, not over its own measured
    // one.
    const int right = x + f->getAvailWidth() - sp;
    const int bottom = y + f->getAvailHeight() - sp;
    const int innerWidth = right - left + 1;
    const int innerHeight = bottom - top + 1;
    int h, v;
    alignAxes(f->sAlign, h, v);
    const bool horizontal = isHorizontal(f);

    // Along the orientation the subframes are aligned as one block, so their sum is needed before
    // the first position. A query with -1 offers no space, so the frames must have been measured
    // before; sizes still negative count as 0.
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        _frame* sub = f->subframe_get(i);
        sum += known(horizontal ? sub->width_get(-1) : sub->height_get(-1));
    }
    if (horizontal) {
        int cx = h < 0 ? left : h == 0 ? left + (innerWidth - sum) / 2 : right - sum;
        for (int i = 0; i < n; ++i) {
            _frame* sub = f->subframe_get(i);
            // Across the orientation each subframe is aligned on its own, while cx moves on by the
            // widths of those before it.
            const int hi = known(sub->height_get(-1));
            const int cy = v < 0 ? top : v == 0 ? top + (innerHeight - hi) / 2 : top + innerHeight - hi;
            fn(sub, cx, cy);
            cx += known(sub->width_get(-1));
        }
    } else {
        int cy = v < 0 ? top : v == 0 ? top + (innerHeight - sum) / 2 : bottom - sum;
        for (int i = 0; i < n; ++i) {
            _frame* sub = f->subframe_get(i);
            const int wi = known(sub->width_get(-1));
            const int cx = h < 0 ? left : h == 0 ? left + (innerWidth - wi) / 2 : left + innerWidth - wi;
            fn(sub, cx, cy);
            cy += known(sub->height_get(-1));
        }
    }
}

// Walks the subtree; fn(frame, x, y) answers false to stop the walk.
template <class Fn> bool walkFrames(_frame* f, int x, int y, bool postOrder, Fn& fn)
{
    if (!postOrder && !fn(f, x, y))
        return false;
    // forEachSubframePosition cannot be stopped, so this flag turns its remaining calls into
    // no-ops once fn has answered false, and each outer level passes that answer up.
    bool going = true;
    forEachSubframePosition(f, x, y, [&](_frame* sub, int sx, int sy) {
        if (going)
            going = walkFrames(sub, sx, sy, postOrder, fn);
    });
    if (!going)
        return false;
    // In post-order a frame comes after its whole subtree, which is how the hit tests meet the
    // innermost frame first.
    return !postOrder || fn(f, x, y);
}

void walkContents(_frame* f, int x, int y, _frame::ElementVisitor visitor, void* user)
{
    if (_frameContent* c = f->content_get()) {
        const int width = f->width_get(-1);
        const int height = f->height_get(-1);
        const int sp = f->sSpacing;
        int h, v;
        alignAxes(f->sAlign, h, v);
        // The content is placed as one block; layout has already aligned its lines against each
        // other. With width 100, sSpacing 5 and content 60 wide, dx is 5, 20 or 35 for start,
        // centre and end.
        const int dx = h < 0 ? sp : h > 0 ? width - sp - c->width_get() : (width - c->width_get()) / 2;
        const int dy = v < 0 ? sp : v > 0 ? height - sp - c->height_get() : (height - c->height_get()) / 2;
        // Positions exist only for the elements present at the last layout; an element added since
        // then is skipped.
        const int n = std::min(c->element_count(), c->position_count());
        for (int i = 0; i < n; ++i) {
            const _frameContent::Position p = c->position_get(i);
            visitor(user, c->element_get(i), x + dx + p.x, y + dy + p.y);
        }
    }
    forEachSubframePosition(f, x, y,
                            [&](_frame* sub, int sx, int sy) { walkContents(sub, sx, sy, visitor, user); });
}

// Along the parent's orientation a subframe keeps its measured size, across it it gets the
// parent's inner size: a row 100 high with sSpacing 4 makes its subframes 92 high. The recursion
// comes after the assignments because the next level reads them as its parent size.
void fixSubframeSizes(_frame* parent)
{
    const int n = parent->subframe_count();
    for (int i = 0; i < n; ++i) {
        _frame* f = parent->subframe_get(i);
        if (isHorizontal(parent)) {
            f->sCachedWidth = f->width_get(-1);
            f->sCachedHeight = clamp16(parent->height_get(-1) - 2 * parent->sSpacing);
        } else {
            f->sCachedWidth = clamp16(parent->width_get(-1) - 2 * parent->sSpacing);
            f->sCachedHeight = f->height_get(-1);
        }
        fixSubframeSizes(f);
    }
}

// Searches below f in pre-order; f itself is not compared. Each level tests count before writing,
// so out gets at most maxCount entries.
void collectByType(_frame* f, int16_t type, _frame** out, int maxCount, int& count)
{
    const int n = f->subframe_count();
    for (int i = 0; i < n && count < maxCount; ++i) {
        _frame* sub = f->subframe_get(i);
        if (sub->sType == type)
            out[count++] = sub;
        collectByType(sub, type, out, maxCount, count);
    }
}

} // namespace

// ---- _frame

void _frame::content_set(_frameContent* content)
{
    delete content; // nobody else holds it
    raiseFrameError(__LINE__, "_frame::content_set", "no subframes in here...");
}

void _frame::content_getExtensions(int16_t& width, int16_t& height, int16_t)
{
    width = 0;
    height = 0;
}

_frame* _frame::subframe_get(int)
{
    raiseFrameError(__LINE__, "_frame::subframe_get", "no subframes in here...");
    return nullptr;
}

// Takes ownership even though it refuses, so the caller must not use or delete the frame
// afterwards.
void _frame::subframe_add(_frame* frame)
{
    delete frame;
    raiseFrameError(__LINE__, "_frame::subframe_add", "can't add subframes...");
}

// Marks the whole subtree as not measured (-1). The measuring methods answer a cached size before
// they look at avail, so without this a new layout would keep the old sizes.
void _frame::invalidate()
{
    for (int i = subframe_count() - 1; i >= 0; --i)
        subframe_get(i)->invalidate();
    sCachedWidth = -1;
    sCachedHeight = -1;
}

// In a horizontal parent, or without a parent, this is the frame's own width; in a vertical parent
// it is the parent's width less the spacing on both sides. getAvailHeight does the same with the
// orientations exchanged.
int16_t _frame::getAvailWidth()
{
    if (!pParent || isHorizontal(pParent))
        return width_get(-1);
    return clamp16(pParent->width_get(-1) - 2 * pParent->sSpacing);
}

int16_t _frame::getAvailHeight()
{
    if (!pParent || !isHorizontal(pParent))
        return height_get(-1);
    return clamp16(pParent->height_get(-1) - 2 * pParent->sSpacing);
}

void _frame::visitFrames(FrameVisitor visitor, void* user, _frame* frame, int x, int y, bool postOrder)
{
    if (!frame)
        return;
    // The visitor has no answer to give, so the walk is told to go on after each frame.
    auto fn = [&](_frame* f, int fx, int fy) {
        visitor(user, f, fx, fy);
        return true;
    };
    walkFrames(frame, x, y, postOrder, fn);
}

void _frame::visitContents(ElementVisitor visitor, void* user, _frame* frame, int x, int y)
{
    if (frame)
        walkContents(frame, x, y, visitor, user);
}

_frame* _frame::frameAt(_frame* frame, int px, int py)
{
    _frame* found = nullptr;
    if (!frame)
        return found;
    auto fn = [&](_frame* f, int x, int y) {
        // The test is half open: a frame at x = 10 with width 20 covers px 10 to 29, so neighbours
        // share no point. The point is relative to the top left corner of the frame passed in, and
        // the first hit ends the walk.
        if (x <= px && px < x + f->width_get(-1) && y <= py && py < y + f->height_get(-1)) {
            found = f;
            return false;
        }
        return true;
    };
    walkFrames(frame, 0, 0, true, fn);
    return found;
}

const char* _frame::tooltipAt(_frame* frame, int px, int py)
{
    const char* found = nullptr;
    if (!frame)
        return found;
    auto fn = [&](_frame* f, int x, int y) {
        // Frames without a tooltip are passed over, so a point inside such a child can still get
        // the tooltip of a frame around it.
        if (f->szTooltip.hasText() && x <= px && px < x + f->width_get(-1) && y <= py &&
            py < y + f->height_get(-1)) {
            found = f->szTooltip.getText();
            return false;
        }
        return true;
    };
    walkFrames(frame, 0, 0, true, fn);
    return found;
}

int _frame::findByType(int16_t type, _frame** out, int maxCount)
{
    int count = 0;
    if (out && maxCount >= 1)
        collectByType(this, type, out, maxCount, count);
    return count;
}

// ---- _frame_blankFrame

int16_t _frame_blankFrame::measure(int16_t fix, int16_t& cached, int16_t avail, int16_t alongOrientation)
{
    // Stored again on each call, so a fixed size survives invalidate and replaces whatever
    // fixSubframeSizes wrote.
    if (fix != -1)
        cached = fix;
    if (cached != -1)
        return cached;
    // Along the parent's orientation sSize decides: above 0 it is the size, below 0 a weight that
    // is reported until space is offered. An sSize of -2 answers -2 to a query with -1 and, once
    // offered 66, is cached as 66.
    if (pParent && pParent->orientation_get() == alongOrientation) {
        if (sSize > 0)
            return cached = sSize;
        if (sSize == 0)
            return -1;
        if (avail < 0)
            return sSize;
        return cached = avail;
    }
    // Across the orientation, or without a parent, sSize does not count: the frame answers -1
    // until space is offered and then takes it whole.
    if (avail < 0)
        return -1;
    return cached = avail;
}

int16_t _frame_blankFrame::width_get(int16_t avail)
{
    // The last argument is the parent orientation in which this size runs along the flow: 1 for
    // widths, 2 for heights.
    return measure(sFixWidth, sCachedWidth, avail, 1);
}

int16_t _frame_blankFrame::height_get(int16_t avail)
{
    return measure(sFixHeight, sCachedHeight, avail, 2);
}

// Prints the caches as they stand and measures nothing, so -1 shows a size that is still open.
_string _frame_blankFrame::info_get()
{
    _string text;
    text.format("blank (w%d,h%d) sSize=%d ", sCachedWidth, sCachedHeight, sSize);
    return text;
}

// ---- _frame_contentFrame

_frame_contentFrame::~_frame_contentFrame()
{
    delete pContent;
}

int16_t _frame_contentFrame::width_get(int16_t avail)
{
    if (sCachedWidth != -1)
        return sCachedWidth;
    const int sp2 = 2 * sSpacing;
    int16_t w = 0, h = 0;
    int width;
    if (avail >= 0) {
        if (sBreakAt < 0) {
            // Layout reads 0 as no wrapping, hence the lower limit of 1. With avail 200 and
            // sSpacing 5 lines break at 190 and the frame is 200 wide; an element 220 wide makes
            // it 230.
            content_getExtensions(w, h, clamp16(std::max(avail - sp2, 1)));
            width = std::max<int>(w, avail - sp2) + sp2;
        } else if (sBreakAt == 0) {
            content_getExtensions(w, h, 0);
            width = w + sp2;
        } else {
            content_getExtensions(w, h, clamp16(sBreakAt - sp2));
            width = w + sp2;
        }
    } else {
        // A negative sBreakAt doubles as the frame's weight. It is returned without being cached,
        // so the parent can still offer a share later.
        if (sBreakAt < 0)
            return sBreakAt;
        if (sBreakAt == 0) {
            content_getExtensions(w, h, 0);
            width = std::max(w + sp2, 0);
        } else {
            content_getExtensions(w, h, clamp16(std::max(sBreakAt - sp2, 1)));
            width = std::max<int>(w, sBreakAt);
        }
    }
    return sCachedWidth = clamp16(width);
}

int16_t _frame_contentFrame::height_get(int16_t avail)
{
    if (sCachedHeight != -1)
        return sCachedHeight;
    const int sp2 = 2 * sSpacing;
    int16_t w = 0, h = 0;
    int height;
    // The height depends on where the lines break, so the width should be measured first; the
    // content is then laid out again at exactly that width.
    if (sCachedWidth != -1) {
        content_getExtensions(w, h, clamp16(sCachedWidth - sp2));
        if (h != 0) {
            height = h + sp2;
        } else {
            // Content without height, or no content, fills the height offered and stays open with
            // -1 until there is one.
            if (avail < 0)
                return -1;
            height = avail;
        }
    } else {
        if (sBreakAt < 0)
            return sBreakAt;
        content_getExtensions(w, h, sBreakAt);
        height = h + sp2;
    }
    return sCachedHeight = clamp16(height);
}

_string _frame_contentFrame::info_get()
{
    _string text;
    text.format("cf (w%d,h%d) sBreakAt=%d", sCachedWidth, sCachedHeight, sBreakAt);
    return text;
}

// The frame owns its content: a previous one is deleted, null just removes it, and setting the
// same object again must not delete it.
void _frame_contentFrame::content_set(_frameContent* content)
{
    if (content != pContent) {
        delete pContent;
        pContent = content;
    }
    if (pContent)
        pContent->pOwner = this;
}

void _frame_contentFrame::content_getExtensions(int16_t& width, int16_t& height, int16_t maxWidth)
{
    if (!pContent) {
        width = 0;
        height = 0;
        return;
    }
    // Each call runs a full layout, so the stored positions belong to the last maxWidth asked for.
    pContent->layout(maxWidth, sAlign);
    width = pContent->width_get();
    height = pContent->height_get();
}

void _frame_contentFrame::subframe_add(_frame* frame)
{
    delete frame;
    raiseFrameError(__LINE__, "_frame_contentFrame::subframe_add", "not allowed");
}

// ---- _frame_splitFrame

int16_t _frame_splitFrame::width_get(int16_t avail)
{
    if (sCachedWidth != -1)
        return sCachedWidth;
    // A negative sWidth is this frame's own weight in its parent; a positive one stands in when no
    // space is offered.
    if (sWidth < 0 && avail == -1)
        return sWidth;
    if (sWidth > 0 && avail == -1)
        avail = sWidth;

    const bool horizontal = sOrientation == 1;
    // Sizes are summed in a row and reduced to the largest in a column. Negative answers are
    // weights and are collected with their sign turned, so -1 and -2 give a weight of 3.
    int fixed = 0, weight = 0;
    bool pending = false;
    for (_frame* sub : subframes) {
        const int c = sub->width_get(-1);
        if (c > 0) {
            fixed = horizontal ? fixed + c : std::max(fixed, c);
        } else {
            pending = true;
            weight -= c;
        }
    }
    if (pending) {
        // Weights mean nothing without a space to share, so the width stays open and uncached.
        if (avail == -1)
            return -1;
        if (horizontal) {
            // Each subframe served leaves the pool with its width and its weight, so rounding
            // losses pass to the next one. For a rest of 100 and three weights of -1 the widths
            // are 33, 67 / 2 = 33 and 34, which add up to 100.
            int rest = std::max(avail - fixed, 0);
            for (_frame* sub : subframes) {
                if (!sub->width_isPending())
                    continue;
                const int c = sub->width_get(-1);
                sub->width_get(weightedShare(rest, weight, c));
                const int got = known(sub->width_get(-1));
                fixed += got;
                weight += c;
                rest -= got;
            }
        } else {
            // A column shares nothing out: each pending subframe is offered the full width, or
            // that of the widest fixed one if this is larger.
            for (_frame* sub : subframes)
                if (sub->width_isPending())
                    sub->width_get(clamp16(std::max<int>(avail, fixed)));
        }
        // Second round for subframes that still answer a negative width. Here the pool stays
        // unchanged during the loop: with 90 left, weights of -1 and -2 get 30 and 60.
        int weight2 = 0;
        for (_frame* sub : subframes)
            weight2 -= std::min<int>(sub->width_get(-1), 0);
        const int rest2 = std::max(avail - fixed, 0);
        for (_frame* sub : subframes) {
            const int c = sub->width_get(-1);
            if (c >= 0)
                continue;
            sub->width_get(horizontal ? weightedShare(rest2, weight2, c) : avail);
        }
    }
    int total = 0;
    for (_frame* sub : subframes) {
        const int c = known(sub->width_get(-1));
        total = horizontal ? total + c : std::max(total, c);
    }
    // At least avail, and more when the subframes need it; height_get has no such lower limit.
    return sCachedWidth = clamp16(std::max<int>(avail, total + 2 * sSpacing));
}

// Widths have to be measured first, because content frames derive their height from the cached
// width. The two rounds follow width_get with the orientations exchanged, but a call with -1 does
// not stay open: a column then has a rest of 0 to share.
int16_t _frame_splitFrame::height_get(int16_t avail)
{
    if (sCachedHeight != -1)
        return sCachedHeight;

    const bool vertical = sOrientation != 1;
    int fixed = 0, weight = 0;
    bool pending = false;
    for (_frame* sub : subframes) {
        const int c = sub->height_get(-1);
        if (c > 0) {
            fixed = vertical ? fixed + c : std::max(fixed, c);
        } else {
            pending = true;
            weight -= c;
        }
    }
    if (pending) {
        if (vertical) {
            int rest = std::max(avail - fixed, 0);
            for (_frame* sub : subframes) {
                if (!sub->width_isPending())
                    continue;
                const int c = sub->height_get(-1);
                sub->height_get(weightedShare(rest, weight, c));
                const int got = known(sub->height_get(-1));
                fixed += got;
                weight += c;
                rest -= got;
            }
        } else {
            for (_frame* sub : subframes)
                if (sub->width_isPending())
                    sub->height_get(clamp16(std::max<int>(avail, fixed)));
        }
        int weight2 = 0;
        for (_frame* sub : subframes)
            weight2 -= std::min<int>(sub->height_get(-1), 0);
        const int rest2 = std::max(avail - fixed, 0);
        // In a row nothing is divided: an open subframe gets the offered height or, without an
        // offer, that of the tallest one measured so far.
        for (_frame* sub : subframes) {
            const int c = sub->height_get(-1);
            if (c >= 0)
                continue;
            if (vertical)
                sub->height_get(weightedShare(rest2, weight2, c));
            else
                sub->height_get(avail == -1 ? clamp16(fixed) : avail);
        }
    }
    int total = 0;
    for (_frame* sub : subframes) {
        const int c = known(sub->height_get(-1));
        total = vertical ? total + c : std::max(total, c);
    }
    return sCachedHeight = clamp16(total + 2 * sSpacing);
}

_string _frame_splitFrame::info_get()
{
    _string text;
    text.format("%s (w%d,h%d) subframes=%d sWidth=%d", sOrientation == 2 ? "sfv" : "sfh", sCachedWidth,
                sCachedHeight, subframe_count(), sWidth);
    return text;
}

void _frame_splitFrame::content_set(_frameContent* content)
{
    delete content;
    raiseFrameError(__LINE__, "_frame_splitFrame::content_set", "not allowed");
}

void _frame_splitFrame::content_getExtensions(int16_t& width, int16_t& height, int16_t)
{
    // Set before the raise, so the caller's variables hold defined values in any case.
    width = 0;
    height = 0;
    raiseFrameError(__LINE__, "_frame_splitFrame::content_getExtensions", "not allowed");
}

_frame* _frame_splitFrame::subframe_get(int index)
{
    // An index out of range answers null here, while the base class raises an error.
    if (index < 0 || index >= subframe_count())
        return nullptr;
    return subframes[index];
}

void _frame_splitFrame::subframe_add(_frame* frame)
{
    if (!frame)
        return;
    // Measuring and placing depend on this link: it tells a frame which of its sizes runs along
    // the parent's orientation. Cached sizes are not reset here, so a layout has to follow.
    frame->pParent = this;
    subframes.push_back(frame);
}

// One pending frame anywhere below is enough; a split frame without subframes is not pending.
bool _frame_splitFrame::width_isPending()
{
    for (_frame* sub : subframes)
        if (sub->width_isPending())
            return true;
    return false;
}

// The order matters: old caches go first, heights need the widths, and fixSubframeSizes needs both
// to stretch the subframes across their parents.
void _frame_splitFrame::layout(int16_t width, int16_t height)
{
    invalidate();
    width_get(width);
    height_get(height);
    fixSubframeSizes(this);
}

void _frame_splitFrame::subframes_delete()
{
    for (_frame* sub : subframes)
        delete sub;
    // Emptied at once, so that no later walk meets the deleted frames.
    subframes.clear();
}

// ---- _frameContent

_frameContent::~_frameContent()
{
    for (_frameElement* e : elements)
        delete e;
}

// With the element list empty, the next layout builds new elements through elements_create.
void _frameContent::clear()
{
    text.clear();
    for (_frameElement* e : elements)
        delete e;
    elements.clear();
    positions.clear();
    sCachedWidth = -1;
    sCachedHeight = -1;
}

void _frameContent::text_set(const char* bytes, int32_t length)
{
    // The old elements belong to the old text; left in place, they would keep layout from creating
    // new ones.
    clear();
    text.assignN(length, bytes);
}

// The content takes ownership and deletes the element in clear or in its destructor; null is
// ignored.
void _frameContent::element_add(_frameElement* element)
{
    if (!element)
        return;
    element->pOwner = this;
    elements.push_back(element);
}

// Records a finished line and sets its lower elements on the line's bottom.
void _frameContent::line_close(int32_t width, int first, int last, int32_t lineHeight)
{
    for (int i = first; i <= last; ++i) {
        const int h = elements[i]->sHeight;
        if (h < lineHeight)
            positions[i].y = clamp16(positions[i].y + lineHeight - h);
    }
    lines.push_back({width, first, last});
}

void _frameContent::layout(int16_t maxWidth, int16_t align)
{
    sCachedWidth = -1;
    sCachedHeight = -1;
    if (elements.empty())
        elements_create();
    const int n = element_count();
    positions.assign(n, Position{0, 0});
    lines.clear();

    int x = 0, lineY = 0, lineHeight = 0, lineStart = 0, contentWidth = 0;
    for (int k = 0; k < n; ++k) {
        const _frameElement* e = elements[k];
        // A maxWidth of 0 turns wrapping off. The first element of a line stays even when it is
        // too wide, which avoids empty lines. With maxWidth 100, widths of 40 and gaps of 5, the
        // third element would end at 130 and starts a new line.
        if (maxWidth != 0 && x + e->sWidth > maxWidth && k > lineStart) {
            // The gap behind the last element does not belong to the line: in that example the
            // width is 90 - 5 = 85.
            x -= elements[k - 1]->sGap;
            contentWidth = std::max(contentWidth, x);
            line_close(x, lineStart, k - 1, lineHeight);
            lineY += lineHeight;
            x = 0;
            lineHeight = 0;
            lineStart = k;
        }
        positions[k] = Position{clamp16(x), clamp16(lineY)};
        x += e->sWidth + e->sGap;
        lineHeight = std::max<int>(lineHeight, e->sHeight);
        // The element with the break still belongs to the line it ends. If it is the last one,
        // lineStart becomes n and no further line is closed below.
        if (e->bLineBreak) {
            x -= e->sGap;
            contentWidth = std::max(contentWidth, x);
            line_close(x, lineStart, k, lineHeight);
            lineY += lineHeight;
            x = 0;
            lineHeight = 0;
            lineStart = k + 1;
        }
    }
    if (lineStart < n) {
        x -= elements[n - 1]->sGap;
        line_close(x, lineStart, n - 1, lineHeight);
        contentWidth = std::max(contentWidth, x);
    }

    int h, v;
    alignAxes(align, h, v);
    // Done only now because contentWidth is final after the last line. A line of 70 in a content
    // of 100 moves by 15 when centred and by 30 at the end; the vertical alignment is left to
    // walkContents.
    if (h >= 0) {
        for (const Line& line : lines) {
            const int shift = h == 0 ? (contentWidth - line.width) / 2 : contentWidth - line.width;
            for (int i = line.first; i <= line.last; ++i)
                positions[i].x = clamp16(positions[i].x + shift);
        }
    }
    sCachedWidth = clamp16(contentWidth);
    // lineY holds the closed lines before the last one, and lineHeight is 0 if a line break ended
    // the content, so no line is counted twice.
    sCachedHeight = clamp16(lineY + lineHeight);
}

// ---- _frameElement

void _frameElement::data_set(const void* bytes, int32_t length)
{
    // Null or a length of 0 or less empties the data; otherwise the bytes are copied and the
    // caller keeps its own block.
    if (!bytes || length <= 0) {
        data.clear();
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    data.assign(p, p + length);
}

} // namespace km
