// Drawing the game's rich text: frame backgrounds and bars, words and icons, debug outlines.
#include "gfx/Font.h"
#include "gui/GuiElement.h"
#include "gui/HudText.h"
#include "platform/Clock.h"
#include "services/DebugSwitches.h"

#include <algorithm>
#include <cstdlib>

namespace km {

// Turns laid-out frames, words and icons into canvas calls. A tree walk passes tree positions to
// the three draw functions; ScreenX and ScreenY shift them by g_hudTextOrigin, which a panel has
// to set before its walk because it keeps the previous panel's values. Backgrounds must go down
// before the elements that lie on them. One debug bit replaces both by plain outlines. The canvas
// is shared state: what one helper sets holds for later drawing until it is set again.
HudTextOrigin g_hudTextOrigin;

namespace {

constexpr int16_t kFxAddSource = 1;
constexpr int16_t kFxAlphaNormal = 3;
constexpr int16_t kFxAddSourcePoint = 4;
constexpr int16_t kFxAlphaNormalPoint = 6;
constexpr int16_t kFxAutoAdd = 111;
constexpr int16_t kFxAutoSub = 112;
constexpr int16_t kGradientMode = 51;
constexpr int16_t kFlatGradientMode = 52;
constexpr int16_t kDebugOutlines = 0x2000;

struct BackgroundStyle
{
    char letter;
    int16_t mode;
    uint32_t a;
    uint32_t b;
};

// Looked up by the first letter of a frame's custom text, and case matters: 'R' starts brighter
// than 'r'. Equal colours give an even fill, as in '1'; a colour of 0 has zero alpha too, so 'W'
// and '2' run between the same grey and nothing, with the ends swapped. 'e' and 'p' are taken by
// the bars before the lookup, so they can't name a style here.
constexpr BackgroundStyle kStyles[] = {
    {'0', kFlatGradientMode, 0xFF404040, 0xFF404040},
    {'1', kGradientMode, 0xFF202020, 0xFF202020},
    {'2', kGradientMode, 0, 0xFF404040},
    {'3', kGradientMode, 0, 0xFF303030},
    {'W', kGradientMode, 0xFF404040, 0},
    {'w', kGradientMode, 0xFF202020, 0},
    {'R', kGradientMode, 0xFF400000, 0xFF100000},
    {'r', kGradientMode, 0xFF200000, 0xFF100000},
    {'G', kGradientMode, 0xFF004000, 0xFF001000},
    {'g', kGradientMode, 0xFF002000, 0xFF001000},
    {'B', kGradientMode, 0xFF000040, 0xFF000010},
    {'b', kGradientMode, 0xFF000020, 0xFF000010},
    {'Y', kGradientMode, 0xFF404000, 0xFF101000},
    {'y', kGradientMode, 0xFF202000, 0xFF101000},
};

bool DebugOutlines()
{
    return (g_debugSwitches.sDrawOptions & kDebugOutlines) != 0;
}

uint32_t ClockMs()
{
    const auto& clock = GetHudTextServices().clockMs;
    return clock ? clock() : platform::MonotonicMs();
}

int32_t ScreenX(int32_t x)
{
    return g_hudTextOrigin.x + x;
}

int32_t ScreenY(int32_t y)
{
    return g_hudTextOrigin.y + y - g_hudTextOrigin.scroll;
}

// Up to 1000 the bar's length is the value's share of the width; above that the bar is full and a
// second one, 2 pixels lower at the top and higher at the bottom, shows the excess. With w = 200,
// a value of 500 gives 100 pixels, and 1500 gives the full 200 plus an inner bar of 100.
void DrawEnergyBar(GuiCanvas& c, int32_t x, int32_t y, int32_t w, int32_t h, int32_t value)
{
    const int32_t v = std::clamp(value, 0, 2000);
    c.setDrawMode(kFxAutoAdd);
    c.setColor(0xFF320028);
    const int32_t length = v <= 1000 ? w * v / 1000 : w;
    c.drawRect(x, y, x + length, y + h);
    if (v > 1000)
        c.drawRect(x, y + 2, x + w * (v - 1000) / 1000, y + h - 2);
    c.setColor(0xFF202020);
    c.drawFrame(x, y, x + length, y + h);
}

void DrawProgressBar(GuiCanvas& c, int32_t x, int32_t y, int32_t w, int32_t h, int32_t value)
{
    const int32_t v = std::clamp(value, 0, 1000);
    const int32_t end = x + (w - 6) * v / 1000;
    // Splits the bar into an upper third and a lower rest: with h = 33 the upper band ends at y +
    // 10 and the lower one runs from y + 11 to y + 30. The second gradient is the first with its
    // colour pairs swapped.
    const int32_t middle = y + (h - 3) / 3;
    c.setDrawMode(kGradientMode);
    c.setGradient(0xFF000080, 0xFF000080, 0xFF606080, 0xFF606080);
    c.drawRect(x + 3, y + 1, end, middle);
    c.setGradient(0xFF606080, 0xFF606080, 0xFF000080, 0xFF000080);
    c.drawRect(x + 3, middle + 1, end, y + h - 3);
    c.setDrawMode(kFxAutoAdd);
    c.setColor(0xFF808080);
    c.drawFrame(x + 3, y + 1, end, y + h - 3);
}

// Adds grey along the top and left edges and subtracts the same grey along the bottom and right
// ones. It works on the pixels already there, so the background must be drawn first.
void DrawBevel(GuiCanvas& c, int32_t x, int32_t y, int32_t w, int32_t h)
{
    c.setColor(0xFF404040);
    c.setLineWidth(1);
    c.setDrawMode(kFxAutoAdd);
    c.drawLine(x, y, x + w - 1, y);
    c.drawLine(x, y, x, y + h - 1);
    c.setDrawMode(kFxAutoSub);
    c.drawLine(x + w - 1, y, x + w - 1, y + h - 1);
    c.drawLine(x, y + h - 1, x + w - 1, y + h - 1);
}

void DrawIcon(GuiCanvas& c, const CHudTextElement& element, int32_t x, int32_t y)
{
    const HudIcon icon = HudIcon_get(element.sIcon);
    if (!icon.image)
        return;
    // An icon with a margin is drawn grown, so the two point modes are exchanged for their plain
    // counterparts; other modes stay as the icon table gives them.
    int16_t mode = icon.drawMode;
    const int32_t margin = element.sIconMargin;
    if (margin != 0 && mode == kFxAddSourcePoint)
        mode = kFxAddSource;
    else if (margin != 0 && mode == kFxAlphaNormalPoint)
        mode = kFxAlphaNormal;
    c.setDrawMode(mode);
    c.setColor(icon.colour);
    c.setGrow(margin);
    c.drawImage(icon.image, static_cast<float>(x + margin), static_cast<float>(y + margin));
    // Grow belongs to the canvas, not to this image; left set, it would carry over to whatever is
    // drawn next.
    c.setGrow(0);
}

void DrawWord(GuiCanvas& c, const CHudTextElement& element, int32_t x, int32_t y)
{
    if (!element.pFont || element.strText.empty())
        return; // the blanks before a word after a tag
    c.setFont(element.pFont);
    c.setDrawMode(kFxAddSourcePoint);
    // The colour changes every 500 ms, so 0 to 499 shows the first and 500 to 999 the second. A
    // plain word sets no effect and is drawn with the one the canvas holds.
    if (element.bBlink) {
        c.setColor((ClockMs() / 500) % 2 == 0 ? 0xFFFF4020 : 0xFFFF0000);
        c.setDrawEffect(0, kEffectShadowText);
    } else {
        c.setColor(0xFFFFFFFF);
    }
    c.drawText(element.strText.c_str(), x, y);
    if (element.bBlink)
        c.setDrawEffect(0, 0);
}

} // namespace

void HudText_setOrigin(int32_t x, int32_t y, int32_t scroll)
{
    g_hudTextOrigin = {x, y, scroll};
}

void HudText_drawFrameBackground(_frame* frame, int32_t fx, int32_t fy)
{
    GuiCanvas* c = g_gui.pCanvas;
    if (!c || !frame)
        return;
    const int32_t x = ScreenX(fx), y = ScreenY(fy);
    const int32_t w = frame->sCachedWidth, h = frame->sCachedHeight;
    if (DebugOutlines()) {
        c->setColor(0xFF202000);
        c->drawFrame(x, y, x + w - 2, y + h - 2);
        return;
    }
    const char* custom = frame->custom_get();
    if (!custom || !*custom)
        return;
    const char style = custom[0];
    if (style == 'e' || style == 'p') {
        // Text without digits reads as 0. The limit is applied while the value is still a long, so
        // the cast to 32 bits can't change it; the bars then clamp to their own ranges.
        const int32_t value =
            static_cast<int32_t>(std::clamp(std::strtol(custom + 1, nullptr, 10), -1L, 100000L));
        if (style == 'e')
            DrawEnergyBar(*c, x, y, w, h, value);
        else
            DrawProgressBar(*c, x, y, w, h, value);
        return;
    }
    const auto* found = std::find_if(std::begin(kStyles), std::end(kStyles),
                                     [style](const BackgroundStyle& s) { return s.letter == style; });
    if (found == std::end(kStyles))
        return;
    c->setDrawMode(found->mode);
    c->setGradient(found->a, found->b, found->a, found->b);
    c->drawRect(x, y, x + w - 1, y + h - 1);
    // Reading the second character is valid for a one-letter style too, since it is then the
    // terminating zero.
    if (custom[1] == 'f')
        DrawBevel(*c, x, y, w, h);
}

void HudText_drawElement(_frameElement* base, int32_t ex, int32_t ey)
{
    GuiCanvas* c = g_gui.pCanvas;
    // The cast also gives null for a null base, so one test covers a missing element and one of
    // another type.
    auto* element = dynamic_cast<CHudTextElement*>(base);
    if (!c || !element)
        return;
    const int32_t x = ScreenX(ex), y = ScreenY(ey);
    const int32_t w = element->width_get(), h = element->height_get();
    if (DebugOutlines()) {
        c->setColor(0xFF400000);
        c->drawFrame(x + 1, y + 1, x + w - 2, y + h - 2);
        return;
    }
    if (element->sIcon >= 0)
        DrawIcon(*c, *element, x, y);
    else
        DrawWord(*c, *element, x, y);
    if (element->bUnderline) {
        c->setLineWidth(1);
        c->setDrawMode(kFxAutoAdd);
        c->setColor(0xFF404040);
        // The line runs on through the gap after the element, so neighbouring underlined words are
        // joined without a break.
        c->drawLine(x, y + h - 1, x + element->gap_get() + w, y + h - 1);
    }
}

void HudText_drawFrameOutline(_frame* frame, int32_t fx, int32_t fy)
{
    GuiCanvas* c = g_gui.pCanvas;
    if (!c || !frame)
        return;
    const int32_t x = ScreenX(fx), y = ScreenY(fy);
    c->setColor(0xFF808000);
    c->drawFrame(x, y, x + frame->sCachedWidth - 2, y + frame->sCachedHeight - 2);
}

} // namespace km
