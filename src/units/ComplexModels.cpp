// Building complex models: diamond grid, footprint sizes and offsets, placement test, members.
#include "units/ComplexModels.h"

#include "control/WorkOrders.h"
#include "gfx/NamedRef.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_string.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "map/TileGroups.h"
#include "net/NetMessages.h"
#include "objects/store/ObjectHooks.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "units/NameTables.h"
#include "units/PlacementCells.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <cctype>
#include <string>

namespace km {

namespace {

// Works out where a building may stand and creates the objects its model describes. A type's row
// leads to a tile group named after the type; its "c_snap" tiles give the footprint size and,
// together with "c_objects", the offset from a diamond's centre. Sizes and offsets are cached per
// row until ResetComplexModels, which has to run when the tile groups or type names change.
// Placement tests walk a lattice of diamonds around the snapped point and try a check tile on the
// ground. Hubs take another path, snapping to an existing class 1 object.
constexpr int16_t kSizeUnknown = -1;
// Rows lie half a diamond height apart and odd rows shift by half a width, which together reach
// the centre of each diamond in the range.
constexpr int32_t kLatticeStepX = 2 * kDiamondHalfW;
constexpr int32_t kLatticeStepY = kDiamondHalfH;
constexpr int32_t kLatticeReachX = 768;
constexpr int32_t kLatticeReachY = 384;

// These flags say whether the arrays hold markers or results yet; clearing a flag is enough to
// have its array refilled on next use.
bool s_sizeCacheFilled = false;
bool s_offsetCacheFilled = false;
std::array<int16_t, kComplexCacheRows> s_sizes;
std::array<_ipoint, kComplexCacheRows> s_offsets;
// Handles instead of pointers, since objects may go away between their creation and the reading of
// this list.
std::vector<CObjHandle> s_built;

// A variant of a model: "CTYPE_" and its code, in any letter case.
bool IsVariant(const CTileGroup* group)
{
    static constexpr char kPrefix[] = "CTYPE_";
    if (!group || !group->name || group->name->size() < 6)
        return false;
    // The cast matters because toupper is undefined for negative char values.
    for (size_t i = 0; i < 6; ++i)
        if (std::toupper(static_cast<unsigned char>((*group->name)[i])) != kPrefix[i])
            return false;
    return true;
}

bool Cached(int16_t row)
{
    // Rows outside the cache are still valid to ask for; their values are computed anew on each
    // call.
    return row >= 0 && row < kComplexCacheRows;
}

const char* TypeName(int16_t row)
{
    const auto& hook = GetObjectHooks().types.typeName;
    const char* name = hook ? hook(row) : ObjectTypeNames().getName(row);
    return name && *name ? name : nullptr;
}

// A missing group has the empty box.
TileGroupBox Box(const CTileGroup* group, bool withSubGroups)
{
    // The corners start inverted, so a box that nothing has filled reads as empty in IsEmpty.
    TileGroupBox box{32767, 32767, 0, 0};
    if (group)
        group->getBoundingBox(box, true, withSubGroups);
    return box;
}

bool IsEmpty(const TileGroupBox& box)
{
    return box.x1 > box.x2 || box.y1 > box.y2;
}

// The centre of a box; an empty box (or a missing group) counts as the origin.
_ipoint Centre(const TileGroupBox& box)
{
    if (IsEmpty(box))
        return {0, 0};
    // Edges are inclusive, hence the + 1: a box from 0 to 63 is 64 wide and has its centre at 32.
    return {box.x1 + (box.x2 - box.x1 + 1) / 2, box.y1 + (box.y2 - box.y1 + 1) / 2};
}

// Reads the size from the number of "c_snap" tiles. From size 2 on, size n has 4 * (n - 1) tiles,
// the rim of an n by n diamond: 12 tiles give 4. A missing model or snap group gives 0, which is
// cached like a real size.
int32_t ComputeDiamondSize(int16_t row, bool& cacheIt)
{
    cacheIt = true;
    CTileGroup* model = FindComplexModel(row);
    const CTileGroup* snap = model ? model->findSubGroup("c_snap", true) : nullptr;
    if (!snap)
        return 0;
    switch (static_cast<int32_t>(snap->members.size())) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 12:
        return 4;
    case 16:
        return 5;
    default:
        break;
    }
    // An odd count is not cached, so a later query counts the tiles again and reports the problem
    // again.
    cacheIt = false;
    _string text;
    text.format("Group: %d (%s) has no standard diamondsize according to objects in c_snap", row,
                TypeName(row) ? TypeName(row) : "");
    _exception::raise(text);
    return 0;
}

_ipoint ComputeSnapOffset(int16_t row, bool& cacheIt)
{
    cacheIt = false;
    CTileGroup* model = FindComplexModel(row);
    if (!model)
        return {};
    // Only a found model makes the result cacheable; until then the lookup is repeated, so a model
    // loaded later is picked up.
    cacheIt = true;
    const CTileGroup* snap = model->findSubGroup("c_snap", true);
    _ipoint s = Centre(Box(snap, true));
    // With objects centred at (300, 200) and four snap tiles centred at (200, 180), the offset is
    // 100 less half a diamond width, and 20 less half a diamond height because size 2 is even.
    if (snap && snap->members.size() > 1)
        s.x += kDiamondHalfW;
    const _ipoint o = Centre(Box(model->findSubGroup("c_objects", true), true));
    _ipoint offset(o.x - s.x, o.y - s.y);
    // An even footprint has its middle on a diamond's edge row, not in a diamond's centre; the
    // placement tests lift their midpoint by the same amount.
    if (GetComplexDiamondSize(row) % 2 == 0)
        offset.y -= kDiamondHalfH;
    return offset;
}

// A lazily resolved reference to the "checkTile" group and the tile it tests with.
struct CheckTile
{
    CNamedRef ref{"checkTile"};
    _TILE* resolve(int16_t& slot)
    {
        CTileGroup* group = ResolveTileGroup(ref, &gTileGroupRefs, true);
        // Read after the resolve, so that the slot belongs to the group just looked up.
        slot = ref.sIndex;
        return group && !group->members.empty() ? group->members.front() : nullptr;
    }
};

CheckTile& PlacementCheckTile()
{
    static CheckTile tile;
    return tile;
}

CheckTile& OccupiedCheckTile()
{
    static CheckTile tile;
    return tile;
}

// Takes the centre of a diamond in pixels and tests the tile at its upper left corner in tile
// units. The tile set slot of gMapLayers stays changed afterwards.
bool CheckTileFits(CheckTile& check, int32_t px, int32_t py)
{
    int16_t slot = -1;
    _TILE* tile = check.resolve(slot);
    if (!tile || slot < 0)
        return true; // nothing to test the ground with
    gMapLayers.setTileSetSlot(slot);
    return gMapLayers.canPlaceTile(tile, (px - kDiamondHalfW) / 32, (py - kDiamondHalfH) / 32, nullptr);
}

bool IsSelectableClassOne(const _OBJECT* obj)
{
    return obj && !obj->bDead && obj->bSelectable && g_ItemDb.getInt(obj->sGroup, COL_CLASS) == 1;
}

// Creates the members of one "c_objects" sub-group and, below them, of its own sub-groups.
int32_t CreateMembers(const CTileGroup* group, _OBJECT* parent, int32_t dx, int32_t dy, int16_t party,
                      const char* code)
{
    if (!group || !group->name)
        return 0;
    const _enumTable& names = ObjectTypeNames();
    const int index = names.findName(group->name->c_str(), true);
    // A group whose name is no object type gets row -1: it creates nothing itself, but its
    // sub-groups are still walked, then without a parent.
    const int16_t row = index < 0 ? int16_t(-1) : static_cast<int16_t>(names.getValue(group->name->c_str(), true));
    int32_t made = 0;
    _OBJECT* first = nullptr;
    if (row >= 0) {
        for (const _TILE* tile : group->members) {
            if (!tile)
                continue;
            // Objects stand on the centre of their tile: with dx 1000, sX 64 and a width of 32, x
            // becomes 1000 + 64 + 16 = 1080.
            const float x = static_cast<float>(dx + tile->sX + tile->sWidth / 2);
            const float y = static_cast<float>(dy + tile->sY + tile->sHeight / 2);
            // CreateObject takes its start state and announcing from globals, so they are set just
            // around the call and put back before the null test; a failed creation thus leaves
            // nothing behind for the next object.
            const int32_t announce = gAnnounceNewObjects;
            gAnnounceNewObjects = 1;
            gNewObjectState = kComplexMemberState;
            _OBJECT* obj = CreateObject(party, row, x, y, UseTypeRoutine, UseTypeRoutine, kFromType, kFromType,
                                        kFromType, gObjectList, gObjectPool);
            gNewObjectState = 1;
            gAnnounceNewObjects = announce;
            if (!obj)
                continue;
            ++made;
            // The parent is the first object made from the group above; members of a top group
            // have none.
            if (parent)
                obj->hParent.set(parent);
            else
                obj->hParent.clear();
            obj->bSelectable = 0;
            CObjHandle handle;
            handle.set(obj);
            s_built.push_back(handle);
            // Only the first object of a group carries the variant's code, and the host sends it
            // to the clients. It also becomes the parent for the sub-groups.
            if (!first) {
                first = obj;
                obj->szCType[0] = code[0];
                obj->szCType[1] = code[0] ? code[1] : '\0';
                obj->szCType[2] = '\0';
                if (ObjIsHost()) {
                    net_post(NetMsg<NETMSG_SETCOMPLEXTYPE>{
                        .objNr = obj->sObjNr,
                        .type0 = static_cast<uint8_t>(obj->szCType[0]),
                        .type1 = static_cast<uint8_t>(obj->szCType[1])});
                }
            }
        }
    }
    // Sub-groups come after the group's own members because they need first as their parent.
    for (const CTileGroup* sub : group->subGroups)
        made += CreateMembers(sub, first, dx, dy, party, code);
    return made;
}

} // namespace

CTileGroup* FindComplexModel(int16_t row, int16_t* slot)
{
    const char* name = TypeName(row);
    if (!name)
        return nullptr;
    char text[160];
    std::snprintf(text, sizeof text, "Complex_%s", name);
    // Slots are searched in ascending order and the first match wins; the slot output is written
    // only on a hit.
    for (int16_t s = 0; s < kTileSetSlots; ++s)
        if (CTileGroup* group = gTileGroupLists[s].find(text)) {
            if (slot)
                *slot = s;
            return group;
        }
    return nullptr;
}

_ipoint DiamondCentre(int32_t x, int32_t y)
{
    return PickTileEdgeMidpoint(2 * kDiamondHalfW, x, y, 2 * kDiamondHalfH);
}

int32_t GetComplexDiamondSize(int16_t row)
{
    if (!Cached(row)) {
        bool cacheIt = false;
        return ComputeDiamondSize(row, cacheIt);
    }
    if (!s_sizeCacheFilled) {
        s_sizes.fill(kSizeUnknown);
        s_sizeCacheFilled = true;
    }
    if (s_sizes[static_cast<size_t>(row)] != kSizeUnknown)
        return s_sizes[static_cast<size_t>(row)];
    bool cacheIt = false;
    const int32_t size = ComputeDiamondSize(row, cacheIt);
    // Size 0 is a cached result too, which is why the unknown marker is -1.
    if (cacheIt)
        s_sizes[static_cast<size_t>(row)] = static_cast<int16_t>(size);
    return size;
}

_ipoint GetComplexSnapOffset(int16_t row)
{
    // Class 1 types sit on the diamond's centre, whatever their model holds.
    if (g_ItemDb.getInt(row, COL_CLASS) == 1)
        return {0, 0};
    if (!Cached(row)) {
        bool cacheIt = false;
        return ComputeSnapOffset(row, cacheIt);
    }
    if (!s_offsetCacheFilled) {
        s_offsets.fill(_ipoint());
        s_offsetCacheFilled = true;
    }
    const _ipoint& cached = s_offsets[static_cast<size_t>(row)];
    // An entry counts as filled once either coordinate differs from kComplexNone.
    if (cached.x != kComplexNone || cached.y != kComplexNone)
        return cached;
    bool cacheIt = false;
    const _ipoint offset = ComputeSnapOffset(row, cacheIt);
    if (cacheIt)
        s_offsets[static_cast<size_t>(row)] = offset;
    return offset;
}

_ipoint GetComplexSnapPos(int16_t row, int32_t x, int32_t y)
{
    // A hub moves to a nearby anchor first; without one the given point is snapped like that of
    // other types.
    if (row == GROUP_CU_HUB) {
        const _ipoint anchor = HubSnapPoint(x, y);
        if (anchor.x != kComplexNone || anchor.y != kComplexNone)
            x = anchor.x, y = anchor.y;
    }
    const _ipoint centre = DiamondCentre(x, y);
    _ipoint offset = GetComplexSnapOffset(row);
    if (offset.x == kComplexNone || offset.y == kComplexNone)
        offset = {0, 0}; // no model: the diamond's centre
    return {centre.x + offset.x, centre.y + offset.y};
}

_ipoint GetComplexDisplayOffset(int16_t row)
{
    CTileGroup* model = FindComplexModel(row);
    const CTileGroup* display = model ? model->findSubGroup("c_display", true) : nullptr;
    const TileGroupBox box = Box(display, true);
    if (!display || IsEmpty(box))
        return {0, 0};
    const _ipoint objects = Centre(Box(model->findSubGroup("c_objects", true), true));
    // From the centre of the objects to the upper left corner of the display group, so adding the
    // snapped position gives the corner to draw at.
    return {box.x1 - objects.x, box.y1 - objects.y};
}

_ipoint GetComplexDisplayPos(int16_t row, int32_t x, int32_t y)
{
    const _ipoint offset = GetComplexDisplayOffset(row);
    const _ipoint snapped = GetComplexSnapPos(row, x, y);
    return {offset.x + snapped.x, offset.y + snapped.y};
}

// Yields the vector from a control's centre to the group's upper left corner, which added to a
// point puts the control on that point. Kind 1 uses "c_mousecenter", kind 2 the control named
// after the type, other kinds the whole "c_controls" group.
bool GetComplexControlOffset(const CTileGroup* group, const char* subGroup, int32_t kind, int16_t row, int32_t& dx,
                             int32_t& dy)
{
    if (!group)
        return false;
    // Looked up before group is narrowed to the sub-group, since the controls hang under the whole
    // model.
    const CTileGroup* controls = group->findSubGroup("c_controls", false);
    if (subGroup) {
        group = group->findSubGroup(subGroup, true);
        if (!group)
            return false;
    }
    const TileGroupBox box = Box(group, true);
    const int32_t x1 = IsEmpty(box) ? 0 : box.x1;
    const int32_t y1 = IsEmpty(box) ? 0 : box.y1;
    const CTileGroup* control = controls;
    if (controls && kind == 1) {
        control = controls->findSubGroup("c_mousecenter", false);
    } else if (controls && kind == 2) {
        const CTileGroup* objects = controls->findSubGroup("c_objects", false);
        const char* name = TypeName(row);
        control = objects && name ? objects->findSubGroup(name, false) : nullptr;
        // With controls present, kind 2 fails if the type has none; a missing "c_mousecenter"
        // falls through to the box's middle instead.
        if (!control)
            return false;
    }
    if (!control) {
        // Half the size, negated: a box from 0 to 191 gives -96.
        dx = IsEmpty(box) ? 0 : -((box.x2 - box.x1 + 1) / 2);
        dy = IsEmpty(box) ? 0 : -((box.y2 - box.y1 + 1) / 2);
        return true;
    }
    const _ipoint c = Centre(Box(control, false));
    dx = x1 - c.x;
    dy = y1 - c.y;
    return true;
}

// Works in tiles, not pixels. It places the group by its mouse centre, then shifts it so that its
// first snap tile lies on the diamond grid.
_ipoint AlignComplexPos(const CTileGroup* group, int32_t x, int32_t y)
{
    int32_t mx = 0, my = 0;
    GetComplexControlOffset(group, nullptr, 1, -1, mx, my);
    int32_t cx = x + mx / 32;
    int32_t cy = y + my / 32;
    const CTileGroup* snap = group ? group->findSubGroup("c_snap", true) : nullptr;
    const _TILE* first = snap && !snap->members.empty() ? snap->members.front() : nullptr;
    if (!first)
        return {cx, cy};
    const TileGroupBox box = Box(group, true);
    const int32_t tx = first->sX + first->sWidth / 2 - (IsEmpty(box) ? 0 : box.x1);
    const int32_t ty = first->sY + first->sHeight / 2 - (IsEmpty(box) ? 0 : box.y1);
    // Adds one grid step before the remainder is taken off. If the step were 4 tiles and the snap
    // tile stood at 10, it would go to 14 and back by 2 to 12.
    cx += kDiamondHalfW / 32;
    cy += kDiamondHalfH / 32;
    return {cx - (cx + tx / 32) % (kDiamondHalfW / 32), cy - (cy + ty / 32) % (kDiamondHalfH / 32)};
}

CTileGroup* PickComplexVariant(CMapLayers& layers, CTileGroup* complex, int16_t row, int16_t slot, int32_t x,
                               int32_t y, bool& fits)
{
    fits = false;
    CTileGroup* variant = nullptr;
    if (complex)
        for (CTileGroup* sub : complex->subGroups)
            if (IsVariant(sub)) {
                // Only the first variant is considered; later ones are not tried when it does not
                // fit.
                variant = sub;
                break;
            }
    if (!variant)
        return nullptr;
    // The slot has to be set before the placement test, as the variant's tiles belong to that tile
    // set.
    layers.setTileSetSlot(slot);
    const _ipoint aligned = AlignComplexPos(variant, x, y);
    if (row != GROUP_CU_HUB) {
        fits = layers.canPlaceTileGroup(variant, aligned.x, aligned.y, false);
        return variant;
    }
    const TileGroupBox snap = Box(variant->findSubGroup("c_snap", true), true);
    const TileGroupBox whole = Box(variant, true);
    const int32_t sx1 = IsEmpty(snap) ? 0 : snap.x1, sy1 = IsEmpty(snap) ? 0 : snap.y1;
    const int32_t vx1 = IsEmpty(whole) ? 0 : whole.x1, vy1 = IsEmpty(whole) ? 0 : whole.y1;
    const int32_t sw = IsEmpty(snap) ? 0 : snap.x2 - snap.x1 + 1, sh = IsEmpty(snap) ? 0 : snap.y2 - snap.y1 + 1;
    // Pixel position of the snap group's centre once the variant stands at the aligned tile; the
    // object number in that cell decides whether a hub fits.
    const int32_t px = aligned.x * 32 + sx1 - vx1 + sw / 2;
    const int32_t py = aligned.y * 32 + sy1 - vy1 + sh / 2;
    const int16_t number = GetOpsIdGrid() ? GetOpsIdCell(px, py) : kOpsIdNone;
    const _OBJECT* obj = number == kOpsIdNone ? nullptr : MainObject(number);
    fits = obj && !obj->bDeleteMark && g_ItemDb.getInt(obj->sGroup, COL_CLASS) == 1;
    return variant;
}

_ipoint HubSnapPoint(int32_t x, int32_t y)
{
    CObjectList* list = GetNextFreeObjectPtrs();
    // A full list pool gives the same answer as finding no object.
    if (!list)
        return {};
    LockAndClearObjectPtrs(__LINE__, list, __FILE__);
    _ipoint found;
    CollectObjectsInRadius(list, x, y, kHubSnapRadius);
    for (CObjectList::Node* node = list->first(); node; node = node->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(node->pObj);
        if (IsSelectableClassOne(obj)) {
            found = {static_cast<int32_t>(static_cast<float>(obj->sOffsetX) + obj->fX),
                     static_cast<int32_t>(static_cast<float>(obj->sOffsetY) + obj->fY)};
            // Leaves the loop instead of returning, because the borrowed list must still be
            // cleared and unlocked. The first match in list order is taken, not the nearest.
            break;
        }
    }
    list->clear();
    UnlockObjectPtrs(list);
    return found;
}

bool CheckComplexPlacement(int16_t row, int32_t x, int32_t y)
{
    if (row == GROUP_CU_HUB) {
        const _ipoint anchor = HubSnapPoint(x, y);
        // A hub needs no free ground, just an anchor in reach.
        return anchor.x != kComplexNone || anchor.y != kComplexNone;
    }
    const _ipoint centre = DiamondCentre(x, y);
    const int32_t size = GetComplexDiamondSize(row);
    if (size <= 0)
        return true; // no footprint: no lattice point lies inside
    const int32_t midY = size % 2 == 0 ? centre.y - kDiamondHalfH : centre.y;
    for (int32_t oy = -kLatticeReachY; oy <= kLatticeReachY; oy += kLatticeStepY) {
        // Compared with 0 and not 1, since the remainder of a negative odd row is -1.
        const bool odd = (oy / kLatticeStepY) % 2 != 0;
        for (int32_t ox = -kLatticeReachX; ox <= kLatticeReachX; ox += kLatticeStepX) {
            const int32_t px = centre.x + ox + (odd ? kDiamondHalfW : 0);
            const int32_t py = centre.y + oy;
            // The footprint is a diamond size times as wide and high as a single one, so size 3
            // spans six half widths.
            if (!PointInDiamond(static_cast<int16_t>(centre.x), static_cast<int16_t>(midY), static_cast<int16_t>(px),
                                static_cast<int16_t>(py), static_cast<int16_t>(size * 2 * kDiamondHalfW),
                                static_cast<int16_t>(size * 2 * kDiamondHalfH)))
                continue;
            if (!CheckTileFits(PlacementCheckTile(), px, py))
                return false;
        }
    }
    return true;
}

// Walks the same lattice as CheckComplexPlacement but reports points outside the footprint as
// well, and goes on after one that does not fit. With size 0 no cell is in the footprint.
void ForEachPlacementCell(int16_t row, int32_t x, int32_t y, const std::function<void(const PlacementCell&)>& visit)
{
    const _ipoint centre = DiamondCentre(x, y);
    const int32_t size = GetComplexDiamondSize(row);
    const int32_t midY = size % 2 == 0 ? centre.y - kDiamondHalfH : centre.y;
    for (int32_t oy = -kLatticeReachY; oy <= kLatticeReachY; oy += kLatticeStepY) {
        const bool odd = (oy / kLatticeStepY) % 2 != 0;
        for (int32_t ox = -kLatticeReachX; ox <= kLatticeReachX; ox += kLatticeStepX) {
            PlacementCell cell;
            cell.dx = ox + (odd ? kDiamondHalfW : 0);
            cell.dy = oy;
            cell.x = centre.x + cell.dx;
            cell.y = centre.y + cell.dy;
            cell.inFootprint =
                size > 0 && PointInDiamond(static_cast<int16_t>(centre.x), static_cast<int16_t>(midY),
                                           static_cast<int16_t>(cell.x), static_cast<int16_t>(cell.y),
                                           static_cast<int16_t>(size * 2 * kDiamondHalfW),
                                           static_cast<int16_t>(size * 2 * kDiamondHalfH));
            cell.fits = CheckTileFits(PlacementCheckTile(), cell.x, cell.y);
            visit(cell);
        }
    }
}

bool IsDiamondOccupied(int32_t x, int32_t y)
{
    const _ipoint centre = DiamondCentre(x, y);
    // If the check tile cannot be resolved, the diamond is reported as free.
    return !CheckTileFits(OccupiedCheckTile(), centre.x, centre.y);
}

int32_t CreateComplexObjects(CTileGroup* variant, int32_t x, int32_t y, int16_t party)
{
    if (!variant || ObjIsClient())
        return 0;
    // The map's ADDOBJECTS command may name the variant's "c_objects" itself; the code comes
    // from the variant above it.
    const CTileGroup* objects = variant->hasName("c_objects") ? variant : variant->findSubGroup("c_objects", true);
    // Climbs from the given group to the variant that holds the code; without one the code stays
    // empty.
    const CTileGroup* named = variant;
    while (named && !IsVariant(named))
        named = named->parent;
    char code[3] = {};
    if (named && named->name->size() > 6) {
        // The two characters after the prefix: "CTYPE_AB3" gives A and B, and the rest is ignored.
        code[0] = (*named->name)[6];
        code[1] = named->name->size() > 7 ? (*named->name)[7] : '\0';
    }
    // The box of the group passed in, so x and y mean its upper left corner, also when that group
    // is "c_objects" itself.
    const TileGroupBox box = Box(variant, true);
    const int32_t dx = x - (IsEmpty(box) ? 0 : box.x1);
    const int32_t dy = y - (IsEmpty(box) ? 0 : box.y1);
    int32_t made = 0;
    if (objects)
        for (const CTileGroup* sub : objects->subGroups)
            made += CreateMembers(sub, nullptr, dx, dy, party, code);
    return made;
}

std::vector<_OBJECT*> ComplexBuildObjects()
{
    std::vector<_OBJECT*> objects;
    // Objects that no longer exist are skipped, so the result can be shorter than the stored list.
    for (const CObjHandle& handle : s_built)
        if (_OBJECT* obj = handle.getObject())
            objects.push_back(obj);
    return objects;
}

void ClearComplexBuildObjects()
{
    // Forgets the handles only; the objects stay in play.
    s_built.clear();
}

void ResetComplexModels()
{
    s_sizeCacheFilled = false;
    s_offsetCacheFilled = false;
    s_built.clear();
    // The references must go with the caches, or the tests could keep a tile group from the former
    // tile sets.
    PlacementCheckTile().ref.reset();
    OccupiedCheckTile().ref.reset();
}

void InstallComplexModels()
{
    ObjectTypeHooks& types = GetObjectHooks().types;
    types.getComplexSnapOffset = [](int16_t row, int32_t& x, int32_t& y) {
        const _ipoint offset = GetComplexSnapOffset(row);
        x = offset.x;
        y = offset.y;
        // The output is written even when there is no offset, so the caller has to go by the
        // return value.
        return offset.x != kComplexNone || offset.y != kComplexNone;
    };
    types.getComplexDiamondSize = [](int16_t row) { return GetComplexDiamondSize(row); };
    GetObjectHooks().groups.FindHubAnchorNear = [](int32_t x, int32_t y, int32_t& outX, int32_t& outY) {
        const _ipoint anchor = HubSnapPoint(x, y);
        outX = anchor.x;
        outY = anchor.y;
        return anchor.x != kComplexNone || anchor.y != kComplexNone;
    };
    GetMapObjectSlots().createComplexObjects = [](CTileGroup* group, int32_t x, int32_t y, int16_t party) {
        return CreateComplexObjects(group, x, y, party);
    };
    // A build order tests its site with the type's complex model.
    GetWorkOrderHooks().checkComplexPlacement = [](int16_t row, int32_t x, int32_t y) {
        return CheckComplexPlacement(row, x, y);
    };
}

} // namespace km
