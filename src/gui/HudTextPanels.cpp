// The name box, the object text box and the type text box over the game view.
#include "gui/HudTextPanels.h"

#include "gfx/GfxEngine.h"
#include "gui/GuiElement.h"
#include "gui/HudFrames.h"
#include "kmgen_lib/color.h"
#include "objects/combat/ObjectInfo.h"
#include "objects/ops/PartyColors.h"
#include "objects/record/Object.h"
#include "services/DebugSwitches.h"
#include "services/GameData.h"
#include "services/MouseInput.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace km {

namespace {

// Lays out and draws one mark-up text per panel. Each fill clears the panel, places it at a
// provisional size, adds the text and only then reads the measured size, so that order matters.
// The object text box adds a life cycle: open starts the animation and fixes mouseRect, update
// advances the counter and closes the box when the mouse leaves, and drawPanel shows either the
// growing box or the text with a tooltip. The type text box instead keeps its text between fills
// and rebuilds it when a remembered input differs.
constexpr int16_t kFxNone = 0;
constexpr int16_t kFxAutoAdd = 111;
constexpr int16_t kFxAutoSub = 112;
constexpr int16_t kFlatGradientMode = 52;
// The same bit of sDrawOptions switches the rich text drawing to outlines, so white boxes and
// outlined words appear together.
constexpr int16_t kWhiteBackgrounds = 0x2000;
constexpr int32_t kOpeningMs = 500;
constexpr int32_t kTextBoxMargin = 10;
constexpr int32_t kMouseSlack = 25;
constexpr int32_t kInfoEntryColumn = 800;
constexpr int32_t kTooltipWidth = 400;

int16_t Clamp16(int32_t v)
{
    // Saturates instead of wrapping: 40000 becomes 32767, not a negative coordinate.
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// The width of the description windows; the debug console's tuning value widens it.
int16_t BoxWidth()
{
    return Clamp16(std::max(0, 400 + g_debugSwitches.sTune0));
}

// Moves the centre so that the half-size plus the margin fits on both sides; the low side wins
// when the box is larger than the screen.
int32_t KeepOnScreen(int32_t centre, int32_t half, int32_t screen)
{
    // The order of the two tests decides who wins. With a screen of 1024, centre 1000 and half
    // 150, the first gives 864 and the second leaves it. With half 600 the first gives 414, and
    // the second then moves it to 610, so the low edge sits at 10 and the high side runs off.
    if (centre + half + kTextBoxMargin > screen)
        centre = screen - half - kTextBoxMargin;
    if (centre - half - kTextBoxMargin < 0)
        centre = half + kTextBoxMargin;
    return centre;
}

const char* InfoEntryText(int32_t entry, int32_t string)
{
    // The column is 800 plus the entry and must fit 16 bits, so 31967 is the highest entry
    // accepted. Any failure gives an empty string, never null, because the caller appends the
    // result to a std::string.
    if (entry < 0 || entry > INT16_MAX - kInfoEntryColumn || string < 0 || string > INT16_MAX)
        return "";
    const char* text =
        g_TextDb.getString(0, static_cast<int16_t>(kInfoEntryColumn + entry), static_cast<int16_t>(string));
    return text ? text : "";
}

void ReplaceAll(std::string& s, const char* from, const std::string& to)
{
    const size_t n = std::strlen(from);
    // The search resumes behind the inserted text, so a replacement that contains the mark isn't
    // replaced again. The mark must not be empty: an empty one matches at every position and the
    // loop would not end.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, n, to);
}

} // namespace

CHudTextPanel::CHudTextPanel()
{
    lRowDisplayTime = 30000;
    lScrollPeriod = 80;
    scrollCounter.init(lScrollPeriod, true);
    // A starting place only, taken from the screen width at construction: 1024 gives 724. The
    // boxes in this file place themselves again before they add text.
    place(150, 110, Clamp16(CGfxEngine::s_lScreenWidth - 300), 500);
}

int32_t CHudTextPanel::displayWidth() const
{
    return std::max<int32_t>(display.sCachedWidth, 0);
}

int32_t CHudTextPanel::displayHeightNow() const
{
    return std::max<int32_t>(display.sCachedHeight, 0);
}

void CHudTextPanel::drawHighlightFrames(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    // Uses the canvas without a null test; callers must have checked it.
    GuiCanvas* c = g_gui.pCanvas;
    const uint32_t colour = GetPartyColor(sFrameParty);
    c->setDrawMode(kFxAutoAdd);
    c->setColor(do_color_scaleRgb(colour, 1.0f));
    c->drawFrame(x1 - 2, y1 - 2, x2 + 1, y2 + 1);
    c->setColor(do_color_scaleRgb(colour, 0.5f));
    c->drawFrame(x1 - 4, y1 - 4, x2 + 3, y2 + 3);
}

void CHudTextPanel::drawPanel()
{
    GuiCanvas* c = g_gui.pCanvas;
    if (!c || display.subframes.empty())
        return;
    // The background covers sWidth by the height of the rows, while the highlight frames below
    // follow the laid-out display size. The two widths agree only once the owner has set sWidth to
    // displayWidth().
    if (hasRows()) {
        c->setDrawMode(kFlatGradientMode);
        if (g_debugSwitches.sDrawOptions & kWhiteBackgrounds)
            c->setGradient(0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu);
        else
            c->setGradient(backgroundColours[0], backgroundColours[1], backgroundColours[2], backgroundColours[3]);
        c->setGrow(1);
        c->drawRect(sX, sY, sX + sWidth - 1, sY + totalHeight() - 1);
        c->setGrow(0);
    }
    c->setColor(0xffffffffu);
    c->setDrawEffect(0, kEffectOutline);
    draw(0);
    c->setDrawEffect(0, 0);
    if (bHighlightFrame)
        drawHighlightFrames(sX, sY, sX + displayWidth(), sY + displayHeightNow());
}

void CObjectNameBox::setObject(_OBJECT* obj, int32_t x, int32_t y)
{
    clear();
    if (!obj)
        return;
    sFrameParty = obj->sParty;
    // The text is laid out in a provisional box, then the panel takes over the size it came to. A
    // name 120 wide at x = 500 starts at 440; the top is 30 pixels above the point whatever the
    // height.
    place(0, 0, 50, 500);
    addText(do_info_buildTooltip(2, obj, true).c_str());
    sWidth = Clamp16(displayWidth());
    sHeight = Clamp16(displayHeightNow());
    sX = Clamp16(x - sWidth / 2);
    sY = Clamp16(y - 30);
}

CObjectTextBox::CObjectTextBox()
{
    sFrameParty = 0;
}

void CObjectTextBox::setObject(_OBJECT* obj, int32_t x, int32_t y)
{
    if (!obj) {
        clear();
        return;
    }
    // The built string is a temporary that lives until open returns, so its pointer is valid only
    // during that call.
    open(do_info_buildPanel(obj, 5).c_str(), obj->sParty, x, y);
}

void CObjectTextBox::open(const char* markup, int16_t party, int32_t x, int32_t y)
{
    displayCounter.init(kOpeningMs, false);
    sFrameParty = party;
    clear();
    place(0, 0, BoxWidth(), 500);
    addText(markup);
    const int32_t w2 = displayWidth() / 2, h2 = displayHeightNow() / 2;
    const int32_t ax = KeepOnScreen(x, w2, CGfxEngine::s_lScreenWidth);
    const int32_t ay = KeepOnScreen(y, h2, CGfxEngine::s_lScreenHeight);
    sAnchorX = Clamp16(ax);
    sAnchorY = Clamp16(ay);
    // The second place shrinks the provisional box to the measured text around the corrected
    // centre. It has to follow addText, as there is no size to centre before that.
    place(Clamp16(ax - w2), Clamp16(ay - h2), Clamp16(displayWidth()), Clamp16(displayHeightNow()));
    // Built from the halved sizes, so an odd width of 301 gives a rectangle 300 wide. The closing
    // test, the opening animation and the border all use it.
    mouseRect[0] = ax - w2;
    mouseRect[1] = ay - h2;
    mouseRect[2] = ax + w2;
    mouseRect[3] = ay + h2;
}

void CObjectTextBox::update(int32_t frameMs)
{
    if (!hasRows())
        return;
    displayCounter.advance(frameMs);
    const int32_t mx = MouseState.sX, my = MouseState.sY;
    // With a left edge of 100 the box stays open at mouse x = 75 and closes at 74. The full
    // rectangle counts even while the opening box is still smaller.
    if (mx < mouseRect[0] - kMouseSlack || mx > mouseRect[2] + kMouseSlack || my < mouseRect[1] - kMouseSlack ||
        my > mouseRect[3] + kMouseSlack)
        setObject(nullptr, 0, 0);
}

void CObjectTextBox::drawPanel()
{
    GuiCanvas* c = g_gui.pCanvas;
    if (!c || !hasRows())
        return;
    const float p = displayCounter.getProgress();
    if (p < 1.0f) {
        const float w = static_cast<float>(mouseRect[2] - mouseRect[0]);
        const float h = static_cast<float>(mouseRect[3] - mouseRect[1]);
        const float cx = static_cast<float>(mouseRect[0] + mouseRect[2]) / 2.0f;
        const float cy = static_cast<float>(mouseRect[1] + mouseRect[3]) / 2.0f;
        // Grows the box from its centre: 300 wide around 250, it spans 175 to 325 at p = 0.5. The
        // text waits until the animation is over.
        const int32_t x1 = static_cast<int32_t>(cx - w * p / 2.0f), y1 = static_cast<int32_t>(cy - h * p / 2.0f);
        const int32_t x2 = static_cast<int32_t>(cx + w * p / 2.0f), y2 = static_cast<int32_t>(cy + h * p / 2.0f);
        c->setDrawMode(kFxAutoSub);
        c->setColor(ColorScale(0xffa1a1a1u, p));
        c->drawRect(x1, y1, x2, y2);
        drawHighlightFrames(x1, y1, x2, y2);
        DrawGuiFrame(x1, y1, x2, y2, 2, p, kFrameAllCorners);
        return;
    }
    CHudTextPanel::drawPanel();
    DrawGuiFrame(mouseRect[0], mouseRect[1], mouseRect[2], mouseRect[3], 2, 1.0f, kFrameAllCorners);
    // The tooltip lookup works in the panel's own coordinates, hence the mouse position minus the
    // panel's corner.
    const char* tip = _frame::tooltipAt(&display, MouseState.sX - sX, MouseState.sY - sY);
    if (!tip || !*tip)
        return;
    // Built anew for each drawn frame and dropped afterwards, so no tooltip state has to be
    // cleared when the mouse moves on.
    CHudTextPanel panel;
    panel.sFrameParty = sFrameParty;
    panel.place(sX, Clamp16(sY + sHeight + 8), kTooltipWidth, 500);
    panel.addText(BuildHudTooltipMarkup(tip, sFrameParty).c_str());
    c->setDrawMode(kFxNone);
    panel.drawPanel();
}

void CTypeTextBox::drawPanel()
{
    if (hasRows())
        CHudTextPanel::drawPanel();
}

void TypeTextBox_fill(CTypeTextBox& box, int16_t column, int16_t party, float a, float b, float c, float d,
                      int32_t extra)
{
    const float in[4] = {a, b, c, d};
    // The four floats serve only for the comparison and don't go into the text. sColumn starts at
    // -1, so the first fill with a real column always builds. A rebuild puts the box back at 0, 0,
    // so a caller that wants it elsewhere must move it after the fill.
    if (column != box.sColumn || party != box.sParty || !std::equal(in, in + 4, box.values)) {
        const _string text = do_info_buildCostPanel(column, party, extra != 0);
        box.clear();
        box.place(0, 0, BoxWidth(), 500);
        box.addText(text.c_str());
        box.sColumn = column;
        box.sParty = party;
        std::copy(in, in + 4, box.values);
        ++box.lBuilds;
    }
    box.bHighlightFrame = 0;
}

_string BuildHudTooltipMarkup(const char* text, int16_t party)
{
    _string out;
    if (!text)
        return out;
    if (text[0] != '\\') {
        out.append("<sfh><cf fixwidth=400 spacing=2>");
        out.appendText(text);
        out.append("</cf></sfh>");
        return out;
    }
    // For "\12" the entry is 12, read from column 812: string 1 is the title, 2 the description
    // and 3 plus the race the last part. A backslash without a number reads as entry 0.
    const int32_t entry = std::atoi(text + 1);
    const int32_t race = IsValidParty(party) ? g_Parties[party].sRace : 0;
    const char* separator = "<blank fixsize=2/><blank fixsize=1 custom=W/><blank fixsize=2/>";
    std::string s = "<sfh><cf varwidth=1 custom=1 spacing=2>[f:1]";
    s += InfoEntryText(entry, 1);
    s += "[/f]</cf></sfh>";
    s += separator;
    s += "<sfh><cf fixwidth=400 align=tl  spacing=2>[f:0]";
    s += InfoEntryText(entry, 2);
    s += "[/f]</cf></sfh>";
    s += separator;
    s += "<sfh><cf fixwidth=400 align=tl spacing=2>[f:0]";
    s += InfoEntryText(entry, 3 + race);
    s += "[/f]</cf></sfh>";
    // Each party's icons lie 100 apart, so party 2 gets 1295, 1296 and 1297. The marks are
    // replaced after the whole mark-up is joined, which covers all three texts at once.
    const int32_t icons = party * 100;
    ReplaceAll(s, "(+)", "[i:" + std::to_string(icons + 1095) + "]");
    ReplaceAll(s, "(-)", "[i:" + std::to_string(icons + 1096) + "]");
    ReplaceAll(s, "( )", "[i:" + std::to_string(icons + 1097) + "]");
    out.append(s.c_str());
    return out;
}

// This box and the two below are built on the first call, so their constructor reads the screen
// width of that moment.
CObjectNameBox& GetObjectNameBox()
{
    static CObjectNameBox box;
    return box;
}

CObjectTextBox& GetObjectTextBox()
{
    static CObjectTextBox box;
    return box;
}

CTypeTextBox& GetTypeTextBox()
{
    static CTypeTextBox box;
    return box;
}

} // namespace km
