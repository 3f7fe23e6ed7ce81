// Fuzz target: the GUI manager building live panels from a mark-up file. A text the grammar refuses
// gives exactly the error screen; an accepted one registers only top-level panels, each found by
// its name; input, updates and draws never unbalance the clip stack, and the same text drawn by a
// second manager gives the same drawing.
#include "FuzzScratch.h"
#include "gfx/Font.h"
#include "gui/GuiElement.h"
#include "gui/GuiGrammarFile.h"
#include "gui/GuiManager.h"
#include "gui/GuiPanel.h"
#include "platform/DebugOutput.h"
#include "support/GuiCanvasRecorder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// box is a panelclass that dialog reuses, and back is marked resdepend so the image reload in
// BuildAndRun has something to work on. The test events at 100, 70 fall inside mainMenu, which
// spans 8 to 328 across and 48 to 288 down.
const char* const kSeed = R"(img logo { file GUI\logo.tga }
hugeimg back { file GUI\back tilesize 32 resdepend }
color face #304060
font normal { id 4 color #FFFFFF colorGreyed #808080 }
button menuButton { size 160 30 position center 0 font normal
  gfxElements @1 { rect r { filled color face fx fxAutoColor } }
  gfxElements @2 { rect r { filled color white fx fxAutoAdd extents 1 2 3 4 } }
}
panelclass box { size 320 240 position 0 0 gfxElements { rect frame { color red } } }
panel screen { size 1280 960 position 0 0
  panel background { size 100% 100% position 0 0 gfxElements { back bg { repeat movement 3 0 } } }
  panel mainMenu { size 320 240 position 8 48
    gfxElements { logo l { position -10 4 stretch 0.5 2 } }
    menuButton start { position center 8 caption Start tooltip "Go\nnow" onMouseClick() { a = 1; } }
    label status { size 300 20 position 8 80 caption Ready align right bottom }
    checkbox sound { size 16 16 position 8 104 caption Sound checked }
    slider volume { size 200 16 position -8 124 min 0 max 100 initial 50 }
    inputbox name { size 200 20 position 8 144 text Player maxlen 12 }
    dropdownlist speed { size 150 20 position 8 168 item Slow item Fast selected maxheight 30 }
    rtf notes { size 100 20 position 0 0 caption Notes }
    picture p { size 1 1 position 0 0 }
    panel options { size 100 50 position 50% -10
      listbox maps { size 100 50 position 0 0
        column Map 60%
        column Size 40%
        item Alpha
        item 1km 1
        selected
      }
    }
  }
  box dialog { position 400 300 }
}
panel other { size 50% 50% position center center }
)";

// A relative name, so it resolves only once the working folder is the scratch folder. It must stay
// the same file as GUI/fuzz.txt, which the entry point writes.
const char* const kMenuFile = "GUI\\fuzz.txt";

struct Drawn
{
    bool loaded = false;
    std::vector<std::string> lines;
};

// Plays one fixed session on the menu file and returns its record. Canvas, font and manager are
// made anew and the GUI globals are reset at both ends, so two calls on the same file can be
// compared line by line.
Drawn BuildAndRun()
{
    testsupport::GuiCanvasRecorder canvas;
    km::CFont font;
    font.sMaxHeight = 12;
    font.sLineSpacing = 8;
    km::ResetGuiGlobals();
    km::g_gui.pCanvas = &canvas;
    // Slot 4 serves the seed's font with id 4. All three slots share one font object, whose
    // metrics are set by hand above.
    for (int id : {0, 4, km::kGuiTooltipFont})
        km::g_gui.fonts[static_cast<size_t>(id)] = &font;

    Drawn out;
    {
        // The enclosing braces end the manager's life before the later checks on what its
        // destructor leaves in the globals.
        km::GuiManager manager(nullptr);
        km::g_gui.pCurrentManager = km::g_gui.pMainMenuManager = &manager;
        out.loaded = manager.load(kMenuFile);
        const std::vector<km::CGuiElement*> registered = manager.registeredElements();
        if (!out.loaded) {
            KM_FUZZ_CHECK(registered.size() == 1 && registered[0]->strName == "screen");
            KM_FUZZ_CHECK(manager.findPanel("screen.errorLabel") != nullptr);
        }
        for (km::CGuiElement* e : registered) {
            KM_FUZZ_CHECK(e->getType() == km::kGuiPanel);
            // A dot in a name is read as a path to a child, so only plain names find their panel.
            if (e->strName.find('.') == std::string::npos)
                KM_FUZZ_CHECK(manager.findPanel(e->strName.c_str()) == e);
            // Only direct children that are panels are switched on: in the seed background and
            // mainMenu, but not options, which lies one level deeper. The cast rests on the type
            // check that opens the loop.
            manager.showPanel(e->strName.c_str());
            for (km::CGuiElement* child : static_cast<km::CGuiPanel*>(e)->children)
                if (child->getType() == km::kGuiPanel)
                    child->bVisible = true;
        }
        const km::GuiEvent events[] = {
            {km::kGuiMouseMove, 100, 70, 0}, {km::kGuiButtonDown, 100, 70, 0}, {km::kGuiButtonUp, 100, 70, 0},
            {km::kGuiCharacter, 9, 0, 0},    {km::kGuiCharacter, 'x', 0, 0},   {km::kGuiKeyDown, 37, 0, 0},
            {km::kGuiWheel, 60, 200, -2},    {km::kGuiMouseMove, 60, 190, 0},  {km::kGuiDoubleClick, 60, 190, 0},
        };
        // Each frame sends one event, then updates, then draws, so the recorded lines can show
        // what that event changed. Testing the clip depth after each draw ties a push without its
        // pop to the frame that made it.
        for (int frame = 0; frame < 7; ++frame) {
            manager.handleEvent(events[frame % std::size(events)]);
            manager.update(400);
            manager.draw();
            KM_FUZZ_CHECK(canvas.clipDepth == 0);
        }
        // The reload comes before clear so that it works on live panels and images.
        km::reloadResolutionDependentImages(&manager, 1680, 1050);
        manager.clear();
        KM_FUZZ_CHECK(manager.registeredElements().empty() && km::g_gui.hugeImages.empty());
    }
    // These pointers are tested before the reset, which could otherwise hide one the destructor
    // left behind. Canvas and font are locals, so globals must not be used to reach them after the
    // return.
    KM_FUZZ_CHECK(km::g_gui.pCurrentManager == nullptr && km::g_gui.pImages == nullptr);
    km::ResetGuiGlobals();
    out.lines = canvas.lines;
    return out;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.emplace_back(kSeed);
    seeds.emplace_back("panel screen { size 1 1 position 0 0 bogus }\n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The manager resolves names against the working folder: the scratch folder is the game folder.
    static const bool entered = [] {
        // Runs once per process; the GUI folder must exist before the input is written into it.
        std::filesystem::create_directories(kmfuzz::ScratchFolder() + "/GUI");
        std::filesystem::current_path(kmfuzz::ScratchFolder());
        return true;
    }();
    (void)entered;
    platform::SetDebugOutputSink([](const char*) {});
    kmfuzz::Write("GUI/fuzz.txt", data, size);
    const Drawn first = BuildAndRun();
    {
        km::GuiGrammarFile grammar(kMenuFile);
        KM_FUZZ_CHECK(first.loaded == (grammar.isLoaded() && grammar.parse()));
    }
    // State leaking out of the first run would show up here as a different drawing.
    const Drawn again = BuildAndRun();
    KM_FUZZ_CHECK(again.loaded == first.loaded && again.lines == first.lines);
    platform::SetDebugOutputSink({});
    return 0;
}
