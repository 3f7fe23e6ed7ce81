// The demo level's map from its text layout (data/levelsrc/demo.txt): the ".lvd", ".act" and
// ".OBD" written with the game's own writers.
//
//   map;<width>;<height>                    the map in pixels, multiples of 64 from 512 to 8192
//   tileset;<name>                          the terrain tile set below "GFX\" (once, before areas)
//   fill;<terrain>                          every tile of the map
//   area;<terrain>;<x1>;<y1>;<x2>;<y2>      the 64-pixel tiles from (x1, y1) to (x2, y2), inclusive
//   place;<party>;<type>;<x>;<y>[;<name>]   an object created at level start, at a map pixel; the
//                                           type is a type name with a row in the item data base
// Terrains: ground, rock, cliff, water, shore, boulder. "//" starts a comment; blanks around fields
// are removed.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace demo {

struct LevelPlacement
{
    int16_t party = 0;
    int16_t row = 0;
    int16_t x = 0;
    int16_t y = 0;
    std::string name;
};

struct LevelLayout
{
    int32_t width = 0;
    int32_t height = 0;
    std::string tileSet;
    std::vector<int32_t> tiles; // terrain tile number of each 64-pixel tile, row by row
    std::vector<LevelPlacement> placements;

    int32_t tilesX() const { return width / 64; }
    int32_t tilesY() const { return height / 64; }
};

// The rows of the item data base text by number ("row;<n>;<name>" lines).
std::map<int32_t, std::string> ItemDbRowNames(const std::string& itemDbText);

// Parses the layout; type names must be type names with a row in `rows`, every placement must lie
// on the map on passable terrain. False with "<label>:<line>: <reason>".
bool ParseLevelLayout(const std::string& text, const std::string& label, const std::map<int32_t, std::string>& rows,
                      LevelLayout* layout, std::string* error);

// Writes "<levelPath>.lvd", ".act" and ".OBD" (levelPath: folder and level id, no extension).
bool WriteLevelFiles(const LevelLayout& layout, const std::string& levelPath, std::string* error);

// The generator: data/levelsrc/demo.txt and data/items/tkdb.txt of the source folder into
// "Levels/demo.*" below the demo folder.
bool WriteDemoLevel(const std::string& demoDir, std::string* error);

} // namespace demo
