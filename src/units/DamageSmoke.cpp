// Damage smoke and the small registered routines.
#include "units/DamageSmoke.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetObjects.h"
#include "objects/effects/Effects.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "services/ShellRoutines.h"
#include "units/ObjectSteps.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace km {
namespace {

// Emits smoke from damaged objects and holds a few small routines that share no state with it.
// EmitDamageSmoke runs a countdown kept in each object; when it expires, the type's smoke points
// are turned to the given direction and handed one by one to the AddOtao hook. The remaining
// routines process two simple object types, clear the order menu and start an animation, locally
// or from a network message.
constexpr float kHeightToScreen = 1.176f;
constexpr int32_t kDirections = 32;

// A draw of 0 to n - 1 from the drawing sequence.
int32_t DrawRandBelow(int32_t n)
{
    return DrawRand() % n;
}

// The wait before the next puff: 50 ms below a third of the energy, 125 ms below two thirds, less a
// draw of 0-19 ms.
int32_t SmokeInterval(const _OBJECT* obj)
{
    // Level 0 selects 50 ms and any other level 125 ms; the caller has already turned away levels
    // above 1.
    return std::max(1, (GetEnergyLevel(obj) == 0 ? 50 : 125) - DrawRandBelow(20));
}

std::span<const TypePoint> TypePoints(int16_t row, const char* key)
{
    // Without a hook the set is empty: no smoke points means no smoke, and no pivot means a pivot
    // at zero.
    const auto& hook = GetObjectHooks().types.pointSet;
    return hook ? hook(row, key) : std::span<const TypePoint>{};
}

// The smoke point turned for the direction (32 steps) about the type's pivot, in tenths.
TypePoint Rotated(const TypePoint& p, const TypePoint& pivot, int16_t direction)
{
    // The double modulo accepts negative directions. Direction 8 is a quarter turn, so an offset
    // of (10, 0) from the pivot becomes (0, 10); height is not turned.
    const double angle = 2.0 * std::numbers::pi * (((direction % kDirections) + kDirections) % kDirections) /
                         kDirections;
    const float c = static_cast<float>(std::cos(angle));
    const float s = static_cast<float>(std::sin(angle));
    const float dx = p.x - pivot.x;
    const float dy = p.y - pivot.y;
    return {pivot.x + dx * c - dy * s, pivot.y + dx * s + dy * c, p.z};
}

void Puff(const _OBJECT* obj, const TypePoint& p)
{
    const auto& addOtao = GetObjectStepHooks().AddOtao;
    const float x = p.x / 10.0f + static_cast<float>(DrawRandBelow(20) - 10) + obj->sOffsetX + obj->fX;
    // Depth is halved and height divided by the screen factor, then both are negated: y = 100 with
    // z = 0 gives -5 before the jitter of -10 to 9. An sObjHeight of 1 adds no lift.
    const float y = -(p.z / kHeightToScreen + p.y / 2.0f) / 10.0f + static_cast<float>(DrawRandBelow(20) - 10) +
                    obj->sOffsetY + obj->fY - static_cast<float>(obj->sObjHeight - 1) / kHeightToScreen;
    // The upper half holds a drawn value from 70 to 99, the lower half the constant 3.
    const int32_t typeWord = (70 + DrawRandBelow(30)) * 65536 + 3;
    if (addOtao)
        addOtao(typeWord, x, y, OTAO_SMOKE);
}

void FreeHudObjectsOfRow(int16_t row)
{
    if (!gInterfaceList)
        return;
    // Numbers are gathered first and freed afterwards, so the list is not changed while it is
    // being walked.
    std::vector<int16_t> numbers;
    for (CObjectList::Node* node = gInterfaceList->first(); node; node = node->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(node->pObj);
        if (obj->sGroup == row)
            numbers.push_back(obj->sObjNr);
    }
    for (int16_t number : numbers)
        FreeObject(number, gInterfaceList, gInterfacePool);
}

} // namespace

void EmitDamageSmoke(_OBJECT* obj, int16_t direction)
{
    if (!obj || obj->bDead)
        return;
    const int16_t party = ObjLocalParty();
    // The range test protects the index into bVisibleTo, for instance when there is no local
    // party.
    if (party < 0 || party >= kParties || !obj->bVisibleTo[party])
        return;
    const std::span<const TypePoint> points = TypePoints(obj->sGroup, "SmokeDps");
    if (points.empty())
        return;
    // lSmokeTime counts down to the next puff; the interval is drawn when a puff goes out, so every
    // gap between two puffs is one drawn interval.
    if (GetEnergyLevel(obj) > 1) {
        // A zero countdown lets the first puff go out as soon as the object is damaged again and
        // time has passed.
        obj->lSmokeTime = 0;
        return;
    }
    obj->lSmokeTime -= g_lFrameTicks;
    if (obj->lSmokeTime > 0)
        return;
    const int32_t interval = SmokeInterval(obj);
    // The overrun is carried over: at -8 with an interval of 40 the next wait is 32. After a long
    // frame, say -60, the sum would not be positive, so a full interval starts.
    obj->lSmokeTime = obj->lSmokeTime + interval > 0 ? obj->lSmokeTime + interval : interval;
    const std::span<const TypePoint> pivotSet = TypePoints(obj->sGroup, "ShotPivot");
    const TypePoint pivot = pivotSet.empty() ? TypePoint{} : pivotSet.front();
    for (const TypePoint& p : points)
        Puff(obj, Rotated(p, pivot, direction));
}

void ProcessNavigationPoint(_OBJECT* obj)
{
    // Set before the state test, so the point is marked for deletion whatever state it is in.
    obj->bDeleteMark = 1;
    if (obj->sState != CMD_INIT_YOURSELF)
        return;
    AdvanceEntryState(obj);
    InitObjectForParty(obj, 0);
    obj->sState = CMD_STOP;
    obj->sADir = obj->sDDir = obj->sDDWanted = 2;
    obj->sAnimFrame = 0;
    obj->sCnt[0] = 0;
}

void ProcessSoundEmitter(_OBJECT* obj)
{
    if (obj->sState != CMD_INIT_YOURSELF)
        return;
    AdvanceEntryState(obj);
    InitObjectForParty(obj, 0);
}

void ClearOrderMenu()
{
    FreeHudObjectsOfRow(ROW_ORDER_MENU_ITEM);
    FreeHudObjectsOfRow(ROW_ORDER_MENU_FRAME);
    g_lHudState |= HUD_ORDER_MENU_CHANGED;
}

void StartObjectAnimation(_OBJECT* obj, int16_t frame, int16_t mode, int16_t first, int16_t last, int16_t period,
                          int16_t step)
{
    obj->sAnimFrame = frame;
    obj->sAnimMode = mode;
    obj->sAnimFirst = first;
    obj->sAnimLast = last;
    obj->sAnimPeriod = period;
    obj->sAnimStep = step;
}

void OnStartObjectAnimation(const uint8_t* msg, int32_t size)
{
    using Msg = NetMsg<NETMSG_STARTOBJECTANIMATION>;
    constexpr int32_t kSize = 14; // seven 16-bit fields
    if (!msg || size < kSize)
        return;
    const Msg m = Msg::read(msg + 2);
    // The message carries the host's number, which is translated to the local one; an unknown
    // object drops the message.
    const int16_t number = net_clientObject(m.objNr);
    _OBJECT* obj = number < 0 ? nullptr : MainObject(number);
    if (!obj)
        return;
    StartObjectAnimation(obj, m.frame, m.mode, m.first, m.last, m.period, m.step);
}

void InstallSmallRoutines()
{
    GetObjectHooks().types.clearOrderMenu = ClearOrderMenu;
    net_setHandler(false, NETMSG_STARTOBJECTANIMATION,
                   [](const NetMsgContext&, const uint8_t* msg, int32_t size) { OnStartObjectAnimation(msg, size); });
}

} // namespace km
