// Selection and order clicks: the hover answers the pointer asks every frame (ground, join, attack),
// a 100-member group joining another, the command-queue display's walk over 200 queued moves, the
// control groups' per-frame rebuild with ten groups of 800 members, and a client's rectangle
// selection over 2,000 units.
#include "BenchItemDb.h"
#include "control/ClickHandlers.h"
#include "control/ControlGroups.h"
#include "control/Selection.h"
#include "control/SelectionGroups.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/_exception.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/FakeSectorGrids.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/PartyRecord.h"
#include "units/DestinationMarkers.h"
#include "units/OrderClicks.h"
#include "units/RectSelection.h"

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace {

using km::_OBJECT;
using V = km::ItemDbValue;

// The type row used by every object here. LoadTypes fills it and Unit passes it to CreateObject,
// so the two must agree.
constexpr int16_t ROW_UNIT = 1;

// Row 1: a unit of 20 x 20 pixels that joins groups of up to 200 (columns 125 and 445).
bool LoadTypes()
{
    km::CItemDbWriter w(benchdb::Columns());
    // All 525 rows are written, though only one has values, so that type numbers up to 524 exist
    // in the table.
    std::vector<std::map<int, V>> rows(525);
    rows[ROW_UNIT] = {{98, V::Int(3)},  {105, V::Int(1)},  {17, V::Int(20)},
                      {18, V::Int(20)}, {445, V::Int(200)}, {125, V::List({V::Int(ROW_UNIT)})},
                      {441, benchdb::Floats({10.0f, 40.0f})}};
    // Rows are added in index order, so the position in the vector becomes the type number:
    // rows[1] is written second, as "t1".
    for (size_t i = 0; i < rows.size(); ++i)
        w.addRow("t" + std::to_string(i), rows[i]);
    return benchdb::Load(w, "km-orderclicks-bench.idb");
}

// A single-player game of party 1: nothing is sent.
class LocalParty : public km::NetServices
{
public:
    bool isNetworkGame() const override { return false; }
    void writeShort(int16_t) override {}
    void writeLong(int32_t) override {}
    void writeByte(uint8_t) override {}
    void writeFloat(float) override {}
    bool isPlayerActive(int32_t) const override { return false; }
    // Matches the default party of Unit, so squads made without a party argument belong to the
    // local player.
    int16_t localParty() const override { return 1; }
};

// The set-up each benchmark builds for itself. Its helpers Unit and Squad are static but work on
// the global store, so a World has to be alive when they are called. The destructor puts the
// globals back for the next benchmark.
struct World
{
    World()
    {
        km::_exception::setErrorHook([](const km::_string&, bool) {});
        // The types must be loaded before the first CreateObject, because units take several of
        // their values from the type (km::kFromType).
        ok = LoadTypes();
        km::SetNetServices(&net);
        km::InitObjectStore();
        grids.install();
        for (PartyRecord& p : g_Parties)
            p.bInUse = true;
        km::ResetSelection();
        km::InstallSelection();
    }
    ~World()
    {
        // The selection and the groups are emptied before the store is initialised again, while
        // the units they refer to are still there.
        km::ResetSelection();
        km::cui_clearGroups();
        km::ResetObjectHooks();
        km::InitObjectStore();
        // The global services point at the member net, so they are detached here, before the
        // members are destroyed.
        km::SetNetServices(nullptr);
        km::_exception::setErrorHook(nullptr);
        km::DeleteOpsIdGrid();
        g_ItemDb.clear();
    }
    static _OBJECT* Unit(float x, float y, int16_t party = 1)
    {
        // Returns null when no object could be made; Squad and the benchmarks check for that.
        _OBJECT* obj = km::CreateObject(party, ROW_UNIT, x, y, nullptr, nullptr, km::kFromType, km::kFromType,
                                        km::kFromType, km::gObjectList, km::gObjectPool);
        if (obj) {
            obj->bSelectable = 1;
            obj->sLockParty = -1;
        }
        return obj;
    }
    // n members in rows of 20, 12 pixels apart.
    static _OBJECT* Squad(int32_t n, float x, float y)
    {
        _OBJECT* leader = Unit(x, y);
        // Member i stands in column i % 20 and row i / 20. Member 45, for example, is at x + 60, y
        // + 24. If the leader could not be made the loop does not run and null is returned; a
        // member that could not be made is left out, so the group is then smaller than n.
        for (int32_t i = 1; i < n && leader; ++i)
            if (_OBJECT* m = Unit(x + 12.0f * static_cast<float>(i % 20), y + 12.0f * static_cast<float>(i / 20)))
                km::AppendCmdGroup(m, leader, true, false, false);
        return leader;
    }

    bool ok = false;
    LocalParty net;
    objtest::FakeSectorGrids grids{8, 8};
};

void BM_HoverAnswers(benchmark::State& state)
{
    World world;
    // World does not make this grid itself, but its destructor deletes it, so no clean-up is
    // needed here.
    km::CreateOpsIdGrid(4096, 4096);
    _OBJECT* own = World::Squad(10, 400.0f, 400.0f);
    _OBJECT* other = World::Squad(10, 900.0f, 400.0f);
    _OBJECT* enemy = World::Unit(1500.0f, 400.0f, 3);
    if (!world.ok || !own || !other || !enemy) {
        state.SkipWithError("the world could not be made");
        return;
    }
    // The own squad is selected once, outside the timed loop, so each pass asks on behalf of the
    // same ten units.
    km::SelectObject(own);
    // This array and the targets below run in parallel and are indexed by the benchmark argument:
    // 0 is the ground click with no target object, 1 the join with the other squad's leader, 2 the
    // attack on the unit of party 3.
    const km::ClickRoutine routines[] = {km::HandleGroundOrderClick, km::HandleJoinGroupClick, km::HandleAttackClick};
    _OBJECT* targets[] = {nullptr, other, enemy};
    const auto which = static_cast<size_t>(state.range(0));
    // Nothing is rebuilt between passes, so the loop relies on CLICKF_QUERY leaving the selection
    // and the groups as they were.
    for (auto _ : state)
        benchmark::DoNotOptimize(routines[which](targets[which], 1200, 700, km::CLICKF_QUERY));
}
BENCHMARK(BM_HoverAnswers)->Arg(0)->Arg(1)->Arg(2)->ArgName("ground_join_attack")->Unit(benchmark::kMicrosecond);

void BM_GroupWithObject100(benchmark::State& state)
{
    World world;
    if (!world.ok) {
        state.SkipWithError("the world could not be made");
        return;
    }
    for (auto _ : state) {
        // Grouping changes both squads, so each pass needs new ones. The store is initialised
        // again first, otherwise 102 more units would pile up with every pass, and all of this
        // stays outside the timing.
        state.PauseTiming();
        km::InitObjectStore();
        _OBJECT* joining = World::Squad(100, 200.0f, 200.0f);
        _OBJECT* other = World::Squad(2, 800.0f, 800.0f);
        state.ResumeTiming();
        benchmark::DoNotOptimize(km::GroupWithObject(joining, other));
    }
}
BENCHMARK(BM_GroupWithObject100)->Unit(benchmark::kMicrosecond);

void BM_DrawCommandQueueMarkers200(benchmark::State& state)
{
    World world;
    _OBJECT* unit = World::Unit(100.0f, 100.0f);
    if (!world.ok || !unit) {
        state.SkipWithError("the world could not be made");
        return;
    }
    // The targets run along a line from (100, 100) for i = 0 to (2090, 1095) for i = 199, so no
    // two markers share a position. Each node carries the order-start flag as well as its
    // position.
    for (int32_t i = 0; i < 200; ++i) {
        km::CCmdNode* node = km::NewCmdNode(km::GROUPCMD_GO, -1, -1, nullptr);
        node->lCmdFlags = km::CMDNODE_ORDERSTART | km::CMDNODE_POSITION;
        node->lDestX = 100 + 10 * i;
        node->lDestY = 100 + 5 * i;
        km::CGroupCmdUtils::appendCmd(unit, node);
    }
    for (auto _ : state)
        km::DrawCommandQueueMarkers(unit);
    // The queue is freed while the unit still exists, before World's destructor initialises the
    // store again.
    km::FreeCmdList(unit);
}
BENCHMARK(BM_DrawCommandQueueMarkers200)->Unit(benchmark::kMicrosecond);

void BM_ControlGroupsUpdate10x800(benchmark::State& state)
{
    World world;
    km::CControlGroups groups;
    // A failed set-up ends the loop through world.ok, which is checked once below for both the
    // types and the squads.
    for (int32_t g = 0; g < km::CControlGroups::kGroups && world.ok; ++g) {
        _OBJECT* leader = World::Squad(800, 0.0f, 100.0f * static_cast<float>(g));
        if (!leader) {
            world.ok = false;
            break;
        }
        // A control group is given the leader's goid, not a pointer to the leader or a list of its
        // members.
        groups.assign(g, leader->goid);
    }
    if (!world.ok) {
        state.SkipWithError("the world could not be made");
        return;
    }
    for (auto _ : state)
        groups.update(1);
}
BENCHMARK(BM_ControlGroupsUpdate10x800)->Unit(benchmark::kMicrosecond);

void BM_ClientRectSelect2000(benchmark::State& state)
{
    World world;
    // Spreads the units over the view without random numbers, so each run sees the same layout.
    // For i = 100, x is 3700 % 1000 + 12 = 712 and y is 5300 % 740 + 14 = 134. The positions stay
    // within 12 to 1011 and 14 to 753, inside the rectangle selected below.
    for (int32_t i = 0; i < 2000 && world.ok; ++i)
        world.ok = World::Unit(static_cast<float>(i * 37 % 1000 + 12), static_cast<float>(i * 53 % 740 + 14)) != nullptr;
    if (!world.ok) {
        state.SkipWithError("the world could not be made");
        return;
    }
    // Supplies the step that collects the objects of the rectangle; cui_rectSelect gets to it
    // through the global selection hooks.
    km::GetSelectionHooks().collectRectObjects = [](km::CObjectList* list, int32_t x1, int32_t y1, int32_t x2,
                                                    int32_t y2) {
        km::FilterRectSelectionBestParty(list, x1, y1, x2, y2, 1);
    };
    for (auto _ : state) {
        // Each pass has to start with nothing selected, no groups and no unit still marked as
        // pending. Otherwise later passes would meet the results of the first. The reset walks all
        // 2,000 units, so it is kept out of the timing.
        state.PauseTiming();
        km::ResetSelection();
        km::cui_clearGroups();
        for (km::CObjectList::Node* n = km::gObjectList->first(); n; n = n->pNext)
            static_cast<_OBJECT*>(n->pObj)->lAttrs4 &= ~km::ATTR4_PENDING_SELECTION;
        state.ResumeTiming();
        km::cui_rectSelect(0.0f, 0.0f, 1023.0f, 767.0f);
    }
    // The hooks are global and World's destructor does not put them back, so the default set is
    // restored here.
    km::GetSelectionHooks() = km::SelectionHooks{};
}
BENCHMARK(BM_ClientRectSelect2000)->Unit(benchmark::kMicrosecond);

} // namespace
