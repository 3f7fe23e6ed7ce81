// Human buildings: the wall files itself once for the shot blocker search and stops hostile shots
// whose flight line crosses one of its diagonals.
#include "units/HumanBuildings.h"

#include "control/SectorGrid.h"
#include "kmgen_lib/PartyRelations.h"
#include "objects/ObjectSet.h"
#include "units/ObjectEvents.h"
#include "units/ShotSegments.h"

#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_WALL = 20; // reach 100 along both diagonals
constexpr int32_t kWallRequests = 7;

class HumanBuildings : public unittest::UnitWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        extraCells[ROW_WALL] = {{98, V::Int(1)}, {348, V::Float(100.0f)}, {362, V::Int(kWallRequests)}};
        UnitWorld::SetUp();
        GetObjectHooks().types.requestRoutineOfHandler = [](int32_t n) -> RequestRoutine {
            return n == kWallRequests ? &reqHuWall : nullptr;
        };
        // Parties 1 and 3 are allied; every other pair of parties is hostile.
        relations.fill('!');
        for (int party = 0; party < 9; ++party)
            relations[static_cast<size_t>(party * 9 + party)] = '+';
        relations[1 * 9 + 3] = relations[3 * 9 + 1] = '+';
        SetPartyRelationTable(9, relations.data());
    }
    void TearDown() override
    {
        SetPartyRelationTable(0, nullptr);
        DestroyGlobalSectorGrids();
        UnitWorld::TearDown();
    }
    // A shot of the party whose last flight step ran between the two map points.
    static _OBJECT* shot(int16_t party, float x1, float y1, float x2, float y2)
    {
        _OBJECT* s = NewMain(party, objtest::ROW_SHOT, x2, y2);
        EXPECT_TRUE(s);
        s->lnMove = CLine3D(x1, 2.0f * y1, 0.0f, x2, 2.0f * y2, 0.0f);
        return s;
    }
    std::array<uint8_t, 81> relations{};
};

} // namespace

// The wall at (1000, 1000) lays its segments from (929, 965) to (1071, 1035) and from (1071, 965)
// to (929, 1035): the diagonals' y counts half on the map.
TEST_F(HumanBuildings, AWallStopsOnlyHostileShotsThatCrossADiagonal)
{
    _OBJECT* wall = NewMain(1, ROW_WALL, 1000.0f, 1000.0f);
    ASSERT_TRUE(wall);
    struct Case
    {
        const char* what;
        int16_t party;
        float x1, y1, x2, y2;
        intptr_t param;
        int32_t stops;
    };
    const Case cases[] = {
        {"hostile, through the middle", 2, 900, 1000, 1100, 1000, 0, 1},
        {"hostile, parameter 1", 2, 900, 1000, 1100, 1000, 1, 0},
        {"allied", 3, 900, 1000, 1100, 1000, 0, 0},
        {"own party", 1, 900, 1000, 1100, 1000, 0, 0},
        {"party 0", 0, 900, 1000, 1100, 1000, 0, 0},
        {"hostile, short of the wall", 2, 900, 1000, 920, 1000, 0, 0},
        {"hostile, past the diagonals' reach", 2, 900, 1050, 1100, 1050, 0, 0},
        {"hostile, across a diagonal's far end", 2, 1060, 1020, 1060, 1040, 0, 1},
        {"hostile, beside the far end", 2, 1075, 1020, 1075, 1040, 0, 0},
    };
    for (const Case& c : cases) {
        _OBJECT* s = shot(c.party, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(reqHuWall(wall, s, REQ_SHOT_BLOCKED, c.param).asInt(), c.stops) << c.what;
        EXPECT_TRUE(reqHuWall(wall, s, REQ_CLICK_ORDER, 0).isNone()) << c.what;
    }
}

// The wall joins the shot blocker grid on its first start or completion, only while active, and
// the search finds it for a shot far from the map's top (the flight line counts y twice).
TEST_F(HumanBuildings, AWallJoinsTheBlockerGridOnceAndTheSearchFindsIt)
{
    CreateGlobalSectorGrids(4096, 4096);
    CSectorGrid& grid = GetSectorGrid(SECTORS_SHARED);
    _OBJECT* wall = NewMain(1, ROW_WALL, 1000.0f, 1000.0f);
    _OBJECT* idle = NewMain(1, ROW_WALL, 3000.0f, 3000.0f);
    ASSERT_TRUE(wall && idle);
    idle->lAttrs3 |= ATTR3_INACTIVE;
    for (int32_t event : {EVENT_STARTED, EVENT_BUILT}) {
        EXPECT_TRUE(evtHuWall(wall, event));
        EXPECT_TRUE(evtHuWall(idle, event));
    }
    EXPECT_NE(wall->lAttrs3 & ATTR3_IN_SHARED_SECTORS, 0);
    EXPECT_NE(idle->lAttrs3 & ATTR3_IN_SHARED_SECTORS, 0);
    const CSectorObjectSet* cell = grid.getObjectSetAt(1000, 1000);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->members().size(), 1u) << "filed once";
    const CSectorObjectSet* idleCell = grid.getObjectSetAt(3000, 3000);
    ASSERT_TRUE(idleCell);
    EXPECT_EQ(idleCell->members().size(), 0u) << "an inactive wall is not filed";

    EXPECT_EQ(do_shot_findBlocker(shot(2, 900, 1000, 1100, 1000), 0), wall);
    EXPECT_EQ(do_shot_findBlocker(shot(3, 900, 1000, 1100, 1000), 0), nullptr);
    EXPECT_EQ(do_shot_findBlocker(shot(2, 2900, 3000, 3100, 3000), 0), nullptr);
}
