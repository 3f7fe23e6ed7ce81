// Settings, language and view functions from the level script, on a "Tarvok.ini" in a scratch
// game folder: reads, writes that keep the rest of the file, refused entries and failed writes.
#include "GameFlowTestSupport.h"

#include "app/SettingsLoading.h"
#include "gamescript/SettingsFunctions.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/ShellServices.h"
#include "services/MouseCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace gameflowtest;

// Runs short script programs and compares their printed results with the log, the settings file
// and the program's globals. The calls work on process-wide state such as sMouseHandling and
// g_EdgeScroll, so SetUp and TearDown put those values back around the tests. WriteIni and Ini
// reach the file without going through the script, which lets a test lay down exact text and check
// what is left of it.
class SettingsFunctions : public GameFlowTest
{
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        g_Settings = ProgramSettings{};
        GetSettingsScriptHooks() = {};
    }
    void TearDown() override
    {
        g_Settings = ProgramSettings{};
        GetSettingsScriptHooks() = {};
        sMouseHandling = 0;
        g_EdgeScroll = EdgeScrollParams{};
        g_bFullScreen = true;
        GameFlowTest::TearDown();
    }

    // Binary mode keeps \n a single byte on Windows too. The unnamed stream closes at the end of
    // the statement, before a script opens the file.
    static void WriteIni(const std::string& text) { std::ofstream("Tarvok.ini", std::ios::binary) << text; }
    static std::string Ini() { return testsupport::ReadFile("Tarvok.ini"); }
};

TEST_F(SettingsFunctions, GetIniReadsTheGeneralSectionCutTo1022Characters)
{
    const std::string longValue(2000, 'v');
    WriteIni("[Texture]\nshown=no\n[General]\nname=Ann\nlong=" + longValue + "\n");
    // The entry "shown" stands under [Texture], so it reads as empty, just like a name that is
    // nowhere in the file.
    EXPECT_EQ(Run("string s;\ns = game::getIni(\"name\");\nprint(s, \"|\");\n"
                  "s = game::getIni(\"missing\");\nprint(s, \"|\");\n"
                  "s = game::getIni(\"shown\");\nprint(s, \"|\");\n"),
              "Ann|||");
    EXPECT_EQ(Run("string s;\ns = game::getIni(\"long\");\nprint(s);\n"), longValue.substr(0, 1022));

    // The file is found whatever the letter case of its name, and written in place.
    std::filesystem::rename("Tarvok.ini", "TARVOK.INI");
    EXPECT_EQ(Run("string s;\ngame::setIni(\"name\", \"Cy\");\ns = game::getIni(\"name\");\nprint(s);\n"),
              "Cy");
    EXPECT_FALSE(std::filesystem::exists("Tarvok.ini"));
}

TEST_F(SettingsFunctions, SetIniKeepsTheOtherLinesAndRefusesEntriesThatWouldAddLines)
{
    WriteIni("; options\n[General]\nname=Ann\n[Multiplayer]\nNetClientLatency=3\n");
    // A known name is replaced in its own line; a new one goes in at the end of [General], ahead
    // of the next section.
    EXPECT_EQ(Run("print(game::setIni(\"name\", \"Bob\"));\ngame::setIni(\"volume\", \"7\");\n"), "0 ");
    EXPECT_EQ(Ini(), "; options\n[General]\nname=Bob\nvolume=7\n[Multiplayer]\nNetClientLatency=3\n");

    const std::string before = Ini();
    // A line feed in the value would put [Other] on a line of its own and open a section. With a=b
    // as the name the line would be a=b=1, which no longer shows where the name ends.
    const char* refused[] = {
        "game::setIni(\"a\\nb\", \"1\")", "game::setIni(\"a\", \"1\\n[Other]\")",
        "game::setIni(\"a\\rb\", \"1\")", "game::setIni(\"a=b\", \"1\")",
        "game::setIni(\"\", \"1\")",
    };
    for (const char* call : refused) {
        SCOPED_TRACE(call);
        // Without this, the error line of the first refused call would satisfy the checks of the
        // later ones.
        CapturedLog().clear();
        EXPECT_EQ(Run(std::string(call) + ";\n"), "");
        EXPECT_EQ(Ini(), before);
        EXPECT_NE(LogText().find("[E] game::setIni: "), std::string::npos) << LogText();
    }
}

TEST_F(SettingsFunctions, AFailedWriteIsLoggedNotShownAsDone)
{
    // A folder where the file should be: nothing can replace it.
    std::filesystem::create_directory("Tarvok.ini");
    // setIni prints 0 here just as it does after a successful write, so its result doesn't tell
    // the two apart; the log line does.
    EXPECT_EQ(Run("print(game::setIni(\"name\", \"Bob\"));\ngame::setLanguage(\"de\");\n"), "0 ");
    EXPECT_NE(LogText().find("[E] game::setIni: 'name' could not be written"), std::string::npos)
        << LogText();
    EXPECT_NE(LogText().find("[E] game::setLanguage: 'Language' could not be written"), std::string::npos)
        << LogText();
}

TEST_F(SettingsFunctions, LanguageCodesKeepTwoCharactersAndOnlyTheTextLanguageIsWritten)
{
    EXPECT_EQ(Run("string s;\ns = game::getLanguage();\nprint(s, \"|\");\ns = game::getLanguageVoice();\n"
                  "print(s, \"|\");\ns = game::getLanguageSet();\nprint(s, \"|\");\n"),
              "en|en|en|");
    struct Case
    {
        const char* argument;
        const char* stored;
    };
    // The first pass creates the file and the later ones replace the value, so a single Language
    // line is left each time.
    for (const Case& c : {Case{"deu", "de"}, Case{"e", "e"}, Case{"fr", "fr"}}) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(Run(std::string("string s;\ngame::setLanguage(\"") + c.argument +
                      "\");\ns = game::getLanguage();\nprint(s);\n"),
                  c.stored);
        EXPECT_EQ(Ini(), std::string("[General]\nLanguage=") + c.stored + "\n");
    }
    std::filesystem::remove("Tarvok.ini");
    EXPECT_EQ(Run("string s;\ngame::setLanguageVoice(\"ital\");\ns = game::getLanguageVoice();\nprint(s);\n"),
              "it");
    EXPECT_FALSE(std::filesystem::exists("Tarvok.ini"));
}

TEST_F(SettingsFunctions, GetLanguageGivesWhatTheSettingsReadAtStartUp)
{
    // LanguageVoice is cut from deu to de, but LanguageSet keeps its whole list.
    WriteIni("[General]\nLanguage=fr\nLanguageVoice=deu\nLanguageSet=fr,de\n");
    LoadSettings(nullptr); // fails for the missing item data base after reading the file
    EXPECT_EQ(Run("string s;\ns = game::getLanguage();\nprint(s, \"|\");\ns = game::getLanguageVoice();\n"
                  "print(s, \"|\");\ns = game::getLanguageSet();\nprint(s, \"|\");\n"),
              "fr|de|fr,de|");
}

TEST_F(SettingsFunctions, MouseAndScrollValuesAreStoredInTheirWidths)
{
    // 65537 is 0x10001 and leaves 1 in 16 bits; 70000 - 65536 leaves 4464. sDelay is wider, so
    // 100000 comes through whole.
    EXPECT_EQ(Run("print(game::setMouseHandling(65537), game::setScrollSpeed(65537, -1, 70000, 100000));"),
              "1 1 ");
    EXPECT_EQ(sMouseHandling, 1);
    EXPECT_EQ(g_EdgeScroll.sMin, 1);
    EXPECT_EQ(g_EdgeScroll.sMax, -1);
    EXPECT_EQ(g_EdgeScroll.sIncrease, 4464);
    EXPECT_EQ(g_EdgeScroll.sDelay, 100000);
}

TEST_F(SettingsFunctions, ViewAndScreenReadsAndTheVideoSettingsRecordChosenByTheFullScreenFlag)
{
    km::CameraPositionX = 320;
    km::CameraPositionY = -16;
    CGfxEngine::s_lScreenWidth = 1280;
    CGfxEngine::s_lScreenHeight = 960;
    EXPECT_EQ(
        Run("print(game::getScrollX(), game::getScrollY(), game::getResolutionX(), game::getResolutionY());"),
        "320 -16 1280 960 ");
    // This fixture's TearDown doesn't reset these four, so the test does.
    km::CameraPositionX = km::CameraPositionY = 0;
    CGfxEngine::s_lScreenWidth = CGfxEngine::s_lScreenHeight = 0;

    std::vector<std::pair<bool, const VideoSettings*>> applied;
    // The hook keeps the address of the record, so the checks can tell which global object was
    // passed. It refers to the local list and must not be called after the test body ends.
    GetSettingsScriptHooks().applyVideoSettings = [&](bool fullScreen, const VideoSettings& record) {
        applied.emplace_back(fullScreen, &record);
    };
    g_bFullScreen = true;
    EXPECT_EQ(Run("print(game::setResolution(1, 2));"), "1 ");
    g_bFullScreen = false;
    EXPECT_EQ(Run("print(game::setResolution(640, 480));"), "1 ");
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0],
              std::make_pair(true, static_cast<const VideoSettings*>(&g_VideoSettingsFullScreen)));
    EXPECT_EQ(applied[1], std::make_pair(false, static_cast<const VideoSettings*>(&g_VideoSettingsWindow)));
}

TEST_F(SettingsFunctions, NotifyLanguageChangePostsTheMenuRebuild)
{
    EXPECT_EQ(Run("print(game::notifyLanguageChange());"), "1 ");
    EXPECT_EQ(Commands(), std::vector<Bytes>{Msg().i32(38).i32(0).i32(0).bytes});
    const std::string refused = Run("game::notifyLanguageChange(1);");
    // rfind from position 0 tests the start of the text: the surplus argument has to stop the
    // program at compile time.
    EXPECT_EQ(refused.rfind("[compile] ", 0), 0u) << refused;
    EXPECT_NE(refused.find("parameters expected"), std::string::npos) << refused;
}

} // namespace
