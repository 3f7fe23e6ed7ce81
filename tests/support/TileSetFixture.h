// Tile sets made in code for tests: every tile type, generated pixels, bones and groups, saved through
// SaveTileSet; legacy record forms come from a small writer on CChunkFile.
#pragma once
#include "gfx/PureGfx.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ChunkFile.h"
#include "map/MinTiles.h"
#include "map/TileBones.h"
#include "map/TileGroups.h"
#include "map/Tiles.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// One tile set with its own tables, linked like a slot.
class TileSetFixture
{
public:
    TileSetFixture()
    {
        tiles.minTiles = &table;
        bones.tiles = &tiles;
        bones.references = &references;
        references.tiles = &tiles;
    }

    // Pixel kinds of an image tile: plain 0555, 1-bit alpha, 4-bit alpha.
    enum Kind : uint16_t { k0555 = 0, k1555 = km::MTF_1555, k4444 = km::MTF_4444 };
    using PixelFn = std::function<uint16_t(int x, int y)>;

    // An image tile at the sheet position with generated pixels, one height for every min-tile and
    // cell attributes from attrib(cellX, cellY); its min-tiles are built into the table.
    km::_TILE* addImageTile(int16_t x, int16_t y, int16_t width, int16_t height, Kind kind,
                            const PixelFn& pixel, int8_t minTileHeight = 0,
                            const std::function<uint32_t(int, int)>& attrib = nullptr)
    {
        km::_TILE* tile = tiles.createTile(km::TILE_IMAGE, width, height, true);
        tile->sX = x;
        tile->sY = y;
        PureGfx* image = pureGfx_create(2, width, height, nullptr);
        image->uFormat = static_cast<uint16_t>(PGA_FORMAT16BIT | (kind == k1555   ? PGA_FORMAT1555
                                                                  : kind == k4444 ? PGA_FORMAT4444
                                                                                  : PGA_FORMAT0555));
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                image->pixels16()[py * width + px] = pixel ? pixel(px, py) : 0;
        tile->image.reset(image);
        for (uint16_t& word : tile->minTileAttribs)
            word = static_cast<uint16_t>(kind | static_cast<uint8_t>(minTileHeight));
        if (attrib)
            for (int cy = 0; cy < tile->cellRows(); ++cy)
                for (int cx = 0; cx < tile->cellColumns(); ++cx)
                    tile->cellAttribs[static_cast<size_t>(cy * tile->cellColumns() + cx)] = attrib(cx, cy);
        std::snprintf(tile->szText1, sizeof tile->szText1, "tile %d", tile->lNumber);
        table.buildTileMinTiles(tile, false, false);
        return tile;
    }

    bool save(const std::string& path) const
    {
        return km::SaveTileSet(path.c_str(), &tiles, &bones, &references, &groups);
    }

    km::CTiles tiles;
    km::CMinTiles table;
    km::CTileBones bones;
    km::CTileBoneVertexReferences references;
    km::CTileGroupList groups;
};

// Pixels that vary in every channel and never read as 0.
inline uint16_t OpaquePattern(int x, int y)
{
    return static_cast<uint16_t>(0x8000 | ((x * 7 + y * 3) & 0x7FFF) | 1);
}

// Writes chunk files the way older tile set writers did, for the legacy record forms.
class LegacyTileSetWriter
{
public:
    // The 168-byte record of a reference tile, for cutting into older forms.
    static std::vector<uint8_t> referenceRecord(int32_t number, int16_t width, int16_t height)
    {
        km::_TILE tile;
        tile.sType = km::TILE_REFERENCE;
        tile.sWidth = width;
        tile.sHeight = height;
        tile.lNumber = number;
        tile.lMinTileCnt = (width / 32) * (height / 32);
        std::vector<uint8_t> bytes(static_cast<size_t>(km::TileRecordSize(km::TILE_REFERENCE)));
        km::WriteTileRecord(tile, bytes.data());
        return bytes;
    }

    static void putRef(uint8_t* at, int32_t number, int16_t index, bool inUse)
    {
        km::bytes::putI32(at, number);
        km::bytes::putI16(at + 4, index);
        km::bytes::putI16(at + 6, 0);
        km::bytes::putU32(at + 8, inUse ? 0x00C0FFEEu : 0u);
    }

    explicit LegacyTileSetWriter(const std::string& path)
    {
        m_ok = m_file.open(path.c_str(), km::CChunkFile::kCreate) && m_file.addChunk("[TSTiles]");
    }

    // A "[tile]" with the bytes and optional sub-chunks (name, data) in order.
    LegacyTileSetWriter& tile(const std::vector<uint8_t>& record,
                              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& subChunks = {})
    {
        m_ok = m_ok && m_file.addSubChunk("[tile]") && write(record);
        bool first = true;
        for (const auto& [name, data] : subChunks) {
            m_ok = m_ok && (first ? m_file.addSubChunk(name.c_str()) : m_file.addChunk(name.c_str())) &&
                   write(data);
            first = false;
        }
        if (!subChunks.empty())
            m_file.gotoParentChunk();
        m_file.gotoParentChunk();
        return *this;
    }

    // A top-level chunk behind "[TSTiles]".
    LegacyTileSetWriter& top(const char* name, const std::vector<uint8_t>& data)
    {
        for (int level = 0; level < 64 && m_file.gotoParentChunk(); ++level) {
        }
        m_ok = m_ok && m_file.addChunk(name) && write(data);
        return *this;
    }

    LegacyTileSetWriter& sub(const char* name, const std::vector<uint8_t>& data)
    {
        m_ok = m_ok && m_file.addSubChunk(name) && write(data);
        m_file.gotoParentChunk();
        return *this;
    }

    bool close()
    {
        m_file.close();
        return m_ok;
    }

private:
    bool write(const std::vector<uint8_t>& data)
    {
        return data.empty() || m_file.writeChunkData(data.data(), static_cast<int32_t>(data.size()));
    }

    km::CChunkFile m_file;
    bool m_ok = false;
};

} // namespace testsupport
