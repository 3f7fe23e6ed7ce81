// What the program gives the object render pass: the HUD as the interface the pointer can be over,
// and the linked network nodes as what an object waits for.
#include "app/ServiceConnections.h"

#include "objects/ObjectRender.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectSet.h"
#include "services/FrameHooks.h"
#include "services/MouseInput.h"
#include "support/ObjectWorld.h"

using namespace km;

namespace {

class ObjectRenderConnection : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, and the frame hooks are copied before the connection is
        // made, so that TearDown can put back exactly what was there.
        ObjectWorld::SetUp();
        m_frame = GetFrameHooks();
        MouseState = MouseStateRecord{};
        ConnectObjectRendering();
    }
    void TearDown() override
    {
        // The hooks are undone before the base tears down its world, so none of them outlives the
        // objects it could be asked about.
        ResetObjectRenderHooks();
        GetFrameHooks() = m_frame;
        MouseState = MouseStateRecord{};
        ObjectWorld::TearDown();
    }

private:
    FrameHooks m_frame;
};

TEST_F(ObjectRenderConnection, ThePointerIsOverTheInterfaceOnAnyHudObject)
{
    const auto& over = GetObjectRenderHooks().pointerOverInterface;
    ASSERT_TRUE(over);
    _OBJECT* panel = AllocObject(gInterfacePool, 0, 0, 10.0f, 20.0f, nullptr, nullptr, gInterfaceList);
    ASSERT_NE(panel, nullptr);
    // With its corner at 10, 20 the panel covers x 10 to 39 and y 20 to 29. The far edge is
    // exclusive: 10 + 30 = 40 is already outside, as is 9 on the near side.
    panel->sSize = 30;
    panel->sSize2 = 10;
    panel->bSelectable = 0; // a panel's background takes no clicks, yet covers the map
    struct Case
    {
        int16_t x, y;
        bool over;
    } cases[] = {{10, 20, true}, {39, 29, true}, {40, 29, false}, {9, 25, false}, {300, 300, false}};
    for (const Case& c : cases) {
        MouseState.sX = c.x;
        MouseState.sY = c.y;
        EXPECT_EQ(over(), c.over) << c.x << ", " << c.y;
    }
}

TEST_F(ObjectRenderConnection, AnObjectWaitsForTheNodesLinkedToIt)
{
    const auto& waitList = GetObjectRenderHooks().waitList;
    ASSERT_TRUE(waitList);
    _OBJECT* site = NewMain(1, objtest::ROW_BUILDING, 200, 200);
    _OBJECT* a = NewMain(1, objtest::ROW_BUILDING, 100, 100);
    _OBJECT* b = NewMain(1, objtest::ROW_BUILDING, 300, 300);
    EXPECT_TRUE(waitList(site).empty()) << "no links yet";
    site->pResLinks = new CObjectSet;
    site->pResLinks->add(a);
    site->pResLinks->add(b);
    const std::vector<CObjHandle> list = waitList(site);
    ASSERT_EQ(list.size(), 2u);
    // The list keeps the order in which the links were added, so a has to come before b.
    EXPECT_EQ(list[0].getObject(), a);
    EXPECT_EQ(list[1].getObject(), b);
    // A null object is a valid argument and gives an empty list.
    EXPECT_TRUE(waitList(nullptr).empty());
}

} // namespace
