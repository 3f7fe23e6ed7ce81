// Hubs, transporters and the area attack: one host tick of 100 Cult hubs holding 20 slaves each
// and 50 transporters with 8 units on their way in (timers advanced as the default process does),
// the tick in which every payout and every reservation check falls due at once, and the area
// attack order collecting its targets among 2000 objects.
#include "BenchItemDb.h"
#include "control/GroupOrders.h"
#include "control/SectorGrid.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ObjectModel.h"
#include "objects/ops/ResNetwork.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/PartyRecord.h"
#include "units/CultHub.h"
#include "units/ObjectEvents.h"
#include "units/Transporters.h"

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace {

using km::_OBJECT;

constexpr int16_t kHubRow = km::GROUP_CU_HUB;
constexpr int16_t kSlaveRow = 11;
constexpr int16_t kTransporterRow = 12;
constexpr int16_t kUnitRow = 13;
constexpr int16_t kFieldRow = 14;
constexpr int16_t kStoreRow = 15;
constexpr int32_t kHandlers = 201;
constexpr int32_t kMap = 4096;

void LoadTypes()
{
    using V = km::ItemDbValue;
    km::CItemDbWriter w(benchdb::Columns());
    std::vector<std::map<int, V>> rows(kHubRow + 1);
    rows[kHubRow] = {{98, V::Int(4)},
                     {346, benchdb::Floats({28.0f, 1.0f, 5.0f, 4.0f})},
                     {326, V::Int(kHandlers)},
                     {362, V::Int(kHandlers)}};
    rows[kSlaveRow] = {{98, V::Int(3)}};
    rows[kUnitRow] = {{98, V::Int(3)}};
    rows[kTransporterRow] = {{98, V::Int(3)},
                             {346, V::List({V::Int(8), V::Int(40), V::Int(300)})},
                             {326, V::Int(kHandlers + 1)},
                             {362, V::Int(kHandlers + 1)}};
    rows[kFieldRow] = {{98, V::Int(1)}, {1, V::Int(1000000)}, {399, V::Int(0)}};
    rows[kStoreRow] = {{98, V::Int(4)}, {117, V::Int(1000000)}, {107, V::Int(1)}};
    rows[524] = {{376, benchdb::Floats({0.001f, 0.5f})}};
    for (size_t i = 0; i < rows.size(); ++i)
        w.addRow("t" + std::to_string(i), rows[i]);
    benchdb::Load(w, "km_transport_bench.idb");
}

_OBJECT* Make(int16_t row, float x, float y, int16_t party = 1)
{
    _OBJECT* obj = km::CreateObject(party, row, x, y, nullptr, nullptr, km::kFromType, km::kFromType,
                                    km::kFromType, km::gObjectList, km::gObjectPool);
    obj->sState = 2;
    return obj;
}

struct World
{
    std::vector<_OBJECT*> hubs;
    std::vector<_OBJECT*> transporters;
    std::vector<_OBJECT*> fields;
};

// A unit on its way into the transporter: eight nodes ending in the enter step.
void HeadInto(_OBJECT* unit, _OBJECT* transporter)
{
    for (int i = 0; i < 7; ++i)
        km::CGroupOrders::addWait(unit, 100);
    if (km::CCmdNode* n = km::CGroupCmdUtils::addSimpleCmd(km::GROUPCMD_ENTER, unit, 0x100)) {
        n->hCmdTarget.set(transporter);
        km::CGroupCmdUtils::commitCmd(unit);
    }
    unit->cmdGroupMembership.pCurrentCmd = unit->cmdGroupMembership.pCmdList->pFirst;
    km::do_col_add(unit, transporter, km::kReservedCol, false);
}

World Build()
{
    LoadTypes();
    km::InitObjectStore();
    km::gResNetworks.clear();
    for (PartyRecord& p : g_Parties)
        p = PartyRecord{};
    km::GetObjectHooks().types.eventRoutineOfHandler = [](int32_t n) -> km::EventRoutine {
        return n == kHandlers ? &km::evtCuHub : n == kHandlers + 1 ? &km::evtHuTransporter : nullptr;
    };
    km::GetObjectHooks().types.requestRoutineOfHandler = [](int32_t n) -> km::RequestRoutine {
        return n == kHandlers ? &km::reqCuHub : n == kHandlers + 1 ? &km::reqHuTransporter : nullptr;
    };
    World world;
    km::CResNetwork* net = km::gResNetworks.newNetwork();
    net->party = 1;
    net->addMember(Make(kStoreRow, 50.0f, 50.0f));
    g_Parties[1].sResNetwork = net->number;
    for (int i = 0; i < 100; ++i) {
        const float x = 100.0f + 36.0f * static_cast<float>(i), y = 400.0f;
        _OBJECT* field = Make(kFieldRow, x, y, 0);
        _OBJECT* hub = Make(kHubRow, x, y);
        hub->hParent.set(field);
        hub->sResNetworkNr = net->number;
        for (int s = 0; s < 20; ++s)
            km::do_col_add(Make(kSlaveRow, x, y + 200.0f), hub, km::kHubInsideCol, false);
        km::do_timer_start(hub, 0, 4000, true, false);
        km::do_timer_start(hub, 1, 2000, true, false);
        km::do_timer_start(hub, 2, 500, true, false);
        world.hubs.push_back(hub);
        world.fields.push_back(field);
    }
    for (int i = 0; i < 50; ++i) {
        _OBJECT* t = Make(kTransporterRow, 100.0f + 70.0f * static_cast<float>(i), 1200.0f);
        for (int u = 0; u < 8; ++u)
            HeadInto(Make(kUnitRow, t->fX, 1400.0f), t);
        km::do_timer_start(t, 1, 2000, true, false);
        world.transporters.push_back(t);
    }
    g_lFrameTicks = 16;
    return world;
}

void TearDown()
{
    km::gResNetworks.clear();
    km::InitObjectStore();
}

// The average tick: every hub's and transporter's timers advance by 16 ms, expiring into their
// events as the default process does.
void BM_TickOf100HubsAnd50Transporters(benchmark::State& state)
{
    World world = Build();
    for (auto _ : state) {
        for (_OBJECT* hub : world.hubs)
            km::do_timer_update(hub, g_lFrameTicks);
        for (_OBJECT* t : world.transporters)
            km::do_timer_update(t, g_lFrameTicks);
    }
    state.SetItemsProcessed(state.iterations() * 150);
    TearDown();
}
BENCHMARK(BM_TickOf100HubsAnd50Transporters)->Unit(benchmark::kMicrosecond);

// The worst tick: every hub pays out and checks its reservations, and every transporter walks the
// command nodes of its eight reserved units.
void BM_TickWithEveryPayoutAndCheckDue(benchmark::State& state)
{
    World world = Build();
    for (auto _ : state) {
        for (_OBJECT* field : world.fields)
            field->usEnergy = 60000;
        for (_OBJECT* hub : world.hubs) {
            km::evtCuHub(hub, km::EVENT_TIMER_0);
            km::evtCuHub(hub, km::EVENT_TIMER_1);
        }
        for (_OBJECT* t : world.transporters)
            km::evtHuTransporter(t, km::EVENT_TIMER_1);
        km::gResNetworks.get(g_Parties[1].sResNetwork)->amounts = km::CPrice{};
    }
    state.SetItemsProcessed(state.iterations() * 150);
    benchmark::DoNotOptimize(km::do_col_getCount(km::kReservedCol, world.transporters.front()));
    TearDown();
}
BENCHMARK(BM_TickWithEveryPayoutAndCheckDue)->Unit(benchmark::kMicrosecond);

// The area attack order: 2000 objects of three parties and two rows on the map, the targets those
// of one party and row within 600 of the point.
void BM_AreaAttackAmong2000Objects(benchmark::State& state)
{
    LoadTypes();
    km::InitObjectStore();
    km::InstallSectorGrids();
    km::CreateGlobalSectorGrids(kMap, kMap);
    for (int i = 0; i < 2000; ++i)
        Make(i % 2 ? kUnitRow : kSlaveRow, static_cast<float>(64 + (i * 37) % 3968),
             static_cast<float>(64 + (i * 91) % 3968), static_cast<int16_t>(1 + i % 3));
    _OBJECT* attacker = Make(kUnitRow, 100.0f, 100.0f, 4);
    int64_t targets = 0;
    for (auto _ : state) {
        km::CGroupOrders::addNewTargets(attacker, 2048, 2048, 600, kUnitRow, 2, true, 0);
        const km::CCmdList* list = attacker->cmdGroupMembership.pCmdList;
        targets =
            list && list->pFirst && list->pFirst->pCmdObjects ? list->pFirst->pCmdObjects->lObjectCnt : 0;
    }
    state.counters["targets"] = static_cast<double>(targets);
    km::DestroyGlobalSectorGrids();
    km::InitObjectStore();
}
BENCHMARK(BM_AreaAttackAmong2000Objects)->Unit(benchmark::kMicrosecond);

} // namespace
