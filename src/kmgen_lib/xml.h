// A small reader of XML-like mark-up: tags with attributes, text and child tags, nothing more.
#pragma once
#include "kmgen_lib/_string.h"

#include <vector>

namespace km {

class xmlAttrib
{
public:
    xmlAttrib(const char* name, const char* value) : name(name), value(value) {}
    virtual ~xmlAttrib() = default;

    _string name;
    _string value;
};

class xmlTag
{
public:
    xmlTag() = default;
    xmlTag(const xmlTag&) = delete;
    xmlTag& operator=(const xmlTag&) = delete;
    virtual ~xmlTag() { clear(); }

    void clear();

    // Index of the first attribute with the name (ignoring case), -1 when none.
    int attrib_find(const char* name) const;
    void attrib_set(const char* name, const char* value);
    // Empty when the attribute is missing.
    _string attrib_get(const char* name) const;

    // Fills name, attributes and flags from one tag text such as '<a x="1"/>'.
    bool parseTag(const char* tagText);
    // Reads the next tag with everything it encloses into this tag; answers the number of
    // characters consumed, or -1 when no tag is left or the mark-up is broken.
    int parseNextTag(const char* text, bool tidyText);
    // Tags nested deeper below the one read are refused: the reader takes stack for each level.
    static constexpr int kMaxNesting = 256;

    const _string& name_get() const { return name; }
    const _string& text_get() const { return text; }
    bool isSelfClosing() const { return bSelfClosing; }
    bool isClosing() const { return bClosing; }
    int attrib_count() const { return static_cast<int>(attribs.size()); }
    const xmlAttrib* attrib_at(int index) const { return attribs[index]; }
    int child_count() const { return static_cast<int>(children.size()); }
    const xmlTag* child_get(int index) const { return children[index]; }

private:
    int parseNextTagAt(const char* text, bool tidyText, int depth);

    std::vector<xmlAttrib*> attribs; // owned, in order of first appearance
    std::vector<xmlTag*> children;   // owned, in document order
    _string name;
    _string text; // the text runs between the opening and the closing tag
    bool bSelfClosing = false;
    bool bClosing = false;
};

// The next token at text: a whole tag from '<' to '>' (empty when the '>' is missing), or the
// text up to the next '<'.
_string xmlNextToken(const char* text);

} // namespace km
