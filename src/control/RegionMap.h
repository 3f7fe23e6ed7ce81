// Region maps: the coarse level of the route search. Each 256 x 256 sector groups its free cells
// into regions that touch the sector's edges; the middles of free edge runs are portals, and
// portals that neighbouring sectors share become the links of a graph joined through regions.
#pragma once
#include "kmgen_lib/_nodesystem.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace km {

class CMapLayers;

// Cell flag bits the region maps read.
constexpr uint32_t CELL_IMPASSABLE = 0x80000000u;

// A region cell: the sector and the region id there, and the map cell asked for.
struct RegionCell
{
    int16_t sx = 0;
    int16_t sy = 0;
    int16_t region = 0;
    int32_t cellX = 0;
    int32_t cellY = 0;
};

class CRegionSector
{
public:
    static constexpr int32_t kSide = 19; // 16 cells, one of each neighbour, the frame
    static constexpr uint8_t kMark = 254;
    static constexpr uint8_t kBlocked = 255;

    struct Portal
    {
        int16_t x = 0; // sector-relative cells 0 ... 16 (16: the next sector's first)
        int16_t y = 0;
        int16_t side = 0; // 1 top, 2 bottom, 3 left, 4 right
        int16_t region = 0;
    };

    virtual ~CRegionSector() = default;
    uint8_t at(int32_t i, int32_t j) const { return grid[static_cast<size_t>(j * kSide + i)]; }
    uint8_t& at(int32_t i, int32_t j) { return grid[static_cast<size_t>(j * kSide + i)]; }

    std::vector<Portal> portals;
    // The connected part of the link graph each region belongs to (index: region id - 1).
    std::vector<int32_t> components;
    // Grid cell (i, j) stands for map cell (16 sx - 1 + i, 16 sy - 1 + j): 0 free and unlabelled,
    // 1 ... 253 region ids, 255 blocked.
    std::array<uint8_t, kSide * kSide> grid{};
    int16_t sRegionCount = 0;
};

class CRegionLink : public _node
{
public:
    struct Endpoint
    {
        int16_t sx = -1;
        int16_t sy = -1;
        int16_t region = -1;
        bool is(int16_t x, int16_t y, int16_t r) const { return sx == x && sy == y && region == r; }
    };

    CRegionLink(int16_t x, int16_t y) : sCellX(x), sCellY(y) {}
    // Takes the smallest distance through an already visited neighbour; stops the flood at a link
    // that has the target endpoint.
    bool visit() override;
    bool hasEndpoint(int16_t sx, int16_t sy, int16_t region) const;
    void addEndpoint(int16_t sx, int16_t sy, int16_t region);

    int16_t sCellX;
    int16_t sCellY;
    int32_t lFloodDistance = 0;
    int32_t lComponent = -1; // the connected part of the graph
    std::array<Endpoint, 4> endpoints{};
    const Endpoint* const* target = nullptr; // the map's target while it floods
};

class CRegionMap
{
public:
    CRegionMap() = default;
    virtual ~CRegionMap() = default;
    CRegionMap(const CRegionMap&) = delete;
    CRegionMap& operator=(const CRegionMap&) = delete;

    // Releases the old sectors and links and makes empty sectors for the map.
    void create(const CMapLayers& layers, int16_t sectorSide, int16_t sizeClass);
    // The same over a bare cell flag raster (cells of 16 map units, row-major).
    void create(const uint32_t* flags, int32_t cellsX, int32_t cellsY, int16_t sectorSide, int16_t sizeClass);
    void buildAll();
    void buildSector(int32_t sx, int32_t sy);
    void buildLinks();

    // The region cell under a map point; none off the map, in a missing sector or on a cell that
    // is free but unlabelled or blocked.
    std::optional<RegionCell> getRegionAt(int32_t x, int32_t y) const;
    // The region value of a map cell (its own sector's grid); 255 off the map.
    uint8_t regionValueOfCell(int32_t cx, int32_t cy) const;
    // The connected part of the map a cell's region belongs to (two cells of one part reach each
    // other); -1 for a cell without a region.
    int32_t componentOfCell(int32_t cx, int32_t cy) const;
    CRegionLink* findPortal(int16_t sx, int16_t sy, int16_t region) const;
    // Floods the graph from the start link; the link with the target endpoint, or null.
    CRegionLink* isReachable(CRegionLink* start, int16_t sx, int16_t sy, int16_t region);

    // Debug drawing in map units: mode 0 joins every two portals of one region inside each sector
    // that meets the view, mode 1 draws every link that meets it with its edges.
    using LineSink = std::function<void(float x1, float y1, float x2, float y2, uint32_t colour)>;
    void debugDraw(int32_t mode, int32_t viewX1, int32_t viewY1, int32_t viewX2, int32_t viewY2,
                   const LineSink& line) const;

    const CRegionSector* sector(int32_t sx, int32_t sy) const;
    int32_t linkCount() const { return m_graph.nodeCount(); }
    CRegionLink* link(int32_t i) const { return m_links[static_cast<size_t>(i)]; }
    int32_t regionCount() const;

    int16_t sSectorSide = 256;
    int16_t sSectorsX = 0;
    int16_t sSectorsY = 0;
    int16_t sSizeClass = 1;
    int16_t sLastSpiralX = 0; // the offset at which FindNearestRegionCell found its cell
    int16_t sLastSpiralY = 0;

private:
    void scanPortals(CRegionSector& s);
    void labelRegions(CRegionSector& s);
    void floodRegion(CRegionSector& s, int32_t i, int32_t j, uint8_t id);
    void labelComponents();

    CRegionSector* sectorAt(int32_t sx, int32_t sy);

    _nodesystem m_graph;
    const CRegionLink::Endpoint* m_target = nullptr;
    std::vector<CRegionLink*> m_links; // the graph's nodes in graph order
    std::unordered_map<uint64_t, CRegionLink*> m_portalIndex; // first link of an endpoint
    std::vector<std::unique_ptr<CRegionSector>> m_sectors;
    const uint32_t* m_flags = nullptr;
    int32_t m_cellsX = 0;
    int32_t m_cellsY = 0;
    std::vector<int32_t> m_floodStack;
};

// The nearest region cell among 256 spiral steps around the point's cell; stores the step's offset
// in the map.
std::optional<RegionCell> FindNearestRegionCell(CRegionMap& map, int32_t x, int32_t y);

// Whether a move from one point can reach another: both points, taken to multiples of 16, lie on
// region cells and the destination's region is reachable from the start's.
bool CanTravelByRegions(CRegionMap& map, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The two global maps: size class 1 (small units) and 3 (large units, obstacles grown by a cell).
CRegionMap& GetSmallRegionMap();
CRegionMap& GetLargeRegionMap();
// Answers the object model's travel question (the connected part of a cell) from the global maps.
void InstallRegionMaps();

struct PrepathingFigures
{
    int32_t sectors = 0;
    int32_t regions = 0;
    int32_t links = 0;
    double ms = 0.0;
};
// Builds both global maps from the map layers (the prepathing of a level start); figures per map.
std::array<PrepathingFigures, 2> BuildRegionMaps(const CMapLayers& layers);

} // namespace km
