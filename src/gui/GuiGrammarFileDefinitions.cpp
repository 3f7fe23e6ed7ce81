// The GUI mark-up grammar: widget, panel and gfx element definitions.
#include "gui/GuiGrammarFile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace km {

namespace {

// Reads the bodies of widgets, panels and gfx elements, the nested part of the grammar. A panel
// body calls the widget, gfx element and panel parsers in turn, while a widget body looks up each
// keyword in a table that also says which widget kinds accept it. Widgets and panels can start
// from a class read earlier, in which case the body only adds to or overrides what was copied. The
// parsers pass control through the current token: widgets and panels end on the token after their
// closing brace, gfx elements on the brace itself, and each loop steps on accordingly.
enum WidgetAttribute {
    kAttrSize,
    kAttrPosition,
    kAttrGfxElements,
    kAttrFont,
    kAttrTooltip,
    kAttrEvent,
    kAttrCaption,
    kAttrText,
    kAttrAlign,
    kAttrMaxLength,
    kAttrUpperCase,
    kAttrKeepFocus,
    kAttrChecked,
    kAttrColumn,
    kAttrItem,
    kAttrSelected,
    kAttrMaxHeight,
    kAttrSelectionDisabled,
    kAttrControllerWidth,
    kAttrNoSort,
    kAttrBuffer,
    kAttrSplitLines,
    kAttrHideColumns,
    kAttrAutoScroll,
    kAttrMax,
    kAttrMin,
    kAttrInitial,
};

// Sets one bit for each kind number, so a kind must be below 32. For {0, 1, 2, 3, 8} the mask is
// 0x10F.
constexpr uint32_t kinds(std::initializer_list<int> list)
{
    uint32_t mask = 0;
    for (int k : list)
        mask |= 1u << k;
    return mask;
}

// Ten bits, for kinds 0 to 9; a kind added beyond those would need a wider mask to get the common
// attributes.
constexpr uint32_t kAllKinds = 0x3FF;

struct AttributeRule
{
    const char* keyword;
    WidgetAttribute attribute;
    uint32_t kindMask;
};

// Event keywords are not listed, since they are recognised separately and accepted for every
// widget kind. A keyword that is listed but lacks the widget's bit gives a different error from an
// unknown one.
constexpr AttributeRule kWidgetAttributes[] = {
    {"size", kAttrSize, kAllKinds},
    {"position", kAttrPosition, kAllKinds},
    {"gfxElements", kAttrGfxElements, kAllKinds},
    {"font", kAttrFont, kAllKinds},
    {"tooltip", kAttrTooltip, kAllKinds},
    {"caption", kAttrCaption, kinds({0, 1, 2, 3, 8})},
    {"text", kAttrText, kinds({5})},
    {"align", kAttrAlign, kinds({0, 1, 2, 3, 5})},
    {"maxlen", kAttrMaxLength, kinds({5})},
    {"uppercase", kAttrUpperCase, kinds({5})},
    {"keepFocus", kAttrKeepFocus, kinds({5})},
    {"checked", kAttrChecked, kinds({8})},
    {"column", kAttrColumn, kinds({4})},
    {"item", kAttrItem, kinds({4, 7})},
    {"selected", kAttrSelected, kinds({4, 7})},
    {"maxheight", kAttrMaxHeight, kinds({7})},
    {"selectionDisabled", kAttrSelectionDisabled, kinds({7})},
    {"controllerWidth", kAttrControllerWidth, kinds({4, 6, 7})},
    {"nosort", kAttrNoSort, kinds({4})},
    {"buffer", kAttrBuffer, kinds({4})},
    {"splitLines", kAttrSplitLines, kinds({4})},
    {"hidecols", kAttrHideColumns, kinds({4})},
    {"autoScrollDown", kAttrAutoScroll, kinds({4})},
    {"max", kAttrMax, kinds({6})},
    {"min", kAttrMin, kinds({6})},
    {"initial", kAttrInitial, kinds({6})},
};

// The slot of an event keyword, -1 when the token is none.
int eventSlot(const char* token)
{
    // The index found here is also the index into the widget's scripts, so the order of the
    // keyword table decides where a script is stored.
    for (int slot = 0; slot < kEventSlotCount; ++slot)
        if (std::strcmp(token, kGuiEventKeywords[slot]) == 0)
            return slot;
    return -1;
}

// Every two-character sequence backslash, "n" becomes a line break.
std::string withLineBreaks(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        // Reading p[1] is valid even at the last character, where it is the terminating zero. A
        // lone backslash at the end is therefore copied unchanged.
        if (p[0] == '\\' && p[1] == 'n') {
            out += '\n';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Counts the panels being read, so nesting stays bounded.
class NestingScope
{
public:
    explicit NestingScope(int& depth) : m_depth(depth) { ++m_depth; }
    // Runs during an exception too, so a syntax error deep inside nested panels still brings the
    // count back to its earlier value.
    ~NestingScope() { --m_depth; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;

private:
    int& m_depth;
};

} // namespace

GuiWidgetDef* GuiGrammarFile::parseWidget()
{
    GuiWidgetDef* def = nullptr;
    const int32_t kind = GuiWidgetKindOf(token_get());
    if (kind >= 0) {
        // A built-in kind is tested first, so a class with the same name as a built-in widget
        // would not be reached.
        def = m_tables.newWidget(kind);
    } else if (const GuiWidgetDef* cls = m_tables.findWidgetClass(token_get())) {
        // Everything is copied, item lists too; only the gfx element references are shared.
        def = m_tables.newWidgetCopy(*cls);
    } else {
        fail("parseWidget called with wrong token");
    }
    def->strName = requestString(true).c_str();
    findSymbol("{");

    bool sizeSet = false, positionSet = false;
    // A built-in widget must give its size and position first, in that order. One made from a
    // class already has both from the copy, so there they are optional attributes.
    if (kind >= 0) {
        findSymbol("size");
        parseLayoutValue(*def, kAxisWidth);
        parseLayoutValue(*def, kAxisHeight);
        findSymbol("position");
        parseLayoutValue(*def, kAxisX);
        parseLayoutValue(*def, kAxisY);
        // With both flags set, a further "size" in the body is refused, while "position" may be
        // given again and replaces the first.
        sizeSet = positionSet = true;
    }
    nextToken();

    // Starts at column 0 even for a copy of a class, so "selected" before any new item refers to
    // the items inherited in column 0.
    int32_t lastItemColumn = 0;
    while (!tokenIs("}")) {
        parseWidgetAttribute(*def, sizeSet, positionSet, lastItemColumn);
        // Attribute parsers stop on the last token they used, so one step here reaches the next
        // keyword or the closing brace.
        nextToken();
    }
    nextToken();
    return def;
}

void GuiGrammarFile::parseWidgetAttribute(GuiWidgetDef& def, bool& sizeSet, bool& positionSet,
                                          int32_t& lastItemColumn)
{
    // Events are looked up first. When one matches, rule stays null and must not be used, which is
    // why the attribute below is chosen by slot.
    const int slot = eventSlot(token_get());
    const AttributeRule* rule = nullptr;
    if (slot < 0) {
        for (const AttributeRule& r : kWidgetAttributes)
            if (tokenIs(r.keyword))
                rule = &r;
        if (!rule)
            fail("unknown symbol inside widget definition\n");
        // The range is checked before the shift, because shifting by a negative or too large kind
        // would be undefined.
        if (def.iKind < 0 || def.iKind >= kWidgetKindCount || !(rule->kindMask & (1u << def.iKind)))
            fail("invalid attribute for this type of widget");
    }
    const WidgetAttribute attribute = slot >= 0 ? kAttrEvent : rule->attribute;
    switch (attribute) {
    case kAttrSize:
        // Matters for widgets made from a class: size may be overridden once, and only before
        // position.
        if (positionSet)
            fail("size must be set before position");
        if (sizeSet)
            fail("size is already defined");
        parseLayoutValue(def, kAxisWidth);
        parseLayoutValue(def, kAxisHeight);
        sizeSet = true;
        break;
    case kAttrPosition:
        parseLayoutValue(def, kAxisX);
        parseLayoutValue(def, kAxisY);
        positionSet = true;
        break;
    case kAttrGfxElements:
        parseGfxElements(def.layers);
        break;
    case kAttrFont:
        def.strFont = requestString(true).c_str();
        break;
    case kAttrTooltip:
        def.strTooltip = withLineBreaks(requestString(true).c_str());
        break;
    case kAttrEvent:
        // A repeated event replaces the earlier script, including one copied from a class.
        def.scripts[static_cast<size_t>(slot)] = readScriptBlock();
        break;
    case kAttrCaption:
        def.strCaption = requestString(true).c_str();
        break;
    case kAttrText:
        def.strText = requestString(true).c_str();
        break;
    case kAttrAlign:
        def.iAlign = parseAlign();
        break;
    case kAttrMaxLength:
        def.iMaxLength = requestInteger(true);
        break;
    case kAttrUpperCase:
        def.bUpperCase = true;
        break;
    case kAttrKeepFocus:
        def.bKeepFocus = true;
        break;
    case kAttrChecked:
        def.bChecked = true;
        break;
    case kAttrColumn:
        // Each column adds one title, one width and one empty item list. The title has to be read
        // before the width, as both come from the same stream of tokens.
        def.columnTitles.push_back(requestString(true).c_str());
        def.columnWidths.push_back(parseColumnWidth());
        def.columnItems.emplace_back();
        break;
    case kAttrItem: {
        const std::string text = requestString(true).c_str();
        if (def.iKind == kWidgetDropDownList) {
            def.items.push_back(text);
            break;
        }
        // A number on the same line names the column.
        const int32_t textLine = tokenPlace_get().line;
        int32_t column = 0;
        // In 'item "Name" 2' the 2 is the column; a token on the next line belongs to the next
        // attribute and is put back. "selected" may share the line with the item, but other tokens
        // there are read as a column number.
        if (nextToken() && tokenPlace_get().line == textLine && !tokenIs("selected")) {
            column = requestInteger(false);
            if (column < 0 || column > kMaxListColumn)
                fail("list box columns are numbered from 0 to 255");
        } else {
            ungetToken();
        }
        // Lists are created up to the column named, so an item for column 2 in a widget with one
        // list grows it to three, with column 1 left empty.
        if (def.columnItems.size() <= static_cast<size_t>(column))
            def.columnItems.resize(static_cast<size_t>(column) + 1);
        def.columnItems[static_cast<size_t>(column)].push_back(text);
        lastItemColumn = column;
        break;
    }
    case kAttrSelected:
        // Selects the item read last, so the keyword follows the item it marks: after three items
        // the index is 2. An empty list gives -1.
        if (def.iKind == kWidgetDropDownList)
            def.iSelected = static_cast<int32_t>(def.items.size()) - 1;
        else if (static_cast<size_t>(lastItemColumn) < def.columnItems.size())
            def.iSelected =
                static_cast<int32_t>(def.columnItems[static_cast<size_t>(lastItemColumn)].size()) - 1;
        else
            def.iSelected = -1; // no items: nothing to select
        break;
    case kAttrMaxHeight:
        def.iMaxHeight = requestInteger(true);
        break;
    case kAttrSelectionDisabled:
        def.bSelectionDisabled = true;
        break;
    case kAttrControllerWidth:
        def.iControllerWidth = requestInteger(true);
        break;
    case kAttrNoSort:
        def.bNoSort = true;
        break;
    case kAttrBuffer:
        def.iBuffer = requestInteger(true);
        break;
    case kAttrSplitLines:
        def.bSplitLines = true;
        break;
    case kAttrHideColumns:
        def.bHideColumns = true;
        break;
    case kAttrAutoScroll:
        def.bAutoScroll = true;
        break;
    case kAttrMax:
        def.iMax = requestInteger(true);
        break;
    case kAttrMin:
        def.iMin = requestInteger(true);
        break;
    case kAttrInitial:
        def.iInitial = requestInteger(true);
        break;
    }
}

GuiPanelDef* GuiGrammarFile::parsePanel(GuiPanelDef* parent)
{
    // Checked before the count goes up, so the 256th level, entered at depth 255, is still
    // accepted and the next one is refused. The limit bounds the recursion and with it the stack.
    if (m_panelDepth >= kMaxPanelNesting)
        fail("panels are nested more than 256 levels deep");
    NestingScope scope(m_panelDepth);

    GuiPanelDef* def = m_tables.newPanel();
    // The parent is only used to set this flag; the caller adds the returned panel to its own
    // list.
    def->bNested = parent != nullptr;
    const bool ownSize = tokenIs("panel") || tokenIs("panelclass");
    if (!ownSize) {
        const GuiPanelDef* cls = m_tables.findPanelClass(token_get());
        if (!cls)
            fail("parsePanel called with wrong token");
        // The class's widgets and nested panels are shared, not copied.
        *def = *cls;
        // The copy above overwrote the flag, so it is set again. It is true for every panel made
        // from a class, with or without a parent.
        def->bNested = true;
    }
    def->strName = requestString(true).c_str();
    findSymbol("{");

    if (ownSize) {
        findSymbol("size");
        parseLayoutValue(*def, kAxisWidth);
        parseLayoutValue(*def, kAxisHeight);
        findSymbol("position");
        parseLayoutValue(*def, kAxisX);
        parseLayoutValue(*def, kAxisY);
        nextToken();
    } else {
        nextToken();
        // Both overrides are optional but must come in this order at the start of the body; a
        // later "size" or "position" is an unknown symbol to the loop below.
        if (tokenIs("size")) {
            parseLayoutValue(*def, kAxisWidth);
            parseLayoutValue(*def, kAxisHeight);
            nextToken();
        }
        if (tokenIs("position")) {
            parseLayoutValue(*def, kAxisX);
            parseLayoutValue(*def, kAxisY);
            nextToken();
        }
    }

    while (!tokenIs("}")) {
        if (tokenIs("gfxElements")) {
            parseGfxElements(def->layers);
            nextToken();
        } else if (isWidgetStart()) {
            // The widget parser has already moved past its closing brace, so no further step is
            // taken; another nextToken would lose the first token of what follows. The list
            // belongs to this panel, so adding to it leaves the class's own list as it was.
            def->widgets.push_back(parseWidget());
        } else if (isPanelStart()) {
            def->panels.push_back(parsePanel(def));
        } else {
            fail("unknown symbol inside panel definition");
        }
    }
    nextToken();
    return def;
}

void GuiGrammarFile::parseGfxElements(GuiGfxLayers& layers)
{
    // Without an "@" prefix the elements go to layer 0; "@3 {" puts them in layer 3.
    int32_t layer = 0;
    nextToken();
    if (token_get()[0] == '@') {
        // A number too large for the type is clamped by strtoll to its limit, so it still fails
        // the range check. An "@" without digits gives 0.
        const long long index = std::strtoll(token_get() + 1, nullptr, 10);
        // Each index up to the one named gets a layer, so the index must stay small.
        if (index < 0 || index > kMaxLayerIndex)
            fail("gfx element layers are numbered from 0 to 255");
        layer = static_cast<int32_t>(index);
        findSymbol("{");
    } else if (!tokenIs("{")) {
        fail(" '{' was expected");
    }
    // Layers are only added, never removed, so a second block for the same layer, or one in a copy
    // of a class, appends to the elements already there.
    if (layers.size() <= static_cast<size_t>(layer))
        layers.resize(static_cast<size_t>(layer) + 1);

    nextToken();
    while (!tokenIs("}")) {
        GuiGfxElementDef* element = nullptr;
        if (tokenIs("rect")) {
            element = newGfxElement(kGfxRect);
            parseRect(*element);
        } else if (const GuiResourceDef* resource = m_tables.findResource(token_get())) {
            element = newGfxElement(resource->iHuge ? kGfxHugeImage : kGfxImage);
            // The resource name is the current token and must be saved before parseImage reads on
            // and replaces it.
            element->strResource = token_get();
            parseImage(*element);
        } else {
            fail("unknown symbol inside gfxElements definition");
        }
        layers[static_cast<size_t>(layer)].push_back(element);
        nextToken();
    }
}

// A body holds at least one attribute, so an empty one reports its "}".
void GuiGrammarFile::parseRect(GuiGfxElementDef& def)
{
    def.strName = requestString(true).c_str();
    findSymbol("{");
    nextToken();
    do {
        if (tokenIs("size")) {
            def.iWidth = requestInteger(true);
            def.iHeight = requestInteger(true);
        } else if (tokenIs("color")) {
            parseColor(def.color);
            continue; // the colour value left the next token current
        } else if (tokenIs("filled")) {
            def.bFilled = true;
        } else if (tokenIs("fx")) {
            def.iFx = parseFx();
        } else if (tokenIs("extents")) {
            // The numbers follow one another after the keyword, one for each entry of extents,
            // with none optional.
            for (int32_t& e : def.extents)
                e = requestInteger(true);
        } else {
            fail("unknown symbol inside rect definition");
        }
        nextToken();
    } while (!tokenIs("}"));
}

void GuiGrammarFile::parseImage(GuiGfxElementDef& def)
{
    def.strName = requestString(true).c_str();
    findSymbol("{");
    nextToken();
    do {
        if (tokenIs("color")) {
            parseColor(def.color);
            // In a do-while loop this jumps to the condition, not to the top. parseColor has
            // already read the next token, so a closing brace is tested at once and not skipped.
            continue;
        } else if (tokenIs("fx")) {
            def.iFx = parseFx();
        } else if (tokenIs("position")) {
            def.iX = requestInteger(true);
            def.iY = requestInteger(true);
        } else if (tokenIs("stretch")) {
            def.fStretchX = requestFloat(true);
            def.fStretchY = requestFloat(true);
        } else if (tokenIs("movement")) {
            def.iMoveX = requestInteger(true);
            def.iMoveY = requestInteger(true);
        } else if (tokenIs("repeat")) {
            // The kind was fixed from the resource when the element was created, so the same body
            // syntax can refuse "repeat" for plain images.
            if (def.iKind != kGfxHugeImage)
                fail("attribute is only valid for 'hugeimg' resources");
            def.bRepeat = true;
        } else {
            fail("unknown symbol inside image/hugeimage/border definition");
        }
        nextToken();
    } while (!tokenIs("}"));
}

} // namespace km
