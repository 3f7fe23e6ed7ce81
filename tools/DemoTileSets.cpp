// Drawing the demo tile sets and writing them with SaveTileSet: terrain tiles with their heights
// and passability, and per race the building models the level start and the building code read.
#include "tools/DemoTileSets.h"

#include "tools/DemoCanvas.h"
#include "gfx/GfxUtility.h"
#include "map/MinTiles.h"
#include "map/TileBones.h"
#include "map/TileGroups.h"
#include "map/Tiles.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

namespace demo {

const std::vector<TerrainKind>& TerrainKinds()
{
    static const std::vector<TerrainKind> kinds = {
        {"ground", TERRAIN_GROUND, true}, {"rock", TERRAIN_ROCK, true},   {"cliff", TERRAIN_CLIFF, false},
        {"water", TERRAIN_WATER, false},  {"shore", TERRAIN_SHORE, true}, {"boulder", TERRAIN_BOULDER, true},
    };
    return kinds;
}

const std::vector<BuildingModel>& BuildingModels()
{
    // Ordered buildings use the variant "01" of their model.
    static const std::vector<BuildingModel> models = {
        {"HumanBuildings.tsn", "GROUP_HU_EXTRACTORSTATION", "CTYPE_01"},
        {"HumanBuildings.tsn", "GROUP_HU_BARRACK", "CTYPE_01"},
        {"AIBuildings.tsn", "GROUP_AI_STATION", "CTYPE_01"},
        {"CultBuildings.tsn", "GROUP_CU_HUB", "CTYPE_01"},
        {"CultBuildings.tsn", "GROUP_CU_FORGE", "CTYPE_01"},
        {"AIBuildings.tsn", "GROUP_AI_PLATE", "CTYPE_01"},
        {"HumanBuildings.tsn", "GROUP_HU_SILO", "CTYPE_01"},
        {"HumanBuildings.tsn", "GROUP_HU_SUPPLY", "CTYPE_01"},
        {"HumanBuildings.tsn", "GROUP_HU_WALL", "CTYPE_01"},
    };
    return models;
}

namespace {

// The model's commands that put its picture into the map and take it out.
constexpr const char* kPlacePicture = "INSERTGROUP CTYPE_*/c_default";
// Each model's part of the sheet is this wide; its picture lies this far right of its markers.
constexpr int16_t kModelColumn = 256;
constexpr int16_t kFootprintShift = 64;

constexpr const char* kRemovePicture = "REMOVEGROUP CTYPE_*/c_default";
// The commands that file the building in the building grid and take it out again.
constexpr const char* kFileInGrid = "INSERTINTOBUILDGRID CTYPE_*/c_buildgrid";
constexpr const char* kTakeFromGrid = "DELETEFROMBUILDGRID CTYPE_*/c_buildgrid";

// One tile set with its own tables, linked the way a slot links them.
class TileSetBuilder
{
public:
    TileSetBuilder()
    {
        tiles.minTiles = &table;
        bones.tiles = &tiles;
        bones.references = &references;
        references.tiles = &tiles;
    }

    // An image tile at the sheet position showing the canvas: every min-tile gets the height,
    // every 16-pixel cell the attribute; pixels below half alpha stay transparent (1555 then).
    km::_TILE* image(int16_t x, int16_t y, const Canvas& canvas, int8_t height, uint32_t cellAttrib,
                     bool transparent, const char* text)
    {
        const auto w = static_cast<int16_t>(canvas.width()), h = static_cast<int16_t>(canvas.height());
        km::_TILE* tile = tiles.createTile(km::TILE_IMAGE, w, h, true);
        tile->sX = x;
        tile->sY = y;
        ImagePtr picture = ToPureGfx(canvas, 0, 0, true);
        const uint16_t kind = transparent ? km::MTF_1555 : 0;
        // Drawn pixels keep the alpha bit; without it the map draws them as a shadow.
        if (transparent)
            pureGfx_convert555to1555(picture.get());
        tile->image.reset(picture.release());
        for (uint16_t& word : tile->minTileAttribs)
            word = static_cast<uint16_t>(kind | static_cast<uint8_t>(height));
        for (uint32_t& cell : tile->cellAttribs)
            cell = cellAttrib;
        std::snprintf(tile->szText1, sizeof tile->szText1, "%s", text);
        table.buildTileMinTiles(tile, false, false);
        return tile;
    }

    km::CTileGroup* group(const std::string& name, km::CTileGroup* parent, const std::vector<km::_TILE*>& members)
    {
        auto made = std::make_unique<km::CTileGroup>();
        made->name = name;
        made->members = members;
        km::CTileGroup* g = groups.add(std::move(made), true);
        if (parent)
            groups.reparent(g, parent);
        return g;
    }

    // The set replaces an earlier one without leaving the writer's backup beside it.
    bool save(const std::string& path, std::string* error) const
    {
        if (!MakeParentFolders(path, error))
            return false;
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (km::SaveTileSet(path.c_str(), &tiles, &bones, &references, &groups))
            return true;
        if (error)
            *error = "cannot write the tile set '" + path + "'";
        return false;
    }

    km::CTiles tiles;
    km::CMinTiles table;
    km::CTileBones bones;
    km::CTileBoneVertexReferences references;
    km::CTileGroupList groups;
};

// A square of ground texture: a base colour varied by a fixed noise.
Canvas Textured(uint32_t base, uint32_t seed, float variation)
{
    Canvas c(kTerrainTileSide, kTerrainTileSide, base);
    Noise noise(seed);
    for (int y = 0; y < kTerrainTileSide; ++y)
        for (int x = 0; x < kTerrainTileSide; ++x)
            c.set(x, y, Mix(base, noise.signedUnit() < 0 ? Rgb(0, 0, 0) : Rgb(255, 255, 255),
                            variation * std::fabs(noise.signedUnit())));
    return c;
}

Canvas GroundTile()
{
    Canvas c = Textured(Rgb(104, 96, 60), 11, 0.12f);
    // A few tufts of grass.
    for (const auto& [x, y] : {std::pair{12, 18}, {44, 9}, {30, 40}, {54, 50}, {8, 56}})
        c.disc(static_cast<float>(x), static_cast<float>(y), 2.5f, Rgb(78, 104, 50));
    return c;
}

Canvas RockTile()
{
    Canvas c = Textured(Rgb(118, 114, 108), 23, 0.16f);
    c.line(6, 20, 30, 28, 1.2f, Rgb(70, 68, 66));
    c.line(30, 28, 40, 52, 1.2f, Rgb(70, 68, 66));
    c.line(44, 8, 58, 22, 1.0f, Rgb(150, 146, 140));
    return c;
}

Canvas CliffTile()
{
    Canvas c = Textured(Rgb(72, 54, 40), 37, 0.10f);
    // Ledges: light tops, dark faces.
    for (int band = 0; band < 4; ++band) {
        const float y = 6.0f + band * 16.0f;
        c.fillRect(0, static_cast<int>(y), kTerrainTileSide, 3, Rgb(132, 108, 84));
        c.gradientRect(0, static_cast<int>(y) + 3, kTerrainTileSide, 9, Rgb(60, 44, 32), Rgb(36, 26, 20));
    }
    return c;
}

Canvas WaterTile()
{
    Canvas c(kTerrainTileSide, kTerrainTileSide, Rgb(30, 70, 130));
    c.gradientRect(0, 0, kTerrainTileSide, kTerrainTileSide, Rgb(34, 80, 140), Rgb(24, 60, 116));
    for (int i = 0; i < 4; ++i) {
        const float y = 10.0f + i * 15.0f, x = (i % 2) * 20.0f + 6.0f;
        c.line(x, y, x + 16, y - 2, 1.5f, Rgb(110, 160, 210));
    }
    return c;
}

Canvas ShoreTile()
{
    Canvas c = GroundTile();
    c.gradientRect(0, 0, kTerrainTileSide, 14, Rgb(40, 86, 140), Rgb(150, 140, 96));
    return c;
}

// A building seen from above: a footprint diamond, walls in the race's colours, a roof mark.
Canvas BuildingPicture(uint32_t wall, uint32_t roof, int shape)
{
    Canvas c(128, 128, 0);
    c.polygon({{64, 40}, {124, 70}, {64, 100}, {4, 70}}, Argb(255, 40, 40, 36));
    if (shape == 0) { // a block with a chimney
        c.roundRect(28, 30, 72, 56, 6, wall);
        c.roundRect(36, 22, 56, 24, 4, roof);
        c.disc(86, 24, 7, Rgb(60, 60, 60));
    } else if (shape == 1) { // a long hall
        c.roundRect(16, 40, 96, 40, 8, wall);
        c.fillRect(24, 48, 80, 8, roof);
        c.fillRect(24, 64, 80, 8, roof);
    } else if (shape == 2) { // a dome
        c.disc(64, 60, 34, wall);
        c.disc(64, 56, 20, roof);
        c.ring(64, 60, 30, 34, Rgb(20, 30, 40));
    } else { // a spire over a ring
        c.ring(64, 66, 24, 36, wall);
        c.polygon({{64, 8}, {80, 66}, {48, 66}}, roof);
    }
    return c;
}

Canvas Marker(uint32_t color)
{
    Canvas c(32, 32, 0);
    c.polygon({{16, 4}, {28, 16}, {16, 28}, {4, 16}}, color);
    return c;
}

bool WriteTerrainSet(const std::string& demoDir, std::string* error)
{
    TileSetBuilder set;
    const uint32_t blocked = kImpassableCell;
    set.image(0, 0, GroundTile(), 0, 0, false, "ground");
    km::_TILE* rock = set.image(64, 0, RockTile(), 12, 0, false, "rock");
    set.image(128, 0, CliffTile(), 40, blocked, false, "cliff");
    set.image(192, 0, WaterTile(), 0, blocked, false, "water");
    set.image(256, 0, ShoreTile(), 0, 0, false, "shore");
    // The boulder shows the rock and pushes units away from its upper left min-tile.
    km::_TILE* boulder = set.tiles.makeReferenceTile(rock);
    if (!boulder || boulder->lNumber != TERRAIN_BOULDER) {
        *error = "the boulder tile did not become tile " + std::to_string(TERRAIN_BOULDER);
        return false;
    }
    boulder->setCircleAt(0, 1);
    std::vector<km::_TILE*> all;
    for (const auto& tile : set.tiles.tiles)
        if (tile)
            all.push_back(tile.get());
    set.group("grp_terrain", nullptr, all);
    return set.save(demoDir + "/GFX/" + kTerrainTileSet, error);
}

struct RaceLook
{
    const char* tileSet;
    uint32_t wall;
    uint32_t roof;
};

bool WriteBuildingSet(const std::string& demoDir, const RaceLook& look, std::string* error)
{
    TileSetBuilder set;
    int16_t column = 0;
    for (size_t i = 0; i < BuildingModels().size(); ++i) {
        const BuildingModel& model = BuildingModels()[i];
        if (std::string(model.tileSet) != look.tileSet)
            continue;
        const int shape = static_cast<int>(i % 4);
        // Each model has its own part of the sheet: the picture and four footprint markers (a
        // diamond of size 2). The placement puts the middle of the member's picture 64 right of the
        // markers' middle at the middle of the footprint, so the picture lies 64 right of them.
        // What a planned building shows (the site under the pointer, a script's ghost) is the
        // picture too.
        const auto x = static_cast<int16_t>(column * kModelColumn);
        km::_TILE* picture = set.image(static_cast<int16_t>(x + kFootprintShift), 0,
                                       BuildingPicture(look.wall, look.roof, shape), 0, 0, true, model.typeName);
        std::vector<km::_TILE*> snap;
        for (const auto& [mx, my] : {std::pair{0, 48}, {96, 48}, {48, 16}, {48, 80}})
            snap.push_back(set.image(static_cast<int16_t>(x + mx), static_cast<int16_t>(my), Marker(Rgb(255, 230, 0)),
                                     0, 0, true, "snap"));
        km::CTileGroup* complex = set.group(std::string("Complex_") + model.typeName, nullptr, {});
        km::CTileGroup* variant = set.group(model.variant, complex, {});
        set.group("c_snap", variant, snap);
        km::CTileGroup* objects = set.group("c_objects", variant, {});
        set.group(model.typeName, objects, {picture});
        set.group("c_default", variant, {picture});
        set.group("c_display", variant, {picture});
        // A building is drawn through its tiles in the map. The build commands make the
        // complex's member objects; an ordered building's row then shows its site through tile
        // layer 0, whose one frame is the picture: the layer starts with the construction and
        // starts again at each stage in that stage's shade, and once more plainly when the
        // building stands. A building placed finished (a level's) puts the picture in with its
        // insert node; its death and its removal take the picture out.
        set.group("c_layer0", complex, {picture});
        km::CTileGroup* initBuild = set.group("c_initbuild", variant, {});
        set.group("ADDOBJECTS CTYPE_*/c_objects", initBuild, {});
        // The building grid's cells it stands on: the two 64 x 32 cells left and right of its
        // middle, the middle row of its diamond. Buildings whose cells lie side by side (128 apart
        // in a row, or 64 and 32 apart along a diamond edge) touch, and a building that does not
        // link over the network's distance joins the network of those it touches.
        std::vector<km::_TILE*> cells;
        for (const int16_t cx : {64, 128})
            cells.push_back(set.image(static_cast<int16_t>(x + cx), 32, Canvas(64, 64, 0), 0, 0, true, "grid"));
        set.group("c_buildgrid", variant, cells);
        km::CTileGroup* controls = set.group("c_controls", variant, {});
        set.group(kPlacePicture, set.group("c_insert", controls, {}), {});
        for (const char* node : {"c_killbaseground", "c_delete"}) {
            km::CTileGroup* commands = set.group(node, controls, {});
            set.group(kRemovePicture, commands, {});
            set.group(kTakeFromGrid, commands, {});
        }
        set.group(kFileInGrid, set.group("c_buildgrid_insert", controls, {}), {});
        // The member's control point at the middle of its picture: a build order lays the model
        // so that this point, and so the member, stands where the order's snapped point is.
        // Boxes start at the 32-pixel grid, so the point's tile reaches as far past the middle as
        // its grid corner lies before it.
        km::TileGroupBox box;
        objects->getBoundingBox(box, true, true);
        const int32_t mx = box.x1 + (box.x2 - box.x1 + 1) / 2, my = box.y1 + (box.y2 - box.y1 + 1) / 2;
        const int32_t px = (mx - 1) & ~31, py = (my - 1) & ~31;
        Canvas point(2 * (mx - px), 2 * (my - py), 0);
        point.disc(static_cast<float>(mx - px), static_cast<float>(my - py), 3, Rgb(255, 0, 255));
        set.group(model.typeName, set.group("c_objects", controls, {}),
                  {set.image(static_cast<int16_t>(px), static_cast<int16_t>(py), point, 0, 0, true, "control")});
        ++column;
    }
    // The tile the placement test lays on every footprint cell: it cannot stand on cells that
    // ground units cannot pass.
    set.group("checkTile", nullptr,
              {set.image(static_cast<int16_t>(column * kModelColumn), 0, Marker(Rgb(255, 255, 255)), 0, kBuildBlockedCell, true,
                         "checkTile")});
    for (const BuildingModel& model : BuildingModels())
        if (std::string(model.tileSet) == look.tileSet) {
            const std::string reason = CheckBuildingModel(set.groups, model.typeName);
            if (!reason.empty()) {
                *error = std::string(look.tileSet) + ": " + reason;
                return false;
            }
        }
    return set.save(demoDir + "/GFX/" + look.tileSet, error);
}

} // namespace

std::string CheckBuildingModel(const km::CTileGroupList& groups, const char* typeName)
{
    const std::string name = std::string("Complex_") + typeName;
    const km::CTileGroup* complex = nullptr;
    for (const auto& g : groups.groups)
        if (!g->parent && g->hasName(name.c_str()))
            complex = g.get();
    if (!complex)
        return "no model '" + name + "'";
    const km::CTileGroup* variant = nullptr;
    for (const km::CTileGroup* sub : complex->subGroups)
        if (sub->name && sub->name->size() == 8 && sub->name->compare(0, 6, "CTYPE_") == 0)
            variant = sub;
    if (!variant)
        return "model '" + name + "' has no variant group 'CTYPE_<code>'";
    for (const char* part : {"c_snap", "c_objects", "c_display"})
        if (!variant->findSubGroup(part, true))
            return "model '" + name + "' has no group '" + part + "'";
    if (!variant->findSubGroup("c_default", true) && !variant->findSubGroup("c_initbuild", true))
        return "model '" + name + "' has neither 'c_default' nor 'c_initbuild'";
    const size_t snap = variant->findSubGroup("c_snap", true)->members.size();
    if (snap != 1 && snap != 4 && snap != 8 && snap != 12 && snap != 16)
        return "model '" + name + "': 'c_snap' holds " + std::to_string(snap) +
               " tiles, not 1, 4, 8, 12 or 16";
    if (!variant->findSubGroup("c_objects", true)->findSubGroup(typeName, true))
        return "model '" + name + "': 'c_objects' has no group '" + typeName + "'";
    return {};
}

bool WriteDemoTileSets(const std::string& demoDir, std::string* error)
{
    static const RaceLook looks[] = {
        {"HumanBuildings.tsn", Rgb(150, 156, 168), Rgb(60, 110, 170)},
        {"AIBuildings.tsn", Rgb(170, 170, 150), Rgb(200, 160, 40)},
        {"CultBuildings.tsn", Rgb(120, 70, 90), Rgb(180, 40, 60)},
    };
    if (!WriteTerrainSet(demoDir, error))
        return false;
    for (const RaceLook& look : looks)
        if (!WriteBuildingSet(demoDir, look, error))
            return false;
    return true;
}

} // namespace demo
