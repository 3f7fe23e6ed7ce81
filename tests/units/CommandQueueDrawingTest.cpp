// What the destination markers and the command-queue display hand the engine: the marker's frame,
// place and fading colour, the dotted ways of queued orders with their end icons, the patrol's
// closing way near the pointer, and the debug list's text boxes and their links.
#include "units/DestinationMarkers.h"

#include "gfx/EngineTestSupport.h"
#include "gfx/Font.h"
#include "gfx/GameResources.h"
#include "gfx/GfxDrawUtils.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/ShellServices.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/ops/PartyColors.h"
#include "services/GameClock.h"
#include "services/MouseInput.h"
#include "services/PartyRecord.h"
#include "support/GoldenImage.h"
#include "support/ObjectWorld.h"
#include "support/RecordingSubApi.h"
#include "units/ObjectSteps.h"

#include "TestSourceDir.h"
#include "support/PipeOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace km;

namespace {

using namespace testsupport::pipeop;

class CommandQueueDrawing : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        gfxtest::ResetEngineStatics();
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1), 0);
        engine.gfxCachesCreate(4, CT_NORMAL, 256, 256);
        SetObjectDrawEngine(&engine);
        for (auto [name, count, size] :
             {std::tuple{"GUI_BigCursors", 5, 80}, std::tuple{"GUI_DestinationDots", 4, 40},
              std::tuple{"GUI_Cursors", 5, 40}}) {
            auto* set = new CGfxSet();
            for (int i = 0; i < count; ++i)
                set->set(
                    i, gfxtest::solidImage(static_cast<int16_t>(size), static_cast<int16_t>(size)).release());
            gResGfx.add(name, set, 0);
            sets.push_back(set);
        }
        GetGameResourceHooks().findGfx = [](const char* name) -> CGfxSet* {
            const auto* e = gResGfx.find(name);
            return e ? dynamic_cast<CGfxSet*>(e->resource) : nullptr;
        };
        ForgetDestinationMarkerGraphics();
        glyph = gfxtest::solidImage(5, 7);
        for (int c = ' '; c <= '~'; ++c)
            glyphs[c] = glyph.get();
        font.computeMetrics(glyphs);
        GfxDrawUtils() = GfxDrawUtilsContext{};
        GfxDrawUtils().systemFont = &font;
        CameraPositionX = 100;
        CameraPositionY = 50;
        MouseState = MouseStateRecord{};
        engine.beginPipe();
    }
    void TearDown() override
    {
        engine.endPipe();
        engine.resetPipe();
        for (_OBJECT* obj : listed)
            FreeCmdList(obj);
        ForgetDestinationMarkerGraphics();
        GetGameResourceHooks().findGfx = nullptr;
        GfxDrawUtils() = GfxDrawUtilsContext{};
        SetObjectDrawEngine(nullptr);
        CameraPositionX = CameraPositionY = 0;
        MouseState = MouseStateRecord{};
        g_lFrameTicks = 0;
        engine.free();
        gResGfx.clear();
        ObjectWorld::TearDown();
    }
    PureGfx* frame(int set, int index) const { return sets[static_cast<size_t>(set)]->get(index); }
    // The pipe's commands of the kinds (a text's characters copied out of the pipe), and the pipe
    // emptied for the next look.
    std::vector<GfxCommand> take(std::initializer_list<int16_t> opcodes)
    {
        std::vector<GfxCommand> found;
        texts.clear();
        for (const GfxCommand* c : engine.commands())
            for (int16_t op : opcodes)
                if (c->sOpcode == op) {
                    found.push_back(*c);
                    if (op == kText)
                        texts.emplace_back(static_cast<const char*>(c->pA));
                }
        engine.resetPipe();
        engine.beginPipe();
        return found;
    }
    // How many images of one frame of "GUI_DestinationDots" the commands draw.
    int dots(const std::vector<GfxCommand>& commands, int index) const
    {
        int n = 0;
        for (const GfxCommand& c : commands)
            n += c.sOpcode == kImage && c.pB == frame(1, index) ? 1 : 0;
        return n;
    }
    CCmdNode* node(_OBJECT* obj, int32_t destX, int32_t destY)
    {
        CCmdNode* n = NewCmdNode(GROUPCMD_GO, -1, -1, nullptr);
        n->lCmdFlags = CMDNODE_ORDERSTART | CMDNODE_POSITION;
        n->lDestX = n->lMarkX = destX;
        n->lDestY = n->lMarkY = destY;
        CGroupCmdUtils::appendCmd(obj, n);
        listed.push_back(obj);
        return n;
    }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{[] { return platform::render::MakeNullDriver(); }};
    gfxtest::RecordingSubApi api;
    CGfxEngine engine;
    std::vector<CGfxSet*> sets; // "GUI_BigCursors", "GUI_DestinationDots", "GUI_Cursors"
    gfxtest::ImagePtr glyph;
    PureGfx* glyphs[256] = {};
    CFont font;
    std::vector<_OBJECT*> listed;
    std::vector<std::string> texts; // of the last take
};

// Frame 4 of the big cursors centred on the marker's point in the view, tinted: the party colour
// half way to grey at first, half faded 1500 ms later; at 3000 ms the marker marks itself deleted.
// It is drawn at the depth of the picture's bottom edge, so the ground in front of the point does
// not cover its lower half.
TEST_F(CommandQueueDrawing, AMarkerIsHalfFadedAt1500MsAndDeletedAt3000)
{
    _OBJECT* marker = CreateDestinationMarker(700, 800);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(GetObjectDrawDepth(marker), 800 + 40) << "drawn at the depth of the picture's bottom edge";
    const uint32_t party = GetPartyColor(ObjLocalParty());
    g_lFrameTicks = 1500;
    for (int32_t age : {0, 1500}) {
        SCOPED_TRACE(age);
        DrawDestination(marker);
        const std::vector<GfxCommand> drawn = take({kDrawMode, kColour, kImage});
        ASSERT_EQ(drawn.size(), 3u);
        EXPECT_EQ(drawn[0].lA, 4) << "tinted";
        EXPECT_EQ(static_cast<uint32_t>(drawn[1].lA), DestinationMarkerColour(party, age));
        EXPECT_EQ(drawn[2].pB, frame(0, 4));
        EXPECT_EQ(drawn[2].fx, 700.0f - 40.0f - 100.0f);
        EXPECT_EQ(drawn[2].fy, 800.0f - 40.0f - 50.0f);
        EXPECT_EQ(marker->bDeleteMark, age == 0 ? 0 : 1);
    }
    EXPECT_NEAR(static_cast<int>(DestinationMarkerColour(party, 1500) >> 24), 0x80, 1) << "half faded";
}

// A way of 100 pixels at a spacing of 20: six dots, from the start on, in the grey pass and again
// in the party's colour, the end icons at the destination; a node that starts no order has none.
TEST_F(CommandQueueDrawing, AWayOf100DrawsSixDotsInEachPassAndItsEndIcons)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT, 300.0f, 200.0f);
    CCmdNode* go = node(unit, 400, 200);
    DrawCommandPath(go, false, 300, 200);
    const std::vector<GfxCommand> drawn = take({kDrawMode, kColour, kImage});
    EXPECT_EQ(dots(drawn, 0), 6);
    EXPECT_EQ(dots(drawn, 1), 6);
    EXPECT_EQ(dots(drawn, 2), 1);
    EXPECT_EQ(dots(drawn, 3), 1);
    std::vector<float> xs;
    for (const GfxCommand& c : drawn)
        if (c.sOpcode == kImage && c.pB == frame(1, 0))
            xs.push_back(c.fx);
    ASSERT_EQ(xs.size(), 6u);
    EXPECT_EQ(xs.front(), 300.0f - 100.0f - 20.0f) << "the first dot on the start";
    EXPECT_NEAR(xs[1] - xs[0], 100.0f / 6.0f, 0.01f) << "the way split evenly among the dots";
    for (const GfxCommand& c : drawn)
        if (c.sOpcode == kImage && c.pB == frame(1, 3)) {
            EXPECT_EQ(c.fx, 400.0f - 100.0f - 20.0f);
            EXPECT_EQ(c.fy, 200.0f - 50.0f - 20.0f);
        }

    go->lCmdFlags = CMDNODE_POSITION;
    DrawCommandPath(go, false, 300, 200);
    EXPECT_TRUE(take({kImage}).empty());
}

// A patrol still being laid out (no loop yet) gets the way back to the waypoint under the pointer
// while the pointer lies within 20 pixels of it, and only then.
TEST_F(CommandQueueDrawing, ThePatrolsClosingWayShowsOnlyWithin20OfAWaypoint)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT, 300.0f, 200.0f);
    unit->lCmdFlags |= CMDFLAG_PATROL;
    node(unit, 500, 200);
    node(unit, 500, 400);
    struct Case
    {
        int16_t dx;
        int ends;
    };
    for (const Case c : {Case{0, 3}, Case{20, 3}, Case{-20, 3}, Case{21, 2}, Case{-21, 2}}) {
        SCOPED_TRACE(c.dx);
        MouseState.sX = static_cast<int16_t>(500 - CameraPositionX + c.dx);
        MouseState.sY = static_cast<int16_t>(200 - CameraPositionY);
        DrawCommandQueueMarkers(unit);
        EXPECT_EQ(dots(take({kImage}), 3), c.ends);
    }
}

// The debug list of a sample queue: boxes of rows by each node's own point, with the command's
// name and parameters, "???" for a code without a name, the current node in bold with the member
// labels, and the long box cut after 3800 characters; each box is linked to its point. The rows
// drawn are kept as golden text.
TEST_F(CommandQueueDrawing, TheDebugListDrawsItsBoxesAsTheGoldenText)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT, 100.0f, 100.0f);
    DrawCommandQueueDebug(unit);
    take({kText});
    EXPECT_EQ(texts, std::vector<std::string>{"Commandqueue: empty"});

    _OBJECT* target = NewMain(3, objtest::ROW_UNIT, 700.0f, 700.0f);
    const auto add = [&](int16_t kind, int32_t ownX, int32_t ownY, uint32_t flags) {
        CCmdNode* n = NewCmdNode(kind, ownX, ownY, nullptr);
        n->lCmdFlags = flags;
        CGroupCmdUtils::appendCmd(unit, n);
        return n;
    };
    listed.push_back(unit);
    CCmdNode* go = add(GROUPCMD_GO, 100, 100, CMDNODE_MAIN | CMDNODE_ORDERSTART | CMDNODE_POSITION);
    go->lDestX = 300;
    go->lDestY = 400;
    CCmdNode* wait = add(GROUPCMD_WAIT, -1, -1, CMDNODE_PARAM_A | CMDNODE_PARAM_C | CMDNODE_DONE);
    wait->sParamA = 5;
    wait->sParamC = 7;
    add(999, 500, 500, CMDNODE_LASTING);
    add(GROUPCMD_GO, 500, 500, CMDNODE_ONESHOT)->hCmdTarget.set(target);
    for (int i = 0; i < 200; ++i)
        add(GROUPCMD_GO, 900, 600, CMDNODE_POSITION)->lDestX = i;
    unit->cmdGroupMembership.pCurrentCmd = go;
    unit->cmdGroupMembership.sCmdState = 2;
    DrawCommandQueueDebug(unit);
    const std::vector<GfxCommand> drawn = take({kText, kLine});
    std::string text;
    for (const std::string& row : texts)
        text += row + "\n";
    const auto links =
        std::count_if(drawn.begin(), drawn.end(), [](const GfxCommand& c) { return c.sOpcode == kLine; });
    // The target's number changes with the objects made before it.
    const std::string number = "(o: " + std::to_string(target->sObjNr) + ")";
    text.replace(text.find(number), number.size(), "(o: N)");
    EXPECT_TRUE(testsupport::MatchesGolden(text, std::string(KM_TEST_SOURCE_DIR) +
                                                     "/golden/command_queue_debug.txt"));
    EXPECT_EQ(links, 3) << "one link from each box to its point";
}

} // namespace
