// What an object takes from its type row: class flags, routines, energy, weapon figures, point
// offsets, the group accessors and the command-group record.
#pragma once
#include "kmgen_lib/_cyclicCounter.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectHooks.h"
#include "services/PartyRecord.h"
#include "services/Price.h"

#include <array>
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
    COL_ATTACK_MEMORY = 414,          // of the settings row: ms a group counts as attacked
    COL_GPE7_FACTOR = 483,            // of the settings row
    COL_LEADER_ROWS = 492,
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
// How far the type's picture is lifted on screen: by the object's height (kind 0 of column 435) or
// the type's flight height (kind 1), else not.
float do_obj_getHeightOffset(const _OBJECT* obj);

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
    int32_t lFormation = 0; // formation width: members per row
    int16_t sAttr120 = 0;   // formation kind 0 to 3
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
    int32_t lAttr124 = 0; // goid of the group's last attack target
    int32_t lAttr152 = 0;
    int32_t lAttribTime = 0; // game time at which CMDGROUP_IDLE was set, 0 while clear

    // The accessors take the record first; a null record reads as the stated default and
    // ignores writes. lDirection, lAttrs, lFormation, lLastHitTick, sPreferredTargetGroup and the
    // ground target and line are the group's direction, attribute word, formation width,
    // last-attack time, preferred target row and its two points.
    static int32_t getDirection(const CCmdGroup* g); // 90 without a record
    // A negative angle is stored one turn up (-1 gives 359, -360 gives 360).
    static void setDirection(CCmdGroup* g, int32_t angle);
    // Moves the main object's reference in the last-position grid along with the position.
    static void setLastPos(CCmdGroup* g, int32_t x, int32_t y);
    static int32_t getLastX(const CCmdGroup* g);
    static int32_t getLastY(const CCmdGroup* g);
    static void setAttribs(CCmdGroup* g, uint32_t bits);
    static void clearAttribs(CCmdGroup* g, uint32_t bits);
    static uint32_t getAttribs(const CCmdGroup* g);
    // Game time since CMDGROUP_IDLE was set; 0 while it is clear.
    static int32_t getAttribAge(const CCmdGroup* g);
    // t -1: now; v -1 keeps lAttr152.
    static void setAttackTime(CCmdGroup* g, int32_t t, int32_t v);
    // Whether the last attack lies within the settings row's attack memory.
    static bool isUnderAttack(const CCmdGroup* g);
    static void addMember(CCmdGroup* g, _OBJECT* obj);
    // A leaving main object hands the main role to the next member of its group list.
    static void removeMember(CCmdGroup* g, _OBJECT* obj);
    static bool hasMembers(const CCmdGroup* g);
    static void setMainObject(CCmdGroup* g, _OBJECT* obj);
    static _OBJECT* getMainObject(const CCmdGroup* g);
    static void setPreferredTargetObject(CCmdGroup* g, _OBJECT* target);
    // The object of the preferred target handle while it resolves; null for no record.
    static _OBJECT* getPreferredTargetObject(const CCmdGroup* group)
    {
        return group ? group->hPreferredTarget.getObject() : nullptr;
    }
    static int16_t getAttr120(const CCmdGroup* g) { return g ? g->sAttr120 : int16_t{0}; }
    static void setAttr120(CCmdGroup* g, int16_t v) { g ? void(g->sAttr120 = v) : void(); }
    static int16_t getPrefTargetRow(const CCmdGroup* g) { return g ? g->sPreferredTargetGroup : int16_t{0}; }
    static void setPrefTargetRow(CCmdGroup* g, int16_t v) { g ? void(g->sPreferredTargetGroup = v) : void(); }
    static int32_t getAttr124(const CCmdGroup* g) { return g ? g->lAttr124 : -1; }
    static void setAttr124(CCmdGroup* g, int32_t v) { g ? void(g->lAttr124 = v) : void(); }
    static int16_t getAttr132(const CCmdGroup* g) { return g ? static_cast<int16_t>(g->lFormation) : int16_t{0}; }
    static void setAttr132(CCmdGroup* g, int16_t v) { g ? void(g->lFormation = v) : void(); }
    static int32_t getAttr152(const CCmdGroup* g) { return g ? g->lAttr152 : 0; }
    static void setAttr152(CCmdGroup* g, int32_t v) { g ? void(g->lAttr152 = v) : void(); }
    static int32_t getLastAttackTime(const CCmdGroup* g) { return g ? g->lLastHitTick : 0; }
    static void setLastAttackTime(CCmdGroup* g, int32_t v) { g ? void(g->lLastHitTick = v) : void(); }
    // Ground target (x, y, radius) and ground line; zeros without a record.
    static std::array<int16_t, 3> getPtA(const CCmdGroup* g);
    static void setPtA(CCmdGroup* g, int16_t x, int16_t y, int16_t radius);
    static std::array<int16_t, 3> getPtB(const CCmdGroup* g);
    static void setPtB(CCmdGroup* g, int16_t a, int16_t b, int16_t c);
};
constexpr uint32_t CMDGROUP_LEADER = 1;
constexpr uint32_t CMDGROUP_IDLE = 2; // stamps lAttribTime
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
