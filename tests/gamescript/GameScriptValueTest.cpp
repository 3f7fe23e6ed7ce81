// The common form of game script values, text members, object references and handles.
#include "services/GameHandleRegistry.h"
#include "gamescript/GameScriptContext.h"
#include "gamescript/GameScriptValue.h"
#include "zaririvo_lib/ScriptServices.h"
#include "kmgen_lib/csb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A class of two words with the common form of compound values.
class PairValue : public CGameScriptCompound<PairValue>
{
public:
    const char* getClassName() const override { return "pair"; }
    // Only the two data words are copied. The reference count, flags and class index belong to
    // each object's own header and must stay out of here, which the assignment test relies on.
    void copyData(const PairValue& other)
    {
        a = other.a;
        b = other.b;
    }
    int32_t a = 0;
    int32_t b = 0;
};

// A class that keeps every default of the value base.
class DefaultsValue : public CScriptValue
{
public:
    const char* getClassName() const override { return "defaults"; }
};

// A record with a text field of 8 bytes (member 0, writable) and a read-only one (member 1).
class TextHolder : public CScriptValue, public CGameScriptTextOwner
{
public:
    TextHolder()
    {
        // The byte counts include the terminating zero: three letters plus one here, four plus one
        // for "host". The bytes after it stay unset, so a reader has to stop at the zero.
        std::memcpy(name, "abc", 4);
        std::memcpy(fixed, "host", 5);
    }
    const char* getClassName() const override { return "textholder"; }
    // The value handed out belongs to m_texts and is tied to this holder. It works through
    // textMemberField and setTextMember below, so both must agree on the member numbers.
    CScriptValue* getMemberVar(int32_t member) override { return m_texts.get(*this, member); }
    // The size is set for an unknown member too; the null pointer is what tells the caller that
    // there is no such text.
    const char* textMemberField(int32_t member, size_t& size) const override
    {
        size = 8;
        return member == 0 ? name : member == 1 ? fixed : nullptr;
    }
    // Returning false is how a write is refused. Member 1 is readable through textMemberField but
    // has no branch here, which makes it read-only.
    bool setTextMember(int32_t member, const char* text) override
    {
        if (member != 0)
            return false;
        // Clearing all 8 bytes and then copying at most 7 leaves the last byte zero whatever the
        // length. "a much longer text" is therefore kept as "a much ", and a null text empties the
        // field.
        std::memset(name, 0, sizeof name);
        std::strncpy(name, text ? text : "", sizeof name - 1);
        return true;
    }
    static bool describe(CScriptClassInfo* info)
    {
        // One class per name, in the same order as the names. That order has to match the numbers
        // in textMemberField, so "name" is 0 and "host" is 1.
        const int32_t classes[] = {GameScriptStringClass(), GameScriptStringClass()};
        GameScriptDefineMembers(info, {"name", "host"}, nullptr, classes);
        return true;
    }

    char name[8];
    char fixed[8];

private:
    CGameScriptTextMembers m_texts;
};

} // namespace

TEST(GameScriptValue, AssignmentCopiesDataAndKeepsTheHeader)
{
    // Both values come from new because release() deletes them at the end of the test.
    auto* source = new PairValue;
    auto* target = new PairValue;
    source->a = 7;
    source->b = -3;
    // The two headers get different counts, flags and class indexes, so one copied along with the
    // data would show in the checks below.
    source->setRefCount(3);
    source->setClassIndex(40);
    target->setRefCount(1);
    target->setFlags(CScriptValue::FLAG_LOOSE);
    target->setClassIndex(41);

    EXPECT_TRUE(target->assignFrom(source));
    EXPECT_EQ(target->a, 7);
    EXPECT_EQ(target->b, -3);
    EXPECT_EQ(target->getRefCount(), 1);
    EXPECT_EQ(target->getFlags(), CScriptValue::FLAG_LOOSE);
    EXPECT_EQ(target->getClassIndex(), 41);
    EXPECT_EQ(source->getRefCount(), 3);

    // Values of more than one word never travel as numbers.
    EXPECT_EQ(target->getValue(), 0);
    EXPECT_FALSE(target->setValue(7));
    DefaultsValue other;
    // A source of another class is refused, since it has no a and b to copy.
    EXPECT_FALSE(target->assignFrom(&other));

    // The target's variable goes: the target is deleted, the source (still referenced) stays.
    target->setRefCount(0);
    target->release();
    EXPECT_EQ(source->a, 7);
    // The count of 3 was set by hand and has no real holders, so it is brought to 0 before the
    // release that ends the object.
    source->setRefCount(0);
    source->release();
}

TEST(GameScriptValue, DefaultsReadZeroRefuseWritesAndSaveNothing)
{
    DefaultsValue value;
    // The numbers include a negative one and one far beyond a small record, as the defaults have
    // to answer alike for each of them.
    for (int32_t member : {0, 1, 27, -1}) {
        EXPECT_EQ(value.getMemberValue(member), 0);
        EXPECT_EQ(value.getMemberFloatValue(member), 0.0f);
        EXPECT_FALSE(value.setMemberValue(member, 5));
        EXPECT_FALSE(value.setMemberFloatValue(member, 2.5f));
        EXPECT_EQ(value.getMemberVar(member), nullptr);
    }
    km::_datastream stream(64);
    EXPECT_TRUE(value.save(stream));
    // Saving succeeds and yet leaves the position at 0: having nothing to save is not a failure.
    EXPECT_EQ(stream.getPos(), 0);
}

TEST(GameScriptValue, TextMembersAreBoundedAndWrittenThroughTheirOwner)
{
    CGameScriptContext context;
    TextHolder holder;
    CScriptValue* name = holder.getMemberVar(0);
    CScriptValue* host = holder.getMemberVar(1);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(holder.getMemberVar(0), name) << "one bound value per member";
    EXPECT_TRUE(name->isString());
    // The member carries the class index of the ordinary "string" class in the context's table, so
    // a script can treat it as a string.
    EXPECT_EQ(name->getClassIndex(), context.classTable.find("string"));
    EXPECT_STREQ(name->getText(), "abc");

    // A field without terminator is read up to its size, never beyond.
    std::memset(holder.name, 'x', sizeof holder.name);
    // All 8 bytes are 'x' now and the field "host" follows directly in the object. Reading on to
    // the next zero would give "xxxxxxxxhost" instead of eight letters.
    EXPECT_STREQ(name->getText(), "xxxxxxxx");

    EXPECT_TRUE(name->setText("a much longer text"));
    EXPECT_STREQ(name->getText(), "a much ");
    // The refusal comes from setTextMember, which takes member 0 only; the old text has to survive
    // it.
    EXPECT_FALSE(host->setText("other"));
    EXPECT_STREQ(host->getText(), "host");

    // Assignment between text members copies the text.
    EXPECT_FALSE(host->assignFrom(name));
    // The copy arrives in holder.name itself, not just in the bound value, because the write goes
    // through the owner.
    EXPECT_TRUE(name->assignFrom(host));
    EXPECT_STREQ(holder.name, "host");
}

TEST(GameScriptValue, TextMembersServeScripts)
{
    CGameScriptContext context;
    // The class has to be in the table before compile(), or the script could not declare a
    // variable of type textholder.
    ASSERT_TRUE(context.classTable.add("textholder", TextHolder::describe, GameScriptFactory<TextHolder>, 0));
    std::string output;
    SetScriptOutputSink([&output](const char* text) { output += text; });
    context.addCodepart("text.script", "textholder t;\nstring s;\ns = t.host;\nt.name = \"set\";\n"
                                       "print(s, \",\", t.name, \",\");\nt.host = \"no\";\nprint(t.host);\n");
    ASSERT_TRUE(context.compile()) << context.get();
    EXPECT_EQ(context.execute(nullptr), 0) << context.get();
    SetScriptOutputSink({});
    // The first "host" is the copy in s, "set" is the accepted write to t.name, and the last
    // "host" shows that the assignment of "no" changed nothing.
    EXPECT_EQ(output, "host,set,host");
}

TEST(GameHandleRegistry, NumbersNeverLookLikeObjectTokens)
{
    int target = 0;
    // Enough numbers to pass through every block whose bits 13 and 14 are not both clear.
    for (int i = 0; i < 0x9000; ++i) {
        // Bits 13 and 14 repeat every 0x8000 numbers, and only 0x2000 of those have both clear.
        // The 0x9000 handles of this loop fill four and a half such stretches, so the jump over
        // the unusable numbers is made several times.
        const int32_t handle = CGameHandleRegistry::add(GameHandleKind::GuiElement, &target);
        ASSERT_NE(handle, 0);
        ASSERT_EQ(handle & 0x6000, 0) << std::hex << handle;
        // The number is given back at once, so no entry is left pointing to the local target after
        // the test.
        CGameHandleRegistry::remove(handle);
    }
}

TEST(GameHandleRegistry, StaleNumbersFindNothing)
{
    int a = 1;
    int b = 2;
    int32_t first = 0;
    {
        // The handle object owns its number: leaving the block withdraws it, and the lookup after
        // the block finds nothing.
        CGameHandle handle(GameHandleKind::GuiElement, &a);
        first = handle.get();
        EXPECT_GE(first, CGameHandleRegistry::kFirstHandle);
        EXPECT_EQ(CGameHandleRegistry::findAs<int>(GameHandleKind::GuiElement, first), &a);
        EXPECT_EQ(CGameHandleRegistry::find(GameHandleKind::GfxResource, first), nullptr) << "another kind";
    }
    EXPECT_EQ(CGameHandleRegistry::find(GameHandleKind::GuiElement, first), nullptr);

    // A new target never gets the freed number.
    const int32_t second = CGameHandleRegistry::add(GameHandleKind::GuiElement, &b);
    EXPECT_NE(second, first);
    EXPECT_EQ(CGameHandleRegistry::find(GameHandleKind::GuiElement, first), nullptr);

    const int32_t third = CGameHandleRegistry::add(GameHandleKind::ScriptContext, &b);
    // One call withdraws every number of the target. b is registered under two kinds here, and
    // both lookups must fail afterwards.
    CGameHandleRegistry::removeTarget(&b);
    EXPECT_EQ(CGameHandleRegistry::find(GameHandleKind::GuiElement, second), nullptr);
    EXPECT_EQ(CGameHandleRegistry::find(GameHandleKind::ScriptContext, third), nullptr);
    // A null target gets the number 0, and 0 finds nothing, so 0 can stand for "no object".
    EXPECT_EQ(CGameHandleRegistry::add(GameHandleKind::GuiElement, nullptr), 0);
    EXPECT_EQ(CGameHandleRegistry::find(GameHandleKind::GuiElement, 0), nullptr);
}
