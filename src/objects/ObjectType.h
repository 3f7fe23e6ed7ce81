// What an object takes from its type row: class flags, routines, energy, weapon figures, point
// offsets, the group accessors and the command-group record.
#pragma once
#include "kmgen_lib/_cyclicCounter.h"
#include "objects/Object.h"
#include "objects/ObjectHooks.h"
#include "services/PartyRecord.h"
#include "services/Price.h"

#include <cstdint>

namespace km {

class CObjectList;

// Item data base columns of a type row read by the object model.
enum ObjectTypeColumn : int16_t
{
    COL_MAX_ENERGY = 1,
    COL_TOP_SPEED = 2,
    COL_WEAPON = 3,
    COL_DRIVE_TURN = 5,
    COL_AIM_TURN = 6,
    COL_OFFSET = 9, // values 0 and 1
    COL_FOOTPRINT = 11,
    COL_HEIGHT = 13,
    COL_SIZE = 17,
    COL_SIZE2 = 18,
    COL_SUPPLY = 29,
    COL_FORMATION = 31, // value 1
    COL_COST_B = 80,
    COL_COST_C = 81,
    COL_COST_D = 82,
    COL_COST_A = 83,
    COL_TYPE_SECTORS = 96,
    COL_CLASS = 98,
    COL_GROUP_LEADER = 102,
    COL_FLAG_103 = 103,
    COL_FLAG_104 = 104,
    COL_FLAG_105 = 105,
    COL_FLAG_106 = 106,
    COL_FLAG_107 = 107,
    COL_FLAG_108 = 108,
    COL_PROCESS = 111,
    COL_DRAW = 112,
    COL_ORDER_ITEM = 114,
    COL_KIND = 115,
    COL_PARTY_OBJECT = 116,
    COL_AVOID_GROUP = 123,
    COL_RELOAD = 128, // of the weapon row, value 1
    COL_RANGE = 129,  // of the weapon row, value 1
    COL_EVENT_ROUTINE = 326,
    COL_LEADER_RANGE = 346,
    COL_REQUEST_ROUTINE = 362,
    COL_RANGE_FACTOR_BUILDINGS = 412, // of the settings row
    COL_RANGE_FACTOR_UNITS = 413,     // of the settings row
    COL_GPE7_FACTOR = 483,            // of the settings row
    COL_ALWAYS_VISIBLE = 523,
    COL_POWER = 532,
};
constexpr int16_t ITEMDB_SETTINGS_ROW = 524;

uint32_t GetTypeObjectFlags(int16_t row);
void InitObjectFromType(_OBJECT* obj);
void InitObjectForParty(_OBJECT* obj, int16_t party);
ObjectRoutine GetTypeProcessRoutine(int16_t row);
ObjectRoutine GetTypeDrawRoutine(int16_t row);
int32_t do_type_getMaxEnergy(int16_t row);

CPrice GetTypeCost(int16_t row);

int32_t GetWeaponAttr128(const _OBJECT* obj);
float GetWeaponAttr129(const _OBJECT* obj);

// Entry index (modulo the count) of the type's "HitPts" set; null when it has none.
const TypePoint* GetTypeDirTableEntry(const _OBJECT* obj, int32_t index);
struct HitPointOffsets
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t yWithHeight = 0;
    int32_t yDoubled = 0;
};
HitPointOffsets GetHitPointOffsets(const _OBJECT* obj, int32_t index);
struct PivotOffsets
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t baseY = 0;
};
PivotOffsets GetPivotOffsets(const _OBJECT* obj);
int32_t GetTypeOffsetXAdjusted(const _OBJECT* obj);
// The pivot's y offset (column 9 value 1 less the pivot's y / 20).
int32_t GetTypeOffsetYAdjusted(const _OBJECT* obj);

_OBJECT* GetGroupReferenceMember(CObjectList* group);
_OBJECT* GetGroupFirstActiveMember(CObjectList* group);
int16_t GetGroupTopSpeed(const _OBJECT* obj);
int32_t GetCmdGroupSize(const _OBJECT* obj);
_OBJECT* GetCmdGroupLeader(const _OBJECT* obj);
int32_t GetEnergyLevel(const _OBJECT* obj);
struct ScreenBox
{
    float left = 0, top = 0, right = 0, bottom = 0;
};
ScreenBox GetObjectScreenBoxOf(const _OBJECT* obj);

// The record a unit group shares.
struct CCmdGroup
{
    _OBJECT_EFFECT_SLOT aStatusEffects[5];
    int32_t lSetting1 = 0; // 100 at creation
    int32_t lSetting2 = 0;
    int32_t lMicroAiPeriod = 0;
    int32_t lMicroAiAltPeriod = 0;
    _cyclicCounter ctrMicroAi;
    int32_t lWord = 0;
    int16_t sPreferredTargetGroup = 0;
    int32_t lPreferredTargetGoid = -1;
    uint32_t lAttrs = 0; // bit 0: leader
    int32_t lFormation = 0;
    int32_t lDirection = 0; // degrees the group faces at its last position
    int16_t sMemberCount = 0; // -12 once released
    int32_t lLastAttackerGoid = -1;
    CObjHandle hMain;
    int32_t lLastX = 0;
    int32_t lLastY = 0;
    int32_t lLastHitTick = 0;
    // What the group's weapons aim at: a ground circle, a ground line and a preferred target.
    int16_t sGroundTargetX = 0;
    int16_t sGroundTargetY = 0;
    int16_t sGroundTargetRadius = 0;
    int16_t sGroundLine[3] = {};
    CObjHandle hPreferredTarget;

    // The object of the preferred target handle while it resolves; null for no record.
    static _OBJECT* getPreferredTargetObject(const CCmdGroup* group)
    {
        return group ? group->hPreferredTarget.getObject() : nullptr;
    }
};
constexpr uint32_t CMDGROUP_LEADER = 1;
// The group's reaction mode bits.
constexpr uint32_t CMDGROUP_MODE_MASK = 0xe0000;
constexpr int16_t kCmdGroupReleased = -12;

CCmdGroup* GetOrCreateCmdGroup(_OBJECT* obj, CCmdGroupMembership* membership);
void ReleaseCmdGroup(CCmdGroupMembership* membership);
// A new group record owned by the store at its constructed values (a save game's loaded groups).
CCmdGroup* AdoptCmdGroup();
// Frees the released group records (with the store, when no grid can name them any more).
void FreeReleasedCmdGroups();
// Frees every group record (store set-up, after every record has left its group).
void ResetCmdGroups();

} // namespace km
