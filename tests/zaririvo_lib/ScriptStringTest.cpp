// The string members' text operations and the checked formatter behind create and append.
#include "zaririvo_lib/ScriptFormat.h"
#include "zaririvo_lib/ScriptString.h"

#include "zaririvo_lib/RaisedErrors.h"
#include "zaririvo_lib/RegisteredCall.h"
#include "zaririvo_lib/ScriptBasicTypes.h"
#include "kmgen_lib/csb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Arg = CScriptFormatArg;

// Returns the output on success and the error text on failure, so a caller compares one string
// either way. The verdict is checked here against expectOk; when it differs, the returned text is
// of the other kind and the caller's comparison normally fails as well.
std::string format(const char* fmt, std::vector<Arg> args, bool expectOk = true)
{
    std::string out = "<unchanged>";
    std::string error;
    const bool ok = ScriptFormat(fmt, args.data(), args.size(), SCRIPT_MAX_FORMATTED, out, error);
    EXPECT_EQ(ok, expectOk) << fmt << ": " << error;
    return ok ? out : error;
}

} // namespace

TEST(ScriptFormat, ConversionsOfTheirKind)
{
    // The h and hh rows show the narrowing: 70000 - 65536 = 4464, 300 - 256 = 44, and -1 as an
    // unsigned 16-bit number is 65535. A '*' takes its number from the arguments ahead of the
    // value, so the third '*' row piece uses 1 as precision and prints 2.25 as 2.2. A null text
    // prints as "(null)", and an argument without a conversion is ignored.
    struct Case
    {
        const char* fmt;
        std::vector<Arg> args;
        const char* expected;
    } cases[] = {
        {"%d-%s-%0.2f", {Arg::ofInt(7), Arg::ofText("ab"), Arg::ofFloat(1.5f)}, "7-ab-1.50"},
        {"100%% %5d|%-4d|%+d", {Arg::ofInt(42), Arg::ofInt(7), Arg::ofInt(3)}, "100%    42|7   |+3"},
        {"%x %X %o %u",
         {Arg::ofInt(255), Arg::ofInt(255), Arg::ofInt(8), Arg::ofInt(-1)},
         "ff FF 10 4294967295"},
        {"%hd %hhd %hu", {Arg::ofInt(70000), Arg::ofInt(300), Arg::ofInt(-1)}, "4464 44 65535"},
        {"%ld %li", {Arg::ofInt(-5), Arg::ofInt(6)}, "-5 6"},
        {"%c%c", {Arg::ofInt('o'), Arg::ofInt('k')}, "ok"},
        {"%*d|%-*d|%.*f",
         {Arg::ofInt(4), Arg::ofInt(1), Arg::ofInt(-3), Arg::ofInt(2), Arg::ofInt(1), Arg::ofFloat(2.25f)},
         "   1|2  |2.2"},
        {"%.2s|%s", {Arg::ofText("abcdef"), Arg::ofText(nullptr)}, "ab|(null)"},
        {"%e %g", {Arg::ofFloat(1500.0f), Arg::ofFloat(0.5f)}, "1.500000e+03 0.5"},
        {"no conversions", {Arg::ofInt(1)}, "no conversions"},
        {"", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format(c.fmt, c.args), c.expected) << c.fmt;
}

TEST(ScriptFormat, MismatchesAndUnsafeConversionsAreErrors)
{
    // Kinds are not converted into each other: an int for %f is refused just as a text for %d is.
    // The last row fills the limit with its first conversion, so the single digit of the second
    // makes 16384 characters and the whole call fails.
    struct Case
    {
        const char* fmt;
        std::vector<Arg> args;
        const char* errorPart;
    } cases[] = {
        {"%s", {Arg::ofInt(5)}, "expects string, the argument is int"},
        {"%d", {Arg::ofText("x")}, "expects int, the argument is string"},
        {"%f", {Arg::ofInt(1)}, "expects float, the argument is int"},
        {"%d", {Arg::ofFloat(1.0f)}, "expects int, the argument is float"},
        {"%d %d", {Arg::ofInt(1)}, "has no argument"},
        {"%n", {Arg::ofInt(0)}, "not supported"},
        {"%p", {Arg::ofInt(0)}, "not supported"},
        {"%lld", {Arg::ofInt(0)}, "not supported"},
        {"%Lf", {Arg::ofFloat(0)}, "not supported"},
        {"tail %", {}, "not supported"},
        {"%*d", {Arg::ofText("w"), Arg::ofInt(1)}, "needs an int"},
        {"%99999d", {Arg::ofInt(1)}, "width or precision"},
        {"%16383d%d", {Arg::ofInt(1), Arg::ofInt(2)}, "longer than 16383"},
    };
    for (const Case& c : cases) {
        const std::string error = format(c.fmt, c.args, false);
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.fmt << ": " << error;
    }
}

// Integer conversions are laid out without the C library: every flag set, width, precision and
// length the formatter takes must come out as printf makes it.
TEST(ScriptFormat, IntegerConversionsComeOutAsPrintfMakesThem)
{
    // The values sit on both sides of the 8-bit and 16-bit ranges, such as 255 and 256 or 65535
    // and 70000, so that the h and hh lengths really cut something off. The loops below combine 32
    // flag sets, 5 widths, 7 precisions, 4 lengths, 6 types and these 19 values, 510720 cases
    // before the '*' variants.
    const int32_t values[] = {0, 1, -1, 7, 8, 9, 10, 15, 16, 255, 256, -128, 300, 65535, 70000, -32768, 123456789,
                              INT32_MAX, INT32_MIN};
    const char* widths[] = {"", "1", "5", "12", "*"};
    // A lone "." means precision zero, the same as ".0"; with it the value 0 prints no digits.
    const char* precisions[] = {"", ".", ".0", ".1", ".4", ".12", ".*"};
    const char* lengths[] = {"", "h", "hh", "l"};
    for (unsigned flagSet = 0; flagSet < 32; ++flagSet) {
        std::string flags;
        // Each bit of flagSet switches one character of "-+ #0" on: 5 has bits 0 and 2 set and
        // gives "- ".
        for (int bit = 0; bit < 5; ++bit)
            if (flagSet & (1u << bit))
                flags += "-+ #0"[bit];
        for (const char* width : widths)
            for (const char* precision : precisions)
                for (const char* length : lengths)
                    for (char type : std::string("diuoxX"))
                        for (int32_t value : values) {
                            // A '*' width is tried negative too, a '*' precision negative and positive.
                            for (int32_t star : {-7, 3}) {
                                // Two formats grow from the same conversion: fmt carries the
                                // length modifier for the formatter under test, while the printf
                                // side leaves it out and gets a value already narrowed.
                                const std::string conversion = "%" + flags + width + precision;
                                const std::string fmt = conversion + length + type;
                                std::vector<Arg> args;
                                std::vector<int> starArgs;
                                // The width has to be pushed before the precision, because the
                                // conversion takes its '*' arguments in that order. Doubling makes
                                // the two differ: a star of 3 gives width 6 and precision 3, a
                                // star of -7 gives -14 and -7.
                                if (*width == '*')
                                    starArgs.push_back(star * 2);
                                if (std::string(precision) == ".*")
                                    starArgs.push_back(star);
                                for (int s : starArgs)
                                    args.push_back(Arg::ofInt(s));
                                // The value comes last, after the numbers for the '*' places.
                                args.push_back(Arg::ofInt(value));
                                char expected[128];
                                const std::string printfFormat = conversion + type;
                                const bool isSigned = type == 'd' || type == 'i';
                                int32_t v = value;
                                // Does by hand what the length modifier asks for. With "hh" the
                                // value 300 becomes 44; with "h" the value -1 stays -1 for %d but
                                // becomes 65535 for the unsigned types. For a plain "h", length[1]
                                // is the terminating zero, which selects the 16-bit branch. The
                                // "l" and empty lengths leave the 32-bit value alone.
                                if (*length == 'h')
                                    v = length[1] == 'h' ? (isSigned ? int8_t(v) : int32_t(uint8_t(v)))
                                                         : (isSigned ? int16_t(v) : int32_t(uint16_t(v)));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                                // A variadic call needs its argument count fixed in the source,
                                // hence one snprintf call for each possible number of '*'
                                // arguments.
                                if (starArgs.size() == 2)
                                    std::snprintf(expected, sizeof expected, printfFormat.c_str(), starArgs[0],
                                                  starArgs[1], v);
                                else if (starArgs.size() == 1)
                                    std::snprintf(expected, sizeof expected, printfFormat.c_str(), starArgs[0], v);
                                else
                                    std::snprintf(expected, sizeof expected, printfFormat.c_str(), v);
#pragma GCC diagnostic pop
                                // ASSERT ends the test at the first difference; EXPECT could flood
                                // the log with hundreds of thousands of failures.
                                ASSERT_EQ(format(fmt.c_str(), args), expected) << fmt << " of " << value;
                                // Without a '*' the second star value would only repeat the same
                                // format, so the innermost loop ends here.
                                if (starArgs.empty())
                                    break;
                            }
                        }
    }
}

// Short pieces are printed into a small buffer, longer ones again at full size: the widths and
// texts around that buffer's size must come out whole.
TEST(ScriptFormat, PiecesAroundTheSmallBufferComeOutWhole)
{
    for (int32_t width : {62, 63, 64, 65, 300}) {
        // The digit takes one place of the field: for width 64 the expected text is 63 blanks, the
        // 5 and the "|" from the format.
        EXPECT_EQ(format("%*d|", {Arg::ofInt(width), Arg::ofInt(5)}), std::string(width - 1, ' ') + "5|") << width;
        const std::string text(static_cast<size_t>(width), 'x');
        EXPECT_EQ(format("<%s>", {Arg::ofText(text.c_str())}), "<" + text + ">") << width;
    }
}

TEST(ScriptFormat, OutputUpToTheLimit)
{
    std::string out;
    std::string error;
    // This argument is the number printed, not the width, which stands in the format itself.
    const Arg width = Arg::ofInt(1);
    ASSERT_TRUE(ScriptFormat("%16383d", &width, 1, SCRIPT_MAX_FORMATTED, out, error)) << error;
    EXPECT_EQ(out.size(), 16383u);
    // One character more than the limit. The refusal must leave the output string as it was, which
    // the "kept" text set below makes visible.
    const std::string longText(16384, 'a');
    const Arg text = Arg::ofText(longText.c_str());
    out = "kept";
    EXPECT_FALSE(ScriptFormat("%s", &text, 1, SCRIPT_MAX_FORMATTED, out, error));
    EXPECT_EQ(out, "kept");
}

TEST(ScriptString, CompareWithTrailingWildcard)
{
    // A '*' is a wildcard only as the last character, where the part before it has to be a prefix
    // of the text. "a*c" therefore does not match "abc", and "abc*" does not match the shorter
    // "ab". Without a star the whole text must be equal, so "ves" fails on "Vesko". A lone "*"
    // matches even the empty text, but a null text or pattern matches nothing.
    struct Case
    {
        const char* text;
        const char* pattern;
        bool caseSensitive;
        bool expected;
    } cases[] = {
        {"Vesko", "ves*", false, true},  {"Vesko", "ves*", true, false},  {"Vesko", "ves", false, false},
        {"Vesko", "VESKO", false, true}, {"Vesko", "VESKO", true, false}, {"Vesko", "Vesko", true, true},
        {"", "*", true, true},           {"abc", "*", false, true},       {"abc", "a*c", false, false},
        {"ab", "abc*", false, false},    {nullptr, "*", false, false},    {"x", nullptr, false, false},
        {"", "", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptStringMatches(c.text, c.pattern, c.caseSensitive), c.expected)
            << (c.text ? c.text : "null") << " ~ " << (c.pattern ? c.pattern : "null");
}

TEST(ScriptString, FieldsSkipRunsOfSeparators)
{
    // Separators at either end and runs of them between fields make no empty fields, so this text
    // has two fields, numbered from 0. An index past the last field and a negative one are both
    // refused.
    const char* text = "  a\tb\n";
    EXPECT_EQ(ScriptStringFieldCount(text, SCRIPT_DEFAULT_SEPARATORS), 2);
    km::_string field;
    ASSERT_TRUE(ScriptStringField(text, 1, SCRIPT_DEFAULT_SEPARATORS, field));
    EXPECT_STREQ(field.getText(), "b");
    EXPECT_FALSE(ScriptStringField(text, 2, SCRIPT_DEFAULT_SEPARATORS, field));
    EXPECT_FALSE(ScriptStringField(text, -1, SCRIPT_DEFAULT_SEPARATORS, field));
    EXPECT_EQ(ScriptStringFieldCount("a;;b;", ";"), 2);
    EXPECT_EQ(ScriptStringFieldCount(nullptr, ";"), 0);
}

TEST(ScriptString, NumbersAndCharacters)
{
    // Parsing skips leading blanks and stops at the first character that does not belong to the
    // number. Values outside the 32-bit range are clamped to its ends instead of wrapping.
    EXPECT_EQ(ScriptStringToLong(" 12abc"), 12);
    EXPECT_EQ(ScriptStringToLong("-7"), -7);
    EXPECT_EQ(ScriptStringToLong("99999999999"), INT32_MAX);
    EXPECT_EQ(ScriptStringToLong("-99999999999"), INT32_MIN);
    EXPECT_EQ(ScriptStringToLong(nullptr), 0);
    EXPECT_EQ(ScriptStringToFloat("2.5x"), 2.5f);
    EXPECT_EQ(ScriptStringToFloat(nullptr), 0.0f);
    // Characters come back signed: 0xE9 is 233, and 233 - 256 = -23. Positions outside the text
    // give 0, the same as the terminator would.
    EXPECT_EQ(ScriptStringCharAt("a\xE9", 1), -23);
    EXPECT_EQ(ScriptStringCharAt("ab", 0), 'a');
    EXPECT_EQ(ScriptStringCharAt("ab", 2), 0);
    EXPECT_EQ(ScriptStringCharAt("ab", -1), 0);
    EXPECT_EQ(ScriptStringCharAt(nullptr, 0), 0);
}

// The bound members, called as the statement execution calls them.
namespace {

// GoogleTest builds a new fixture for each test, so the context and the text in s never carry over
// from one test to the next.
struct StringMembers : ::testing::Test
{
    CScriptContext context{0};
    CScriptStringValue s;
};

} // namespace

TEST_F(StringMembers, CreateFormatsTextsIntsAndFloats)
{
    CScriptStringValue ab;
    ab.setText("ab");
    RegisteredCall call(context, "string.create", {"%d-%s-%0.2f", 7, &ab, 1.5f});
    // The return value is 0 while the formatted text goes into the object the member is called on.
    EXPECT_EQ(call.result(&s), 0);
    EXPECT_STREQ(s.getText(), "7-ab-1.50");
}

TEST_F(StringMembers, EachTokenCallKeepsItsOwnResult)
{
    s.setText("alpha beta");
    RegisteredCall first(context, "string.getToken", {0});
    RegisteredCall second(context, "string.getToken", {1});
    EXPECT_STREQ(first.textResult(&s), "alpha");
    EXPECT_STREQ(second.textResult(&s), "beta");
    // Read again after the second call has run: a result buffer shared between calls would show
    // "beta" here. The long result tells whether the token exists, 1 for found and 0 for an index
    // past the last token.
    EXPECT_STREQ(first.line().getResultText(), "alpha");
    EXPECT_EQ(first.line().getResultLong(), 1);

    RegisteredCall none(context, "string.getToken", {2});
    EXPECT_EQ(none.textResult(&s), nullptr);
    EXPECT_EQ(none.line().getResultLong(), 0);
}

TEST_F(StringMembers, AppendAndEmptyFormats)
{
    RegisteredCall append(context, "string.append", {"%s!", "hi"});
    append.run(&s);
    EXPECT_STREQ(s.getText(), "hi!");
    // Running the same call object again formats again, so the piece is added a second time.
    append.run(&s);
    EXPECT_STREQ(s.getText(), "hi!hi!");
    RegisteredCall appendNothing(context, "string.append", {""});
    appendNothing.run(&s);
    EXPECT_STREQ(s.getText(), "hi!hi!");

    CScriptStringValue none;
    RegisteredCall createEmpty(context, "string.create", {""});
    createEmpty.run(&none);
    // An empty format still has to produce a text: an empty one, not nullptr.
    ASSERT_NE(none.getText(), nullptr);
    EXPECT_STREQ(none.getText(), "");
}

TEST_F(StringMembers, ManyAppendsKeepEveryPieceAndTheTextSurvivesASave)
{
    std::string expected;
    // This call is not run inside the loop; it serves at the end of the test, to append "0," once
    // the text has been dropped.
    RegisteredCall append(context, "string.append", {"%d,", 0});
    // The pieces add up to 20 + 270 + 3600 + 10000 = 13890 characters, so the text has to grow
    // many times without losing or repeating a piece.
    for (int32_t i = 0; i < 3000; ++i) {
        RegisteredCall piece(context, "string.append", {"%d,", i});
        piece.run(&s);
        expected += std::to_string(i) + ",";
    }
    ASSERT_NE(s.getText(), nullptr);
    EXPECT_EQ(std::string(s.getText()), expected);
    EXPECT_EQ(s.getValue(), 1);

    km::_datastream stream(64);
    ASSERT_TRUE(s.save(stream));
    // Saving leaves the stream position behind the written data, so it must go back to the start
    // before loading.
    stream.rewind();
    CScriptStringValue loaded;
    ASSERT_TRUE(loaded.load(stream));
    EXPECT_STREQ(loaded.getText(), expected.c_str());

    // An empty text is a text; a number leaves none, and the next append starts afresh.
    s.setText("");
    EXPECT_STREQ(s.getText(), "");
    EXPECT_EQ(s.getValue(), 1);
    s.setValue(0);
    EXPECT_EQ(s.getText(), nullptr);
    EXPECT_EQ(s.getValue(), 0);
    append.run(&s);
    EXPECT_STREQ(s.getText(), "0,");
}

// An append formats into the text's own storage: arguments and formats read from that storage,
// a NUL character in the piece and a refused format must come out as a separate piece would.
TEST_F(StringMembers, AppendsInPlaceAsAFormattedPieceWould)
{
    // Both %s must print the 20 characters present before the call, giving 20 + 20 + 1 + 20 = 61.
    // An argument that saw the half-written piece would come out longer.
    const std::string twenty(20, 'x');
    s.setText(twenty.c_str());
    RegisteredCall(context, "string.append", {"%s-%s", &s, &s}).run(&s);
    EXPECT_EQ(std::string(s.getText()), twenty + twenty + "-" + twenty);

    // Here the object's own text is the format: "%d|" stays in front and the piece "5|" follows
    // it.
    s.setText("%d|");
    RegisteredCall(context, "string.append", {&s, 5}).run(&s);
    EXPECT_STREQ(s.getText(), "%d|5|");

    s.setText("x");
    // The piece is 'a', a NUL and 'b', and the text ends at the NUL. The next append must continue
    // right after the 'a', giving "xa!"; going on behind the 'b' would hide the "!" from any
    // reader of the C string.
    RegisteredCall(context, "string.append", {"a%cb", 0}).run(&s);
    RegisteredCall(context, "string.append", {"!"}).run(&s);
    EXPECT_STREQ(s.getText(), "xa!");
    CScriptStringValue none;
    RegisteredCall(context, "string.append", {"%c", 0}).run(&none);
    ASSERT_NE(none.getText(), nullptr);
    EXPECT_STREQ(none.getText(), "");

    s.setText("kept");
    RaisedErrors errors;
    // The first conversion fits and the second does not, so a "1" already written behind "kept"
    // has to be taken back. The error counts conversions from 0, which makes '%s' number 1.
    RegisteredCall(context, "string.append", {"%d%s", 1, 5}).run(&s);
    RegisteredCall(context, "string.append", {"%16383d%d", 1, 2}).run(&s);
    // ASSERT rather than EXPECT, because the lines below index both entries.
    ASSERT_EQ(errors.texts().size(), 2u);
    EXPECT_NE(errors.texts()[0].find("string.append; conversion 1 '%s' expects string"), std::string::npos)
        << errors.texts()[0];
    EXPECT_NE(errors.texts()[1].find("longer than 16383"), std::string::npos) << errors.texts()[1];
    EXPECT_STREQ(s.getText(), "kept");
}

TEST_F(StringMembers, AFormatThatDoesNotFitItsArgumentsIsARunTimeError)
{
    s.setText("kept");
    RaisedErrors errors;
    RegisteredCall call(context, "string.create", {"%s", 5});
    call.run(&s);
    // The mismatch is reported once, under the member's name, and the object keeps the text it had
    // before the call.
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_NE(errors.texts()[0].find("string.create"), std::string::npos);
    EXPECT_STREQ(s.getText(), "kept");
}

TEST_F(StringMembers, QueriesOfTheText)
{
    s.setText("  a\tb\n");
    EXPECT_EQ(RegisteredCall(context, "string.getWordCount", {}).result(&s), 2);
    EXPECT_EQ(RegisteredCall(context, "string.getTokenCount", {}).result(&s), 2);
    s.setText("a;;b;");
    EXPECT_EQ(RegisteredCall(context, "string.getWordCount", {";"}).result(&s), 2);
    EXPECT_STREQ(RegisteredCall(context, "string.getToken", {1, ";"}).textResult(&s), "b");
    s.setText("abcdef");
    // The first argument is the start position and the second a length, not an end: 2 and 3 take
    // the characters at 2, 3 and 4. Without a length the rest of the text is taken.
    EXPECT_STREQ(RegisteredCall(context, "string.getSubString", {2}).textResult(&s), "cdef");
    EXPECT_STREQ(RegisteredCall(context, "string.getSubString", {2, 3}).textResult(&s), "cde");
    EXPECT_EQ(RegisteredCall(context, "string.length", {}).result(&s), 6);
    EXPECT_EQ(RegisteredCall(context, "string.at", {6}).result(&s), 0);
    s.setText("Vesko");
    // Comparison ignores letter case unless the second argument is 1.
    EXPECT_EQ(RegisteredCall(context, "string.compare", {"ves*"}).result(&s), 1);
    EXPECT_EQ(RegisteredCall(context, "string.compare", {"ves*", 1}).result(&s), 0);
    s.setText(" 12abc");
    EXPECT_EQ(RegisteredCall(context, "string.getLong", {}).result(&s), 12);
    // isNumber accepts a sign but no decimal point; "1.5" passes isFloat only.
    s.setText("-12");
    EXPECT_EQ(RegisteredCall(context, "string.isNumber", {}).result(&s), 1);
    s.setText("1.5");
    EXPECT_EQ(RegisteredCall(context, "string.isNumber", {}).result(&s), 0);
    EXPECT_EQ(RegisteredCall(context, "string.isFloat", {}).result(&s), 1);
    EXPECT_EQ(RegisteredCall(context, "string.getFloat", {}).floatResult(&s), 1.5f);
    // This function works on no object, so the call is made with a null one.
    EXPECT_STREQ(RegisteredCall(context, "string::getdoublequote", {}).textResult(nullptr), "\"");

    CScriptStringValue none;
    EXPECT_EQ(RegisteredCall(context, "string.getFloat", {}).floatResult(&none), 0.0f);
    EXPECT_EQ(RegisteredCall(context, "string.length", {}).result(&none), 0);
}

TEST_F(StringMembers, TrimToNothingLeavesNoText)
{
    s.setText(" \t \r\n");
    RegisteredCall trim(context, "string.trim", {});
    EXPECT_EQ(trim.result(&s), static_cast<int32_t>(0xDEADBEEF));
    // When nothing but blanks was there, the text is gone altogether, not left empty. Blanks
    // between other characters stay, as "x y" shows below.
    EXPECT_EQ(s.getText(), nullptr);
    s.setText("\t x y \n");
    trim.run(&s);
    EXPECT_STREQ(s.getText(), "x y");
}

TEST_F(StringMembers, ArgumentChecksAndUsage)
{
    // A refused check leaves its message in the call's line, which is where the texts are read
    // from. Too many arguments are refused as well as too few, while leaving out an optional one
    // passes.
    RegisteredCall noFormat(context, "string.create", {});
    EXPECT_FALSE(noFormat.check());
    EXPECT_STREQ(noFormat.line().get(), "first parameter (string) expected...");
    RegisteredCall lengthWithArgument(context, "string.length", {1});
    EXPECT_FALSE(lengthWithArgument.check());
    EXPECT_STREQ(lengthWithArgument.line().get(), "0 parameters expected...");
    RegisteredCall compareThree(context, "string.compare", {"a", 1, 2});
    EXPECT_FALSE(compareThree.check());
    EXPECT_STREQ(compareThree.line().get(), "2 parameters expected...");
    EXPECT_TRUE(RegisteredCall(context, "string.getToken", {1, ";"}).check());
    EXPECT_STREQ(UsageOf(context, "string.getToken"), "(sTokenNr[,strSeps=\" \\n\\t\"])");
    EXPECT_STREQ(UsageOf(context, "string.compare"),
                 "(string[,bCaseSensitive=false])\t\t// string e.g.: \"vesko\", \"ves*\"");
    EXPECT_EQ(context.functionTable.getReturnsFloat(context.functionTable.find("string.getFloat")), true);
}

TEST(ScriptFormat, TheCuttingFormCutsAtTheLimitAndStillChecksEveryConversion)
{
    const std::string longText(20000, 'x');
    // The limit in this test is 100 characters. "ab%s" keeps 98 of the x's, and "%60d%60d" keeps
    // 60 characters of the first field and 40 of the second. "%100d%d" is full after its first
    // conversion and still succeeds. In both refused rows the output is full before the bad
    // conversion is reached, so the check must go on past the cut.
    struct Case
    {
        const char* fmt;
        std::vector<Arg> args;
        size_t length; // 0: refused
    } cases[] = {
        {"ab%s", {Arg::ofText(longText.c_str())}, 100},
        {"%60d%60d", {Arg::ofInt(1), Arg::ofInt(2)}, 100},
        {"%100d%d", {Arg::ofInt(1), Arg::ofInt(2)}, 100},
        {"%s%d", {Arg::ofText(longText.c_str()), Arg::ofText("late")}, 0},
        {"%s%n", {Arg::ofText(longText.c_str()), Arg::ofInt(0)}, 0},
        {"short %d", {Arg::ofInt(7)}, 7},
    };
    for (const Case& c : cases) {
        std::string out = "<unchanged>", error;
        const bool ok = ScriptFormatCut(c.fmt, c.args.data(), c.args.size(), 100, out, error);
        // Zero can stand for a refusal because no accepted row expects an empty output.
        EXPECT_EQ(ok, c.length != 0) << c.fmt << ": " << error;
        if (ok)
            EXPECT_EQ(out.size(), c.length) << c.fmt;
        else
            EXPECT_EQ(out, "<unchanged>") << c.fmt;
    }
    std::string out, error;
    ASSERT_TRUE(ScriptFormatCut("ab%s", cases[0].args.data(), 1, 100, out, error));
    EXPECT_EQ(out, "ab" + std::string(98, 'x'));
}
