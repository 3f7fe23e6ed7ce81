// The routines effect objects live by: the spawner's built-in kinds, each living in its draw
// routine alone, and the effect types of the item data base with their clock and parent.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

// Built-in kinds (their whole life runs in the draw routine, by the frame time).
void DrawOtaoRect(_OBJECT* effect);
void DrawOtaoFrame(_OBJECT* effect);
void DrawOtaoText(_OBJECT* effect);
void DrawOtaoLine(_OBJECT* effect);
void DrawOtaoFadingFrame(_OBJECT* effect);
void DrawOtaoCircle(_OBJECT* effect);
void DrawOtaoSpark(_OBJECT* effect);
void DrawOtaoParticle(_OBJECT* effect);
void DrawOtaoExplosion(_OBJECT* effect);

// Effect types: the clock and the following of the parent (per tick), then colour, scale,
// orientation, offset, drawing and movement (per drawn frame).
void ProcessOtaoEffect(_OBJECT* effect);
void DrawOtaoEffect(_OBJECT* effect);

// Each ARGB channel eased from one colour to the other by t along a TransFunc curve; equal
// colours are returned as they are.
uint32_t EaseColor(int16_t kind, uint32_t from, uint32_t to, float t);

// Attachment point p (0-2) of the parent's current anim state as side, forward and height offsets:
// the offsets the anim state gives its channel p at the channel's current frame. A point outside
// 0-2 lies at the parent's origin.
void EffectAttachmentPoint(const _OBJECT* parent, int32_t point, float& side, float& forward, float& height);

// Registers the routines by name and hands them to the spawner.
void InstallEffectObjects();

} // namespace km
