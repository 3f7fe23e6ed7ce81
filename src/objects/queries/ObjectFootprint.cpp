// Footprints of standing objects in the collision raster: tests, writes, the search for a free
// place, and the host's recorded OR and AND of flag values.
#include "objects/queries/ObjectFootprint.h"

#include "kmgen_lib/NetServices.h"
#include "map/MapLayers.h"
#include "net/NetMessages.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectStore.h"
#include "services/NetMsgIds.h"

#include <algorithm>

namespace km {

// Reads and changes the map's fine grid, where a cell's low bits name the object standing there
// and the other bits are flags. Callers give a rectangle or let the object supply its own; it is
// then either rejected or clipped at the map edge before the cells are walked row by row. The
// footprint test leaves its details in gFootprintTest, which the next test overwrites, so read
// them straight after the call. The free-place search and the blocker check build on that test.
// The OR and AND pair also posts a message on the host.
FootprintTest gFootprintTest;

namespace {

constexpr int32_t CMDFLAG_FOOTPRINT_BLOCKER = 1 << 16;

struct CellRect
{
    int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

// Rounds down, so cells left of or above the origin stay 16 units wide: anchor -1 gives (-1 - 15)
// / 16 = -1 and -17 gives -2, where plain division would put -1 into cell 0.
int32_t AnchorCell(float position, int16_t offset)
{
    const int32_t anchor = static_cast<int32_t>(position) + offset;
    return anchor >= 0 ? anchor / 16 : (anchor - 15) / 16;
}

// The footprint's rectangle: centred on the cell, or the object's own for x = -1. A negative size
// counts as 0.
CellRect Footprint(int32_t width, int32_t height, int32_t cx, int32_t cy, const _OBJECT* obj)
{
    // cx alone selects the object's own footprint; cy, width and height are then ignored.
    if (cx == -1 && obj) {
        width = obj->sFootprintW;
        height = obj->sFootprintH;
        cx = AnchorCell(obj->fX, obj->sOffsetX);
        cy = AnchorCell(obj->fY, obj->sOffsetY);
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An even size reaches one cell further to the left and top: width 4 at cx 10 covers cells 8
    // to 11, width 3 covers 9 to 11.
    return {cx - width / 2, cy - height / 2, width, height};
}

bool Inside(const CellRect& r)
{
    const CMapLayers& map = gMapLayers;
    // The size is compared with the room left, not x0 + w with the map size, so a huge width
    // cannot overflow the sum.
    return map.fineGrid.getData() && r.x0 >= 0 && r.y0 >= 0 && r.w <= map.cellsX - r.x0 && r.h <= map.cellsY - r.y0;
}

CellRect Clip(CellRect r)
{
    // The far edges must be taken before x0 and y0 move: x0 -2 with w 5 ends at 3, so the clipped
    // row is cells 0 to 2. A rectangle wholly outside comes out with a size of 0 or less, which
    // empty() catches.
    const int32_t x1 = std::min(r.x0 + r.w, gMapLayers.cellsX), y1 = std::min(r.y0 + r.h, gMapLayers.cellsY);
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.w = x1 - r.x0;
    r.h = y1 - r.y0;
    return r;
}

uint32_t* Row(int32_t y)
{
    return static_cast<uint32_t*>(gMapLayers.fineGrid.cell_ptr(0, y));
}

uint32_t OccupantValue(const _OBJECT* obj)
{
    // The + 1 keeps object number 0 apart from an empty cell, whose occupant bits are 0.
    return obj ? (static_cast<uint32_t>(obj->sObjNr) + 1u) & kCellOccupantMask : 0u;
}

template <class Fn> void ForCells(const CellRect& r, Fn fn)
{
    for (int32_t y = r.y0; y < r.y0 + r.h; ++y) {
        uint32_t* row = Row(y);
        for (int32_t x = r.x0; x < r.x0 + r.w; ++x)
            fn(row[x], x, y);
    }
}

void RecordCollisionChange(int16_t id, const _OBJECT* obj, int32_t value, int32_t cx, int32_t cy, int32_t w,
                           int32_t h)
{
    if (!ObjIsHost())
        return;
    // The message fields are 16 bits wide, so out-of-range coordinates are held at the limits
    // instead of wrapping round.
    const auto i16 = [](int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    const int16_t number = obj ? obj->sObjNr : int16_t(-1);
    if (id == NETMSG_ORCOLLISIONMAP)
        net_post(NetMsg<NETMSG_ORCOLLISIONMAP>{
            .objNr = number, .value = value, .x = i16(cx), .y = i16(cy), .w = i16(w), .h = i16(h)});
    else
        net_post(NetMsg<NETMSG_ANDCOLLISIONMAP>{
            .objNr = number, .value = value, .x = i16(cx), .y = i16(cy), .w = i16(w), .h = i16(h)});
}

template <class Op>
void CombineCollisionMap(int16_t id, int32_t cx, int32_t cy, _OBJECT* obj, int32_t value, int32_t w, int32_t h, Op op)
{
    // Recorded before -1 is resolved and before clipping, so the message carries the caller's
    // arguments, including a value or position of -1.
    RecordCollisionChange(id, obj, value, cx, cy, w, h);
    if (value == -1 && obj)
        value = obj->lFlags;
    // Both coordinates must be -1 to take the object's footprint. Otherwise cx, cy is the top-left
    // corner, not the centre, and a lone -1 is an ordinary position that Clip cuts off.
    const CellRect r = (cx == -1 && cy == -1 && obj) ? Footprint(0, 0, -1, -1, obj) : CellRect{cx, cy, w, h};
    if (!gMapLayers.fineGrid.getData())
        return;
    const CellRect clipped = Clip(r);
    if (clipped.empty())
        return;
    const uint32_t occupant = OccupantValue(obj);
    ForCells(clipped, [&](uint32_t& cell, int32_t, int32_t) {
        // The occupant is replaced before op runs, so the value's low 14 bits act on the new
        // number as well.
        cell = op(static_cast<uint32_t>(value), (cell & ~kCellOccupantMask) | occupant);
    });
}

} // namespace

uint32_t FindFootprintOccupant(int32_t width, int32_t cx, int32_t cy, _OBJECT* obj, uint32_t mask, int32_t height,
                               int32_t ignoredObjNr)
{
    // Reset before the early returns, so an empty footprint does not leave the previous test's
    // result behind.
    gFootprintTest = FootprintTest{};
    const CellRect r = Footprint(width, height, cx, cy, obj);
    if (r.empty())
        return 0;
    if (!Inside(r)) {
        gFootprintTest.bits = kCellOutsideBits;
        return kCellOutsideBits;
    }
    const uint32_t ignored = ignoredObjNr >= 0 ? (static_cast<uint32_t>(ignoredObjNr) + 1u) & kCellOccupantMask : 0u;
    uint32_t occupant = 0;
    ForCells(r, [&](uint32_t cell, int32_t x, int32_t y) {
        const uint32_t who = cell & kCellOccupantMask;
        if (who != 0 && who != ignored)
            occupant = who;
        // Without the test for 0, a call that ignores nobody would skip the empty cells, and their
        // masked flags would go unseen.
        if (ignored != 0 && who == ignored)
            return;
        if (cell & mask) {
            gFootprintTest.bits |= cell & mask;
            gFootprintTest.cellX = x;
            gFootprintTest.cellY = y;
        }
    });
    if (occupant != 0)
        gFootprintTest.lastOccupant = MainObject(static_cast<int32_t>(occupant) - 1);
    if (occupant == 0 && gFootprintTest.bits == 0)
        return 0;
    // Flag bits take precedence over the occupant, so the result alone does not tell who stands
    // there; gFootprintTest.lastOccupant does.
    return gFootprintTest.bits != 0 ? gFootprintTest.bits : occupant;
}

int32_t FindOccupantAtCell(_OBJECT* obj, int32_t& cx, int32_t& cy, int32_t width, int32_t height, uint32_t mask)
{
    const int32_t ignored = obj ? obj->sObjNr : -1;
    const bool startInside = gMapLayers.fineGrid.getData() && cx >= 0 && cy >= 0 && cx < gMapLayers.cellsX &&
                             cy < gMapLayers.cellsY;
    // A start outside the map searches for cells whose region bits are 0.
    const uint32_t region = startInside ? Row(cy)[cx] & kCellRegionMask : 0u;
    auto tryCell = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= gMapLayers.cellsX || y >= gMapLayers.cellsY)
            return false;
        // The region is compared at the centre cell alone; the rest of the footprint is checked
        // for occupants and masked bits.
        if ((Row(y)[x] & kCellRegionMask) != region)
            return false;
        return FindFootprintOccupant(width, x, y, obj, mask, height, ignored) == 0;
    };
    // Rings grow outwards, so the result is nearest by the larger of the x and y distances. Ring 2
    // around (10, 10) tries 5 cells on top, 4 on the right, 4 at the bottom and 3 on the left,
    // each of the 16 once. When nothing is found, cx and cy keep their values.
    for (int32_t ring = 0; ring < kFreePlaceRings; ++ring) {
        // The ring's cells: top row, right column, bottom row backwards, left column upwards.
        const int32_t x0 = cx - ring, y0 = cy - ring, x1 = cx + ring, y1 = cy + ring;
        auto found = [&](int32_t x, int32_t y) {
            if (!tryCell(x, y))
                return false;
            cx = x;
            cy = y;
            return true;
        };
        if (ring == 0) {
            if (found(cx, cy))
                return 0;
            continue;
        }
        for (int32_t x = x0; x <= x1; ++x)
            if (found(x, y0))
                return 0;
        for (int32_t y = y0 + 1; y <= y1; ++y)
            if (found(x1, y))
                return 0;
        for (int32_t x = x1 - 1; x >= x0; --x)
            if (found(x, y1))
                return 0;
        for (int32_t y = y1 - 1; y > y0; --y)
            if (found(x0, y))
                return 0;
    }
    return -1;
}

void WriteObjectFootprint(int32_t width, int32_t cy, int32_t height, _OBJECT* obj, int32_t cx, bool clearOnly)
{
    const CellRect r = Footprint(width, height, cx, cy, obj);
    if (r.empty() || !Inside(r))
        return;
    const uint32_t occupant = clearOnly ? 0u : OccupantValue(obj);
    // The flags stay. Whoever is entered in these cells is overwritten or cleared, not just obj.
    ForCells(r, [&](uint32_t& cell, int32_t, int32_t) { cell = (cell & ~kCellOccupantMask) | occupant; });
}

_OBJECT* UpdateObjectFootprint(int32_t cx, _OBJECT* obj, int32_t value, int32_t cy, int32_t width, int32_t height)
{
    if (!obj)
        return nullptr;
    const CellRect r = Footprint(width, height, cx, cy, obj);
    if (r.empty() || !Inside(r))
        return nullptr;
    const uint32_t own = OccupantValue(obj);
    // Comes before the blocker check, so the object's own entry is gone even when another blocker
    // is returned.
    ForCells(r, [&](uint32_t& cell, int32_t, int32_t) {
        if ((cell & kCellOccupantMask) == own)
            cell &= ~kCellOccupantMask;
    });
    if (obj->lCmdFlags & CMDFLAG_FOOTPRINT_BLOCKER) {
        FindFootprintOccupant(width, cx, cy, obj, kCellOutsideBits, height, obj->sObjNr);
        // Taken from gFootprintTest because the return value may hold flag bits instead of an
        // occupant.
        _OBJECT* other = gFootprintTest.lastOccupant;
        if (other && other != obj && (other->lCmdFlags & CMDFLAG_FOOTPRINT_BLOCKER))
            return other;
    }
    const uint32_t flags = static_cast<uint32_t>(value == -1 ? obj->lFlags : value) & ~kCellOccupantMask;
    // Clears other occupants of the footprint too. A value of 0 removes the occupants and leaves
    // the flags.
    ForCells(r, [&](uint32_t& cell, int32_t, int32_t) { cell &= ~(kCellOccupantMask | flags); });
    return nullptr;
}

void OrCollisionMap(int32_t cx, int32_t cy, _OBJECT* obj, int32_t value, int32_t width, int32_t height)
{
    // With value 0x80000000 and object number 4, cell 0x01000007 becomes 0x81000005: the occupant
    // 7 gives way to 5, then the flag is added.
    CombineCollisionMap(NETMSG_ORCOLLISIONMAP, cx, cy, obj, value, width, height,
                        [](uint32_t v, uint32_t cell) { return v | cell; });
}

void AndCollisionMap(int32_t cx, _OBJECT* obj, int32_t cy, int32_t value, int32_t width, int32_t height)
{
    // A value with zero low bits also erases the occupant just written: 0x01000000 with object
    // number 4 turns cell 0x01800007 into 0x01000000.
    CombineCollisionMap(NETMSG_ANDCOLLISIONMAP, cx, cy, obj, value, width, height,
                        [](uint32_t v, uint32_t cell) { return v & cell; });
}

} // namespace km
