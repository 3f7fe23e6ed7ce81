// Tests of the statement reader: statement boundaries, comments, lengths and line counts.
#include "zaririvo_lib/ScriptStatementReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// results has one entry more than statements when reading stops at the end or at a statement that
// is too long, since that last code has no statement.
struct Read
{
    std::vector<std::string> statements;
    std::vector<int32_t> results;
    int32_t lineBreaksSkipped = 0;
};

Read readAll(const char* source)
{
    Read read;
    const char* pos = source;
    // The bound ends the loop even if the position stopped moving; the last result would then not
    // be SRS_END and the test would fail instead of hanging.
    for (int guard = 0; guard < 100; ++guard) {
        pos = skipToStatement(pos, &read.lineBreaksSkipped);
        km::_string buffer;
        const int32_t result = readStatement(buffer, pos);
        if (result == SRS_END || result == SRS_TOO_LONG) {
            read.results.push_back(result);
            break;
        }
        // A line break inside a string does not stop the loop: the text read so far is kept as a
        // statement and its code tells the difference.
        read.statements.push_back(buffer.c_str());
        read.results.push_back(result);
    }
    return read;
}

} // namespace

TEST(ScriptStatementReader, CutsSourceIntoStatements)
{
    struct Case
    {
        const char* source;
        std::vector<std::string> statements;
    };
    const Case cases[] = {
        {"if (x) { y = 1; }", {"if (x) ", "{", "y = 1", "}"}},
        {";;;  a = 1;;b", {"a = 1", "b"}},
        {"#define A 1 // note\nb = A;", {"#define A 1 ", "b = A"}},
        {"#include \"x.script\"\r\nc", {"#include \"x.script\"", "c"}},
        {"x = 1 // tail\n + 2;", {"x = 1  + 2"}},
        {"x /* a // b */ + 1;", {"x  + 1"}},
        {"// only a comment\n/* and another */ y;", {"y"}},
        {"s = \"a;b{c}\";", {"s = \"a;b{c}\""}},
        {"t = \"q\\\"{\";", {"t = \"q\\\"{\""}},
        {"z = 1 /* never closed", {"z = 1 "}},
    };
    for (const Case& c : cases) {
        const Read read = readAll(c.source);
        EXPECT_EQ(read.statements, c.statements) << c.source;
        EXPECT_EQ(read.results.back(), SRS_END) << c.source;
    }
}

TEST(ScriptStatementReader, LineBreakInStringAndLength)
{
    // "//" inside a literal starts a comment; the line break then ends the open literal.
    const Read broken = readAll("s = \"http://x\nt = 1;");
    ASSERT_FALSE(broken.results.empty());
    EXPECT_EQ(broken.results[0], SRS_LINEBREAK_IN_STRING);
    EXPECT_EQ(broken.statements[0], "s = \"http://x");

    // "a=" plus SCRIPT_MAX_STATEMENT - 2 digits gives exactly the longest length allowed. The
    // closing semicolon does not count towards it.
    const std::string longest = "a=" + std::string(SCRIPT_MAX_STATEMENT - 2, '1');
    const Read fits = readAll((longest + ";").c_str());
    ASSERT_EQ(fits.statements.size(), 1u);
    EXPECT_EQ(fits.statements[0].size(), static_cast<size_t>(SCRIPT_MAX_STATEMENT));

    // One more digit goes past the limit by a single character.
    const std::string tooLong = longest + "1;";
    const char* pos = tooLong.c_str();
    km::_string buffer;
    EXPECT_EQ(readStatement(buffer, pos), SRS_TOO_LONG);
    // The position stays at the start of the refused statement, so a caller can still tell where
    // it began.
    EXPECT_EQ(pos, tooLong.c_str());
}

TEST(ScriptStatementReader, CountsLineBreaksOnce)
{
    int32_t breaks = 0;
    const char* text = "\r\n\n\r  /* a\nb */ ; x";
    EXPECT_STREQ(skipToStatement(text, &breaks), "x");
    // "\r\n" counts as one, the following "\n" and "\r" as one each, and the break inside the
    // comment is the fourth.
    EXPECT_EQ(breaks, 4);
}
