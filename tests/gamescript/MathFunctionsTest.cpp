// Math, time and colour functions, from the script side.
#include "GameScriptTestSupport.h"

#include "support/FixedLocalTime.h"
#include "kmgen_lib/ProjectRand.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: an expression in script language and the exact text that print gives for
// it.
struct Case
{
    const char* expression;
    const char* printed;
};

// The expression is wrapped in a print call, which puts a space after each value. The context can
// be reused because the snippet runner clears the old script first; an error comes back as text in
// the result.
std::string printed(CGameScriptContext& context, const char* expression)
{
    return testsupport::RunGameSnippet(context, std::string("print(") + expression + ");\n");
}

} // namespace

TEST(MathFunctions, ResultsFollowTheFormulas)
{
    CGameScriptContext context;
    // Angles are in degrees and cut to 16 bits: 65626 becomes 90, so its sine is 1. Upward is
    // negative y, hence 90 for (0, -1). A text counts as 0 in max. Colours print as signed numbers
    // with alpha on top, and rgba does not limit its parts, so a red of 256 carries into alpha and
    // gives 0x01000000. The half fade cuts 127.5 to 127, giving 0xFF7F7F7F.
    const Case cases[] = {
        {"max(3, 7.5, -2)", "7.500 "},
        {"min(3, 7.5, -2)", "-2.000 "},
        {"max()", "0.000 "},
        {"min()", "0.000 "},
        {"max(-5, \"text\")", "0.000 "},
        {"sqrt(16)", "4.000 "},
        {"math::sqrt(2.25)", "1.500 "},
        {"math::sin(-90)", "-1.000 "},
        {"math::sin(270)", "-1.000 "},
        {"math::sin(65626)", "1.000 "},
        {"math::cos(360)", "1.000 "},
        {"math::cos(0)", "1.000 "},
        {"math::cos(-32768)", "0.990 "},
        {"math::angle(1, 0)", "0.000 "},
        {"math::angle(0, -1)", "90.000 "},
        {"math::angle(-1, 0)", "180.000 "},
        {"math::angle(0, 1)", "270.000 "},
        {"math::angle(0, 0)", "269.000 "},
        {"math::distance(3, -4)", "5.000 "},
        {"transfunc::get(10, 20, 0.25, 0)", "12.500 "},
        {"transfunc::get(10, 20, 0.5, 1)", "10.000 "},
        {"transfunc::get(10, 20, 0.9, 1)", "15.000 "},
        {"transfunc::get(10, 20, 0.25, 2)", "20.000 "},
        {"transfunc::get(10, 20, -0.25, 2)", "10.000 "},
        {"transfunc::get(10, 20, sqrt(-1), 2)", "15.000 "},
        {"transfunc::get(10, 20, 0.5, 3)", "17.500 "},
        {"transfunc::get(10, 20, 0.5, 4)", "12.500 "},
        {"transfunc::get(10, 20, 0.5, 7)", "0.000 "},
        {"rgba(255, 0, 0, 255)", "-65536 "},
        {"rgba(256, 0, 0, 0)", "16777216 "},
        {"rgba_fade(0xFF000000, 0xFFFFFFFF, 0.5)", "-8421505 "},
        {"circularXY(2048)", "0 "},
        {"circularXY(-1)", "0 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printed(context, c.expression), c.printed) << c.expression;
}

TEST(MathFunctions, CircularXYWalksTheSpiralUpFirst)
{
    CGameScriptContext context;
    // Negative y is up. Indexes 1 to 8 go once round the centre by way of up, left, down and
    // right, and 9 starts the next ring at (1, -2).
    EXPECT_EQ(testsupport::RunGameSnippet(context,
                                          "int i;\npt2d p;\nfor (i = 0, i < 10, i++)\n{\n"
                                          "    p = circularXY(i);\n    print(p.x, p.y, \"|\");\n}\n"),
              "0 0 |0 -1 |-1 -1 |-1 0 |-1 1 |0 1 |1 1 |1 0 |1 -1 |1 -2 |");
}

TEST(MathFunctions, RandomTimeAndChecks)
{
    CGameScriptContext context;
    km::ProjectSeedRand(7);
    const int32_t first = km::ProjectRand();
    // The same seed again makes the script's rand() return the number just drawn, which holds only
    // if nothing else draws in between.
    km::ProjectSeedRand(7);
    EXPECT_EQ(printed(context, "rand()"), std::to_string(first) + " ");

    platform::LocalTime time;
    time.year = 2026;
    time.month = 12;
    time.day = 14;
    time.hour = 9;
    time.minute = 41;
    time.second = 7;
    // The fixed time applies while this object lives, so it has to stay in scope for the snippet
    // below.
    testsupport::FixedLocalTime fixed(time);
    // Index 4 is the minute and 5 the hour, so 41 comes before 9. The first and last index, 0 and
    // 7, answer 0.
    EXPECT_EQ(testsupport::RunGameSnippet(context,
                                          "int i;\nfor (i = 0, i < 8, i++) { print(datetime::get(i)); }\n"),
              "0 14 12 2026 41 9 7 0 ");

    // A wrong number of parameters is reported in the text that comes back, so the test searches
    // that text for the message.
    const std::string refused = printed(context, "rand(1)");
    EXPECT_NE(refused.find("0 parameters expected..."), std::string::npos) << refused;
    EXPECT_NE(printed(context, "math::angle(1)").find("[compile]"), std::string::npos);
}
