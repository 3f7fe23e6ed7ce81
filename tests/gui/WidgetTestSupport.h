// Fixture of the widget tests: a recording canvas with 8-pixel characters, a font of line height
// 20 as GUI font 4, recorded sounds, and a menu script whose hook() runs what a test asks, so
// actions can change the widgets that run them.
#pragma once
#include "GuiTestSupport.h"

#include "gfx/Font.h"
#include "gui/GuiElement.h"
#include "support/GuiCanvasRecorder.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptFunctionTable.h"
#include "zaririvo_lib/ScriptServices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace guitest {

inline std::vector<int32_t>& RecordedSounds()
{
    static std::vector<int32_t> sounds;
    return sounds;
}

inline std::function<void()>& Hook()
{
    static std::function<void()> hook;
    return hook;
}

inline bool HookFunction(CScriptValue*, CScriptContext*, CScriptLine*, int16_t kind)
{
    if (kind != SFC_EXECUTE)
        return kind == SFC_CHECK || kind == SFC_USAGE;
    if (Hook())
        Hook()();
    return true;
}

class WidgetTest : public GuiFolderTest
{
protected:
    void SetUp() override
    {
        GuiFolderTest::SetUp();
        km::ResetGuiGlobals();
        km::g_gui.pCanvas = &canvas;
        km::g_gui.postSound = [](int32_t code) { RecordedSounds().push_back(code); };
        RecordedSounds().clear();
        Hook() = nullptr;
        font.sMaxHeight = 12;
        font.sLineSpacing = 8; // lines of 20
        bold.sMaxHeight = 12;
        km::g_gui.fonts[4] = &font;
        km::g_gui.fonts[km::kGuiFontIngameBold] = &bold;
        canvas.names[&font] = "ig4";
        canvas.names[&bold] = "bold";
        SetScriptOutputSink([this](const char* text) { printed += text; });
    }
    void TearDown() override
    {
        SetScriptOutputSink({});
        Hook() = nullptr;
        km::ResetGuiGlobals();
        GuiFolderTest::TearDown();
    }

    // A menu script with hook(), run once so that its thread is current.
    void StartMenuScript()
    {
        menu = std::make_unique<CScriptContext>(0);
        ASSERT_TRUE(menu->registerFunction("hook", HookFunction, false));
        ASSERT_TRUE(menu->addDirectCode("function idle()\n{\n}\n"));
        ASSERT_TRUE(menu->compile()) << menu->get();
        ASSERT_EQ(menu->execute(nullptr), 0);
        ASSERT_NE(menu->pRunningThread, nullptr);
        km::g_gui.pMenuScript = menu.get();
    }

    // Lines of the recorded drawing that start with the prefix.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& l : canvas.lines)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }

    testsupport::GuiCanvasRecorder canvas;
    km::CFont font, bold;
    std::unique_ptr<CScriptContext> menu;
    std::string printed;
};

// A filled rect of the element's size grown by the margin, for layers whose place a test reads.
inline std::unique_ptr<km::GuiGfxElement> RectGfx(int32_t margin = 0, int32_t width = 0, int32_t height = 0)
{
    auto e = std::make_unique<km::GuiGfxElement>();
    e->iKind = km::kGfxRect;
    e->iDrawMode = km::kDrawModeAutoColor;
    e->bFilled = true;
    e->iWidth = width;
    e->iHeight = height;
    for (int32_t& x : e->extents)
        x = margin;
    return e;
}

} // namespace guitest
