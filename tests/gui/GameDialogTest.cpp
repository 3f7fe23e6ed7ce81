// The conversation panel: speakers and their fading portraits, the long-conversation rule and
// its stored form.
#include "HudTextFixture.h"

#include "gfx/GfxEngine.h"
#include "gui/GameDialog.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kRow = "<sfh><cf>hello</cf></sfh>";

// Draws go to the fixture's recorded line list, so the tests check portraits as text. The two
// registered images give only speakers 0 and 1 a face.
class GameDialog : public guitest::HudTextWorld
{
protected:
    void SetUp() override
    {
        // The base set-up runs first. The screen size is global to the engine, so the old values
        // are kept for TearDown to put back. The height matters to the expected places: portraits
        // land at y 503 on a screen 600 high.
        HudTextWorld::SetUp();
        savedW = CGfxEngine::s_lScreenWidth;
        savedH = CGfxEngine::s_lScreenHeight;
        CGfxEngine::s_lScreenWidth = 800;
        CGfxEngine::s_lScreenHeight = 600;
        addImage("GUI_CharIcons", 0, 64, 64, "face0");
        addImage("GUI_CharIcons", 1, 64, 64, "face1");
    }
    void TearDown() override
    {
        CGfxEngine::s_lScreenWidth = savedW;
        CGfxEngine::s_lScreenHeight = savedH;
        HudTextWorld::TearDown();
    }

    // The portraits drawn, with the colour each was drawn in.
    Lines portraits(km::CGameDialog& dialog)
    {
        // Empties the record, so that the next take() returns only what drawSpeakerIcon drew.
        take();
        dialog.drawSpeakerIcon();
        const Lines lines = take();
        Lines out;
        // Starts at 1 because each image line is joined with the line before it, which holds its
        // colour.
        for (size_t i = 1; i < lines.size(); ++i)
            if (lines[i].rfind("image face", 0) == 0)
                out.push_back(lines[i - 1] + " " + lines[i]);
        return out;
    }

    int32_t savedW = 0, savedH = 0;
};

// A fade runs from 0 to 1 in 1000 ms, so 400 ms gives 0.4. Naming the current speaker again must
// neither restart that fade nor make the speaker its own predecessor.
TEST_F(GameDialog, TheSameSpeakerTwiceKeepsItsFade)
{
    km::CGameDialog dialog;
    dialog.setSpeaker(0);
    dialog.update(400);
    dialog.setSpeaker(0);
    EXPECT_FLOAT_EQ(dialog.fFadeIn, 0.4f);
    EXPECT_EQ(dialog.sPrevSpeaker, -1);
    dialog.setSpeaker(1);
    EXPECT_EQ(dialog.sPrevSpeaker, 0);
    EXPECT_FLOAT_EQ(dialog.fFadeOut, 0.4f) << "the old portrait fades out from where it was";
    EXPECT_FLOAT_EQ(dialog.fFadeIn, 0.0f);
}

TEST_F(GameDialog, EndingFadesTheSpeakerOutWhileTheRowsScrollAway)
{
    km::CGameDialog dialog;
    dialog.addText(kRow);
    dialog.setSpeaker(1);
    // Long enough for speaker 1 to fade in fully. After the change, 500 ms bring both fades to
    // 0.5, which is alpha 7F.
    dialog.update(2000);
    dialog.setSpeaker(0);
    dialog.update(500);
    EXPECT_EQ(portraits(dialog),
              (Lines{"color 7FFFFFFF image face1 at 2,503", "color 7FFFFFFF image face0 at 2,503"}));
    // There is one slot for a leaving speaker: speaker 0 takes it at 0.5 and face1 is dropped.
    // Another 250 ms leave 0.25, alpha 3F.
    dialog.end();
    EXPECT_EQ(dialog.sSpeaker, -1);
    EXPECT_EQ(dialog.rowTimers, (std::vector<int32_t>{0}));
    dialog.update(250);
    EXPECT_EQ(portraits(dialog), (Lines{"color 3FFFFFFF image face0 at 2,503"})) << "none fades in";
    dialog.update(1000);
    EXPECT_FALSE(dialog.hasRows());
    EXPECT_TRUE(portraits(dialog).empty()) << "the last row scrolled out and took the speakers along";
}

TEST_F(GameDialog, TheLastExpiredRowSendsTheSpeakerAway)
{
    km::CGameDialog dialog;
    dialog.addText(kRow);
    dialog.setSpeaker(1);
    dialog.update(1000);
    // Expires the only row without calling end(), so the speaker change must come from update
    // itself.
    dialog.rowTimers[0] = 0;
    dialog.update(10);
    EXPECT_EQ(dialog.sSpeaker, -1);
    EXPECT_EQ(dialog.sPrevSpeaker, 1);
}

TEST_F(GameDialog, ConversationsScrollAtOnceFromNinetyFivePixels)
{
    km::CGameDialog dialog;
    const int32_t line = font(0).sMaxHeight + font(0).sLineSpacing;
    // The largest number of rows that stays under 95 pixels, by rounding 95 / line up and taking
    // one off. With 12-pixel lines, (95 + 11) / 12 - 1 = 7 rows make 84 pixels, and the eighth
    // makes 96.
    const int32_t rowsBelow = (95 + line - 1) / line - 1;
    for (int i = 0; i < rowsBelow; ++i)
        dialog.addText(kRow);
    dialog.update(10);
    EXPECT_GT(dialog.rowTimers[0], 400000) << dialog.totalHeight() << " pixels";
    dialog.addText(kRow);
    dialog.update(10);
    EXPECT_EQ(dialog.rowTimers[0], 0) << dialog.totalHeight() << " pixels";
    EXPECT_GT(dialog.rowTimers[1], 400000);
}

TEST_F(GameDialog, SpeakersOutsideThePortraitSetDrawNoPortrait)
{
    km::CGameDialog dialog;
    dialog.setSpeaker(7);
    // A full second of fading, so a missing portrait can't be put down to zero alpha.
    dialog.update(1000);
    EXPECT_TRUE(portraits(dialog).empty());
    sets.erase("GUI_CharIcons");
    dialog.setSpeaker(0);
    EXPECT_TRUE(portraits(dialog).empty());
}

TEST_F(GameDialog, ASaveDuringAFadeRestoresBothPortraits)
{
    km::CGameDialog dialog;
    dialog.addText(kRow);
    dialog.setSpeaker(0);
    dialog.update(600);
    dialog.setSpeaker(1);
    // Leaves the fades at different values, 0.1 in and 0.5 out, so a load that swapped them would
    // show.
    dialog.update(100);
    km::_datastream out(64);
    dialog.save(out);
    const std::vector<uint8_t> bytes(out.getBuffer(), out.getBuffer() + out.getPos());

    km::CGameDialog copy;
    km::_datastream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(copy.load(in));
    EXPECT_FLOAT_EQ(copy.fFadeIn, dialog.fFadeIn);
    EXPECT_FLOAT_EQ(copy.fFadeOut, dialog.fFadeOut);
    EXPECT_EQ(copy.sSpeaker, 1);
    EXPECT_EQ(copy.sPrevSpeaker, 0);
    EXPECT_EQ(copy.rows, dialog.rows);
    km::_datastream again(64);
    copy.save(again);
    // Equal bytes also cover stored fields that are not compared one by one above.
    EXPECT_EQ(std::vector<uint8_t>(again.getBuffer(), again.getBuffer() + again.getPos()), bytes);

    // A damaged tail changes nothing.
    for (size_t cut : {bytes.size() - 1, bytes.size() - 15, size_t{12}}) {
        km::CGameDialog kept;
        kept.addText("<sfh><cf>kept</cf></sfh>");
        kept.setSpeaker(1);
        km::_datastream part(bytes.data(), static_cast<int32_t>(cut));
        km::_exception::TryScope scope;
        bool loaded = true;
        // A refusal may come as a false result or as a raised exception, and both count as not
        // loaded.
        try {
            loaded = kept.load(part);
        } catch (const km::_exception&) {
            loaded = false;
        }
        EXPECT_FALSE(loaded) << cut;
        EXPECT_EQ(kept.rows.size(), 1u) << cut;
        EXPECT_EQ(kept.sSpeaker, 1) << cut;
    }
}

} // namespace
