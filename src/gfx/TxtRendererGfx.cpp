// The debug text windows' renderer on the 2D engine: styles, texts, markers and clip rectangles.
#include "gfx/TxtRendererGfx.h"

#include "gfx/Font.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"

// Looked up on each call, so a renderer without its own engine follows whichever engine is primary
// at that moment. The result can be null, and the drawing methods then do nothing.
CGfxEngine* CTxtRendererGfx::engine() const
{
    return m_pEngine ? m_pEngine : CGfxEngine::primary();
}

// Takes its draw mode and colours from the engine's current state, so setStyle has to come first.
void CTxtRendererGfx::fillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGfxEngine* e = engine())
        e->drawRect(nullptr, x1, y1, x2, y2);
}

// The number is kept even without an engine, because drawText and style() read it. A number not
// listed below leaves the engine's mode and colours as they were.
void CTxtRendererGfx::setStyle(int16_t style)
{
    m_sStyle = style;
    CGfxEngine* e = engine();
    if (!e)
        return;
    auto plain = [e](int16_t mode, uint32_t color) {
        e->setDrawMode(mode);
        e->setColor(color);
    };
    auto gradient = [e](int16_t mode, uint32_t top, uint32_t bottom) {
        e->setDrawMode(mode);
        e->setGradient(top, top, bottom, bottom);
    };
    switch (style) {
    case 0:
        gradient(53, 0xDCA0A0C8, 0xDCA0C8C8);
        break;
    case 1:
        plain(113, 0xF580C4FF);
        break;
    case 2:
    case 5:
    case 9:
        plain(112, 0xFF404040);
        break;
    case 3:
        gradient(51, 0xFF400000, 0xFF100000);
        break;
    case 4:
        gradient(51, 0xFFFF0000, 0xFF400000);
        break;
    case 6:
        plain(111, 0xFF101010);
        break;
    case 7:
        plain(112, 0xFF202020);
        break;
    case 8:
        plain(111, 0xFF404040);
        break;
    // Both styles set the same mode and colour; 257 differs only in drawText, which draws its text
    // three times.
    case 256:
    case 257:
        plain(5, 0xFFFFFFFF);
        break;
    case 258:
        plain(5, 0xFF808080);
        break;
    default:
        break;
    }
}

void CTxtRendererGfx::setFont(km::CFont* font)
{
    if (CGfxEngine* e = engine())
        e->setFont(font);
}

// Also sets the size of the marker in drawMarker. A height of 12 with a spacing of 2 gives 14.
int32_t CTxtRendererGfx::getLineHeight(const km::CFont* font)
{
    return font ? font->sMaxHeight + font->sLineSpacing : 0;
}

int32_t CTxtRendererGfx::getTextWidth(const km::CFont* font, const char* text, int32_t length)
{
    return font ? font->getTextWidth(length, text) : 0;
}

// The glyph set alone decides for characters within its size, even when its entry is null.
// Characters beyond it fall back to the table: with a set of 128 entries, character 200 is looked
// up in pGlyphTable.
bool CTxtRendererGfx::hasGlyph(const km::CFont* font, uint8_t character)
{
    if (!font)
        return false;
    if (font->pGlyphSet && character < font->pGlyphSet->size())
        return font->pGlyphSet->get(character) != nullptr;
    return font->pGlyphTable && font->pGlyphTable[character] != nullptr;
}

void CTxtRendererGfx::drawText(const char* text, int32_t x, int32_t y)
{
    CGfxEngine* e = engine();
    if (!e)
        return;
    e->drawText(text, x, y);
    // The two extra copies, one pixel up and one pixel left, thicken the strokes. Text at (10, 20)
    // is drawn again at (10, 19) and (9, 20).
    if (m_sStyle == 257) {
        e->drawText(text, x, y - 1);
        e->drawText(text, x - 1, y);
    }
}

// Draws the outline of a triangle pointing right, one text line high. With a line height of 14 at
// (10, 20) its corners are (10, 20), (24, 27) and (10, 34). Line width, draw mode and colour stay
// changed afterwards, so call setStyle again before drawing anything else.
void CTxtRendererGfx::drawMarker(const km::CFont* font, int32_t x, int32_t y)
{
    CGfxEngine* e = engine();
    if (!e)
        return;
    const int32_t h = getLineHeight(font);
    e->setLineWidth(1);
    e->setDrawMode(112);
    e->setColor(0xFF808080);
    e->drawLine(x, y, x + h, y + h / 2);
    e->drawLine(x + h, y + h / 2, x, y + h);
    e->drawLine(x, y + h, x, y);
}

// The corners are inclusive while the engine takes a width and height, hence the + 1: x from 10 to
// 19 is 10 pixels wide.
void CTxtRendererGfx::pushClip(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGfxEngine* e = engine())
        e->pushClipRect(x1, y1, x2 - x1 + 1, y2 - y1 + 1, 0);
}

// Each call must match an earlier pushClip.
void CTxtRendererGfx::popClip()
{
    if (CGfxEngine* e = engine())
        e->popClipRect(0);
}
