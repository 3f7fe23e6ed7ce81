// Settings: the video settings files, "Tarvok.ini", the pixel-format choice and its masks.
#include "app/SettingsLoading.h"
#include "gfx/DisplayModeList.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxUtility.h"
#include "gfx/TGAUtility.h"
#include "kmgen_lib/MouseConfinement.h"
#include "net/NetExecute.h"
#include "net/Session.h"
#include "platform/render/DisplayModes.h"
#include "services/Log.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The console writer installed in SetUp is a lambda without captures, so the lines it collects
// must live outside the fixture object.
std::vector<std::string> g_logLines;
int g_itemDbLoads = 0;

// The settings, ports, hooks and log mode under test are process-wide, so the fixture resets them
// before a test rather than relying on what the previous one left.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test writes its ini files
        // into the folder it was started from.
        ASSERT_TRUE(dir.entered());
        g_VideoSettingsFullScreen = VideoSettings{};
        g_VideoSettingsWindow = VideoSettings{};
        g_Settings = ProgramSettings{};
        gNetClientLatency = 0;
        gPortSession = 0;
        gPortUdp = 0;
        g_bFullScreen = false;
        SetImageFolder("");
        SetLoadItemDbHook(nullptr);
        g_itemDbLoads = 0;
        g_logLines.clear();
        // A log left open earlier is closed before console mode and the capturing writer are set,
        // so messages of this test end up in g_logLines.
        log_close();
        g_sLogMode = LOG_MODE_CONSOLE;
        log_setConsoleWriter([](const char* text) { g_logLines.emplace_back(text); });
    }
    void TearDown() override
    {
        SetLoadItemDbHook(nullptr);
        SetImageFolder("");
        log_setConsoleWriter(nullptr);
        log_close();
        // The pixel format test ends on another layout, so the masks go back to format 2, the one
        // chosen when nothing is forced.
        SetPixelFormatMasks(2);
    }
    // SetUp clears the hook, and LoadSettings fails without one, so a test that expects success
    // must call this first. The counter shows how often the loader ran.
    static void InstallItemDb()
    {
        SetLoadItemDbHook([] {
            ++g_itemDbLoads;
            return true;
        });
    }
    testsupport::TempWorkDir dir;
};

// Keys match in any letter case, with tabs, spaces and CRLF tolerated. A missing number reads as
// 0: "resolution 800" gives height 0 and a bare "vsync" gives 0. A surplus number, an unknown key,
// blank lines and # lines change nothing. "x16" reads as 0, and 9999999999 is held at INT32_MAX.
TEST_F(SettingsTest, VideoSettingsLinesSetTheirFields)
{
    struct Case
    {
        const char* text;
        VideoSettings expected;
    };
    const VideoSettings d;
    const std::vector<Case> cases = {
        {"RESOLUTION 800 600\n", {800, 600, d.lBitDepth, 1, d.lRefreshRate, d.lVsync, d.lSkipFrames}},
        {"resolution 800\n", {800, 0, d.lBitDepth, 1, d.lRefreshRate, d.lVsync, d.lSkipFrames}},
        {"\t bitdepth\t16  \r\nRefreshRate 85\r\nvsync\r\nskipFrames 2", {1024, 768, 16, 1, 85, 0, 2}},
        {"resolution\t1280 1024 99\nunknown 5\n\n   \n# comment\n", {1280, 1024, 32, 1, 60, 1, 0}},
        {"bitdepth x16\nrefreshrate 9999999999\n", {1024, 768, 0, 1, INT32_MAX, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dir.write("video.txt", c.text);
        VideoSettings record;
        ReadVideoSettings(record, "video.txt");
        // Both records are turned into bytes by the same description and compared whole, so a line
        // that also altered a neighbouring field would fail the case.
        std::vector<uint8_t> got, want;
        kVideoSettingsRecord.append(record, got);
        kVideoSettingsRecord.append(c.expected, want);
        EXPECT_EQ(got, want);
    }
}

TEST_F(SettingsTest, VideoSettingsFileEdges)
{
    // A missing file keeps the record.
    VideoSettings record;
    // 640 differs from the default width of 1024, so a reader that reset the record on a missing
    // file would be noticed.
    record.lWidth = 640;
    ReadVideoSettings(record, "missing.txt");
    EXPECT_EQ(record.lWidth, 640);

    // The tail of an over-long line is dropped, not read as a line of its own.
    dir.write("long.txt", std::string(1023, ' ') + "vsync 0\nbitdepth 24\n");
    VideoSettings cut;
    ReadVideoSettings(cut, "long.txt");
    // The 1023 spaces use up the line's room, so "vsync 0" starts just past the cut and lVsync
    // keeps its default 1. The next line is read normally, which changes the depth from 32 to 24.
    EXPECT_EQ(cut.lVsync, 1);
    EXPECT_EQ(cut.lBitDepth, 24);

    // The file name is matched without regard to letter case, like every game file.
    dir.write("Video-Settings.TXT", "resolution 1600 1200\n");
    VideoSettings named;
    ReadVideoSettings(named, "video-settings.txt");
    EXPECT_EQ(named.lWidth, 1600);
}

// SetUp leaves g_bFullScreen false and the image folder empty, so the values found here were set
// by LoadSettings itself. The null argument means there is no display mode list to check the
// full-screen size against.
TEST_F(SettingsTest, WithoutAnyFileEverythingKeepsItsDefault)
{
    InstallItemDb();
    ASSERT_TRUE(LoadSettings(nullptr));
    EXPECT_EQ(g_itemDbLoads, 1);
    EXPECT_TRUE(g_bFullScreen);
    EXPECT_EQ(g_VideoSettingsFullScreen.lWidth, 1024);
    EXPECT_EQ(g_VideoSettingsWindow.lHeight, 768);
    EXPECT_EQ(gPortSession, 0);
    EXPECT_EQ(gPortUdp, 0);
    EXPECT_EQ(gNetClientLatency, 0);
    for (float f : g_Settings.fTexCorrection)
        EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(g_Settings.lForcedPixelFormat, -1);
    EXPECT_STREQ(g_Settings.szLanguage, "en");
    EXPECT_STREQ(g_Settings.szLanguageVoice, "en");
    EXPECT_STREQ(g_Settings.szLanguageSet, "en");
    EXPECT_STREQ(g_Settings.szScreenShotFiles, "");
    EXPECT_STREQ(GetImageFolder(), "GFX\\");

    // With lForcedPixelFormat at -1 the choice falls to format 2. Red mask 0x7c00 covers bits 10
    // to 14, and the grey step 0x421 is 0x400 + 0x20 + 0x1, one step in each five-bit channel.
    EXPECT_EQ(ChoosePixelFormat(false), 2);
    EXPECT_EQ(g_lPixelFormat, 2);
    EXPECT_EQ(GetGfxPixelFormat(), 2);
    EXPECT_EQ(g_PixelFormatMasks.ulGreyStep, 0x421u);
    EXPECT_EQ(g_PixelFormatMasks.ulRedMask, 0x7c00u);
}

// Section names match in any letter case. Over-long text is cut rather than refused: 300
// characters become 255 for szScreenShotFiles, and 200 become 128 for szLanguageSet. Unlike these,
// Language keeps two characters.
TEST_F(SettingsTest, IniKeysAreReadIntoTheirPlaces)
{
    dir.write("Tarvok.ini", "[general]\n"
                            "ShadowMinification=2\n"
                            "ForcedPixelFormat=1\n"
                            "ScreenPosX=-40\n"
                            "ScreenPosY=abc\n"
                            "ScreenShotFrames=12\n"
                            "ScreenShotFiles=" + std::string(300, 'f') + "\n"
                            "Language=english\n"
                            "LanguageSet=" + std::string(200, 's') + "\n"
                            "LanguageVoice=de\n"
                            "[Texture]\n"
                            "ftu1Incr=0.5\nftv1Incr=-0.25\nftu2Incr=1\nftv2Incr=x\n"
                            "vidmem_usage=0.75\nvidmem_max=96\n"
                            "[MULTIPLAYER]\n"
                            "NetClientLatency=150\nportSession=2300\nportUdp=2301\n");
    InstallItemDb();
    ASSERT_TRUE(LoadSettings(nullptr));
    const ProgramSettings& s = g_Settings;
    EXPECT_EQ(s.lShadowMinification, 2);
    EXPECT_EQ(s.lForcedPixelFormat, 1);
    EXPECT_EQ(s.lScreenPosX, -40);
    EXPECT_EQ(s.lScreenPosY, 0); // not a number: unchanged
    EXPECT_EQ(s.lScreenShotFrames, 12);
    EXPECT_EQ(std::string(s.szScreenShotFiles), std::string(255, 'f'));
    EXPECT_STREQ(s.szLanguage, "en");
    EXPECT_EQ(std::string(s.szLanguageSet), std::string(128, 's'));
    EXPECT_STREQ(s.szLanguageVoice, "de");
    // The four entries follow the order ftu1, ftv1, ftu2, ftv2. The last was given as "x", which
    // is not a number, so it stays at 0.
    EXPECT_FLOAT_EQ(s.fTexCorrection[0], 0.5f);
    EXPECT_FLOAT_EQ(s.fTexCorrection[1], -0.25f);
    EXPECT_FLOAT_EQ(s.fTexCorrection[2], 1.0f);
    EXPECT_FLOAT_EQ(s.fTexCorrection[3], 0.0f);
    EXPECT_FLOAT_EQ(s.fVidmemUsage, 0.75f);
    EXPECT_EQ(s.lVidmemMax, 96);
    // One section serves both spellings of the network section's name.
    EXPECT_EQ(gNetClientLatency, 150);
    EXPECT_EQ(gPortSession, 2300);
    EXPECT_EQ(gPortUdp, 2301);
}

// An empty value keeps the default "en", while a single character is taken as it is.
TEST_F(SettingsTest, LanguageTakesTheFirstTwoCharacters)
{
    struct Case
    {
        const char* line;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{{"Language=english", "en"}, {"Language=de", "de"},
                                           {"Language=", "en"}, {"Language=f", "f"}}) {
        SCOPED_TRACE(c.line);
        // The record is reset for each case, otherwise the "de" of the second case would still be
        // there when the empty value of the third is expected to leave "en".
        g_Settings = ProgramSettings{};
        dir.write("Tarvok.ini", std::string("[General]\n") + c.line + "\n");
        InstallItemDb();
        LoadSettings(nullptr);
        EXPECT_STREQ(g_Settings.szLanguage, c.expected);
    }
}

// A dedicated run ignores the forced format: forcing 1 still yields 2. Format 1 has a six-bit
// green mask, 0x7e0, whose lowest bit is 0x20, yet its grey step 0x841 is 0x800 + 0x40 + 0x1.
// Green moves two of its finer steps for one step of red and blue, which keeps the result grey.
TEST_F(SettingsTest, PixelFormatChoiceAndGreySteps)
{
    struct Case
    {
        int32_t forced;
        bool dedicated;
        int32_t id;
        uint32_t grey;
        uint32_t greenMask;
    };
    for (const Case& c : std::vector<Case>{{-1, false, 2, 0x421, 0x3e0},
                                           {0, false, 0, 0x421, 0x3e0},
                                           {1, false, 1, 0x841, 0x7e0},
                                           {2, false, 2, 0x421, 0x3e0},
                                           {1, true, 2, 0x421, 0x3e0}}) {
        SCOPED_TRACE(testing::Message() << "forced " << c.forced << " dedicated " << c.dedicated);
        g_Settings.lForcedPixelFormat = c.forced;
        EXPECT_EQ(ChoosePixelFormat(c.dedicated), c.id);
        EXPECT_EQ(g_lPixelFormat, c.id);
        EXPECT_EQ(GetGfxPixelFormat(), c.id);
        EXPECT_EQ(g_PixelFormatMasks.ulGreyStep, c.grey);
        EXPECT_EQ(g_PixelFormatMasks.ulGreenMask, c.greenMask);
        // The grey step is the sum of the three units.
        EXPECT_EQ(g_PixelFormatMasks.ulRedUnit + g_PixelFormatMasks.ulGreenUnit + g_PixelFormatMasks.ulBlueUnit,
                  c.grey);
    }
    // An unknown id leaves the masks as they are.
    EXPECT_EQ(SetPixelFormatMasks(1), 0x841u);
    // The return value is the grey step in force, so an unknown id reports that of the previous
    // call. Red shift 11 belongs to format 1 and shows that the other fields were kept as well.
    EXPECT_EQ(SetPixelFormatMasks(7), 0x841u);
    EXPECT_EQ(g_PixelFormatMasks.ulRedShift, 11u);
    EXPECT_EQ(SetPixelFormatMasks(0), 0x421u);
    EXPECT_EQ(g_PixelFormatMasks.ulRedShift, 10u);
}

TEST_F(SettingsTest, AFullScreenSizeTheDisplayLacksFallsBackToTheDefaults)
{
    using platform::render::AdapterInfo;
    using platform::render::PixelFormat;
    // The callback supplies one adapter with two modes in place of the real display, so the
    // outcome does not depend on the machine running the test.
    CDisplayModeListD3D9 modes([](std::vector<AdapterInfo>& out) {
        AdapterInfo a;
        a.modes = {{1280, 1024, 60, PixelFormat::X8R8G8B8}, {1024, 768, 60, PixelFormat::X8R8G8B8}};
        out = {a};
        return true;
    });
    ASSERT_TRUE(modes.build());
    InstallItemDb();

    dir.write("video-settings.txt", "resolution 1280 1024\nbitdepth 16\n");
    LoadSettings(&modes);
    EXPECT_EQ(g_VideoSettingsFullScreen.lWidth, 1280);
    // Depth 16 is kept although both listed modes are X8R8G8B8, so a differing depth does not
    // cause the fallback.
    EXPECT_EQ(g_VideoSettingsFullScreen.lBitDepth, 16);

    // The size is absent from the list, so the whole full-screen record returns to its defaults.
    // Depth 16 and skipframes 3 are lost along with it, not just the width and height.
    dir.write("video-settings.txt", "resolution 1600 1200\nbitdepth 16\nskipframes 3\n");
    dir.write("video-settings_w.txt", "resolution 1600 1200\n");
    LoadSettings(&modes);
    std::vector<uint8_t> got, defaults;
    kVideoSettingsRecord.append(g_VideoSettingsFullScreen, got);
    kVideoSettingsRecord.append(VideoSettings{}, defaults);
    EXPECT_EQ(got, defaults);
    // The window record is not checked against the display.
    EXPECT_EQ(g_VideoSettingsWindow.lWidth, 1600);
}

// A missing loader and a loader that returns false both make LoadSettings return false with
// exactly one log line. The failure does not cut the loading short: the port from the ini file and
// the image folder are still set.
TEST_F(SettingsTest, WithoutTheItemDataBaseLoaderLoadSettingsFailsAndSaysSo)
{
    dir.write("Tarvok.ini", "[MultiPlayer]\nportSession=2300\n");
    EXPECT_FALSE(LoadSettings(nullptr));
    // The count is asserted because the next lines index the first entry. Searching backwards from
    // position 0 can match only at the start, which makes it a prefix test for the error mark.
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_EQ(g_logLines[0].rfind("[E] ", 0), 0u);
    EXPECT_NE(g_logLines[0].find("LoadItemDb"), std::string::npos);
    // The rest was read all the same.
    EXPECT_EQ(gPortSession, 2300);
    EXPECT_STREQ(GetImageFolder(), "GFX\\");

    // Clearing the lines here makes the second count cover the second load alone.
    g_logLines.clear();
    SetLoadItemDbHook([] { return false; });
    EXPECT_FALSE(LoadSettings(nullptr));
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_NE(g_logLines[0].find("LoadItemDb failed"), std::string::npos);
}

TEST_F(SettingsTest, ApplyScreenSettingsTakesTheScreenWidthAndFreesTheCursorBuffer)
{
    // SetUp does not reset this static width, so the test must put it back itself for those that
    // follow.
    const int32_t previousWidth = CGfxEngine::s_lScreenWidth;
    CGfxEngine::s_lScreenWidth = 800;
    km::GetMouseConfinementState().cursorBuffer.assign(64, 1);
    g_bFullScreen = true;
    ApplyScreenSettings();
    EXPECT_EQ(g_fViewWidth, 800.0f);
    EXPECT_EQ(g_fViewWidthTarget, 800.0f);
    EXPECT_TRUE(km::GetMouseConfinementState().cursorBuffer.empty());
    // Capacity is checked as well as emptiness, since a plain clear() would empty the 64 bytes but
    // normally keep their memory.
    EXPECT_EQ(km::GetMouseConfinementState().cursorBuffer.capacity(), 0u);
    CGfxEngine::s_lScreenWidth = previousWidth;
}

} // namespace
