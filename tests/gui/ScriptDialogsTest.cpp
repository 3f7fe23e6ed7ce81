// The script dialog windows: where the six slots stand, the word wrap of their texts, the bands'
// heights and the dedicated server that writes nothing.
#include "gui/ScriptDialogs.h"

#include "gfx/GameResources.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/PureGfx.h"
#include "gfx/StandardGfx.h"
#include "gui/GuiElement.h"
#include "services/CommandLineSettings.h"

#include "support/GuiCanvasRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace km;

namespace {

// "fnt_dialog" without glyphs: 10 pixels a character, 5 a space, lines 12 pixels high.
class ScriptDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CFont& f = GetStandardFont(FNT_DIALOG);
        saved = f;
        f.sDefaultWidth = 9;
        f.sCharSpacing = 1;
        f.sMaxHeight = 10;
        f.sLineSpacing = 2;
        icons.set(0, pureGfx_create(2, 8, 8, nullptr));
        canvas.names[icons.get(0)] = "speaker";
        savedFind = GetGameResourceHooks().findGfx;
        GetGameResourceHooks().findGfx = [this](const char* name) -> CGfxSet* {
            return std::string(name) == "GUI_DialogIcon" ? &icons : nullptr;
        };
        ResetScriptDialogIcon();
        ResetGuiGlobals();
        g_gui.pCanvas = &canvas;
        savedW = CGfxEngine::s_lScreenWidth;
        savedH = CGfxEngine::s_lScreenHeight;
        CGfxEngine::s_lScreenWidth = 1024;
        CGfxEngine::s_lScreenHeight = 768;
    }
    void TearDown() override
    {
        GetStandardFont(FNT_DIALOG) = saved;
        GetGameResourceHooks().findGfx = savedFind;
        ResetScriptDialogIcon();
        ResetGuiGlobals();
        ResetCommandLine();
        CGfxEngine::s_lScreenWidth = savedW;
        CGfxEngine::s_lScreenHeight = savedH;
    }
    bool has(const std::string& line) const
    {
        return std::find(canvas.lines.begin(), canvas.lines.end(), line) != canvas.lines.end();
    }

    CScriptDialogs dialogs;
    testsupport::GuiCanvasRecorder canvas;
    CFont saved;
    CGfxSet icons;
    std::function<CGfxSet*(const char*)> savedFind;
    int32_t savedW = 0, savedH = 0;
};

TEST_F(ScriptDialogs, SlotsStandInTheCornersAndBands)
{
    EXPECT_EQ(dialogs.columnWidth(), 371);
    for (int slot = 0; slot < 6; ++slot) {
        dialogs.open(slot);
        dialogs.write("hi", slot);
    }
    dialogs.write("second", 5);
    dialogs.open(6);
    dialogs.open(-1);
    dialogs.draw();
    struct Case
    {
        int slot, x, y, width, height;
    };
    const Case cases[] = {
        {0, 138, 105, 371, 128}, {1, 514, 105, 371, 128}, {2, 138, 535, 371, 128},
        {3, 514, 535, 371, 128}, {4, 150, 50, 824, 36},   {5, 100, 673, 824, 48},
    };
    for (const Case& c : cases) {
        const ScriptDialogWindow* w = dialogs.window(c.slot);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->x, c.x) << c.slot;
        EXPECT_EQ(w->y, c.y) << c.slot;
        EXPECT_EQ(w->width, c.width) << c.slot;
        EXPECT_EQ(w->height, c.height) << c.slot;
    }
    // Slot 0 spans 138-508 with its icon left of it; slot 1's icon stands at 890.
    EXPECT_TRUE(has("rect 138,105,509,233"));
    EXPECT_TRUE(has("image speaker at 5,105"));
    EXPECT_TRUE(has("image speaker at 890,105"));
    EXPECT_TRUE(has("image speaker at 891,106"));
    // Slot 5 has no background: its line is the only thing drawn at its place.
    EXPECT_FALSE(has("rect 100,673,924,721"));
    EXPECT_TRUE(has("text 'second' at 105,685"));
    EXPECT_EQ(canvas.clipDepth, 0);
}

TEST_F(ScriptDialogs, TextsWrapAtTheLastSpaceOrInsideALongWord)
{
    // Slot 0: 371 wide, 361 inside (+1): 36 characters fit, 35 after a cut.
    struct Case
    {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one\\ntwo", {"one", "two"}},
        // The cut falls after "aaaa...": the continuation starts two spaces wide.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbb cc",
         {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbb cc"}},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaa"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        dialogs.open(0);
        dialogs.write(c.text, 0);
        EXPECT_EQ(dialogs.window(0)->lines, c.lines) << c.text;
    }
    // A text far longer than any line buffer wraps without trouble.
    dialogs.open(0);
    dialogs.write(std::string(10000, 'x').c_str(), 0);
    EXPECT_EQ(dialogs.window(0)->lines.size(), ScriptDialogWindow::kMaxLines);
}

TEST_F(ScriptDialogs, ClearCloseAndADedicatedServer)
{
    dialogs.open(4);
    dialogs.write("\\1coded", 4);
    dialogs.draw();
    EXPECT_TRUE(has("text 'coded' at 155,50")) << "a leading two-character code is skipped";
    dialogs.clear(4);
    EXPECT_TRUE(dialogs.window(4)->lines.empty());
    dialogs.close(4);
    EXPECT_EQ(dialogs.window(4), nullptr);
    dialogs.write("nobody", 4);

    GetCommandLine().lDedicated = 1;
    dialogs.open(1);
    dialogs.write("silent", 1);
    EXPECT_TRUE(dialogs.window(1)->lines.empty());
    dialogs.closeAll();
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(dialogs.window(slot), nullptr);
}

} // namespace
