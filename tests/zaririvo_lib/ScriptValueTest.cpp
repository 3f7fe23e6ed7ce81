// Value base: release protocol, references, class instances, compile-time variables, typed assignment.
#include "zaririvo_lib/ScriptClassInstance.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/scriptvarct.h"
#include "kmgen_lib/csb.h"

#include "zaririvo_lib/FakeContext.h"
#include "zaririvo_lib/RaisedErrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An integer value that tells when it is deleted.
class TrackedValue : public CScriptIntValue
{
public:
    // The flag belongs to the test and must outlive the value, since the destructor writes through
    // this pointer.
    explicit TrackedValue(bool* deleted) : m_deleted(deleted) {}
    ~TrackedValue() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

// A context with the simple types and the script class "rec" {int a; int b; float f; string s}.
struct RecordContext : FakeContext
{
    int32_t recIndex;

    // The order of steps matters. The simple types come first because memberClasses() looks up
    // their indices, and "rec" must be in the table before it can be found and its member table
    // filled.
    RecordContext()
    {
        addBasicClasses();
        classes.add("rec", describeRec, CScriptClassInstance::create, CScriptClassInfo::FLAG_SCRIPT);
        recIndex = classes.find("rec");
        // The vector from memberClasses() is a temporary that lives to the end of this statement,
        // so its data is valid during init() but not afterwards.
        classes.get(recIndex)->members->init(memberClasses().data(), names,
                                             classes.get(recIndex)->members.get(), 4, nullptr);
    }

    // Only allocates the member table. Filling it is left to the constructor, because a static
    // function has no context in which to look up the member classes.
    static bool describeRec(CScriptClassInfo* info)
    {
        info->members = std::make_unique<CScriptMemberInfo>();
        return true;
    }

    // Must keep the order and length of names. The tests address members by these positions: 2 is
    // the float and 3 the string.
    std::vector<int32_t> memberClasses()
    {
        return {classes.find("int"), classes.find("int"), classes.find("float"), classes.find("string")};
    }

    // The cast holds because "rec" is registered with CScriptClassInstance::create. The caller
    // owns the result and gives it up with release().
    CScriptClassInstance* makeRec()
    {
        return static_cast<CScriptClassInstance*>(classes.createValue(recIndex, "r"));
    }

    static constexpr const char* names[] = {"a", "b", "f", "s"};
};

} // namespace

// An owner's release() deletes the value at once if nothing refers to it. With references
// outstanding it only marks the value, and the release of the last reference deletes it.
TEST(ScriptValue, ReleaseProtocolDeletesWithTheLastReference)
{
    bool deleted = false;
    auto* lone = new TrackedValue(&deleted);
    lone->release();
    EXPECT_TRUE(deleted);

    deleted = false;
    auto* value = new TrackedValue(&deleted);
    // Index -1 designates the value itself; an index from 0 up designates one member of a class
    // instance.
    auto* first = new CScriptReference(value, -1);
    auto* second = new CScriptReference(first, -1); // designates value, not first
    EXPECT_EQ(second->getTarget(), value);
    EXPECT_EQ(value->getRefCount(), 2);

    value->release();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(value->getFlags(), CScriptValue::FLAG_LOOSE | CScriptValue::FLAG_DELETE_ON_LAST);
    // The second reference was made from the first but counts on the value directly, so it stays
    // valid when the first goes.
    first->release();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(value->getRefCount(), 1);
    second->release();
    EXPECT_TRUE(deleted);
}

// The counterpart of the test above: here the owner has not released the value, so a count that
// falls back to 0 deletes nothing.
TEST(ScriptValue, ReferenceToOwnedValueLeavesItAlive)
{
    bool deleted = false;
    auto* value = new TrackedValue(&deleted);
    auto* reference = new CScriptReference(value, -1);
    reference->setValue(12);
    EXPECT_EQ(value->getValue(), 12);
    reference->release();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(value->getRefCount(), 0);
    value->release();
    EXPECT_TRUE(deleted);
}

TEST(ScriptValue, MemberReferenceForwardsThroughTheIntegerView)
{
    RecordContext context;
    CScriptClassInstance* rec = context.makeRec();
    ASSERT_EQ(rec->getMemberCount(), 4);
    EXPECT_STREQ(rec->getMemberVar(3)->getClassName(), "string");
    EXPECT_EQ(rec->getMemberVar(2)->getClassIndex(), context.classes.find("float"));

    // Writes through this reference land in member 2 of the instance, not in a copy, so the
    // instance shows them at once.
    auto* member = new CScriptReference(rec, 2);
    EXPECT_TRUE(member->setValue(7));
    EXPECT_EQ(rec->getMemberValue(2), 7);
    EXPECT_FALSE(member->isFloat()); // a member reference never answers as float
    // The float is cut to an integer on its way through the reference, so 2.9 arrives as 2.0
    // although the member itself is a float.
    EXPECT_TRUE(member->setFloatValue(2.9f));
    EXPECT_FLOAT_EQ(rec->getMemberFloatValue(2), 2.0f);
    // The class name is that of the whole instance, although the reference designates a single
    // member.
    EXPECT_STREQ(member->getClassName(), "rec");

    auto* text = new CScriptReference(rec, 3);
    EXPECT_TRUE(text->setText("abc"));
    EXPECT_STREQ(rec->getMemberVar(3)->getText(), "abc");
    EXPECT_FALSE(text->isString());

    member->release();
    text->release();
    rec->release();
}

TEST(ScriptValue, ClassInstanceMemberIndicesOutOfRange)
{
    RecordContext context;
    CScriptClassInstance* rec = context.makeRec();
    // The valid indices are 0 to 3. Testing their direct neighbours shows an error of one in
    // either bound, and the streamed index tells which of the two failed.
    for (int32_t index : {-1, 4}) {
        EXPECT_EQ(rec->getMemberValue(index), 0) << index;
        EXPECT_EQ(rec->getMemberFloatValue(index), 0.0f) << index;
        EXPECT_FALSE(rec->setMemberValue(index, 1)) << index;
        EXPECT_FALSE(rec->setMemberFloatValue(index, 1.0f)) << index;
        EXPECT_EQ(rec->getMemberVar(index), nullptr) << index;
    }
    rec->release();
}

TEST(ScriptValue, ClassInstanceAssignmentCopiesEveryMemberTyped)
{
    RecordContext context;
    CScriptClassInstance* source = context.makeRec();
    CScriptClassInstance* target = context.makeRec();
    source->setMemberValue(0, -3);
    source->setMemberFloatValue(2, 1.25f);
    source->getMemberVar(3)->setText("name");

    // Through a reference, as a by-reference argument arrives.
    auto* reference = new CScriptReference(source, -1);
    // The assignment has to look through the reference to the instance behind it. It also copies
    // by member type: by way of the integer view, 1.25 would arrive as 1.
    EXPECT_TRUE(target->assignFrom(reference));
    EXPECT_EQ(target->getMemberValue(0), -3);
    EXPECT_FLOAT_EQ(target->getMemberFloatValue(2), 1.25f);
    EXPECT_STREQ(target->getMemberVar(3)->getText(), "name");

    // Another class is refused and changes nothing.
    CScriptValue* number = context.make("int");
    number->setValue(9);
    // The number holds 9 and member 0 holds -3, so a partial copy into the first member would
    // show.
    EXPECT_FALSE(target->assignFrom(number));
    EXPECT_EQ(target->getMemberValue(0), -3);

    number->release();
    reference->release();
    source->release();
    target->release();
}

TEST(ScriptValue, ClassInstanceRecordRoundTrip)
{
    RecordContext context;
    CScriptClassInstance* rec = context.makeRec();
    rec->setMemberValue(1, 0x12345678);
    rec->setMemberFloatValue(2, -0.5f);
    rec->getMemberVar(3)->setText("t x");

    km::_datastream stream(64);
    ASSERT_TRUE(rec->save(stream));
    // Saving leaves the position behind the record; without the rewind, load() would start reading
    // there.
    stream.rewind();
    CScriptClassInstance* loaded = context.makeRec();
    ASSERT_TRUE(loaded->load(stream));
    EXPECT_EQ(loaded->getMemberValue(1), 0x12345678);
    EXPECT_FLOAT_EQ(loaded->getMemberFloatValue(2), -0.5f);
    EXPECT_STREQ(loaded->getMemberVar(3)->getText(), "t x");
    // The test sets no identity itself, so a nonzero one shows that loading gave the member its
    // own.
    EXPECT_NE(loaded->getMemberVar(0)->getSaveIdentity(), 0u);

    // A record of another member count is refused with a message.
    RaisedErrors errors;
    km::_datastream wrong(16);
    // A record starts with its member count. The stream holds nothing else, so the refusal has to
    // come from the count alone, 3 against the 4 of "rec".
    wrong.writeLong(3);
    wrong.rewind();
    EXPECT_FALSE(loaded->load(wrong));
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_NE(errors.texts()[0].find("3 members saved for class 'rec' of 4"), std::string::npos);

    rec->release();
    loaded->release();
}

TEST(ScriptValue, ClassInstanceWithoutMembersSavesItsCountOnly)
{
    // Built by hand and without a member table, which both create() and save() have to accept. It
    // is declared before the value and so outlives it.
    CScriptClassInfo info;
    info.name = "empty";
    CScriptValue* value = CScriptClassInstance::create(nullptr, nullptr, &info, 0);
    km::_datastream stream(16);
    ASSERT_TRUE(value->save(stream));
    EXPECT_EQ(stream.getPos(), 4);
    EXPECT_TRUE(stream.equalsBlock(4, "\0\0\0\0"));
    value->release();
}

namespace {

// Global so that the plain function recordAssertion can reach it. A test that uses it clears it
// first.
std::vector<std::string> assertions;

// Joins the three parts into one string, so a single comparison checks source, function and line,
// as in "scriptvarct|CScriptVarCT::getValue|13".
void recordAssertion(const char* source, const char* function, int line)
{
    assertions.push_back(std::string(source) + "|" + function + "|" + std::to_string(line));
}

} // namespace

// A compile-time variable knows its class but has no value. Questions about the class are
// answered; reading or writing a value raises an assertion and returns zero, false or null.
TEST(ScriptVarCT, AnswersClassQueriesAndReportsValueOperations)
{
    FakeContext context;
    context.addBasicClasses();
    // The array class is registered with the index of its element class, so "int" must already be
    // in the table.
    context.classes.addArrayClass("array.int", nullptr, nullptr, context.classes.find("int"));
    CScriptVarCT block(context.classes.get(context.classes.find("block")), context.classes.find("block"));
    CScriptVarCT number(context.classes.get(context.classes.find("int")), context.classes.find("int"));
    CScriptVarCT list(context.classes.get(context.classes.find("array.int")),
                      context.classes.find("array.int"));

    EXPECT_STREQ(block.getClassName(), "block");
    EXPECT_TRUE(block.isBlock());
    EXPECT_STREQ(number.getClassName(), "int");
    EXPECT_EQ(number.getClassIndex(), context.classes.find("int"));
    EXPECT_FALSE(number.isArray());
    EXPECT_TRUE(list.isArray());
    EXPECT_EQ(list.getElementClassIndex(), context.classes.find("int"));

    assertions.clear();
    // Installed after the class queries, so the list holds just the assertions of the three calls
    // below.
    SetScriptAssertionHook(recordAssertion);
    EXPECT_EQ(number.getValue(), 0);
    EXPECT_FALSE(number.setFloatValue(1.0f));
    EXPECT_EQ(number.getMemberVar(0), nullptr);
    SetScriptAssertionHook(nullptr);
    // The numbers are those the implementation passes to the hook. If they change there, these
    // strings have to follow.
    EXPECT_EQ(assertions, (std::vector<std::string>{"scriptvarct|CScriptVarCT::getValue|13",
                                                    "scriptvarct|CScriptVarCT::setFloatValue|18",
                                                    "scriptvarct|CScriptVarCT::getMemberVar|63"}));

    (new CScriptVarCT())->release(); // deleted at once, no counting
}

TEST(ScriptValue, TypedAssignmentBetweenSimpleValues)
{
    FakeContext context;
    context.addBasicClasses();
    CScriptValue* text = context.make("string");
    CScriptValue* number = context.make("int");
    CScriptValue* real = context.make("float");

    EXPECT_EQ(text->getValue(), 0); // no text yet
    RaisedErrors errors;
    number->setValue(-42);
    // Sets a text first, so the test can tell a cleared string from one that was left untouched.
    // assignFrom() answers true even though no text was copied.
    text->setText("old");
    EXPECT_TRUE(text->assignFrom(number)); // a number is no text: refused, and the string has none
    EXPECT_EQ(text->getText(), nullptr);
    EXPECT_EQ(text->getValue(), 0);

    real->setFloatValue(2.7f);
    EXPECT_TRUE(number->assignFrom(real));
    EXPECT_EQ(number->getValue(), 2);
    // The float is cut to the integer 2, which gives the second message below. The first shows -42
    // as an unsigned 32-bit number, 0xFFFFFFD6.
    EXPECT_TRUE(text->assignFrom(real));
    EXPECT_EQ(text->getText(), nullptr);
    EXPECT_EQ(errors.texts(), (std::vector<std::string>{"tried to copy invalid string from address: 0xFFFFFFD6",
                                                        "tried to copy invalid string from address: 0x00000002"}));

    number->setValue(3);
    EXPECT_TRUE(real->assignFrom(number));
    EXPECT_FLOAT_EQ(real->getFloatValue(), 3.0f);

    CScriptValue* other = context.make("string");
    other->setText("copied");
    auto* reference = new CScriptReference(other, -1);
    EXPECT_TRUE(text->assignFrom(reference));
    EXPECT_STREQ(text->getText(), "copied");
    // Assigning to the reference changes its target, so it is the other string that loses its
    // text.
    EXPECT_TRUE(reference->assignFrom(number));
    EXPECT_EQ(other->getText(), nullptr);
    // Self-assignment must keep the text, which would be lost if the old text were dropped before
    // the new one was copied.
    EXPECT_TRUE(text->assignFrom(text));
    EXPECT_STREQ(text->getText(), "copied");

    reference->release();
    for (CScriptValue* value : {text, number, real, other})
        value->release();
}
