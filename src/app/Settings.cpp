// Settings files, the pixel-format masks and the screen settings.
#include "app/Settings.h"

#include "app/Log.h"
#include "gfx/DisplayModeList.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxUtility.h"
#include "gfx/TGAUtility.h"
#include "kmgen_lib/MouseConfinement.h"
#include "kmgen_lib/SysHelpers.h"
#include "net/NetExecute.h"
#include "net/Session.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/TextCase.h"
#include "platform/TextFile.h"
#include "platform/Window.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Fills the program's screen and general settings from text files and applies them. LoadSettings
// reads the two video files into their records, then the ini keys into g_Settings and the
// network's globals, and last calls the item data base hook, which SetLoadItemDbHook has to set
// before. ChoosePixelFormat uses the forced format read there, so it belongs after LoadSettings;
// ApplyScreenSettings takes its width from the graphics engine, so it belongs after the screen
// size is known. Text without a number keeps the old value for an ini key but gives 0 in a video
// line.
VideoSettings g_VideoSettingsFullScreen;
VideoSettings g_VideoSettingsWindow;
bool g_bFullScreen = true;
ProgramSettings g_Settings;
PixelFormatMasks g_PixelFormatMasks;
int32_t g_lPixelFormat = 2;
float g_fViewWidth = 0.0f;
float g_fViewWidthTarget = 0.0f;

namespace {

LoadItemDbHook g_loadItemDb = nullptr;

// Lines longer than this are cut; the rest of such a line is dropped, never read as a line of
// its own.
constexpr size_t kVideoLineLength = 1023;

// Saturates instead of wrapping: 3000000000 becomes 2147483647, not a negative number.
int32_t ClampToInt32(long long v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// A leading decimal number (blanks, sign, digits) like the C library reads it; nothing when the
// text holds none. Values beyond 32 bits saturate.
bool ParseInt32(const char* text, int32_t& out)
{
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // strtoll leaves end at the start when it converts nothing, and out then keeps its value. Text
    // after the digits is ignored, so "12abc" gives 12.
    if (end == text)
        return false;
    out = ClampToInt32(v);
    return true;
}

// Keeps out unchanged without a number, like ParseInt32. The decimal sign strtof accepts depends
// on the program's C locale.
bool ParseFloat(const char* text, float& out)
{
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text)
        return false;
    out = v;
    return true;
}

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Separators in a row give no empty pieces, and a carriage return counts as one, so "resolution
// 1024  768\r" gives three clean pieces. They are views into the line's text, which has to outlive
// them.
std::vector<std::string_view> SplitPieces(std::string_view line)
{
    std::vector<std::string_view> pieces;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSeparator(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !IsSeparator(line[i]))
            ++i;
        if (i > start)
            pieces.push_back(line.substr(start, i - start));
    }
    return pieces;
}

// A missing piece or one without a leading number gives 0: "resolution 1024" sets the width to
// 1024 and the height to 0.
int32_t PieceValue(const std::vector<std::string_view>& pieces, size_t index)
{
    if (index >= pieces.size())
        return 0;
    // The copy gives strtoll the closing zero that a view into the line does not have.
    const std::string text(pieces[index]);
    int32_t v = 0;
    ParseInt32(text.c_str(), v);
    return v;
}

// Empty lines and unknown keys change nothing. When a key appears twice, the later line wins.
void ApplyVideoLine(VideoSettings& record, std::string_view line)
{
    const std::vector<std::string_view> pieces = SplitPieces(line);
    if (pieces.empty())
        return;
    const std::string_view key = pieces[0];
    if (platform::EqualNoCase(key, "resolution")) {
        record.lWidth = PieceValue(pieces, 1);
        record.lHeight = PieceValue(pieces, 2);
    } else if (platform::EqualNoCase(key, "bitdepth")) {
        record.lBitDepth = PieceValue(pieces, 1);
    } else if (platform::EqualNoCase(key, "refreshrate")) {
        record.lRefreshRate = PieceValue(pieces, 1);
    } else if (platform::EqualNoCase(key, "vsync")) {
        record.lVsync = PieceValue(pieces, 1);
    } else if (platform::EqualNoCase(key, "skipframes")) {
        record.lSkipFrames = PieceValue(pieces, 1);
    }
}

// One key of "Tarvok.ini": read into a 256-character buffer (a longer value is cut there), then
// converted by its kind.
std::string ReadKey(const std::string& file, const char* section, const char* key, const char* defaultValue)
{
    char buffer[256];
    platform::ProfileReadString(file, section, key, defaultValue, buffer, sizeof buffer);
    return buffer;
}

void ReadIntKey(const std::string& file, const char* section, const char* key, const char* defaultValue,
                int32_t& out)
{
    const std::string text = ReadKey(file, section, key, defaultValue);
    // The default stands in for a missing key only. A value without a number, such as "off",
    // leaves out as it was before the call.
    ParseInt32(text.c_str(), out);
}

void ReadFloatKey(const std::string& file, const char* section, const char* key, float& out)
{
    const std::string text = ReadKey(file, section, key, "0");
    ParseFloat(text.c_str(), out);
}

// Copies at most n characters of a non-empty value; an empty value keeps the field.
template <size_t N> void CopyPrefix(char (&field)[N], const std::string& value, size_t n)
{
    if (value.empty())
        return;
    // N - 1 leaves room for the closing zero whatever n allows. In a field of 3 or more
    // characters, "english" with n 2 gives "en".
    const size_t length = std::min({value.size(), n, N - 1});
    std::memcpy(field, value.data(), length);
    field[length] = '\0';
}

} // namespace

void ReadVideoSettings(VideoSettings& record, const char* fileName)
{
    std::string text;
    // A file that cannot be read leaves the record as it was, and the caller is not told.
    if (!fileName || !platform::ReadTextFile(platform::NativePath(fileName), text))
        return;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a line end; start then moves past the text's size and the loop
        // stops.
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (line.size() > kVideoLineLength)
            line = line.substr(0, kVideoLineLength);
        ApplyVideoLine(record, line);
        start = end + 1;
    }
}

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

    // Only the full-screen record is checked, and only when a mode list is given. A size that is
    // not valid resets the whole record, so bit depth, refresh rate, vsync and skipped frames fall
    // back to their defaults too.
    if (displayModes &&
        !displayModes_isVideoModeValid(displayModes, 0, g_VideoSettingsFullScreen.lWidth,
                                       g_VideoSettingsFullScreen.lHeight, -1))
        g_VideoSettingsFullScreen = VideoSettings{};

    const std::string file = platform::NativePath(std::string(km::GetCurrentDir().c_str()) + "\\Tarvok.ini");
    ProgramSettings& s = g_Settings;
    ReadIntKey(file, "General", "ShadowMinification", "0", s.lShadowMinification);
    ReadIntKey(file, "General", "ForcedPixelFormat", "-1", s.lForcedPixelFormat);
    ReadIntKey(file, "General", "ScreenPosX", "0", s.lScreenPosX);
    ReadIntKey(file, "General", "ScreenPosY", "0", s.lScreenPosY);
    ReadFloatKey(file, "Texture", "ftu1Incr", s.fTexCorrection[0]);
    ReadFloatKey(file, "Texture", "ftv1Incr", s.fTexCorrection[1]);
    ReadFloatKey(file, "Texture", "ftu2Incr", s.fTexCorrection[2]);
    ReadFloatKey(file, "Texture", "ftv2Incr", s.fTexCorrection[3]);
    ReadFloatKey(file, "Texture", "vidmem_usage", s.fVidmemUsage);
    ReadIntKey(file, "Texture", "vidmem_max", "0", s.lVidmemMax);
    ReadIntKey(file, "Multiplayer", "NetClientLatency", "0", gNetClientLatency);
    ReadIntKey(file, "MultiPlayer", "portSession", "0", gPortSession);
    ReadIntKey(file, "MultiPlayer", "portUdp", "0", gPortUdp);
    ReadIntKey(file, "General", "ScreenShotFrames", "0", s.lScreenShotFrames);
    const std::string shotFiles = ReadKey(file, "General", "ScreenShotFiles", "");
    const std::string language = ReadKey(file, "General", "Language", "");
    const std::string languageSet = ReadKey(file, "General", "LanguageSet", "");
    const std::string languageVoice = ReadKey(file, "General", "LanguageVoice", "");

    // Copied without CopyPrefix because the two treat an empty value differently: here it clears
    // the field, while the language fields below keep what they held.
    const size_t shotLength = std::min(shotFiles.size(), sizeof s.szScreenShotFiles - 1);
    std::memcpy(s.szScreenShotFiles, shotFiles.data(), shotLength);
    s.szScreenShotFiles[shotLength] = '\0';
    CopyPrefix(s.szLanguage, language, 2);
    CopyPrefix(s.szLanguageVoice, languageVoice, 2);
    CopyPrefix(s.szLanguageSet, languageSet, 128);

    // The result speaks for the item data base alone: settings files that are missing do not make
    // it false, a missing hook does. The image folder is set in either case.
    bool loaded = false;
    if (!g_loadItemDb)
        log_printf("[E] LoadSettings: LoadItemDb is not available, the item data base was not loaded\n");
    else if (!(loaded = g_loadItemDb()))
        log_printf("[E] LoadSettings: LoadItemDb failed\n");

    SetImageFolder("GFX\\");
    return loaded;
}

// An id other than 0, 1 or 2 leaves the masks as they are and returns the grey step already in
// force.
uint32_t SetPixelFormatMasks(int32_t id)
{
    PixelFormatMasks& m = g_PixelFormatMasks;
    if (id == 0 || id == 2) {
        m = PixelFormatMasks{};
    } else if (id == 1) {
        m.ulRedMask = 0xf800;
        m.ulGreenMask = 0x7e0;
        m.ulBlueMask = 0x1f;
        m.ulRedShift = 11;
        m.ulGreenShift = 6;
        m.ulRedUnit = 2048;
        // The green mask has six bits, the red and blue masks five. 64 is two steps of green's
        // lowest bit, 32, so one unit is a 32nd of the range in each channel. The grey step is
        // 2048 + 64 + 1 = 2113.
        m.ulGreenUnit = 64;
        m.ulBlueUnit = 1;
        m.ulGreyStep = m.ulRedUnit + m.ulGreenUnit + m.ulBlueUnit;
    }
    return m.ulGreyStep;
}

int32_t ChoosePixelFormat(bool dedicated)
{
    int32_t id = 2;
    // Only -1 means that no format is forced, so a setting of 0 is a real choice. A dedicated run
    // ignores the setting and stays with 2.
    if (!dedicated && g_Settings.lForcedPixelFormat != -1)
        id = g_Settings.lForcedPixelFormat;
    // The engine, the masks and g_lPixelFormat all get the same id; a change to one alone would
    // let them disagree.
    SetGfxPixelFormat(id);
    SetPixelFormatMasks(id);
    g_lPixelFormat = id;
    return id;
}

void ApplyScreenSettings()
{
    g_fViewWidth = static_cast<float>(CGfxEngine::s_lScreenWidth);
    // The width and its target start out equal, so the view does not begin with a difference
    // between them.
    g_fViewWidthTarget = g_fViewWidth;
    if (g_bFullScreen)
        km::ConfineCursor(platform::GetMainWindow(), true);
    km::FreeCursorBuffer();
}
