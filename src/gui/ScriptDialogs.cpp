// The script dialog windows: word wrap, placement and drawing.
#include "gui/ScriptDialogs.h"

#include "gfx/Font.h"
#include "gfx/GameResources.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/StandardGfx.h"
#include "gui/GuiElement.h"
#include "objects/ops/PartyColors.h"
#include "services/CommandLineSettings.h"
#include "services/LocalParty.h"

#include <algorithm>

namespace km {

namespace {

// Keeps six dialog slots, wraps script text into their lines and paints the open ones. An empty
// slot is a closed window, and writing to it does nothing. Text is wrapped when it is written,
// against the width the window has at that moment, so stored lines keep their breaks if the width
// changes later. Drawing sets each window's place and size again from the screen size, so values
// put there from outside do not last.
constexpr int16_t kFxAddSourcePoint = 4;
constexpr int16_t kFxSubSourcePoint = 5;
constexpr int16_t kFxAutoAdd = 111;
constexpr int16_t kFxAutoSub = 112;
constexpr int16_t kGradientMode = 51;
constexpr uint32_t kLineColour = 0xffa0a0a0u;
constexpr uint32_t kDark = 0x404040u;

bool g_iconLooked = false;
CGfxSet* g_iconSet = nullptr;

PureGfx* SpeakerImage()
{
    if (!g_iconLooked) {
        const auto& find = GetGameResourceHooks().findGfx;
        g_iconSet = find ? find("GUI_DialogIcon") : nullptr;
        // A lookup made while no hook is installed is not remembered, so the next call tries
        // again. With a hook, even a null result is kept until ResetScriptDialogIcon.
        g_iconLooked = find != nullptr;
    }
    return g_iconSet ? g_iconSet->get(0) : nullptr;
}

CFont* DialogFont()
{
    return &GetStandardFont(FNT_DIALOG);
}

int32_t LineHeight(const CFont* font)
{
    // Gives 0 without a font, which draw checks for before it divides by the line height.
    return font ? font->sMaxHeight + font->sLineSpacing : 0;
}

int32_t CharWidth(const CFont* font, char c)
{
    // The cast keeps characters above 127 from turning negative where char is signed.
    return font ? font->getCharWidth(static_cast<unsigned char>(c)) : 0;
}

bool ValidSlot(int32_t slot)
{
    return slot >= 0 && slot < CScriptDialogs::kSlots;
}

} // namespace

void ResetScriptDialogIcon()
{
    g_iconLooked = false;
    g_iconSet = nullptr;
}

// Always adds at least one line: "a\n" gives "a" and an empty line, and an empty text gives one
// empty line.
void ScriptDialogWindow::appendScroll(const std::string& text)
{
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // With 53 lines the first 3 are dropped, leaving the newest 50.
    if (lines.size() > kMaxLines)
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lines.size() - kMaxLines));
}

void ScriptDialogWindow::write(const char* text, const CFont* font)
{
    if (!text)
        return;
    const std::string s(text);
    // The default width of 235 gives 226, and a line exactly that wide still fits.
    const int32_t limit = width - 2 * kBorder + 1;
    // Lines after a wrap start with two spaces' width already counted, so they break earlier than
    // the first. No spaces are put into the text.
    const int32_t continuation = 2 * CharWidth(font, ' ');
    size_t lineStart = 0;
    size_t lastSpace = std::string::npos;
    int32_t lineWidth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\n') {
            // Only the measuring restarts here. The newline stays in the pending text, and
            // appendScroll splits it later. Forgetting the last space keeps a later wrap from
            // cutting before this newline.
            lineWidth = 0;
            lastSpace = std::string::npos;
            continue;
        }
        lineWidth += CharWidth(font, c);
        if (lineWidth > limit) {
            // With a limit of 50 and characters 10 wide, "aaa bbb" overflows at the second "b".
            // "aaa" is stored, the space is dropped, and "bbb" is measured again from 20 up to 50,
            // which fits.
            if (lastSpace != std::string::npos) {
                appendScroll(s.substr(lineStart, lastSpace - lineStart));
                lineStart = lastSpace + 1;
                lastSpace = std::string::npos;
                lineWidth = continuation;
                i = lineStart - 1; // measuring continues after the space
                continue;
            }
            // A word wider than the window is broken inside it; a single character wider than
            // the window stays on its line, so the walk always moves on.
            if (i > lineStart) {
                appendScroll(s.substr(lineStart, i - lineStart));
                lineStart = i;
                lineWidth = continuation + CharWidth(font, c);
            }
            continue;
        }
        if (c == ' ')
            lastSpace = i;
    }
    if (lineStart < s.size())
        appendScroll(s.substr(lineStart));
}

int32_t CScriptDialogs::columnWidth() const
{
    // Half of what two icons and five gaps leave: a 1024 wide screen gives (1024 - 256 - 25) / 2 =
    // 371. The gaps lie at both edges, between each icon and its window, and between the two
    // windows.
    return (CGfxEngine::s_lScreenWidth - 2 * sIconSize - 5 * sGap) / 2;
}

ScriptDialogWindow* CScriptDialogs::window(int32_t slot) const
{
    return ValidSlot(slot) ? m_slots[static_cast<size_t>(slot)].get() : nullptr;
}

void CScriptDialogs::open(int32_t slot)
{
    if (!ValidSlot(slot))
        return;
    auto w = std::make_unique<ScriptDialogWindow>();
    w->width = columnWidth();
    w->height = sIconSize;
    // Text can be written before the first draw, so the wide band needs the width that draw will
    // give it already here.
    if (slot == 5)
        w->width = CGfxEngine::s_lScreenWidth - 200;
    // Opening a slot that is already open replaces its window, and the old lines are lost.
    m_slots[static_cast<size_t>(slot)] = std::move(w);
}

void CScriptDialogs::write(const char* text, int32_t slot)
{
    if (!text || !ValidSlot(slot))
        return;
    std::string copy(text);
    // The search resumes just behind the single newline that replaced the pair.
    for (size_t at = copy.find("\\n"); at != std::string::npos; at = copy.find("\\n", at + 1))
        copy.replace(at, 2, "\n");
    if (IsDedicated())
        return;
    if (ScriptDialogWindow* w = window(slot))
        w->write(copy.c_str(), DialogFont());
}

void CScriptDialogs::close(int32_t slot)
{
    if (ValidSlot(slot))
        m_slots[static_cast<size_t>(slot)].reset();
}

// Unlike close, this keeps the window open and empty, ready for more text.
void CScriptDialogs::clear(int32_t slot)
{
    if (ScriptDialogWindow* w = window(slot))
        w->lines.clear();
}

void CScriptDialogs::closeAll()
{
    for (auto& w : m_slots)
        w.reset();
}

// Needs a canvas and does not check for one; draw has already returned if there is none.
void CScriptDialogs::drawSpeakerIcon(int32_t x, int32_t y) const
{
    GuiCanvas* c = g_gui.pCanvas;
    const int32_t s = sIconSize;
    const uint32_t party = GetPartyColor(ObjLocalParty());
    c->setDrawMode(kFxAutoSub);
    c->setColor(0xff3c3c3cu);
    c->drawRect(x + 2, y + 2, x + s + 2, y + s + 2);
    c->setDrawMode(kFxAutoAdd);
    c->setGradient(party, party, kDark, kDark);
    c->drawRect(x, y, x + s, y + s);
    if (PureGfx* image = SpeakerImage()) {
        c->setDrawMode(kFxSubSourcePoint);
        c->setColor(0xff505050u);
        c->drawImage(image, static_cast<float>(x + 1), static_cast<float>(y + 1));
        c->setDrawMode(kFxAddSourcePoint);
        c->setColor(0xff505050u);
        c->drawImage(image, static_cast<float>(x), static_cast<float>(y));
    }
}

void CScriptDialogs::draw()
{
    GuiCanvas* c = g_gui.pCanvas;
    if (!c)
        return;
    CFont* font = DialogFont();
    const int32_t lh = LineHeight(font);
    const int32_t W = CGfxEngine::s_lScreenWidth, H = CGfxEngine::s_lScreenHeight;
    const int32_t X = columnWidth();
    const int32_t top = sTopMargin;
    const int32_t rightX = X + 3 * sGap + sIconSize;
    const int32_t leftX = sIconSize + 2 * sGap;
    // On a 768 high screen this is 768 - 5 - 100 - 128 = 535. The window ends at 663, which leaves
    // the same 105 below it as above the top windows.
    const int32_t bottomY = H - sGap - top - sIconSize;
    const uint32_t party = GetPartyColor(ObjLocalParty());
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        ScriptDialogWindow* w = window(slot);
        if (!w)
            continue;
        bool iconLeft = true;
        const int32_t count = static_cast<int32_t>(w->lines.size());
        switch (slot) {
        case 0: w->x = leftX, w->y = top + sGap; break;
        case 1: w->x = rightX, w->y = top + sGap, iconLeft = false; break;
        case 2: w->x = leftX, w->y = bottomY; break;
        case 3: w->x = rightX, w->y = bottomY, iconLeft = false; break;
        case 4: w->x = 150, w->y = 50; break;
        default: w->x = 100, w->y = H - 95, w->background = false; break;
        }
        if (slot < 4) {
            w->width = X;
            w->height = sIconSize;
        } else {
            w->width = W - 200;
            // The bands grow with their text, two line heights taller than it, so their lines all
            // fit without scrolling.
            w->height = lh * (count + 2);
        }
        if (w->background) {
            c->setDrawMode(kFxAutoSub);
            c->setColor(kDark);
            c->drawRect(w->x + 3, w->y + 3, w->x + w->width + 3, w->y + w->height + 3);
            c->setDrawMode(kGradientMode);
            c->setGradient(kDark, kDark, party, party);
            c->drawRect(w->x, w->y, w->x + w->width, w->y + w->height);
            c->setDrawMode(kFxAutoAdd);
            c->setColor(kDark);
            c->setLineWidth(1);
            c->drawFrame(w->x, w->y, w->x + w->width, w->y + w->height);
        }
        if (lh > 0 && count > 0) {
            // The newest lines stay in view; two more than fit are drawn, clipped to the window.
            const int32_t fit = w->height / lh;
            // A window 128 high with lines of 15 fits 8, so of 20 lines the first drawn is number
            // 12, counted from 0, at the window's top.
            const int32_t first = std::max(0, count - fit);
            const int32_t last = std::min(count, first + fit + 2);
            c->pushClip(w->x, w->y, w->width, w->height);
            c->setFont(font);
            c->setDrawEffect(0, kEffectShadowText);
            c->setDrawMode(kFxAddSourcePoint);
            c->setColor(kLineColour);
            for (int32_t i = first; i < last; ++i) {
                const std::string& line = w->lines[static_cast<size_t>(i)];
                const char* text = line.c_str();
                // A leading backslash and the character after it are not shown: "\cHello" draws
                // "Hello". The stored line keeps both, and the wrapping counted their width.
                if (line.size() >= 2 && line[0] == '\\')
                    text += 2;
                c->drawText(text, w->x + ScriptDialogWindow::kBorder, w->y + (i - first) * lh);
            }
            // Effect and clip are undone here, so the icon beside the window is not cut off by the
            // window's clip.
            c->setDrawEffect(0, 0);
            c->popClip();
        }
        // The left icon stands at 138 - 5 - 128 = 5, one gap from the screen's edge; the right one
        // starts a gap after its window.
        if (slot < 4)
            drawSpeakerIcon(iconLeft ? w->x - sGap - sIconSize : w->x + X + sGap, w->y);
    }
}

CScriptDialogs& GetScriptDialogs()
{
    static CScriptDialogs dialogs;
    return dialogs;
}

} // namespace km
