// The command pipe: what records, what applies at once, culling at recording time, copies of texts,
// unknown opcodes, nesting errors and replay.
#include "EngineTestSupport.h"

#include "gfx/Font.h"

#include <cstring>

using gfxtest::EngineFixture;
using gfxtest::GfxCall;

namespace {

// Records engine calls between beginPipe and endPipe and compares opcodes, live state and device
// calls before and after replayPipe runs the commands in order. Some setters take effect while
// recording as well, such as clip rectangle, colour and line width, whereas others wait for the
// replay. Many tests therefore change the live value after recording, so that the final one must
// come from a command. resetPipe and finishFrame leave the command list empty.
class GfxPipe : public EngineFixture
{
protected:
    // A one-glyph font: 'a' is a 4 x 6 image.
    void makeFont()
    {
        glyph = gfxtest::solidImage(4, 6);
        glyphs[int('a')] = glyph.get();
        // The metrics are computed from the glyph table, so it has to be filled first. The table
        // holds plain pointers; the glyph member owns the image and keeps it alive.
        font.computeMetrics(glyphs);
        engine.gfxCachesCreate(1, CT_NORMAL, 64, 64);
    }

    std::vector<int16_t> opcodes() const
    {
        std::vector<int16_t> out;
        for (const GfxCommand* c : engine.commands())
            out.push_back(c->sOpcode);
        return out;
    }

    gfxtest::ImagePtr glyph;
    PureGfx* glyphs[256] = {};
    km::CFont font;
};

TEST_F(GfxPipe, SettersThatRecordOnlyLeaveTheLiveStateUntilReplay)
{
    engine.beginPipe();
    // Drops the calls made by beginPipe, so that the emptiness check below speaks for the setters
    // alone.
    api.calls.clear();
    engine.setScale(2, 2);
    engine.setGrow(3, 3);
    engine.setDrawEffect(4, 1);
    engine.setDrawMode(5);
    engine.setColor(0xFF102030);
    EXPECT_EQ(engine.scaleX(), 1.0f);
    EXPECT_EQ(engine.growX(), 0);
    EXPECT_EQ(engine.drawEffect(), 0);
    EXPECT_EQ(engine.color(0), 0xFF102030u); // applied at once...
    EXPECT_TRUE(api.calls.empty());          // ...but the device is not touched
    EXPECT_EQ(CGfxEngine::s_sLastRecordedDrawMode, 5);
    EXPECT_EQ(engine.lastRecordedColor(), 0xFF102030u);
    engine.endPipe();
    EXPECT_EQ(opcodes(), (std::vector<int16_t>{7, 6, 8, 0, 1}));
    api.calls.clear(); // the clip rectangle restored by endPipe

    engine.replayPipe();
    EXPECT_EQ(engine.growX(), 3);
    EXPECT_EQ(engine.scaleX(), 2.0f);
    EXPECT_TRUE(engine.flags() & CGfxEngine::F_GROW); // grow came last
    EXPECT_EQ(engine.drawEffect(), 4);
    EXPECT_EQ(api.texts(), (std::vector<std::string>{"preset 24", "factor FF102030"}));
    EXPECT_FALSE(engine.flags() & CGfxEngine::F_REPLAYING);

    engine.resetPipe();
    EXPECT_TRUE(engine.commands().empty());
    EXPECT_EQ(CGfxEngine::s_sLastRecordedDrawMode, -1);
    EXPECT_EQ(engine.lastRecordedColor(), 0xFFFFFFFFu);
}

TEST_F(GfxPipe, ADrawCulledAtRecordingRecordsNothing)
{
    engine.beginPipe();
    engine.setClipRect(0, 0, 100, 100, 0);
    // The test uses the clip rectangle in force while recording: 300 is beyond 99 plus the margin
    // of 20, so no 203 appears for it. Widening the clip before endPipe does not bring the
    // rectangle back.
    EXPECT_FALSE(engine.drawRect(nullptr, 300, 300, 310, 310));
    EXPECT_TRUE(engine.drawRect(nullptr, 10, 10, 20, 20));
    engine.setClipRect(0, 0, 800, 600, 0);
    engine.endPipe();
    EXPECT_EQ(opcodes(), (std::vector<int16_t>{4, 203, 4}));
    engine.replayPipe();
    ASSERT_EQ(api.draws().size(), 1u);
    EXPECT_EQ(api.draws()[0].text(), "draw 0 4 (10,10)-(21,21)");
}

TEST_F(GfxPipe, ARecordedTextIsACopy)
{
    makeFont();
    engine.setFont(&font);
    char text[] = "aa";
    engine.beginPipe();
    EXPECT_TRUE(engine.drawText(text, 10, 20));
    std::strcpy(text, "??");
    engine.endPipe();
    ASSERT_EQ(opcodes(), (std::vector<int16_t>{218}));
    EXPECT_STREQ(static_cast<const char*>(engine.commands()[0]->pA), "aa");
    // The glyph was cached at recording time, so replay draws it twice.
    EXPECT_NE(glyph->pCacheEntry, nullptr);
    engine.finishFrame();
    EXPECT_EQ(api.draws().size(), 2u);
    EXPECT_TRUE(engine.commands().empty());
}

TEST_F(GfxPipe, TextWithoutAFontRecordsNothing)
{
    engine.setFont(nullptr);
    engine.beginPipe();
    EXPECT_FALSE(engine.drawText("abc", 0, 0));
    engine.endPipe();
    EXPECT_TRUE(engine.commands().empty());
}

TEST_F(GfxPipe, UnknownOpcodesFailAloneAndReplayGoesOn)
{
    engine.beginPipe();
    engine.setLineWidth(3);
    // The command lives in memory taken from the pipe and has had no constructor run, so it is
    // assigned a fresh value before its opcode is set.
    GfxCommand* odd = static_cast<GfxCommand*>(engine.pipeAlloc(sizeof(GfxCommand)));
    *odd = GfxCommand{};
    odd->sOpcode = 14;
    engine.appendCommand(odd);
    engine.setLineWidth(5);
    engine.endPipe();
    engine.setLineWidth(1);
    // The commands are run one by one here because replayPipe would not show which of them failed.
    std::vector<bool> results;
    for (const GfxCommand* c : engine.commands())
        results.push_back(engine.executeCommand(c));
    EXPECT_EQ(results, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(engine.lineWidth(), 5);
    EXPECT_FALSE(engine.executeCommand(nullptr));
    GfxCommand quiet;
    // These opcodes are accepted and report success even with default arguments.
    for (int16_t op : {217, 219, 503, 15}) {
        quiet.sOpcode = op;
        EXPECT_TRUE(engine.executeCommand(&quiet)) << op;
    }
}

TEST_F(GfxPipe, BeginTwiceReportsOnceAndStartsAfresh)
{
    engine.setClipRect(10, 20, 300, 200, 0);
    engine.beginPipe();
    engine.setLineWidth(2);
    engine.beginPipe();
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"beginPipe() called twice."}));
    EXPECT_TRUE(engine.commands().empty());
    // A saved clip rectangle takes four stack entries, and the second beginPipe saves another one.
    // The first endPipe takes four off; the second finds no open pipe and reports it.
    EXPECT_EQ(engine.stateStack().size(), 8u); // the clip rectangle pushed twice
    engine.endPipe();
    EXPECT_EQ(engine.stateStack().size(), 4u);
    EXPECT_EQ(engine.clipRect().x, 10);
    engine.endPipe();
    EXPECT_EQ(boxes.texts.back(), "endPipe() called without beginPipe().");
}

TEST_F(GfxPipe, ClipPushesRecordTwiceAndEndPipeRestoresTheClip)
{
    engine.beginPipe();
    engine.pushClipRect(-20, 5, 100, 50, 0);
    EXPECT_EQ(engine.clipRect().x, 0); // applied at once for the visibility tests
    engine.popClipRect(0);
    engine.setClipRect(1, 2, 3, 4, 0);
    engine.endPipe();
    // Push and pop record their own opcode, 100 or 101, and then a plain clip command 4, because
    // they set the rectangle through the recording setter. The last 4 is the direct setClipRect.
    EXPECT_EQ(opcodes(), (std::vector<int16_t>{100, 4, 101, 4, 4}));
    EXPECT_EQ(engine.commands()[0]->x, -20); // the negative x is recorded as given
    EXPECT_EQ(engine.clipRect().width, 800);

    api.calls.clear();
    engine.replayPipe();
    std::vector<std::string> viewports;
    for (const auto& c : api.calls)
        viewports.push_back(c.text());
    // The doubled recording shows again as doubled viewports. The raw -20 is clamped on replay: x
    // becomes 0 and the width 100 - 20 = 80.
    EXPECT_EQ(viewports,
              (std::vector<std::string>{"viewport 0 5 80 50", "viewport 0 5 80 50", "viewport 0 0 800 600",
                                        "viewport 0 0 800 600", "viewport 1 2 3 4"}));
}

TEST_F(GfxPipe, SceneCommandsRecordAndReplay)
{
    engine.beginPipe();
    api.calls.clear();
    engine.sceneBegin();
    engine.sceneEnd();
    engine.sceneFlush();
    EXPECT_TRUE(api.calls.empty());
    engine.endPipe();
    EXPECT_EQ(opcodes(), (std::vector<int16_t>{501, 502, 504}));
    api.calls.clear();
    engine.replayPipe();
    EXPECT_EQ(api.texts(), (std::vector<std::string>{"begin", "end", "flush"}));
}

TEST_F(GfxPipe, RecordedArgumentsReplayIntoTheSameState)
{
    // The command keeps the address and not the three floats, as the pointer comparison at the end
    // shows. The array has to outlive the replay, hence static.
    static const float offset[3] = {1, 2, 3};
    engine.beginPipe();
    engine.setGradient(1, 2, 3, 4);
    engine.setGradientCentre(5, 6, 7, 8, 9);
    engine.setShadowLevel(-1);
    engine.setMapView(320, 640, 32);
    engine.setMinTileShade(40);
    // The pipe cuts angles to whole degrees towards zero before they are reduced: -90.7 becomes
    // -90 and then 270, and 45.9 becomes 45.
    engine.setShapeRotation(-90.7f, 45.9f);
    engine.setShapeScale(2.5f);
    engine.setShapeOffset(offset);
    engine.setPivot(-3, 7);
    engine.pushScale(3, 3, true);
    engine.popScale();
    engine.pushGrow(2, 2);
    engine.popGrow();
    engine.endPipe();
    engine.setShadowLevel(5);
    engine.setShapeRotation(0, 0);
    engine.setShapeOffset(nullptr);
    engine.replayPipe();
    EXPECT_EQ(engine.color(4), 9u);
    EXPECT_TRUE(engine.flags() & CGfxEngine::F_GRADIENT5);
    EXPECT_EQ(CGfxEngine::s_sShadowLevel, 128);
    EXPECT_EQ(engine.mapViewX(), 320);
    EXPECT_EQ(engine.mapViewUnit(), 32);
    EXPECT_EQ(engine.minTileShade(), 40);
    EXPECT_EQ(engine.shapeRotationA(), 270.0f); // whole degrees through the pipe
    EXPECT_EQ(engine.shapeRotationB(), 45.0f);
    EXPECT_EQ(engine.shapeScale(), 2.5f);
    EXPECT_EQ(engine.shapeOffset(), offset);
    EXPECT_TRUE(engine.flags() & CGfxEngine::F_PIVOT);
    EXPECT_TRUE(engine.stateStack().empty());
}

TEST_F(GfxPipe, OpcodesWithoutRecorderActOnReplay)
{
    static int marker;
    // The command is filled in by hand and passed straight to executeCommand, with no pipe open.
    GfxCommand c;
    c.sOpcode = 17;
    c.lA = 1;
    engine.executeCommand(&c);
    EXPECT_TRUE(engine.flags() & CGfxEngine::F_OPCODE17);
    c.lA = 0;
    engine.executeCommand(&c);
    EXPECT_FALSE(engine.flags() & CGfxEngine::F_OPCODE17);
    c.sOpcode = 20;
    c.pA = &marker;
    engine.executeCommand(&c);
    EXPECT_EQ(engine.auxPointer(), &marker);
    // Opcode 25 raises the nesting count and 26 lowers it, so two of one and one of the other
    // leave 1.
    c.sOpcode = 25;
    engine.executeCommand(&c);
    engine.executeCommand(&c);
    c.sOpcode = 26;
    engine.executeCommand(&c);
    EXPECT_EQ(engine.boundsNesting(), 1);
}

TEST_F(GfxPipe, DrawnRectanglesAreOutlinedDuringReplay)
{
    engine.setFlags(CGfxEngine::F_SHOWRECTS);
    engine.beginPipe();
    // The flag is read while recording: the rectangle drawn under it carries marker 0x8000, the
    // one after clearFlags carries 0. Replay draws outlines from that marker, provided F_SHOWRECTS
    // is on.
    engine.setFlags(CGfxEngine::F_MARKDRAWN);
    engine.drawRect(nullptr, 10, 10, 19, 29);
    engine.clearFlags(CGfxEngine::F_MARKDRAWN);
    engine.drawRect(nullptr, 50, 50, 59, 59);
    engine.endPipe();
    EXPECT_EQ(engine.commands()[0]->uMarker, 0x8000);
    EXPECT_EQ(engine.commands()[1]->uMarker, 0);
    api.calls.clear();
    engine.replayPipe();
    const auto draws = api.draws();
    // The marked rectangle, its red outline (a line strip), then the unmarked one.
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[1].value, KMG_PT_LINESTRIP);
    // Five points for four corners: the strip returns to its start to close the outline.
    EXPECT_EQ(draws[1].text(), "draw 3 5 (10,10)-(19,29)");
    EXPECT_TRUE(engine.stateStack().empty());
}

TEST_F(GfxPipe, DiscardingVertexPoolsIsRefusedWhileAPipeHoldsCommands)
{
    engine.beginPipe();
    // The pipe is still empty here, so being open is reason enough for the refusal. The later call
    // meets a closed pipe that holds one command and gets the other message.
    engine.dynvc_discard(0);
    engine.setLineWidth(2);
    engine.endPipe();
    engine.dynvc_discard(0);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"dynvc_discard() not allowed in pipe.",
                                                     "dynvc_discard() not allowed with filled pipe."}));
}

} // namespace
