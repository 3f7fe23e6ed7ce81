// Damaged GUI mark-up files: every mutant parses or fails with a report; nothing crashes or hangs.
#include "GuiTestSupport.h"

#include "support/Mutation.h"

#include <filesystem>
#include <string>

namespace {

// Every section, both kinds of include, classes of both kinds, all gfx element kinds, script blocks
// with nested braces and comments.
const char* const kValidMain = R"(// a menu screen
img bg { file GUI\bg.tga tilesize 32 }
hugeimg back { file GUI\back tilesize 128 resdepend }
#include "menu\colors.txt"
#include menu\fonts.txt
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
  list sessions { position 0 0 item third
  }
  dropdownlist modes { size 100 20 position 0 0 item a item b selected maxheight 60 selectionDisabled }
  inputbox name { size 100 20 position 0 0 text "Player" maxlen 16 uppercase keepFocus }
  slider volume { size 100 20 position 0 0 min 0 max 10 initial 5 }
  checkbox fullscreen { size 20 20 position 0 0 caption "Full screen" checked }
  dialog confirm { size 300 200 position 1 1 bigButton extra { } }
}
)";

const char* const kColors = "color grad red #00FF00 #0000FF #FFFFFF\ncolor dim #808080\n";
const char* const kFonts =
    "font big { id 2 color #FFFFFF colorGreyed dim shadow 1 outline 1 fx fxAlphaNormal }\n";

class GuiRobustness : public guitest::GuiFolderTest
{
};

} // namespace

TEST_F(GuiRobustness, DamagedFilesParseOrFailWithAReport)
{
    // Without a "GUI" folder no error file is written: thousands of reports would each wait for the
    // disk. The report itself is checked here, the error file elsewhere.
    std::filesystem::remove_all(folder / "GUI");
    folder.write("menu/colors.txt", kColors);
    folder.write("menu/fonts.txt", kFonts);
    const std::string path = folder.write("menu/main.txt", kValidMain);
    {
        km::GuiGrammarFile valid("menu\\main.txt");
        ASSERT_TRUE(valid.isLoaded());
        ASSERT_TRUE(valid.parse()) << valid.errorText_get();
    }

    testsupport::MutationPlan plan;
    plan.seed = 32;
    plan.count = 1500;
    plan.truncations = 200;
    int failed = 0;
    testsupport::ForEachMutant(testsupport::BytesOf(kValidMain), plan, [&](const testsupport::Mutant& m) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(testsupport::WriteBytes(path, m.bytes));
        km::GuiGrammarFile grammar("menu\\main.txt");
        if (!grammar.isLoaded())
            return; // an empty file or a broken include: the tokenizer reported it
        if (grammar.parse()) {
            EXPECT_TRUE(grammar.errorText_get().empty());
            km::DumpGuiDefinitions(grammar);
            return;
        }
        ++failed;
        const std::string& report = grammar.errorText_get();
        // The report names a file, then the place.
        EXPECT_TRUE(report.rfind("menu\\", 0) == 0) << report;
        EXPECT_NE(report.find(".txt\n("), std::string::npos) << report;
    });
    // The damage must reach the error paths, or the test proves nothing.
    EXPECT_GT(failed, 500);
}
