// What the general library draws through the graphics engine; the engine installs itself.
#pragma once
#include <cstdint>

struct PureGfx;

namespace km {

class GfxServices
{
public:
    virtual ~GfxServices() = default;
    virtual void setColor(uint32_t argb) = 0;
    virtual void setDrawMode(int32_t mode) = 0;
    // A filled rectangle in the current colour, screen coordinates.
    virtual void drawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void setStandardFont() = 0;
    virtual void drawText(const char* text, int32_t x, int32_t y) = 0;

    // The debug pictures of the standard graphics: twelve single ones, a table of three and a
    // table of seven; null for a picture that is not loaded (nothing is drawn then).
    enum DebugGraphics : int32_t { DEBUG_SINGLE = 0, DEBUG_TABLE3 = 1, DEBUG_TABLE7 = 2 };
    virtual const PureGfx* getDebugGraphic(int32_t /*table*/, int32_t /*index*/) { return nullptr; }
    // An image at its size, and an image stretched over a rectangle (corners included).
    virtual void drawPureGfx(const PureGfx* /*image*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void drawImageRect(const PureGfx* /*image*/, int32_t /*x1*/, int32_t /*y1*/, int32_t /*x2*/,
                               int32_t /*y2*/)
    {
    }
};

// Null (the default) while there is no graphics engine; nothing is drawn then.
void SetGfxServices(GfxServices* services);
GfxServices* GetGfxServices();

} // namespace km
