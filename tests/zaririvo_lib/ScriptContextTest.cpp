// The script context: built-in registrations, reset and clear, the parent link, thread parameters.
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptValue.h"

#include <gtest/gtest.h>

namespace {

// The tests compare this callback's address and never call it themselves, so the body needs no
// effect of its own.
bool someFunction(CScriptValue*, CScriptContext*, CScriptLine*, int16_t)
{
    return true;
}

// A second address with the same behaviour, so that a lookup which returns the wrong entry shows
// up in the comparison.
bool otherFunction(CScriptValue*, CScriptContext*, CScriptLine*, int16_t)
{
    return true;
}

// Stands for a script-declared value class of the game.
class PointValue : public CScriptValue
{
public:
    // Ignores its arguments and returns a new object. The test that creates one through
    // createValue lets go of it with release(), not delete.
    static CScriptValue* create(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
    {
        return new PointValue;
    }
    const char* getClassName() const override { return "point"; }
};

// Stands for an array class the library does not register: its values report the class's name.
class IntArrayValue : public CScriptValue
{
public:
    static CScriptValue* create(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
    {
        return new IntArrayValue;
    }
    const char* getClassName() const override { return "array.block"; }
    bool isArray() const override { return true; }
};

} // namespace

TEST(ScriptContext, FreshContextHasTheBuiltInTypesAndDefaults)
{
    CScriptContext context(CScriptContext::FLAG_WHOLE_PARENT_STACK);
    for (const char* name : {"int", "bool", "block", "float", "string"})
        EXPECT_NE(context.classTable.find(name), SCRIPT_NONE) << name;
    EXPECT_NE(context.classTable.get(context.classTable.find("float"))->flags & CScriptClassInfo::FLAG_FLOAT,
              0u);
    // The constructor argument must come back unchanged, with no other flag added by the setup.
    EXPECT_EQ(context.wFlags, CScriptContext::FLAG_WHOLE_PARENT_STACK);
    EXPECT_EQ(context.sRunState, 0);
    EXPECT_EQ(context.sMaxCompileErrors, 30);
    EXPECT_FLOAT_EQ(context.fSliceFactor, 2.0f);
    EXPECT_EQ(context.lStartLabel, -1);
    EXPECT_EQ(context.lThreadParam1, 3);
    EXPECT_EQ(context.lThreadParam2, -1);
    EXPECT_FALSE(context.isCompiled());
    EXPECT_FALSE(context.isRunning());
}

TEST(ScriptContext, ClearScriptKeepsRegistrationsAndResetDropsThem)
{
    // One entry goes into each table or list that clearScript is expected to empty, so every zero
    // count further down proves a change and not just a fresh state.
    CScriptContext context(0);
    ASSERT_TRUE(context.registerFunction("f", someFunction, false));
    context.addIncludeFolder("Scripts\\include");
    context.addCodepart("a\\b.script", "int x;");
    context.labelTable.add(CScriptLabelTable::KIND_FUNCTION, "main", 0);
    context.lineTable.append(new CScriptLine);
    context.threadList.create("_mainThread");
    context.lockQueue.push_back({1, 5});
    // Nothing was compiled here, so the flag is set by hand; otherwise isCompiled() would be false
    // before the clear as well.
    context.wFlags |= CScriptContext::FLAG_COMPILED;

    context.clearScript();
    EXPECT_FALSE(context.isCompiled());
    EXPECT_TRUE(context.codeparts.empty());
    EXPECT_EQ(context.lineTable.getCount(), 0);
    EXPECT_EQ(context.labelTable.getCount(), 0);
    EXPECT_EQ(context.threadList.getCount(), 0);
    EXPECT_TRUE(context.lockQueue.empty());
    // Clearing drops the script but keeps what the host registered: functions and include folders
    // survive.
    EXPECT_NE(context.functionTable.find("f"), SCRIPT_NONE);
    EXPECT_EQ(context.includeFolders.size(), 1u);

    context.reset();
    EXPECT_EQ(context.functionTable.getCount(), 0);
    // Even the built-in types that the constructor registered are gone after reset, so a context
    // in this state knows no "int" until it is registered again.
    EXPECT_EQ(context.classTable.find("int"), SCRIPT_NONE);
    EXPECT_TRUE(context.includeFolders.empty());
}

TEST(ScriptContext, ChildFindsTheParentsFunctionsAndClasses)
{
    CScriptContext parent(0);
    ASSERT_TRUE(parent.registerFunction("parentOnly", someFunction, true));
    ASSERT_NE(parent.registerClass("point", PointValue::create, 0), SCRIPT_NONE);
    // The link is made through a thread: setParent takes this one, and the child finds the parent
    // context by way of it.
    CScriptThread* thread = parent.threadList.create("_mainThread");

    // A different thread from the linked one is made current, so the last check can tell a
    // restored pointer from one left on the linked thread.
    CScriptThread* outerThread = parent.threadList.create("outer");
    g_pCurrentThread = outerThread;
    {
        // The inner block destroys the child while the parent and its threads still exist, and
        // before the final check of the current thread.
        CScriptContext child(0);
        // This has to come before setParent, because a linked context refuses registrations.
        ASSERT_TRUE(child.registerFunction("childOwn", otherFunction, false));
        child.setParent(thread);
        EXPECT_EQ(child.getParentContext(), &parent);

        // The upper-case spelling shows that lookup ignores case. A parent's function is reported
        // as a negative number, which getCallback and getReturnsFloat accept as it stands.
        const int32_t function = child.functionTable.find("PARENTONLY");
        EXPECT_LT(function, 0);
        EXPECT_EQ(child.functionTable.getCallback(function), someFunction);
        EXPECT_TRUE(child.functionTable.getReturnsFloat(function));
        EXPECT_EQ(child.functionTable.getCallback("childOwn"), otherFunction);
        // Functions can no longer be registered once the parent is linked.
        EXPECT_FALSE(child.registerFunction("late", otherFunction, false));

        // The child's own copies of the built-in types give way to the parent's records.
        EXPECT_EQ(child.classTable.find("int"), parent.classTable.find("int"));
        // Both contexts use the same number for the class, so a class number means the same on
        // either side of the link.
        const int32_t point = child.classTable.find("point");
        EXPECT_EQ(point, parent.classTable.find("point"));
        CScriptValue* value = child.classTable.createValue(point, "");
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value->getClassName(), "point");
        value->release();
        // Thread ids are also looked up across the link: the child created no thread of its own,
        // yet finds the parent's.
        EXPECT_EQ(child.threadList.findById(thread->lId), thread);

        // Unlinked again, the child numbers its own classes from 0.
        ASSERT_NE(child.classTable.getBase(), 0);
        child.setParent(nullptr);
        EXPECT_EQ(child.classTable.getBase(), 0);
        EXPECT_EQ(child.functionTable.find("parentOnly"), SCRIPT_NONE);
        // With the pointer cleared while the child is still alive, the check after the block can
        // pass only if the child's destructor puts outerThread back.
        g_pCurrentThread = nullptr;
    }
    // The context puts back the thread that was current when it was linked.
    EXPECT_EQ(g_pCurrentThread, outerThread);
    // The pointer is global and would outlive the parent, which owns the thread.
    g_pCurrentThread = nullptr;
}

TEST(ScriptContext, ThreadParametersReachEveryThread)
{
    CScriptContext context(0);
    // The second argument becomes lParam1 and the first lParam2. Here 300 is not taken over, so
    // lParam2 stays at -1, while 10 is accepted.
    context.setThreadParams(300, 10);
    CScriptThread* early = context.threadList.create("early");
    EXPECT_EQ(early->lParam1, 10);
    EXPECT_EQ(early->lParam2, -1);
    context.setThreadParams(7, 8);
    // The new pair also reaches a thread that already exists: (7, 8) gives lParam1 = 8 and lParam2
    // = 7.
    EXPECT_EQ(early->lParam1, 8);
    EXPECT_EQ(early->lParam2, 7);

    CScriptThread* late = context.threadList.create("late");
    EXPECT_GT(late->lId, early->lId);
    EXPECT_TRUE(context.isRunning());
    // Ended threads stay in the list, so isRunning() has to look at the flags and not at the
    // number of threads.
    early->lFlags = late->lFlags = CScriptThread::FLAG_ENDED;
    EXPECT_FALSE(context.isRunning());
}

TEST(ScriptContext, ListsNameOwnFunctionsAndClassesOnePerLine)
{
    CScriptContext context(0);
    // Drops the built-in types, which would otherwise appear in the class list.
    context.reset();
    ASSERT_TRUE(context.registerFunction("print", someFunction, false));
    ASSERT_TRUE(context.registerFunction("string.length", someFunction, false));
    context.registerClass("int", PointValue::create, 0);
    // The old text must disappear: both list calls replace the string and do not append to it.
    km::_string text("old");
    context.listFunctions(text);
    EXPECT_STREQ(text.c_str(), "print\nstring.length\n");
    context.listClasses(text);
    EXPECT_STREQ(text.c_str(), "int\n");
}

TEST(ScriptContext, ArrayClassesGetTheirMembersUnderTheirOwnName)
{
    CScriptContext context(0);
    const int32_t intClass = context.classTable.find("block");
    // The last of the six callbacks differs from the others, so a member bound to the wrong slot
    // shows when "append" is looked up.
    const CScriptArrayMembers members = {someFunction, someFunction, someFunction,
                                         someFunction, someFunction, otherFunction};
    ASSERT_TRUE(context.registerArrayClass(intClass, IntArrayValue::create, "array.block", nullptr, members));
    const int32_t arrayClass = context.classTable.find("ARRAY.BLOCK");
    ASSERT_NE(arrayClass, SCRIPT_NONE);
    EXPECT_EQ(context.classTable.getElementClass(arrayClass), intClass);
    EXPECT_NE(context.classTable.get(arrayClass)->flags & CScriptClassInfo::FLAG_ARRAY, 0u);
    EXPECT_EQ(context.functionTable.getCallback("array.block.add"), someFunction);
    EXPECT_EQ(context.functionTable.getCallback("array.block.append"), otherFunction);

    // The name is taken by now, so a second registration under it is refused.
    EXPECT_FALSE(
        context.registerArrayClass(intClass, IntArrayValue::create, "array.block", nullptr, members));
}
