// The demo's item data base under the game's selection rectangle: each race's fighters are taken
// by a rectangle drawn over them, also while one of the party's workers drives through it.
#include "tools/ItemDbText.h"

#include "TestSourceDir.h"
#include "control/PartyRelations.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/FakeSectorGrids.h"
#include "support/ObjectWorld.h"
#include "units/RectSelection.h"

#include <gtest/gtest.h>

#include <vector>

using namespace km;

namespace {

class DemoSelection : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        const std::string text = std::string(KM_TEST_SOURCE_DIR) + "/../../data/items/tkdb.txt";
        std::string error;
        ASSERT_TRUE(demo::BuildItemDbFile(text, dir / "demo.idb", &error)) << error;
        ASSERT_TRUE(g_ItemDb.load((dir / "demo.idb").c_str())) << g_ItemDb.getErrorText();
        grids.install();
        for (int p = 1; p < 9; ++p)
            g_Parties[p].bInUse = true;
        gPartyRelations.reset();
        list = CObjectList::create(kMainObjects);
    }
    void TearDown() override
    {
        list->destroy();
        gPartyRelations.reset();
        ObjectWorld::TearDown();
    }
    _OBJECT* Unit(int16_t party, int16_t row, float x, float y)
    {
        _OBJECT* obj = NewMain(party, row, x, y);
        obj->bSelectable = 1;
        obj->sLockParty = -1;
        return obj;
    }

    objtest::FakeSectorGrids grids{16, 16};
    CObjectList* list = nullptr;
};

// The Humans' harvester passes their troopers on its way to the green fields. Every worker row
// lies below its race's fighter row, so a rectangle that counted the fighters once would hand the
// selection to the worker.
TEST_F(DemoSelection, ARectangleOverThreeFightersTakesThemThoughAWorkerDrivesThroughIt)
{
    struct Case
    {
        int16_t party, fighter, worker;
    };
    const Case cases[] = {{1, 13, 3}, {1, 13, 1}, {2, 328, 324}, {3, 709, 687}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "party " << c.party << " fighter row " << c.fighter);
        ASSERT_LT(c.worker, c.fighter);
        const std::vector<_OBJECT*> fighters = {Unit(c.party, c.fighter, 520.0f, 460.0f),
                                                Unit(c.party, c.fighter, 560.0f, 470.0f),
                                                Unit(c.party, c.fighter, 540.0f, 510.0f)};
        _OBJECT* worker = Unit(c.party, c.worker, 517.0f, 441.0f);
        EXPECT_EQ(FilterRectSelection(c.party, list, 490, 430, 600, 545), 3);
        for (_OBJECT* f : fighters)
            EXPECT_TRUE(list->contains(f));
        EXPECT_FALSE(list->contains(worker));
        // Out of the next case's way.
        for (_OBJECT* obj : {fighters[0], fighters[1], fighters[2], worker})
            obj->bSelectable = 0;
    }
}

} // namespace
