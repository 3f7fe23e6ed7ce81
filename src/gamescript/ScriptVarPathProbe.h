// The script classes "pathobject" and "probeobject": invisible objects through which AI scripts
// ask the route server for a path and rate a fight from a point.
#pragma once
#include "gamescript/GameScriptBinding.h"
#include "objects/record/Object.h"
#include "zaririvo_lib/ScriptValue.h"

#include <cstdint>

// What both classes share: the spare number of the float conversions and the handle of the
// invisible object the value owns. The object travels as an object token.
class CScriptVarOwnedObject : public CScriptValue
{
public:
    ~CScriptVarOwnedObject() override;
    // The token of the object while it lives, else 0.
    int32_t getValue() const override;
    // A token of a main record binds that object; 0 and every other number: none.
    bool setValue(int32_t value) override;
    float getFloatValue() const override { return static_cast<float>(lNumber); }
    bool setFloatValue(float value) override;
    bool save(km::_datastream& stream) const override;
    // A short record fails the load and leaves the value; a number outside the main pool loads as
    // no object.
    bool load(km::_datastream& stream) override;

    // The owned object while it lives (not dead, not marked for deletion).
    km::_OBJECT* liveObject() const;
    // Marks the owned object for deletion when it lives; the handle keeps naming it.
    void releaseObject();

    int32_t lNumber = 0;
    km::CObjHandle hObject;
};

class CScriptVarPathObject : public CScriptVarOwnedObject
{
public:
    const char* getClassName() const override { return "pathobject"; }
};

class CScriptVarProbeObject : public CScriptVarOwnedObject
{
public:
    static constexpr int32_t kMemberCount = 5;

    static bool registerMembers(CScriptClassInfo* info);

    const char* getClassName() const override { return "probeobject"; }
    bool getClassInfo(CScriptClassInfo* info) override { return registerMembers(info); }
    bool setMemberValue(int32_t member, int32_t value) override;
    int32_t getMemberValue(int32_t member) const override;
    float getMemberFloatValue(int32_t member) const override;
    bool save(km::_datastream& stream) const override;
    bool load(km::_datastream& stream) override;

    float fValue = 0.0f;
    int16_t sBestGroup = 0;
    int32_t sBestOpsId = 0;
};

// Member functions of "pathobject" and "probeobject", in registration order.
GAME_SCRIPT_CALLBACK(pathobject_path_getLength);
GAME_SCRIPT_CALLBACK(pathobject_path_getPos);
GAME_SCRIPT_CALLBACK(pathobject_path_request);
GAME_SCRIPT_CALLBACK(pathobject_path_fastCheck);
GAME_SCRIPT_CALLBACK(pathobject_path_getState);
GAME_SCRIPT_CALLBACK(probeobject_create);
GAME_SCRIPT_CALLBACK(probeobject_getDmgReceiving);
GAME_SCRIPT_CALLBACK(probeobject_getDmgDealing);
GAME_SCRIPT_CALLBACK(probeobject_calcValue);
