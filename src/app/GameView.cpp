// The view origin, the scripted camera, following the selection and the cut-scene bars.
#include "app/GameView.h"

#include "gfx/GfxEngine.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/geometry.h"
#include "map/MapLayers.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectScratch.h"
#include "objects/tick/WorldTick.h"
#include "services/GameClock.h"
#include "services/ScreenState.h"

#include <algorithm>
#include <cmath>

namespace {

// Objects are drawn lifted by their height above ground divided by this.
constexpr float kIsoHeight = 1.176f;
constexpr float kCinescopeSlideMs = 500.0f;
constexpr uint32_t kBarColour = 0xFFA0A0A0;
constexpr uint32_t kBarEdgeColour = 0xFF808080;
constexpr int16_t kModeBar = 112;
constexpr int16_t kModeBarEdge = 111;

km::CObjectList* SelectionList()
{
    // The hook may be unset; the result is then null, which FollowSelection treats like an empty
    // selection.
    const auto& selection = km::GetObjectHooks().later.selectionList;
    return selection ? selection() : nullptr;
}

// Averages value over the objects of the list, summing in double and rounding to an integer only
// at the end. A null or empty list gives 0, which can't be told from a real average of 0, so
// callers that move the view check for an empty list first.
template <class F> int32_t AverageOver(const km::CObjectList* list, F value)
{
    if (!list || list->lObjectCnt <= 0)
        return 0;
    double sum = 0;
    int32_t n = 0;
    for (const km::CObjectList::Node* node = list->first(); node; node = node->pNext, ++n)
        sum += value(*static_cast<const km::_OBJECT*>(node->pObj));
    return n > 0 ? km::ClampedInt(static_cast<float>(sum / n)) : 0;
}

// The followed goid's centre among the objects in sight; false when none of them is left.
bool FollowedGroupCentre(int32_t goid, float& x, float& y)
{
    // The scratch list is shared, so it is locked while in use, and every path after the lock must
    // reach the clear and unlock below.
    km::CObjectList* found = km::GetNextFreeObjectPtrs();
    if (!found)
        return false;
    km::LockAndClearObjectPtrs(__LINE__, found, __FILE__);
    if (const km::CObjectList* sight = g_WorldLists.sightList)
        for (const km::CObjectList::Node* node = sight->first(); node; node = node->pNext) {
            auto* obj = static_cast<km::_OBJECT*>(node->pObj);
            if (obj->goid == goid)
                found->insert(obj);
        }
    // The count and both centres are taken before the list is emptied and given back; x and y stay
    // untouched when nothing was found.
    const bool any = found->lObjectCnt > 0;
    if (any) {
        x = static_cast<float>(GroupCenterX(found));
        y = static_cast<float>(GroupCenterY(found));
    }
    found->clear();
    km::UnlockObjectPtrs(found);
    return any;
}

// The anchor is the fraction of the screen at which the camera point appears: with a screen 800
// wide, fAnchorX 0.5 and fPosX 1000, the view origin is 600, unless the map edge limits it.
void SetViewToCamera()
{
    km::CameraPositionX = km::ClampedInt(g_camera.fPosX - static_cast<float>(CGfxEngine::s_lScreenWidth) *
                                                              g_camera.fAnchorX);
    km::CameraPositionY = km::ClampedInt(g_camera.fPosY - static_cast<float>(CGfxEngine::s_lScreenHeight) *
                                                              g_camera.fAnchorY);
    ClampView(km::gMapLayers.width, km::gMapLayers.height);
}

} // namespace

// ---- the camera ----

void StepCamera(CCamera& camera, int32_t frameMs)
{
    // A following camera goes on even when it is at its target, because the group may have moved
    // since the last step.
    if (camera.isAtTarget() && !camera.isFollowing())
        return;
    if (camera.isFollowing()) {
        float x = 0, y = 0;
        if (FollowedGroupCentre(camera.lFollowGoid, x, y)) {
            camera.fTargetX = x;
            camera.fTargetY = y;
        } else {
            // The group is gone: the camera stays where it is.
            camera.placeAt(camera.fPosX, camera.fPosY);
        }
    }
    float dx = camera.fTargetX - camera.fPosX, dy = camera.fTargetY - camera.fPosY;
    const float dist = std::sqrt(dx * dx + dy * dy);
    // Stops before the division by a zero distance, as when a followed group stands still under
    // the camera.
    if (!(dist > 0.0f))
        return;
    dx /= dist;
    dy /= dist;
    const float change = static_cast<float>(frameMs) / 1000.0f * CCamera::kAcceleration;
    // Speeds up while far from the target and brakes within kBrakeDistance; the lower limit keeps
    // a braking camera from stalling short of it.
    camera.fSpeed += dist > CCamera::kBrakeDistance ? change : -change;
    camera.fSpeed = std::min(std::max(camera.fSpeed, CCamera::kMinSpeed), camera.fMaxSpeed);
    // The speed is per second, so 20 ms at speed 500 moves 10 units; with only 4 left it moves 4
    // and never overshoots.
    const float move = std::min(static_cast<float>(frameMs) * camera.fSpeed / 1000.0f, dist);
    camera.fPosX += move * dx;
    camera.fPosY += move * dy;
    // Only a camera with a fixed target snaps and loses its speed; a following one keeps its speed
    // for the group's next move.
    if (!camera.isFollowing() &&
        km::FloatNearlyEqual(camera.fPosX, camera.fTargetX, CCamera::kSnapDistance) &&
        km::FloatNearlyEqual(camera.fPosY, camera.fTargetY, CCamera::kSnapDistance)) {
        camera.fPosX = camera.fTargetX;
        camera.fPosY = camera.fTargetY;
        camera.fSpeed = 0.0f;
    }
}

// ---- the view origin ----

void ClampView(int32_t mapWidth, int32_t mapHeight)
{
    int32_t& x = km::CameraPositionX;
    int32_t& y = km::CameraPositionY;
    // The origin is the view's top left corner, so its upper limit is the map size less the
    // screen: a map 2000 wide on a screen 800 wide allows x from 0 to 1200.
    x = x < 0 ? 0 : std::min(x, mapWidth - CGfxEngine::s_lScreenWidth);
    y = y < 0 ? 0 : std::min(y, mapHeight - CGfxEngine::s_lScreenHeight);
}

// Near a map edge the clamp wins, and the point is then not in the middle of the screen.
void CenterView(int32_t x, int32_t y, int32_t mapWidth, int32_t mapHeight)
{
    km::CameraPositionX = x - CGfxEngine::s_lScreenWidth / 2;
    km::CameraPositionY = y - CGfxEngine::s_lScreenHeight / 2;
    ClampView(mapWidth, mapHeight);
}

void ScrollView(int32_t dx, int32_t dy, int32_t mapWidth, int32_t mapHeight)
{
    km::CameraPositionX += dx;
    km::CameraPositionY += dy;
    ClampView(mapWidth, mapHeight);
}

void CenterViewOnMap(int32_t x, int32_t y)
{
    CenterView(x, y, km::gMapLayers.width, km::gMapLayers.height);
}

void ScrollViewOnMap(int32_t dx, int32_t dy)
{
    ScrollView(dx, dy, km::gMapLayers.width, km::gMapLayers.height);
}

int32_t GroupCenterX(const km::CObjectList* list)
{
    return AverageOver(list, [](const km::_OBJECT& o) { return double(o.fX) + o.sOffsetX; });
}

int32_t GroupCenterY(const km::CObjectList* list)
{
    // Height moves the object up the screen as it is drawn: a height of 117.6 takes 100 from y.
    return AverageOver(list,
                       [](const km::_OBJECT& o) { return double(o.fY) + o.sOffsetY - o.fHeight / kIsoHeight; });
}

// ---- the frame's view steps ----

void ApplyCameraToView()
{
    // Read before the step, which may bring the camera to rest. The view takes the position from
    // before the step, hence the second update after a snap. A resting camera leaves the view
    // alone.
    const bool moving = !g_camera.isAtTarget() || g_camera.isFollowing();
    if (moving)
        SetViewToCamera();
    StepCamera(g_camera, g_lFrameTicks);
    // The step that snaps the camera onto its target moves the view the last bit too.
    if (moving && !g_camera.isFollowing() && g_camera.isAtTarget())
        SetViewToCamera();
}

void FollowSelection()
{
    if (!g_lFollowSelection)
        return;
    const km::CObjectList* selection = SelectionList();
    if (!selection || selection->lObjectCnt <= 0) {
        // An empty selection ends the following for good; selecting something later doesn't resume
        // it here.
        g_lFollowSelection = 0;
        return;
    }
    // Clearing the lowest bit keeps the centre even, 641 becoming 640, so the view ignores changes
    // of a single unit within a pair.
    km::CameraPositionX = (GroupCenterX(selection) & ~1) - CGfxEngine::s_lScreenWidth / 2;
    km::CameraPositionY = (GroupCenterY(selection) & ~1) - CGfxEngine::s_lScreenHeight / 2;
    ClampView(km::gMapLayers.width, km::gMapLayers.height);
}

// ---- the cut-scene bars ----

void Cinescope_reset()
{
    g_cinescope.reset();
}

void Cinescope_step(int32_t frameMs)
{
    CCinescope& c = g_cinescope;
    if (c.sDirection == 0)
        return;
    // A full slide takes 500 ms, so a 50 ms frame moves the position by 0.1. The clamp lands on
    // exactly 0 or 1, which the equality tests here and in Cinescope_isOut rely on.
    const float delta = static_cast<float>(frameMs) / kCinescopeSlideMs;
    c.fPosition = std::clamp(c.fPosition + (c.sDirection > 0 ? delta : -delta), 0.0f, 1.0f);
    // At the end it slides toward the bars rest (a frame of 0 ms never stops a slide at its start).
    if ((c.sDirection > 0 && c.fPosition == 1.0f) || (c.sDirection < 0 && c.fPosition == 0.0f))
        c.sDirection = 0;
}

void Cinescope_draw(CGfxEngine* engine)
{
    if (!engine)
        return;
    const CCinescope& c = g_cinescope;
    const int32_t w = CGfxEngine::s_lScreenWidth, h = CGfxEngine::s_lScreenHeight;
    // The edge line is drawn after the rectangle so that it stays visible on top of it.
    const auto bar = [&](int32_t y1, int32_t y2, int32_t edge) {
        engine->setDrawMode(kModeBar);
        engine->setColor(kBarColour);
        engine->drawRect(nullptr, 0, y1, w - 1, y2);
        engine->setDrawMode(kModeBarEdge);
        engine->setColor(kBarEdgeColour);
        engine->setLineWidth(1);
        engine->drawLine(0, edge, w - 1, edge);
    };
    // With a bar height of 100, a position of 0.5 and a screen 600 high, the top bar covers 0 to
    // 50 and the bottom one 550 to 599.
    if (c.fPosition > 0.0f) {
        const int32_t top = km::ClampedInt(static_cast<float>(c.sCinescopeHeight) * c.fPosition);
        bar(0, top, top);
    }
    // With bInstant set, the bottom bar has its full height at once, whatever the slide position.
    const float p = c.bInstant ? 1.0f : c.fPosition;
    if (p > 0.0f) {
        const int32_t edge = km::ClampedInt(static_cast<float>(h) - static_cast<float>(c.sCinescopeHeight) * p);
        bar(edge, h - 1, edge);
    }
}

bool Cinescope_isOut()
{
    // bInstant counts as showing because the bottom bar is then drawn even at position 0.
    return g_cinescope.fPosition == 0.0f && !g_cinescope.bInstant;
}
