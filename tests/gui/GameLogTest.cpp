// The game log panels: adding rows, expiry and scrolling, drawing, and the stored form.
#include "HudTextFixture.h"

#include "gfx/GfxEngine.h"
#include "gui/GameLogPanels.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"

#include <cstring>
#include <functional>

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kTwoWordRow = "<sfh><cf>one two</cf></sfh>";

// Rows live in parallel lists of texts, heights, starts and timers, beside a display with one
// subframe per row. The tests set timers and scroll position directly to reach a state without
// waiting, then let update, draw, save or load work on it.
class GameLog : public guitest::HudTextWorld
{
protected:
    void SetUp() override
    {
        HudTextWorld::SetUp();
        savedW = CGfxEngine::s_lScreenWidth;
        savedH = CGfxEngine::s_lScreenHeight;
        CGfxEngine::s_lScreenWidth = 800;
        CGfxEngine::s_lScreenHeight = 600;
    }
    void TearDown() override
    {
        CGfxEngine::s_lScreenWidth = savedW;
        CGfxEngine::s_lScreenHeight = savedH;
        HudTextWorld::TearDown();
    }

    // Runs the writer on a temporary stream and copies out only the bytes up to the write
    // position, since the buffer may be larger than what was written.
    static std::vector<uint8_t> bytesOf(const std::function<void(km::_datastream&)>& write)
    {
        km::_datastream s(256);
        write(s);
        const uint8_t* p = s.getBuffer();
        return std::vector<uint8_t>(p, p + s.getPos());
    }

    // Loads from the bytes as the save game does: a mark error is one refused load.
    static bool loadFrom(const std::vector<uint8_t>& bytes, const std::function<bool(km::_datastream&)>& read)
    {
        km::_datastream in(bytes.data(), static_cast<int32_t>(bytes.size()));
        km::_exception::TryScope scope;
        try {
            // A false result and a raised km::_exception come out the same, so callers need only
            // one check for a refused load.
            return read(in);
        } catch (const km::_exception&) {
            return false;
        }
    }

    int32_t savedW = 0, savedH = 0;
};

TEST_F(GameLog, RowsStackBelowEachOtherWithTheirHeights)
{
    km::CGameLog log;
    log.addText(kTwoWordRow);
    log.addText("<sfv><cf>a</cf><cf>b</cf></sfv>");
    log.addText("");
    ASSERT_EQ(log.rows.size(), 3u);
    const int32_t line = font(0).sMaxHeight + font(0).sLineSpacing;
    EXPECT_EQ(log.rowHeights, (std::vector<int32_t>{line, 2 * line, 0}))
        << "empty mark-up is a row of height 0";
    // Each start is the sum of the heights before it. With a 12-pixel line the heights 12, 24, 0
    // give the starts 0, 12, 36 and a total of 36.
    EXPECT_EQ(log.rowStarts, (std::vector<int32_t>{0, line, 3 * line}));
    EXPECT_EQ(log.rowTimers, (std::vector<int32_t>{3000, 3000, 3000}));
    EXPECT_EQ(log.totalHeight(), 3 * line);
    EXPECT_TRUE(log.hasRows());
    log.clear();
    EXPECT_FALSE(log.hasRows());
    EXPECT_EQ(log.display.subframe_count(), 0);
}

TEST_F(GameLog, ExpiredTopRowsScrollOnePixelPerPeriod)
{
    km::CGameLog log; // 16 ms a pixel
    log.addText(kTwoWordRow);
    log.addText(kTwoWordRow);
    log.rowTimers[0] = 0;
    log.update(40);
    // 40 ms at 16 ms a pixel make 2 pixels and leave 8 ms, which the counter carries into the next
    // update so that uneven frame times lose no scrolling.
    EXPECT_EQ(log.lScrollPos, 2);
    EXPECT_EQ(log.scrollCounter.position, 8) << "the rest of the frame stays in the counter";
    EXPECT_EQ(log.rowTimers[1], 2960);
    // The younger second row stops the scrolling once it reaches the top; the first one leaves.
    for (int i = 0; i < 100; ++i)
        log.update(16);
    // The loop adds 1600 ms, enough scrolling for the first row to leave, while the second still
    // has 1360 of its 2960 ms. Removing a row moves the remaining starts and the scroll position
    // back to 0.
    ASSERT_EQ(log.rows.size(), 1u);
    EXPECT_EQ(log.lScrollPos, 0);
    EXPECT_EQ(log.rowStarts[0], 0);
    EXPECT_EQ(log.display.subframe_count(), 1);
}

TEST_F(GameLog, AFrozenPanelKeepsItsTimersAndScroll)
{
    km::CGameLog log;
    log.addText(kTwoWordRow);
    log.rowTimers[0] = 0;
    // Scrolls 2 pixels before the freeze, so the later check tells a held position from a reset
    // one.
    log.update(32);
    log.bFrozen = 1;
    log.addText(kTwoWordRow);
    // 8000 ms would use up the new row's 3000 ms several times over if the panel were not frozen.
    // Adding rows still works while frozen.
    for (int i = 0; i < 500; ++i)
        log.update(16);
    EXPECT_EQ(log.lScrollPos, 2);
    EXPECT_EQ(log.rowTimers, (std::vector<int32_t>{0, 3000}));
}

TEST_F(GameLog, DismissedRowsScrollAwayOneAfterAnotherAndLeaveItCleared)
{
    km::CGameLog log;
    for (int i = 0; i < 3; ++i)
        log.addText(kTwoWordRow);
    log.dismiss();
    std::vector<size_t> counts;
    // The limit of 1000 steps ends the test with a failure, not a hang, if the rows never leave.
    for (int i = 0; i < 1000 && log.hasRows(); ++i) {
        log.update(16);
        // Notes the row count only when it changes, so two rows leaving in the same step would
        // show as a gap in the sequence.
        if (counts.empty() || counts.back() != log.rows.size())
            counts.push_back(log.rows.size());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{3, 2, 1, 0}));
    EXPECT_EQ(log.lScrollPos, 0);
    EXPECT_EQ(log.display.subframe_count(), 0);
}

TEST_F(GameLog, MapProgressRowsNeverExpireAndPassSixteenBits)
{
    km::CMapProgressLog log;
    for (int i = 0; i < 3000; ++i)
        log.addText(kTwoWordRow);
    log.update(10'000'000);
    EXPECT_EQ(log.rows.size(), 3000u);
    // The last row starts at 2999 line heights, so this holds only for lines of at least 11
    // pixels: 2999 * 11 = 32989.
    EXPECT_GT(log.rowStarts.back(), 32767) << "starts are kept in 32 bits";
    // The place before any drawing; drawPanel is what moves this panel to the right edge.
    EXPECT_EQ(log.sX, 150);
    EXPECT_EQ(log.sWidth, 150);
}

TEST_F(GameLog, DrawingClipsToThePanelPlusTwoAndScrollsTheRows)
{
    km::CGameLog log;
    log.place(100, 50, 200, 10); // lower than one row: the clip cuts it
    log.addText("<sfh custom=1><cf>one</cf></sfh>");
    log.lScrollPos = 3;
    // Discards anything recorded while the row was being built, so that the clip is the first line
    // of the drawing.
    take();
    log.draw(0);
    const Lines lines = take();
    ASSERT_FALSE(lines.empty());
    // Two pixels are added on each side: 100 - 2, 50 - 2, 200 + 4 and 10 + 4.
    EXPECT_EQ(lines.front(), "clip 98,48 204x14");
    EXPECT_EQ(lines.back(), "clip pop");
    EXPECT_TRUE(has(lines, "mode 111"));
    const int32_t h = log.rowHeights[0];
    // Rectangle corners are inclusive, so a width of 200 from x 100 ends at 299. The top is the
    // panel's 50 less the scroll of 3.
    EXPECT_TRUE(has(lines, "rect 100,47,299," + std::to_string(47 + h - 1))) << "the row's band, 3 pixels up";
    EXPECT_TRUE(has(lines, "text 'one' at 100,47"));
    // Each call draws one pass: 0 gives the band and the text in place, 1 gives the outlines, and
    // 3 draws nothing.
    log.draw(1);
    const Lines outlines = take();
    EXPECT_TRUE(has(outlines, "color FF808000"));
    EXPECT_FALSE(has(outlines, "text 'one' at 100,47"));
    log.draw(3);
    EXPECT_TRUE(take().empty());
}

TEST_F(GameLog, PanelsOverTheViewDrawTheirBackgroundsAndSeparator)
{
    km::CMapProgressLog progress;
    progress.addText(kTwoWordRow);
    take();
    progress.drawPanel();
    const int32_t total = progress.totalHeight();
    Lines lines = take();
    // The width comes from the display's measured content, so the anchor is compared with the
    // cached width and not with a fixed number.
    EXPECT_EQ(progress.sX, 800 - progress.display.sCachedWidth) << "anchored to the right edge";
    EXPECT_EQ(progress.sY, 0);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 6),
              (Lines{"mode 112", "color FF404040",
                     "rect " + std::to_string(progress.sX - 1) + ",-1,800," + std::to_string(total - 1),
                     "color FFFFFFFF", "effect 0 20000000",
                     "clip " + std::to_string(progress.sX - 2) + ",-2 " +
                         std::to_string(progress.sWidth + 4) + "x504"}));
    // The effect set for the text has to be switched off at the end, or it would carry over to
    // whatever is drawn next.
    EXPECT_EQ(lines.back(), "effect 0 00000000");

    km::CScriptGameLog log(true);
    log.addText(kTwoWordRow);
    take();
    log.drawPanel();
    lines = take();
    // The default place is (150, 150) with width 800 - 300 = 500, so the separator runs from 150
    // to 649, 5 pixels above the panel. The background reaches one pixel further on the left, top
    // and right.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 7),
              (Lines{"mode 111", "color FF808080", "linewidth 1", "line 150,145,649,145", "mode 112",
                     "color FF6E6E6E", "rect 149,149,650," + std::to_string(150 + log.totalHeight() - 1)}));
    km::CScriptGameLog menuLog(false);
    menuLog.addText(kTwoWordRow);
    take();
    menuLog.drawPanel();
    EXPECT_FALSE(has(take(), "mode 112")) << "no background without the default place";
}

TEST_F(GameLog, SavedPanelsLoadWithTheirRowsTimersAndStateAndSaveTheSameBytes)
{
    km::CScriptGameLog log(true);
    log.addText(kTwoWordRow);
    log.addText("<sfh><cf>[f:2]three[/f]</cf></sfh>");
    log.rowTimers[0] = 0;
    // The update must come before the freeze: a frozen panel would not scroll, and the position 2
    // and counter rest 8 checked below would stay 0.
    log.update(40);
    log.bFrozen = 1;
    const auto bytes = bytesOf([&](km::_datastream& s) { log.save(s); });
    ASSERT_GT(bytes.size(), 4u);
    // The mark is a 16-bit length, low byte first, followed by its letters. The literal is split
    // because \x00 directly followed by c would be read as one longer hex escape.
    EXPECT_EQ(std::memcmp(bytes.data(),
                          "\x04\x00"
                          "clog",
                          6),
              0);

    // Built with the other constructor argument, so state that matches afterwards was taken from
    // the stream.
    km::CScriptGameLog copy(false);
    ASSERT_TRUE(loadFrom(bytes, [&](km::_datastream& in) { return copy.load(in); }));
    EXPECT_EQ(copy.rows, log.rows);
    EXPECT_EQ(copy.rowTimers, log.rowTimers);
    EXPECT_EQ(copy.rowHeights, log.rowHeights);
    EXPECT_EQ(copy.lScrollPos, 2);
    EXPECT_EQ(copy.bFrozen, 1);
    EXPECT_EQ(copy.scrollCounter.position, 8);
    EXPECT_EQ(copy.display.subframe_count(), 2) << "the display is rebuilt from the rows";
    EXPECT_EQ(bytesOf([&](km::_datastream& s) { copy.save(s); }), bytes);
}

TEST_F(GameLog, ScrollPositionsBeyondSixteenBitsSaturateInTheSaveForm)
{
    km::CMapProgressLog log;
    log.addText(kTwoWordRow);
    log.lScrollPos = 40000;
    const auto bytes = bytesOf([&](km::_datastream& s) { log.save(s); });
    // "clog" (6), place (8), time and period (8), frozen (1), counter (12): then the position.
    ASSERT_GT(bytes.size(), 37u);
    // The position is a signed 16-bit value, low byte first. Plain truncation would turn 40000
    // into -25536, and the panel would load with a negative scroll.
    EXPECT_EQ(bytes[35] | bytes[36] << 8, 32767);
}

TEST_F(GameLog, DamagedPanelsAreRefusedAndKeepTheirRows)
{
    km::CScriptGameLog source(true);
    source.addText(kTwoWordRow);
    source.addText(kTwoWordRow);
    const auto good = bytesOf([&](km::_datastream& s) { source.save(s); });
    // The row count follows the 16-bit scroll position at 35, hence 37.
    const size_t rowCountAt = 37;
    // Returns a copy of the good bytes with one 32-bit value overwritten, low byte first. The
    // unsigned cast keeps the shifts well defined for -1.
    auto withLong = [&](size_t at, int32_t v) {
        auto b = good;
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        return b;
    };
    // Counted from the end: 7 closing bytes, two 4-byte timers and the 4-byte count itself. It
    // relies on the source having exactly two rows.
    const size_t timerCountAt = good.size() - 7 - 8 - 4;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"more rows than bytes", withLong(rowCountAt, 100000)},
        {"negative rows", withLong(rowCountAt, -1)},
        {"fewer timers than rows", withLong(timerCountAt, 1)},
        {"more timers than bytes", withLong(timerCountAt, 0x7FFFFFFF)},
        {"wrong mark",
         [&] {
             auto b = good;
             b[2] = 'x';
             return b;
         }()},
    };
    {
        // The same length as kTwoWordRow, but mark-up the parser refuses.
        const std::string bad = "<sfh><cf>one two</c&></sfh>";
        auto b = good;
        // Skips the 4-byte row count and the 2-byte length of the first row's text.
        const size_t rowAt = rowCountAt + 4 + 2;
        // Guards the computed offset: if the stored form changes, the test stops here and does not
        // overwrite some other field.
        ASSERT_EQ(
            std::string(b.begin() + static_cast<long>(rowAt), b.begin() + static_cast<long>(rowAt + 27)),
            std::string(kTwoWordRow));
        std::copy(bad.begin(), bad.end(), b.begin() + static_cast<long>(rowAt));
        cases.push_back({"a row that cannot be parsed", b});
    }
    // Cuts at every third length from 0 up, always short of the full size, so each one must be
    // refused.
    for (size_t cut = 0; cut < good.size(); cut += 3)
        cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});
    // Every case loads into a panel that already has a row. Text and display must both survive, so
    // a refusal halfway through may not leave part of the new state behind.
    for (const Case& c : cases) {
        km::CScriptGameLog log(true);
        log.addText("<sfh><cf>kept</cf></sfh>");
        EXPECT_FALSE(loadFrom(c.bytes, [&](km::_datastream& in) { return log.load(in); })) << c.what;
        EXPECT_EQ(log.rows, (std::vector<std::string>{"<sfh><cf>kept</cf></sfh>"})) << c.what;
        EXPECT_EQ(log.display.subframe_count(), 1) << c.what;
    }
}

TEST_F(GameLog, BadMarkupRaisedWhileAddingLeavesThePanelAsItWas)
{
    km::CGameLog log;
    log.addText(kTwoWordRow);
    km::_exception::TryScope scope;
    // The lists and the display have to stay the same length after the throw, since rows, heights
    // and subframes are matched by index.
    EXPECT_THROW(log.addText("<sfh><cf>x</c&></sfh>"), km::_exception);
    EXPECT_EQ(log.rows.size(), 1u);
    EXPECT_EQ(log.rowHeights.size(), 1u);
    EXPECT_EQ(log.display.subframe_count(), 1);
}

TEST_F(GameLog, PanelStepsReachEveryPanel)
{
    km::ClearGameLogPanels();
    km::g_MapProgress.addText(kTwoWordRow);
    km::g_GameLog.addText(kTwoWordRow);
    km::AddPersistentLogRow(kTwoWordRow);
    km::g_GameDialog.addText(kTwoWordRow);
    km::g_GameDialog.setSpeaker(2);
    // The persistent panel uses a font two steps below the HUD offset, but not below step 0. At
    // offset 4 it gets step 2, so the two panels differ after the rebuild.
    const int32_t smaller = km::g_GameLogPersistent.rowHeights[0];
    EXPECT_EQ(smaller, km::g_GameLog.rowHeights[0]) << "offset 0 - 2 clamps to the same smallest font";
    km::g_sHudFontOffset = 4;
    km::RebuildGameLogPanels();
    EXPECT_EQ(km::g_GameLog.rowHeights[0], font(4).sMaxHeight + font(4).sLineSpacing);
    EXPECT_EQ(km::g_GameLogPersistent.rowHeights[0], font(2).sMaxHeight + font(2).sLineSpacing);
    // The rebuild measures one panel with a smaller font and must leave the shared offset as it
    // found it.
    EXPECT_EQ(km::g_sHudFontOffset, 4);
    km::ClearGameLogPanels();
    EXPECT_FALSE(km::g_MapProgress.hasRows() || km::g_GameLog.hasRows() ||
                 km::g_GameLogPersistent.hasRows() || km::g_GameDialog.hasRows());
    EXPECT_EQ(km::g_GameDialog.sSpeaker, -1);
}

} // namespace
