// The object debug overlay: silent with every switch off, its layers by switch, and the text
// panel's rows on a single-player machine, on a client and for a goid the map has lost.
#include "objects/ObjectDebugPanel.h"

#include "gfx/EngineTestSupport.h"
#include "net/NetObjects.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/RecordedPipe.h"
#include "services/DebugSwitches.h"
#include "support/ObjectWorld.h"

#include <string>
#include <vector>

using namespace km;
using objtest::Drawn;

namespace {

// Replaces the unit's own draw routine so that it adds nothing to the recorded draws.
void NoDraw(_OBJECT*) {}

// Each test sets switches or hooks on one unit, then either reads the draws recorded by run() or
// splits the panel's text with Rows(). Switches, hooks and the draw engine are global, so both
// SetUp and TearDown put them back.
class ObjectDebugPanel : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        gfxtest::ResetEngineStatics();
        ASSERT_EQ(engine.init(nullptr, false, 640, 480, 0, 0, false, 32, 1), 0);
        SetObjectDrawEngine(&engine);
        g_debugSwitches = DebugSwitches{};
        GetObjectDebugPanelHooks() = ObjectDebugPanelHooks{};
        // A view at the origin with scale 1 makes map and screen coordinates the same, so tests
        // can compare the positions they passed in.
        GetObjectHooks().shell.getView = [] { return ObjectViewRect{0, 0, 640, 480, 1.0f}; };
        unit = NewMain(1, objtest::ROW_UNIT, 100.0f, 120.0f);
        unit->pfnDraw = NoDraw;
    }
    // The draw engine pointer is cleared before the engine is freed, so nothing is left pointing
    // at it. The world is torn down while the engine still exists.
    void TearDown() override
    {
        g_debugSwitches = DebugSwitches{};
        GetObjectDebugPanelHooks() = ObjectDebugPanelHooks{};
        SetObjectDrawEngine(nullptr);
        ObjectWorld::TearDown();
        engine.free();
    }
    // Empties the pipe first so that each call returns only its own draws, and copies them out
    // while the pipe is still open.
    std::vector<Drawn> run()
    {
        engine.resetPipe();
        engine.beginPipe();
        DrawObjectDebugPanel(gDrawList, false);
        std::vector<Drawn> out = objtest::RecordedDraws(engine);
        engine.endPipe();
        return out;
    }
    static std::vector<std::string> Rows(const std::string& text)
    {
        std::vector<std::string> rows;
        size_t start = 0;
        // Runs one past the last character so that the final row is added without a closing
        // semicolon. "a;b" gives two rows, "a;b;" a third, empty one, and an empty text a single
        // empty row.
        for (size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || text[i] == ';') {
                rows.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        return rows;
    }

    // Members are built in this order and destroyed in reverse, so the log, the error boxes and
    // the null driver's factory are in place before the engine and outlast it.
    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{platform::render::DriverFactory([] { return platform::render::MakeNullDriver(); })};
    CGfxEngine engine;
    _OBJECT* unit = nullptr;
};

TEST_F(ObjectDebugPanel, EverySwitchOffDrawsNothingAndEachLayerDrawsAlone)
{
    // Selection and target are set before the first run, so an empty result shows that the
    // switches keep the overlay quiet, not a lack of things to draw.
    unit->bSelected = 1;
    unit->hTarget.set(NewMain(2, objtest::ROW_UNIT, 300.0f, 120.0f));
    EXPECT_TRUE(run().empty());

    // Two layers share the line operation 205, so only the colour tells the target line from the
    // fire directions. Each case starts from cleared switches, which keeps a layer of the case
    // before from passing for this one.
    struct Case
    {
        const char* name;
        void (*on)(DebugSwitches&);
        int16_t op;
        uint32_t colour;
    } cases[] = {
        {"debug mode 2: the position", [](DebugSwitches& d) { d.sObjectPanelMode = 2; }, 203, 0xffff0000u},
        {"links: the target line", [](DebugSwitches& d) { d.bPanel512 = 1; }, 205, 0xff404040u},
        {"fire directions", [](DebugSwitches& d) { d.bPanel518 = 1; }, 205, 0xff008000u},
    };
    unit->bSelectable = 1;
    for (const Case& c : cases) {
        g_debugSwitches = DebugSwitches{};
        c.on(g_debugSwitches);
        const std::vector<Drawn> drawn = run();
        bool found = false;
        for (const Drawn& d : drawn)
            found |= d.op == c.op && d.colour == c.colour;
        EXPECT_TRUE(found) << c.name;
    }
}

// The text is built anew from the unit's current state on every call, so the test changes fields
// step by step and reads the rows again.
TEST_F(ObjectDebugPanel, TheTextPanelNamesTheObjectAndItsGoid)
{
    unit->sDDWanted = 7;
    unit->sADWanted = 9;
    unit->sOffsetX = 0;
    unit->sOffsetY = 0;
    std::vector<std::string> rows = Rows(BuildObjectDebugText(unit));
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[0], "\\BsObjNr: " + std::to_string(unit->sObjNr) + " (PT1) (pos: 100/120)");
    EXPECT_EQ(rows[1], "\\bsDDWanted: 7");
    EXPECT_EQ(rows[2], "\\bsADWanted: 9");
    // The weapon (reload 2000) is a quarter through.
    unit->lReloadTimeB = 500;
    unit->sLoaded = 1;
    unit->lCmdFlags &= ~(1 << 13);
    rows = Rows(BuildObjectDebugText(unit));
    EXPECT_EQ(rows[3], "25 % / 1");
    EXPECT_EQ(rows[4], "\\goid: " + std::to_string(unit->goid) + ", uid: " + std::to_string(unit->uid) +
                           ", oid->getObject()->sObjNr:" + std::to_string(unit->sObjNr));

    // The unit itself lives on; only the lookup by goid fails now. The panel must report that in a
    // row of its own instead of following a missing object.
    gObjectUidMap.remove(unit->goid);
    rows = Rows(BuildObjectDebugText(unit));
    EXPECT_EQ(rows[5], "\\roid->getObject()->sObjNr: OUCH, not there !!!");
    // Seen by parties 1 and 3, of which only 1 is in play; heard by 2.
    GetObjectHooks().fog.isPartyInPlay = [](int16_t party) { return party == 1 || party == 2; };
    // Party 3 has its flag set but is not in play, so it must be missing from the visible list.
    // Party 2 is revealed without being visible and appears only under the hearable ones.
    unit->bVisibleTo[1] = unit->bVisibleTo[3] = 1;
    unit->bVisibleTo[2] = 0;
    unit->sRevealedTo[2] = 1;
    unit->sAnimState = 4;
    unit->sDDir = 5;
    unit->sADir = 6;
    for (int i = 0; i < 3; ++i)
        unit->sLayerFrame[i] = static_cast<int16_t>(i + 1);
    const std::string text = BuildObjectDebugText(unit);
    EXPECT_NE(text.find(";\\BVISIBLE FOR:1,;;\\BHEARABLE FOR:2,;"), std::string::npos) << text;
    EXPECT_NE(text.find("astate: 4, ddir: 5, adir: 6;animFrames: 1 2 3;"), std::string::npos) << text;
}

// A client gets two more rows after the first, the host's number and the local number it maps to,
// which move sDDWanted from row 1 to row 3.
TEST_F(ObjectDebugPanel, AClientShowsTheHostsNumberAndItsOwn)
{
    net.beClient();
    unit->sHostObjNr = 42;
    unit->sDDWanted = 0;
    gClientObjNrs[42] = unit->sObjNr;
    const std::vector<std::string> rows = Rows(BuildObjectDebugText(unit));
    // The table is global, and a failing ASSERT leaves the test at once, so the entry is cleared
    // before the first check.
    gClientObjNrs[42] = 0;
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[1], "\\BsHostObjNr: 42");
    EXPECT_EQ(rows[2], "\\gClientObjNrs[sHostObjNr]: " + std::to_string(unit->sObjNr));
    EXPECT_EQ(rows[3], "\\bsDDWanted: 0");
}

TEST_F(ObjectDebugPanel, RouteRequestsComeThroughTheQueuesAccessor)
{
    unit->bSelected = 1;
    g_debugSwitches.bRouteRequests = 1;
    // Three points give two lines, two numbers and two frames. The first entry is only the start
    // of the first line; numbering begins at 0 with the second entry.
    GetObjectDebugPanelHooks().routeRequests = [](const _OBJECT*) {
        return std::vector<RouteRequestView>{{3, 10, 10}, {4, 50, 60}, {4, 90, 60}};
    };
    const std::vector<Drawn> drawn = run();
    const std::vector<Drawn> texts = objtest::OnlyOp(drawn, 218);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "0");
    EXPECT_EQ(texts[1].text, "1");
    const std::vector<Drawn> lines = objtest::OnlyOp(drawn, 205);
    // Each line starts at the point before its target: 10 to 50, then 50 to 90.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].x, 10) << "the first line starts at the start point";
    EXPECT_EQ(lines[1].x, 50);
    const std::vector<Drawn> frames = objtest::OnlyOp(drawn, 204);
    // The two frames differ in colour, so their order in the recorded draws matters here.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].colour, 0xff808080u);
    EXPECT_EQ(frames[1].colour, 0xff800000u);
}

} // namespace
