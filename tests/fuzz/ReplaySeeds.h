// Replays as the game's recorder writes them over the running demo game: a record that gives the
// player its number, then a package of the host's world messages; the seeds and inputs of the
// targets that play replays in the game.
#pragma once
#include "FuzzScratch.h"
#include "FuzzTarget.h"
#include "WorldPackageSeeds.h"
#include "net/Replay.h"
#include "services/NetMsgIds.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kmfuzz {

// The player number the replay's session gives, and a unit row of the demo's item data base
// (the Humans' trooper) for the objects the packages make.
constexpr int16_t kReplayPlayer = 1;
constexpr int16_t kDemoUnitRow = 13;

// Records the replay in the installation's file (a name inside it) at the running game's tick:
// the player's number, then the messages as one package. The messages are cut to what a package
// carries.
inline void RecordReplay(const char* file, const uint8_t* messages, size_t size)
{
    KM_FUZZ_CHECK(replay_startRecording(file));
    std::string id;
    Put16(id, NETMSG_SENDPLAYERID);
    Put16(id, kReplayPlayer);
    KM_FUZZ_CHECK(replay_recordPackage(static_cast<int32_t>(id.size()), reinterpret_cast<const uint8_t*>(id.data())));
    if (size > 0)
        KM_FUZZ_CHECK(replay_recordPackage(static_cast<int32_t>(std::min<size_t>(size, kLargestMessage)), messages));
    replay_stopRecording();
}

// One replay per seed of the world package targets.
inline void WorldPackageReplays(std::vector<std::string>& replays)
{
    std::vector<std::string> packages;
    WorldPackageSeeds(packages, kDemoUnitRow);
    for (const std::string& messages : packages) {
        RecordReplay("fuzz-seed.rpl", reinterpret_cast<const uint8_t*>(messages.data()), messages.size());
        replays.push_back(ReadAll(ScratchFolder() + "/demo/fuzz-seed.rpl"));
    }
}

} // namespace kmfuzz
