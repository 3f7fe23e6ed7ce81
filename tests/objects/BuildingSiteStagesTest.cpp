// A building site's tile layer through the event lines that restart it at each construction stage:
// the picture goes back into the map in the stage's shade, and the end shows it plain; on the
// software back-end a later stage draws closer to the finished picture.
#include "objects/tick/BuildingModel.h"

#include "gfx/EngineTestSupport.h"
#include "map/MapLayers.h"
#include "objects/effects/AnimStates.h"
#include "objects/effects/EffectActions.h"
#include "objects/events/EventLines.h"
#include "objects/store/ObjectHooks.h"
#include "support/BuildingTileSets.h"
#include "support/ObjectWorld.h"

#include <cstdlib>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

constexpr int16_t ROW_SITE = 30;
constexpr int16_t COL_SITE_LAYER = 470; // the layer animation: frame 0 of layer 0, looping
constexpr int16_t EVENT_STAGE = 361;
constexpr int16_t EVENT_DONE = 307;
constexpr int32_t kBuildSeconds = 32; // one stage a second

// An event line that restarts the layer animation with the build stage given.
V RestartLine(int32_t stage)
{
    return V::List({V::Int(0), V::Int(16), V::Int(COL_SITE_LAYER), V::Int(0), V::Int(stage), V::Int(0), V::Int(0)});
}

class BuildingSiteStages : public objtest::ObjectWorld
{
protected:
    BuildingSiteStages()
    {
        std::vector<V> record = {V::List({V::Int(0)})};
        record.resize(12, V::Int(0));
        extraCells[ROW_SITE] = {{98, V::Int(4)}, {1, V::Int(400)}, {4, V::Int(kBuildSeconds)},
                                {COL_SITE_LAYER, V::List(record)},
                                {EVENT_STAGE, RestartLine(1)}, {EVENT_DONE, RestartLine(0)}};
    }
    void SetUp() override
    {
        ObjectWorld::SetUp();
        GetObjectHooks().types.typeName = [](int16_t row) -> const char* {
            return row == ROW_SITE ? "GROUP_SITE" : nullptr;
        };
        ResetBuildingTypeModels();
        InstallAnimStates();
        InstallEffectActions();
        InstallBuildingModels();
        gMapLayers.clear();
        gMapLayers.create(2048, 2048, 0);
        sets.group("c_layer0", sets.group("Complex_GROUP_SITE", nullptr), {sets.tile(0, 0, 64, 64)});
    }
    void TearDown() override
    {
        GetEffectActionHooks() = EffectActionHooks{};
        ResetBuildingTypeModels();
        gMapLayers.clear();
        ObjectWorld::TearDown();
    }
    // The 64 x 64 frame centred at (608, 608) covers cells 18-19 in both directions.
    static int CellsHolding(uint8_t shade)
    {
        int held = 0;
        for (int32_t row = 18; row <= 19; ++row)
            for (int32_t column = 18; column <= 19; ++column) {
                uint8_t s = 0;
                held += gMapLayers.getMinTileAt(0, column, row, &s) != kNoMinTile && s == shade;
            }
        return held;
    }
    static int PlacedCells()
    {
        int placed = 0;
        for (int32_t row = 0; row < gMapLayers.tilesY; ++row)
            for (int32_t column = 0; column < gMapLayers.tilesX; ++column)
                placed += gMapLayers.getMinTileAt(0, column, row) != kNoMinTile;
        return placed;
    }

    testsupport::BuildingTileSets sets;
};

// The site's four cells drawn as the terrain blocks draw a cell (its min-tile in its shade) over
// a dark ground, on a 64 x 64 software frame.
class SiteFrame
{
public:
    SiteFrame()
    {
        gfxtest::ResetEngineStatics();
        engine.useSubApi(&api);
        ok = engine.init(nullptr, false, kSize, kSize, 0, 0, false, 32, 1) == 0;
        engine.gfxCachesMinTileCreate(1, CT_NORMAL, 128, 128);
    }
    std::vector<uint32_t> draw()
    {
        engine.sceneBegin();
        engine.setDrawMode(7);
        engine.setColor(0xFF000000u | kGround);
        engine.drawRect(nullptr, 0, 0, kSize - 1, kSize - 1);
        engine.beginPipe();
        for (int32_t row = 18; row <= 19; ++row)
            for (int32_t column = 18; column <= 19; ++column) {
                uint8_t shade = 0;
                const uint16_t number = gMapLayers.getMinTileAt(0, column, row, &shade);
                if (number != kNoMinTile)
                    engine.drawMinTileShaded(gMapLayers.record(number), (column - 18) * 32, (row - 18) * 32, shade,
                                             1.0f, false);
            }
        engine.endPipe();
        engine.finishFrame();
        engine.sceneEnd();
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                pixels.push_back(gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFFu);
        return pixels;
    }
    // Summed channel differences of two frames.
    static int64_t Distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        int64_t sum = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            for (int shift : {0, 8, 16})
                sum += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
        return sum;
    }

    static constexpr int kSize = 64;
    static constexpr uint32_t kGround = 0x203010;
    bool ok = false;

private:
    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{[] { return std::make_unique<gfxtest::FakeDriver>(); }};
    gfxtest::RecordingSubApi api;
    CGfxEngine engine;
};

} // namespace

// Each passed stage stops the layer (its tiles leave the map) and starts it again, placing the
// picture in the shade of the stage reached. The anim state's restart must not pass for a
// placement: the tiles have to come back every time, not only the first.
TEST_F(BuildingSiteStages, EachStageShowsTheSiteInItsShadeAndTheEndShowsItPlain)
{
    _OBJECT* site = NewMain(1, ROW_SITE, 608.0f, 608.0f);
    ASSERT_NE(site, nullptr);
    ASSERT_EQ(GetBuildingTypeModel(ROW_SITE)->layerTiles[0].size(), 1u);

    const struct
    {
        int32_t buildMs;
        uint8_t shade;
    } stages[] = {{0, 0x60}, {4500, 0x64}, {5200, 0x65}, {24000, 0x78}, {31999, 0x7F}};
    for (const auto& s : stages) {
        site->lBuildTime = s.buildMs;
        do_event_fire(site, EVENT_STAGE, false);
        EXPECT_EQ(site->sBuildStage, 1);
        EXPECT_EQ(CellsHolding(s.shade), 4) << "at " << s.buildMs << " ms";
        EXPECT_EQ(PlacedCells(), 4) << "one picture, nothing left from the stage before";
    }
    do_event_fire(site, EVENT_DONE, false);
    EXPECT_EQ(site->sBuildStage, 0);
    EXPECT_EQ(CellsHolding(0), 4) << "the finished building in no colour mode";
    EXPECT_EQ(PlacedCells(), 4);
}

// What a player sees of it: the same site drawn at stage 4 and at stage 24 shows on the ground at
// both, and the later stage lies nearer the finished picture.
TEST_F(BuildingSiteStages, ALaterStageDrawsNearerTheFinishedPicture)
{
    _OBJECT* site = NewMain(1, ROW_SITE, 608.0f, 608.0f);
    SiteFrame frame;
    ASSERT_TRUE(frame.ok);
    const std::vector<uint32_t> ground = frame.draw();
    auto at = [&](int32_t buildMs, int16_t event) {
        site->lBuildTime = buildMs;
        do_event_fire(site, event, false);
        return frame.draw();
    };
    const std::vector<uint32_t> early = at(4500, EVENT_STAGE);
    const std::vector<uint32_t> late = at(24500, EVENT_STAGE);
    const std::vector<uint32_t> built = at(32000, EVENT_DONE);
    ASSERT_EQ(ground.size(), static_cast<size_t>(SiteFrame::kSize * SiteFrame::kSize));
    EXPECT_NE(early, ground) << "the early site shows";
    EXPECT_NE(early, late);
    const int64_t earlyToBuilt = SiteFrame::Distance(early, built), lateToBuilt = SiteFrame::Distance(late, built);
    EXPECT_LT(2 * lateToBuilt, earlyToBuilt) << "early " << earlyToBuilt << ", late " << lateToBuilt;
    EXPECT_GT(SiteFrame::Distance(built, ground), earlyToBuilt) << "the finished picture stands out most";
}
