// The binding protocol: argument type checks, call parameters run once per line, call lines.
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A compiled variable access as the checks see it.
class TypedVarParam : public CScriptParam
{
public:
    // The value is borrowed: this class does not release it, so the test that passes one in has
    // to. Without a value getVariable() returns null, which is enough for checks that look at the
    // class alone.
    TypedVarParam(int32_t classIndex, bool namesPart, CScriptValue* value = nullptr)
        : m_classIndex(classIndex), m_namesPart(namesPart), m_value(value)
    {
    }
    // This name ends up in the refusal messages, as in "Wrong type for parameter 0:'var'".
    const char* getTypeName() const override { return "var"; }
    bool isVariable() const override { return true; }
    CScriptValue* getVariable(CScriptScope*) override { return m_value; }
    // The lookup succeeds whatever the scope, so the outcome of a type check depends only on the
    // class index and the part flag given to the constructor.
    bool getAccessClass(CScriptScope*, CScriptAccessClass& access) const override
    {
        access.classIndex = m_classIndex;
        access.namesPart = m_namesPart;
        return true;
    }

private:
    int32_t m_classIndex;
    bool m_namesPart;
    CScriptValue* m_value;
};

// Stands for the kinds the compiler builds (expressions) by their type name only.
class NamedParam : public CScriptParam
{
public:
    // Only the pointer is kept, so the name must outlive the parameter; the tests pass string
    // literals.
    explicit NamedParam(const char* typeName) : m_typeName(typeName) {}
    const char* getTypeName() const override { return m_typeName; }

private:
    const char* m_typeName;
};

// State shared between the tests and the callback. The callback writes count and object; a test
// sets the other members beforehand to choose what the next run does.
struct Calls
{
    int count = 0;
    int32_t result = 0;
    float floatResult = 0.0f;
    const char* text = nullptr;
    bool answer = true;
    bool yield = false;
    CScriptValue* object = nullptr;
};
// This has to be a global because the callback's signature has no room for user data.
Calls calls;

// Callback registered under both test names. The kind tells why it is called: check and usage
// requests are answered with true and leave the counters alone, so count grows by real executions
// only, and kinds other than these three are refused.
bool countingFunction(CScriptValue* object, CScriptContext*, CScriptLine* line, int16_t kind)
{
    if (kind != SFC_EXECUTE)
        return kind == SFC_CHECK || kind == SFC_USAGE;
    // Counted before the refusal below, so a refused execution is included in the count.
    ++calls.count;
    calls.object = object;
    // A refusal leaves its message on the line and returns before a result is stored, so the line
    // keeps the result it had.
    if (!calls.answer) {
        line->set("the function refused...");
        return false;
    }
    // The result must be stored in the type the line was marked with, because the line's getters
    // later read the stored value according to that same mark.
    if (line->isFloatResult())
        line->setResultFloat(calls.floatResult);
    else
        line->setResultLong(calls.result);
    if (calls.text)
        line->setResultText(calls.text);
    // The wish to yield is passed on as a flag of the line, while the return value still reports
    // success.
    if (calls.yield)
        line->wFlags |= CScriptLine::FLAG_YIELD;
    return true;
}

class ScriptCall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The global outlives a single test, so settings and counts left by the previous one have
        // to be wiped first.
        calls = Calls();
        // The last argument says whether the function returns a float. It is the only difference
        // between the two names, and makeCall() reads it back from the table.
        ASSERT_TRUE(context.registerFunction("count", countingFunction, false));
        ASSERT_TRUE(context.registerFunction("countf", countingFunction, true));
    }

    // A compiled call of a registered function, as the expression compiler leaves it.
    std::unique_ptr<CScriptParamLine> makeCall(const char* name)
    {
        const int32_t index = context.functionTable.find(name);
        auto call = std::make_unique<CScriptParamLine>(index, &context);
        // The line does not take the result type from the function table by itself here, so the
        // flag is copied over by hand.
        if (context.functionTable.getReturnsFloat(index))
            call->wFlags |= CScriptLine::FLAG_FLOAT_RESULT;
        // Without this flag execute() answers SLR_ERROR with "Line not compiled...".
        call->wFlags |= CScriptLine::FLAG_PASS2_DONE;
        return call;
    }

    // The call lines are given the address of this context. As a fixture member it outlives the
    // lines, which are locals of the test bodies.
    CScriptContext context{0};
};

} // namespace

TEST_F(ScriptCall, TypeListsAcceptWhatTheirEntriesName)
{
    CScriptScope scope;
    CScriptClassTable* classes = &context.classTable;
    const int32_t intClass = classes->find("int");
    const int32_t floatClass = classes->find("float");
    const int32_t stringClass = classes->find("string");
    const int32_t boolClass = classes->find("bool");
    using Make = std::function<CScriptParam*()>;
    // Factories instead of finished objects: the parameters are handed over to a line with
    // addParam and not deleted here, so each case needs new ones.
    const Make number = [] { return new CScriptParamValue(5); };
    const Make text = [] { return new CScriptParamText("abc"); };
    const Make intVar = [=] { return new TypedVarParam(intClass, false); };
    const Make floatVar = [=] { return new TypedVarParam(floatClass, false); };
    const Make stringVar = [=] { return new TypedVarParam(stringClass, false); };
    // Same class as stringVar, but marked as naming a part of the string. That alone makes it
    // acceptable as 'value' below.
    const Make stringElement = [=] { return new TypedVarParam(stringClass, true); };
    const Make boolVar = [=] { return new TypedVarParam(boolClass, false); };
    const Make expression = [] { return new NamedParam("expression"); };
    const Make call = [this] { return new CScriptParamLine(0, &context); };
    const Make prepared = [this] { return new CScriptParamPfc(SSC_CALLFUNCTION, &context); };
    const Make label = [] { return new CScriptParamLabel(3); };

    struct Case
    {
        const char* types;
        std::vector<Make> params;
        bool accepted;
        const char* message;
    };
    // Parameters are numbered from 0 in the messages. '*' takes anything, and parameters beyond
    // the end of the list pass unchecked, like the label in the third case. 'value' takes numbers,
    // int and float variables, expressions, calls and string elements. A class name such as 'int'
    // wants a variable of that class, whatever the letter case, and a trailing '&' also insists on
    // a variable, so a literal 5 fails both. An empty entry takes nothing.
    const std::vector<Case> cases = {
        {"*,string", {intVar, text}, true, ""},
        {"*,string", {expression, stringVar}, true, ""},
        {"*,string", {number, text, label}, true, ""},
        {"*,string", {number, number}, false, "Wrong type for parameter 1:'value', expected 'string'..."},
        {"value", {intVar}, true, ""},
        {"value", {floatVar}, true, ""},
        {"value", {number}, true, ""},
        {"value", {expression}, true, ""},
        {"value", {call}, true, ""},
        {"value", {stringElement}, true, ""},
        {"value", {text}, false, "Wrong type for parameter 0:'string', expected 'value'..."},
        {"value", {stringVar}, false, "Wrong type for parameter 0:'var', expected 'value'..."},
        {"value", {boolVar}, false, "Wrong type for parameter 0:'var', expected 'value'..."},
        {"int", {intVar}, true, ""},
        {"INT", {intVar}, true, ""},
        {"int", {number}, false, "Wrong type for parameter 0:'value', expected 'int'..."},
        {"int", {expression}, false, "Wrong type for parameter 0:'expression', expected 'int'..."},
        {"value&", {intVar}, true, ""},
        {"value&", {floatVar}, true, ""},
        {"value&", {number}, false, "Wrong type for parameter 0:'value', expected 'value&'..."},
        {"value&", {stringVar}, false, "Wrong type for parameter 0:'var', expected 'value&'..."},
        {"string&,*", {stringVar, number}, true, ""},
        {"string&,*", {text, number}, false, "Wrong type for parameter 0:'string', expected 'string&'..."},
        {"string|value", {text}, true, ""},
        {"string|value", {number}, false, "Wrong type for parameter 0:'value', expected 'string|value'..."},
        {"pfc,string, value", {prepared, text, number}, true, ""},
        {"pfc", {call}, false, "Wrong type for parameter 0:'line', expected 'pfc'..."},
        {",*", {number}, false, "Wrong type for parameter 0:'value', expected ''..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.types) + " / " + c.message);
        CScriptLine line;
        for (const Make& make : c.params)
            line.addParam(make());
        // A count of -1 switches off the count check, which lets lists and parameters of different
        // lengths reach the type check.
        EXPECT_EQ(CScriptFuncCall::checkParams(c.types, &line, -1, classes, &scope), c.accepted);
        EXPECT_STREQ(line.get(), c.message);
    }
}

TEST_F(ScriptCall, CountIsCheckedFirstAndTypesOnlyWithACompileScope)
{
    CScriptScope scope;
    CScriptLine line;
    line.addParam(new CScriptParamValue(1));
    // The single parameter also has the wrong type, but the count is reported, which shows that it
    // is tested first.
    EXPECT_FALSE(CScriptFuncCall::checkParams("string,string", &line, 2, &context.classTable, &scope));
    EXPECT_STREQ(line.get(), "2 parameters expected...");

    line.addParam(new CScriptParamValue(2));
    // With the count now right, the same numbers fail on their type. The next two calls pass
    // because type checking needs both a scope and a type list; a null for either one leaves just
    // the count check.
    EXPECT_FALSE(CScriptFuncCall::checkParams("string,string", &line, 2, &context.classTable, &scope));
    EXPECT_TRUE(CScriptFuncCall::checkParams("string,string", &line, 2, &context.classTable, nullptr));
    EXPECT_TRUE(CScriptFuncCall::checkParams(nullptr, &line, 2, &context.classTable, &scope));
}

TEST_F(ScriptCall, ACallRunsOncePerLineExecution)
{
    auto call = makeCall("count");
    call->addParam(new CScriptParamValue(4));
    calls.result = 42;
    // The first read runs the function and caches its result. The float read converts the cached
    // 42 instead of running the function again, so count stays 1.
    EXPECT_EQ(call->getLong(), 42);
    EXPECT_FLOAT_EQ(call->getFloat(), 42.0f);
    EXPECT_EQ(call->getLong(), 42);
    EXPECT_EQ(calls.count, 1);

    // This marks the start of a new execution of the line. Without it the new result 7 would not
    // be seen, because the getters would go on answering the cached 42.
    call->clearCache();
    calls.result = 7;
    EXPECT_EQ(call->getLong(), 7);
    EXPECT_EQ(calls.count, 2);
}

TEST_F(ScriptCall, FloatResultsStayFloatsInTheCache)
{
    auto call = makeCall("countf");
    EXPECT_TRUE(call->isFloat());
    calls.floatResult = -2.75f;
    // The long is read first on purpose. If the cache kept the truncated -2, the float read
    // afterwards would give -2.0 instead of -2.75.
    EXPECT_EQ(call->getLong(), -2);
    EXPECT_EQ(call->getLong(), -2);
    EXPECT_FLOAT_EQ(call->getFloat(), -2.75f);
    EXPECT_EQ(calls.count, 1);
}

TEST_F(ScriptCall, TextResultsAreHandedOverTyped)
{
    auto call = makeCall("count");
    calls.text = "token";
    // Reading the text runs the function just as the number getters do; no execute() is needed
    // before it.
    EXPECT_STREQ(call->getText(), "token");
    EXPECT_EQ(calls.count, 1);

    // The next execution starts without the old text.
    call->clearCache();
    calls.text = nullptr;
    EXPECT_EQ(call->getText(), nullptr);
}

TEST_F(ScriptCall, ExecuteAnswersTheCallbacksOutcome)
{
    auto call = makeCall("count");
    EXPECT_EQ(call->execute(), SLR_NEXT);
    calls.yield = true;
    // Unlike the getters, execute() runs the function again without clearCache(): the new yield
    // setting takes effect on the same line.
    EXPECT_EQ(call->execute(), SLR_YIELD);

    // The reset also turns yield off again, and a new line is made below, so the refusal is tested
    // without the yield flag left on the first one.
    calls = Calls();
    calls.answer = false;
    auto failing = makeCall("count");
    EXPECT_EQ(failing->execute(), SLR_ERROR);
    EXPECT_STREQ(failing->get(), "the function refused...");
    // Read inside an expression the failure is dropped: the result stays as it is.
    EXPECT_EQ(failing->getLong(), 0);

    // No function has this index. The line is marked as compiled so that the error comes from the
    // failed lookup and not from the compile check.
    CScriptParamLine unknown(12345, &context);
    unknown.wFlags |= CScriptLine::FLAG_PASS2_DONE;
    EXPECT_EQ(unknown.execute(), SLR_ERROR);

    // The reverse case: a valid function index, but the compile mark is left out.
    CScriptParamLine uncompiled(context.functionTable.find("count"), &context);
    EXPECT_EQ(uncompiled.execute(), SLR_ERROR);
    EXPECT_STREQ(uncompiled.get(), "Line not compiled...");
}

TEST_F(ScriptCall, MemberCallsGetTheValueBehindAReference)
{
    CScriptValue* target = context.classTable.createValue(context.classTable.find("int"), "");
    CScriptValue* reference = new CScriptReference(target, -1);
    auto call = makeCall("count");
    // The object parameter delivers the reference, yet the callback has to receive the int value
    // behind it. The class index 0 plays no part in what getVariable() returns.
    call->pObjectParam = std::make_unique<TypedVarParam>(0, false, reference);
    EXPECT_EQ(call->execute(), SLR_NEXT);
    EXPECT_EQ(calls.object, target);
    // The call still holds a pointer to the reference here, which does no harm because
    // TypedVarParam does not touch its value on destruction.
    reference->release();
    target->release();
}

TEST_F(ScriptCall, ForEachVisitsTheCallItsObjectAndItsArguments)
{
    auto call = makeCall("count");
    call->pObjectParam = std::make_unique<TypedVarParam>(0, false);
    auto* inner = new CScriptParamLine(0, &context);
    inner->addParam(new CScriptParamValue(1));
    call->addParam(inner);
    call->addParam(new CScriptParamText("x"));
    std::vector<std::string> seen;
    // The callback is a lambda without captures, so the list to fill travels through the user
    // pointer.
    call->forEach(
        [](CScriptParam* param, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(param->getTypeName());
        },
        &seen);
    // The order is depth first: the call itself, its object, then each argument followed directly
    // by its own arguments. The nested line therefore brings its 'value' before the outer
    // 'string'.
    EXPECT_EQ(seen, (std::vector<std::string>{"line", "var", "line", "value", "string"}));
}
