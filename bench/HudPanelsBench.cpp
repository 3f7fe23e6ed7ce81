// The HUD panels of one game frame drawn into the engine's pipe on the null back-end: the unit
// info panel, both type popups at full opacity, four dialog windows of 20 lines and an open
// object text box; and a type text box fill whose inputs did not change.
#include "gfx/GameResources.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/PureGfx.h"
#include "gfx/StandardGfx.h"
#include "gui/GfxGuiCanvas.h"
#include "gui/HudFrames.h"
#include "gui/HudText.h"
#include "gui/HudTextPanels.h"
#include "gui/ScriptDialogs.h"
#include "gfx/Font.h"
#include "kmgen_lib/SharedHelpers.h"
#include "kmgen_lib/_frame.h"
#include "objects/record/Object.h"
#include "platform/render/RenderDevice.h"
#include "services/MouseInput.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace {

// Stands in for the game's selection: position 0 holds one default-made object and any other
// position is empty. There is no item data base, so the panels draw without type data.
class OneSelected : public km::SelectionServices
{
public:
    km::_OBJECT unit;
    km::CTrackedObject* getSelected(int32_t position) override { return position == 0 ? &unit : nullptr; }
    const km::CItemDb* getItemDb() override { return nullptr; }
};

struct Rig
{
    // The engine comes first, then the canvas on top of it, then fonts, picture sets and hooks
    // that the panels look things up in. A failed init only clears ok; the rest is still set up,
    // so the destructor can always take the same path.
    Rig()
    {
        platform::render::SetDriverFactory([] { return platform::render::MakeNullDriver(); });
        kmgapi_setLogHook([](const char*) {});
        engine = std::make_unique<CGfxEngine>();
        ok = engine->init(nullptr, false, 1280, 960, 0, 0, false, 32, 1) == 0;
        canvas = std::make_unique<km::GfxGuiCanvas>(*engine);
        km::ResetGuiGlobals();
        km::g_gui.pCanvas = canvas.get();
        // FNT_IG0 + 9 is an int, and a braced list in a range-for needs elements of one type; the
        // casts give all three the type int16_t.
        for (int16_t id : {static_cast<int16_t>(FNT_DIALOG), static_cast<int16_t>(FNT_IG0), static_cast<int16_t>(FNT_IG0 + 9)}) {
            // A reference to the shared standard font, so the metrics set here are the ones the
            // panels see. With no glyphs loaded, text widths come from these defaults.
            km::CFont& f = GetStandardFont(id);
            f.sDefaultWidth = 7;
            f.sCharSpacing = 1;
            f.sMaxHeight = 12;
            f.sLineSpacing = 2;
        }
        km::g_gui.fonts[0] = &GetStandardFont(FNT_IG0);
        km::g_gui.fonts[9] = &GetStandardFont(static_cast<int16_t>(FNT_IG0 + 9));
        // Eleven named sets of 14 pictures, each 32 by 32. operator[] creates the set on first
        // use.
        for (const char* name : {"guiframe", "GUI_sg", "GUI_sgpt", "GUI_sgwt", "GUI_sgat", "GUI_sgcl", "GUI_sgty",
                                 "GUI_sgwm", "GUI_sgef", "GUI_sgmisc", "GUI_DialogIcon"})
            for (int i = 0; i < 14; ++i)
                sets[name].set(i, pureGfx_create(2, 32, 32, nullptr));
        // Captures this and hands out pointers into sets, so the hook must not outlive the rig;
        // the destructor empties it. It uses find, as operator[] would add an empty set for an
        // unknown name where nullptr is wanted.
        GetGameResourceHooks().findGfx = [this](const char* name) -> CGfxSet* {
            auto it = sets.find(name);
            return it != sets.end() ? &it->second : nullptr;
        };
        // Frame sets and dialog icon are reset right after the hook changes, here and in the
        // destructor, so nothing found through the former hook stays in use.
        km::ResetHudFrameSets();
        km::ResetScriptDialogIcon();
        km::_frame::contentFactory_set(km::CreateHudTextContent);
        CGfxEngine::s_lScreenWidth = 1280;
        CGfxEngine::s_lScreenHeight = 960;
        km::SetSelectionServices(&selection);
    }
    // Empties the hooks and globals that point into this object first, while canvas and engine
    // still exist, and then drops the canvas before the engine it draws into.
    ~Rig()
    {
        km::SetSelectionServices(nullptr);
        km::GetScriptDialogs().closeAll();
        km::_frame::contentFactory_set(nullptr);
        GetGameResourceHooks().findGfx = {};
        km::ResetHudFrameSets();
        km::ResetScriptDialogIcon();
        km::ResetGuiGlobals();
        canvas.reset();
        engine.reset();
        platform::render::SetDriverFactory({});
        kmgapi_setLogHook({});
    }
    std::unique_ptr<CGfxEngine> engine;
    std::unique_ptr<km::GfxGuiCanvas> canvas;
    std::map<std::string, CGfxSet> sets;
    OneSelected selection;
    bool ok = false;
};

void BM_HudPanelsFrameIntoThePipe(benchmark::State& state)
{
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("no engine on the null back-end");
        return;
    }
    km::CScriptDialogs& dialogs = km::GetScriptDialogs();
    // Slots 0 to 3 with 20 lines each, written once before timing. The dialogs are a shared object
    // that outlives this function; the rig's destructor closes them.
    for (int slot = 0; slot < 4; ++slot) {
        dialogs.open(slot);
        for (int line = 0; line < 20; ++line)
            dialogs.write("a line of the level's dialogue\\n", slot);
    }
    km::CObjectTextBox box;
    box.open("<sfh><cf fixwidth=300>[i:3010] an object's description with a few words in it</cf></sfh>", 1, 640, 480);
    // The mouse is put on the same point, 640 by 480, that the box was opened with and stays there
    // for the whole run.
    MouseState.sX = 640;
    MouseState.sY = 480;
    box.update(1000); // fully open
    km::_OBJECT panel;
    for (auto _ : state) {
        rig.engine->sceneBegin();
        rig.engine->beginPipe();
        km::InfoPanel_draw(&panel);
        // The two popups are placed on either side of the screen's middle at 640: one at x 448,
        // the other at 688.
        km::DrawTypePopup(640 - 192, {0, 0, 1}, 1.0f);
        km::DrawTypePopup(640 + 48, {0, 1, 2}, 1.0f);
        dialogs.draw();
        // Advances the box by a frame's worth of time, so updating it is part of the measured
        // frame along with drawing it.
        box.update(16);
        box.drawPanel();
        rig.engine->endPipe();
        rig.engine->finishFrame();
        rig.engine->sceneEnd();
    }
    // Had the box closed part way, the later frames would have drawn less and the time would be
    // too low, so such a run is reported as an error.
    if (!box.hasRows())
        state.SkipWithError("the text box closed during the run");
}
BENCHMARK(BM_HudPanelsFrameIntoThePipe)->Unit(benchmark::kMicrosecond);

void BM_TypeTextBoxFillUnchanged(benchmark::State& state)
{
    Rig rig;
    km::CTypeTextBox box;
    // The first fill lays the text out and is kept outside the loop. The loop repeats the very
    // same arguments, so it measures only the comparison that finds nothing changed.
    km::TypeTextBox_fill(box, 1, 1, 100, 200, 0, 0, 0);
    for (auto _ : state)
        km::TypeTextBox_fill(box, 1, 1, 100, 200, 0, 0, 0);
    // lBuilds counts the layouts; it must still be 1, from the fill before the loop. A higher
    // count would mean the loop timed layout work.
    if (box.lBuilds != 1)
        state.SkipWithError("an unchanged fill laid the text out again");
}
BENCHMARK(BM_TypeTextBoxFillUnchanged)->Unit(benchmark::kNanosecond);

} // namespace
