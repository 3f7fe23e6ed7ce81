// Destination markers left by ground orders and rally points.
#include "units/DestinationMarkers.h"

#include "gfx/GameResources.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/color.h"
#include "objects/Effects.h"
#include "objects/Object.h"
#include "objects/ObjectDrawHooks.h"
#include "objects/ObjectStore.h"
#include "objects/PartyColors.h"
#include "services/GameClock.h"
#include "services/PartyRecord.h"

namespace km {

namespace {

constexpr uint32_t kGrey = 0xff808080u;
constexpr int16_t kDrawModeTinted = 4;
constexpr int32_t kMarkerHalfSize = 40;

// The set is looked up once; a failed lookup is remembered as well.
CGfxSet* BigCursors()
{
    static bool looked = false;
    static CGfxSet* set = nullptr;
    if (!looked) {
        const auto& find = GetGameResourceHooks().findGfx;
        set = find ? find("GUI_BigCursors") : nullptr;
        looked = find != nullptr;
    }
    return set;
}

} // namespace

uint32_t DestinationMarkerColour(uint32_t partyColour, int32_t ageMs)
{
    const float faded = static_cast<float>(ageMs) / static_cast<float>(kMarkerLifeMs);
    return ColorBlend(ColorBlend(partyColour, kGrey, 0.5f), 0, faded);
}

_OBJECT* CreateDestinationMarker(int32_t x, int32_t y)
{
    _OBJECT* marker = CreateObject(0, 0, static_cast<float>(x), static_cast<float>(y), nullptr, DrawDestination, 0,
                                   0, 0, gObjectList, gObjectPool);
    if (marker)
        marker->sObjHeight = 0;
    return marker;
}

void DrawDestination(_OBJECT* obj)
{
    if (!obj || obj->sGroup == kMarkerRowLasting)
        return;
    CGfxEngine* engine = GetObjectDrawEngine();
    if (engine)
        PipeObjectEffects(engine, obj);
    obj->lAnimTime += g_lFrameTicks;
    while (obj->lAnimTime >= kMarkerAnimStepMs) {
        obj->lAnimTime -= kMarkerAnimStepMs;
        ++obj->sCnt[0];
    }
    CGfxSet* set = BigCursors();
    if (engine && set) {
        if (PureGfx* image = set->get(kMarkerFrame)) {
            engine->setDrawMode(kDrawModeTinted);
            engine->setColor(DestinationMarkerColour(GetPartyColor(ObjLocalParty()), obj->lStateTime));
            engine->drawPureGfx(image, obj->fX - kMarkerHalfSize - static_cast<float>(CameraPositionX),
                                obj->fY - kMarkerHalfSize - static_cast<float>(CameraPositionY));
        }
    }
    // The age lives in the state time: a marker has no states.
    obj->lStateTime += g_lFrameTicks;
    if (obj->lStateTime >= kMarkerLifeMs) {
        obj->lStateTime %= kMarkerLifeMs;
        obj->bDeleteMark = 1;
    }
}

} // namespace km
