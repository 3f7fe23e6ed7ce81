// The handlers of the shell's event classes: log lines, the redraw guard, GUI sounds, voices.
#include "app/ShellEvents.h"

#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/itemDbWriter.h"
#include "platform/Clock.h"
#include "services/GameData.h"
#include "services/LocalParty.h"
#include "services/Log.h"
#include "services/PartyRecord.h"
#include "services/ShellServices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_console;

class ShellEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetEventDispatcherForTests();
        ResetShellServices();
        ResetVoiceWarningTimes();
        GetShellEventHooks() = ShellEventHooks{};
        log_close();
        log_open();
        g_console.clear();
        log_setConsoleWriter([](const char* t) { g_console.emplace_back(t); });
        platform::SetClockOverride([this] { return us; });
        GetShellSound().play = [this](int32_t slot) {
            played.push_back(slot);
            return true;
        };
        GetShellSound().playVoiceWarning = [this](int16_t race, int32_t kind) {
            voices.push_back(std::to_string(race) + "/" + std::to_string(kind));
        };
    }
    void TearDown() override
    {
        log_setConsoleWriter(nullptr);
        log_close();
        platform::SetClockOverride({});
        ResetShellServices();
        GetShellEventHooks() = ShellEventHooks{};
        ResetEventDispatcherForTests();
        g_ItemDb.clear();
        g_Parties[2].sRace = 0;
    }
    // Far beyond the real clock's start, so the high-resolution timer never reads below it.
    uint64_t us = 1'000'000'000'000;
    std::vector<int32_t> played;
    std::vector<std::string> voices;
};

TEST_F(ShellEventsTest, LogLinesAreVerbatimAndReportsRedrawWithoutRecursion)
{
    int redraws = 0;
    GetShellEventHooks().redrawNow = [&] {
        ++redraws;
        // A script message while the frame redraws is logged but redraws no more.
        GetEventDispatcher().sendString(EVENT_REPORT, "inner\n");
    };
    RegisterShellEventHandlers();
    GetEventDispatcher().sendString(EVENT_LOG, "100% %s %n\n");
    GetEventDispatcher().sendString(EVENT_REPORT, "outer\n");
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(g_console, (std::vector<std::string>{"100% %s %n\n", "outer\n", "inner\n"}));
}

TEST_F(ShellEventsTest, ClassesWithoutOwnersSayWhyInsteadOfActing)
{
    RegisterShellEventHandlers();
    GetEventDispatcher().sendInts(EVENT_GAME_CONTROL, 31, 0, 0);
    ASSERT_EQ(g_console.size(), 1u);
    EXPECT_EQ(g_console[0].rfind("[E] ", 0), 0u);
}

TEST_F(ShellEventsTest, GuiSoundsByKind)
{
    RegisterShellEventHandlers();
    for (int32_t kind : {1, 4, 2, 10, 11, 3, 0x10001})
        GetEventDispatcher().sendInts(EVENT_GUI_SOUND, kind, 0, 0);
    EXPECT_EQ(played, (std::vector<int32_t>{1273, 1273, 1272, 1274, 1274, 1273}));
}

TEST_F(ShellEventsTest, VoiceWarningsKeepTheirIntervalAndQuietStart)
{
    testsupport::TempDir dir;
    km::CItemDbWriter writer(std::vector<std::string>(570, "c"));
    for (int i = 0; i < 524; ++i)
        writer.addRow("r" + std::to_string(i), {});
    writer.addRow("globals", {{569, km::ItemDbValue::Int(5000)}});
    ASSERT_TRUE(writer.write((dir / "items.db").c_str()));
    ASSERT_TRUE(g_ItemDb.load((dir / "items.db").c_str()));

    RegisterShellEventHandlers();
    CEventDispatcher& d = GetEventDispatcher();
    g_sLocalStartParty = 2; // a single-player level started for party 2
    g_Parties[2].sRace = 1;
    km::GetTimeMs();
    us += 10'000'000; // the per-kind times start at 0: the first warnings come after the interval
    MarkLevelStartedForWarnings();

    d.postInts(EVENT_VOICE_FILTER, 3, 9, 0); // another party: ignored
    d.postInts(EVENT_VOICE_FILTER, 3, 2, 0); // passes
    d.postInts(EVENT_VOICE_FILTER, 3, 2, 0); // within 5000 ms: dropped
    d.postInts(EVENT_VOICE_FILTER, 6, 2, 0); // kinds 6 and 7 always pass
    d.postInts(EVENT_VOICE_FILTER, 6, 2, 0);
    d.processQueue(EVENT_VOICE_FILTER);
    EXPECT_EQ(d.queuedCount(EVENT_VOICE), 3u);
    us += 5'000'000;
    d.postInts(EVENT_VOICE_FILTER, 3, 2, 0);
    d.processQueue(EVENT_VOICE_FILTER);
    EXPECT_EQ(d.queuedCount(EVENT_VOICE), 4u);

    // Quiet for the first 30 s of the level; then the party's race voice plays.
    d.processOne(EVENT_VOICE);
    EXPECT_TRUE(voices.empty());
    us += 25'000'000;
    d.processOne(EVENT_VOICE);
    EXPECT_EQ(voices, (std::vector<std::string>{"1/6"}));
    g_bVoiceWarningsOn = false;
    d.processOne(EVENT_VOICE);
    EXPECT_EQ(voices.size(), 1u);
    g_sLocalStartParty = 1;
}

} // namespace
