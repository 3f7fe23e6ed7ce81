// The level list below "Levels", the level ini settings and the party start resources.
#include "map/Level.h"
#include "map/MapRenderPass.h"

#include "kmgen_lib/StrDupMem.h"
#include "map/FogOfWarMap.h"
#include "map/MapHooks.h"
#include "services/PartyRecord.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/TextCase.h"
#include "services/StartupHooks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace km {

// Fills the level list from the ini files on disk and copies one level's ini settings into the
// globals below. The startup step empties the two parallel arrays, sets the count to 0, walks the
// folders and sorts the result; a level's id and name share one index. LoadLevelIni and the party
// start resources do not use the list: they take a level id and read its ini file themselves.
// Screen size, view layout, current level and resource networks are reached through hooks, which
// may be empty and are tested before use.
int32_t gLevelCount = 0;
char* gLevelIds[kMaxLevels] = {};
char* gLevelNames[kMaxLevels] = {};

int32_t gMaxTechPoints = 0;
int32_t gChipOccurence = 0;
char gLevelScript[256] = {};
char gLevelAddGfx[256] = {};
char gLevelEnabledGroups[256] = {};
char gLevelViewableGroups[256] = {};
std::string gLevelPath;

namespace {

LevelHooks s_levelHooks;

constexpr size_t kIniText = 256;

// "Levels\\<id>.ini" below the current folder.
std::string LevelIniFile(const std::string& levelId)
{
    return platform::NativePath("Levels\\" + levelId + ".ini");
}

std::string ReadIniText(const std::string& file, const char* key)
{
    // The buffer limits a value to 255 characters and its ending zero; a missing key gives an
    // empty string.
    char buffer[kIniText] = {};
    platform::ProfileReadString(file, "General", key, "", buffer, sizeof(buffer));
    return buffer;
}

// "%ld" on a 32-bit program: leading blanks, a sign, digits, anything after them ignored. Values
// beyond int32 saturate; no digits at all keep the previous value.
void ParseInt32(const std::string& text, int32_t& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin)
        return;
    // strtoll itself stops at the 64-bit limits, so even a very long row of digits reaches the
    // clamp as a usable number: "3000000000" becomes 2147483647.
    value = static_cast<int32_t>(std::clamp<long long>(v, std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max()));
}

void CopyText(char (&target)[256], const std::string& text)
{
    // Text beyond 255 characters is cut, and the ending zero is written in either case.
    std::snprintf(target, sizeof(target), "%s", text.c_str());
}

// A strict order, as sorting needs it: equal texts give false, and the shorter of two texts with
// the same start comes first. "Ab" and "aBc" agree for two characters, then the ending zero is
// below the c, so the result is true. The unsigned comparison puts bytes above 127 after ASCII.
bool LessNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const char ca = platform::FoldCase(*a), cb = platform::FoldCase(*b);
        if (ca != cb || ca == '\0')
            return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
    }
}

struct ListBuild
{
    size_t rootLength; // the characters of "Levels\\" the ids drop
    // Refers to the caller's counter, so the whole recursion appends through one running index.
    int32_t& count;
    // Set once the list is full; it keeps the log to one line and makes the outer folder loops
    // stop too.
    bool warned = false;
};

void AddLevels(const std::string& folder, ListBuild& build, int depth)
{
    // Links are never folders in a listing, so the walk cannot loop; the depth is a second guard.
    if (depth > 32)
        return;
    const std::vector<platform::FolderEntry> entries = platform::ListFolder(platform::NativePath(folder));
    for (const platform::FolderEntry& entry : entries) {
        if (entry.isFolder || !platform::WildcardMatch("*.ini", entry.name))
            continue;
        const std::string full = folder + "\\" + entry.name;
        // With the root "Levels" rootLength is 7, so "Levels\Camp\A1.ini" gives "Camp\A1.ini" and,
        // once the extension is cut, the id "Camp\A1".
        std::string id = full.substr(std::min(build.rootLength, full.size()));
        if (id.empty() || id[0] == '_')
            continue;
        if (build.count >= kMaxLevels) {
            if (!build.warned)
                MapLog("[W] level list: more than %d levels, '%s' and the rest are left out\n", kMaxLevels,
                       id.c_str());
            build.warned = true;
            return;
        }
        // The wildcard match has made sure that the last four characters are the extension.
        id.resize(id.size() - 4);
        const std::string name = ReadIniText(LevelIniFile(id), "Name");
        StrDupMemReplace(id.c_str(), gLevelIds[build.count]);
        StrDupMemReplace(name.c_str(), gLevelNames[build.count]);
        ++build.count;
    }
    for (const platform::FolderEntry& entry : entries) {
        if (!entry.isFolder || entry.name[0] == '.' || entry.name[0] == '_')
            continue;
        AddLevels(folder + "\\" + entry.name, build, depth + 1);
        if (build.warned)
            return;
    }
}

} // namespace

LevelHooks& GetLevelHooks()
{
    return s_levelHooks;
}

void ResetLevelHooks()
{
    s_levelHooks = LevelHooks{};
}

// ---- the level list ----

void BuildLevelList(const char* folder, int32_t& count)
{
    std::string root = folder ? folder : "";
    // AddLevels puts its own separator between folder and name, and rootLength counts exactly one,
    // so trailing ones must go.
    while (!root.empty() && root.back() == '\\')
        root.pop_back();
    // New entries are appended at the incoming count; a caller who wants a fresh list passes 0.
    // The clamp keeps the index inside the arrays.
    count = std::clamp(count, 0, kMaxLevels);
    ListBuild build{root.size() + 1, count};
    AddLevels(root, build, 0);
}

void SortLevelList(int32_t count)
{
    count = std::clamp(count, 0, kMaxLevels);
    // Insertion sort, so equal ids keep their order. Id and name are swapped together to stay at
    // the same index, and a null id ends the move.
    for (int32_t i = 1; i < count; ++i) {
        for (int32_t j = i; j > 0 && gLevelIds[j] && gLevelIds[j - 1] && LessNoCase(gLevelIds[j], gLevelIds[j - 1]);
             --j) {
            std::swap(gLevelIds[j], gLevelIds[j - 1]);
            std::swap(gLevelNames[j], gLevelNames[j - 1]);
        }
    }
}

void ClearLevelList()
{
    // Goes over the full arrays, so it does not depend on gLevelCount; resetting that counter is
    // left to the caller.
    for (int32_t i = 0; i < kMaxLevels; ++i) {
        StrDupMemReplace(nullptr, gLevelIds[i]);
        StrDupMemReplace(nullptr, gLevelNames[i]);
    }
}

void InstallLevelStartupSteps()
{
    StartupHooks& steps = GetStartupHooks();
    // Replaces whatever step was there, while the two steps below are filled in only when still
    // empty.
    steps.buildLevelList = [] {
        ClearLevelList();
        gLevelCount = 0;
        BuildLevelList("Levels\\", gLevelCount);
        SortLevelList(gLevelCount);
    };
    if (!steps.bindTileSetSlots)
        steps.bindTileSetSlots = LinkTileSetSlots;
    if (!steps.resetParties)
        steps.resetParties = ResetParties;
    InstallFogOfWarServices();
    InstallMapRenderPass();
}

// ---- the level ini ----

std::string LevelScriptSetting(const std::string& levelId)
{
    return ReadIniText(LevelIniFile(levelId), "script");
}

void LoadLevelIni(const char* levelId)
{
    const std::string id = levelId ? levelId : "";
    const std::string file = LevelIniFile(id);
    ParseInt32(platform::ProfileReadString(file, "General", "MaxTechPoints", "0"), gMaxTechPoints);
    ParseInt32(platform::ProfileReadString(file, "General", "ChipOccurence", "0"), gChipOccurence);
    gLevelScript[0] = '\0';
    CopyText(gLevelScript, LevelScriptSetting(id));
    CopyText(gLevelAddGfx, ReadIniText(file, "AddGFX"));
    CopyText(gLevelEnabledGroups, ReadIniText(file, "EnabledGroups"));
    CopyText(gLevelViewableGroups, ReadIniText(file, "ViewableGroups"));
    gLevelPath = "Levels\\" + id;
    if (s_levelHooks.screenSize && s_levelHooks.setViewLayout) {
        const auto [w, h] = s_levelHooks.screenSize();
        // A screen of 800 by 600 gives 1600, -1600, 400, 280 and 360.
        s_levelHooks.setViewLayout({2 * w, -2 * w, w / 2, (w - 240) / 2, h - 240});
    }
}

// ---- party start resources ----

CPrice ParsePartyResources(const char* text)
{
    CPrice price;
    if (!text)
        return price;
    const char* p = text;
    // Tokens are separated by blanks: the first letter picks the kind, the rest is the amount.
    // "G500 R200 Y50" sets amounts 0, 1 and 3 to 500, 200 and 50. Unknown letters, lower case
    // included, are skipped, and a repeated kind keeps its last amount.
    while (*p) {
        while (*p == ' ')
            ++p;
        const char* token = p;
        while (*p && *p != ' ')
            ++p;
        // Reached when only blanks were left at the end of the text.
        if (p == token)
            break;
        int kind = -1;
        switch (token[0]) {
        case 'G': kind = 0; break;
        case 'R': kind = 1; break;
        case 'B': kind = 2; break;
        case 'V':
        case 'Y': kind = 3; break;
        default: break;
        }
        if (kind < 0)
            continue;
        int32_t amount = 0;
        if (p - token > 1)
            ParseInt32(std::string(token + 1, p), amount);
        price.amounts[kind] = static_cast<float>(amount);
    }
    return price;
}

void ApplyPartyStartResources(const char* text, int16_t party)
{
    // A text that starts with '0' means no start resources, and whatever follows the zero is not
    // looked at.
    if (!text || text[0] == '\0' || text[0] == '0' || !IsValidParty(party))
        return;
    if (!s_levelHooks.addResources) {
        MapLog("[W] start resources of party %d: no resource networks in this build\n", party);
        return;
    }
    s_levelHooks.addResources(party, ParsePartyResources(text));
}

void LoadLevelPartyResources()
{
    const std::string level = s_levelHooks.currentLevel ? s_levelHooks.currentLevel() : std::string();
    const std::string file = LevelIniFile(level);
    for (int16_t party = 1; party <= 8; ++party) {
        char key[32];
        std::snprintf(key, sizeof(key), "ResourcesParty%d", party);
        // The temporary string lives until the call returns, so the pointer stays valid while the
        // text is parsed.
        ApplyPartyStartResources(ReadIniText(file, key).c_str(), party);
    }
}

} // namespace km
