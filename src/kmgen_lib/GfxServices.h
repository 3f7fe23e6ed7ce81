// What the general library draws through the graphics engine; the engine installs itself.
#pragma once
#include <cstdint>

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
};

// Null (the default) while there is no graphics engine; nothing is drawn then.
void SetGfxServices(GfxServices* services);
GfxServices* GetGfxServices();

} // namespace km
