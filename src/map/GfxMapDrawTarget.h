// The engine side of the map's editor drawing: tiles, min-tiles, frames and bones on a CGfxEngine.
#pragma once
#include "map/TileDrawing.h"

class CGfxEngine;

// Install with km::SetMapDrawTarget while the view that shows tiles draws.
class CGfxMapDrawTarget : public km::MapDrawTarget
{
public:
    explicit CGfxMapDrawTarget(CGfxEngine& engine) : m_engine(engine) {}

    // The zoom of the view the tiles are drawn in.
    void setViewScale(float scale) { m_fScale = scale; }

    float viewScale() override { return m_fScale; }
    void drawMinTileShaded(km::_MINTILE* tile, int32_t x, int32_t y, int16_t shade, float scale) override;
    // Each 16-pixel cell framed, its value written in hex with the engine's font when one is set.
    void drawValueGrid(const uint32_t* cells, int32_t columns, int32_t rows, int32_t x, int32_t y,
                       float scale) override;
    void setColor(uint32_t argb) override;
    void setDrawMode(int32_t mode) override;
    void setLineWidth(int32_t width) override;
    void drawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void drawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void drawCircle(int32_t x, int32_t y, int32_t radius) override;
    void setMinTileShadeOverride(int16_t code) override;
    // The engine's clip rectangle.
    bool visibleArea(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override;

private:
    CGfxEngine& m_engine;
    float m_fScale = 1.0f;
};
