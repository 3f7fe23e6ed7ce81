// The map layers: placing and removing min-tiles in ordered stacks, the derived grids, the ".lvd" file.
#include "map/MapLayers.h"

#include "gfx/GfxUtility.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/MapServices.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/_string.h"
#include "kmgen_lib/color.h"
#include "map/MapHooks.h"
#include "map/TileGroups.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

namespace km {

// Keeps a map as a stack of equally sized layers of min-tile numbers; placing and removing keep
// each cell packed from layer 0 up, so many loops stop at the first empty entry. Groups break down
// into tiles and tiles into min-tiles, and a changed min-tile shifts its cell's stack before the
// derived grids are recomputed: height per min-tile, attributes per quarter. The attribute grid is
// shared through SetMapCellFlagGrid, so its registration follows its lifetime. Sizes must be set
// by create before anything can be placed. The file code stores map size, tile set names and
// single layers as chunks.
CMapLayers gMapLayers;

namespace {

// Bounds the recursion of forEachGroupTile, so a group that contains itself along one path stops
// descending at this depth.
constexpr int kMaxGroupDepth = 1024;

std::string lvdPath(const char* levelPath)
{
    return std::string(levelPath ? levelPath : "") + ".lvd";
}

// Sizes are in pixels. Sizes read from files pass through here before any grid is allocated from
// them.
bool validMapSize(int32_t w, int32_t h)
{
    return w > 0 && h > 0 && w <= kMaxMapSide && h <= kMaxMapSide;
}

// "[mapSize]" of an open file, searched at the top level.
bool readMapSizeChunk(CChunkFile& file, int32_t& w, int32_t& h)
{
    return file.gotoChunkPath("[mapSize]") && file.readInt32(w) && file.readInt32(h);
}

} // namespace

// --- One layer -------------------------------------------------------------------------------

CMinTileLayer::~CMinTileLayer() = default;

void CMinTileLayer::create(int32_t cols, int32_t rowCount)
{
    // Dropping the old grids first means a size of zero or less leaves the layer without grids,
    // with columns, rows and count at 0.
    freeGrids();
    if (cols <= 0 || rowCount <= 0)
        return;
    columns = cols;
    rows = rowCount;
    const size_t cells = static_cast<size_t>(cols) * static_cast<size_t>(rowCount);
    // The cells sit between two runs of guard cells, whose first four bytes hold kGuard.
    // checkConsistency compares these later, so a write that runs off either end of the cells
    // shows up.
    m_cells.assign(cells + 2 * kGuardCells, kNoMinTile);
    std::memcpy(m_cells.data(), &kGuard, 4);
    std::memcpy(m_cells.data() + kGuardCells + cells, &kGuard, 4);
    m_shades.assign(cells, 0);
    // The two grids are set on the vectors' own storage and skip the leading guard. Whatever
    // replaces a vector must set its grid again, as readChunk does for the shades.
    m_minTileGrid._mrb_static16(m_cells.data() + kGuardCells, cols, rowCount);
    m_shadeGrid._mrb_static8(m_shades.data(), cols, rowCount);
    count = 0;
}

void CMinTileLayer::resize(int32_t cols, int32_t rowCount)
{
    // The old contents and dimensions have to be taken out before create, which frees the grids
    // and zeroes columns and rows.
    std::vector<uint16_t> oldCells = std::move(m_cells);
    std::vector<uint8_t> oldShades = std::move(m_shades);
    const int32_t oldColumns = columns, oldRows = rows;
    m_cells.clear();
    create(cols, rowCount);
    if (!hasGrids() || oldCells.empty())
        return;
    for (int32_t r = 0; r < std::min(rows, oldRows); ++r)
        for (int32_t c = 0; c < std::min(columns, oldColumns); ++c) {
            // The old offset uses the old width, the new one the new width. Growing from 4 to 6
            // columns moves cell (1,2) from offset 2*4+1 = 9 to 2*6+1 = 13 behind the guard.
            const size_t from = static_cast<size_t>(r) * oldColumns + c;
            m_cells[index(c, r)] = oldCells[kGuardCells + from];
            m_shades[index(c, r) - kGuardCells] = oldShades[from];
        }
    // Cells cut off by a smaller size no longer count, and the copy above wrote past setCell,
    // which normally keeps the count.
    recount();
}

void CMinTileLayer::clear()
{
    if (!hasGrids())
        return;
    // Fills just the range between the guards, as overwriting those would make checkConsistency
    // report damage.
    std::fill(m_cells.begin() + kGuardCells, m_cells.end() - kGuardCells, kNoMinTile);
    std::fill(m_shades.begin(), m_shades.end(), 0);
    count = 0;
}

void CMinTileLayer::freeGrids()
{
    // The grids let go of the storage before the vectors under them are emptied.
    m_minTileGrid.init();
    m_shadeGrid.init();
    m_cells.clear();
    m_shades.clear();
    count = 0;
    columns = 0;
    rows = 0;
}

// Outside the layer this returns kNoMinTile and leaves shade untouched, so callers that read the
// shade give it a value first.
uint16_t CMinTileLayer::getCell(int32_t column, int32_t row, uint8_t* shade) const
{
    if (!inside(column, row))
        return kNoMinTile;
    if (shade)
        *shade = m_shades[index(column, row) - kGuardCells];
    return m_cells[index(column, row)];
}

void CMinTileLayer::setCell(int32_t column, int32_t row, uint16_t number, uint8_t shade)
{
    if (!inside(column, row))
        return;
    uint16_t& cell = m_cells[index(column, row)];
    // The count changes only when a cell goes from empty to filled or back; swapping one number
    // for another, or changing just the shade, leaves it as it was.
    if (cell == kNoMinTile && number != kNoMinTile)
        ++count;
    else if (cell != kNoMinTile && number == kNoMinTile)
        --count;
    cell = number;
    m_shades[index(column, row) - kGuardCells] = shade;
}

void CMinTileLayer::recount()
{
    count =
        hasGrids()
            ? static_cast<int32_t>(std::count_if(m_cells.begin() + kGuardCells, m_cells.end() - kGuardCells,
                                                 [](uint16_t c) { return c != kNoMinTile; }))
            : 0;
}

// Writes into the chunk that is current in the file: two bytes per cell as its data, then one
// shade byte per cell in a sub-chunk.
bool CMinTileLayer::writeChunk(CChunkFile& file) const
{
    if (!hasGrids())
        return false;
    const size_t cells = static_cast<size_t>(columns) * rows;
    std::vector<uint8_t> data(cells * 2);
    for (size_t i = 0; i < cells; ++i)
        bytes::putU16(data.data() + i * 2, m_cells[kGuardCells + i]);
    if (!file.writeChunkData(data.data(), static_cast<int32_t>(data.size())))
        return false;
    if (!file.addSubChunk("[effects]") || !file.writeChunkData(m_shades.data(), static_cast<int32_t>(cells)))
        return false;
    // Climbs back out of the sub-chunk, so the caller can go on beside the layer's own chunk.
    return file.gotoParentChunk();
}

bool CMinTileLayer::readChunk(CChunkFile& file)
{
    freeGrids();
    ChunkHeader at;
    // Looking up the map size moves the file position away from the layer's chunk, so the place is
    // saved here and restored whether or not the size was found.
    file.saveChunk(at);
    int32_t w = 0, h = 0;
    const bool sized = readMapSizeChunk(file, w, h);
    file.restoreChunk(at);
    if (!sized || !validMapSize(w, h) || w / kMinTileSize <= 0 || h / kMinTileSize <= 0)
        return false;
    const int32_t cols = w / kMinTileSize, rowCount = h / kMinTileSize;
    const size_t cells = static_cast<size_t>(cols) * rowCount;
    // The data must match the map size exactly. With 32-pixel min-tiles, a 640 x 480 map has 20 *
    // 15 = 300 cells and needs 600 bytes; any other length is refused and the layer stays empty.
    if (file.getChunkDataSize() != static_cast<int32_t>(cells * 2))
        return false;
    std::vector<uint8_t> data(cells * 2);
    if (!file.readChunkData(static_cast<int32_t>(data.size()), data.data()))
        return false;
    std::vector<uint8_t> shades(cells, 0);
    // Shades are optional: a missing or too short sub-chunk leaves them at 0 and the layer still
    // loads.
    if (file.gotoSubChunk() && file.findChunk("[effects]") &&
        file.getChunkDataSize() >= static_cast<int32_t>(cells))
        file.readChunkData(static_cast<int32_t>(cells), shades.data());
    file.restoreChunk(at);
    create(cols, rowCount);
    for (size_t i = 0; i < cells; ++i)
        m_cells[kGuardCells + i] = bytes::getU16(data.data() + i * 2);
    m_shades = std::move(shades);
    // Moving the vector in replaced the buffer that create had given to the shade grid, so the
    // grid must be set on the new one.
    m_shadeGrid._mrb_static8(m_shades.data(), cols, rowCount);
    // The cells were written directly, past the counting in setCell.
    recount();
    return true;
}

void CMinTileLayer::fillRandom(int32_t x, int32_t y, int32_t w, int32_t h, int32_t min, int32_t max)
{
    // Both ends are included: min 10 and max 13 give a span of 4, so a remainder of 0 to 3 is
    // added to 10. With max below min, each cell gets min.
    const int32_t span = max - min + 1;
    for (int32_t r = y; r < y + h; ++r)
        for (int32_t c = x; c < x + w; ++c) {
            // A random number is drawn even for a cell outside the layer, which setCell then
            // ignores, so clipping does not shift the sequence for later cells.
            const int32_t value = span > 0 ? min + ProjectRand() % span : min;
            setCell(c, r, static_cast<uint16_t>(value), 0xFF);
        }
}

bool CMinTileLayer::checkConsistency() const
{
    if (!hasGrids())
        return true;
    uint32_t before = 0, after = 0;
    // Copied out as bytes because the guard is a 32-bit value kept in 16-bit cells. Both ends are
    // tested, so damage at both gives two reports.
    std::memcpy(&before, m_cells.data(), 4);
    std::memcpy(&after, m_cells.data() + m_cells.size() - kGuardCells, 4);
    bool ok = true;
    if (before != kGuard) {
        GetMapHooks().reportAssertion("MinTileLayer", "CMinTileLayer::checkConsistency", 326);
        ok = false;
    }
    if (after != kGuard) {
        GetMapHooks().reportAssertion("MinTileLayer", "CMinTileLayer::checkConsistency", 331);
        ok = false;
    }
    return ok;
}

// --- The layer stack -------------------------------------------------------------------------

CMapLayers::CMapLayers() : minTileSlots(gMinTiles), tileSlots(gTiles) {}

CMapLayers::~CMapLayers()
{
    // Other code may hold this grid through the global pointer, which would dangle once the member
    // is destroyed. A grid registered by someone else is left in place.
    if (GetMapCellFlagGrid() == &fineGrid)
        SetMapCellFlagGrid(nullptr);
}

void CMapLayers::setSizes(int32_t w, int32_t h)
{
    width = w;
    height = h;
    // Remainders are dropped: a width of 112 gives 7 fine columns but, with 32-pixel min-tiles,
    // just 3 min-tile columns.
    tilesX = w / kMinTileSize;
    tilesY = h / kMinTileSize;
    cellsX = w / 16;
    cellsY = h / 16;
}

bool CMapLayers::create(int32_t w, int32_t h, int32_t count)
{
    // The old map goes before the new size is tested, so a refused size leaves an empty map and
    // not the previous one.
    clear();
    if (!validMapSize(w, h)) {
        MapLog("[E] map size %d x %d refused; the map stays empty...\n", w, h);
        return false;
    }
    setSizes(w, h);
    // A map smaller than one cell would ask for a grid of zero size, so each side is at least 1.
    // The other grid does the same, while tilesX and tilesY may stay 0.
    fineGrid._mrb_alloc32(std::max(cellsX, 1), std::max(cellsY, 1), nullptr);
    cellAttribGrid._mrb_alloc16(std::max(tilesX, 1), std::max(tilesY, 1), nullptr);
    SetMapCellFlagGrid(&fineGrid);
    for (int32_t i = 0; i < count && canAddLayer(); ++i)
        addLayer();
    return true;
}

void CMapLayers::clear()
{
    // Unregisters the grid before its storage is given up.
    if (GetMapCellFlagGrid() == &fineGrid)
        SetMapCellFlagGrid(nullptr);
    fineGrid.init();
    cellAttribGrid.init();
    layers.clear();
    layerCount = 0;
    setSizes(0, 0);
}

bool CMapLayers::readMapSize(const char* levelPath)
{
    clear();
    CChunkFile file;
    int32_t w = 0, h = 0;
    if (!file.open(lvdPath(levelPath).c_str(), CChunkFile::kMemoryImage) || !readMapSizeChunk(file, w, h))
        return false;
    // Sets up sizes and derived grids with no layers. Since clear ran first, a file that cannot be
    // read leaves the map empty.
    return create(w, h, 0);
}

void CMapLayers::resize(int32_t w, int32_t h)
{
    if (!validMapSize(w, h)) {
        MapLog("[E] map size %d x %d refused...\n", w, h);
        return;
    }
    // Remembered up front, because a foreign flag grid must not be displaced by the registration
    // at the end.
    const bool wasFlagGrid = GetMapCellFlagGrid() == &fineGrid;
    _mrb oldFine, oldAttribs;
    // The temporaries take the old cell counts, so they must be made and filled before setSizes
    // overwrites those.
    oldFine._mrb_alloc32(std::max(cellsX, 1), std::max(cellsY, 1), nullptr);
    oldAttribs._mrb_alloc16(std::max(tilesX, 1), std::max(tilesY, 1), nullptr);
    if (fineGrid.getData())
        oldFine.blit(fineGrid, 0, 0);
    if (cellAttribGrid.getData())
        oldAttribs.blit(cellAttribGrid, 0, 0);
    setSizes(w, h);
    fineGrid._mrb_alloc32(std::max(cellsX, 1), std::max(cellsY, 1), nullptr);
    cellAttribGrid._mrb_alloc16(std::max(tilesX, 1), std::max(tilesY, 1), nullptr);
    fineGrid.blit(oldFine, 0, 0);
    cellAttribGrid.blit(oldAttribs, 0, 0);
    // Each layer keeps its own overlap of old and new area. The derived grids were carried over by
    // copying and are not recomputed here.
    for (auto& layer : layers)
        layer->resize(tilesX, tilesY);
    if (wasFlagGrid || !GetMapCellFlagGrid())
        SetMapCellFlagGrid(&fineGrid);
}

bool CMapLayers::canAddLayer()
{
    return static_cast<int32_t>(layers.size()) < kMaxMapLayers;
}

CMinTileLayer* CMapLayers::addLayer()
{
    if (!canAddLayer()) {
        MapLog("[E] the map has %d layers; no further layer...\n", kMaxMapLayers);
        return nullptr;
    }
    auto layer = std::make_unique<CMinTileLayer>();
    layer->create(tilesX, tilesY);
    layer->clear();
    layers.push_back(std::move(layer));
    layerCount = static_cast<int32_t>(layers.size());
    // The layer is already in the list and counted when the message is raised, so the map stays in
    // step however the raise returns.
    if (layerCount >= kLayerWarning) {
        _string text;
        text.format("got you, layers >= %d..., go search the red spot => SHIFT+M", kLayerWarning);
        _exception::raise(text);
    }
    return layers.back().get();
}

void CMapLayers::removeLayer(CMinTileLayer* layer)
{
    // This destroys the layer, so the caller's pointer is dead afterwards, and layers above it
    // move down by one index. An unknown pointer changes nothing.
    std::erase_if(layers, [layer](const auto& l) { return l.get() == layer; });
    layerCount = static_cast<int32_t>(layers.size());
}

void CMapLayers::removeEmptyLayers()
{
    // Layers leave the list as a whole, so indexes and pointers kept from before this call may no
    // longer hold.
    std::erase_if(layers, [](const auto& l) { return l->isEmpty(); });
    layerCount = static_cast<int32_t>(layers.size());
}

_MINTILE* CMapLayers::record(uint16_t number) const
{
    return number == kNoMinTile ? nullptr : GetTilePtr(number, minTileSlots);
}

// --- Min-tiles -------------------------------------------------------------------------------

void CMapLayers::placeMinTile(uint16_t number, int32_t column, int32_t row)
{
    if (column < 0 || row < 0 || column >= tilesX || row >= tilesY)
        return;
    int32_t occupied = 0;
    // Counts the layers already filled at this cell. When all of them are, a new top layer is
    // needed before anything can be shifted up.
    for (const auto& layer : layers)
        occupied += layer->getCell(column, row) != kNoMinTile;
    if (occupied == static_cast<int32_t>(layers.size())) {
        if (!canAddLayer()) {
            MapLog("[E] min-tile %d at %d,%d refused: the cell holds %d layers...\n", number, column, row,
                   kMaxMapLayers);
            return;
        }
        addLayer();
    }
    const _MINTILE* placed = record(number);
    if (!placed)
        return;
    // An override other than -1 wins over the shade that placeTile or replaceTile sets for the
    // duration of its loop.
    const auto shade = static_cast<uint8_t>(shadeOverride != -1 ? shadeOverride : placementShade);
    const bool placedBelow = placed->uFlags & MTF_BELOW;
    const size_t top = layers.size() - 1;
    // Walks up from layer 0 to the first free entry or the first min-tile that belongs above the
    // new one. Entries without a record cannot be compared and are passed over.
    for (size_t i = 0; i < layers.size(); ++i) {
        const uint16_t there = layers[i]->getCell(column, row);
        if (there == kNoMinTile) {
            layers[i]->setCell(column, row, number, shade);
            break;
        }
        const _MINTILE* existing = record(there);
        if (!existing)
            continue;
        const bool existingBelow = existing->uFlags & MTF_BELOW;
        // Min-tiles with MTF_BELOW lie under those without it; within the same kind the lower
        // height lies lower. Placing height 2 on heights 1, 2, 3 gives 1, 2, new, 3, as an equal
        // height does not count as lower and the newcomer lands on top of it.
        const bool goesBelow = (placedBelow && !existingBelow) ||
                               (placedBelow == existingBelow && placed->height() < existing->height());
        if (!goesBelow)
            continue;
        // Moves entries up with their shades, starting at the free top so that each one is read
        // before it is overwritten.
        for (size_t j = top; j > i; --j) {
            uint8_t s = 0;
            const uint16_t below = layers[j - 1]->getCell(column, row, &s);
            layers[j]->setCell(column, row, below, s);
        }
        layers[i]->setCell(column, row, number, shade);
        break;
    }
    if (placed->uFlags & MTF_ATTRIBS)
        updateCellPassability(column, row);
    if (!placedBelow)
        updateCell(column, row);
}

void CMapLayers::removeMinTile(uint16_t number, int32_t column, int32_t row)
{
    // Finds the lowest layer holding the number; the layer count stands for not found. One call
    // removes one occurrence, even if the cell holds the number twice.
    size_t at = layers.size();
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i]->getCell(column, row) == number) {
            at = i;
            break;
        }
    if (at == layers.size())
        return;
    // Closes the gap by moving the entries above down one layer with their shades, then empties
    // the top. Leaving a hole would hide whatever lies over it from loops that stop at the first
    // empty entry.
    for (size_t i = at; i + 1 < layers.size(); ++i) {
        uint8_t s = 0;
        const uint16_t above = layers[i + 1]->getCell(column, row, &s);
        layers[i]->setCell(column, row, above, s);
    }
    layers.back()->setCell(column, row, kNoMinTile, 0xFF);
    // Comes after the shifting, because the updates read the stack as it now is.
    if (const _MINTILE* removed = record(number)) {
        if (removed->uFlags & MTF_ATTRIBS)
            updateCellPassability(column, row);
        if (!(removed->uFlags & MTF_BELOW))
            updateCell(column, row);
    }
}

// Tests the attributes of the four quarters against the fine grid. A number without a record is
// not refused.
bool CMapLayers::canPlaceMinTile(uint16_t number, int32_t column, int32_t row)
{
    const _MINTILE* placed = record(number);
    if (!placed)
        return true;
    for (int q = 0; q < 4; ++q) {
        // Bit 0 of q picks the right half and bit 1 the lower half: for cell (5,3), q = 3 is fine
        // cell (11,7).
        const uint32_t fine = fineGrid.cell_get(column * 2 + (q & 1), row * 2 + (q >> 1));
        // The masks differ: bit 31 in the fine grid blocks a new quarter that carries bit 29 or
        // 21, but bit 31 in the new quarter alone is not tested.
        if ((fine & 0xA0200000u) && (placed->ulCellAttribs[q] & 0x20200000u))
            return false;
    }
    return true;
}

bool CMapLayers::hasMinTileAt(uint16_t number, int32_t column, int32_t row) const
{
    for (const auto& layer : layers) {
        const uint16_t there = layer->getCell(column, row);
        if (there == kNoMinTile)
            return false;
        if (there == number)
            return true;
    }
    return false;
}

// Changes the lowest occurrence in the cell and then stops. Kinds 1 to 3 raise the depth, 4 to 6
// lower it, 7 resets the shade to 0, and other kinds write it back unchanged.
void CMapLayers::shadeMinTile(uint16_t number, int32_t column, int32_t row, int32_t kind)
{
    for (auto& layer : layers) {
        uint8_t shade = 0;
        if (layer->getCell(column, row, &shade) != number)
            continue;
        // The low five bits are the depth and the top three the mode. Shade 0x65 is depth 5 in
        // mode 3; kind 2 makes it 7 + 32 * 3 = 0x67. Clamping to 0..31 keeps the depth from
        // spilling into the mode bits.
        int32_t d = shade & 0x1F;
        int32_t m = shade >> 5;
        switch (kind) {
        case 1:
            d = std::min(d + 1, 31);
            break;
        case 2:
            d = std::min(d + 2, 31);
            break;
        case 3:
            d = std::min(d + 4, 31);
            break;
        case 4:
            d = std::max(d - 1, 0);
            break;
        case 5:
            d = std::max(d - 2, 0);
            break;
        case 6:
            d = std::max(d - 4, 0);
            break;
        case 7:
            d = 0;
            m = 0;
            break;
        default:
            break;
        }
        layer->setCell(column, row, number, static_cast<uint8_t>(d + 32 * m));
        return;
    }
}

// --- Derived grids ---------------------------------------------------------------------------

void CMapLayers::updateCell(int32_t column, int32_t row)
{
    // The start value is the lowest signed byte, so a cell with no min-tiles stores 0x80 in the
    // low byte.
    int32_t highest = -128;
    bool allBelow = true;
    for (const auto& layer : layers) {
        const uint16_t number = layer->getCell(column, row);
        if (number == kNoMinTile)
            break;
        const _MINTILE* r = record(number);
        if (!r)
            continue;
        allBelow = allBelow && (r->uFlags & MTF_BELOW);
        highest = std::max<int32_t>(highest, r->height());
    }
    // The height goes through uint8_t so that a negative one does not fill the upper bits: -3
    // becomes 0xFD. Bit 15 is set while no min-tile without MTF_BELOW was found, so an empty cell
    // reads 0x8080.
    cellAttribGrid.cell_set(column, row, static_cast<uint8_t>(highest) | (allBelow ? 0x8000u : 0u));
}

// Rebuilds the four quarters from zero, bottom to top. The order matters, since a higher min-tile
// can clear bits gathered from lower ones, unless bit 21 has already covered that quarter.
void CMapLayers::updateCellPassability(int32_t column, int32_t row)
{
    uint32_t fine[4] = {0, 0, 0, 0};
    bool covered[4] = {false, false, false, false};
    for (const auto& layer : layers) {
        const uint16_t number = layer->getCell(column, row);
        if (number == kNoMinTile)
            break;
        const _MINTILE* r = record(number);
        if (!r)
            continue;
        for (int q = 0; q < 4; ++q) {
            const uint32_t attrib = r->ulCellAttribs[q];
            fine[q] |= attrib;
            uint32_t mask = 0xFFFFFFFFu;
            // Bit 26 clears bit 31, whether it came from below or from the same min-tile. Over
            // 0x80000000 an attribute of 0x04000000 leaves 0x04000000; over 0x80200000, already
            // covered, it leaves 0x84200000.
            if ((attrib & 0x04000000u) && !covered[q])
                mask = 0x7FFFFFFFu;
            if ((attrib & 0x00100000u) && !covered[q])
                mask &= ~0x20000000u;
            // From here up, the quarter ignores both clearing bits. For this min-tile itself bit
            // 31 is put back into the mask, while a clearing of bit 29 just above still applies.
            if (attrib & 0x00200000u) {
                covered[q] = true;
                mask |= 0x80000000u;
            }
            fine[q] &= mask;
        }
    }
    for (int q = 0; q < 4; ++q)
        fineGrid.cell_set(column * 2 + (q & 1), row * 2 + (q >> 1), fine[q]);
}

void CMapLayers::updateAllCells()
{
    for (int32_t r = 0; r < tilesY; ++r)
        for (int32_t c = 0; c < tilesX; ++c)
            updateCell(c, r);
}

void CMapLayers::updateAllPassability()
{
    for (int32_t r = 0; r < tilesY; ++r)
        for (int32_t c = 0; c < tilesX; ++c)
            updateCellPassability(c, r);
}

// --- Queries ---------------------------------------------------------------------------------

uint16_t CMapLayers::getMinTileAt(int32_t layer, int32_t column, int32_t row, uint8_t* shade) const
{
    if (layer < 0 || layer >= static_cast<int32_t>(layers.size()))
        return kNoMinTile;
    return layers[static_cast<size_t>(layer)]->getCell(column, row, shade);
}

int16_t CMapLayers::countLayersAt(int32_t column, int32_t row) const
{
    int16_t n = 0;
    for (const auto& layer : layers) {
        if (layer->getCell(column, row) == kNoMinTile)
            break;
        ++n;
    }
    return n;
}

// Searches downward and fills three results, each -1 if nothing fits. out[0] is the topmost filled
// layer plus one, whereas out[1] and out[2] are plain layer indexes.
void CMapLayers::getTopMinTile(int32_t column, int32_t row, int16_t out[3]) const
{
    out[0] = out[1] = out[2] = -1;
    for (size_t i = layers.size(); i-- > 0;) {
        uint8_t shade = 0;
        const uint16_t number = layers[i]->getCell(column, row, &shade);
        if (number == kNoMinTile)
            continue;
        if (out[0] == -1)
            out[0] = static_cast<int16_t>(i + 1);
        const _MINTILE* r = record(number);
        if (!r)
            continue;
        // Needs shade 0 as well as MTF_OPAQUE, so a shaded min-tile is passed over and the search
        // goes on below it.
        if (out[1] == -1 && (r->uFlags & MTF_OPAQUE) && shade == 0)
            out[1] = static_cast<int16_t>(i);
        if (out[2] == -1 && (r->uFlags & MTF_BELOW) && !(r->uFlags & MTF_EMPTY))
            out[2] = static_cast<int16_t>(i);
    }
}

// No match returns 0, which callers cannot tell apart from a match in layer 0.
int16_t CMapLayers::getBuildLayerAt(int32_t column, int32_t row) const
{
    int16_t top[3];
    getTopMinTile(column, row, top);
    return top[2] == -1 ? 0 : top[2];
}

int16_t CMapLayers::getFlaggedLayerAt(int32_t column, int32_t row) const
{
    int16_t top[3];
    getTopMinTile(column, row, top);
    return top[1] == -1 ? 0 : top[1];
}

// --- Tiles and groups ------------------------------------------------------------------------

CTiles* CMapLayers::currentTiles() const
{
    if (!tileSlots || currentSlot < 0 || currentSlot >= kTileSetSlots)
        return nullptr;
    return &tileSlots[currentSlot];
}

_TILE* CMapLayers::resolveForPlacement(_TILE* tile) const
{
    CTiles* tiles = currentTiles();
    return tiles ? tiles->resolve(tile) : nullptr;
}

// Turns a tile into global min-tile numbers with map positions, row by row from its top left at x,
// y. The tile shown is the one resolve returns, which need not be the one passed in.
template <class Fn> void CMapLayers::forEachMinTile(_TILE* tile, int32_t x, int32_t y, Fn fn)
{
    _TILE* shown = resolveForPlacement(tile);
    if (!shown || !minTileSlots)
        return;
    const CTiles* tiles = currentTiles();
    // The index is in range here, because a tile resolves only if currentTiles accepted
    // currentSlot.
    const int32_t first = minTileSlots[currentSlot].first;
    const int32_t columns = shown->columns();
    const int32_t count = columns * shown->rows();
    for (int32_t k = 0; k < count; ++k) {
        const uint16_t local = GetMinTileNumber(shown, k, tiles);
        if (local == kNoMinTile)
            continue;
        // Local numbers count from the start of their set: first 500 and local 7 give 507. Results
        // that do not fit below kNoMinTile are skipped, so the cast cannot wrap to another number.
        const int32_t global = first + local;
        if (global < 0 || global >= kNoMinTile)
            continue;
        fn(static_cast<uint16_t>(global), x + k % columns, y + k / columns);
    }
}

// With a set, the refused cells are all collected; without one, the first refusal ends the testing
// and the remaining calls return at once.
bool CMapLayers::canPlaceTile(_TILE* tile, int32_t x, int32_t y, CTileCellSet* set)
{
    bool fits = true;
    bool stop = false;
    forEachMinTile(tile, x, y, [&](uint16_t number, int32_t c, int32_t r) {
        if (stop || canPlaceMinTile(number, c, r))
            return;
        fits = false;
        if (set)
            set->add(static_cast<int16_t>(c), static_cast<int16_t>(r));
        else
            stop = true;
    });
    return fits;
}

// True only if all of the tile's min-tiles are somewhere in their cells' stacks. A tile that
// resolves but yields no min-tiles counts as placed.
bool CMapLayers::isTilePlaced(_TILE* tile, int32_t x, int32_t y)
{
    if (!resolveForPlacement(tile))
        return false;
    bool placed = true;
    forEachMinTile(tile, x, y, [&](uint16_t number, int32_t c, int32_t r) {
        placed = placed && hasMinTileAt(number, c, r);
    });
    return placed;
}

void CMapLayers::placeTile(_TILE* tile, int32_t x, int32_t y, CTileCellSet* set)
{
    if (!tile)
        return;
    // The shade comes from the tile passed in, not from the resolved one. It is handed to
    // placeMinTile through this member and reset after the loop, so later single placements start
    // from 0.
    placementShade = tile->shadeCode();
    forEachMinTile(tile, x, y, [&](uint16_t number, int32_t c, int32_t r) {
        placeMinTile(number, c, r);
        if (set)
            set->add(static_cast<int16_t>(c), static_cast<int16_t>(r));
    });
    placementShade = 0;
}

void CMapLayers::removeTile(_TILE* tile, int32_t x, int32_t y, CTileCellSet* set)
{
    forEachMinTile(tile, x, y, [&](uint16_t number, int32_t c, int32_t r) {
        removeMinTile(number, c, r);
        if (set)
            set->add(static_cast<int16_t>(c), static_cast<int16_t>(r));
    });
    // Trimming waits until the whole tile is gone; layer pointers taken before the call may be
    // dead after it.
    removeEmptyLayers();
}

void CMapLayers::replaceTile(_TILE* oldTile, _TILE* newTile, int32_t x, int32_t y, CTileCellSet* set)
{
    _TILE* from = resolveForPlacement(oldTile);
    _TILE* to = resolveForPlacement(newTile);
    if (!from || !to || !minTileSlots)
        return;
    const CTiles* tiles = currentTiles();
    const int32_t first = minTileSlots[currentSlot].first;
    const int32_t columns = to->columns();
    const int32_t count = std::max(from->columns() * from->rows(), columns * to->rows());
    // Gives the global number at position k, or -1 past the tile's end or where it has no
    // min-tile, so tiles with different numbers of cells can be compared position by position.
    auto number = [&](_TILE* t, int32_t k) -> int32_t {
        if (k >= t->columns() * t->rows())
            return -1;
        const uint16_t local = GetMinTileNumber(t, k, tiles);
        return local == kNoMinTile ? -1 : first + local;
    };
    placementShade = newTile->shadeCode();
    for (int32_t k = 0; k < count && columns > 0; ++k) {
        const int32_t a = number(from, k), b = number(to, k);
        // Unchanged positions are skipped, so they keep their present shade and do not enter the
        // set.
        if (a == b)
            continue;
        const int32_t c = x + k % columns, r = y + k / columns;
        // Removing first frees an entry in the cell's stack, which spares an extra layer when the
        // new min-tile goes into the same full cell.
        if (a >= 0 && a < kNoMinTile)
            removeMinTile(static_cast<uint16_t>(a), c, r);
        if (b >= 0 && b < kNoMinTile)
            placeMinTile(static_cast<uint16_t>(b), c, r);
        if (set)
            set->add(static_cast<int16_t>(c), static_cast<int16_t>(r));
    }
    removeEmptyLayers();
    placementShade = 0;
}

// A partly placed tile counts as not placed, so the toggle places all of it again.
void CMapLayers::toggleTile(_TILE* tile, int32_t x, int32_t y, CTileCellSet* set)
{
    if (isTilePlaced(tile, x, y))
        removeTile(tile, x, y, set);
    else
        placeTile(tile, x, y, set);
}

void CMapLayers::shadeTile(_TILE* tile, int32_t x, int32_t y, int32_t kind, CTileCellSet* set)
{
    forEachMinTile(tile, x, y, [&](uint16_t number, int32_t c, int32_t r) {
        shadeMinTile(number, c, r, kind);
        if (set)
            set->add(static_cast<int16_t>(c), static_cast<int16_t>(r));
    });
}

// Calls fn for a group's own tiles first and then for those of its sub-groups. A hidden group is
// skipped with everything beneath it unless force is set.
template <class Fn>
void CMapLayers::forEachGroupTile(CTileGroup* group, int32_t x, int32_t y, bool force, Fn fn, int depth)
{
    if (!group || depth > kMaxGroupDepth || (group->isHidden() && !force))
        return;
    TileGroupBox box;
    // The group's box fixes the origin: its top left corner lands on x, y. Tile positions are
    // rounded down to multiples of 32 first, so with box.x1 = 64 a tile at 100 counts as 96 and
    // lands one 32-pixel min-tile to the right.
    group->getBoundingBox(box, true, true);
    for (_TILE* tile : group->members)
        fn(tile, x + ((tile->sX & ~0x1F) - box.x1) / kMinTileSize,
           y + ((tile->sY & ~0x1F) - box.y1) / kMinTileSize);
    for (CTileGroup* sub : group->subGroups) {
        TileGroupBox subBox;
        sub->getBoundingBox(subBox, true, true);
        // A sub-group measures its tiles from its own box, so the distance between the two boxes
        // is added to the position to keep its place within the parent.
        forEachGroupTile(sub, x + (subBox.x1 - box.x1) / kMinTileSize,
                         y + (subBox.y1 - box.y1) / kMinTileSize, force, fn, depth + 1);
    }
}

// Tests each tile against the map as it is now, not against the group's other tiles. A null,
// hidden or empty group reports that it fits.
bool CMapLayers::canPlaceTileGroup(CTileGroup* group, int32_t x, int32_t y, bool force)
{
    bool fits = true;
    forEachGroupTile(
        group, x, y, force,
        [&](_TILE* tile, int32_t c, int32_t r) { fits = fits && canPlaceTile(tile, c, r, nullptr); }, 0);
    return fits;
}

void CMapLayers::placeTileGroup(CTileGroup* group, int32_t x, int32_t y, bool force, CTileCellSet* set)
{
    forEachGroupTile(
        group, x, y, force, [&](_TILE* tile, int32_t c, int32_t r) { placeTile(tile, c, r, set); }, 0);
}

void CMapLayers::removeTileGroup(CTileGroup* group, int32_t x, int32_t y, bool force, CTileCellSet* set)
{
    forEachGroupTile(
        group, x, y, force, [&](_TILE* tile, int32_t c, int32_t r) { removeTile(tile, c, r, set); }, 0);
}

// Each tile is judged by itself, so a half-placed group has its placed tiles removed and the
// others added.
void CMapLayers::toggleTileGroup(CTileGroup* group, int32_t x, int32_t y, bool force, CTileCellSet* set)
{
    forEachGroupTile(
        group, x, y, force, [&](_TILE* tile, int32_t c, int32_t r) { toggleTile(tile, c, r, set); }, 0);
}

void CMapLayers::shadeTileGroup(CTileGroup* group, int32_t x, int32_t y, int32_t kind, bool force,
                                CTileCellSet* set)
{
    forEachGroupTile(
        group, x, y, force, [&](_TILE* tile, int32_t c, int32_t r) { shadeTile(tile, c, r, kind, set); }, 0);
}

// --- Overview image --------------------------------------------------------------------------

void CMapLayers::renderMiniMap(_mrb& target, int32_t x0, int32_t y0, int32_t w, int32_t h, float scale)
{
    // Written as a negation so that a NaN scale is refused too, along with zero and negative ones;
    // the scale is divided by further down.
    if (!(scale > 0.0f) || !minTileSlots)
        return;
    const int32_t format = GetGfxPixelFormat();
    const int32_t redShift = format == 1 ? 11 : 10;
    const int32_t greenShift = 5;
    const auto px1 = static_cast<int32_t>(32.0f * static_cast<float>(x0) * scale);
    const auto px2 = static_cast<int32_t>(32.0f * static_cast<float>(x0 + w) * scale);
    const auto py1 = static_cast<int32_t>(32.0f * static_cast<float>(y0) * scale);
    const auto py2 = static_cast<int32_t>(32.0f * static_cast<float>(y0 + h) * scale);
    // A tile's mean colour sums its 1024 pixels, and a map repeats few tiles over thousands of
    // cells: each is summed once per picture.
    std::unordered_map<uint16_t, uint32_t> means;
    const auto meanOf = [&](uint16_t number) {
        const auto [at, added] = means.try_emplace(number, 0u);
        if (added) {
            const CMinTiles* table = nullptr;
            // Sets are searched from slot 0 and the first empty slot ends the search, so filled
            // slots must come without gaps. A number in none of them gets colour 0.
            for (int32_t slot = 0; slot < kTileSetSlots && minTileSlots[slot].count > 0 && !table; ++slot)
                if (minTileSlots[slot].containsNumber(number))
                    table = &minTileSlots[slot];
            at->second = table ? table->meanColour(number - table->first) : 0;
        }
        return at->second;
    };
    // Neighbouring cells mostly blend to the same colour: its pixel is worked out once.
    bool havePixel = false;
    uint32_t lastColour = 0, lastPixel = 0;
    for (int32_t py = py1; py <= py2; ++py)
        for (int32_t px = px1; px <= px2; ++px) {
            const auto column = static_cast<int32_t>(static_cast<float>(px) / scale / 32.0f);
            const auto row = static_cast<int32_t>(static_cast<float>(py) / scale / 32.0f);
            uint32_t colour = 0;
            for (const auto& layer : layers) {
                uint8_t shade = 0;
                const uint16_t number = layer->getCell(column, row, &shade);
                if (number == kNoMinTile)
                    break;
                const _MINTILE* r = record(number);
                // Leaves out min-tiles without a record or height, and shaded ones unless their
                // mode is 3, that is shades 0x60 to 0x7F. Those are blended with their plain mean
                // colour.
                if (!r || (shade != 0 && (shade >> 5) != 3) || r->height() == kNoHeight)
                    continue;
                const uint32_t mean = meanOf(number);
                // Blends bottom to top, with the top byte of the mean as weight: 255 gives 1.0 and
                // 51 gives 0.2.
                colour = ColorBlend(colour, mean, static_cast<float>(mean >> 24) / 255.0f);
            }
            // The flag is needed because 0 is also a real colour: without it, a first cell of
            // colour 0 would match the start value and be written as pixel 0, lacking the bits set
            // below.
            if (havePixel && colour == lastColour) {
                target.cell_set(column, row, lastPixel);
                continue;
            }
            float rgb[3];
            ColorToRgbFloats(rgb, colour);
            float hue, sat, light;
            RgbToHsl(hue, sat, light, rgb[0], rgb[1], rgb[2]);
            // Keeps hue and lightness but cuts the saturation to a fifth.
            HslToRgb(rgb[0], rgb[1], rgb[2], hue, sat / 5.0f, light);
            const auto red = static_cast<uint32_t>(rgb[0] * 255.0f);
            const auto green = static_cast<uint32_t>(rgb[1] * 255.0f);
            const auto blue = static_cast<uint32_t>(rgb[2] * 255.0f);
            uint32_t pixel = (red / 8) << redShift | (green / 8) << greenShift | blue / 8 | 0x8000u;
            if (target.getBytesPerCell() == 4)
                pixel |= 0xFFFF8000u;
            havePixel = true;
            lastColour = colour;
            lastPixel = pixel;
            target.cell_set(column, row, pixel);
        }
}

// --- Objects and files -----------------------------------------------------------------------

int32_t FindObjectInRect(CMapLayers& map, int32_t x, int32_t y, int32_t w, int32_t h, int32_t mode)
{
    // Any other mode finds nothing. The rectangle is in fine grid cells and is searched column by
    // column, so the leftmost match wins, and within a column the topmost.
    if (mode != 0x1000 && mode != 0x2000 && mode != 0x4000)
        return 0;
    for (int32_t i = 0; i < w; ++i)
        for (int32_t j = 0; j < h; ++j) {
            const int32_t cx = x + i, cy = y + j;
            if (cx < 0 || cy < 0 || cx >= map.fineGrid.getWidth() || cy >= map.fineGrid.getHeight())
                continue;
            const uint32_t cell = map.fineGrid.cell_get(cx, cy);
            // The low 14 bits hold the object number plus one, with 0 for no object. The result
            // keeps that form: a cell of 0x08000005 belongs to object 4, and mode 0x1000 returns
            // 5.
            const int32_t occupant = static_cast<int32_t>(cell & 0x3FFF);
            // Only object numbers the store has count.
            if (occupant == 0 || occupant - 1 >= 8192)
                continue;
            const bool flagged = (cell & 0x08000000u) != 0;
            // Mode 0x1000 looks at the flag bit alone, 0x2000 wants the flag and a selectable
            // object, and 0x4000 just a selectable object. The hook takes the plain number, hence
            // the minus one.
            const bool matches = mode == 0x1000   ? flagged
                                 : mode == 0x2000 ? flagged && GetMapHooks().isObjectSelectable(occupant - 1)
                                                  : GetMapHooks().isObjectSelectable(occupant - 1);
            if (matches)
                return occupant;
        }
    return 0;
}

// Reads the size without touching a map. A file that cannot be opened, lacks the chunk or holds a
// refused size gives {0, 0}.
std::pair<int32_t, int32_t> ReadLevelMapSize(const char* levelPath)
{
    CChunkFile file;
    int32_t w = 0, h = 0;
    if (!file.open(lvdPath(levelPath).c_str(), CChunkFile::kMemoryImage) || !readMapSizeChunk(file, w, h) ||
        !validMapSize(w, h))
        return {0, 0};
    return {w, h};
}

bool WriteLevelData(int32_t count, CMapLayers& map, const char* levelPath, const char* const* names)
{
    // Changes the map itself, even if the writing fails later.
    map.removeEmptyLayers();
    const std::string target = lvdPath(levelPath);
    // Writes to a temporary file that replaces the target only after everything succeeded, so a
    // failed save leaves the existing level file alone.
    const _string temp = MakeTempFileName(target.c_str());
    if (temp.length() == 0)
        return false;
    bool ok;
    {
        // The inner scope ends the file object's life before the move or deletion below.
        CChunkFile file;
        ok = file.open(temp.c_str(), CChunkFile::kCreate) && file.addChunk("[tileSets]");
        bool first = true;
        for (int32_t i = 0; ok && names && i < count; ++i) {
            if (!names[i])
                continue;
            // The first name opens a level below [tileSets] and later ones become its siblings.
            // The terminating zero is stored with each name, and null names are skipped.
            ok = (first ? file.addSubChunk("[tileSet]") : file.addChunk("[tileSet]")) &&
                 file.writeChunkData(names[i], static_cast<int32_t>(std::strlen(names[i]) + 1));
            first = false;
        }
        // Climbs back only if a name was written; otherwise the file is still at the upper level,
        // where [mapSize] belongs.
        if (ok && !first)
            file.gotoParentChunk();
        ok = ok && file.addChunk("[mapSize]") && file.writeInt32(map.width) && file.writeInt32(map.height);
        // The close stands first so that it runs even after an earlier failure, and its own result
        // counts towards success.
        ok = file.close() && ok;
    }
    ok = ok && MoveFileTo(target.c_str(), temp.c_str());
    if (!ok)
        DeleteFileAt(temp.c_str());
    return ok;
}

} // namespace km
