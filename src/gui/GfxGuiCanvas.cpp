/*
 * Passes the GUI's drawing calls on to the graphics engine, which is held by reference and must
 * outlive the canvas. The canvas keeps no drawing state of its own: colours, fonts, scale and
 * clips go straight to the engine, so a setter has to be called before the draw it is meant for. A
 * few calls reorder or fill in arguments where the two interfaces differ.
 */
#include "gui/GfxGuiCanvas.h"

#include "gfx/Font.h"
#include "gfx/GfxEngine.h"

namespace km {

void GfxGuiCanvas::setDrawMode(int16_t id)
{
    m_engine.setDrawMode(id);
}

void GfxGuiCanvas::resetDrawMode()
{
    m_engine.resetDrawMode();
}

void GfxGuiCanvas::setColor(uint32_t argb)
{
    m_engine.setColor(argb);
}

void GfxGuiCanvas::setGradient(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight)
{
    m_engine.setGradient(topLeft, topRight, bottomLeft, bottomRight);
}

void GfxGuiCanvas::setLineWidth(int32_t width)
{
    m_engine.setLineWidth(width);
}

void GfxGuiCanvas::setFont(CFont* font)
{
    m_engine.setFont(font);
}

void GfxGuiCanvas::setScale(float x, float y)
{
    m_engine.setScale(x, y);
}

void GfxGuiCanvas::setPivot(int16_t x, int16_t y)
{
    m_engine.setPivot(x, y);
}

void GfxGuiCanvas::clearPivot()
{
    m_engine.clearPivot();
}

void GfxGuiCanvas::setDrawEffect(int32_t value, int32_t parameter)
{
    // The swap is deliberate: value 5 with parameter 2 reaches the engine as (2, 5).
    m_engine.setDrawEffect(parameter, value);
}

void GfxGuiCanvas::setGrow(int32_t pixels)
{
    m_engine.setGrow(pixels, pixels);
}

void GfxGuiCanvas::drawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    m_engine.drawFrame(x1, y1, x2, y2);
}

void GfxGuiCanvas::drawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    m_engine.drawRect(nullptr, x1, y1, x2, y2);
}

void GfxGuiCanvas::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    m_engine.drawLine(x1, y1, x2, y2);
}

void GfxGuiCanvas::drawText(const char* text, int32_t x, int32_t y)
{
    m_engine.drawText(text, x, y);
}

void GfxGuiCanvas::drawImage(PureGfx* image, float x, float y)
{
    m_engine.drawPureGfx(image, x, y);
}

void GfxGuiCanvas::drawHugeImage(CGfxSet* set, float x, float y)
{
    m_engine.drawHugeImage(set, x, y, false);
}

int32_t GfxGuiCanvas::textWidth(CFont* font, const char* text, int32_t length)
{
    // A null font or a length of zero or less measures 0 without touching the font. The font takes
    // the length before the text.
    return font && length > 0 ? font->getTextWidth(length, text) : 0;
}

void GfxGuiCanvas::pushClip(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_engine.pushClipRect(x, y, width, height, 0);
}

void GfxGuiCanvas::popClip()
{
    m_engine.popClipRect(0);
}

} // namespace km
