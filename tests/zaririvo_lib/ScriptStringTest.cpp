// The string members' text operations and the checked formatter behind create and append.
#include "zaririvo_lib/ScriptFormat.h"
#include "zaririvo_lib/ScriptString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Arg = CScriptFormatArg;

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

TEST(ScriptFormat, OutputUpToTheLimit)
{
    std::string out;
    std::string error;
    const Arg width = Arg::ofInt(1);
    ASSERT_TRUE(ScriptFormat("%16383d", &width, 1, SCRIPT_MAX_FORMATTED, out, error)) << error;
    EXPECT_EQ(out.size(), 16383u);
    const std::string longText(16384, 'a');
    const Arg text = Arg::ofText(longText.c_str());
    out = "kept";
    EXPECT_FALSE(ScriptFormat("%s", &text, 1, SCRIPT_MAX_FORMATTED, out, error));
    EXPECT_EQ(out, "kept");
}

TEST(ScriptString, CompareWithTrailingWildcard)
{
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
    EXPECT_EQ(ScriptStringToLong(" 12abc"), 12);
    EXPECT_EQ(ScriptStringToLong("-7"), -7);
    EXPECT_EQ(ScriptStringToLong("99999999999"), INT32_MAX);
    EXPECT_EQ(ScriptStringToLong("-99999999999"), INT32_MIN);
    EXPECT_EQ(ScriptStringToLong(nullptr), 0);
    EXPECT_EQ(ScriptStringToFloat("2.5x"), 2.5f);
    EXPECT_EQ(ScriptStringToFloat(nullptr), 0.0f);
    EXPECT_EQ(ScriptStringCharAt("a\xE9", 1), -23);
    EXPECT_EQ(ScriptStringCharAt("ab", 0), 'a');
    EXPECT_EQ(ScriptStringCharAt("ab", 2), 0);
    EXPECT_EQ(ScriptStringCharAt("ab", -1), 0);
    EXPECT_EQ(ScriptStringCharAt(nullptr, 0), 0);
}
