// Ghost buildings and tile-group fade-out.
#include "units/GhostBuilding.h"

#include "gfx/NamedRef.h"
#include "kmgen_lib/NetServices.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "net/NetMessages.h"
#include "map/MinTiles.h"
#include "map/TileGroupPreview.h"
#include "map/TileGroups.h"
#include "map/Tiles.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/NetMsgIds.h"
#include "units/ComplexModels.h"
#include "units/HandlerTable.h"
#include "units/NameTables.h"

#include <algorithm>
#include <cstdio>

namespace km {

// Shows a planned building as a shaded model and fades a placed tile group out of the map.
// AddGhostBuilding keeps the planned type row in a counter slot of a new object; DrawGhostBuilding
// reads it back each frame, resolves the model and hands it to the hook held here.
// CreateGroupFadeOut seeds an object with the group, duration and box that ProcessGroupFadeOut
// then works through step by step. InstallGhostBuildings has to run before a ghost can appear,
// since the draw routine returns at once while the hook is empty.
GhostBuildingHooks& GetGhostBuildingHooks()
{
    static GhostBuildingHooks hooks;
    return hooks;
}

void DrawGhostBuilding(_OBJECT* obj)
{
    const auto& draw = GetGhostBuildingHooks().DrawTileGroupShaded;
    if (!obj || !draw)
        return;
    const int16_t row = obj->sCnt[kGhostTypeSlot];
    const char* typeName = ObjectTypeNames().getName(row);
    if (!typeName)
        return;
    // The prefix takes 8 characters and the terminator one, so type names of up to 151 characters
    // fit; snprintf cuts longer ones short.
    char name[160];
    std::snprintf(name, sizeof name, "Complex_%s", typeName);
    // Looked up every frame through a reference of its own: ghosts are few, and nothing is kept.
    CNamedRef ref(name);
    CTileGroup* model = ResolveTileGroup(ref, &gTileGroupRefs, false);
    const int16_t tileSet = ref.sIndex;
    CTileGroup* display = model ? model->findSubGroup("c_display", true) : nullptr;
    if (!display)
        return;
    const _ipoint offset = GetComplexDisplayOffset(row);
    // The float sum is cut to whole pixels before the model's offset is added: offset -16,
    // sOffsetX 4 and fX 100.75 give -16 + 104 = 88.
    const int32_t x = offset.x + static_cast<int32_t>(static_cast<float>(obj->sOffsetX) + obj->fX);
    const int32_t y = offset.y + static_cast<int32_t>(static_cast<float>(obj->sOffsetY) + obj->fY);
    draw(display, tileSet, x, y, kGhostShadeMode);
}

// Frame time gathers until one step is due, then the group is shaded once and sSubState counts it.
// The step that brings the count to kFadeSteps also removes the group and marks the object
// deleted.
void ProcessGroupFadeOut(_OBJECT* obj)
{
    if (!obj || obj->bDeleteMark)
        return;
    CTileGroup* group = obj->pModelNode;
    if (!group) {
        obj->bDeleteMark = 1; // nothing left to fade (a loaded game keeps no group address)
        return;
    }
    // A duration below 32 ms still takes one ms a step, so the fade always ends.
    const int32_t step = std::max(obj->lFadeDuration / kFadeSteps, 1);
    obj->lEffectTime += g_lFrameTicks;
    if (obj->lEffectTime < step)
        return;
    // Only the remainder is kept, so a call shades at most once. With a duration of 3200 ms the
    // step is 100; 250 gathered ms shade once and leave 50, so long frames stretch the fade.
    obj->lEffectTime %= step;
    CTileCellSet changed;
    const int32_t column = static_cast<int32_t>(obj->fX) / 32;
    const int32_t row = static_cast<int32_t>(obj->fY) / 32;
    gMapLayers.setTileSetSlot(obj->lPlaceValue);
    gMapLayers.shadeTileGroup(group, column, row, 1, false, &changed);
    ++obj->sSubState;
    if (obj->sSubState >= kFadeSteps) {
        gMapLayers.removeTileGroup(group, column, row, false, &changed);
        obj->bDeleteMark = 1;
        // The box is kept in pixels but reported in whole cells of 32, so a width of 100 counts as
        // 3.
        if (!GetMapHooks().isDedicatedServer())
            GetMapHooks().updateMiniMapRegion(column, row, obj->sBoxW / 32, obj->sBoxH / 32);
    }
    for (const CTileCellSet::Cell& cell : changed.cells())
        gChangedCells.add(cell.x, cell.y);
}

// Only the group's address is stored, so the group must stay valid until the last fade step has
// removed it.
_OBJECT* CreateGroupFadeOut(CTileGroup* group, int32_t x, int32_t y, int32_t durationMs, int32_t placeValue,
                            int32_t boxWidth, int32_t boxHeight)
{
    if (!group)
        return nullptr;
    _OBJECT* obj = CreateObject(0, 0, static_cast<float>(x), static_cast<float>(y), ProcessGroupFadeOut, nullptr,
                                0, 0, 0, gObjectList, gObjectPool);
    if (!obj)
        return nullptr;
    obj->pModelNode = group;
    obj->lFadeDuration = durationMs;
    obj->lPlaceValue = placeValue;
    // The fields hold 16 bits: 40000 is kept as 32767, where a bare cast would wrap it to -25536.
    obj->sBoxW = static_cast<int16_t>(std::clamp(boxWidth, 0, 32767));
    obj->sBoxH = static_cast<int16_t>(std::clamp(boxHeight, 0, 32767));
    obj->lEffectTime = 0;
    obj->sSubState = 0;
    return obj;
}

_OBJECT* AddGhostBuilding(int16_t row, int32_t x, int32_t y)
{
    _OBJECT* ghost = CreateObject(0, GROUP_DUMMY_GHOSTBUILDING, static_cast<float>(x), static_cast<float>(y),
                                  UseTypeRoutine, DrawGhostBuilding, kFromType, kFromType, kFromType, gObjectList,
                                  gObjectPool);
    if (!ghost)
        return nullptr;
    // The ghost's own type is the dummy row; the planned type stays apart in this slot.
    ghost->sCnt[kGhostTypeSlot] = row;
    if (ObjIsHost()) {
        // The point goes as two 16-bit values.
        net_post(NetMsg<NETMSG_ADDGHOSTBUILDING>{.objNr = ghost->sObjNr,
                                                 .uid = ghost->uid,
                                                 .row = row,
                                                 .x = static_cast<int16_t>(x),
                                                 .y = static_cast<int16_t>(y)});
    }
    return ghost;
}

void InstallGhostBuildings()
{
    // The tile-group preview draws at screen positions: the map point less the view's corner.
    GetGhostBuildingHooks().DrawTileGroupShaded = [](CTileGroup* group, int16_t tileSet, int32_t x, int32_t y,
                                                     int32_t mode) {
        const auto& view = GetObjectHooks().shell.getView;
        // The tile set number indexes gTiles below, so a value outside the slots draws nothing.
        if (!view || tileSet < 0 || tileSet >= kTileSetSlots)
            return;
        const ObjectViewRect v = view();
        DrawTileGroupPreview(group, &gTiles[tileSet], x - v.x, y - v.y, static_cast<int16_t>(mode));
    };
    // Both names are listed in the handler table, which lets them register and gives them save
    // slots 321 and 218.
    RegisterHandlerRoutine("DrawGhostBuilding", DrawGhostBuilding);
    RegisterHandlerRoutine("ProcessGroupFadeOut", ProcessGroupFadeOut);
    GetMapObjectSlots().createGroupFadeOut = [](CTileGroup* group, int32_t x, int32_t y, int32_t durationMs,
                                                int32_t placeValue, int32_t boxWidth, int32_t boxHeight) {
        CreateGroupFadeOut(group, x, y, durationMs, placeValue, boxWidth, boxHeight);
    };
}

} // namespace km
