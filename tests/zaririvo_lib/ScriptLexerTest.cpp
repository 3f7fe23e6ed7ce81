// Lexical rules: statement normalisation, words, identifiers, literal scanners and escapes.
#include "zaririvo_lib/ScriptLexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks the script lexer with tables of source text and expected results. The functions form a
// chain: ScriptNormalizeStatement turns blanks inside quotes into byte 0xFF, so ScriptCutWords can
// split at blanks without cutting a string, and scanning the literal turns 0xFF back into blanks.
// Text that is not one whole literal gives kind NONE.
TEST(ScriptLexer, LiteralScanners)
{
    struct Case
    {
        const char* text;
        ScriptLiteral::Kind kind;
        int32_t intValue;
        float floatValue;
    };
    // Decimals beyond 32 bits are clamped, so 99999999999 gives INT32_MAX, while hex keeps its bit
    // pattern and 0xFFFFFFFF reads as -1. A lone sign or a bare 0x counts as 0.
    const Case cases[] = {
        {"-", ScriptLiteral::INT, 0, 0.0f},
        {"+", ScriptLiteral::INT, 0, 0.0f},
        {"+7", ScriptLiteral::INT, 7, 0.0f},
        {"007", ScriptLiteral::INT, 7, 0.0f},
        {"-2147483648", ScriptLiteral::INT, INT32_MIN, 0.0f},
        {"99999999999", ScriptLiteral::INT, INT32_MAX, 0.0f},
        {"0x", ScriptLiteral::HEX, 0, 0.0f},
        {"0xFF", ScriptLiteral::HEX, 255, 0.0f},
        {"0Xff00ff00", ScriptLiteral::HEX, static_cast<int32_t>(0xFF00FF00u), 0.0f},
        {"0xFFFFFFFF", ScriptLiteral::HEX, -1, 0.0f},
        {"0x1G", ScriptLiteral::NONE, 0, 0.0f},
        {"1.", ScriptLiteral::FLOAT, 0, 1.0f},
        {"-.5", ScriptLiteral::FLOAT, 0, -0.5f},
        {"3.25", ScriptLiteral::FLOAT, 0, 3.25f},
        {"1.2.3", ScriptLiteral::NONE, 0, 0.0f},
        {".5", ScriptLiteral::NONE, 0, 0.0f},
        {"12a", ScriptLiteral::NONE, 0, 0.0f},
        {"", ScriptLiteral::NONE, 0, 0.0f},
        {"count", ScriptLiteral::NONE, 0, 0.0f},
    };
    for (const Case& c : cases) {
        ScriptLiteral literal = ScriptScanLiteral(c.text);
        EXPECT_EQ(literal.kind, c.kind) << c.text;
        EXPECT_EQ(literal.intValue, c.intValue) << c.text;
        EXPECT_FLOAT_EQ(literal.floatValue, c.floatValue) << c.text;
    }
}

TEST(ScriptLexer, StringLiteralsAndEscapes)
{
    struct Case
    {
        const char* source;
        const char* text;
    };
    // In the raw strings a backslash and its letter are two characters, as in a script file. An
    // unknown escape such as \x keeps its backslash; a null text marks input that must not scan as
    // a string.
    const Case cases[] = {
        // escaped quote, two backslashes before n, backslash t
        {R"("say \"hi\" \\n\t")", "say \"hi\" \\n\t"},
        {R"("a\nb\rc")", "a\nb\rc"},
        {R"("keep \x")", "keep \\x"},
        {"\"two\xFF"
         "words\"",
         "two words"},
        {R"("")", ""},
        {R"(\\\\)", nullptr},
    };
    for (const Case& c : cases) {
        ScriptLiteral literal = ScriptScanLiteral(c.source);
        if (!c.text) {
            EXPECT_EQ(literal.kind, ScriptLiteral::NONE) << c.source;
            continue;
        }
        EXPECT_EQ(literal.kind, ScriptLiteral::STRING) << c.source;
        EXPECT_STREQ(literal.text.getText(), c.text) << c.source;
    }
    // With false the 0xFF byte still becomes a blank, but backslash and n stay two characters.
    EXPECT_STREQ(ScriptLiteralText("a\xFF\\n", false).getText(), "a \\n");
}

TEST(ScriptLexer, NormalisedStatementsKeepQuotedBlanks)
{
    // The escaped quote does not end the string, so the blank before c lies inside it and is
    // marked too.
    km::_string statement("\t print (\"a  b\\\" c\",\tx)\r\n ");
    ScriptNormalizeStatement(statement);
    // The expected text is split after \xFF because b and c are hex digits and would otherwise
    // extend the escape.
    EXPECT_STREQ(statement.getText(), "print (\"a\xFF\xFF"
                                      "b\\\"\xFF"
                                      "c\", x)");
    std::vector<km::_string> words = ScriptCutWords(statement.getText());
    ASSERT_EQ(words.size(), 3u);
    EXPECT_STREQ(words[1].getText(), "(\"a\xFF\xFF"
                                     "b\\\"\xFF"
                                     "c\",");
    EXPECT_STREQ(ScriptScanLiteral("\"a\xFF\xFF"
                                   "b\\\"\xFF"
                                   "c\"")
                     .text.getText(),
                 "a  b\" c");

    km::_string blank(" \t\r\n");
    ScriptNormalizeStatement(blank);
    EXPECT_STREQ(blank.getText(), "");
}

TEST(ScriptLexer, Identifiers)
{
    EXPECT_EQ(ScriptIdentifierLength("_max2+1"), 5);
    EXPECT_EQ(ScriptIdentifierLength("2max"), 0);
    for (const char* name : {"x", "_x1", "Classes"})
        EXPECT_TRUE(isIdentifier(name)) << name;
    // The reserved word is refused in either case, but only as a whole word: "Classes" passes
    // above.
    for (const char* name : {"", "class", "CLASS", "1x", "a-b", "\xE9t\xE9"})
        EXPECT_FALSE(isIdentifier(name)) << name;
}
