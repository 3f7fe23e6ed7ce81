// The seam check over the object model's hooks names every empty slot and only those.
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "services/SeamCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

TEST(ObjectHooksSeams, NamesEveryEmptySlotOnceAndNoFilledOne)
{
    km::ResetObjectHooks();
    const std::vector<std::string> none = km::CheckObjectHooks().empty();
    const auto names = [](const std::vector<std::string>& list, const std::string& slot) {
        return std::find(list.begin(), list.end(), slot) != list.end();
    };
    // A slot of every group.
    for (const char* slot : {"ObjectHooks.types.routineOfHandler", "ObjectHooks.sectors.addObject",
                             "ObjectHooks.fog.isExplored", "ObjectHooks.later.do_obj_setOperationalFlag",
                             "ObjectHooks.shell.getView", "ObjectHooks.resnet.addResources",
                             "ObjectHooks.cmds.CollectObjectsInRadius", "ObjectHooks.groups.FindHubAnchorNear"})
        EXPECT_TRUE(names(none, slot)) << slot;
    EXPECT_EQ(std::set<std::string>(none.begin(), none.end()).size(), none.size()) << "a slot named twice";
    // A slot nobody owns yet is listed apart and never counted as empty.
    const std::vector<std::string> unowned = km::CheckObjectHooks().unowned();
    EXPECT_FALSE(unowned.empty());
    for (const std::string& slot : unowned)
        EXPECT_FALSE(names(none, slot)) << slot;

    km::ObjectHooks& h = km::GetObjectHooks();
    h.types.routineOfHandler = [](int32_t) { return nullptr; };
    h.groups.FindHubAnchorNear = [](int32_t, int32_t, int32_t&, int32_t&) { return false; };
    const std::vector<std::string> fewer = km::CheckObjectHooks().empty();
    EXPECT_EQ(fewer.size(), none.size() - 2);
    EXPECT_FALSE(names(fewer, "ObjectHooks.types.routineOfHandler"));
    EXPECT_FALSE(names(fewer, "ObjectHooks.groups.FindHubAnchorNear"));
    // The start-up line names them after the frame's steps.
    const std::string line = EmptySeamSlotsLine(fewer);
    EXPECT_NE(line.find(" ObjectHooks.sectors.addObject"), std::string::npos) << line;
    km::ResetObjectHooks();
}
