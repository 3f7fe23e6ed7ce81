// The map's editor drawing on the engine.
#include "map/GfxMapDrawTarget.h"

#include "gfx/GfxEngine.h"

#include <cstdio>

namespace {
// Side of one value cell in pixels at scale 1; drawValueGrid multiplies it by the scale and drops
// the fraction, so 0.5 gives 8 and 0.3 gives 4.
constexpr int32_t kCellSize = 16;
constexpr int16_t kCircleSegments = 16;
constexpr uint32_t kGridColour = 0xFF404040;
} // namespace

void CGfxMapDrawTarget::drawMinTileShaded(km::_MINTILE* tile, int32_t x, int32_t y, int16_t shade,
                                          float scale)
{
    m_engine.drawMinTileShaded(tile, x, y, shade, scale, false);
}

void CGfxMapDrawTarget::drawValueGrid(const uint32_t* cells, int32_t columns, int32_t rows, int32_t x,
                                      int32_t y, float scale)
{
    if (!cells || columns <= 0 || rows <= 0)
        return;
    const auto side = static_cast<int32_t>(kCellSize * scale);
    // A scale below 1/16 truncates the side to 0, and then neither frames nor numbers are drawn.
    if (side <= 0)
        return;
    m_engine.setColor(kGridColour);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t cx = x + c * side, cy = y + r * side;
            // The far edge is side - 1, so neighbouring frames do not share a line: at scale 1 the
            // first covers x to x + 15 and the next starts at x + 16.
            m_engine.drawFrame(cx, cy, cx + side - 1, cy + side - 1);
            if (m_engine.font()) {
                // A 32-bit value takes at most 8 hex digits plus the terminator, so 12 bytes never
                // cut it.
                char text[12];
                std::snprintf(text, sizeof text, "%X", cells[r * columns + c]);
                m_engine.drawText(text, cx + 1, cy + 1);
            }
        }
}

void CGfxMapDrawTarget::setColor(uint32_t argb)
{
    m_engine.setColor(argb);
}

void CGfxMapDrawTarget::setDrawMode(int32_t mode)
{
    m_engine.setDrawMode(static_cast<int16_t>(mode));
}

void CGfxMapDrawTarget::setLineWidth(int32_t width)
{
    m_engine.setLineWidth(width);
}

void CGfxMapDrawTarget::drawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    m_engine.drawRect(nullptr, x1, y1, x2, y2);
}

void CGfxMapDrawTarget::drawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    m_engine.drawFrame(x1, y1, x2, y2);
}

void CGfxMapDrawTarget::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    m_engine.drawLine(x1, y1, x2, y2);
}

void CGfxMapDrawTarget::drawCircle(int32_t x, int32_t y, int32_t radius)
{
    // The segment count is fixed at 16 whatever the radius, so large circles look more angular.
    m_engine.drawCircle(x, y, radius, kCircleSegments, 1.0f);
}

void CGfxMapDrawTarget::setMinTileShadeOverride(int16_t code)
{
    m_engine.setMinTileShade(code);
}

bool CGfxMapDrawTarget::visibleArea(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom)
{
    const CGfxEngine::ClipRect& clip = m_engine.clipRect();
    // The right and bottom are passed on as edges, not as a width and height; the result is true
    // in every case.
    left = clip.x;
    top = clip.y;
    right = clip.right;
    bottom = clip.bottom;
    return true;
}
