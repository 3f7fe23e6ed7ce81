// Screen and presentation functions from the level script: the fade and the cut-scene bars with
// the host's messages recorded byte for byte, the GUI and mini-map flags, and screenshots.
#include "GameFlowTestSupport.h"

#include "app/MainLoop.h"
#include "gfx/Screenshot.h"
#include "gamescript/ScreenFunctions.h"
#include "kmgen_lib/SysHelpers.h"
#include "platform/Clipboard.h"
#include "services/ColorFade.h"
#include "services/FrameHooks.h"
#include "services/ScreenState.h"
#include "services/ShellServices.h"
#include "support/NetMsgCallbacks.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace gameflowtest;

// The fixture gathers what the script functions send through the queued message callbacks in
// "sent", and puts the screen's global state back around each test. The hooks point into the
// fixture or into a test's locals, so TearDown has to remove them before those go away.
class ScreenFunctionsTest : public GameFlowTest
{
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        g_screenFade = CColorFade();
        ResetScreenStateForTests();
        ShellNetServices& net = GetShellNet();
        // The role is read at the moment of the call, so a test can change "host" between two
        // scripts without setting up the network again.
        net.isHost = [this] { return host; };
        queued.onI16 = [this](int16_t v) { sent.i16(v); };
        queued.onI32 = [this](int32_t v) { sent.i32(v); };
        // Just the queued route has recorders for 16-bit and 32-bit values; nothing sent through
        // the immediate route would appear in "sent".
        testsupport::RouteShellNet(net, queued, immediate);
    }
    testsupport::NetMsgCallbacks queued, immediate;
    void TearDown() override
    {
        g_screenFade = CColorFade();
        ResetScreenStateForTests();
        g_bForceGUI = 0;
        GetFrameHooks().units.enableUserInteraction = nullptr;
        SetScreenCaptureHook({});
        GameFlowTest::TearDown();
    }

    bool host = true;
    Msg sent;
};

TEST_F(ScreenFunctionsTest, FadesChangeTheScreenFadeAndTheHostRecordsThem)
{
    // Black is set at once and not as a running fade: the period is 0, the position is -1, and
    // screenFading gives 0 straight away.
    EXPECT_EQ(Run("print(game::screenBlack(), game::screenFading());"), "1 0 ");
    EXPECT_EQ(g_screenFade.getColor(), 0xFF000000u);
    EXPECT_EQ(g_screenFade.timer.period, 0);
    EXPECT_EQ(g_screenFade.timer.position, -1);

    // From black to transparent over 2000 units.
    EXPECT_EQ(Run("print(game::screenFadein(), game::screenFading());"), "1 1 ");
    EXPECT_EQ(g_screenFade.lStartColor, 0xFF000000u);
    EXPECT_EQ(g_screenFade.lTargetColor, 0u);
    EXPECT_EQ(g_screenFade.timer.period, 2000);
    EXPECT_FALSE(g_screenFade.timer.looped);
    // Half of the 2000 units, so the alpha is on its way from 255 to 0.
    g_screenFade.advance(1000);
    // Fading out starts from the colour shown half way.
    EXPECT_EQ(Run("print(game::screenFadeout());"), "1 ");
    // Half of 255 is 127.5, so the alpha may be rounded to either side; the tolerance of 1 around
    // 0x80 allows for that.
    EXPECT_NEAR(static_cast<int>(g_screenFade.lStartColor >> 24), 0x80, 1);
    EXPECT_EQ(g_screenFade.lTargetColor, 0xFF000000u);
    EXPECT_EQ(g_screenFade.timer.position, 0);

    EXPECT_EQ(Run("print(game::screenFadeTo(0x80FF0000, 1000));"), "1 ");
    // The period is half the argument, so 1000 gives 500 and, further down, 1 gives 0 in whole
    // numbers.
    EXPECT_EQ(g_screenFade.timer.period, 500);
    // The fade is still running one unit before its end and has reached the exact target colour at
    // 500.
    g_screenFade.advance(499);
    EXPECT_EQ(Run("print(game::screenFading());"), "1 ");
    g_screenFade.advance(1);
    EXPECT_EQ(g_screenFade.getColor(), 0x80FF0000u);
    EXPECT_EQ(Run("print(game::screenFading());"), "0 ");

    // lTix 1: period 0, the colour stays where it started until the next fade.
    Run("game::screenFadeTo(0xFF00FF00, 1);");
    g_screenFade.advance(5000);
    EXPECT_EQ(g_screenFade.getColor(), 0x80FF0000u);
    EXPECT_EQ(Run("print(game::screenFading());"), "1 ");

    // Each record is 163, the kind of fade, a colour and a time. Kinds 0 to 2 (black, in, out)
    // carry zeros, and kind 3 carries the script's own arguments, so the time is sent as 1000 and
    // not as the halved 500. The screenFading queries add nothing.
    EXPECT_EQ(sent.bytes, Msg()
                              .i16(163).i16(0).i32(0).i32(0)
                              .i16(163).i16(1).i32(0).i32(0)
                              .i16(163).i16(2).i32(0).i32(0)
                              .i16(163).i16(3).i32(static_cast<int32_t>(0x80FF0000u)).i32(1000)
                              .i16(163).i16(3).i32(static_cast<int32_t>(0xFF00FF00u)).i32(1)
                              .bytes);
    EXPECT_TRUE(Commands().empty());
}

// A client moves its own bars just as the host does, but sends no message about it.
TEST_F(ScreenFunctionsTest, CinescopeOnHostAndClient)
{
    struct Case
    {
        const char* call;
        bool host;
        int16_t direction;
        uint8_t instant;
        Bytes message;
    };
    // The direction is 1 for both 1 and 2, while the message keeps the number the script gave. The
    // instant form sends that number plus 100, so 1 becomes 101 and 0 becomes 100, and it leaves
    // the direction at 0.
    const Case cases[] = {
        {"game::setCinescope(1)", true, 1, 0, Msg().i16(78).i16(1).bytes},
        {"game::setCinescope(2)", true, 1, 0, Msg().i16(78).i16(2).bytes},
        {"game::setCinescope(0)", true, -1, 0, Msg().i16(78).i16(0).bytes},
        {"game::setInstantCinescope(1)", true, 0, 1, Msg().i16(78).i16(101).bytes},
        {"game::setInstantCinescope(0)", true, 0, 0, Msg().i16(78).i16(100).bytes},
        {"game::setCinescope(2)", false, 1, 0, {}},
        {"game::setInstantCinescope(1)", false, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + (c.host ? " host" : " client"));
        // The bars' state is global, so without this a case would start from the direction and
        // instant flag of the one before.
        ResetScreenStateForTests();
        sent = Msg();
        host = c.host;
        EXPECT_EQ(Run(std::string("print(") + c.call + ");"), "0 ");
        EXPECT_EQ(g_cinescope.sDirection, c.direction);
        EXPECT_EQ(g_cinescope.bInstant, c.instant);
        EXPECT_EQ(sent.bytes, c.message);
    }
}

TEST_F(ScreenFunctionsTest, FlagsAndFunctionsWithoutEffect)
{
    std::vector<bool> control;
    // The hook writes to a local of this test; TearDown clears it before the next test runs.
    GetFrameHooks().units.enableUserInteraction = [&control](bool on) { control.push_back(on); };
    EXPECT_EQ(Run("print(game::forceGUI(5), game::forceGUIMouse(1), game::setMiniMap(7), cui::enable(3));"),
              "0 0 0 0 ");
    // forceGUI stores 5 as 1, whereas setMiniMap keeps the 7 it was given.
    EXPECT_EQ(g_bForceGUI, 1);
    EXPECT_EQ(g_bGuiMouseOnly, 1);
    EXPECT_EQ(g_lMiniMapShown, 7);
    // Set by hand so that the next setMiniMap can be seen to clear it.
    g_bMiniMapTransformCached = 1;
    EXPECT_EQ(Run("print(game::forceGUI(0), game::forceGUIMouse(0), game::setMiniMap(0), cui::enable(0));"),
              "0 0 0 0 ");
    EXPECT_EQ(g_bForceGUI, 0);
    EXPECT_EQ(g_bGuiMouseOnly, 0);
    EXPECT_EQ(g_lMiniMapShown, 0);
    EXPECT_EQ(g_bMiniMapTransformCached, 0);
    // Of the functions called above, cui::enable alone reaches this hook, and its 3 arrives as
    // true.
    EXPECT_EQ(control, (std::vector<bool>{true, false}));

    EXPECT_EQ(Run("print(ssc::fadeoutall(100), game::saveMiniMap(\"m.tga\"));"), "1 0 ");
    EXPECT_FALSE(std::filesystem::exists(dir / "m.tga"));
    EXPECT_TRUE(sent.bytes.empty());
    // Functions without parameters refuse arguments when compiled.
    EXPECT_NE(Run("game::screenBlack(1);").find("[compile]"), std::string::npos);
}

TEST_F(ScreenFunctionsTest, ScreenshotsAreJpegFilesInsideTheGameFolder)
{
    // Four by two pixels with three bytes each make 24 bytes; the last gets 23 * 10 = 230, so no
    // value overflows a byte.
    std::vector<uint8_t> pixels(4 * 2 * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 10);
    bool haveScreen = true;
    // The capture reads haveScreen by reference, so changing the variable later is enough to make
    // a capture fail.
    SetScreenCaptureHook([&](std::vector<uint8_t>& rgb, int32_t& w, int32_t& h) {
        rgb = pixels;
        w = 4;
        h = 2;
        return haveScreen;
    });
    dir.mkdir("shots");
    // The second argument may be left out, and 0 still gives a complete picture.
    EXPECT_EQ(Run("print(game::screenShot(\"shots\\\\a.jpg\"), game::screenShot(\"shots\\\\b.jpg\", 0));"), "0 0 ");
    for (const char* name : {"shots/a.jpg", "shots/b.jpg"}) {
        const std::string jpeg = dir.read(name);
        ASSERT_GT(jpeg.size(), 4u) << name;
        // A JPEG file begins with FF D8 and ends with FF D9, so checking both ends also catches a
        // file that was cut short.
        EXPECT_EQ(static_cast<uint8_t>(jpeg[0]), 0xFF);
        EXPECT_EQ(static_cast<uint8_t>(jpeg[1]), 0xD8);
        EXPECT_EQ(static_cast<uint8_t>(jpeg[jpeg.size() - 2]), 0xFF);
        EXPECT_EQ(static_cast<uint8_t>(jpeg[jpeg.size() - 1]), 0xD9);
    }
    std::string clipboard;
    ASSERT_TRUE(platform::ClipboardGetText(clipboard));
    // The clipboard holds the full path of the latest picture. Comparing paths and not texts
    // ignores differences such as doubled separators.
    EXPECT_EQ(std::filesystem::path(clipboard), std::filesystem::path(dir / "shots/b.jpg"));

    // No screen, a missing folder and a name outside the game folder: -1 and no file.
    haveScreen = false;
    EXPECT_EQ(Run("print(game::screenShot(\"shots\\\\c.jpg\"));"), "-1 ");
    haveScreen = true;
    EXPECT_EQ(Run("print(game::screenShot(\"nofolder\\\\d.jpg\", 50), game::screenShot(\"..\\\\e.jpg\"));"),
              "-1 -1 ");
    EXPECT_FALSE(std::filesystem::exists(dir / "shots/c.jpg"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()).parent_path() / "e.jpg"));
    EXPECT_NE(LogText().find("can't open "), std::string::npos);
    EXPECT_NE(LogText().find("[E] game::screenShot: '..\\e.jpg' is not a file inside the game's folder"),
              std::string::npos);
    // Nothing is left beside the targets.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "shots"))
        files += entry.is_regular_file();
    // The two are a.jpg and b.jpg.
    EXPECT_EQ(files, 2u);
}

} // namespace
