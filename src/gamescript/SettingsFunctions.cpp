// game:: functions of the options screens: the settings file "Tarvok.ini", the text and voice
// languages, the video settings, the mouse scheme, scrolling and the view position.
#include "gamescript/SettingsFunctions.h"

#include "app/EventDispatcher.h"
#include "app/GameControl.h"
#include "app/KeyBindings.h"
#include "app/Log.h"
#include "app/MainWindow.h"
#include "app/MouseCommands.h"
#include "app/Settings.h"
#include "gamescript/GameScriptBinding.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/SysHelpers.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"

#include <cstring>

namespace {

constexpr const char* kSection = "General";
// The read buffer of game::getIni, terminator included.
constexpr size_t kIniValueBuffer = 1023;

SettingsScriptHooks s_hooks;

bool NoArgs(int16_t kind, CScriptContext* context, CScriptLine* line, bool& answer)
{
    return GameScriptPrelude(kind, context, line, "()", {""}, answer);
}

bool HasLineBreak(const char* text)
{
    return std::strpbrk(text, "\r\n") != nullptr;
}

// A key or value that would add lines or sections of its own to the file is refused.
bool CheckIniEntry(const char* function, const char* key, const char* value)
{
    const char* problem = nullptr;
    if (!*key)
        problem = "an empty key";
    else if (HasLineBreak(key) || std::strchr(key, '='))
        problem = "a key with a line break or '='";
    else if (HasLineBreak(value))
        problem = "a value with a line break";
    if (!problem)
        return true;
    log_printf("[E] %s: %s is not written to the settings file\n", function, problem);
    return false;
}

void WriteIni(const char* function, const char* key, const char* value)
{
    const std::string file = SettingsFilePath();
    if (!platform::ProfileWriteString(file, kSection, key, value))
        log_printf("[E] %s: '%s' could not be written to '%s'\n", function, key, file.c_str());
}

const char* Text(CScriptLine* line, int32_t index)
{
    const char* text = ScriptArgText(line, index);
    return text ? text : "";
}

// At most the first two characters of a language code.
template <size_t N> void CopyLanguageCode(char (&field)[N], const char* code)
{
    static_assert(N >= 3);
    const size_t length = strnlen(code, 2);
    std::memcpy(field, code, length);
    field[length] = '\0';
}

bool TextResult(int16_t kind, CScriptContext* context, CScriptLine* line, const char* text)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    ScriptSetResultText(line, text);
    return true;
}

bool LongResult(int16_t kind, CScriptContext* context, CScriptLine* line, int32_t value)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    line->setResultLong(value);
    return true;
}

} // namespace

SettingsScriptHooks& GetSettingsScriptHooks()
{
    return s_hooks;
}

std::string SettingsFilePath()
{
    return platform::NativePath(std::string(km::GetCurrentDir().c_str()) + "\\Tarvok.ini");
}

#define GAME_SCRIPT_CALLBACK(name)                                                                           \
    bool name(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)

GAME_SCRIPT_CALLBACK(gsf_game_getIni)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(strKey)", {"string"}, answer))
        return answer;
    char value[kIniValueBuffer] = {};
    platform::ProfileReadString(SettingsFilePath(), kSection, Text(line, 0), "", value, sizeof value);
    ScriptSetResultText(line, value);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_setIni)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(strKey,strValue)", {"string,string"}, answer))
        return answer;
    const char* key = Text(line, 0);
    const char* value = Text(line, 1);
    if (CheckIniEntry("game::setIni", key, value))
        WriteIni("game::setIni", key, value);
    line->setResultLong(0);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_getLanguageSet)
{
    return TextResult(kind, context, line, g_Settings.szLanguageSet);
}

GAME_SCRIPT_CALLBACK(gsf_game_getLanguage)
{
    return TextResult(kind, context, line, g_Settings.szLanguage);
}

GAME_SCRIPT_CALLBACK(gsf_game_getLanguageVoice)
{
    return TextResult(kind, context, line, g_Settings.szLanguageVoice);
}

GAME_SCRIPT_CALLBACK(gsf_game_setLanguage)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(strLng)", {"string"}, answer))
        return answer;
    char code[3] = {};
    CopyLanguageCode(code, Text(line, 0));
    if (CheckIniEntry("game::setLanguage", "Language", code)) {
        CopyLanguageCode(g_Settings.szLanguage, code);
        WriteIni("game::setLanguage", "Language", code);
    }
    line->setResultLong(0);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_setLanguageVoice)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(strLng)", {"string"}, answer))
        return answer;
    CopyLanguageCode(g_Settings.szLanguageVoice, Text(line, 0));
    line->setResultLong(0);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_notifyLanguageChange)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    GetEventDispatcher().postInts(EVENT_GAME_CONTROL, GCC_MAINMENUGUI, 0, 0);
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_getScrollX)
{
    return LongResult(kind, context, line, km::CameraPositionX);
}

GAME_SCRIPT_CALLBACK(gsf_game_getScrollY)
{
    return LongResult(kind, context, line, km::CameraPositionY);
}

GAME_SCRIPT_CALLBACK(gsf_game_setMouseHandling)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sMouseHandling (0 = lmb&rmb, 1 = lmb only)", {"*"}, answer))
        return answer;
    sMouseHandling = static_cast<int16_t>(ScriptArgLong(line, 0));
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_setResolution)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(x,y)", {"*,*"}, answer))
        return answer;
    // The size comes from the video settings records, not from the arguments.
    const bool fullScreen = g_bFullScreen;
    const VideoSettings& record = fullScreen ? g_VideoSettingsFullScreen : g_VideoSettingsWindow;
    if (s_hooks.applyVideoSettings)
        s_hooks.applyVideoSettings(fullScreen, record);
    else
        SwitchDisplayMode(hMainWnd, fullScreen, record, true);
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_getResolutionX)
{
    return LongResult(kind, context, line, CGfxEngine::s_lScreenWidth);
}

GAME_SCRIPT_CALLBACK(gsf_game_getResolutionY)
{
    return LongResult(kind, context, line, CGfxEngine::s_lScreenHeight);
}

GAME_SCRIPT_CALLBACK(gsf_game_setScrollSpeed)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sMin,sMax,sIncrease,sDelay)", {"*,*,*,*"}, answer))
        return answer;
    g_EdgeScroll.sMin = static_cast<int16_t>(ScriptArgLong(line, 0));
    g_EdgeScroll.sMax = static_cast<int16_t>(ScriptArgLong(line, 1));
    g_EdgeScroll.sIncrease = static_cast<int16_t>(ScriptArgLong(line, 2));
    g_EdgeScroll.sDelay = ScriptArgLong(line, 3);
    line->setResultLong(1);
    return true;
}
