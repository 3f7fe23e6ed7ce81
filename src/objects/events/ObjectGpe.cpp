// Game property effects: slot operations, count-down, pulses, speed factor and reverts.
#include "objects/events/ObjectGpe.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "net/NetMessages.h"
#include "objects/events/EventLines.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"

namespace km {
namespace {

// Slots keep the kind in eight bits, so a kind is narrowed before it is compared or stored. 256
// becomes 0, which marks an empty slot and is refused by the add and remove functions.
constexpr uint8_t Kind(int32_t kind)
{
    return static_cast<uint8_t>(kind);
}

bool IsSpeedKind(uint8_t kind)
{
    return kind == GPE_SPEED_A || kind == GPE_SPEED_B || kind == GPE_SPEED_C;
}

// Each pulse is a hit of its own, while the factor is fetched once for them all. A value of 5 with
// factor 1.5 and 3 pulses makes three hits of 7.5. Without the factor hook, 1.0 is used.
void DealDamagePulses(_OBJECT* obj, const _OBJECT_EFFECT_SLOT& slot, int32_t pulses)
{
    const ObjectLaterHooks& later = GetObjectHooks().later;
    if (!later.do_obj_hit || pulses <= 0)
        return;
    const float factor = later.do_obj_getKindFactor ? later.do_obj_getKindFactor(obj) : 1.0f;
    for (int32_t i = 0; i < pulses; ++i)
        later.do_obj_hit(obj, factor * static_cast<float>(slot.lValue));
}

// Kind 128 ends: the leader frees its group's interaction, lifts the input lock and hands every
// member back to the party kept in the effect's value.
void RevertGroupLock(_OBJECT* obj, int32_t value)
{
    const ObjectLaterHooks& later = GetObjectHooks().later;
    // Only the leader does the work, since it releases the other members too; for anyone else
    // nothing happens.
    if (!later.do_group_isLeader || !later.do_group_isLeader(obj))
        return;
    // The party sits in bits 24 to 27 of the value: 0x03000000 gives 3. The unsigned cast keeps a
    // negative value from shifting in sign bits.
    const int16_t party = static_cast<int16_t>((static_cast<uint32_t>(value) >> 24) & 0xF);
    CObjectList* members = obj->cmdGroupMembership.pCmdGroupList;
    auto release = [&](_OBJECT* member) {
        member->lCmdFlags &= ~(1 << 15);
        if (ObjIsHost()) {
            net_post(NetMsg<NETMSG_SETOBJECTLONG>{.objNr = member->sObjNr, .slot = 160, .value = 0});
        }
        if (later.do_obj_lockInput)
            later.do_obj_lockInput(member, false);
        if (later.do_obj_setParty)
            later.do_obj_setParty(party, member, true);
        // Clears bits 30 and 31. This comes before the message below, so clients receive them as
        // 0.
        member->lAttrs4 &= 0x3FFFFFFF;
        if (ObjIsHost()) {
            net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = member->sObjNr});
            // Sends only bits 19, 25 and 29 to 31 of the attributes. The message has no object
            // number and relies on the update message posted just before it.
            net_post(NetMsg<NETMSG_SETATTRS4>{
                .attrs4 = static_cast<int32_t>(static_cast<uint32_t>(member->lAttrs4) & 0xe2080000u)});
        }
    };
    // Without a member list the object is released alone.
    if (!members || !members->first()) {
        release(obj);
        return;
    }
    for (CObjectList::Node* node = members->first(); node; node = node->pNext)
        release(static_cast<_OBJECT*>(node->pObj));
}

// The kind's revert action. removing: the slot is already on its way out, so the kinds that end
// their own effect leave that to the caller instead of removing a second one.
void RunRevertAction(uint8_t kind, _OBJECT* obj, int32_t value, bool removing)
{
    const ObjectLaterHooks& later = GetObjectHooks().later;
    switch (kind) {
    case GPE_ATTR29:
        if (later.do_obj_setAttr4Bit29)
            later.do_obj_setAttr4Bit29(obj, false);
        break;
    case GPE_DAMAGE:
        // The flag is cleared before the event fires and before the slot is removed. Removing the
        // slot leads back here with removing set, finds the flag gone and stops, so the ended
        // event is not fired twice.
        if (obj->lAttrs4 & ATTR4_GPE4) {
            obj->lAttrs4 &= ~ATTR4_GPE4;
            do_event_fire(obj, EVENT_GPE_DAMAGE_ENDED, false);
            if (!removing)
                ObjectGpeRemove(obj, GPE_DAMAGE);
        }
        break;
    case GPE_SPEED_B:
        if (obj->lAttrs4 & ATTR4_GPE5) {
            obj->lAttrs4 &= ~ATTR4_GPE5;
            if (!removing)
                ObjectGpeRemove(obj, GPE_SPEED_B);
        }
        break;
    case GPE_FLAG7:
        if (obj->lAttrs4 & ATTR4_GPE7) {
            obj->lAttrs4 &= ~ATTR4_GPE7;
            do_event_fire(obj, EVENT_GPE7_ENDED, false);
            if (!removing)
                ObjectGpeRemove(obj, GPE_FLAG7);
        }
        break;
    case GPE_GROUP_LOCK:
        RevertGroupLock(obj, value);
        break;
    case GPE_GROUP_BUILD:
        // The event fires before the built state is taken back, so its lines run while the hook
        // has not yet been called.
        do_event_fire(obj, EVENT_GROUP_BUILD_ENDED, false);
        if (later.do_obj_setBuilt)
            later.do_obj_setBuilt(obj, false);
        break;
    default:
        break;
    }
}

// A pure client does nothing here; the host or a game without a network runs the action. The host
// posts the removal first, so messages caused by the action follow it.
void Revert(uint8_t kind, _OBJECT* obj, int32_t value, bool removing)
{
    if (!obj || (ObjIsClient() && !ObjIsHost()))
        return;
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_GPE_REMOVE>{.objNr = obj->sObjNr, .kind = kind});
    }
    RunRevertAction(kind, obj, value, removing);
}

// Takes slot index out of the row first, then reverts it: whatever the revert fires sees the
// effect gone, and the slot removed is the one that ended.
void RemoveAndRevert(_OBJECT* obj, _OBJECT_EFFECT_SLOT* slots, int index)
{
    // A copy is needed, as the removal moves the next slot into this place.
    const _OBJECT_EFFECT_SLOT ended = slots[index];
    GpeSlotsRemoveAt(slots, index);
    Revert(ended.bKind, obj, ended.lValue, true);
}

// Searches from the end, so with several slots of one kind the one added last is found.
int LastIndexOf(uint8_t kind, const _OBJECT_EFFECT_SLOT* slots)
{
    for (int i = kGpeSlots - 1; i >= 0; --i)
        if (slots[i].bKind == kind)
            return i;
    return -1;
}

// True when a slot runs out or pulses, so the count-down has something to do. Most slots are
// empty or unlimited; checking first spares the tick over many objects the general walk.
bool AnyCounting(const _OBJECT_EFFECT_SLOT* slots)
{
    for (int i = 0; i < kGpeSlots; ++i)
        if (slots[i].bKind != 0 && slots[i].lTime != -1)
            return true;
    return false;
}

// The host tells its clients a changed factor. Kept out of line, so the common path of the tick
// sets up no call.
[[gnu::noinline]] void RecordSpeedFactor(const _OBJECT* obj, float boost)
{
    if (!ObjIsHost())
        return;
    // The factor message names no object, so this update message must come directly before it.
    net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
    net_post(NetMsg<NETMSG_SETGPESPEEDFACTOR>{.factor = boost});
}

} // namespace

// A slot of the same kind with no more time left is only extended, keeping its old value and
// interval. With 2000 left, adding 5000 sets it to 5000; with 5000 left, adding 2000 takes a
// second slot. False when no slot matches and none is free.
bool GpeSlotsAdd(int32_t kind, int32_t time, _OBJECT_EFFECT_SLOT* slots, int32_t value, int32_t interval)
{
    const uint8_t k = Kind(kind);
    if (!slots || k == 0)
        return false;
    for (int i = 0; i < kGpeSlots; ++i) {
        if (slots[i].bKind == k && slots[i].lTime <= time) {
            slots[i].lTime = time;
            return true;
        }
    }
    for (int i = 0; i < kGpeSlots; ++i) {
        if (slots[i].bKind == 0) {
            // Clears what is not set below, such as the time gathered towards the next pulse.
            slots[i] = _OBJECT_EFFECT_SLOT{};
            slots[i].bKind = k;
            slots[i].lTime = time;
            slots[i].lValue = value;
            slots[i].sInterval = static_cast<int16_t>(interval);
            return true;
        }
    }
    return false;
}

// Closes the gap so that used slots stay together at the front: A, B, C without index 0 becomes B,
// C, empty.
void GpeSlotsRemoveAt(_OBJECT_EFFECT_SLOT* slots, int index)
{
    if (!slots || index < 0 || index >= kGpeSlots)
        return;
    for (int i = index; i < kGpeSlots - 1; ++i)
        slots[i] = slots[i + 1];
    slots[kGpeSlots - 1] = _OBJECT_EFFECT_SLOT{};
}

// Removes the slot without any revert action or message; ObjectGpeRemove is the one that also
// undoes the effect.
bool GpeSlotsRemove(int32_t kind, _OBJECT_EFFECT_SLOT* slots)
{
    const uint8_t k = Kind(kind);
    if (!slots || k == 0)
        return false;
    const int index = LastIndexOf(k, slots);
    if (index < 0)
        return false;
    GpeSlotsRemoveAt(slots, index);
    return true;
}

bool GpeSlotsHas(int32_t kind, const _OBJECT_EFFECT_SLOT* slots)
{
    // Kind 0 is ruled out first because it would match an empty slot.
    return slots && Kind(kind) != 0 && LastIndexOf(Kind(kind), slots) >= 0;
}

// Reads the first slot of the kind, while removal takes the last. 0 can mean a missing effect or a
// stored 0; GpeSlotsHas tells them apart.
int32_t GpeSlotsGetValue(int32_t kind, const _OBJECT_EFFECT_SLOT* slots)
{
    if (!slots || Kind(kind) == 0)
        return 0;
    for (int i = 0; i < kGpeSlots; ++i)
        if (slots[i].bKind == Kind(kind))
            return slots[i].lValue;
    return 0;
}

void UpdateGpeSlots(_OBJECT* obj, _OBJECT_EFFECT_SLOT* slots, int32_t ms)
{
    if (!slots)
        return;
    // The walk starts at the last slot in use; a row without effects ends here.
    int last = kGpeSlots - 1;
    while (last >= 0 && slots[last].bKind == 0)
        --last;
    // Walking backwards lets a slot be removed on the way: the slots that shift down have already
    // been handled, so none is skipped or counted twice.
    for (int i = last; i >= 0; --i) {
        _OBJECT_EFFECT_SLOT& slot = slots[i];
        // A time of -1 means unlimited; such a slot neither runs out nor pulses.
        if (slot.bKind == 0 || slot.lTime == -1)
            continue;
        slot.lTime -= ms;
        if (slot.sInterval > 0) {
            slot.lAccum += ms;
            // The remainder is carried over to the next call: with an interval of 1000, 900
            // gathered and 250 ms passed, 1150 gives one pulse and leaves 150. A long frame can
            // give several pulses.
            const int32_t pulses = slot.lAccum / slot.sInterval;
            if (slot.bKind == GPE_DAMAGE && obj)
                DealDamagePulses(obj, slot, pulses);
            slot.lAccum -= pulses * slot.sInterval;
        }
        // Checked after the pulses, so those due in the last tick still hit. A count that lands on
        // -1 is removed at once and so is not taken for unlimited later.
        if (slot.lTime < 1)
            RemoveAndRevert(obj, slots, i);
    }
}

// Group kinds live in the command group and are shared by its members; other kinds live in the
// object. Null when a group kind is asked for and the object has no group.
_OBJECT_EFFECT_SLOT* ObjectGpeSlots(_OBJECT* obj, int32_t kind)
{
    if (!obj)
        return nullptr;
    if (!IsGroupGpeKind(Kind(kind)))
        return obj->aStatusEffects;
    CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
    return group ? group->aStatusEffects : nullptr;
}

bool ObjectGpeAdd(_OBJECT* obj, int32_t kind, int32_t time, int32_t value, int32_t interval, bool record)
{
    if (!obj || Kind(kind) == 0)
        return false;
    _OBJECT_EFFECT_SLOT* slots = obj->aStatusEffects;
    if (IsGroupGpeKind(Kind(kind))) {
        // Adding creates the group when there is none, whereas the lookups in ObjectGpeSlots do
        // not.
        CCmdGroup* group = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
        obj->cmdGroupMembership.pCmdGroup = group;
        slots = group ? group->aStatusEffects : nullptr;
    }
    if (!GpeSlotsAdd(kind, time, slots, value, interval))
        return false;
    // With record false the effect is added without telling the clients. The interval travels in
    // the message's flags field.
    if (record && ObjIsHost()) {
        net_post(NetMsg<NETMSG_GPE_ADD>{
            .objNr = obj->sObjNr,
            .kind = Kind(kind),
            .time = time,
            .value = value,
            .flags = static_cast<int16_t>(interval)});
    }
    return true;
}

// Ends the most recently added slot of the kind and runs its revert action. False when the object
// has no such effect.
bool ObjectGpeRemove(_OBJECT* obj, int32_t kind)
{
    _OBJECT_EFFECT_SLOT* slots = ObjectGpeSlots(obj, kind);
    const int index = slots && Kind(kind) != 0 ? LastIndexOf(Kind(kind), slots) : -1;
    if (index < 0)
        return false;
    RemoveAndRevert(obj, slots, index);
    return true;
}

// Runs the revert action while the slot is still in the row, so the kinds guarded by a flag remove
// their slot themselves. The value is read first, as the action may need it.
void ObjectGpeRevert(int32_t kind, _OBJECT* obj)
{
    const _OBJECT_EFFECT_SLOT* slots = ObjectGpeSlots(obj, kind);
    Revert(Kind(kind), obj, GpeSlotsGetValue(kind, slots), false);
}

void ObjectGpeSetValue(int32_t kind, _OBJECT* obj, int32_t value)
{
    _OBJECT_EFFECT_SLOT* slots = ObjectGpeSlots(obj, kind);
    if (!slots || Kind(kind) == 0)
        return;
    // Has to be worked out before the loop overwrites the old value. It compares the first slot of
    // the kind, while the loop sets all of them.
    const bool changed = GpeSlotsHas(kind, slots) && GpeSlotsGetValue(kind, slots) != value;
    for (int i = 0; i < kGpeSlots; ++i)
        if (slots[i].bKind == Kind(kind))
            slots[i].lValue = value;
    if (changed && ObjIsHost()) {
        net_post(NetMsg<NETMSG_GPE_SETVALUE>{.objNr = obj->sObjNr, .kind = Kind(kind), .value = value});
    }
}

int32_t ObjectGpeGetValue(_OBJECT* obj, int32_t kind)
{
    return GpeSlotsGetValue(kind, ObjectGpeSlots(obj, kind));
}

bool ObjectGpeHas(_OBJECT* obj, int32_t kind)
{
    return GpeSlotsHas(kind, ObjectGpeSlots(obj, kind));
}

void UpdateObjectGpe(_OBJECT* obj, int32_t ms)
{
    if (!obj)
        return;
    if (AnyCounting(obj->aStatusEffects))
        UpdateGpeSlots(obj, obj->aStatusEffects, ms);
    CObjectList* members = obj->cmdGroupMembership.pCmdGroupList;
    // The group's slots are shared, so only the first member counts them down; otherwise a group
    // of four would use up its effects four times as fast. An object without a list, or with fewer
    // than two members, does it itself.
    const bool runsGroup = !members || members->lObjectCnt < 2 || !members->first() ||
                           members->first()->pObj == obj;
    if (runsGroup && obj->cmdGroupMembership.pCmdGroup)
        UpdateGpeSlots(obj, obj->cmdGroupMembership.pCmdGroup->aStatusEffects, ms);
    const float before = obj->fGpeBoost;
    // Values are percentages and multiply: 150 and 50 give 1.5 * 0.5 = 0.75, and no speed effect
    // gives 1. This follows the count-down, so an effect that has just ended no longer counts.
    // Only the object's own slots are read, not the group's.
    float boost = 1.0f;
    for (int i = kGpeSlots - 1; i >= 0; --i)
        if (obj->aStatusEffects[i].bKind != 0 && IsSpeedKind(obj->aStatusEffects[i].bKind))
            boost *= static_cast<float>(obj->aStatusEffects[i].lValue) / 100.0f;
    obj->fGpeBoost = boost;
    // The same slots give the same product each tick, so an exact comparison is enough and
    // messages go out only on a change.
    if (boost != before)
        RecordSpeedFactor(obj, boost);
}

} // namespace km
