// Frame mark-up: builds frame trees from "sfh", "sfv", "cf" and "blank" tags.
#include "kmgen_lib/_enumTable.h"
#include "kmgen_lib/_frame.h"
#include "kmgen_lib/xml.h"

#include <algorithm>
#include <cctype>

namespace km {

// Builds a tree of layout frames from mark-up text. The text is read tag by tag; a tag with a
// known name becomes a frame, split tags recurse into their child tags, and each result is handed
// to its parent, which then owns it. Attributes are turned into the signed size settings that
// measuring later reads. The content factory is shared by all trees and has to be set before
// parsing for "cf" frames to get content.
const _enumTable& AlignNames()
{
    static const _enumTable table("tl", 1, "tc", 2, "tr", 3, "cl", 4, "cc", 5, "cr", 6, "bl", 7, "bc", 8, "br", 9,
                                  nullptr);
    return table;
}

namespace {

_frame::ContentFactory contentFactory = nullptr;

// Leading blanks, a sign and decimal digits up to the first other character; 0 without digits.
int16_t readNumber(const _string& value)
{
    // Parsing stops quietly at the first other character, so "12px" gives 12 and "px" gives 0.
    const char* p = value.c_str();
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // The cap keeps n from overflowing on long digit strings while staying above the 16-bit
        // range, so "70000" still reaches the clamp below and gives 32767.
        n = std::min(n * 10 + (*p - '0'), 100000);
        ++p;
    }
    return static_cast<int16_t>(std::clamp(negative ? -n : n, -32768, 32767));
}

bool has(const xmlTag& tag, const char* name)
{
    return tag.attrib_find(name) >= 0;
}

int16_t number(const xmlTag& tag, const char* name)
{
    return readNumber(tag.attrib_get(name));
}

// "fix<what>" n gives n, else "var<what>" n gives -n; otherwise the setting stays.
void readSizeSetting(const xmlTag& tag, const char* fixName, const char* varName, int16_t& setting)
{
    // The fixed form wins when both attributes are present. Presence alone decides, so an
    // attribute without digits sets 0, while varwidth="3" gives -3, a weight of 3.
    if (has(tag, fixName))
        setting = number(tag, fixName);
    else if (has(tag, varName))
        setting = static_cast<int16_t>(-number(tag, varName));
}

void readCommonAttributes(const xmlTag& tag, _frame* frame)
{
    // An absent or empty attribute leaves the frame's default, such as alignment 1 or a null
    // tooltip.
    _string value = tag.attrib_get("type");
    if (value.length() > 0)
        frame->sType = readNumber(value);
    value = tag.attrib_get("spacing");
    if (value.length() > 0)
        frame->sSpacing = readNumber(value);
    value = tag.attrib_get("align");
    if (value.length() > 0)
        frame->sAlign = static_cast<int16_t>(AlignNames().getValue(value.c_str(), true));
    value = tag.attrib_get("custom");
    if (value.length() > 0)
        frame->custom_set(value.c_str());
    value = tag.attrib_get("tooltip");
    if (value.length() > 0)
        frame->tooltip_set(value.c_str());
}

} // namespace

void _frame::contentFactory_set(ContentFactory factory)
{
    contentFactory = factory;
}

_frame* _frame::createFromTag(const xmlTag& tag)
{
    const _string& name = tag.name_get();
    _frame* frame = nullptr;
    _frame_splitFrame* split = nullptr;
    if (name.isEqual("sfh", false) || name.isEqual("sfv", false)) {
        split = new _frame_splitFrame(name.isEqual("sfh", false) ? 1 : 2);
        readSizeSetting(tag, "fixwidth", "varwidth", split->sWidth);
        frame = split;
    } else if (name.isEqual("blank", false)) {
        // Without a size attribute the spacer stays variable with weight 1, and -1 means no fixed
        // width or height.
        auto* blank = new _frame_blankFrame(-1, -1, -1);
        readSizeSetting(tag, "fixsize", "varsize", blank->sSize);
        if (has(tag, "fixwidth"))
            blank->sFixWidth = number(tag, "fixwidth");
        if (has(tag, "fixheight"))
            blank->sFixHeight = number(tag, "fixheight");
        frame = blank;
    } else if (name.isEqual("cf", false)) {
        auto* cf = new _frame_contentFrame(0);
        // Without a factory the frame stays empty and measures 0 by 0.
        if (_frameContent* content = contentFactory ? contentFactory() : nullptr) {
            content->clear();
            content->text_set(tag.text_get().getText(), tag.text_get().length());
            // The frame owns the content from here on.
            cf->content_set(content);
        }
        readSizeSetting(tag, "fixwidth", "varwidth", cf->sBreakAt);
        frame = cf;
    } else {
        return nullptr;
    }
    readCommonAttributes(tag, frame);
    if (split) {
        // Only split tags descend; children of "cf" and "blank" are ignored, and an unknown child
        // is dropped with its subtree.
        for (int i = 0; i < tag.child_count(); ++i)
            if (_frame* sub = createFromTag(*tag.child_get(i)))
                split->subframe_add(sub);
    }
    return frame;
}

void _frame::parse(_frame* into, const char* markup)
{
    if (!into || !markup)
        return;
    bool tidyText = false; // every tag's text but the first one's is tidied
    for (const char* p = markup;;) {
        xmlTag tag;
        const int used = tag.parseNextTag(p, tidyText);
        // A negative count ends the loop; otherwise it is the distance to the next tag, skipped
        // even when no frame was built.
        if (used < 0)
            return;
        tidyText = true;
        if (_frame* frame = createFromTag(tag))
            into->subframe_add(frame);
        p += used;
    }
}

} // namespace km
