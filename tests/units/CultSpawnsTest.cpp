// The Cult spawn freak and its spawns: breeding only while idle on passable ground and below its
// maximum, dead spawns purged and refilled, every spawn dead within 10 s of its freak, spawns that
// do nothing without their freak, and the guard order against the best-scored hostile.
#include "units/CultSpawns.h"

#include "control/MoveOrders.h"
#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/geometry.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/FakeSectorGrids.h"
#include "objects/MessageSplit.h"
#include "objects/store/ObjectSet.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/StateSync.h"
#include "units/ObjectEvents.h"

#include "support/CellFlagMap.h"
#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_FREAK = 12; // at most 5 spawns, 2 a tick, ring 100-200
constexpr int16_t ROW_SPAWN_FOE = 13;
constexpr int16_t ROW_FOE_PREFERRED = 14;
constexpr int32_t kSpawnEvents = 9;

class CultSpawns : public unittest::UnitWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        extraCells[ROW_FREAK] = {{98, V::Int(3)},
                                 {1, V::Int(300)},
                                 {346, Ints({5, 3000, 2, 100, 200})},
                                 {326, V::Int(unittest::kRecorderHandler)}};
        extraCells[GROUP_CU_SPAWN] = {
            {98, V::Int(3)}, {1, V::Int(50)}, {9, Ints({4, 6})}, {326, V::Int(kSpawnEvents)}};
        extraCells[ROW_SPAWN_FOE] = {{98, V::Int(3)}, {1, V::Int(100)}};
        extraCells[ROW_FOE_PREFERRED] = {{98, V::Int(3)}, {1, V::Int(100)}};
        UnitWorld::SetUp();
        GetObjectHooks().types.eventRoutineOfHandler = [](int32_t n) -> EventRoutine {
            if (n == kSpawnEvents)
                return &evtCuSpawn;
            return n == unittest::kRecorderHandler ? &unittest::RecordEvent : nullptr;
        };
        ResetMoveOrderHooks();
        ForgetSpawnTargets();
        grids.install();
        for (int a = 0; a < 9; ++a)
            for (int b = 0; b < 9; ++b)
                relations[a * 9 + b] = a == b ? '+' : '!';
        SetPartyRelationTable(9, relations);
    }
    void TearDown() override
    {
        SetPartyRelationTable(0, nullptr);
        UnitWorld::TearDown();
    }
    _OBJECT* freakAt(float x, float y)
    {
        _OBJECT* freak = NewMain(1, ROW_FREAK, x, y);
        EXPECT_TRUE(freak);
        freak->sState = 2;
        freak->sCurrentWeapon = objtest::ROW_WEAPON; // guard radius 300
        freak->sDDir = 8;
        return freak;
    }
    static std::vector<_OBJECT*> spawnsOf(_OBJECT* freak)
    {
        std::vector<_OBJECT*> out;
        if (const CObjectSet* set = do_col_getList(0, freak))
            for (const CObjHandle& h : set->members())
                if (_OBJECT* o = h.getObject())
                    out.push_back(o);
        return out;
    }
    static std::vector<const CCmdNode*> moves(const _OBJECT* obj)
    {
        std::vector<const CCmdNode*> out;
        const CCmdList* list = obj->cmdGroupMembership.pCmdList;
        for (const CCmdNode* n = list ? list->pFirst : nullptr; n; n = n->pNext)
            if (n->sCmd == GROUPCMD_GO)
                out.push_back(n);
        return out;
    }

    testsupport::CellFlagMap cells{128, 128};
    objtest::FakeSectorGrids grids{8, 8};
    uint8_t relations[81] = {};
};

} // namespace

// Two spawns a tick up to five; a dead one is purged and replaced on the next tick. Each spawn
// stands at the freak's point less its type offset (and 5 up), faces as the freak does, names it
// as parent, and the clients are told of it.
TEST_F(CultSpawns, TheFreakBreedsUpToItsMaximumAndRefills)
{
    net.beHost();
    _OBJECT* freak = freakAt(1000.0f, 1000.0f);
    evtCuSpawnfreak(freak, EVENT_STARTED);
    EXPECT_EQ(freak->timers[0].period, 3000);
    std::vector<int32_t> counts;
    net.bytes.clear();
    for (int tick = 0; tick < 4; ++tick) {
        evtCuSpawnfreak(freak, EVENT_TIMER_0);
        counts.push_back(static_cast<int32_t>(spawnsOf(freak).size()));
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{2, 4, 5, 5}));
    const std::vector<int32_t> fired = eventsOf(freak);
    EXPECT_EQ(std::count(fired.begin(), fired.end(), 356), 3) << "only ticks that bred";
    int announced = 0;
    for (const auto& m : objtest::SplitMessages(net.bytes))
        announced += m.id == NETMSG_ADDOBJECT;
    EXPECT_EQ(announced, 5);
    for (_OBJECT* s : spawnsOf(freak)) {
        EXPECT_EQ(s->sParty, 1);
        EXPECT_EQ(s->hParent.getObject(), freak);
        EXPECT_EQ(s->sDDir, 8);
        EXPECT_FLOAT_EQ(s->fX, 996.0f);
        EXPECT_FLOAT_EQ(s->fY, 989.0f);
    }

    spawnsOf(freak)[1]->bDead = 1;
    evtCuSpawnfreak(freak, EVENT_TIMER_0);
    EXPECT_EQ(spawnsOf(freak).size(), 5u);
    for (_OBJECT* s : spawnsOf(freak))
        EXPECT_FALSE(s->bDead) << "the dead one was purged first";
}

TEST_F(CultSpawns, NoBreedingOnImpassableGroundOrWhileBusy)
{
    _OBJECT* blocked = freakAt(1000.0f, 1000.0f);
    cells.mark(1000 / 16, 1000 / 16, 1000 / 16, 1000 / 16, testsupport::CellFlagMap::kImpassable);
    evtCuSpawnfreak(blocked, EVENT_TIMER_0);
    EXPECT_TRUE(spawnsOf(blocked).empty()) << "bit 31 under it";
    _OBJECT* busy = freakAt(500.0f, 500.0f);
    busy->sState = 3;
    evtCuSpawnfreak(busy, EVENT_TIMER_0);
    EXPECT_TRUE(spawnsOf(busy).empty()) << "not idle";
}

// The freak's death gives each spawn at most 10 s: they all die by then, and the clients clear
// the collection.
TEST_F(CultSpawns, AllSpawnsDieWithin10sOfTheirFreak)
{
    net.beHost();
    _OBJECT* freak = freakAt(1000.0f, 1000.0f);
    evtCuSpawnfreak(freak, EVENT_STARTED);
    for (int tick = 0; tick < 3; ++tick)
        evtCuSpawnfreak(freak, EVENT_TIMER_0);
    const std::vector<_OBJECT*> spawns = spawnsOf(freak);
    ASSERT_EQ(spawns.size(), 5u);
    net.bytes.clear();
    evtCuSpawnfreak(freak, EVENT_KILLED);
    EXPECT_TRUE(spawnsOf(freak).empty());
    EXPECT_FALSE(do_timer_isRunning(freak, 0));
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, NETMSG_COL_CLEAR);
    EXPECT_EQ(sent[0].i16(0), freak->sObjNr);
    EXPECT_EQ(sent[0].i16(2), 0);
    for (_OBJECT* s : spawns) {
        do_timer_update(s, 10000);
        EXPECT_TRUE(s->bDead || s->bDeleteMark) << s->sObjNr;
    }
}

// Without its freak a spawn does nothing: no preferred target, no order.
TEST_F(CultSpawns, ASpawnWithoutItsFreakDoesNothing)
{
    _OBJECT* freak = freakAt(1000.0f, 1000.0f);
    _OBJECT* spawn = NewMain(1, GROUP_CU_SPAWN, 1100.0f, 1000.0f);
    spawn->sState = 2;
    do_obj_setParent(freak, spawn);
    NewMain(2, ROW_SPAWN_FOE, 1150.0f, 1000.0f);
    freak->bDead = 1;
    evtCuSpawn(spawn, EVENT_TIMER_0);
    EXPECT_EQ(spawn->cmdGroupMembership.pCmdGroup, nullptr);
    EXPECT_TRUE(moves(spawn).empty());
}

// The spawn takes its freak's preferred target row and goes for the best hostile within the
// freak's guard radius: a hostile of the preferred row beats a nearer one, and the order stops
// 128 short of it on the spawn's side (give or take its spread).
TEST_F(CultSpawns, TheSpawnGuardsAgainstTheBestScoredHostile)
{
    _OBJECT* freak = freakAt(1000.0f, 1000.0f);
    _OBJECT* spawn = NewMain(1, GROUP_CU_SPAWN, 1000.0f, 1100.0f);
    spawn->sState = 2;
    do_obj_setParent(freak, spawn);
    do_obj_setPreferredTargetGroup(freak, ROW_FOE_PREFERRED, true);
    NewMain(2, ROW_SPAWN_FOE, 1000.0f, 1150.0f);                            // nearest
    _OBJECT* wanted = NewMain(2, ROW_FOE_PREFERRED, 1000.0f, 750.0f); // 350 from the spawn
    NewMain(2, ROW_FOE_PREFERRED, 1000.0f, 1500.0f);                  // beyond the guard radius
    NewMain(1, ROW_FOE_PREFERRED, 1000.0f, 1050.0f);                  // its own side

    evtCuSpawn(spawn, EVENT_TIMER_0);
    EXPECT_EQ(CCmdGroup::getPrefTargetRow(spawn->cmdGroupMembership.pCmdGroup), ROW_FOE_PREFERRED);
    const std::vector<const CCmdNode*> go = moves(spawn);
    ASSERT_FALSE(go.empty());
    const float tx = do_obj_getPosX(wanted), ty = do_obj_getScreenY(wanted) + 128.0f;
    EXPECT_NEAR(static_cast<float>(go.back()->lDestX), tx, 26.0f);
    EXPECT_NEAR(static_cast<float>(go.back()->lDestY), ty, 13.0f);

    EXPECT_EQ(SpawnTargetScoreCallback(wanted, wanted->sObjNr, ROW_FOE_PREFERRED, 1000, 1100), 1);
    EXPECT_EQ(wanted->lSortScore, (1 << 28) - 350 + 0x4000000 + 0x20000000);
}

// An idle spawn with nothing to fight keeps to the ring of 100-200 in the 140 degrees in front of
// its freak: out of place it is sent to a point there, in place it stays.
TEST_F(CultSpawns, AnIdleSpawnKeepsItsPlaceInFrontOfTheFreak)
{
    _OBJECT* freak = freakAt(1000.0f, 1000.0f); // heading along +x: the front runs from 20 to 160
    for (int i = 0; i < 8; ++i) {
        _OBJECT* spawn = NewMain(1, GROUP_CU_SPAWN, 800.0f, 1000.0f); // behind it
        spawn->sState = 2;
        spawn->lAge = 10000;
        do_obj_setParent(freak, spawn);
        evtCuSpawn(spawn, EVENT_TIMER_0);
        const std::vector<const CCmdNode*> go = moves(spawn);
        ASSERT_FALSE(go.empty());
        const float dx = static_cast<float>(go.back()->lDestX) - 1000.0f;
        const float dy = static_cast<float>(go.back()->lDestY) - 1000.0f;
        const float r = std::hypot(dx, dy);
        EXPECT_GE(r, 99.0f);
        EXPECT_LE(r, 201.0f);
        const float angle = GetAngleOfVector(dx, dy);
        EXPECT_GE(angle, 19.0f);
        EXPECT_LE(angle, 161.0f);
    }
    _OBJECT* placed = NewMain(1, GROUP_CU_SPAWN, 1146.0f, 994.0f); // its point 150 ahead
    placed->sState = 2;
    placed->lAge = 10000;
    do_obj_setParent(freak, placed);
    evtCuSpawn(placed, EVENT_TIMER_0);
    EXPECT_TRUE(moves(placed).empty());
}
