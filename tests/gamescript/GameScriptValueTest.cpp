// The common form of game script values, text members, object references and handles.
#include "services/GameHandleRegistry.h"
#include "gamescript/GameObjectRef.h"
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
        std::memcpy(name, "abc", 4);
        std::memcpy(fixed, "host", 5);
    }
    const char* getClassName() const override { return "textholder"; }
    CScriptValue* getMemberVar(int32_t member) override { return m_texts.get(*this, member); }
    const char* textMemberField(int32_t member, size_t& size) const override
    {
        size = 8;
        return member == 0 ? name : member == 1 ? fixed : nullptr;
    }
    bool setTextMember(int32_t member, const char* text) override
    {
        if (member != 0)
            return false;
        std::memset(name, 0, sizeof name);
        std::strncpy(name, text ? text : "", sizeof name - 1);
        return true;
    }
    static bool describe(CScriptClassInfo* info)
    {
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
    auto* source = new PairValue;
    auto* target = new PairValue;
    source->a = 7;
    source->b = -3;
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
    EXPECT_FALSE(target->assignFrom(&other));

    // The target's variable goes: the target is deleted, the source (still referenced) stays.
    target->setRefCount(0);
    target->release();
    EXPECT_EQ(source->a, 7);
    source->setRefCount(0);
    source->release();
}

TEST(GameScriptValue, DefaultsReadZeroRefuseWritesAndSaveNothing)
{
    DefaultsValue value;
    for (int32_t member : {0, 1, 27, -1}) {
        EXPECT_EQ(value.getMemberValue(member), 0);
        EXPECT_EQ(value.getMemberFloatValue(member), 0.0f);
        EXPECT_FALSE(value.setMemberValue(member, 5));
        EXPECT_FALSE(value.setMemberFloatValue(member, 2.5f));
        EXPECT_EQ(value.getMemberVar(member), nullptr);
    }
    km::_datastream stream(64);
    EXPECT_TRUE(value.save(stream));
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
    EXPECT_EQ(name->getClassIndex(), context.classTable.find("string"));
    EXPECT_STREQ(name->getText(), "abc");

    // A field without terminator is read up to its size, never beyond.
    std::memset(holder.name, 'x', sizeof holder.name);
    EXPECT_STREQ(name->getText(), "xxxxxxxx");

    EXPECT_TRUE(name->setText("a much longer text"));
    EXPECT_STREQ(name->getText(), "a much ");
    EXPECT_FALSE(host->setText("other"));
    EXPECT_STREQ(host->getText(), "host");

    // Assignment between text members copies the text.
    EXPECT_FALSE(host->assignFrom(name));
    EXPECT_TRUE(name->assignFrom(host));
    EXPECT_STREQ(holder.name, "host");
}

TEST(GameScriptValue, TextMembersServeScripts)
{
    CGameScriptContext context;
    ASSERT_TRUE(context.classTable.add("textholder", TextHolder::describe, GameScriptFactory<TextHolder>, 0));
    std::string output;
    SetScriptOutputSink([&output](const char* text) { output += text; });
    context.addCodepart("text.script", "textholder t;\nstring s;\ns = t.host;\nt.name = \"set\";\n"
                                       "print(s, \",\", t.name, \",\");\nt.host = \"no\";\nprint(t.host);\n");
    ASSERT_TRUE(context.compile()) << context.get();
    EXPECT_EQ(context.execute(nullptr), 0) << context.get();
    SetScriptOutputSink({});
    EXPECT_EQ(output, "host,set,host");
}

TEST(GameObjectRef, DecodesOnlyReferenceNumbers)
{
    struct Case
    {
        uint32_t value;
        bool valid;
        int16_t number;
        bool follow;
    };
    const Case cases[] = {
        {0, true, -1, false},           {5, false, -1, false},
        {0x10000000, true, 0, false},   {0x10001FFF, true, 8191, false},
        {0x10002000, false, -1, false}, {0x0FFFFFFF, false, -1, false},
        {0x80000000, true, -1, true},   {0x90000005, true, 5, true},
        {0x80000005, false, -1, false}, {0xFFFFFFFF, false, -1, false},
    };
    for (const Case& c : cases) {
        ScriptObjectRef ref;
        EXPECT_EQ(DecodeScriptObjectRef(static_cast<int32_t>(c.value), ref), c.valid) << std::hex << c.value;
        EXPECT_EQ(ref.objectNumber, c.number) << std::hex << c.value;
        EXPECT_EQ(ref.followLeader, c.follow) << std::hex << c.value;
    }
    EXPECT_EQ(static_cast<uint32_t>(EncodeScriptObjectRef(8191)), 0x10001FFFu);
    EXPECT_EQ(static_cast<uint32_t>(EncodeScriptObjectRef(5, true)), 0x90000005u);
    EXPECT_EQ(EncodeScriptObjectRef(-1), 0);
    EXPECT_EQ(EncodeScriptObjectRef(8192), 0);
}

TEST(GameHandleRegistry, StaleNumbersFindNothing)
{
    int a = 1;
    int b = 2;
    int32_t first = 0;
    {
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
    CGameHandleRegistry::removeTarget(&b);
    EXPECT_EQ(CGameHandleRegistry::find(GameHandleKind::GuiElement, second), nullptr);
    EXPECT_EQ(CGameHandleRegistry::find(GameHandleKind::ScriptContext, third), nullptr);
    EXPECT_EQ(CGameHandleRegistry::add(GameHandleKind::GuiElement, nullptr), 0);
    EXPECT_EQ(CGameHandleRegistry::find(GameHandleKind::GuiElement, 0), nullptr);
}
