// A golden frame of the log panels on the software back-end: "gamelog" with a band, an energy
// bar, an icon and an underlined word; "mapprogress" at the top right; "gameDialog" with a
// half-faded portrait; and a rich-text widget.
#include "gfx/EngineTestSupport.h"

#include "gfx/Font.h"
#include "gfx/GameResources.h"
#include "gfx/GfxSet.h"
#include "gfx/StandardGfx.h"
#include "gui/GameLogPanels.h"
#include "gui/GfxGuiCanvas.h"
#include "gui/HudText.h"
#include "gui/RichTextWidget.h"
#include "kmgen_lib/_frame.h"
#include "support/GoldenImage.h"

#include "TestSourceDir.h"

#include <map>
#include <vector>

namespace {

constexpr int kWidth = 240, kHeight = 180;

class GameLogGolden : public gfxtest::EngineFixture
{
protected:
    GameLogGolden() : EngineFixture(kWidth, kHeight, true) {}

    void SetUp() override
    {
        EngineFixture::SetUp();
        engine.gfxCachesCreate(2, CT_NORMAL, 64, 64);
        savedW = CGfxEngine::s_lScreenWidth;
        savedH = CGfxEngine::s_lScreenHeight;
        CGfxEngine::s_lScreenWidth = kWidth;
        CGfxEngine::s_lScreenHeight = kHeight;
        // Every letter a white 3 x 6 block (1-5-5-5: the top bit makes it opaque).
        glyph = gfxtest::solidImage(3, 6, 0xFFFF);
        for (int c = 33; c < 127; ++c)
            table[c] = glyph.get();
        for (int step = 0; step < km::kHudFontSteps; ++step) {
            km::CFont& f = GetStandardFont(static_cast<int16_t>(FNT_IG0 + step));
            savedFonts.push_back(f);
            f.computeMetrics(table);
            f.sLineSpacing = static_cast<int16_t>(2 + step);
        }
        // The sets own their images.
        sets["GUI_sgmisc"].set(10, gfxtest::solidImage(8, 8, 0x83E0).release());     // green
        sets["GUI_CharIcons"].set(0, gfxtest::solidImage(20, 24, 0xFFFF).release()); // white, half faded
        savedFindGfx = GetGameResourceHooks().findGfx;
        GetGameResourceHooks().findGfx = [this](const char* name) -> CGfxSet* {
            auto it = sets.find(name);
            return it != sets.end() ? &it->second : nullptr;
        };
        km::ResetGuiGlobals();
        km::g_gui.pCanvas = &canvas;
        km::GetHudTextServices().clockMs = [] { return 0u; };
        km::_frame::contentFactory_set(km::CreateHudTextContent);
        km::ClearGameLogPanels();
    }
    void TearDown() override
    {
        km::ClearGameLogPanels();
        km::_frame::contentFactory_set(nullptr);
        km::GetHudTextServices().clockMs = {};
        GetGameResourceHooks().findGfx = savedFindGfx;
        for (int step = 0; step < km::kHudFontSteps; ++step)
            GetStandardFont(static_cast<int16_t>(FNT_IG0 + step)) = savedFonts[static_cast<size_t>(step)];
        km::ResetGuiGlobals();
        CGfxEngine::s_lScreenWidth = savedW;
        CGfxEngine::s_lScreenHeight = savedH;
    }

    uint32_t px(int x, int y) const { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFF; }

    km::GfxGuiCanvas canvas{engine};
    gfxtest::ImagePtr glyph;
    PureGfx* table[256] = {};
    std::vector<km::CFont> savedFonts;
    std::map<std::string, CGfxSet> sets;
    std::function<CGfxSet*(const char*)> savedFindGfx;
    int32_t savedW = 0, savedH = 0;
};

} // namespace

TEST_F(GameLogGolden, PanelsAndARichTextWidgetOverTheView)
{
    // The script log sits at (150, 150) with the screen width less 300: on this small screen it
    // is placed by hand, as a panel without its default place.
    km::CScriptGameLog log(false);
    log.place(10, 40, 120, 60);
    log.addText("<sfh custom=G><cf>[i:3010] a [u]band[/u] row</cf></sfh>");
    log.addText("<blank fixheight=6 custom=e1500/>");
    km::g_MapProgress.addText("<sfh custom=B><cf>goal</cf></sfh>");
    km::g_GameDialog.addText("<sfh><cf>hello there</cf></sfh>");
    km::g_GameDialog.setSpeaker(0);
    km::g_GameDialog.update(500);
    km::CRichTextWidget rtf(140, 40, 90, 40, "notes",
                            "<sfv><cf>rich\\ntext</cf><sfh custom=R><cf>red</cf></sfh></sfv>");

    engine.sceneBegin();
    engine.setDrawMode(7);
    engine.setColor(0xFF000000);
    engine.drawRect(nullptr, 0, 0, kWidth - 1, kHeight - 1);
    engine.beginPipe();
    log.drawPanel();
    km::g_GameDialog.drawPanel();
    km::g_MapProgress.drawPanel();
    rtf.draw(nullptr);
    engine.endPipe();
    engine.finishFrame();
    engine.sceneEnd();

    // A few pixels by meaning, then the whole frame.
    EXPECT_EQ(px(10 + 1, 40 + 1), 0x00FF00u) << std::hex << px(11, 41) << ": the icon";
    EXPECT_EQ(px(2 + 10, kHeight - 97 + 10), 0x7F7F7Fu)
        << std::hex << px(12, kHeight - 87) << ": half a portrait";
    const std::string image =
        testsupport::EncodeRuns(kWidth, kHeight, [this](int x, int y) { return px(x, y); });
    EXPECT_TRUE(
        testsupport::MatchesGolden(image, std::string(KM_TEST_SOURCE_DIR) + "/golden/game_log_panels.txt"));
}
