// The order menu and the map panel: the availability step every frame with 500 selected units,
// building a menu of 20 items, and the map panel over 8,000 objects into a surface that only
// counts what it is asked to draw.
#include "BenchItemDb.h"
#include "control/Selection.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/SharedHelpers.h"
#include "kmgen_lib/_exception.h"
#include "map/MapLayers.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/ResNetwork.h"
#include "services/PartyRecord.h"
#include "services/ScreenState.h"
#include "units/DamageSmoke.h"
#include "units/MapPanel.h"
#include "units/OrderMenu.h"

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace {

using km::_OBJECT;
using V = km::ItemDbValue;

// These numbers are both indexes into rows in LoadTypes and the type numbers given to World::add.
constexpr int16_t ROW_UNIT = 1;
constexpr int16_t ROW_FACTORY = 2;
constexpr int16_t ROW_FIELD = 3;
constexpr int32_t kMenuItems = 20;

// Row 1 a unit (cost 50, supply 1), row 2 a building offering 20 units, row 3 a resource field;
// rows 97 and 98 the menu's buttons.
bool LoadTypes()
{
    km::CItemDbWriter w(benchdb::Columns());
    std::vector<std::map<int, V>> rows(525);
    rows[ROW_UNIT] = {{98, V::Int(3)}, {83, V::Int(50)}, {29, V::Int(1)}, {27, V::Int(1)}};
    // Column 84 is one flat list with four values per menu item, the first being the offered type.
    // Twenty items give 80 values, all offering the same unit, so the items differ only in their
    // place in the menu.
    std::vector<V> items;
    for (int32_t i = 0; i < kMenuItems; ++i)
        for (int32_t v : {static_cast<int32_t>(ROW_UNIT), 0, 2, 0})
            items.push_back(V::Int(v));
    rows[ROW_FACTORY] = {{98, V::Int(4)}, {84, V::List(items)}};
    rows[ROW_FIELD] = {{98, V::Int(1)}, {1, V::Int(1000)}, {122, V::Int(0xff00ff00)}};
    // Here 97 and 98 are row numbers; the 98 used as a key in the rows above is a column.
    rows[97] = {{115, V::Int(7)}};
    rows[98] = {{115, V::Int(6)}};
    for (size_t i = 0; i < rows.size(); ++i)
        w.addRow("t" + std::to_string(i), rows[i]);
    return benchdb::Load(w, "km-ordermenu-bench.idb");
}

// Only the answers matter here: no network game, and a local party of 1, the party World::add
// gives its objects and the one that owns the resource network.
class LocalParty : public km::NetServices
{
public:
    bool isNetworkGame() const override { return false; }
    void writeShort(int16_t) override {}
    void writeLong(int32_t) override {}
    void writeByte(uint8_t) override {}
    void writeFloat(float) override {}
    bool isPlayerActive(int32_t) const override { return false; }
    int16_t localParty() const override { return 1; }
};

// Connects the menu code to the global selection list and type table. Whatever a benchmark inserts
// into GetSelectionList() is therefore what getSelected returns, with no second copy to keep in
// step.
class SelectionList : public km::SelectionServices
{
public:
    km::CTrackedObject* getSelected(int32_t position) override
    {
        return km::GetSelectionList()->getAt(position);
    }
    const km::CItemDb* getItemDb() override { return &g_ItemDb; }
};

// Counts the calls; draws nothing.
class CountingPanel : public km::MapPanelSurface
{
public:
    // Runs on over all passes; BM_DrawMapPanel8000 divides it by the number of passes at the end.
    int64_t calls = 0;
    void setDrawMode(int16_t) override { ++calls; }
    void setColor(uint32_t) override { ++calls; }
    void setLineWidth(int32_t) override { ++calls; }
    void setDrawEffect(int32_t) override { ++calls; }
    void pushClip(int32_t, int32_t, int32_t, int32_t) override { ++calls; }
    void popClip() override { ++calls; }
    void rect(int32_t, int32_t, int32_t, int32_t) override { ++calls; }
    void frame(int32_t, int32_t, int32_t, int32_t) override { ++calls; }
    void line(int32_t, int32_t, int32_t, int32_t) override { ++calls; }
    void disc(int32_t, int32_t, float) override { ++calls; }
    void miniMap(int32_t, int32_t, float, float, float) override { ++calls; }
    void overlay(int32_t, int32_t, float, float, float) override { ++calls; }
    void eventMark(int32_t, int32_t, int32_t) override { ++calls; }
    void panelFrame(int32_t, int32_t) override { ++calls; }
};

// The set-up for one benchmark: types, store, selection, a stocked resource network, a fixed view
// and the map size. Much of it is global and refers to members of this struct, so the destructor
// detaches it before they go.
struct World
{
    World()
    {
        km::_exception::setErrorHook([](const km::_string&, bool) {});
        ok = LoadTypes();
        km::SetNetServices(&net);
        km::InitObjectStore();
        km::SetSelectionServices(&selection);
        km::ResetSelection();
        for (PartyRecord& p : g_Parties) {
            p.bInUse = true;
            // Both tables get one entry per type row, so any type number can index them. This
            // needs the row count and so has to come after LoadTypes. Every type starts enabled,
            // with upgrade state 0.
            p.enabledTypes.assign(static_cast<size_t>(g_ItemDb.getRowCount()), true);
            p.upgradeStates.assign(static_cast<size_t>(g_ItemDb.getRowCount()), 0);
        }
        // Party 1 gets a network holding 1,000 of every resource, against a unit cost of 50. The
        // party record refers to it by number, not by pointer.
        network = km::gResNetworks.newNetwork();
        network->party = 1;
        for (float& a : network->amounts.amounts)
            a = 1000.0f;
        g_Parties[1].sResNetwork = network->number;
        // A fixed view takes the place of a real window, so results do not depend on a screen.
        km::GetObjectHooks().shell.getView = [] { return km::ObjectViewRect{0, 0, 1024, 768, 1.0f}; };
        // Large enough for the objects of the map panel benchmark, whose coordinates reach at most
        // 8063.
        km::gMapLayers.width = km::gMapLayers.height = 8192;
    }
    ~World()
    {
        // The menu and the selection are cleared first, while the selection services and the
        // objects are still in place; the pointers to the members selection and net are taken out
        // after that.
        km::ClearOrderMenu();
        km::ResetSelection();
        km::SetSelectionServices(nullptr);
        km::gResNetworks.clear();
        km::InitObjectStore();
        km::GetObjectHooks().shell.getView = nullptr;
        km::gMapLayers.width = km::gMapLayers.height = 0;
        km::SetNetServices(nullptr);
    }
    // Makes an object of party 1 and marks it visible to that party. Returns null when the object
    // could not be made.
    _OBJECT* add(int16_t row, float x, float y)
    {
        _OBJECT* obj = km::CreateObject(1, row, x, y, nullptr, nullptr, km::kFromType, km::kFromType,
                                        km::kFromType, km::gObjectList, km::gObjectPool);
        if (obj) {
            obj->sState = 2;
            obj->bVisibleTo[1] = 1;
        }
        return obj;
    }

    LocalParty net;
    SelectionList selection;
    // Points to an entry of km::gResNetworks and is not deleted through this pointer; it is valid
    // until the destructor clears that collection.
    km::CResNetwork* network = nullptr;
    bool ok = false;
};

void BM_UpdateOrderMenuAvailability500(benchmark::State& state)
{
    World world;
    _OBJECT* factory = world.add(ROW_FACTORY, 500.0f, 500.0f);
    if (!world.ok || !factory) {
        state.SkipWithError("no world");
        return;
    }
    // Ties the factory to the stocked network by number, the same number that party 1's record
    // holds.
    factory->sResNetworkNr = world.network->number;
    km::GetSelectionList()->insert(factory);
    // Starts at 1 because the factory is already in the list: one factory and 499 units make the
    // 500 selected objects.
    for (int i = 1; i < 500; ++i)
        km::GetSelectionList()->insert(world.add(ROW_UNIT, 100.0f + i, 100.0f));
    // The menu is built once, before the timing starts, so the loop measures only the availability
    // step on a finished menu.
    km::BuildOrderMenu(factory);
    for (auto _ : state)
        km::UpdateOrderMenuAvailability();
}
BENCHMARK(BM_UpdateOrderMenuAvailability500);

void BM_BuildOrderMenu20(benchmark::State& state)
{
    World world;
    _OBJECT* factory = world.add(ROW_FACTORY, 500.0f, 500.0f);
    if (!world.ok || !factory) {
        state.SkipWithError("no world");
        return;
    }
    // Each pass builds on top of the menu the last one left, so dealing with an existing menu is
    // part of the measured time. World's destructor clears the final one.
    for (auto _ : state)
        km::BuildOrderMenu(factory);
}
BENCHMARK(BM_BuildOrderMenu20);

void BM_DrawMapPanel8000(benchmark::State& state)
{
    World world;
    if (!world.ok) {
        state.SkipWithError("no world");
        return;
    }
    // Every fourth object is a resource field, which gives 2,000 fields and 6,000 units. The
    // factors 97 and 131 share no divisor with 8000, so no x or y value comes up twice. For i =
    // 100, x is 64 + 9700 % 8000 = 1764 and y is 64 + 13100 % 8000 = 5164.
    for (int i = 0; i < 8000; ++i)
        world.add(i % 4 == 0 ? ROW_FIELD : ROW_UNIT, static_cast<float>(64 + (i * 97) % 8000),
                  static_cast<float>(64 + (i * 131) % 8000));
    // The panel is itself an object in the store, of type row 81, which LoadTypes leaves without
    // values.
    _OBJECT* panel = world.add(81, 0.0f, 0.0f);
    g_lMiniMapShown = 1;
    CountingPanel surface;
    for (auto _ : state)
        km::DrawMapPanel(surface, panel);
    // Average number of surface calls per drawn panel. A change in this counter shows that the
    // amount of drawing changed, not just its speed.
    state.counters["calls"] = static_cast<double>(surface.calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DrawMapPanel8000);

} // namespace
