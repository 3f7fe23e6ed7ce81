// The grammar-file tokenizer: tokens, typed requests, symbols, includes and the error file.
#include "kmgen_lib/GrammarFile.h"
#include "kmgen_lib/textItemDb.h"
#include "platform/DebugOutput.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using km::CGrammarFile;
using km::ParseException;

namespace {

// Runs each test inside a scratch installation folder with a "GUI" folder.
class GrammarFile : public ::testing::Test
{
protected:
    // Paths in the tests are relative, so the process must really be inside the scratch folder
    // before anything is written or opened.
    void SetUp() override
    {
        folder.mkdir("GUI");
        ASSERT_TRUE(folder.entered());
        platform::SetDebugOutputSink([this](const char* text) { debugOutput += text; });
    }
    // The sink captures this fixture and the text data base is a local of one test. Both are
    // reached through globals, so they are cleared here even when a test has failed.
    void TearDown() override
    {
        platform::SetDebugOutputSink({});
        km::GuiTextDb = nullptr;
    }

    // Writes GUI/<name> and opens it as the main file.
    bool Open(CGrammarFile& g, const std::string& text, const char* name = "test.txt")
    {
        folder.write(std::string("GUI/") + name, text);
        return g.open((std::string("GUI\\") + name).c_str(), 0);
    }

    // Reads to the end and puts a bar after each token, so an empty token stays visible as a bar
    // of its own.
    std::string Tokens(CGrammarFile& g)
    {
        std::string out;
        while (g.nextToken())
            out += std::string(g.token_get()) + "|";
        return out;
    }

    // The report always has this name, whichever file failed. It is read back whole, so tests can
    // compare it exactly.
    std::string ErrorFile() { return folder.read("GUI/parse_error.txt"); }

    testsupport::TempWorkDir folder;
    // Grows over the whole test, so checks on it search for a part instead of comparing
    // everything.
    std::string debugOutput;
};

} // namespace

TEST_F(GrammarFile, SeparatorsQuotesAndComments)
{
    struct Case
    {
        const char* text;
        const char* tokens;
    };
    // Some less obvious rules: an empty pair of quotes is a token of its own, a closing quote ends
    // the token even without a separator after it, and a lone carriage return is dropped without
    // splitting the word around it.
    const Case cases[] = {
        {"a,b  c", "a|b|c|"},
        {"\"a b\"", "a b|"},
        {"x \"a, b\"y", "x|a, b|y|"},
        {"\"\" z", "|z|"},
        {"a // b c\nd", "a|d|"},
        {"a /* b\n c */ d", "a|d|"},
        {"{ width 5 }", "{|width|5|}|"},
        {"a\tb\r\nc\r\n", "a|b|c|"},
        {"a\rb", "ab|"},
        {"// only a comment\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CGrammarFile g;
        ASSERT_TRUE(Open(g, c.text));
        EXPECT_EQ(Tokens(g), c.tokens);
    }
}

TEST_F(GrammarFile, TokenPlacesCountLinesThroughComments)
{
    CGrammarFile g;
    ASSERT_TRUE(Open(g, "one /* two\nthree */ four\r\n  five"));
    EXPECT_EQ(g.lineCount_get(), 3);
    ASSERT_NE(g.nextToken(), nullptr);
    const CGrammarFile::TokenPlace* p = g.nextToken();
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(g.token_get(), "four");
    // Lines count from 1, columns and start from 0. The first line takes 11 characters with its
    // line feed, and "four" is at column 9 of the second, so start is 11 + 9 = 20. The line break
    // inside the comment still counts.
    EXPECT_EQ(p->line, 2);
    EXPECT_EQ(p->column, 9);
    EXPECT_EQ(p->start, 20);
    p = g.nextToken();
    EXPECT_EQ(p->line, 3);
    EXPECT_EQ(p->column, 2);
    EXPECT_EQ(g.nextToken(), nullptr);
}

TEST_F(GrammarFile, UngetTokenReturnsTheSameTokenAndPlace)
{
    CGrammarFile g;
    ASSERT_TRUE(Open(g, "first\n  second third"));
    g.nextToken();
    g.nextToken();
    // Copied by value, because reading on changes the place kept in the tokenizer.
    const CGrammarFile::TokenPlace before = g.tokenPlace_get();
    g.ungetToken();
    EXPECT_STREQ(g.requestString(true).c_str(), "second");
    EXPECT_EQ(g.tokenPlace_get().line, before.line);
    EXPECT_EQ(g.tokenPlace_get().column, before.column);
    EXPECT_EQ(g.tokenPlace_get().start, before.start);
    EXPECT_STREQ(g.requestString(true).c_str(), "third");
}

TEST_F(GrammarFile, TypedRequests)
{
    CGrammarFile g;
    ASSERT_TRUE(Open(g, "42abc x -7 1.5 #FF8000 #FF800080 #ff80a0 #00000000"));
    // Numbers are read leniently: digits up to the first other character count, and a word without
    // digits gives 0 instead of an error.
    EXPECT_EQ(g.requestInteger(true), 42);
    EXPECT_EQ(g.requestInteger(true), 0);
    EXPECT_EQ(g.requestInteger(true), -7);
    EXPECT_FLOAT_EQ(g.requestFloat(true), 1.5f);
    // Six digits get full opacity in the top byte. With eight digits the last two are the opacity
    // and move to the front, so #FF800080 becomes 0x80FF8000.
    EXPECT_EQ(g.requestHexColor(true), 0xFFFF8000u);
    EXPECT_EQ(g.requestHexColor(true), 0x80FF8000u);
    EXPECT_EQ(g.requestHexColor(true), 0xFFFF80A0u);
    EXPECT_EQ(g.requestHexColor(true), 0x00000000u);
    // At the end of the file an optional request returns 0, the same value as the real colour read
    // just before; only a required request throws.
    EXPECT_EQ(g.requestHexColor(false), 0x00000000u);
    try {
        g.requestInteger(true);
        FAIL() << "no end-of-file error";
    } catch (const ParseException& e) {
        EXPECT_STREQ(e.message.c_str(), "End of file reached while trying to request integer");
        EXPECT_STREQ(e.token.c_str(), "");
    }
}

TEST_F(GrammarFile, HexColorsOfTheWrongShapeAreRefused)
{
    // "#FF 8000" is cut at the blank, so the token checked is just "#FF" and the error names that
    // part.
    for (const char* text : {"#FFF", "FF8000", "#FF80001", "#GG8000", "#FF 8000", "#FF80-0"}) {
        SCOPED_TRACE(text);
        CGrammarFile g;
        ASSERT_TRUE(Open(g, text));
        try {
            g.requestHexColor(true);
            FAIL() << "accepted";
        } catch (const ParseException& e) {
            EXPECT_STREQ(e.message.c_str(), "wrong syntax for hexcolor value");
            EXPECT_STREQ(e.token.c_str(), g.token_get());
        }
    }
}

TEST_F(GrammarFile, AtNumbersReadTheGuiTextDataBase)
{
    folder.write("texts.txt", "cols;3\nitem;0\n0;zero\n2;Two words\n");
    km::CTextItemDb texts;
    ASSERT_TRUE(texts.parseTextFile("texts.txt", true));

    CGrammarFile g;
    ASSERT_TRUE(Open(g, "@2 @1 @ @99999 plain"));
    EXPECT_STREQ(g.requestString(true).c_str(), "@2"); // no data base set
    // Putting the token back and reading it again with a data base set gives the text, so the
    // lookup happens on the request and not when the file is opened.
    g.ungetToken();
    km::GuiTextDb = &texts;
    EXPECT_STREQ(g.requestString(true).c_str(), "Two words");
    // Item 1 does not exist and gives an empty string, not an error. The lone @ after it has no
    // digits and therefore reads as item 0.
    EXPECT_STREQ(g.requestString(true).c_str(), "");
    EXPECT_STREQ(g.requestString(true).c_str(), "zero");
    EXPECT_STREQ(g.requestString(true).c_str(), "");
    EXPECT_STREQ(g.requestString(true).c_str(), "plain");
}

TEST_F(GrammarFile, FindSymbolStopsAtSectionsAndTheEnd)
{
    struct Case
    {
        const char* text;
        const char* symbol;
        const char* message; // null: found
    };
    // The token is compared with the symbol before braces are treated as section borders, which is
    // why "{" itself can be searched for.
    const Case cases[] = {
        {"a b width 3", "width", nullptr},
        {"a { b", "{", nullptr},
        {"a { width", "width", "New section reached while looking for symbol 'width'"},
        {"a } width", "width", "End of section reached while looking for symbol 'width'"},
        {"a b", "width", "End of file reached while looking for symbol 'width'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CGrammarFile g;
        ASSERT_TRUE(Open(g, c.text));
        try {
            EXPECT_TRUE(g.findSymbol(c.symbol));
            EXPECT_EQ(c.message, nullptr);
            EXPECT_STREQ(g.token_get(), c.symbol);
        } catch (const ParseException& e) {
            ASSERT_NE(c.message, nullptr) << e.message.c_str();
            EXPECT_STREQ(e.message.c_str(), c.message);
            EXPECT_EQ(e.line, 1);
        }
    }
    CGrammarFile g;
    ASSERT_TRUE(Open(g, "a"));
    // A null symbol is answered with false and, unlike a symbol that is not found, does not throw.
    EXPECT_FALSE(g.findSymbol(nullptr));
}

TEST_F(GrammarFile, ExceptionTextNamesPlaceTokenAndMessage)
{
    // The constructor takes the column first and the line third, while the text prints the line
    // first.
    const ParseException e(4, "unknown symbol", 12, "fnt");
    EXPECT_STREQ(e.text.c_str(), "\n(12,4) : 'fnt' : unknown symbol");
}

TEST_F(GrammarFile, OpenRefusesMissingAndEmptyFiles)
{
    CGrammarFile g;
    EXPECT_FALSE(g.open("GUI\\missing.txt", 0));
    EXPECT_FALSE(g.open(nullptr, 0));
    EXPECT_FALSE(Open(g, ""));
    EXPECT_FALSE(g.isLoaded());
    // A constructor cannot return the failure, so callers that use this form must ask isLoaded.
    CGrammarFile constructed("GUI\\none.txt", 0);
    EXPECT_FALSE(constructed.isLoaded());
}

TEST_F(GrammarFile, ReadingErrorsInsideTheTextFailTheOpenWithAReport)
{
    CGrammarFile g;
    EXPECT_FALSE(Open(g, "a\n  /* open\nb", "comment.txt"));
    EXPECT_EQ(ErrorFile(),
              "GUI\\comment.txt\n(2,2) : '' : end of file reached when looking for end of comment "
              "section beginning at ");
    EXPECT_NE(debugOutput.find("GUI\\comment.txt\n(2,2)"), std::string::npos);

    EXPECT_FALSE(Open(g, "a \"bc\nd", "string.txt"));
    // Column 3 is the first character after the quote. The exact match also shows that the new
    // report replaced the earlier one.
    EXPECT_EQ(ErrorFile(), "GUI\\string.txt\n(1,3) : 'bc' : new line found when parsing string");
}

TEST_F(GrammarFile, StringOpenAtTheVeryEndIsLeftToTheGrammar)
{
    CGrammarFile g;
    // Unlike a string broken by a new line, this one passes the open, so code that reads tokens
    // must be ready for the exception.
    ASSERT_TRUE(Open(g, "a \"bc"));
    EXPECT_STREQ(g.requestString(true).c_str(), "a");
    EXPECT_THROW(g.nextToken(), ParseException);
}

TEST_F(GrammarFile, IncludesAreExpandedAndMappedBackToTheirFiles)
{
    folder.write("GUI/inc one.txt", "i1\r\n  i2\r\n");
    folder.write("GUI/Second.txt", "s1 s2");
    CGrammarFile g;
    // The quotes are needed for the name with a blank. The second name differs in case from the
    // file on disk and must still be found.
    ASSERT_TRUE(Open(g, "x\n#include \"GUI\\inc one.txt\"\ny #include gui\\SECOND.TXT z\nw\n", "main.txt"));
    ASSERT_EQ(g.includes_get().size(), 2u);

    struct Expected
    {
        const char* token;
        const char* file;
        int line;
    };
    const Expected expected[] = {
        {"x", "GUI\\main.txt", 1}, {"i1", "GUI\\inc one.txt", 1}, {"i2", "GUI\\inc one.txt", 2},
        {"y", "GUI\\main.txt", 3}, {"s1", "gui\\SECOND.TXT", 1},  {"s2", "gui\\SECOND.TXT", 1},
        {"z", "GUI\\main.txt", 3}, {"w", "GUI\\main.txt", 4},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.token);
        const CGrammarFile::TokenPlace* p = g.nextToken();
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(g.token_get(), e.token);
        int32_t line = -5;
        const char* file = g.mapLineToSource(p->line, p->start, line);
        ASSERT_NE(file, nullptr);
        EXPECT_STREQ(file, e.file);
        EXPECT_EQ(line, e.line);
    }
    EXPECT_EQ(g.nextToken(), nullptr);
    int32_t untouched = 9;
    // When nothing matches, the result is null and the line argument keeps its value.
    EXPECT_EQ(g.mapLineToSource(-1, 0, untouched), nullptr);
    EXPECT_EQ(untouched, 9);
}

TEST_F(GrammarFile, NestedIncludeFailsTheOuterFile)
{
    folder.write("GUI/inner.txt", "a\n#include GUI\\deeper.txt\n");
    folder.write("GUI/deeper.txt", "b");
    CGrammarFile g;
    EXPECT_FALSE(Open(g, "#include GUI\\inner.txt\n", "outer.txt"));
    EXPECT_FALSE(g.isLoaded());
    // The report names the inner file, where the forbidden directive stands, although it was the
    // outer file that was being opened.
    EXPECT_EQ(ErrorFile(), "GUI\\inner.txt\n(2,0) : '#include' : Nested #include files are not allowed\n");
    EXPECT_NE(debugOutput.find("Nested #include files are not allowed"), std::string::npos);
}

TEST_F(GrammarFile, IncludesThatCannotBeReadOrLeaveTheFolderFail)
{
    folder.write("secret.txt", "hidden");
    for (const char* name : {"GUI\\missing.txt", "..\\secret.txt", "GUI\\..\\..\\secret.txt"}) {
        SCOPED_TRACE(name);
        CGrammarFile g;
        EXPECT_FALSE(Open(g, std::string("a\n#include ") + name + " b\n", "main.txt"));
        EXPECT_EQ(ErrorFile(),
                  std::string("GUI\\main.txt\n(2,9) : '") + name + "' : Could not open included file ");
    }
    // This names the file written above by its full path, so a missing file is not the reason for
    // the refusal.
    const std::string absolute = folder / "secret.txt";
    CGrammarFile g;
    EXPECT_FALSE(Open(g, "#include " + absolute + "\n", "main.txt"));
}

TEST_F(GrammarFile, ErrorInAnIncludedFileIsReportedWithItsOwnLine)
{
    folder.write("GUI/inc.txt", "a\nb\n  /* never closed\n");
    CGrammarFile g;
    EXPECT_FALSE(Open(g, "x\n#include GUI\\inc.txt\n", "main.txt"));
    EXPECT_EQ(ErrorFile(),
              "GUI\\inc.txt\n(3,2) : '' : end of file reached when looking for end of comment section "
              "beginning at ");
}

TEST_F(GrammarFile, GrammarErrorsAreWrittenWithTheSourceLine)
{
    folder.write("GUI/inc.txt", "ok\nbad\n");
    CGrammarFile h;
    ASSERT_TRUE(Open(h, "first\n#include GUI\\inc.txt\nlast\n", "main.txt"));
    h.nextToken();
    h.nextToken();
    const CGrammarFile::TokenPlace* bad = h.nextToken();
    ASSERT_STREQ(h.token_get(), "bad");
    int32_t line = 0;
    // The path for errors found by a grammar: token places refer to the expanded text, so the line
    // is mapped first, and the exception is then built with the mapped line and written under the
    // mapped file name. The column needs no mapping here, since it counts from the start of the
    // included line.
    const char* file = h.mapLineToSource(bad->line, bad->start, line);
    CGrammarFile::writeParseErrorFile(ParseException(bad->column, "unknown symbol", line, h.token_get()),
                                      file);
    EXPECT_EQ(ErrorFile(), "GUI\\inc.txt\n(2,0) : 'bad' : unknown symbol");
}
