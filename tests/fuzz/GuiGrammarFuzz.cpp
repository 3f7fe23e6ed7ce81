// Fuzz target: the GUI mark-up reader. Any text parses or fails with a report that names the file
// and a place; reading is deterministic and the tables of a parse can always be dumped.
#include "FuzzScratch.h"
#include "FuzzTarget.h"
#include "gui/GuiGrammarFile.h"
#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Every section, classes of both kinds, all gfx element kinds and a script block.
const char* const kSeed = R"(img bg { file GUI\bg.tga tilesize 32 }
hugeimg back { file GUI\back tilesize 128 resdepend }
color grad red #00FF00 #0000FF #FFFFFF
font big { id 2 color #FFFFFF colorGreyed grad shadow 1 outline 1 fx fxAlphaNormal }
button bigButton { size 200 40 position center 10%
  caption "Big one" align left vcenter font big tooltip "two\nlines"
  gfxElements { rect frame { size 200 40 color grad fx fxAutoAdd extents 1 2 3 4 } }
  gfxElements @3 { bg pic { position 1 2 stretch 0.5 1.5 movement 3 -4 color #FFFFFF80 } }
  onMouseClick() { menu::start(); if (a) { b(); } /* } */ }
}
listbox list { size 50% -20 position -10 -10%
  column Name 40% column Size 120
  item first 1
  item second selected
  nosort buffer 5 splitLines hidecols autoScrollDown controllerWidth 9
}
panelclass dialog { size 400 300 position center center
  gfxElements @1 { back wall { repeat movement 1 0 } }
  bigButton ok { position 10 10 caption OK }
  panel inner { size 10 10 position 0 0 label l { size 1 1 position 0 0 caption x } }
}
panel screen { size 100% 100% position 0 0
  list sessions { position 0 0
    item third
  }
  dropdownlist modes { size 100 20 position 0 0 item a item b selected maxheight 60 selectionDisabled }
  inputbox name { size 100 20 position 0 0 text "Player" maxlen 16 uppercase keepFocus }
  slider volume { size 100 20 position 0 0 min 0 max 10 initial 5 }
  checkbox fullscreen { size 20 20 position 0 0 caption "Full screen" checked }
  dialog confirm { size 300 200 position 1 1 bigButton extra { } }
}
)";

// The scratch file, in the process's scratch folder (removed at exit).
const std::string& ScratchFile()
{
    static const std::string path = kmfuzz::ScratchFolder() + "/grammar.txt";
    return path;
}

void Write(const uint8_t* data, size_t size)
{
    kmfuzz::Write("grammar.txt", data, size);
}

struct Outcome
{
    bool loaded = false;
    bool parsed = false;
    std::string text; // the dump or the report
};

Outcome Read()
{
    Outcome o;
    km::GuiGrammarFile grammar(ScratchFile().c_str());
    o.loaded = grammar.isLoaded();
    if (!o.loaded) {
        KM_FUZZ_CHECK(!grammar.parse() && grammar.errorText_get().empty());
        return o;
    }
    o.parsed = grammar.parse();
    o.text = o.parsed ? km::DumpGuiDefinitions(grammar) : grammar.errorText_get();
    if (o.parsed)
        KM_FUZZ_CHECK(grammar.errorText_get().empty());
    return o;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.emplace_back(kSeed);
    seeds.emplace_back("panel p { size 1 1 position 0 0 }\n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Reports go to the debugger output; the fuzzer's own output stays readable.
    platform::SetDebugOutputSink([](const char*) {});
    Write(data, size);
    const Outcome first = Read();
    if (first.loaded && !first.parsed) {
        // A refusal names a file (this one or an include) and then the place:
        // "<file>\n(line,column) : 'token' : message".
        const size_t place = first.text.find("\n(");
        KM_FUZZ_CHECK(place != std::string::npos && place > 0);
    }
    const Outcome again = Read();
    KM_FUZZ_CHECK(again.loaded == first.loaded && again.parsed == first.parsed && again.text == first.text);
    platform::SetDebugOutputSink({});
    return 0;
}
