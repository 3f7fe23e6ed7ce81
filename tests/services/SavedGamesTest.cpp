// The saved-games list: records from fixture saves, the time and date texts, the order, and the
// files that are left out.
#include "kmgen_lib/ChunkFile.h"
#include "services/SavedGames.h"

#include "support/SaveInfoFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::SaveInfoFixture;

// RefreshSavedGamesList takes no path, so each test works inside its own temporary working
// directory and puts its saves under "savegames" there. The list it fills is the global
// g_SavedGames, which TearDown clears so that records do not carry over into the next test.
class SavedGamesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.entered()); }
    void TearDown() override { g_SavedGames.clear(); }
    // The parent folder has to exist before the fixture is written. A failed ASSERT here returns
    // from this helper only; the calling test goes on, already marked as failed.
    void save(const std::string& relative, const SaveInfoFixture& fixture)
    {
        dir.mkdir(std::filesystem::path(relative).parent_path().string());
        ASSERT_TRUE(fixture.write(dir / relative));
    }
    testsupport::TempWorkDir dir;
};

TEST_F(SavedGamesTest, TheListHoldsEveryReadableSaveInDateOrder)
{
    SaveInfoFixture first;
    save("savegames/save001.sg", first);

    SaveInfoFixture older;
    older.name = "older";
    older.date = SaveInfoFixture::Date{2025, 12, 31, 23, 59};
    // One tick short of the 120000 that make a minute, so the time text must still be "0h 00m".
    older.gameTick = 119999;
    // With no version stored, the record is expected to read "1.01", while the untouched fixture
    // gives "1.06".
    older.version.reset();
    older.levelName = "levels\\l02";
    save("savegames/sub/save002.sg", older);

    // Dated one minute after the first save but with the lowest file name: an order by name would
    // put save000 first, the order by date puts it last.
    SaveInfoFixture later;
    later.name = "later";
    later.date = SaveInfoFixture::Date{2026, 3, 7, 9, 6};
    save("savegames/save000.sg", later);

    dir.write("savegames/notes.txt", "not a save");
    dir.write("savegames/broken.sg", "CCHK and then nothing of use");
    {
        // The inner scope ends the writer's life before the refresh reads the folder. The file is
        // a well-formed chunk file that merely lacks an "[info]" chunk.
        km::CChunkFile noInfo;
        ASSERT_TRUE(noInfo.open((dir / "savegames/noinfo.sg").c_str(), km::CChunkFile::kCreate));
        ASSERT_TRUE(noInfo.addChunk("[map]") && noInfo.writeInt32(0));
    }

    // A size of 3 afterwards, not 4, proves that the refresh replaces the list instead of adding
    // to it.
    g_SavedGames.push_back({"stale", "", "", "", "", ""});
    RefreshSavedGamesList();
    ASSERT_EQ(g_SavedGames.size(), 3u);
    const SavedGameInfo& a = g_SavedGames[0];
    // Listed paths are relative to the working directory, use backslashes and keep the subfolder.
    EXPECT_EQ(a.strFileName, "savegames\\sub\\save002.sg");
    EXPECT_EQ(a.strLevelFileName, "levels\\l02");
    EXPECT_EQ(a.strName, "older");
    EXPECT_EQ(a.strDate, "2025/12/31 23:59");
    EXPECT_EQ(a.strTimePlayed, "0h 00m");
    EXPECT_EQ(a.strVersion, "1.01");
    const SavedGameInfo& b = g_SavedGames[1];
    EXPECT_EQ(b.strFileName, "savegames\\save001.sg");
    EXPECT_EQ(b.strLevelFileName, "levels\\l01");
    EXPECT_EQ(b.strName, "my save");
    EXPECT_EQ(b.strDate, "2026/03/07 09:05");
    EXPECT_EQ(b.strTimePlayed, "1h 00m");
    EXPECT_EQ(b.strVersion, "1.06");
    EXPECT_EQ(g_SavedGames[2].strName, "later");
}

TEST_F(SavedGamesTest, NoFolderOrAnEmptyOneGivesAnEmptyList)
{
    // The old entry must go even when there is no folder to read; the second refresh covers a
    // folder without files.
    g_SavedGames.push_back({"stale", "", "", "", "", ""});
    RefreshSavedGamesList();
    EXPECT_TRUE(g_SavedGames.empty());
    dir.mkdir("savegames");
    RefreshSavedGamesList();
    EXPECT_TRUE(g_SavedGames.empty());
}

TEST_F(SavedGamesTest, TimePlayedCountsGameTicksAtTwiceRealTime)
{
    struct Case
    {
        int32_t tick;
        const char* text;
    };
    // A minute is 120000 ticks and an hour 7200000, with the rest dropped. INT32_MAX is
    // 2147483647: 298 hours take 2145600000, and the remaining 1883647 ticks hold 15 full minutes.
    for (const Case& c : std::vector<Case>{{7200000, "1h 00m"},
                                           {119999, "0h 00m"},
                                           {120000, "0h 01m"},
                                           {7319999, "1h 00m"},
                                           {7320000, "1h 01m"},
                                           {0, "0h 00m"},
                                           {INT32_MAX, "298h 15m"}}) {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(FormatTimePlayed(c.tick), c.text);
    }
}

TEST_F(SavedGamesTest, MissingSubChunksGiveEmptyTextsAndDamageLeavesTheFileOut)
{
    SaveInfoFixture bare;
    bare.name.reset();
    bare.date.reset();
    bare.gameTick.reset();
    bare.levelName.reset();
    save("savegames/bare.sg", bare);
    ASSERT_TRUE(ReadSavedGameInfo((dir / "savegames/bare.sg").c_str()));
    ASSERT_EQ(g_SavedGames.size(), 1u);
    EXPECT_EQ(g_SavedGames[0].strName, "");
    EXPECT_EQ(g_SavedGames[0].strDate, "");
    EXPECT_EQ(g_SavedGames[0].strTimePlayed, "");
    EXPECT_EQ(g_SavedGames[0].strLevelFileName, "");
    // The version was the one optional part not reset above, so it is still read from the file.
    EXPECT_EQ(g_SavedGames[0].strVersion, "1.06");

    // A long name is cut, not lost.
    SaveInfoFixture longName;
    // ReadSavedGameInfo appends its record, which is why the check below looks at back().
    longName.name = std::string(5000, 'n');
    save("savegames/long.sg", longName);
    ASSERT_TRUE(ReadSavedGameInfo((dir / "savegames/long.sg").c_str()));
    EXPECT_EQ(g_SavedGames.back().strName, std::string(kSavedGameTextMax, 'n'));

    // A text without its end, a short date and a short "[misc]" are damage.
    auto writeInfo = [&](const char* file, auto body) {
        // The chunk file is local, so it is gone before any of these files is read back. Each body
        // adds one sub-chunk behind the 16-bit value that starts "[info]".
        km::CChunkFile f;
        ASSERT_TRUE(f.open((dir / file).c_str(), km::CChunkFile::kCreate));
        ASSERT_TRUE(f.addChunk("[info]") && f.writeInt16(0));
        body(f);
    };
    writeInfo("unended.sg", [](km::CChunkFile& f) { ASSERT_TRUE(f.addSubChunk("[name]") && f.writeChunkString("abc", 3)); });
    writeInfo("shortdate.sg", [](km::CChunkFile& f) {
        // Only year and month are stored, two of the five parts of a date.
        ASSERT_TRUE(f.addSubChunk("[date]") && f.writeUInt16(2026) && f.writeUInt16(3));
    });
    writeInfo("shortmisc.sg", [](km::CChunkFile& f) { ASSERT_TRUE(f.addSubChunk("[misc]") && f.writeUInt32(1)); });
    // A "[version]" that is present but empty counts as damage, unlike a missing one, which falls
    // back to "1.01".
    writeInfo("emptyversion.sg", [](km::CChunkFile& f) { ASSERT_TRUE(f.addSubChunk("[version]")); });
    const size_t before = g_SavedGames.size();
    // The last name was never written, so it covers a file that cannot be opened.
    for (const char* file : {"unended.sg", "shortdate.sg", "shortmisc.sg", "emptyversion.sg", "missing.sg"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(ReadSavedGameInfo((dir / file).c_str()));
    }
    // A refused file must not leave a half-filled record behind.
    EXPECT_EQ(g_SavedGames.size(), before);
}

} // namespace
