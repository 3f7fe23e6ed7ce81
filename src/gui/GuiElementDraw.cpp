// Drawing of GUI elements: gfx element layers, texts in the element's font, tooltips and boxes.
#include "gui/GuiElement.h"

#include "gfx/Font.h"
#include "gfx/GfxSet.h"
#include "kmgen_lib/HighResTimer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace km {

namespace {

// Draws a live element through the canvas in g_gui: its gfx layers, its texts, its tooltip and
// plain boxes. Positions come from the laid-out rectangle, so layout has to run first. For a text,
// drawText sets font colours and effects and picks one of three line routines; the two that break
// text hand each piece to drawOneLine, which aligns it. The canvas keeps its state between calls,
// so the layer and text routines reset it before they finish. Drawing a layer also changes the
// element, because movement and shared rect sizes are stored back.
int32_t fontLineHeight(const CFont* font)
{
    return font->sMaxHeight + font->sLineSpacing;
}


// Any count other than 1, zero included, reads all four colours as a gradient, in the order top
// left, top right, bottom left, bottom right.
void setColorBlock(GuiCanvas* engine, const GuiColorBlock& block)
{
    if (block.iCount == 1)
        engine->setColor(block.colors[0]);
    else
        engine->setGradient(block.colors[0], block.colors[1], block.colors[2], block.colors[3]);
}

// Offsets of a moving repeated image stay within one tile run however long a frame took.
float wrapOffset(float offset, float period)
{
    // fmod keeps the sign of the offset, so negative results are moved up by one period: with
    // period 64, 130 gives 2 and -10 gives 54. The period must be above zero, which the caller
    // checks.
    const float wrapped = std::fmod(offset, period);
    return wrapped < 0 ? wrapped + period : wrapped;
}

// Rejects NaN, infinity, zero and negative values, since the tile walk both steps by the stretch
// and divides by it.
bool usableStretch(float s)
{
    return std::isfinite(s) && s > 0.0f;
}

} // namespace

void GuiDrawBox(bool filled, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    GuiCanvas* engine = g_gui.pCanvas;
    if (!engine)
        return;
    // A filled box keeps the draw mode and the colour or gradient the caller has set; the outline
    // below replaces the mode and the line width.
    if (filled) {
        engine->drawRect(left, top, right, bottom);
        return;
    }
    engine->setDrawMode(kDrawModeAutoColor);
    engine->setLineWidth(1);
    engine->drawLine(left, top, right, top);
    engine->drawLine(right, top, right, bottom);
    engine->drawLine(right, bottom, left, bottom);
    engine->drawLine(left, bottom, left, top);
}

// Takes ownership; an element given with a negative layer is destroyed on return. New elements go
// to the end of their layer and so are drawn after the earlier ones.
void CGuiElement::addGfxElement(std::unique_ptr<GuiGfxElement> element, int32_t layer)
{
    if (!element || layer < 0)
        return;
    // Layers in between come into being empty: adding to layer 3 of a bare element creates layers
    // 0 to 3.
    if (layers.size() <= static_cast<size_t>(layer))
        layers.resize(static_cast<size_t>(layer) + 1);
    layers[static_cast<size_t>(layer)].push_back(std::move(element));
}

// Ignores case and returns the first match when names repeat. The layer still owns the element, so
// the caller must not delete it.
GuiGfxElement* CGuiElement::findGfxElement(int32_t layer, const char* name) const
{
    if (!name || layer < 0 || static_cast<size_t>(layer) >= layers.size())
        return nullptr;
    for (const std::unique_ptr<GuiGfxElement>& e : layers[static_cast<size_t>(layer)])
        if (strcasecmp(e->strName.c_str(), name) == 0)
            return e.get();
    return nullptr;
}

void CGuiElement::drawLayer(int32_t layer, float dx, float dy)
{
    GuiCanvas* engine = g_gui.pCanvas;
    if (!engine || layer < 0 || static_cast<size_t>(layer) >= layers.size())
        return;
    // The shift is applied to the element's own position and undone at the end, so a return added
    // inside the loop would leave the element displaced.
    const float savedX = fX, savedY = fY;
    fX += dx;
    fY += dy;
    engine->setDrawMode(kDrawModeNone);
    // Movement is in pixels per second: 50 over a 20 ms frame is one pixel. Drawing the same layer
    // twice in a frame moves its images twice.
    const float seconds = static_cast<float>(g_gui.lFrameTime) / 1000.0f;
    int32_t maxWidth = 0, maxHeight = 0;
    for (const std::unique_ptr<GuiGfxElement>& owned : layers[static_cast<size_t>(layer)]) {
        GuiGfxElement& e = *owned;
        if (!e.bEnabled)
            continue;
        // The two mode ranges lie 60 apart: with one colour, 50 becomes 110; with four, 113
        // becomes 53. The result is stored, so it is switched again only when the colour count
        // changes.
        if (e.iKind == kGfxRect) {
            // Gradient and plain variants of the automatic modes follow the colour count.
            if (e.color.iCount == 1 && e.iDrawMode >= 50 && e.iDrawMode <= 53)
                e.iDrawMode += 60;
            else if (e.color.iCount != 1 && e.iDrawMode >= 110 && e.iDrawMode <= 113)
                e.iDrawMode -= 60;
        }
        setColorBlock(engine, e.color);
        engine->setDrawMode(static_cast<int16_t>(e.iDrawMode));

        if (e.iKind == kGfxImage) {
            PureGfx* image = g_gui.pImages ? g_gui.pImages->get(e.iIndex) : nullptr;
            if (!image)
                continue;
            // A moving image makes its whole element drift.
            fDefX += seconds * e.fMoveX;
            // The drift goes into the default position, so it shows from the next layout on; this
            // draw still uses the old place.
            fDefY += seconds * e.fMoveY;
            // A negative offset counts from the far edge: element at 100, width 200 and offset -20
            // give 80 + 200 = 280.
            int32_t px = static_cast<int32_t>(fX + e.fX), py = static_cast<int32_t>(fY + e.fY);
            if (e.fX < 0)
                px += static_cast<int32_t>(fWidth);
            if (e.fY < 0)
                py += static_cast<int32_t>(fHeight);
            engine->setPivot(static_cast<int16_t>(px), static_cast<int16_t>(py));
            // Plain images multiply in the element's own scale; huge images below use their
            // stretch alone.
            engine->setScale(e.fStretchX * fScaleX, e.fStretchY * fScaleY);
            engine->drawImage(image, static_cast<float>(px), static_cast<float>(py));
            engine->clearPivot();
            engine->setScale(1.0f, 1.0f);
        } else if (e.iKind == kGfxHugeImage) {
            // The default index of -1 ends here, so an element not tied to a huge image draws
            // nothing.
            if (e.iIndex < 0 || static_cast<size_t>(e.iIndex) >= g_gui.hugeImages.size())
                continue;
            CGfxSet* set = g_gui.hugeImages[static_cast<size_t>(e.iIndex)].pSet;
            if (!set)
                continue;
            const int32_t px = static_cast<int32_t>(fX + e.fX), py = static_cast<int32_t>(fY + e.fY);
            const bool stretched = e.fStretchX != 1.0f || e.fStretchY != 1.0f;
            if (stretched) {
                engine->setPivot(static_cast<int16_t>(px), static_cast<int16_t>(py));
                engine->setScale(e.fStretchX, e.fStretchY);
            }
            if (!e.bRepeat) {
                engine->drawHugeImage(set, static_cast<float>(px), static_cast<float>(py));
            } else {
                const float tileW = static_cast<float>(set->sTileSize) * set->sColumns;
                const float tileH = static_cast<float>(set->sTileSize) * set->sRows;
                // Without tiles or with a stretch that cannot advance, the walk would never end.
                if (tileW > 0 && tileH > 0 && usableStretch(e.fStretchX) && usableStretch(e.fStretchY)) {
                    const bool moving = e.fMoveX != 0.0f || e.fMoveY != 0.0f;
                    // The new offsets are stored in the element and stay from zero up to one tile
                    // run, which the start position below depends on.
                    if (moving) {
                        e.fX = wrapOffset(e.fX + seconds * e.fMoveX, tileW);
                        e.fY = wrapOffset(e.fY + seconds * e.fMoveY, tileH);
                    }
                    // A moving image starts one run early to fill the gap its offset opens: with a
                    // run of 256 and offset 30, the copy at 0 begins 30 pixels in, and the one at
                    // -256 covers those pixels.
                    const float startX = moving ? -tileW : 0.0f, startY = moving ? -tileH : 0.0f;
                    // Steps use the stretched size, while the position handed over is divided by
                    // the stretch: run 256, stretch 2 and element at 100 give 50, then 306.
                    // Nothing here clips the last copies at the right and bottom edges.
                    for (float y0 = startY; y0 < fHeight; y0 += tileH * e.fStretchY)
                        for (float x0 = startX; x0 < fWidth; x0 += tileW * e.fStretchX)
                            engine->drawHugeImage(set, (x0 + e.fX + fX) / e.fStretchX,
                                                  (y0 + fY + e.fY) / e.fStretchY);
                }
            }
            engine->clearPivot();
            engine->setScale(1.0f, 1.0f);
        } else if (e.iKind == kGfxRect) {
            // Rects of one layer share the largest size met so far.
            if (e.iWidth < maxWidth)
                e.iWidth = maxWidth;
            else
                maxWidth = e.iWidth;
            // Sizes only pass on to later rects and are stored: widths 40, 100, 60 become 40, 100,
            // 100. A zero after a sized rect takes that size too, instead of the element's.
            if (e.iHeight < maxHeight)
                e.iHeight = maxHeight;
            else
                maxHeight = e.iHeight;
            const float w = e.iWidth ? static_cast<float>(e.iWidth) : fWidth;
            const float h = e.iHeight ? static_cast<float>(e.iHeight) : fHeight;
            // Margins push the edges outward: an element at 10, 100 wide, with left and right
            // margins of 5 runs from 5 to 115.
            const int32_t right = static_cast<int32_t>(fX + static_cast<float>(e.extents[2]) + w);
            const int32_t bottom = static_cast<int32_t>(fY + static_cast<float>(e.extents[3]) + h);
            const int32_t left = static_cast<int32_t>(fX - static_cast<float>(e.extents[0]));
            const int32_t top = static_cast<int32_t>(fY - static_cast<float>(e.extents[1]));
            GuiDrawBox(e.bFilled, left, top, right, bottom);
            engine->setDrawMode(kDrawModeNone);
        }
    }
    engine->resetDrawMode();
    fX = savedX;
    fY = savedY;
}

CFont* GuiFont(int32_t id)
{
    return id >= 0 && id < kGuiFontCount ? g_gui.fonts[static_cast<size_t>(id)] : nullptr;
}

int32_t GuiTextWidth(CFont* font, const char* text, size_t length)
{
    // Zero also stands for "cannot measure", and callers that test whether a text fits then treat
    // it as fitting.
    if (!g_gui.pCanvas || !font || !text || length == 0)
        return 0;
    return g_gui.pCanvas->textWidth(font, text, static_cast<int32_t>(std::min<size_t>(length, INT32_MAX)));
}

CFont* CGuiElement::textFont() const
{
    return GuiFont(font.iId);
}

int32_t CGuiElement::lineHeight() const
{
    const CFont* f = textFont();
    return f ? fontLineHeight(f) : 0;
}

int32_t CGuiElement::textWidth(const char* text, size_t length) const
{
    return GuiTextWidth(textFont(), text, length);
}

// Moves x and y from the element's corner to the start of one line. Centre wins over right and
// right over left; top wins over bottom and bottom over middle; an axis without a bit stays as
// given. With x 100, width 200 and a 60 pixel text: left 104, centre 170, right 236.
void CGuiElement::alignText(const char* text, int16_t& y, CFont* f, int16_t& x, int32_t align) const
{
    if (!text || !f)
        return;
    const int32_t w = static_cast<int32_t>(fWidth), h = static_cast<int32_t>(fHeight);
    const int32_t L = fontLineHeight(f);
    int32_t nx = x, ny = y;
    if (align & 0x02)
        nx = nx + w / 2 - GuiTextWidth(f, text, std::strlen(text)) / 2;
    else if (align & 0x04)
        nx = nx + w - 4 - GuiTextWidth(f, text, std::strlen(text));
    else if (align & 0x01)
        nx = nx + 4;
    if (align & 0x08)
        ny = ny + 4;
    else if (align & 0x20)
        ny = ny + h - 4 - L;
    else if (align & 0x10)
        ny = ny + h / 2 - L / 2;
    x = static_cast<int16_t>(nx);
    y = static_cast<int16_t>(ny);
}

// Does not check the canvas itself; drawText has done so before any line routine runs.
void CGuiElement::drawOneLine(const char* text, int32_t align, int32_t x, int32_t y, CFont* f, int32_t flags)
{
    GuiCanvas* engine = g_gui.pCanvas;
    int16_t ax = static_cast<int16_t>(x), ay = static_cast<int16_t>(y);
    alignText(text, ay, f, ax, align);
    engine->setPivot(ax, ay);
    engine->setFont(f);
    engine->setDrawMode(static_cast<int16_t>(font.iFx));
    engine->drawText(text, ax, ay);
    if (flags & kTextTwice)
        engine->drawText(text, ax, ay);
}

// Breaks the text at the last blank that still fits the element and draws the two halves around
// the aligned line.
void CGuiElement::drawTwoLines(const char* text, int32_t align, int32_t x, int32_t y, CFont* f, int32_t flags)
{
    const size_t length = std::strlen(text);
    size_t blank = std::string::npos;
    // Measures ever longer prefixes and stops at the first that reaches the width. If "red green "
    // still fits but the next letter does not, blank is 9 and the halves are "red green" and
    // "blue".
    for (size_t n = 1; n <= length && static_cast<float>(GuiTextWidth(f, text, n)) < fWidth; ++n)
        if (text[n - 1] == ' ')
            blank = n - 1;
    // Without a blank, or with only a closing one, there is nothing to put on a second line.
    if (blank == std::string::npos || blank + 1 == length) {
        drawOneLine(text, align, x, y, f, flags);
        return;
    }
    const std::string first(text, blank), second(text + blank + 1);
    const int32_t L = fontLineHeight(f);
    // The halves sit closer than a full line height: with L 20 they go to y - 6 and y + 6.
    drawOneLine(first.c_str(), align, x, y - L / 2 + 4, f, flags);
    drawOneLine(second.c_str(), align, x, y + L / 2 - 4, f, flags);
}

// A text of several lines: each line, and with wrap each piece of a line that fits the element, is
// aligned on its own; the vertical alignment places the whole block.
void CGuiElement::drawLines(const char* text, int32_t align, int32_t x, int32_t y, CFont* f, int32_t flags,
                            bool wrap)
{
    // Leaves out the 4 pixel margins that alignText keeps at the left and right edges.
    const float room = fWidth - 8.0f;
    const auto fits = [&](const std::string& line) {
        return static_cast<float>(GuiTextWidth(f, line.c_str(), line.size())) <= room;
    };
    std::vector<std::string> lines;
    const std::string all(text);
    // Splits at line breaks and keeps empty pieces, so a closing line break adds an empty line
    // that counts towards the block height.
    for (size_t start = 0;;) {
        const size_t end = all.find('\n', start);
        const std::string paragraph = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!wrap || fits(paragraph)) {
            lines.push_back(paragraph);
        } else {
            // Words go on a line while it fits; a word wider than the element has a line of its own.
            std::string line;
            for (size_t from = 0; from <= paragraph.size();) {
                // Past the last blank, find returns npos, which min turns into the end of the
                // paragraph; from then becomes size + 1 and the loop ends.
                const size_t blank = std::min(paragraph.find(' ', from), paragraph.size());
                const std::string word = paragraph.substr(from, blank - from);
                const std::string longer = line.empty() ? word : line + " " + word;
                // The test for an empty line keeps a too wide first word from pushing an empty
                // line ahead of itself.
                if (!line.empty() && !fits(longer)) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = longer;
                }
                from = blank + 1;
            }
            lines.push_back(line);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    const int32_t L = fontLineHeight(f);
    // Three lines of 16 make a block of 48; centred in a height of 100 it starts at y + 26, with
    // lines at y + 26, 42 and 58.
    const int32_t block = static_cast<int32_t>(lines.size()) * L;
    const int32_t h = static_cast<int32_t>(fHeight);
    int32_t top = y;
    if (align & 0x08)
        top = y + 4;
    else if (align & 0x20)
        top = y + h - 4 - block;
    else if (align & 0x10)
        top = y + h / 2 - block / 2;
    // Clears the three vertical bits, since top already places the block and alignText would
    // otherwise move each line again.
    for (size_t i = 0; i < lines.size(); ++i)
        drawOneLine(lines[i].c_str(), align & ~0x38, x, top + static_cast<int32_t>(i) * L, f, flags);
}

void CGuiElement::drawText(const char* text, int32_t align, int32_t x, int32_t y, int32_t flags, bool wrap)
{
    GuiCanvas* engine = g_gui.pCanvas;
    if (!text || !engine)
        return;
    // Bold changes only the font drawn with; colours, shadow, outline and draw mode still come
    // from the element's own font.
    CFont* f = GuiFont((flags & kTextBold) ? kGuiFontIngameBold : font.iId);
    if (f) {
        setColorBlock(engine, (flags & kTextGreyed) ? font.colorGreyed : font.color);
        // Set after the colour block, so blinking overrides even the greyed colour. It changes
        // every 500 ms: 1200 ms gives 2 and grey, 1700 ms gives 3 and white.
        if (flags & kTextBlink) {
            const int64_t t = static_cast<int64_t>(GetTimeMs()) / 500;
            engine->setColor(t % 2 ? 0xFFFFFFFFu : 0xFF808080u);
        }
        if (font.iShadow)
            engine->setDrawEffect(font.iShadow, kEffectShadowText);
        if (font.iOutline)
            engine->setDrawEffect(font.iOutline, kEffectOutline);
        const size_t length = std::strlen(text);
        // Texts with line breaks can wrap to many lines, others to two at most, and from 256 bytes
        // on they stay on one line. The centred flag replaces the whole alignment, so the vertical
        // bits drop out as well.
        if (std::strchr(text, '\n'))
            drawLines(text, (flags & kTextCentred) ? 0x02 : align, x, y, f, flags, wrap);
        else if (wrap && static_cast<float>(GuiTextWidth(f, text, length)) > fWidth - 8.0f && length < 256)
            drawTwoLines(text, align, x, y, f, flags);
        else
            drawOneLine(text, (flags & kTextCentred) ? 0x02 : align, x, y, f, flags);
    }
    // Runs without a font too; otherwise the shadow, outline or pivot would carry over into
    // whatever is drawn next.
    engine->resetDrawMode();
    engine->setDrawEffect(0, 0);
    engine->clearPivot();
}

void CGuiElement::drawTooltip(int32_t mouseX, int32_t mouseY)
{
    GuiCanvas* engine = g_gui.pCanvas;
    // Comes before the canvas check, so a pointer to an element the mouse has left is cleared even
    // when nothing can be drawn.
    if (!bHovered || strTooltip.empty()) {
        g_gui.pHovered = nullptr;
        return;
    }
    CFont* f = GuiFont(kGuiTooltipFont);
    if (!engine || !f)
        return;
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
        const size_t end = strTooltip.find('\n', start);
        lines.push_back(strTooltip.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The widest line plus 8 pixels on each side: lines of 60 and 90 give 106.
    int32_t boxWidth = 0;
    for (const std::string& line : lines)
        boxWidth = std::max(boxWidth, GuiTextWidth(f, line.c_str(), line.size()) + 16);
    const int32_t boxHeight = static_cast<int32_t>(lines.size()) * fontLineHeight(f);
    // The box ends 35 pixels right of the pointer: at 300 with width 106 it runs from 229 to 335.
    int32_t left = mouseX + 35 - boxWidth;
    if (left < 0)
        left = 16;
    int32_t bottom = mouseY - 10;
    // The box ends above the pointer; where that would cover the element (and its caption) it
    // moves above the element, or below it when there is no room above.
    const int32_t elementTop = static_cast<int32_t>(fY), elementBottom = static_cast<int32_t>(fY + fHeight);
    const bool overlaps = left < static_cast<int32_t>(fX + fWidth) && left + boxWidth > static_cast<int32_t>(fX) &&
                          bottom - boxHeight < elementBottom && bottom > elementTop;
    // With a box 32 high, an element top of 200 gives bottom 196. A top of 20 leaves no room, so
    // an element ending at 50 gets its box from 54 to 86.
    if (overlaps)
        bottom = elementTop - 4 - boxHeight >= 0 ? elementTop - 4 : elementBottom + 4 + boxHeight;
    const int32_t top = bottom - boxHeight;

    engine->setDrawMode(kDrawModeAutoAlpha);
    engine->setColor(0x427B92ADu);
    engine->drawRect(left, top, left + boxWidth, bottom);
    engine->setColor(0xF0000000u);
    // One pixel smaller on every side, so the first rectangle shows as a thin border.
    engine->drawRect(left + 1, top + 1, left + boxWidth - 1, bottom - 1);
    engine->setDrawMode(kDrawModeAddSourcePoint);
    engine->setColor(0xFFB7E7FEu);
    engine->setFont(f);
    // The text goes out in one call with its line breaks, so the canvas has to break the lines;
    // the split above only measures the box.
    engine->drawText(strTooltip.c_str(), left + 8, top);
    engine->resetDrawMode();
}

} // namespace km
