// The GUI manager on the test menu: what a load builds, lookup, showing and hiding, input routing,
// the tooltip timer, drawing order, aspect-dependent backgrounds, broken files and clearing.
#include "MenuTestSupport.h"

#include "gfx/GfxSet.h"
#include "gui/ButtonWidget.h"
#include "gui/DropDownListWidget.h"
#include "gui/InputBoxWidget.h"
#include "gui/ListBoxWidget.h"
#include "gui/SliderWidget.h"
#include "gui/GuiPanel.h"
#include "gui/StringHashTable.h"

#include <algorithm>
#include <map>
#include <memory>

using guitest::GameLogLines;
using guitest::MenuTest;
using km::CGuiElement;
using km::CGuiPanel;
using km::GuiEvent;

namespace {

// Tests obtain a manager from LoadMenu, which hands one back even when the mark-up is broken and
// leaves the outcome in `loaded`. Tests that need the real menu therefore assert `loaded` before
// they look anything up. The recording canvas and the two log texts are then compared with what
// the manager did.
class GuiManagerTest : public MenuTest
{
protected:
    // The cast is unchecked, so the element must be a panel; a plain widget here would be
    // undefined behaviour. Names come back in stored order, so comparisons also pin the order of
    // the children.
    static std::vector<std::string> childNames(const CGuiElement* e)
    {
        std::vector<std::string> names;
        for (const CGuiElement* c : static_cast<const CGuiPanel*>(e)->children)
            names.push_back(c->strName);
        return names;
    }
    // Draw calls until the manager draws (its first five draw nothing).
    static void drawPastStart(km::GuiManager& m)
    {
        for (int i = 0; i < 5; ++i)
            m.draw();
    }
};

} // namespace

TEST_F(GuiManagerTest, LoadBuildsPanelsWidgetsAndResources)
{
    std::unique_ptr<km::GuiManager> m(LoadMenu());
    ASSERT_TRUE(loaded) << debugOutput;

    // Only the top-level panel is registered; panels made from a class inside it are children.
    ASSERT_EQ(m->registeredElements().size(), 1u);
    // The lookups that are dereferenced later are asserted first, so that a missing panel ends the
    // test instead of crashing it.
    CGuiElement* screen = m->findPanel("screen");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(childNames(screen), (std::vector<std::string>{"dialog", "mainMenu", "gameLogo", "background"}));
    CGuiElement* menu = m->findPanel("screen.mainMenu");
    ASSERT_NE(menu, nullptr);
    // Pictures create nothing; the rich-text kinds are widgets of their own.
    EXPECT_EQ(childNames(menu), (std::vector<std::string>{"options", "log", "notes", "name", "volume", "sound",
                                                          "status", "quit", "start", "speed"}));
    EXPECT_EQ(m->findPanel("screen.mainMenu.notes")->getType(), km::kGuiRichText);
    EXPECT_EQ(m->findPanel("screen.mainMenu.log")->getType(), km::kGuiGameLog);
    EXPECT_EQ(debugOutput.find("not available"), std::string::npos) << debugOutput;

    // Nested panels directly inside a top-level panel start hidden, deeper ones visible.
    EXPECT_TRUE(screen->bVisible);
    EXPECT_FALSE(menu->bVisible);
    EXPECT_TRUE(m->findPanel("screen.mainMenu.options")->bVisible);

    // The kinds' attributes arrive in the widgets.
    auto* start = static_cast<km::CButtonWidget*>(m->findPanel("screen.mainMenu.start"));
    EXPECT_EQ(start->strCaption, "Start");
    EXPECT_EQ(start->strTooltip, "Begin");
    EXPECT_EQ(start->font.strName, "normal");
    EXPECT_EQ(start->font.iId, 4);
    EXPECT_EQ(start->layoutModes[km::kAxisX], 3);
    EXPECT_EQ(start->actionTexts[km::kEventMouseClick], "menu_start(); ");
    ASSERT_GE(start->layers.size(), 4u);
    // The mark-up's #5070A0 has no alpha part; it is stored fully opaque as 0xFF5070A0. The size
    // check above keeps index 2 within the layers.
    EXPECT_EQ(start->layers[2][0]->color.colors[0], 0xFF5070A0u); // from the included colours
    auto* maps = static_cast<km::CListBoxWidget*>(m->findPanel("screen.mainMenu.options.maps"));
    ASSERT_NE(maps, nullptr);
    EXPECT_EQ(maps->titles, (std::vector<std::string>{"Map", "Size"}));
    EXPECT_EQ(maps->guiWidget_getRowCount(0), 3);
    EXPECT_STREQ(maps->guiWidget_getCellText(1, 0), "1km");
    auto* speed = static_cast<km::CDropDownListWidget*>(m->findPanel("screen.mainMenu.speed"));
    EXPECT_EQ(speed->iSelected, 1);
    EXPECT_EQ(static_cast<km::CSliderWidget*>(m->findPanel("screen.mainMenu.volume"))->iValue, 50);
    EXPECT_TRUE(static_cast<km::CCheckBoxWidget*>(m->findPanel("screen.mainMenu.sound"))->bChecked);
    EXPECT_EQ(static_cast<km::CInputBoxWidget*>(m->findPanel("screen.mainMenu.name"))->text(), "Player");

    // One image and one huge image, chosen for the 4:3 screen; the elements point at them.
    ASSERT_NE(km::g_gui.pImages, nullptr);
    // Small and huge images are separate lists with one entry each, which is why the logo and the
    // background below both have index 0.
    EXPECT_EQ(km::g_gui.pImages->size(), 1);
    ASSERT_EQ(km::g_gui.hugeImages.size(), 1u);
    ASSERT_NE(km::g_gui.hugeImages[0].pSet, nullptr);
    // Two columns tell the 4:3 picture from the 16:10 one, which has three in the aspect test.
    EXPECT_EQ(km::g_gui.hugeImages[0].pSet->sColumns, 2);
    // The stored name has neither suffix nor extension, so a later change of aspect can build
    // another file name from it, such as GUI\background_16_10.tga.
    EXPECT_EQ(km::g_gui.hugeImages[0].strBaseName, "GUI\\background");
    EXPECT_EQ(m->findPanel("screen.background")->layers[0][0]->iIndex, 0);
    EXPECT_EQ(m->findPanel("screen.gameLogo")->layers[0][0]->iIndex, 0);
    ASSERT_EQ(m->resources.size(), 1u);
    // The lookup returns the address of the manager's own entry, not a copy, and it compares names
    // with case.
    EXPECT_EQ(km::guiResource_findByName("normal"), &m->resources[0]);
    EXPECT_EQ(km::guiResource_findByName("Normal"), nullptr);

    // The two timing lines; the expanded text holds the include's colours.
    EXPECT_NE(debugOutput.find("\nGuiManager: GUI\\main_menu.txt parsed in "), std::string::npos);
    EXPECT_NE(debugOutput.find("GuiManager: objects loaded and created in "), std::string::npos);
    // The include's text, not just its #include line, must be in the expanded file.
    EXPECT_NE(testsupport::ReadFile("GUI/expanded.txt").find("color buttonHover #5070A0"), std::string::npos);
}

TEST_F(GuiManagerTest, ScaleFactorsAndAspectSuffixes)
{
    struct Case
    {
        int32_t width, height;
        float scaleX, scaleY;
        const char* suffix;
    };
    // Scales are relative to 1280 by 960: 1680 / 1280 = 1.3125 and 1050 / 960 = 1.09375. The
    // suffix depends on width / height alone: 1280 by 1024 gives 1.25 and stays 4:3, while 1.5
    // already counts as 16:10.
    const Case cases[] = {
        {1024, 768, 0.8f, 0.8f, "_4_3.tga"},
        {1680, 1050, 1.3125f, 1.09375f, "_16_10.tga"},
        {1280, 1024, 1.0f, 1.0666667f, "_4_3.tga"},
        {1500, 1000, 1.171875f, 1.0416666f, "_16_10.tga"}, // exactly 1.5
        {1280, 960, 1.0f, 1.0f, "_4_3.tga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Starting from zero makes an output that is never written fail, as no expected factor is
        // zero.
        float sx = 0, sy = 0;
        km::GuiScaleFactors(c.width, c.height, sx, sy);
        EXPECT_FLOAT_EQ(sx, c.scaleX);
        EXPECT_FLOAT_EQ(sy, c.scaleY);
        EXPECT_STREQ(km::GetAspectSuffix(c.width, c.height), c.suffix);
    }
}

TEST_F(GuiManagerTest, AspectChangesReloadOnlyResolutionDependentImages)
{
    std::unique_ptr<km::GuiManager> m(LoadMenu());
    ASSERT_TRUE(loaded);
    // Kept for comparison: the same pointer afterwards shows that the set was left in place.
    CGfxSet* first = km::g_gui.hugeImages[0].pSet;
    // The load has already logged; emptying the text lets the next check compare the whole output,
    // which proves that no loading line follows the call's own line.
    debugOutput.clear();

    // Both 4:3: nothing reloads and the stored size stays.
    km::reloadResolutionDependentImages(m.get(), 1280, 1024);
    EXPECT_EQ(km::g_gui.hugeImages[0].pSet, first);
    EXPECT_EQ(m->lScreenWidth, 1024);
    EXPECT_EQ(m->lScreenHeight, 768);
    EXPECT_EQ(debugOutput, "reloadResolutionDependentImages() called\n");

    // 1680 / 1050 is 1.6, which crosses the limit of 1.5 and so replaces the set and the stored
    // size.
    km::reloadResolutionDependentImages(m.get(), 1680, 1050);
    ASSERT_NE(km::g_gui.hugeImages[0].pSet, nullptr);
    // 96 pixels in tiles of 32 make three columns.
    EXPECT_EQ(km::g_gui.hugeImages[0].pSet->sColumns, 3); // the 96-pixel-wide picture
    EXPECT_EQ(km::g_gui.hugeImages[0].pSet->sTileSize, 32);
    EXPECT_EQ(m->lScreenWidth, 1680);
    EXPECT_NE(debugOutput.find("new aspect ratio detected, loading background...\nGUI\\background_16_10.tga  done\n"),
              std::string::npos)
        << debugOutput;

    // A picture that is gone leaves the entry empty; the next change loads it again.
    std::filesystem::remove("GUI/background_4_3.tga");
    km::reloadResolutionDependentImages(m.get(), 1024, 768);
    // The failed load does not keep the 16:10 set as a substitute; code that draws huge images has
    // to expect a null set.
    EXPECT_EQ(km::g_gui.hugeImages[0].pSet, nullptr);
    EXPECT_NE(debugOutput.find("GuiManager : Error : Can't load huge image GUI\\background\n"), std::string::npos);
    // 1920 / 1080 is 1.78, above 1.5, so this takes the 16:10 picture, which is still on disk. The
    // earlier failure does not stop a later load.
    km::reloadResolutionDependentImages(m.get(), 1920, 1080);
    ASSERT_NE(km::g_gui.hugeImages[0].pSet, nullptr);
    EXPECT_EQ(km::g_gui.hugeImages[0].pSet->sTileSize, 32);
}

TEST_F(GuiManagerTest, FindShowAndHidePanels)
{
    std::unique_ptr<km::GuiManager> m(LoadMenu());
    ASSERT_TRUE(loaded);
    struct Case
    {
        const char* name;
        bool found;
        const char* logged; // the game log's line, "" for none
    };
    // The part before the first dot is looked up in the table and the rest is followed through the
    // children. Only a miss in the table is logged, with the full path: "nothing.mainMenu" logs a
    // line, "screen.nothing" does not. A widget such as start has no children, so a path going
    // past it finds nothing.
    const Case cases[] = {
        {"screen", true, ""},
        {"screen.mainMenu", true, ""},
        {"SCREEN.mainmenu", false, "SCREEN.mainmenu not found...\n"}, // registered names are exact
        {"screen.MAINMENU.Options.maps", true, ""},                   // children compare without case
        {"mainMenu", false, "mainMenu not found...\n"},               // only top-level panels are registered
        {"screen.nothing", false, ""},
        {"nothing.mainMenu", false, "nothing.mainMenu not found...\n"},
        {"screen.mainMenu.start.x", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log gathers lines across calls, so it is emptied for each case; otherwise an earlier
        // miss would show up in a later comparison.
        GameLogLines().clear();
        EXPECT_EQ(m->findPanel(c.name) != nullptr, c.found);
        EXPECT_EQ(GameLog(), c.logged);
    }
    EXPECT_EQ(m->findPanel(nullptr), nullptr);

    // Showing works on panels only; a widget path changes nothing but the hovered element.
    km::g_gui.pHovered = m->findPanel("screen.mainMenu.start");
    EXPECT_FALSE(m->showPanel("screen.mainMenu.start"));
    EXPECT_EQ(km::g_gui.pHovered, nullptr);
    EXPECT_TRUE(m->findPanel("screen.mainMenu.start")->bVisible);
    EXPECT_TRUE(m->showPanel("screen.mainMenu"));
    EXPECT_TRUE(m->findPanel("screen.mainMenu")->bVisible);
    // Hiding gives no result to test, so the widget's unchanged visibility is the evidence that
    // the call was ignored.
    m->hidePanel("screen.mainMenu.start");
    EXPECT_TRUE(m->findPanel("screen.mainMenu.start")->bVisible);
    m->hidePanel("screen.mainMenu");
    EXPECT_FALSE(m->findPanel("screen.mainMenu")->bVisible);
    EXPECT_FALSE(m->showPanel("nothing"));
}

TEST_F(GuiManagerTest, EmptyTableIgnoresEventsAndUpdateSizesTheScreenPanel)
{
    // Without a file the table has no panels. The move to (40, 50) is then dropped before the
    // mouse position is stored, so lMouseX keeps its 0.
    km::GuiManager empty(nullptr);
    empty.handleEvent(GuiEvent{km::kGuiMouseMove, 40, 50, 0});
    EXPECT_EQ(empty.lMouseX, 0);
    // Without a "screen" panel every update says so.
    empty.update(10);
    // Comparing the whole log also shows that the ignored event wrote nothing.
    EXPECT_EQ(GameLog(), "screen not found...\n");

    std::unique_ptr<km::GuiManager> m(LoadMenu());
    ASSERT_TRUE(loaded);
    // The update copies the current screen size into the "screen" panel and the frame time into
    // the shared GUI state.
    m->update(16);
    EXPECT_EQ(m->findPanel("screen")->fDefWidth, 1024.0f);
    EXPECT_EQ(m->findPanel("screen")->fDefHeight, 768.0f);
    EXPECT_EQ(km::g_gui.lFrameTime, 16);
    // The size is read anew at each update, so a change takes effect without a reload: 1680 / 1280
    // gives the scale 1.3125.
    SetScreen(1680, 1050);
    m->update(16);
    EXPECT_EQ(m->findPanel("screen")->fDefWidth, 1680.0f);
    EXPECT_FLOAT_EQ(km::g_gui.fScaleX, 1.3125f);
}

TEST_F(GuiManagerTest, TooltipShowsAfterTheDelayAndAMoveHidesItForGood)
{
    std::unique_ptr<km::GuiManager> m(LoadMenu());
    ASSERT_TRUE(loaded);
    // The menu starts hidden, and its button must be on view to be hovered and to show a tooltip.
    ASSERT_TRUE(m->showPanel("screen.mainMenu"));
    drawPastStart(*m);
    // The order matters: the update gives the screen panel its size and the draw after it places
    // the children. The first five draws do no layout, so fX and fY are read only after this sixth
    // one.
    m->update(0);
    m->draw(); // lays the panels out
    CGuiElement* start = m->findPanel("screen.mainMenu.start");
    const int32_t x = static_cast<int32_t>(start->fX) + 5, y = static_cast<int32_t>(start->fY) + 5;
    // The recorded lines are cleared before each draw, so a tooltip from an earlier frame cannot
    // count. 'Begin' is the start button's tooltip text.
    auto tooltipDrawn = [&] {
        canvas.lines.clear();
        m->draw();
        return !Lines("text 'Begin'").empty();
    };

    m->handleEvent(GuiEvent{km::kGuiMouseMove, x, y, 0});
    EXPECT_EQ(m->lTooltipTimer, 0);
    // The timer adds up the frame times: 600 is below the delay of 1000, and the second 600 makes
    // 1200, which is past it.
    m->update(600);
    EXPECT_FALSE(tooltipDrawn());
    m->update(600);
    EXPECT_TRUE(tooltipDrawn());

    // A move while it shows parks the timer: the tooltip stays away however long one waits.
    m->handleEvent(GuiEvent{km::kGuiMouseMove, x + 1, y, 0});
    EXPECT_EQ(m->lTooltipTimer, km::GuiManager::kTooltipParked);
    m->update(5000);
    EXPECT_FALSE(tooltipDrawn());

    // Entering the element again restarts the timer.
    CGuiElement* menu = m->findPanel("screen.mainMenu");
    // One pixel inside the menu's corner is off the button, so the next move counts as entering it
    // again.
    m->handleEvent(GuiEvent{km::kGuiMouseMove, static_cast<int32_t>(menu->fX) + 1, static_cast<int32_t>(menu->fY) + 1, 0});
    m->handleEvent(GuiEvent{km::kGuiMouseMove, x, y, 0});
    EXPECT_EQ(m->lTooltipTimer, 0);
    // These two updates pin the limit exactly: at 999 there is no tooltip, at 1000 there is one.
    m->update(999);
    EXPECT_FALSE(tooltipDrawn());
    m->update(1);
    EXPECT_TRUE(tooltipDrawn());
    // The switch wins even though the timer has run out.
    km::g_gui.bTooltipsEnabled = false;
    EXPECT_FALSE(tooltipDrawn());
}

TEST_F(GuiManagerTest, OverlappingTopLevelPanelsDrawAndHearInTableOrder)
{
    // Names whose buckets give a known order: the table's order, not the file's, decides.
    folder.write("GUI/overlap.txt",
                 "button b { size 50 50 position 0 0 }\n"
                 "panel zeta { size 100 100 position 0 0 gfxElements { rect r { filled color #000001 } } b zb { } }\n"
                 "panel alpha { size 100 100 position 0 0 gfxElements { rect r { filled color #000002 } } b ab { } }\n"
                 "panel mid { size 100 100 position 0 0 gfxElements { rect r { filled color #000003 } } b mb { } }\n");
    std::unique_ptr<km::GuiManager> m(LoadMenu("GUI\\overlap.txt"));
    ASSERT_TRUE(loaded) << debugOutput;
    // This table predicts the order, so it has to arrange the names as the manager's own table
    // does; a different size could put them in other buckets.
    km::StringHashTable<int> order(100);
    for (const char* name : {"zeta", "alpha", "mid"})
        order.insert(name, 0);
    std::vector<std::string> expected, got;
    order.forEach([&](const std::string& name, int) { expected.push_back(name); });
    for (CGuiElement* e : m->registeredElements())
        got.push_back(e->strName);
    EXPECT_EQ(got, expected);

    drawPastStart(*m);
    canvas.lines.clear();
    m->draw();
    const std::map<std::string, std::string> colourOf = {
        {"zeta", "color FF000001"}, {"alpha", "color FF000002"}, {"mid", "color FF000003"}};
    std::vector<std::string> drawnColours, expectedColours;
    // The shared beginning "color FF00000" picks out just the three fills. For the order alpha,
    // zeta, mid the lines would end in 2, 1, 3.
    for (const std::string& l : Lines("color FF00000"))
        drawnColours.push_back(l);
    for (const std::string& name : expected)
        expectedColours.push_back(colourOf.at(name));
    EXPECT_EQ(drawnColours, expectedColours);

    // A press and release inside all three reaches every panel, whatever one of them consumed.
    m->handleEvent(GuiEvent{km::kGuiButtonDown, 10, 10, 0});
    for (CGuiElement* e : m->registeredElements())
        EXPECT_TRUE(static_cast<CGuiPanel*>(e)->children[0]->bPressed) << e->strName;
}

namespace {

// One row of the table below. The report is compared as the beginning of the label's text, so
// whatever follows it is left open.
struct BrokenCase
{
    const char* name;
    const char* text;     // null: the file is missing
    const char* included; // GUI/inc.txt, or null
    const char* report;   // the error text, "" for a missing file
};

} // namespace

TEST_F(GuiManagerTest, BrokenMarkupShowsTheErrorScreen)
{
    const BrokenCase cases[] = {
        {"unknown symbol", "panel p { size 1 1 position 0 0 bogus }\n", nullptr,
         "GUI\\broken.txt\n(1,32) : 'bogus' : unknown symbol inside panel definition"},
        {"bad colour", "color c #12\n", nullptr, "GUI\\broken.txt\n(1,8) : '#12' : wrong syntax for hexcolor value"},
        {"error inside an include", "#include \"GUI\\inc.txt\"\npanel p { size 1 1 position 0 0 }\n",
         "color a red\ncolor b #1\n", "GUI\\inc.txt\n(2,8) : '#1' : wrong syntax for hexcolor value"},
        {"missing file", nullptr, nullptr, ""},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder. A leftover broken.txt would give the missing-file case
        // something to load, and a leftover expanded.txt would satisfy the check that one was
        // written.
        std::filesystem::remove("GUI/broken.txt");
        std::filesystem::remove("GUI/parse_error.txt");
        std::filesystem::remove("GUI/expanded.txt");
        if (c.text)
            folder.write("GUI/broken.txt", c.text);
        if (c.included)
            folder.write("GUI/inc.txt", c.included);
        canvas.lines.clear();
        std::unique_ptr<km::GuiManager> m(LoadMenu("GUI\\broken.txt"));
        EXPECT_FALSE(loaded);

        // A black screen with the report at (10, 10), drawn from the sixth draw on.
        ASSERT_EQ(m->registeredElements().size(), 1u);
        CGuiElement* screen = m->findPanel("screen");
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->bVisible);
        auto* label = static_cast<km::CLabelWidget*>(m->findPanel("screen.errorLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->fDefX, 10.0f);
        EXPECT_EQ(label->fDefY, 10.0f);
        const std::string report = c.report;
        // For the missing file the expected report is empty, so this comparison holds for whatever
        // the label says.
        EXPECT_EQ(label->strCaption.substr(0, report.size()), report);
        drawPastStart(*m);
        m->draw();
        EXPECT_FALSE(Lines("rect 0,0").empty());
        if (!report.empty()) {
            // A line of the report has to be drawn, not just stored in the label; the file must
            // hold the label's complete text.
            EXPECT_FALSE(Lines("text 'GUI\\").empty()) << ::testing::PrintToString(canvas.lines);
            EXPECT_EQ(testsupport::ReadFile("GUI/parse_error.txt"), label->strCaption);
        }
        // The expanded text is written whatever happened, the include inside it.
        ASSERT_TRUE(std::filesystem::exists("GUI/expanded.txt"));
        // Without an include the expanded text equals the input exactly; for a missing file it is
        // written empty.
        const std::string expanded = testsupport::ReadFile("GUI/expanded.txt");
        if (c.included)
            EXPECT_NE(expanded.find("color b #1"), std::string::npos) << expanded;
        else if (c.text)
            EXPECT_EQ(expanded, c.text);
        else
            EXPECT_EQ(expanded, "");
        // The manager dies at the end of this pass, so the shared pointers are emptied first and
        // the next case does not start with a dead one.
        km::g_gui.pMainMenuManager = km::g_gui.pCurrentManager = nullptr;
    }
}

TEST_F(GuiManagerTest, ImageNamesStayInsideTheGameFolder)
{
    // The picture exists, but a mark-up file must not reach it by an absolute name.
    const std::string outside = folder / "GUI/logo.tga";
    folder.write("GUI/escape.txt", "img a { file " + outside + " }\nimg b { file ..\\logo.tga }\n"
                                                               "panel p { size 1 1 position 0 0 }\n");
    std::unique_ptr<km::GuiManager> m(LoadMenu("GUI\\escape.txt"));
    // A refused picture is logged and left out, but the load itself succeeds and the image list
    // exists, empty.
    ASSERT_TRUE(loaded) << debugOutput;
    EXPECT_EQ(km::g_gui.pImages->size(), 0);
    EXPECT_NE(debugOutput.find("GuiManager : Error : Can't load image " + outside + "\n"), std::string::npos);
    EXPECT_NE(debugOutput.find("GuiManager : Error : Can't load image ..\\logo.tga\n"), std::string::npos);
}

TEST_F(GuiManagerTest, DrawingStartsWithTheSixthCallAndClearFreesEverything)
{
    std::unique_ptr<km::GuiManager> m(LoadMenu());
    ASSERT_TRUE(loaded);
    // A panel directly inside "screen" starts hidden, so without this call the sixth draw would
    // have no huge image to show.
    ASSERT_TRUE(m->showPanel("screen.background"));
    for (int i = 0; i < 5; ++i)
        m->draw();
    EXPECT_TRUE(canvas.drawn().empty());
    m->draw();
    EXPECT_FALSE(Lines("huge").empty());

    // The press goes straight to the input box to give it the focus, and the hovered element is
    // set by hand. Both shared pointers then refer to elements that clear() destroys, so it has to
    // null them.
    m->findPanel("screen.mainMenu.name")->handleEvent(GuiEvent{km::kGuiButtonDown, 0, 0, 0});
    km::g_gui.pHovered = m->findPanel("screen.mainMenu.start");
    m->clear();
    EXPECT_TRUE(m->registeredElements().empty());
    EXPECT_EQ(km::g_gui.pImages, nullptr);
    EXPECT_TRUE(km::g_gui.hugeImages.empty());
    EXPECT_EQ(km::g_gui.pHovered, nullptr);
    EXPECT_EQ(km::g_gui.pFocusedInputBox, nullptr);
    EXPECT_TRUE(m->resources.empty());
    // Font lookup must miss as well: it handed out addresses of entries in the resource list that
    // is now empty.
    EXPECT_EQ(km::guiResource_findByName("normal"), nullptr);
}
