// The seam check names every empty frame step and only those.
#include "services/FrameHooks.h"
#include "services/SeamCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace {

bool Names(const std::vector<std::string>& empty, const std::string& slot)
{
    return std::find(empty.begin(), empty.end(), slot) != empty.end();
}

} // namespace

TEST(SeamCheck, NamesTheEmptyFrameStepsAndNoFilledOne)
{
    // The hooks are global. Emptying them first makes the list below the full set of checked
    // slots, the baseline for the later count.
    ResetFrameHooks();
    const std::vector<std::string> none = EmptyFrameHookSlots();
    // One of each group, the first and the last slot of the struct.
    for (const char* slot : {"FrameHooks.window.gameExit", "FrameHooks.gfx.beginMenuFrame",
                             "FrameHooks.view.renderGameView", "FrameHooks.hud.drawGameScreen",
                             "FrameHooks.dev.drawFrameCounter", "FrameHooks.level.startMap",
                             "FrameHooks.units.drawMapObjects", "FrameHooks.gui.menuGuiContext",
                             "FrameHooks.data.loadSounds", "FrameHooks.net.resetPackages"})
        EXPECT_TRUE(Names(none, slot)) << slot;
    // A set drops duplicates, so equal sizes mean that no name occurs twice.
    EXPECT_EQ(std::set<std::string>(none.begin(), none.end()).size(), none.size()) << "a slot named twice";
    // A step nobody owns yet is listed apart and never counted as empty.
    const std::vector<std::string> unowned = UnownedFrameHookSlots();
    // Without this check the loop below would pass on an empty list without testing anything.
    EXPECT_FALSE(unowned.empty());
    for (const std::string& slot : unowned)
        EXPECT_FALSE(Names(none, slot)) << slot;

    FrameHooks& h = GetFrameHooks();
    h.window.gameExit = [] {};
    h.net.resetPackages = [] {};
    const std::vector<std::string> two = EmptyFrameHookSlots();
    // The count must fall by exactly two: filling a slot removes its own name and no other.
    EXPECT_EQ(two.size(), none.size() - 2);
    EXPECT_FALSE(Names(two, "FrameHooks.window.gameExit"));
    EXPECT_FALSE(Names(two, "FrameHooks.net.resetPackages"));
    const std::string line = EmptySeamSlotsLine();
    // rfind with position 0 can match only at the start, so this is a prefix test. Another window
    // slot must lead the list now that gameExit is filled.
    EXPECT_EQ(line.rfind("[E] seams: " + std::to_string(two.size()) + " empty slots: FrameHooks.window.", 0), 0u)
        << line;
    // Leaves no test lambdas in the global hooks for later tests.
    ResetFrameHooks();
}

TEST(SeamCheck, NamesTheOwnerAndTheSlot)
{
    SeamCheck check("Owner");
    // Slots of different signatures go into the same check; only the std::function without a
    // target is reported, prefixed with the owner's name.
    check.slot("a", std::function<void()>([] {}));
    check.slot("b", std::function<void()>());
    check.slot("c", std::function<int()>([] { return 1; }));
    EXPECT_EQ(check.empty(), std::vector<std::string>{"Owner.b"});
}
