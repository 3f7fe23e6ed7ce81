// Variable accesses: compiling paths, stored stack places, compile-time and run-time walks, "->".
#include "zaririvo_lib/ScriptClassInstance.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptExpression.h"
#include "zaririvo_lib/ScriptNumbers.h"
#include "zaririvo_lib/ScriptParamVar.h"
#include "zaririvo_lib/ScriptThread.h"
#include "zaririvo_lib/scriptvarct.h"

#include "zaririvo_lib/RaisedErrors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A game-style class: plain-number members lX and fW (a float), and the member variable pos.
class FakeUnit : public CScriptValue
{
public:
    // pos is made through the class table, so "vec" must be registered before the first unit is
    // created. The unit holds it until its destructor releases it.
    explicit FakeUnit(CScriptClassTable* table) : pos(table->createValue(table->find("vec"), "")) {}
    ~FakeUnit() override { pos->release(); }

    static CScriptValue* create(const char*, CScriptClassTable* table, CScriptClassInfo*, int32_t)
    {
        return new FakeUnit(table);
    }

    const char* getClassName() const override { return "unit"; }
    // The member numbers follow the order in which SetUp describes the class: 0 is lX, 1 is fW, 2
    // is pos. Only the first two are plain numbers, so asking for 2 here gives 0.
    int32_t getMemberValue(int32_t m) const override
    {
        return m == 0 ? lX : m == 1 ? ScriptFloatToInt(fW) : 0;
    }
    // False tells the caller that nothing was stored. That includes member 2, which is written
    // through getMemberVar instead.
    bool setMemberValue(int32_t m, int32_t value) override
    {
        if (m == 0)
            lX = value;
        else if (m == 1)
            fW = static_cast<float>(value);
        return m == 0 || m == 1;
    }
    float getMemberFloatValue(int32_t m) const override
    {
        return m == 1 ? fW : static_cast<float>(getMemberValue(m));
    }
    // Any member but fW takes the integer path, so a fraction written to lX is lost in the
    // conversion.
    bool setMemberFloatValue(int32_t m, float value) override
    {
        if (m != 1)
            return setMemberValue(m, ScriptFloatToInt(value));
        fW = value;
        return true;
    }
    // Only pos is a variable of its own; null for 0 and 1 sends the caller to the number
    // accessors.
    CScriptValue* getMemberVar(int32_t m) override { return m == 2 ? pos : nullptr; }

    int32_t lX = 0;
    float fW = 0.0f;
    CScriptValue* pos;
};

// An array of units that follows the array rules: element 0 whatever the index at compile time,
// a raised error for an index outside the elements at run time.
class FakeArray : public CScriptValue
{
public:
    FakeArray(CScriptClassTable* table, int32_t elementClass) : m_table(table), m_elementClass(elementClass)
    {
    }
    // The array holds each element it created and releases it here, so tests must not release
    // elements they got from addArrayElement.
    ~FakeArray() override
    {
        for (CScriptValue* element : elements)
            element->release();
    }

    // The element class comes from the class info, where addArrayClass put it, so one factory can
    // serve arrays of any class.
    static CScriptValue* create(const char*, CScriptClassTable* table, CScriptClassInfo* info, int32_t)
    {
        return new FakeArray(table, info->elementClass);
    }

    const char* getClassName() const override { return "array.unit"; }
    bool isArray() const override { return true; }
    CScriptValue* getArrayElement(int32_t i) override
    {
        // No current thread means compile time. An empty array then gives null and raises nothing,
        // because the index is not yet known.
        if (!g_pCurrentThread)
            return elements.empty() ? nullptr : elements[0];
        if (i >= 0 && i < static_cast<int32_t>(elements.size()))
            return elements[i];
        // Raising may return to this point, as it does while the tests collect errors, so null
        // must follow for the caller to handle.
        ScriptRaiseError("accessing out-of-bounds element: %d", i);
        return nullptr;
    }
    // This only creates an element; it does not join the array until addArrayElement stores it.
    CScriptValue* doElementCreation() override { return m_table->createValue(m_elementClass, ""); }
    CScriptValue* addArrayElement() override
    {
        elements.push_back(doElementCreation());
        return elements.back();
    }

    std::vector<CScriptValue*> elements;

private:
    CScriptClassTable* m_table;
    int32_t m_elementClass;
};

class ScriptParamVarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CScriptClassTable& classes = context.classTable;
        // The order matters: describing unit needs the index of vec, and the array class needs the
        // index of unit. Each index is looked up after its class has been added.
        ASSERT_TRUE(classes.add("vec", nullptr, CScriptClassInstance::create, 0));
        vecClass = classes.find("vec");
        const int32_t intClass = classes.find("int");
        describe(vecClass, {"x", "y"}, {intClass, intClass}, {});
        ASSERT_TRUE(classes.add("unit", nullptr, FakeUnit::create, 0));
        unitClass = classes.find("unit");
        // SCRIPT_NONE marks a plain number without a class of its own. The last list flags fW as
        // float, which isFloat reports later.
        describe(unitClass, {"lX", "fW", "pos"}, {SCRIPT_NONE, SCRIPT_NONE, vecClass}, {0, 1, 0});
        ASSERT_TRUE(classes.addArrayClass("array.unit", nullptr, FakeArray::create, unitClass));
        arrayClass = classes.find("array.unit");
        context.pCompileScope = &scope;
    }

    void TearDown() override
    {
        context.pCompileScope = nullptr;
        // The tests point this at a local thread that is gone by now. Left set, it would also make
        // the next test walk its paths as if at run time.
        g_pCurrentThread = nullptr;
    }

    void describe(int32_t classIndex, std::vector<const char*> names, std::vector<int32_t> memberClasses,
                  std::vector<uint8_t> floats)
    {
        // The three lists run in parallel by member number, so they must be equally long. An empty
        // list of floats is passed as null, meaning that no member is a float.
        CScriptClassInfo* info = context.classTable.get(classIndex);
        info->members = std::make_unique<CScriptMemberInfo>();
        CScriptMemberInfo::init(memberClasses.data(), names.data(), info->members.get(),
                                static_cast<int16_t>(names.size()), floats.empty() ? nullptr : floats.data());
    }

    CScriptValue* push(CScriptScope& stack, const char* name, const char* className)
    {
        CScriptValue* value = context.classTable.createValue(context.classTable.find(className), name);
        // The value is returned after it has been declared, so a test can fill it in place, as in
        // push(...)->setValue(5).
        stack.declare(name, value, true);
        return value;
    }

    // The usual layout: loose variables i, u, list, r and a.
    void pushVariables(CScriptScope& stack)
    {
        // Tests that run a path call this for the compile scope and again for the thread's stack.
        // The order must be the same in both, so that places found while compiling fit the stack
        // at run time.
        push(stack, "i", "int");
        push(stack, "u", "unit");
        push(stack, "list", "array.unit");
        push(stack, "r", "int");
        push(stack, "a", "int");
    }

    std::unique_ptr<CScriptParamVar> compile(const char* text)
    {
        auto var = std::make_unique<CScriptParamVar>(&context);
        // A refused path gives null, so a test can check the pointer instead of a status.
        if (!var->compile(text, &scope))
            return nullptr;
        return var;
    }

    CScriptContext context{0};
    // Declared after context because it takes the address of that context's class table, and so
    // destroyed before it.
    CScriptScope scope{nullptr, &context.classTable};
    int32_t vecClass = 0, unitClass = 0, arrayClass = 0;
};

TEST_F(ScriptParamVarTest, PathsCompileAgainstTheClasses)
{
    pushVariables(scope);
    const int32_t intClass = context.classTable.find("int");
    // The defaults describe a refused path or one that ends in a whole value: member -1 means no
    // plain member is addressed.
    struct Case
    {
        const char* text;
        bool compiles;
        int32_t classIndex = 0;
        int32_t member = -1;
        bool isFloat = false;
        bool namesPart = true;
    };
    // A plain number is reported as its owner's class plus a number, so "list[i+1].lX" gives unit
    // and 0. A member with a class of its own is reported by that class, so "list[0].pos.x" gives
    // int and -1. "U" finds u, since case does not matter.
    const Case cases[] = {
        {"i", true, intClass, -1, false, false},
        {"U", true, unitClass, -1, false, false},
        {"list[i+1].lX", true, unitClass, 0},
        {"list[i + 1].fW", true, unitClass, 1, true},
        {"list[0].pos.x", true, intClass, -1},
        {"u.pos", true, vecClass, -1},
        {"list[2]", true, unitClass, -1},
        {"list", true, arrayClass, -1, false, false},
        {"list.lX[2]", false},
        {"u.lX[2]", false},
        {"u.lX.z", false},
        {"u.nosuch", false},
        {"u[1]", false},
        {"list[a b]", false},
        {"list[0", false},
        // Without index: the array's default element (index -2147483648).
        {"list[]", true, unitClass, -1},
        {"list[].lX", true, unitClass, 0},
        {"nosuch", false},
        {"f(x)", false},
        {"a+b", false},
        {"a,b", false},
    };
    for (const Case& c : cases) {
        auto var = compile(c.text);
        ASSERT_EQ(var != nullptr, c.compiles) << c.text;
        if (!var)
            continue;
        CScriptAccessClass access;
        // Checked only for paths that compiled; the refused ones have left the loop above.
        ASSERT_TRUE(var->getAccessClass(nullptr, access));
        EXPECT_EQ(access.classIndex, c.classIndex) << c.text;
        EXPECT_EQ(access.memberIndex, c.member) << c.text;
        EXPECT_EQ(access.namesPart, c.namesPart) << c.text;
        EXPECT_EQ(var->isFloat(), c.isFloat) << c.text;
    }
}

TEST_F(ScriptParamVarTest, LocalsAreStoredByDistanceFromTheTop)
{
    // g stands before the block marker and counts as loose; p, q and c after it are locals.
    push(scope, "g", "int");
    scope.declare(CScriptScope::BLOCK_BEGIN,
                  context.classTable.createValue(context.classTable.find("block"), ""), true);
    for (const char* name : {"p", "q", "c"})
        push(scope, name, "int");
    auto local = compile("p");
    auto loose = compile("g");
    ASSERT_TRUE(local && loose);
    // Counted from the top, c is 0, q is 1 and p is 2.
    EXPECT_EQ(local->getVariableIndex(), 2);
    EXPECT_EQ(loose->getVariableIndex(), SCRIPT_LOOSE_INDEX);

    // At run time, with two more entries on the thread's stack, the local is entry 4.
    CScriptThread thread("main", &context);
    push(thread.stack, "g", "int")->setValue(5);
    thread.stack.declare(CScriptScope::BLOCK_BEGIN,
                         context.classTable.createValue(context.classTable.find("block"), ""), true);
    // These take the entries 2 to 6 with the values 10 to 14, after g and the block marker. With
    // the top at 6 and a distance of 2, the local is read from entry 4, which holds 12.
    for (int n = 0; n < 5; ++n)
        push(thread.stack, "e", "int")->setValue(10 + n);
    g_pCurrentThread = &thread;
    EXPECT_EQ(local->getLong(), 12);
    // The loose variable does not depend on the distance: it still gives 5 though the stack has
    // grown.
    EXPECT_EQ(loose->getLong(), 5);
}

TEST_F(ScriptParamVarTest, CompileTimeWalksLeaveArraysAlone)
{
    pushVariables(scope);
    auto* list = static_cast<FakeArray*>(scope.getValue("list"));
    auto element = compile("list[3].pos");
    ASSERT_TRUE(element);
    // The array is empty, yet the path must yield a value of the right class so that the rest of a
    // line can be checked against it.
    CScriptValue* found = element->getVariable(&scope);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->getClassName(), "vec");
    // Compiling must not change the variables it looks at, so no element may have been added on
    // the way.
    EXPECT_TRUE(list->elements.empty());

    // With elements, compile time reads element 0 whatever the index.
    static_cast<FakeUnit*>(list->addArrayElement())->lX = 21;
    // The second element keeps lX at 0, so reading 21 through index 1 can only come from element
    // 0.
    list->addArrayElement();
    EXPECT_EQ(compile("list[1].lX")->getLong(), 21);
}

TEST_F(ScriptParamVarTest, CompileTimeVariablesAnswerWithTheirClass)
{
    const char* classes[] = {"int", "unit", "array.unit"};
    const char* names[] = {"i", "u", "list"};
    for (int n = 0; n < 3; ++n) {
        int32_t index = context.classTable.find(classes[n]);
        // These entries are built from a class and its index alone, with no unit or array behind
        // them, so the walk has to find its way through the class descriptions.
        scope.declare(names[n], new CScriptVarCT(context.classTable.get(index), index), false);
    }
    auto member = compile("list[i].pos");
    ASSERT_TRUE(member);
    CScriptValue* value = member->getVariable(&scope);
    ASSERT_NE(value, nullptr);
    // The walk goes from array.unit to its element class unit and from there to the member pos,
    // which is a vec.
    EXPECT_EQ(value->getClassIndex(), vecClass);
    auto whole = compile("u");
    // A path without members or index must give the very object in the scope, not another one of
    // the same class.
    EXPECT_EQ(whole->getVariable(&scope), scope.getValue("u"));
}

TEST_F(ScriptParamVarTest, RunTimeReadsAndWritesThroughThePath)
{
    pushVariables(scope);
    CScriptThread thread("main", &context);
    pushVariables(thread.stack);
    auto* list = static_cast<FakeArray*>(thread.stack.getValue("list"));
    list->addArrayElement();
    auto* second = static_cast<FakeUnit*>(list->addArrayElement());
    auto* unit = static_cast<FakeUnit*>(thread.stack.getValue("u"));
    // With i at 1, both list[i] and list[i - 1 + 1] mean the second element, so a walk that
    // ignored the index would write to the wrong unit.
    thread.stack.getValue("i")->setValue(1);
    // From here on paths are walked on the thread's stack and array indexes are checked.
    g_pCurrentThread = &thread;

    for (const char* text : {"list[i].lX = 9", "u.pos.y = 3", "u.fW = 1.5", "list[i - 1 + 1].pos.x = 4"}) {
        auto expression = std::make_unique<CScriptExpression>(text, &context, &scope);
        ASSERT_TRUE(expression->isValid()) << text << ": " << expression->get();
        // Asking for the value is what carries out the assignment; the result itself is not
        // needed.
        expression->getFloat();
    }
    EXPECT_EQ(second->lX, 9);
    // Member 1 of vec is y, and member 0 below is x.
    EXPECT_EQ(unit->pos->getMemberValue(1), 3);
    EXPECT_FLOAT_EQ(unit->fW, 1.5f);
    EXPECT_EQ(second->pos->getMemberValue(0), 4);

    // Collects the raised texts, so the bad index can be followed through to its result.
    RaisedErrors errors;
    auto outside = compile("list[5].lX");
    EXPECT_EQ(outside->getLong(), 0);
    // Two errors for one access: the first comes from the array, the second from the path walk
    // that got null back. The read itself then gives 0.
    EXPECT_EQ(errors.texts(), (std::vector<std::string>{"accessing out-of-bounds element: 5",
                                                        "accessing out-of-bounds-element 5"}));
}

TEST_F(ScriptParamVarTest, ReferenceAssignmentRebindsTheName)
{
    pushVariables(scope);
    CScriptThread thread("main", &context);
    pushVariables(thread.stack);
    g_pCurrentThread = &thread;
    // Expressions are compiled against the fixture's scope but take effect on the thread's stack,
    // as the thread is already current.
    auto compileExpression = [this](const char* text) {
        auto expression = std::make_unique<CScriptExpression>(text, &context, &scope);
        EXPECT_TRUE(expression->isValid()) << text << ": " << expression->get();
        return expression;
    };
    compileExpression("r -> a")->getLong();
    EXPECT_TRUE(thread.stack.getValue("r")->isReference());
    // r is now a reference, so a plain assignment goes through it and changes a instead of binding
    // r anew.
    compileExpression("r = 17")->getLong();
    EXPECT_EQ(thread.stack.getValue("a")->getValue(), 17);

    // A by-reference argument binds the same way, by compiled index.
    EXPECT_TRUE(CScriptParamVar::bindReference(compile("i")->getVariableIndex(), thread.stack.getValue("a")));
    // i was bound to the variable a itself, so this write arrives there and a changes from 17 to
    // 18.
    compileExpression("i = 18")->getLong();
    EXPECT_EQ(thread.stack.getValue("a")->getValue(), 18);

    // A reference to a plain member reaches the member.
    compileExpression("i -> u.lX")->getLong();
    // "->" has moved i from a to the member, so the 3 goes to lX and a keeps its 18, which the
    // last check relies on.
    compileExpression("i = 3")->getLong();
    EXPECT_EQ(static_cast<FakeUnit*>(thread.stack.getValue("u"))->lX, 3);

    RaisedErrors errors;
    // A number cannot be the target of a reference. The error is raised, a stays unbound and
    // unchanged, and the expression gives its value 18.
    EXPECT_EQ(compileExpression("a -> 5")->getLong(), 18);
    EXPECT_EQ(errors.texts(),
              std::vector<std::string>{"reference assignments needs 2 vars (one on the left side, "
                                       "one on the right side), what did you think ???..."});
}

} // namespace
