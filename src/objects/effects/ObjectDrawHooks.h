// The drawing routines that the objects' draw handlers reach through the object model, set by the
// program at start-up.
#pragma once
#include "gfx/GfxEngine.h"

#include <cstdint>

struct PureGfx;

namespace km {

// Draws a sprite's shadow image at a screen position.
using ObjectShadowRoutine = void (*)(PureGfx* image, int32_t x, int32_t y);
void SetObjectShadowRoutine(ObjectShadowRoutine routine);
ObjectShadowRoutine GetObjectShadowRoutine();
// Through the installed routine; nothing before one is installed.
void DrawObjectShadow(PureGfx* image, int32_t x, int32_t y);

// The engine the objects' draw routines draw with (the game's engine; a test's own); null: the
// routines draw nothing.
void SetObjectDrawEngine(CGfxEngine* engine);
CGfxEngine* GetObjectDrawEngine();

// The engine's sprite drawer while an object's status-effect flags are set as its draw effect.
// The status effects provide it; null until they do, and the engine then draws sprites plainly.
GfxDrawHook& ObjectSpriteRoutine();

} // namespace km
