// Region maps: sectors, portals, regions, the link graph, reachability and the prepathing.
#include "control/RegionMap.h"

#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/geometry.h"
#include "map/MapLayers.h"
#include "objects/store/ObjectHooks.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// Turns a raster of impassable cells into a coarse graph and answers from it which places connect.
// The steps must run in order: create borrows the raster and makes empty sectors, buildAll fills
// each sector's grid, portals and region ids, and buildLinks merges portals on the same map cell
// into links, joins them through regions and labels the connected parts. Lookups then read the
// sector grids, while isReachable floods the graph towards a target that the links see through a
// shared pointer. The raster must stay alive while sectors are being built.
constexpr int32_t kCell = 16;
constexpr int32_t kInner = CRegionSector::kSide - 2; // grid cells 1 ... 17

uint64_t EndpointKey(int16_t sx, int16_t sy, int16_t region)
{
    // Each part passes through an unsigned 16-bit type, so a negative number cannot spread its
    // sign bits over the other parts. Sector (1, 2) with region 3 gives 0x100020003.
    return (static_cast<uint64_t>(static_cast<uint16_t>(sx)) << 32) |
           (static_cast<uint64_t>(static_cast<uint16_t>(sy)) << 16) | static_cast<uint16_t>(region);
}

} // namespace

// ---- links ----

bool CRegionLink::hasEndpoint(int16_t sx, int16_t sy, int16_t region) const
{
    for (const Endpoint& e : endpoints)
        if (e.is(sx, sy, region))
            return true;
    return false;
}

void CRegionLink::addEndpoint(int16_t sx, int16_t sy, int16_t region)
{
    // Slot 0 belongs to the sector that created the link. A map cell is shared by four sectors at
    // most, at a corner, and scanPortals gives a sector one portal per cell, so four slots
    // suffice; a further endpoint would replace the last.
    for (size_t i = 1; i < endpoints.size(); ++i)
        if (endpoints[i].region == -1 && endpoints[i].sx == -1) {
            endpoints[i] = {sx, sy, region};
            return;
        }
    endpoints.back() = {sx, sy, region};
}

bool CRegionLink::visit()
{
    bool any = false;
    float best = 0.0f;
    for (_node* n : neighbours) {
        // A neighbour without the processed flag may still hold a distance from an earlier flood,
        // so it must not count.
        if (n == this || !(n->flags & kProcessed))
            continue;
        const auto* other = static_cast<const CRegionLink*>(n);
        const float dx = static_cast<float>(other->sCellX - sCellX);
        const float dy = static_cast<float>(other->sCellY - sCellY);
        const float d = static_cast<float>(other->lFloodDistance) + std::sqrt(dx * dx + dy * dy);
        if (!any || d < best)
            best = d;
        any = true;
    }
    // A link without a processed neighbour, such as the start, gets 0. The fraction is dropped at
    // every link: a neighbour at 10 that lies one cell away diagonally gives 11, not 11.41.
    lFloodDistance = any ? static_cast<int32_t>(best) : 0;
    // The link reads the map's target through a pointer to a pointer, so a new target needs no
    // update of the links. With no target set the flood is never stopped here.
    const Endpoint* t = target ? *target : nullptr;
    return !(t && hasEndpoint(t->sx, t->sy, t->region));
}

// ---- building ----

void CRegionMap::create(const CMapLayers& layers, int16_t sectorSide, int16_t sizeClass)
{
    // The fine grid holds 32-bit cells of the map's cell size (one cell when the map is empty).
    const uint8_t* cells = layers.fineGrid.getData();
    // A missing dimension or grid becomes a null raster of size zero, which yields no sectors and
    // leaves the build steps with nothing to do.
    const bool sized = layers.cellsX > 0 && layers.cellsY > 0 && cells;
    create(sized ? reinterpret_cast<const uint32_t*>(cells) : nullptr, sized ? layers.cellsX : 0,
           sized ? layers.cellsY : 0, sectorSide, sizeClass);
}

void CRegionMap::create(const uint32_t* flags, int32_t cellsX, int32_t cellsY, int16_t sectorSide, int16_t sizeClass)
{
    m_links.clear();
    m_portalIndex.clear();
    m_graph.clear();
    m_sectors.clear();
    // Sectors of another side than 16 cells would need another scratch grid; the game has one.
    sSectorSide = sectorSide == 256 ? sectorSide : 256;
    sSizeClass = sizeClass;
    m_flags = flags;
    m_cellsX = flags ? std::max(cellsX, 0) : 0;
    m_cellsY = flags ? std::max(cellsY, 0) : 0;
    const int32_t per = sSectorSide / kCell;
    // Rounds up so that a partial sector covers the rest of the map: 40 cells need (40 + 15) / 16
    // = 3 sectors.
    sSectorsX = static_cast<int16_t>((m_cellsX + per - 1) / per);
    sSectorsY = static_cast<int16_t>((m_cellsY + per - 1) / per);
    m_sectors.resize(static_cast<size_t>(sSectorsX) * static_cast<size_t>(sSectorsY));
    for (auto& s : m_sectors)
        s = std::make_unique<CRegionSector>();
}

void CRegionMap::buildAll()
{
    if (m_sectors.empty() || !m_flags)
        return;
    for (int32_t sy = 0; sy < sSectorsY; ++sy)
        for (int32_t sx = 0; sx < sSectorsX; ++sx)
            buildSector(sx, sy);
}

// Fills one sector's grid from the raster alone, so sectors can be built in any order. After
// rebuilding a single sector, buildLinks has to run again, because link endpoints and component
// labels still carry the old region ids.
void CRegionMap::buildSector(int32_t sx, int32_t sy)
{
    CRegionSector* s = sectorAt(sx, sy);
    if (!s || !m_flags)
        return;
    constexpr int32_t n = CRegionSector::kSide;
    // Grid index 1 is the sector's first cell and index 17 the next sector's first. For sector 2
    // the grid starts at map cell 31, so index 1 is cell 32 and index 17 is cell 48.
    const int32_t x0 = sx * kCell - 1, y0 = sy * kCell - 1;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t y = y0 + j;
        const bool rowOn = y >= 0 && y < m_cellsY;
        const uint32_t* row = rowOn ? m_flags + static_cast<size_t>(y) * static_cast<size_t>(m_cellsX) : nullptr;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t x = x0 + i;
            // Cells off the map count as blocked, so sectors at the border need no special case.
            s->at(i, j) = row && x >= 0 && x < m_cellsX && !(row[x] & CELL_IMPASSABLE) ? 0 : CRegionSector::kBlocked;
        }
    }
    // Any size class above 1 grows the obstacles by one cell. Only indices 1 to 17 are changed,
    // but the outer ring is read too, so an obstacle just across the sector's edge also grows
    // inwards.
    if (sSizeClass > 1) {
        for (int32_t j = 1; j <= kInner; ++j)
            for (int32_t i = 1; i <= kInner; ++i) {
                if (s->at(i, j) != 0)
                    continue;
                bool grown = false;
                for (int32_t dj = -1; dj <= 1 && !grown; ++dj)
                    for (int32_t di = -1; di <= 1 && !grown; ++di) {
                        const uint8_t v = s->at(i + di, j + dj);
                        // Cells grown in this pass carry the mark and are not counted as
                        // obstacles, otherwise growth would run on across the row. An obstacle at
                        // index 5 blocks 4 and 6 but leaves 7 free.
                        grown = v != 0 && v != CRegionSector::kMark;
                    }
                if (grown)
                    s->at(i, j) = CRegionSector::kMark;
            }
        for (uint8_t& v : s->grid)
            if (v == CRegionSector::kMark)
                v = CRegionSector::kBlocked;
    }
    // The frame comes after the growth, which needs the real values of the ring. From here on it
    // bounds the flood fill and ends every run in scanPortals.
    for (int32_t k = 0; k < n; ++k)
        s->at(k, 0) = s->at(k, n - 1) = s->at(0, k) = s->at(n - 1, k) = CRegionSector::kBlocked;
    // Portals come first, since labelRegions starts its fills from them.
    scanPortals(*s);
    labelRegions(*s);
}

void CRegionMap::scanPortals(CRegionSector& s)
{
    s.portals.clear();
    auto add = [&s](int16_t x, int16_t y, int16_t side) {
        // A corner cell lies on two lines and can be the middle of a run on both; the first line
        // scanned keeps it, together with its side.
        for (const auto& p : s.portals)
            if (p.x == x && p.y == y)
                return;
        s.portals.push_back({x, y, side, 0});
    };
    // Each line: fixed grid row (or column) and the portal it makes from a run's middle m.
    struct Line
    {
        bool horizontal;
        int32_t fixed;
        int16_t side;
    };
    constexpr Line lines[] = {{true, 1, 1}, {true, kInner, 2}, {false, 1, 3}, {false, kInner, 4}};
    for (const Line& line : lines) {
        int32_t start = -1;
        // The loop goes on to index 18, the blocked frame, so that a run reaching 17 is closed as
        // well.
        for (int32_t k = 1; k < CRegionSector::kSide; ++k) {
            const uint8_t v = line.horizontal ? s.at(k, line.fixed) : s.at(line.fixed, k);
            if (v == 0) {
                if (start < 0)
                    start = k;
                continue;
            }
            if (start < 0)
                continue;
            // The middle is rounded down and moved from grid index to sector cell. A free run from
            // 5 to 9 ends at k = 10, so m = 14 / 2 - 1 = 6, which is grid index 7.
            const auto m = static_cast<int16_t>((start + k - 1) / 2 - 1);
            const auto edge = static_cast<int16_t>(line.fixed == 1 ? 0 : 16);
            if (line.horizontal)
                add(m, edge, line.side);
            else
                add(edge, m, line.side);
            start = -1;
        }
    }
}

void CRegionMap::floodRegion(CRegionSector& s, int32_t i, int32_t j, uint8_t id)
{
    constexpr int32_t n = CRegionSector::kSide;
    m_floodStack.clear();
    m_floodStack.push_back(j * n + i);
    // Cells are labelled when pushed rather than when popped, so none enters the stack twice.
    s.grid[static_cast<size_t>(j * n + i)] = id;
    while (!m_floodStack.empty()) {
        const int32_t at = m_floodStack.back();
        m_floodStack.pop_back();
        // Only the four side neighbours are followed, so areas that touch just at a corner are not
        // joined there.
        for (const int32_t next : {at - 1, at + 1, at - n, at + n}) {
            // The frame is never 0, so a neighbour of a filled cell is always inside the grid.
            if (s.grid[static_cast<size_t>(next)] == 0) {
                s.grid[static_cast<size_t>(next)] = id;
                m_floodStack.push_back(next);
            }
        }
    }
}

// Starts a fill at each portal whose cell is still unlabelled; a portal on a cell already filled
// takes over that id. Free pockets that hold no portal stay 0, and the lookups treat them as
// having no region.
void CRegionMap::labelRegions(CRegionSector& s)
{
    int32_t next = 1;
    for (auto& p : s.portals) {
        const uint8_t v = s.at(p.x + 1, p.y + 1);
        // The limit keeps ids clear of the mark and blocked values. A line of 17 cells holds at
        // most nine runs, so four lines give at most 36 portals, far fewer than the ids available.
        if (v == 0 && next < CRegionSector::kMark) {
            floodRegion(s, p.x + 1, p.y + 1, static_cast<uint8_t>(next));
            p.region = static_cast<int16_t>(next++);
        } else {
            p.region = v;
        }
    }
    s.sRegionCount = static_cast<int16_t>(next - 1);
}

// Works in two passes, because a link can be joined to others only once all portals have their
// links. Everything is made anew, so link pointers obtained earlier must not be used afterwards.
void CRegionMap::buildLinks()
{
    m_links.clear();
    m_portalIndex.clear();
    m_graph.clear();
    std::unordered_map<uint32_t, CRegionLink*> atCell; // the temporary grid of links by map cell
    atCell.reserve(m_sectors.size() * 8);
    const int32_t per = sSectorSide / kCell;
    for (int32_t sy = 0; sy < sSectorsY; ++sy)
        for (int32_t sx = 0; sx < sSectorsX; ++sx)
            for (const auto& p : sector(sx, sy)->portals) {
                // A portal at relative cell 16 lands on the next sector's cell 0: sector 0 with x
                // = 16 and sector 1 with x = 0 both give map cell 16, hence one link with two
                // endpoints.
                const auto cx = static_cast<int16_t>(sx * per + p.x), cy = static_cast<int16_t>(sy * per + p.y);
                const uint32_t key = (static_cast<uint32_t>(static_cast<uint16_t>(cx)) << 16) | static_cast<uint16_t>(cy);
                const auto ssx = static_cast<int16_t>(sx), ssy = static_cast<int16_t>(sy);
                auto [it, created] = atCell.try_emplace(key, nullptr);
                if (created) {
                    auto* link = new CRegionLink(cx, cy);
                    link->endpoints[0] = {ssx, ssy, p.region};
                    // Stores the address of the map's member, not its present value, so the links
                    // depend on the map staying where it is.
                    link->target = &m_target;
                    m_graph.add(link);
                    m_links.push_back(link);
                    it->second = link;
                } else {
                    it->second->addEndpoint(ssx, ssy, p.region);
                }
                // Keeps the first link for a region that has several portals. One is enough to
                // enter the graph, as the others become its neighbours.
                m_portalIndex.try_emplace(EndpointKey(ssx, ssy, p.region), it->second);
            }
    for (int32_t sy = 0; sy < sSectorsY; ++sy)
        for (int32_t sx = 0; sx < sSectorsX; ++sx) {
            const auto& portals = sector(sx, sy)->portals;
            for (const auto& a : portals)
                for (const auto& b : portals) {
                    if (&a == &b || a.region != b.region)
                        continue;
                    auto key = [&](const CRegionSector::Portal& p) {
                        return (static_cast<uint32_t>(static_cast<uint16_t>(sx * per + p.x)) << 16) |
                               static_cast<uint16_t>(sy * per + p.y);
                    };
                    // Each pair is met in both orders, so the edge is stored both ways. Two links
                    // that share a region in both adjoining sectors get the edge twice, which
                    // changes neither distances nor labels.
                    atCell[key(a)]->neighbours.push_back(atCell[key(b)]);
                }
        }
    labelComponents();
}

void CRegionMap::labelComponents()
{
    // Links of one region are neighbours both ways, so a breadth-first walk finds each part.
    std::vector<CRegionLink*> queue;
    int32_t next = 0;
    for (CRegionLink* first : m_links) {
        // Relies on new links starting at -1, which marks them as not yet reached.
        if (first->lComponent >= 0)
            continue;
        first->lComponent = next;
        queue.assign(1, first);
        // Walks by index because push_back may move the queue's storage during the loop.
        for (size_t k = 0; k < queue.size(); ++k)
            for (_node* n : queue[k]->neighbours) {
                auto* link = static_cast<CRegionLink*>(n);
                if (link->lComponent < 0) {
                    link->lComponent = next;
                    queue.push_back(link);
                }
            }
        ++next;
    }
    for (auto& s : m_sectors)
        s->components.assign(static_cast<size_t>(std::max<int16_t>(s->sRegionCount, 0)), -1);
    for (CRegionLink* l : m_links)
        for (const auto& e : l->endpoints) {
            // Unused endpoint slots have region -1 and are passed over. A region with several
            // links gets the same label from each, as those links are neighbours.
            CRegionSector* s = e.region > 0 ? sectorAt(e.sx, e.sy) : nullptr;
            if (s && e.region <= static_cast<int16_t>(s->components.size()))
                s->components[static_cast<size_t>(e.region - 1)] = l->lComponent;
        }
}

// Labels are numbered separately in each map, so two results can be compared only within one map.
// Two results of -1 do not mean that the cells connect.
int32_t CRegionMap::componentOfCell(int32_t cx, int32_t cy) const
{
    const uint8_t v = regionValueOfCell(cx, cy);
    if (v == 0 || v >= CRegionSector::kMark)
        return -1;
    const CRegionSector* s = sector(cx / kCell, cy / kCell);
    // The size test also covers a sector whose components have not been filled yet.
    return v <= s->components.size() ? s->components[v - 1u] : -1;
}

// ---- lookups ----

const CRegionSector* CRegionMap::sector(int32_t sx, int32_t sy) const
{
    if (sx < 0 || sy < 0 || sx >= sSectorsX || sy >= sSectorsY)
        return nullptr;
    return m_sectors[static_cast<size_t>(sy) * static_cast<size_t>(sSectorsX) + static_cast<size_t>(sx)].get();
}

CRegionSector* CRegionMap::sectorAt(int32_t sx, int32_t sy)
{
    return const_cast<CRegionSector*>(sector(sx, sy));
}

int32_t CRegionMap::regionCount() const
{
    int32_t n = 0;
    for (const auto& s : m_sectors)
        n += s->sRegionCount;
    return n;
}

uint8_t CRegionMap::regionValueOfCell(int32_t cx, int32_t cy) const
{
    if (cx < 0 || cy < 0 || cx >= m_cellsX || cy >= m_cellsY)
        return CRegionSector::kBlocked;
    const int32_t sx = cx / kCell, sy = cy / kCell;
    const CRegionSector* s = sector(sx, sy);
    // Skips the ring at index 0: cell 37 lies in sector 2 at index 37 - 32 + 1 = 6. A cell on a
    // shared edge is also in the neighbour's grid, possibly under another id, so ids mean
    // something only together with their sector.
    return s ? s->at(cx - sx * kCell + 1, cy - sy * kCell + 1) : CRegionSector::kBlocked;
}

std::optional<RegionCell> CRegionMap::getRegionAt(int32_t x, int32_t y) const
{
    // Tested before dividing, since integer division rounds towards zero and would take x = -5 for
    // cell 0.
    if (x < 0 || y < 0)
        return std::nullopt;
    const int32_t cx = x / kCell, cy = y / kCell;
    const uint8_t v = regionValueOfCell(cx, cy);
    if (v == 0 || v >= CRegionSector::kMark)
        return std::nullopt;
    // The first division turned map units into cells and this one turns cells into sectors, both
    // by 16: x = 600 is cell 37 in sector 2.
    return RegionCell{static_cast<int16_t>(cx / kCell), static_cast<int16_t>(cy / kCell), v, cx, cy};
}

CRegionLink* CRegionMap::findPortal(int16_t sx, int16_t sy, int16_t region) const
{
    const auto it = m_portalIndex.find(EndpointKey(sx, sy, region));
    return it == m_portalIndex.end() ? nullptr : it->second;
}

CRegionLink* CRegionMap::isReachable(CRegionLink* start, int16_t sx, int16_t sy, int16_t region)
{
    if (!start)
        return nullptr;
    const CRegionLink::Endpoint target{sx, sy, region};
    // The target is a local variable, published only for the length of the flood and withdrawn
    // before returning, so no link can follow a stale pointer. The map can therefore serve one
    // flood at a time.
    m_target = &target;
    _node* last = m_graph.flood(start, true);
    m_target = nullptr;
    auto* found = static_cast<CRegionLink*>(last);
    // The link the flood ended on is checked again, as a flood can also end without meeting the
    // target.
    return found && found->hasEndpoint(sx, sy, region) ? found : nullptr;
}

std::optional<RegionCell> FindNearestRegionCell(CRegionMap& map, int32_t x, int32_t y)
{
    if (x < 0 || y < 0)
        return std::nullopt;
    const int32_t cx = x / kCell, cy = y / kCell;
    for (int32_t step = 0; step < 256; ++step) {
        const _ipoint* o = GetSpiralOffset(step);
        if (!o)
            break;
        const int32_t px = cx + o->x, py = cy + o->y;
        // Spiral steps off the map read as blocked and are passed over, so the divisions below see
        // no negative cell.
        const uint8_t v = map.regionValueOfCell(px, py);
        if (v == 0 || v >= CRegionSector::kMark)
            continue;
        map.sLastSpiralX = static_cast<int16_t>(o->x);
        map.sLastSpiralY = static_cast<int16_t>(o->y);
        return RegionCell{static_cast<int16_t>(px / kCell), static_cast<int16_t>(py / kCell), v, px, py};
    }
    return std::nullopt;
}

bool CanTravelByRegions(CRegionMap& map, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const auto from = map.getRegionAt(x1 & ~(kCell - 1), y1 & ~(kCell - 1));
    const auto to = map.getRegionAt(x2 & ~(kCell - 1), y2 & ~(kCell - 1));
    if (!from || !to)
        return false;
    // Cells of one region are connected inside their sector, so no flood is needed.
    if (from->sx == to->sx && from->sy == to->sy && from->region == to->region)
        return true;
    return map.isReachable(map.findPortal(from->sx, from->sy, from->region), to->sx, to->sy, to->region) != nullptr;
}

// ---- debug drawing ----

void CRegionMap::debugDraw(int32_t mode, int32_t viewX1, int32_t viewY1, int32_t viewX2, int32_t viewY2,
                           const LineSink& line) const
{
    if (!line)
        return;
    auto centre = [](int32_t cell) { return static_cast<float>(cell * kCell + kCell / 2); };
    auto inView = [&](int32_t x, int32_t y) { return x >= viewX1 && y >= viewY1 && x <= viewX2 && y <= viewY2; };
    if (mode == 0) {
        const int32_t per = sSectorSide / kCell;
        // The view is given in map units, so dividing by the sector side gives the range of
        // sectors that meet it.
        for (int32_t sy = std::max(viewY1 / sSectorSide, 0); sy < sSectorsY && sy <= viewY2 / sSectorSide; ++sy)
            for (int32_t sx = std::max(viewX1 / sSectorSide, 0); sx < sSectorsX && sx <= viewX2 / sSectorSide; ++sx) {
                const auto& portals = sector(sx, sy)->portals;
                for (size_t a = 0; a < portals.size(); ++a)
                    for (size_t b = a + 1; b < portals.size(); ++b)
                        if (portals[a].region == portals[b].region)
                            line(centre(sx * per + portals[a].x), centre(sy * per + portals[a].y),
                                 centre(sx * per + portals[b].x), centre(sy * per + portals[b].y), 0xff00ff00u);
            }
    } else if (mode == 1) {
        for (const CRegionLink* l : m_links) {
            // Only the link's own position is tested, so edges may lead out of the view. An edge
            // with both ends in view is drawn once from each.
            if (!inView(l->sCellX * kCell, l->sCellY * kCell))
                continue;
            const float x = centre(l->sCellX), y = centre(l->sCellY);
            line(x - 4, y, x + 4, y, 0xffffff00u);
            for (const _node* n : l->neighbours) {
                const auto* o = static_cast<const CRegionLink*>(n);
                line(x, y, centre(o->sCellX), centre(o->sCellY), 0xff00ffffu);
            }
        }
    }
}

// ---- the global maps and the prepathing ----

CRegionMap& GetSmallRegionMap()
{
    static CRegionMap map;
    return map;
}

CRegionMap& GetLargeRegionMap()
{
    static CRegionMap map;
    return map;
}

void InstallRegionMaps()
{
    // The maps are looked up at each call, so the hook can be installed before they are built;
    // until then it answers -1.
    GetObjectHooks().shell.passGridArea = [](int32_t cx, int32_t cy, bool large) {
        return (large ? GetLargeRegionMap() : GetSmallRegionMap()).componentOfCell(cx, cy);
    };
}

std::array<PrepathingFigures, 2> BuildRegionMaps(const CMapLayers& layers)
{
    std::array<PrepathingFigures, 2> figures{};
    CRegionMap* maps[2] = {&GetSmallRegionMap(), &GetLargeRegionMap()};
    const int16_t classes[2] = {1, 3};
    for (size_t k = 0; k < 2; ++k) {
        const double start = GetTimeMs();
        // Each map keeps a pointer into the layers' fine grid, so the layers must outlive any
        // later buildSector call; the lookups read only the sectors.
        maps[k]->create(layers, 256, classes[k]);
        maps[k]->buildAll();
        maps[k]->buildLinks();
        figures[k] = {maps[k]->sSectorsX * maps[k]->sSectorsY, maps[k]->regionCount(), maps[k]->linkCount(),
                      GetTimeMs() - start};
    }
    return figures;
}

} // namespace km
