// The unit info panel is drawn by an interface object that the level start makes with the map
// object: one per level, whatever the order menu does with its own interface objects.
#include "app/ServiceConnections.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/ObjectRender.h"
#include "objects/store/ObjectStore.h"
#include "units/DamageSmoke.h"
#include "units/HandlerTable.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

using namespace km;

namespace {

int g_draws = 0;
_OBJECT* g_drawn = nullptr;

void CountingPanel(_OBJECT* obj)
{
    ++g_draws;
    g_drawn = obj;
}

class InfoPanelObject : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        g_draws = 0;
        g_drawn = nullptr;
    }
    void TearDown() override
    {
        ForgetHandlerRoutines();
        ObjectWorld::TearDown();
    }

    static int Count(CObjectList* list)
    {
        int n = 0;
        for (CObjectList::Node* node = list->first(); node; node = node->pNext)
            ++n;
        return n;
    }
};

} // namespace

TEST_F(InfoPanelObject, OneObjectDrawsThePanelThroughTheRoutineOfItsHandlerSlotAndOutlivesTheOrderMenu)
{
    ASSERT_STREQ(GetObjectHandlerSlotName(144), "InfoPanel_draw");
    ASSERT_TRUE(RegisterHandlerRoutine("InfoPanel_draw", &CountingPanel));
    CreateInfoPanelObject();
    // A client makes its map object again when the host's objects arrive: still one panel.
    CreateInfoPanelObject();
    ASSERT_EQ(Count(gInterfaceList), 1);
    auto* panel = static_cast<_OBJECT*>(gInterfaceList->first()->pObj);
    EXPECT_EQ(panel->bSelectable, 0);

    ClearOrderMenu();
    DrawObjectList(gInterfaceList, false, false);
    EXPECT_EQ(g_draws, 1);
    EXPECT_EQ(g_drawn, panel);
}

TEST_F(InfoPanelObject, WithoutTheRoutineNoObjectIsMade)
{
    CreateInfoPanelObject();
    EXPECT_EQ(Count(gInterfaceList), 0);
}
