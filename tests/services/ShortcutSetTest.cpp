// Shortcut sets on a fake key state: combinations, one fire per press, repeats, queries, storage.
#include "services/KeyBindings.h"
#include "services/ShortcutSet.h"

#include "platform/KeyState.h"
#include "services/EventDispatcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The handler is a free function, so the posted actions reach the fixture through this global.
std::vector<int32_t> g_posted;

int32_t RecordPostedAction(int32_t, km::_datastream& data)
{
    int32_t action = 0;
    data.readLong(action);
    g_posted.push_back(action);
    return 0;
}

class ShortcutSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes before the registration, as it would otherwise drop the handler again.
        // Setting the default bindings anew undoes what an earlier test changed in the global
        // sets, such as a removed action or a repeat position.
        ResetEventDispatcherForTests();
        GetEventDispatcher().registerHandler(SHORTCUT_EVENT_CLASS, RecordPostedAction);
        platform::ReleaseAllKeys();
        SetDefaultKeyBindings();
        g_posted.clear();
    }
    void TearDown() override
    {
        platform::ReleaseAllKeys();
        ResetEventDispatcherForTests();
    }
    static void hold(std::initializer_list<int> keys, bool down = true)
    {
        for (int k : keys)
            platform::SetKeyDown(k, down);
    }
    // Runs one frame: process posts the actions that fire, and processQueue hands them to the
    // handler. Emptying g_posted afterwards makes each result hold the actions of its own frame
    // only.
    std::vector<int32_t> frame(CShortcutSet& set, int32_t ticks)
    {
        set.process(ticks);
        GetEventDispatcher().processQueue(SHORTCUT_EVENT_CLASS);
        auto out = g_posted;
        g_posted.clear();
        return out;
    }
};

TEST_F(ShortcutSetTest, CombinationFiresOnlyItsOwnBindingOncePerPress)
{
    // Key 17 is Ctrl. Ctrl with '1' is bound to 671 and '1' alone to 681, and the longer
    // combination must not fire the shorter one too.
    hold({17, '1'});
    EXPECT_EQ(frame(g_GameShortcuts, 16), (std::vector<int32_t>{671}));
    EXPECT_TRUE(frame(g_GameShortcuts, 16).empty()); // held: no second fire
    // Releasing Ctrl while '1' stays down forms a new combination, which fires at once without a
    // new press of '1'.
    hold({17}, false);
    EXPECT_EQ(frame(g_GameShortcuts, 16), (std::vector<int32_t>{681})); // another combination
    hold({'1'}, false);
    EXPECT_TRUE(frame(g_GameShortcuts, 16).empty());
    hold({'1'});
    EXPECT_EQ(frame(g_GameShortcuts, 16), (std::vector<int32_t>{681})); // pressed again
}

TEST_F(ShortcutSetTest, MaskedUnboundKeySpoilsTheCombinationAndAFifthKeyIsIgnored)
{
    hold({'H', 'Y'}); // Y is in the template's mask but bound to nothing
    // The default game mask leaves Y out, so without this call Y would be ignored and 'H' alone
    // would fire 601.
    g_GameShortcuts.markKey('Y');
    EXPECT_TRUE(frame(g_GameShortcuts, 16).empty());
    platform::ReleaseAllKeys();

    CShortcutSet set;
    set.markKeyRange(60, 70);
    km::CShortcutBinding b;
    b.set(60, 61, 62, 63, 900, 0);
    set.addBinding(b);
    set.setId(SHORTCUT_EVENT_CLASS);
    // Key 64 is in the mask as well, but a combination holds at most four keys, so the four-key
    // binding still matches.
    hold({60, 61, 62, 63, 64});
    EXPECT_EQ(frame(set, 16), (std::vector<int32_t>{900}));
}

TEST_F(ShortcutSetTest, RepeatsCarryTheRemainder)
{
    CShortcutSet set;
    set.setId(SHORTCUT_EVENT_CLASS);
    set.markKey(38);
    km::CShortcutBinding b;
    b.set(38, 4096, 50);
    set.addBinding(b);
    hold({38});
    // 130 ticks over three frames: 40 -> 0 fires, 80 -> 1 (rest 30), 10 -> 40: 2 posts so far.
    EXPECT_TRUE(frame(set, 40).empty());
    // 40 + 50 = 90 ticks: one post, 40 left over. The next frame makes 40 + 40 = 80: one post, 30
    // left over.
    EXPECT_EQ(frame(set, 50), (std::vector<int32_t>{4096}));
    EXPECT_EQ(frame(set, 40), (std::vector<int32_t>{4096}));
    EXPECT_EQ(set.bindings[0].repeat.position, 30);
    // 30 + 70 = 100 holds two full periods of 50, so a single frame posts the action twice.
    EXPECT_EQ(frame(set, 70), (std::vector<int32_t>{4096, 4096}));
}

TEST_F(ShortcutSetTest, CursorDiagonalsFireBothActionsNeverTheSingleKeys)
{
    // Left and Up together. Nothing is posted in the first 49 ticks; the 50th completes the period
    // and fires both actions of the diagonal.
    hold({37, 38});
    EXPECT_TRUE(frame(g_CursorShortcuts, 49).empty());
    const auto posted = frame(g_CursorShortcuts, 1);
    // Bindings are visited from the last to the first.
    EXPECT_EQ(posted, (std::vector<int32_t>{4098, 4096}));
    EXPECT_EQ(frame(g_CursorShortcuts, 50), (std::vector<int32_t>{4098, 4096}));
}

TEST_F(ShortcutSetTest, Queries)
{
    CShortcutSet& q = g_ModifierQueryShortcuts;
    hold({16});
    EXPECT_TRUE(q.isActionPressed(661));
    EXPECT_FALSE(q.isActionPressed(662));
    hold({17});
    // A query wants the exact combination: Shift alone matches 661, Shift with Ctrl does not.
    EXPECT_FALSE(q.isActionPressed(661));                       // more keys held than bound
    // A combination packs one key code per byte with the first key lowest: 0x11 is Ctrl and 0x31
    // is '1'.
    EXPECT_EQ(g_GameShortcuts.getAssignedAction(0x3111u), 671); // Ctrl + '1'
    EXPECT_EQ(g_GameShortcuts.getForAction(653), 27u);
    // Zero stands for "not bound" in both directions, for an action without keys and for keys
    // without an action.
    EXPECT_EQ(g_GameShortcuts.getForAction(9999), 0u);
    g_GameShortcuts.removeAction(653);
    EXPECT_EQ(g_GameShortcuts.getAssignedAction(27), 0);
}

TEST_F(ShortcutSetTest, DefaultTable)
{
    EXPECT_EQ(g_GameShortcuts.usId, 50);
    EXPECT_EQ(g_CursorShortcuts.usId, 50);
    EXPECT_EQ(g_DeveloperShortcuts.usId, 50);
    EXPECT_EQ(g_ConfirmShortcuts.usId, 50);
    EXPECT_EQ(g_ModifierQueryShortcuts.usId, 0);
    EXPECT_EQ(g_TemplateShortcuts.usId, 0);
    EXPECT_EQ(g_GameShortcuts.bindings.size(), 41u);
    EXPECT_EQ(g_CursorShortcuts.bindings.size(), 12u);
    EXPECT_EQ(g_ConfirmShortcuts.bindings.size(), 1u);
    EXPECT_EQ(g_ConfirmShortcuts.getAssignedAction(13), 631);
    // Rows of digits are checked at their ends: '0' and '9' give 680 and 689, and with Ctrl
    // (0x3011 and 0x3911) 670 and 679.
    const struct
    {
        uint32_t combo;
        int action;
    } game[] = {{'H', 601}, {'W', 602}, {'B', 603},    {'N', 604},   {'T', 605}, {'R', 606}, {'E', 607},
                {'M', 608}, {'A', 621}, {'S', 627},    {'D', 622},   {'F', 623}, {'G', 624}, {'X', 629},
                {32, 626},  {189, 628}, {190, 625},    {113, 651},   {114, 652}, {27, 653},  {46, 663},
                {'0', 680}, {'9', 689}, {0x3011, 670}, {0x3911, 679}};
    for (const auto& c : game)
        EXPECT_EQ(g_GameShortcuts.getAssignedAction(c.combo), c.action) << c.combo;
    EXPECT_EQ(g_ModifierQueryShortcuts.getAssignedAction(9), 641);
    EXPECT_EQ(g_ModifierQueryShortcuts.getAssignedAction(16), 661);
    EXPECT_EQ(g_ModifierQueryShortcuts.getAssignedAction(17), 662);
    // The game set's mask is rebuilt from its bindings; the confirm set keeps the wide one.
    EXPECT_EQ(g_GameShortcuts.keyMask['Y'], 0);
    EXPECT_EQ(g_GameShortcuts.keyMask[17], 1);
    EXPECT_EQ(g_ConfirmShortcuts.keyMask['Y'], 1);
    EXPECT_EQ(g_ModifierShortcuts.keyMask[18], 1);
    for (const auto& b : g_CursorShortcuts.bindings) {
        EXPECT_EQ(b.repeat.period, 50);
        EXPECT_EQ(b.repeat.position, 0);
        EXPECT_TRUE(b.repeat.looped);
    }
    // This binding starts at -1, unlike the looped cursor bindings, which start at 0.
    EXPECT_EQ(g_GameShortcuts.bindings[0].repeat.position, -1);
}

TEST_F(ShortcutSetTest, SavedFormRoundTripsAndShortDataIsRefused)
{
    km::_membuffer buffer(128);
    ASSERT_TRUE(g_CursorShortcuts.save(buffer));
    // A header followed by 12 bindings of 20 bytes each.
    ASSERT_EQ(buffer.getPos(), static_cast<int32_t>(CShortcutSet::kHeaderSize + 12 * 20));
    CShortcutSet back;
    ASSERT_TRUE(back.load(buffer.getBuffer(), static_cast<size_t>(buffer.getPos())));
    km::_membuffer again(128);
    back.save(again);
    ASSERT_EQ(again.getPos(), buffer.getPos());
    // Comparing the bytes of a second save checks all stored fields at once, without naming them
    // here.
    EXPECT_EQ(std::memcmp(again.getBuffer(), buffer.getBuffer(), static_cast<size_t>(buffer.getPos())), 0);

    // One byte short of the last record: refused, the set kept as it was.
    EXPECT_FALSE(back.load(buffer.getBuffer(), static_cast<size_t>(buffer.getPos()) - 1));
    EXPECT_EQ(back.bindings.size(), 12u);
    // Data too short even for the header is refused as well.
    EXPECT_FALSE(back.load(buffer.getBuffer(), CShortcutSet::kHeaderSize - 1));
}

} // namespace
