// The end of a rectangle drag (a paused screenshot of the clipped rectangle, a running selection)
// and the developer keys, which act only when switched on and never in a session.
#include "app/DragRectangle.h"

#include "app/GameMouse.h"
#include "gfx/GfxEngine.h"
#include "gfx/Screenshot.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/SysHelpers.h"
#include "net/Multiplayer.h"
#include "net/Session.h"
#include "objects/commands/CmdList.h"
#include "objects/FakeSectorGrids.h"
#include "platform/WindowMessages.h"
#include "services/DebugSwitches.h"
#include "services/GameClock.h"
#include "services/MouseCommands.h"
#include "services/MouseInput.h"
#include "support/FixedLocalTime.h"
#include "support/ObjectWorld.h"

#include <jpeglib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace km;
namespace fs = std::filesystem;

namespace {

// The screen of the fake capture: 64 x 48, each pixel's red its x, green its y, blue 200.
constexpr int32_t kScreenW = 64, kScreenH = 48;

bool FakeScreen(std::vector<uint8_t>& rgb, int32_t& width, int32_t& height)
{
    width = kScreenW;
    height = kScreenH;
    // Three bytes a pixel, rows packed without padding: 64 * 48 * 3 = 9216 bytes. The index below
    // relies on the same layout.
    rgb.resize(static_cast<size_t>(width * height * 3));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgb[static_cast<size_t>((y * width + x) * 3)];
            // The factor 4 spreads the coordinates over a byte without wrapping: the last column
            // gives 63 * 4 = 252, the last row 47 * 4 = 188. A pixel's colour therefore tells
            // where on the screen it came from.
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = 200;
        }
    return true;
}

// A decoded picture as packed RGB rows, top row first. Zero sizes with an empty buffer mean that
// the file could not be opened.
struct Decoded
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Decoded DecodeJpeg(const std::string& path)
{
    Decoded out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return out;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before the decompressor is created, since creation
    // itself may report errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output size is read after jpeg_start_decompress, which settles it.
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgb.resize(static_cast<size_t>(out.width * out.height * 3));
    // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out anew on each
    // pass. The loop must reach the last row before jpeg_finish_decompress may be called.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out.rgb[static_cast<size_t>(info.output_scanline) * static_cast<size_t>(out.width) * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return out;
}

class DragRectangle : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        // The old working directory is kept for TearDown, as it belongs to the whole process.
        // Relative paths such as "screenshots/..." then resolve inside the test's own directory.
        before = fs::current_path();
        fs::current_path(dir.path());
        grids.install();
        for (int p = 1; p < 9; ++p)
            g_Parties[p].bInUse = true;
        net.local = 1;
        SetScreenCaptureHook(FakeScreen);
        ResetMouseCommands();
        MouseState = MouseStateRecord{};
        GetDragRectangleHooks() = DragRectangleHooks{};
        // With this camera, map (110, 220) falls on screen (10, 20). The coordinates in the tests
        // count on that offset.
        CameraPositionX = 100;
        CameraPositionY = 200;
        m_selection = CObjectList::create();
        // The hook reads m_selection at each call, so it sees whatever a test has inserted by
        // then.
        GetObjectHooks().later.selectionList = [this] { return m_selection; };
    }
    void TearDown() override
    {
        fs::current_path(before);
        SetScreenCaptureHook({});
        ResetMouseCommands();
        MouseState = MouseStateRecord{};
        GetDragRectangleHooks() = DragRectangleHooks{};
        CameraPositionX = CameraPositionY = 0;
        ResetDebugSwitches();
        ModifierKeyState = 0;
        gIsHost = gIsClient = false;
        m_selection->destroy();
        ObjectWorld::TearDown();
    }
    // Ends a drag whose start is in map coordinates and whose end is the mouse position on the
    // screen. With the camera at (100, 200), DragTo(100, 200, 100, 100) spans map (100, 200) to
    // (200, 300).
    void DragTo(int16_t startMapX, int16_t startMapY, int16_t mouseX, int16_t mouseY)
    {
        MouseState.sX = mouseX;
        MouseState.sY = mouseY;
        bDragRectPending = 1;
        EndDragRectangle(startMapX, startMapY);
    }

    fs::path before;
    objtest::FakeSectorGrids grids{16, 16};
    CObjectList* m_selection = nullptr;
};

TEST_F(DragRectangle, PausedDragWritesTheClippedRectangleAndPutsItsPathOnTheClipboard)
{
    // The clock stays fixed for the whole test, which makes the file name predictable: day, month,
    // then the time, 0703_140509.
    testsupport::FixedLocalTime time({2026, 3, 7, 14, 5, 9, 0, 6});
    g_bPaused = true;
    // From screen (10, 20) to beyond the right edge: clipped to x 10-63, y 20-29.
    DragTo(110, 220, 80, 29);
    // Cleared before the first ASSERT, which would leave the test early; TearDown does not reset
    // this flag.
    g_bPaused = false;
    const std::string name = "screenshots/TarvokScreenshot_0703_140509.jpg";
    ASSERT_TRUE(fs::exists(name));
    const Decoded picture = DecodeJpeg(name);
    // Both edges count: 63 - 10 + 1 = 54 columns and 29 - 20 + 1 = 10 rows.
    EXPECT_EQ(picture.width, 54);
    EXPECT_EQ(picture.height, 10);
    ASSERT_FALSE(picture.rgb.empty());
    // Red is 10 * 4 = 40 and green 20 * 4 = 80. The tolerance is there because JPEG is lossy.
    EXPECT_NEAR(picture.rgb[0], 40, 6) << "the first pixel is the screen's (10, 20)";
    EXPECT_NEAR(picture.rgb[1], 80, 6);
    EXPECT_NEAR(picture.rgb[2], 200, 6);
    const char* clip = ClipboardGetText();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(fs::path(clip), fs::absolute(name)) << "the full path";
    EXPECT_EQ(bDragRectPending, 0);

    // A rectangle wholly outside the screen writes nothing and leaves the clipboard.
    ClipboardSetText("before");
    // With the clock fixed, a second screenshot would get the same name, so the first must go
    // before its absence can prove anything.
    fs::remove(name);
    g_bPaused = true;
    // The start lies at screen (400, 500) and the end at (300, 400), both far beyond 64 x 48.
    DragTo(500, 700, 300, 400);
    g_bPaused = false;
    EXPECT_FALSE(fs::exists(name));
    EXPECT_STREQ(ClipboardGetText(), "before");
}

TEST_F(DragRectangle, RunningDragOverNoOwnUnitsChangesNoGroup)
{
    // Inside the dragged area at (150, 250), but of party 2 while the local party is 1.
    _OBJECT* foreign = NewMain(2, objtest::ROW_UNIT, 150.0f, 250.0f);
    foreign->bSelectable = 1;
    foreign->sLockParty = -1;
    int selected = 0;
    GetDragRectangleHooks().selectObject = [&](_OBJECT*) { ++selected; };
    DragTo(100, 200, 100, 100);
    EXPECT_EQ(foreign->cmdGroupMembership.pCmdGroupList, nullptr);
    EXPECT_EQ(foreign->cmdGroupMembership.pCmdGroup, nullptr);
    EXPECT_EQ(selected, 0);

    _OBJECT* a = NewMain(1, objtest::ROW_UNIT, 130.0f, 230.0f);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT, 160.0f, 260.0f);
    for (_OBJECT* o : {a, b})
        o->bSelectable = 1, o->sLockParty = -1;
    DragTo(100, 200, 100, 100);
    // The count runs on from the first drag, which added nothing: two units caught together cause
    // one selection call.
    EXPECT_EQ(selected, 1);
    // Checked before the comparison, because two ungrouped units would both hold null and pass as
    // equal.
    ASSERT_NE(a->cmdGroupMembership.pCmdGroupList, nullptr) << "the two became one group";
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroupList, b->cmdGroupMembership.pCmdGroupList);
    EXPECT_EQ(CCmdGroup::getDirection(a->cmdGroupMembership.pCmdGroup), 90);
    EXPECT_EQ(foreign->cmdGroupMembership.pCmdGroupList, nullptr);
}

TEST_F(DragRectangle, DeveloperKeysActOnlyWhenSwitchedOnAndNeverInASession)
{
    using namespace platform;
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT, 150.0f, 250.0f);
    m_selection->insert(unit);
    const int32_t keys[] = {'P', 'I', 'V', VK_DELETE, VK_ADD, VK_LEFT, 'J', 'Q'};
    // 'Q' is in the list although it has no command: while the switch is off, even such a key is
    // reported as taken.
    for (int32_t key : keys) {
        SCOPED_TRACE(key);
        EXPECT_NE(DebugKeyCommands(kMessageKeyDown, static_cast<uintptr_t>(key)), 0) << "disabled: taken";
        EXPECT_NE(DebugKeyCommands(kMessageKeyUp, static_cast<uintptr_t>(key)), 0);
    }
    EXPECT_EQ(unit->sParty, 1) << "no key acted";
    EXPECT_EQ(fontDelta, 0);

    // From here the return value tells keys apart: zero for a key release or an unknown key,
    // non-zero for a command that was handled.
    SetDebugSwitch(540, 1);
    EXPECT_EQ(DebugKeyCommands(kMessageKeyUp, 'I'), 0) << "only key presses";
    EXPECT_EQ(DebugKeyCommands(kMessageKeyDown, 'Q'), 0) << "keys outside the table";
    EXPECT_NE(DebugKeyCommands(kMessageKeyDown, 'I'), 0);
    EXPECT_EQ(unit->sParty, 2) << "the selection moves to the next party";

    ModifierKeyState = MODKEY_CTRL;
    EXPECT_NE(DebugKeyCommands(kMessageKeyDown, VK_ADD), 0);
    EXPECT_EQ(fontDelta, 1);
    EXPECT_NE(DebugKeyCommands(kMessageKeyDown, VK_SUBTRACT), 0);
    EXPECT_EQ(fontDelta, 0);

    // In a session a client would send damage and copies to the host: nothing acts, nothing goes.
    gIsClient = true;
    net_resetImmPackage();
    // The size after the reset is the baseline, so the check below does not depend on an empty
    // package having zero bytes.
    const size_t bytes = net_immPackageBytes().size();
    // The casts give the list one element type, as a character literal and a key constant would
    // otherwise differ. Switch 540 is still on here.
    for (int32_t key : {int32_t('V'), int32_t(VK_DELETE), int32_t('I')})
        EXPECT_NE(DebugKeyCommands(kMessageKeyDown, static_cast<uintptr_t>(key)), 0);
    EXPECT_EQ(net_immPackageBytes().size(), bytes);
    EXPECT_EQ(unit->sParty, 2);
    net_resetImmPackage();
}

} // namespace
