// Loading a level's data: tile set slots from the ".lvd", the map size, the view fog map and the
// recomputed grids; sector grid sizes and the party records at level end.
#include "map/Level.h"

#include "kmgen_lib/ChunkFile.h"
#include "map/FogOfWarMap.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "gfx/NamedRef.h"
#include "map/TileActionData.h"
#include "map/TileBones.h"
#include "map/TileGroups.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace km {

// Filled by LoadTileSetSlot with the sum of the min-tile counts of the slots before it, and zeroed
// again by ReleaseTileSets.
int32_t gTileSetFirstNumbers[kTileSetSlots] = {};

const SectorGridLayout kSectorGridLayouts[SECTOR_GRID_COUNT] = {
    {SECTORS_PARTY, "psectors", 9, false},  {SECTORS_SHARED, "ssectors", 1, false},
    {SECTORS_TYPE, "tsectors", 1, false},   {SECTORS_OBJECTS, "osectors", 1, true},
    {SECTORS_LASTPOS, "osectors_lp", 1, true}, {SECTORS_PROBES, "pbsectors", 1, false},
};

namespace {

// Caps how much of a name chunk is read, so the size stored in the file cannot force a large
// allocation.
constexpr int32_t kMaxTileSetName = 1024;
constexpr int32_t kFogCellSize = 128;
constexpr char kTileSetFolder[] = "GFX\\";
// The slots in use whose tile set could not be loaded; they stay taken but empty.
bool s_unloadedSlots[kTileSetSlots] = {};

// Keeps what follows the last backslash: "sets\\Forest.tsn" becomes "Forest.tsn", and a name
// ending in a backslash becomes empty.
std::string BareName(const std::string& name)
{
    const size_t cut = name.find_last_of('\\');
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Finds a name without regard to letter case; index is written only on a hit.
bool HasName(const std::vector<std::string>& names, const std::string& name, size_t& index)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (platform::EqualNoCase(names[i], name)) {
            index = i;
            return true;
        }
    return false;
}

// The "[tileSet]" texts of the ".lvd" in file order, each read within its chunk and terminated.
std::vector<std::string> ReadTileSetTexts(const char* levelPath)
{
    std::vector<std::string> texts;
    CChunkFile file;
    const std::string lvd = std::string(levelPath ? levelPath : "") + ".lvd";
    if (!file.open(lvd.c_str(), CChunkFile::kMemoryImage) || !file.findChunk("[tileSets]") || !file.gotoSubChunk())
        return texts;
    // Chunk positions already read; meeting one again ends the loop, so a search that comes back
    // to an earlier chunk cannot run forever.
    std::unordered_set<int32_t> seen;
    // The sub-chunk just entered may itself be a "[tileSet]", so its name is tested before
    // searching further.
    bool more = file.getChunkName() == "[tileSet]" || file.findNextChunk("[tileSet]");
    while (more && seen.insert(file.getChunkPos()).second) {
        const int32_t size = std::min(file.getChunkDataSize(), kMaxTileSetName);
        std::string text(static_cast<size_t>(std::max(size, 0)), '\0');
        // Cuts the text at its first zero byte; the string's own terminator stops strlen when the
        // data holds none.
        if (size > 0 && file.readChunkData(size, text.data()))
            text.resize(std::strlen(text.c_str()));
        else
            text.clear();
        // A chunk that could not be read still adds an empty text, because CollectLevelTileSets
        // uses the position in this list as the number p of its pairs.
        texts.push_back(text);
        more = file.findNextChunk("[tileSet]");
    }
    return texts;
}

// Compares slot by slot, since a different order would give the tiles other slot numbers. No
// loaded sets counts as different. Slots that failed to load take part too, because they keep
// their path.
bool SameTileSetsLoaded(const std::vector<std::string>& paths)
{
    if (gTileSetCount == 0 || gTileSetCount != static_cast<int32_t>(paths.size()))
        return false;
    for (size_t k = 0; k < paths.size(); ++k)
        if (!platform::EqualNoCase(gTileSetNames[k], paths[k]))
            return false;
    return true;
}

// A tile set path from a level file names a file inside "GFX"; anything that would leave it is
// not opened.
bool IsConfinedTileSetPath(const std::string& bare)
{
    return !bare.empty() && bare != "." && bare != ".." && bare.find('/') == std::string::npos &&
           platform::ResolvePath(kTileSetFolder + bare, "", platform::PathScope::Confined).has_value();
}

void LoadTileSetSlot(int32_t slot, const std::string& bare, int32_t first)
{
    const std::string path = kTileSetFolder + bare;
    bool loaded = false;
    if (IsConfinedTileSetPath(bare)) {
        // The tiles are loaded before the groups, which are handed this slot's tile set and are
        // skipped when it failed.
        loaded = gTiles[slot].load(path.c_str(), true, &gMinTiles[slot]);
        if (loaded)
            gTileGroupLists[slot].load(path.c_str(), &gTiles[slot]);
    }
    if (!loaded) {
        // The slot stays taken, so the later slots keep their numbers.
        ClearTileSetSlot(slot);
        MapLog("[W] LoadLevelData: tile set '%s' could not be loaded; slot %d stays empty\n", path.c_str(), slot);
    }
    // Written on success as well, so a mark from an earlier load does not survive.
    s_unloadedSlots[slot] = !loaded;
    gTiles[slot].clearFlags(TF_SELECTED);
    gMinTiles[slot].first = first;
    gTileSetFirstNumbers[slot] = first;
    gTileSetNames[slot] = path;
    // Counts failed slots too, so the count matches the number of paths that SameTileSetsLoaded
    // compares.
    ++gTileSetCount;
}

void RecomputeMap()
{
    CMapLayers& map = gMapLayers;
    // Passability is finished for the whole map before the first updateCell runs, hence two passes
    // and not one.
    for (int32_t c = 0; c < map.tilesX; ++c)
        for (int32_t r = 0; r < map.tilesY; ++r)
            map.updateCellPassability(c, r);
    for (int32_t c = 0; c < map.tilesX; ++c)
        for (int32_t r = 0; r < map.tilesY; ++r)
            map.updateCell(c, r);
    if (GetLevelHooks().setRouteStrides) {
        const int32_t c = map.cellsX;
        // In the member order of RouteStrides; a map of 100 by 80 cells gives 8000, 400, -400,
        // 404, 800 and -8 + 400 = 392.
        GetLevelHooks().setRouteStrides({c * map.cellsY, 4 * c, -4 * c, 4 * c + 4, 8 * c, 4 * c - 8});
    }
}

} // namespace

// Folds repeated names onto their first place and records where each text's number changed. The
// texts A, B, a, C give the names A, B, C and the pairs (2, 0) and (3, 2): the repeat points to A,
// and C moves up by one.
LevelTileSetNames CollectLevelTileSets(const char* levelPath)
{
    LevelTileSetNames out;
    const std::vector<std::string> texts = ReadTileSetTexts(levelPath);
    size_t missingBuildings = 0;
    for (const char* building : kBuildingTileSets) {
        bool listed = false;
        for (const std::string& text : texts)
            listed = listed || platform::EqualNoCase(BareName(text), building);
        missingBuildings += listed ? 0 : 1;
    }
    const size_t room = static_cast<size_t>(kTileSetSlots) - missingBuildings;
    for (size_t p = 0; p < texts.size(); ++p) {
        const std::string bare = BareName(texts[p]);
        size_t q = 0;
        if (!HasName(out.names, bare, q)) {
            if (out.names.size() >= room) {
                MapLog("[W] LoadLevelData: more than %d tile sets; '%s' and the rest are left out\n", kTileSetSlots,
                       bare.c_str());
                break;
            }
            q = out.names.size();
            out.names.push_back(bare);
        }
        if (q != p)
            out.pairs.emplace_back(static_cast<int32_t>(p), static_cast<int32_t>(q));
    }
    for (const char* building : kBuildingTileSets) {
        size_t q = 0;
        if (!HasName(out.names, building, q))
            out.names.push_back(building);
    }
    return out;
}

// The references into the tile sets go first, before the slots they point into are cleared. With
// the count at 0 the next load cannot take the shortcut of SameTileSetsLoaded.
void ReleaseTileSets()
{
    gScratchTileBones.clear();
    gTileGroupRefs.resetAndEmpty();
    for (int32_t k = 0; k < gTileSetCount && k < kTileSetSlots; ++k) {
        ClearTileSetSlot(k);
        s_unloadedSlots[k] = false;
        gTileSetNames[k].clear();
        gTileSetFirstNumbers[k] = 0;
        gMinTiles[k].first = 0;
    }
    gTileSetCount = 0;
}

std::string FirstUnloadedTileSet()
{
    for (int32_t k = 0; k < gTileSetCount && k < kTileSetSlots; ++k)
        if (s_unloadedSlots[k])
            return gTileSetNames[k];
    return {};
}

bool CheckLevelData(const char* levelPath, std::string& reason)
{
    const std::string level = levelPath ? levelPath : "";
    // A width of 0 stands for a size that could not be had.
    if (ReadLevelMapSize(level.c_str()).first == 0) {
        reason = "the level file '" + level + ".lvd' gives no map size";
        return false;
    }
    // Uses the same collected list as LoadLevelData, so the building sets are checked even when
    // the level does not name them.
    for (const std::string& name : CollectLevelTileSets(level.c_str()).names) {
        const std::optional<std::string> path =
            IsConfinedTileSetPath(name)
                ? platform::ResolvePath(kTileSetFolder + name, "", platform::PathScope::Confined)
                : std::nullopt;
        if (!path || !platform::IsReadableFile(*path)) {
            reason = "the tile set '" + std::string(kTileSetFolder) + name + "' of the level cannot be read";
            return false;
        }
    }
    return true;
}

// The map size is read first because the fog map is made from it. A missing size does not stop the
// load; it only shows in the result.
bool LoadLevelData(const char* levelPath)
{
    const std::string level = levelPath ? levelPath : "";
    gTileActionData.readFile(level.c_str());
    const bool sized = gMapLayers.readMapSize(level.c_str());
    gFogOfWarView = std::make_unique<CFogOfWarMap>();
    // A map 100 cells wide gives 1601 units, so 1601 / 128 + 2 = 14 fog columns, border included.
    gFogOfWarView->create(kFogCellSize, gMapLayers.cellsX * 16 + 1, gMapLayers.cellsY * 16 + 1);

    const LevelTileSetNames collected = CollectLevelTileSets(level.c_str());
    // The action data was just read with the file's own numbering, so it is remapped even when the
    // tile sets turn out to be loaded already.
    gTileActionData.remapSlots(collected.pairs);
    std::vector<std::string> paths;
    for (const std::string& name : collected.names)
        paths.push_back(kTileSetFolder + name);

    if (SameTileSetsLoaded(paths)) {
        // The tile sets are the same but the map may not be, so its grids are still rebuilt.
        RecomputeMap();
        MapLog("LoadLevelData: same tilesets found... skip loading...\n");
        return sized;
    }
    ReleaseTileSets();
    LinkTileSetSlots();
    int32_t first = 0;
    for (size_t k = 0; k < paths.size(); ++k) {
        const auto slot = static_cast<int32_t>(k);
        LoadTileSetSlot(slot, collected.names[k], first);
        // Running total: slots with 300 and 200 min-tiles start at 0 and 300, and the next one at
        // 500.
        first += gMinTiles[slot].count;
    }
    RecomputeMap();
    return sized;
}

// ---- sector grids ----

SectorGridSize GetSectorGridSize(int32_t mapWidth, int32_t mapHeight)
{
    // Negative sizes count as 0, so there is at least one cell; 1000 units give 3 + 1 = 4 columns
    // and 1024 give 5.
    return {std::max(mapWidth, 0) / 256 + 1, std::max(mapHeight, 0) / 256 + 1};
}

void CreateSectorGrids(int32_t mapWidth, int32_t mapHeight)
{
    if (auto& create = GetLevelHooks().createSectorGrids)
        create(mapWidth, mapHeight);
}

void DestroySectorGrids()
{
    if (auto& destroy = GetLevelHooks().destroySectorGrids)
        destroy();
}

// ---- party records ----

void ResetParties()
{
    // The fog pointer is held across party_reset and put back, so the record goes on owning its
    // map.
    for (PartyRecord& p : g_Parties) {
        // The fog map is the record's own and goes with ReleasePartyObjects.
        CFogOfWarMap* fog = p.pFogOfWar;
        party_reset(p);
        p.pFogOfWar = fog;
        p.freeUnits.clear();
    }
}

void ReleasePartyObjects()
{
    // Starts at 1, so record 0 keeps its fog map. The pointers are nulled before ResetParties,
    // which would otherwise put a deleted map back into the record. The second reference is only
    // dropped here, not deleted.
    for (int party = 1; party < kPartyCount; ++party) {
        delete g_Parties[party].pFogOfWar;
        g_Parties[party].pFogOfWar = nullptr;
        g_Parties[party].pFurtherRef = nullptr;
    }
    ResetParties();
}

} // namespace km
