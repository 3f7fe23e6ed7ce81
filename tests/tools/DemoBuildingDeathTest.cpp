// The demo's buildings fall in with a sound: the death line of every building row plays its death
// sound list, whose sound row names the file the sounds generator writes. Every building a model is
// drawn for shows its construction stages through its row's event lines.
#include "tools/DemoAudio.h"
#include "tools/DemoTileSets.h"
#include "tools/ItemDbText.h"

#include "TestSourceDir.h"
#include "objects/EventLines.h"
#include "objects/ObjectHooks.h"
#include "support/ObjectWorld.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace km;

namespace {

constexpr int32_t kDeathEvent = 295;
constexpr int16_t kDeathSounds = 596;
constexpr int16_t kCollapseRow = 1275;
constexpr int16_t kSoundFile = 77;

class DemoBuildingDeath : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        const std::string text = std::string(KM_TEST_SOURCE_DIR) + "/../../data/items/tkdb.txt";
        std::string error;
        ASSERT_TRUE(demo::BuildItemDbFile(text, dir / "demo.idb", &error)) << error;
        ASSERT_TRUE(g_ItemDb.load((dir / "demo.idb").c_str())) << g_ItemDb.getErrorText();
        saved = GetObjectHooks().later.do_sound_start;
        GetObjectHooks().later.do_sound_start = [this](_OBJECT* obj, int16_t column) {
            played.push_back({obj ? obj->sGroup : int16_t(-1), column});
        };
    }
    void TearDown() override
    {
        GetObjectHooks().later.do_sound_start = saved;
        ObjectWorld::TearDown();
    }

    struct Played
    {
        int16_t row, column;
        bool operator==(const Played&) const = default;
    };
    std::vector<Played> played;
    decltype(ObjectLaterHooks::do_sound_start) saved;
};

} // namespace

TEST_F(DemoBuildingDeath, EveryBuildingsDeathLinePlaysTheCollapseSound)
{
    for (const int16_t row : {16, 19, 334, 343, 684, 712}) {
        SCOPED_TRACE(g_ItemDb.getRowName(row));
        played.clear();
        _OBJECT* building = NewMain(1, row, 600.0f, 600.0f);
        ASSERT_NE(building, nullptr);
        do_event_fire(building, kDeathEvent, true);
        EXPECT_EQ(played, (std::vector<Played>{{row, kDeathSounds}}));
        // One group: weight 1, at the building, the collapse without delay.
        EXPECT_EQ(g_ItemDb.getInt(row, kDeathSounds, 0), 1);
        EXPECT_EQ(g_ItemDb.getInt(row, kDeathSounds, 1), 0);
        EXPECT_EQ(g_ItemDb.getInt(row, kDeathSounds, 2), kCollapseRow);
    }
    const char* file = g_ItemDb.getString(kCollapseRow, kSoundFile);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file, "buildings\\collapse.wav");

    // The sounds generator writes it, a second of sound or more.
    testsupport::TempDir out;
    std::string error;
    ASSERT_TRUE(demo::WriteDemoSounds(out.path(), &error)) << error;
    const std::filesystem::path wav = out / "SFX/buildings/collapse.wav";
    ASSERT_TRUE(std::filesystem::exists(wav));
    EXPECT_GE(std::filesystem::file_size(wav), static_cast<uintmax_t>(demo::kSoundRate * 2));
}

// The construction's start and each stage passed start the site's layer animation with build
// stage 1 (the stage's shade), the end with stage 0 (the plain picture), for every building the
// tile sets draw a model of.
TEST_F(DemoBuildingDeath, EveryModelledBuildingShowsItsConstructionStagesThroughItsSiteLayer)
{
    constexpr int16_t kSiteLayer = 593;
    struct Start
    {
        int16_t column;
        int32_t stage;
        bool operator==(const Start&) const = default;
    };
    std::vector<Start> starts;
    GetObjectHooks().later.do_tg_animStateStart = [&starts](_OBJECT*, int16_t column, int32_t stage) {
        starts.push_back({column, stage});
    };
    for (const demo::BuildingModel& model : demo::BuildingModels()) {
        SCOPED_TRACE(model.typeName);
        int16_t row = -1;
        for (int16_t r = 0; r < g_ItemDb.getRowCount() && row < 0; ++r)
            if (const char* name = g_ItemDb.getRowName(r); name && std::strcmp(name, model.typeName) == 0)
                row = r;
        ASSERT_GE(row, 0);
        _OBJECT* building = NewMain(1, row, 600.0f, 600.0f);
        ASSERT_NE(building, nullptr);
        starts.clear();
        for (const int32_t event : {360, 361, 361, 307})
            do_event_fire(building, event, false);
        EXPECT_EQ(starts, (std::vector<Start>{{kSiteLayer, 1}, {kSiteLayer, 1}, {kSiteLayer, 1}, {kSiteLayer, 0}}));
        // One record: layer 0, frame 0 (the model's one frame of it).
        EXPECT_EQ(g_ItemDb.getCount(row, kSiteLayer), 12);
    }
}
