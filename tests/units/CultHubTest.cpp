// The Cult hub: taking the resource under it and giving it back when killed, the level stepping
// toward the slaves inside with its events, the payout into the party's networks and the drain of
// the resource, reservations against the capacity, taking slaves in while busy, and releasing
// slaves that are set down one per tick.
#include "objects/ObjectModel.h"
#include "units/CultHub.h"

#include "control/Selection.h"
#include "kmgen_lib/SharedHelpers.h"

#include "objects/commands/CmdGroups.h"
#include "objects/events/ObjectTimers.h"
#include "objects/data/GameDataLoading.h"
#include "objects/ops/ResNetwork.h"
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectSet.h"
#include "services/Log.h"
#include "services/PartyRecord.h"
#include "units/DamageSmoke.h"
#include "units/ObjectEvents.h"
#include "units/ObjectSteps.h"
#include "units/OrderMenu.h"

#include "objects/FakeSectorGrids.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_SLAVE = 11;
constexpr int16_t ROW_FIELD = 12; // a resource of kind 0 (blue)
constexpr int16_t ROW_STORE = 13;
constexpr int32_t kHubHandler = 93;
constexpr int32_t kRecordHandler = 94;

std::vector<std::pair<int16_t, int32_t>> g_events;

bool RecordEvent(_OBJECT* obj, int32_t event)
{
    g_events.emplace_back(obj->sObjNr, event);
    return true;
}

class CultHub : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        // Capacity 5, 10 per level, 3 slaves per level, pays every 4 s.
        extraCells[GROUP_CU_HUB] = {{98, V::Int(4)},
                                    {1, V::Int(1000)},
                                    {346, Floats({5.0f, 10.0f, 3.0f, 4.0f})},
                                    {326, V::Int(kRecordHandler)},
                                    {362, V::Int(kHubHandler)}};
        extraCells[ROW_SLAVE] = {{98, V::Int(3)}, {9, Ints({4, -20})}, {326, V::Int(kRecordHandler)}};
        extraCells[ROW_FIELD] = {
            {98, V::Int(1)}, {1, V::Int(5000)}, {399, V::Int(0)}, {326, V::Int(kRecordHandler)}};
        extraCells[ROW_STORE] = {{98, V::Int(4)}, {117, V::Int(100)}, {107, V::Int(1)}};
        ObjectWorld::SetUp();
        grids.install();
        rewriteTypes();
        gResNetworks.clear();
        g_events.clear();
        ObjectHooks& hooks = GetObjectHooks();
        hooks.types.eventRoutineOfHandler = [](int32_t n) -> EventRoutine {
            return n == kRecordHandler ? &RecordEvent : nullptr;
        };
        hooks.types.requestRoutineOfHandler = [](int32_t n) -> RequestRoutine {
            return n == kHubHandler ? &reqCuHub : nullptr;
        };
    }
    void TearDown() override
    {
        gResNetworks.clear();
        ObjectWorld::TearDown();
    }
    void writeGlobals()
    {
        // Energy drained per stored unit 2, payout factor 0.5 at an exhausted resource.
        extraCells[ITEMDB_SETTINGS_ROW] = {{376, Floats({2.0f, 0.5f})}};
        rewriteTypes();
    }
    static _OBJECT* make(int16_t row, float x, float y, int16_t party = 1)
    {
        _OBJECT* obj = NewMain(party, row, x, y);
        obj->sState = 2;
        return obj;
    }
    // Party 1's main network with room for 100 of each kind, holding the amount of blue.
    CResNetwork* network(float blue)
    {
        _OBJECT* store = make(ROW_STORE, 3000.0f, 3000.0f);
        CResNetwork* n = gResNetworks.newNetwork();
        n->party = 1;
        n->addMember(store);
        n->amounts.amounts[PriceSlotOfKind(0)] = blue;
        g_Parties[1].sResNetwork = n->number;
        return n;
    }
    void fill(_OBJECT* hub, int32_t col, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            do_col_add(make(ROW_SLAVE, 0.0f, 0.0f), hub, col, false);
    }
    std::vector<int32_t> eventsOf(const _OBJECT* obj) const
    {
        std::vector<int32_t> out;
        for (const auto& [nr, e] : g_events)
            if (nr == obj->sObjNr)
                out.push_back(e);
        return out;
    }

    objtest::FakeSectorGrids grids{16, 16};
};

} // namespace

// The resource under the hub becomes its parent and is closed to building; a killed hub gives it
// back.
TEST_F(CultHub, TakesTheResourceUnderItAndGivesItBack)
{
    make(ROW_SLAVE, 500.0f, 500.0f); // not a resource
    _OBJECT* field = make(ROW_FIELD, 560.0f, 520.0f);
    make(ROW_FIELD, 800.0f, 500.0f); // too far
    _OBJECT* hub = make(GROUP_CU_HUB, 500.0f, 500.0f);
    evtCuHub(hub, EVENT_STARTED);
    EXPECT_EQ(hub->hParent.getObject(), field);
    EXPECT_FALSE(field->bSelectable);
    EXPECT_EQ(eventsOf(field), std::vector<int32_t>{EVENT_TYPE_356});
    EXPECT_TRUE(do_timer_isRunning(hub, 0));
    EXPECT_TRUE(do_timer_isRunning(hub, 1));
    EXPECT_TRUE(do_timer_isRunning(hub, 2));
    evtCuHub(hub, EVENT_KILLED);
    EXPECT_TRUE(field->bSelectable);
    EXPECT_EQ(eventsOf(field), (std::vector<int32_t>{EVENT_TYPE_356, EVENT_TYPE_359}));
}

// Three slaves a level: 7 inside is level 2, reached one step at a time; dropping to 2 inside
// lowers it to 0 in one payout, leaving 2 and then 1.
TEST_F(CultHub, TheLevelFollowsTheSlavesInsideOneStepAtATime)
{
    _OBJECT* hub = make(GROUP_CU_HUB, 500.0f, 500.0f);
    fill(hub, kHubInsideCol, 7);
    evtCuHub(hub, EVENT_TIMER_0);
    EXPECT_EQ(hub->sSubState, 2);
    EXPECT_EQ(eventsOf(hub), (std::vector<int32_t>{312, 310}));
    g_events.clear();
    for (int i = 0; i < 5; ++i)
        do_col_removeAt(kHubInsideCol, hub, 0, false);
    evtCuHub(hub, EVENT_TIMER_0);
    EXPECT_EQ(hub->sSubState, 0);
    EXPECT_EQ(eventsOf(hub), (std::vector<int32_t>{314, 311}));
}

// The payout: the resource's kind times 10 per level times the level goes into the network and
// the resource loses 2 energy per unit stored; an exhausted resource pays half; what does not fit
// is neither stored nor drained.
TEST_F(CultHub, PaysByTheLevelAndDrainsWhatWasStored)
{
    writeGlobals();
    struct Case
    {
        const char* what;
        float held;      // blue in the network (room for 100)
        uint16_t energy; // of the resource
        float stored;    // blue added
        int32_t drained;
    } cases[] = {
        {"level 2 pays 20", 0.0f, 5000, 20.0f, 40},
        {"exhausted pays half", 0.0f, 0, 10.0f, 0},
        {"only 5 fit", 95.0f, 5000, 5.0f, 10},
        {"full network", 100.0f, 5000, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitObjectStore();
        gResNetworks.clear();
        CResNetwork* net = network(c.held);
        _OBJECT* field = make(ROW_FIELD, 500.0f, 500.0f);
        field->usMaxEnergy = 5000;
        field->usEnergy = c.energy;
        _OBJECT* hub = make(GROUP_CU_HUB, 500.0f, 500.0f);
        hub->hParent.set(field);
        hub->sResNetworkNr = net->number;
        fill(hub, kHubInsideCol, 7);
        evtCuHub(hub, EVENT_TIMER_0);
        EXPECT_FLOAT_EQ(net->amounts.amounts[PriceSlotOfKind(0)], c.held + c.stored);
        if (c.energy > 0) {
            EXPECT_EQ(field->usEnergy, c.energy - c.drained);
        }
    }
}

// Places are the capacity less the slaves inside and reserved; the hub takes a slave in while it
// is busy, and a slave a script owns keeps its group.
TEST_F(CultHub, ReservationsAndTakingSlavesIn)
{
    _OBJECT* hub = make(GROUP_CU_HUB, 500.0f, 500.0f);
    fill(hub, kHubInsideCol, 3);
    fill(hub, kHubReservedCol, 2);
    _OBJECT* slave = make(ROW_SLAVE, 300.0f, 300.0f);
    EXPECT_EQ(reqCuHub(hub, slave, REQ_ACCEPT_UNIT, 0).asInt(), 0);
    do_col_removeAt(kHubReservedCol, hub, 0, false);
    EXPECT_EQ(reqCuHub(hub, slave, REQ_ACCEPT_UNIT, 0).asInt(), 1);

    hub->sState = 1; // busy
    _OBJECT* mate = make(ROW_SLAVE, 320.0f, 300.0f);
    AppendCmdGroup(mate, slave, true, false, false);
    slave->pCmdOwner = 7;
    EXPECT_EQ(reqCuHub(hub, slave, REQ_TAKE_IN, 0).asInt(), 1);
    EXPECT_EQ(do_col_getCount(kHubInsideCol, hub), 4);
    EXPECT_EQ(do_col_getCount(kHubReservedCol, hub), 1);
    EXPECT_TRUE(slave->lAttrs3 & ATTR3_INACTIVE);
    EXPECT_EQ(GetCmdGroupSize(slave), 2);
    EXPECT_EQ(reqCuHub(hub, nullptr, REQ_TYPE_11, 0).asInt(), 4);

    // Full: a slave that holds no reservation stays outside.
    fill(hub, kHubReservedCol, 1);
    _OBJECT* stray = make(ROW_SLAVE, 340.0f, 300.0f);
    EXPECT_EQ(reqCuHub(hub, stray, REQ_TAKE_IN, 0).asInt(), 0);
    EXPECT_EQ(do_col_getCount(kHubInsideCol, hub), 4);
    EXPECT_FALSE(stray->lAttrs3 & ATTR3_INACTIVE);
}

// "Release all" moves the slaves inside to the released collection; every set-down tick puts the
// first of them below the hub, less its type's offset, sends it 256 further down and records it.
TEST_F(CultHub, ReleasedSlavesAreSetDownOnePerTick)
{
    net.network = net.host = true;
    _OBJECT* hub = make(GROUP_CU_HUB, 500.0f, 500.0f);
    std::vector<_OBJECT*> slaves;
    for (int i = 0; i < 3; ++i) {
        slaves.push_back(make(ROW_SLAVE, 0.0f, 0.0f));
        do_col_add(slaves.back(), hub, kHubInsideCol, false);
        do_obj_setActive(false, slaves.back(), false);
    }
    EXPECT_EQ(reqCuHub(hub, nullptr, REQ_RELEASE_COUNT, 0).asInt(), 3);
    reqCuHub(hub, nullptr, REQ_ACTION_DO, kHubReleaseAll);
    EXPECT_EQ(do_col_getCount(kHubInsideCol, hub), 0);
    EXPECT_EQ(reqCuHub(hub, nullptr, REQ_TYPE_13, 0).asInt(), 3);
    for (int tick = 0; tick < 3; ++tick) {
        net.bytes.clear();
        evtCuHub(hub, EVENT_TIMER_2);
        _OBJECT* s = slaves[static_cast<size_t>(tick)];
        EXPECT_EQ(do_col_getCount(kHubReleasedCol, hub), 2 - tick);
        EXPECT_FALSE(s->lAttrs3 & ATTR3_INACTIVE);
        EXPECT_EQ(s->fX, 496.0f);
        EXPECT_EQ(s->fY, 520.0f);
        EXPECT_EQ(s->hParent.getObject(), hub);
        EXPECT_EQ(s->ptDestinationWanted[1], 520 + 256);
        const std::vector<uint8_t> head = {0xC3,
                                           0x01,
                                           static_cast<uint8_t>(s->sObjNr),
                                           static_cast<uint8_t>(static_cast<uint16_t>(s->sObjNr) >> 8),
                                           0xF0,
                                           0x01,
                                           0x08,
                                           0x02};
        EXPECT_NE(std::search(net.bytes.begin(), net.bytes.end(), head.begin(), head.end()), net.bytes.end());
    }
    evtCuHub(hub, EVENT_TIMER_2);
    EXPECT_EQ(do_col_getCount(kHubReleasedCol, hub), 0);
}

// The selection list as the menu reads it, for the lifetime of the object.
class HubMenuSelection : public SelectionServices
{
public:
    HubMenuSelection()
    {
        SetSelectionServices(this);
        ResetSelection();
    }
    ~HubMenuSelection() override
    {
        ClearOrderMenu();
        ResetSelection();
        SetSelectionServices(nullptr);
    }
    CTrackedObject* getSelected(int32_t position) override { return GetSelectionList()->getAt(position); }
    const CItemDb* getItemDb() override { return &g_ItemDb; }
};

// The hub's order menu: its "release all" button is a special action the hub itself carries out,
// so the slaves inside go to the released collection.
TEST_F(CultHub, ItsReleaseAllButtonReleasesTheSlavesInside)
{
    extraCells[ROW_ORDER_MENU_ITEM][COL_MENU_CLASS] = ItemDbValue::Int(6);
    extraCells[GROUP_CU_HUB][COL_ORDER_ITEMS] = Ints({kHubReleaseAll, 0, ORDER_ITEM_SPECIAL_ACTION, 0});
    rewriteTypes();
    for (PartyRecord& p : g_Parties)
        p.enabledTypes.assign(static_cast<size_t>(g_ItemDb.getRowCount()), true);
    net.local = 1;
    HubMenuSelection selection;
    _OBJECT* hub = make(GROUP_CU_HUB, 500.0f, 500.0f);
    fill(hub, kHubInsideCol, 3);
    GetSelectionList()->insert(hub);
    BuildOrderMenu(hub);
    _OBJECT* button = nullptr;
    for (CObjectList::Node* n = gInterfaceList->first(); n; n = n->pNext)
        if (IsOrderMenuButton(static_cast<_OBJECT*>(n->pObj)))
            button = static_cast<_OBJECT*>(n->pObj);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->pfnClick, &OrderItemSpecialAction);
    EXPECT_EQ(button->sCnt[kMenuValue], kHubReleaseAll);
    button->pfnClick(button);
    EXPECT_EQ(do_col_getCount(kHubInsideCol, hub), 0);
    EXPECT_EQ(do_col_getCount(kHubReleasedCol, hub), 3);
}

// "Release slaves" lets one level's slaves out at a time (three here), the ones short of a level
// last; "release all" lets every one out.
TEST_F(CultHub, ReleaseSlavesLetsOneLevelOutAtATime)
{
    _OBJECT* hub = make(GROUP_CU_HUB, 500.0f, 500.0f);
    fill(hub, kHubInsideCol, 7);
    for (const int32_t released : {3, 6, 7, 7}) {
        reqCuHub(hub, nullptr, REQ_ACTION_DO, kHubReleaseSquad);
        EXPECT_EQ(do_col_getCount(kHubReleasedCol, hub), released);
        EXPECT_EQ(do_col_getCount(kHubInsideCol, hub), 7 - released);
    }
    fill(hub, kHubInsideCol, 5);
    reqCuHub(hub, nullptr, REQ_ACTION_DO, kHubReleaseAll);
    EXPECT_EQ(do_col_getCount(kHubInsideCol, hub), 0);
    EXPECT_EQ(do_col_getCount(kHubReleasedCol, hub), 12);
}

// The release buttons can be pressed while slaves are inside and are greyed out while none is;
// the hub answers nothing for other actions.
TEST_F(CultHub, ItsReleaseButtonsAreUsableWhileSlavesAreInside)
{
    _OBJECT* hub = make(GROUP_CU_HUB, 500.0f, 500.0f);
    fill(hub, kHubReservedCol, 2);
    fill(hub, kHubReleasedCol, 1);
    const struct
    {
        int32_t inside;
        int32_t action;
        int32_t usable;
    } cases[] = {{0, kHubReleaseSquad, 0}, {0, kHubReleaseAll, 0}, {1, kHubReleaseSquad, 1},
                 {1, kHubReleaseAll, 1},   {3, kHubReleaseAll, 1}, {3, 1170, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inside << " inside, action " << c.action);
        while (do_col_getCount(kHubInsideCol, hub) < c.inside)
            fill(hub, kHubInsideCol, 1);
        EXPECT_EQ(reqCuHub(hub, nullptr, REQ_ACTION_STATUS, c.action).asInt(), c.usable);
    }
}

// A row without slaves per level counts one slave a level instead of dividing by zero, and the
// data base load says so.
TEST_F(CultHub, MissingSlavesPerLevelCountsOneAndTheLoadSaysSo)
{
    extraCells[GROUP_CU_HUB][346] = Floats({5.0f, 10.0f, 0.0f, 4.0f});
    rewriteTypes();
    GetObjectHooks().types.eventRoutineOfHandler = [](int32_t n) -> EventRoutine {
        return n == kRecordHandler ? &evtCuHub : nullptr;
    };
    InstallCultHub();
    static std::vector<std::string> lines;
    lines.clear();
    log_close();
    const int16_t mode = g_sLogMode;
    g_sLogMode = LOG_MODE_CONSOLE;
    log_setConsoleWriter([](const char* text) { lines.emplace_back(text); });
    for (const auto& check : GetGameDataHooks().loaded)
        if (check)
            check();
    log_setConsoleWriter(nullptr);
    g_sLogMode = mode;
    log_close();
    const auto said = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("[W] LoadItemDb: Cult hub row 684 gives no slaves per level") != std::string::npos;
    });
    EXPECT_EQ(said, 1);
    _OBJECT* hub = make(GROUP_CU_HUB, 500.0f, 500.0f);
    EXPECT_EQ(HubLevelFor(hub, 3), 3);
}
