// Transporters: reservations against the capacity, taking a unit in only while standing, setting
// down one unit per timer tick at the turned docking point until the last, the reservation check
// and the release when the transporter moves off, the squad checks, the Cult door, and the bytes a
// host records for all of it.
#include "control/GroupOrders.h"
#include "units/Transporters.h"

#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectSet.h"
#include "services/NetMsgIds.h"
#include "units/ObjectEvents.h"
#include "units/ObjectSteps.h"

#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_TRANSPORTER = 11; // capacity 4
constexpr int16_t ROW_TROOPER = 12;
constexpr int32_t kRecorderHandler = 91;

// The events the troopers heard, as (object number, event).
std::vector<std::pair<int16_t, int32_t>> g_heard;

bool Recorder(_OBJECT* obj, int32_t event)
{
    g_heard.emplace_back(obj->sObjNr, event);
    return true;
}

const TypePoint kModelPoint{100.0f, 0.0f, 0.0f};

class Transporters : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        extraCells[ROW_TRANSPORTER] = {{98, V::Int(3)}, {346, Ints({4, 40, 700})}};
        extraCells[ROW_TROOPER] = {{98, V::Int(3)}, {326, V::Int(kRecorderHandler)}};
        extraCells[GROUP_AI_GATESHIP] = {{98, V::Int(3)}, {346, Ints({4, 40, 700})}};
        extraCells[GROUP_CU_TRANSPORTER_ROW] = {{98, V::Int(3)}, {346, Ints({4, 40, 700})}};
        ObjectWorld::SetUp();
        g_heard.clear();
        ObjectHooks& hooks = GetObjectHooks();
        hooks.types.eventRoutineOfHandler = [](int32_t n) -> EventRoutine {
            return n == kRecorderHandler ? &Recorder : nullptr;
        };
        hooks.types.pointSet = [](int16_t row, const char* key) -> std::span<const TypePoint> {
            if (row == ROW_TRANSPORTER && std::string(key) == "ShotPivot")
                return {&kModelPoint, 1};
            return {};
        };
    }
    static _OBJECT* standing(int16_t row, float x, float y)
    {
        _OBJECT* obj = NewMain(1, row, x, y);
        obj->sState = CMD_STOP;
        return obj;
    }
    static int32_t count(const _OBJECT* t, int32_t col) { return do_col_getCount(col, t); }
    // A standing transporter with that many units carried and places reserved.
    static _OBJECT* filled(int32_t carried, int32_t reserved)
    {
        _OBJECT* t = standing(ROW_TRANSPORTER, 500.0f, 500.0f);
        for (int32_t i = 0; i < carried; ++i)
            do_col_add(standing(ROW_TROOPER, 0.0f, 0.0f), t, kCarriedCol, false);
        for (int32_t i = 0; i < reserved; ++i)
            do_col_add(standing(ROW_TROOPER, 0.0f, 0.0f), t, kReservedCol, false);
        return t;
    }
    int32_t heard(const _OBJECT* u, int32_t event) const
    {
        int32_t n = 0;
        for (const auto& [nr, e] : g_heard)
            n += nr == u->sObjNr && e == event;
        return n;
    }
    // Little-endian words, then an optional long.
    static std::vector<uint8_t> Bytes(std::vector<int16_t> words, std::optional<int32_t> tail = std::nullopt)
    {
        std::vector<uint8_t> out;
        for (int16_t w : words) {
            out.push_back(static_cast<uint8_t>(w));
            out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(w) >> 8));
        }
        for (int i = 0; tail && i < 4; ++i)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(*tail) >> (8 * i)));
        return out;
    }
    bool recorded(const std::vector<uint8_t>& run) const
    {
        return std::search(net.bytes.begin(), net.bytes.end(), run.begin(), run.end()) != net.bytes.end();
    }
    static constexpr int16_t GROUP_CU_TRANSPORTER_ROW = 715;
};

} // namespace

// Free places are the capacity less the carried and the reserved units.
TEST_F(Transporters, ReservationsStopAtTheCapacity)
{
    struct Case
    {
        int32_t carried, reserved;
        int32_t answer;
    } cases[] = {{3, 1, 0}, {2, 1, 1}, {0, 4, 0}, {0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.carried << " carried, " << c.reserved << " reserved");
        _OBJECT* t = filled(c.carried, c.reserved);
        _OBJECT* u = standing(ROW_TROOPER, 300.0f, 300.0f);
        EXPECT_EQ(reqHuTransporter(t, u, REQ_ACCEPT_UNIT, 0).asInt(), c.answer);
        EXPECT_EQ(count(t, kReservedCol), c.reserved + c.answer);
    }
}

// A unit comes in on its own reservation even into a transporter otherwise full; without one only
// into a free place, and a unit already carried is not taken twice.
TEST_F(Transporters, TakesAUnitInOnlyOnItsReservationOrIntoAFreePlace)
{
    struct Case
    {
        const char* what;
        int32_t carried, reserved;
        bool ownReservation, alreadyInside;
        int32_t answer;
    } cases[] = {
        {"full, no reservation", 4, 0, false, false, 0},
        {"full of reservations, none its own", 2, 2, false, false, 0},
        {"on its own reservation, the rest full", 3, 0, true, false, 1},
        {"a free place", 2, 1, false, false, 1},
        {"already carried", 1, 0, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _OBJECT* t = filled(c.carried, c.reserved);
        _OBJECT* u = standing(ROW_TROOPER, 300.0f, 300.0f);
        if (c.ownReservation)
            do_col_add(u, t, kReservedCol, false);
        if (c.alreadyInside)
            do_col_add(u, t, kCarriedCol, false);
        const int32_t carried = count(t, kCarriedCol);
        EXPECT_EQ(reqHuTransporter(t, u, REQ_TAKE_IN, 0).asInt(), c.answer);
        EXPECT_EQ(count(t, kCarriedCol), carried + c.answer);
        EXPECT_EQ((u->lAttrs3 & ATTR3_INACTIVE) != 0, c.answer == 1);
    }
}

// A moving transporter leaves the unit outside with its place kept; a standing one takes it in,
// inactive and out of its group.
TEST_F(Transporters, TakesAUnitInOnlyWhileStanding)
{
    _OBJECT* t = standing(ROW_TRANSPORTER, 500.0f, 500.0f);
    _OBJECT* u = standing(ROW_TROOPER, 300.0f, 300.0f);
    _OBJECT* mate = standing(ROW_TROOPER, 320.0f, 300.0f);
    AppendCmdGroup(mate, u, true, false, false);
    ASSERT_EQ(reqHuTransporter(t, u, REQ_ACCEPT_UNIT, 0).asInt(), 1);
    t->sState = 1; // driving
    EXPECT_EQ(reqHuTransporter(t, u, REQ_TAKE_IN, 0).asInt(), 0);
    EXPECT_EQ(count(t, kReservedCol), 1);
    EXPECT_EQ(count(t, kCarriedCol), 0);
    EXPECT_FALSE(u->lAttrs3 & ATTR3_INACTIVE);

    t->sState = CMD_STOP;
    EXPECT_EQ(reqHuTransporter(t, u, REQ_TAKE_IN, 0).asInt(), 1);
    EXPECT_EQ(count(t, kReservedCol), 0);
    EXPECT_EQ(count(t, kCarriedCol), 1);
    EXPECT_TRUE(u->lAttrs3 & ATTR3_INACTIVE);
    EXPECT_EQ(GetCmdGroupSize(mate), 1);
    EXPECT_EQ(reqHuTransporter(t, nullptr, REQ_TYPE_11, 0).asInt(), 1);
}

// Unloading starts only with everyone standing; then each tick sets one unit down at the docking
// point turned by the heading, sends it 128 further on and stops after the last. The host records
// the position and the state bits of each.
TEST_F(Transporters, UnloadsOneUnitPerTickAndStopsAfterTheLast)
{
    net.network = net.host = true;
    _OBJECT* t = standing(ROW_TRANSPORTER, 500.0f, 500.0f);
    t->sDDir = 8; // a quarter turn: the model point (100, 0, 0) turns to (0, 100, 0)
    const DockOffset dock = TransporterDockOffset(t, 1.0f);
    EXPECT_EQ(dock.x, 0);
    EXPECT_EQ(dock.y, -5);
    EXPECT_EQ(reqHuTransporter(t, nullptr, REQ_DOCK_OFFSET, 0), RequestResult::pair(0, -5));
    EXPECT_EQ(reqHuTransporter(t, nullptr, REQ_DOCK_APPROACH, 0), RequestResult::pair(0, -15));

    EXPECT_EQ(reqHuTransporter(t, nullptr, REQ_ACTION_STATUS, 0).asInt(), 0) << "nothing carried";
    std::vector<_OBJECT*> units;
    for (int i = 0; i < 3; ++i) {
        units.push_back(standing(ROW_TROOPER, 100.0f, 100.0f));
        do_col_add(units.back(), t, kCarriedCol, false);
        do_obj_setActive(false, units.back(), false);
    }
    t->sPathPoints = 1;
    EXPECT_EQ(reqHuTransporter(t, nullptr, REQ_ACTION_STATUS, 0).asInt(), 0) << "still driving";
    t->sPathPoints = 0;
    ASSERT_EQ(reqHuTransporter(t, nullptr, REQ_ACTION_STATUS, 0).asInt(), 1);
    EXPECT_EQ(reqHuTransporter(t, nullptr, REQ_ACTION_DO, 0).asInt(), 0);
    EXPECT_TRUE(do_timer_isRunning(t, 0));

    for (int tick = 1; tick <= 3; ++tick) {
        net.bytes.clear();
        evtHuTransporter(t, EVENT_TIMER_0);
        _OBJECT* u = units[static_cast<size_t>(tick - 1)];
        EXPECT_EQ(count(t, kCarriedCol), 3 - tick);
        EXPECT_FALSE(u->lAttrs3 & ATTR3_INACTIVE);
        EXPECT_EQ(u->fX, 500.0f);
        EXPECT_EQ(u->fY, 495.0f);
        EXPECT_TRUE(u->lCmdFlags & CMDFLAG_TAKES_DAMAGE);
        EXPECT_EQ(heard(u, EVENT_SET_DOWN), 1);
        for (size_t k = static_cast<size_t>(tick); k < units.size(); ++k)
            EXPECT_TRUE(units[k]->lAttrs3 & ATTR3_INACTIVE);
        // 451 with the point, 500 + 519 with the synced state bits, then the collection removal.
        const auto attrs = static_cast<int32_t>(static_cast<uint32_t>(u->lAttrs3) & 0x83c16320u);
        EXPECT_TRUE(recorded(Bytes({451, u->sObjNr, 500, 495, 500, u->sObjNr, 519}, attrs)));
    }
    EXPECT_TRUE(do_timer_isRunning(t, 0));
    evtHuTransporter(t, EVENT_TIMER_0);
    EXPECT_FALSE(do_timer_isRunning(t, 0));
}

// The reservation check keeps only units whose commands still lead in; moving off (or dying)
// drops them all with 380 and a recorded clear of the collection.
TEST_F(Transporters, ReservationsLapse)
{
    net.network = net.host = true;
    _OBJECT* t = standing(ROW_TRANSPORTER, 500.0f, 500.0f);
    _OBJECT* boarding = standing(ROW_TROOPER, 300.0f, 300.0f);
    _OBJECT* strayed = standing(ROW_TROOPER, 200.0f, 300.0f);
    for (_OBJECT* u : {boarding, strayed})
        ASSERT_EQ(reqHuTransporter(t, u, REQ_ACCEPT_UNIT, 0).asInt(), 1);
    if (CCmdNode* n = CGroupCmdUtils::addSimpleCmd(GROUPCMD_ENTER, boarding, 0x100)) {
        n->hCmdTarget.set(t);
        CGroupCmdUtils::commitCmd(boarding);
    }
    CGroupOrders::addWait(strayed, 100);
    evtHuTransporter(t, EVENT_TIMER_1);
    EXPECT_EQ(count(t, kReservedCol), 1);
    EXPECT_EQ(heard(strayed, EVENT_SET_DOWN), 1);
    EXPECT_EQ(heard(boarding, EVENT_SET_DOWN), 0);

    net.bytes.clear();
    evtHuTransporter(t, EVENT_STARTS_MOVING);
    EXPECT_EQ(count(t, kReservedCol), 0);
    EXPECT_EQ(heard(boarding, EVENT_SET_DOWN), 1);
    EXPECT_TRUE(recorded(Bytes({177, t->sObjNr, 1})));
}

// The squad checks answer only check 2; the second also wants the transporters empty. The
// gateship docks at itself and may unload in the air.
TEST_F(Transporters, SquadChecksAndTheGateship)
{
    _OBJECT* t = standing(ROW_TRANSPORTER, 500.0f, 500.0f);
    for (int32_t code : {REQ_SQUAD_MAY_START, REQ_SQUAD_CHECK_3})
        for (intptr_t param : {0, 1, 3})
            EXPECT_EQ(reqHuTransporter(t, nullptr, code, param).asInt(), 0) << code << " " << param;
    EXPECT_EQ(reqHuTransporter(t, nullptr, REQ_SQUAD_MAY_START, 2).asInt(), 1);
    EXPECT_EQ(reqHuTransporter(t, nullptr, REQ_SQUAD_CHECK_3, 2).asInt(), 1);
    do_col_add(standing(ROW_TROOPER, 0.0f, 0.0f), t, kCarriedCol, false);
    EXPECT_EQ(reqHuTransporter(t, nullptr, REQ_SQUAD_CHECK_3, 2).asInt(), -1);
    t->sObjHeight = 30;
    EXPECT_EQ(reqHuTransporter(t, nullptr, REQ_SQUAD_MAY_START, 2).asInt(), -1);
    EXPECT_EQ(reqHuTransporter(t, nullptr, REQ_ACTION_STATUS, 0).asInt(), 0);

    _OBJECT* ship = standing(GROUP_AI_GATESHIP, 500.0f, 500.0f);
    ship->sObjHeight = 30;
    do_col_add(standing(ROW_TROOPER, 0.0f, 0.0f), ship, kCarriedCol, false);
    EXPECT_EQ(reqAIGateship(ship, nullptr, REQ_DOCK_OFFSET, 0), RequestResult::pair(0, 0));
    EXPECT_EQ(reqAIGateship(ship, nullptr, REQ_ACTION_STATUS, 0).asInt(), 1);
    EXPECT_EQ(reqAIGateship(ship, nullptr, REQ_SQUAD_ACTIVE, 2).asInt(), 0);
}

// The Cult door: opening for reserved units, closing when driving off, held open by AI mode 4,
// which keeps the mode lines of 308 from running; a type without model points docks at itself.
TEST_F(Transporters, TheCultDoor)
{
    _OBJECT* t = standing(GROUP_CU_TRANSPORTER_ROW, 500.0f, 500.0f);
    EXPECT_EQ(reqCuTransporter(t, nullptr, REQ_DOCK_OFFSET, 0), RequestResult::pair(0, 0));
    _OBJECT* u = standing(ROW_TROOPER, 300.0f, 300.0f);
    ASSERT_EQ(reqCuTransporter(t, u, REQ_ACCEPT_UNIT, 0).asInt(), 1);
    evtCuTransporter(t, EVENT_TIMER_1);
    EXPECT_EQ(t->sSubState, kDoorOpen);
    EXPECT_EQ(count(t, kReservedCol), 0) << "a unit without a way in loses its place";
    ASSERT_EQ(reqCuTransporter(t, u, REQ_ACCEPT_UNIT, 0).asInt(), 1);
    t->sSubState = kDoorClosed;
    if (CCmdNode* n = CGroupCmdUtils::addSimpleCmd(GROUPCMD_ENTER, u, 0x100)) {
        n->hCmdTarget.set(t);
        CGroupCmdUtils::commitCmd(u);
    }
    evtCuTransporter(t, EVENT_TIMER_1);
    EXPECT_EQ(t->sSubState, kDoorOpen);
    EXPECT_TRUE(evtCuTransporter(t, EVENT_MODE_APPLIED));
    evtCuTransporter(t, EVENT_AI_MODE_4);
    EXPECT_EQ(t->sSubState, kDoorHeldOpen);
    EXPECT_EQ(count(t, kReservedCol), 0);
    EXPECT_FALSE(evtCuTransporter(t, EVENT_MODE_APPLIED));
    evtCuTransporter(t, EVENT_STARTS_MOVING);
    EXPECT_EQ(t->sSubState, kDoorClosed);
    EXPECT_TRUE(evtCuTransporter(t, EVENT_MODE_APPLIED));
}
