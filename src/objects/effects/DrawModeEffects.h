// Draw-mode effects ("dme"): a timed look of an object (fades, flashes, rings, tints) set from an
// item-db cell, advanced with the object and turned into draw passes per layer.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>

namespace km {

// Layer kinds of a sprite set (column 162).
enum DrawLayerKind : int32_t { LAYER_BODY = 0, LAYER_SHADOW = 1, LAYER_PARTY = 2 };

// One draw pass of a layer: draw mode and colour (body, party colour) or shadow level (shadow),
// with an offset from the layer's place and a size change.
struct DmePass
{
    int16_t mode = 0;
    uint32_t colour = 0xffffffffu;
    float shadowLevel = 0.0f;
    float dx = 0.0f;
    float dy = 0.0f;
    float grow = 0.0f;
};
constexpr int kMaxDmePasses = 8;

// Sets the effect of the cell (row, column); row 0 is the object's own type. A dead object takes
// one only with force; kinds 10-22 are refused while effects they may not cover run. The host
// records 975 with send. False when refused.
bool do_dme_set(bool force, _OBJECT* obj, int16_t column, int16_t row, bool send);
// Clears the effect; the host records 976.
void do_dme_reset(_OBJECT* obj);
int32_t do_dme_getKind(const _OBJECT* obj);
int32_t do_dme_getDuration(const _OBJECT* obj);
int32_t do_dme_getEndEvent(const _OBJECT* obj);
bool do_dme_hasAutoReset(const _OBJECT* obj);
// Advances the effect's timer; when it runs out the simulating side fires the end event.
void do_dme_advance(_OBJECT* obj, int32_t ms);
// The passes of a layer kind (0 body, 1 shadow, 2 party colour); 0: draw the layer normally. An
// effect that resets itself (auto reset after its time, kind 9 at its end) is cleared here.
int32_t do_dme_getPasses(_OBJECT* obj, DmePass* out, int32_t layerKind);
// Progress of the effect's timer, 0..1 (1 when stopped, finished or without duration).
float do_dme_getProgress(const _OBJECT* obj);

// Fills the object model's seams for draw-mode effects.
void InstallDrawModeEffects();

} // namespace km
