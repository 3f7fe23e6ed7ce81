// Key bindings: replacing rules, modifier and case matching, script lines, the "kbind" section,
// and "user.keys".
#include "services/KeyBindings.h"

#include "kmgen_lib/_exception.h"
#include "services/ShortcutSet.h"
#include "support/TempDir.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Covers two stores of keys: script lines bound to a key with modifiers, and the shortcut sets
// kept in "user.keys". The first group binds lines, fires them through dispatch and catches their
// output, errors and queued lines with callbacks, then saves the table to a stream and loads it
// back whole, cut short and altered. The second group writes the four global shortcut sets to a
// temporary file, returns them to defaults and loads the file again. Both work on global objects,
// so the fixtures restore them before and after each test.
class KeyBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_KeyBindings.clear();
        GetKeyBindingScriptHost() = KeyBindingScriptHost{};
        GetKeyBindingScriptHost().report = [this](const char* t) { reports.emplace_back(t); };
        SetScriptOutputSink([this](const char* t) { printed += t; });
    }
    void TearDown() override
    {
        // The report and output callbacks capture the fixture, so they are replaced here before it
        // goes away.
        g_KeyBindings.clear();
        GetKeyBindingScriptHost() = KeyBindingScriptHost{};
        SetScriptOutputSink({});
    }
    std::vector<std::string> reports;
    std::string printed;
};

TEST_F(KeyBindingsTest, BindReplacesOnlySameKeyAndModifiers)
{
    g_KeyBindings.bind(1, 'a', "one", false);
    g_KeyBindings.bind(1, 'A', "two", false); // same key (any case), same modifiers: replaced
    g_KeyBindings.bind(0, 'a', "three", false);
    g_KeyBindings.bind(9, 'a', "four", false); // 9 AND 7 = 1: replaces "two"
    ASSERT_EQ(g_KeyBindings.bindings.size(), 2u);
    // A replaced binding loses its place and the new one goes to the end, so "three" now comes
    // first.
    EXPECT_STREQ(g_KeyBindings.bindings[0]->pszScript, "three");
    EXPECT_STREQ(g_KeyBindings.bindings[1]->pszScript, "four");
    // The mask is used for comparing only; the stored value keeps all its bits.
    EXPECT_EQ(g_KeyBindings.bindings[1]->lKPAttribs, 9);
}

TEST_F(KeyBindingsTest, LinesRunUnderTheGameScriptAndErrorsStillCountAsHandled)
{
    CScriptContext game(0);
    ASSERT_TRUE(game.addDirectCode("int x;\n"));
    ASSERT_TRUE(game.compile()) << game.get();
    // The script has to be compiled and run first, since running it creates the thread that bound
    // lines are executed under.
    ASSERT_EQ(game.execute(nullptr), 0) << game.get();
    CScriptThread* thread = game.threadList.get(0);
    ASSERT_NE(thread, nullptr);
    GetKeyBindingScriptHost().currentThread = [&] { return thread; };

    g_KeyBindings.bind(0, 'p', "print(\"bound\");", false);
    g_KeyBindings.bind(2, 'q', "this is not a statement(", false);
    EXPECT_FALSE(g_KeyBindings.dispatch('P', 1)); // Ctrl held: modifiers 0 do not fire
    EXPECT_TRUE(g_KeyBindings.dispatch('P', 0));
    EXPECT_EQ(printed, "bound");
    // The line does not compile, yet the key counts as handled and the error goes to the report
    // callback.
    EXPECT_TRUE(g_KeyBindings.dispatch('q', 2));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].empty());

    // Lines bound to run as threads go to the game script's pending lines.
    std::vector<std::unique_ptr<CScriptContext>> pending;
    GetKeyBindingScriptHost().queueDirectLine = [&](std::unique_ptr<CScriptContext> line) {
        pending.push_back(std::move(line));
    };
    g_KeyBindings.bind(0, 't', "print(\"later\");", true);
    EXPECT_TRUE(g_KeyBindings.dispatch('t', 0));
    EXPECT_EQ(pending.size(), 1u);
    // Unchanged, since a line bound to run as a thread is handed over to the queue and not
    // executed during dispatch.
    EXPECT_EQ(printed, "bound");
}

TEST_F(KeyBindingsTest, KbindSectionRoundTripsAndDamageLeavesItEmpty)
{
    g_KeyBindings.bind(4, 'x', "a();", false);
    g_KeyBindings.bind(0, '7', "b(\"text\");", true);
    km::_datastream out(64);
    ASSERT_TRUE(g_KeyBindings.save(out));
    // The position after saving is the number of bytes written, which serves below as the length
    // of the section.
    const int32_t size = out.getPos();

    CKeyBindings back;
    km::_datastream in(out.getBuffer(), size);
    ASSERT_TRUE(back.load(in));
    ASSERT_EQ(back.bindings.size(), 2u);
    EXPECT_EQ(back.bindings[0]->cKey, 'x');
    EXPECT_STREQ(back.bindings[1]->pszScript, "b(\"text\");");
    // The stored flag is the opposite of bind's last argument: false gives 1, true gives 0.
    EXPECT_EQ(dynamic_cast<CScriptKeyBinding*>(back.bindings[0].get())->bRunAtOnce, 1);
    EXPECT_EQ(dynamic_cast<CScriptKeyBinding*>(back.bindings[1].get())->bRunAtOnce, 0);
    km::_datastream again(64);
    back.save(again);
    ASSERT_EQ(again.getPos(), size);
    EXPECT_EQ(std::memcmp(again.getBuffer(), out.getBuffer(), static_cast<size_t>(size)), 0);

    // Cut before the end mark, and a huge count: refused with a reason, the table empty.
    for (int32_t cut : {size - 1, 12}) {
        CKeyBindings damaged;
        // Filled beforehand, so an empty table after the failed load shows that old bindings are
        // cleared too.
        damaged.bind(0, 'z', "keep?", false);
        km::_datastream shortIn(out.getBuffer(), cut);
        EXPECT_FALSE(damaged.load(shortIn)) << cut;
        EXPECT_TRUE(damaged.bindings.empty());
        EXPECT_STRNE(damaged.getErrorText(), "");
    }
    std::vector<uint8_t> huge(out.getBuffer(), out.getBuffer() + size);
    // The count is a little-endian integer in bytes 4 to 7; changing its top byte turns 2 into
    // 0x7F000002.
    huge[7] = 0x7F; // count 0x7F000002
    CKeyBindings damaged;
    km::_datastream hugeIn(huge.data(), size);
    EXPECT_FALSE(damaged.load(hugeIn));
    EXPECT_TRUE(damaged.bindings.empty());

    // Inside a caller's try the refusal is thrown on.
    km::_exception::TryScope scope;
    km::_datastream cutIn(out.getBuffer(), size - 1);
    // The same kind of cut that made load return false above now throws, because a TryScope is
    // alive.
    EXPECT_THROW(damaged.load(cutIn), km::_exception);
}

class UserKeysTest : public ::testing::Test
{
protected:
    void SetUp() override { SetDefaultKeyBindings(); }
    void TearDown() override { SetDefaultKeyBindings(); }
    testsupport::TempDir dir;
};

TEST_F(UserKeysTest, MissingFileKeepsDefaultsAndWrittenSetsReadBackEqual)
{
    EXPECT_FALSE(LoadUserKeys((dir / "user.keys").c_str()));
    EXPECT_EQ(g_GameShortcuts.getAssignedAction('H'), 601);

    // Takes away the default key of action 601 first, so that the new combination is the one
    // reported for it.
    g_GameShortcuts.removeAction(601);
    km::CShortcutBinding b;
    b.set(17, 'H', 601, 0);
    g_GameShortcuts.addBinding(b);
    ASSERT_TRUE(SaveUserKeys((dir / "user.keys").c_str()));
    std::vector<std::string> before;
    for (CShortcutSet* s :
         {&g_GameShortcuts, &g_CursorShortcuts, &g_ModifierQueryShortcuts, &g_ConfirmShortcuts}) {
        km::_membuffer m(128);
        s->save(m);
        before.emplace_back(reinterpret_cast<const char*>(m.getBuffer()), static_cast<size_t>(m.getPos()));
    }
    // Returning to defaults between saving and loading means that a match can come only from the
    // file.
    SetDefaultKeyBindings();
    ASSERT_TRUE(LoadUserKeys((dir / "user.keys").c_str()));
    // The combination packs the first key in the low byte: 17 is 0x11 and 'H' is 0x48, giving
    // 0x4811.
    EXPECT_EQ(g_GameShortcuts.getAssignedAction(0x4811), 601);
    size_t i = 0;
    for (CShortcutSet* s :
         {&g_GameShortcuts, &g_CursorShortcuts, &g_ModifierQueryShortcuts, &g_ConfirmShortcuts}) {
        km::_membuffer m(128);
        s->save(m);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.getBuffer()), static_cast<size_t>(m.getPos())),
                  before[i++]);
    }
}

TEST_F(UserKeysTest, ABadBlockKeepsThatSetsDefaultsOnly)
{
    // Both removals differ from the defaults, so the checks at the end can tell a loaded set from
    // one left at its defaults.
    g_CursorShortcuts.removeAction(4096);
    g_ConfirmShortcuts.removeAction(631);
    ASSERT_TRUE(SaveUserKeys((dir / "user.keys").c_str()));
    std::string file = testsupport::ReadFile(dir / "user.keys");
    // The cursor block (second) gets a combination in descending order.
    const size_t gameLength = static_cast<uint8_t>(file[0]) | (static_cast<uint8_t>(file[1]) << 8);
    // Skips the game block with its four leading bytes, then the cursor block's four bytes and
    // header, to land on its first record.
    const size_t cursorRecords = 4 + gameLength + 4 + CShortcutSet::kHeaderSize;
    file[cursorRecords] = 50;
    file[cursorRecords + 1] = 40;
    dir.write("user.keys", file);
    SetDefaultKeyBindings();
    // The result is false if one block is bad, even though the other sets may have been loaded.
    EXPECT_FALSE(LoadUserKeys((dir / "user.keys").c_str()));
    EXPECT_EQ(g_CursorShortcuts.getForAction(4096), 38u); // defaults kept
    EXPECT_EQ(g_ConfirmShortcuts.getForAction(631), 0u);  // the later block loaded
}

} // namespace
