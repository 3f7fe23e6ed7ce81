// The demo level's layout text and its files, written by the level code's own writers.
#include "tools/DemoLevel.h"

#include "tools/DemoCanvas.h"
#include "tools/DemoGenerators.h"
#include "tools/DemoTileSets.h"
#include "tools/TextFields.h"
#include "kmgen_lib/StrDupMem.h"
#include "map/Level.h"
#include "map/LevelObjects.h"
#include "map/MapLayers.h"
#include "map/TileActionData.h"
#include "platform/FileReplace.h"
#include "units/NameTables.h"

#include <memory>

namespace demo {

namespace {

// Turns the demo level's text layout into the files of a playable level. WriteDemoLevel reads the
// layout and the item text, ItemDbRowNames extracts the rows that placements may refer to,
// ParseLevelLayout checks and applies the layout line by line, and WriteLevelFiles runs only when
// parsing succeeded. Order matters in the text: map comes first, tileset precedes any fill or
// area, and the ground must be painted before something is placed on it. Writing temporarily
// changes the shared tile set names and level hooks, so nothing else may use them meanwhile.
constexpr int32_t kTile = kTerrainTileSide;

const TerrainKind* FindTerrain(const std::string& name)
{
    for (const TerrainKind& kind : TerrainKinds())
        if (name == kind.name)
            return &kind;
    return nullptr;
}

std::string TerrainNames()
{
    std::string names;
    for (const TerrainKind& kind : TerrainKinds())
        names += std::string(names.empty() ? "" : ", ") + kind.name;
    return names;
}

// Maps a tile number back to its terrain; a number that no terrain uses counts as impassable.
bool Passable(int32_t tile)
{
    for (const TerrainKind& kind : TerrainKinds())
        if (kind.tile == tile)
            return kind.passable;
    return false;
}

// The two-letter code a placement gives its object: a building's is its model's variant, which
// its model's nodes are looked up by (the picture among them).
const char* PlacementCode(int16_t row)
{
    const char* name = km::ObjectTypeNames().getName(row);
    // The code is the text from the variant's seventh character on, so a variant must be longer
    // than six characters. Types without a building model, or without a name, fall through to the
    // default.
    for (const BuildingModel& model : BuildingModels())
        if (name && std::string(name) == model.typeName)
            return model.variant + 6;
    return "UN";
}

} // namespace

std::map<int32_t, std::string> ItemDbRowNames(const std::string& itemDbText)
{
    std::map<int32_t, std::string> rows;
    // The callback accepts every line, so lines of other kinds or with a bad number are skipped,
    // not reported. A line "row;12;Tank" yields rows[12] = "Tank", and a repeated number keeps the
    // last name.
    ForEachFieldLine(itemDbText, "", nullptr, [&](const std::vector<std::string>& f, int) -> std::string {
        int64_t n = 0;
        if (f.size() == 3 && f[0] == "row" && ParseInteger(f[1], 0, 32766, n))
            rows[static_cast<int32_t>(n)] = f[2];
        return {};
    });
    return rows;
}

bool ParseLevelLayout(const std::string& text, const std::string& label, const std::map<int32_t, std::string>& rows,
                      LevelLayout* layout, std::string* error)
{
    // Everything is collected in a local layout and moved out at the end, so the caller's layout
    // stays untouched when a line is refused. In the callback an empty string accepts the line and
    // any other text is the error.
    LevelLayout out;
    const bool parsed = ForEachFieldLine(text, label, error, [&](const std::vector<std::string>& f, int) -> std::string {
        int64_t v[4] = {};
        if (f[0] == "map") {
            // Width doubles as the "map seen" flag, which works because an accepted width is at
            // least 512.
            if (out.width > 0)
                return "'map' given twice";
            if (f.size() != 3 || !ParseInteger(f[1], 512, 8192, v[0]) || !ParseInteger(f[2], 512, 8192, v[1]) ||
                v[0] % kTile || v[1] % kTile)
                return "expected map;<width>;<height> in pixels, multiples of 64 from 512 to 8192";
            out.width = static_cast<int32_t>(v[0]);
            out.height = static_cast<int32_t>(v[1]);
            // Tile 0 means "not painted yet"; the placement check below relies on it.
            out.tiles.assign(static_cast<size_t>(out.tilesX() * out.tilesY()), 0);
            return {};
        }
        if (out.width == 0)
            return "the layout must begin with map;<width>;<height>";
        if (f[0] == "tileset") {
            if (!out.tileSet.empty())
                return "'tileset' given twice";
            if (f.size() != 2 || f[1].empty())
                return "expected tileset;<name>";
            if (f[1] != kTerrainTileSet)
                return "the terrain tile set is '" + std::string(kTerrainTileSet) + "', not '" + f[1] + "'";
            out.tileSet = f[1];
        } else if (f[0] == "fill" || f[0] == "area") {
            const bool fill = f[0] == "fill";
            if (out.tileSet.empty())
                return "'" + f[0] + "' before tileset;<name>";
            if (f.size() != (fill ? 2u : 6u))
                return fill ? "expected fill;<terrain>" : "expected area;<terrain>;<x1>;<y1>;<x2>;<y2>";
            const TerrainKind* kind = FindTerrain(f[1]);
            if (!kind)
                return "no terrain '" + f[1] + "' (" + TerrainNames() + ")";
            // A fill uses this whole-map box as it stands, while an area overwrites it with its
            // four fields; even positions are x, odd ones y.
            int64_t box[4] = {0, 0, out.tilesX() - 1, out.tilesY() - 1};
            for (int i = 0; !fill && i < 4; ++i)
                if (!ParseInteger(f[2 + static_cast<size_t>(i)], 0, (i % 2 ? out.tilesY() : out.tilesX()) - 1,
                                  box[i]))
                    return "the area's tile '" + f[2 + static_cast<size_t>(i)] + "' lies outside the map's " +
                           std::to_string(out.tilesX()) + " x " + std::to_string(out.tilesY()) + " tiles";
            // Both corners are inclusive, so equal corners are valid: area;<terrain>;3;3;3;3
            // paints exactly one tile.
            if (box[2] < box[0] || box[3] < box[1])
                return "the area's second corner lies above or left of its first";
            // Later lines overwrite earlier ones, so a general fill belongs before the areas that
            // refine it.
            for (int64_t y = box[1]; y <= box[3]; ++y)
                for (int64_t x = box[0]; x <= box[2]; ++x)
                    out.tiles[static_cast<size_t>(y * out.tilesX() + x)] = kind->tile;
        } else if (f[0] == "place") {
            if (f.size() != 5 && f.size() != 6)
                return "expected place;<party>;<type>;<x>;<y>[;<name>]";
            if (!ParseInteger(f[1], 0, 8, v[0]))
                return "the party '" + f[1] + "' is not 0 to 8";
            const int32_t row = km::ObjectTypeNames().getValue(f[2].c_str(), true);
            if (row < 0)
                return "'" + f[2] + "' is no object type name";
            // A known type name is not enough: its row must also occur in the item data base text.
            if (!rows.count(row))
                return "the type '" + f[2] + "' names row " + std::to_string(row) +
                       ", which the item data base does not have";
            // Placements are given in pixels, unlike areas, which count tiles.
            if (!ParseInteger(f[3], 0, out.width - 1, v[1]) || !ParseInteger(f[4], 0, out.height - 1, v[2]))
                return "the placement " + f[3] + ", " + f[4] + " lies outside the map of " + std::to_string(out.width) +
                       " x " + std::to_string(out.height) + " pixels";
            // Integer division finds the tile under the point. On a map 1024 pixels wide, 16 tiles
            // to a row, the point 200, 130 is column 3, row 2, hence index 2 * 16 + 3 = 35. Only
            // the lines above have been applied at this moment.
            const int32_t tile = out.tiles[static_cast<size_t>(v[2] / kTile * out.tilesX() + v[1] / kTile)];
            if (tile == 0)
                return "the placement " + f[3] + ", " + f[4] + " lies on a tile no fill or area covers";
            if (!Passable(tile))
                return "the placement " + f[3] + ", " + f[4] + " lies on impassable terrain";
            // Checked before adding, so the count never exceeds the records that WriteLevelFiles
            // fills by index.
            if (out.placements.size() >= static_cast<size_t>(km::kMaxOpsRecords))
                return "more than " + std::to_string(km::kMaxOpsRecords) + " placements";
            // The narrowing casts lose nothing: the party is at most 8 and coordinates stay below
            // 8192.
            out.placements.push_back({static_cast<int16_t>(v[0]), static_cast<int16_t>(row), static_cast<int16_t>(v[1]),
                                      static_cast<int16_t>(v[2]), f.size() == 6 ? f[5] : std::string()});
        } else {
            return "expected map, tileset, fill, area or place, found '" + f[0] + "'";
        }
        return {};
    });
    if (!parsed)
        return false;
    // Catches what no single line can show: an empty text, or one that ends before naming its tile
    // set.
    if (out.width == 0 || out.tileSet.empty()) {
        if (error)
            *error = label + ": the layout needs map;<width>;<height> and tileset;<name>";
        return false;
    }
    *layout = std::move(out);
    return true;
}

// Writes the level in three steps, all from the same path without an extension, and stops at the
// first failure; files from earlier steps are then left in place. The error pointer must not be
// null, since the failure branches write through it.
bool WriteLevelFiles(const LevelLayout& layout, const std::string& levelPath, std::string* error)
{
    if (!MakeParentFolders(levelPath, error))
        return false;
    km::CMapLayers map;
    map.width = layout.width;
    map.height = layout.height;
    // One name for the one tile set passed below; it points into the layout, which outlives the
    // call.
    const char* names[] = {layout.tileSet.c_str()};
    if (!km::WriteLevelData(1, map, levelPath.c_str(), names)) {
        *error = "cannot write '" + levelPath + ".lvd'";
        return false;
    }

    // One action on slot 0 places every tile; the writer keeps actions of slots in use only.
    km::CTileActionData actions;
    km::TileAction begin;
    begin.sType = km::TILEACTION_BEGIN;
    begin.lValue = 1;
    begin.sX = 0;
    actions.actions.push_back(begin);
    for (int32_t y = 0; y < layout.tilesY(); ++y)
        for (int32_t x = 0; x < layout.tilesX(); ++x) {
            km::TileAction place;
            place.sType = km::TILEACTION_PLACE;
            place.lValue = layout.tiles[static_cast<size_t>(y * layout.tilesX() + x)];
            // Converts a tile column to pixels and then to units of kMinTileSize. Multiplying
            // first keeps the integer division from dropping part of the position.
            place.sX = static_cast<int16_t>(x * kTile / km::kMinTileSize);
            place.sY = static_cast<int16_t>(y * kTile / km::kMinTileSize);
            actions.actions.push_back(place);
        }
    // The action writer takes no tile set name, so the layout's name is put into shared slot 0 for
    // the call. It is restored before the result is tested, so a failed write does not leave it
    // changed.
    const std::string slotName = km::gTileSetNames[0];
    km::gTileSetNames[0] = layout.tileSet;
    const bool actionsWritten = actions.writeFile(levelPath.c_str());
    km::gTileSetNames[0] = slotName;
    if (!actionsWritten) {
        *error = "cannot write '" + levelPath + ".act'";
        return false;
    }

    // The placements with their opsids from 1, stored with the program's type names.
    auto table = std::make_unique<km::OpsTable>();
    table->sCount = static_cast<int16_t>(layout.placements.size());
    for (size_t i = 0; i < layout.placements.size(); ++i) {
        const LevelPlacement& p = layout.placements[i];
        km::_OPSRECORD& r = table->records[i];
        r.sGroup = p.row;
        r.sParty = p.party;
        r.sX = p.x;
        r.sY = p.y;
        // Follows the order of the place lines, so inserting a line in the layout renumbers all
        // later objects.
        r.sOpsId = static_cast<int16_t>(i + 1);
        r.ulFlags = km::OPSF_CREATE;
        const char* code = PlacementCode(p.row);
        r.typeArea[0] = code[0];
        r.typeArea[1] = code[1];
        if (!p.name.empty())
            r.pName = km::StrDupMem(p.name.c_str());
    }
    km::LevelHooks& hooks = km::GetLevelHooks();
    // A full copy of the hooks, put back right after the write so that success and failure both
    // leave the shared hooks as they were.
    const km::LevelHooks previous = hooks;
    hooks.typeCount = [] { return km::ObjectTypeRowCount(); };
    hooks.typeName = [](int16_t row) { return km::ObjectTypeNames().getName(row); };
    // This writer reports success as 0. The table is cleared before the result is examined, so
    // both outcomes pass through the clean-up.
    const bool objectsWritten = km::WriteLevelObjects(levelPath.c_str(), table.get(), 0) == 0;
    hooks = previous;
    km::ClearLevelObjects(table.get());
    if (!objectsWritten) {
        *error = "cannot write '" + levelPath + ".OBD'";
        return false;
    }
    return true;
}

bool WriteDemoLevel(const std::string& demoDir, std::string* error)
{
    // Both inputs come from the source folder, not from the demo folder, so this generator does
    // not need another one to have run first.
    const std::string layoutPath = DemoSourceFolder() + "/levelsrc/demo.txt";
    const std::string itemsPath = DemoSourceFolder() + "/items/tkdb.txt";
    std::string layoutText, itemsText;
    if (!platform::ReadWholeFile(layoutPath, layoutText)) {
        *error = "cannot read '" + layoutPath + "'";
        return false;
    }
    if (!platform::ReadWholeFile(itemsPath, itemsText)) {
        *error = "cannot read '" + itemsPath + "'";
        return false;
    }
    LevelLayout layout;
    return ParseLevelLayout(layoutText, layoutPath, ItemDbRowNames(itemsText), &layout, error) &&
           WriteLevelFiles(layout, demoDir + "/Levels/demo", error);
}

} // namespace demo
