// Fuzz target: a package of the host's world messages received by the real game over its running
// level. The demo level plays in this process (DemoGame.h); each input is the package's messages,
// which reach the game the way a client receives them: recorded as a replay behind the package
// that gives the player its number, and played as the game's replay command plays one, so the game
// joins as a client and its frames run the package through the receive side's checks and the
// client's receivers; then it leaves the session. The next inputs play over the game the last one
// made, and every few of them a good save must load into the state it holds. Without a built demo
// installation the target does nothing (WorldPackageFuzz fuzzes the receivers alone).
#include "DemoGame.h"
#include "FuzzTarget.h"
#include "ReplaySeeds.h"
#include "services/GameClock.h"

#include <string>

namespace {

// Frames the package has to run (the first) and the game to play on with what it did.
constexpr int kFramesOfPackage = 3;
// Game time a level plays on before the good save starts it over.
constexpr int32_t kFreshTicks = 60000;
// Every this many packages the good save comes back (a load costs as much as everything else of
// many inputs together).
constexpr int kPackagesBetweenGoodLoads = 64;

int ReceiveInTheRunningGame(kmfuzz::DemoGame& game, const uint8_t* data, size_t size)
{
    KM_FUZZ_CHECK(game.youngLevel(kFreshTicks));
    kmfuzz::RecordReplay("fuzz-input.rpl", data, size);
    // The replay always gives the player its number: a game that did not join is a finding.
    KM_FUZZ_CHECK(game.playReplay("fuzz-input.rpl", kFramesOfPackage));
    static int receivedSinceGood = 0;
    KM_FUZZ_CHECK(game.goodLoadEvery(receivedSinceGood, kPackagesBetweenGoodLoads));
    return 0;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    kmfuzz::WorldPackageSeeds(seeds, kmfuzz::kDemoUnitRow);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (kmfuzz::DemoGame* game = kmfuzz::DemoGame::get())
        return ReceiveInTheRunningGame(*game, data, size);
    return 0;
}
