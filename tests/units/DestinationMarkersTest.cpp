// The command queue on the screen: dotted lines and their degenerate cases, and the debug list of a
// queue as text.
#include "units/DestinationMarkers.h"

#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;

namespace {

class CommandQueueDisplay : public objtest::ObjectWorld
{
protected:
    void TearDown() override
    {
        for (_OBJECT* obj : m_listed)
            FreeCmdList(obj);
        ObjectWorld::TearDown();
    }
    // A node appended to the object's queue with its own point, destination and flags.
    CCmdNode* Node(_OBJECT* obj, int16_t kind, int32_t ownX, int32_t ownY, uint32_t flags, int32_t destX = 0,
                   int32_t destY = 0)
    {
        CCmdNode* node = NewCmdNode(kind, ownX, ownY, nullptr);
        node->lCmdFlags = flags;
        node->lDestX = destX;
        node->lDestY = destY;
        CGroupCmdUtils::appendCmd(obj, node);
        m_listed.push_back(obj);
        return node;
    }

private:
    std::vector<_OBJECT*> m_listed;
};

// One image more than the whole spacings the way holds; a start on the end point still shows one
// image (the step would divide by zero), a spacing of 0 or less none.
TEST_F(CommandQueueDisplay, DottedLinesPlaceOneImageMoreThanTheSpacingsTheyHold)
{
    struct Case
    {
        const char* what;
        int32_t toX, toY, spacing;
        bool wholeSteps;
        int32_t images;
    };
    const Case cases[] = {
        {"a path of 100", 100, 0, 20, true, 6},
        {"a path of 100 in single steps", 0, 100, 20, false, 6},
        {"just short of 100", 99, 0, 20, true, 5},
        {"a diagonal of 50", 30, 40, 20, true, 3},
        {"no way at all", 0, 0, 20, false, 1},
        {"no spacing", 100, 0, 0, true, 0},
        {"a negative spacing", 100, 0, -20, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrawDottedLine(c.toX, c.toY, 0, 0, c.wholeSteps, nullptr, c.spacing), c.images) << c.what;
}

// The debug list: a box per own point (nodes without one stay in the box before), the command's
// name with its destination, target and given parameters, "???" for a code without a name, the
// members standing at the node, and the flag field.
TEST_F(CommandQueueDisplay, TheDebugListDescribesEachNodeInBoxesByItsOwnPoint)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT, 100.0f, 100.0f);
    _OBJECT* target = NewMain(3, objtest::ROW_UNIT, 700.0f, 700.0f);
    EXPECT_TRUE(CommandQueueDebugBoxes(unit).empty()) << "no list, no box";

    CCmdNode* go = Node(unit, GROUPCMD_GO, 100, 100, CMDNODE_MAIN | CMDNODE_ORDERSTART | CMDNODE_POSITION, 300, 400);
    CCmdNode* wait = Node(unit, GROUPCMD_WAIT, -1, -1, CMDNODE_PARAM_A | CMDNODE_PARAM_C | CMDNODE_DONE);
    wait->sParamA = 5;
    wait->sParamC = 7;
    Node(unit, 999, 500, 500, CMDNODE_LASTING);
    CCmdNode* attack = Node(unit, GROUPCMD_GO, 500, 500, CMDNODE_ONESHOT);
    attack->hCmdTarget.set(target);
    unit->cmdGroupMembership.pCurrentCmd = go;
    unit->cmdGroupMembership.sCmdState = 2;

    const std::vector<CommandQueueDebugBox> boxes = CommandQueueDebugBoxes(unit);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].x, 100);
    EXPECT_EQ(boxes[0].y, 100);
    EXPECT_EQ(boxes[0].text, "\\BGROUPCMD_GO                    [300,400]    [0(2)] mv... ;"
                             "GROUPCMD_WAIT                  (5,7) ....I ;");
    EXPECT_EQ(boxes[1].x, 500);
    EXPECT_EQ(boxes[1].text, "???..o.. ;GROUPCMD_GO                    (o: " + std::to_string(target->sObjNr) +
                                 ") ...f. ;");
}

// A long queue stops its box past 3800 characters with three rows of dots.
TEST_F(CommandQueueDisplay, ALongQueueIsCutAfter3800Characters)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT, 100.0f, 100.0f);
    for (int i = 0; i < 200; ++i)
        Node(unit, GROUPCMD_GO, 100, 100, CMDNODE_POSITION, i, i);
    const std::vector<CommandQueueDebugBox> boxes = CommandQueueDebugBoxes(unit);
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& text = boxes[0].text;
    EXPECT_GT(text.size(), 3800u);
    EXPECT_LT(text.size(), 3800u + 120u);
    EXPECT_EQ(text.substr(text.size() - 21), "......;......;......;");
}

} // namespace
