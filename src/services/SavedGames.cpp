// The saved-games list.
#include "services/SavedGames.h"

#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/SysHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::vector<SavedGameInfo> g_SavedGames;

namespace {

// A text is looked for this far into its chunk; one that has not ended by then is damage. Texts
// longer than kSavedGameTextMax but ended in time are cut.
constexpr int32_t kTextScanBytes = 65536;

enum class Sub { Missing, Read, Damaged };

// Makes the named sibling current; Damaged when the walk met a link that points the wrong way.
Sub FindSub(km::CChunkFile& file, const char* name)
{
    if (file.findChunk(name))
        return Sub::Read;
    return file.linkDamaged() ? Sub::Damaged : Sub::Missing;
}

// The text at the start of the current chunk's data, cut to kSavedGameTextMax characters.
bool ReadText(km::CChunkFile& file, std::string& out)
{
    const int32_t size = file.getChunkDataSize();
    if (size <= 0)
        return false;
    const int32_t n = std::min(size, kTextScanBytes);
    std::vector<char> bytes(static_cast<size_t>(n));
    if (!file.readChunkData(n, bytes.data()))
        return false;
    const auto end = std::find(bytes.begin(), bytes.end(), '\0');
    if (end == bytes.end())
        return false;
    const size_t length = std::min(static_cast<size_t>(end - bytes.begin()), kSavedGameTextMax);
    out.assign(bytes.data(), length);
    return true;
}

// A named text sub-chunk: missing leaves the text as it is.
bool ReadTextSub(km::CChunkFile& file, const char* name, std::string& out)
{
    switch (FindSub(file, name)) {
    case Sub::Missing:
        return true;
    case Sub::Damaged:
        return false;
    case Sub::Read:
        break;
    }
    return ReadText(file, out);
}

bool ReadInfo(km::CChunkFile& file, SavedGameInfo& info)
{
    info.strVersion = "1.01";
    if (!file.gotoSubChunk())
        return !file.linkDamaged(); // an empty "[info]" lists with empty texts
    if (!ReadTextSub(file, "[name]", info.strName))
        return false;

    switch (FindSub(file, "[date]")) {
    case Sub::Damaged:
        return false;
    case Sub::Missing:
        break;
    case Sub::Read: {
        uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
        if (!file.readUInt16(year) || !file.readUInt16(month) || !file.readUInt16(day) || !file.readUInt16(hour) ||
            !file.readUInt16(minute))
            return false;
        char text[64];
        std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d", year, month, day, hour, minute);
        info.strDate = text;
        break;
    }
    }

    switch (FindSub(file, "[misc]")) {
    case Sub::Damaged:
        return false;
    case Sub::Missing:
        break;
    case Sub::Read: {
        uint32_t saveTime = 0;
        int32_t gameTick = 0;
        if (!file.readUInt32(saveTime) || !file.readInt32(gameTick))
            return false;
        info.strTimePlayed = FormatTimePlayed(gameTick);
        break;
    }
    }

    if (!ReadTextSub(file, "[version]", info.strVersion))
        return false;
    return ReadTextSub(file, "[map]", info.strLevelFileName);
}

} // namespace

std::string FormatTimePlayed(int32_t gameTick)
{
    const int32_t seconds = (gameTick / 1000) / 2;
    const int32_t hours = seconds / 3600;
    const int32_t minutes = seconds / 60 - hours * 60;
    char text[32];
    std::snprintf(text, sizeof text, "%dh %02dm", hours, minutes);
    return text;
}

bool ReadSavedGameInfo(const char* path)
{
    if (!path)
        return false;
    km::CChunkFile file;
    if (!file.open(path, km::CChunkFile::kRead) || !file.findChunk("[info]"))
        return false;
    SavedGameInfo info;
    info.strFileName = path;
    const bool ok = ReadInfo(file, info);
    file.close();
    if (!ok)
        return false;
    g_SavedGames.push_back(std::move(info));
    return true;
}

void RefreshSavedGamesList()
{
    g_SavedGames.clear();
    km::FindFilesRecursive(
        "savegames", "*.sg", [](const char* path, void*) { ReadSavedGameInfo(path); }, nullptr, true);
    std::sort(g_SavedGames.begin(), g_SavedGames.end(),
              [](const SavedGameInfo& a, const SavedGameInfo& b) { return a.strDate < b.strDate; });
}
