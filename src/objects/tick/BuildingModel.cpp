// Building models: finding and running control nodes, the building's tile layers in the map, the
// tile-removal requests of the command runner and the ground of a complex.
#include "objects/tick/BuildingModel.h"

#include "kmgen_lib/NetServices.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/TileGroups.h"
#include "net/NetMessages.h"
#include "objects/effects/EffectActions.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace km {

namespace {

// Ties a building's object record to the tile groups that draw it. This table, filled on demand
// with one entry per item-db row, holds the type's top-level group, its tile set slot and the
// frames of its layers. Layer changes compare the wanted frame with the placed one, both kept in
// the object record, and pass through PutTiles into gMapLayers, which notes the touched cells in
// gChangedCells. Control nodes are looked up in the building's colour variant first and run with
// the tile command runner set to the object. InstallBuildingModels hooks the layer and node
// functions into the effect actions.
std::vector<std::unique_ptr<BuildingTypeModel>> s_models;
// The tile groups' count the models were found at: once the groups are let go (another level's
// tile sets), every model is looked up again.
uint32_t s_modelsGeneration = 0;

const char* TypeNameOf(int16_t row)
{
    const auto& name = GetObjectHooks().types.typeName;
    return name ? name(row) : nullptr;
}

CTileGroup* TopLevelGroup(int16_t slot, const char* name)
{
    if (slot < 0 || slot >= kTileSetSlots)
        return nullptr;
    // A nested group of the same name does not count: its parent is set. The first match in the
    // slot's list wins.
    for (const auto& g : gTileGroupLists[slot].groups)
        if (!g->parent && g->hasName(name))
            return g.get();
    return nullptr;
}

CTileGroup* TopLevelGroupAnywhere(const char* name, int16_t& slot)
{
    // The lowest slot that has the name wins. When none has it, the caller's slot keeps the value
    // it came with.
    for (int16_t k = 0; k < kTileSetSlots; ++k)
        if (CTileGroup* g = TopLevelGroup(k, name)) {
            slot = k;
            return g;
        }
    return nullptr;
}

// The colour type's group of the model and, in it, the building's own tiles.
struct ModelParts
{
    CTileGroup* variant = nullptr;
    CTileGroup* own = nullptr;
};

ModelParts FindParts(_OBJECT* obj, CTileGroup* model)
{
    ModelParts parts;
    const char* typeName = TypeNameOf(obj->sGroup);
    if (!model || !typeName)
        return parts;
    // Colour type "01" selects the sub-group CTYPE_01. Asking for the code writes that default
    // into a record that has none, and without a variant the own part stays null too.
    const std::string variant = std::string("CTYPE_") + do_obj_getCTypeCode(obj);
    parts.variant = model->findSubGroup(variant.c_str(), false);
    if (parts.variant)
        parts.own = parts.variant->findSubGroup(typeName, true);
    return parts;
}

// The node and the group it runs with (null: its own sub-groups).
struct FoundNode
{
    CTileGroup* node = nullptr;
    CTileGroup* context = nullptr;
};

FoundNode FindNode(const ModelParts& parts, const char* name, int16_t tileSet)
{
    FoundNode found;
    CTileGroup* controls = parts.variant ? parts.variant->findSubGroup("c_controls", false) : nullptr;
    if (controls)
        found.node = controls->findSubGroup(name, false);
    if (found.node)
        return found;
    // The building's own node wins and runs without a context. A node from c_default is shared by
    // the tile set, so the building's c_controls, which may be null, goes along as the group it
    // works on.
    if (CTileGroup* fallback = TopLevelGroup(tileSet, "c_default")) {
        found.node = fallback->findSubGroup(name, true);
        found.context = controls;
    }
    return found;
}

// The runner's origin: the object's position less the centre of its own tiles' box.
void SetRunnerAt(_OBJECT* obj, CTileGroup* own)
{
    TileGroupBox box;
    own->getBoundingBox(box, true, true);
    const int32_t cx = (box.x1 + box.x2) / 2, cy = (box.y1 + box.y2) / 2;
    // With a box from x1 = 64 to x2 = 192 the centre is 128, so an object at x = 1000 gives the
    // offset 872, and the tiles end up centred on the object.
    SetTileCommandOffset(static_cast<int32_t>(obj->fX) - cx, static_cast<int32_t>(obj->fY) - cy);
    SetTileCommandObject(obj, obj->sObjNr);
    SetTileCommandParty(obj->sParty);
}

bool RunWindow(_OBJECT* obj, const FoundNode& found, CTileGroup* own, int16_t tileSet, int32_t start, int32_t window)
{
    SetRunnerAt(obj, own);
    const bool ended = found.node->runCommands(tileSet, start, window, found.context);
    // The object is taken off the runner right after the window, so that commands run later for
    // something else do not act on this building. The offset and the party stay as set.
    SetTileCommandObject(nullptr, 0);
    return ended;
}

_TILE* FrameTile(const std::vector<_TILE*>& tiles, int16_t frame)
{
    // Frame -1, or a frame past the end, means no tile; PutTiles relies on this to tell placing
    // and removing from replacing.
    return frame >= 0 && static_cast<size_t>(frame) < tiles.size() ? tiles[static_cast<size_t>(frame)] : nullptr;
}

// The tile cell of a tile centred on the building; false outside the map.
bool TileCell(const _OBJECT* obj, const _TILE* tile, int32_t& x, int32_t& y)
{
    // A tile 64 wide on an object at x = 320 without offset gives (320 - 32) / 32 = cell 9. The
    // cast cuts toward zero, so a result between -1 and 0 counts as cell 0.
    x = static_cast<int32_t>((static_cast<float>(obj->sOffsetX) + obj->fX - static_cast<float>(tile->sWidth / 2)) / 32.0f);
    y = static_cast<int32_t>((static_cast<float>(obj->sOffsetY) + obj->fY - static_cast<float>(tile->sHeight / 2)) / 32.0f);
    return x >= 0 && y >= 0 && x < gMapLayers.tilesX && y < gMapLayers.tilesY;
}

void PutTiles(_OBJECT* obj, int16_t& placed, int16_t wanted, const std::vector<_TILE*>& tiles, int16_t tileSet);

int16_t& StateOf(_OBJECT* obj, int32_t layer)
{
    return obj->anims[layer].mode;
}
int16_t& WantedOf(_OBJECT* obj, int32_t layer)
{
    return obj->sLayerFrame[layer];
}
int16_t& PlacedOf(_OBJECT* obj, int32_t layer)
{
    // One array holds both halves: the wanted frames come first, and the placed frames follow
    // kBuildingTileLayers entries later.
    return obj->sLayerFrame[kBuildingTileLayers + layer];
}

void Place(_OBJECT* obj, int32_t layer, int32_t selector)
{
    BuildingTypeModel* m = GetBuildingTypeModel(obj->sGroup);
    if (!m || layer < 0 || layer >= kBuildingTileLayers)
        return;
    (void)selector; // the colour mode follows from the build stage, as do_model_colourMode says
    do_model_placeTiles(obj, PlacedOf(obj, layer), WantedOf(obj, layer), m->layerTiles[static_cast<size_t>(layer)],
                        m->tileSet);
}

void RemoveLayer(_OBJECT* obj, int32_t layer, bool tilesOnly)
{
    BuildingTypeModel* m = GetBuildingTypeModel(obj->sGroup);
    if (!m || layer < 0 || layer >= kBuildingTileLayers)
        return;
    // A dying building's tiles go too.
    PutTiles(obj, PlacedOf(obj, layer), -1, m->layerTiles[static_cast<size_t>(layer)], m->tileSet);
    // PutTiles leaves the placed frame alone when it has no tile or its cell is outside the map,
    // so a full removal sets it to -1 here in any case.
    if (!tilesOnly) {
        StateOf(obj, layer) = -1;
        PlacedOf(obj, layer) = -1;
    }
}

} // namespace

BuildingTypeModel* GetBuildingTypeModel(int16_t row)
{
    if (row < 0 || row >= g_ItemDb.getRowCount())
        return nullptr;
    // The models hold plain pointers to groups and tiles, so this check has to come before any
    // entry is read. A model pointer kept by a caller does not outlive a change of generation.
    if (s_modelsGeneration != TileGroupsGeneration()) {
        s_models.clear();
        s_modelsGeneration = TileGroupsGeneration();
    }
    // Growing the table moves the owning pointers, not the models, so models handed out for other
    // rows stay where they are.
    if (s_models.size() <= static_cast<size_t>(row))
        s_models.resize(static_cast<size_t>(row) + 1);
    auto& slot = s_models[static_cast<size_t>(row)];
    if (!slot)
        slot = std::make_unique<BuildingTypeModel>();
    if (!slot->searched) {
        // Set before the lookup, so a type without a model is searched for once and then keeps its
        // null model until the table is cleared.
        slot->searched = true;
        if (const char* typeName = TypeNameOf(row)) {
            const std::string name = std::string("Complex_") + typeName;
            slot->model = TopLevelGroupAnywhere(name.c_str(), slot->tileSet);
        }
        // Layer k's animation frames are the tiles of the model's group "c_layer<k>", in order.
        for (int32_t layer = 0; slot->model && layer < kBuildingTileLayers; ++layer) {
            const std::string name = "c_layer" + std::to_string(layer);
            if (const CTileGroup* frames = slot->model->findSubGroup(name.c_str(), false))
                slot->layerTiles[static_cast<size_t>(layer)] = frames->members;
        }
    }
    return slot.get();
}

void ResetBuildingTypeModels()
{
    s_models.clear();
}

const char* do_obj_getCTypeCode(_OBJECT* obj)
{
    if (obj->szCType[0] == '\0') {
        obj->szCType[0] = '0';
        obj->szCType[1] = '1';
        obj->szCType[2] = '\0';
    }
    return obj->szCType;
}

int32_t do_ctrl_runModelNode(_OBJECT* obj, CTileGroup* model, const char* node, int16_t tileSet)
{
    if (!obj || !node)
        return 0;
    const ModelParts parts = FindParts(obj, model);
    if (!parts.own)
        return 0;
    const FoundNode found = FindNode(parts, node, tileSet);
    if (!found.node)
        return 0;
    // The window from 0 to INT32_MAX runs the node in a single call; the result is 1 when the
    // runner reports that the node ended.
    return RunWindow(obj, found, parts.own, tileSet, 0, INT32_MAX) ? 1 : 0;
}

int32_t do_ctrl_runNode(_OBJECT* obj, const char* node)
{
    BuildingTypeModel* m = obj ? GetBuildingTypeModel(obj->sGroup) : nullptr;
    return m && m->model ? do_ctrl_runModelNode(obj, m->model, node, m->tileSet) : 0;
}

void do_ctrl_runDestroy(_OBJECT* obj, CTileGroup* model, int16_t tileSet)
{
    if (!obj)
        return;
    const int32_t ms = g_lFrameTicks;
    const ModelParts parts = FindParts(obj, model);
    const FoundNode found = parts.own ? FindNode(parts, "c_destroy", tileSet) : FoundNode{};
    // Without a node there is nothing to wait for, and the building is marked dead in this very
    // call.
    bool ended = !found.node;
    if (found.node)
        ended = RunWindow(obj, found, parts.own, tileSet, obj->lStateTime, ms);
    if (ended) {
        obj->sState = 2;
        obj->bDead = 1;
    }
    // Each call runs the slice that follows the last one: at state time 200 with 50 ms frames it
    // starts at 200, and the next call starts at 250.
    obj->lStateTime += ms;
}

void do_obj_deleteTiles(_OBJECT* obj)
{
    if (!obj)
        return;
    do_ctrl_runNode(obj, "c_delete");
    for (int32_t layer = 0; layer < kBuildingTileLayers; ++layer)
        do_model_stopLayerAnim(obj, layer, false);
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_DELETEALLTILES>{.objNr = obj->sObjNr});
    }
}

// Construction shading comes before the party colour. A build time of 3200 ms makes steps of 100
// ms, so 250 ms into the build the shade step is 2, and the mask wraps step 32 back to 0. The
// signed test on the flag byte matches 0x80 to 0x9f. The result -1 means no override.
int16_t do_model_colourMode(const _OBJECT* obj, const _TILE* tile)
{
    if (obj->sBuildStage == 1) {
        // A build time under 32 ms counts every ms as a step.
        const int32_t perStep = std::max(do_obj_getBuildTime(obj) / 32, 1);
        return static_cast<int16_t>(kConstructionShade + ((obj->lBuildTime / perStep) & 0x1f));
    }
    // The seventh byte of the record marks a party-coloured tile.
    if (tile && static_cast<int8_t>((tile->ulFlags >> 16) & 0xff) < -96)
        return static_cast<int16_t>(kPartyShade | (obj->sParty & 0x1f));
    return -1;
}

void do_model_placeTiles(_OBJECT* obj, int16_t& placed, int16_t wanted, const std::vector<_TILE*>& tiles,
                         int16_t tileSet)
{
    // A dead building gets no new tiles. RemoveLayer calls PutTiles directly to get past this
    // check.
    if (obj && !obj->bDead)
        PutTiles(obj, placed, wanted, tiles, tileSet);
}

namespace {

void PutTiles(_OBJECT* obj, int16_t& placed, int16_t wanted, const std::vector<_TILE*>& tiles, int16_t tileSet)
{
    if (placed == wanted)
        return;
    _TILE* from = FrameTile(tiles, placed);
    _TILE* to = FrameTile(tiles, wanted);
    // Old and new tile share one cell, worked out from the new tile where there is one, since
    // replaceTile takes a single position.
    _TILE* cellTile = to ? to : from;
    int32_t x = 0, y = 0;
    // Leaving here keeps the placed frame unchanged, so the same change is tried again on the next
    // call.
    if (!cellTile || !TileCell(obj, cellTile, x, y))
        return;
    CMapLayers& map = gMapLayers;
    map.setTileSetSlot(tileSet);
    // On a removal the new tile is null, so the construction shade is the one override that can
    // apply.
    map.setShadeOverride(do_model_colourMode(obj, to));
    if (from && to)
        map.replaceTile(from, to, x, y, &gChangedCells);
    else if (to)
        map.placeTile(to, x, y, &gChangedCells);
    else
        map.removeTile(from, x, y, &gChangedCells);
    // The override is state of the shared map; left set, it would colour the tiles that others
    // place next.
    map.setShadeOverride(-1);
    placed = wanted;
}

} // namespace

void do_model_placeTilesStep(_OBJECT* obj, int32_t layer, int16_t tileSet)
{
    BuildingTypeModel* m = obj ? GetBuildingTypeModel(obj->sGroup) : nullptr;
    if (!m || obj->bDead || layer < 0 || layer >= kBuildingTileLayers)
        return;
    // Unlike the other layer functions, this one takes the tile set from the caller. The layer's
    // elapsed time moves on by one frame below even when no tile changed.
    do_model_placeTiles(obj, PlacedOf(obj, layer), WantedOf(obj, layer), m->layerTiles[static_cast<size_t>(layer)],
                        tileSet);
    obj->anims[layer].elapsed += g_lFrameTicks;
}

void do_model_updateLayers(_OBJECT* obj)
{
    BuildingTypeModel* m = obj ? GetBuildingTypeModel(obj->sGroup) : nullptr;
    if (!m)
        return;
    for (int32_t layer = 0; layer < kBuildingTileLayers; ++layer) {
        const int16_t state = StateOf(obj, layer);
        // This saves a call and nothing more: in the other states PutTiles also returns at once
        // when both frames are equal.
        if ((state == -1 || state == 3 || state == 4) && PlacedOf(obj, layer) == WantedOf(obj, layer))
            continue;
        do_model_placeTiles(obj, PlacedOf(obj, layer), WantedOf(obj, layer), m->layerTiles[static_cast<size_t>(layer)],
                            m->tileSet);
    }
}

void do_model_placeNamedTiles(const char* name, _OBJECT* obj, int32_t index)
{
    const TileRequest& request = gTileRequest;
    if (request.state != 2 || !request.group)
        return;
    CMapLayers& map = gMapLayers;
    map.setTileSetSlot(request.value);
    // Both branches remove tiles. Without a name the whole requested group goes; with one, a
    // single tile of the object's own group goes, provided the request is for a group of that
    // name. Request positions become cells by dividing by 32, so 320 is cell 10.
    if (!name) {
        map.removeTileGroup(request.group, request.x / 32, request.y / 32, false, &gChangedCells);
        return;
    }
    if (!obj || !request.group->hasName(name))
        return;
    BuildingTypeModel* m = GetBuildingTypeModel(obj->sGroup);
    const ModelParts parts = m ? FindParts(obj, m->model) : ModelParts{};
    if (parts.own && index >= 0 && static_cast<size_t>(index) < parts.own->members.size())
        map.removeTile(parts.own->members[static_cast<size_t>(index)], request.x / 32, request.y / 32, &gChangedCells);
}

bool do_model_serveTileRequest()
{
    TileRequest& request = gTileRequest;
    if (request.state == 0)
        return false;
    if (request.state == 2) {
        // The removal has to run before the state is cleared, because it does nothing unless the
        // state is still 2. A request in another non-zero state is left as it is and still
        // reported as true.
        do_model_placeNamedTiles(nullptr, nullptr, 0);
        request.state = 0;
    }
    return true;
}

std::vector<int32_t> ComplexShadePasses(int32_t count, bool flag)
{
    // The flag replaces all counted passes by the single mode 7, whatever the count.
    if (flag)
        return {7};
    std::vector<int32_t> passes;
    // Splits the count greedily into fours, twos and ones, with modes 3, 2 and 1: a count of 7
    // gives 3, 2, 1 and a count of 9 gives 3, 3, 1. Zero or less gives no passes.
    for (; count >= 4; count -= 4)
        passes.push_back(3);
    for (; count >= 2; count -= 2)
        passes.push_back(2);
    for (; count >= 1; count -= 1)
        passes.push_back(1);
    return passes;
}

void do_complex_startBuild(_OBJECT* obj, int32_t count, bool flag)
{
    const char* typeName = obj ? TypeNameOf(obj->sGroup) : nullptr;
    if (!typeName)
        return;
    int16_t slot = -1;
    const std::string name = std::string("Complex_") + typeName;
    CTileGroup* complex = TopLevelGroupAnywhere(name.c_str(), slot);
    if (!complex)
        return;
    // Posted as soon as the complex is found, so the message goes out even when the variant turns
    // out to have no ground to shade here.
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_ADDBUILDEFFECT>{
            .objNr = obj->sObjNr,
            .count = static_cast<int16_t>(count),
            .flag = static_cast<int16_t>(flag ? 1 : 0)});
    }
    const ModelParts parts = FindParts(obj, complex);
    CTileGroup* ground = parts.variant ? parts.variant->findSubGroup("c_bc", true) : nullptr;
    if (!parts.own || !ground)
        return;
    int32_t dx = 0, dy = 0;
    // The offset leads from the ground group to the building's own tiles, so taking it off the
    // object's position gives the ground's origin: x = 640 with dx = 64 is cell 18.
    ground->getOffsetTo(*parts.own, true, true, true, dx, dy);
    const int32_t x = (static_cast<int32_t>(obj->fX) - dx) / 32, y = (static_cast<int32_t>(obj->fY) - dy) / 32;
    CMapLayers& map = gMapLayers;
    map.setTileSetSlot(slot);
    for (int32_t mode : ComplexShadePasses(count, flag))
        map.shadeTileGroup(ground, x, y, mode, false, &gChangedCells);
}

void InstallBuildingModels()
{
    EffectActionHooks& fx = GetEffectActionHooks();
    fx.placeLayerTiles = Place;
    fx.removeLayerTiles = RemoveLayer;
    fx.runModelNode = [](_OBJECT* obj, const char* node) { do_ctrl_runNode(obj, node); };
    // A command that takes tiles out of the map leaves a request the object's process serves.
    GetMapObjectSlots().runObjectProcess = [](_OBJECT* obj) {
        // False tells the caller that no process ran, so nothing was served on behalf of this
        // object.
        if (!obj || !obj->pfnProcess)
            return false;
        obj->pfnProcess(obj);
        return true;
    };
}

} // namespace km
