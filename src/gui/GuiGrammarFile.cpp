// The GUI mark-up grammar: sections, resources, colours, fonts and the shared value syntaxes.
#include "gui/GuiGrammarFile.h"

#include "platform/DebugOutput.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace km {

namespace {

// Reads a menu mark-up file in one forward pass and fills the definition tables and the colour
// table. The section loop looks at the current token, hands it to the matching parser and relies
// on where that parser leaves the reader: after resources and fonts the closing brace is still
// current, after colours, widgets and panels the next token already is. Colours and classes are
// looked up while reading, so they must be defined before they are used. Syntax errors travel as
// ParseException up to parse, which turns them into a message with the source file and line.
struct NamedValue
{
    const char* name;
    int32_t value;
};

constexpr NamedValue kFxModes[] = {
    {"fxNone", 0},
    {"fxAddSource", 1},
    {"fxSubSource", 2},
    {"fxAlphaNormal", 3},
    {"fxAddSourcePoint", 4},
    {"fxSubSourcePoint", 5},
    {"fxAlphaNormalPoint", 6},
    {"fxNoneNoColorKey", 7},
    {"fxNoneLinear", 8},
    {"fxNoneLinearNoColorKey", 9},
    {"fxAutoColor", 110},
    {"fxAutoAdd", 111},
    {"fxAutoSub", 112},
    {"fxAutoAlpha", 113},
};

// Each keyword is a single bit, so two can be combined without clashing: "right vcenter" gives
// 0x04 | 0x10 = 0x14.
constexpr NamedValue kAlignments[] = {
    {"left", 0x01}, {"hcenter", 0x02}, {"right", 0x04}, {"top", 0x08}, {"vcenter", 0x10}, {"bottom", 0x20},
};

constexpr NamedValue kPredefinedColors[] = {
    {"white", static_cast<int32_t>(0xFFFFFFFFu)}, {"black", static_cast<int32_t>(0xFF000000u)},
    {"red", static_cast<int32_t>(0xFFFF0000u)},   {"green", static_cast<int32_t>(0xFF00FF00u)},
    {"blue", static_cast<int32_t>(0xFF0000FFu)},  {"yellow", static_cast<int32_t>(0xFFFFFF00u)},
};

// The comparison is exact, so keywords are case-sensitive. A null result means the name is not in
// the table, and the callers decide whether that is an error.
const NamedValue* findNamed(const NamedValue* begin, const NamedValue* end, const char* name)
{
    for (const NamedValue* v = begin; v != end; ++v)
        if (std::strcmp(v->name, name) == 0)
            return v;
    return nullptr;
}

bool endsWith(const char* text, char c)
{
    // The length test keeps an empty text from being read at index -1.
    const size_t n = std::strlen(text);
    return n > 0 && text[n - 1] == c;
}

constexpr const char* kParseErrorFile = "GUI\\parse_error.txt";

} // namespace

GuiGrammarFile::GuiGrammarFile(const char* fileName) : CGrammarFile(fileName, 0), m_colors(100)
{
    // The built-in colours go in before any text is read, so even the first colour definition of a
    // file can refer to them by name.
    for (const NamedValue& c : kPredefinedColors) {
        GuiColorBlock block;
        block.colors[0] = static_cast<uint32_t>(c.value);
        m_colors.insert(c.name, block);
    }
}

GuiGrammarFile::~GuiGrammarFile() = default;

bool GuiGrammarFile::tokenIs(const char* text) const
{
    return std::strcmp(token_get(), text) == 0;
}

// Errors name the current token; at the end of the text, where there is none, the place reached.
void GuiGrammarFile::fail(const char* message) const
{
    if (!*token_get() && position_get() >= size_get())
        throw ParseException(column_get(), message, line_get(), "");
    throw ParseException(tokenPlace_get().column, message, tokenPlace_get().line, token_get());
}

bool GuiGrammarFile::isResourceStart() const
{
    return tokenIs("img") || tokenIs("hugeimg") || tokenIs("borderimg");
}

bool GuiGrammarFile::isColorStart() const
{
    return tokenIs("color");
}

bool GuiGrammarFile::isFontStart() const
{
    return tokenIs("font");
}

// A name counts as a widget start once its class is in the tables, so the answer for the same
// token changes as the file is read.
bool GuiGrammarFile::isWidgetStart() const
{
    return GuiWidgetKindOf(token_get()) >= 0 || m_tables.hasWidgetClass(token_get());
}

bool GuiGrammarFile::isPanelClassStart() const
{
    return tokenIs("panelclass");
}

// Besides the keyword, the name of a panel class already read starts a panel. The keyword
// "panelclass" itself does not count here; it has its own test.
bool GuiGrammarFile::isPanelStart() const
{
    return tokenIs("panel") || m_tables.hasPanelClass(token_get());
}

bool GuiGrammarFile::parse()
{
    m_errorText.clear();
    // A file that did not load gives false with an empty error text, since nothing was parsed that
    // could be reported.
    if (!isLoaded())
        return false;
    try {
        // The section loop examines the current token, so the first one has to be read before it
        // starts.
        nextToken();
        parseSection();
        return true;
    } catch (const ParseException& e) {
        report(e);
        return false;
    }
}

// The sections come in a fixed order; a token that starts a later section moves there and is
// handled again.
void GuiGrammarFile::parseSection()
{
    // The state only moves forward, so a section may be left out but not returned to: a colour
    // after the first font is an error. A pass that changes the state reads no token, and the next
    // pass tests the same token against the new section.
    enum { kResources, kColors, kFonts, kWidgetClasses, kPanelClasses, kPanels } state = kResources;
    for (;;) {
        // A last token with nothing after it ends the text unread.
        if (position_get() >= size_get())
            return;
        switch (state) {
        case kResources:
            if (isResourceStart()) {
                m_tables.addResource(parseResource());
                // The parser stopped on the closing brace; without this step the brace would be
                // taken for the next definition.
                nextToken();
            } else if (isColorStart()) {
                state = kColors;
            } else if (isFontStart()) {
                state = kFonts;
            } else if (isWidgetStart()) {
                state = kWidgetClasses;
            } else if (isPanelStart()) {
                state = kPanels;
            } else {
                fail("unknown symbol found when looking for resources");
            }
            break;
        case kColors:
            if (isColorStart())
                parseColorDefinition();
            else if (isFontStart())
                state = kFonts;
            else if (isWidgetStart())
                state = kWidgetClasses;
            else if (isPanelStart())
                state = kPanels;
            else
                fail("unknown symbol found when looking for colors");
            break;
        case kFonts:
            if (isFontStart()) {
                m_tables.addFont(parseFont());
                nextToken();
            } else if (isWidgetStart()) {
                state = kWidgetClasses;
            } else if (isPanelStart()) {
                state = kPanels;
            } else {
                fail("unknown symbol found when looking for fonts");
            }
            break;
        case kWidgetClasses:
            // parseWidget already leaves the token after the brace current, so nothing is skipped
            // here. Since the names of earlier widget classes also pass this test, a class can be
            // built on one defined above it.
            if (isWidgetStart())
                m_tables.addWidgetClass(parseWidget());
            else if (isPanelStart())
                state = kPanels;
            else if (isPanelClassStart())
                state = kPanelClasses;
            else
                fail("unknown symbol found when looking for widget classes");
            break;
        case kPanelClasses:
            // Only the keyword defines a class here. A class name standing first is a panel made
            // from that class and moves on to the panels.
            if (isPanelClassStart())
                m_tables.addPanelClass(parsePanel(nullptr));
            else if (isPanelStart())
                state = kPanels;
            else
                fail("unknown symbol found when looking for panel classes");
            break;
        case kPanels:
            if (!isPanelStart()) {
                // This ends the reading without an error, so parse still returns true; the only
                // trace is a line of debug output.
                noteTextAfterPanels();
                return;
            }
            m_tables.addPanel(parsePanel(nullptr));
            break;
        }
    }
}

// The panels end the file; whatever follows is not read, which an author would otherwise not see.
void GuiGrammarFile::noteTextAfterPanels()
{
    int32_t sourceLine = tokenPlace_get().line;
    const char* file = mapLineToSource(tokenPlace_get().line, tokenPlace_get().start, sourceLine);
    _string note;
    note.format("%s(%d,%d) : '%s' : reading stopped here, nothing after the panels is read\n",
                file ? file : fileName_get(), sourceLine, tokenPlace_get().column, token_get());
    platform::DebugOutput(note.c_str());
}

void GuiGrammarFile::report(const ParseException& e)
{
    // The offset of the offending place in the expanded text decides which file it came from.
    int32_t offset = position_get();
    // Three cases: the error is at the current token, whose start is known; it is at the reading
    // position, which is already in offset; or it is elsewhere and the offset must be found by
    // counting lines.
    if (e.line == tokenPlace_get().line && e.column == tokenPlace_get().column) {
        offset = tokenPlace_get().start;
    } else if (e.line != line_get() || e.column != column_get()) {
        const char* text = text_get();
        int32_t line = 1, p = 0;
        while (p < size_get() && line < e.line)
            if (text[p++] == '\n')
                ++line;
        offset = std::min(size_get(), p + std::max(0, e.column));
    }
    int32_t sourceLine = e.line;
    const char* file = mapLineToSource(e.line, offset, sourceLine);
    if (!file)
        file = fileName_get();
    // The message text is built when the exception is constructed, so a new one is made to carry
    // the line of the source file instead of that of the expanded text.
    const ParseException mapped(e.column, e.message.c_str(), sourceLine, e.token.c_str());
    m_errorText = std::string(file ? file : "") + mapped.text.c_str();
    writeParseErrorFile(mapped, file);
    platform::DebugOutput((m_errorText + "\n").c_str());
}

GuiResourceDef* GuiGrammarFile::parseResource()
{
    int32_t huge = 0;
    if (tokenIs("img"))
        huge = 0;
    else if (tokenIs("hugeimg"))
        huge = 1;
    else
        fail("parseResource called with wrong token");
    GuiResourceDef* def = m_tables.newResource();
    def->iHuge = huge;
    def->strName = requestString(true).c_str();
    findSymbol("{");
    findSymbol("file");
    def->strFile = requestString(true).c_str();
    // "tilesize" is looked for before "resdepend" only.
    if (nextToken() && tokenIs("tilesize"))
        def->iTileSize = requestInteger(true);
    else
        ungetToken();
    // A token that is not the optional keyword is put back, so that the search for the closing
    // brace finds it.
    if (nextToken() && tokenIs("resdepend"))
        def->bResDepend = true;
    else
        ungetToken();
    findSymbol("}");
    return def;
}

void GuiGrammarFile::parseColorDefinition()
{
    GuiColorBlock block;
    const std::string name = requestString(true).c_str();
    // The name is inserted only after its value is read, so a colour can refer to earlier colours
    // but not to itself.
    parseColor(block);
    m_colors.insert(name, block);
}

void GuiGrammarFile::parseColor(GuiColorBlock& block)
{
    const _string value = requestString(true);
    if (value.c_str()[0] == '#') {
        // The value was read as a string to tell the two forms apart; it is put back so that it
        // can be read again as a hex colour.
        ungetToken();
        block.colors[0] = requestHexColor(true);
    } else {
        const GuiColorBlock* named = m_colors.find(value.c_str());
        if (!named)
            fail("undefined color id");
        block = *named;
    }
    // Up to three more colours make a gradient; the token after the value stays current.
    for (int i = 1; i < 4; ++i) {
        // The token that ends the gradient is not put back. For "#FF0000 #00FF00 }" the second
        // value goes to colors[1], iCount rises by one and "}" is left current.
        if (!nextToken() || token_get()[0] != '#')
            return;
        block.colors[i] = requestHexColor(false);
        ++block.iCount;
    }
    // With all four colours read, the last one is still current; stepping on keeps the same end
    // position as the early return.
    nextToken();
}

GuiFontDef* GuiGrammarFile::parseFont()
{
    if (!isFontStart())
        fail("parseFont called with wrong token");
    GuiFontDef* def = m_tables.newFont();
    def->strName = requestString(true).c_str();
    findSymbol("{");
    findSymbol("id");
    def->iId = requestInteger(true);
    // Each test sees the token the one before left, so the attributes are read in this order.
    for (;;) {
        if (!nextToken())
            fail("end of file reached within font definition");
        if (tokenIs("color"))
            parseColor(def->color);
        if (tokenIs("colorGreyed"))
            parseColor(def->colorGreyed);
        if (tokenIs("shadow"))
            def->iShadow = requestInteger(true);
        if (tokenIs("outline"))
            def->iOutline = requestInteger(true);
        if (tokenIs("fx"))
            def->iFx = parseFx();
        // Tested last, so that a brace left current by parseColor is seen in the same pass and not
        // skipped by the next read.
        if (tokenIs("}"))
            return def;
    }
}

int32_t GuiGrammarFile::parseFx()
{
    nextToken();
    const NamedValue* fx = findNamed(std::begin(kFxModes), std::end(kFxModes), token_get());
    if (!fx)
        fail("invalid fx mode");
    return fx->value;
}

// Takes at most two keywords and puts back the first token that is not one. With no keyword at all
// the result is 0 and no error is raised.
int32_t GuiGrammarFile::parseAlign()
{
    int32_t bits = 0;
    for (int i = 0; i < 2; ++i) {
        const NamedValue* a =
            nextToken() ? findNamed(std::begin(kAlignments), std::end(kAlignments), token_get()) : nullptr;
        if (!a) {
            ungetToken();
            break;
        }
        bits |= a->value;
    }
    return bits;
}

// Stores a mode beside the number, taken from the spelling of the token: "120" gives 0, "50%"
// gives 1, "-10" gives 2 and "center" gives 3 with value 0. "-10%" gives 4 for a position but 1
// for a width or height.
void GuiGrammarFile::parseLayoutValue(GuiDefCommon& def, GuiLayoutAxis axis)
{
    int32_t value = requestInteger(true);
    // requestInteger leaves the number's token current, so its sign and percent mark can still be
    // inspected.
    const char* t = token_get();
    const bool percent = endsWith(t, '%');
    const bool fromFarEdge = t[0] == '-';
    const bool position = axis == kAxisX || axis == kAxisY;
    int32_t mode = 0;
    if (percent && fromFarEdge)
        mode = position ? 4 : 1;
    else if (percent)
        mode = 1;
    else if (fromFarEdge)
        mode = 2;
    else if (tokenIs("center")) {
        mode = 3;
        value = 0;
    }
    def.layoutModes[axis] = mode;
    def.layoutValues[axis] = static_cast<int16_t>(value);
}

std::string GuiGrammarFile::readScriptBlock()
{
    findSymbol("{");
    const int32_t start = position_get();
    // Braces inside the script are counted, so an inner block does not end it: "{ a { b } c }"
    // goes to depth 2 and back before the last brace brings it to 0.
    for (int32_t depth = 1; depth > 0;) {
        if (!nextToken())
            throw ParseException(column_get(), "End of file reached while looking for symbol '}'", line_get(),
                                 "");
        if (tokenIs("{"))
            ++depth;
        else if (tokenIs("}"))
            --depth;
    }
    // The closing brace and the separator after it are not part of the script.
    const int32_t end = position_get() - 2;
    // An empty block has no characters between the braces; the test also keeps a negative length
    // from becoming a huge size_t.
    if (end <= start)
        return std::string();
    return std::string(text_get() + start, static_cast<size_t>(end - start));
}

// The sign carries the unit: "120" gives 120 and "30%" gives -30. The smallest int32_t has no
// positive counterpart, so it is replaced by INT32_MAX instead of being negated.
int32_t GuiGrammarFile::parseColumnWidth()
{
    const int32_t width = requestInteger(true);
    if (!endsWith(token_get(), '%'))
        return width;
    return width == INT32_MIN ? INT32_MAX : -width;
}

GuiGfxElementDef* GuiGrammarFile::newGfxElement(int32_t kind)
{
    // The vector owns the element through a unique_ptr, so the raw pointers kept in the layers
    // stay valid when the vector grows, and for as long as the grammar object lives.
    GuiGfxElementDef* def = m_gfxElements.emplace_back(std::make_unique<GuiGfxElementDef>()).get();
    def->iKind = kind;
    // A rect without an "fx" attribute gets 110, the value of fxAutoColor in the table above;
    // images start with 0, fxNone.
    def->iFx = kind == kGfxRect ? 110 : 0;
    return def;
}

} // namespace km
