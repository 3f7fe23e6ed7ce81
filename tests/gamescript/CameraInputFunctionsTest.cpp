// The scripted camera, key bindings and the mouse from the level script: gliding and locking as
// isMoving reports them, the host's camera record and a client's answer to it, bindings replaced by
// key and modifier bits, and the mouse read through the shell's state.
#include "GameFlowTestSupport.h"

#include "control/Selection.h"
#include "gamescript/GameScriptFunctions.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ShellServices.h"
#include "net/NetExecute.h"
#include "net/Session.h"
#include "services/KeyBindings.h"
#include "services/MouseInput.h"
#include "services/NetMsgIds.h"
#include "services/ScreenState.h"
#include "services/ScriptCamera.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace gameflowtest;

// Pins the globals that the camera functions read, so that the expected coordinates below are
// exact: an 800 x 600 screen with the camera at (100, 200). Screen size, camera, key table, mouse
// and net services are process-wide, so whatever SetUp changes, TearDown has to put back for the
// next test.
class CameraInputFunctionsTest : public GameFlowTest
{
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        ResetScreenStateForTests();
        g_KeyBindings.clear();
        mouse_resetState();
        km::ResetSelection();
        // The old screen size is saved before it is overwritten; swapping these steps would make
        // TearDown restore 800 x 600.
        screenW = CGfxEngine::s_lScreenWidth;
        screenH = CGfxEngine::s_lScreenHeight;
        CGfxEngine::s_lScreenWidth = 800;
        CGfxEngine::s_lScreenHeight = 600;
        // The centre is the camera position plus half the screen: 100 + 800 / 2 = 500 and 200 +
        // 600 / 2 = 500. Changing the size or the position shifts nearly every float expected
        // below.
        km::CameraPositionX = 100;
        km::CameraPositionY = 200; // the view centre is (500, 500)
        km::SetNetServices(&net);
    }
    void TearDown() override
    {
        // The services pointer refers to a member of this fixture, which is destroyed after the
        // test, so it must be cleared here.
        km::SetNetServices(nullptr);
        g_KeyBindings.clear();
        mouse_resetState();
        MouseState.sX = MouseState.sY = 0;
        ResetScreenStateForTests();
        CGfxEngine::s_lScreenWidth = screenW;
        CGfxEngine::s_lScreenHeight = screenH;
        km::CameraPositionX = 0;
        km::CameraPositionY = 0;
        GameFlowTest::TearDown();
    }

    objtest::FakeNet net;
    int32_t screenW = 0, screenH = 0;
};

TEST_F(CameraInputFunctionsTest, TheCameraMovesOnlyWhileBothAxesDifferOrALockHoldsIt)
{
    struct Case
    {
        const char* script;
        const char* printed;
    };
    // A glide from (500, 500) to (900, 100) differs on both axes and counts as moving; one to
    // (500, 900) differs on y alone and does not. A lock counts as moving by itself, until the
    // following moveTo drops it and leaves x unchanged.
    const Case cases[] = {
        {"print(camera::isMoving());", "0 "},
        {"print(camera::moveTo(900, 100), camera::isMoving());", "0 1 "},
        // The view centre already stands at x 500: nothing to glide on both axes.
        {"camera::moveTo(500, 900); print(camera::isMoving());", "0 "},
        {"print(camera::lockTo(7), camera::isMoving()); camera::moveTo(500, 100); print(camera::isMoving());",
         "1 1 0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A fresh camera per case keeps a target or lock of the previous script from deciding the
        // next answer.
        g_camera = CCamera{};
        EXPECT_EQ(Run(c.script), c.printed);
    }
    // From here the checks read the camera as the last case left it, so the lock case must stay at
    // the end of the table.
    EXPECT_EQ(g_camera.lFollowGoid, -1) << "a move drops the lock";
    EXPECT_EQ(g_camera.fPosX, 500.0f);
    EXPECT_EQ(g_camera.fPosY, 500.0f);
    EXPECT_EQ(g_camera.fTargetY, 100.0f);

    EXPECT_EQ(Run("print(camera::lockTo(3), camera::setCenter(0.25, 0.75), camera::setHilight(12),"
                  " camera::setSpeed(400));"),
              "1 1 1 1 ");
    EXPECT_EQ(g_camera.lFollowGoid, 3);
    // The move before had left the target's y at 100, so 500 on both axes proves that lockTo wrote
    // the target anew.
    EXPECT_EQ(g_camera.fTargetX, 500.0f) << "a lock starts at the view centre";
    EXPECT_EQ(g_camera.fTargetY, 500.0f);
    EXPECT_EQ(g_camera.fAnchorX, 0.25f);
    EXPECT_EQ(g_camera.fAnchorY, 0.75f);
    EXPECT_EQ(g_lHighlightGoid, 12);
    EXPECT_EQ(g_camera.fMaxSpeed, 400.0f);
    // A speed that is not positive would never arrive: it crawls at the slowest pace.
    for (const char* speed : {"0", "-500"}) {
        SCOPED_TRACE(speed);
        // The call still answers 1; only the stored speed is raised to the minimum.
        EXPECT_EQ(Run(std::string("print(camera::setSpeed(") + speed + "));"), "1 ");
        EXPECT_EQ(g_camera.fMaxSpeed, CCamera::kMinSpeed);
    }
    // Run also returns compile and run errors as text, so an empty result means that the script
    // printed nothing and raised no error.
    EXPECT_EQ(Run("camera::setHilight(-1);"), "");
    EXPECT_EQ(g_lHighlightGoid, -1);
}

TEST_F(CameraInputFunctionsTest, TheHostRecordsCameraMovesAndAClientGlidesAlike)
{
    EXPECT_EQ(Run("camera::moveTo(1, 2);"), "");
    EXPECT_TRUE(net.bytes.empty()) << "single player records nothing";

    net.network = true;
    net.host = true;
    // Three calls, but only moveTo leaves bytes: the lock and the speed are not recorded. Both
    // coordinates lie outside the 16-bit range, so a record that narrowed them would not match.
    EXPECT_EQ(Run("camera::moveTo(-70000, 123456); camera::lockTo(4); camera::setSpeed(2);"), "");
    EXPECT_EQ(net.bytes, Msg().i16(NETMSG_CAMERAMOVETO).i32(-70000).i32(123456).bytes);

    // A client's camera answers the message as the host's script moved it.
    net_clearHandlers();
    InstallCameraReceivers();
    net_setPackageProcessor(net_process);
    gIsClient = true;
    g_camera = CCamera{};
    // The lock is set beforehand so that the -1 checked at the end can only come from the received
    // message.
    g_camera.lFollowGoid = 9;
    // The camera message does not open the package: six bytes come before it (two for 30, four for
    // 0), and a 31 follows its own ten bytes, two for the id and four for each coordinate.
    const auto package = Msg().i16(30).i32(0).i16(NETMSG_CAMERAMOVETO).i32(900).i32(-4).i16(31).bytes;
    // EXPECT rather than ASSERT matters here: after a failure the test still goes on to reset the
    // client flag, the processor and the handlers, which are global.
    EXPECT_EQ(net_process(package.data(), static_cast<int32_t>(package.size()), 1), 1);
    gIsClient = false;
    net_setPackageProcessor(nullptr);
    net_clearHandlers();
    // The start of the glide is not in the message; the client takes it from its own view centre.
    EXPECT_EQ(g_camera.fPosX, 500.0f);
    EXPECT_EQ(g_camera.fPosY, 500.0f);
    EXPECT_EQ(g_camera.fTargetX, 900.0f);
    EXPECT_EQ(g_camera.fTargetY, -4.0f);
    EXPECT_EQ(g_camera.lFollowGoid, -1);
}

TEST_F(CameraInputFunctionsTest, ABindingReplacesOnlyTheSameKeyAndModifierBits)
{
    struct Case
    {
        const char* what;
        const char* script;
        std::vector<std::string> lines; // the table's script lines afterwards, in order
    };
    // A replaced binding leaves one line in the table, an added one leaves two in the order of
    // binding. Letter case does not separate keys, so "A" replaces "a", while modifiers 1 and 2
    // keep both.
    const Case cases[] = {
        {"the same key twice", "keys::bind(1, \"k\", \"a();\"); keys::bind(1, \"k\", \"b();\");", {"b();"}},
        {"a then A", "keys::bind(0, \"a\", \"a();\"); keys::bind(0, \"A\", \"b();\");", {"b();"}},
        {"another modifier", "keys::bind(1, \"k\", \"a();\"); keys::bind(2, \"k\", \"b();\");", {"a();", "b();"}},
        // The stored value keeps its higher bit, so a later binding's masked value never matches it.
        {"a higher bit", "keys::bind(9, \"k\", \"a();\"); keys::bind(9, \"k\", \"b();\");", {"a();", "b();"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_KeyBindings.clear();
        EXPECT_EQ(Run(c.script), "");
        std::vector<std::string> lines;
        // A null script becomes an empty line, since a std::string must not be built from a null
        // pointer.
        for (const auto& b : g_KeyBindings.bindings)
            lines.emplace_back(b->pszScript ? b->pszScript : "");
        EXPECT_EQ(lines, c.lines);
    }

    g_KeyBindings.clear();
    // The optional fourth parameter works in reverse to the stored flag: 1 gives bRunAtOnce 0,
    // while 0 or leaving it out gives 1.
    EXPECT_EQ(Run("print(keys::bind(5, \"xy\", \"go();\"), keys::bind(0, \"z\", \"own();\", 1),"
                  " keys::bind(0, \"q\", \"inline();\", 0));"),
              "1 1 1 ");
    ASSERT_EQ(g_KeyBindings.bindings.size(), 3u);
    const auto* first = dynamic_cast<const CScriptKeyBinding*>(g_KeyBindings.bindings[0].get());
    const auto* own = dynamic_cast<const CScriptKeyBinding*>(g_KeyBindings.bindings[1].get());
    const auto* inlineLine = dynamic_cast<const CScriptKeyBinding*>(g_KeyBindings.bindings[2].get());
    // The casts give null for a binding of another class, so this has to stop the test before the
    // fields are read.
    ASSERT_TRUE(first && own && inlineLine);
    EXPECT_EQ(first->cKey, 'x') << "the first character names the key";
    EXPECT_EQ(first->lKPAttribs, 5);
    EXPECT_EQ(first->bRunAtOnce, 1);
    EXPECT_EQ(own->bRunAtOnce, 0);
    EXPECT_EQ(inlineLine->bRunAtOnce, 1);
    EXPECT_EQ(Run("print(keys::clear());"), "1 ");
    EXPECT_TRUE(g_KeyBindings.bindings.empty());
}

TEST_F(CameraInputFunctionsTest, TheMouseIsReadFromTheShellsState)
{
    MouseState.sX = 321;
    MouseState.sY = -5;
    MouseState.bDown[MOUSE_RIGHT] = true;
    EXPECT_EQ(Run("print(mouse::getX(), mouse::getY());"), "321 -5 ");
    // Only button 1 is down. Numbers outside the buttons, here 3 and -1, answer 0 instead of
    // raising an error.
    EXPECT_EQ(Run("print(mouse::getButtonStatus(0), mouse::getButtonStatus(1), mouse::getButtonStatus(2),"
                  " mouse::getButtonStatus(3), mouse::getButtonStatus(-1));"),
              "0 1 0 0 0 ");
    EXPECT_EQ(Run("print(mouse::getSelectedObject(), mouse::getHoverObject());"), "0 0 ")
        << "nothing selected and nothing under the mouse";
}

TEST_F(CameraInputFunctionsTest, WrongParametersAreRefused)
{
    // These calls fail in different ways: a parameter too many, numbers where bind wants strings,
    // and a missing second coordinate. All are caught while compiling, before anything runs.
    for (const char* call : {"camera::isMoving(1)", "mouse::getX(1)", "keys::clear(2)", "keys::bind(1, 2, 3)",
                             "camera::setCenter(1)"}) {
        SCOPED_TRACE(call);
        const std::string refused = Run(std::string("int r; r = ") + call + ";");
        EXPECT_NE(refused.find("[compile]"), std::string::npos) << refused;
    }
}

} // namespace
