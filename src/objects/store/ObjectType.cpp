// Object type data: class flags, initialisation from the type row, weapon figures, point offsets,
// group accessors and the command-group record.
#include "objects/store/ObjectType.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/geometry.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/SquadWords.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace km {
namespace {

// Object heights are divided by this to get screen pixels, so a height of 1176 is 1000 pixels.
// Screen y grows downward, which is why lifts are subtracted.
constexpr float kHeightToScreen = 1.176f;
constexpr int16_t COL_HEIGHT_OFFSET_KIND = 435;
constexpr int16_t COL_FLIGHT = 30;

// Every command-group record; a released one stays until the grids that may still name it are
// emptied with the store.
std::vector<std::unique_ptr<CCmdGroup>> s_cmdGroups;

int32_t Col(int16_t row, int16_t column, int16_t index = 0)
{
    return g_ItemDb.getInt(row, column, index);
}

// Saturates instead of wrapping: a column value of 40000 is stored as 32767, where a bare cast
// would turn it negative.
int16_t ToI16(int32_t value)
{
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

uint16_t ToEnergy(int32_t value)
{
    return static_cast<uint16_t>(std::clamp(value, 0, 65535));
}

// Reads the row from sGroup, so that field must be set before either initialiser runs. It also
// replaces both routines, so a draw or process routine set earlier on the record is lost. The
// footprint is square: one column fills width and height.
void TakeGeometry(_OBJECT* obj)
{
    const int16_t row = obj->sGroup;
    obj->sFootprintW = obj->sFootprintH = ToI16(Col(row, COL_FOOTPRINT));
    obj->sOffsetX = ToI16(Col(row, COL_OFFSET, 0));
    obj->sOffsetY = ToI16(Col(row, COL_OFFSET, 1));
    obj->sSize = ToI16(Col(row, COL_SIZE));
    obj->sSize2 = ToI16(Col(row, COL_SIZE2));
    obj->pfnDraw = GetTypeDrawRoutine(row);
    obj->pfnProcess = GetTypeProcessRoutine(row);
}

std::span<const TypePoint> PointSet(int16_t row, const char* key)
{
    const auto& hook = GetObjectHooks().types.pointSet;
    return hook ? hook(row, key) : std::span<const TypePoint>{};
}

bool HasLeaderColumn(const _OBJECT* obj)
{
    return Col(obj->sGroup, COL_GROUP_LEADER) != 0;
}

// A list takes precedence over the lone object: with a list that exists but is empty, fn is not
// called at all, even if alone is set. The next pointer is read after fn returns, so fn must not
// unlink the member it is given.
void ForMembers(CObjectList* list, _OBJECT* alone, void (*fn)(_OBJECT*, CCmdGroup*), CCmdGroup* group)
{
    if (list) {
        for (CObjectList::Node* node = list->first(); node; node = node->pNext)
            fn(static_cast<_OBJECT*>(node->pObj), group);
    } else if (alone) {
        fn(alone, group);
    }
}

bool FiledAndActive(const _OBJECT* obj)
{
    return (obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) && !(obj->lAttrs3 & ATTR3_INACTIVE);
}

} // namespace

// Class 1 yields a single bit and skips the column tests; classes other than 1, 3, 4 and 5 yield
// 0. For the rest a base word is extended column by column. Example: class 4 with column 96 zero
// starts at 0x20200210, a non-zero column 107 makes it 0x20200218, and a zero column 123 makes it
// 0x20210218.
uint32_t GetTypeObjectFlags(int16_t row)
{
    const int32_t cls = Col(row, COL_CLASS);
    uint32_t flags = 0;
    switch (cls) {
    case 1:
        return 0x80000000u;
    case 3:
        flags = 0x98400180u;
        break;
    case 4:
    case 5:
        flags = Col(row, COL_TYPE_SECTORS) != 0 ? 0x20200200u : 0x20200210u;
        if (Col(row, COL_FLAG_107) != 0)
            flags |= 0x18u;
        break;
    default:
        return 0;
    }
    // This test is inverted compared with those below: the bit is set when the column is zero.
    if (Col(row, COL_AVOID_GROUP) == 0)
        flags |= 0x10000u;
    if (Col(row, COL_FLAG_108) != 0)
        flags |= 0x2002000u;
    if (Col(row, COL_FLAG_104) != 0)
        flags |= 0x4000000u;
    if (Col(row, COL_FLAG_103) != 0)
        flags |= 0x800000u;
    if (Col(row, COL_FLAG_106) != 0)
        flags |= 0x80000u;
    if (Col(row, COL_FLAG_105) != 0)
        flags |= 0x800u;
    return flags;
}

// Units (class 3) and buildings (classes 4 and 5) are scaled by their own settings-row factor: 400
// with a factor of 1.5 gives 600. The result may exceed 16 bits, so the initialisers pass it
// through ToEnergy before storing it.
int32_t do_type_getMaxEnergy(int16_t row)
{
    const int32_t energy = Col(row, COL_MAX_ENERGY);
    const int32_t cls = Col(row, COL_CLASS);
    if (cls == 3)
        return ClampedInt(static_cast<float>(energy) *
                          g_ItemDb.getFloat(ITEMDB_SETTINGS_ROW, COL_RANGE_FACTOR_UNITS));
    if (cls == 4 || cls == 5)
        return ClampedInt(static_cast<float>(energy) *
                          g_ItemDb.getFloat(ITEMDB_SETTINGS_ROW, COL_RANGE_FACTOR_BUILDINGS));
    return energy;
}

// The handler named in the row wins. A handler of 0, or one the hook resolves to nothing, falls
// back to the default for the class and kind. The result is null when the hooks supply neither, so
// callers must expect that.
ObjectRoutine GetTypeProcessRoutine(int16_t row)
{
    const ObjectTypeHooks& hooks = GetObjectHooks().types;
    const int32_t handler = Col(row, COL_PROCESS);
    ObjectRoutine routine = handler != 0 && hooks.routineOfHandler ? hooks.routineOfHandler(handler) : nullptr;
    if (!routine && hooks.defaultProcessRoutine)
        routine = hooks.defaultProcessRoutine(Col(row, COL_CLASS), Col(row, COL_KIND));
    return routine;
}

ObjectRoutine GetTypeDrawRoutine(int16_t row)
{
    const ObjectTypeHooks& hooks = GetObjectHooks().types;
    const int32_t handler = Col(row, COL_DRAW);
    ObjectRoutine routine = handler != 0 && hooks.routineOfHandler ? hooks.routineOfHandler(handler) : nullptr;
    if (!routine && hooks.defaultDrawRoutine)
        routine = hooks.defaultDrawRoutine(Col(row, COL_CLASS));
    return routine;
}

// Refreshes geometry, routines, weapon state and energy, but leaves party, flags, command flags
// and speed as they are; InitObjectForParty resets those too. Energy is refilled to the maximum,
// so earlier damage is gone.
void InitObjectFromType(_OBJECT* obj)
{
    if (!obj)
        return;
    TakeGeometry(obj);
    obj->sMuzzleIndex = 0;
    obj->sLoaded = 0;
    obj->lLoadTime = 0;
    std::fill(std::begin(obj->lDamageRecord), std::end(obj->lDamageRecord), 0);
    // A class 1 record keeps the maximum it already carries; the type's energy column is not
    // consulted.
    if (Col(obj->sGroup, COL_CLASS) == 1) {
        obj->usEnergy = obj->usMaxEnergy;
    } else {
        obj->usEnergy = obj->usMaxEnergy = ToEnergy(do_type_getMaxEnergy(obj->sGroup));
    }
}

// An invalid party leaves the record wholly untouched. Otherwise lFlags and lCmdFlags are
// overwritten rather than merged, so bits set on the record beforehand do not survive.
void InitObjectForParty(_OBJECT* obj, int16_t party)
{
    if (!obj || !IsValidParty(party))
        return;
    obj->sParty = party;
    TakeGeometry(obj);
    const int32_t cls = Col(obj->sGroup, COL_CLASS);
    obj->lFlags = cls == 3 ? FLAG_IDLE : 0;
    obj->lCmdFlags = static_cast<int32_t>(GetTypeObjectFlags(obj->sGroup));
    obj->fSpeed = 0.0f;
    obj->sMuzzleIndex = 0;
    obj->bSelectable = 0;
    obj->sLoaded = 0;
    obj->lLoadTime = 0;
    obj->lFurtherTime = 0;
    obj->lDamageFlags = 0;
    std::fill(std::begin(obj->lDamageRecord), std::end(obj->lDamageRecord), 0);
    if (cls == 1)
        obj->usEnergy = obj->usMaxEnergy;
    else
        obj->usEnergy = obj->usMaxEnergy = ToEnergy(do_type_getMaxEnergy(obj->sGroup));
}

CPrice GetTypeCost(int16_t row)
{
    CPrice price;
    // The order is A, C, B, D, not alphabetical: amounts[1] comes from column 81 and amounts[2]
    // from column 80.
    const int16_t columns[4] = {COL_COST_A, COL_COST_C, COL_COST_B, COL_COST_D};
    for (int i = 0; i < 4; ++i)
        price.amounts[i] = g_ItemDb.getFloat(row, columns[i]);
    return price;
}

// sCurrentWeapon is itself a type row, with 0 meaning no weapon. With ATTR4_GPE7 set the factor is
// a reduction: a reload of 2000 and a factor of 0.25 give 1500.
int32_t GetWeaponAttr128(const _OBJECT* obj)
{
    if (!obj || obj->sCurrentWeapon == 0)
        return 0;
    int32_t reload = Col(obj->sCurrentWeapon, COL_RELOAD, 1);
    if (obj->lAttrs4 & ATTR4_GPE7)
        reload = ClampedInt(static_cast<float>(reload) *
                            (1.0f - g_ItemDb.getFloat(ITEMDB_SETTINGS_ROW, COL_GPE7_FACTOR, 0)));
    return reload;
}

float GetWeaponAttr129(const _OBJECT* obj)
{
    if (!obj || obj->sCurrentWeapon == 0)
        return 0.0f;
    float range = g_ItemDb.getFloat(obj->sCurrentWeapon, COL_RANGE, 1);
    // The bonus comes from the leader's row, not the weapon's: 0.1 turns a range of 10 into 11. An
    // object with the leader column counts as its own leader, so it gets its own bonus even
    // outside a group.
    if (const _OBJECT* leader = GetCmdGroupLeader(obj))
        range *= 1.0f + g_ItemDb.getFloat(leader->sGroup, COL_LEADER_RANGE, 1);
    return range;
}

const TypePoint* GetTypeDirTableEntry(const _OBJECT* obj, int32_t index)
{
    if (!obj)
        return nullptr;
    const std::span<const TypePoint> set = PointSet(obj->sGroup, "HitPts");
    if (set.empty())
        return nullptr;
    const int32_t n = static_cast<int32_t>(set.size());
    // The second modulo brings negative indices into range: with 4 points, -1 gives 3 and 5 gives
    // 1.
    return &set[static_cast<size_t>(((index % n) + n) % n)];
}

// Point coordinates are in tenths, and y is halved again for the screen. With type offset (10, 40)
// and point (30, 40, 0) the result is x 13, y 38, yWithHeight 38 and yDoubled 76. A type without
// points yields its plain offsets, with yDoubled twice the y offset.
HitPointOffsets GetHitPointOffsets(const _OBJECT* obj, int32_t index)
{
    HitPointOffsets out;
    if (!obj)
        return out;
    const TypePoint* entry = GetTypeDirTableEntry(obj, index);
    const TypePoint p = entry ? *entry : TypePoint{};
    const float ox = static_cast<float>(Col(obj->sGroup, COL_OFFSET, 0));
    const float oy = static_cast<float>(Col(obj->sGroup, COL_OFFSET, 1));
    out.x = ClampedInt(ox + p.x / 10.0f);
    out.y = ClampedInt(oy - p.y / 20.0f);
    out.yWithHeight = ClampedInt(oy - (p.z / kHeightToScreen + p.y / 2.0f) / 10.0f);
    out.yDoubled = ClampedInt(2.0f * oy - p.y / 10.0f);
    return out;
}

int32_t GetTypeOffsetXAdjusted(const _OBJECT* obj)
{
    return GetPivotOffsets(obj).x;
}

int32_t GetTypeOffsetYAdjusted(const _OBJECT* obj)
{
    return GetPivotOffsets(obj).y;
}

// Uses only the first point of the set, or a zero point if there is none. Unlike x and y, baseY
// also subtracts the object's current height, so it changes while the object climbs or sinks and
// should not be cached per type.
PivotOffsets GetPivotOffsets(const _OBJECT* obj)
{
    PivotOffsets out;
    if (!obj)
        return out;
    const std::span<const TypePoint> set = PointSet(obj->sGroup, "ShotPivot");
    const TypePoint p = set.empty() ? TypePoint{} : set.front();
    const float ox = static_cast<float>(Col(obj->sGroup, COL_OFFSET, 0));
    const float oy = static_cast<float>(Col(obj->sGroup, COL_OFFSET, 1));
    out.x = ClampedInt(ox + p.x / 10.0f);
    out.y = ClampedInt(oy - p.y / 20.0f);
    out.baseY = ClampedInt(oy - (p.z / kHeightToScreen + p.y / 2.0f) / 10.0f -
                           static_cast<float>(obj->sObjHeight) / kHeightToScreen);
    return out;
}

// Prefers the first member without the leader column; a group made up of leaders alone falls back
// to its head.
_OBJECT* GetGroupReferenceMember(CObjectList* group)
{
    if (!group || !group->first())
        return nullptr;
    for (CObjectList::Node* node = group->first(); node; node = node->pNext)
        if (!HasLeaderColumn(static_cast<_OBJECT*>(node->pObj)))
            return static_cast<_OBJECT*>(node->pObj);
    return static_cast<_OBJECT*>(group->first()->pObj);
}

_OBJECT* GetGroupFirstActiveMember(CObjectList* group)
{
    if (!group || !group->first())
        return nullptr;
    // The search starts at the second node, so the head of the list is never returned and a list
    // of one gives null.
    for (CObjectList::Node* node = group->first()->pNext; node; node = node->pNext) {
        _OBJECT* obj = static_cast<_OBJECT*>(node->pObj);
        if (!obj->bDead && !obj->bDeleteMark && !(obj->lAttrs3 & ATTR3_INACTIVE))
            return obj;
    }
    return nullptr;
}

int16_t GetGroupTopSpeed(const _OBJECT* obj)
{
    if (!obj)
        return 0;
    CObjectList* group = obj->cmdGroupMembership.pCmdGroupList;
    // A leader with company reports the reference member's speed instead of its own; other objects
    // report their own.
    if (HasLeaderColumn(obj) && group && group->lObjectCnt > 1)
        if (const _OBJECT* ref = GetGroupReferenceMember(group))
            return ref->sTopSpeed;
    return obj->sTopSpeed;
}

int32_t GetCmdGroupSize(const _OBJECT* obj)
{
    if (!obj)
        return 0;
    const CObjectList* group = obj->cmdGroupMembership.pCmdGroupList;
    return group ? group->lObjectCnt : 1;
}

_OBJECT* GetCmdGroupLeader(const _OBJECT* obj)
{
    if (!obj)
        return nullptr;
    if (HasLeaderColumn(obj))
        return const_cast<_OBJECT*>(obj);
    const CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
    CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    // The group's leader bit gates the search: while it is clear, the result is null even if a
    // member has the leader column.
    if (!group || !(group->lAttrs & CMDGROUP_LEADER) || !list || list->lObjectCnt <= 1)
        return nullptr;
    for (CObjectList::Node* node = list->first(); node; node = node->pNext)
        if (HasLeaderColumn(static_cast<_OBJECT*>(node->pObj)))
            return static_cast<_OBJECT*>(node->pObj);
    return nullptr;
}

// Returns 0, 1 or 2. With a maximum of 100 a third is 33, so 32 gives 0, 65 gives 1 and 66 gives
// 2. With a maximum of 2 the fallback turns an energy of 1 into 3 / 2 = 1.
int32_t GetEnergyLevel(const _OBJECT* obj)
{
    if (!obj || obj->usMaxEnergy == 0)
        return 0;
    const int32_t third = obj->usMaxEnergy / 3;
    // Below 3 the thirds are empty: the share of the maximum decides instead of dividing by 0.
    const int32_t level = third > 0 ? obj->usEnergy / third : obj->usEnergy * 3 / obj->usMaxEnergy;
    // Full energy divides to 3 or more (100 / 33 = 3), hence the cap.
    return std::min(level, 2);
}

float do_obj_getHeightOffset(const _OBJECT* obj)
{
    switch (GetObjectTypeInt(obj, COL_HEIGHT_OFFSET_KIND)) {
    case 0: return -static_cast<float>(obj->sObjHeight) / kHeightToScreen;
    case 1: return -static_cast<float>(GetObjectTypeInt(obj, COL_FLIGHT)) / kHeightToScreen;
    default: return 0.0f;
    }
}

// The box is centred on the position. Height shifts top and bottom by the same amount, so its size
// does not change.
ScreenBox GetObjectScreenBoxOf(const _OBJECT* obj)
{
    ScreenBox box;
    if (!obj)
        return box;
    const float lift = static_cast<float>(obj->sObjHeight) / kHeightToScreen;
    box.left = obj->fX - static_cast<float>(obj->sSize) / 2.0f;
    box.right = obj->fX + static_cast<float>(obj->sSize) / 2.0f;
    box.top = obj->fY - static_cast<float>(obj->sSize2) / 2.0f - lift;
    box.bottom = obj->fY + static_cast<float>(obj->sSize2) / 2.0f - lift;
    return box;
}

CCmdGroup* GetOrCreateCmdGroup(_OBJECT* obj, CCmdGroupMembership* membership)
{
    if (!membership)
        return nullptr;
    if (CCmdGroup* group = membership->pCmdGroup) {
        // An existing group is returned as it is, except that a main handle that no longer
        // resolves is pointed at obj.
        if (!group->hMain.isSet() || !group->hMain.getObject())
            group->hMain.set(obj);
        return group;
    }
    // The vector holds pointers, so group addresses stay valid when it grows.
    s_cmdGroups.push_back(std::make_unique<CCmdGroup>());
    CCmdGroup* group = s_cmdGroups.back().get();
    group->hMain.set(obj);
    if (obj) {
        group->lLastX = ClampedInt(obj->fX);
        group->lLastY = ClampedInt(obj->fY);
        group->lFormation = Col(obj->sGroup, COL_FORMATION, 1);
    }
    group->lWord = 0;
    group->lPreferredTargetGoid = -1;
    group->lLastAttackerGoid = -1;
    group->ctrMicroAi = _cyclicCounter{};
    group->lSetting1 = 100;
    group->lSetting2 = 0;
    const SectorGridHooks& sectors = GetObjectHooks().sectors;
    CObjectList* list = membership->pCmdGroupList;
    if (list && list->first()) {
        // Starting from the minimum lets the latest member hit win: ticks -1, 500 and 320 give
        // 500. If the outcome is -1, the current tick replaces it further down.
        group->lLastHitTick = INT32_MIN;
        for (CObjectList::Node* node = list->first(); node; node = node->pNext) {
            _OBJECT* member = static_cast<_OBJECT*>(node->pObj);
            member->cmdGroupMembership.pCmdGroup = group;
            if (sectors.releaseGroupRef)
                sectors.releaseGroupRef(member);
            // Each pass overwrites the handle, so the last member of the list ends up as main
            // object, whatever obj was.
            group->hMain.set(member);
            group->lLastHitTick = std::max(group->lLastHitTick, member->lLastHitTick);
        }
        group->sMemberCount = ToI16(list->lObjectCnt);
    } else {
        // An empty list is treated as none; otherwise ForMembers below would walk it and never
        // reach obj.
        list = nullptr;
        group->sMemberCount = 1;
        group->lLastHitTick = obj ? obj->lLastHitTick : -1;
        if (obj && sectors.releaseGroupRef)
            sectors.releaseGroupRef(obj);
    }
    membership->pCmdGroup = group;
    if (obj)
        obj->cmdGroupMembership.pCmdGroup = group;
    if (group->lLastHitTick == -1)
        group->lLastHitTick = g_lGameTick;
    // A second pass, so that references are added only once every member points to the group and
    // the old references have been released.
    ForMembers(
        list, obj,
        [](_OBJECT* member, CCmdGroup*) {
            if (FiledAndActive(member) && GetObjectHooks().sectors.addGroupRef)
                GetObjectHooks().sectors.addGroupRef(member);
        },
        group);
    return group;
}

// Dissolves the group but does not free it: the record is marked with kCmdGroupReleased and stays
// in s_cmdGroups until FreeReleasedCmdGroups or ResetCmdGroups. The member list is left intact.
// Members that are filed and active go back into the object grid individually.
void ReleaseCmdGroup(CCmdGroupMembership* membership)
{
    if (!membership || !membership->pCmdGroup)
        return;
    CCmdGroup* group = membership->pCmdGroup;
    const SectorGridHooks& sectors = GetObjectHooks().sectors;
    // Resolved up front because it serves twice: its grid reference is released while it still
    // points to the group, and it stands in as the only member when there is no list.
    _OBJECT* main = group->hMain.getObject();
    if (main && sectors.releaseGroupRef)
        sectors.releaseGroupRef(main);
    group->sMemberCount = kCmdGroupReleased;
    ForMembers(
        membership->pCmdGroupList, main,
        [](_OBJECT* member, CCmdGroup*) {
            member->cmdGroupMembership.pCmdGroup = nullptr;
            const SectorGridHooks& s = GetObjectHooks().sectors;
            if (FiledAndActive(member) && s.addObjectRef)
                s.addObjectRef(SECTORS_OBJECTS, member);
        },
        group);
    membership->pCmdGroup = nullptr;
}

CCmdGroup* AdoptCmdGroup()
{
    s_cmdGroups.push_back(std::make_unique<CCmdGroup>());
    return s_cmdGroups.back().get();
}

void ResetCmdGroups()
{
    // Every CCmdGroup pointer dangles after this, so no record may still be in a group.
    s_cmdGroups.clear();
    ForgetAllSquadWords();
}

void FreeReleasedCmdGroups()
{
    std::erase_if(s_cmdGroups, [](const std::unique_ptr<CCmdGroup>& g) {
        if (g->sMemberCount != kCmdGroupReleased)
            return false;
        // Must happen inside the predicate, while the record still exists: erase_if destroys it
        // after true is returned, and its address is what identifies the words to forget.
        ForgetSquadWords(g.get());
        return true;
    });
}

} // namespace km
