// The GUI's drawing seam over the graphics engine: what the shell installs as g_gui.pCanvas.
#pragma once
#include "gui/GuiElement.h"

class CGfxEngine;

namespace km {

class GfxGuiCanvas : public GuiCanvas
{
public:
    explicit GfxGuiCanvas(CGfxEngine& engine) : m_engine(engine) {}

    void setDrawMode(int16_t id) override;
    void resetDrawMode() override;
    void setColor(uint32_t argb) override;
    void setGradient(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight) override;
    void setLineWidth(int32_t width) override;
    void setFont(CFont* font) override;
    void setScale(float x, float y) override;
    void setPivot(int16_t x, int16_t y) override;
    void clearPivot() override;
    // The GUI passes (value, kind), the engine takes the kind first.
    void setDrawEffect(int32_t value, int32_t parameter) override;
    void setGrow(int32_t pixels) override;
    void drawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void drawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void drawText(const char* text, int32_t x, int32_t y) override;
    void drawImage(PureGfx* image, float x, float y) override;
    // The GUI tiles repeated huge images itself; every call draws one copy.
    void drawHugeImage(CGfxSet* set, float x, float y) override;
    int32_t textWidth(CFont* font, const char* text, int32_t length) override;
    void pushClip(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void popClip() override;

private:
    CGfxEngine& m_engine;
};

} // namespace km
