// A whole installation folder made in code: level ini files, ".lvd", ".act", ".OBD", tile sets with
// groups (the three building sets among them) and the item data base, all through the project's
// own writers; older and damaged shape forms come from a small writer on CChunkFile.
#pragma once
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/StrDupMem.h"
#include "kmgen_lib/itemDbWriter.h"
#include "map/3DShapeGrid.h"
#include "map/Level.h"
#include "map/LevelObjects.h"
#include "map/MapLayers.h"
#include "gfx/NamedRef.h"
#include "map/TileActionData.h"
#include "platform/FileSystem.h"
#include "platform/ProfileFile.h"
#include "support/TileSetFixture.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The working folder for the lifetime of the object (the level code resolves "Levels\\..." and
// "GFX\\..." from it).
class CurrentFolderScope
{
public:
    explicit CurrentFolderScope(const std::string& folder) : m_previous(platform::GetCurrentFolder())
    {
        platform::SetCurrentFolder(folder);
    }
    ~CurrentFolderScope() { platform::SetCurrentFolder(m_previous); }
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

private:
    std::string m_previous;
};

// One placement of a fixture level.
struct FixturePlacement
{
    FixturePlacement(int16_t group, int16_t party, int16_t x, int16_t y, int16_t opsid,
                     uint32_t flags = km::OPSF_CREATE, std::string name = {}, std::string param1 = {})
        : group(group), party(party), x(x), y(y), opsid(opsid), flags(flags), name(std::move(name)),
          param1(std::move(param1))
    {
    }
    int16_t group = 0;
    int16_t party = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t opsid = 0;
    uint32_t flags = km::OPSF_CREATE;
    std::string name;   // empty: none
    std::string param1; // empty: none
    int16_t parent = 0; // opsid of the parent placement, 0: none
    int16_t value = 0;  // the designer's number
    uint16_t direction = 0; // bit 15: a direction (or a navigation point's angle) is given
    char code[2] = {'U', 'N'}; // the object's two-letter code: a building's is its model's variant
    uint8_t area[6] = {};      // the rest of the type area (a background object's values 1 to 3)
};

// A control vertex in the stored field order.
inline km::C3DShapeCV FixtureCV(float u, float v, uint32_t colour, float x, float y)
{
    km::C3DShapeCV cv;
    cv.u = u;
    cv.v = v;
    cv.ulColor = colour;
    cv.x = x;
    cv.y = y;
    return cv;
}

// One stored shape: its record fields come from the shape, written in the given version.
struct FixtureShape
{
    int16_t x = 0;
    int16_t y = 0;
    int16_t order = 2048;
    std::vector<km::C3DShapeCV> cvs;
    bool withCVs = true;
};

struct FixtureLevel
{
    std::string id = "mission1";
    std::string displayName = "First Mission";
    int32_t width = 1024; // pixels
    int32_t height = 768;
    std::vector<std::string> tileSets;           // names as the ".lvd" lists them
    std::vector<km::TileAction> actions;         // the ".act"
    std::vector<FixturePlacement> placements;    // the ".OBD"
    std::vector<FixtureShape> shapes;
    int16_t shapeVersion = 2;
    std::map<std::string, std::string> iniKeys; // more keys of section "General"
};

class LevelFixture
{
public:
    explicit LevelFixture(std::string root) : m_root(std::move(root))
    {
        platform::MakeFolder(m_root);
        platform::MakeFolder(m_root + "/Levels");
        platform::MakeFolder(m_root + "/GFX");
    }

    const std::string& root() const { return m_root; }
    std::string levelFile(const std::string& id, const char* extension) const
    {
        std::string rel = id;
        for (char& c : rel)
            if (c == '\\')
                c = '/';
        return m_root + "/Levels/" + rel + extension;
    }

    // A tile set of `tiles` opaque image tiles of 64 x 64 pixels; with a group name, one group of
    // all its tiles. Written as "GFX/<name>".
    // cellFlags(tile, cellX, cellY) gives the tiles' cell flags (walls: the impassable bit).
    bool addTileSet(const std::string& name, int tiles = 2, const std::string& group = "",
                    const std::function<uint32_t(int, int, int)>& cellFlags = nullptr)
    {
        TileSetFixture set;
        for (int i = 0; i < tiles; ++i)
            set.addImageTile(static_cast<int16_t>(i * 64), 0, 64, 64, TileSetFixture::k0555, OpaquePattern, 0,
                             cellFlags ? std::function<uint32_t(int, int)>([&cellFlags, i](int x, int y) {
                                 return cellFlags(i, x, y);
                             })
                                       : nullptr);
        if (!group.empty()) {
            auto g = std::make_unique<km::CTileGroup>();
            g->name = group;
            for (auto& tile : set.tiles.tiles)
                if (tile)
                    g->members.push_back(tile.get());
            set.groups.add(std::move(g), true);
        }
        return set.save(m_root + "/GFX/" + name);
    }

    bool addBuildingTileSets(int tiles = 1)
    {
        bool ok = true;
        for (const char* name : km::kBuildingTileSets)
            ok = addTileSet(name, tiles, std::string("grp_") + name) && ok;
        return ok;
    }

    // The type-name table the ".OBD" writer stores; typeNames[i] names row i ("" = none).
    std::vector<std::string> typeNames;

    // More cells of rows by row number, written by writeItemDb.
    std::map<size_t, std::map<int, km::ItemDbValue>> extraCells;

    // Rows by name with their class (column 98) and the type-name table to match; the extra cells
    // may be any values (lists too) in columns 0 to 599.
    bool writeItemDb(const std::vector<std::pair<std::string, int32_t>>& rows)
    {
        std::vector<std::string> columns(600);
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i] = "c" + std::to_string(i);
        km::CItemDbWriter w(columns);
        typeNames.clear();
        for (const auto& [name, cls] : rows) {
            std::map<int, km::ItemDbValue> cells;
            if (cls != 0)
                cells[98] = km::ItemDbValue::Int(cls);
            const auto extra = extraCells.find(typeNames.size());
            if (extra != extraCells.end())
                cells.insert(extra->second.begin(), extra->second.end());
            w.addRow(name, cells);
            typeNames.push_back(name);
        }
        return w.write((m_root + "/tkdb.idb").c_str());
    }

    bool writeLevel(const FixtureLevel& level)
    {
        const size_t cut = level.id.find_last_of('\\');
        if (cut != std::string::npos)
            platform::MakeFolder(m_root + "/Levels/" + level.id.substr(0, cut));
        const std::string ini = levelFile(level.id, ".ini");
        bool ok = platform::ProfileWriteString(ini, "General", "Name", level.displayName.c_str());
        for (const auto& [key, value] : level.iniKeys)
            ok = ok && platform::ProfileWriteString(ini, "General", key.c_str(), value.c_str());
        const std::string base = levelFile(level.id, "");
        return ok && writeLevelData(level, base) && writeActions(level, base) && writeObjects(level, base);
    }

    // The ".OBD"'s "[Shapes]" replaced by one of the given version (any number, stored as is),
    // the shape records cut to recordBytes when that is not negative.
    static bool WriteShapes(const std::string& obd, int16_t version, const std::vector<FixtureShape>& shapes,
                            int32_t recordBytes = -1, bool withVersion = true)
    {
        km::CChunkFile file;
        if (!file.open(obd.c_str(), km::CChunkFile::kUpdate))
            return false;
        if (file.findChunk("[Shapes]") && !file.deleteChunk())
            return false;
        bool ok = file.gotoFirstChunk() && file.addChunk("[Shapes]");
        bool first = true;
        auto open = [&](const char* name) {
            const bool done = first ? file.addSubChunk(name) : file.addChunk(name);
            first = false;
            return done;
        };
        if (withVersion)
            ok = ok && open("[version]") && file.writeInt16(version);
        for (const FixtureShape& s : shapes) {
            km::C3DShapeGrid grid;
            grid.sX = s.x;
            grid.sY = s.y;
            grid.sOrder = s.order;
            uint8_t bytes[82] = {};
            const int32_t stored = version >= 0 && version <= 2 ? km::kShapeRecordSize[version] : 82;
            if (version >= 0 && version <= 2)
                km::EncodeShapeRecord(grid, version, bytes);
            const int32_t n = recordBytes >= 0 ? std::min(recordBytes, stored) : stored;
            ok = ok && open("[Shape]") && file.writeChunkData(bytes, n);
            if (ok && s.withCVs) {
                ok = file.addSubChunk("[CVs]") && file.writeInt32(static_cast<int32_t>(s.cvs.size()));
                for (const km::C3DShapeCV& cv : s.cvs)
                    ok = ok && file.writeFloat(cv.u) && file.writeFloat(cv.v) && file.writeUInt32(cv.ulColor) &&
                         file.writeFloat(cv.x) && file.writeFloat(cv.y);
                ok = ok && file.gotoParentChunk();
            }
        }
        file.close();
        return ok;
    }

private:
    bool writeLevelData(const FixtureLevel& level, const std::string& base)
    {
        km::CMapLayers map;
        map.width = level.width;
        map.height = level.height;
        std::vector<const char*> names;
        for (const std::string& n : level.tileSets)
            names.push_back(n.c_str());
        return km::WriteLevelData(static_cast<int32_t>(names.size()), map, base.c_str(), names.data());
    }

    bool writeActions(const FixtureLevel& level, const std::string& base)
    {
        // The writer keeps only actions of slots in use: mark the slots the actions name.
        std::vector<std::pair<int32_t, std::string>> saved;
        for (const km::TileAction& a : level.actions)
            if (a.sType == km::TILEACTION_BEGIN && a.sX >= 0 && a.sX < km::kTileSetSlots &&
                km::gTileSetNames[a.sX].empty()) {
                saved.emplace_back(a.sX, km::gTileSetNames[a.sX]);
                km::gTileSetNames[a.sX] = "fixture";
            }
        km::CTileActionData data;
        data.actions.assign(level.actions.begin(), level.actions.end());
        const bool ok = data.writeFile(base.c_str());
        for (const auto& [slot, name] : saved)
            km::gTileSetNames[slot] = name;
        return ok;
    }

    bool writeObjects(const FixtureLevel& level, const std::string& base)
    {
        auto table = std::make_unique<km::OpsTable>();
        table->sCount = static_cast<int16_t>(level.placements.size());
        for (size_t i = 0; i < level.placements.size() && i < km::kMaxOpsRecords; ++i) {
            const FixturePlacement& p = level.placements[i];
            km::_OPSRECORD& r = table->records[i];
            r.sGroup = p.group;
            r.sParty = p.party;
            r.sX = p.x;
            r.sY = p.y;
            r.sOpsId = p.opsid;
            r.sParent = p.parent;
            r.sValue = p.value;
            r.usDirection = p.direction;
            r.ulFlags = p.flags;
            r.typeArea[0] = p.code[0];
            r.typeArea[1] = p.code[1];
            for (size_t k = 0; k < std::size(p.area); ++k)
                r.typeArea[2 + k] = p.area[k];
            if (!p.name.empty())
                r.pName = km::StrDupMem(p.name.c_str());
            if (!p.param1.empty())
                r.pParam1 = new km::CNamedRef(p.param1.c_str());
        }
        km::LevelHooks& hooks = km::GetLevelHooks();
        const km::LevelHooks previous = hooks;
        hooks.typeCount = [this] { return static_cast<int32_t>(typeNames.size()); };
        hooks.typeName = [this](int16_t row) {
            return row >= 0 && static_cast<size_t>(row) < typeNames.size() ? typeNames[static_cast<size_t>(row)].c_str()
                                                                           : nullptr;
        };
        bool ok = km::WriteLevelObjects(base.c_str(), table.get(), 0) == 0;
        hooks = previous;
        km::ClearLevelObjects(table.get());
        if (ok && !level.shapes.empty())
            ok = WriteShapes(base + ".OBD", level.shapeVersion, level.shapes);
        return ok;
    }

    std::string m_root;
};

// A begin action for a slot followed by placements of tile numbers at tile cells.
inline void AddTileActions(std::vector<km::TileAction>& actions, int32_t actionId, int16_t slot,
                           const std::vector<std::array<int32_t, 3>>& tiles)
{
    km::TileAction begin;
    begin.sType = km::TILEACTION_BEGIN;
    begin.lValue = actionId;
    begin.sX = slot;
    actions.push_back(begin);
    for (const auto& t : tiles) {
        km::TileAction place;
        place.sType = km::TILEACTION_PLACE;
        place.lValue = t[0];
        place.sX = static_cast<int16_t>(t[1]);
        place.sY = static_cast<int16_t>(t[2]);
        actions.push_back(place);
    }
}

} // namespace testsupport
