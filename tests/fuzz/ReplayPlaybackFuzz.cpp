// Fuzz target: a replay played by the real game over its running level. The demo level plays in
// this process (DemoGame.h) and each input starts as a replay, as the game's replay command starts
// one: the game joins the replay's session as a client, its frames hand the records out as their
// ticks come, through the receive side's checks to the client's receivers, and then it leaves the
// session. A replay it could not join changes nothing the next input needs; after one it joined,
// the next inputs play over the game that one made, and every few of them a good save must load
// into the state it holds. Without a built demo installation the target does nothing
// (ReplayFileFuzz fuzzes the reader alone).
#include "DemoGame.h"
#include "FuzzScratch.h"
#include "FuzzTarget.h"
#include "ReplaySeeds.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ChunkFile.h"
#include "services/GameClock.h"

#include <string>

namespace {

// Frames a replay plays for: the records of its first ticks run in the first, and the game plays
// on with what they did.
constexpr int kFramesOfReplay = 3;
// Game time a level plays on before the good save starts it over.
constexpr int32_t kFreshTicks = 60000;
// Every this many replays the game joined, the good save comes back (a load costs as much as
// everything else of many inputs together).
constexpr int kReplaysBetweenGoodLoads = 64;

int32_t ReadInt(const std::string& bytes, size_t at)
{
    return km::bytes::getI32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

void PutInt(std::string& bytes, size_t at, int32_t value)
{
    km::bytes::putI32(reinterpret_cast<uint8_t*>(bytes.data()) + at, value);
}

// The damaged replays a game must survive: a record of size 0, a record whose size passes the
// file's end, a package that does not end where its record does, a record at a tick far off.
void DamagedReplays(const std::string& good, std::vector<std::string>& seeds)
{
    const std::string path = kmfuzz::Write("demo/fuzz-seed.rpl", reinterpret_cast<const uint8_t*>(good.data()),
                                           good.size());
    km::CChunkFile f;
    KM_FUZZ_CHECK(f.open(path.c_str(), km::CChunkFile::kRead) && f.gotoChunkPath("[msg]"));
    // The second record: the one after the player's number.
    const size_t first = static_cast<size_t>(f.getChunkHeader().dataPos);
    const size_t second = first + 8 + static_cast<size_t>(ReadInt(good, first + 4));
    KM_FUZZ_CHECK(second + 8 < good.size());
    std::string empty = good;
    PutInt(empty, second + 4, 0);
    seeds.push_back(empty);
    std::string past = good;
    PutInt(past, second + 4, static_cast<int32_t>(good.size()));
    seeds.push_back(past);
    std::string unended = good;
    unended[good.size() - 2] = static_cast<char>(0x7f);
    seeds.push_back(unended);
    std::string far = good;
    PutInt(far, second, 0x7fffff00);
    seeds.push_back(far);
}

int PlayInTheRunningGame(kmfuzz::DemoGame& game, const uint8_t* data, size_t size)
{
    KM_FUZZ_CHECK(game.youngLevel(kFreshTicks));
    kmfuzz::Write("demo/fuzz-input.rpl", data, size);
    if (!game.playReplay("fuzz-input.rpl", kFramesOfReplay)) {
        game.frames(2);
        return 0;
    }
    static int playedSinceGood = 0;
    KM_FUZZ_CHECK(game.goodLoadEvery(playedSinceGood, kReplaysBetweenGoodLoads));
    return 0;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    if (kmfuzz::DemoGame::get()) {
        std::vector<std::string> replays;
        kmfuzz::WorldPackageReplays(replays);
        DamagedReplays(replays.front(), seeds);
        seeds.insert(seeds.end(), replays.begin(), replays.end());
        return;
    }
    seeds.push_back("CCHK");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (kmfuzz::DemoGame* game = kmfuzz::DemoGame::get())
        return PlayInTheRunningGame(*game, data, size);
    return 0;
}
