// The object model's drawing routine slots.
#include "objects/effects/ObjectDrawHooks.h"

namespace km {

namespace {
// Keeps three process-wide pointers, null until set, through which draw handlers reach their
// shadow routine, engine and sprite drawer; the sprite hook is returned by reference, so it is
// installed by assigning to the result.
ObjectShadowRoutine s_shadow = nullptr;
GfxDrawHook s_sprite = nullptr;
CGfxEngine* s_engine = nullptr;
} // namespace

void SetObjectShadowRoutine(ObjectShadowRoutine routine)
{
    s_shadow = routine;
}

ObjectShadowRoutine GetObjectShadowRoutine()
{
    return s_shadow;
}

void DrawObjectShadow(PureGfx* image, int32_t x, int32_t y)
{
    if (s_shadow)
        s_shadow(image, x, y);
}

void SetObjectDrawEngine(CGfxEngine* engine)
{
    s_engine = engine;
}

CGfxEngine* GetObjectDrawEngine()
{
    return s_engine;
}

GfxDrawHook& ObjectSpriteRoutine()
{
    return s_sprite;
}

} // namespace km
