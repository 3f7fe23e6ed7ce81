// Fuzz target: a save game loaded by the real game over its running level. The demo level plays
// in this process (DemoGame.h) and each input is loaded over it: a file refused before the running
// level ended left the game exactly as it was, and the next input loads over that same game;
// after any other the game plays on for frames, and a good save then loads into the state it
// holds: at once after a load that failed, every few loads after ones that loaded (the inputs
// between load over the game those made). The inputs that pass the check are the costly ones.
// Without a built demo installation the target does nothing (SaveGameFuzz fuzzes the readers
// alone).
#include "DemoGame.h"
#include "FuzzTarget.h"
#include "FuzzScratch.h"
#include "app/SaveGame.h"
#include "kmgen_lib/ChunkFile.h"
#include "services/GameClock.h"

#include <filesystem>
#include <optional>
#include <string>

namespace {

// Frames a game plays on after a load that was not refused.
constexpr int kFramesAfterLoad = 100;
// Game time a level plays on through refused inputs before the good save starts it over.
constexpr int32_t kFreshTicks = 60000;
// A load that failed after the running level ended is followed by the good save at once; after
// one that loaded, the next inputs load over the game it made, and every this many such loads the
// good save comes back (a load costs as much as everything else an input does together).
constexpr int kLoadsBetweenGoodLoads = 8;

int32_t ReadInt(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

void PutInt(std::string& bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

// Where a chunk of the good save lies: its header, or -1.
int32_t ChunkAt(const std::string& path, const char* top, const char* sub = nullptr)
{
    km::CChunkFile f;
    if (!f.open(path.c_str(), km::CChunkFile::kMemoryImage))
        return -1;
    const bool found = sub ? f.gotoChunkPath(top, sub) : f.gotoChunkPath(top);
    return found ? f.getChunkPos() : -1;
}

// The damaged saves a load must take without harm: a level whose data cannot start it, a level
// name that leads out of the levels' folder, a header row whose link skips the game's counters, a
// damaged script state, a file cut short, an empty one and one of zeros.
void DamagedSaves(const kmfuzz::DemoGame& game, std::vector<std::string>& seeds)
{
    namespace fs = std::filesystem;
    const std::string path = game.folder() + "/savegames/fuzz-good.sg";
    const std::string good = kmfuzz::ReadAll(path);
    const int32_t map = ChunkAt(path, "[info]", "[map]");
    const int32_t groups = ChunkAt(path, "[info]", "[qs]");
    const int32_t script = ChunkAt(path, "[scriptstate]");
    if (map < 0 || groups < 0 || script < 0)
        KmFuzzFail(__FILE__, __LINE__, "the good save lacks a chunk");
    const size_t level = static_cast<size_t>(ReadInt(good, static_cast<size_t>(map) + 24));
    const auto withLevel = [&](const char* name) {
        std::string b = good;
        b.replace(level, 4, name, 4);
        return b;
    };
    const std::string levels = game.folder() + "/Levels/";
    std::error_code ec;
    for (const char* extension : {".OBD", ".ini", ".script"})
        fs::copy_file(levels + "demo" + extension, levels + "brkn" + extension,
                      fs::copy_options::overwrite_existing, ec);
    kmfuzz::Write("demo/Levels/brkn.lvd", reinterpret_cast<const uint8_t*>(good.data()), 3000);
    seeds.push_back(withLevel("brkn"));
    seeds.push_back(withLevel("..\\L"));
    std::string skip = good;
    PutInt(skip, static_cast<size_t>(map) + 8, groups);
    seeds.push_back(skip);
    std::string damaged = good;
    const size_t data = static_cast<size_t>(ReadInt(good, static_cast<size_t>(script) + 24));
    const size_t end = data + static_cast<size_t>(ReadInt(good, static_cast<size_t>(script) + 20));
    for (size_t i = data + 40; i < end; i += 97)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
    seeds.push_back(damaged);
    seeds.push_back(good.substr(0, good.size() - 7));
    seeds.push_back("");
    seeds.push_back(std::string(4096, '\0'));
}

// The checksum of the running game while nothing changed it: a refused load changes nothing, so
// the input after it starts from the state it was refused over.
std::optional<uint32_t> g_unchanged;

int LoadIntoTheRunningGame(kmfuzz::DemoGame& game, const uint8_t* data, size_t size)
{
    if (g_sGameState != GAMESTATE_GAME || g_lGameTick > kFreshTicks) {
        g_unchanged.reset();
        KM_FUZZ_CHECK(game.loadGood());
    }
    kmfuzz::Write("demo/savegames/fuzz-input.sg", data, size);
    const uint32_t before = g_unchanged ? *g_unchanged : WorldStateChecksum();
    const int32_t tick = g_lGameTick;
    const bool loaded = LoadSavedGame("savegames\\fuzz-input.sg");
    if (!loaded && !LevelStartAbandoned()) {
        KM_FUZZ_CHECK(g_sGameState == GAMESTATE_GAME);
        KM_FUZZ_CHECK(g_lGameTick == tick);
        KM_FUZZ_CHECK(WorldStateChecksum() == before);
        g_unchanged = before;
        return 0;
    }
    g_unchanged.reset();
    game.frames(kFramesAfterLoad);
    static int loadedSinceGood = 0;
    KM_FUZZ_CHECK(game.goodLoadEvery(loadedSinceGood, kLoadsBetweenGoodLoads, loaded));
    return 0;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    if (kmfuzz::DemoGame* game = kmfuzz::DemoGame::get()) {
        seeds.push_back(kmfuzz::ReadAll(game->folder() + "/savegames/fuzz-good.sg"));
        DamagedSaves(*game, seeds);
        return;
    }
    seeds.push_back("CCHK");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (kmfuzz::DemoGame* game = kmfuzz::DemoGame::get())
        return LoadIntoTheRunningGame(*game, data, size);
    return 0;
}
