// What the debug text windows draw through: one renderer object for the whole process.
#pragma once
#include <cstdint>

namespace km {

class CFont;

class _txtRenderer
{
public:
    // A filled rectangle (inclusive corners) in the current style.
    virtual void fillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    // Selects draw mode and colour by style number and remembers it.
    virtual void setStyle(int16_t style) = 0;
    virtual void setFont(CFont* font) = 0;
    virtual int32_t getLineHeight(const CFont* font) = 0;
    // Width of the first length characters (-1: the whole text).
    virtual int32_t getTextWidth(const CFont* font, const char* text, int32_t length) = 0;
    virtual bool hasGlyph(const CFont* font, uint8_t character) = 0;
    virtual void drawText(const char* text, int32_t x, int32_t y) = 0;
    // A small triangle pointing right, as high as a line of the font.
    virtual void drawMarker(const CFont* font, int32_t x, int32_t y) = 0;
    // Clip rectangles by inclusive corners, nested.
    virtual void pushClip(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void popClip() = 0;
    virtual ~_txtRenderer() = default;
};

} // namespace km
