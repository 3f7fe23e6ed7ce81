// Stacks: variable lookups by block, pops, compiled indices, the debugger's view and saved stacks.
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptScope.h"
#include "zaririvo_lib/scriptvarct.h"
#include "kmgen_lib/csb.h"

#include "zaririvo_lib/FakeContext.h"
#include "zaririvo_lib/RaisedErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A stack built from a layout: "#n" pushes a block marker returning n, any other text an int.
struct StackFixture
{
    // Declared before the scope, which points into its class table, and therefore destroyed after
    // it.
    FakeContext context;
    CScriptScope scope{nullptr, &context.classes};

    explicit StackFixture(std::vector<std::string> layout = {})
    {
        // Has to come before the first push, because values are made by looking up their class by
        // name.
        context.addBasicClasses();
        for (const std::string& entry : layout)
            push(entry);
    }

    // An ASSERT inside only leaves this method; the constructor's loop would still go on with the
    // next entry.
    void push(const std::string& entry)
    {
        if (entry[0] == '#') {
            CScriptValue* marker = context.make("block");
            // The text after '#' becomes the marker's value, so "#17" pushes a marker that
            // popBlock later returns as 17.
            marker->setValue(std::stoi(entry.substr(1)));
            ASSERT_TRUE(scope.declare(CScriptScope::BLOCK_BEGIN, marker, true));
        } else {
            ASSERT_TRUE(scope.declare(entry.c_str(), context.make("int"), true));
        }
    }

    // Lists the entries from the bottom of the stack to the top, block markers included.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (int32_t i = 0; i < scope.getCount(); ++i)
            result.push_back(scope.getName(i));
        return result;
    }
};

} // namespace

TEST(ScriptScope, FindVariableIndexForms)
{
    struct Case
    {
        std::vector<std::string> layout;
        const char* name;
        // Expected result when every block may be searched; the field below is for the current
        // block only.
        int32_t anyBlock;
        int32_t currentBlock;
    };
    // An entry above at least one marker is given by its plain position, one below the first
    // marker by SCRIPT_LOOSE_INDEX plus its position. Without a marker the whole stack counts as
    // the current block, so "b" in {"a", "b"} is found both ways. In the fourth case "b" lies
    // above a marker but not in the innermost block: 2 when all blocks are searched, SCRIPT_NONE
    // otherwise.
    const Case cases[] = {
        {{"x", "#0", "x"}, "X", 2, 2},
        {{"x", "#0"}, "x", SCRIPT_LOOSE_INDEX, SCRIPT_NONE},
        {{"a", "b"}, "b", SCRIPT_LOOSE_INDEX + 1, SCRIPT_LOOSE_INDEX + 1},
        {{"a", "#0", "b", "#0", "c"}, "b", 2, SCRIPT_NONE},
        {{"a", "b"}, "c", SCRIPT_NONE, SCRIPT_NONE},
    };
    for (const Case& c : cases) {
        StackFixture stack(c.layout);
        EXPECT_EQ(stack.scope.findVariable(c.name, false), c.anyBlock) << c.name;
        EXPECT_EQ(stack.scope.findVariable(c.name, true), c.currentBlock) << c.name;
    }
}

TEST(ScriptScope, DeclarationsShadowOnlyOutsideTheCurrentBlock)
{
    StackFixture stack({"x", "#0"});
    CScriptValue* inner = stack.context.make("int");
    // The outer "x" lies below the marker, so it does not stand in the way. Names are compared
    // without regard to case, so "X" and "x" clash once they share a block.
    EXPECT_TRUE(stack.scope.declare("X", inner, false));
    CScriptValue* twice = stack.context.make("int");
    EXPECT_FALSE(stack.scope.declare("x", twice, false)); // refused: still the caller's
    twice->release();
    EXPECT_FALSE(stack.scope.declare("y", nullptr, false));
    EXPECT_EQ(stack.scope.getValue("x"), inner);
    // Both index forms reach the same entry; the loose one is taken as a position from the bottom.
    EXPECT_EQ(stack.scope.getValue(SCRIPT_LOOSE_INDEX + 2), inner);
    EXPECT_EQ(stack.scope.getValue(SCRIPT_NONE), nullptr);
    EXPECT_EQ(stack.scope.getValue(3), nullptr);

    EXPECT_TRUE(stack.scope.remove("x")); // the innermost one
    EXPECT_EQ(stack.names(), (std::vector<std::string>{"x", CScriptScope::BLOCK_BEGIN}));
    EXPECT_FALSE(stack.scope.remove("nothing"));
}

TEST(ScriptScope, PopBlockRemovesDownToTheMarker)
{
    StackFixture stack({"a", "#17", "b", "c"});
    // The marker goes together with the entries above it, and its value is the result.
    EXPECT_EQ(stack.scope.popBlock(), 17);
    EXPECT_EQ(stack.names(), std::vector<std::string>{"a"});

    StackFixture plain({"a", "b"});
    // With no marker to stop at, the whole stack is emptied and the result is -1, as it is for a
    // stack that is already empty.
    EXPECT_EQ(plain.scope.popBlock(), -1);
    EXPECT_EQ(plain.scope.getCount(), 0);
    EXPECT_EQ(plain.scope.popBlock(), -1);
}

TEST(ScriptScope, TopBlocksByKind)
{
    StackFixture stack({"a", "#1"});
    // An ordinary block marker does not count as a function block.
    EXPECT_EQ(stack.scope.topFunctionBlock(), nullptr);
    CScriptValue* function = stack.context.make("block");
    function->setValue(5);
    stack.scope.declare(CScriptScope::FUNCTION_BLOCK_BEGIN, function, true);
    stack.push("#9");
    EXPECT_EQ(stack.scope.topBlock()->getValue(), 9);
    // The search passes over the ordinary marker "#9" on top and stops at the function marker
    // below it.
    EXPECT_EQ(stack.scope.topFunctionBlock(), function);
}

TEST(ScriptScope, CompiledIndicesAreCheckedAgainstTheStack)
{
    StackFixture stack({"g", "#0", "a", "b", "c", "d", "e"});
    // A local compiled at distance 2 from the top of a 5-entry scope, run on 7 entries.
    EXPECT_EQ(stack.scope.getCompiledPosition(2), 4);
    EXPECT_EQ(stack.scope.getCompiledPosition(SCRIPT_LOOSE_INDEX), 0);

    RaisedErrors errors;
    // With 7 entries both forms end at 6, so 7 is the first value out of range. Each refused index
    // raises exactly one error.
    for (int32_t index : {7, -1, SCRIPT_LOOSE_INDEX + 7, SCRIPT_NONE, INT32_MAX})
        EXPECT_EQ(stack.scope.getCompiledPosition(index), -1) << index;
    ASSERT_EQ(errors.texts().size(), 5u);
    EXPECT_NE(errors.texts()[0].find("outside the stack of 7 entries"), std::string::npos);

    // The reader that raises nothing finds the same entries and nothing where the position raises.
    const CScriptScope::CompiledReader reader(stack.scope);
    for (int32_t index : {0, 2, 6, SCRIPT_LOOSE_INDEX, SCRIPT_LOOSE_INDEX + 6}) {
        ASSERT_NE(reader.peek(index), nullptr) << index;
        EXPECT_EQ(reader.peek(index), stack.scope.valueAtCompiledIndex(index)) << index;
    }
    for (int32_t index : {7, -1, -2, SCRIPT_LOOSE_INDEX + 7, SCRIPT_LOOSE_INDEX - 1, SCRIPT_NONE, INT32_MAX})
        EXPECT_EQ(reader.peek(index), nullptr) << index;
    // Still the five errors from above: none of the peeks added one.
    EXPECT_EQ(errors.texts().size(), 5u);
}

TEST(ScriptScope, BindReferenceReplacesTheEntryValue)
{
    StackFixture caller({"x"});
    StackFixture callee({"#0", "param", "local"});
    CScriptValue* x = caller.scope.getValue("x");
    // Index 1 counts from the top of three entries: 3 - 1 - 1 = 1, which is "param".
    EXPECT_TRUE(callee.scope.bindReference(1, x)); // "param", one below the top
    callee.scope.getValue("param")->setValue(44);
    EXPECT_EQ(x->getValue(), 44);
    // The count covers the binding and not the caller's own entry: it is 1 while bound and returns
    // to 0 when the callee's block is popped, leaving "x" alive in the caller's stack.
    EXPECT_EQ(x->getRefCount(), 1);

    RaisedErrors errors;
    // Three entries allow distances 0 to 2, so 3 is refused with an error and the count of "x"
    // does not change.
    EXPECT_FALSE(callee.scope.bindReference(3, x));
    EXPECT_EQ(errors.texts().size(), 1u);
    callee.scope.popBlock();
    EXPECT_EQ(x->getRefCount(), 0);
}

TEST(ScriptScope, CompileScopePopsWithoutAskingMarkersForValues)
{
    FakeContext context;
    context.addBasicClasses();
    // Built without a class table: while compiling, entries stand for a class and hold no run-time
    // value.
    CScriptScope compileScope;
    int32_t block = context.classes.find("block");
    int32_t number = context.classes.find("int");
    compileScope.declare("g", new CScriptVarCT(context.classes.get(number), number), false);
    compileScope.declare(CScriptScope::BLOCK_BEGIN, new CScriptVarCT(context.classes.get(block), block),
                         true);
    compileScope.declare("l", new CScriptVarCT(context.classes.get(number), number), false);
    EXPECT_EQ(compileScope.findVariable("l", true), 2);
    EXPECT_EQ(compileScope.findVariable("g", false), SCRIPT_LOOSE_INDEX);

    int reports = 0;
    static int* counter = &reports;
    // Counts every assertion report, so that a marker being asked for a value it does not have
    // would show up.
    SetScriptAssertionHook([](const char*, const char*, int) { ++*counter; });
    // A marker was found and removed, yet the result is -1, because a compile-time marker has no
    // value to return. Only "g" below it remains.
    EXPECT_EQ(compileScope.popBlock(), -1);
    SetScriptAssertionHook(nullptr);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(compileScope.getCount(), 1);
}

TEST(ScriptScope, DebuggerViewOfEntries)
{
    StackFixture stack;
    CScriptValue* real = stack.context.make("float");
    real->setFloatValue(1.5f);
    CScriptValue* text = stack.context.make("string");
    text->setText("hi there");
    stack.scope.declare("f", real, false);
    stack.scope.declare("s", text, false);
    stack.scope.declare("r", new CScriptReference(real, -1), false);
    // Set on the float after the reference was made, so the flags seen through "r" have to be read
    // from the target at the time of the call.
    real->setFlags(0x20);

    CScriptStackEntryView view;
    ASSERT_TRUE(stack.scope.describeEntry(0, view));
    // Floats are shown with three decimals, strings in quotes.
    EXPECT_EQ(view.text, "1.500");
    ASSERT_TRUE(stack.scope.describeEntry(1, view));
    EXPECT_EQ(view.text, "\"hi there\"");
    EXPECT_EQ(view.className, "string");
    ASSERT_TRUE(stack.scope.describeEntry(SCRIPT_LOOSE_INDEX + 2, view));
    EXPECT_EQ(view.name, "r");
    EXPECT_TRUE(view.isReference);
    // A reference is described by the class and flags of its target; only isReference tells the
    // two apart.
    EXPECT_EQ(view.className, "float");
    EXPECT_EQ(view.flags, 0x20);
    EXPECT_FALSE(stack.scope.describeEntry(3, view));
}

TEST(ScriptScope, SavedStackLoadsWithNamesFlagsAndCounts)
{
    StackFixture source;
    CScriptValue* number = source.context.make("int");
    number->setValue(-5);
    CScriptValue* flag = source.context.make("bool");
    flag->setValue(5);
    CScriptValue* text = source.context.make("string");
    text->setText("a b");
    CScriptValue* empty = source.context.make("string");
    empty->setText("");
    source.scope.declare("number", number, false);
    source.push("#3");
    source.scope.declare("flag", flag, false);
    source.scope.declare("text", text, false);
    source.scope.declare("empty", empty, false);
    source.scope.declare("ref", new CScriptReference(number, -1), false);
    source.scope.declare("nothing", source.context.make("string"), false);
    number->setFlags(0x10);

    km::_datastream stream(256);
    ASSERT_TRUE(source.scope.save(stream));
    // Kept before rewinding, so that loading can be shown to consume exactly the bytes that were
    // saved, no more and no less.
    const int32_t written = stream.getPos();
    stream.rewind();

    StackFixture target;
    ASSERT_TRUE(target.scope.load(stream));
    EXPECT_EQ(stream.getPos(), written);
    // Checked with ASSERT because the loop below uses the source's positions on both stacks.
    ASSERT_EQ(target.names(), source.names());
    for (int32_t i = 0; i < source.scope.getCount(); ++i) {
        EXPECT_EQ(target.scope.getValue(i)->getFlags(), source.scope.getValue(i)->getFlags()) << i;
        EXPECT_EQ(target.scope.getValue(i)->getRefCount(), source.scope.getValue(i)->getRefCount()) << i;
    }
    CScriptValue* loadedNumber = target.scope.getValue("number");
    EXPECT_EQ(loadedNumber->getValue(), -5);
    // The count of 1 stands for the reference "ref". It comes from the record, although that
    // reference is not linked yet.
    EXPECT_EQ(loadedNumber->getRefCount(), 1);
    EXPECT_EQ(target.scope.topBlock()->getValue(), 3);
    // A bool comes back as a value of the class "int".
    EXPECT_EQ(target.scope.getValue("flag")->getClassIndex(), target.context.classes.find("int"));
    // The number 5 survives as it was set and is not reduced to 1.
    EXPECT_EQ(target.scope.getValue("flag")->getValue(), 5);
    EXPECT_STREQ(target.scope.getValue("text")->getText(), "a b");
    EXPECT_STREQ(target.scope.getValue("empty")->getText(), ""); // empty, not "no text"
    // The record cannot tell "no text" from an empty one: both load as an empty text.
    EXPECT_STREQ(target.scope.getValue("nothing")->getText(), "");

    // The reference names its target by identity and is linked by the caller.
    auto* reference = dynamic_cast<CScriptReference*>(target.scope.getValue("ref"));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->getTarget(), nullptr);
    EXPECT_EQ(reference->getTargetIdentity(), loadedNumber->getSaveIdentity());
    EXPECT_NE(reference->getTargetIdentity(), 0u);
    reference->relink(loadedNumber);
    // Writing through the relinked reference changes the number itself, which proves the link.
    reference->setValue(8);
    EXPECT_EQ(loadedNumber->getValue(), 8);
}

TEST(ScriptScope, UnreadableSavedStacksAreRefused)
{
    // Writes a stack record with a single entry field by field; the order must match what load
    // reads. Only the class name varies. The stream is returned positioned at its end, so callers
    // either rewind it or use the position as its length.
    auto savedStack = [](const char* typeName) {
        km::_datastream stream(64);
        stream.writeString("stack");
        stream.writeLong(0);
        stream.writeLong(1);
        stream.writeString("v");
        stream.writeString(typeName);
        stream.writeLong(1);
        stream.writeUShort(0);
        stream.writeShort(0);
        stream.writeString("8");
        stream.writeLong(4);
        stream.writeString("8");
        return stream;
    };

    RaisedErrors errors;
    {
        StackFixture target;
        km::_datastream stream = savedStack("unit");
        stream.rewind();
        EXPECT_FALSE(target.scope.load(stream));
        // A refused load leaves no half-read entry behind.
        EXPECT_EQ(target.scope.getCount(), 0);
        ASSERT_EQ(errors.texts().size(), 1u);
        EXPECT_NE(errors.texts()[0].find("variable 'v' of unknown class 'unit'"), std::string::npos);
    }
    {
        // Cut inside the value's own record.
        km::_datastream full = savedStack("int");
        // Leaves off the last 5 bytes, so the class is known and reading fails only within the
        // value.
        km::_datastream cut(full.getBuffer(), full.getPos() - 5);
        StackFixture target;
        EXPECT_FALSE(target.scope.load(cut));
        // The error collector spans all blocks of the test: this is the second text after the one
        // above.
        EXPECT_EQ(errors.texts().size(), 2u);
    }
    {
        // Another format number reads nothing more.
        km::_datastream stream(16);
        stream.writeString("stack");
        stream.writeLong(1);
        stream.rewind();
        StackFixture target;
        // An unfamiliar format is not a failure: load returns true and leaves the stack empty,
        // unlike the two cases before.
        EXPECT_TRUE(target.scope.load(stream));
        EXPECT_EQ(target.scope.getCount(), 0);
    }
}

TEST(ScriptScope, NamesOfEveryLengthAndOriginComeBackAsDeclared)
{
    // Names of their own are copied beside the entry, lasting ones are shared.
    const std::vector<std::string> own = {"a", std::string(15, 'b'), std::string(16, 'c'),
                                          std::string(300, 'd')};
    const char* lasting = CScriptScope::lastingName("sharedName");
    ASSERT_NE(lasting, nullptr);
    // Equal texts give the same pointer even when they come from different buffers, so a lasting
    // name can be shared instead of copied.
    EXPECT_EQ(CScriptScope::lastingName(std::string("sharedName").c_str()), lasting);
    EXPECT_NE(CScriptScope::lastingName("otherName"), lasting);
    // Not every name can be made lasting: one of 300 characters gets nullptr and has to go through
    // declare, as the long name above does.
    EXPECT_EQ(CScriptScope::lastingName(std::string(300, 'x').c_str()), nullptr);

    StackFixture source;
    for (const std::string& name : own)
        ASSERT_TRUE(source.scope.declare(name.c_str(), source.context.make("int"), true));
    source.scope.declareLasting(lasting, source.context.make("int"));
    // Many more entries move the earlier ones in memory.
    for (int i = 0; i < 100; ++i)
        source.push("n" + std::to_string(i));
    std::vector<std::string> expected = own;
    expected.push_back("sharedName");
    for (int i = 0; i < 100; ++i)
        expected.push_back("n" + std::to_string(i));
    EXPECT_EQ(source.names(), expected);
    // The name of 300 characters is found in full at position 3, and the shared one right behind
    // it at 4, again in any letter case.
    EXPECT_EQ(source.scope.findVariable(own[3].c_str(), false), SCRIPT_LOOSE_INDEX + 3);
    EXPECT_EQ(source.scope.findVariable("SHAREDNAME", false), SCRIPT_LOOSE_INDEX + 4);

    km::_datastream stream(256);
    ASSERT_TRUE(source.scope.save(stream));
    stream.rewind();
    StackFixture target;
    ASSERT_TRUE(target.scope.load(stream));
    EXPECT_EQ(target.names(), expected);
    // Removes an entry from the middle; all later ones move down by one and keep their names.
    EXPECT_TRUE(source.scope.remove(own[2].c_str()));
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(source.names(), expected);
}

TEST(ScriptScope, AnEntryIsABlockWhileItsValueIsOne)
{
    StackFixture stack({"a", "#4", "b"});
    // A loaded reference has no target until it is relinked; linked to a marker, it is a block.
    CScriptValue* marker = stack.context.make("block");
    marker->setValue(8);
    auto* link = new CScriptReference();
    stack.scope.declare("link", link, true);
    stack.push("c");
    // The unlinked reference on the stack is passed over, so the marker with the value 4 is still
    // the top block.
    EXPECT_EQ(stack.scope.topBlock()->getValue(), 4);
    link->relink(marker);
    // The result is the reference entry itself, not the marker it points to.
    EXPECT_EQ(stack.scope.topBlock(), link);
    // Unlinked before the marker is released, so the entry left on the stack does not point to a
    // freed value. The marker was never declared, so releasing it is up to the test.
    link->relink(nullptr);
    marker->release();

    // A slot handed out for replacement counts as whatever it holds afterwards.
    CScriptValue** place = stack.scope.getValuePlace(SCRIPT_LOOSE_INDEX + 4);
    ASSERT_NE(place, nullptr);
    // Writing to the slot replaces the pointer only; the previous value has to be kept and
    // released by hand.
    CScriptValue* old = *place;
    *place = stack.context.make("block");
    (*place)->setValue(6);
    old->release();
    EXPECT_EQ(stack.scope.topBlock()->getValue(), 6);
    // The entry is still named "c" but now holds a block, so the pop stops right there and removes
    // just this one.
    EXPECT_EQ(stack.scope.popBlock(), 6);
    EXPECT_EQ(stack.names(), (std::vector<std::string>{"a", CScriptScope::BLOCK_BEGIN, "b", "link"}));

    // A function marker is known by its name in any letter case (as a loaded stack spells it).
    CScriptValue* function = stack.context.make("block");
    function->setValue(3);
    stack.scope.declare("__FuncBlockBegin", function, true);
    stack.push("#9");
    EXPECT_EQ(stack.scope.topFunctionBlock(), function);
    // The pops undo the stack from the top: 9, then the function marker with 3, which ends a pop
    // like an ordinary one. The last takes "link" and "b" along with the marker 4.
    EXPECT_EQ(stack.scope.popBlock(), 9);
    EXPECT_EQ(stack.scope.popBlock(), 3);
    EXPECT_EQ(stack.scope.popBlock(), 4);
    EXPECT_EQ(stack.names(), std::vector<std::string>{"a"});
}
