// The settings records, their files and the pixel-format masks.
#include "services/Settings.h"

#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/TextCase.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Holds the settings globals and fills them from text. ReadVideoSettings cuts a file into lines,
// and each line is split into pieces whose first one picks the field to set, so a later line with
// the same key wins. The ReadSettings functions instead fetch one key as text and parse its
// leading number. SetPixelFormatMasks switches the shared mask record between two 16-bit layouts.
VideoSettings g_VideoSettingsFullScreen;
VideoSettings g_VideoSettingsWindow;
bool g_bFullScreen = true;
ProgramSettings g_Settings;
PixelFormatMasks g_PixelFormatMasks;
int32_t g_lPixelFormat = 2;
float g_fViewWidth = 0.0f;
float g_fViewWidthTarget = 0.0f;

namespace {

// Lines longer than this are cut; the rest of such a line is dropped, never read as a line of
// its own.
constexpr size_t kVideoLineLength = 1023;

// "3000000000" comes out as 2147483647; a plain cast would wrap to a negative number.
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
    // strtoll leaves end at the start when it found no digits, which is the one way to tell "no
    // number" from a real 0. Text after the number is ignored, so "60Hz" reads as 60.
    if (end == text)
        return false;
    out = ClampToInt32(v);
    return true;
}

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

// The pieces are views into the line's text and must not outlive it. Runs of separators count as
// one, and '\r' is among them, so files with CR LF line ends read the same.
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

int32_t PieceValue(const std::vector<std::string_view>& pieces, size_t index)
{
    if (index >= pieces.size())
        return 0;
    // A view has no terminating zero, so the piece is copied before the C parser reads it. A piece
    // that is no number leaves v at 0, the same as a missing piece: "resolution 800" gives width
    // 800 and height 0.
    const std::string text(pieces[index]);
    int32_t v = 0;
    ParseInt32(text.c_str(), v);
    return v;
}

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

} // namespace

void ReadVideoSettings(VideoSettings& record, const char* fileName)
{
    std::string text;
    if (!fileName || !platform::ReadTextFile(platform::NativePath(fileName), text))
        return;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (line.size() > kVideoLineLength)
            line = line.substr(0, kVideoLineLength);
        ApplyVideoLine(record, line);
        // Steps over the line end. After a last line without one, start becomes size + 1, which
        // ends the loop.
        start = end + 1;
    }
}

std::string ReadSettingsKey(const std::string& file, const char* section, const char* key,
                            const char* defaultValue)
{
    char buffer[256];
    platform::ProfileReadString(file, section, key, defaultValue, buffer, sizeof buffer);
    return buffer;
}

void ReadSettingsInt(const std::string& file, const char* section, const char* key, const char* defaultValue,
                     int32_t& out)
{
    const std::string text = ReadSettingsKey(file, section, key, defaultValue);
    // The default goes through the same parser, so a missing key sets out to the default's number.
    // If the text has no number, out keeps what the caller put there.
    ParseInt32(text.c_str(), out);
}

void ReadSettingsFloat(const std::string& file, const char* section, const char* key, float& out)
{
    // A missing key reads as "0" and so overwrites out with 0; only a key whose text holds no
    // number keeps the old value.
    const std::string text = ReadSettingsKey(file, section, key, "0");
    ParseFloat(text.c_str(), out);
}

uint32_t SetPixelFormatMasks(int32_t id)
{
    PixelFormatMasks& m = g_PixelFormatMasks;
    if (id == 0 || id == 2) {
        // The struct's initial values are the 5-5-5 layout, so a fresh record also undoes an
        // earlier switch to id 1.
        m = PixelFormatMasks{};
    } else if (id == 1) {
        m.ulRedMask = 0xf800;
        m.ulGreenMask = 0x7e0;
        m.ulBlueMask = 0x1f;
        m.ulRedShift = 11;
        // Green's six bits start at bit 5, but the shift of 6 skips the lowest one, so green has
        // 32 levels like red and blue.
        m.ulGreenShift = 6;
        m.ulRedUnit = 2048;
        m.ulGreenUnit = 64;
        m.ulBlueUnit = 1;
        // 2048 + 64 + 1 = 2113 (0x841). Level 31 gives 65503 (0xffdf): all bits set but green's
        // lowest.
        m.ulGreyStep = m.ulRedUnit + m.ulGreenUnit + m.ulBlueUnit;
    }
    return m.ulGreyStep;
}
