// Golden image of the resource display on the software back-end: the HUD frame, the four columns'
// amounts with their fill icons (a full column, one eighth, one above its capacity clamped to its
// own eight icons, an empty one without icon), the capacity and the supply figures.
#include "app/ResourceDisplay.h"

#include "app/MainNetworkRow.h"
#include "gfx/EngineTestSupport.h"
#include "gfx/GameGfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "gfx/StandardGfx.h"
#include "objects/FakeSectorGrids.h"
#include "objects/ops/ResNetwork.h"
#include "gfx/GameResources.h"
#include "services/PartyRecord.h"
#include "services/Settings.h"
#include "support/GoldenImage.h"
#include "support/ObjectWorld.h"

#include "TestSourceDir.h"

#include <string>

using namespace km;

namespace {

constexpr int kDisplayWidth = 160, kDisplayHeight = 256; // the display's top is 252 pixels above the bottom
constexpr int kTop = kDisplayHeight - 252;
using apptest::ROW_MAIN;
constexpr uint32_t kGround = 0x6080A0;

// Sixteen-bit colours (1555, opaque) of the frame, of icon i and of digit d.
constexpr uint16_t kFrameColour = 0x8C63;
uint16_t IconColour(int i)
{
    return static_cast<uint16_t>(0xC000 | (i * 0x0421 % 0x3FFF));
}
uint16_t DigitColour(int d)
{
    return static_cast<uint16_t>(0xFC00 | (d * 3));
}

class ResourceDisplayGolden : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        extraCells[ROW_MAIN] = apptest::MainNetworkCells();
        ObjectWorld::SetUp();
        gfxtest::ResetEngineStatics();
        savedFormat = g_lPixelFormat;
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, kDisplayWidth, kDisplayHeight, 0, 0, false, 32, 1), 0);
        engine.sceneBegin();
        engine.setDrawMode(7);
        engine.setColor(0xFF000000 | kGround);
        engine.drawRect(nullptr, 0, 0, kDisplayWidth - 1, kDisplayHeight - 1);
        engine.gfxCachesCreate(4, CT_NORMAL, 256, 256);

        frame = new CGfxSet;
        for (int i = 0; i < 12; ++i)
            frame->set(i, gfxtest::solidImage(i == 11 ? 160 : 4, i == 11 ? 252 : 4, kFrameColour).release());
        icons = new CGfxSet;
        for (int i = 0; i < 32; ++i)
            icons->set(i, gfxtest::solidImage(16, 12, IconColour(i)).release());
        gResGfx.add("guiframe", frame, 0);
        gResGfx.add("GUI_ResIcons", icons, 0);
        gGfxRefs.resetAll();
        // Digits of 5 x 7 pixels, each in its own colour, so the golden shows which number stands where.
        glyphs = new CGfxSet;
        for (int c = '0'; c <= '9'; ++c)
            glyphs->set(c, gfxtest::solidImage(5, 7, DigitColour(c - '0')).release());
        GetGameResourceHooks().findGfx = [this](const char* name) -> CGfxSet* {
            return std::string(name) == "fnt_ig0" ? glyphs : nullptr;
        };
        BindStandardFonts();

        grids.install();
        InstallResNetworks();
        gResNetworks.clear();
        for (PartyRecord& p : g_Parties)
            p.sResNetwork = -1;
        net.local = 1;
    }
    void TearDown() override
    {
        engine.sceneEnd();
        gResNetworks.clear();
        GetResNetworkGridHooks() = {};
        GetGameResourceHooks().findGfx = nullptr;
        BindStandardFonts();
        delete glyphs;
        gGfxRefs.resetAll();
        for (const char* name : {"guiframe", "GUI_ResIcons"})
            gResGfx.remove(name); // gives the set back
        delete frame;
        delete icons;
        engine.free();
        g_lPixelFormat = savedFormat;
        ObjectWorld::TearDown();
    }

    void Frame()
    {
        engine.beginPipe();
        DrawResourceDisplay(engine);
        engine.endPipe();
        engine.finishFrame();
    }
    static uint32_t px(int x, int y) { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFFu; }
    static std::string picture()
    {
        return testsupport::EncodeRuns(kDisplayWidth, kDisplayHeight, [](int x, int y) { return px(x, y); });
    }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{[] { return std::make_unique<gfxtest::FakeDriver>(); }};
    gfxtest::RecordingSubApi api;
    CGameGfxEngine engine;
    int32_t savedFormat = 0;
    CGfxSet* frame = nullptr;
    CGfxSet* icons = nullptr;
    CGfxSet* glyphs = nullptr;
    objtest::FakeSectorGrids grids{16, 16};
};

} // namespace

TEST_F(ResourceDisplayGolden, TheFrameColumnsIconsAndSupplyFigures)
{
    _OBJECT* building = NewMain(1, ROW_MAIN, 1000.0f, 1000.0f);
    building->sState = 2;
    gResNetworks.addObject(building);
    CResNetwork* network = gResNetworks.get(building->sResNetworkNr);
    ASSERT_NE(network, nullptr);
    ASSERT_EQ(network->getCapacity(), 800);
    network->amounts.amounts[0] = 100.0f;  // second column: one eighth
    network->amounts.amounts[1] = 0.0f;    // fourth column: empty, no icon
    network->amounts.amounts[2] = 800.0f;  // first column: full
    network->amounts.amounts[3] = 5000.0f; // third column: above the capacity
    g_Parties[1].sSupplyUsed = 3;
    g_Parties[1].sSupplyReserved = 2;
    Frame();

    const uint32_t frameRgb = px(80, kTop + 10);
    EXPECT_NE(frameRgb, kGround) << "the frame is drawn";
    EXPECT_EQ(px(80, kTop - 1), kGround) << "nothing above the frame";
    EXPECT_NE(px(39 + 8, kTop + 206), frameRgb) << "the second column's icon";
    EXPECT_EQ(px(119 + 8, kTop + 206), frameRgb) << "no icon for the empty fourth column";
    EXPECT_TRUE(testsupport::MatchesGolden(picture(), std::string(KM_TEST_SOURCE_DIR) + "/golden/resource_display.txt"));
}
