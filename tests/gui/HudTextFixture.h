// A rich-text world for drawing tests: nine HUD fonts with metrics of their own, icon sets with
// named images, a recording canvas, a fixed program clock and the rich-text content factory.
#pragma once
#include "gfx/GameResources.h"
#include "gfx/GfxSet.h"
#include "gfx/PureGfx.h"
#include "gfx/StandardGfx.h"
#include "gui/GuiElement.h"
#include "gui/HudText.h"
#include "kmgen_lib/_frame.h"
#include "services/DebugSwitches.h"
#include "support/GuiCanvasRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace guitest {

// Gives drawing tests a world of fixed numbers by replacing the shared fonts, image lookup, clock
// and content factory before each test and restoring or clearing them afterwards. Drawing goes to
// the canvas, which records calls as text lines; its name table turns font and image addresses
// into short words, so expectations can say "ig2" or "sg10". The lookup and the clock capture this
// fixture, so TearDown has to detach them before its members are destroyed.
class HudTextWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        km::ResetGuiGlobals();
        km::g_gui.pCanvas = &canvas;
        for (int step = 0; step < km::kHudFontSteps; ++step) {
            km::CFont& f = font(step);
            // Copied before the changes below, in step order, so TearDown can restore each font by
            // its index.
            savedFonts.push_back(f);
            // Width and height grow with the step, so measuring with the wrong font gives a
            // different size: step 0 is 3 wide and 10 high, step 2 is 5 and 12.
            f.sDefaultWidth = static_cast<int16_t>(3 + step);
            f.sCharSpacing = 1;
            f.sFixedWidth = 0;
            f.sMaxHeight = static_cast<int16_t>(10 + step);
            f.sLineSpacing = 2;
            canvas.names[&f] = "ig" + std::to_string(step);
        }
        addImage("GUI_sgmisc", 10, 20, 10, "sg10");
        addImage("GUI_sgmisc", 12, 20, 10, "sg12");
        addImage("GUI_MapMisc", 3, 16, 16, "map3");
        savedFindGfx = GetGameResourceHooks().findGfx;
        GetGameResourceHooks().findGfx = [this](const char* name) -> CGfxSet* {
            auto it = sets.find(name);
            return it != sets.end() ? &it->second : nullptr;
        };
        // Reads the member on each call, so a test moves time just by assigning clock.
        km::GetHudTextServices().clockMs = [this] { return clock; };
        km::g_sHudFontOffset = 0;
        km::HudText_setOrigin(0, 0, 0);
        km::_frame::contentFactory_set(km::CreateHudTextContent);
    }
    void TearDown() override
    {
        km::_frame::contentFactory_set(nullptr);
        for (int step = 0; step < km::kHudFontSteps; ++step)
            font(step) = savedFonts[static_cast<size_t>(step)];
        GetGameResourceHooks().findGfx = savedFindGfx;
        km::GetHudTextServices().clockMs = {};
        km::g_sHudFontOffset = 0;
        km::HudText_setOrigin(0, 0, 0);
        ResetDebugSwitches();
        km::ResetGuiGlobals();
    }

    static km::CFont& font(int step) { return GetStandardFont(static_cast<int16_t>(FNT_IG0 + step)); }

    void addImage(const std::string& set, int32_t index, int16_t w, int16_t h, const std::string& name)
    {
        PureGfx* image = pureGfx_create(2, w, h, nullptr);
        sets[set].set(index, image);
        // The same pointer goes into the set and the name table; that is how a looked-up image is
        // recorded under its name.
        canvas.names[image] = name;
    }

    // The lines recorded since the last call, then forgets them.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // Swapping with an empty vector returns the lines and clears the record in one step.
        out.swap(canvas.lines);
        return out;
    }

    // True when the line was recorded (in any place).
    static bool has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    testsupport::GuiCanvasRecorder canvas;
    uint32_t clock = 0;
    std::map<std::string, CGfxSet> sets;
    std::vector<km::CFont> savedFonts;
    std::function<CGfxSet*(const char*)> savedFindGfx;
};

} // namespace guitest
