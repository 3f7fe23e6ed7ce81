// Saved script state: the context record, relinking of references, refused and damaged states.
#include "zaririvo_lib/ScriptArray.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptClassInstance.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptDimArray.h"
#include "zaririvo_lib/ScriptKeyValue.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptSerialBuffer.h"
#include "kmgen_lib/csb.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

#include "support/TempDir.h"
#include "zaririvo_lib/FakeProgram.h"
#include "zaririvo_lib/RaisedErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// A member slot that holds a reference, so that references inside class instances can be tried.
CScriptValue* createLink(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
{
    // The slot starts without a given target; linkSlot() or a loaded state gives it one later.
    return new CScriptReference();
}

// Gives the class a member table without entries. The StateContext constructor fills it
// afterwards, because the member classes are named by their index in that context's own class
// table, which a plain callback has no way to look up here.
bool describePair(CScriptClassInfo* info)
{
    info->members = std::make_unique<CScriptMemberInfo>();
    return true;
}

// Stands for a context compiled from one script file and one piece of direct code, with the
// script-declared class "pair" {int a; string s; link r}.
struct StateContext : CScriptContext
{
    // Builds by hand what compiling would leave behind: two codeparts, the class table and the
    // compiled flag. Two contexts made from the same path have matching codeparts, and that match
    // is what lets one load the state of the other.
    explicit StateContext(const std::string& sourcePath) : CScriptContext(0)
    {
        addCodepart(sourcePath.c_str(), "int g;");
        addCodepart("<direct>", "");
        classTable.add("link", nullptr, createLink, 0);
        classTable.add("pair", describePair, CScriptClassInstance::create, CScriptClassInfo::FLAG_SCRIPT);
        // The lookup comes after both add() calls, so "link" already has an index. The order of
        // classes and names fixes the member numbers: a is 0, s is 1 and r is 2, which the tests
        // use as bare numbers.
        const int32_t classes[] = {classTable.find("int"), classTable.find("string"),
                                   classTable.find("link")};
        const char* const names[] = {"a", "s", "r"};
        CScriptMemberInfo* members = classTable.get(classTable.find("pair"))->members.get();
        CScriptMemberInfo::init(classes, names, members, 3, nullptr);
        wFlags |= FLAG_COMPILED;
    }

    CScriptValue* make(const char* className)
    {
        return classTable.createValue(classTable.find(className), "");
    }
    CScriptValue* makeInt(int32_t value)
    {
        CScriptValue* v = make("int");
        v->setValue(value);
        return v;
    }
    // The thread is given by its position in the list, not by its lId, so 0 is "main" and 1 is
    // "worker" after fillState().
    CScriptValue* var(int32_t thread, const char* name)
    {
        return threadList.get(thread)->stack.getValue(name);
    }
    CScriptReference* ref(int32_t thread, const char* name)
    {
        // The result is null when the variable is of another class, so callers name variables that
        // were declared as references.
        return dynamic_cast<CScriptReference*>(var(thread, name));
    }
};

// Links the reference slot of a pair like a by-reference binding would, counting in the target.
void linkSlot(CScriptValue* pair, CScriptValue* target)
{
    // Member 2 is r, whose class "link" creates a CScriptReference through createLink(), so the
    // static cast holds for a pair and for no other class here.
    static_cast<CScriptReference*>(pair->getMemberVar(2))->relink(target);
    target->setRefCount(static_cast<int16_t>(target->getRefCount() + 1));
}

// Two threads with globals, a block, a class instance, arrays and the library's classes,
// references to a global of the other thread, to a member, to a member variable, to an array
// element and from inside the instance, and a loose variable that two references share.
void fillState(StateContext& c)
{
    // The values differ from one another, so two fields swapped between save and load would show
    // up in the comparisons.
    c.lThreadParam1 = 7;
    c.lThreadParam2 = 9;
    c.lRunTime = 12345;
    c.fSliceFactor = 1.5f;
    c.wFlags |= CScriptContext::FLAG_START_LABEL_REACHED;

    CScriptThread* main = c.threadList.create("main");
    CScriptThread* worker = c.threadList.create("worker");
    main->lLine = 5;
    main->lSleep = 40;
    main->sCallDepth = 1;
    main->fPriority = 0.5f;
    worker->lFlags = CScriptThread::FLAG_ACTIVE | CScriptThread::FLAG_UNFREEZABLE;
    worker->lLine = 9;
    worker->lLineBase = -3;
    worker->sAtonceDepth = 2;
    // The first number of a pair is the thread's id as create() assigned it, not its list
    // position. Both threads wait with the same second number, so the order of the queue matters
    // too.
    c.lockQueue.push_back({main->lId, 3});
    c.lockQueue.push_back({worker->lId, 3});

    CScriptValue* g = c.makeInt(42);
    CScriptValue* pair = c.make("pair");
    // Member 0 is a. The reference "mref" below addresses this same member by its number and is
    // expected to read 1 after loading.
    pair->setMemberValue(0, 1);
    pair->getMemberVar(1)->setText("hi");
    CScriptValue* block = c.make("block");
    block->setValue(17);
    CScriptValue* text = c.make("string");
    text->setText("x");
    CScriptValue* loose = c.makeInt(99);
    main->stack.declare("g", g, false);
    main->stack.declare("p", pair, false);
    // The block stands between p and t on the stack. Its value 17 is what topBlock() must return
    // once the state is loaded.
    main->stack.declare(CScriptScope::BLOCK_BEGIN, block, true);
    main->stack.declare("t", text, false);
    main->stack.declare("lref2", new CScriptReference(loose, -1), false);
    // p was declared before t, so in stack order the link comes before its target. Restoring it
    // therefore needs a target that has not been met yet at that point.
    linkSlot(pair, text);

    // Elements 1 and 2 are both 7 on purpose of the test: a reference to element 1 that came back
    // on element 2 would read the same value, so the target's address has to be compared.
    CScriptValue* nums = c.make("array.int");
    for (int32_t n : {4, 7, 7})
        nums->addArrayElement()->setValue(n);
    CScriptValue* words = c.make("array.string");
    words->addArrayElement()->setText("a");
    words->addArrayElement()->setText("b");
    auto* kv = static_cast<CScriptKeyValue*>(c.make("keyvalue"));
    // Key 5 goes in before key 2, yet the loaded object must have 2 at position 0, so the position
    // does not follow the order of insertion.
    kv->add(5, 1);
    kv->add(2, 7);
    auto* dims = static_cast<CScriptDimArray*>(c.make("dimarray"));
    const int32_t sizes[] = {4, 3};
    dims->init(2, sizes);
    // The value comes first and the indexes follow: 5 is stored at (2, 1), inside the 4 by 3
    // sizes.
    dims->setElement(5, 2, 1);
    auto* buffer = static_cast<CScriptSerialBuffer*>(c.make("serialbuffer"));
    // Sixteen bytes are allocated but a long and a short are written, so the length to be restored
    // is 4 + 2 = 6.
    buffer->alloc(16);
    buffer->writeLong(1);
    buffer->writeShort(-2);
    main->stack.declare("nums", nums, false);
    main->stack.declare("words", words, false);
    main->stack.declare("kv", kv, false);
    main->stack.declare("dims", dims, false);
    main->stack.declare("sb", buffer, false);
    // These four keep the state in which they were created, so saving an untouched object of each
    // class is covered as well. The class name doubles as the variable name.
    for (const char* name : {"pfc", "file", "timer", "float"})
        main->stack.declare(name, c.make(name), false);

    // An index of -1 refers to the target as a whole, while 0 in the next line picks member a of
    // the pair. For "sref" the member variable itself is the target, so it again takes -1.
    worker->stack.declare("gref", new CScriptReference(g, -1), false);
    worker->stack.declare("mref", new CScriptReference(pair, 0), false);
    worker->stack.declare("sref", new CScriptReference(pair->getMemberVar(1), -1), false);
    worker->stack.declare("lref1", new CScriptReference(loose, -1), false);
    worker->stack.declare("eref", new CScriptReference(static_cast<CScriptArray*>(nums)->elementAt(1), -1),
                          false);
    // This comes after lref2 and lref1 were both created: two references hold the value when the
    // owner releases it, which turns it into a loose variable instead of ending its life.
    loose->release(); // its owner let it go while references live on
}

// Copies the bytes from the start of the buffer up to the write position, so the result outlives
// the stream. A failed save is noted with EXPECT, since ASSERT cannot be used in a function that
// returns a value.
std::vector<uint8_t> saved(CScriptContext& context)
{
    km::_datastream stream(256);
    EXPECT_TRUE(context.save(stream));
    return {stream.getBuffer(), stream.getBuffer() + stream.getPos()};
}

// Reads from the first byte of the given data. On refusal the reason can be read from
// context.get(), which the tests compare with the expected message.
bool loadBytes(CScriptContext& context, const std::vector<uint8_t>& bytes)
{
    km::_datastream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    return context.load(stream);
}

// The members are initialised in the order of their declaration: source is written through dir, so
// dir has to stay above it. errors collects what is raised during the whole test, unless a test
// opens a narrower collector.
struct ScriptState : ::testing::Test
{
    testsupport::TempDir dir;
    std::string source = dir.write("main.script", "int g;");
    RaisedErrors errors;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(ScriptState, AnEmptyContextWritesItsRecordFieldByField)
{
    CScriptContext context(0);
    context.addDirectCode("int g;");
    context.lThreadParam1 = 3;
    context.lThreadParam2 = -1;
    context.lRunTime = 0x01020304;
    context.wFlags = 0x0103;
    context.fSliceFactor = 2.0f;
    context.lockQueue.push_back({5, 6});

    km::_datastream expected(128);
    // The 0 behind the mark "script" is the version of the record; UnreadableRecordsAreRefused
    // changes exactly this number. Field widths matter as much as values here, since the
    // comparison is made byte by byte.
    expected.writeString("script").writeLong(0).writeLong(3).writeLong(-1).writeLong(0x01020304);
    expected.writeUShort(0x0103).writeFloat(2.0f).writeULong(0);
    // A count of one is followed by the codepart's text and two zero fields. Direct code has no
    // folder, so its text begins with the backslash that otherwise separates folder and name.
    expected.writeString("script/codeparts")
        .writeShort(1)
        .writeString("\\<direct>")
        .writeULong(0)
        .writeULong(0);
    expected.writeString("script/lockqueue").writeLong(1).writeLong(5).writeLong(6);
    // The thread list and the list of loose variables are written even when empty. Other tests
    // rely on these two being the last sections and cut them off by their size.
    expected.writeString("script/threads").writeLong(0);
    expected.writeString("vars/loose").writeLong(0);
    const std::vector<uint8_t> want(expected.getBuffer(), expected.getBuffer() + expected.getPos());
    EXPECT_EQ(saved(context), want);
}

TEST_F(ScriptState, ALoadedStateContinuesWithEveryValueAndLink)
{
    StateContext original(source);
    fillState(original);
    const std::vector<uint8_t> bytes = saved(original);

    StateContext loaded(source);
    // The receiving context already holds a thread and a queue entry. Loading must replace them,
    // not add to them: the checks below expect exactly two threads and two pairs.
    loaded.threadList.create("stale")->stack.declare("old", loaded.makeInt(1), false);
    loaded.lockQueue.push_back({77, 1});
    ASSERT_TRUE(loadBytes(loaded, bytes)) << loaded.get();
    EXPECT_TRUE(errors.texts().empty());
    // Nothing was lost or added: the loaded state saves to the same bytes.
    EXPECT_EQ(saved(loaded), bytes);

    EXPECT_EQ(loaded.lThreadParam1, 7);
    EXPECT_EQ(loaded.lThreadParam2, 9);
    EXPECT_EQ(loaded.lRunTime, 12345);
    EXPECT_EQ(loaded.wFlags, original.wFlags);
    EXPECT_FLOAT_EQ(loaded.fSliceFactor, 1.5f);
    // fillState() does not set this field, so 1.0 is what a context has after loading.
    EXPECT_FLOAT_EQ(loaded.fSliceScale, 1.0f);
    // The two sizes are asserted rather than expected, because the loop below indexes both lists
    // and would read past their end if one were shorter.
    ASSERT_EQ(loaded.lockQueue.size(), 2u);
    ASSERT_EQ(loaded.threadList.getCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const CScriptThread* a = original.threadList.get(i);
        const CScriptThread* b = loaded.threadList.get(i);
        EXPECT_STREQ(b->strName.c_str(), a->strName.c_str());
        EXPECT_EQ(b->lId, a->lId);
        EXPECT_EQ(b->lFlags, a->lFlags);
        EXPECT_EQ(b->lSleep, a->lSleep);
        EXPECT_EQ(b->lLine, a->lLine);
        EXPECT_EQ(b->lLineBase, a->lLineBase);
        EXPECT_EQ(b->sCallDepth, a->sCallDepth);
        EXPECT_EQ(b->sAtonceDepth, a->sAtonceDepth);
        EXPECT_FLOAT_EQ(b->fPriority, a->fPriority);
        EXPECT_EQ(b->stack.getCount(), a->stack.getCount());
        EXPECT_EQ(loaded.lockQueue[i].lThreadId, original.lockQueue[i].lThreadId);
    }
    EXPECT_EQ(loaded.threadList.get(0)->stack.topBlock()->getValue(), 17);

    // References reach the loaded variables, not copies.
    CScriptValue* g = loaded.var(0, "g");
    CScriptValue* pair = loaded.var(0, "p");
    // Writing through the reference changes the loaded state from 42 to 43, so it has to come
    // after the comparison of the saved bytes above.
    loaded.ref(1, "gref")->setValue(43);
    EXPECT_EQ(g->getValue(), 43);
    // The stack that owns g is not part of the count: with "gref" as the one reference to it, the
    // result is 1.
    EXPECT_EQ(g->getRefCount(), 1);
    // A member reference has the whole pair as its target and keeps the member number apart, so
    // getValue() gives a, which is 1.
    EXPECT_EQ(loaded.ref(1, "mref")->getTarget(), pair);
    EXPECT_EQ(loaded.ref(1, "mref")->getValue(), 1);
    EXPECT_EQ(loaded.ref(1, "sref")->getTarget(), pair->getMemberVar(1));
    EXPECT_STREQ(loaded.ref(1, "sref")->getText(), "hi");
    // The reference held inside the instance is relinked too.
    auto* slot = static_cast<CScriptReference*>(pair->getMemberVar(2));
    EXPECT_EQ(slot->getTarget(), loaded.var(0, "t"));
    EXPECT_STREQ(slot->getText(), "x");

    auto* nums = dynamic_cast<CScriptArray*>(loaded.var(0, "nums"));
    ASSERT_NE(nums, nullptr);
    EXPECT_EQ(loaded.ref(1, "eref")->getTarget(), nums->elementAt(1));
    EXPECT_EQ(nums->elementAt(1)->getRefCount(), 1);
    EXPECT_EQ(static_cast<CScriptDimArray*>(loaded.var(0, "dims"))->getElement(2, 1), 5);
    EXPECT_EQ(static_cast<CScriptKeyValue*>(loaded.var(0, "kv"))->getKeyAt(0), 2);
    EXPECT_EQ(static_cast<CScriptSerialBuffer*>(loaded.var(0, "sb"))->length(), 6);

    // The loose variable was written once and both references share the new one.
    CScriptValue* loose = loaded.ref(1, "lref1")->getTarget();
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loaded.ref(0, "lref2")->getTarget(), loose);
    EXPECT_EQ(loose->getValue(), 99);
    // Neither thread's stack owns this value. The count of 2 comes from lref1 and lref2 alone, and
    // a second copy made during loading would have left 1 on each.
    EXPECT_EQ(loose->getRefCount(), 2);
    EXPECT_EQ(loose->getFlags() & CScriptValue::FLAG_LOOSE, CScriptValue::FLAG_LOOSE);
}

TEST_F(ScriptState, AReferenceToAVariableNoSaveHoldsComesBackWithoutTarget)
{
    StateContext original(source);
    // This value is in no thread's stack, and its owner still holds it while saving, unlike the
    // loose variable of fillState(). The state therefore has no place from which the reference
    // could be linked again.
    CScriptValue* elsewhere = original.makeInt(5);
    original.threadList.create("main")->stack.declare("r", new CScriptReference(elsewhere, -1), false);
    const std::vector<uint8_t> bytes = saved(original);
    // The stack with the reference goes first and the owner lets go second, so no reference is
    // left when the value is released.
    original.threadList.clear();
    elsewhere->release();

    StateContext loaded(source);
    ASSERT_TRUE(loadBytes(loaded, bytes));
    EXPECT_EQ(loaded.ref(0, "r")->getTarget(), nullptr);
    // A reference without a target reads as 0, so a script can still evaluate it after loading.
    EXPECT_EQ(loaded.ref(0, "r")->getValue(), 0);
}

TEST_F(ScriptState, LoadedThreadIdsAreNeverHandedOutAgain)
{
    StateContext original(source);
    // The counter is global to all contexts. Setting it to 57 makes the next thread get that id,
    // as the check on the loaded thread confirms.
    g_lNextThreadId = 57;
    original.threadList.create("t57");
    const std::vector<uint8_t> bytes = saved(original);

    // Puts the counter below the saved id, as in a freshly started program. Without loading
    // raising it past 57, threads created later would in time reach 57 again and share an id with
    // the loaded one.
    g_lNextThreadId = 3;
    StateContext loaded(source);
    ASSERT_TRUE(loadBytes(loaded, bytes));
    EXPECT_EQ(loaded.threadList.get(0)->lId, 57);
    EXPECT_GE(loaded.threadList.create("next")->lId, 58);
}

TEST_F(ScriptState, AThreadRecordOfVersionZeroRunsAtPriorityOne)
{
    StateContext context(source);
    km::_datastream stream(512);
    {
        // An empty context of the same source supplies the valid front part, including the
        // codeparts that load() compares. Only the tail is then written by hand.
        StateContext empty(source);
        ASSERT_TRUE(empty.save(stream));
    }
    // Replace the empty thread list and loose list at the end by one version-0 thread.
    const int32_t threadsAt = stream.getPos() - (2 + 14 + 4 + 2 + 10 + 4);
    stream.setPos(threadsAt);
    stream.writeString("script/threads").writeLong(1);
    // The 0 behind "thread" is the version. Such a record ends after the line number 4, without
    // the float that a version-1 record carries there, so the priority has to come from a default.
    stream.writeString("thread").writeLong(0).writeString("old");
    stream.writeLong(1).writeLong(2).writeLong(CScriptThread::FLAG_ACTIVE).writeLong(0).writeLong(0);
    stream.writeULong(300).writeShort(0).writeShort(0).writeLong(4);
    stream.writeString("thread/stack").writeString("stack").writeLong(0).writeLong(0);
    stream.writeString("vars/loose").writeLong(0);
    const std::vector<uint8_t> bytes(stream.getBuffer(), stream.getBuffer() + stream.getPos());

    ASSERT_TRUE(loadBytes(context, bytes)) << context.get();
    const CScriptThread* thread = context.threadList.get(0);
    EXPECT_STREQ(thread->strName.c_str(), "old");
    EXPECT_EQ(thread->lId, 300);
    EXPECT_EQ(thread->lLine, 4);
    EXPECT_FLOAT_EQ(thread->fPriority, 1.0f);
}

void touch(const std::string& path, std::chrono::seconds shift)
{
    // Shifts the time the file already has instead of setting one from the clock, so the
    // difference is exactly the given one, forwards or backwards.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + shift);
}

TEST_F(ScriptState, ChangedSourcesAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* what;
        bool readOnly;
        // Runs after the state was saved and the loading context was built. A case can thus alter
        // either the file on disk or the codeparts that the context expects.
        void (*change)(const std::string& source, StateContext& loading);
        const char* message; // %s: the source's codepart text
    };
    const Case cases[] = {
        {"touched source", false,
         [](const std::string& s, StateContext&) { touch(s, std::chrono::seconds(5)); },
         "savegame corruption: out-of-date codepart found '%s'.."},
        // The time comes from the file's status, so a read-only installation keeps the check.
        {"touched read-only source", true,
         [](const std::string& s, StateContext&) { touch(s, std::chrono::seconds(-3600)); },
         "savegame corruption: out-of-date codepart found '%s'.."},
        {"one codepart more", false,
         [](const std::string&, StateContext& c) { c.addCodepart("more.script", ""); },
         "savegame corruption: 2 codeparts found => 3 expected"},
        {"other codepart", false,
         [](const std::string&, StateContext& c) { c.codeparts[1]->strName = "<other>"; },
         "savegame corruption: codepart-name mismatch '\\<direct>' => '\\<other>' expected.."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh folder for each case keeps a shifted time or a read-only mark from reaching the
        // next one. It hides the fixture's folder of the same name.
        testsupport::TempDir dir;
        const std::string source = dir.write("main.script", "int g;");
        if (test.readOnly) {
            ASSERT_TRUE(platform::SetReadOnly(source, true));
        }
        StateContext original(source);
        fillState(original);
        const std::vector<uint8_t> bytes = saved(original);

        // The context is built before the file is touched and must still refuse the state, so the
        // time is looked up again while loading and not just taken when the codepart was added.
        StateContext loading(source);
        test.change(source, loading);
        char message[512];
        // Messages without %s go through the same call: printf functions ignore surplus arguments.
        // The expected text joins folder and name with a backslash, which is how a codepart's text
        // is formed.
        std::snprintf(message, sizeof message, test.message, (dir.path() + "\\main.script").c_str());
        {
            // A collector of its own for this block, so that the count of one covers a single
            // refusal and not the ones from earlier cases.
            RaisedErrors errors;
            EXPECT_FALSE(loadBytes(loading, bytes));
            EXPECT_STREQ(loading.get(), message);
            ASSERT_EQ(errors.texts().size(), 1u);
            EXPECT_EQ(errors.texts()[0], message);
            EXPECT_EQ(loading.threadList.getCount(), 0);
            EXPECT_TRUE(loading.lockQueue.empty());
        }
        // Inside an open km try the refusal is thrown.
        km::_exception::TryScope scope;
        // The change is still in effect, so the same bytes are refused a second time; what differs
        // is the way the refusal is reported.
        EXPECT_THROW(loadBytes(loading, bytes), km::_exception);
    }
}

TEST_F(ScriptState, UnreadableRecordsAreRefused)
{
    StateContext original(source);
    fillState(original);
    std::vector<uint8_t> good = saved(original);

    // The good bytes with value written at offset behind the first mark of that name.
    auto patched = [&good](const char* mark, int32_t offset, std::vector<uint8_t> value) {
        std::vector<uint8_t> bytes = good;
        // Rebuilds the mark as it is stored, with its two-byte length in front, low byte first.
        // The length is what tells "script" (6, 0) from the start of "script/codeparts" (16, 0).
        std::string written(2, static_cast<char>(std::strlen(mark)));
        written[1] = 0;
        written += mark;
        auto at = std::search(bytes.begin(), bytes.end(), written.begin(), written.end());
        EXPECT_NE(at, bytes.end()) << mark;
        // A negative offset reaches back into the mark itself: -4 replaces the first u of the
        // final "ueue" in "script/lockqueue", so the mark is no longer recognised.
        std::copy(value.begin(), value.end(), at + static_cast<std::ptrdiff_t>(written.size()) + offset);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Numbers are stored low byte first, so {0, 0, 0, 1} is 16777216 and four times 0xFF is -1.
    // The loose class is found by skipping the four-byte count and two length bytes, and "int"
    // becomes "inx" without changing its length.
    const Case cases[] = {
        {"context version", patched("script", 0, {1, 0, 0, 0}), "script state of version 1 cannot be read"},
        {"thread version", patched("thread", 0, {2, 0, 0, 0}), "thread record of version 2 cannot be read"},
        {"thread count", patched("script/threads", 0, {0, 0, 0, 1}), "16777216 threads do not fit"},
        {"negative pairs", patched("script/lockqueue", 0, {0xFF, 0xFF, 0xFF, 0xFF}), "-1 lock-queue pairs"},
        {"loose class", patched("vars/loose", 4 + 2, {'i', 'n', 'x'}),
         "loose variable of unknown class 'inx'"},
        {"missing mark", patched("script/lockqueue", -4, {'L'}),
         "expected mark 'script/lockqueue' not found"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        StateContext loading(source);
        EXPECT_FALSE(loadBytes(loading, test.bytes));
        EXPECT_TRUE(contains(loading.get(), test.message)) << loading.get();
        EXPECT_EQ(loading.threadList.getCount(), 0);
    }
}

TEST_F(ScriptState, DamagedStatesAreRefusedWithoutHarm)
{
    StateContext original(source);
    fillState(original);
    const std::vector<uint8_t> bytes = saved(original);
    // Loading raises the global counter past the ids it reads, and damaged ids can be of any size.
    // The value is kept here and put back at the end, so later tests count on from where they
    // would have been.
    const int32_t nextThreadId = g_lNextThreadId;

    // One context takes all the damaged states in turn, so every load also has to cope with what
    // the previous one left.
    StateContext loading(source);
    // Tries every length from 0 up to one byte short of the whole. None may pass, so even a state
    // that lacks just its last byte has to be noticed.
    for (size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(loadBytes(loading, cut)) << "cut at " << n;
        EXPECT_EQ(loading.threadList.getCount(), 0);
    }

    // Changed bytes either load or are refused; a state that loads can be saved and replaced.
    std::mt19937 random(20240611);
    int loadedCount = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> damaged = bytes;
        // Makes one to four changes. They may hit the same byte or write the value it already had,
        // so a round can also end up with the original bytes.
        for (int changes = 1 + static_cast<int>(random() % 4); changes > 0; --changes) {
            uint8_t& byte = damaged[random() % damaged.size()];
            // Half of the changes overwrite the whole byte and half flip a single bit, for example
            // 0x01 to 0x09 with bit 3. Small flips more often leave values that look plausible.
            byte = (random() % 2) ? static_cast<uint8_t>(random())
                                  : static_cast<uint8_t>(byte ^ (1u << (random() % 8)));
        }
        if (loadBytes(loading, damaged)) {
            ++loadedCount;
            km::_datastream again(256);
            // The result is not checked: the point is that walking through everything that was
            // loaded comes to an end without a crash.
            loading.save(again);
        }
    }
    // Most single changes hit numbers the record cannot check.
    EXPECT_GT(loadedCount, 0);
    g_lNextThreadId = nextThreadId;
}

TEST_F(ScriptState, AChildContextLoadsBelowItsReloadedParent)
{
    StateContext parent(source);
    fillState(parent);
    CScriptContext child(0);
    child.addDirectCode("");
    // The child hangs below "worker", the thread at position 1, and one of its references reaches
    // a global in the parent's other thread. Both links cross from one context into the other.
    child.setParent(parent.threadList.get(1));
    child.threadList.create("child")->stack.declare("gref", new CScriptReference(parent.var(0, "g"), -1),
                                                    false);
    const std::vector<uint8_t> bytes = saved(child);

    StateContext newParent(source);
    CScriptContext newChild(0);
    newChild.addDirectCode("");
    // The new parent needs some thread for the child to hang on before loading. It is replaced:
    // afterwards the parent has the two saved threads, so the child's state carries its parent's
    // along.
    newChild.setParent(newParent.threadList.create("placeholder"));
    ASSERT_TRUE(loadBytes(newChild, bytes)) << newChild.get();
    ASSERT_EQ(newParent.threadList.getCount(), 2);
    // The placeholder is gone by now, so the pointer set above must have been moved to the loaded
    // thread at the saved position.
    EXPECT_EQ(newChild.pParentThread, newParent.threadList.get(1));
    CScriptValue* g = newParent.var(0, "g");
    EXPECT_EQ(static_cast<CScriptReference*>(newChild.threadList.get(0)->stack.getValue("gref"))->getTarget(),
              g);
    // One count comes from the parent's own "gref" in "worker", the other from the child's.
    EXPECT_EQ(g->getRefCount(), 2);
}

namespace {

// Globals of every kind, threads made from prepared calls with by-reference arguments (one of
// them a local of a function that has returned, so a loose variable), and a prepared call kept
// in a variable and entered later.
constexpr const char* GOLDEN_SCRIPT = R"(class point
{
  int x, y;
  string name;
}

int total;
int seen[];
string words[];
point pts[];
point origin;
keyvalue kv;
dimarray grid;
serialbuffer sb;
string text;
float avg;
pfc later;

function worker(int id, int &counter, point &p)
{
  int i;
  for (i = 0, i < 4, i = i + 1)
  {
    counter = counter + id;
    p.x = p.x + 1;
    seen.add(counter);
    kv.add(id, 1);
    grid.addValue(1, id, 1);
    avg = avg + 0.25;
    emit(id, i, counter, p.x, seen.size, kv.get(id));
    thread::sleep(10 * id);
  }
}

function spawn(int id)
{
  int local;
  local = 100 * id;
  thread::create(@worker(id, local, pts[1]), "spawned");
}

function main()
{
  int n;
  pts.size = 3;
  pts[1].name = "one";
  grid.init(4, 3);
  sb.alloc(16);
  later = pfunc(@worker(4, total, pts[2]));
  thread::create(@worker(1, total, origin), "w1");
  thread::create(@worker(2, total, pts[1]), "w2");
  spawn(3);
  for (n = 0, n < 12, n = n + 1)
  {
    if (n == 5)
    {
      later.call();
    }
    words.add(text);
    text.create("%d-%s", n, pts[1].name);
    sb.wLong(n);
    emit(0, n, total, text, sb.length(), grid.getValue(2, 1), pts[1].x, pts[2].x, avg, words.size);
    thread::sleep(15);
  }
}
)";

// What the script's "emit" calls wrote, one line per call: the thread's name and the arguments.
std::vector<std::string>& emitted()
{
    // Shared by all runs in the program, so a test clears it before it starts to collect.
    static std::vector<std::string> lines;
    return lines;
}

bool emit(CScriptValue*, CScriptContext*, CScriptLine* line, int16_t kind)
{
    // The check accepts any number and kind of arguments, so the script can emit whatever it wants
    // to have compared.
    if (kind == SFC_CHECK)
        return true;
    if (kind != SFC_EXECUTE)
        return false;
    // The name tells apart lines of threads that run the same function; "?" stands in when no
    // thread is current.
    std::string text = g_pCurrentThread ? g_pCurrentThread->strName.c_str() : "?";
    for (int32_t i = 0; i < line->getParamCount(); ++i) {
        char number[32];
        // Text is tested first and leaves the round early, so the number formats below never see a
        // text argument. A null text is written as an empty pair of quotes.
        if (ScriptParamIsText(line->getParam(i))) {
            const char* arg = ScriptArgText(line, i);
            text += std::string(" '") + (arg ? arg : "") + "'";
            continue;
        }
        // The script's float grows in steps of 0.25, which binary floats hold exactly, so its
        // printed form does not depend on rounding.
        if (ScriptArgIsFloat(line, i))
            std::snprintf(number, sizeof number, " %g", static_cast<double>(ScriptArgFloat(line, i)));
        else
            std::snprintf(number, sizeof number, " %d", ScriptArgLong(line, i));
        text += number;
    }
    emitted().push_back(text);
    line->setResultLong(0);
    return true;
}

// The game's way: a context compiled from the script file and started at its main function.
struct GoldenRun
{
    explicit GoldenRun(const std::string& file)
    {
        // The function is registered before the script is compiled, because the script calls it.
        // Failures use EXPECT, since ASSERT cannot be used in a constructor.
        context.registerFunction("emit", emit, false);
        EXPECT_TRUE(context.loadScriptFile(file.c_str(), platform::PathScope::Trusted)) << context.get();
        EXPECT_TRUE(context.compile()) << context.get();
        EXPECT_TRUE(context.start("main", CScriptContext::RUNSTATE_RUN)) << context.get();
    }
    // A failed ASSERT leaves this method only; the calling test goes on and then fails on its own
    // comparison.
    void cycles(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_NE(context.tick(10), SLR_ERROR) << context.get();
    }

    CScriptContext context{0};
};

constexpr int GOLDEN_CYCLES = 60;

} // namespace

TEST_F(ScriptState, ASavedScriptContinuesLikeAnUninterruptedRun)
{
    FakeClock clock;
    testsupport::TempDir dir;
    const std::string file = dir.write("golden.script", GOLDEN_SCRIPT);
    emitted().clear();
    {
        GoldenRun run(file);
        run.cycles(GOLDEN_CYCLES);
    }
    const std::vector<std::string> whole = emitted();
    // The main loop emits 12 lines, and worker() runs four times with four lines each: in "w1",
    // "w2", "spawned" and through later.call(). That makes 12 + 16 = 28, so all loops have
    // finished within the cycles.
    ASSERT_EQ(whole.size(), 28u);
    EXPECT_EQ(whole.back().rfind("_mainThread 0 11 ", 0), 0u) << whole.back();

    for (int at : {1, 3, 7, 12, 25}) {
        SCOPED_TRACE(at);
        // The list then collects the lines of both halves, before and after the save, and has to
        // equal the uninterrupted run without a gap or a repeated line.
        emitted().clear();
        km::_datastream stream(1024);
        {
            GoldenRun first(file);
            first.cycles(at);
            if (at == 7) {
                // The spawning function has returned: its local lives on as a loose variable.
                CScriptValue* counter = nullptr;
                // The thread is searched by name, because its position depends on which threads
                // exist at this moment.
                for (int32_t t = 0; t < first.context.threadList.getCount(); ++t)
                    if (first.context.threadList.get(t)->strName == "spawned")
                        counter = first.context.threadList.get(t)->stack.getValue("counter");
                ASSERT_NE(counter, nullptr);
                EXPECT_NE(counter->getReferencedVar()->getFlags() & CScriptValue::FLAG_LOOSE, 0);
            }
            ASSERT_TRUE(first.context.save(stream));
        }
        // Saving leaves the position at the end of the data, and loading reads from the current
        // position.
        stream.rewind();
        // The new run has started its own main function but has not been ticked, so it has added
        // no lines when the load replaces its threads.
        GoldenRun second(file);
        ASSERT_TRUE(second.context.load(stream)) << second.context.get();
        // Runs just the remaining cycles, 53 after a save at 7, so both halves add up to the same
        // 60.
        second.cycles(GOLDEN_CYCLES - at);
        EXPECT_EQ(emitted(), whole);
    }
}

TEST_F(ScriptState, DamagedSavesOfARunningScriptAreRefusedOrRunWithoutHarm)
{
    FakeClock clock;
    testsupport::TempWorkDir dir; // damaged runs raise errors, which write crash.txt into the working folder
    const std::string file = dir.write("golden.script", GOLDEN_SCRIPT);
    km::_datastream stream(1024);
    {
        GoldenRun first(file);
        // After seven cycles the spawning function has returned, so the saved bytes include a
        // loose variable besides the threads and globals.
        first.cycles(7);
        ASSERT_TRUE(first.context.save(stream));
    }
    const std::vector<uint8_t> bytes(stream.getBuffer(), stream.getBuffer() + stream.getPos());
    const int32_t nextThreadId = g_lNextThreadId;
    RaisedErrors errors;
    // Run-time errors of damaged states ask whether to step over the line: no.
    platform::SetMessageBoxCallback([](const platform::BoxRequest&) { return platform::BoxAnswer::No; });
    GoldenRun loading(file);

    // Takes every seventh length and stops short of the full size, so each cut really lacks
    // something and must be refused.
    for (size_t n = 0; n < bytes.size(); n += 7) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(loadBytes(loading.context, cut)) << "cut at " << n;
    }
    std::mt19937 random(7);
    int ran = 0;
    for (int round = 0; round < 1000; ++round) {
        std::vector<uint8_t> damaged = bytes;
        for (int changes = 1 + static_cast<int>(random() % 3); changes > 0; --changes) {
            uint8_t& byte = damaged[random() % damaged.size()];
            byte = static_cast<uint8_t>(byte ^ (1u << (random() % 8)));
        }
        if (!loadBytes(loading.context, damaged))
            continue;
        ++ran;
        // The results of tick() are ignored, since a damaged state may well end in a script error.
        // What counts is that running it does not bring the program down.
        for (int cycle = 0; cycle < 4; ++cycle)
            loading.context.tick(10);
    }
    EXPECT_GT(ran, 0);
    g_lNextThreadId = nextThreadId;
    // The callback outlives the test unless it is taken back, and would answer the boxes of later
    // ones.
    platform::SetMessageBoxCallback({});
}

TEST_F(ScriptState, DeeplyNestedRecordsAreRefused)
{
    // An array whose saved elements are arrays again, far deeper than any declared class nests.
    constexpr int32_t depth = 100000;
    StateContext loading(source);
    // A level takes 34 bytes, about 3.4 million in all, so 64 per level leaves ample room.
    km::_datastream stream(depth * 64);
    {
        StateContext empty(source);
        ASSERT_TRUE(empty.save(stream));
    }
    stream.setPos(stream.getPos() - (2 + 14 + 4 + 2 + 10 + 4));
    stream.writeString("script/threads").writeLong(1);
    // Version 1 this time, so the record below ends with the priority as a float.
    stream.writeString("thread").writeLong(1).writeString("deep");
    stream.writeLong(0).writeLong(0).writeLong(CScriptThread::FLAG_ACTIVE).writeLong(0).writeLong(0);
    stream.writeULong(300).writeShort(0).writeShort(0).writeLong(0).writeFloat(1.0f);
    stream.writeString("thread/stack").writeString("stack").writeLong(0).writeLong(1);
    stream.writeString("a").writeString("array.int");
    const int32_t arrayClass = loading.classTable.find("array.int");
    // Each round writes the fields of one array and then names "array.int" as the class of its
    // element, whose fields the next round supplies. The chain is valid at every level, so depth
    // is the reason to refuse it.
    for (int32_t level = 0; level < depth; ++level) {
        stream.writeLong(level + 1).writeUShort(0).writeShort(0).writeString("8");
        stream.writeLong(loading.classTable.find("int")).writeLong(arrayClass).writeLong(1);
        stream.writeString("array.int");
    }
    const std::vector<uint8_t> bytes(stream.getBuffer(), stream.getBuffer() + stream.getPos());
    // The refusal has to come at 256 levels. Following all 100000 by recursion could use up the
    // call stack before the end of the data was reached.
    EXPECT_FALSE(loadBytes(loading, bytes));
    EXPECT_TRUE(contains(loading.get(), "saved values nest deeper than 256 levels")) << loading.get();
    EXPECT_EQ(loading.threadList.getCount(), 0);
}
