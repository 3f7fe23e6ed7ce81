// The building site preview under the pointer: tile check grid, complex display, network lines.
#include "app/PlacementPreview.h"

#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/color.h"
#include "map/TileGroupPreview.h"
#include "map/TileGroups.h"
#include "map/Tiles.h"
#include "objects/record/Object.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/ResNetwork.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "units/ComplexModels.h"
#include "units/PlacementCells.h"

#include <cmath>

using namespace km;

namespace {

constexpr int16_t kRowHub = 684;               // stands on its anchor: no grid
constexpr int16_t kRowsForbidding[] = {909, 910}; // map objects that keep buildings away
constexpr int32_t kColForbiddenRange = 22;
constexpr int32_t kColNetworkNode = 96;
// Measured with the vertical distance doubled, so the grid covers an ellipse: under 1152 to either
// side, under 576 up or down.
constexpr float kGridReach = 1152.0f;
constexpr uint32_t kFits = 0xFFFFFFFF;
constexpr uint32_t kBlocked = 0xFFFF0000;
constexpr uint32_t kFree = 0xFF808080;
constexpr uint32_t kNearForbidden = 0xFF800080;
constexpr uint32_t kLine = 0xFF404040;

// Whether a map object of the forbidding kinds in view reaches the point.
bool NearForbiddingObject(int32_t x, int32_t y)
{
    // Without an object list nothing can forbid, so the answer is false.
    if (!gObjectList)
        return false;
    const int32_t vx = CameraPositionX, vy = CameraPositionY;
    const int32_t vw = CGfxEngine::s_lScreenWidth, vh = CGfxEngine::s_lScreenHeight;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (obj->sGroup != kRowsForbidding[0] && obj->sGroup != kRowsForbidding[1])
            continue;
        const float ox = obj->fX + static_cast<float>(obj->sOffsetX);
        const float oy = obj->fY + static_cast<float>(obj->sOffsetY);
        // The object's own point must lie in the view, left and top edges included, right and
        // bottom excluded. One just off screen is skipped even if its range reaches the cell.
        if (ox < static_cast<float>(vx) || oy < static_cast<float>(vy) || ox >= static_cast<float>(vx + vw) ||
            oy >= static_cast<float>(vy + vh))
            continue;
        // Each object's range comes from its own row. The distance is a plain circle, without the
        // grid's doubled vertical, and a point exactly at the range counts as near.
        const float range = static_cast<float>(g_ItemDb.getInt(obj->sGroup, kColForbiddenRange));
        if (std::hypot(static_cast<float>(x) - ox, static_cast<float>(y) - oy) <= range)
            return true;
    }
    return false;
}

} // namespace

// Colours each cell by its placement check: footprint cells show whether they fit, while cells
// around them appear only when they fit and fade with distance.
void DrawTileCheckGrid(CGfxEngine& engine, int16_t row, int32_t mapX, int32_t mapY)
{
    static CNamedRef icons("GUI_Icons128");
    // The cast gives null when the reference does not resolve to a set, and the grid is then left
    // out.
    auto* set = dynamic_cast<CGfxSet*>(icons.resolveGfx(&gGfxRefs, true));
    PureGfx* icon = set ? set->get(0) : nullptr;
    if (!icon)
        return;
    engine.setDrawMode(4);
    ForEachPlacementCell(row, mapX, mapY, [&](const PlacementCell& cell) {
        const float dx = static_cast<float>(cell.dx), dy = static_cast<float>(2 * cell.dy);
        // For example, dx 576 and dy 0 give 0.5, while dx 0 and dy 576 give 1152 / 1152 = 1.0,
        // which is already outside.
        const float ratio = std::sqrt(dy * dy + dx * dx) / kGridReach;
        if (ratio >= 1.0f)
            return;
        uint32_t colour;
        if (cell.inFootprint) {
            colour = cell.fits ? kFits : kBlocked;
        } else {
            if (!cell.fits)
                return;
            colour = ColorBlend(kFree, 0, ratio);
            // The random test comes first, so the object list is walked only when the remainder is
            // 0. A cell in range therefore switches between purple and its faded grey from draw to
            // draw.
            if (DrawRand() % 4 == 0 && NearForbiddingObject(cell.x, cell.y))
                colour = kNearForbidden;
        }
        engine.setColor(colour);
        engine.drawPureGfx(icon, static_cast<float>(cell.x - CameraPositionX - 64),
                           static_cast<float>(cell.y - CameraPositionY - 64));
    });
}

void DrawComplexDisplay(int16_t row, int32_t mapX, int32_t mapY)
{
    int16_t slot = -1;
    const CTileGroup* model = FindComplexModel(row, &slot);
    const CTileGroup* display = model ? model->findSubGroup("c_display", true) : nullptr;
    // slot is filled by the model lookup and indexes gTiles below, so it must be range-checked as
    // well as the group.
    if (!display || slot < 0 || slot >= kTileSetSlots)
        return;
    const _ipoint at = GetComplexDisplayPos(row, mapX, mapY);
    DrawTileGroupPreview(display, &gTiles[slot], at.x - CameraPositionX, at.y - CameraPositionY, TGP_GLOW);
}

void DrawConnectionLines(CGfxEngine& engine, int16_t row, int32_t mapX, int32_t mapY)
{
    CObjectList* list = GetNextFreeObjectPtrs();
    if (!list)
        return;
    // The scratch list stays locked until the unlock at the end; an early return added in between
    // would leave it locked.
    LockAndClearObjectPtrs(__LINE__, list, __FILE__);
    const int16_t party = ObjLocalParty();
    const _ipoint site = GetComplexSnapPos(row, mapX, mapY);
    CollectGridObjectsInRadius(SECTORS_PARTY, party, list, site.x, site.y, kNetworkLinkRadius);
    engine.setDrawMode(111);
    engine.setColor(kLine);
    engine.setLineWidth(1);
    for (CObjectList::Node* n = list->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        // Only the local party's network nodes get a line; other objects the radius search
        // collected are passed over.
        if (obj->sParty != party || !IsResNetworkNode(obj))
            continue;
        const int32_t x = static_cast<int32_t>(obj->fX) + obj->sOffsetX - CameraPositionX;
        const int32_t y = static_cast<int32_t>(obj->fY) + obj->sOffsetY - CameraPositionY;
        engine.drawLine(site.x - CameraPositionX, site.y - CameraPositionY, x, y);
    }
    UnlockObjectPtrs(list);
}

// Row 0, negative rows and rows past the item data base draw nothing, so the steps below can look
// the row up freely.
void DrawPlacementPreview(CGfxEngine& engine, int16_t row, int32_t mapX, int32_t mapY)
{
    if (row <= 0 || row >= g_ItemDb.getRowCount())
        return;
    if (row != kRowHub)
        DrawTileCheckGrid(engine, row, mapX, mapY);
    DrawComplexDisplay(row, mapX, mapY);
    if (g_ItemDb.getInt(row, kColNetworkNode) != 0)
        DrawConnectionLines(engine, row, mapX, mapY);
}
