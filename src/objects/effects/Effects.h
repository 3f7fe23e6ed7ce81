// The effects spawner (short-lived effect objects from a kind code, a map point and a packed type
// word), the effect lists of objects and the status effects (flash, fade and pulse bits).
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>

class CGfxEngine;
class CGfxSet;
struct PureGfx;

namespace km {

class CResource;

// The built-in kinds (every other kind is an effect type row of the item data base).
enum OtaoKind : int16_t {
    OTAO_SPARK = -32767,           // 0x8001
    OTAO_RECT = -32766,            // 0x8002
    OTAO_FADINGFRAME = -32765,     // 0x8003
    OTAO_FRAME = -32764,           // 0x8004
    OTAO_TEXT = -32763,            // 0x8005
    OTAO_LINE = -32762,            // 0x8006
    OTAO_SMOKE = -32761,           // 0x8007
    OTAO_DATA = -32760,            // 0x8008: the effect type of gEffectTypeRow
    OTAO_BIGEXPLOSION = -32759,    // 0x8009
    OTAO_WHITECIRCLE = -32758,     // 0x800A
    OTAO_DIRSPARK = -32757,        // 0x800B
    OTAO_LITTLEEXPLOSION = -32756, // 0x800C
    OTAO_CIRCLE = -32755,          // 0x800D
    OTAO_SHOCKWAVE = -32497,       // 0x810F
};
// No type word on the network.
constexpr uint32_t kNoTypeWord = 0xffffffffu;
// Above this many live main objects no effect is made.
constexpr int32_t kEffectObjectCap = 7168;

// The spawn context the casters set just before AddOtao.
extern _OBJECT* gEffectParent;
extern int16_t gEffectTypeRow;
extern float gEffectOffsetX;
extern float gEffectOffsetY;
extern float gEffectOffsetZ;
extern int16_t gEffectRotation;
extern int32_t gEffectOwnerValue;
extern uint8_t gEffectsOnScreenOnly;
extern uint8_t gRecordEffects;
extern int32_t gNoEffects;
extern bool gSyncObjectEffects;
// Added to the age of the next effects (trail emitters spread their casts over the frame).
extern int32_t gEffectAgeOffset;
// The effect object the last AddOtao made (null when it made none).
extern _OBJECT* gLastEffect;
// Effect objects made and freed since the start (tools print them).
struct EffectCounts
{
    int64_t spawned = 0;
    int64_t ended = 0;
};
EffectCounts& GetEffectCounts();
void ClearEffectOffsets();

// The routines the effect objects live by, which the object types provide: the draw routine of
// each built-in kind (by the kind's low byte) and the process and draw routines of the effect
// types. While the latter are unset the spawner's plain ProcessOtao and DrawOtao run effect types.
struct EffectRoutines
{
    ObjectRoutine builtinDraw[16] = {};
    ObjectRoutine typeProcess = nullptr;
    ObjectRoutine typeDraw = nullptr;
};
EffectRoutines& GetEffectRoutines();
// The named resources of the built-in kinds ("Gen_rect10x10", "G3D_spark", the smoke and circle
// shape sets, "fx_shockwave01", the explosions' frame lists), each looked up once and registered;
// a failed lookup is remembered until the registry resets. Null for any other name.
CResource* EffectResource(const char* name);

// Creates an effect object; true when one was made (or the kind needs none). The host records 950
// (no type word) or 951 while gRecordEffects is on. A numeric type word with the rising-text kind
// makes nothing: only AddOtaoText carries a text.
bool AddOtao(uint32_t typeWord, int32_t x, int32_t y, int16_t kind);
// The rising text at a map point; the effect keeps its own copy of the text. Never recorded.
bool AddOtaoText(const char* text, int32_t x, int32_t y);
// Whether the object is an effect of the spawner (its uid from the cosmetic counter).
bool IsEffectObject(const _OBJECT* obj);
// Anchor offsets of an effect from the first frame's pivot of the sprite set, turned by its rotation.
void AttachEmitterToObject(const CGfxSet* sprites, _OBJECT* effect);
// ARGB of a colour index; 6, 14, 22 and indexes outside the table are opaque black and white.
uint32_t GetIndexColor(int32_t index);

// The effect step: age, movement by its speeds, frame and end (routine of every effect object).
void ProcessOtao(_OBJECT* effect);
// Draws an effect's current frame with its colour (routine of every effect object).
void DrawOtao(_OBJECT* effect);

// The object's list of attached effects (created on first use; never null for a live object).
CObjectSet* GetFxList(_OBJECT* obj);
// Drops the list and an effect's own text (the record is being freed).
void FreeFxList(_OBJECT* obj);

// Status effects (messages 150 and 151 of the host while gSyncObjectEffects is on).
void AssignObjectEffects(int32_t bits, _OBJECT* obj);
void DeassignObjectEffects(int32_t bits, _OBJECT* obj);
// Advances the counters of the set bits by the frame time; bits that end themselves go.
void ProcessObjectEffects(_OBJECT* obj, int32_t ms);
// Hands the engine the object's status record before its sprites are drawn (none when no bit).
void PipeObjectEffects(CGfxEngine* engine, _OBJECT* obj);
// The engine's sprite drawer while a status record is set: the passes of the status table.
void DrawObjectEffectsSprite(CGfxEngine* engine, PureGfx* sprite, int32_t x, int32_t y, int32_t bits,
                             intptr_t record);

// Fills the object model's seams for effects (effect lists, the status step, the sprite drawer).
void InstallEffects();

} // namespace km
