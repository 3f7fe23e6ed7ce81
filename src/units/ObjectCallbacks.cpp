// The per-object routines of the object walkers.
#include "units/ObjectCallbacks.h"

#include "control/PartyRelations.h"
#include "gfx/GfxDrawUtils.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ShellServices.h"
#include "net/NetMessages.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace km {
namespace {

// Small per-object routines that a walker runs over a list or command group. The caller's inputs,
// and sums such as added-up positions, travel in one WalkerArgs, while the returned numbers are
// added up by the walker, so a routine's 0 or 1 doubles as a count. ForEachObject fits the
// routines to the list's own iteration, and the filters share one removal helper. Behaviour built
// elsewhere is reached through this single shared table, and an entry is tested for being empty
// before it is called.
ObjectWalkerServices s_services;

constexpr float kHeightToScreen = 1.176f;
constexpr int16_t COL_ATTACKABLE = 452;

// The cast is unchecked: a routine that reads its context must be given a valid WalkerArgs, while
// those that leave the parameter unnamed accept null.
WalkerArgs& Args(void* context)
{
    return *static_cast<WalkerArgs*>(context);
}

int32_t MapX(const _OBJECT* obj)
{
    return ClampedInt(static_cast<float>(obj->sOffsetX) + obj->fX);
}

int32_t MapY(const _OBJECT* obj)
{
    return ClampedInt(static_cast<float>(obj->sOffsetY) + obj->fY);
}

bool IsHost()
{
    const NetServices* s = GetNetServices();
    return s && s->isHost();
}

// Answers 1 even without a list, so a filter's sum still counts the objects that failed its test.
int32_t RemoveFrom(CObjectList* list, _OBJECT* obj)
{
    if (list)
        list->remove(obj);
    return 1;
}

// Distance from the object to the packed cell point (cells of 16), from 16-bit differences.
float DistanceToCell(const _OBJECT* obj, int32_t packed)
{
    // The unsigned casts keep a high half of 0x8000 or more from turning negative in the shift.
    // Packed 0x00030002 is cell x 2, y 3, which gives the point (32, 48), a corner of the cell and
    // not its middle.
    const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(packed) & 0xFFFF) * 16;
    const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(packed) >> 16) * 16;
    return GetVectorLengthShort(static_cast<int16_t>(MapX(obj) - x), static_cast<int16_t>(MapY(obj) - y));
}

// The list's forEach hands on one context pointer only, so the routine and its own context are
// bundled here and unpacked again for each object.
struct Trampoline
{
    int32_t (*routine)(_OBJECT*, void*);
    void* context;
};

int32_t CallOnTracked(CTrackedObject* obj, void* context)
{
    const Trampoline& t = *static_cast<Trampoline*>(context);
    return t.routine(static_cast<_OBJECT*>(obj), t.context);
}

} // namespace

ObjectWalkerServices& GetObjectWalkerServices()
{
    return s_services;
}

int32_t ForEachObject(CObjectList* list, int32_t (*routine)(_OBJECT* obj, void* context), void* context)
{
    if (!list || !routine)
        return 0;
    // Lives on the stack, so it is valid only until this call returns.
    Trampoline t{routine, context};
    return list->forEach(CallOnTracked, &t);
}

int32_t FireEventCallback(_OBJECT* obj, void* context)
{
    const WalkerArgs& args = Args(context);
    const ObjectWalkerServices& s = s_services;
    if (args.a == EVENT_ORDER_ACKNOWLEDGED && s.PlayUnitVoice) {
        // Limits the voice to a squad's first object or a type with the leader column set; other
        // members stay silent but still get the event below.
        const bool actsForItself = s.do_obj_isFirstSquadObject && s.do_obj_isFirstSquadObject(obj);
        if (actsForItself || g_ItemDb.getInt(obj->sGroup, COL_GROUP_LEADER) != 0)
            s.PlayUnitVoice(obj->sGroup, EVENT_ORDER_ACKNOWLEDGED, obj);
    }
    if (s.do_event_fire)
        s.do_event_fire(obj, args.a, args.b != 0);
    return 1;
}

int32_t CyclePartyCallback(_OBJECT* obj, void*)
{
    // The modulo wraps the last party round to 0: with 9 parties, 8 becomes 0.
    if (s_services.do_obj_setParty)
        s_services.do_obj_setParty(static_cast<int16_t>((obj->sParty + 1) % kParties), obj, true);
    return 0;
}

int32_t HasPendingCommandsCallback(_OBJECT* obj, void*)
{
    return obj->cmdGroupMembership.pCmdList && !(obj->lCmdFlags & CMDFLAG_ALL_DONE) ? 1 : 0;
}

int32_t InsertIntoListCallback(_OBJECT* obj, void* context)
{
    if (CObjectList* list = Args(context).list)
        list->insert(obj);
    return 1;
}

int32_t RemoveFromListCallback(_OBJECT* obj, void* context)
{
    return RemoveFrom(Args(context).list, obj);
}

int32_t ClearCmdFlagsCallback(_OBJECT* obj, void* context)
{
    obj->lCmdFlags &= ~Args(context).a;
    return 1;
}

int32_t CountInBuildListCallback(_OBJECT* obj, void* context)
{
    const auto& count = s_services.countInBuildList;
    // Returns a count rather than a yes or no, so the walk's sum is the total over all objects
    // visited.
    return count ? count(obj, static_cast<int16_t>(Args(context).a)) : 0;
}

int32_t InsertIfGoidCallback(_OBJECT* obj, void* context)
{
    const WalkerArgs& args = Args(context);
    if (!args.list || obj->goid != args.a)
        return 0;
    args.list->insert(obj);
    return 1;
}

int32_t InsertIfOperatableCallback(_OBJECT* obj, void* context)
{
    const WalkerArgs& args = Args(context);
    const auto& operatable = s_services.do_obj_isOperatable;
    // An empty operatable entry means no object qualifies. A party of -1 in b switches the party
    // test off.
    if (!args.list || !operatable || !operatable(obj) || obj->sGroup != args.a || obj->bDeleteMark ||
        (args.b != -1 && obj->sParty != args.b))
        return 0;
    args.list->insert(obj);
    return 1;
}

int32_t EnterCollectionCallback(_OBJECT* obj, void* context)
{
    const WalkerArgs& args = Args(context);
    _OBJECT* owner = args.other;
    const ObjectWalkerServices& s = s_services;
    // Tested before anything changes, so the owner's counter is never raised for an object that
    // cannot be added.
    if (!owner || !s.do_col_add)
        return 0;
    const double dx =
        (static_cast<double>(obj->sOffsetX) + obj->fX) - (static_cast<double>(owner->sOffsetX) + owner->fX);
    const double dy =
        (static_cast<double>(obj->sOffsetY) + obj->fY) - (static_cast<double>(owner->sOffsetY) + owner->fY);
    // Counter 2 of the owner (the first of the behaviours' counters) holds the passengers.
    int16_t& aboard = owner->sCnt[1];
    // The distance is compared squared and the limit is inclusive: 128 straight across gives 16384
    // and still enters. Writing the test as a negated <= also turns away a position that is not a
    // number. The counter is read afresh for each object, so with a = 4 and 3 aboard, one more
    // enters in this walk and the next is refused.
    if (!(dx * dx + dy * dy <= 128.0 * 128.0) || aboard >= args.a)
        return 0;
    // Writes through the reference into the owner's own counter.
    ++aboard;
    obj->lCmdFlags &= ~CMDFLAG_WAITING;
    if (s.clearStatusEffectParams)
        s.clearStatusEffectParams(obj);
    obj->lEffectBits |= EFFECT_ON_BOARD;
    if (IsHost()) {
        // Sends just the newly set bit, not the object's whole effect word.
        net_post(NetMsg<NETMSG_ASSIGNOBJECTEFFECTS>{.objNr = obj->sObjNr, .bits = EFFECT_ON_BOARD});
    }
    if (s.removeFromCurrentCommand)
        s.removeFromCurrentCommand(owner, obj);
    s.do_col_add(owner, 0, obj);
    return 1;
}

int32_t AssignEffectsCallback(_OBJECT* obj, void* context)
{
    if (s_services.AssignObjectEffects)
        s_services.AssignObjectEffects(obj, Args(context).a);
    return 1;
}

int32_t SumPositionCallback(_OBJECT* obj, void* context)
{
    WalkerArgs& args = Args(context);
    args.a += MapX(obj);
    // Height lifts the point up the screen: a height of 100 takes about 85 off y. Since each
    // object returns 1, dividing a and b by the walk's sum gives the mean position; the caller
    // must start both at 0 and guard against an empty walk.
    args.b += ClampedInt(static_cast<float>(obj->sOffsetY) + obj->fY -
                         static_cast<float>(obj->sObjHeight) / kHeightToScreen);
    return 1;
}

int32_t CountAimersCallback(_OBJECT* obj, void* context)
{
    int32_t count = 0;
    // This list holds the possible aimers, not the objects being walked, and is scanned in full
    // for each of them. The result replaces the old count, so repeating the walk does not inflate
    // it; without a list it becomes 0.
    if (CObjectList* group = Args(context).list)
        for (const CObjectList::Node* n = group->first(); n; n = n->pNext)
            count += static_cast<const _OBJECT*>(n->pObj)->hTarget.sObjNr == obj->sObjNr ? 1 : 0;
    obj->lTargetedByCount = count;
    return 1;
}

int32_t IsAliveCallback(_OBJECT* obj, void*)
{
    return obj->bDead ? 0 : 1;
}

int32_t DrawGroupIndexDebugCallback(_OBJECT* obj, void*)
{
    char text[48];
    std::snprintf(text, sizeof text, "%d;(ff:%d)", obj->sGroupIndex, obj->sFormationSlotKind);
    gfx_drawDebugTextBox(MapX(obj) - CameraPositionX, MapY(obj) - CameraPositionY, text, 0);
    return 0;
}

int32_t KeepAttackableCallback(_OBJECT* obj, void* context)
{
    const WalkerArgs& args = Args(context);
    const auto& attackable = s_services.do_obj_canBeAttackedBy;
    // With no attackable entry installed nothing is kept, so the walk empties the list.
    const bool keep = attackable && attackable(obj, static_cast<int16_t>(args.a)) &&
                      !(obj->lAttrs3 & ATTR3_FROZEN) && g_ItemDb.getInt(obj->sGroup, COL_ATTACKABLE) != 0;
    return keep ? 0 : RemoveFrom(args.list, obj);
}

int32_t RemoveUnlessSelfCallback(_OBJECT* obj, void* context)
{
    const WalkerArgs& args = Args(context);
    return obj == args.other ? 0 : RemoveFrom(args.list, obj);
}

int32_t RemoveIfFartherCallback(_OBJECT* obj, void* context)
{
    const WalkerArgs& args = Args(context);
    // An object at exactly b is kept here and by RemoveIfNearerCallback too.
    return DistanceToCell(obj, args.a) <= static_cast<float>(args.b) ? 0 : RemoveFrom(args.list, obj);
}

int32_t RemoveIfNearerCallback(_OBJECT* obj, void* context)
{
    const WalkerArgs& args = Args(context);
    return DistanceToCell(obj, args.a) >= static_cast<float>(args.b) ? 0 : RemoveFrom(args.list, obj);
}

int32_t RemoveIfHiddenFromPartyCallback(_OBJECT* obj, void* context)
{
    const WalkerArgs& args = Args(context);
    const int32_t viewer = args.a;
    // Leaves before the relation lookup, so that is only asked about two positive party numbers.
    if (!(obj->lAttrs3 & ATTR3_INVISIBLEFORFOE) || obj->sParty <= 0 || viewer <= 0)
        return 0;
    const uint8_t relation = gPartyRelations.relation(obj->sParty, viewer);
    const bool hostile = relation == 0 || relation == 32 || relation == 33;
    return hostile ? RemoveFrom(args.list, obj) : 0;
}

int32_t RemoveUnlessWaitingCallback(_OBJECT* obj, void* context)
{
    // The link limit applies only when the wait-for-links bit is set: one link or no link set
    // keeps the object, two remove it.
    const bool waiting =
        (obj->lCmdFlags & CMDFLAG_WAITING) &&
        (!(obj->lCmdFlags & CMDFLAG_WAIT_LINKS) || !obj->pResLinks || obj->pResLinks->size() < 2);
    return waiting ? 0 : RemoveFrom(Args(context).list, obj);
}

int32_t RemoveIfOtherPartyCallback(_OBJECT* obj, void* context)
{
    const WalkerArgs& args = Args(context);
    // The helper's 1 is discarded, so the walk's sum does not tell how many were removed, unlike
    // with the filters above.
    if (obj->sParty != args.a)
        RemoveFrom(args.list, obj);
    return 0;
}

int32_t RemoveIfOtherTypeCallback(_OBJECT* obj, void* context)
{
    const WalkerArgs& args = Args(context);
    if (obj->sGroup != args.a)
        RemoveFrom(args.list, obj);
    return 0;
}

} // namespace km
