// Effect animations: the frame steps with their bounces and delay, drawing by mode, the host's
// announcement and the client's receiver.
#include "units/EffectAnimations.h"

#include "gfx/GfxDrawUtils.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetMsgCatalogue.h"
#include "objects/effects/Effects.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/NetMsgIds.h"
#include "units/ObjectSteps.h"
#include "units/ReceiverSupport.h"

#include <algorithm>
#include <cmath>

namespace km {
namespace {

// The numbered image slots; a slot outside them draws nothing.
constexpr int32_t kImageSlots = 25600;
// Effect animations carry a kind of their own, so that the world sums skip them as they skip the
// spawner's effects.
constexpr int16_t kAnimationKind = 0x7ffe;
// Map units a second; a larger or non-finite velocity from a peer is no animation's.
constexpr float kMaxSpeed = 32767.0f;

// sCounters: started, loops left, current slot.
constexpr int kStarted = 0;
// Turns still allowed at either end of the slot range. The animation ends when this falls below
// zero, so 0 means a single pass.
constexpr int kLoops = 1;
// Set to -1 until the first draw, when DrawEffectAnimation replaces it with the first slot.
constexpr int kSlot = 2;

PureGfx* SlotImage(int32_t slot)
{
    const auto& sprite = GfxDrawUtils().sprite;
    return slot >= 0 && slot < kImageSlots && sprite ? sprite(slot) : nullptr;
}

void DrawSlot(const _OBJECT* anim)
{
    PureGfx* image = SlotImage(anim->otao.sCounters[kSlot]);
    if (!image)
        return;
    const auto& view = GetObjectHooks().shell.getView;
    // Without a view hook a default rectangle is used, so drawing needs no shell to be present.
    const ObjectViewRect v = view ? view() : ObjectViewRect{};
    const auto x = static_cast<int32_t>(anim->fX - static_cast<float>(v.x));
    const auto y = static_cast<int32_t>(anim->fY - static_cast<float>(v.y));
    // The sub-state holds the draw mode from the spec. An unlisted mode draws nothing, but the
    // animation still steps and ends on time.
    switch (anim->sSubState) {
    case 0:
        gfx_drawPureGfxNone(image, x, y);
        break;
    case 1:
        gfx_drawPureGfxAddPoint(image, x, y);
        break;
    case 2:
        gfx_drawPureGfxSubPoint(image, x, y);
        break;
    case 129:
        // The two Even routines take the image between the coordinates, unlike the three above.
        gfx_drawPureGfxAddPointEven(x, image, y);
        break;
    case 130:
        gfx_drawPureGfxSubPointEven(x, image, y);
        break;
    default:
        break;
    }
}

// The due frame steps; false when the animation has used up its bounces and ends.
bool StepFrames(_OBJECT* anim, int32_t ms)
{
    _OTAO& o = anim->otao;
    // Speeds are per second, so 40 units a second over 50 ms moves the animation 2 units. Movement
    // happens on every call, even when no frame step is due.
    const float s = static_cast<float>(ms) / 1000.0f;
    anim->fX += o.fSpeedX * s;
    anim->fY += o.fSpeedY * s;
    // Also guards the division below. Without a frame time the slot stays as it is and the
    // animation does not end by itself.
    if (o.lFrameMs <= 0)
        return true;
    anim->lAnimTime += ms;
    if (anim->lAnimTime < o.lFrameMs)
        return true;
    // A long frame can hold several steps: 250 ms at 100 ms a frame gives 2 steps and keeps 50 ms
    // for later.
    const int32_t steps = anim->lAnimTime / o.lFrameMs;
    anim->lAnimTime %= o.lFrameMs;
    // Widened to 64 bits so that many steps after a long pause cannot overflow before the range is
    // checked.
    const int64_t slot = int64_t{o.sCounters[kSlot]} + int64_t{steps} * anim->sAnimStep;
    // Overshoot is dropped: the slot is held at the end it passed, the direction turns and one
    // loop is used up. With slots 10 to 12 and no loops left, the steps show 11 and 12, and the
    // next one ends the animation.
    if (slot > anim->sAnimLast) {
        --o.sCounters[kLoops];
        o.sCounters[kSlot] = anim->sAnimLast;
        anim->sAnimStep = -1;
    } else if (slot < anim->sAnimFirst) {
        --o.sCounters[kLoops];
        o.sCounters[kSlot] = anim->sAnimFirst;
        anim->sAnimStep = 1;
    } else {
        o.sCounters[kSlot] = static_cast<int16_t>(slot);
    }
    return o.sCounters[kLoops] >= 0;
}

} // namespace

void DrawEffectAnimation(_OBJECT* anim)
{
    // Time advances in this routine, so it runs for one draw layer only; answering to others as
    // well would count the same frame's ticks again.
    if (!anim || sDrawLayer != 1)
        return;
    _OTAO& o = anim->otao;
    const int32_t delay = o.timer1.period;
    const int32_t ms = g_lFrameTicks;
    // State 1 is a fresh animation. It is set up once and goes straight on to the running state 3
    // in the same call.
    if (anim->sState == 1) {
        anim->lAnimTime = 0;
        o.sCounters[kStarted] = 0;
        anim->sState = 3;
        if (o.sCounters[kSlot] == -1)
            o.sCounters[kSlot] = anim->sAnimFirst;
        if (delay <= 0)
            o.sCounters[kStarted] = 1;
    }
    if (anim->sState == 3) {
        if (o.sCounters[kStarted] == 0) {
            if (delay > 0) {
                anim->lAnimTime += ms;
                if (anim->lAnimTime >= delay) {
                    // Time beyond the delay counts toward the first frame step: with a delay of
                    // 100 ms and 120 ms gathered, 20 ms remain.
                    anim->lAnimTime -= delay;
                    o.sCounters[kStarted] = 1;
                }
            }
        } else if (!StepFrames(anim, ms)) {
            // Marked for removal and left undrawn, so the slot held at the turn is not shown once
            // more.
            anim->bDeleteMark = 1;
            return;
        }
    }
    SetObjectDrawDepth(anim);
    // Also reached while the delay runs, so the first slot is visible and stands still until the
    // animation starts.
    DrawSlot(anim);
}

_OBJECT* AddEffectAnimation(const EffectAnimationSpec& params)
{
    // Effects are optional: with no object list, or more objects than the cap, the caller gets
    // null. A count equal to the cap still passes.
    if (!gObjectList || gObjectList->lObjectCnt > kEffectObjectCap)
        return nullptr;
    const bool saved = gAllocCosmetic;
    gAllocCosmetic = true;
    _OBJECT* anim = AllocObject(gObjectPool, 0, 0, static_cast<float>(params.x), static_cast<float>(params.y),
                                nullptr, DrawEffectAnimation, gObjectList);
    // Restored before the null test, so a failed allocation cannot leave the cosmetic setting
    // switched on.
    gAllocCosmetic = saved;
    if (!anim)
        return nullptr;
    ++GetEffectCounts().spawned;
    _OTAO& o = anim->otao;
    o.sKind = kAnimationKind;
    anim->sSubState = params.drawMode;
    anim->sAnimFirst = params.firstSlot;
    anim->sAnimLast = params.lastSlot;
    anim->sAnimStep = 1;
    o.lFrameMs = params.frameMs;
    o.timer1.period = params.delayMs;
    anim->sObjHeight = params.height;
    anim->fHeight = params.height;
    o.sCounters[kStarted] = 0;
    o.sCounters[kLoops] = 0;
    o.sCounters[kSlot] = -1;
    // Makes the first draw run its setup, which needs the slots and the delay stored above.
    anim->sState = 1;
    return anim;
}

void RecordEffectAnimation(const EffectAnimationSpec& params)
{
    // Only posts the message; no local object is made here, that is left to AddEffectAnimation.
    net_post(NetMsg<NETMSG_ADDANIMATION>{.x = params.x,
                                         .y = params.y,
                                         .drawMode = params.drawMode,
                                         .firstSlot = params.firstSlot,
                                         .lastSlot = params.lastSlot,
                                         .frameMs = params.frameMs,
                                         .delayMs = params.delayMs,
                                         .height = params.height});
}

namespace {

// The eight values both announcements begin with; false, with the log line under the id, when the
// body is not the declared layout or its first slot lies above its last.
template <int16_t Id>
bool ReadSpec(const uint8_t* body, int32_t length, NetMsg<Id>& m, EffectAnimationSpec& params)
{
    // The length must match exactly, and this is tested before read, which is given no length of
    // its own.
    if (!body || net_declaredBodySize(Id, body, length) != length) {
        receivers::Skip(Id, "body of length", length);
        return false;
    }
    m = NetMsg<Id>::read(body);
    params = EffectAnimationSpec{.x = m.x,
                                 .y = m.y,
                                 .drawMode = m.drawMode,
                                 .firstSlot = m.firstSlot,
                                 .lastSlot = m.lastSlot,
                                 .frameMs = m.frameMs,
                                 .delayMs = m.delayMs,
                                 .height = m.height};
    // Equal slots are accepted as a single image. A reversed range is refused because StepFrames
    // relies on first not lying above last. Slots without an image pass here and simply draw
    // nothing.
    if (params.firstSlot > params.lastSlot) {
        receivers::Skip(Id, "first image slot above the last", params.firstSlot);
        return false;
    }
    return true;
}

} // namespace

bool AddEffectAnimationFromHost(const uint8_t* body, int32_t length)
{
    EffectAnimationSpec params;
    NetMsg<NETMSG_ADDANIMATION> m;
    if (!ReadSpec(body, length, m, params))
        return false;
    // A following height message (300) names the animation made last.
    _OBJECT* anim = AddEffectAnimation(params);
    receivers::NoteEffectObject(anim);
    return anim != nullptr;
}

bool AddMovingEffectAnimationFromHost(const uint8_t* body, int32_t length)
{
    EffectAnimationSpec params;
    NetMsg<NETMSG_ADDANIMATION_EXT> m;
    if (!ReadSpec(body, length, m, params))
        return false;
    const float vx = m.dirX, vy = m.dirY;
    // Written as a negated test so that NaN is refused too, since each comparison with it is
    // false. It comes before the object is made, so a refused message leaves nothing behind.
    if (!(std::abs(vx) <= kMaxSpeed && std::abs(vy) <= kMaxSpeed)) {
        // The logged value is clamped to what an int32_t can hold, and a non-finite one is logged
        // as 0, because converting such floats directly is undefined.
        receivers::Skip(NETMSG_ADDANIMATION_EXT, "velocity beyond a map's reach, x",
                        std::isfinite(vx) ? static_cast<int32_t>(std::clamp(vx, -2e9f, 2e9f)) : 0);
        return false;
    }
    _OBJECT* anim = AddEffectAnimation(params);
    receivers::NoteEffectObject(anim);
    if (!anim)
        return false;
    // Set after creation because the shared spec has no velocity; the animation has not been drawn
    // yet, so its first movement already uses these values.
    anim->otao.fSpeedX = vx;
    anim->otao.fSpeedY = vy;
    anim->sOffsetY = m.offsetY;
    return true;
}

void InstallEffectAnimationReceiver()
{
    // The body starts two bytes into the message, and size is handed on as the body length that
    // ReadSpec checks. The result is dropped, so a refused message has no further effect here.
    net_setHandler(false, NETMSG_ADDANIMATION, [](const NetMsgContext&, const uint8_t* msg, int32_t size) {
        AddEffectAnimationFromHost(msg + 2, size);
    });
    net_setHandler(false, NETMSG_ADDANIMATION_EXT,
                   [](const NetMsgContext&, const uint8_t* msg, int32_t size) {
                       AddMovingEffectAnimationFromHost(msg + 2, size);
                   });
}

} // namespace km
