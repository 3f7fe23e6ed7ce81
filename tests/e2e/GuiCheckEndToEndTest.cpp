// guicheck end to end: the dump of a good file, the report and exit status of a bad one.
#include "support/CheckoutPaths.h"
#include "support/TempDir.h"

#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test writes GUI description files into a temporary working folder, runs guicheck on one of
// them as a child process, and compares the exit status and captured text with exact expectations.
// Output reads what the latest Run left in output.txt, so it has to be called before the next Run.
class GuiCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests pass names relative to the working directory, so nothing may run unless the
        // folder was entered; a failed assertion here skips the test body.
        ASSERT_TRUE(folder.entered());
        folder.write("input.txt", "");
    }

    int Run(const std::string& name)
    {
        return platform::RunToCompletion({GUICHECK_PROGRAM, name}, folder / "input.txt",
                                         folder / "output.txt");
    }
    std::string Output() { return folder.read("output.txt"); }

    testsupport::TempWorkDir folder;
};

} // namespace

TEST_F(GuiCheck, PrintsTheTablesOfAGoodFile)
{
    folder.write("GUI/small.txt", "img bg { file GUI\\bg.tga }\n"
                                  "panel screen { size 100% 100% position 0 0\n"
                                  "  button ok { size 100 30 position center 10 caption OK }\n"
                                  "}\n");
    EXPECT_EQ(Run("GUI\\small.txt"), 0) << Output();
    const std::string out = Output();
    // The file holds one backslash in the path; the dump escapes it, so two are expected.
    EXPECT_NE(out.find("img \"bg\" file=\"GUI\\\\bg.tga\" tilesize=64 resdepend=0\n"), std::string::npos)
        << out;
    // Each measure prints as kind:value: 100% becomes 1:100, a plain 30 becomes 0:30 and center
    // becomes 3:0.
    EXPECT_NE(out.find("panel \"screen\" x=0:0 y=0:0 w=1:100 h=1:100 nested=0\n"
                       "  button \"ok\" x=3:0 y=0:10 w=0:100 h=0:30 caption=\"OK\" align=0x12\n"),
              std::string::npos)
        << out;
}

TEST_F(GuiCheck, ReportsAnErrorWithItsFileAndLine)
{
    folder.write("GUI/fonts.txt", "font f { id 1 }\n\npanelclass pc { size 1 1 position 0 0 }\n");
    folder.write("GUI/main.txt", "img bg { file x }\n#include GUI\\fonts.txt\n");
    // The position counts within the included file, where panelclass stands on the third line, not
    // within main.txt.
    const std::string report =
        "GUI\\fonts.txt\n(3,0) : 'panelclass' : unknown symbol found when looking for fonts";
    EXPECT_EQ(Run("GUI\\main.txt"), 1);
    EXPECT_EQ(Output(), report + "\n");
    // The report file lacks the newline that ends the printed text.
    EXPECT_EQ(folder.read("GUI/parse_error.txt"), report);

    // A font nobody defined parses, but the menu would draw in its default font.
    folder.write("GUI/fonts.txt", "font f { id 1 }\n");
    // Font f comes from the include, so button ok goes unreported; the nested label is named by
    // its dotted path.
    folder.write("GUI/main.txt", "#include GUI\\fonts.txt\n"
                                 "button plain { size 10 10 position 0 0 font g }\n"
                                 "panel screen { size 100% 100% position 0 0\n"
                                 "  button ok { size 100 30 position center 10 caption OK font f }\n"
                                 "  panel inner { size 10 10 position 0 0\n"
                                 "    label title { size 10 10 position 0 0 font nosuch }\n"
                                 "  }\n"
                                 "}\n");
    EXPECT_EQ(Run("GUI\\main.txt"), 1);
    EXPECT_EQ(Output(), "GUI\\main.txt: \"plain\" names the font \"g\", which the file does not define\n"
                        "GUI\\main.txt: \"screen.inner.title\" names the font \"nosuch\", which the file does "
                        "not define\n");

    EXPECT_EQ(Run("GUI\\absent.txt"), 1);
    EXPECT_EQ(Output(), "guicheck: GUI\\absent.txt could not be read\n");
    EXPECT_EQ(Run(""), 1);
}
