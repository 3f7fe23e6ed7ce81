// The window frames' corner ornaments, the type popups at the bottom of the view and the unit info
// icon table, drawn into a recording canvas.
#include "gui/HudFrames.h"

#include "gfx/GameResources.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/PureGfx.h"
#include "gfx/StandardGfx.h"
#include "gui/GuiElement.h"
#include "kmgen_lib/SharedHelpers.h"
#include "kmgen_lib/itemDbWriter.h"
#include "kmgen_lib/textItemDbWriter.h"
#include "objects/ops/PartyColors.h"
#include "services/DebugSwitches.h"
#include "objects/record/Object.h"
#include "services/GameData.h"
#include "services/LocalParty.h"
#include "units/HandlerTable.h"

#include "support/GuiCanvasRecorder.h"
#include "support/ItemDbLists.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

// These numbers are row indexes in the item table that SetUp writes. The type rows name their
// weapon row in column 3.
constexpr int16_t ROW_TANK = 10;      // titled, weapon of class 1 (icon 10), armour 103 (icon 22)
constexpr int16_t ROW_CRATE = 11;     // no title, no weapon
constexpr int16_t ROW_ODD = 12;       // a weapon whose class the icon table does not know
// Both weapon rows have the same list in column 128, so a missing damage figure for the second one
// comes from its class, not from its data.
constexpr int16_t ROW_GUN = 20;
constexpr int16_t ROW_ODD_GUN = 21;

// Every set the panels use holds fourteen small images named "<set>#<index>".
class HudFrames : public ::testing::Test
{
protected:
    // Builds all the drawing code reads from shared state: image sets, canvas, font, screen
    // height, party colour, item table and texts. TearDown has to undo each of them, since they
    // outlast the test.
    void SetUp() override
    {
        for (const char* name : {"guiframe", "GUI_sgwt", "GUI_sgat", "GUI_sgcl", "GUI_sgty", "GUI_sgwm",
                                 "GUI_sgef", "GUI_sgmisc", "GUI_sg", "GUI_sgpt"}) {
            auto set = std::make_unique<CGfxSet>();
            for (int i = 0; i < 14; ++i) {
                // The sets own the images, while the canvas only maps their addresses to names, so
                // that a drawn image is recorded as "guiframe#6", for example.
                set->set(i, pureGfx_create(2, 8, 8, nullptr));
                canvas.names[set->get(i)] = std::string(name) + "#" + std::to_string(i);
            }
            sets[name] = std::move(set);
        }
        savedFind = GetGameResourceHooks().findGfx;
        // The hook keeps a pointer to this fixture, so it must be put back before the fixture is
        // destroyed. Unknown names give null.
        GetGameResourceHooks().findGfx = [this](const char* name) -> CGfxSet* {
            auto it = sets.find(name);
            return it != sets.end() ? it->second.get() : nullptr;
        };
        // Done after the hook is swapped, here and in TearDown alike, so that no set obtained
        // through the other hook stays in use.
        ResetHudFrameSets();
        ResetGuiGlobals();
        // Canvas and font are set after the reset of the shared GUI state, which would otherwise
        // undo them.
        g_gui.pCanvas = &canvas;
        g_gui.fonts[0] = &font;
        font.sMaxHeight = 10;
        font.sLineSpacing = 2;
        canvas.names[&font] = "ig0";
        savedHeight = CGfxEngine::s_lScreenHeight;
        // The popups are placed from the bottom edge, so the expected positions below depend on
        // this height.
        CGfxEngine::s_lScreenHeight = 768;
        // Pure blue makes the mix with white easy to check: half-way, red and green become 7F and
        // blue stays FF, which gives FF7F7FFF.
        SetPartyColorValue(2, 0xff0000ffu);

        // The table needs columns up to 469, the highest one read by the tests; 480 leaves a few
        // to spare.
        std::vector<std::string> columns(480);
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i] = "c" + std::to_string(i);
        CItemDbWriter w(columns);
        // The index in this vector is the row number, so rows without data are written too;
        // leaving them out would shift the later ones.
        std::vector<std::map<int, V>> rows(ROW_ODD_GUN + 1);
        // Column 1 holds the hit points, 3 the weapon row and 144 the armour number.
        rows[ROW_TANK] = {{1, V::Int(250)}, {3, V::Int(ROW_GUN)}, {144, V::Int(103)}};
        rows[ROW_CRATE] = {{1, V::Int(40)}};
        rows[ROW_ODD] = {{1, V::Int(90)}, {3, V::Int(ROW_ODD_GUN)}};
        rows[ROW_GUN] = {{128, testsupport::IntList({2, 1000, 15})}, {138, V::Int(1)}, {469, V::Int(2)}};
        rows[ROW_ODD_GUN] = {{128, testsupport::IntList({2, 1000, 15})}, {138, V::Int(7)}};
        for (size_t i = 0; i < rows.size(); ++i)
            w.addRow("t" + std::to_string(i), rows[i]);
        const std::string idb = dir.path() + "/tkdb.idb";
        ASSERT_TRUE(w.write(idb.c_str())) << w.getErrorText();
        ASSERT_TRUE(g_ItemDb.load(idb.c_str())) << g_ItemDb.getErrorText();

        CTextItemDbWriter texts(16);
        // Entry 0 is the title, entry 2 the description for kind 0 and entry 4 the one for kind 1.
        // The crate gets no list at all, which makes it the type without a title.
        texts.setList(5, ROW_TANK, {"Tank", "", "Rolls over walls.", "", "Dug in."});
        texts.setList(5, ROW_ODD, {"Oddity", ""});
        const std::string tdb = dir.path() + "/texts.txt";
        ASSERT_TRUE(texts.write(tdb.c_str())) << texts.getErrorText();
        ASSERT_TRUE(g_TextDb.parseTextFile(tdb.c_str(), true));
    }
    // Runs while the sets, font and canvas still exist, so the shared pointers to them are gone
    // before the members are destroyed.
    void TearDown() override
    {
        g_TextDb.clear();
        g_ItemDb.clear();
        CGfxEngine::s_lScreenHeight = savedHeight;
        SetPartyColorValue(2, GetStdPartyColor(2));
        g_debugSwitches.sTune0 = 0;
        ResetGuiGlobals();
        GetGameResourceHooks().findGfx = savedFind;
        ResetHudFrameSets();
    }

    // The whole line must match; a line that merely contains the text does not count.
    bool has(const std::string& line) const
    {
        return std::find(canvas.lines.begin(), canvas.lines.end(), line) != canvas.lines.end();
    }
    // Keeps just the image lines, in drawing order, so comparisons check the order as well as the
    // positions.
    std::vector<std::string> images() const
    {
        std::vector<std::string> out;
        for (const std::string& l : canvas.drawn())
            if (l.rfind("image ", 0) == 0)
                out.push_back(l);
        return out;
    }

    testsupport::GuiCanvasRecorder canvas;
    testsupport::TempDir dir;
    CFont font;
    std::map<std::string, std::unique_ptr<CGfxSet>> sets;
    std::function<CGfxSet*(const char*)> savedFind;
    int32_t savedHeight = 0;
};

TEST_F(HudFrames, CornersByBitsMarginAndUnsetCoordinates)
{
    struct Case
    {
        int32_t x1, y1, x2, y2, margin, corners;
        std::vector<std::string> expected;
    };
    // The top left ornament sits 7 left of and 5 above the corner, after the margin: 100 - 2 - 7 =
    // 91 and 50 - 2 - 5 = 43. In the unset case the margin of 5 is ignored, so x is 100 - 7 = 93
    // and not 88.
    const Case cases[] = {
        {100, 50, 300, 150, 2, kFrameAllCorners,
         {"image guiframe#6 at 91,43", "image guiframe#7 at 283,43", "image guiframe#9 at 91,136",
          "image guiframe#8 at 283,136"}},
        // Given in the wrong order: put in order after the margin.
        {300, 150, 100, 50, 0, kFrameTopLeft | kFrameBottomLeft,
         {"image guiframe#6 at 93,45", "image guiframe#9 at 93,134"}},
        // One coordinate unset: no margin and no reordering.
        {100, 50, kUnsetCoordinate, 150, 5, kFrameTopLeft | kFrameBottomLeft,
         {"image guiframe#6 at 93,45", "image guiframe#9 at 93,134"}},
        {100, 50, 300, 150, 2, 0, {}},
    };
    for (const Case& c : cases) {
        canvas.lines.clear();
        DrawGuiFrame(c.x1, c.y1, c.x2, c.y2, c.margin, 1.0f, c.corners);
        EXPECT_EQ(images(), c.expected) << c.x1 << "," << c.corners;
    }
    canvas.lines.clear();
    // The fade goes into the alpha byte alone: half of 255 is 7F and the colour stays white. A
    // factor of 1.7 would give 433, more than a byte holds, so it is limited to FF.
    DrawGuiFrame(0, 0, 10, 10, 0, 0.5f, kFrameTopLeft);
    EXPECT_TRUE(has("color 7FFFFFFF"));
    canvas.lines.clear();
    DrawGuiFrame(0, 0, 10, 10, 0, 1.7f, kFrameTopLeft);
    EXPECT_TRUE(has("color FFFFFFFF")) << "an overshooting fade stays opaque";
}

TEST_F(HudFrames, PopupOfATitledTypeWithWeapon)
{
    // The braces hold the type row, the kind and the party, whose colour 2 was set in SetUp.
    DrawTypePopup(320, {ROW_TANK, 0, 2}, 1.0f);
    const int32_t y = 768 - 52;
    // Zero means that each clip area set while drawing was also removed; one left over would cut
    // off whatever is drawn next.
    EXPECT_EQ(canvas.clipDepth, 0);
    // y is 716, so the rectangle reaches to 772, four pixels beyond the bottom edge of the screen.
    EXPECT_TRUE(has("rect 333," + std::to_string(y) + ",563," + std::to_string(y + 56)));
    // Class icon 22 (armour 103), weapon icon 10, target icons 61 and 60 shrunk by 4.
    const std::vector<std::string> expected = {
        "image GUI_sgat#2 at 341,719", "image GUI_sgwt#0 at 387,719", "image GUI_sgwm#11 at 425,730",
        "image GUI_sgwm#10 at 443,730", "image guiframe#4 at 320,512"};
    EXPECT_EQ(images(), expected);
    EXPECT_TRUE(has("grow -4"));
    // Hit points centred on x + 42, the damage text on x + 88, the description, the title above.
    EXPECT_TRUE(has("text '250' at 350,754"));
    // Text is measured at 8 pixels a character. '250' is 24 wide and starts at 362 - 12 = 350;
    // '60' is 16 wide and starts at 408 - 8 = 400.
    EXPECT_TRUE(has("text '60' at 400,754"));
    EXPECT_TRUE(has("text 'Rolls over walls.' at 431,721"));
    EXPECT_TRUE(has("text 'Tank' at 396,702"));
    EXPECT_TRUE(has("clip 396,702 145x256"));
    // The icons are the party's colour half-way to white.
    EXPECT_TRUE(has("color FF7F7FFF"));
}

TEST_F(HudFrames, PopupKindsFadesAndMissingTexts)
{
    // Half through fading in: every colour at half strength.
    DrawTypePopup(320, {ROW_TANK, 1, 2}, 0.5f);
    EXPECT_TRUE(has("color 7F404040"));
    EXPECT_TRUE(has("color 7F7F7F7F"));
    EXPECT_TRUE(has("text 'Dug in.' at 431,721")) << "kind 1 takes the second description";
    EXPECT_FALSE(has("text '60' at 400,754")) << "kind 1 has no weapon of its own";

    // No title: the other background and no title text; no weapon: no figures but hit points.
    canvas.lines.clear();
    DrawTypePopup(100, {ROW_CRATE, 0, 2}, 1.0f);
    EXPECT_TRUE(has("image guiframe#5 at 100,512"));
    std::vector<std::string> texts;
    for (const std::string& l : canvas.drawn())
        if (l.rfind("text ", 0) == 0)
            texts.push_back(l);
    // Comparing the full list shows that no title, description or damage text was drawn. '40' is
    // centred on 142, so it starts at 134.
    EXPECT_EQ(texts, std::vector<std::string>{"text '40' at 134,754"});
    EXPECT_EQ(canvas.clipDepth, 0);

    // A weapon class outside the table counts as no weapon: its icon is 14 and no damage text.
    canvas.lines.clear();
    DrawTypePopup(100, {ROW_ODD, 0, 2}, 1.0f);
    EXPECT_TRUE(has("image GUI_sgwt#3 at 167,719"));
    // Position 180 is where the figure would be: 100 + 88 less half of its 16 pixels.
    EXPECT_FALSE(has("text '60' at 180,754"));

    // The background follows the debug console's tuning value.
    canvas.lines.clear();
    // The value is subtracted from x: 100 - 7 = 93.
    g_debugSwitches.sTune0 = 7;
    DrawTypePopup(100, {ROW_CRATE, 0, 2}, 1.0f);
    EXPECT_TRUE(has("image guiframe#5 at 93,512"));
}

TEST_F(HudFrames, IconTableAndFramedIcons)
{
    // Numbers without an icon give null, whether they lie in a gap such as 15 or 64 or outside the
    // table such as -1 and 100.
    const std::pair<int32_t, const char*> table[] = {
        {10, "GUI_sgwt#0"}, {13, "GUI_sgwt#4"}, {14, "GUI_sgwt#3"}, {23, "GUI_sgat#3"}, {30, "GUI_sgcl#0"},
        {42, "GUI_sgty#2"}, {59, "GUI_sgwm#9"}, {86, "GUI_sgef#6"}, {92, "GUI_sgmisc#2"}, {95, "GUI_sgmisc#5"},
        {15, nullptr},      {64, nullptr},      {93, nullptr},      {100, nullptr},     {-1, nullptr}};
    for (auto [number, name] : table) {
        PureGfx* icon = InfoPanel_getIcon(number);
        EXPECT_EQ(icon ? canvas.names[icon] : std::string("none"), name ? name : "none") << number;
    }
    // The arguments are y, icon number and x: 17 is the top edge and 40 the left one in the
    // rectangle below.
    InfoPanel_drawIcon(17, 21, 40);
    EXPECT_TRUE(has("rect 40,17,71,48"));
    EXPECT_TRUE(has("grow -5"));
    // The shrinking is switched off again at the end, so the next image drawn keeps its own size.
    EXPECT_EQ(canvas.lines.back(), "grow 0");
    canvas.lines.clear();
    InfoPanel_drawIcon(0, 60, 0);
    // Icon 60 is drawn without a frame, so the image is all there is.
    EXPECT_EQ(canvas.drawn(), std::vector<std::string>{"image GUI_sgwm#10 at 0,0"});
    EXPECT_TRUE(has("color FF606060"));
}

// The first selected object is the one the test names.
class OneSelected : public SelectionServices
{
public:
    // Not owned; it points at the fixture's unit, or is null when nothing is selected.
    CTrackedObject* selected = nullptr;
    CTrackedObject* getSelected(int32_t position) override { return position == 0 ? selected : nullptr; }
    // The panel still shows figures with null here, so it reads them from the shared item table.
    const CItemDb* getItemDb() override { return nullptr; }
};

class UnitInfoPanel : public HudFrames
{
protected:
    // The base goes first because it resets the shared GUI state; a font put in slot 9 before that
    // would be lost.
    void SetUp() override
    {
        HudFrames::SetUp();
        SetSelectionServices(&selection);
        CGfxEngine::s_lScreenWidth = 1024;
        g_gui.fonts[9] = &font;
    }
    void TearDown() override
    {
        SetSelectionServices(nullptr);
        g_debugSwitches.sTune1 = 0;
        CGfxEngine::s_lScreenWidth = savedWidth;
        HudFrames::TearDown();
    }
    // Selects the unit with the given type and weapon rows and draws the panel once onto an empty
    // recording. A weapon of 0 stands for none.
    void show(int16_t row, int16_t weapon)
    {
        unit.sGroup = row;
        unit.sCurrentWeapon = weapon;
        selection.selected = &unit;
        canvas.lines.clear();
        InfoPanel_draw(&panel);
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const std::string& l : canvas.drawn())
            if (l.rfind("text ", 0) == 0)
                out.push_back(l);
        return out;
    }

    OneSelected selection;
    _OBJECT unit;
    _OBJECT panel;
    // Initialised when the fixture is constructed, which is before SetUp changes the width.
    int32_t savedWidth = CGfxEngine::s_lScreenWidth;
};

TEST_F(UnitInfoPanel, AUnitWithAWeaponOnA1024Screen)
{
    show(ROW_TANK, ROW_GUN);
    EXPECT_EQ(panel.fX, 224.0f);
    EXPECT_EQ(panel.fY, 0.0f);
    const std::vector<std::string> expected = {
        "image GUI_sg#0 at 224,0",   "image GUI_sg#1 at 232,0",    "image GUI_sg#2 at 240,0",
        "image GUI_sgpt#2 at 508,57", "image GUI_sgpt#0 at 502,57",
        // weapon class 1, armour 103, columns 468 and 467 reading 0
        "image GUI_sgwt#0 at 375,17", "image GUI_sgat#2 at 331,17", "image GUI_sgty#0 at 287,17",
        "image GUI_sgcl#2 at 243,17",
        // column 469 is 2: both target icons
        "image GUI_sgwm#11 at 379,63", "image GUI_sgwm#10 at 349,63",
        "image GUI_sg#0 at 224,0",   "image GUI_sg#1 at 232,0",    "image GUI_sg#2 at 240,0"};
    // The order counts too: the three GUI_sg pieces are drawn first and once more at the very end.
    EXPECT_EQ(images(), expected);
    // The figures end at x = 784: 768 + 16, 760 + 24 and 776 + 8. The title is centred on 512, so
    // 'Tank', 32 wide, starts at 496 and an empty title at 512.
    const std::vector<std::string> text = {"text 'Tank' at 496,3",     "text 'Damage' at 617,7",
                                           "text 'Hitpoints' at 617,25", "text 'Supply' at 617,43",
                                           "text '60' at 768,7",       "text '250' at 760,25",
                                           "text '0' at 776,43"};
    EXPECT_EQ(texts(), text);
    EXPECT_TRUE(has("color D0FFFFFF"));
}

TEST_F(UnitInfoPanel, NoWeaponNoTitleAndTheTuningValues)
{
    show(ROW_CRATE, 0);
    // Without a weapon the caption 'Damage' stays and only its figure is missing; an absent title
    // is still drawn, as empty text.
    const std::vector<std::string> text = {"text '' at 512,3", "text 'Damage' at 617,7", "text 'Hitpoints' at 617,25",
                                           "text 'Supply' at 617,43", "text '40' at 768,25", "text '0' at 776,43"};
    EXPECT_EQ(texts(), text);
    // The weapon class of row 0 reads 0: icon 11; no target icons.
    EXPECT_TRUE(has("image GUI_sgwt#1 at 375,17"));
    EXPECT_FALSE(has("image GUI_sgwm#11 at 379,63"));

    // The first value shifts the captions in x and is also added to the alpha D0: 208 - 300 = -92,
    // which wraps to 164, or A4. The second shifts y, so 'Supply' moves from (617, 43) to (317,
    // 47).
    g_debugSwitches.sTune0 = -300;
    g_debugSwitches.sTune1 = 4;
    show(ROW_CRATE, 0);
    EXPECT_TRUE(has("color A4FFFFFF")) << "the alpha wraps within its byte";
    EXPECT_TRUE(has("text 'Supply' at 317,47"));

    // With nothing selected the panel returns before it touches the canvas, so not even a colour
    // change is recorded.
    selection.selected = nullptr;
    canvas.lines.clear();
    InfoPanel_draw(&panel);
    EXPECT_TRUE(canvas.lines.empty());
}

TEST_F(UnitInfoPanel, TheInterfaceObjectsDrawHandlerIsThePanel)
{
    // The routine has to be registered under its name first; slot 144 then leads to it, and it
    // leads back to 144.
    ASSERT_TRUE(RegisterHandlerRoutine("InfoPanel_draw", &InfoPanel_draw));
    EXPECT_EQ(GetObjectHandlerRoutine(144), &InfoPanel_draw);
    EXPECT_EQ(GetObjectHandlerIndex(&InfoPanel_draw), 144);
    // Registrations are shared state, so they are dropped again and other tests start without
    // them.
    ForgetHandlerRoutines();
}

} // namespace
