// The declaration form of game functions: it answers every kind as the prelude does, reads the
// arguments the body's parameters name, finds receivers first, and hands back each kind of result.
#include "GameScriptTestSupport.h"

#include "gamescript/GameScriptBinding.h"
#include "gamescript/ScriptVarVector2d.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// One function written out with the prelude, as the families were, and the same in the form.
bool preludeCall(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    // False from the prelude means the body must not run: the call was another kind or was
    // refused, and the reply is already in answer.
    if (!GameScriptPrelude(kind, context, line, "(iValue[,strText])", {"value", "value,string"}, answer))
        return answer;
    // The sum shows the value and whether a second argument came: f(1) gives 1, f(1, "x") gives
    // 101.
    line->setResultLong(ScriptArgLong(line, 0) + (line->getParamCount() > 1 ? 100 : 0));
    return true;
}

int32_t AddIfText(int32_t value, std::optional<const char*> text)
{
    // Has to match the sum in preludeCall, because the test compares the printed results. The
    // optional is tested for presence only, so the text itself plays no part.
    return value + (text ? 100 : 0);
}

GAME_SCRIPT_FUNCTION(formCall, AddIfText, "(iValue[,strText])", "value", "value,string")

// Describes what each argument kind read.
std::string Describe(int32_t whole, float real, const char* text, CScriptValue* variable, CScriptVarVector2d* vector,
                     std::optional<int32_t> extra, GameScriptArg unread)
{
    char out[160];
    // Every parameter leaves its own mark, so a slot read wrongly shows up in the text. A null
    // text pointer has to be replaced before it reaches %s.
    std::snprintf(out, sizeof out, "%d %.2f %s %s %s %s %s", whole, static_cast<double>(real), text ? text : "(none)",
                  variable ? "var" : "-", vector ? "vec" : "-", extra ? std::to_string(*extra).c_str() : "-",
                  unread.present() ? (unread.isFloat() ? "float" : "int") : "absent");
    // The return type copies the buffer into a string, so the result outlives this local array.
    return out;
}

// Without type lists, calls with five or seven arguments of mixed types get through to the body,
// which the cases below rely on.
GAME_SCRIPT_FUNCTION(describeCall, Describe, nullptr, nullptr)

float Half(float value)
{
    return value / 2;
}

GAME_SCRIPT_FUNCTION(halfCall, Half, "(fValue)", "*")

GameScriptResult Pick(const GameScriptCall& call, int32_t which)
{
    // One branch for each way a body can end: a text, a null text, no result and a failed call.
    switch (which) {
    case 0:
        return GameScriptText{"text"};
    case 1:
        return GameScriptText{nullptr};
    case 2:
        return GameScriptResult::none();
    default:
        // The failure is handed back as the result. The message takes the name from the call, so 7
        // gives "test::pick: nothing to pick at 7".
        return call.fail("%s: nothing to pick at %d", call.name(), which);
    }
}

GAME_SCRIPT_FUNCTION(pickCall, Pick, "(iWhich)", "*")

int32_t s_reads = 0;

int32_t CountRead()
{
    // The count is also the result, so after a reset to 0 the first run returns 1 and a script can
    // print it.
    return ++s_reads;
}

GAME_SCRIPT_FUNCTION(countCall, CountRead, "()", "")

bool CheckAtLeastTwo(CScriptContext*, CScriptLine* line)
{
    if (line->getParamCount() >= 2)
        return true;
    // The refusal text has to be set on the line before false is returned, as the script's error
    // message is expected to contain it.
    line->set("two or more, please...");
    return false;
}

// CountRead takes no parameters, so the arguments of a checked call are counted by the check and
// never reach the body.
GAME_SCRIPT_FUNCTION_CHECK(checkedCall, CountRead, "(a, b, ...)", CheckAtLeastTwo)

} // namespace

// A receiver of the tests: found only while the gate is open.
struct TestGate
{
    bool open = false;
};
TestGate g_testGate;

// A specialisation cannot be written inside the unnamed namespace when its template lives outside
// it, hence the break between the two blocks.
template <> struct GameScriptReceiver<TestGate>
{
    static TestGate* find(const GameScriptCall& call)
    {
        if (g_testGate.open)
            return &g_testGate;
        // Null alone would not say why the call stopped; the message set here becomes the script's
        // runtime error.
        call.fail("%s: the gate is closed", call.name());
        return nullptr;
    }
};

namespace {

// The gate comes from the receiver's find and not from the script, so the script's first argument
// is value.
int32_t ThroughGate(TestGate&, int32_t value)
{
    return value;
}

GAME_SCRIPT_FUNCTION(gateCall, ThroughGate, "(iValue)", "*")

std::string RunSnippet(CGameScriptContext& context, const std::string& source)
{
    return testsupport::RunGameSnippet(context, source);
}

} // namespace

TEST(GameScriptBinding, AnswersEveryKindAsThePrelude)
{
    CGameScriptContext context;
    ASSERT_TRUE(context.registerFunction("test::prelude", preludeCall, false));
    ASSERT_TRUE(context.registerFunction("test::form", formCall, false));
    // Two calls that fit the lists, then no argument, a wrong first type, a wrong second type, one
    // argument too many, and a float where a whole number is listed.
    const char* const calls[] = {
        "f(1)", "f(1, \"x\")", "f()", "f(\"x\")", "f(1, 2)", "f(1, \"x\", 3)", "f(2.5)",
    };
    for (const char* call : calls) {
        std::string source = std::string("int r;\nr = ") + call + ";\nprint(r);\n";
        std::string prelude = source, form = source;
        prelude.replace(prelude.find("f("), 1, "test::prelude");
        form.replace(form.find("f("), 1, "test::form");
        std::string expected = RunSnippet(context, prelude);
        // Error texts name the function, so the expected one is renamed before comparing; 13 is
        // the length of "test::prelude".
        const size_t name = expected.find("test::prelude");
        if (name != std::string::npos)
            expected.replace(name, 13, "test::form");
        EXPECT_EQ(RunSnippet(context, form), expected) << call;
    }

    // Usage texts, also none, and the kinds that are not a run.
    g_scriptUsageText = nullptr;
    // The pointers are all null, so the usage kind has to answer without touching value, context
    // or line.
    EXPECT_TRUE(formCall(nullptr, nullptr, nullptr, SFC_USAGE));
    EXPECT_STREQ(g_scriptUsageText, "(iValue[,strText])");
    // A leftover text proves that null is really stored when a function has no usage text.
    g_scriptUsageText = "stale";
    EXPECT_TRUE(describeCall(nullptr, nullptr, nullptr, SFC_USAGE));
    EXPECT_EQ(g_scriptUsageText, nullptr);
    EXPECT_FALSE(formCall(nullptr, nullptr, nullptr, SFC_EXECUTE));
    EXPECT_FALSE(formCall(nullptr, nullptr, nullptr, 7));
    EXPECT_FALSE(formCall(nullptr, nullptr, nullptr, SFC_CHECK));

    // A check of its own replaces the type lists.
    ASSERT_TRUE(context.registerFunction("test::checked", checkedCall, false));
    EXPECT_NE(RunSnippet(context, "test::checked(1);\n").find("two or more, please..."), std::string::npos);
    s_reads = 0;
    EXPECT_EQ(RunSnippet(context, "print(test::checked(1, 2, 3));\n"), "1 ");
}

TEST(GameScriptBinding, ArgumentsArriveTypedAndResultsInTheirKind)
{
    CGameScriptContext context;
    ASSERT_TRUE(context.registerFunction("test::describe", describeCall, false));
    ASSERT_TRUE(context.registerFunction("test::half", halfCall, true));
    ASSERT_TRUE(context.registerFunction("test::pick", pickCall, false));
    // In the second case 3.9 is cut to 3, the number 8 is no text, and an int variable is no
    // vector. In the third, the constants 4 and 5 are not variables. A text assigned to an int
    // gives 1, a null text or no result gives 0.
    const struct
    {
        const char* source;
        const char* output;
    } cases[] = {
        {"int v;\nvector2d w;\nstring s;\ns = test::describe(3, 2.5, \"x\", v, w);\nprint(s);\n",
         "3 2.50 x var vec - absent"},
        {"int v;\nstring s;\ns = test::describe(3.9, 7, 8, v, v, 9, 1.5);\nprint(s);\n",
         "3 7.00 (none) var - 9 float"},
        {"string s;\ns = test::describe(1, 1, \"t\", 4, 5, 6, 7);\nprint(s);\n", "1 1.00 t - - 6 int"},
        {"print(test::half(5));\n", "2.500 "},
        {"string s;\nint i;\ns = test::pick(0);\ni = test::pick(0);\nprint(s, i);\n", "text1 "},
        {"int i;\ni = 5;\ni = test::pick(1);\nprint(i);\n", "0 "},
        {"int i;\ni = test::pick(2);\nprint(i);\n", "0 "},
        {"test::pick(7);\n", "[run] Script-Runtime-Error in line 1: test::pick: nothing to pick at 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunSnippet(context, c.source), c.output) << c.source;
}

TEST(GameScriptBinding, ReceiversAreFoundBeforeAnyArgumentIsRead)
{
    CGameScriptContext context;
    ASSERT_TRUE(context.registerFunction("test::gate", gateCall, false));
    ASSERT_TRUE(context.registerFunction("test::count", countCall, false));
    // The counter is shared with the other tests of this file, so it starts from a known value
    // here.
    s_reads = 0;
    g_testGate.open = false;
    EXPECT_EQ(RunSnippet(context, "test::gate(test::count());\n"),
              "[run] Script-Runtime-Error in line 1: test::gate: the gate is closed");
    // Reading the argument would have run test::count, so a count of 0 proves the closed gate
    // stopped the call first.
    EXPECT_EQ(s_reads, 0);
    g_testGate.open = true;
    EXPECT_EQ(RunSnippet(context, "print(test::gate(test::count()));\n"), "1 ");
    // Exactly one: the open gate lets the argument be read, and it is evaluated once only.
    EXPECT_EQ(s_reads, 1);
    // The gate is a global that outlives the test, so it is left closed as it was found.
    g_testGate.open = false;
}
