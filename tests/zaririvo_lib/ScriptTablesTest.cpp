// Function, class and define tables: registration, lookups through parent contexts, inheritance.
#include "zaririvo_lib/FakeContext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Answers a usage request by way of a global: it sets g_scriptUsageText and returns true, and
// getUsage hands that text on. Any other kind of request is declined with false.
bool usageCallback(CScriptValue*, CScriptContext*, CScriptLine*, int16_t kind)
{
    if (kind != SFC_USAGE)
        return false;
    g_scriptUsageText = "(int iFrom[, int iLen])";
    return true;
}

// Declines every request; it stands in wherever a test needs just a callback to register.
bool plainCallback(CScriptValue*, CScriptContext*, CScriptLine*, int16_t)
{
    return false;
}

// Registers prefix0 up to prefix(count - 1) in order, so the number in a name is also its index in
// an empty table. An ASSERT failing in here leaves this helper only, and the calling test runs on.
void addFunctions(FakeContext& context, const char* prefix, int count)
{
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(context.functions.add((prefix + std::to_string(i)).c_str(), plainCallback, false));
}

} // namespace

TEST(ScriptFunctionTable, DuplicateNamesIgnoreLetterCase)
{
    FakeContext context;
    ASSERT_TRUE(context.functions.add("getToken", usageCallback, true));
    // The refused registration must not touch the first record: the callback and the float flag
    // checked below are still those of "getToken".
    EXPECT_FALSE(context.functions.add("GETTOKEN", plainCallback, false));
    EXPECT_EQ(context.functions.getCount(), 1);
    EXPECT_EQ(context.functions.find("gettoKEN"), 0);
    EXPECT_EQ(context.functions.getCallback("GetToken"), usageCallback);
    EXPECT_TRUE(context.functions.getReturnsFloat(0));
    EXPECT_STREQ(context.functions.getUsage(0), "(int iFrom[, int iLen])");
    EXPECT_EQ(context.functions.getUsage(5), nullptr);
}

TEST(ScriptFunctionTable, ParentFunctionsHaveNegativeIndices)
{
    // A parent's function i is seen from the child as i minus the parent's count, and each further
    // level subtracts its own count too. So p3 is 3 - 10 = -7, and g1 is 1 - 5 - 10 = -14. The
    // lowest valid index is -15, the grandparent's g0.
    FakeContext grandparent, parent, child;
    parent.parent = &grandparent;
    addFunctions(grandparent, "g", 5);
    addFunctions(parent, "p", 10);

    // Without parent nothing is found below index 0.
    EXPECT_EQ(child.functions.find("p3"), SCRIPT_NONE);
    EXPECT_EQ(child.functions.get(-1), nullptr);

    child.parent = &parent;
    EXPECT_EQ(child.functions.find("p3"), -7);
    EXPECT_EQ(child.functions.getName(-7), std::string("p3"));
    EXPECT_EQ(child.functions.find("g1"), 1 - 5 - 10);
    EXPECT_EQ(child.functions.getName(1 - 5 - 10), std::string("g1"));
    EXPECT_EQ(child.functions.get(-16), nullptr); // past the grandparent's first function
    EXPECT_EQ(child.functions.find("nothing"), SCRIPT_NONE);
    // The child has no functions of its own, so even index 0 is empty; the parents' functions are
    // reached through negative indices alone.
    EXPECT_EQ(child.functions.get(0), nullptr);

    // Registered before the link, the child's own function wins; after it, a parent name is refused.
    FakeContext early;
    ASSERT_TRUE(early.functions.add("p3", usageCallback, false));
    early.parent = &parent;
    EXPECT_EQ(early.functions.find("p3"), 0);
    EXPECT_FALSE(early.functions.add("p4", usageCallback, false));
}

TEST(ScriptFunctionTable, MemberAndArrayMemberNames)
{
    FakeContext context;
    context.addBasicClasses();
    CScriptValue* prototype = context.make("string");
    // The table name is built from the prototype's class and the member, here "string.length", and
    // is found in any letter case.
    EXPECT_TRUE(context.functions.addMember("length", prototype, plainCallback, false));
    EXPECT_EQ(context.functions.find("STRING.length"), 0);
    // The test gives back its own reference once the registration is done.
    prototype->release();

    const CScriptArrayMembers members = {plainCallback, plainCallback, plainCallback,
                                         plainCallback, plainCallback, plainCallback};
    // Without a prototype the names get the plain "array." prefix.
    EXPECT_TRUE(context.functions.addArrayMembers(nullptr, members));
    for (const char* name :
         {"array.add", "array.delete", "array.swap", "array.clear", "array.fill", "array.append"})
        EXPECT_NE(context.functions.find(name), SCRIPT_NONE) << name;

    // The chain stops at the first refusal.
    FakeContext other;
    ASSERT_TRUE(other.functions.add("array.swap", plainCallback, false));
    EXPECT_FALSE(other.functions.addArrayMembers(nullptr, members));
    // Three entries: the "array.swap" added by hand, plus "array.add" and "array.delete",
    // registered before the refusal. They are not rolled back, and "array.clear" is never reached.
    EXPECT_EQ(other.functions.getCount(), 3);
    EXPECT_EQ(other.functions.find("array.clear"), SCRIPT_NONE);
}

TEST(ScriptClassTable, ChildClassesAreNumberedAfterTheParent)
{
    FakeContext parent;
    parent.addBasicClasses();
    for (const char* name : {"thread", "pfc", "file", "serialbuffer", "dimarray", "keyvalue", "timer"})
        parent.classes.add(name, nullptr, nullptr, 0);
    // Five basic classes and the seven added here. The numbers below rest on this 12, so the test
    // stops if it is wrong.
    ASSERT_EQ(parent.classes.getCount(), 12);

    FakeContext child;
    child.addBasicClasses(); // a fresh context registers the built-in types too
    child.classes.add("unit", nullptr, nullptr, 0);
    child.classes.add("olss", nullptr, nullptr, 0);
    child.parent = &parent;
    // The child holds seven classes at this point. The five the parent knows are dropped, and the
    // remaining two are numbered from the parent's count: "unit" becomes 12 and "olss" 13.
    child.classes.inheritFrom(&parent);
    EXPECT_EQ(child.classes.getBase(), 12);
    EXPECT_EQ(child.classes.getCount(), 2);
    EXPECT_EQ(child.classes.find("unit"), 12);
    EXPECT_EQ(child.classes.find("OLSS"), 13);
    EXPECT_EQ(child.classes.find("Float"), 3); // the parent's record
    // The very same record, not a copy, so a change made through either table shows in both.
    EXPECT_EQ(child.classes.get(3), parent.classes.get(3));
    EXPECT_EQ(child.classes.get(13)->name, "olss");
    EXPECT_EQ(child.classes.get(14), nullptr);
    EXPECT_EQ(child.classes.get(SCRIPT_NONE), nullptr);
    EXPECT_EQ(child.classes.get(-1), nullptr);

    // A class the parent knows is dropped, the other moves down to the base.
    FakeContext second;
    // "timer" stands in front of "unit", so dropping it leaves a gap that "unit" has to close to
    // get index 12.
    second.classes.add("timer", nullptr, nullptr, 0);
    second.classes.add("unit", nullptr, nullptr, 0);
    second.parent = &parent;
    second.classes.inheritFrom(&parent);
    EXPECT_EQ(second.classes.getCount(), 1);
    EXPECT_EQ(second.classes.find("unit"), 12);
    // Once linked, a name the parent knows is refused here too, in any letter case.
    EXPECT_FALSE(second.classes.add("INT", nullptr, nullptr, 0));

    // A compiled context keeps its numbering.
    FakeContext compiled;
    // Its "int" stays although the parent has one, and the base stays 0, so indices handed out
    // before remain valid.
    compiled.compiled = true;
    compiled.classes.add("int", nullptr, nullptr, 0);
    compiled.classes.inheritFrom(&parent);
    EXPECT_EQ(compiled.classes.getBase(), 0);
    EXPECT_EQ(compiled.classes.getCount(), 1);
}

TEST(ScriptClassTable, ValuesArraysAndMembers)
{
    FakeContext context;
    context.addBasicClasses();
    // An array class stores the index of its element class. It can be looked up by name or by
    // index, and a class that is no array answers SCRIPT_NONE.
    context.classes.addArrayClass("array.int", nullptr, nullptr, context.classes.find("int"));
    EXPECT_EQ(context.classes.findElementClass("ARRAY.INT"), context.classes.find("int"));
    EXPECT_EQ(context.classes.findElementClass("float"), SCRIPT_NONE);
    EXPECT_EQ(context.classes.getElementClass(context.classes.find("array.int")),
              context.classes.find("int"));
    EXPECT_EQ(context.classes.getElementClass(context.classes.find("int")), SCRIPT_NONE);

    // "bool" shares the integer factory: its values answer "int" but carry the bool index.
    CScriptValue* flag = context.make("bool");
    EXPECT_STREQ(flag->getClassName(), "int");
    EXPECT_EQ(flag->getClassIndex(), context.classes.find("bool"));
    flag->release();
    EXPECT_EQ(context.classes.createValue(SCRIPT_NONE, ""), nullptr);

    // Three parallel arrays with one entry per member: class index, name and float flag.
    // SCRIPT_NONE marks a member without a class, as "lX" is.
    const int32_t classes[] = {context.classes.find("float"), SCRIPT_NONE};
    const char* const names[] = {"fSpeed", "lX"};
    const uint8_t floats[] = {1, 0};
    context.classes.add("vec", nullptr, nullptr, 0);
    int32_t vec = context.classes.find("vec");
    // The member record has to exist before init is called, which fills the one it is given.
    context.classes.get(vec)->members = std::make_unique<CScriptMemberInfo>();
    CScriptMemberInfo::init(classes, names, context.classes.get(vec)->members.get(), 2, floats);
    EXPECT_EQ(context.classes.getMemberCount(vec), 2);
    EXPECT_EQ(context.classes.findMember(vec, "LX"), 1);
    EXPECT_EQ(context.classes.findMember(vec, "y"), SCRIPT_NONE);
    EXPECT_STREQ(context.classes.getMemberName(vec, 0), "fSpeed");
    EXPECT_EQ(context.classes.getMemberClass(vec, 1), SCRIPT_NONE);
    EXPECT_TRUE(context.classes.isMemberFloat(vec, 0));
    // An index past the last member answers false, just as a class without members answers 0 and
    // nullptr below.
    EXPECT_FALSE(context.classes.isMemberFloat(vec, 2));
    EXPECT_EQ(context.classes.getMemberCount(context.classes.find("int")), 0);
    EXPECT_EQ(context.classes.getMemberName(context.classes.find("int"), 0), nullptr);
}

TEST(ScriptClassTable, ScriptClassesAreDroppedFromTheEndOnly)
{
    FakeContext context;
    context.addBasicClasses();
    context.classes.add("early", nullptr, nullptr, CScriptClassInfo::FLAG_SCRIPT);
    context.classes.add("game", nullptr, nullptr, 0);
    context.classes.add("late", nullptr, nullptr, CScriptClassInfo::FLAG_SCRIPT);
    context.classes.addArrayClass("array.late", nullptr, nullptr, context.classes.find("late"));
    // addArrayClass takes no flags, so the script flag is set afterwards.
    context.classes.get(context.classes.find("array.late"))->flags |= CScriptClassInfo::FLAG_SCRIPT;

    // Removal runs back from the end and stops at "game", the first class without the flag.
    // "early" survives although it carries the flag, because it lies before "game"; so the indices
    // of the classes that remain do not move.
    context.classes.removeScriptClasses();
    EXPECT_EQ(context.classes.find("late"), SCRIPT_NONE);
    EXPECT_EQ(context.classes.find("array.late"), SCRIPT_NONE);
    EXPECT_NE(context.classes.find("early"), SCRIPT_NONE);
    EXPECT_NE(context.classes.find("game"), SCRIPT_NONE);
}

TEST(ScriptDefineTable, LookupsIgnoreCaseAndFallBackToTheParent)
{
    FakeContext parent, child;
    child.parent = &parent;
    parent.defines.add("Max", "10", CScriptDefine::KIND_DEFINE);
    parent.defines.add("ONLYPARENT", "p", CScriptDefine::KIND_DEFINE);
    child.defines.add("max", "20", CScriptDefine::KIND_DEFINE);

    EXPECT_STREQ(parent.defines.find("MAX")->value.getText(), "10");
    // The child's own "max" hides the parent's "Max"; the parent is asked only when the child has
    // no match.
    EXPECT_STREQ(child.defines.find("MAX")->value.getText(), "20");
    EXPECT_STREQ(child.defines.find("onlyParent")->value.getText(), "p");
    EXPECT_EQ(child.defines.find("missing"), nullptr);

    child.defines.add("v", "1", CScriptDefine::KIND_VDEFINE);
    const CScriptDefine* older = child.defines.find("v");
    // Unlike functions and classes, a define may be added again under the same name. Both records
    // are kept, which makes three with "max", and the lookup returns the newest.
    child.defines.add("V", "2", CScriptDefine::KIND_VDEFINE);
    EXPECT_EQ(child.defines.getCount(), 3);
    EXPECT_STREQ(child.defines.find("v")->value.getText(), "2");
    EXPECT_STREQ(older->value.getText(), "1"); // records stay in place as the table grows
    EXPECT_EQ(child.defines.find("v")->kind, CScriptDefine::KIND_VDEFINE);

    // Empties the child's table alone, so "max" now falls through to the parent's 10.
    child.defines.clear();
    EXPECT_STREQ(child.defines.find("max")->value.getText(), "10");
}
