// Cutting a rich text into measured words and icons, and the icon table.
#include "gui/HudText.h"

#include "gfx/StandardGfx.h"
#include "gfx/GfxSet.h"
#include "gfx/PureGfx.h"
#include "gui/MainMenu.h"
#include "gfx/Font.h"
#include "kmgen_lib/color.h"
#include "objects/ops/PartyColors.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

namespace km {

// Turns a marked-up string into a list of measured elements, each a word or an icon. The Splitter
// reads the text once, gathering characters in a pending item and turning it into an element at
// spaces, hyphens, line breaks, tags and the end. Tags in square brackets change the running font,
// underline and blink, or put an icon in as the pending item. Each element is measured as it is
// finished, with the state valid at that moment, so an item must be finished before a tag changes
// that state.
int16_t g_sHudFontOffset = 0;

namespace {

constexpr int16_t kFxAddSource = 1;
constexpr int16_t kFxAddSourcePoint = 4;
constexpr int16_t kFxAlphaNormalPoint = 6;
constexpr int16_t kFxNoneNoColorKey = 7;
constexpr size_t kMaxTag = 31;
constexpr size_t kMaxWord = 4079;
constexpr int32_t kMaxText = 32767;

HudTextServices s_services;

PureGfx* SetImage(const char* set, int32_t index)
{
    CPureGfxList* list = FindNamedGfxSet(set);
    return list ? list->get(index) : nullptr;
}

CFont* HudFont(int32_t step)
{
    // The sum is held within the available steps, so a large offset ends at the smallest or
    // largest step instead of indexing past the fonts.
    const int32_t clamped = std::clamp(step + g_sHudFontOffset, 0, kHudFontSteps - 1);
    return &GetStandardFont(static_cast<int16_t>(FNT_IG0 + clamped));
}

// Reads a signed decimal number; p is left after it.
int32_t ReadNumber(const char*& p)
{
    char* end = nullptr;
    // Without digits strtol gives 0 and leaves p where it was. The result is held to the int16_t
    // range, 40000 becoming 32767, so the callers' narrowing casts lose nothing.
    const long value = std::strtol(p, &end, 10);
    p = end;
    return static_cast<int32_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX));
}

// The word being gathered. It lives outside the splitter because clang cannot
// use a nested type's member initialisers for the enclosing class's own
// std::optional member.
struct Pending
{
    std::string word;
    // Width of the spaces that follow the word; spaces with no word before them hang on an empty
    // one.
    int32_t gap = 0;
    bool afterHyphen = false;
    // Negative means the item is a word; otherwise it is the icon number and the word is not used.
    int16_t icon = -1;
    int16_t margin = 0;
};

// The splitting state: the element under construction and the running font, underline and blink.
class Splitter
{
public:
    explicit Splitter(CHudTextContent& content) : content(content) { fonts.push_back(HudFont(0)); }

    void run(const char* text, int32_t length)
    {
        for (int32_t i = 0; i < length; ++i) {
            const char c = text[i];
            if (c == '[') {
                // Finished before the tag is read, so the word keeps the font and style it was
                // written in.
                finish();
                const int32_t close = findClose(text, i + 1, length);
                if (close < 0)
                    return; // an open tag ends the text
                tag(std::string(text + i + 1, static_cast<size_t>(close - i - 1)));
                // The loop's own increment then steps past the closing bracket.
                i = close;
            } else {
                character(c);
            }
        }
        finish();
    }

private:
    static int32_t findClose(const char* text, int32_t from, int32_t length)
    {
        for (int32_t j = from; j < length; ++j)
            if (text[j] == ']')
                return j;
        return -1;
    }

    CFont* font() const { return fonts.back(); }

    void character(char c)
    {
        if (pending && pending->icon >= 0)
            finish(); // an icon ends at the next character
        if (c == ' ') {
            if (!pending)
                pending.emplace();
            // The spaces are added to the word before them. In "ab  cd" the element "ab" gets the
            // width of both, and the "c" then finishes it.
            pending->gap += font()->getTextWidth(1, " ");
            return;
        }
        if (c == '\n') {
            if (!pending)
                pending.emplace();
            // The break belongs to the word it follows; a line break with nothing pending makes an
            // empty element that carries it.
            finish(true);
            return;
        }
        // A hyphen stays with the part before it, so "well-known" becomes "well-" and "known" and
        // can be wrapped between them.
        if (pending && (pending->gap > 0 || pending->afterHyphen))
            finish();
        if (!pending)
            pending.emplace();
        // Characters beyond the limit are dropped while the word stays one element.
        if (pending->word.size() < kMaxWord)
            pending->word.push_back(c);
        pending->afterHyphen = c == '-';
    }

    void tag(std::string name)
    {
        if (name.size() > kMaxTag)
            name.resize(kMaxTag);
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (name == "u") {
            underline = true;
        } else if (name == "r") {
            blink = true;
        } else if (name.size() == 2 && name[0] == '/') {
            // A closing tag of two characters ends the blinking whatever its letter, so "/u" and
            // "/f" do so too.
            blink = false;
            if (name == "/u")
                underline = false;
            else if (name == "/f" && fonts.size() > 1)
                fonts.pop_back();
        } else if (name.size() >= 2 && name[0] == 'f' && name[1] == ':') {
            const char* p = name.c_str() + 2;
            // Fonts nest: each tag pushes one, and "/f" returns to the font before it, down to the
            // base font at most.
            fonts.push_back(HudFont(ReadNumber(p)));
        } else if (name.size() >= 2 && name[0] == 'i' && name[1] == ':') {
            const char* p = name.c_str() + 2;
            Pending icon;
            icon.icon = static_cast<int16_t>(ReadNumber(p));
            // For "i:1052,3" the first number stops at the comma, giving icon 1052, and the second
            // gives margin 3. Without a comma the margin stays 0.
            if (*p == ',') {
                ++p;
                icon.margin = static_cast<int16_t>(ReadNumber(p));
            }
            pending = icon;
        }
    }

    void finish(bool lineBreak = false)
    {
        if (!pending)
            return;
        auto* element = new CHudTextElement;
        if (pending->icon >= 0) {
            element->sIcon = pending->icon;
            element->sIconMargin = pending->margin;
            // An icon needs no font or word, since its size comes from its picture; sIcon and
            // sIconMargin must be set before this call.
            HudElement_measure(*element, nullptr, nullptr, false, false, lineBreak);
        } else {
            HudElement_measure(*element, font(), pending->word.c_str(), underline, blink, lineBreak);
        }
        element->gap_set(static_cast<int16_t>(std::min<int32_t>(pending->gap, INT16_MAX)));
        content.element_add(element);
        pending.reset();
    }

    CHudTextContent& content;
    std::vector<CFont*> fonts; // the first one is never removed
    std::optional<Pending> pending;
    bool underline = false;
    bool blink = false;
};

} // namespace

HudTextServices& GetHudTextServices()
{
    return s_services;
}

// The thousands choose the source of the picture. From 1000 to 1999 the number also holds a party:
// 1352 is info icon 52 for party 3, and 52 falls in the range drawn with kFxAddSource. Numbers
// outside 0 to 3999 return the default icon.
HudIcon HudIcon_get(int32_t number)
{
    HudIcon icon;
    if (number >= 0 && number < 1000) {
        icon = {SetImage("GUI_MapMisc", number), kFxAlphaNormalPoint, 0xC4FFFFFF};
    } else if (number >= 1000 && number < 2000) {
        const int32_t k = number - 1000;
        icon.image = s_services.infoPanelIcon ? s_services.infoPanelIcon(k % 100) : nullptr;
        icon.drawMode = (k % 100 >= 50 && k % 100 < 70) ? kFxAddSource : kFxAddSourcePoint;
        icon.colour = ColorBlend(GetPartyColor(k / 100), 0xFFFFFFFF, 0.5f);
    } else if (number >= 2000 && number < 3000) {
        icon = {SetImage("GUI_Tutorial", number - 2000), kFxNoneNoColorKey, 0xFFFFFFFF};
    } else if (number >= 3000 && number < 4000) {
        icon = {SetImage("GUI_sgmisc", number - 3000), kFxAddSourcePoint,
                number >= 3012 ? 0xFFA0A0A0 : 0xFFFFFFFF};
    }
    return icon;
}

void HudElement_measure(CHudTextElement& element, CFont* font, const char* word, bool underline, bool blink,
                        bool lineBreak)
{
    element.lineBreak_set(lineBreak);
    if (element.sIcon >= 0) {
        const PureGfx* image = HudIcon_get(element.sIcon).image;
        // The margin counts on both sides: a 20 by 16 picture with margin 2 measures 24 by 20.
        // Without a picture the margin is ignored and the size is 0.
        const int32_t grow = 2 * element.sIconMargin;
        if (image)
            element.size_set(static_cast<int16_t>(image->sWidth + grow),
                             static_cast<int16_t>(image->sHeight + grow));
        else
            element.size_set(0, 0);
        return;
    }
    element.strText = word ? word : "";
    element.pFont = font;
    element.bUnderline = underline ? 1 : 0;
    element.bBlink = blink ? 1 : 0;
    if (!font) {
        element.size_set(0, 0);
        return;
    }
    const int32_t width =
        font->getTextWidth(static_cast<int32_t>(element.strText.size()), element.strText.c_str());
    // Sizes are stored in 16 bits, so a wider word is capped instead of wrapping to a negative
    // width.
    element.size_set(static_cast<int16_t>(std::min<int32_t>(width, INT16_MAX)),
                     static_cast<int16_t>(font->sMaxHeight + font->sLineSpacing));
}

void CHudTextContent::elements_create()
{
    // Text beyond kMaxText characters is not split into elements.
    Splitter(*this).run(text_get(), std::min(text_length(), kMaxText));
}

_frameContent* CreateHudTextContent()
{
    // The result is null when the memory for the object cannot be had, so the caller has to check
    // it.
    return new (std::nothrow) CHudTextContent;
}

} // namespace km
