// A golden frame of the HUD panels on the software back-end: dialog windows 0 and 4 with text
// and speaker icon, the unit info panel of a type with a weapon, one type popup and an open
// object text box.
#include "gfx/EngineTestSupport.h"

#include "gfx/GameResources.h"
#include "gfx/GfxSet.h"
#include "gfx/StandardGfx.h"
#include "gui/GfxGuiCanvas.h"
#include "gui/HudFrames.h"
#include "gui/HudText.h"
#include "gui/HudTextPanels.h"
#include "gui/ScriptDialogs.h"
#include "gfx/Font.h"
#include "kmgen_lib/SharedHelpers.h"
#include "kmgen_lib/_frame.h"
#include "kmgen_lib/itemDbWriter.h"
#include "kmgen_lib/textItemDbWriter.h"
#include "objects/record/Object.h"
#include "services/GameData.h"
#include "services/MouseInput.h"
#include "support/GoldenImage.h"
#include "support/ItemDbLists.h"
#include "support/TempDir.h"

#include "TestSourceDir.h"

#include <map>
#include <vector>

namespace {

// Draws the HUD panels with the real engine on its software back-end and checks the resulting
// pixels, once as a whole encoded frame against a stored golden text and once at a few chosen
// points of a single icon. The fixture swaps the shared state the panels read (screen size, fonts,
// image lookup, selection, clock, databases) for fixed content, and TearDown detaches it again.
// Both tests first paint a known background, make the panel calls between beginPipe and endPipe,
// and read pixels only after sceneEnd.
constexpr int kScreenWidth = 640, kScreenHeight = 480;
// Rows of the item database built in SetUp. The tank's column 3 holds the gun's row number, and
// the gun's row, being the highest, also sets how many rows are written.
constexpr int16_t ROW_PANEL_TANK = 10, ROW_PANEL_GUN = 20;

// Position 0 yields the unit and other positions yield null, so a panel that walks the selection
// finds exactly one entry. The pointer refers to a member, so it is valid only while the fixture
// lives.
class OneSelectedUnit : public km::SelectionServices
{
public:
    km::_OBJECT unit;
    km::CTrackedObject* getSelected(int32_t position) override { return position == 0 ? &unit : nullptr; }
    const km::CItemDb* getItemDb() override { return nullptr; }
};

class HudPanelsGolden : public gfxtest::EngineFixture
{
protected:
    HudPanelsGolden() : EngineFixture(kScreenWidth, kScreenHeight, true) {}

    void SetUp() override
    {
        EngineFixture::SetUp();
        engine.gfxCachesCreate(2, CT_NORMAL, 64, 64);
        // The old size must be read before the next two lines overwrite the static fields, since
        // TearDown restores from these copies.
        savedW = CGfxEngine::s_lScreenWidth;
        savedH = CGfxEngine::s_lScreenHeight;
        CGfxEngine::s_lScreenWidth = kScreenWidth;
        CGfxEngine::s_lScreenHeight = kScreenHeight;
        // Characters 33 to 126 share this one 3 x 6 block, so letter shapes cannot affect the
        // golden frame, only text length and placement. The space and the other entries of the
        // table stay null.
        glyph = gfxtest::solidImage(3, 6, 0xFFFF);
        for (int c = 33; c < 127; ++c)
            table[c] = glyph.get();
        for (int16_t id : fontIds) {
            km::CFont& f = GetStandardFont(id);
            // A copy is taken before computeMetrics changes the shared font through the reference.
            // The copies follow the order of fontIds, which TearDown relies on.
            savedFonts.push_back(f);
            f.computeMetrics(table);
            f.sLineSpacing = 2;
        }
        // Each set's images are coloured blocks of their own.
        const std::pair<const char*, uint16_t> colours[] = {
            {"guiframe", 0xFFE0}, {"GUI_sg", 0x8010},   {"GUI_sgpt", 0x8210}, {"GUI_sgwt", 0xFC00},
            {"GUI_sgat", 0x83E0}, {"GUI_sgcl", 0x801F}, {"GUI_sgty", 0xFC1F}, {"GUI_sgwm", 0x83FF},
            {"GUI_DialogIcon", 0xFFFF}};
        // Indices 0 to 13 are filled in each set. The name is a const char*, so it is compared
        // through std::string to test the text and not the pointer.
        for (auto [name, colour] : colours)
            for (int i = 0; i < 14; ++i)
                sets[name].set(i, gfxtest::solidImage(name == std::string("GUI_sg") ? 64 : 12, 12, colour).release());
        savedFindGfx = GetGameResourceHooks().findGfx;
        GetGameResourceHooks().findGfx = [this](const char* name) -> CGfxSet* {
            // Names not in the map give null. The returned address stays valid because std::map
            // does not move its elements when others are added.
            auto it = sets.find(name);
            return it != sets.end() ? &it->second : nullptr;
        };
        km::ResetHudFrameSets();
        km::ResetScriptDialogIcon();
        km::ResetGuiGlobals();
        km::g_gui.pCanvas = &canvas;
        // Slots 0 and 9 point at two of the fonts that received the block glyphs above, so text
        // drawn through them uses those metrics.
        km::g_gui.fonts[0] = &GetStandardFont(FNT_IG0);
        km::g_gui.fonts[9] = &GetStandardFont(static_cast<int16_t>(FNT_IG0 + 9));
        // A clock fixed at 0 keeps time-dependent drawing, such as blinking words, the same on
        // each run.
        km::GetHudTextServices().clockMs = [] { return 0u; };
        km::_frame::contentFactory_set(km::CreateHudTextContent);
        km::SetSelectionServices(&selection);

        // The highest column used below is 469, so 480 columns named c0 to c479 cover the indices
        // in both rows.
        std::vector<std::string> columns(480);
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i] = "c" + std::to_string(i);
        km::CItemDbWriter w(columns);
        // Has 21 entries, 0 to 20, so that both row constants are valid indices. The other rows
        // stay empty and are still written, which keeps each row's position equal to its number.
        std::vector<std::map<int, km::ItemDbValue>> rows(ROW_PANEL_GUN + 1);
        rows[ROW_PANEL_TANK] = {{1, km::ItemDbValue::Int(250)}, {3, km::ItemDbValue::Int(ROW_PANEL_GUN)},
                          {29, km::ItemDbValue::Int(3)}, {144, km::ItemDbValue::Int(103)}};
        rows[ROW_PANEL_GUN] = {{128, testsupport::IntList({2, 1000, 15})}, {138, km::ItemDbValue::Int(1)},
                         {469, km::ItemDbValue::Int(2)}};
        for (size_t i = 0; i < rows.size(); ++i)
            w.addRow("t" + std::to_string(i), rows[i]);
        const std::string idb = dir.path() + "/tkdb.idb";
        // A fatal failure here leaves SetUp and skips the test body, but GoogleTest still runs
        // TearDown, so the shared state is restored.
        ASSERT_TRUE(w.write(idb.c_str())) << w.getErrorText();
        ASSERT_TRUE(g_ItemDb.load(idb.c_str())) << g_ItemDb.getErrorText();
        km::CTextItemDbWriter texts(16);
        texts.setList(5, ROW_PANEL_TANK, {"TANK", "", "ROLLS ON", "", ""});
        const std::string tdb = dir.path() + "/texts.txt";
        ASSERT_TRUE(texts.write(tdb.c_str())) << texts.getErrorText();
        ASSERT_TRUE(g_TextDb.parseTextFile(tdb.c_str(), true));
    }
    // Shared hooks and globals hold pointers to the selection, image sets and canvas of this
    // fixture. They are detached here, before those members are destroyed.
    void TearDown() override
    {
        km::SetSelectionServices(nullptr);
        km::GetScriptDialogs().closeAll();
        g_TextDb.clear();
        g_ItemDb.clear();
        km::_frame::contentFactory_set(nullptr);
        km::GetHudTextServices().clockMs = {};
        GetGameResourceHooks().findGfx = savedFindGfx;
        km::ResetHudFrameSets();
        km::ResetScriptDialogIcon();
        for (size_t i = 0; i < fontIds.size(); ++i)
            GetStandardFont(fontIds[i]) = savedFonts[i];
        km::ResetGuiGlobals();
        MouseState.sX = MouseState.sY = 0;
        CGfxEngine::s_lScreenWidth = savedW;
        CGfxEngine::s_lScreenHeight = savedH;
    }

    // Drops the top byte, so comparisons see only red, green and blue: a fill of 0xFF808080 reads
    // back as 0x808080.
    uint32_t px(int x, int y) const { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFF; }

    const std::vector<int16_t> fontIds = {static_cast<int16_t>(FNT_DIALOG), static_cast<int16_t>(FNT_IG0),
                                          static_cast<int16_t>(FNT_IG0 + 9)};
    km::GfxGuiCanvas canvas{engine};
    gfxtest::ImagePtr glyph;
    PureGfx* table[256] = {};
    std::vector<km::CFont> savedFonts;
    std::map<std::string, CGfxSet> sets;
    std::function<CGfxSet*(const char*)> savedFindGfx;
    OneSelectedUnit selection;
    testsupport::TempDir dir;
    int32_t savedW = 0, savedH = 0;
};

} // namespace

TEST_F(HudPanelsGolden, DialogsInfoPanelPopupAndTextBox)
{
    km::CScriptDialogs& dialogs = km::GetScriptDialogs();
    // The dialogs object is shared and outlives the test, which is why the margin is assigned
    // again at the end.
    dialogs.sTopMargin = 60;
    dialogs.open(0);
    // The doubled backslash passes a backslash and the letter n as two characters, not a newline
    // character.
    dialogs.write("HELLO THERE\\nSECOND LINE", 0);
    dialogs.open(4);
    dialogs.write("MISSION BAND", 4);
    // The unit refers to its type and weapon by row number, 10 and 20. It reaches the info panel
    // through the selection service and not as an argument.
    selection.unit.sGroup = ROW_PANEL_TANK;
    selection.unit.sCurrentWeapon = ROW_PANEL_GUN;
    km::_OBJECT panel;
    km::CObjectTextBox box;
    box.open("<sfh><cf fixwidth=100>A DESCRIPTION</cf></sfh>", 1, 500, 330);
    MouseState.sX = 500;
    MouseState.sY = 330;
    box.update(1000);

    engine.sceneBegin();
    engine.setDrawMode(7);
    engine.setColor(0xFF000000);
    engine.drawRect(nullptr, 0, 0, kScreenWidth - 1, kScreenHeight - 1);
    engine.beginPipe();
    km::InfoPanel_draw(&panel);
    km::DrawTypePopup(kScreenWidth / 2 - 192, {ROW_PANEL_TANK, 0, 1}, 1.0f);
    dialogs.draw();
    box.drawPanel();
    engine.endPipe();
    engine.finishFrame();
    engine.sceneEnd();

    const std::string image =
        testsupport::EncodeRuns(kScreenWidth, kScreenHeight, [this](int x, int y) { return px(x, y); });
    // EXPECT and not ASSERT, so a mismatch still lets the last line set the margin.
    EXPECT_TRUE(
        testsupport::MatchesGolden(image, std::string(KM_TEST_SOURCE_DIR) + "/golden/hud_panels.txt"));
    dialogs.sTopMargin = 100;
}

// A framed info icon is its picture added over the darkened square, shrunk by the grow: where the
// picture is clear the square stays dark; where it is drawn the picture's colour shows.
TEST_F(HudPanelsGolden, AFramedIconShowsItsPictureNotALitSquare)
{
    // Icon 10 (a weapon class): a blue block in the middle of a clear 32 x 32 picture.
    std::vector<uint16_t> pixels(32 * 32, 0);
    // The block covers 8 to 23 on both axes, 16 x 16 pixels, starting at index 8 * 32 + 8 = 264.
    // Pixels left at 0 are the clear border.
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            pixels[static_cast<size_t>(y * 32 + x)] = 0x801F;
    // Removes the fourteen solid blocks from SetUp, which have no clear border to check.
    sets["GUI_sgwt"].clear();
    sets["GUI_sgwt"].set(0, gfxtest::image16(32, 32, pixels).release());

    engine.sceneBegin();
    engine.setDrawMode(7);
    // Mid-grey leaves room both ways: on black the darkening would not show, and on white the
    // added blue could not be told from a clipped value.
    engine.setColor(0xFF808080);
    engine.drawRect(nullptr, 0, 0, kScreenWidth - 1, kScreenHeight - 1);
    engine.beginPipe();
    km::InfoPanel_drawIcon(100, 10, 200);
   
    engine.endPipe();
    engine.finishFrame();
    engine.sceneEnd();

    const uint32_t outside = px(150, 50), square = px(201, 101);
    EXPECT_EQ(outside, 0x808080u);
    EXPECT_LT(square & 0xFF, 0x80u) << "the square darkens what lies under it";
    // Inside the shrunk picture (205-226) but on its clear border: as dark as the square.
    EXPECT_EQ(px(207, 107), square);
    // The 32-pixel picture is squeezed into 22 pixels, 205 to 226. Offset 224 - 205 = 19 maps back
    // to about 19 * 32 / 22 = 27, beyond the block's last column 23. The middle, offset 11, maps
    // to 16, inside the block.
    EXPECT_EQ(px(224, 224 - 100), square);
    // Its middle: the picture's blue added to the dark square, red and green untouched.
    const uint32_t middle = px(216, 116);
    EXPECT_GT(middle & 0xFF, square & 0xFF);
    EXPECT_EQ(middle & 0xFFFF00, square & 0xFFFF00);
}
