// The shell's sound side as the program connects it: the announcer's warnings come from the voice
// sets of the party's race.
#include "app/ServiceConnections.h"
#include "services/FrameHooks.h"
#include "services/ShellServices.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ShellSoundConnect, AWarningSpeaksFromTheVoiceSetsOfTheRace)
{
    ConnectShellServicesToSubsystems();
    std::vector<int32_t> asked;
    GetFrameHooks().data.weightedSoundSet = [&](int32_t set) -> const WeightedSoundSet* {
        asked.push_back(set);
        return nullptr;
    };
    GetShellSound().playVoiceWarning(1, 2);
    GetShellSound().playVoiceWarning(3, 0);
    GetShellSound().playVoiceWarning(2, 5);
    EXPECT_EQ(asked, (std::vector<int32_t>{2, 20, 45})) << "races 1, 3 and 2 start at sets 0, 20 and 40";
    GetFrameHooks().data.weightedSoundSet = {};
    ResetShellServices();
}
