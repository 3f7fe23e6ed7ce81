// Script lines bound to keys, the default shortcut sets and the player's key file "user.keys".
#pragma once
#include "kmgen_lib/csb.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CScriptContext;
class CScriptThread;

class CKeyBinding
{
public:
    CKeyBinding(char key, const char* script, int32_t modifiers);
    virtual ~CKeyBinding();
    CKeyBinding(const CKeyBinding&) = delete;
    CKeyBinding& operator=(const CKeyBinding&) = delete;
    virtual bool handle(char key, int32_t modifiers);

    char cKey = 0;
    char* pszScript = nullptr; // owned
    int32_t lKPAttribs = 0;    // bit 0 Ctrl, bit 1 Alt, bit 2 Shift
};

class CScriptKeyBinding : public CKeyBinding
{
public:
    CScriptKeyBinding(char key, const char* script, int32_t modifiers, bool runAtOnce);
    // Compiles the line as "<direct>" under the game script's current thread: run now and drop,
    // or hand to the game script's pending direct lines. A line that does not compile is
    // reported and the key still counts as handled.
    bool handle(char key, int32_t modifiers) override;

    uint8_t bRunAtOnce = 0;
};

// Where bound lines run; the game script context fills it.
struct KeyBindingScriptHost
{
    // The game script's current global thread; null while there is none.
    std::function<CScriptThread*()> currentThread;
    // Takes a compiled line to run as a thread of its own; null: nothing can take it.
    std::function<void(std::unique_ptr<CScriptContext>)> queueDirectLine;
    // Where compile and run errors go (the console output); the game log by default.
    std::function<void(const char*)> report;
};
KeyBindingScriptHost& GetKeyBindingScriptHost();

class CKeyBindings
{
public:
    virtual ~CKeyBindings();
    // Asks every binding; true when any handled the key.
    virtual bool dispatch(char key, int32_t modifiers);
    // The "kbind" section.
    virtual bool save(km::_datastream& out);
    // Reads the whole section first; a damaged one leaves the table empty and says why.
    virtual bool load(km::_datastream& in);
    void clear();
    // keys::bind: drops bindings of the same key and (mask AND 7), then appends.
    void bind(int32_t modifiers, char key, const char* script, bool executeAsOwnThread);
    const char* getErrorText() const { return m_error; }

    std::vector<std::unique_ptr<CKeyBinding>> bindings;

private:
    char m_error[256] = {};
};

extern CKeyBindings g_KeyBindings;

// The defaults of the seven shortcut sets.
void SetDefaultKeyBindings();
// "user.keys" in the working folder: four length-prefixed blocks (game, cursor, modifier-query,
// confirm). A missing file keeps the defaults; a bad block keeps that set's defaults.
bool LoadUserKeys(const char* fileName = "user.keys");
// Writes beside the file and renames, so a failed write never leaves a cut file.
bool SaveUserKeys(const char* fileName = "user.keys");

// The developer set's combination and the action it posts.
constexpr uint16_t ACTION_DEVELOPER_UNLOCK = 32767;
