// The start-up's settings steps: the settings files with the item data base, the pixel format and
// the screen settings.
#include "app/SettingsLoading.h"

#include "gfx/DisplayModeList.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxUtility.h"
#include "gfx/TGAUtility.h"
#include "kmgen_lib/MouseConfinement.h"
#include "kmgen_lib/SysHelpers.h"
#include "net/NetExecute.h"
#include "net/Session.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "services/Log.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Brings the start-up's settings into the globals the graphics and shell code work from.
// LoadSettings fills the two video records and g_Settings, then runs the installed item data base
// hook, whose result alone decides its return value. ChoosePixelFormat reads the forced format
// from g_Settings, and ApplyScreenSettings reads the full-screen flag, so both need LoadSettings
// to have run first. ApplyScreenSettings also needs the engine's final screen width.
LoadItemDbHook g_loadItemDb = nullptr;

// Copies at most n characters of a non-empty value; an empty value keeps the field.
template <size_t N> void CopyPrefix(char (&field)[N], const std::string& value, size_t n)
{
    if (value.empty())
        return;
    // The smallest of the three lengths wins, and N - 1 leaves room for the terminator written
    // below. With n = 2, "german" becomes "ge", while "e" stays "e".
    const size_t length = std::min({value.size(), n, N - 1});
    std::memcpy(field, value.data(), length);
    field[length] = '\0';
}

} // namespace

// Install the hook before calling LoadSettings, which looks at the pointer only during its run. A
// later call replaces the earlier hook, and nullptr takes it out again.
void SetLoadItemDbHook(LoadItemDbHook hook)
{
    g_loadItemDb = hook;
}

bool LoadSettings(const CDisplayModeList* displayModes)
{
    ReadVideoSettings(g_VideoSettingsFullScreen, "video-settings.txt");
    ReadVideoSettings(g_VideoSettingsWindow, "video-settings_w.txt");

    g_bFullScreen = true;
    CGfxEngine::s_ulSharedFlags &= ~0x08u;

    // Runs after both reads because it tests the size they left in the full-screen record. The
    // window record is not tested, and with a null list the full-screen record stays as read.
    if (displayModes &&
        !displayModes_isVideoModeValid(displayModes, 0, g_VideoSettingsFullScreen.lWidth,
                                       g_VideoSettingsFullScreen.lHeight, -1))
        g_VideoSettingsFullScreen = VideoSettings{};

    const std::string file = platform::NativePath(std::string(km::GetCurrentDir().c_str()) + "\\Tarvok.ini");
    ProgramSettings& s = g_Settings;
    ReadSettingsInt(file, "General", "ShadowMinification", "0", s.lShadowMinification);
    ReadSettingsInt(file, "General", "ForcedPixelFormat", "-1", s.lForcedPixelFormat);
    ReadSettingsInt(file, "General", "ScreenPosX", "0", s.lScreenPosX);
    ReadSettingsInt(file, "General", "ScreenPosY", "0", s.lScreenPosY);
    ReadSettingsFloat(file, "Texture", "ftu1Incr", s.fTexCorrection[0]);
    ReadSettingsFloat(file, "Texture", "ftv1Incr", s.fTexCorrection[1]);
    ReadSettingsFloat(file, "Texture", "ftu2Incr", s.fTexCorrection[2]);
    ReadSettingsFloat(file, "Texture", "ftv2Incr", s.fTexCorrection[3]);
    ReadSettingsFloat(file, "Texture", "vidmem_usage", s.fVidmemUsage);
    ReadSettingsInt(file, "Texture", "vidmem_max", "0", s.lVidmemMax);
    ReadSettingsInt(file, "Multiplayer", "NetClientLatency", "0", gNetClientLatency);
    ReadSettingsInt(file, "MultiPlayer", "portSession", "0", gPortSession);
    ReadSettingsInt(file, "MultiPlayer", "portUdp", "0", gPortUdp);
    ReadSettingsInt(file, "General", "ScreenShotFrames", "0", s.lScreenShotFrames);
    const std::string shotFiles = ReadSettingsKey(file, "General", "ScreenShotFiles", "");
    const std::string language = ReadSettingsKey(file, "General", "Language", "");
    const std::string languageSet = ReadSettingsKey(file, "General", "LanguageSet", "");
    const std::string languageVoice = ReadSettingsKey(file, "General", "LanguageVoice", "");

    // Unlike the language fields below, this one is written even when the value is empty, which
    // leaves an empty string. Longer values are cut to the field's size less the terminator.
    const size_t shotLength = std::min(shotFiles.size(), sizeof s.szScreenShotFiles - 1);
    std::memcpy(s.szScreenShotFiles, shotFiles.data(), shotLength);
    s.szScreenShotFiles[shotLength] = '\0';
    CopyPrefix(s.szLanguage, language, 2);
    CopyPrefix(s.szLanguageVoice, languageVoice, 2);
    CopyPrefix(s.szLanguageSet, languageSet, 128);

    bool loaded = false;
    // The hook runs after g_Settings is filled, so it can rely on those values. With no hook,
    // loaded keeps its false; a failure does not stop the image folder from being set.
    if (!g_loadItemDb)
        log_printf("[E] LoadSettings: LoadItemDb is not available, the item data base was not loaded\n");
    else if (!(loaded = g_loadItemDb()))
        log_printf("[E] LoadSettings: LoadItemDb failed\n");

    SetImageFolder("GFX\\");
    return loaded;
}

int32_t ChoosePixelFormat(bool dedicated)
{
    int32_t id = 2;
    // A dedicated server ignores the forced format. For example, a setting of 5 gives 5 in normal
    // mode but 2 on the server, and -1 gives 2 in both.
    if (!dedicated && g_Settings.lForcedPixelFormat != -1)
        id = g_Settings.lForcedPixelFormat;
    SetGfxPixelFormat(id);
    SetPixelFormatMasks(id);
    g_lPixelFormat = id;
    return id;
}

void ApplyScreenSettings()
{
    g_fViewWidth = static_cast<float>(CGfxEngine::s_lScreenWidth);
    g_fViewWidthTarget = g_fViewWidth;
    if (g_bFullScreen)
        km::ConfineCursor(platform::GetMainWindow(), true);
    km::FreeCursorBuffer();
}
