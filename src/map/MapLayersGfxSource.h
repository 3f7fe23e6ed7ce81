// The map layers as the graphics engine's deferred min-tile pass reads them.
#pragma once
#include "gfx/GfxMinTile.h"

namespace km {

class CMapLayers;

// Install with CGfxEngine::setMapSource for the frames that draw the map.
class CMapLayersGfxSource : public GfxMapSource
{
public:
    explicit CMapLayersGfxSource(CMapLayers& layers) : m_layers(layers) {}

    // Cells outside the map have no layering (-1).
    int16_t cellValue(int32_t column, int32_t row) override;
    int32_t countLayersAt(int32_t column, int32_t row) override;
    int32_t getFlaggedLayerAt(int32_t column, int32_t row) override;
    GfxMinTile* minTileAt(int32_t layer, int32_t column, int32_t row, int16_t* flagValue) override;

private:
    CMapLayers& m_layers;
};

} // namespace km
