// The script classes "need" and "combatzone": what an AI script has asked a factory for, with the
// units ordered and the objects handed back, and a front with the strengths of both sides.
#pragma once
#include "gamescript/GameScriptValue.h"
#include "objects/record/Object.h"

#include <cstdint>
#include <vector>

class CScriptVarNeed : public CGameScriptCompound<CScriptVarNeed>
{
public:
    static constexpr int32_t kMemberCount = 11;
    static constexpr int32_t kFactoryMember = 7;

    static bool registerMembers(CScriptClassInfo* info);

    const char* getClassName() const override { return "need"; }
    bool getClassInfo(CScriptClassInfo* info) override { return registerMembers(info); }
    bool setMemberValue(int32_t member, int32_t value) override;
    int32_t getMemberValue(int32_t member) const override;
    // The ten numbers, the factory's handle, the returned handles and the units, each list led
    // by its count.
    bool save(km::_datastream& stream) const override;
    // A count beyond the bytes left or a handle outside the main pool fails the load and leaves
    // the need as it was.
    bool load(km::_datastream& stream) override;
    void copyData(const CScriptVarNeed& other);

    // lType, lThreadId, lPriority, lStatus, lPos1_x, lPos1_y, lRadius, lParty, lNeedId,
    // lOrderedUnits, in the order they are saved.
    int32_t numbers[10] = {};
    km::CObjHandle oFactory;
    std::vector<km::CObjHandle> retObjects;
    std::vector<int32_t> units;
};

class CScriptVarCombatZone : public CGameScriptCompound<CScriptVarCombatZone>
{
public:
    static constexpr int32_t kMemberCount = 7;

    static bool registerMembers(CScriptClassInfo* info);

    const char* getClassName() const override { return "combatzone"; }
    bool getClassInfo(CScriptClassInfo* info) override { return registerMembers(info); }
    bool setMemberValue(int32_t member, int32_t value) override;
    int32_t getMemberValue(int32_t member) const override;
    bool setMemberFloatValue(int32_t member, float value) override;
    float getMemberFloatValue(int32_t member) const override;
    // The two floats, then the five integers.
    bool save(km::_datastream& stream) const override;
    bool load(km::_datastream& stream) override;
    void copyData(const CScriptVarCombatZone& other);

    float vfrontDx = 0.0f;
    float vfrontDy = 0.0f;
    // x, y, radius, enemyCount, myCount.
    int32_t numbers[5] = {};
};

// Member functions of "need", in registration order.
GAME_SCRIPT_CALLBACK(need_setUnits);
GAME_SCRIPT_CALLBACK(need_getUnits);
GAME_SCRIPT_CALLBACK(need_setRetObjects);
GAME_SCRIPT_CALLBACK(need_getRetObjects);
