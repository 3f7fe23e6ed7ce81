// The dialog window functions from the script side: the width an open sets decides where the
// text written before the next frame wraps.
#include "GameScriptTestSupport.h"

#include "gfx/Font.h"
#include "gfx/GfxEngine.h"
#include "gfx/StandardGfx.h"
#include "gui/ScriptDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Drives the dialog functions from a script and then looks at the window objects behind them. The
// screen width, the dialog font and the window list are shared by the whole process, so the test
// fixes the first two to get predictable widths, and at the end closes all windows and restores
// what it saved.
TEST(DialogFunctions, OpenWriteClearAndCloseReachTheWindows)
{
    const int32_t savedWidth = CGfxEngine::s_lScreenWidth;
    CGfxEngine::s_lScreenWidth = 1024;
    km::CFont& font = GetStandardFont(FNT_DIALOG);
    const km::CFont saved = font;
    font.sDefaultWidth = 9;
    font.sCharSpacing = 1;
    km::CScriptDialogs& dialogs = km::GetScriptDialogs();
    CGameScriptContext context;

    // After C++ and script unescaping the text holds a backslash followed by n, which write turns
    // into a new line. Both opens print 0, so the window itself is checked next.
    EXPECT_EQ(testsupport::RunGameSnippet(context, "print(dialog::open(4, 0), dialog::open(9, 0));\n"
                                                   "dialog::write(4, \"one\\\\ntwo\");\n"),
              "0 0 ");
    ASSERT_NE(dialogs.window(4), nullptr);
    EXPECT_EQ(dialogs.window(4)->width, 924);
    EXPECT_EQ(dialogs.window(4)->lines, (std::vector<std::string>{"one", "two"}));
    testsupport::RunGameSnippet(context, "dialog::clear(4);\n");
    EXPECT_TRUE(dialogs.window(4)->lines.empty());
    testsupport::RunGameSnippet(context, "dialog::open(1, 0);\ndialog::close(4);\n");
    EXPECT_EQ(dialogs.window(4), nullptr);
    EXPECT_EQ(dialogs.window(1)->width, 371);
    // rfind with position 0 matches only at the very start, so this asks whether the output begins
    // with an error tag.
    EXPECT_EQ(testsupport::RunGameSnippet(context, "dialog::write(\"x\");\n").rfind("[", 0), 0u)
        << "a missing window id fails the check";

    dialogs.closeAll();
    font = saved;
    CGfxEngine::s_lScreenWidth = savedWidth;
}
