// Saved-game functions from the level script on a scratch game folder: the list and its texts, the
// free file name, deleting inside "savegames" only, and the save and load commands byte for byte.
#include "GameFlowTestSupport.h"
#include "support/SaveInfoFixture.h"

#include "app/GameControl.h"
#include "gamescript/SavedGameFunctions.h"
#include "services/SavedGames.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace gameflowtest;

// The list g_SavedGames and the state behind the free-name search are global and outlive a test,
// so both are cleared before and after each one. The base class is set up first because the
// scratch folder belongs to it, and is torn down last.
class SavedGameFunctionsTest : public GameFlowTest
{
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        ResetSavedGameFunctionsForTests();
        g_SavedGames.clear();
        dir.mkdir("savegames");
    }
    void TearDown() override
    {
        g_SavedGames.clear();
        ResetSavedGameFunctionsForTests();
        GameFlowTest::TearDown();
    }
};

TEST_F(SavedGameFunctionsTest, TheListAndItsTexts)
{
    // In the script's output a number is followed by a space and a text is not, which is how the
    // expected strings in these tests are to be read.
    EXPECT_EQ(Run("print(game::refreshSavedGamesList(), game::getSavedGamesCount());\n"
                  "string s;\ns = game::getNextAvailableSaveFilename();\nprint(s);\n"),
              "1 0 savegames/save000.sg");

    testsupport::SaveInfoFixture mine;
    mine.name = "Mine";
    testsupport::SaveInfoFixture old;
    old.name = "Old";
    // Without a version the name is shown as "<v1.01 - Old>", while the other save, which keeps
    // the fixture's version, is shown as plain "Mine".
    old.version.reset();
    old.date = testsupport::SaveInfoFixture::Date{2025, 12, 31, 23, 59};
    ASSERT_TRUE(old.write(dir / "savegames/old.sg"));
    ASSERT_TRUE(mine.write(dir / "savegames/mine.sg"));
    // Entry 0 is old.sg and entry 1 is mine.sg, so an index follows neither the order of writing
    // nor the ascending file names; the script below relies on these two positions.
    const std::string expected = std::string("<v1.01 - Old> Mine ") + "2025/12/31 23:59 " + FormatTimePlayed(7200000) +
                                 " levels\\l01 ";
    // Text results are read through a string variable; out of the list they hold no text.
    const std::string out = Run("game::refreshSavedGamesList();\n"
                                "string s;\n"
                                "print(game::getSavedGamesCount(), \"|\");\n"
                                "s = game::getSavedGameName(0);\nprint(s, \" \");\n"
                                "s = game::getSavedGameName(1);\nprint(s, \" \");\n"
                                "s = game::getSavedGameDate(0);\nprint(s, \" \");\n"
                                "s = game::getSavedGameTimePlayed(1);\nprint(s, \" \");\n"
                                "s = game::getSavedGameLevelFilename(1);\nprint(s, \" \");\n"
                                "s = game::getSavedGameFilename(0);\nprint(s, \"|\");\n"
                                "print(game::getSavedGameName(2), game::getSavedGameDate(-1),"
                                " game::getSavedGameFilename(99), game::getSavedGameLevelFilename(2),"
                                " game::getSavedGameTimePlayed(2));\n");
    // The script prints two bars. The text before the first is the count, the text between them
    // holds the results for valid entries, and the rest comes from indexes outside the list.
    EXPECT_EQ(out.substr(0, out.find('|')), "2 ");
    const std::string texts = out.substr(out.find('|') + 1);
    EXPECT_EQ(texts.substr(0, expected.size()), expected) << out;
    // Just the end of the file name is compared, and the bar ties it to the last text printed
    // before the separator.
    EXPECT_NE(texts.find("old.sg|"), std::string::npos) << out;
    // Indexes 2, -1 and 99 miss a list of two entries; printed directly, each of the five calls
    // gives 0.
    EXPECT_EQ(texts.substr(texts.find('|') + 1), "0 0 0 0 0 ");

    // A display name longer than the buffer is cut, never written past it.
    SavedGameInfo longName;
    longName.strName = std::string(400, 'n');
    longName.strVersion = "0.9";
    // The 400 letters come back as a text of 255 characters.
    EXPECT_EQ(SavedGameDisplayName(longName).size(), 255u);
}

TEST_F(SavedGameFunctionsTest, DeletingReachesOnlyTheSavegamesFolder)
{
    testsupport::SaveInfoFixture save;
    ASSERT_TRUE(save.write(dir / "savegames/a.sg"));
    ASSERT_TRUE(save.write(dir / "keep.sg"));
    // Deleting does not shorten the list: the count is still 1 afterwards, and a second delete of
    // entry 0 gives 0 because its file is gone. Indexes 1 and -1 are outside the list. The next
    // refresh brings the count down to 0.
    EXPECT_EQ(Run("game::refreshSavedGamesList();\n"
                  "print(game::deleteSavedGame(0), game::getSavedGamesCount(), game::deleteSavedGame(0));\n"
                  "print(game::deleteSavedGame(1), game::deleteSavedGame(-1));\n"),
              "1 1 0 0 0 ");
    EXPECT_FALSE(std::filesystem::exists(dir / "savegames/a.sg"));
    EXPECT_EQ(Run("game::refreshSavedGamesList(); print(game::getSavedGamesCount());"), "0 ");

    // Records naming files elsewhere (a damaged list or a link) delete nothing.
    std::filesystem::create_symlink(dir / "keep.sg", dir / "savegames/link.sg");
    // The second name begins with the right folder and still climbs out of it, so comparing the
    // start of the path would not be enough. The last two name the folder itself and nothing at
    // all.
    for (const char* name : {"keep.sg", "savegames\\..\\keep.sg", "..\\keep.sg", "savegames", ""}) {
        SCOPED_TRACE(name);
        // The record is planted directly and the script does not refresh, so entry 0 is still this
        // one when the delete runs.
        g_SavedGames.assign(1, SavedGameInfo{});
        g_SavedGames[0].strFileName = name;
        EXPECT_EQ(Run("print(game::deleteSavedGame(0));"), "0 ");
        EXPECT_TRUE(std::filesystem::exists(dir / "keep.sg"));
    }
    // A link in the folder that leads out of it is refused too.
    g_SavedGames[0].strFileName = "savegames\\link.sg";
    EXPECT_EQ(Run("print(game::deleteSavedGame(0));"), "0 ");
    EXPECT_TRUE(std::filesystem::exists(dir / "keep.sg"));
}

TEST_F(SavedGameFunctionsTest, TheFreeNameSearchRestartsAtOne)
{
    const char* next = "string s;\ns = game::getNextAvailableSaveFilename();\nprint(s, \" \");";
    dir.write("savegames/save000.sg");
    EXPECT_EQ(Run(next), "savegames/save001.sg ");
    // Forgetting the last result makes the next search a fresh one, now with 000 and 001 both
    // taken.
    ResetSavedGameFunctionsForTests();
    dir.write("savegames/save001.sg");
    EXPECT_EQ(Run(next), "savegames/save002.sg ");
    // Still free: the same name again.
    EXPECT_EQ(Run(next), "savegames/save002.sg ");
    dir.write("savegames/save002.sg");
    EXPECT_EQ(Run(next), "savegames/save003.sg ");
    // A gap below the last result is found again.
    std::filesystem::remove(dir / "savegames/save001.sg");
    // The last result was 003. While that name was free it would be given again, so it has to be
    // taken before the search goes round. With 000, 002 and 003 present, the first free number is
    // 001.
    dir.write("savegames/save003.sg");
    EXPECT_EQ(Run(next), "savegames/save001.sg ");
}

TEST_F(SavedGameFunctionsTest, SaveAndLoadArePostedByteForByte)
{
    // The second case below leaves out the name, and this text is then saved in its place.
    g_strMapDisplayName = "Map X";
    struct Case
    {
        const char* call;
        Bytes expected;
        bool pausesCaller;
    };
    // A save is command 37 with the file and the display name. A load is command 10 with the file
    // and one byte, which is 1 for any second argument but zero, so 7 is sent as 1. An empty
    // expectation stands for a refused path.
    const Case cases[] = {
        {"game::save(\"savegames\\\\s.sg\", \"Name\")", Msg().i32(37).str("savegames\\s.sg").str("Name").bytes, false},
        {"game::save(\"s.sg\")", Msg().i32(37).str("s.sg").str("Map X").bytes, false},
        {"game::load(\"savegames\\\\s.sg\")", Msg().i32(10).str("savegames\\s.sg").u8(0).bytes, true},
        {"game::load(\"s.sg\", 7)", Msg().i32(10).str("s.sg").u8(1).bytes, true},
        {"game::load(\"s.sg\", 0)", Msg().i32(10).str("s.sg").u8(0).bytes, true},
        {"game::save(\"..\\\\s.sg\", \"n\")", {}, false},
        {"game::load(\"/tmp/s.sg\")", {}, false},
        {"game::load(\"\")", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // A load leaves the script's context paused, so each case needs new contexts to run in.
        SetUpContexts();
        // The print around the call still finishes, giving "a0 ", but after an accepted load the
        // script stops before it reaches "b". A refused load does not pause it.
        EXPECT_EQ(Run(std::string("print(\"a\");\nprint(") + c.call + ");\nprint(\"b\");\n"),
                  c.pausesCaller ? "a0 " : "a0 b");
        const std::vector<Bytes> commands = Commands();
        // A refused call must post no command at all, which is not the same as posting one empty
        // command.
        EXPECT_EQ(commands, c.expected.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.expected});
        EXPECT_EQ(g_gameScript->sRunState == CScriptContext::RUNSTATE_PAUSED, c.pausesCaller);
        // The state it ran in (running or resumed, as the slices left it) is remembered.
        if (c.pausesCaller) {
            EXPECT_NE(g_gameScript->sPrevRunState, CScriptContext::RUNSTATE_PAUSED);
        }
    }
    EXPECT_NE(LogText().find("[E] game::save: '..\\s.sg' is not a file inside the game's folder"), std::string::npos);
}

} // namespace
