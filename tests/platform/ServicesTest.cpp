// Key table, code page conversion, clipboard and the window seam.
#include "platform/Clipboard.h"
#include "platform/CodePage.h"
#include "platform/KeyState.h"
#include "platform/MessageBox.h" // its window handle must stay the window layer's
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Tests four small platform services by direct calls: the table of held keys, conversion between
// code page 1252 and UTF-8, the clipboard, and windows with their message procedure. The key table
// and the main window are process-wide, so the key test begins by releasing all keys.
TEST(KeyState, TableByVirtualKey)
{
    platform::ReleaseAllKeys();
    platform::SetKeyDown(0x11, true);
    platform::SetKeyDown(300, true); // ignored
    EXPECT_TRUE(platform::IsVirtualKeyDown(0x11));
    EXPECT_FALSE(platform::IsVirtualKeyDown(0x10));
    EXPECT_FALSE(platform::IsVirtualKeyDown(-1));
    EXPECT_FALSE(platform::IsVirtualKeyDown(300));
    platform::SetKeyDown(0x11, false);
    EXPECT_FALSE(platform::IsVirtualKeyDown(0x11));
}

TEST(CodePage, Windows1252AndUtf8)
{
    const std::string cp = "A\x80\x8a\x9f\xa0\xe4\xff";
    const std::string utf8 = "A\u20ac\u0160\u0178\u00a0\u00e4\u00ff";
    EXPECT_EQ(platform::CodePageToUtf8(cp), utf8);
    EXPECT_EQ(platform::Utf8ToCodePage(utf8), cp);
    EXPECT_EQ(platform::Utf8ToCodePage("\u4e2d x \xc3"), "? x ?"); // missing in the code page; cut short
    EXPECT_EQ(platform::Utf8ToCodePage("\xff\xc3("), "?"
                                                     "?(");
}

TEST(Clipboard, RoundTripInTheGameCodePage)
{
    // The e is written \x65, since a hex escape swallows the hex digits that follow it.
    ASSERT_TRUE(platform::ClipboardPutText("Gr\xfc\xdf\x65 \x80"));
    std::string text;
    ASSERT_TRUE(platform::ClipboardGetText(text));
    EXPECT_EQ(text, "Gr\xfc\xdf\x65 \x80");
}

namespace {
int g_messages = 0;
// Passes each message on after counting it; the default handling is what closes the window.
intptr_t CountingProc(platform::WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp)
{
    ++g_messages;
    return platform::DefaultWindowMessage(w, msg, wp, lp);
}
} // namespace

TEST(Window, HiddenWindowUnderTheDummyDriver)
{
    // The 0 keeps a driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (!platform::VideoAvailable())
        GTEST_SKIP() << "no video driver";
    platform::RegisterWindowClass(CountingProc, nullptr, "TarvokDebug");
    EXPECT_EQ(platform::CreateAppWindow("x", "NoSuchClass", 0, 0, 64, 48, 0, 0), nullptr);

    // The class was registered as TarvokDebug, so class names match in any case.
    platform::WindowHandle w = platform::CreateAppWindow(
        "Debug \x80", "tarvokdebug", platform::kDefaultWindowPos, platform::kDefaultWindowPos, 64, 48, 0, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(platform::IsAppWindowVisible(w));
    int width = 0, height = 0;
    platform::GetAppWindowClientSize(w, width, height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);

    platform::SetMainWindow(w);
    platform::ShowAppWindow(platform::GetMainWindow(), false);
    EXPECT_TRUE(platform::IsAppWindowMinimized(w));
    platform::ShowAppWindow(w, true);
    EXPECT_FALSE(platform::IsAppWindowMinimized(w));

    // Drops what creating and showing the window may have sent, so that only the close is counted.
    g_messages = 0;
    platform::SendAppWindowMessage(w, platform::kMessageClose, 0, 0); // the default closes it
    EXPECT_EQ(g_messages, 2);                                          // close, then destroy
    EXPECT_EQ(platform::GetMainWindow(), nullptr);
}
