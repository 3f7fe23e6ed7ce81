// Layout frames: nested rows and columns of rich-text contents and spacers, measured, laid out and walked.
#pragma once
#include "kmgen_lib/_string.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace km {

class _enumTable;
class _frameContent;
class _frameElement;
class xmlTag;

// The values of the mark-up's "align" attribute, a 3 x 3 grid row by row: "tl" 1 ... "br" 9.
const _enumTable& AlignNames();

// A box in a frame tree. Sizes are pixels; -1 means not determined, and a negative width or size
// setting -n means variable with weight n.
class _frame
{
public:
    _frame() = default;
    _frame(const _frame&) = delete;
    _frame& operator=(const _frame&) = delete;
    virtual ~_frame() = default;

    // Measure for the available size (-1 = unknown); a determined size is cached.
    virtual int16_t width_get(int16_t avail) = 0;
    virtual int16_t height_get(int16_t avail) = 0;
    virtual _string info_get() = 0;
    // Takes ownership of the content.
    virtual void content_set(_frameContent* content);
    virtual _frameContent* content_get() { return nullptr; }
    virtual void content_getExtensions(int16_t& width, int16_t& height, int16_t maxWidth);
    virtual int16_t orientation_get() { return 0; }
    virtual int subframe_count() { return 0; }
    virtual _frame* subframe_get(int index);
    // Takes ownership of the frame.
    virtual void subframe_add(_frame* frame);
    virtual bool width_isPending() { return false; }
    virtual bool isBlank() { return false; }

    // Forgets the cached sizes of this frame and its whole subtree.
    void invalidate();
    // The frame's box as its parent hands it out.
    int16_t getAvailWidth();
    int16_t getAvailHeight();

    using FrameVisitor = void (*)(void* user, _frame* frame, int x, int y);
    using ElementVisitor = void (*)(void* user, _frameElement* element, int x, int y);

    // Every frame of the subtree with its position; pre-order unless postOrder.
    static void visitFrames(FrameVisitor visitor, void* user, _frame* frame, int x, int y, bool postOrder);
    static void visitFrames(FrameVisitor visitor, void* user, _frame* frame, bool postOrder)
    {
        visitFrames(visitor, user, frame, 0, 0, postOrder);
    }
    // Every content element of the subtree at its absolute position.
    static void visitContents(ElementVisitor visitor, void* user, _frame* frame, int x, int y);
    static void visitContents(ElementVisitor visitor, void* user, _frame* frame)
    {
        visitContents(visitor, user, frame, 0, 0);
    }
    // The innermost frame whose box holds the point, or null.
    static _frame* frameAt(_frame* frame, int x, int y);
    // The tooltip of the innermost frame holding the point that has one, or null.
    static const char* tooltipAt(_frame* frame, int x, int y);

    // Subframes at any depth, depth first, whose type matches; returns how many were stored.
    int findByType(int16_t type, _frame** out, int maxCount);

    void custom_set(const char* text) { szCustom.assign(text); }
    void tooltip_set(const char* text) { szTooltip.assign(text); }
    const char* custom_get() const { return szCustom.getText(); }
    const char* tooltip_get() const { return szTooltip.getText(); }

    // Frame mark-up: every top-level tag of the text that builds a frame becomes a subframe of into.
    static void parse(_frame* into, const char* markup);
    // The frame a parsed tag describes, with its subtree; null for an unknown tag name.
    static _frame* createFromTag(const xmlTag& tag);
    // The routine that makes a new rich-text content for every "cf" tag.
    using ContentFactory = _frameContent* (*)();
    static void contentFactory_set(ContentFactory factory);

    _frame* pParent = nullptr; // the split frame holding this one
    _string szCustom;          // free text for the users, null when absent
    _string szTooltip;         // null when absent
    int16_t sCachedWidth = -1;
    int16_t sCachedHeight = -1;
    int16_t sType = 0;    // application number
    int16_t sAlign = 1;   // 1 top left ... 9 bottom right, row by row
    int16_t sSpacing = 0; // inner margin on all four sides
};

// A spacer.
class _frame_blankFrame : public _frame
{
public:
    _frame_blankFrame(int16_t size = 0, int16_t fixWidth = -1, int16_t fixHeight = -1)
        : sSize(size), sFixWidth(fixWidth), sFixHeight(fixHeight)
    {
    }

    int16_t width_get(int16_t avail) override;
    int16_t height_get(int16_t avail) override;
    _string info_get() override;
    bool isBlank() override { return true; }

    int16_t sSize;      // n > 0 fixed, -n variable with weight n, 0 none
    int16_t sFixWidth;  // -1 = none
    int16_t sFixHeight; // -1 = none

private:
    int16_t measure(int16_t fix, int16_t& cached, int16_t avail, int16_t alongOrientation);
};

// A leaf showing one content.
class _frame_contentFrame : public _frame
{
public:
    explicit _frame_contentFrame(int16_t breakAt = 0) : sBreakAt(breakAt) {}
    ~_frame_contentFrame() override;

    int16_t width_get(int16_t avail) override;
    int16_t height_get(int16_t avail) override;
    _string info_get() override;
    void content_set(_frameContent* content) override;
    _frameContent* content_get() override { return pContent; }
    void content_getExtensions(int16_t& width, int16_t& height, int16_t maxWidth) override;
    _frame* subframe_get(int) override { return nullptr; }
    void subframe_add(_frame* frame) override;
    bool width_isPending() override { return sCachedWidth == -1 && sBreakAt < 0; }

    int16_t sBreakAt; // n > 0 fixed width, -n variable with weight n, 0 as wide as the content
    _frameContent* pContent = nullptr;
};

// Subframes side by side (orientation 1) or stacked (orientation 2).
class _frame_splitFrame : public _frame
{
public:
    explicit _frame_splitFrame(int16_t orientation, int16_t width = 0)
        : sOrientation(orientation), sWidth(width)
    {
    }
    ~_frame_splitFrame() override { subframes_delete(); }

    int16_t width_get(int16_t avail) override;
    int16_t height_get(int16_t avail) override;
    _string info_get() override;
    void content_set(_frameContent* content) override;
    void content_getExtensions(int16_t& width, int16_t& height, int16_t maxWidth) override;
    int16_t orientation_get() override { return sOrientation; }
    int subframe_count() override { return static_cast<int>(subframes.size()); }
    _frame* subframe_get(int index) override;
    void subframe_add(_frame* frame) override;
    bool width_isPending() override;

    // Measures the whole tree for the given size and fixes every frame's size.
    virtual void layout(int16_t width, int16_t height);
    void subframes_delete();

    int16_t sOrientation;
    std::vector<_frame*> subframes; // owned, in mark-up order
    int16_t sWidth;                 // as sBreakAt of a content frame
};

// The top of a tree the users build from mark-up: a vertical split.
class _frame_rootFrame : public _frame_splitFrame
{
public:
    _frame_rootFrame() : _frame_splitFrame(2) {}
    ~_frame_rootFrame() override = default;
};

// What a content frame shows; the GUI derives the rich-text class that turns the text into elements.
class _frameContent
{
public:
    struct Position
    {
        int16_t x;
        int16_t y;
    };

    _frameContent() = default;
    _frameContent(const _frameContent&) = delete;
    _frameContent& operator=(const _frameContent&) = delete;
    virtual ~_frameContent();

    // Turns the text into elements with their sizes (added with element_add).
    virtual void elements_create() = 0;

    void clear();
    void text_set(const char* bytes, int32_t length);
    // Takes ownership of the element.
    void element_add(_frameElement* element);
    // Flows the elements into lines no wider than maxWidth (0 = no limit).
    void layout(int16_t maxWidth, int16_t align);

    const char* text_get() const { return text.getText(); }
    int32_t text_length() const { return text.length(); }
    _frame* owner_get() const { return pOwner; }
    int element_count() const { return static_cast<int>(elements.size()); }
    _frameElement* element_get(int index) const { return elements[index]; }
    // Relative to the content's top left, valid after layout.
    Position position_get(int index) const { return positions[index]; }
    int position_count() const { return static_cast<int>(positions.size()); }
    int16_t width_get() const { return sCachedWidth; }
    int16_t height_get() const { return sCachedHeight; }

private:
    friend class _frame_contentFrame;

    struct Line
    {
        int32_t width;
        int first;
        int last;
    };

    void line_close(int32_t width, int first, int last, int32_t lineHeight);

    _string text;
    _frame* pOwner = nullptr;
    std::vector<_frameElement*> elements; // owned
    std::vector<Position> positions;      // one per element
    std::vector<Line> lines;              // kept between layouts so flowing allocates nothing
    int16_t sCachedWidth = -1;
    int16_t sCachedHeight = -1;
};

// One box of a content: a run of text, an icon... what it shows is up to the content class.
class _frameElement
{
public:
    _frameElement(int16_t width = 0, int16_t height = 0, int16_t gap = 0, bool lineBreak = false)
        : sGap(gap), sWidth(width), sHeight(height), bLineBreak(lineBreak)
    {
    }
    _frameElement(const _frameElement&) = delete;
    _frameElement& operator=(const _frameElement&) = delete;
    virtual ~_frameElement() = default;

    // A copy of the bytes; none for a null source or length 0.
    void data_set(const void* bytes, int32_t length);

    int16_t gap_get() const { return sGap; }
    int16_t width_get() const { return sWidth; }
    int16_t height_get() const { return sHeight; }
    bool lineBreak_get() const { return bLineBreak; }
    const uint8_t* data_get() const { return data.empty() ? nullptr : data.data(); }
    int32_t data_length() const { return static_cast<int32_t>(data.size()); }
    _frameContent* owner_get() const { return pOwner; }

    void gap_set(int16_t gap) { sGap = gap; }
    void size_set(int16_t width, int16_t height)
    {
        sWidth = width;
        sHeight = height;
    }
    void lineBreak_set(bool lineBreak) { bLineBreak = lineBreak; }

private:
    friend class _frameContent;

    int16_t sGap; // space after the element
    int16_t sWidth;
    int16_t sHeight;
    bool bLineBreak; // the line ends after this element
    std::vector<uint8_t> data;
    _frameContent* pOwner = nullptr;
};

} // namespace km
