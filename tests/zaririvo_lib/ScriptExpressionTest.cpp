// Expressions compiled against a compile scope and evaluated: arithmetic, operators, calls, messages.
#include "zaririvo_lib/ScriptArray.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptExpression.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptParamVar.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptThread.h"

#include "zaririvo_lib/RaisedErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <ostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Counts shared between the script functions below and the tests that read them. The functions are
// plain function pointers without state of their own, so the counts live at file level, and the
// fixture's SetUp replaces the whole object to start each test at zero.
struct Recorded
{
    // Raised by tick() and greeting() when they execute. half() and drop() leave it alone, so a
    // test that counts calls has to use one of the first two.
    int calls = 0;
    // Raised when half() is asked to check its parameters, which happens while an expression is
    // compiled rather than when it is evaluated.
    int checks = 0;
};
Recorded recorded;

// "tick()": counts its runs and returns the count.
bool tickFunction(CScriptValue*, CScriptContext*, CScriptLine* line, int16_t kind)
{
    // A check request is answered here and returns at once, so compiling a call does not count as
    // a run. Zero parameters are expected, which is why no signature, class table or scope is
    // passed.
    if (kind == SFC_CHECK)
        return CScriptFuncCall::checkParams(nullptr, line, 0, nullptr, nullptr);
    // The count is raised before it is handed over: the first run gives 1, the second 2. Tests
    // rely on these distinct values to tell which of two calls ran first.
    if (kind == SFC_EXECUTE)
        line->setResultLong(++recorded.calls);
    return kind <= SFC_USAGE;
}

// "half(n)": a float result.
bool halfFunction(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    // The signature "value" takes ints and floats. A text is refused, as in half("x"), and so is a
    // second argument; both refusals surface as the compile error of the expression that holds the
    // call.
    if (kind == SFC_CHECK) {
        ++recorded.checks;
        return CScriptFuncCall::checkParams("value", line, 1, &context->classTable, context->pCompileScope);
    }
    // The parameter is read as a float and divided by a float, so half(5) gives 2.5 and not the 2
    // an integer division would leave.
    if (kind == SFC_EXECUTE)
        line->setResultFloat(line->getParam(0)->getFloat() / 2.0f);
    return kind <= SFC_USAGE;
}

// "greeting()": hands over a text.
bool greetingFunction(CScriptValue*, CScriptContext*, CScriptLine* line, int16_t kind)
{
    if (kind == SFC_EXECUTE) {
        ++recorded.calls;
        line->setResultText("hello there");
    }
    return kind <= SFC_USAGE;
}

// "drop(n)": takes the running thread's n top stack entries off (as far as there are) and returns 0.
bool dropFunction(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    if (kind == SFC_CHECK)
        return CScriptFuncCall::checkParams("value", line, 1, &context->classTable, context->pCompileScope);
    if (kind == SFC_EXECUTE) {
        // The stack is the current thread's, so an expression with drop() may be evaluated only
        // while a CurrentThreadScope is active. Compiling it needs no thread.
        CScriptScope& stack = g_pCurrentThread->stack;
        // The argument of popAbove is the last position that stays. With 17 entries drop(1) passes
        // 15 and the entry at 16 goes, drop(0) passes 16 and nothing goes, and drop(17) passes -1,
        // which empties the stack. The lower bound -1 also catches counts larger than the stack.
        stack.popAbove(std::max(stack.getCount() - 1 - line->getParam(0)->getLong(), -1));
        line->setResultLong(0);
    }
    return kind <= SFC_USAGE;
}

// Base of all the tests: a context with four script functions and a compile scope with nine
// variables at known values. Expressions compiled through compile() look names up in this scope,
// and without a running thread they also read and write its variables. Derived fixtures add
// variables, a thread or function definitions after calling this SetUp.
class ScriptExpressionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        recorded = Recorded();
        // The parameter checks of half() and drop() take the scope from the context, so it has to
        // be set before a call to either is compiled.
        context.pCompileScope = &scope;
        ASSERT_TRUE(context.registerFunction("tick", tickFunction, false));
        // The last argument is true just for half(), the one function here with a float result.
        // Compiled calls to it report isFloat(), and "half(5) * 2" computes in floats.
        ASSERT_TRUE(context.registerFunction("half", halfFunction, true));
        ASSERT_TRUE(context.registerFunction("greeting", greetingFunction, false));
        ASSERT_TRUE(context.registerFunction("drop", dropFunction, false));
        // The order of the declarations counts: blockAt is a position in it, and the thread stacks
        // built further down repeat it entry by entry.
        for (const char* name : {"a", "b", "i", "x", "y", "n"})
            declare(name, "int");
        declare("f", "float");
        declare("s", "string");
        declare("t", "string");
        reset();
    }

    // Members are destroyed in reverse order, the scope before the context, so the context must
    // let go of its pointer to the scope first.
    void TearDown() override { context.pCompileScope = nullptr; }

    void declare(const char* name, const char* className)
    {
        // The number of variables declared before this one is compared, then raised. With blockAt
        // 6 the marker goes in after a b i x y n and before f. The marker itself is not counted,
        // and the start value 0 can't match a blockAt of -1.
        if (declared++ == blockAt) {
            ASSERT_TRUE(scope.declare(CScriptScope::BLOCK_BEGIN,
                                      context.classTable.createValue(context.classTable.find("block"), ""), true));
        }
        CScriptValue* value = context.classTable.createValue(context.classTable.find(className), name);
        ASSERT_TRUE(scope.declare(name, value, false));
    }

    CScriptValue* var(const char* name) { return scope.getValue(name); }

    // Gives the nine base variables their start values again. Cases write to variables, so loops
    // call this before each case. It touches the scope's variables alone: a thread's copies and
    // the variables added by derived fixtures need their own reset.
    void reset()
    {
        const std::map<std::string, int32_t> ints = {{"a", 7}, {"b", 2}, {"i", 5},
                                                     {"x", 2}, {"y", 0}, {"n", 0}};
        for (const auto& [name, value] : ints)
            var(name.c_str())->setValue(value);
        var("f")->setFloatValue(2.5f);
        // Two assignments of equal characters still give two different texts: "s == t" is expected
        // to be 0 after this.
        var("s")->setText("abc");
        var("t")->setText("abc");
    }

    // A text that doesn't compile still gives an object. isValid() is then false and get() returns
    // the error message in place of the expression, which is why failing assertions print get().
    std::unique_ptr<CScriptExpression> compile(const char* text)
    {
        return std::make_unique<CScriptExpression>(text, &context, &scope);
    }

    // Has to stand before the scope, whose initializer takes the address of this context's class
    // table.
    CScriptContext context{0};
    CScriptScope scope{nullptr, &context.classTable};
    // A block's marker goes before the variable declared at this place (0 for the first), making it
    // and the later ones the block's locals; -1: none, every variable is a loose one.
    int blockAt = -1;
    // Variables declared through declare(), without the block marker and without references put
    // into the scope directly. fillStack() checks its own count against it.
    int declared = 0;
};

// One evaluation and what it gives. Cases that leave the last two fields out get a null variable,
// and the check of a variable is skipped for them.
struct IntCase
{
    const char* text;
    int32_t value;
    // Optional: a variable and the value it must hold afterwards.
    const char* variable = nullptr;
    int32_t variableValue = 0;
};

TEST_F(ScriptExpressionTest, IntegerResults)
{
    // Some results show rules that differ from C++. "&" binds tighter than "*": "a * b & 3" is 7 *
    // (2 & 3) = 14, not 14 & 3 = 2. "!" covers the whole comparison after it: "!a == b" is !(7 ==
    // 2) = 1. "i++" gives the new value, 6. In "a = b = 5" the result is 5 while b keeps its 2.
    const IntCase cases[] = {
        {"7 / 2", 3},
        {"-7 / 2", -3},
        {"a / b", 3},
        {"7 % 2", 1},
        {"-7 % 2", -1},
        {"7 %- 2", 1},
        {"7 /- 2", -3},
        {"7 *- 2", -14},
        {"a * -b", -14},
        {"a*-b", -14},
        {"-a + b", -5},
        {"-a", -7},
        {"x = -a", -7, "x", -7},
        {"2 + 3 * 4", 14},
        {"(2 + 3) * 4", 20},
        {"a * b & 3", 14},
        {"a & 3", 3},
        {"a | 8", 15},
        {"a ^ 1", 6},
        {"~a", -8},
        {"!a", 0},
        {"!!a", 7}, // each "!" toggles: two cancel out
        {"!a == b", 1},
        {"!(a == b)", 1},
        {"a == 7", 1},
        {"a != b", 1},
        {"a > b", 1},
        {"a >= 8", 0},
        {"a < b", 0},
        {"a <= 7", 1},
        {"a && 0", 0},
        {"a && b", 1},
        {"0 || b", 1},
        {"0 || 0", 0},
        {"x .. (1, 2, 3)", 1},
        {"a .. (1, 2, 3)", 0},
        {"a .. (7)", 1},
        {"x = 1, y = 2", 1, "y", 2},
        {"a = b = 5", 5, "b", 2},
        {"i++", 6, "i", 6},
        {"i--", 4, "i", 4},
        {"i += 3", 8, "i", 8},
        {"i -= 3", 2, "i", 2},
        {"i *= 3", 15, "i", 15},
        {"i /= 2", 2, "i", 2},
        {"i %= 3", 2, "i", 2},
        {"i &= 4", 4, "i", 4},
        {"i |= 2", 7, "i", 7},
        {"i ^= 1", 4, "i", 4},
        {"0xFFFFFFFF", -1},
        {"0x7fffffff + 1", INT32_MIN},
        {"2147483647 * 2", -2},
        {"a = f", 2, "a", 2},
        {"f < 3", 1},
        {"MAXIMUM + 1", 11},
    };
    // Has to be in the table before the cases are compiled, since the name is replaced by its
    // text: "MAXIMUM + 1" becomes 10 + 1 = 11.
    context.defineTable.add("MAXIMUM", "10", CScriptDefine::KIND_DEFINE);
    for (const IntCase& c : cases) {
        reset();
        auto expression = compile(c.text);
        ASSERT_TRUE(expression->isValid()) << c.text << ": " << expression->get();
        // This read runs the expression, so it has to come before the variable is looked at:
        // compiling "i += 3" leaves i at 5, evaluating it makes it 8.
        EXPECT_EQ(expression->getLong(), c.value) << c.text;
        if (c.variable) {
            EXPECT_EQ(var(c.variable)->getValue(), c.variableValue) << c.text;
        }
    }
}

struct FloatCase
{
    const char* text;
    float value;
    bool isFloat;
};

TEST_F(ScriptExpressionTest, FloatResults)
{
    // One float operand, or a float target as in "f = a / 2", makes the level compute in floats: 7
    // / 2 is 3.5 there. Bit operators turn their operands into ints first, so "f & 3" is 2 & 3 =
    // 2. "%-" depends on the type: 7.0 %- 2 is -1, where the integer form gives 1.
    const FloatCase cases[] = {
        {"7.0 / 2", 3.5f, true},
        {"7.0 %- 2", -1.0f, true},
        {"7.5 % 2", 1.5f, true},
        {"f * 2", 5.0f, true},
        {"-f", -2.5f, true},
        {"f = a / 2", 3.5f, true}, // the whole level computes in floats
        {"f += 1", 3.5f, true},
        {"f < 3", 1.0f, false},
        {"f .. (1.0, 2.5)", 1.0f, false},
        {"f & 3", 2.0f, false},
        {"half(5)", 2.5f, true},
        {"half(5) * 2", 5.0f, true},
    };
    for (const FloatCase& c : cases) {
        reset();
        auto expression = compile(c.text);
        ASSERT_TRUE(expression->isValid()) << c.text << ": " << expression->get();
        EXPECT_FLOAT_EQ(expression->getFloat(), c.value) << c.text;
        EXPECT_EQ(expression->isFloat(), c.isFloat) << c.text;
    }
    auto comparison = compile("f < 3");
    EXPECT_EQ(comparison->getLong(), 1);
    EXPECT_EQ(comparison->getLong(), 1); // read back from the cache in the type it was computed in
}

// A text that must not compile and its complete message. The messages are compared character by
// character, so a change of wording or punctuation in the library has to be repeated in the tables
// that use this type.
struct ErrorCase
{
    const char* text;
    const char* message;
};

TEST_F(ScriptExpressionTest, ParseErrors)
{
    // "*-", "/-" and "%-" are operators, "+-" is not, so "a + -b" is refused although "a * -b"
    // compiles. "++" is accepted after a variable but not before it. An error in a nested part is
    // reported as that part's own: "x = half(nosuch)" names nosuch and not the whole assignment.
    const ErrorCase cases[] = {
        {"a b", "expression 'a b' not valid..."},
        {"a b \"x\xFFy\"", "expression 'a b \"x y\"' not valid..."}, // protected blanks shown as blanks
        {"a + -b", "Unknown operator '+-' found, or invalid usage of '+-'..."},
        {"a = += b", "Unknown operator '=+=' found, or invalid usage of '=+='..."},
        {"++i", "expression '++i' not valid..."},
        {"a +", "expression 'a +' not valid..."},
        {"", "expression '' not valid..."},
        {"()", "expression '()' not valid..."},
        {"nosuch", "Error in parameter: 'nosuch'..."},
        {"a + nosuch", "Error in parameter: 'nosuch'..."},
        {"nosuch(1)", "Error in parameter: 'nosuch(1)'..."},
        {"q.length()", "error in expression 'q'..."},
        {"half(1, 2)", "1 parameters expected..."},
        {"half(\"x\")", "Wrong type for parameter 0:'string', expected 'value'..."},
        {"x = half(nosuch)", "Error in parameter: 'nosuch'..."},
    };
    for (const ErrorCase& c : cases) {
        auto expression = compile(c.text);
        EXPECT_FALSE(expression->isValid()) << c.text;
        EXPECT_STREQ(expression->get(), c.message) << c.text;
    }
    // The two messages treat long texts differently. The parameter message quotes all 140
    // characters of the name.
    std::string longText(140, 'z');
    auto expression = compile(longText.c_str());
    EXPECT_STREQ(expression->get(), ("Error in parameter: '" + longText + "'...").c_str());
    // This text has 132 characters, 130 times "q" and then " r". The expression message keeps the
    // first 128 and marks the cut with "..." inside the quotes and "(>)" after them.
    std::string spaced = std::string(130, 'q') + " r";
    expression = compile(spaced.c_str());
    EXPECT_STREQ(expression->get(),
                 ("expression '" + std::string(128, 'q') + "...'(>) not valid...").c_str());
}

TEST_F(ScriptExpressionTest, NestingIsBounded)
{
    // Each wrap nests two expressions: "(X+1)*1" holds "(X+1)", which holds X.
    auto wrap = [](int times) {
        std::string text = "a";
        for (int i = 0; i < times; ++i)
            text = "(" + text + "+1)*1";
        return text;
    };
    // 130 wraps make about 260 nested expressions and are refused, 50 make about 100 and compile.
    // The limit is pinned only to lie between the two. Each accepted wrap adds 1 to a, so 7
    // becomes 57.
    EXPECT_FALSE(compile(wrap(130).c_str())->isValid());
    EXPECT_EQ(compile(wrap(50).c_str())->getLong(), 57);
}

TEST_F(ScriptExpressionTest, DivisionByZeroIsRaisedAndNotCached)
{
    // Collects the texts raised from here on, so it has to exist before the first evaluation. The
    // tests compare its whole list, which also catches an error raised once too often.
    RaisedErrors errors;
    for (const char* text : {"a / 0", "a % y", "a /- 0", "i /= 0", "i %= 0"}) {
        auto expression = compile(text);
        ASSERT_TRUE(expression->isValid()) << text;
        EXPECT_EQ(expression->getLong(), 0) << text;
        // After a raise no value is kept, so the 0 above is a stand-by result for this read and a
        // later read would evaluate again.
        EXPECT_FALSE(expression->cv_hasCv()) << text;
    }
    EXPECT_EQ(errors.texts(), std::vector<std::string>(5, "integer divide by zero..."));
    // The five texts checked above are still in the list; the next check expects a single one.
    errors.texts().clear();
    auto floating = compile("f / 0");
    EXPECT_FLOAT_EQ(floating->getFloat(), 0.0f);
    EXPECT_EQ(errors.texts(), std::vector<std::string>{"float divide by zero..."});
}

TEST_F(ScriptExpressionTest, CallsRunOncePerLineExecution)
{
    // The left call runs first: 1 * 10 + 2 = 12. In the other order it would be 2 * 10 + 1 = 21.
    // The second read takes the kept value, so the count stays at 2.
    auto expression = compile("x = tick() * 10 + tick()");
    ASSERT_TRUE(expression->isValid()) << expression->get();
    EXPECT_EQ(expression->getLong(), 12);
    EXPECT_EQ(expression->getLong(), 12);
    EXPECT_EQ(recorded.calls, 2);
    // Stands for the next execution of the same script line. Both calls run again with the counts
    // 3 and 4, giving 3 * 10 + 4 = 34, and the assignment to x is made again too.
    expression->clearCache();
    EXPECT_EQ(expression->getLong(), 34);
    EXPECT_EQ(recorded.calls, 4);
    EXPECT_EQ(var("x")->getValue(), 34);

    // No short circuit: the call runs although the left side is 0.
    auto both = compile("y && tick()");
    EXPECT_EQ(both->getLong(), 0);
    EXPECT_EQ(recorded.calls, 5);

    // An increment inside an expression read twice happens once.
    auto increment = compile("i++ + 0");
    increment->getLong();
    increment->getLong();
    EXPECT_EQ(var("i")->getValue(), 6);
}

TEST_F(ScriptExpressionTest, TextsAssignAndCompareByIdentity)
{
    // The last field is the text s holds afterwards, null when it must hold none. EXPECT_STREQ
    // takes two nulls as equal and a null as different from an empty text.
    struct TextCase
    {
        const char* text;
        int32_t value;
        const char* s;
    };
    // An assignment that leaves s with a text counts as 1, whatever the text is. Literals written
    // next to each other are joined: "x y" and "z" give "x yz". Comparisons look at identity, so s
    // equals itself but not t or a literal with the same characters.
    const TextCase cases[] = {
        {"s = \"xyz\"", 1, "xyz"},
        {"s = \"x y\" \"z\"", 1, "x yz"},
        {"s = (\"in brackets\")", 1, "in brackets"},
        {"s = greeting()", 1, "hello there"},
        {"s = t", 1, "abc"},
        {"s = 0", 0, nullptr}, // a number is no text: the string is left without one
        {"s == \"abc\"", 0, "abc"},
        {"s == t", 0, "abc"},
        {"s != t", 1, "abc"},
        {"s == s", 1, "abc"},
        // The library's own member: the object is the string variable.
        {"s.length() + 1", 4, "abc"},
    };
    for (const TextCase& c : cases) {
        reset();
        auto expression = compile(c.text);
        ASSERT_TRUE(expression->isValid()) << c.text << ": " << expression->get();
        EXPECT_EQ(expression->getLong(), c.value) << c.text;
        EXPECT_STREQ(var("s")->getText(), c.s) << c.text;
    }
    // Any other number is refused loudly as well.
    reset();
    RaisedErrors errors;
    auto assigned = compile("s = 42");
    ASSERT_TRUE(assigned->isValid());
    // The number is taken as the address of a text and refused: the message shows 42 as
    // 0x0000002A. The expression counts 0 and s ends up without a text.
    EXPECT_EQ(assigned->getLong(), 0);
    EXPECT_EQ(var("s")->getText(), nullptr);
    EXPECT_EQ(errors.texts(), std::vector<std::string>{"tried to copy invalid string from address: 0x0000002A"});
}

// A running thread evaluates integer expressions through a program of its own; it must give what
// the evaluation outside a thread gives: the same value, the same variables, the same errors.
TEST_F(ScriptExpressionTest, RunningThreadsEvaluateAsWithoutThread)
{
    const char* const texts[] = {
        "7 / 2", "-7 % 2", "7 %- 2", "7 /- 2", "a*-b", "-a + b", "x = -a", "2 + 3 * 4", "(2 + 3) * 4",
        "a * b & 3", "a | 8", "a ^ 1", "~a", "!a", "!!a", "!a == b", "!(a == b)", "~(a + 1) * 2",
        "a == 7", "a != b", "a > b", "a >= 8", "a < b", "a <= 7", "a && 0", "0 || b", "x .. (1, 2, 3)",
        "x = 1, y = 2", "a = b = 5", "i++", "i--", "i += 3", "i -= 3", "i *= 3", "i /= 2", "i %= 3",
        "i &= 4", "i |= 2", "i ^= 1", "i++ + i", "x = (i += 2) * i", "0x7fffffff + 1", "2147483647 * 2",
        "a = f", "f < 3", "a + f", "MAXIMUM + 1", "x = tick() * 10 + tick()", "y && tick()",
        // A zero divisor ends only the expression it is in, which counts 0 without its flags.
        "a / 0", "i /= 0", "a + a / y", "!(a / y) + 1", "~(a % 0) + 1", "(a / 0, x = 3)",
        // Texts compare by identity and assign typed.
        "s = t", "s = \"xyz\"", "s = greeting()", "s == t", "s != t", "s == s", "s == \"abc\"",
        "s = 0", "s.length() + 1", "n = s.length() + (s == s)",
        // Shapes folded into single steps, and variables of other kinds where an int is expected.
        "x = (a + i * 7) % 13", "a % 2 == 1", "i < 10", "x = x + 1", "3 - a", "x = b - a * i + 1",
        "i += a", "x = a / (b - 2)", "x = b, y = a + x", "a + b + i + x + y + n + a * b", "s + 1", "x = s",
        "x = t == 0", "(x) == 2", "a -= b -= 1", "-a * -b", "n = !(a > b) | ~b",
        // r designates a: the int behind a reference, and "=" from a variable through assignFrom.
        "r = (r + b) % 5", "r += 2", "r++", "x = r * 2", "r = b", "r = b + 0", "r == 7",
        // Steps in a row: a variable read before the right side writes it, stores folded into
        // operator steps, and zero divisors ending nested expressions before a store or a flag.
        "i + (i = 3)", "b + (b += 2) * (b += 1)", "x = a / y", "x = (a % y) * 2 + 1", "x = y + (a / y) + 1",
        "~(x = a + b) - 1", "x = !(a + b)", "(a + b) * (i - x) / (b - 2)", "((a + 1) * (b + 2)) % (i - 1)",
        "x = a * b - i", "n = (x = a + 1) + (y = x * 2)", "r = r * b + (r % 3)", "!(a / y)", "-(a + b)",
    };
    context.defineTable.add("MAXIMUM", "10", CScriptDefine::KIND_DEFINE);
    // The variables copied to the thread and compared afterwards. The reference r is left out
    // because it designates a, so a write through it shows up there.
    const char* const names[] = {"a", "b", "i", "x", "y", "n", "f", "s", "t"};
    // The thread's stack gets variables of its own with the same names, classes and order as the
    // compile scope. Compiled expressions find them there, and the scope's copies stay as the
    // evaluation outside a thread left them.
    CScriptThread thread("main", &context);
    for (const char* name : names) {
        CScriptValue* value = context.classTable.createValue(var(name)->getClassIndex(), name);
        ASSERT_TRUE(thread.stack.declare(name, value, false));
    }
    // Each side has its own r, designating the a of that side. If both referred to the same a, a
    // write in one run would leak into the other and hide a difference.
    ASSERT_TRUE(scope.declare("r", new CScriptReference(var("a"), -1), false));
    ASSERT_TRUE(thread.stack.declare("r", new CScriptReference(thread.stack.getValue("a"), -1), false));
    auto state = [&](auto valueOf) {
        std::vector<std::pair<int32_t, std::string>> values;
        for (const char* name : names) {
            CScriptValue* value = valueOf(name);
            const char* text = value->getText();
            values.emplace_back(value->getValue(), text ? text : "<none>");
        }
        return values;
    };
    for (const char* text : texts) {
        RaisedErrors errors;
        reset();
        recorded.calls = 0;
        // The reference run: no thread is current, so the scope's variables are used. Value,
        // variables, errors and calls are all copied before anything is reset for the second run.
        auto outside = compile(text);
        ASSERT_TRUE(outside->isValid()) << text << ": " << outside->get();
        const int32_t expected = outside->getLong();
        const auto expectedState = state([this](const char* name) { return var(name); });
        const std::vector<std::string> expectedErrors = errors.texts();
        const int expectedCalls = recorded.calls;

        // The first run may have changed the scope's variables, so they are reset before they
        // serve as the source for the thread's copies. Both runs then start from the same values.
        reset();
        for (const char* name : names)
            thread.stack.getValue(name)->assignFrom(var(name));
        errors.texts().clear();
        recorded.calls = 0;
        // A new object from the same text, because the first one may hold a kept value and would
        // then give it back without evaluating anything in the thread.
        auto running = compile(text);
        int32_t value = 0;
        {
            CurrentThreadScope current(&thread);
            value = running->getLong();
        }
        EXPECT_EQ(value, expected) << text;
        EXPECT_EQ(state([&thread](const char* name) { return thread.stack.getValue(name); }), expectedState) << text;
        EXPECT_EQ(errors.texts(), expectedErrors) << text;
        EXPECT_EQ(recorded.calls, expectedCalls) << text;
        // An expression that raised may have kept no value, so reading it again would raise again.
        // The second read is checked only where nothing was raised, and must neither change the
        // value nor make another call.
        if (errors.texts().empty()) {
            CurrentThreadScope current(&thread);
            EXPECT_EQ(running->getLong(), value) << text << ": a second read gives the kept value";
            EXPECT_EQ(recorded.calls, expectedCalls) << text;
        }
    }

    // Elements exist only in a running thread (outside one every index reads the first element),
    // so their cases say what they give: value, the array and x afterwards, the raised errors.
    declare("arr", "array.int");
    // The thread's own array, kept as a pointer so that the cases can fill it and read its
    // elements directly. Its class is that of the scope's arr, an array class, which the cast
    // depends on.
    auto* arr = static_cast<CScriptArray*>(context.classTable.createValue(var("arr")->getClassIndex(), "arr"));
    ASSERT_TRUE(thread.stack.declare("arr", arr, false));
    ASSERT_TRUE(scope.declare("ra", new CScriptReference(var("arr"), -1), false));
    ASSERT_TRUE(thread.stack.declare("ra", new CScriptReference(arr, -1), false));
    // One failed look for an element raises two texts, which differ only in punctuation. The cases
    // below therefore expect them in pairs: "arr[4]" looks once, "arr[4] = 1" four times and so
    // eight texts.
    const std::string missing4[] = {"accessing out-of-bounds element: 4", "accessing out-of-bounds-element 4"};
    const std::string zero = "integer divide by zero...";
    struct ElementCase
    {
        const char* text;
        int32_t value;
        std::vector<int32_t> elements;
        int32_t x;
        std::vector<std::string> errors;
    };
    // Every case starts with a 7, b 2, i 5, x 2, y 0 and the elements 10 to 40. In "arr[x++] = x"
    // the increment gives 3, which is both the index and the value then read, so element 3 becomes
    // 3. "arr[~(0 - 3)]" has the index ~(-3) = 2 and reads 30.
    const ElementCase elementCases[] = {
        {"arr[b]", 30, {10, 20, 30, 40}, 2, {}},
        {"arr[b] + arr[0] * 2", 50, {10, 20, 30, 40}, 2, {}},
        {"x = x + arr[i - 4]", 22, {10, 20, 30, 40}, 22, {}},
        {"x = arr[0] * (arr[1] - 2)", 180, {10, 20, 30, 40}, 180, {}},
        {"arr[arr[0] / 10] * 2", 40, {10, 20, 30, 40}, 2, {}},
        {"!arr[y]", 0, {10, 20, 30, 40}, 2, {}},
        {"arr[b] == 30", 1, {10, 20, 30, 40}, 2, {}},
        {"arr[b] = i % 4", 1, {10, 20, 1, 40}, 2, {}},
        {"arr[b] += 3", 33, {10, 20, 33, 40}, 2, {}},
        {"arr[b]++", 31, {10, 20, 31, 40}, 2, {}},
        {"ra[1] + 1", 21, {10, 20, 30, 40}, 2, {}},
        {"ra[b] = ra[0] + a", 17, {10, 20, 17, 40}, 2, {}},
        {"arr[!y] + arr[!!b]", 50, {10, 20, 30, 40}, 2, {}},
        {"arr[~(0 - 3)]", 30, {10, 20, 30, 40}, 2, {}},
        // The target's index is read once: the value it kept serves the write.
        {"arr[x++] = x", 3, {10, 20, 30, 3}, 3, {}},
        {"arr[4]", 0, {10, 20, 30, 40}, 2, {missing4[0], missing4[1]}},
        {"arr[-1] + 1", 1, {10, 20, 30, 40}, 2,
         {"accessing out-of-bounds element: -1", "accessing out-of-bounds-element -1"}},
        // Read, typed assignment, write and read back each look for the missing element.
        {"arr[4] = 1", 0, {10, 20, 30, 40}, 2,
         {missing4[0], missing4[1], missing4[0], missing4[1], missing4[0], missing4[1], missing4[0], missing4[1]}},
        // An index without value counts 0, and every look for the element reads it again.
        {"arr[a / 0]", 10, {10, 20, 30, 40}, 2, {zero}},
        {"arr[a / 0] = 5", 5, {5, 20, 30, 40}, 2, {zero, zero, zero, zero}},
        {"arr[b] /= 0", 0, {10, 20, 30, 40}, 2, {zero}},
        // Element reads with a plain index, among other steps.
        {"x = x + arr[b]", 32, {10, 20, 30, 40}, 32, {}},
        {"x = arr[x]", 30, {10, 20, 30, 40}, 30, {}},
        {"arr[b] * 2 + arr[x] - arr[0]", 80, {10, 20, 30, 40}, 2, {}},
        {"ra[b] + ra[0]", 40, {10, 20, 30, 40}, 2, {}},
        {"x = arr[4] + 1", 1, {10, 20, 30, 40}, 1, {missing4[0], missing4[1]}},
        {"x = arr[b] / y", 0, {10, 20, 30, 40}, 0, {zero}},
        {"arr[b] / y + 1", 1, {10, 20, 30, 40}, 2, {zero}},
        {"arr[b] / y", 0, {10, 20, 30, 40}, 2, {zero}},
    };
    for (const ElementCase& c : elementCases) {
        reset();
        for (const char* name : names)
            thread.stack.getValue(name)->assignFrom(var(name));
        // Member 0 set to 4 gives the array its four elements, which are then filled with 10, 20,
        // 30 and 40. Both steps are repeated for each case, since several cases write elements.
        arr->setMemberValue(0, 4);
        for (int32_t e = 0; e < 4; ++e)
            arr->elementAt(e)->setValue(10 * (e + 1));
        RaisedErrors errors;
        auto running = compile(c.text);
        ASSERT_TRUE(running->isValid()) << c.text << ": " << running->get();
        int32_t value = 0;
        {
            CurrentThreadScope current(&thread);
            value = running->getLong();
        }
        std::vector<int32_t> elements;
        for (int32_t e = 0; e < arr->getCount(); ++e)
            elements.push_back(arr->elementAt(e)->getValue());
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(elements, c.elements) << c.text;
        EXPECT_EQ(thread.stack.getValue("x")->getValue(), c.x) << c.text;
        EXPECT_EQ(errors.texts(), c.errors) << c.text;
    }
}

// What an evaluation left: its value (or the raise that ended it), every variable and element, the
// raised texts and the calls made.
struct EvaluationResult
{
    // Kept as text so that an int, a float and the message of a raise fit into one field and
    // compare alike. It stays empty when the expression didn't compile.
    std::string value;
    std::vector<std::string> state;
    std::vector<std::string> errors;
    int calls = 0;
    // Compares all four fields, so two evaluations count as equal only if value, variables, errors
    // and calls agree.
    bool operator==(const EvaluationResult&) const = default;
};

// Lets a failed comparison print both results in readable form, with raised texts in square
// brackets.
std::ostream& operator<<(std::ostream& out, const EvaluationResult& r)
{
    out << r.value << " |";
    for (const std::string& v : r.state)
        out << " " << v;
    for (const std::string& e : r.errors)
        out << " [" << e << "]";
    return out << " calls " << r.calls;
}

// A running thread whose stack holds the variables the compile scope declares, in the same order;
// evaluations run inside a km try (where a raise ends the line) with the compiled form on or off.
class ScriptCompiledFormTest : public ScriptExpressionTest
{
protected:
    void SetUp() override
    {
        // The base has to come first: it declares the nine variables that the later ones follow,
        // and a and f must exist before r and rf can refer to them.
        ScriptExpressionTest::SetUp();
        for (const auto& [name, className] : laterNames)
            declare(name, className);
        // The references go into the scope directly and not through declare(), so they are not
        // counted in declared and can't trigger the block marker.
        ASSERT_TRUE(scope.declare("r", new CScriptReference(var("a"), -1), false));
        ASSERT_TRUE(scope.declare("rf", new CScriptReference(var("f"), -1), false));
        fillStack(thread);
    }

    // The thread's stack repeats the scope's order: a b i x y n f s t g arr farr r rf, the block's
    // marker where the scope has it.
    void fillStack(CScriptThread& into)
    {
        int at = 0;
        // Repeats the test made in declare() with a count of its own, so the marker lands at the
        // same position on the stack as in the scope. It must run before each variable that was
        // counted there, and not before the references.
        auto marker = [&] {
            if (at++ == blockAt) {
                ASSERT_TRUE(into.stack.declare(
                    CScriptScope::BLOCK_BEGIN, context.classTable.createValue(context.classTable.find("block"), ""),
                    true));
            }
        };
        for (const char* name : {"a", "b", "i", "x", "y", "n", "f", "s", "t"}) {
            marker();
            ASSERT_TRUE(into.stack.declare(name, context.classTable.createValue(var(name)->getClassIndex(), name),
                                           false));
        }
        for (const auto& [name, className] : laterNames) {
            marker();
            ASSERT_TRUE(into.stack.declare(
                name, context.classTable.createValue(context.classTable.find(className), name), false));
        }
        // Notices when the list of names here and the declarations of the two SetUps no longer
        // match in number, which would shift positions on the stack.
        ASSERT_EQ(at, declared);
        // Designates the variables of the stack being filled, not those of the scope or of another
        // thread, so each thread can be changed on its own.
        ASSERT_TRUE(into.stack.declare("r", new CScriptReference(into.stack.getValue("a"), -1), false));
        ASSERT_TRUE(into.stack.declare("rf", new CScriptReference(into.stack.getValue("f"), -1), false));
    }

    void TearDown() override
    {
        // The switch is static and outlives the test that set it. It is put back on so that the
        // next test does not start with the form the last evaluation happened to use.
        CScriptExpression::setCompiledForm(true);
        ScriptExpressionTest::TearDown();
    }

    void resetThread() { resetThread(thread); }
    // Takes the thread as a parameter for the test that builds a new one for each run. Whatever is
    // on the stack besides the fixture's variables keeps its value.
    void resetThread(CScriptThread& thread)
    {
        const std::map<std::string, int32_t> ints = {{"a", 7}, {"b", 2}, {"i", 5}, {"x", 2}, {"y", 0}, {"n", 0}};
        for (const auto& [name, value] : ints)
            thread.stack.getValue(name.c_str())->setValue(value);
        thread.stack.getValue("f")->setFloatValue(2.5f);
        thread.stack.getValue("g")->setFloatValue(-0.75f);
        thread.stack.getValue("s")->setText("abc");
        thread.stack.getValue("t")->setText("abc");
        for (const char* name : {"arr", "farr"}) {
            auto* array = static_cast<CScriptArray*>(thread.stack.getValue(name));
            // Both arrays get five elements. arr holds 10, 20, 30, 40, 50 and farr -1, -0.5, 0,
            // 0.5, 1, so farr[2] is a zero divisor and indices from 5 on are out of range. Whole
            // numbers are used for arr because its elements are ints.
            array->setMemberValue(0, 5);
            for (int32_t e = 0; e < 5; ++e)
                array->elementAt(e)->setFloatValue(name[0] == 'a' ? 10.0f * (e + 1) : 0.5f * e - 1.0f);
        }
        recorded.calls = 0;
    }

    std::vector<std::string> threadState()
    {
        std::vector<std::string> out;
        // Each value is recorded as int, float and text together. A float that came out as 2.25 in
        // place of 2.5 would look the same as an int, and a text would not show in the numbers
        // reliably.
        auto describe = [](CScriptValue* value) {
            const char* text = value->getText();
            return std::to_string(value->getValue()) + "/" + std::to_string(value->getFloatValue()) + "/" +
                   (text ? text : "-");
        };
        for (const char* name : {"a", "b", "i", "x", "y", "n", "f", "g", "s", "t"})
            out.push_back(describe(thread.stack.getValue(name)));
        for (const char* name : {"arr", "farr"}) {
            auto* array = static_cast<CScriptArray*>(thread.stack.getValue(name));
            out.push_back(std::to_string(array->getCount()));
            for (int32_t e = 0; e < array->getCount(); ++e)
                out.push_back(describe(array->elementAt(e)));
        }
        return out;
    }

    // Evaluates the text as getLong (0), getFloat (1) or evalPlain (2) would.
    EvaluationResult evaluate(const std::string& text, int how, bool compiled)
    {
        // Set before compiling, so the chosen form holds for the compilation as well as for the
        // evaluation.
        CScriptExpression::setCompiledForm(compiled);
        resetThread();
        RaisedErrors errors;
        EvaluationResult result;
        auto expression = compile(text.c_str());
        // Returns an empty result, the same one for both forms. Callers that need a text to be
        // evaluated check that it compiles themselves.
        if (!expression->isValid())
            return result;
        try {
            // Both scopes end before the handler or the code after it runs, so the variables are
            // described with the thread no longer current, after a raise just as after a normal
            // end.
            km::_exception::TryScope scope;
            CurrentThreadScope current(&thread);
            if (how == 0)
                result.value = std::to_string(expression->getLong());
            else if (how == 1)
                result.value = std::to_string(expression->getFloat());
            else
                result.value = std::to_string(expression->evalPlain());
        } catch (const km::_exception& error) {
            // The message takes the place of the value. If one form raises, the other has to raise
            // the same text to count as equal, and the variables are still compared as the raise
            // left them.
            result.value = std::string("raised ") + error.c_str();
        }
        result.state = threadState();
        result.errors = errors.texts();
        result.calls = recorded.calls;
        return result;
    }

    // The same text is read as an int, as a float and through evalPlain, because each way may take
    // a different path. The evaluation with the compiled form off gives the expected result, so no
    // values have to be written down in the tables.
    void expectAlike(const std::string& text)
    {
        for (int how = 0; how < 3; ++how) {
            const EvaluationResult general = evaluate(text, how, false);
            const EvaluationResult compiled = evaluate(text, how, true);
            EXPECT_EQ(compiled, general) << text << " (way " << how << ")";
        }
    }

    // Defined after the tables and used by two suites: this one and the one that has the variables
    // in a block.
    void expectRandomExpressionsAlike();

    // Declared after the nine base variables and in this order, by SetUp in the scope and by
    // fillStack() on the stack. The two must agree, which is why both loop over this array.
    const std::pair<const char*, const char*> laterNames[3] = {
        {"g", "float"}, {"arr", "array.int"}, {"farr", "array.float"}};
    CScriptThread thread{"main", &context};
};

// Texts without expected values: they are evaluated with the compiled form off and on, and the
// results compared. Several raise on purpose, by zero divisors or missing elements, since errors
// and what they leave behind have to agree too. They run with loose variables and again with block
// locals.
const char* const kAgreementTexts[] = {
    // Floats: variables, constants, nested expressions, conditions and int targets.
    "f = f + g * 0.5", "f = f / g", "f / 0.0", "f = g / (f - 2.5)", "f % 1.5", "f %- 2.0", "f *- g", "f /- 0.5",
    "x = f * 3", "f = x / 4", "f = 7 / 2 + 0.5", "f < 0.0", "g < 0.0", "f >= 2.5", "f == 2.5", "f != 2.5",
    "!f", "~f", "!(f - 2.5)", "~(f * 2.0) + 1", "f && g", "f || 0", "f & 3", "f | 4", "f ^ g",
    "f += 1.25", "f -= g", "f *= g", "f /= 0.0", "f %= 2.0", "f &= 6", "f |= 1", "f ^= 3", "f++", "f--",
    "x = 100000000.0 * 30.0", "f = 0.0 - f", "g = 0.0 - g * 0.9", "f = f * f - g * g + 1.0",
    "x = (f > 1.0) + (g < 1.0) * 2", "n = (x = 3) + f", "f .. (2.5, 3.0)", "f = x", "x = g", "f = r", "rf = 5",
    "rf = rf * 2.0 + x", "rf += 1", "r = f", "r += f", "x = rf * 2",
    // Elements of int and float arrays, in either number type.
    "farr[2] = farr[1] * farr[3] - (farr[0] = 2.0)", "farr[1] += farr[2] / 2.0", "farr[i - 3] * 2",
    "arr[2] = farr[4] * 10", "farr[b] = arr[b] / 3", "farr[7] + 1", "farr[x] / 0.0", "farr[x++] = x",
    "arr[a / y] + f", "farr[farr[4] * 2] + 1.0", "x = arr[1] + farr[1]", "farr[0]++", "arr[0] += f",
    "farr[1] == farr[1]", "farr[2] != 0.0", "arr[b] = arr[b] + arr[b - 1] * 2", "arr[b] % 0",
    "arr[x] = arr[x] / y", "farr[-1] = 1.0",
    // Elements indexed by a whole variable as the right operand of a binary operator.
    "x = x + arr[b]", "n = arr[x] * arr[b] - farr[b]", "f = f / farr[y]", "x = a % arr[i]", "x = x - farr[x]",
    "f = g + arr[y]", "a < arr[b]", "x = (a + arr[b]) * farr[b]", "r = r + arr[b]", "rf = rf * farr[b]",
    "s = s + arr[b]", "x = a / farr[y]", "f = f + farr[f]", "x = x + arr[n]", "x = arr[x] + arr[x = 1]",
    // Texts: typed assignments and identity compares meet number targets.
    "s = t", "s == t", "s == s", "x == s", "x = s", "x = \"abc\"", "f = \"abc\"", "s != t", "n = s == t",
    "x = s.length() + 1", "f = s.length() * 0.5", "x == 2", "f == x", "x != s.length()",
    // Calls and flags around compiled steps.
    "x = tick() * 10 + tick()", "f = half(x) + half(a)", "!(x = tick())", "~x + (y = tick())",
    "arr[tick()] = tick()", "x = arr[tick()] + f", "n = !(a > b) | ~b", "i++ + i", "x = (i += 2) * i",
    // Every operand kind of the binary, move and assignment steps, storing into the left operand,
    // another variable, a reference, a text or an array; int and float cells read in either type.
    "x", "f", "r", "rf", "x = x + 1", "x = a + b", "x = 3 - a", "x = (a + 1) * b", "x = a * (b + 1)",
    "x = (a + 1) % 3", "a < 2", "a - 1", "2 - a", "a - b", "(a + 1) - (b - 1)", "f = f * 2.0", "f = g - f",
    "f = 0.5 - g", "g = (f + 1.0) * f", "f = f / (g + 0.75)", "x = f * 3", "f = x / 4", "x = g + a",
    "r = a + b", "r = r + 1", "r = b - r", "x = r * 2", "r = b", "x = r", "r = f", "rf = f * g", "x = rf + 1",
    "rf = rf - x", "f = rf", "x = a / y", "x = a % y", "a / y", "f = f / 0.0", "f / y", "x = b % x",
    "x += a", "x -= 1", "x *= f", "f /= g", "x %= y", "x++", "f--", "r++", "rf -= 1.5", "r *= b", "x = s",
    "s = a + b", "s = a", "s = s + 1", "x = arr + 1", "arr = x + 1", "x = (f = g * 2.0) + a", "y = (x = a) + x",
    "x == a", "f != g", "r >= b", "x = a == b", "(x = 5) + x", "x = x * x - a * a", "a && y", "y || b",
};

// The compiled form makes the reads, writes and raises evaluate() makes, in every number type and
// through every operand kind it takes.
TEST_F(ScriptCompiledFormTest, EvaluatesAsTheGeneralEvaluation)
{
    for (const char* text : kAgreementTexts)
        expectAlike(text);
}

// A call inside an expression may take entries off the stack: what a program reads after it is read
// from the stack as it is then, and a read past the stack's end raises as the general evaluation's
// read raises. The stack holds the 14 entries, a block's marker and its locals la and lb.
TEST_F(ScriptCompiledFormTest, ReadsAfterACallThatTookStackEntriesOffAgree)
{
    // Used for the scope once and for each new stack, so that la and lb have the same positions in
    // both. They are the last two of 17 entries and the first to go: drop(1) takes lb, drop(2)
    // both, drop(3) the marker as well.
    auto block = [this](CScriptScope& into) {
        ASSERT_TRUE(into.declare(CScriptScope::BLOCK_BEGIN,
                                 context.classTable.createValue(context.classTable.find("block"), ""), true));
        for (const char* name : {"la", "lb"})
            ASSERT_TRUE(into.declare(name, context.classTable.createValue(context.classTable.find("int"), name),
                                     false));
    };
    block(scope);
    // The drops reach different depths. drop(5) leaves 12 entries, so the rf read after it is
    // gone; drop(16) leaves a alone; drop(17) leaves nothing, not even the la that the assignment
    // is to write. "drop(2) + a" reads an entry that is still there.
    const char* const texts[] = {
        "la + drop(1) + lb", "lb = drop(3) + la * 2", "x = la + drop(2) + lb", "la = drop(17) + 1",
        "arr[lb] + drop(2) + arr[la]", "lb + drop(16) + a", "la = la + drop(15)", "f = f + drop(1) * lb",
        "a + drop(0) + b", "drop(2) + a", "x = drop(3) + b * 2", "a + drop(5) + rf", "drop(4) + arr[b]",
        "arr[drop(2)] + a", "farr[b] + drop(1) + f", "n = drop(14) + 1", "drop(16) * b", "x = x + drop(15)",
        "f = f * 2.0 + drop(2) - g", "x = (drop(1) + 3) * (y + b)", "arr[b] = drop(14) + arr[b]",
    };
    for (const char* text : texts) {
        std::string results[2];
        for (int compiled = 0; compiled < 2; ++compiled) {
            CScriptExpression::setCompiledForm(compiled != 0);
            // drop() changes the stack for good, so each run gets a thread of its own. Reusing one
            // would let the second form start from what the first had left.
            CScriptThread fresh{"main", &context};
            fillStack(fresh);
            resetThread(fresh);
            // Goes on after the fixture's entries are in place, as in the scope. resetThread()
            // doesn't know la and lb, so they get their values here.
            block(fresh.stack);
            fresh.stack.getValue("la")->setValue(3);
            fresh.stack.getValue("lb")->setValue(1);
            RaisedErrors errors;
            auto expression = compile(text);
            ASSERT_TRUE(expression->isValid()) << text << ": " << expression->get();
            std::string& result = results[compiled];
            try {
                km::_exception::TryScope scope;
                CurrentThreadScope current(&fresh);
                result = std::to_string(expression->getLong());
            } catch (const km::_exception& error) {
                result = std::string("raised ") + error.c_str();
            }
            // The entries left on the stack become part of the result, first their number and then
            // each value by position. A form that gave the right value but took off or wrote the
            // wrong entry would differ here.
            result += " | " + std::to_string(fresh.stack.getCount()) + " entries";
            for (int32_t k = 0; k < fresh.stack.getCount(); ++k)
                result += " " + std::to_string(fresh.stack.valueAtPosition(k)->getValue());
            for (const std::string& raised : errors.texts())
                result += " [" + raised + "]";
        }
        EXPECT_EQ(results[1], results[0]) << text;
    }
}

// The shapes scripts run most get a program of their own (without one every run goes through
// evaluate(), which gives the same results more slowly).
TEST_F(ScriptCompiledFormTest, CommonShapesGetPrograms)
{
    const char* const texts[] = {
        "x = x + 1", "i < 10", "x = (a + i * 7) % 13", "f = f + g * 0.5", "f < 0.0", "x = f * 3", "f = x",
        "arr[b] = arr[b] + 1", "farr[b] = farr[b] - 1.0", "x = x + arr[i - 4]", "farr[x] = farr[x] * g",
        "x == 2", "r = (r + b) % 5", "rf += 1.0", "x = s.length() + 1", "x = tick()", "!(a > b)", "arr[b]++",
    };
    for (const char* text : texts) {
        auto expression = compile(text);
        ASSERT_TRUE(expression->isValid()) << text;
        // The expressions are compiled but not evaluated. A null from either of the two calls
        // would mean that the shape has no such program, a loss of speed that the comparing tests
        // can't notice because the results stay right.
        EXPECT_NE(expression->conditionSteps(), nullptr) << text;
        EXPECT_NE(expression->droppedSteps(), nullptr) << text;
    }
}

// Random expressions over the fixture's variables: the compiled form and evaluate() agree on each.
void ScriptCompiledFormTest::expectRandomExpressionsAlike()
{
    // A fixed start makes the sequence the same on each run, so a text that fails turns up again
    // on the next one.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        // The upper 16 bits are taken, as the low bits of such a generator repeat after short
        // periods. The multiplication is meant to wrap, which unsigned arithmetic allows. The
        // result is 0 to below - 1, so the bound must not be 0.
        return (seed >> 16) % below;
    };
    // Zeros are among the operands so that divisions raise, and tick() because its value shows how
    // often and in which order the calls ran.
    const char* const operands[] = {"a", "b", "i", "x", "y", "n", "f", "g", "r", "rf", "0", "1", "2", "7", "0.5",
                                    "2.25", "0.0", "s", "tick()"};
    const char* const operators[] = {"+", "-", "*", "/", "%", "*-", "/-", "%-", "==", "!=", ">", ">=", "<",
                                     "<=", "&", "|", "^", "&&", "||"};
    const char* const targets[] = {"a", "x", "y", "f", "g", "r", "rf"};
    const char* const assignments[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
    // A std::function because the lambda calls itself. The depth limits how far brackets nest.
    std::function<std::string(int)> expression = [&](int depth) -> std::string {
        auto operand = [&]() -> std::string {
            // One in ten is a bracketed expression while depth is left; at depth 0 that pick falls
            // through to the plain operands. One in ten is an element, with a constant index of 0
            // to 6 in two of three cases. The arrays have five elements, so 5 and 6 are missing
            // ones.
            const uint32_t pick = next(10);
            if (pick == 0 && depth > 0)
                return "(" + expression(depth - 1) + ")";
            if (pick == 1)
                return std::string(next(2) ? "arr[" : "farr[") + (next(3) ? std::to_string(next(7)) : "i % 4") + "]";
            return operands[next(std::size(operands))];
        };
        switch (next(6)) {
        case 0:
            return operand();
        case 1:
            // The depth stops at 0 and doesn't go negative. At 0 this branch can still be drawn
            // again inside itself, which ends by chance, as it is one of six.
            return std::string(next(2) ? "!" : "~") + "(" + expression(depth > 0 ? depth - 1 : 0) + ")";
        case 2: {
            // Two of three targets are variables or references, the others elements 0 to 5, of
            // which 5 does not exist. A quarter of the targets get "++" or "--" and no right side.
            const std::string target = next(3) ? targets[next(std::size(targets))]
                                               : std::string(next(2) ? "arr[" : "farr[") + std::to_string(next(6)) + "]";
            if (next(4) == 0)
                return target + (next(2) ? "++" : "--");
            return target + " " + assignments[next(std::size(assignments))] + " " + operand();
        }
        default: {
            std::string text = operand();
            // Half of the draws end here, with one to three operators and so two to four operands.
            // There are no brackets around the parts, so the precedence of mixed operators is
            // covered as well.
            for (uint32_t k = 0, count = 1 + next(3); k < count; ++k)
                text += std::string(" ") + operators[next(std::size(operators))] + " " + operand();
            return text;
        }
        }
    };
    int compared = 0;
    for (int k = 0; k < 1500; ++k) {
        const std::string text = expression(2);
        // Some random texts don't compile and would give equal empty results for both forms. They
        // are skipped here and not counted.
        auto probe = compile(text.c_str());
        if (!probe->isValid())
            continue;
        ++compared;
        expectAlike(text);
    }
    // Guards the test against becoming empty: if a change made most texts invalid, the loop would
    // compare little and still pass.
    EXPECT_GT(compared, 1000);
}

TEST_F(ScriptCompiledFormTest, RandomExpressionsEvaluateAlike)
{
    expectRandomExpressionsAlike();
}

// The same variables as a block's locals, every one or those from f on (a b i x y n loose ones):
// steps whose places are all locals read them from the stack's end, the others as above.
class ScriptCompiledLocalsTest : public ScriptCompiledFormTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        // Has to be set before the SetUp of the base, which declares the variables and decides
        // there where the marker goes.
        blockAt = GetParam();
        ScriptCompiledFormTest::SetUp();
    }
};

TEST_P(ScriptCompiledLocalsTest, EvaluatesAsTheGeneralEvaluation)
{
    // Nine base variables and three later ones; the marker and the two references are not counted.
    // The parameter 6 below relies on this numbering.
    ASSERT_EQ(declared, 12);
    for (const char* text : kAgreementTexts)
        expectAlike(text);
}

TEST_P(ScriptCompiledLocalsTest, RandomExpressionsEvaluateAlike)
{
    expectRandomExpressionsAlike();
}

// With 0 the marker stands before a, so every variable is a local. With 6 the places 0 to 5 are a
// b i x y n, loose ones, and f is the first local. r and rf come after the marker both times.
INSTANTIATE_TEST_SUITE_P(BlockAt, ScriptCompiledLocalsTest, ::testing::Values(0, 6));

TEST_F(ScriptExpressionTest, OperandKinds)
{
    // An assignment has two operands, the target and all of its right side as one nested
    // expression. That one has four operands of different kinds, with only the bracketed part
    // nested further. The 1.5 makes the sum a float, while the int target decides the type of the
    // whole.
    auto expression = compile("x = a + 1.5 + \"t\" + (b * 2)");
    ASSERT_TRUE(expression->isValid()) << expression->get();
    ASSERT_EQ(expression->getOperandCount(), 2);
    EXPECT_EQ(expression->getOperator(0), SOP_ASSIGN);
    EXPECT_STREQ(expression->getOperand(0)->getTypeName(), "var");
    auto* sum = dynamic_cast<CScriptExpression*>(expression->getOperand(1));
    ASSERT_NE(sum, nullptr);
    std::vector<std::string> kinds;
    for (int32_t i = 0; i < sum->getOperandCount(); ++i)
        kinds.push_back(sum->getOperand(i)->getTypeName());
    EXPECT_EQ(kinds, (std::vector<std::string>{"var", "value", "string", "expression"}));
    EXPECT_TRUE(sum->isFloat());
    EXPECT_FALSE(expression->isFloat()); // assigned to an int

    // Line indices of labels keep all 32 bits.
    context.labelTable.add(CScriptLabelTable::KIND_LABEL, "Target", 70000);
    auto label = compile("target");
    ASSERT_TRUE(label->isValid()) << label->get();
    EXPECT_STREQ(label->getOperand(0)->getTypeName(), "label");
    EXPECT_EQ(compile("x = target")->getLong(), 70000);

    // Every parameter is visited, nested ones included.
    std::vector<std::string> visited;
    auto call = compile("x = half(a + 1)");
    // The expression itself is visited first, then its operands from left to right, each followed
    // by what it holds: the assignment, x, the right side, the call line, the argument a + 1, a
    // and 1. The vector travels through the untyped user pointer, so both casts must name the same
    // type.
    call->forEach(
        [](CScriptParam* param, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(param->getTypeName());
        },
        &visited);
    EXPECT_EQ(visited, (std::vector<std::string>{"expression", "var", "expression", "line", "expression",
                                                 "var", "value"}));
    // Nesting the call in an assignment doesn't make its parameters be checked twice.
    EXPECT_EQ(recorded.checks, 1);
}

// A script-defined function "fn(int n, string &t)" on line 0 and a prototype "later(int n)" on line 1.
class ScriptFunctionCallTest : public ScriptExpressionTest
{
protected:
    void SetUp() override
    {
        ScriptExpressionTest::SetUp();
        addDefinition(SSC_FUNCTION, "fn", {{"int", "n"}, {"string", "&t"}});
        addDefinition(SSC_PROTOTYPE, "later", {{"int", "n"}});
        addDefinition(SSC_FUNCTION, "sum", {{"array.int", "values[]"}});
        context.labelTable.add(CScriptLabelTable::KIND_FUNCTION, "fn", 0);
        context.labelTable.add(CScriptLabelTable::KIND_PROTOTYPE, "later", 1);
        context.labelTable.add(CScriptLabelTable::KIND_FUNCTION, "sum", 2);
        // Leads to a line that does hold a definition, but as a plain label, so a call by this
        // name must still fail.
        context.labelTable.add(CScriptLabelTable::KIND_LABEL, "notafunction", 1);
    }

    // Builds a definition line: the function's name first, then three parameters for each of its
    // own, namely type name, class index and parameter name. "&" before a name marks a call by
    // reference. Argument checks read these lines, so the layout has to stay as the library
    // expects it.
    void addDefinition(int32_t code, const char* name,
                       std::vector<std::pair<const char*, const char*>> params)
    {
        auto* line = new CScriptLine;
        line->lCode = code;
        line->addParam(new CScriptParamText(name));
        for (const auto& [type, param] : params) {
            line->addParam(new CScriptParamText(type));
            line->addParam(new CScriptParamValue(context.classTable.find(type)));
            line->addParam(new CScriptParamText(param));
        }
        context.lineTable.append(line);
    }
};

TEST_F(ScriptFunctionCallTest, CallsCompileIntoCallLines)
{
    struct Case
    {
        const char* text;
        const char* kind;
        int32_t code;
    };
    // The label's kind decides the code of the call: a prototype gives one of its own. A leading
    // "@" changes the kind of the operand but keeps the code. A float is accepted for the int
    // parameter n, as "fn(f, s)" shows.
    const Case cases[] = {
        {"fn(1, s)", "line", SSC_CALLFUNCTION}, {"fn(a + 1, t)", "line", SSC_CALLFUNCTION},
        {"fn(f, s)", "line", SSC_CALLFUNCTION}, {"later(a)", "line", SSC_CALLFUNCTIONPROTOTYPE},
        {"@fn(1, s)", "pfc", SSC_CALLFUNCTION},
    };
    for (const Case& c : cases) {
        auto expression = compile(c.text);
        ASSERT_TRUE(expression->isValid()) << c.text << ": " << expression->get();
        ASSERT_EQ(expression->getOperandCount(), 1) << c.text;
        EXPECT_STREQ(expression->getOperand(0)->getTypeName(), c.kind) << c.text;
        // Succeeds for both kinds, "line" and "pfc", so the checks that follow apply to prepared
        // calls too.
        auto* call = dynamic_cast<CScriptParamLine*>(expression->getOperand(0));
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->lCode, c.code) << c.text;
        EXPECT_TRUE(call->wFlags & CScriptLine::FLAG_PASS2_DONE);
        EXPECT_EQ(call->pContext, &context);
    }
    auto first = compile("fn(1, s)");
    auto* call = dynamic_cast<CScriptParamLine*>(first->getOperand(0));
    // The first parameter is the line of the definition, 0 for fn, and the two arguments come
    // after it.
    ASSERT_EQ(call->getParamCount(), 3);
    EXPECT_EQ(call->getParam(0)->getLong(), 0);

    // A prepared call in brackets is handed over as itself.
    std::string error;
    // The operand is owned by the caller here. On failure the result is null and the reason is in
    // error, which the assertion prints.
    std::unique_ptr<CScriptParam> operand(
        CScriptExpression::makeOperand("(@fn(1, s))", error, &context, &scope, true));
    ASSERT_NE(operand, nullptr) << error;
    EXPECT_STREQ(operand->getTypeName(), "pfc");
}

TEST_F(ScriptFunctionCallTest, ArgumentsAreCheckedAgainstTheDefinition)
{
    // The type is checked before the reference: "fn(1, 1)" complains about the type although 1 is
    // no variable either, and only "fn(1, \"x\")", where the type is right, gets as far as the
    // message about call by reference. Messages quote the argument as written, with its quotes.
    const ErrorCase cases[] = {
        {"fn(1)", "wrong number of arguments for function 'fn'..."},
        {"fn(s, s)", "type of parameter 's' doesn't match definition for function 'fn'..."},
        {"fn(1, 1)", "type of parameter '1' doesn't match definition for function 'fn'..."},
        {"fn(1, a)", "type of parameter 'a' doesn't match definition for function 'fn'..."},
        {"fn(\"x\", s)", "type of parameter '\"x\"' doesn't match definition for function 'fn'..."},
        {"fn(1, \"x\")",
         "expected a variable for parameter '\"x\"': call by reference defined in function..."},
        {"sum(a)", "type of parameter 'a' doesn't match definition for function 'sum'..."},
        {"notafunction(1)", "Error in parameter: 'notafunction(1)'..."},
    };
    for (const ErrorCase& c : cases) {
        auto expression = compile(c.text);
        EXPECT_FALSE(expression->isValid()) << c.text;
        EXPECT_STREQ(expression->get(), c.message) << c.text;
    }
    context.labelTable.add(CScriptLabelTable::KIND_FUNCTION, "broken", 5);
    EXPECT_STREQ(compile("broken()")->get(), "internal error: label/function error, cannot be maaaan...");
}

} // namespace
