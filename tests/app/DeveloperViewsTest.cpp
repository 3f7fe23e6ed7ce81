// The developer's views: which switch draws which view in a game frame, the statistics block, the
// texts of the trigger, route and sector views and of the min-tile box, and the raster previews.
#include "FrameFixture.h"
#include "gfx/EngineTestSupport.h"

#include "app/DeveloperViews.h"
#include "app/ServiceConnections.h"
#include "gfx/GfxDrawUtils.h"
#include "gfx/Font.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/_mrb.h"
#include "map/FogOfWarMap.h"
#include "services/DebugSwitches.h"
#include "services/MouseInput.h"
#include "services/ShellState.h"
#include "support/GoldenImage.h"
#include "support/RecordingTxtRenderer.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptDebugTarget.h"
#include "zaririvo_lib/ScriptDebugViews.h"
#include "zaririvo_lib/ScriptLine.h"

#include "TestSourceDir.h"

#include <cstdarg>
#include <set>

namespace {

// Drives the developer views with made-up data and checks what they write and draw. In
// DeveloperViewsFrame the sources and text sinks are recorders, so a whole game frame or a direct
// call to one view leaves view names in one container and formatted strings in another.
// DeveloperViewsGolden sends text through a real font instead and compares pixels of the software
// back-end. The last tests lay out the console and script debugger windows. Switches, sources,
// sinks, mouse and window pointers are globals, so the fixtures and tests reset them.
constexpr int kScreenWidth = 320, kScreenHeight = 240;

// Every source answers with a little data and notes the view that asked; the text sink notes
// what it was given.
class DeveloperViewsFrame : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        gfxtest::ResetEngineStatics();
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, kScreenWidth, kScreenHeight, 0, 0, false, 32, 1), 0);
        ResetDebugSwitches();
        // Cleared here because TearDown does not touch them: the statistics test, for one, ends
        // with the console open.
        bConsoleOpen = bDebuggerOpen = false;
        ConnectDebugViews();
        ConnectGfxFrameSteps();
        // The order matters: the connect calls above hook the views into the frame and may fill in
        // real sources, which are wiped here and replaced by the recording ones below.
        GetDeveloperViewSources() = DeveloperViewSources{};
        fakeText();
        fakeSources();
        fog.create(32, 256, 256);
        engine.sceneBegin(); // the views called on their own draw into a scene as the frame's do
    }
    // The sinks and sources capture this fixture, so they must be emptied before it is destroyed.
    void TearDown() override
    {
        engine.sceneEnd();
        GetDeveloperViewText() = DeveloperViewText{};
        GetDeveloperViewSources() = DeveloperViewSources{};
        GfxDrawUtils() = GfxDrawUtilsContext{};
        ReleaseRasterPreview();
        ResetDebugSwitches();
        MouseState = MouseStateRecord{};
        FrameFixture::TearDown();
    }

    // Each sink prefixes its record with its own kind: debug, the font's name (system for a null
    // font), box or window. viewsOfTexts tells the views apart by these prefixes, so a changed
    // format has to be changed there too. An effect is appended only when it is not zero.
    void fakeText()
    {
        DeveloperViewText& t = GetDeveloperViewText();
        t.debugText = [this](int32_t column, int32_t row, const char* text) {
            texts.push_back("debug " + std::to_string(column) + "," + std::to_string(row) + " " + text);
        };
        t.text = [this](const char* font, int32_t x, int32_t y, const char* text, int32_t effect,
                        intptr_t parameter) {
            std::string line = std::string(font ? font : "system") + " " + std::to_string(x) + "," +
                               std::to_string(y) + " " + text;
            if (effect)
                line +=
                    Format(" [effect %08X %d]", static_cast<unsigned>(effect), static_cast<int>(parameter));
            texts.push_back(line);
        };
        t.textBox = [this](int32_t x, int32_t y, const char* text) {
            texts.push_back("box " + std::to_string(x) + "," + std::to_string(y) + " " + text);
        };
        t.textWindow = [this](const DeveloperTextWindow& w, const std::string& text) {
            texts.push_back(
                Format("window %s %d,%d %dx%d lines %d\n", w.font, w.x, w.y, w.width, w.height, w.lines) +
                text);
        };
    }

    // Makes a source that notes the view's name when it is asked and then returns a copy of the
    // value. The note is made even for an empty answer, so an empty route queue still shows that
    // its view ran.
    template <class R> std::function<R()> answer(const char* view, R value)
    {
        return [this, view, value] {
            views.insert(view);
            return value;
        };
    }

    // Most sources note a view when asked. The frame rate does not, because both the frame counter
    // and the statistics show it and the call would not tell which one ran; those two are
    // recognised by their texts. Several answers are null, false or empty, so that a view can be
    // seen to run without needing real data.
    void fakeSources()
    {
        DeveloperViewSources& s = GetDeveloperViewSources();
        s.framesPerSecond = [] { return 60; };
        s.maskTileCount = [] { return 0; };
        s.liveObjects = answer("statistics", 12);
        s.inNetworkGame = [] { return false; };
        s.rasterMap = [this](int32_t) -> const km::_mrb* {
            views.insert("raster preview");
            return nullptr;
        };
        s.triggers = answer("trigger list", std::vector<DeveloperTrigger>{{1, 1, false}});
        s.routeRequests = answer("route queue", std::vector<DeveloperRouteRequest>{});
        s.opsIdGrid = [this] { views.insert("opsid grid"); };
        s.networkLinks = [this](int32_t, int32_t) { views.insert("network links"); };
        s.lineTraces = [this] { views.insert("line traces"); };
        s.tileDataGrid = [this](const uint32_t**, int32_t*, int32_t*) {
            views.insert("tile data grid");
            return false;
        };
        s.localFog = [this] {
            views.insert("fog cover");
            return &fog;
        };
        s.layerCount = answer("min-tile info", 0);
        s.minTileAt = [](int32_t, int32_t, int32_t, DeveloperMinTile*) { return false; };
        s.sectorGrid = [this](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, DeveloperSectorGrid*) {
            views.insert("sector grid");
            return false;
        };
        s.staticPushCircles = [this](int32_t, int32_t, int32_t, int32_t) { views.insert("push circles"); };
        s.regionMap = [this](int32_t which, int32_t, int32_t, int32_t, int32_t) {
            views.insert(which == 0 ? "region map 1" : "region map 2");
        };
    }

    // What the text sink was given, as views.
    std::set<std::string> viewsOfTexts() const
    {
        std::set<std::string> out;
        for (const std::string& t : texts) {
            // The order of these checks matters. A cache caption such as "system 0,116 10000000"
            // also starts with "system 0,", so the test for a space and eight hex digits at the
            // end must come before the statistics. The statistics line "0X00000000" escapes it
            // because an X, not a space, precedes its last eight digits. The length check keeps
            // the positions counted from the end from wrapping below zero. A text that fits no
            // view is kept whole, which makes the comparison fail and names it.
            if (t.rfind("fnt_dialog", 0) == 0)
                out.insert("frame counter");
            else if (t.rfind("system 200,10 ", 0) == 0)
                out.insert("cache statistics");
            else if (t.size() > 9 &&
                     t.find_first_not_of("0123456789ABCDEF", t.size() - 8) == std::string::npos &&
                     t[t.size() - 9] == ' ')
                out.insert("texture cache viewer");
            else if (t.rfind("box", 0) == 0)
                out.insert("min-tile info");
            else if (t.rfind("window fnt_ingame", 0) == 0)
                out.insert("trigger list");
            else if (t.rfind("window fnt_small", 0) == 0)
                out.insert("route queue");
            else if (t.rfind("debug", 0) == 0 || t.rfind("system 0,", 0) == 0 ||
                     t.rfind("system 120,", 0) == 0)
                out.insert("statistics");
            else
                out.insert("text: " + t);
        }
        return out;
    }

    void oneGameFrame()
    {
        g_sGameState = GAMESTATE_GAME;
        passMs(20);
        FrameTick();
    }

    // Being static, it has no hidden this argument, so the attribute counts the format as argument
    // 1 and the values from 2. Results longer than 511 characters are cut.
    static std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)))
    {
        char buffer[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        return buffer;
    }

    static void Place(km::_txtWnd& window, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        window.setX(x);
        window.setY(y);
        window.setWidth(width);
        window.setHeight(height);
    }

    gfxtest::DriverOverride driver{[] { return platform::render::MakeNullDriver(); }};
    gfxtest::RecordingSubApi api;
    CGfxEngine engine;
    CFogOfWarMap fog;
    // A set, so a source asked several times in one frame still counts as one view.
    std::set<std::string> views;
    std::vector<std::string> texts;
};

struct SwitchCase
{
    int32_t number;
    int32_t value;
    // The complete set of views expected, from sources and texts together; an extra view fails the
    // case as much as a missing one.
    std::set<std::string> drawn;
};

} // namespace

TEST_F(DeveloperViewsFrame, EachSwitchDrawsItsViewAndNoOtherInAGameFrame)
{
    // For 545 and 768 the value selects the view, so values with no view, such as 545 = 3 or 768 =
    // 10, must draw nothing. 550 and 551 are accepted by SetDebugSwitch but draw no view either.
    const SwitchCase cases[] = {
        {5, 1, {"tile data grid"}},
        {258, 1, {"raster preview"}},
        {261, 1, {"route queue"}},
        {513, 1, {"line traces"}},
        {520, 1, {"opsid grid"}},
        {521, 1, {"min-tile info"}},
        {528, 1, {"network links"}},
        {530, 1, {"cache statistics", "texture cache viewer"}},
        {531, 1, {"fog cover"}},
        {533, 1, {"trigger list"}},
        {545, 1, {"frame counter"}},
        {545, 2, {"statistics"}},
        {545, 3, {}},
        {768, 1, {"sector grid"}},
        {768, 6, {"sector grid"}},
        {768, 7, {"push circles"}},
        {768, 8, {"region map 1"}},
        {768, 9, {"region map 2"}},
        {768, 0, {}},
        {768, 10, {}},
        {550, 0x400, {}},
        {551, 0x28, {}},
    };
    // Gives the texture cache viewer of switch 530 a cache to caption; its caption is how that
    // view is recognised.
    engine.gfxCachesCreate(1, CT_NORMAL, 64, 64);
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " = " + std::to_string(c.value));
        ResetDebugSwitches();
        ASSERT_TRUE(SetDebugSwitch(c.number, c.value));
        views.clear();
        texts.clear();
        oneGameFrame();
        std::set<std::string> drawn = views;
        // A view may show up both through its source and through its text, as the min-tile box
        // does; merging the sets leaves it once.
        drawn.merge(viewsOfTexts());
        EXPECT_EQ(drawn, c.drawn);
    }
}

TEST_F(DeveloperViewsFrame, TheStatisticsBlockShowsTrafficOnlyWhenThereIsSome)
{
    DeveloperViewSources& s = GetDeveloperViewSources();
    s.framesPerSecond = [] { return 58; };
    s.maskTileCount = [] { return 3; };
    s.frameTicks = [] { return 40; };
    s.heldTextBytes = [] { return 1234; };
    s.liveObjects = [] { return 17; };
    s.partyObjects = [] { return 9; };
    s.gameBeginTick = [] { return 100; };
    s.currentTick = [] { return 54321; };
    s.levelStartMs = [] { return 1000u; };
    s.nowMs = [] { return 5000u; };
    // Captured by reference below, so later assignments change what the view reads without
    // installing the sources again.
    bool network = true;
    DeveloperTraffic traffic{1000, 8};
    s.inNetworkGame = [&] { return network; };
    s.traffic = [&] { return traffic; };
    const std::vector<std::string> head = {"debug 0,1 FPS: 58   MTs: 3", "system 0,16 40",
                                           "system 0,24 0X00000000",     "system 0,32 StrDupMem: 1234",
                                           "system 120,8 objects: 17",   "system 120,16 partyObjects: 9"};
    const std::vector<std::string> ticks = {"system 0,104 lGameBeginTick:100",
                                            "system 0,128   lCurrentTick:     54321"};
    // Puts the lines that vary between the fixed head and the tick lines; with fps false it leaves
    // out the first head line, the FPS.
    const auto expect = [&](std::vector<std::string> middle, bool fps) {
        std::vector<std::string> all(head.begin() + (fps ? 0 : 1), head.end());
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), ticks.begin(), ticks.end());
        return all;
    };

    // 1000 bytes in 8 packages average 125, and 8 packages in 5000 - 1000 ms, which is 4 seconds,
    // make 2.00 a second.
    DrawStatisticsOverlay();
    EXPECT_EQ(texts, expect({"debug 0,7 BYTES, PACKAGE SENT: 1000, 8", "debug 0,8 AVG. PACKAGE-SIZE:   125",
                             "debug 0,9 PACKAGES/SEC:        2.00"},
                            true));

    texts.clear();
    traffic = {0, 0};
    DrawStatisticsOverlay();
    EXPECT_EQ(texts, expect({"debug 0,7 BYTES, PACKAGE SENT: 0, 0"}, true))
        << "no packages: no average, no rate";

    texts.clear();
    traffic = {300, 3};
    // The level now starts at the current time, so the rate would divide by zero and is dropped,
    // while the average of 300 / 3 = 100 stays.
    s.levelStartMs = [] { return 5000u; };
    DrawStatisticsOverlay();
    EXPECT_EQ(texts,
              expect({"debug 0,7 BYTES, PACKAGE SENT: 300, 3", "debug 0,8 AVG. PACKAGE-SIZE:   100"}, true))
        << "no time since the level start: no rate";
    // A start of 0 means that no level has started. Taken as a time it would give 3 packages in 5
    // seconds, so the zero needs a check of its own.
    s.levelStartMs = [] { return 0u; };
    texts.clear();
    DrawStatisticsOverlay();
    EXPECT_EQ(texts,
              expect({"debug 0,7 BYTES, PACKAGE SENT: 300, 3", "debug 0,8 AVG. PACKAGE-SIZE:   100"}, true))
        << "no level start: no rate";

    texts.clear();
    network = false;
    bConsoleOpen = true;
    DrawStatisticsOverlay();
    EXPECT_EQ(texts, expect({}, false)) << "the console hides the FPS line; single player sends nothing";
}

TEST_F(DeveloperViewsFrame, TheFrameCounterWritesTheRateInTheDialogFontWithAShadow)
{
    SetDebugSwitch(545, 1);
    DrawFrameCounter();
    // The 60 comes from the rate set in fakeSources, and 295 is 25 pixels in from the right edge
    // of the 320-pixel screen.
    EXPECT_EQ(texts, std::vector<std::string>{"fnt_dialog 295,5 60 [effect 10000000 2]"});
}

TEST_F(DeveloperViewsFrame, TheTriggerWindowListsEveryTriggerAndWhetherItFired)
{
    GetDeveloperViewSources().triggers = [] {
        return std::vector<DeveloperTrigger>{{1, 2, false}, {4, 1, true}, {7, 3, false}};
    };
    DrawTriggerList();
    EXPECT_EQ(texts, std::vector<std::string>{"window fnt_ingame 100,100 100x300 lines 0\n"
                                              "id:1 ow:2\nid:4 ow:1 - fired\nid:7 ow:3\n"});
}

TEST_F(DeveloperViewsFrame, TheRouteListNamesEachRequestAndMarksGoneObjects)
{
    DeveloperViewSources& s = GetDeveloperViewSources();
    // The three requests cover the three forms of a row. The first kind carries the extra bits
    // 0x004, yet the name source below knows just 0x4000 itself, so the view has to strip them
    // before asking. The second has no object any more and is shown with *** and its last number,
    // 44, instead of an object id. The third has a kind without a name and gets a question mark.
    s.routeRequests = [] {
        return std::vector<DeveloperRouteRequest>{
            {0x4000 | 0x004, 250, true, 7001, 12}, {0x2000, -30, false, 0, 44}, {0xF800, 5, true, 7002, 13}};
    };
    s.routeKindName = [](int32_t kind) -> const char* {
        if (kind == 0x4000)
            return "RA_CMD_IP_FINDPATH";
        if (kind == 0x2000)
            return "RA_CMD_IP_SETDESTINATION";
        return nullptr;
    };
    // Cells are 16 pixels wide here: 10 * 16 - 32 = 128 and 4 * 16 - 16 = 48, the corner on which
    // the box is centred.
    s.markedCells = [] { return std::vector<DeveloperCell>{{10, 4}}; };
    km::CameraPositionX = 32;
    km::CameraPositionY = 16;
    api.calls.clear();
    DrawRouteQueueList();
    // TearDown does not reset the camera, so it is put back here, before the checks.
    km::CameraPositionX = km::CameraPositionY = 0;
    EXPECT_EQ(texts, std::vector<std::string>{"window fnt_small 50,50 600x140 lines 500\n"
                                              "            RA_CMD_IP_FINDPATH   250 oid:7001\n"
                                              "      RA_CMD_IP_SETDESTINATION   -30 ***   44\n"
                                              "                             ?     5 oid:7002\n"});
    const auto draws = api.draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].text(), "draw 0 4 (125,45)-(132,52)") << "a 7 x 7 box on the cell's corner (128, 48)";
}

TEST_F(DeveloperViewsFrame, OpsIdSectorsListTheirMembersThreeToALine)
{
    GetDeveloperViewSources().sectorGrid = [](int32_t view, int32_t, int32_t left, int32_t top, int32_t right,
                                              int32_t bottom, DeveloperSectorGrid* grid) {
        // Answers for one exact request, view 4 over the whole screen. If the view asked for
        // another box it would get no grid, and the texts below would be missing.
        if (view != 4 || left != 0 || top != 0 || right != kScreenWidth || bottom != kScreenHeight)
            return false;
        grid->cellWidth = grid->cellHeight = 256;
        grid->columns = 2;
        grid->rows = 1;
        grid->cells.resize(2);
        // The count is printed as given, while the members are listed by state: a live one with
        // its last number in brackets, a removed one with XXX and a gone one with no brackets. The
        // member 31 with 903 is not listed, though [[2]] still counts it. The second cell starts
        // at x 256, so its text is at 258.
        grid->cells[0].count = 2;
        grid->cells[0].members = {{31, 1, 903, DeveloperSectorMember::Live},
                                  {12, 2, 100, DeveloperSectorMember::Removed}};
        grid->cells[1].count = 4;
        grid->cells[1].members = {{1, 1, 100, DeveloperSectorMember::Live},
                                  {2, 1, 101, DeveloperSectorMember::Gone},
                                  {3, 2, 102, DeveloperSectorMember::Live},
                                  {4, 1, 103, DeveloperSectorMember::Live}};
        return true;
    };
    SetDebugSwitch(768, 4);
    DrawSectorGridView();
    EXPECT_EQ(texts,
              (std::vector<std::string>{"system 2,2 [[2]]\n12(x2)[XXX],",
                                        "system 258,2 [[4]]\n1(x1)[100],2(x1),3(x2)[102],\n4(x1)[103],",
                                        "system 60,10 opsIdSectors"}));
}

TEST_F(DeveloperViewsFrame, TheMinTileBoxDescribesTheLayersUnderTheMouse)
{
    DeveloperViewSources& s = GetDeveloperViewSources();
    s.layerCount = [] { return 5; };
    // Three layers at cell (3, 2) only; the second has bit 7 set and the third flag 0x10.
    s.minTileAt = [](int32_t layer, int32_t column, int32_t row, DeveloperMinTile* out) {
        if (column != 3 || row != 2 || layer > 2)
            return false;
        const uint16_t flags[3] = {0x0001, 0x0080, 0x0010};
        *out = {static_cast<uint16_t>(100 + layer), static_cast<uint8_t>(layer * 7), flags[layer], nullptr};
        return true;
    };
    // The second and third numbers name the layers that get the captions "lo" and "hgt". Layers
    // stand 32 pixels apart from x 10, so layer 0 puts "lo" at 10 and layer 2 puts "hgt" at 10 + 2
    // * 32 = 74.
    s.topMinTile = [](int32_t, int32_t, int16_t out[3]) {
        out[0] = 3;
        out[1] = 0;
        out[2] = 2;
    };
    // With 32-pixel cells, 100 / 32 = 3 and 70 / 32 = 2, the one cell that has layers.
    MouseState.sX = 100;
    MouseState.sY = 70;
    DrawMinTileInfo();
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "system 10,350 lo", "system 74,335 hgt",
                         "box 8,200 \\BMinTile-Info                 ;\\b;Layers@Mouse (3/2): 3;tot.Layers: 5;"
                         "m:  100,  101,  102,;e:    0,    7,   14,;a: 0001, 0080, 0010,"}));

    texts.clear();
    // -200 / 32 is -6.25 and is shown as -6, so the division drops the fraction towards zero. No
    // layer answers there, which leaves the lists empty and the captions out.
    MouseState.sX = -200; // outside the map
    DrawMinTileInfo();
    EXPECT_EQ(texts, (std::vector<std::string>{"box 8,200 \\BMinTile-Info                 ;\\b;"
                                               "Layers@Mouse (-6/2): 0;tot.Layers: 5;m:;e:;a:"}));
}

TEST_F(DeveloperViewsFrame, AMinTileBoxOfManyLayersIsCutToWhatTheBoxTakes)
{
    DeveloperViewSources& s = GetDeveloperViewSources();
    // At six characters a layer, as in "  100,", the first list alone would need 2400. No
    // topMinTile source is set, so no captions are written and the box is the one text.
    s.layerCount = [] { return 400; };
    s.minTileAt = [](int32_t, int32_t, int32_t, DeveloperMinTile* out) {
        *out = {7, 1, 0, nullptr};
        return true;
    };
    DrawMinTileInfo();
    ASSERT_EQ(texts.size(), 1u);
    // The prefix is added by the recording sink and does not count towards the 1023 characters of
    // the box text.
    EXPECT_EQ(texts[0].size(), std::string("box 8,200 ").size() + 1023);
}

// Two 16-bit rasters drawn bottom right, the second left of the first, each 5 pixels off the edges.
TEST(DeveloperViewsPicture, TheRasterPreviewsSitBottomRight)
{
    gfxtest::ResetEngineStatics();
    gfxtest::DriverOverride driver{[] { return std::make_unique<gfxtest::FakeDriver>(); }};
    gfxtest::RecordingSubApi api;
    CGfxEngine engine;
    engine.useSubApi(&api);
    ASSERT_EQ(engine.init(nullptr, false, 128, 64, 0, 0, false, 32, 1), 0);
    engine.gfxCachesCreate(4, CT_NORMAL, 256, 256);
    km::_mrb first, second;
    first.setSize(40, 20, 2);
    first.data_alloc();
    second.setSize(24, 10, 2);
    second.data_alloc();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            first.cell_set(x, y, 0x7C00); // red
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 24; ++x)
            second.cell_set(x, y, 0x001F); // blue
    // Returns the addresses of local rasters, so the sources are reset before the test ends.
    GetDeveloperViewSources().rasterMap = [&](int32_t which) { return which == 0 ? &first : &second; };
    for (int frame = 0; frame < 2; ++frame) { // the second call frees the first call's images
        engine.beginPipe();
        engine.sceneBegin();
        DrawRasterPreview();
        engine.sceneEnd();
        engine.endPipe();
        engine.finishFrame();
    }
    const auto px = [](int x, int y) { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFFu; };
    // The first raster spans x 83 to 122 and y 39 to 58, the second x 54 to 77 and y 49 to 58. The
    // five columns from 78 to 82 between them must stay black, and the last check reads x 80.
    EXPECT_EQ(px(128 - 5 - 40, 64 - 5 - 20), 0xFF0000u) << "the first's top-left";
    EXPECT_EQ(px(128 - 5 - 1, 64 - 5 - 1), 0xFF0000u) << "the first's bottom-right";
    EXPECT_EQ(px(128 - 5, 64 - 5), 0u) << "the margin";
    EXPECT_EQ(px(128 - 10 - 40 - 24, 64 - 5 - 10), 0x0000FFu) << "the second's top-left";
    EXPECT_EQ(px(128 - 10 - 40 - 1, 64 - 6), 0x0000FFu) << "the second's bottom-right";
    EXPECT_EQ(px(128 - 10 - 40 + 2, 64 - 6), 0u) << "between the two";
    GetDeveloperViewSources() = DeveloperViewSources{};
    // Frees the images the last call left behind while the engine they were drawn with still
    // exists.
    ReleaseRasterPreview();
}

namespace {

// The views on the software back-end with a system font whose every letter is a 5 x 7 block.
class DeveloperViewsGolden : public ::testing::Test
{
protected:
    // Tall enough for the min-tile strip and its captions, whose picture covers rows 290 to 359.
    static constexpr int kWidth = 128, kHeight = 360;

    void SetUp() override
    {
        gfxtest::ResetEngineStatics();
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, kWidth, kHeight, 0, 0, false, 32, 1), 0);
        engine.gfxCachesCreate(2, CT_NORMAL, 64, 64);
        engine.gfxCachesMinTileCreate(1, CT_NORMAL, 128, 128);
        glyph = gfxtest::solidImage(5, 7, 0xFFFF);
        // One image serves the whole range from A to z. Digits and spaces have a null entry, so
        // the golden pictures do not depend on any numbers in the texts.
        for (int c = 'A'; c <= 'z'; ++c)
            table[c] = glyph.get();
        font.computeMetrics(table);
        engine.cachePureGfx(glyph.get());
        engine.gfxCachesUnlock();
        GfxDrawUtils() = GfxDrawUtilsContext{};
        GfxDrawUtils().systemFont = &font;
        ResetDebugSwitches();
        ConnectDeveloperViewText();
        GetDeveloperViewText().textBox = nullptr; // the box sits off this small screen
        engine.sceneBegin();
        engine.setDrawMode(7);
        engine.setColor(0xFF203040);
        // Paints the ground 0x203040 that the pixel checks below use to tell an untouched pixel
        // from a drawn one.
        engine.drawRect(nullptr, 0, 0, kWidth - 1, kHeight - 1);
        engine.beginPipe();
    }
    void TearDown() override
    {
        engine.sceneEnd();
        GetDeveloperViewText() = DeveloperViewText{};
        GetDeveloperViewSources() = DeveloperViewSources{};
        GfxDrawUtils() = GfxDrawUtilsContext{};
        ResetDebugSwitches();
        MouseState = MouseStateRecord{};
        km::CameraPositionX = km::CameraPositionY = 0;
    }
    // Closes the pipe that SetUp opened and finishes the frame; the tests read pixels after this
    // call.
    void replay()
    {
        engine.endPipe();
        engine.finishFrame();
    }
    uint32_t px(int x, int y) const { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFFu; }
    // Encodes the full width of the screen from row top downwards, so row 0 of the picture is row
    // top of the frame.
    std::string picture(int top, int height) const
    {
        return testsupport::EncodeRuns(kWidth, height, [this, top](int x, int y) { return px(x, top + y); });
    }
    static std::string golden(const char* name)
    {
        return std::string(KM_TEST_SOURCE_DIR) + "/golden/" + name;
    }

    gfxtest::DriverOverride driver{[] { return std::make_unique<gfxtest::FakeDriver>(); }};
    gfxtest::RecordingSubApi api;
    CGfxEngine engine;
    gfxtest::ImagePtr glyph;
    // Borrows the image owned by glyph; an entry left null is a character without a picture.
    PureGfx* table[256] = {};
    km::CFont font;
};

// The holder owns the tile, and the returned pointer is good for as long as the holder keeps it.
GfxMinTile* SolidTile(std::unique_ptr<GfxMinTile>& holder, uint16_t pixel)
{
    holder = std::make_unique<GfxMinTile>();
    holder->pPixels = std::make_unique<uint16_t[]>(32 * 32);
    std::fill_n(holder->pPixels.get(), 32 * 32, pixel);
    return holder.get();
}

} // namespace

// Three layers under the mouse: the green strip behind them, the middle one framed for bit 7,
// "lo" under the first and "hgt" under the third.
TEST_F(DeveloperViewsGolden, TheMinTileStripShowsTheLayersUnderTheMouse)
{
    std::unique_ptr<GfxMinTile> tiles[3];
    GfxMinTile* shown[3] = {SolidTile(tiles[0], 0x801F), SolidTile(tiles[1], 0x83E0),
                            SolidTile(tiles[2], 0xFC00)};
    DeveloperViewSources& s = GetDeveloperViewSources();
    s.layerCount = [] { return 3; };
    // Just the top-left cell has layers, and the mouse at 5,5 is inside it. Bit 7 is set on the
    // middle layer alone, so one frame is expected.
    s.minTileAt = [&](int32_t layer, int32_t column, int32_t row, DeveloperMinTile* out) {
        if (column != 0 || row != 0)
            return false;
        *out = {static_cast<uint16_t>(layer), 0, static_cast<uint16_t>(layer == 1 ? 0x80 : 0), shown[layer]};
        return true;
    };
    s.topMinTile = [](int32_t, int32_t, int16_t out[3]) {
        out[0] = 3;
        out[1] = 0;
        out[2] = 2;
    };
    MouseState.sX = 5;
    MouseState.sY = 5;
    DrawMinTileInfo();
    replay();
    // With layers 32 pixels apart from x 10, x 20 falls in the first tile (10 to 41) and x 90 in
    // the third (74 to 105).
    EXPECT_EQ(px(20, 310), 0x0000FFu) << "the first layer's tile";
    EXPECT_EQ(px(90, 310), 0xFF0000u) << "the third layer's tile";
    // The letters are solid 5 by 7 blocks, so a pixel just inside a caption's first letter must
    // differ from the ground.
    EXPECT_NE(px(10, 352), 0x203040u) << "\"lo\" under the first layer";
    EXPECT_NE(px(74, 337), 0x203040u) << "\"hgt\" under the third layer";
    EXPECT_TRUE(testsupport::MatchesGolden(picture(290, 70), golden("min_tile_strip.txt")));
}

// A map of 64 x 48 in 16-pixel fog cells: the covered cells are filled in plain grey whatever was
// drawn before them, the grid lines lie over all.
TEST_F(DeveloperViewsGolden, TheFogCoverGridFillsTheCoveredCells)
{
    gfxtest::ImagePtr red = gfxtest::solidImage(8, 8, 0xFC00);
    engine.cachePureGfx(red.get());
    engine.gfxCachesUnlock();
    engine.setDrawMode(7);
    // At x 100 the image lies outside the 64-pixel map and hides no fog cell. It is there to be
    // the draw right before the grid, whose fill must not pick up its texture or colour.
    engine.drawPureGfx(red.get(), 100.0f, 40.0f);
    CFogOfWarMap fog;
    fog.create(16, 64, 48);
    for (int32_t row = 0; row < fog.getHeight(); ++row)
        for (int32_t column = 0; column < fog.getWidth(); ++column)
            fog.cell_set(column, row, column >= 3 ? CFogOfWarMap::kUnexplored : 0);
    GetDeveloperViewSources().localFog = [&fog] { return &fog; };
    SetDebugSwitch(531, 1);
    DrawFogCoverGrid();
    replay();
    // Each channel of the ground gains 0x80: 0x20, 0x30 and 0x40 become 0xA0, 0xB0 and 0xC0.
    EXPECT_EQ(px(40, 8), 0xA0B0C0u) << "a covered cell: the ground with grey added";
    EXPECT_EQ(px(8, 8), 0x203040u) << "an uncovered cell keeps the ground";
    EXPECT_TRUE(testsupport::MatchesGolden(picture(0, 64), golden("fog_cover_grid.txt")));
}

TEST_F(DeveloperViewsFrame, TheCacheViewerShowsOneColumnOnAScreenNarrowerThanAThumbnail)
{
    engine.gfxCachesCreate(3, CT_NORMAL, 64, 64);
    const int32_t width = CGfxEngine::s_lScreenWidth;
    // Thumbnails are 64 pixels wide and 68 apart, so 60 pixels have room for none; the view must
    // still use one column, with the captions at 116, 184 and 252. The width is a static of the
    // engine and is restored before the check, whatever its result.
    CGfxEngine::s_lScreenWidth = 60;
    DrawTextureCacheViewer(1);
    CGfxEngine::s_lScreenWidth = width;
    EXPECT_EQ(texts, (std::vector<std::string>{"system 0,116 10000000", "system 0,184 10000000",
                                               "system 0,252 10000000"}));
}

TEST_F(DeveloperViewsFrame, TheCacheViewerListsTheMinTileCachesByKindAndScrollsWhileDragged)
{
    // Two caches of one kind and one of the other: the viewer's value 2 lists the normal ones side
    // by side, 68 pixels apart, and value 3 the alpha one.
    engine.gfxCachesMinTileCreate(2, CT_NORMAL, 64, 64);
    engine.gfxCachesMinTileCreate(1, CT_ALPHA4444, 64, 64);
    DrawTextureCacheViewer(2);
    EXPECT_EQ(texts, (std::vector<std::string>{"system 0,116 10000000", "system 68,116 10000000"}));
    texts.clear();
    DrawTextureCacheViewer(3);
    EXPECT_EQ(texts, std::vector<std::string>{"system 0,116 10000000"});
    texts.clear();
    // The first call with the button down just takes the mouse position, so the caption stays at
    // 116. Moving from 10 to 30 is a drag of 20, and at five pixels of scroll for each pixel of
    // drag the caption goes to 116 + 100 = 216.
    MouseState.bDown[0] = true;
    MouseState.sY = 10;
    DrawTextureCacheViewer(3);
    MouseState.sY = 30;
    DrawTextureCacheViewer(3);
    MouseState.bDown[0] = false;
    DrawTextureCacheViewer(3);
    EXPECT_EQ(texts, (std::vector<std::string>{"system 0,116 10000000", "system 0,216 10000000",
                                               "system 0,216 10000000"}))
        << "20 pixels of drag scroll by 100, and the scroll stays after the release";
}

TEST_F(DeveloperViewsFrame, TheConsoleTakesTheTopHalfOfTheScreen)
{
    CDbgConsoleView console(nullptr, nullptr);
    g_pConsoleView = &console;
    bConsoleOpen = true;
    LayoutConsoleWindows();
    EXPECT_EQ((std::vector<int32_t>{console.getX(), console.getY(), console.getWidth(), console.getHeight()}),
              (std::vector<int32_t>{0, 0, kScreenWidth, kScreenHeight / 2}));
    bConsoleOpen = false;
    bDebuggerOpen = true;
    // Moves the console away from where the first layout put it, so the check below passes only if
    // the menu's layout places it again.
    Place(console, 5, 5, 10, 10);
    LayoutConsoleWindowMenu();
    EXPECT_EQ((std::vector<int32_t>{console.getX(), console.getY(), console.getWidth(), console.getHeight()}),
              (std::vector<int32_t>{0, 0, kScreenWidth, kScreenHeight / 2}))
        << "over the menu the debugger leaves the console the width and half the height";
    bDebuggerOpen = false;
    g_pConsoleView = nullptr;
}

// With the debugger open its views and the console tile the screen: source and console left of the
// split, threads, expressions and stack right of it, nothing overlapping.
TEST_F(DeveloperViewsFrame, TheDebuggersViewsTileTheScreen)
{
    CScriptContext context(0);
    CScriptDebugTarget target{&context};
    km::CFont font;
    CDbgSourceView source{&font, &target};
    CDbgThreadsView threads{&font, &target, &source};
    CDbgStackView stack{&font, &target};
    CDbgExpressionsView expressions{&font, &target};
    CDbgConsoleView console{&font, &target};
    g_DebuggerViews.source = &source;
    g_DebuggerViews.threads = &threads;
    g_DebuggerViews.stack = &stack;
    g_DebuggerViews.expressions = &expressions;
    g_pConsoleView = &console;
    bDebuggerOpen = true;
    LayoutConsoleWindows();
    const km::_txtWnd* windows[] = {&source, &console, &threads, &expressions, &stack};
    int64_t area = 0;
    for (size_t i = 0; i < std::size(windows); ++i) {
        const km::_txtWnd& a = *windows[i];
        area += int64_t{a.getWidth()} * a.getHeight();
        for (size_t j = i + 1; j < std::size(windows); ++j) {
            const km::_txtWnd& b = *windows[j];
            // getX2 and getY2 give the last pixel inside a window, hence the + 1: windows that
            // merely touch do not count as overlapping.
            EXPECT_FALSE(a.getX() < b.getX2() + 1 && b.getX() < a.getX2() + 1 && a.getY() < b.getY2() + 1 &&
                         b.getY() < a.getY2() + 1)
                << i << " overlaps " << j;
        }
    }
    // Without overlaps, a total of 320 * 240 = 76800 pixels means that windows inside the screen
    // leave no gap.
    EXPECT_EQ(area, int64_t{kScreenWidth} * kScreenHeight);
    EXPECT_EQ((std::vector<int32_t>{source.getX(), source.getY(), source.getWidth(), console.getY()}),
              (std::vector<int32_t>{0, 0, kScreenWidth / 2, source.getY2() + 1}))
        << "the source at the top left, the console under it";
    EXPECT_EQ(threads.getX(), kScreenWidth / 2);
    g_DebuggerViews = ScriptDebuggerViews{};
    g_pConsoleView = nullptr;
    bDebuggerOpen = false;
}

// The split between the debugger's columns moves with a drag that starts on it, and only then.
TEST_F(DeveloperViewsFrame, DraggingTheDebuggersSplitMovesItsColumns)
{
    CScriptContext context(0);
    CScriptDebugTarget target{&context};
    km::CFont font;
    CDbgSourceView source{&font, &target};
    CDbgThreadsView threads{&font, &target, &source};
    g_DebuggerViews.source = &source;
    g_DebuggerViews.threads = &threads;
    bDebuggerOpen = true;
    // One call is one frame. The layout remembers the button and the split from the frame before,
    // so the steps below depend on their order.
    const auto frame = [](int16_t x, bool down) {
        MouseState.sX = x;
        MouseState.bDown[0] = down;
        LayoutConsoleWindows();
    };
    struct Step
    {
        int16_t x;
        bool down;
        int32_t split; // where the threads view begins after the frame
    };
    // What counts is where the button goes down. The press at 80 is far from the split at 160, and
    // moving on with the button held does not catch it. The press at 162 is close enough, and from
    // then on the split follows the mouse until the release. The last row brings it back to 160,
    // where the tiling test expects it.
    const Step steps[] = {
        {160, false, 160}, {80, true, 160},  // a press beside the split
        {40, true, 160},   {40, false, 160}, // does not drag it
        {162, true, 162},  {80, true, 80},   // a press on it does, at the mouse's share of the width
        {240, true, 240},  {240, false, 240}, {100, false, 240}, // released, it stays
        {241, true, 241},  {160, true, 160},  {160, false, 160}, // back to the middle
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        frame(steps[i].x, steps[i].down);
        EXPECT_EQ(threads.getX(), steps[i].split) << "after step " << i;
        // The source starts at the left edge, so its width must equal the start of the threads
        // view for the columns to meet.
        EXPECT_EQ(source.getWidth(), threads.getX()) << "after step " << i;
    }
    g_DebuggerViews = ScriptDebuggerViews{};
    bDebuggerOpen = false;
}

// A thread that stops at a breakpoint is shown where it stands once, before the views are laid out.
TEST_F(DeveloperViewsFrame, TheDebuggerFollowsAThreadThatStopped)
{
    km::test::RecordingTxtRenderer renderer;
    km::SetTextRenderer(&renderer);
    CScriptContext context(0);
    ASSERT_TRUE(context.addCodepart("t\\follow.script",
                                    "int x;\nfunction main()\n{\n    x = 1;\n    x = 2;\n    x = 3;\n}\n"));
    ASSERT_TRUE(context.compile());
    CScriptDebugTarget target{&context};
    context.pDebugHook = &target;
    km::CFont font;
    CDbgSourceView source{&font, &target};
    CDbgThreadsView threads{&font, &target, &source};
    g_DebuggerViews.source = &source;
    g_DebuggerViews.threads = &threads;
    bDebuggerOpen = true;
    // Lines count from 0: "int x;" is 0, "function main()" 1, the brace 2, "x = 1" 3 and "x = 2"
    // 4, the line the source cursor must reach.
    context.codeparts.front()->lines[4]->wFlags |= CScriptLine::FLAG_BREAK_ALL; // "x = 2"
    ASSERT_TRUE(context.start("main", CScriptContext::RUNSTATE_RUN));
    context.tick(10);
    ASSERT_EQ(context.sRunState, CScriptContext::RUNSTATE_PAUSED);
    ASSERT_TRUE(target.bStopped);
    threads.getPainter()->paint();
    ASSERT_EQ(threads.findThreadRow(target.lSelectedThread), 0);
    EXPECT_EQ(threads.findThreadRow(target.lSelectedThread + 100), -1);
    // The layout takes up the stop: it clears bStopped, highlights the stopped thread's row and
    // moves the source cursor to its line. Because the flag is then clear, the second layout below
    // leaves the cursor where it was put.
    LayoutConsoleWindows();
    EXPECT_FALSE(target.bStopped);
    EXPECT_EQ(threads.area.getHighlight(), 0);
    EXPECT_EQ(source.area.getCursorLine(), 4);
    source.area.setCursorLine(1);
    LayoutConsoleWindows();
    EXPECT_EQ(source.area.getCursorLine(), 1) << "the developer's own cursor stays until the next stop";
    // target is destroyed before context, as it was declared later, so the context must not keep a
    // pointer to it. The view pointers and the renderer are locals too and are taken out of their
    // globals for the same reason.
    context.pDebugHook = nullptr;
    g_DebuggerViews = ScriptDebuggerViews{};
    bDebuggerOpen = false;
    km::SetTextRenderer(nullptr);
}
