// Human buildings: the supply building keeps troopers supplied, the silo loads a bought rocket and
// is fired by an artillery, the transmitter family tells whether it is on air, the pylon family
// announces its protection, and the wall stops hostile shots that cross one of its diagonals.
#include "units/HumanBuildings.h"

#include "control/SectorGrid.h"
#include "kmgen_lib/PartyRelations.h"
#include "objects/events/ObjectGpe.h"
#include "objects/store/ObjectSet.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/ResNetwork.h"
#include "objects/ops/StateSync.h"
#include "units/CombatBinding.h"
#include "units/HumanUnits.h"
#include "objects/combat/ShotFlight.h"
#include "objects/tick/ShotProcess.h"
#include "units/ObjectEvents.h"
#include "units/ShotSegments.h"

#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_OTHER_UNIT = 15;
constexpr int16_t ROW_WALL = 20;   // reach 100 along both diagonals
constexpr int16_t ROW_SUPPLY = 21; // supplies within 300 for 2500 ms
constexpr int16_t ROW_TRANSMITTER = 22;
constexpr int16_t ROW_PYLON = 23;
constexpr int16_t ROW_CHARGED_ARTILLERY = 24; // fires at a charge of 1000
constexpr int32_t kWallRequests = 7;
constexpr int32_t kSiloRequests = 8;

class HumanBuildings : public unittest::UnitWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        const V recorder = V::Int(unittest::kRecorderHandler);
        extraCells[ROW_WALL] = {{98, V::Int(1)}, {348, V::Float(100.0f)}, {362, V::Int(kWallRequests)}};
        extraCells[ROW_SUPPLY] = {{98, V::Int(1)}, {346, Ints({300, 2500})}, {326, recorder}};
        for (int16_t row : {ROW_SUPPLIED_TROOPER_A, ROW_SUPPLIED_TROOPER_B, ROW_OTHER_UNIT})
            extraCells[static_cast<size_t>(row)] = {{98, V::Int(3)}, {326, recorder}};
        extraCells[ROW_TRANSMITTER] = {{98, V::Int(1)}, {326, recorder}};
        extraCells[ROW_PYLON] = {{98, V::Int(1)}, {326, recorder}};
        extraCells[ROW_CHARGED_ARTILLERY] = {{98, V::Int(3)}, {348, V::Int(1000)}};
        extraCells[kSiloGroup] = {{98, V::Int(4)}, {362, V::Int(kSiloRequests)}};
        extraCells[kSiloRocketRow] = {{4, V::Int(3)}, {80, V::Int(200)}};
        columnCount = 600;
        UnitWorld::SetUp();
        GetObjectHooks().types.requestRoutineOfHandler = [](int32_t n) -> RequestRoutine {
            return n == kWallRequests ? &reqHuWall : n == kSiloRequests ? &reqHuSilo : nullptr;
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
        gResNetworks.clear();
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

namespace {

// The messages the host records for an object, as bytes.
std::vector<uint8_t> ShortBytes(std::initializer_list<int32_t> shorts)
{
    std::vector<uint8_t> out;
    for (int32_t v : shorts) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8));
    }
    return out;
}

void Append(std::vector<uint8_t>& out, std::vector<uint8_t> more)
{
    out.insert(out.end(), more.begin(), more.end());
}

std::vector<uint8_t> Long(int32_t v)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return out;
}

std::vector<uint8_t> FloatBytes(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return Long(static_cast<int32_t>(bits));
}

std::vector<uint8_t> SiloState(const _OBJECT* silo, int32_t state)
{
    std::vector<uint8_t> out = ShortBytes({269, silo->sObjNr});
    out.push_back(5);
    Append(out, Long(state));
    return out;
}

std::vector<uint8_t> Progress(const _OBJECT* silo, float value)
{
    std::vector<uint8_t> out = ShortBytes({500, silo->sObjNr, 527});
    Append(out, FloatBytes(value));
    return out;
}

} // namespace

// Every second the troopers of the two served rows within reach get the supply effect again; each
// raises 486 only when its supplied bit was clear, so once until the effect runs out (485).
TEST_F(HumanBuildings, SupplyRefreshesTheEffectEverySecondButRaises486OncePerTrooper)
{
    InstallSectorGrids();
    CreateGlobalSectorGrids(4096, 4096);
    g_Parties[1].bInUse = g_Parties[2].bInUse = true;
    _OBJECT* supply = NewMain(1, ROW_SUPPLY, 1000.0f, 1000.0f);
    _OBJECT* a = NewMain(1, ROW_SUPPLIED_TROOPER_A, 1100.0f, 1000.0f);
    _OBJECT* b = NewMain(1, ROW_SUPPLIED_TROOPER_B, 1000.0f, 1250.0f);
    _OBJECT* other = NewMain(1, ROW_OTHER_UNIT, 1050.0f, 1000.0f);
    _OBJECT* foe = NewMain(2, ROW_SUPPLIED_TROOPER_A, 1050.0f, 1000.0f);
    _OBJECT* far = NewMain(1, ROW_SUPPLIED_TROOPER_A, 1400.0f, 1000.0f);
    ASSERT_TRUE(supply && a && b && other && foe && far);
    evtHuSupply(supply, EVENT_STARTED);
    EXPECT_EQ(supply->timers[0].period, 1000);
    EXPECT_TRUE(supply->timers[0].looped);
    unittest::Fired().clear();
    for (int second = 0; second < 3; ++second) {
        UpdateObjectGpe(a, 1000);
        UpdateObjectGpe(b, 1000);
        evtHuSupply(supply, EVENT_TIMER_0);
    }
    for (_OBJECT* served : {a, b}) {
        EXPECT_EQ(eventsOf(served), (std::vector<int32_t>{486})) << served->sGroup;
        EXPECT_NE(served->lAttrs4 & ATTR4_GPE7, 0);
        EXPECT_TRUE(ObjectGpeHas(served, GPE_FLAG7));
    }
    for (_OBJECT* left : {other, foe, far}) {
        EXPECT_TRUE(eventsOf(left).empty()) << left->sObjNr;
        EXPECT_FALSE(ObjectGpeHas(left, GPE_FLAG7)) << left->sObjNr;
    }
    // Refreshed a second ago, the effect outlasts another 1.5 s but not 2.5 s.
    UpdateObjectGpe(a, 1500);
    EXPECT_NE(a->lAttrs4 & ATTR4_GPE7, 0);
    UpdateObjectGpe(a, 1000);
    EXPECT_EQ(a->lAttrs4 & ATTR4_GPE7, 0);
    evtHuSupply(supply, EVENT_TIMER_0);
    EXPECT_EQ(eventsOf(a), (std::vector<int32_t>{486, 485, 486}));
}

// Request 14 loads only an idle silo; progress follows timer 0 and stays at 1 when timer 1 comes
// late; a purchase without an idle silo charges nothing.
TEST_F(HumanBuildings, ASiloLoadsOnlyWhenIdleAndItsProgressStopsAtOne)
{
    for (int16_t state : {kSiloIdle, kSiloLoading, kSiloLoaded}) {
        _OBJECT* silo = NewMain(1, kSiloGroup, 500.0f, 500.0f);
        silo->sSiloState = state;
        EXPECT_EQ(reqHuSilo(silo, nullptr, REQ_LOAD_ROCKET, 0).asInt(), 0);
        const bool loads = state == kSiloIdle;
        EXPECT_EQ(silo->sSiloState, loads ? kSiloLoading : state) << state;
        EXPECT_EQ(do_timer_isRunning(silo, 0), loads) << state;
        EXPECT_EQ(do_timer_isRunning(silo, 1), loads) << state;
    }
    _OBJECT* silo = NewMain(1, kSiloGroup, 700.0f, 500.0f);
    evtHuSilo(silo, EVENT_STARTED);
    EXPECT_EQ(silo->sSiloState, kSiloIdle);
    reqHuSilo(silo, nullptr, REQ_LOAD_ROCKET, 0);
    EXPECT_EQ(silo->timers[0].period, 3000);
    EXPECT_FALSE(silo->timers[0].looped);
    EXPECT_EQ(silo->timers[1].period, 500);
    silo->timers[0].advance(1500);
    evtHuSilo(silo, EVENT_TIMER_1);
    EXPECT_FLOAT_EQ(silo->fProgress, 0.5f);
    silo->timers[0].advance(2000); // timer 1 fires after timer 0 ran out
    evtHuSilo(silo, EVENT_TIMER_1);
    EXPECT_FLOAT_EQ(silo->fProgress, 1.0f);
    evtHuSilo(silo, EVENT_TIMER_0);
    EXPECT_EQ(silo->sSiloState, kSiloLoaded);
    EXPECT_FALSE(do_timer_isRunning(silo, 1));
    EXPECT_FLOAT_EQ(silo->fProgress, 0.0f);

    int paid = 0;
    GetObjectHooks().resnet.payCost = [&](int16_t, const CPrice&) { return ++paid, true; };
    GetObjectHooks().resnet.members = [silo](int16_t) { return std::vector<_OBJECT*>{silo}; };
    g_Parties[1].sResNetwork = 0;
    do_party_buySiloRocket(1);
    EXPECT_EQ(paid, 0) << "the only silo is loaded";
    silo->sSiloState = kSiloIdle;
    do_party_buySiloRocket(1);
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(silo->sSiloState, kSiloLoading);
}

// Request 20: a main network that holds the rocket's cost and an idle silo.
TEST_F(HumanBuildings, ARocketMayBeBoughtWithTheCostOnTheMainNetworkAndAnIdleSilo)
{
    _OBJECT* silo = NewMain(1, kSiloGroup, 500.0f, 500.0f);
    silo->sSiloState = kSiloIdle;
    CResNetwork* main = gResNetworks.newNetwork();
    main->party = 1;
    GetObjectHooks().resnet.members = [silo, main](int16_t n) {
        return n == main->number ? std::vector<_OBJECT*>{silo} : std::vector<_OBJECT*>{};
    };
    struct Case
    {
        const char* what;
        bool hasMain;
        float stock;
        int16_t state;
        int32_t answer;
    };
    const Case cases[] = {
        {"all there", true, 200.0f, kSiloIdle, 1},
        {"no main network", false, 200.0f, kSiloIdle, 0},
        {"too little", true, 199.0f, kSiloIdle, 0},
        {"silo loading", true, 500.0f, kSiloLoading, 0},
    };
    for (const Case& c : cases) {
        g_Parties[1].sResNetwork = c.hasMain ? main->number : -1;
        main->amounts = CPrice{};
        main->amounts.amounts[2] = c.stock; // column 80 is the third amount
        silo->sSiloState = c.state;
        EXPECT_EQ(reqHuSilo(silo, nullptr, REQ_ACTION_STATUS, 0).asInt(), c.answer) << c.what;
        EXPECT_EQ(CanBuySiloRocket(1), c.answer == 1) << c.what;
    }
}

// The whole cycle: bought (1020), loaded by timer 0 (1021), fired by a charged artillery (1). The
// host records each state and the progress; single player records nothing.
TEST_F(HumanBuildings, TheSiloCycleIsRecordedOnTheHostOnly)
{
    for (bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "single player");
        if (host)
            net.beHost();
        else
            net = objtest::FakeNet{};
        _OBJECT* silo = NewMain(1, kSiloGroup, 900.0f, 300.0f);
        _OBJECT* gun = NewMain(1, ROW_CHARGED_ARTILLERY, 100.0f, 300.0f);
        gun->sState = 2;
        gun->sOperatingMode = 1;
        gun->lAttrs3 |= ATTR3_AIMPOS_LOCKED | (1 << 19);
        GetObjectHooks().resnet.members = [silo](int16_t) { return std::vector<_OBJECT*>{silo}; };
        g_Parties[1].sResNetwork = 0;
        evtHuSilo(silo, EVENT_STARTED);
        net.bytes.clear();

        reqHuSilo(silo, nullptr, REQ_LOAD_ROCKET, 0);
        std::vector<uint8_t> expected = Progress(silo, 0.0f);
        Append(expected, SiloState(silo, kSiloLoading));
        EXPECT_EQ(net.bytes, host ? expected : std::vector<uint8_t>{});

        net.bytes.clear();
        for (int step = 0; step < 6; ++step)
            for (int timer : {0, 1})
                if (silo->timers[timer].advance(500) > 0)
                    evtHuSilo(silo, TimerEvent(timer));
        EXPECT_EQ(silo->sSiloState, kSiloLoaded);
        expected.clear();
        for (float p : {1.0f / 6, 2.0f / 6, 3.0f / 6, 4.0f / 6, 5.0f / 6})
            Append(expected, Progress(silo, p));
        Append(expected, SiloState(silo, kSiloLoaded));
        Append(expected, Progress(silo, 0.0f));
        EXPECT_EQ(net.bytes, host ? expected : std::vector<uint8_t>{});

        net.bytes.clear();
        g_lFrameTicks = 500;
        evtHuArtillery(gun, EVENT_TICK_SLOW);
        EXPECT_EQ(silo->sSiloState, kSiloLoaded) << "not charged yet";
        evtHuArtillery(gun, EVENT_TICK_SLOW);
        EXPECT_EQ(silo->sSiloState, kSiloIdle);
        EXPECT_EQ(net.bytes, host ? SiloState(silo, kSiloIdle) : std::vector<uint8_t>{});
    }
}

// The transmitter family is on air (counter 9) from its start while operational, on 356 and off
// on 394; the host records each change, single player nothing. The radar and the hook pass only
// these events and request 40 on; the hook marks counter 8 with 12.
TEST_F(HumanBuildings, TheTransmitterFamilyTellsWhetherItIsOnAir)
{
    using Event = bool (*)(_OBJECT*, int32_t);
    using Request = RequestResult (*)(_OBJECT*, _OBJECT*, int32_t, intptr_t);
    struct Kind
    {
        const char* name;
        Event event;
        Request request;
    };
    const Kind kinds[] = {{"transmitter", &evtHuTransmitter, &reqHuTransmitter},
                          {"radar", &evtAiRadar, &reqAiRadar},
                          {"hook", &evtCuHook, &reqCuHook}};
    for (const Kind& k : kinds)
        for (bool host : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (host ? " on the host" : " in single player"));
            if (host)
                net.beHost();
            else
                net = objtest::FakeNet{};
            _OBJECT* t = NewMain(1, ROW_TRANSMITTER, 600.0f, 600.0f);
            t->sState = 2;
            unittest::Fired().clear();
            net.bytes.clear();
            k.event(t, EVENT_STARTED);
            EXPECT_EQ(t->sCnt[8], 1);
            EXPECT_NE(t->lAttrs3 & static_cast<int32_t>(ATTR3_OPERATIONAL), 0);
            EXPECT_TRUE(eventsOf(t).empty()) << "events are off while the flag is brought up to date";
            EXPECT_EQ(t->sCnt[7], k.event == &evtCuHook ? 12 : 0);

            net.bytes.clear();
            k.event(t, EVENT_NOT_OPERATIONAL);
            EXPECT_EQ(t->sCnt[8], 0);
            EXPECT_EQ(net.bytes, host ? ShortBytes({500, t->sObjNr, 514, 9, 0}) : std::vector<uint8_t>{});

            net.bytes.clear();
            k.event(t, EVENT_TYPE_356);
            EXPECT_EQ(t->sCnt[8], 1);
            // The network join is announced (180 and the networks' amounts), then the counter.
            const std::vector<uint8_t> join = ShortBytes({180, t->sObjNr});
            const std::vector<uint8_t> onAir = ShortBytes({500, t->sObjNr, 514, 9, 1});
            if (host) {
                ASSERT_GE(net.bytes.size(), join.size() + onAir.size());
                EXPECT_TRUE(std::equal(join.begin(), join.end(), net.bytes.begin()));
                EXPECT_TRUE(std::equal(onAir.rbegin(), onAir.rend(), net.bytes.rbegin()));
            } else {
                EXPECT_TRUE(net.bytes.empty());
            }
            EXPECT_FALSE(gResNetworks.sync) << "the switch is put back";

            net.bytes.clear();
            k.event(t, EVENT_TIMER_0);
            EXPECT_TRUE(net.bytes.empty());
            EXPECT_EQ(t->sCnt[8], 1);

            struct Ask
            {
                int32_t code;
                intptr_t param;
                bool built;
                int16_t mainNetwork;
                int32_t answer;
                bool none;
            };
            const Ask asks[] = {
                {40, 10, true, -1, 20, false},
                {40, 10, false, -1, 5, false},
                {40, 0, false, t->sResNetworkNr, 1, false},
                {40, 0, false, static_cast<int16_t>(t->sResNetworkNr + 1), 0, false},
                {40, 3, false, -1, 0, false},
                {20, 0, false, -1, 0, true},
            };
            for (const Ask& a : asks) {
                t->lAttrs4 = a.built ? (t->lAttrs4 | ATTR4_BUILT) : (t->lAttrs4 & ~ATTR4_BUILT);
                g_Parties[1].sResNetwork = a.mainNetwork;
                const RequestResult r = k.request(t, nullptr, a.code, a.param);
                EXPECT_EQ(r.isNone(), a.none) << a.code << "/" << a.param;
                EXPECT_EQ(r.asInt(), a.answer) << a.code << "/" << a.param;
            }
            g_Parties[1].sResNetwork = -1;
        }
}

// Every two seconds the pylon announces a change of its protection: 356 when it becomes protected,
// 359 when it loses it, never the same twice in a row; a hit while protected raises 358.
TEST_F(HumanBuildings, APylonAnnouncesItsProtectionAlternately)
{
    using Event = bool (*)(_OBJECT*, int32_t);
    _OBJECT* linked = NewMain(1, ROW_PYLON, 900.0f, 900.0f);
    for (Event routine : {Event{&evtHuPylon}, Event{&evtAiSpike}, Event{&evtCuReactor}}) {
        _OBJECT* pylon = NewMain(1, ROW_PYLON, 800.0f, 800.0f);
        routine(pylon, EVENT_BUILD_STARTED);
        EXPECT_EQ(pylon->timers[0].period, 2000);
        EXPECT_TRUE(pylon->timers[0].looped);
        struct Step
        {
            bool damageable;
            bool shieldedByLinks;
            bool hasLink;
            std::vector<int32_t> events; // after the two-second tick and a hit
        };
        const Step steps[] = {
            {false, false, false, {356, 358}}, {false, false, false, {358}}, {true, false, false, {359}},
            {true, false, false, {}},          {true, true, false, {}},      {true, true, true, {356, 358}},
            {false, true, true, {358}},        {true, true, false, {359}},
        };
        int index = 0;
        for (const Step& s : steps) {
            pylon->lCmdFlags = (s.damageable ? CMDFLAG_TAKES_DAMAGE : 0) |
                               (s.shieldedByLinks ? CMDFLAG_SHIELDED_BY_LINKS : 0);
            delete pylon->pResLinks;
            pylon->pResLinks = nullptr;
            if (s.hasLink) {
                pylon->pResLinks = new CObjectSet;
                pylon->pResLinks->add(linked);
            }
            unittest::Fired().clear();
            EXPECT_TRUE(routine(pylon, EVENT_TIMER_0));
            EXPECT_TRUE(routine(pylon, EVENT_HIT_NOT_ABSORBED));
            EXPECT_EQ(eventsOf(pylon), s.events) << "step " << index;
            ++index;
        }
        delete pylon->pResLinks;
        pylon->pResLinks = nullptr;
    }
    EXPECT_TRUE(reqCuReactor(linked, nullptr, REQ_SHOT_BLOCKED, 0).isNone());
}

// In the world's shot step with the combat bound: a hostile shot flying through a wall ends there
// with the wall as its target; the wall's own party's shot flies on.
TEST_F(HumanBuildings, AFlyingShotEndsAtAHostileWallAndAFriendlyOnePasses)
{
    constexpr int16_t ROW_BULLET = 25; // straight, 1000 a second, first hit
    extraCells[ROW_BULLET] = {{98, ItemDbValue::Int(2)},  {2, ItemDbValue::Int(5000)},
                              {327, ItemDbValue::Int(0)}, {138, ItemDbValue::Int(2)},
                              {128, Ints({1000})},        {129, Floats({0.0f, 1000.0f})}};
    rewriteTypes();
    InstallCombat();
    CreateGlobalSectorGrids(4096, 4096);
    _OBJECT* wall = NewMain(1, ROW_WALL, 1010.0f, 1000.0f);
    evtHuWall(wall, EVENT_STARTED);
    g_lFrameTicks = 16;
    for (int16_t party : {2, 1}) {
        _OBJECT* s = NewMain(party, ROW_BULLET, 1000.0f, 1000.0f);
        const float start[3] = {1000.0f, 2000.0f, 0.0f}, dir[3] = {1.0f, 0.0f, 0.0f};
        std::copy(start, start + 3, s->fShotStart);
        std::copy(dir, dir + 3, s->fShotDir);
        s->fAimX = 1500.0f;
        s->fAimY2 = 2000.0f;
        do_unit_acquireTargets(s);
        do_obj_processByState(s);
        ASSERT_GT(s->lnMove.x2, 1010.0f) << "the step crosses the wall";
        const bool hostile = party == 2;
        EXPECT_EQ(s->bDeleteMark != 0, hostile) << party;
        EXPECT_EQ(s->hTarget.getObject() == wall, hostile) << party;
    }
}
