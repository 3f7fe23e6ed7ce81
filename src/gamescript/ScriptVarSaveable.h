// The script class "saveable": an integer registered under the path of the functions that declared
// it, so that two live declarations of one variable are found and a restored value can be taken up.
#pragma once
#include "gamescript/GameScriptBinding.h"
#include "zaririvo_lib/ScriptValue.h"

#include <cstdint>
#include <string>
#include <vector>

class CScriptThread;
class CScriptVarSaveable;

struct SaveableEntry
{
    // Null for an entry restored but not bound yet.
    CScriptVarSaveable* value = nullptr;
    std::string key;
    int32_t savedValue = 0;
    uint8_t restored = 0;
};
using SaveableList = std::vector<SaveableEntry>;

// The program's one registry; the level start and the loading of a saved game clear it before the
// level script runs.
extern SaveableList g_saveableList;

// "function/" for every function called on the thread's stack below its first one, outermost
// first, then the name. Without a thread the name alone.
std::string SaveableKey(const CScriptThread* thread, const char* name);
// Binds a restored entry of the key, appends a new one, or reports the duplicate in the game log
// and registers nothing; the key comes from the running thread.
void SaveableList_add(SaveableList& list, CScriptVarSaveable* value, const char* name);
void SaveableList_remove(const CScriptVarSaveable* value, SaveableList& list);
int32_t SaveableList_indexOf(const SaveableList& list, const std::string& key);
bool SaveableList_isRestored(const SaveableList& list, const CScriptVarSaveable* value);
int32_t SaveableList_getRestoredValue(const SaveableList& list, const CScriptVarSaveable* value);
void SaveableList_clear(SaveableList& list);

class CScriptVarSaveable : public CScriptValue
{
public:
    // Registers the new value under its declared name while the level script is compiled.
    static CScriptValue* create(const char* name, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);

    ~CScriptVarSaveable() override;
    const char* getClassName() const override { return "saveable"; }
    int32_t getValue() const override { return lValue; }
    bool setValue(int32_t value) override
    {
        lValue = value;
        return true;
    }
    float getFloatValue() const override { return static_cast<float>(lValue); }
    bool setFloatValue(float value) override;
    bool save(km::_datastream& stream) const override;
    // A short record fails and leaves the value.
    bool load(km::_datastream& stream) override;

    int32_t lValue = 0;
};

// Member function of "saveable".
GAME_SCRIPT_CALLBACK(saveable_load);
