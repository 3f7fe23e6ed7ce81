// Event-line effect actions: effect casts at an object or a map point with the weighted pick of the
// effect records, the object's effect list, layer animations of buildings, the base ground and
// anim states, each recorded by the host for the clients.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>
#include <functional>

namespace km {

// Elements of an effect record.
constexpr int16_t kFxRecordElements = 18;

// What the casts take from the building models (tile groups and their nodes); empty: no tiles.
// Filled by InstallBuildingModels (objects/tick/BuildingModel.cpp).
struct EffectActionHooks
{
    // Places the tiles of the layer's current frame (selector -1: the frame itself; 0x60 | n: the
    // build stage's frame n of 32) and makes it the layer's placed frame.
    std::function<void(_OBJECT* obj, int32_t layer, int32_t frameSelector)> placeLayerTiles;
    // Removes the tiles of the layer's current and placed frames; unless tilesOnly, the layer's
    // channel mode and placed frame become -1.
    std::function<void(_OBJECT* obj, int32_t layer, bool tilesOnly)> removeLayerTiles;
    // Runs a control node of the object's tile group by name.
    std::function<void(_OBJECT* obj, const char* node)> runModelNode;
    // The offset of fire position slot i of the type, in tenths of map units (false: none).
    std::function<bool(const _OBJECT* obj, int32_t slot, float& x, float& y, float& z)> firePosition;
};
EffectActionHooks& GetEffectActionHooks();

// Where the next cast lands instead of the object (strobes and emitters set it, then clear it):
// an origin, a fire-position slot and the direction that turns the slot's offset.
struct FxCastOverride
{
    bool hasOrigin = false;
    float x = 0.0f;
    float y = 0.0f;
    int32_t fireSlot = -1; // -1: none
    int16_t direction = 0;
};
extern FxCastOverride gFxCastOverride;
void ClearFxCastOverride();

// Casts the effect column's pick at the object; with record the host records 970.
void do_fx_start(_OBJECT* obj, int16_t column, bool record);
// Casts the type row's effect column at a map point; with record the host records 972.
void do_fx_castFree(float x, float y, int16_t row, int16_t column, bool record);
// A live effect of the object's list with the effect flag and that key.
bool do_fx_isRunning(_OBJECT* obj, int16_t key);
// Ends those effects and takes them out of the list; the host records 971 when one was found.
void do_fx_stop(_OBJECT* obj, int16_t key);

void do_tg_animStateStart(_OBJECT* obj, int16_t column, int16_t stage);
void do_tg_animStateStop(_OBJECT* obj, int16_t column);
void do_ctrl_killBaseGround(_OBJECT* obj);
void do_model_startLayerAnim(_OBJECT* obj, int32_t layer);
void do_model_stopLayerAnim(_OBJECT* obj, int32_t layer, bool tilesOnly);

// Fills the object model's seams for these actions.
void InstallEffectActions();

} // namespace km
