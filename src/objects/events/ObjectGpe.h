// Game property effects: the five timed effect slots of an object and of its command group, their
// count-down, pulses, speed factor and the revert actions when an effect ends.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>

namespace km {

// Kinds with a behaviour of their own here; every other kind is only stored and counted down.
constexpr uint8_t GPE_SPEED_A = 2;
constexpr uint8_t GPE_ATTR29 = 3;
constexpr uint8_t GPE_DAMAGE = 4;
constexpr uint8_t GPE_SPEED_B = 5;
constexpr uint8_t GPE_FLAG7 = 7;
constexpr uint8_t GPE_SPEED_C = 8;
constexpr uint8_t GPE_GROUP_LOCK = 128;
constexpr uint8_t GPE_GROUP_BUILD = 129;
// Kinds from 128 up live in the command group's slots.
constexpr bool IsGroupGpeKind(uint8_t kind) { return kind >= 128; }

constexpr int32_t EVENT_GPE_DAMAGE_ENDED = 458;
constexpr int32_t EVENT_GPE7_ENDED = 485;
constexpr int32_t EVENT_GROUP_BUILD_ENDED = 440;

// The slot operations over one row of five slots. A kind is compared as one unsigned byte, so
// -1 and 255 name the same kind.
// Refreshes the first slot of the kind whose time is not above the new time, else fills the
// first empty slot (accumulator 0); false when all five are taken.
bool GpeSlotsAdd(int32_t kind, int32_t time, _OBJECT_EFFECT_SLOT* slots, int32_t value, int32_t interval);
// Removes the last slot of the kind; later slots move up. False for kind 0 or when none holds it.
bool GpeSlotsRemove(int32_t kind, _OBJECT_EFFECT_SLOT* slots);
// Removes slot index; later slots move up.
void GpeSlotsRemoveAt(_OBJECT_EFFECT_SLOT* slots, int index);
bool GpeSlotsHas(int32_t kind, const _OBJECT_EFFECT_SLOT* slots);
// The value of the first slot of the kind; 0 when none.
int32_t GpeSlotsGetValue(int32_t kind, const _OBJECT_EFFECT_SLOT* slots);
// Counts the slots down by ms (slot 4 first), deals the damage pulses of kind 4 and removes,
// reverting, each slot that ran out.
void UpdateGpeSlots(_OBJECT* obj, _OBJECT_EFFECT_SLOT* slots, int32_t ms);

// The object's name for the slot operations of its own row.
inline bool AddStatusEffect(int32_t kind, int32_t time, _OBJECT_EFFECT_SLOT* slots, int32_t value, int32_t interval)
{
    return GpeSlotsAdd(kind, time, slots, value, interval);
}
inline bool RemoveStatusEffect(int32_t kind, _OBJECT_EFFECT_SLOT* slots)
{
    return GpeSlotsRemove(kind, slots);
}

// The slots a kind lives in: the object's own, or its command group's (null without a group).
_OBJECT_EFFECT_SLOT* ObjectGpeSlots(_OBJECT* obj, int32_t kind);

// Adds the effect (a group kind creates the group record); the host with record set tells the
// clients (190). False when the slots are full.
bool ObjectGpeAdd(_OBJECT* obj, int32_t kind, int32_t time, int32_t value, int32_t interval, bool record);
// Reverts and removes the last effect of the kind; false for kind 0 or when none is there.
bool ObjectGpeRemove(_OBJECT* obj, int32_t kind);
// The end of an effect without removing its slot: the host tells the clients (191), a client
// acts only on that word; then the kind's revert action, which also removes the effect where the
// kind asks for it.
void ObjectGpeRevert(int32_t kind, _OBJECT* obj);
// Every slot of the kind takes the value; the host tells the clients (192) when it changed.
void ObjectGpeSetValue(int32_t kind, _OBJECT* obj, int32_t value);
int32_t ObjectGpeGetValue(_OBJECT* obj, int32_t kind);
bool ObjectGpeHas(_OBJECT* obj, int32_t kind);
// The object's slots, then (once per group) its group's; then the speed factor, sent by the host
// when it changed.
void UpdateObjectGpe(_OBJECT* obj, int32_t ms);

} // namespace km
