// Braking before collisions: who yields to whom, the braking speed and its floor, the pass's
// phase, and predictions that look ahead in whole steps without touching the live world.
#include "objects/tick/Avoidance.h"

#include "kmgen_lib/geometry.h"
#include "objects/commands/CmdProcess.h"
#include "objects/events/EventLines.h"
#include "objects/motion/ObjectPath.h"
#include "objects/ObjectModel.h"
#include "support/ObjectWorld.h"

#include <cmath>
#include <vector>

using namespace km;

namespace {

int g_eventCount = 0;
void CountEvent(const _OBJECT*, int32_t)
{
    ++g_eventCount;
}

class Avoidance : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        extraCells[objtest::ROW_UNIT] = {{16, km::ItemDbValue::Float(40.0f)},
                                         {24, km::ItemDbValue::Int(20)},
                                         {25, km::ItemDbValue::Int(100)},
                                         {123, km::ItemDbValue::Int(1)}}; // units of this type see each other
        ObjectWorld::SetUp();
        GetAvoidanceHooks().CollectObjectsInRadius = [this](CObjectList* list, int32_t x, int32_t y, int32_t r) {
            ++queries;
            if (gridsOff)
                return false;
            for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
                auto* o = static_cast<_OBJECT*>(n->pObj);
                const float dx = o->fX + o->sOffsetX - x, dy = o->fY + o->sOffsetY - y;
                if (!o->bDead && std::sqrt(dx * dx + dy * dy) <= r)
                    list->insert(o);
            }
            return true;
        };
        g_lGameTick = 1000;
        g_lFrameTicks = kAvoidPassMs;
    }
    void TearDown() override
    {
        GetAvoidanceHooks() = AvoidanceHooks{};
        gEventFireWatcher = nullptr;
        ClearPendingRouteCounts();
        ObjectWorld::TearDown();
    }

    // A unit at (x, y) driving to (tx, ty) at the speed, facing there.
    _OBJECT* Driving(float x, float y, int16_t tx, int16_t ty, float speed, int16_t topSpeed = 7)
    {
        _OBJECT* obj = NewMain(1, objtest::ROW_UNIT, x, y);
        obj->sOffsetX = obj->sOffsetY = 0;
        obj->fX = x;
        obj->fY = y;
        obj->sState = 3;
        obj->sTopSpeed = topSpeed;
        do_path_setSinglePoint(obj, tx, ty);
        do_obj_setSpeed(obj, speed);
        obj->sDDir = obj->sDDWanted;
        obj->lGroupTimeOffset = 0;
        obj->lFlags &= ~FLAG_IDLE; // its own passes have seen it move
        return obj;
    }

    int queries = 0;
    bool gridsOff = false;
};

TEST_F(Avoidance, AnIdleUnitReturnsBeforeItsPhaseAdvances)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    a->sState = 2;
    a->lGroupTimeOffset = 123;
    do_obj_avoidCollisions(a);
    EXPECT_TRUE(a->lFlags & FLAG_IDLE);
    EXPECT_EQ(a->lGroupTimeOffset, 123);
    EXPECT_EQ(queries, 0);
    AddPendingRouteCount(a->sObjNr, 1); // a route is asked for: no longer idle, the phase goes on from 123
    g_lFrameTicks = 100;
    do_obj_avoidCollisions(a);
    EXPECT_FALSE(a->lFlags & FLAG_IDLE);
    EXPECT_EQ(a->lGroupTimeOffset, 223);
    EXPECT_EQ(queries, 0);
    g_lFrameTicks = 300;
    do_obj_avoidCollisions(a);
    EXPECT_EQ(a->lGroupTimeOffset, 23) << "kept modulo 500";
    EXPECT_EQ(queries, 1);
}

TEST_F(Avoidance, ASideCrossingBrakesToHalfTheBlockersSpeed)
{
    _OBJECT* a = Driving(100, 200, 400, 200, 50.0f);
    _OBJECT* b = Driving(120, 150, 120, 400, 50.0f);
    // b lies 5 to 7 direction steps off a's heading and does not head for a.
    const int16_t toB = VectorToDir32(20.0f, -50.0f);
    ASSERT_GE(GetDir32Distance(toB, a->sDDir), 5);
    ASSERT_LE(GetDir32Distance(toB, a->sDDir), 7);
    do_obj_avoidCollisions(a);
    EXPECT_TRUE(a->lAttrs3 & ATTR3_BRAKING_FOR_OTHER);
    EXPECT_FLOAT_EQ(a->fSpeedLimitAvoid, 25.0f);
    EXPECT_FLOAT_EQ(a->fNormalSpeed, 25.0f);
    EXPECT_EQ(a->sBlockingObjNr, b->sObjNr);
    // b sees a braking for it and never brakes for a in turn.
    b->lGroupTimeOffset = 0;
    do_obj_avoidCollisions(b);
    EXPECT_FALSE(b->lAttrs3 & ATTR3_BRAKING_FOR_OTHER);
    EXPECT_FLOAT_EQ(b->fNormalSpeed, 50.0f);
}

TEST_F(Avoidance, WhoIsNotWaitedFor)
{
    struct Case
    {
        const char* what;
        void (*arrange)(_OBJECT* a, _OBJECT* b);
    };
    const Case cases[] = {
        {"equal speeds head-on", [](_OBJECT* a, _OBJECT* b) {
             b->fX = 160, b->fY = 200;
             do_path_setSinglePoint(b, 0, 200);
             b->sDDir = b->sDDWanted;
             (void)a;
         }},
        {"an idle neighbour", [](_OBJECT*, _OBJECT* b) { b->lFlags |= FLAG_IDLE; }},
        {"a neighbour near its final point", [](_OBJECT*, _OBJECT* b) {
             do_path_setSinglePoint(b, 120, 300);
             b->sDDir = b->sDDWanted;
         }},
        {"a faster unit never yields", [](_OBJECT* a, _OBJECT*) { a->sTopSpeed = 9; }},
        {"an aircraft above", [](_OBJECT*, _OBJECT* b) { b->fHeight = 10.0f; }},
        {"both ignore their kind", [](_OBJECT* a, _OBJECT* b) {
             a->lCmdFlags |= CMDFLAG_IGNORE_SAME_KIND;
             b->lCmdFlags |= CMDFLAG_IGNORE_SAME_KIND;
         }},
        {"out of reach", [](_OBJECT*, _OBJECT* b) { b->fX = 100, b->fY = -10; }},
    };
    for (const Case& c : cases) {
        InitObjectStore();
        _OBJECT* a = Driving(100, 200, 400, 200, 50.0f);
        _OBJECT* b = Driving(120, 150, 120, 400, 50.0f);
        c.arrange(a, b);
        do_obj_avoidCollisions(a);
        EXPECT_FALSE(a->lAttrs3 & ATTR3_BRAKING_FOR_OTHER) << c.what;
        EXPECT_FLOAT_EQ(a->fNormalSpeed, 50.0f) << c.what;
    }
}

TEST_F(Avoidance, TheBrakingSpeedNeverFallsBelowFive)
{
    // A slower unit waits for any faster one in reach: candidate 0, held at the floor.
    _OBJECT* a = Driving(100, 200, 400, 200, 50.0f, 5);
    _OBJECT* b = Driving(120, 150, 120, 400, 50.0f, 7);
    do_obj_avoidCollisions(a);
    EXPECT_FLOAT_EQ(a->fNormalSpeed, kAvoidMinSpeed);
    EXPECT_EQ(a->sBlockingObjNr, b->sObjNr);
    // A blocker crawling at 6: half of it is below the floor too.
    InitObjectStore();
    a = Driving(100, 200, 400, 200, 50.0f);
    b = Driving(120, 150, 120, 400, 6.0f);
    b->fSpeed = 50.0f; // still rolling at its old speed
    do_obj_avoidCollisions(a);
    EXPECT_FLOAT_EQ(a->fSpeedLimitAvoid, kAvoidMinSpeed);
}

TEST_F(Avoidance, APassWithoutBlockerClearsTheFlagAndKeepsTheSpeed)
{
    _OBJECT* a = Driving(100, 200, 400, 200, 25.0f);
    a->lAttrs3 |= ATTR3_BRAKING_FOR_OTHER;
    a->sBlockingObjNr = 77;
    do_obj_avoidCollisions(a);
    EXPECT_FALSE(a->lAttrs3 & ATTR3_BRAKING_FOR_OTHER);
    EXPECT_FLOAT_EQ(a->fNormalSpeed, 25.0f);
    EXPECT_EQ(a->sBlockingObjNr, 77);
    EXPECT_TRUE(do_obj_setSpeed(a, 50.0f)) << "no longer capped";
    EXPECT_FLOAT_EQ(a->fNormalSpeed, 50.0f);
    // Sector grids off: the pass leaves the flag alone.
    a->lAttrs3 |= ATTR3_BRAKING_FOR_OTHER;
    gridsOff = true;
    a->lGroupTimeOffset = 0;
    do_obj_avoidCollisions(a);
    EXPECT_TRUE(a->lAttrs3 & ATTR3_BRAKING_FOR_OTHER);
}

TEST_F(Avoidance, PredictionStepsEndOnMultiplesOfTheStep)
{
    // a drives east at 100 units a second through b standing in its way; radii 5 + 5.
    extraCells[objtest::ROW_UNIT][24] = km::ItemDbValue::Int(5);
    rewriteTypes();
    struct Case
    {
        int32_t tick;
        float bx;
        int32_t span;
        bool hit;
    };
    const Case cases[] = {
        {1200, 130, 500, true},   // one step, ending 300 ahead
        {1000, 130, 500, false},  // one full step: a is past b by then
        {1200, 180, 1500, true},  // the second step ends 800 ahead
        {1200, 230, 1500, true},  // the third 1300 ahead
        {1000, 180, 1500, false}, // 500, 1000, 1500 ahead miss both
        {1000, 230, 1500, false},
        {1200, 130, 400, false},  // no whole step in the span
    };
    for (const Case& c : cases) {
        InitObjectStore();
        g_lGameTick = c.tick;
        _OBJECT* a = Driving(100, 200, 2000, 200, 100.0f);
        a->fSpeed = 100.0f;
        _OBJECT* b = Driving(c.bx, 200, 2000, 200, 0.0f);
        net.bytes.clear();
        g_eventCount = 0;
        gEventFireWatcher = CountEvent;
        const float x = a->fX, speed = a->fSpeed;
        EXPECT_EQ(PredictObjectCollision(a, b, c.span, 500), c.hit) << c.tick << " " << c.bx << " " << c.span;
        gEventFireWatcher = nullptr;
        EXPECT_EQ(a->fX, x);
        EXPECT_EQ(a->fSpeed, speed);
        EXPECT_EQ(a->sPathPoints, 1);
        EXPECT_TRUE(net.bytes.empty());
        EXPECT_EQ(g_eventCount, 0);
    }
}

TEST_F(Avoidance, NearFirstPointLooksAtTheFinalPoint)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT, 100, 100);
    a->sOffsetX = a->sOffsetY = 0;
    EXPECT_FALSE(do_path_isNearFirstPoint(a)) << "no path";
    do_path_setSinglePoint(a, 300, 100);
    EXPECT_TRUE(do_path_isNearFirstPoint(a)) << "200 away counts";
    do_path_setSinglePoint(a, 301, 100);
    EXPECT_FALSE(do_path_isNearFirstPoint(a));
}

} // namespace

// The visiting query the game installs and the list form see the same neighbours in the same
// order: a crowd crossing itself brakes alike unit for unit through either, with the same number
// of predictions, even when the query hands an object over twice.
TEST_F(Avoidance, TheVisitingQueryBrakesACrowdAsTheListDoes)
{
    struct Outcome
    {
        bool braking;
        float limit, speed;
        int32_t blocker; // index in the crowd, -1 none
    };
    auto crowd = [this](bool visiting, int64_t& predictions) {
        std::vector<_OBJECT*> units;
        for (int i = 0; i < 36; ++i) {
            const float x = 300.0f + static_cast<float>(i % 6) * 40.0f, y = 300.0f + static_cast<float>(i / 6) * 40.0f;
            const int16_t top = static_cast<int16_t>(7 + i % 3 / 2);
            units.push_back(i % 2 ? Driving(x, y, 2000, static_cast<int16_t>(y), 50.0f, top)
                                  : Driving(x, y, static_cast<int16_t>(x), 2000, 50.0f, top));
        }
        if (visiting)
            GetAvoidanceHooks().VisitObjectsInRadius = [](int32_t x, int32_t y, int32_t r, ObjectVisitor visit,
                                                          void* context) {
                for (int twice = 0; twice < 2; ++twice)
                    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
                        auto* o = static_cast<_OBJECT*>(n->pObj);
                        const float dx = o->fX + o->sOffsetX - x, dy = o->fY + o->sOffsetY - y;
                        if (!o->bDead && std::sqrt(dx * dx + dy * dy) <= r)
                            visit(o, context);
                    }
                return true;
            };
        const int64_t before = gAvoidPredictions;
        g_lGameTick = 1000;
        for (int pass = 0; pass < 3; ++pass, g_lGameTick += kAvoidPassMs)
            for (_OBJECT* u : units)
                do_obj_avoidCollisions(u);
        predictions = gAvoidPredictions - before;
        std::vector<Outcome> out;
        for (_OBJECT* u : units) {
            int32_t blocker = -1;
            for (size_t k = 0; k < units.size(); ++k)
                if (units[k]->sObjNr == u->sBlockingObjNr && (u->lAttrs3 & ATTR3_BRAKING_FOR_OTHER))
                    blocker = static_cast<int32_t>(k);
            out.push_back({(u->lAttrs3 & ATTR3_BRAKING_FOR_OTHER) != 0, u->fSpeedLimitAvoid, u->fNormalSpeed, blocker});
        }
        for (_OBJECT* u : units)
            FreeObject(u->sObjNr, gObjectList, gObjectPool);
        GetAvoidanceHooks().VisitObjectsInRadius = nullptr;
        return out;
    };
    int64_t listPredictions = 0, visitPredictions = 0;
    const std::vector<Outcome> byList = crowd(false, listPredictions);
    const std::vector<Outcome> byVisit = crowd(true, visitPredictions);
    ASSERT_EQ(byList.size(), byVisit.size());
    int braking = 0;
    for (size_t i = 0; i < byList.size(); ++i) {
        EXPECT_EQ(byVisit[i].braking, byList[i].braking) << i;
        EXPECT_EQ(byVisit[i].limit, byList[i].limit) << i;
        EXPECT_EQ(byVisit[i].speed, byList[i].speed) << i;
        EXPECT_EQ(byVisit[i].blocker, byList[i].blocker) << i;
        braking += byList[i].braking;
    }
    EXPECT_GT(braking, 0);
    EXPECT_LT(braking, static_cast<int>(byList.size()));
    EXPECT_EQ(visitPredictions, listPredictions);
    EXPECT_GT(listPredictions, 36);
}

TEST_F(Avoidance, TheVisitingQueryRunsNoPassWhenItFindsNobody)
{
    _OBJECT* a = Driving(100, 200, 400, 200, 50.0f);
    a->lAttrs3 |= ATTR3_BRAKING_FOR_OTHER;
    for (const bool gridsOn : {false, true}) {
        GetAvoidanceHooks().VisitObjectsInRadius = [gridsOn](int32_t, int32_t, int32_t, ObjectVisitor, void*) {
            return gridsOn;
        };
        a->lGroupTimeOffset = 0;
        do_obj_avoidCollisions(a);
        // As the list query, which answers whether it added anyone: no pass, the flag stays.
        EXPECT_TRUE(a->lAttrs3 & ATTR3_BRAKING_FOR_OTHER) << gridsOn;
        EXPECT_EQ(queries, 0) << "the list form is not asked while the visiting one is there";
    }
}
