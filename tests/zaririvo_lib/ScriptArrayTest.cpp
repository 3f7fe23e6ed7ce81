// Arrays: the library's array classes, indexing with and without a running thread, resizing,
// assignment and append, the member functions and the saved record.
#include "zaririvo_lib/ScriptArray.h"
#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptLibraryFunctions.h"
#include "zaririvo_lib/ScriptReference.h"
#include "kmgen_lib/csb.h"

#include "zaririvo_lib/RaisedErrors.h"
#include "zaririvo_lib/RegisteredCall.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks script arrays from two sides: directly through the CScriptArray methods, and through the
// registered script functions that RegisteredCall looks up by name and runs on an array. Every
// test gets a fresh context, whose class table creates the arrays, and the arrays are locals of
// the test body, so they go before the context does. Refusals are checked by the texts
// RaisedErrors gathers while it is in scope, as well as by the state the array is left in.
struct Arrays : ::testing::Test
{
    CScriptContext context{0};

    // A new array of the class, owned by the test.
    std::unique_ptr<CScriptArray> make(const char* className)
    {
        CScriptValue* value = context.classTable.createValue(context.classTable.find(className), "");
        // The cast gives null for an unknown class or one that is no array, so a wrong name is
        // reported here with its text. The expectation does not stop the test, and the caller then
        // receives a null pointer.
        auto* array = dynamic_cast<CScriptArray*>(value);
        EXPECT_NE(array, nullptr) << className;
        return std::unique_ptr<CScriptArray>(array);
    }

    static std::vector<float> floats(CScriptArray& array)
    {
        std::vector<float> out;
        for (int32_t i = 0; i < array.getCount(); ++i)
            out.push_back(array.elementAt(i)->getFloatValue());
        return out;
    }
    // Tests that have a local array called ints or floats must call these helpers as Arrays::ints
    // and Arrays::floats, because the local hides the member.
    static std::vector<int32_t> ints(CScriptArray& array)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < array.getCount(); ++i)
            out.push_back(array.elementAt(i)->getValue());
        return out;
    }
};

} // namespace

TEST_F(Arrays, LibraryArrayClassesAndTheirMembers)
{
    for (const char* name : {"array.int", "array.string", "array.bool", "array.float", "array.pfc",
                             "array.file", "array.serialbuffer", "array.keyvalue", "array.timer"}) {
        const int32_t index = context.classTable.find(name);
        ASSERT_NE(index, SCRIPT_NONE) << name;
        // Skipping the six characters of "array." leaves the element's class name: "array.int"
        // gives "int", which must be the class the table recorded for the elements.
        EXPECT_EQ(context.classTable.getElementClass(index), context.classTable.find(name + 6)) << name;
        EXPECT_EQ(context.classTable.getMemberCount(index), 1);
        EXPECT_STREQ(context.classTable.getMemberName(index, 0), "size");
        // The size is a bare number without a script class of its own, which is why it cannot be
        // fetched as a variable either.
        EXPECT_EQ(context.classTable.getMemberClass(index, 0), SCRIPT_NONE);
        // Member functions are registered under the full class name, such as "array.int.add", so
        // each array class needs its own set.
        for (const char* member : {"add", "delete", "swap", "clear", "fill", "append"})
            EXPECT_NE(context.functionTable.find((std::string(name) + "." + member).c_str()), SCRIPT_NONE)
                << name << "." << member;
        EXPECT_STREQ(make(name)->getClassName(), name);
    }
    for (const char* name : {"array.add", "array.append", "array.int.find", "array.string.find"})
        EXPECT_NE(context.functionTable.find(name), SCRIPT_NONE) << name;
    // Searching is registered for the int and string arrays but not for floats.
    EXPECT_EQ(context.functionTable.find("array.float.find"), SCRIPT_NONE);
    EXPECT_STREQ(CScriptArray().getClassName(), "array");
}

TEST_F(Arrays, SizeMemberResizes)
{
    auto array = make("array.int");
    EXPECT_EQ(array->getMemberValue(0), 0);
    // Writing the size member is what resizes: going from 0 to 3 creates three elements of the
    // element class at once.
    array->setMemberValue(0, 3);
    ASSERT_EQ(array->getCount(), 3);
    EXPECT_STREQ(array->elementAt(2)->getClassName(), "int");
    EXPECT_EQ(array->elementAt(2)->getClassIndex(), context.classTable.find("int"));
    array->elementAt(0)->setValue(5);
    // Shrinking from 3 to 1 drops elements at the end, so the 5 stored at index 0 survives.
    array->setMemberValue(0, 1);
    EXPECT_EQ(ints(*array), std::vector<int32_t>{5});
    // Index 0 is the sole member, so writing member 1 is refused.
    EXPECT_FALSE(array->setMemberValue(1, 3));
    EXPECT_EQ(array->getMemberVar(0), nullptr);

    RaisedErrors errors;
    // A negative size leaves an empty array and raises one error. The text names element -1, not
    // the requested -2.
    array->setMemberValue(0, -2);
    EXPECT_EQ(array->getCount(), 0);
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_EQ(errors.texts()[0], "accessing out-of-bounds element: -1");
}

TEST_F(Arrays, IndexingNeedsARunningThread)
{
    auto array = make("array.int");
    array->setMemberValue(0, 3);
    array->elementAt(2)->setValue(9);
    // While compiling, any index stands for the first element.
    EXPECT_EQ(array->getArrayElement(7), array->elementAt(0));
    // An empty array has no first element to stand in, so the caller must expect null here even
    // while compiling.
    EXPECT_EQ(make("array.int")->getArrayElement(0), nullptr);

    // From here on a thread is running, and getArrayElement takes the index literally and checks
    // it against the bounds.
    RunningThread thread(context);
    EXPECT_EQ(array->getArrayElement(2)->getValue(), 9);
    RaisedErrors errors;
    // With three elements the valid indexes are 0 to 2, so 3 is the first one past the end. Both
    // bad indexes give null and raise one error each.
    EXPECT_EQ(array->getArrayElement(3), nullptr);
    EXPECT_EQ(array->getArrayElement(-1), nullptr);
    EXPECT_EQ(errors.texts(), (std::vector<std::string>{"accessing out-of-bounds element: 3",
                                                        "accessing out-of-bounds element: -1"}));
}

TEST_F(Arrays, DeleteOutOfBoundsKeepsTheArray)
{
    auto array = make("array.int");
    array->setMemberValue(0, 3);
    RaisedErrors errors;
    RegisteredCall call(context, "array.int.delete", {5});
    // RegisteredCall puts 0xDEADBEEF into the result before running. Finding it unchanged shows
    // that a refused delete writes no result, although the callback itself still reports success.
    // No thread is running, so this bounds check does not depend on one as getArrayElement does.
    EXPECT_EQ(call.result(array.get()), static_cast<int32_t>(0xDEADBEEF));
    EXPECT_EQ(array->getCount(), 3);
    EXPECT_EQ(errors.texts(),
              (std::vector<std::string>{"accessing out-of-bounds element: 5",
                                        "out of boundaries-error: cannot access element 5..."}));
    EXPECT_EQ(RegisteredCall(context, "array.int.delete", {1}).result(array.get()), 1);
    EXPECT_EQ(array->getCount(), 2);
}

TEST_F(Arrays, SwapExchangesValuesInPlace)
{
    RunningThread thread(context);
    auto array = make("array.float");
    RegisteredCall(context, "array.float.fill", {1.5f, 2.5f, 3.5f}).run(array.get());
    // A reference to an element follows the element's place, not its old value.
    CScriptReference first(array->elementAt(0), -1);
    // The values move while the element objects stay where they are, so a reference taken before
    // the swap remains valid and reads 3.5 afterwards.
    EXPECT_EQ(RegisteredCall(context, "array.float.swap", {0, 2}).result(array.get()), 1);
    EXPECT_EQ(floats(*array), (std::vector<float>{3.5f, 2.5f, 1.5f}));
    EXPECT_EQ(first.getFloatValue(), 3.5f);

    auto texts = make("array.string");
    RegisteredCall(context, "array.string.fill", {"x", "y"}).run(texts.get());
    RegisteredCall(context, "array.string.swap", {0, 1}).run(texts.get());
    EXPECT_STREQ(texts->elementAt(0)->getText(), "y");
    EXPECT_STREQ(texts->elementAt(1)->getText(), "x");

    RaisedErrors errors;
    // Parameters are counted from 0 in the error text: the bad index 3 is the second argument and
    // is reported as parameter 1.
    RegisteredCall(context, "array.float.swap", {1, 3}).run(array.get());
    // The index is cut to 16 bits: 65536 + 4 is 0x10004, whose low half is 4, and 4 is what the
    // errors name. It is still outside the three elements, so the swap is refused.
    RegisteredCall(context, "array.float.swap", {65536 + 4, 0}).run(array.get());
    EXPECT_EQ(errors.texts(), (std::vector<std::string>{
                                  "accessing out-of-bounds element: 3",
                                  "out of boundaries-error in parameter 1: cannot access element 3...",
                                  "accessing out-of-bounds element: 4",
                                  "out of boundaries-error in parameter 0: cannot access element 4...",
                              }));
    // Neither refused swap may have moved a value, even though one index of each pair was valid.
    EXPECT_EQ(floats(*array), (std::vector<float>{3.5f, 2.5f, 1.5f}));
}

TEST_F(Arrays, AssignmentChecksTheElementClass)
{
    auto ints = make("array.int");
    RegisteredCall(context, "array.int.fill", {1, 2}).run(ints.get());
    auto strings = make("array.string");
    RegisteredCall(context, "array.string.fill", {"a"}).run(strings.get());
    RaisedErrors errors;
    EXPECT_FALSE(strings->assignFrom(ints.get()));
    // A refused assignment still empties its target: the "a" filled in above is gone. Callers
    // cannot count on the old contents after a false result.
    EXPECT_EQ(strings->getCount(), 0);
    EXPECT_EQ(errors.texts(), std::vector<std::string>{"array type mismatch: array.string != array.int..."});

    auto copy = make("array.int");
    // The source may be a reference, and assignment must look through it to the array behind it.
    CScriptReference reference(ints.get(), -1);
    EXPECT_TRUE(copy->assignFrom(&reference));
    EXPECT_EQ(Arrays::ints(*copy), (std::vector<int32_t>{1, 2}));
    // The copy holds element objects of its own, so changing one array later does not show in the
    // other.
    EXPECT_NE(copy->elementAt(0), ints->elementAt(0));
    // Assigning an array to itself must keep both elements. Clearing the target first would clear
    // the source along with it.
    EXPECT_TRUE(copy->assignFrom(copy.get()));
    EXPECT_EQ(copy->getCount(), 2);
}

TEST_F(Arrays, FillAndAddTakeEachElementsKind)
{
    auto ints = make("array.int");
    auto floats = make("array.float");
    // The element class decides the conversion, not the argument: 2.5 becomes 2 in the int array
    // but stays 2.5 in the float array, where the int literals 1 and 3 become floats.
    RegisteredCall(context, "array.int.fill", {1, 2.5f, 3}).run(ints.get());
    RegisteredCall(context, "array.float.fill", {1, 2.5f, 3}).run(floats.get());
    EXPECT_EQ(Arrays::ints(*ints), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Arrays::floats(*floats), (std::vector<float>{1.0f, 2.5f, 3.0f}));

    auto strings = make("array.string");
    CScriptStringValue text;
    text.setText("var");
    RegisteredCall(context, "array.string.add", {"lit"}).run(strings.get());
    // A text is taken from a variable as well as from a literal. The call borrows the variable,
    // which remains the test's own.
    RegisteredCall(context, "array.string.add", {&text}).run(strings.get());
    {
        // A number is no text: the element is added without one, and the copy is refused loudly.
        RaisedErrors errors;
        // The number is treated as the address of a text, which is why the error shows 7 as
        // 0x00000007.
        RegisteredCall(context, "array.string.add", {7}).run(strings.get());
        EXPECT_EQ(errors.texts(), std::vector<std::string>{"tried to copy invalid string from address: 0x00000007"});
    }
    // The refused text does not undo the add, so the count is 3 and the last element's text is
    // null. Code reading string elements has to allow for that.
    ASSERT_EQ(strings->getCount(), 3);
    EXPECT_STREQ(strings->elementAt(0)->getText(), "lit");
    EXPECT_STREQ(strings->elementAt(1)->getText(), "var");
    EXPECT_EQ(strings->elementAt(2)->getText(), nullptr);
    RegisteredCall(context, "array.string.clear", {}).run(strings.get());
    EXPECT_EQ(strings->getCount(), 0);
}

TEST_F(Arrays, AppendKeepsFractionsAndDoublesItself)
{
    auto a = make("array.float");
    auto b = make("array.float");
    RegisteredCall(context, "array.float.fill", {0.25f}).run(a.get());
    RegisteredCall(context, "array.float.fill", {1.5f, 2.75f}).run(b.get());
    EXPECT_EQ(RegisteredCall(context, "array.float.append", {b.get()}).result(a.get()), 0);
    EXPECT_EQ(Arrays::floats(*a), (std::vector<float>{0.25f, 1.5f, 2.75f}));
    // Appending an array to itself takes it from 3 to 6 elements. The source count has to be fixed
    // before growing, since a loop that followed the growing count would not end.
    RegisteredCall(context, "array.float.append", {a.get()}).run(a.get());
    EXPECT_EQ(a->getCount(), 6);

    auto ints = make("array.int");
    RaisedErrors errors;
    // Append does not convert between element classes as fill does: the float array is refused
    // whole and the int array stays empty.
    RegisteredCall(context, "array.int.append", {a.get()}).run(ints.get());
    RegisteredCall(context, "array.int.append", {5}).run(ints.get());
    EXPECT_EQ(ints->getCount(), 0);
    EXPECT_EQ(errors.texts(),
              (std::vector<std::string>{"array type mismatch: array.int != array.float...",
                                        "array.int.append; the argument is not an array..."}));
}

TEST_F(Arrays, Find)
{
    auto ints = make("array.int");
    RegisteredCall(context, "array.int.fill", {4, 7, 7}).run(ints.get());
    // With 4, 7, 7 the first match wins, so the result is index 1. A value that is not there gives
    // -1.
    EXPECT_EQ(RegisteredCall(context, "array.int.find", {7}).result(ints.get()), 1);
    EXPECT_EQ(RegisteredCall(context, "array.int.find", {9}).result(ints.get()), -1);
    EXPECT_STREQ(UsageOf(context, "array.int.find"), "(int)");

    auto strings = make("array.string");
    strings->setMemberValue(0, 1); // an element without text is passed over
    RegisteredCall(context, "array.string.add", {"x"}).run(strings.get());
    RegisteredCall(context, "array.string.add", {"abc"}).run(strings.get());
    // Without a second argument the search ignores case, so "ABC" finds "abc". It sits at index 2,
    // after the textless element and "x".
    EXPECT_EQ(RegisteredCall(context, "array.string.find", {"ABC"}).result(strings.get()), 2);
    // A second argument of 1 makes the search respect case: "ABC" now finds nothing, while "abc"
    // still gives 2.
    EXPECT_EQ(RegisteredCall(context, "array.string.find", {"ABC", 1}).result(strings.get()), -1);
    EXPECT_EQ(RegisteredCall(context, "array.string.find", {"abc", 1}).result(strings.get()), 2);
    CScriptStringValue none;
    // Looking for a variable that was never given a text finds nothing, not even the element at
    // index 0 that has no text.
    EXPECT_EQ(RegisteredCall(context, "array.string.find", {&none}).result(strings.get()), -1);
}

TEST_F(Arrays, ChecksAndUsage)
{
    RegisteredCall clear(context, "array.int.clear", {1});
    // A check runs the callback with SFC_CHECK and a null object, so callbacks must judge the
    // argument list alone in this mode. A refusal returns false and leaves its text on the call
    // line.
    EXPECT_FALSE(clear.check());
    EXPECT_STREQ(clear.line().get(), "0 parameters expected...");
    RegisteredCall swap(context, "array.int.swap", {1});
    EXPECT_FALSE(swap.check());
    EXPECT_STREQ(swap.line().get(), "2 parameters expected...");
    EXPECT_TRUE(RegisteredCall(context, "array.int.fill", {1, 2, 3, 4}).check());
    // Fill takes any number of arguments, and none at all is valid too.
    EXPECT_TRUE(RegisteredCall(context, "array.int.fill", {}).check());
    EXPECT_EQ(UsageOf(context, "array.int.add"), nullptr);
    EXPECT_STREQ(UsageOf(context, "array.int.fill"), "([expression,...])");
    // The string search accepts one or two arguments, and the text for three names only the larger
    // number.
    RegisteredCall findThree(context, "array.string.find", {"a", 1, 2});
    EXPECT_FALSE(findThree.check());
    EXPECT_STREQ(findThree.line().get(), "2 parameters expected...");
}

TEST_F(Arrays, SaveAndLoadElementRecords)
{
    auto strings = make("array.string");
    RegisteredCall(context, "array.string.fill", {"one", "two"}).run(strings.get());
    km::_datastream stream(256);
    ASSERT_TRUE(strings->save(stream));

    auto loaded = make("array.string");
    // The old element shows that loading replaces the contents: the count must end at 2, not 3.
    RegisteredCall(context, "array.string.fill", {"old"}).run(loaded.get());
    // The write position is the length of the record, so the reader is given exactly the bytes
    // that save wrote.
    km::_datastream in(stream.getBuffer(), stream.getPos());
    ASSERT_TRUE(loaded->load(in));
    // Load must consume exactly what save wrote, or whatever follows the array in a larger stream
    // would be read from the wrong place.
    EXPECT_EQ(in.getPos(), stream.getPos());
    ASSERT_EQ(loaded->getCount(), 2);
    EXPECT_STREQ(loaded->elementAt(0)->getText(), "one");
    EXPECT_STREQ(loaded->elementAt(1)->getText(), "two");
    // Each loaded element needs its own save identity, so that two elements are not taken for the
    // same value.
    EXPECT_NE(loaded->elementAt(0)->getSaveIdentity(), loaded->elementAt(1)->getSaveIdentity());
    EXPECT_EQ(loaded->getElementClassIndex(), context.classTable.find("string"));

    // Nested arrays travel whole.
    auto nested = make("array.keyvalue");
    nested->setMemberValue(0, 1);
    km::_datastream keyStream(256);
    ASSERT_TRUE(nested->save(keyStream));
    auto nestedLoaded = make("array.keyvalue");
    km::_datastream keyIn(keyStream.getBuffer(), keyStream.getPos());
    ASSERT_TRUE(nestedLoaded->load(keyIn));
    EXPECT_STREQ(nestedLoaded->elementAt(0)->getClassName(), "keyvalue");
}

TEST_F(Arrays, LoadRefusesRecordsItCannotRead)
{
    struct Case
    {
        int32_t count;
        // The cases are a negative count, a count of 1000 with a single element record behind it,
        // and a class name the context does not know.
        const char* className;
    } cases[] = {{-1, "int"}, {1000, "int"}, {1, "nosuchclass"}};
    for (const Case& c : cases) {
        km::_datastream stream(256);
        // The class index written first is valid in every case, so the last case fails on its name
        // alone.
        stream.writeLong(context.classTable.find("int")).writeLong(0).writeLong(c.count);
        stream.writeString(c.className);
        stream.writeLong(1).writeUShort(0).writeShort(0).writeString("8").writeLong(5).writeString("8");
        km::_datastream in(stream.getBuffer(), stream.getPos());
        auto array = make("array.int");
        // A new collector in each round clears the shared list of texts, so every case is held to
        // exactly one error of its own.
        RaisedErrors errors;
        EXPECT_FALSE(array->load(in)) << c.count << c.className;
        EXPECT_EQ(errors.texts().size(), 1u);
    }
}

TEST_F(Arrays, DumpShowsEveryElementWithoutARunningThread)
{
    auto array = make("array.int");
    RegisteredCall(context, "array.int.fill", {4, 7}).run(array.get());
    // Without a thread getArrayElement would answer each index with the first element, and the
    // dump would show 4 twice. Finding the 7 proves that every element is really read.
    const std::string dump = formatVariable("a", array.get(), 0).c_str();
    EXPECT_NE(dump.find("[0]"), std::string::npos) << dump;
    EXPECT_NE(dump.find("4\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("7\n"), std::string::npos) << dump;
}
