// The GUI mark-up grammar: sections, values, definitions, errors with their places, and the tables.
#include "GuiTestSupport.h"

#include "kmgen_lib/textItemDb.h"

#include <string>
#include <vector>

using guitest::HasLine;
using km::GuiGrammarFile;

namespace {

// Fixture for tests that look at the parser object, the debug output or the folder themselves.
// Load, Dump, Report, folder and debugOutput are not declared here; they come with GuiFolderTest
// and its header. Table-driven tests use GuiGrammarCases below, which adds the check loops.
class GuiGrammar : public guitest::GuiFolderTest
{
};

// A piece of GUI text with lines its dump must contain. Extra dump lines and the order of the
// lines go unchecked, so a case can name just the definitions it is about.
struct DumpCase
{
    // Borrowed, not copied: the characters must stay alive until the check function returns.
    const char* text;
    std::vector<std::string> lines; // each must stand in the dump as a whole line
};

// A piece of GUI text that must fail, with the place and wording of the report. The column has no
// field because CheckErrors leaves it unchecked.
struct ErrorCase
{
    // May be null in a table as long as it is filled in before CheckErrors sees it, as
    // GfxElementErrors does.
    const char* text;
    int line;
    // The offending token as the report quotes it; empty when the text ended instead.
    const char* token;
    // Has to match up to the last character of the report, so a message that ends in a newline
    // needs that newline here too.
    const char* message;
};

} // namespace

class GuiGrammarCases : public GuiGrammar
{
protected:
    // Dumps each text and looks for its expected lines. A missing line does not stop the loop, so
    // one run shows all the mismatches of a table along with the dump they were missing from.
    void CheckDumpCases(const std::vector<DumpCase>& cases)
    {
        for (const DumpCase& c : cases) {
            SCOPED_TRACE(c.text);
            const std::string text = Dump(c.text);
            for (const std::string& line : c.lines)
                EXPECT_TRUE(HasLine(text, line)) << "missing: " << line << "\nin:\n" << text;
        }
    }

    // Compares the start and the end of each report and skips what lies between, which is the
    // column. For {"color a\n", 2, "", ...} the report must begin with the file name and "(2," and
    // end with ") : '' : " and the message.
    void CheckErrors(const std::vector<ErrorCase>& cases)
    {
        for (const ErrorCase& c : cases) {
            SCOPED_TRACE(c.text);
            // The report has the form file name, newline, "(line,column) : 'token' : message". The
            // name is GUI\test.txt because no other name is passed to Report.
            const std::string report = Report(c.text);
            const std::string head = "GUI\\test.txt\n(" + std::to_string(c.line) + ",";
            const std::string tail = ") : '" + std::string(c.token) + "' : " + c.message;
            // A report shorter than the head is no problem here: substr cuts the count to what is
            // there, and the comparison then fails with the report printed.
            EXPECT_EQ(report.substr(0, head.size()), head) << report;
            // Has to come before the next line: with a shorter report the unsigned subtraction
            // would wrap to a huge position and substr would throw. A failure here leaves
            // CheckErrors, so the rest of the table is not run.
            ASSERT_GE(report.size(), tail.size()) << report;
            EXPECT_EQ(report.substr(report.size() - tail.size()), tail) << report;
        }
    }
};

// A dumped colour is the number of colours used, then four slots in AARRGGBB order, the unused
// ones 0. The text puts alpha last, so #FF000080 becomes 80FF0000, and six digits get alpha FF.
// The first case redefines the predefined white, and a later use of the name sees the new value.
TEST_F(GuiGrammarCases, ColorsAndGradients)
{
    CheckDumpCases({
        {"color white #000000\ncolor c white\n",
         {"color \"white\" {1 FF000000 0 0 0}", "color \"c\" {1 FF000000 0 0 0}"}},
        {"color grad red #00FF00 #0000FF\n", {"color \"grad\" {3 FFFF0000 FF00FF00 FF0000FF 0}"}},
        {"color a #FF000080\ncolor b #FF0000\n",
         {"color \"a\" {1 80FF0000 0 0 0}", "color \"b\" {1 FFFF0000 0 0 0}"}},
        // After a fourth colour the next token is read, so the next definition still starts.
        {"color g4 #010101 #020202 #030303 #040404\ncolor after red\n",
         {"color \"g4\" {4 FF010101 FF020202 FF030303 FF040404}", "color \"after\" {1 FFFF0000 0 0 0}"}},
        // A named gradient is copied whole.
        {"color grad red #00FF00\ncolor copy grad\n", {"color \"copy\" {2 FFFF0000 FF00FF00 0 0}"}},
    });
}

// A token without '#' is taken for a colour name, which is why FF0000 is reported as an undefined
// id and not as bad hex. Seven digits are refused just like a wrong digit, and the later colours
// of a gradient are checked the same way as the first.
TEST_F(GuiGrammarCases, ColorErrors)
{
    CheckErrors({
        {"color a #FF00000\n", 1, "#FF00000", "wrong syntax for hexcolor value"},
        {"color a FF0000\n", 1, "FF0000", "undefined color id"},
        {"color a red #12345G\n", 1, "#12345G", "wrong syntax for hexcolor value"},
        {"color a\n", 2, "", "End of file reached while trying to request string"},
    });
}

// Attributes are read in a fixed order, so one that stands too early or too late is passed over
// without an error and its default remains: tilesize 128 after resdepend still gives 64. A colour
// that was not given dumps as {1 0 0 0 0}. The dump doubles backslashes, hence four of them in the
// expected C++ string.
TEST_F(GuiGrammarCases, ResourcesAndFonts)
{
    CheckDumpCases({
        // "tilesize" is looked for before "resdepend" only.
        {"hugeimg bg { file GUI\\bg resdepend tilesize 128 }\n",
         {"hugeimg \"bg\" file=\"GUI\\\\bg\" tilesize=64 resdepend=1"}},
        {"hugeimg bg { file f tilesize 128 resdepend }\n",
         {"hugeimg \"bg\" file=\"f\" tilesize=128 resdepend=1"}},
        // Everything before "file" is skipped.
        {"img x { tilesize 32 file a.tga }\n", {"img \"x\" file=\"a.tga\" tilesize=64 resdepend=0"}},
        {"font f { id 3 color #FFFFFF colorGreyed #808080 shadow 1 outline 2 fx fxAlphaNormal }\n",
         {"font \"f\" id=3 color={1 FFFFFFFF 0 0 0} colorGreyed={1 FF808080 0 0 0} shadow=1 outline=2 fx=3"}},
        // A colour after the greyed one is skipped with its value.
        {"font f { id 3 colorGreyed #808080 color #FFFFFF }\n",
         {"font \"f\" id=3 color={1 0 0 0 0} colorGreyed={1 FF808080 0 0 0} shadow=0 outline=0 fx=0"}},
        {"font f { junk id 7 other }\n",
         {"font \"f\" id=7 color={1 0 0 0 0} colorGreyed={1 0 0 0 0} shadow=0 outline=0 fx=0"}},
    });
}

// Pins the number behind each fx keyword. The numbers are not one run: they go from 0 to 9 and
// continue at 110 with the fxAuto modes, so they cannot be derived from a keyword's place in the
// list.
TEST_F(GuiGrammarCases, FxKeywordsGiveDrawModes)
{
    const std::pair<const char*, int> modes[] = {
        {"fxNone", 0},
        {"fxAddSource", 1},
        {"fxSubSource", 2},
        {"fxAlphaNormal", 3},
        {"fxAddSourcePoint", 4},
        {"fxSubSourcePoint", 5},
        {"fxAlphaNormalPoint", 6},
        {"fxNoneNoColorKey", 7},
        {"fxNoneLinear", 8},
        {"fxNoneLinearNoColorKey", 9},
        {"fxAutoColor", 110},
        {"fxAutoAdd", 111},
        {"fxAutoSub", 112},
        {"fxAutoAlpha", 113},
    };
    for (const auto& [keyword, id] : modes) {
        SCOPED_TRACE(keyword);
        // The text is put together for each keyword, so this test dumps it directly instead of
        // using a DumpCase, whose text is a borrowed pointer.
        const std::string dump = Dump(std::string("font f { id 1 fx ") + keyword + " }\n");
        EXPECT_TRUE(
            HasLine(dump, "font \"f\" id=1 color={1 0 0 0 0} colorGreyed={1 0 0 0 0} shadow=0 outline=0 fx=" +
                              std::to_string(id)))
            << dump;
    }
}

// The search for 'file' ends at the closing brace, and the search for that brace ends at a new
// opening one; each has its own message. An unclosed font is reported on the line after the last
// newline: 2 for the text on one line, 3 for the one on two.
TEST_F(GuiGrammarCases, ResourceAndFontErrors)
{
    CheckErrors({
        {"borderimg b { file f }\n", 1, "borderimg", "parseResource called with wrong token"},
        {"img x { tilesize 3 }\n", 1, "}", "End of section reached while looking for symbol 'file'"},
        {"img x { file a { }\n", 1, "{", "New section reached while looking for symbol '}'"},
        {"font f { id 1 fx fxBogus }\n", 1, "fxBogus", "invalid fx mode"},
        {"font f { id 1 color red\n", 2, "", "end of file reached within font definition"},
        {"font f {\n id 1\n", 3, "", "end of file reached within font definition"},
    });
}

TEST_F(GuiGrammarCases, SectionOrder)
{
    CheckErrors({
        {"bogus x\n", 1, "bogus", "unknown symbol found when looking for resources"},
        {"color c red\nimg x { file f }\n", 2, "img", "unknown symbol found when looking for colors"},
        {"font f { id 1 }\npanelclass p { size 1 1 position 0 0 }\n", 2, "panelclass",
         "unknown symbol found when looking for fonts"},
        {"font f { id 1 }\ncolor c red\n", 2, "color", "unknown symbol found when looking for fonts"},
        {"button b { size 1 1 position 0 0 }\nfont f { id 1 }\n", 2, "font",
         "unknown symbol found when looking for widget classes"},
        {"button b { size 1 1 position 0 0 }\npanelclass p { size 1 1 position 0 0 }\nbutton c { }\n", 3,
         "button", "unknown symbol found when looking for panel classes"},
    });
}

// Text without definitions is valid and leaves the predefined colours. The whole dump is compared
// here, so an added colour, another order or a renamed heading fails the test. The dump lists
// colors ahead of resources, the reverse of their order in the text.
TEST_F(GuiGrammar, EmptyFilesParseWithThePredefinedColors)
{
    for (const char* text : {"// nothing but a comment\n", "\n\n", "/* a\n block */\n"}) {
        SCOPED_TRACE(text);
        auto grammar = Load(text);
        ASSERT_TRUE(grammar->isLoaded());
        EXPECT_TRUE(grammar->parse());
        EXPECT_EQ(DumpGuiDefinitions(*grammar),
                  "[colors]\n"
                  "color \"blue\" {1 FF0000FF 0 0 0}\n"
                  "color \"green\" {1 FF00FF00 0 0 0}\n"
                  "color \"yellow\" {1 FFFFFF00 0 0 0}\n"
                  "color \"white\" {1 FFFFFFFF 0 0 0}\n"
                  "color \"red\" {1 FFFF0000 0 0 0}\n"
                  "color \"black\" {1 FF000000 0 0 0}\n"
                  "[resources]\n[fonts]\n[widget classes]\n[panel classes]\n[panels]\n");
        EXPECT_TRUE(grammar->errorText_get().empty());
    }
}

// A token that fits no panel ends the reading without failing the parse. Panel q is lost although
// its own syntax is right, because it stands behind the token that stopped the reading.
TEST_F(GuiGrammar, TextAfterThePanelsIsNotReadButNamed)
{
    auto grammar =
        Load("panel p { size 1 1 position 0 0 }\ncolor c red\npanel q { size 1 1 position 0 0 }\n");
    ASSERT_TRUE(grammar->parse());
    EXPECT_NE(grammar->tables_get().findPanel("p"), nullptr);
    EXPECT_EQ(grammar->tables_get().findPanel("q"), nullptr);
    EXPECT_EQ(grammar->colors_get().find("c"), nullptr);
    EXPECT_EQ(debugOutput,
              "GUI\\test.txt(2,0) : 'color' : reading stopped here, nothing after the panels is read\n");

    // A last token with nothing after it ends the text unread and unnamed.
    debugOutput.clear();
    // No newline follows the word, so it is the very end of the text.
    auto last = Load("panel p { size 1 1 position 0 0 }\ncolor");
    EXPECT_TRUE(last->parse());
    EXPECT_EQ(debugOutput, "");
}

// Coordinates dump as mode:value. Mode 0 is a plain number, 1 a percentage, 3 center; positions
// with a minus sign use 2 for numbers and 4 for percentages, while a negative percentage as a size
// stays in mode 1. The sign is taken from the text, so "-0" gives 2:0. 70000 is cut to 16 bits:
// 70000 - 65536 = 4464. An align list replaces the default, so left top is 0x01 + 0x08 = 0x09 and
// an empty list is 0x00.
TEST_F(GuiGrammarCases, AlignAndLayoutValues)
{
    CheckDumpCases({
        {"button b { size 1 1 position 0 0 }\nlabel l { size 1 1 position 0 0 }\ninputbox i { size 1 1 "
         "position 0 0 }\n",
         {"button \"b\" x=0:0 y=0:0 w=0:1 h=0:1 caption=\"\" align=0x12",
          "label \"l\" x=0:0 y=0:0 w=0:1 h=0:1 caption=\"\" align=0x11",
          "inputbox \"i\" x=0:0 y=0:0 w=0:1 h=0:1 text=\"\" align=0x11 maxlen=20 keepFocus=0 uppercase=0"}},
        {"label l { size 10 10 position 0 0 align left top }\n",
         {"label \"l\" x=0:0 y=0:0 w=0:10 h=0:10 caption=\"\" align=0x09"}},
        // A word that is no alignment ends the list and is read as the next attribute.
        {"label base { size 1 1 position 0 0 }\nbase l { align size 5 5 }\n",
         {"label \"l\" x=0:0 y=0:0 w=0:5 h=0:5 caption=\"\" align=0x00"}},
        {"button b { size 30% -30% position -30% -20 }\n",
         {"button \"b\" x=4:-30 y=2:-20 w=1:30 h=1:-30 caption=\"\" align=0x12"}},
        {"button b { size center 120 position center 50% }\n",
         {"button \"b\" x=3:0 y=1:50 w=3:0 h=0:120 caption=\"\" align=0x12"}},
        // Values are 16 bits; the leading integer counts.
        {"button b { size 12px 7x position 70000 -0 }\n",
         {"button \"b\" x=0:4464 y=2:0 w=0:12 h=0:7 caption=\"\" align=0x12"}},
    });
}

// A defined widget's name works as a keyword for further widgets: b2 takes its size from bigButton
// and replaces position and caption. The font of "ok" stands before size and is skipped, so the
// dump shows none. In a drop-down list "selected" marks the item added last, which is index 1
// after a and b, and -1 when there are no items yet.
TEST_F(GuiGrammarCases, WidgetDefinitions)
{
    CheckDumpCases({
        // Tokens before "size" are skipped.
        {"button ok { font big size 100 30 position center 10 }\n",
         {"button \"ok\" x=3:0 y=0:10 w=0:100 h=0:30 caption=\"\" align=0x12"}},
        {"button bigButton { size 200 40 position 0 0 caption Hello }\nbigButton b2 { position 10 10 caption "
         "Bye }\n",
         {"button \"b2\" x=0:10 y=0:10 w=0:200 h=0:40 caption=\"Bye\" align=0x12"}},
        {"inputbox i { size 1 1 position 0 0 text \"a b\" maxlen 5 uppercase keepFocus align right }\n",
         {"inputbox \"i\" x=0:0 y=0:0 w=0:1 h=0:1 text=\"a b\" align=0x04 maxlen=5 keepFocus=1 uppercase=1"}},
        {"slider s { size 1 1 position 0 0 controllerWidth 20 max 50 min -5 initial 7 }\n",
         {"slider \"s\" x=0:0 y=0:0 w=0:1 h=0:1 controllerWidth=20 max=50 min=-5 initial=7"}},
        {"checkbox c { size 1 1 position 0 0 caption On checked font f tooltip tip }\n",
         {"checkbox \"c\" x=0:0 y=0:0 w=0:1 h=0:1 font=\"f\" tooltip=\"tip\" caption=\"On\" checked=1"}},
        {"dropdownlist d { size 1 1 position 0 0 item a item b selected maxheight 80 selectionDisabled "
         "controllerWidth 20 }\n",
         {"dropdownlist \"d\" x=0:0 y=0:0 w=0:1 h=0:1 items=[\"a\",\"b\"] selected=1 maxheight=80 "
          "controllerWidth=20 selectionDisabled=1"}},
        {"dropdownlist d { size 1 1 position 0 0 selected }\n",
         {"dropdownlist \"d\" x=0:0 y=0:0 w=0:1 h=0:1 items=[] selected=-1 maxheight=150 controllerWidth=15 "
          "selectionDisabled=0"}},
        // A class of the picture kind copies its common part.
        {"picture p { size 3 4 position 1 2 }\np q { position 5 6 }\n",
         {"picture \"q\" x=0:5 y=0:6 w=0:3 h=0:4"}},
        {"rtf r { size 1 1 position 0 0 caption x align bottom }\ngamelog g { size 1 1 position 0 0 }\n",
         {"rtf \"r\" x=0:0 y=0:0 w=0:1 h=0:1 caption=\"x\" align=0x20",
          "gamelog \"g\" x=0:0 y=0:0 w=0:1 h=0:1 caption=\"\" align=0x11"}},
    });
}

// Items are kept by column: "item first 2" goes to column 2 and leaves column 1 as an empty list,
// and an item without a number goes to column 0. "selected" after "item a" gives 2, the last index
// of column 0, not the 3 that counting all items would give. Percentage widths are stored
// negative, so 40% is -40 and 120 stays 120.
TEST_F(GuiGrammarCases, ListBoxItemsAndColumns)
{
    CheckDumpCases({
        {"listbox l { size 100 100 position 0 0\n"
         "  column Name 40%\n"
         "  column Size 120\n"
         "  item first 2\n"
         "  item second\n"
         "  item third\n"
         "  item a selected\n"
         "  nosort buffer 30 splitLines hidecols autoScrollDown controllerWidth 9\n"
         "}\n",
         {"listbox \"l\" x=0:0 y=0:0 w=0:100 h=0:100 titles=[\"Name\",\"Size\"] widths=[-40,120] "
          "items=[[\"second\",\"third\",\"a\"],[],[\"first\"]] selected=2 controllerWidth=9 nosort=1 "
          "hidecols=1 "
          "autoScrollDown=1 buffer=30 splitLines=1"}},
        // "selected" counts the column of the last item; without items nothing is selected.
        {"listbox l { size 1 1 position 0 0\n item a 1\n item b 1\n selected\n}\n",
         {"listbox \"l\" x=0:0 y=0:0 w=0:1 h=0:1 titles=[] widths=[] items=[[],[\"a\",\"b\"]] selected=1 "
          "controllerWidth=15 nosort=0 hidecols=0 autoScrollDown=0 buffer=0 splitLines=0"}},
        {"listbox l { size 1 1 position 0 0 selected }\n",
         {"listbox \"l\" x=0:0 y=0:0 w=0:1 h=0:1 titles=[] widths=[] items=[] selected=-1 "
          "controllerWidth=15 nosort=0 hidecols=0 autoScrollDown=0 buffer=0 splitLines=0"}},
        // A class's item lists are copied: the copy grows, the class keeps its own.
        {"listbox base { size 1 1 position 0 0\n item one\n}\nbase copy {\n item two\n selected\n}\n",
         {"listbox \"base\" x=0:0 y=0:0 w=0:1 h=0:1 titles=[] widths=[] items=[[\"one\"]] selected=-1 "
          "controllerWidth=15 nosort=0 hidecols=0 autoScrollDown=0 buffer=0 splitLines=0",
          "listbox \"copy\" x=0:0 y=0:0 w=0:1 h=0:1 titles=[] widths=[] items=[[\"one\",\"two\"]] selected=1 "
          "controllerWidth=15 nosort=0 hidecols=0 autoScrollDown=0 buffer=0 splitLines=0"}},
    });
}

// A size taken from a class does not count as defined: b4 may set its own once, and only the
// second one is refused. Once position has been read, the message about the order wins, even if a
// size was given before. Align takes right and bottom, then hands the third word back to be read
// as an attribute. The trailing newline in the unknown symbol message is part of the report and
// must stay.
TEST_F(GuiGrammarCases, WidgetErrors)
{
    CheckErrors({
        {"button ok { size 100 30 position 0 0 size 50 20 }\n", 1, "size",
         "size must be set before position"},
        {"button big { size 200 40 position 0 0 }\nbig b3 { position 1 1 size 5 5 }\n", 2, "size",
         "size must be set before position"},
        {"button big { size 200 40 position 0 0 }\nbig b4 { size 5 5 size 6 6 }\n", 2, "size",
         "size is already defined"},
        {"label l { size 10 10 position 0 0 text abc }\n", 1, "text",
         "invalid attribute for this type of widget"},
        {"picture p { size 1 1 position 0 0 caption x }\n", 1, "caption",
         "invalid attribute for this type of widget"},
        {"button b { size 1 1 position 0 0 bogus }\n", 1, "bogus",
         "unknown symbol inside widget definition\n"},
        {"button b { size 1 1 position 0 0 align right bottom left }\n", 1, "left",
         "unknown symbol inside widget definition\n"},
        // A number at the start of the next line is no column.
        {"listbox l { size 1 1 position 0 0\n item x\n 3\n}\n", 3, "3",
         "unknown symbol inside widget definition\n"},
        {"listbox l { size 1 1 position 0 0\n item x 256\n}\n", 2, "256",
         "list box columns are numbered from 0 to 255"},
        {"listbox l { size 1 1 position 0 0\n item x -1\n}\n", 2, "-1",
         "list box columns are numbered from 0 to 255"},
        {"button b { size 1 1 position 0 0\n", 2, "", "unknown symbol inside widget definition\n"},
        {"button b { position 0 0 }\n", 1, "}", "End of section reached while looking for symbol 'size'"},
        // A script block still open at the end of the text.
        {"button b { size 1 1 position 0 0\n onMouseClick() { a { b }\n", 3, "",
         "End of file reached while looking for symbol '}'"},
    });
}

// Scripts are kept as raw text and not interpreted. Braces are matched to find the end of a block,
// but those inside comments do not count, as the onKey block with a '}' in each kind of comment
// shows.
TEST_F(GuiGrammar, ScriptBlocksAndTooltipsKeepTheirText)
{
    auto grammar = Load("button b { size 1 1 position 0 0\n"
                        " onMouseEnter() { game::start(); if (x) { y(); } }\n"
                        " onKey() { // a comment } with a brace\n  \"quoted\" /* } */ }\n"
                        " onMouseClick() {}\n"
                        " onTextEnter() { x } tooltip \"line one\\nline two\"\n"
                        " onMouseAway() { }\n"
                        "}\n");
    ASSERT_TRUE(grammar->parse()) << grammar->errorText_get();
    const km::GuiWidgetDef* b = grammar->tables_get().findWidgetClass("b");
    ASSERT_NE(b, nullptr);
    // The text runs up to the closing brace and the separator after it; comments stay.
    EXPECT_EQ(b->scripts[km::kEventMouseEnter], "game::start(); if (x) { y(); } ");
    EXPECT_EQ(b->scripts[km::kEventKey], "// a comment } with a brace\n  \"quoted\" /* } */ ");
    // "{}" is no brace of its own: the block starts at the next "{" token.
    EXPECT_EQ(b->scripts[km::kEventMouseClick], "x ");
    // Empty because the click block above took its braces: with "{}" read as one token, the next
    // "{" is the one after onTextEnter(), so that name is passed over and never starts a block.
    EXPECT_EQ(b->scripts[km::kEventTextEnter], "");
    // With a blank between the braces they are two tokens, so this block is closed properly and
    // empty.
    EXPECT_EQ(b->scripts[km::kEventMouseAway], "");
    // The text holds a backslash and an n; the parser turns them into a real line break.
    EXPECT_EQ(b->strTooltip, "line one\nline two");
}

// Layers below the one named are created empty, so @2 alone also gives @0 and @1; without a number
// the block goes to layer 0. An element starts with rect or with the name of a resource defined
// earlier. Without an fx, a rect gets 110 and an image 0.
TEST_F(GuiGrammarCases, GfxElementBlocks)
{
    // The texts below are temporary strings of which the cases keep just the pointer. They live
    // until the end of the whole CheckDumpCases call, so moving the table into a variable of its
    // own would leave the pointers dangling.
    const char* resources = "img i { file a }\nhugeimg h { file b }\n";
    CheckDumpCases({
        {(std::string(resources) +
          "button b { size 1 1 position 0 0 gfxElements @2 { i e1 { position 3 4 } } }\n")
             .c_str(),
         {"button \"b\" x=0:0 y=0:0 w=0:1 h=0:1 caption=\"\" align=0x12", "  @0 (empty)", "  @1 (empty)",
          "  @2 img \"e1\" res=\"i\" color={1 0 0 0 0} fx=0 position=3,4 stretch=1,1 movement=0,0"}},
        {(std::string(resources) +
          "button b { size 1 1 position 0 0 gfxElements { rect r { size 10 20 color red #00FF00 filled fx "
          "fxAutoAdd "
          "extents 1 2 3 4 } h big { repeat stretch 0.5 2 movement -3 4 color blue fx fxAlphaNormal } } }\n")
             .c_str(),
         {"  @0 rect \"r\" color={2 FFFF0000 FF00FF00 0 0} fx=111 extents=1,2,3,4 size=10,20 filled=1",
          "  @0 hugeimg \"big\" res=\"h\" color={1 FF0000FF 0 0 0} fx=3 position=0,0 stretch=0.5,2 "
          "movement=-3,4 "
          "repeat=1"}},
        // A second block appends to the layer it names; the highest index allowed is 255.
        {(std::string(resources) +
          "button b { size 1 1 position 0 0 gfxElements @1 { rect a { filled } }\n"
          " gfxElements @1 { rect c { filled } } gfxElements @255 { rect z { filled } } }\n")
             .c_str(),
         {"  @1 rect \"a\" color={1 0 0 0 0} fx=110 extents=0,0,0,0 size=0,0 filled=1",
          "  @1 rect \"c\" color={1 0 0 0 0} fx=110 extents=0,0,0,0 size=0,0 filled=1",
          "  @255 rect \"z\" color={1 0 0 0 0} fx=110 extents=0,0,0,0 size=0,0 filled=1"}},
    });
}

// Layer numbers are checked at both ends of 0 to 255, and also with a number too long for 64 bits,
// which must be refused and not wrap into the range. A rect or image with an empty body is an
// error too, reported at its closing brace.
TEST_F(GuiGrammarCases, GfxElementErrors)
{
    const std::string resources = "img i { file a }\nbutton b { size 1 1 position 0 0\n";
    // The text of each ErrorCase is null because it has to be joined from resources and block
    // first; the loop fills it in.
    const std::vector<std::pair<std::string, ErrorCase>> cases = {
        {"gfxElements { rect r { } }", {nullptr, 3, "}", "unknown symbol inside rect definition"}},
        {"gfxElements { rect r { size 1 1 bogus } }",
         {nullptr, 3, "bogus", "unknown symbol inside rect definition"}},
        {"gfxElements x { }", {nullptr, 3, "x", " '{' was expected"}},
        {"gfxElements { nothere n { position 1 1 } }",
         {nullptr, 3, "nothere", "unknown symbol inside gfxElements definition"}},
        {"gfxElements { i e { } }",
         {nullptr, 3, "}", "unknown symbol inside image/hugeimage/border definition"}},
        {"gfxElements { i e { repeat } }",
         {nullptr, 3, "repeat", "attribute is only valid for 'hugeimg' resources"}},
        {"gfxElements @-1 { }", {nullptr, 3, "@-1", "gfx element layers are numbered from 0 to 255"}},
        {"gfxElements @256 { }", {nullptr, 3, "@256", "gfx element layers are numbered from 0 to 255"}},
        {"gfxElements @2000000000 { }",
         {nullptr, 3, "@2000000000", "gfx element layers are numbered from 0 to 255"}},
        {"gfxElements @99999999999999999999 { }",
         {nullptr, 3, "@99999999999999999999", "gfx element layers are numbered from 0 to 255"}},
    };
    for (const auto& [block, expected] : cases) {
        const std::string text = resources + block + "\n}\n";
        // The table is const, so the text pointer is set in a copy. It points into the string
        // declared just above, which outlives the CheckErrors call.
        ErrorCase c = expected;
        c.text = text.c_str();
        CheckErrors({c});
    }
}

// Covers a panel class, a panel written out and a panel made from the class. HasLine compares
// whole lines, so the two blanks of indent for each level also prove which panel a widget belongs
// to. "bb deep { }" has an empty body and takes both size and position from its class.
TEST_F(GuiGrammarCases, Panels)
{
    const char* text = "button bb { size 10 10 position 0 0 }\n"
                       "panelclass pc { size 100 100 position 0 0\n"
                       "  bb w1 { position 1 1 }\n"
                       "  panel inner { size 5 5 position 0 0 }\n"
                       "}\n"
                       "panel top { size 10 10 position 0 0\n"
                       "  panel mid { size 2 2 position 0 0 bb deep { } }\n"
                       "}\n"
                       "pc fromClass { position 5 5\n"
                       "  bb own { position 2 2 }\n"
                       "}\n";
    CheckDumpCases({{text,
                     {"panel \"pc\" x=0:0 y=0:0 w=0:100 h=0:100 nested=0",
                      "  button \"w1\" x=0:1 y=0:1 w=0:10 h=0:10 caption=\"\" align=0x12",
                      "  panel \"inner\" x=0:0 y=0:0 w=0:5 h=0:5 nested=1",
                      "panel \"top\" x=0:0 y=0:0 w=0:10 h=0:10 nested=0",
                      "  panel \"mid\" x=0:0 y=0:0 w=0:2 h=0:2 nested=1",
                      "    button \"deep\" x=0:0 y=0:0 w=0:10 h=0:10 caption=\"\" align=0x12",
                      "panel \"fromClass\" x=0:5 y=0:5 w=0:100 h=0:100 nested=1",
                      "  button \"own\" x=0:2 y=0:2 w=0:10 h=0:10 caption=\"\" align=0x12"}}});

    // Parsed a second time because the dump cannot show whether two panels share the same object;
    // that takes the pointers in the tables.
    auto grammar = Load(text);
    ASSERT_TRUE(grammar->parse());
    const km::GuiPanelDef* cls = grammar->tables_get().findPanelClass("pc");
    const km::GuiPanelDef* made = grammar->tables_get().findPanel("fromClass");
    ASSERT_TRUE(cls && made);
    // The class's widget and nested panel are shared; its own widget comes after them.
    ASSERT_EQ(cls->widgets.size(), 1u);
    // Checked with ASSERT because the next lines index both entries.
    ASSERT_EQ(made->widgets.size(), 2u);
    // The same object, not an equal copy: a change to a widget of the class would show in the
    // panels made from it.
    EXPECT_EQ(made->widgets[0], cls->widgets[0]);
    EXPECT_EQ(made->widgets[1]->strName, "own");
    EXPECT_EQ(made->panels, cls->panels);
    // Panels and widgets written inside a panel are not entered in the tables searched by name, so
    // those names cannot be found or used as classes from outside.
    EXPECT_EQ(grammar->tables_get().findPanel("inner"), nullptr);
    EXPECT_EQ(grammar->tables_get().findWidgetClass("own"), nullptr);
}

// A panel may stand inside a panel, as the test above shows, but a panelclass may not. A missing
// closing brace is reported with an empty token on the line after the last one.
TEST_F(GuiGrammarCases, PanelErrors)
{
    CheckErrors({
        {"panel p { size 1 1 position 0 0\n bogus\n}\n", 2, "bogus",
         "unknown symbol inside panel definition"},
        {"panel p { size 1 1 position 0 0\n panelclass q { size 1 1 position 0 0 }\n}\n", 2, "panelclass",
         "unknown symbol inside panel definition"},
        {"panel p { size 1 1 position 0 0\n", 2, "", "unknown symbol inside panel definition"},
    });
}

// Both sides of the limit: 256 nested panels parse, and the 257th is the error.
TEST_F(GuiGrammar, PanelNestingIsBounded)
{
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "panel p" + std::to_string(i) + " { size 1 1 position 0 0\n";
        for (int i = 0; i < depth; ++i)
            text += "}\n";
        return text;
    };
    EXPECT_TRUE(Load(nested(256))->parse());
    const std::string report = Report(nested(100000));
    EXPECT_EQ(report, "GUI\\test.txt\n(257,0) : 'panel' : panels are nested more than 256 levels deep");
}

// One failed parse leaves the same report in three places: the error text, the file
// GUI/parse_error.txt and the debug output, which gets one more newline at the end. Column 2
// follows from the two blanks before panelclass, with columns counted from 0.
TEST_F(GuiGrammar, ErrorReportGoesToTheFileTheDebuggerAndTheErrorText)
{
    const std::string report =
        Report("font f { id 1 }\n  panelclass p { size 1 1 position 0 0 }\n", "menu.txt");
    EXPECT_EQ(report, "GUI\\menu.txt\n(2,2) : 'panelclass' : unknown symbol found when looking for fonts");
    EXPECT_EQ(folder.read("GUI/parse_error.txt"), report);
    EXPECT_EQ(debugOutput, report + "\n");
}

TEST_F(GuiGrammar, ErrorsInsideIncludesNameTheIncludedFileAndItsLine)
{
    folder.write("GUI/colors.txt", "color a red\n\ncolor b #12\n");
    folder.write("GUI/fonts.txt", "font f { id 1 }\n");
    // Lines: the includes take two lines of the main file, the error after them stands on line 5.
    const std::string main = "// menu\n#include \"GUI\\colors.txt\"\n#include GUI\\fonts.txt\n\n"
                             "button b { size 1 1 position 0 0 bogus }\n";
    EXPECT_EQ(Report(main), "GUI\\colors.txt\n(3,8) : '#12' : wrong syntax for hexcolor value");

    // With the included colour corrected the parser gets as far as the main file, whose error was
    // hidden behind the first one.
    folder.write("GUI/colors.txt", "color a red\n\ncolor b #123456\n");
    EXPECT_EQ(Report(main), "GUI\\test.txt\n(5,33) : 'bogus' : unknown symbol inside widget definition\n");
}

// Shows "@number" with and without a text data base. Without one the parser keeps the characters
// as they are, so caption and tooltip dump as "@12" and "@3".
TEST_F(GuiGrammar, AtNumbersReadTheTextDataBase)
{
    folder.write("texts.txt", "cols;13\nitem;0\n12;Hello there\n");
    km::CTextItemDb texts;
    ASSERT_TRUE(texts.parseTextFile("texts.txt", true));
    const char* text = "button b { size 1 1 position 0 0 caption @12 tooltip @3 }\n";

    EXPECT_TRUE(HasLine(Dump(text),
                        "button \"b\" x=0:0 y=0:0 w=0:1 h=0:1 tooltip=\"@3\" caption=\"@12\" align=0x12"));
    // The global now holds the address of a local object, so it can be used only while this test
    // body runs. From here on @12 is replaced by "Hello there", while @3 has no entry.
    km::GuiTextDb = &texts;
    // A missing text is empty, so the tooltip disappears.
    EXPECT_TRUE(
        HasLine(Dump(text), "button \"b\" x=0:0 y=0:0 w=0:1 h=0:1 caption=\"Hello there\" align=0x12"));
}

// A file that cannot be read is told by isLoaded() and the result of parse(), not by the error
// text, which stays empty. Callers that look at the text alone would miss this failure.
TEST_F(GuiGrammar, UnreadableFilesAreNotLoadedAndLeaveNoErrorText)
{
    km::GuiGrammarFile missing("GUI\\absent.txt");
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_FALSE(missing.parse());
    EXPECT_EQ(missing.errorText_get(), "");

    // The main file itself exists here. One include that cannot be opened is enough for the whole
    // grammar to count as not loaded, and the reason appears in the debug output.
    auto badInclude = Load("#include GUI\\absent.txt\n");
    EXPECT_FALSE(badInclude->isLoaded());
    EXPECT_EQ(badInclude->errorText_get(), "");
    EXPECT_NE(debugOutput.find("Could not open included file"), std::string::npos);
}
