// Golden images of the game view's passes on the software back-end: the fog of war over a small
// map with its opaque, even and gradient cells, and the cut-scene bars half in.
#include "gfx/EngineTestSupport.h"

#include "app/GameView.h"
#include "gfx/GameGfxEngine.h"
#include "gfx/GfxSet.h"
#include "gui/GfxGuiCanvas.h"
#include "gui/GuiElement.h"
#include "gui/MainMenu.h"
#include "kmgen_lib/_mrb.h"
#include "services/ScreenState.h"
#include "services/Settings.h"
#include "support/GoldenImage.h"

#include "TestSourceDir.h"

namespace {

constexpr int kViewWidth = 64, kViewHeight = 48;

class GameViewGolden : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gfxtest::ResetEngineStatics();
        savedFormat = g_lPixelFormat;
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, kViewWidth, kViewHeight, 0, 0, false, 32, 1), 0);
        engine.sceneBegin();
        // A mid-grey ground for the passes to cover.
        engine.setDrawMode(7);
        engine.setColor(0xFF6080A0);
        engine.drawRect(nullptr, 0, 0, kViewWidth - 1, kViewHeight - 1);
    }
    void TearDown() override
    {
        engine.sceneEnd();
        g_lPixelFormat = savedFormat;
        g_cinescope.reset();
    }

    std::string picture() const
    {
        return testsupport::EncodeRuns(kViewWidth, kViewHeight, [](int x, int y) {
            return gfxtest::Recorder()->frameBuffer().at(x, y) & 0x00FFFFFFu;
        });
    }
    static std::string golden(const char* name) { return std::string(KM_TEST_SOURCE_DIR) + "/golden/" + name; }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{[] { return std::make_unique<gfxtest::FakeDriver>(); }};
    gfxtest::RecordingSubApi api;
    CGameGfxEngine engine;
    int32_t savedFormat = 0;
};

} // namespace

// Four by three cells of 16 pixels; screen cell (i, j) takes the fog corners (i + 1, j + 1) to
// (i + 2, j + 2). The left column is opaque black, cells between 255 and 128 or 128 and 0 are
// gradients, cells of four 128s an even darkening, and the clear cell keeps the ground.
TEST_F(GameViewGolden, TheFogPassFillsOpaqueEvenAndGradientCells)
{
    km::_mrb fog;
    fog.setSize(6, 5, 2);
    fog.data_alloc();
    const uint16_t rows[5][6] = {
        {255, 255, 255, 128, 128, 128},
        {255, 255, 255, 128, 128, 128},
        {255, 255, 255, 128, 128, 128},
        {255, 255, 255, 128, 0, 0},
        {255, 255, 255, 128, 0, 0},
    };
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            fog.cell_set(x, y, rows[y][x]);
    ASSERT_TRUE(engine.drawFogOfWar(&fog, 16, 16, 0, 0));
    const auto px = [](int x, int y) { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFFu; };
    EXPECT_EQ(px(0, 0), 0u) << "an opaque cell is black";
    EXPECT_EQ(px(63, 47), 0x6080A0u) << "a clear cell keeps the ground";
    EXPECT_EQ(px(40, 4), px(47, 15)) << "an even cell darkens alike";
    EXPECT_NE(px(40, 4), 0x6080A0u);
    EXPECT_NE(px(48, 17), px(62, 30)) << "a gradient cell changes across";
    EXPECT_TRUE(testsupport::MatchesGolden(picture(), golden("fog_pass.txt")));
}

// One frame of the big cursors in the player's colour: the grey shadow pass, the coloured pass and
// the grey highlight over it, an arrow of 16 x 16 pixels with its transparent background. Its
// pixels carry the alpha bit as the game's loaded images do (converted to the device's 1555
// format): without it the passes that blend by the picture's alpha draw nothing.
TEST_F(GameViewGolden, ACursorFrameInThePlayersColour)
{
    std::vector<uint16_t> arrow(16 * 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (x <= y && 2 * x + y < 24)
                arrow[static_cast<size_t>(y * 16 + x)] = (x == 0 || x == y || 2 * x + y >= 22) ? 0xFFFF : 0xC210;
    CGfxSet cursors;
    cursors.set(0, gfxtest::image16(16, 16, arrow).release());
    km::GfxGuiCanvas canvas{engine};
    km::g_gui.pCanvas = &canvas;
    km::GetMainMenuServices().findGfxSet = [&](const char*) -> CPureGfxList* { return &cursors; };
    engine.gfxCachesCreate(4, CT_NORMAL, 256, 256);
    engine.beginPipe();
    km::DrawBigCursor(0, 24, 16, 0xFF3060C0, 0);
    engine.endPipe();
    engine.finishFrame();
    km::g_gui.pCanvas = nullptr;
    km::GetMainMenuServices() = km::MainMenuServices{};
    const auto px = [](int x, int y) { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFFu; };
    EXPECT_EQ(px(20, 20), 0x6080A0u) << "outside the image";
    EXPECT_EQ(px(24 + 15, 16), 0x6080A0u) << "the arrow's transparent part";
    EXPECT_NE(px(24, 16 + 8), 0x6080A0u) << "the arrow's edge";
    EXPECT_TRUE(testsupport::MatchesGolden(picture(), golden("cursor_frame.txt")));
}

// Half way in, each bar reaches half its height into the screen and ends in its edge line.
TEST_F(GameViewGolden, TheCutSceneBarsHalfIn)
{
    g_cinescope.sCinescopeHeight = 16;
    g_cinescope.fPosition = 0.5f;
    Cinescope_draw(&engine);
    const auto px = [](int x, int y) { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFFu; };
    EXPECT_NE(px(32, 4), 0x6080A0u) << "the top bar covers the ground";
    EXPECT_EQ(px(32, 24), 0x6080A0u) << "the middle stays clear";
    EXPECT_NE(px(32, kViewHeight - 4), 0x6080A0u) << "the bottom bar covers the ground";
    EXPECT_EQ(px(32, 12), 0x6080A0u) << "half of 16 pixels";
    EXPECT_TRUE(testsupport::MatchesGolden(picture(), golden("cinescope_half.txt")));
}
