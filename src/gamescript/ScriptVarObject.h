// The script class "object": a script's reference to one game object, by handle, optionally
// following the leader of a squad from member to member.
#pragma once
#include "gamescript/GameScriptBinding.h"
#include "objects/record/Object.h"
#include "zaririvo_lib/ScriptValue.h"

#include <cstdint>

// How an object travels in a 32-bit script value (results, number arguments, getValue and
// setValue): km::ObjectToScriptToken of its record, 0 for none, bit 31 the follow-leader flag.
// A stale token (freed or reused record) names no object.
int32_t ScriptObjectValue(const km::_OBJECT* obj, bool followLeader = false);
// The main record a value names now; null for 0, stale tokens and every other number.
km::_OBJECT* ScriptObjectOf(int32_t value);
// Whether a number has the shape of an object token (0 included): any other number is refused
// by an object assignment.
bool IsScriptObjectToken(int32_t value);

class CScriptVarObject : public CScriptValue
{
public:
    static constexpr int32_t kMemberCount = 28;
    // Bits of lObjAttribs3 whose change a host sends.
    static constexpr uint32_t kSentAttrs3 = 0x83C16320u;

    static bool registerMembers(CScriptClassInfo* info);

    ~CScriptVarObject() override;
    const char* getClassName() const override { return "object"; }
    bool getClassInfo(CScriptClassInfo* info) override { return registerMembers(info); }
    int32_t getValue() const override;
    bool setValue(int32_t value) override;
    float getFloatValue() const override { return static_cast<float>(lNumber); }
    bool setFloatValue(float value) override;
    bool setMemberValue(int32_t member, int32_t value) override;
    int32_t getMemberValue(int32_t member) const override;
    // The handle's stored form (8 bytes) and the flag.
    bool save(km::_datastream& stream) const override;
    // Fails, leaving the value as it was, on a short stream or a number outside the main pool.
    bool load(km::_datastream& stream) override;

    // With the flag set: when the handle no longer names the followed goid's carrier, takes the
    // object the goid map names for it now (the handle stays when there is none).
    void followLeader() const;
    // After following: the record while it lives (not dead); null otherwise.
    km::_OBJECT* liveObject() const;
    // A plain reference to the record (null: none); the flag as given.
    void setObject(const km::_OBJECT* obj, bool followLeaderFlag = false);

    int32_t lNumber = 0;
    mutable km::CObjHandle hObject;
    int32_t lLeaderGoid = -1;
    bool bPointToLeader = false;

private:
    // The record members are read from: the live object, else a dead or delete-marked record the
    // handle still names.
    km::_OBJECT* readableObject() const;
};

// Member functions, in registration order (the rest are placeholders still).
GAME_SCRIPT_CALLBACK(object_setCommanderAttribs);
GAME_SCRIPT_CALLBACK(object_setVulnerable);
GAME_SCRIPT_CALLBACK(object_setAlwaysPointToLeader);
GAME_SCRIPT_CALLBACK(object_freeze);
GAME_SCRIPT_CALLBACK(object_delete);
GAME_SCRIPT_CALLBACK(object_kill);
GAME_SCRIPT_CALLBACK(object_lock);
GAME_SCRIPT_CALLBACK(object_getAvailableResources);
GAME_SCRIPT_CALLBACK(object_groupTo);
GAME_SCRIPT_CALLBACK(object_ungroup);
GAME_SCRIPT_CALLBACK(object_loadUnits);
GAME_SCRIPT_CALLBACK(object_setCurrentWeapon);
GAME_SCRIPT_CALLBACK(object_hubReleaseWorkerSquad);
GAME_SCRIPT_CALLBACK(object_castEvent);
GAME_SCRIPT_CALLBACK(object_moduleBuildBuilding);
GAME_SCRIPT_CALLBACK(object_isWaitingToResumeHarvesting);
GAME_SCRIPT_CALLBACK(object_isInNWRange);
GAME_SCRIPT_CALLBACK(object_isTransportableByGroup);
GAME_SCRIPT_CALLBACK(object_isFirstSquadObject);
GAME_SCRIPT_CALLBACK(object_isFormationLeader);
GAME_SCRIPT_CALLBACK(object_isMoving);
GAME_SCRIPT_CALLBACK(object_isJammed);
GAME_SCRIPT_CALLBACK(object_isOperatable);
GAME_SCRIPT_CALLBACK(object_isBuilt);
GAME_SCRIPT_CALLBACK(object_isConnected);
GAME_SCRIPT_CALLBACK(object_isVisible);
GAME_SCRIPT_CALLBACK(object_isVulnerable);
GAME_SCRIPT_CALLBACK(object_isBurning);
GAME_SCRIPT_CALLBACK(object_canBeAttackedBy);
GAME_SCRIPT_CALLBACK(object_isInBuildProgress);
GAME_SCRIPT_CALLBACK(object_isInRepairProgress);
GAME_SCRIPT_CALLBACK(object_col_getCount);
GAME_SCRIPT_CALLBACK(object_col_containsGroup);
GAME_SCRIPT_CALLBACK(object_col_containsOpsId);
GAME_SCRIPT_CALLBACK(object_factorySetDeliveryPoint);
GAME_SCRIPT_CALLBACK(object_factoryGetWorkload);
GAME_SCRIPT_CALLBACK(object_factoryBuildUnit);
GAME_SCRIPT_CALLBACK(object_factoryBuildsNeed);
GAME_SCRIPT_CALLBACK(object_labResearchUpgrade);
GAME_SCRIPT_CALLBACK(object_labIsBusy);
GAME_SCRIPT_CALLBACK(object_extractorSetLastResource);
GAME_SCRIPT_CALLBACK(object_extractorSetLastStation);
GAME_SCRIPT_CALLBACK(object_extractorGetLastResource);
GAME_SCRIPT_CALLBACK(object_extractorGetResourceLoad);
