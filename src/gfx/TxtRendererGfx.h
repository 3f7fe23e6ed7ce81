// The debug text windows' renderer on the 2D engine.
#pragma once
#include "kmgen_lib/TxtRenderer.h"

class CGfxEngine;

class CTxtRendererGfx : public km::_txtRenderer
{
public:
    // Draws on the given engine, or on the primary engine when none is given.
    explicit CTxtRendererGfx(CGfxEngine* engine = nullptr) : m_pEngine(engine) {}

    void fillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void setStyle(int16_t style) override;
    void setFont(km::CFont* font) override;
    int32_t getLineHeight(const km::CFont* font) override;
    int32_t getTextWidth(const km::CFont* font, const char* text, int32_t length) override;
    bool hasGlyph(const km::CFont* font, uint8_t character) override;
    void drawText(const char* text, int32_t x, int32_t y) override;
    void drawMarker(const km::CFont* font, int32_t x, int32_t y) override;
    void pushClip(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void popClip() override;

    int16_t style() const { return m_sStyle; }

private:
    CGfxEngine* engine() const;

    CGfxEngine* m_pEngine;
    int16_t m_sStyle = -1;
};
