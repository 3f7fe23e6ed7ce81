// game:: functions of the options screens: the settings file "Tarvok.ini", the text and voice
// languages, the video settings, the mouse scheme, scrolling and the view position.
#include "gamescript/SettingsFunctions.h"

#include "services/ShellState.h"
#include "gamescript/GameScriptBinding.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/SysHelpers.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "services/EventDispatcher.h"
#include "services/KeyBindings.h"
#include "services/Log.h"
#include "services/MouseCommands.h"
#include "services/Settings.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"

#include <cstring>

namespace {

// Reading and writing both use this one section, so script keys share their names with the
// language entry written by SetLanguage.
constexpr const char* kSection = "General";
// The read buffer of game::getIni, terminator included.
constexpr size_t kIniValueBuffer = 1023;

// Set from outside through GetSettingsScriptHooks; SetResolution tests its hook before calling it.
SettingsScriptHooks s_hooks;

bool HasLineBreak(const char* text)
{
    return std::strpbrk(text, "\r\n") != nullptr;
}

// A key or value that would add lines or sections of its own to the file is refused.
bool CheckIniEntry(const char* function, const char* key, const char* value)
{
    // Holds the first problem found, or null when the entry may be written. '=' is refused in keys
    // only: key "a=b" with value "c" would be written as "a=b=c" and read back as key "a". In a
    // value it does no harm, since the first '=' separates the two.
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
    // The path is worked out for each write. A failure is logged but not returned, so callers
    // can't react to it.
    const std::string file = SettingsFilePath();
    if (!platform::ProfileWriteString(file, kSection, key, value))
        log_printf("[E] %s: '%s' could not be written to '%s'\n", function, key, file.c_str());
}

const char* Text(const char* text)
{
    return text ? text : "";
}

// At most the first two characters of a language code.
template <size_t N> void CopyLanguageCode(char (&field)[N], const char* code)
{
    // Two characters and the terminator have to fit; a smaller field stops the build.
    static_assert(N >= 3);
    // Looks at no more than two characters: "english" gives "en", "d" stays "d" and an empty text
    // stays empty. Source and field must not overlap, as memcpy follows.
    const size_t length = strnlen(code, 2);
    std::memcpy(field, code, length);
    field[length] = '\0';
}

} // namespace

SettingsScriptHooks& GetSettingsScriptHooks()
{
    // A reference to the one shared object, so assigning through it installs the hooks for later
    // calls.
    return s_hooks;
}

std::string SettingsFilePath()
{
    // Depends on the current directory at the time of the call: if that changes, later reads and
    // writes go to a different file. The path is joined with a backslash and NativePath adapts it
    // to the platform.
    return platform::NativePath(std::string(km::GetCurrentDir().c_str()) + "\\Tarvok.ini");
}

namespace {

std::string GetIni(const char* key)
{
    char value[kIniValueBuffer] = {};
    // A key that is not found yields the empty default, so a script can't tell it from an entry
    // with an empty value. Values are limited to 1022 characters by the buffer.
    platform::ProfileReadString(SettingsFilePath(), kSection, Text(key), "", value, sizeof value);
    return value;
}

int32_t SetIni(const char* key, const char* value)
{
    // Null is replaced first, because CheckIniEntry reads both texts without testing them. A null
    // key thus counts as empty and is refused, while a null value is written as an empty one. The
    // result is 0 in every case.
    key = Text(key);
    value = Text(value);
    if (CheckIniEntry("game::setIni", key, value))
        WriteIni("game::setIni", key, value);
    return 0;
}

GameScriptText LanguageSet()
{
    return {g_Settings.szLanguageSet};
}

GameScriptText Language()
{
    return {g_Settings.szLanguage};
}

GameScriptText LanguageVoice()
{
    return {g_Settings.szLanguageVoice};
}

int32_t SetLanguage(const char* language)
{
    char code[3] = {};
    // Shortened before the check, so the check, the setting in memory and the file all see the
    // same code. "e\n" is refused and leaves both the setting and the file as they were; "en\n"
    // passes as "en".
    CopyLanguageCode(code, Text(language));
    if (CheckIniEntry("game::setLanguage", "Language", code)) {
        CopyLanguageCode(g_Settings.szLanguage, code);
        WriteIni("game::setLanguage", "Language", code);
    }
    return 0;
}

int32_t SetLanguageVoice(const char* language)
{
    // Changes the setting in memory only; unlike SetLanguage it writes nothing to the settings
    // file.
    CopyLanguageCode(g_Settings.szLanguageVoice, Text(language));
    return 0;
}

int32_t NotifyLanguageChange()
{
    // Posts the request for the main menu as an event, so the function returns without having
    // switched anything itself. Set the language before calling it.
    GetEventDispatcher().postInts(EVENT_GAME_CONTROL, GCC_MAINMENUGUI, 0, 0);
    return 1;
}

int32_t ScrollX()
{
    return km::CameraPositionX;
}

int32_t ScrollY()
{
    return km::CameraPositionY;
}

int32_t SetMouseHandling(int32_t handling)
{
    // Narrowed to 16 bits and stored as given; the meaning of 0 and 1 is in the usage text below.
    sMouseHandling = static_cast<int16_t>(handling);
    return 1;
}

int32_t SetResolution()
{
    // The size comes from the video settings records, not from the arguments.
    const bool fullScreen = g_bFullScreen;
    // The current mode decides which of the two records applies, so a script has to change that
    // record first for this call to have a new size to apply.
    const VideoSettings& record = fullScreen ? g_VideoSettingsFullScreen : g_VideoSettingsWindow;
    // Without an installed hook the call only logs an error; the script gets 1 either way.
    if (s_hooks.applyVideoSettings)
        s_hooks.applyVideoSettings(fullScreen, record);
    else
        log_printf("[E] game::setResolution: no graphics restart in this build\n");
    return 1;
}

int32_t ResolutionX()
{
    return CGfxEngine::s_lScreenWidth;
}

int32_t ResolutionY()
{
    return CGfxEngine::s_lScreenHeight;
}

int32_t SetScrollSpeed(int32_t min, int32_t max, int32_t increase, int32_t delay)
{
    // The first three values are narrowed to 16 bits, so they should stay within -32768..32767;
    // the delay is stored without a cast.
    g_EdgeScroll.sMin = static_cast<int16_t>(min);
    g_EdgeScroll.sMax = static_cast<int16_t>(max);
    g_EdgeScroll.sIncrease = static_cast<int16_t>(increase);
    g_EdgeScroll.sDelay = delay;
    return 1;
}

} // namespace

// The last text is the argument pattern, and it has to fit the parameters of the function.
// setResolution is the exception: its pattern takes two arguments that SetResolution() does not
// receive.
GAME_SCRIPT_FUNCTION(gsf_game_getIni, GetIni, "(strKey)", "string")
GAME_SCRIPT_FUNCTION(gsf_game_setIni, SetIni, "(strKey,strValue)", "string,string")
GAME_SCRIPT_FUNCTION(gsf_game_getLanguageSet, LanguageSet, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_getLanguage, Language, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_getLanguageVoice, LanguageVoice, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_setLanguage, SetLanguage, "(strLng)", "string")
GAME_SCRIPT_FUNCTION(gsf_game_setLanguageVoice, SetLanguageVoice, "(strLng)", "string")
GAME_SCRIPT_FUNCTION(gsf_game_notifyLanguageChange, NotifyLanguageChange, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_getScrollX, ScrollX, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_getScrollY, ScrollY, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_setMouseHandling, SetMouseHandling, "(sMouseHandling (0 = lmb&rmb, 1 = lmb only)", "*")
GAME_SCRIPT_FUNCTION(gsf_game_setResolution, SetResolution, "(x,y)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_game_getResolutionX, ResolutionX, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_getResolutionY, ResolutionY, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_setScrollSpeed, SetScrollSpeed, "(sMin,sMax,sIncrease,sDelay)", "*,*,*,*")
