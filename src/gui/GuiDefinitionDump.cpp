// The parsed definitions of a GUI mark-up file as text, one record a line.
#include "gui/GuiGrammarFile.h"

#include <cstdio>
#include <functional>

namespace km {

namespace {

// Writes a parsed grammar's definitions as text, one record a line under bracketed section
// headings, and separately reports font names that widgets and panels use but the tables lack. The
// dump walks the tables section by section while a Dumper gathers the lines in one growing string.
// Panels recurse into their layers, widgets and child panels, each level indented two more spaces.
// In the dump, strings from the definitions are quoted and escaped, so a line break inside a value
// cannot split a record.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        // The backslash is escaped as well, so a backslash followed by n in the source text stays
        // distinct from a real line break.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 32 || c >= 127) {
            // Holds four characters and the terminator. Because c is unsigned, byte 0xE9 prints as
            // \xE9 and is not sign-extended to eight digits.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Zero is shortened to a single 0, and any other value is padded to eight digits: 0xFF00 gives
// 0000FF00. With the format "0" the extra argument is simply ignored.
std::string colorText(uint32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, c ? "%08X" : "0", c);
    return text;
}

// Writes the count first and then the whole colour array whatever the count is, so entries past
// the count show up too: one opaque white starts {1 FFFFFFFF 0.
std::string blockText(const GuiColorBlock& b)
{
    std::string out = "{" + std::to_string(b.iCount);
    for (uint32_t c : b.colors)
        out += " " + colorText(c);
    return out + "}";
}

std::string flag(bool value)
{
    return value ? "1" : "0";
}

// Pads to at least two digits, so 10 gives 0x0A; a negative value prints as its unsigned bit
// pattern, -1 as 0xFFFFFFFF.
std::string hexText(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    return text;
}

// Six significant digits without trailing zeros: 1.0 gives 1 and 0.5 gives 0.5. Floats that differ
// only beyond that print alike.
std::string floatText(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// An empty list gives []. Items are quoted, so a comma inside an item cannot be taken for a
// separator.
std::string listText(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + quoted(items[i]);
    return out + "]";
}

// The static methods only build and return text; the others append finished lines to out, in the
// order they are called.
class Dumper
{
public:
    std::string out;

    // The indent must not be negative: the cast to size_t would turn it into a huge count.
    void line(int indent, const std::string& text)
    {
        out.append(static_cast<size_t>(indent) * 2, ' ');
        out += text;
        out += '\n';
    }

    // Each axis is written as mode:value, with the labels in the index order of layoutModes. Font,
    // tooltip and scripts appear only when set, so a missing key means an empty string.
    static std::string common(const GuiDefCommon& d)
    {
        static const char* const axes[4] = {"x", "y", "w", "h"};
        std::string s = quoted(d.strName);
        for (int a = 0; a < 4; ++a)
            s += " " + std::string(axes[a]) + "=" + std::to_string(d.layoutModes[a]) + ":" +
                 std::to_string(d.layoutValues[a]);
        if (!d.strFont.empty())
            s += " font=" + quoted(d.strFont);
        if (!d.strTooltip.empty())
            s += " tooltip=" + quoted(d.strTooltip);
        for (int slot = 0; slot < kEventSlotCount; ++slot)
            if (!d.scripts[static_cast<size_t>(slot)].empty())
                s += " " + std::string(kGuiEventKeywords[slot]) + "=" +
                     quoted(d.scripts[static_cast<size_t>(slot)]);
        return s;
    }

    // The number after @ is the layer's position. An empty layer gets a line of its own, so a gap
    // before a used layer stays visible.
    void layers(int indent, const GuiGfxLayers& layers)
    {
        for (size_t index = 0; index < layers.size(); ++index) {
            if (layers[index].empty())
                line(indent, "@" + std::to_string(index) + " (empty)");
            for (const GuiGfxElementDef* e : layers[index])
                line(indent, "@" + std::to_string(index) + " " + element(*e));
        }
    }

    static std::string element(const GuiGfxElementDef& e)
    {
        std::string s;
        if (e.iKind == kGfxRect) {
            s = "rect " + quoted(e.strName) + " color=" + blockText(e.color) +
                " fx=" + std::to_string(e.iFx) + " extents=" + std::to_string(e.extents[0]) + "," +
                std::to_string(e.extents[1]) + "," + std::to_string(e.extents[2]) + "," +
                std::to_string(e.extents[3]) + " size=" + std::to_string(e.iWidth) + "," +
                std::to_string(e.iHeight) + " filled=" + flag(e.bFilled);
            return s;
        }
        // Whatever is not a rect or a huge image is written as img.
        s = std::string(e.iKind == kGfxHugeImage ? "hugeimg " : "img ") + quoted(e.strName) +
            " res=" + quoted(e.strResource) + " color=" + blockText(e.color) +
            " fx=" + std::to_string(e.iFx) + " position=" + std::to_string(e.iX) + "," +
            std::to_string(e.iY) + " stretch=" + floatText(e.fStretchX) + "," + floatText(e.fStretchY) +
            " movement=" + std::to_string(e.iMoveX) + "," + std::to_string(e.iMoveY);
        if (e.iKind == kGfxHugeImage)
            s += " repeat=" + flag(e.bRepeat);
        return s;
    }

    // Each non-empty result starts with a blank, so that widget can append it directly to the
    // common part.
    static std::string kindPart(const GuiWidgetDef& w)
    {
        switch (w.iKind) {
        case kWidgetButton:
        case kWidgetLabel:
        case kWidgetRtf:
        case kWidgetGameLog:
            return " caption=" + quoted(w.strCaption) + " align=" + hexText(w.iAlign);
        // The braces give s its own scope; without them the later case labels would jump past its
        // initialisation, which does not compile.
        case kWidgetListBox: {
            std::string s = " titles=" + listText(w.columnTitles) + " widths=[";
            for (size_t i = 0; i < w.columnWidths.size(); ++i)
                s += (i ? "," : "") + std::to_string(w.columnWidths[i]);
            s += "] items=[";
            // Each entry of columnItems becomes an inner list, so entries of different lengths
            // stay apart: [["a","b"],[]].
            for (size_t i = 0; i < w.columnItems.size(); ++i)
                s += (i ? "," : "") + listText(w.columnItems[i]);
            return s + "] selected=" + std::to_string(w.iSelected) +
                   " controllerWidth=" + std::to_string(w.iControllerWidth) + " nosort=" + flag(w.bNoSort) +
                   " hidecols=" + flag(w.bHideColumns) + " autoScrollDown=" + flag(w.bAutoScroll) +
                   " buffer=" + std::to_string(w.iBuffer) + " splitLines=" + flag(w.bSplitLines);
        }
        case kWidgetInputBox:
            return " text=" + quoted(w.strText) + " align=" + hexText(w.iAlign) +
                   " maxlen=" + std::to_string(w.iMaxLength) + " keepFocus=" + flag(w.bKeepFocus) +
                   " uppercase=" + flag(w.bUpperCase);
        case kWidgetSlider:
            return " controllerWidth=" + std::to_string(w.iControllerWidth) +
                   " max=" + std::to_string(w.iMax) + " min=" + std::to_string(w.iMin) +
                   " initial=" + std::to_string(w.iInitial);
        case kWidgetDropDownList:
            return " items=" + listText(w.items) + " selected=" + std::to_string(w.iSelected) +
                   " maxheight=" + std::to_string(w.iMaxHeight) +
                   " controllerWidth=" + std::to_string(w.iControllerWidth) +
                   " selectionDisabled=" + flag(w.bSelectionDisabled);
        case kWidgetCheckBox:
            return " caption=" + quoted(w.strCaption) + " checked=" + flag(w.bChecked);
        // A kind without a case still gets its common fields and layers, just nothing of its own.
        default:
            return "";
        }
    }

    void widget(int indent, const GuiWidgetDef& w)
    {
        // The name can be null, and building a std::string from null is undefined, hence the
        // question mark.
        const char* kind = GuiWidgetKindName(w.iKind);
        line(indent, std::string(kind ? kind : "?") + " " + common(w) + kindPart(w));
        layers(indent + 1, w.layers);
    }

    // Writes the panel before its contents and recurses into child panels. The nesting must be
    // free of cycles, or the recursion would not end.
    void panel(int indent, const GuiPanelDef& p)
    {
        line(indent, "panel " + common(p) + " nested=" + flag(p.bNested));
        layers(indent + 1, p.layers);
        for (const GuiWidgetDef* w : p.widgets)
            widget(indent + 1, *w);
        for (const GuiPanelDef* child : p.panels)
            panel(indent + 1, *child);
    }
};

} // namespace

// The headings are written even for empty tables, so the sections keep their places when two dumps
// are compared.
std::string DumpGuiDefinitions(const GuiGrammarFile& grammar)
{
    Dumper d;
    const GuiDefTables& t = grammar.tables_get();
    d.line(0, "[colors]");
    grammar.colors_get().forEach([&](const std::string& name, const GuiColorBlock& block) {
        d.line(0, "color " + quoted(name) + " " + blockText(block));
    });
    d.line(0, "[resources]");
    t.resources().forEach([&](const std::string&, const GuiResourceDef* r) {
        d.line(0, std::string(r->iHuge ? "hugeimg " : "img ") + quoted(r->strName) +
                      " file=" + quoted(r->strFile) + " tilesize=" + std::to_string(r->iTileSize) +
                      " resdepend=" + flag(r->bResDepend));
    });
    d.line(0, "[fonts]");
    t.fonts().forEach([&](const std::string&, const GuiFontDef* f) {
        d.line(0, "font " + quoted(f->strName) + " id=" + std::to_string(f->iId) +
                      " color=" + blockText(f->color) + " colorGreyed=" + blockText(f->colorGreyed) +
                      " shadow=" + std::to_string(f->iShadow) + " outline=" + std::to_string(f->iOutline) +
                      " fx=" + std::to_string(f->iFx));
    });
    d.line(0, "[widget classes]");
    t.widgetClasses().forEach([&](const std::string&, const GuiWidgetDef* w) { d.widget(0, *w); });
    d.line(0, "[panel classes]");
    t.panelClasses().forEach([&](const std::string&, const GuiPanelDef* p) { d.panel(0, *p); });
    d.line(0, "[panels]");
    t.panels().forEach([&](const std::string&, const GuiPanelDef* p) { d.panel(0, *p); });
    return d.out;
}

// Returns one message per use, not per font: three widgets naming the same missing font give three
// messages. An empty font name counts as no font and is passed over.
std::vector<std::string> FindUndefinedFonts(const GuiGrammarFile& grammar)
{
    const GuiDefTables& t = grammar.tables_get();
    std::vector<std::string> found;
    const auto check = [&](const std::string& path, const GuiDefCommon& d) {
        if (!d.strFont.empty() && !t.hasFont(d.strFont.c_str()))
            found.push_back("\"" + path + "\" names the font \"" + d.strFont + "\", which the file does not define");
    };
    // A std::function, because the lambda calls itself and an auto variable cannot be used in its
    // own initialiser.
    const std::function<void(const std::string&, const GuiPanelDef&)> panel = [&](const std::string& path,
                                                                                  const GuiPanelDef& p) {
        check(path, p);
        for (const GuiWidgetDef* w : p.widgets)
            check(path + "." + w->strName, *w);
        for (const GuiPanelDef* child : p.panels)
            panel(path + "." + child->strName, *child);
    };
    // Paths start with the table's key and go on with the names of nested parts, so widget ok in
    // panel main is reported as main.ok.
    t.widgetClasses().forEach([&](const std::string& name, const GuiWidgetDef* w) { check(name, *w); });
    t.panelClasses().forEach([&](const std::string& name, const GuiPanelDef* p) { panel(name, *p); });
    t.panels().forEach([&](const std::string& name, const GuiPanelDef* p) { panel(name, *p); });
    return found;
}

} // namespace km
