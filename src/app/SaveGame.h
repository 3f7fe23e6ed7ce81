// Save games: the chunk file SaveGame writes and the readers LoadSavedGame applies. A file is
// checked whole before the load changes anything; a damaged one is refused like an unreadable one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace km {
class CChunkFile;
}

constexpr const char* kSaveGameVersion = "1.06";
// What a file without "[version]" counts as.
constexpr const char* kSaveGameVersionUnmarked = "1.01";
// Counts in a save beyond this are damage, whatever bytes follow.
constexpr int32_t kSaveMaxCount = 1 << 20;
// The game log is rebuilt after a load with its rich-text font size lowered by this much.
constexpr int32_t kGameLogRebuildFontDelta = -2;

// The "[info]" chunk.
struct SaveInfo
{
    std::string name;
    int16_t date[5] = {}; // year, month, day, hour, minute
    std::string level;
    std::string mapName;
    int32_t viewX = 0;
    int32_t viewY = 0;
    uint32_t saveTime = 0;
    int32_t gameTick = 0;
    int32_t nextUid = 0;
    int32_t nextGoid = 0;
    int16_t localParty = 0;
    int32_t initPending = 0;
    // A "[misc]" that ends before the flag gives 1, the value of every level start.
    int32_t miniMap = 1;
    std::string version;
    bool hasControlGroups = false;
    std::vector<uint8_t> controlGroups;
};

// Writes the file beside the path and renames it over the path only when every chunk was written:
// a failure (also a full disk) leaves the old save as it was and answers false.
bool SaveGame(const std::string& path, const std::string& name);

// The whole file: every chunk the readers take, each read into a scratch copy. False with the
// reason for the first damage found.
bool CheckSaveGame(km::CChunkFile& file, std::string& reason);

// The readers, in the order LoadSavedGame calls them. Each takes its chunk from the top level and
// returns there; false when the chunk is damaged (after CheckSaveGame it is not).
bool LoadInfoChunk(km::CChunkFile& file, SaveInfo& info);
// Puts the "[info]" values into the running game (view, clock, id counters, mini map, groups).
void ApplySaveInfo(const SaveInfo& info);
bool LoadMapChunk(km::CChunkFile& file);
bool LoadPartiesChunk(km::CChunkFile& file);
bool LoadObjectChunks(km::CChunkFile& file);
bool LoadBgridChunk(km::CChunkFile& file);
bool LoadNetworksChunk(km::CChunkFile& file);
bool LoadTriggersChunk(km::CChunkFile& file);
bool LoadSectorsChunk(km::CChunkFile& file);
bool LoadMiscChunk(km::CChunkFile& file, bool& userInteraction);
bool LoadScriptStateChunk(km::CChunkFile& file);

// LoadSavedGame's work behind the opened file: the check, then the level start's steps with the
// readers between them. False (nothing changed) for a damaged file.
bool ReadSaveGame(km::CChunkFile& file, const char* path);
// Opens the file first.
bool ReadSaveGame(const char* path);

// Fills the save and load hooks of the frame and the level start.
void ConnectSaveGames();
