// The script class "displaymodes": the first adapter's screen modes for the options screens and the
// request to restart the graphics in a chosen one.
#pragma once
#include "gamescript/GameScriptValue.h"

#include <cstdint>
#include <functional>

class CDisplayModeList;

// Where the class reads the modes and whom it tells of a new size. Empty hooks take the program's
// own: the list the start-up built (g_pDisplayModes) and the current GUI manager's
// resolution-dependent images.
// Nothing in the game fills it yet (only tests do): every slot stays empty and its step is skipped.
struct DisplayModesScriptHooks
{
    std::function<const CDisplayModeList*()> list;
    std::function<void(int32_t width, int32_t height)> reloadGuiImages;
};
DisplayModesScriptHooks& GetDisplayModesScriptHooks();

// The value carries one word of its own, which nothing reads; the members read the list.
class CScriptVarDisplayModes : public CScriptValue
{
public:
    static bool registerMembers(CScriptClassInfo* info);

    const char* getClassName() const override { return "displayModes"; }
    bool getClassInfo(CScriptClassInfo* info) override { return registerMembers(info); }
    int32_t getValue() const override { return m_word; }
    bool setValue(int32_t value) override
    {
        m_word = value;
        return true;
    }
    // "adapters" and "formats" are read-only.
    bool setMemberValue(int32_t, int32_t) override { return false; }
    int32_t getMemberValue(int32_t member) const override;

private:
    int32_t m_word = 0;
};

// The command-30 payload size the restart request is posted in.
constexpr int32_t kVideoSettingsCommandBytes = 128;

// Member functions, in registration order.
GAME_SCRIPT_CALLBACK(displaymodes_getFormatCount);
GAME_SCRIPT_CALLBACK(displaymodes_getFormatDesc);
GAME_SCRIPT_CALLBACK(displaymodes_getVideoModeCount);
GAME_SCRIPT_CALLBACK(displaymodes_getVideoModeDesc);
GAME_SCRIPT_CALLBACK(displaymodes_getVideoMode);
GAME_SCRIPT_CALLBACK(displaymodes_getVideoModeFreqCount);
GAME_SCRIPT_CALLBACK(displaymodes_getVideoModeFreq);
GAME_SCRIPT_CALLBACK(displaymodes_isVideoModeValid);
GAME_SCRIPT_CALLBACK(displaymodes_getVideoModeIndices);
GAME_SCRIPT_CALLBACK(displaymodes_applyNewVideoSettings);
