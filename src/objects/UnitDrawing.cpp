// Default unit drawing.
#include "objects/UnitDrawing.h"

#include "gfx/GfxEngine.h"
#include "kmgen_lib/color.h"
#include "objects/ObjectDrawHooks.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectType.h"
#include "objects/PartyColors.h"

namespace km {

// Chooses the colour of an object's layer and fades colours by fog before they are set on the
// engine. Both functions accept a null object: the first answers 0, the second skips the fade.
uint32_t do_obj_getLayerColor(const _OBJECT* obj)
{
    if (!obj)
        return 0;
    if (obj->clrOverride != 0)
        return obj->clrOverride;
    return GetObjectTypeInt(obj, COL_CLASS) == 3 ? GetPartyColorMix1(obj->sParty) : GetPartyColorMix2(obj->sParty);
}

uint32_t do_draw_fadeColor(uint32_t colour, int16_t mode, const _OBJECT* obj)
{
    if (obj && obj->fFogFade != 1.0f) {
        if (mode == 0 || mode == 1 || mode == 4 || mode == 6) {
            colour = do_color_scaleAlpha(colour, obj->fFogFade);
            // Only a faded colour changes mode 0 to 6; at fade 1 it stays 0.
            if (mode == 0)
                mode = 6;
        } else if (mode == 2 || mode == 5) {
            colour = do_color_scaleRgb(colour, obj->fFogFade);
        }
    }
    // Without an engine the faded colour is still returned.
    if (CGfxEngine* engine = GetObjectDrawEngine()) {
        engine->setDrawMode(mode);
        engine->setColor(colour);
    }
    return colour;
}

} // namespace km
