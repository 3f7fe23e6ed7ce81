// The map layers seen from the graphics engine's deferred min-tile pass.
#include "map/MapLayersGfxSource.h"

#include "map/MapLayers.h"

namespace km {

int16_t CMapLayersGfxSource::cellValue(int32_t column, int32_t row)
{
    _mrb& grid = m_layers.cellAttribGrid;
    // The limits are the grid's own size, so cell_get only sees cells the grid has.
    if (column < 0 || row < 0 || column >= grid.getWidth() || row >= grid.getHeight())
        return -1;
    // The grid stores unsigned words; the cast makes 0x8000, the all below-ground mark, -32768.
    return static_cast<int16_t>(grid.cell_get(column, row));
}

int32_t CMapLayersGfxSource::countLayersAt(int32_t column, int32_t row)
{
    return m_layers.countLayersAt(column, row);
}

int32_t CMapLayersGfxSource::getFlaggedLayerAt(int32_t column, int32_t row)
{
    return m_layers.getFlaggedLayerAt(column, row);
}

GfxMinTile* CMapLayersGfxSource::minTileAt(int32_t layer, int32_t column, int32_t row, int16_t* flagValue)
{
    uint8_t shade = 0;
    // shade starts at 0, so flagValue gets a defined value even if the lookup leaves it alone.
    const uint16_t number = m_layers.getMinTileAt(layer, column, row, &shade);
    if (flagValue)
        *flagValue = shade;
    return m_layers.record(number);
}

} // namespace km
