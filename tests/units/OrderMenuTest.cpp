// The order menu: which buttons a selected type makes and where, when they can be clicked, what a
// click does in each role, and the host's check of a client's menu requests.
#include "units/OrderMenu.h"
#include "units/OrderMenuSupport.h"

#include "control/PartyRelations.h"
#include "control/Selection.h"
#include "gfx/EngineTestSupport.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/SharedHelpers.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "objects/store/BuildList.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/ResNetwork.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"
#include "units/DamageSmoke.h"
#include "units/CultUnits.h"
#include "units/HumanBuildings.h"
#include "units/ObjectEvents.h"
#include "units/ObjectStateOps.h"

#include "support/ByteBuilder.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace km;
using objtest::ROW_BUILDING;
using objtest::ROW_COMPLEX;
using objtest::ROW_LEADER;
using objtest::ROW_UNIT;
using V = km::ItemDbValue;

namespace {

using unittest::kRequestHandler;
constexpr int32_t kSiloHandler = 8;    // the Human silo's own request routine
constexpr int32_t kReserveHandler = 9; // the Cult reserve's own request routine
// The type row the Cult reserve's test fills in and creates its building from.
constexpr int16_t kReserveGroup = 12;
constexpr int16_t kSpecialGone = 5; // the request answers -1 for this special action
constexpr int16_t kUpgradeRow = 11; // a row that stands for an upgrade
// The slot in gPlayers the host tests use as the sender. They set its party themselves and put an
// empty record back at the end.
constexpr int16_t kMenuPlayer = 2;
// The factory's number on the host, set apart from its own number so that the test can tell which
// of the two a message carries. It fits in one byte, so the high byte in the expected message is
// 0.
constexpr int16_t kHostFactoryNr = 77;

using testsupport::RawBytes;

// Request 20 asks whether a special action is offered: -1 refuses it, and here only kSpecialGone
// is refused. Other codes get no answer.
RequestResult AnswerActions(_OBJECT*, _OBJECT*, int32_t code, intptr_t param)
{
    if (code == 20)
        return RequestResult::number(param == kSpecialGone ? -1 : 1);
    return RequestResult::none();
}

using unittest::SelectionList;

// The three counters that identify a menu button, copied out of the object so that whole menus can
// be compared as vectors.
struct Button
{
    int16_t code;
    int16_t value;
    int16_t position;
    bool operator==(const Button&) const = default;
};

// Lets GoogleTest print a menu that differs in readable form instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Button& b)
{
    return out << "{code " << b.code << ", value " << b.value << ", position " << b.position << "}";
}

using unittest::Items;

// Gives each test a ready factory of party 1 in that party's main resource network, with a stock
// of 100. The usual path is offer() to change a type's items, select() to build the menu, and then
// Buttons(), Layout() or OnlyButton() to look at it.
class OrderMenu : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        extraCells[ROW_ORDER_MENU_ITEM][COL_MENU_CLASS] = V::Int(6);
        extraCells[ROW_ORDER_MENU_FRAME][COL_MENU_CLASS] = V::Int(7);
        // Column 83 holds the price, 50 for the unit and 30 for the upgrade, so a stock between
        // the two pays for one and not the other. Column 27 is how many units one job turns out.
        extraCells[ROW_UNIT][83] = V::Int(50);
        extraCells[ROW_UNIT][27] = V::Int(1);
        extraCells[kUpgradeRow][83] = V::Int(30);
        extraCells[ROW_COMPLEX][362] = V::Int(kRequestHandler);
        extraCells[ROW_COMPLEX][COL_ORDER_ITEMS] = Ints(Items({{ROW_UNIT, 2}}));
        ObjectWorld::SetUp();
        net.local = 1;
        // Each handler number leads to one routine: the stub above for the factory, and the real
        // routines of the silo and the reserve for their own tests. Any other number gives null.
        GetObjectHooks().types.requestRoutineOfHandler = [](int32_t n) -> RequestRoutine {
            return n == kRequestHandler   ? &AnswerActions
                   : n == kSiloHandler    ? &reqHuSilo
                   : n == kReserveHandler ? &reqCuReserve
                                          : nullptr;
        };
        SetSelectionServices(&selectionServices);
        ResetSelection();
        enableEverything();
        network = gResNetworks.newNetwork();
        network->party = 1;
        setStock(100.0f);
        // The party's main network and the factory's own network have to be the same one, or the
        // factory's buttons cannot be clicked. The availability test breaks this link on purpose.
        g_Parties[1].sResNetwork = network->number;
        factory = NewMain(1, ROW_COMPLEX, 500.0f, 500.0f);
        // State 2 is a finished, working building; in states 1, 40 and 41 its buttons stay locked.
        factory->sState = 2;
        factory->sResNetworkNr = network->number;
    }
    void TearDown() override
    {
        ClearOrderMenu();
        ResetSelection();
        SetSelectionServices(nullptr);
        gResNetworks.clear();
        // Some tests install their own capacity service, so the defaults are put back for the next
        // test.
        GetPartyServices() = PartyServices{};
        ObjectWorld::TearDown();
    }
    // Sizes both lists to the present number of rows, allows every type and sets every upgrade to
    // not researched. It overwrites whatever a test had set there.
    void enableEverything()
    {
        for (PartyRecord& p : g_Parties) {
            p.enabledTypes.assign(static_cast<size_t>(g_ItemDb.getRowCount()), true);
            p.upgradeStates.assign(static_cast<size_t>(g_ItemDb.getRowCount()), 0);
        }
    }
    // Fills every resource with the same amount, so the tests can follow a payment by looking at
    // the first one alone.
    void setStock(float amount)
    {
        for (float& a : network->amounts.amounts)
            a = amount;
    }
    // Leaves exactly one object selected and builds its menu. It does not run the availability
    // step, so the buttons still have bSelectable 0 afterwards.
    void select(_OBJECT* obj)
    {
        ResetSelection();
        GetSelectionList()->insert(obj);
        BuildOrderMenu(obj);
    }
    // Replaces the item list of a type. It ends by enabling everything again, so a test that wants
    // a type disabled has to do that after this call, and a menu that already stands changes only
    // with the next select().
    void offer(std::vector<int32_t> cell, int16_t row = ROW_COMPLEX)
    {
        extraCells[static_cast<size_t>(row)][COL_ORDER_ITEMS] = Ints(cell);
        rewriteTypes();
        enableEverything();
    }
    // Takes both rows, because upgrade buttons are made from ROW_ORDER_MENU_FRAME and the others
    // from ROW_ORDER_MENU_ITEM.
    static std::vector<_OBJECT*> Buttons()
    {
        std::vector<_OBJECT*> out;
        for (CObjectList::Node* n = gInterfaceList->first(); n; n = n->pNext) {
            auto* obj = static_cast<_OBJECT*>(n->pObj);
            if (obj->sGroup == ROW_ORDER_MENU_ITEM || obj->sGroup == ROW_ORDER_MENU_FRAME)
                out.push_back(obj);
        }
        return out;
    }
    static std::vector<Button> Layout()
    {
        std::vector<Button> out;
        for (const _OBJECT* b : Buttons())
            out.push_back({b->sCnt[kMenuCode], b->sCnt[kMenuValue], b->sCnt[kMenuPosition]});
        // Sorted by position so that the comparison does not depend on the order of the interface
        // list.
        std::sort(out.begin(), out.end(),
                  [](const Button& a, const Button& b) { return a.position < b.position; });
        return out;
    }
    // Fails the test unless there is exactly one button, but still returns: null when there is
    // none, the first when there are several. Callers therefore assert the pointer before using
    // it.
    static _OBJECT* OnlyButton()
    {
        const std::vector<_OBJECT*> all = Buttons();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? nullptr : all.front();
    }

    SelectionList selectionServices;
    CResNetwork* network = nullptr;
    _OBJECT* factory = nullptr;
};

// Only what the type offers and the party may build takes a place in the column; a special action
// its type refuses keeps its place empty, and the preferred target of an armed squad sits apart.
TEST_F(OrderMenu, ButtonsTakePositionsOnlyForWhatIsOffered)
{
    struct Case
    {
        const char* what;
        std::vector<int32_t> items;
        std::vector<Button> expected;
    };
    // Two kinds of absence differ here. A disabled unit or an unknown kind is skipped, so the
    // building behind them gets position 0. A refused special action still uses up its number, so
    // the next action gets 1 and the squad button 2.
    const std::vector<Case> cases = {
        {"an unbuildable unit and an unknown kind take no place",
         Items({{ROW_UNIT, 2}, {42, 9}, {ROW_BUILDING, 3}}),
         {{MENU_CODE_ORDER, ROW_BUILDING, 0}}},
        {"a refused special action leaves a gap",
         Items({{kSpecialGone, 6}, {3, 6}, {0, 5}}),
         {{MENU_CODE_SPECIAL_ACTION, 3, 1}, {MENU_CODE_RELEASE_SQUAD, 0, 2}}},
        {"every other kind has its code",
         Items({{kUpgradeRow, 4}, {0, 7}, {0, 8}}),
         {{MENU_CODE_ORDER, kUpgradeRow, 0}, {MENU_CODE_SILO_ROCKET, 0, 1}, {MENU_CODE_RELEASE_ALL, 0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        offer(c.items);
        // Comes after offer(), which would otherwise enable the unit again.
        g_Parties[1].enabledTypes[ROW_UNIT] = false;
        select(factory);
        EXPECT_EQ(Layout(), c.expected);
        for (const _OBJECT* b : Buttons()) {
            EXPECT_EQ(b->bSelectable, 0) << "nothing is clickable before the availability step";
            EXPECT_EQ(b->pfnMouseEnter, &OrderMenuItemEnter);
        }
    }
    // The research button is an upgrade button with its own routines.
    for (const _OBJECT* b : Buttons())
        if (b->sCnt[kMenuValue] == kUpgradeRow) {
            // These are the buttons of the last case, the only one that offers kUpgradeRow, so
            // this check depends on the order of the cases.
            EXPECT_EQ(b->sGroup, ROW_ORDER_MENU_FRAME);
            EXPECT_EQ(b->pfnDraw, &DrawUpgradeMenuItem);
            EXPECT_EQ(b->pfnClick, &OrderItemResearch);
        }
}

// The menu belongs to party 1, the local one, so selecting party 3's factory has to leave no
// button behind, not even those of the factory selected before.
TEST_F(OrderMenu, AnotherPartysObjectClearsTheMenuAndALeaderIsTakenOnce)
{
    select(factory);
    ASSERT_EQ(Buttons().size(), 1u);
    _OBJECT* foreign = NewMain(3, ROW_COMPLEX, 900.0f, 500.0f);
    select(foreign);
    EXPECT_TRUE(Buttons().empty());

    // A unit whose menu is its leader's, led by a commander whose type says the same: the
    // commander's menu, built once.
    extraCells[ROW_UNIT][COL_MENU_LEADER] = V::Int(1);
    extraCells[ROW_LEADER][COL_MENU_LEADER] = V::Int(1);
    // Only the leader's type offers this item, so the button can come only from the leader, and a
    // menu built twice would show it twice.
    offer(Items({{0, 8}}), ROW_LEADER);
    _OBJECT* unit = NewMain(1, ROW_UNIT, 600.0f, 600.0f);
    _OBJECT* leader = NewMain(1, ROW_LEADER, 620.0f, 600.0f);
    Group({unit, leader});
    CCmdGroup* group = GetOrCreateCmdGroup(unit, &unit->cmdGroupMembership);
    // The leader's membership is pointed at the unit's group by hand, and the group is then marked
    // as led, so that the way from the selected unit to its commander exists.
    leader->cmdGroupMembership.pCmdGroup = group;
    CCmdGroup::setAttribs(group, CMDGROUP_LEADER);
    select(unit);
    EXPECT_EQ(Layout(), (std::vector<Button>{{MENU_CODE_RELEASE_ALL, 0, 0}}));
}

// Whether the build and research buttons can be clicked, one case a row.
TEST_F(OrderMenu, AvailabilityFollowsCostSupplyFreeUnitsAndReadiness)
{
    GetPartyServices().networkMaxCapacity = [](int16_t) { return 10; };
    extraCells[524][375] = V::Int(100);
    offer(Items({{ROW_UNIT, 2}, {kUpgradeRow, 4}}));
    struct Case
    {
        const char* what;
        std::function<void()> setUp;
        int32_t unit;
        int32_t upgrade;
    };
    // Each row changes one thing about a factory that is otherwise ready. A stock of 40 covers the
    // upgrade's 30 but not the unit's 50. With 9 of 10 supply used, a unit of supply 2 would make
    // 11, while the upgrade needs no supply.
    const std::vector<Case> cases = {
        {"both paid for", [] {}, 1, 1},
        {"the stock covers the upgrade only", [this] { setStock(40.0f); }, 0, 1},
        {"a free unit needs no stock",
         [this] {
             // With the stock at 0 only the free unit can make the unit button usable, and the
             // upgrade, which has no such way out, is locked.
             setStock(0.0f);
             party_addFreeUnit(1, ROW_UNIT);
         },
         1, 0},
        {"the supply is used up", [] { g_Parties[1].sSupplyUsed = 9; }, 0, 1},
        {"the upgrade is in research", [] { g_Parties[1].upgradeStates[kUpgradeRow] = 1; }, 1, 0},
        {"the lab counts something", [this] { factory->sCnt[0] = 1; }, 1, 0},
        {"dead", [this] { factory->bDead = 1; }, 0, 0},
        {"attribute 0x2000", [this] { factory->lAttrs3 |= 0x2000; }, 0, 0},
        {"attribute 0x4000", [this] { factory->lAttrs3 |= 0x4000; }, 0, 0},
        {"in a network that is not the main one", [] { g_Parties[1].sResNetwork = -1; }, 0, 0},
        {"starting up", [this] { factory->sState = 1; }, 0, 0},
        {"placed", [this] { factory->sState = 40; }, 0, 0},
        {"being built", [this] { factory->sState = 41; }, 0, 0},
        {"a client's object the host has not confirmed", [this] { net.beClient(); }, 0, 0},
        {"a client's confirmed object",
         [this] {
             // On a client the top bit of lAttrs3 marks an object the host has confirmed; without
             // it the same factory has both buttons locked, as the case before shows.
             net.beClient();
             factory->lAttrs3 |= static_cast<int32_t>(0x80000000u);
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        select(factory);
        // This is the step that sets bSelectable; the buttons that select() has just built all
        // start at 0.
        UpdateOrderMenuAvailability();
        // Both buttons are there in every case, even for a dead factory: availability decides
        // about the click, not about the place in the menu.
        ASSERT_EQ(Buttons().size(), 2u);
        for (const _OBJECT* b : Buttons())
            EXPECT_EQ(b->bSelectable, b->sCnt[kMenuValue] == ROW_UNIT ? c.unit : c.upgrade)
                << b->sCnt[kMenuValue];
        // Back to the ready factory with a full stock.
        net.network = net.client = net.host = false;
        setStock(100.0f);
        // A new record clears the supply, free units and upgrade states of the last case, but also
        // the network number and the enabled types, so those two are filled in again.
        g_Parties[1] = PartyRecord{};
        g_Parties[1].sResNetwork = network->number;
        enableEverything();
        factory->bDead = 0;
        factory->lAttrs3 = 0;
        factory->sState = 2;
        factory->sCnt[0] = 0;
    }
}

// The check adds what is used, what is reserved and what the whole job would take, and compares
// the sum with the network's capacity of 10.
TEST_F(OrderMenu, SupplyCheckCountsWhatAJobTurnsOut)
{
    GetPartyServices().networkMaxCapacity = [](int16_t) { return 10; };
    extraCells[524][375] = V::Int(100);
    extraCells[ROW_UNIT][27] = V::Int(3); // three units of supply 2
    rewriteTypes();
    g_Parties[1].sResNetwork = network->number;
    g_Parties[1].sSupplyUsed = 3;
    // 3 used, 1 reserved and 3 x 2 for the job make exactly 10, which still fits. One more
    // reserved makes 11 and is refused.
    g_Parties[1].sSupplyReserved = 1;
    EXPECT_TRUE(CheckSupplyForType(ROW_UNIT, 1));
    g_Parties[1].sSupplyReserved = 2;
    EXPECT_FALSE(CheckSupplyForType(ROW_UNIT, 1));
    EXPECT_TRUE(CheckSupplyForType(ROW_BUILDING, 1)) << "a type that takes no supply";
}

// Single player: the click queues the unit, pays for it and shows the button pressed.
TEST_F(OrderMenu, AUnitButtonQueuesAndPaysLocally)
{
    select(factory);
    _OBJECT* button = OnlyButton();
    ASSERT_TRUE(button);
    // The click routine is called directly, without the availability step, so it has to check free
    // units and stock itself. The last part of the test relies on that.
    OrderItemBuildUnit(button);
    EXPECT_EQ(button->bSelected, 1);
    EXPECT_EQ(CountInBuildList(factory, ROW_UNIT), 1);
    EXPECT_FLOAT_EQ(network->amounts.amounts[0], 50.0f);

    // A free unit is taken instead of the stock; without either nothing happens.
    party_addFreeUnit(1, ROW_UNIT);
    OrderItemBuildUnit(button);
    EXPECT_EQ(CountInBuildList(factory, ROW_UNIT), 2);
    EXPECT_FLOAT_EQ(network->amounts.amounts[0], 50.0f);
    // The free unit has been used and 10 does not cover the price of 50. The pressed mark is
    // cleared first, so that it would show if the click were accepted after all.
    setStock(10.0f);
    button->bSelected = 0;
    OrderItemBuildUnit(button);
    EXPECT_EQ(button->bSelected, 0);
    EXPECT_EQ(CountInBuildList(factory, ROW_UNIT), 2);
}

// A client's click asks the host with 250 and shows pressed; the host checks again before it
// queues: the sender's party, an item the type offers, and the stock.
TEST_F(OrderMenu, AClientsUnitButtonAsksTheHostWhichChecksAgain)
{
    select(factory);
    _OBJECT* button = OnlyButton();
    ASSERT_TRUE(button);
    net.beClient();
    factory->sHostObjNr = kHostFactoryNr;
    OrderItemBuildUnit(button);
    EXPECT_EQ(button->bSelected, 1);
    // Each value takes two bytes, low byte first: the message number 250, the factory as the host
    // numbers it, and the unit's row. The client's own object number must not appear here.
    EXPECT_EQ(net.immediate, (std::vector<uint8_t>{250, 0, kHostFactoryNr, 0, ROW_UNIT, 0}));
    EXPECT_EQ(CountInBuildList(factory, ROW_UNIT), 0) << "the client waits for the host's list";

    net.immediate.clear();
    net.beHost();
    std::string netLog;
    NetShellHooks shell;
    shell.netLogOn = [] { return true; };
    // The hook writes into a local string, so the default hooks have to be back before the test
    // returns.
    shell.netLog = [&netLog](const char* text) { netLog += text; };
    SetNetShellHooks(shell);
    gPlayers[kMenuPlayer].bUsed = 1;
    gPlayers[kMenuPlayer].sParty = 1;
    struct Case
    {
        const char* what;
        int16_t party;
        int16_t row;
        float stock;
        int32_t queued;
    };
    const Case cases[] = {
        {"paid for", 1, ROW_UNIT, 100.0f, 1},
        {"the stock ran out meanwhile", 1, ROW_UNIT, 20.0f, 0},
        {"a type the factory does not offer", 1, ROW_LEADER, 100.0f, 0},
        {"another party's player", 3, ROW_UNIT, 100.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an empty list, so the count afterwards is what this one request
        // added.
        FreeBuildList(factory);
        setStock(c.stock);
        gPlayers[kMenuPlayer].sParty = c.party;
        // The host gets the payload without the message number, and the factory goes in under
        // sObjNr, since the host looks it up by its own number.
        const std::vector<uint8_t> payload = RawBytes().i16(factory->sObjNr).i16(c.row).bytes;
        HostAddUnitToBuildList(kMenuPlayer, payload.data(), static_cast<int32_t>(payload.size()));
        EXPECT_EQ(CountInBuildList(factory, c.row), c.queued);
        EXPECT_FLOAT_EQ(network->amounts.amounts[0], c.queued ? c.stock - 50.0f : c.stock);
    }
    // Half a payload: the object number without the row. The host has to turn it away by its
    // length, and the log line gives both sizes.
    const std::vector<uint8_t> cut = {static_cast<uint8_t>(factory->sObjNr), 0};
    HostAddUnitToBuildList(kMenuPlayer, cut.data(), 2);
    EXPECT_NE(netLog.find("2 bytes, 4 needed"), std::string::npos) << netLog;
    SetNetShellHooks(NetShellHooks{});
    gPlayers[kMenuPlayer] = PlayerRecord{};
}

// A client's cancel reaches the host, which takes one unit off the factory's list and refunds it,
// for the sender's own party's factory and a type it offers only.
TEST_F(OrderMenu, TheHostCancelsAQueuedUnitForTheSendersOwnFactoryOnly)
{
    // The refund goes into the factory's own network, up to what its storage holds.
    extraCells[ROW_COMPLEX][117] = V::Int(1000);
    rewriteTypes();
    enableEverything();
    // The factory has to be a member of the network, as it is the members' storage that leaves
    // room for the refund.
    network->addMember(factory);
    InstallBuildListRefund();
    net.beHost();
    gPlayers[kMenuPlayer].bUsed = 1;
    struct Case
    {
        const char* what;
        int16_t party;
        int16_t row;
        int32_t left;
        float stock;
    };
    // Each case starts with two queued units. An accepted cancel leaves one and puts its price of
    // 50 into the empty stock; a refused one leaves both units and a stock of 0.
    const Case cases[] = {
        {"the sender's factory", 1, ROW_UNIT, 1, 50.0f},
        {"another party's player", 3, ROW_UNIT, 2, 0.0f},
        {"a type the factory does not offer", 1, ROW_LEADER, 2, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreeBuildList(factory);
        AddUnit2BuildList(0, factory, ROW_UNIT, 0);
        AddUnit2BuildList(0, factory, ROW_UNIT, 0);
        // Emptied after the queueing, so that whatever is in the stock at the end is the refund
        // alone.
        setStock(0.0f);
        gPlayers[kMenuPlayer].sParty = c.party;
        const std::vector<uint8_t> payload = RawBytes().i16(factory->sObjNr).i16(c.row).bytes;
        HostSubUnitFromBuildList(kMenuPlayer, payload.data(), static_cast<int32_t>(payload.size()));
        EXPECT_EQ(CountInBuildList(factory, ROW_UNIT), c.left);
        EXPECT_FLOAT_EQ(network->amounts.amounts[0], c.stock);
    }
    gPlayers[kMenuPlayer] = PlayerRecord{};
}

// The requests that name their object with a uid: an outdated uid or an item the type does not
// offer changes nothing.
TEST_F(OrderMenu, TheHostsOtherMenuRequestsCheckUidAndOffer)
{
    int32_t actions = 0;
    // The routine below has to become a plain function pointer and so cannot capture the local
    // counter. It reaches it through this static pointer, which is set anew on each run.
    static int32_t* s_actions = nullptr;
    s_actions = &actions;
    GetObjectHooks().types.requestRoutineOfHandler = [](int32_t n) -> RequestRoutine {
        if (n != kRequestHandler)
            return nullptr;
        // Counts only request 21 for action 3, so the counter shows how often the action was
        // really carried out.
        return [](_OBJECT*, _OBJECT*, int32_t code, intptr_t param) {
            if (code == 21 && param == 3)
                ++*s_actions;
            return RequestResult::none();
        };
    };
    offer(Items({{3, 6}}));
    net.beHost();
    gPlayers[kMenuPlayer].bUsed = 1;
    gPlayers[kMenuPlayer].sParty = 1;
    // Eight bytes: the object number in two, the uid in four and the action in two.
    const auto send = [&](uint32_t uid, int16_t value) {
        const std::vector<uint8_t> payload =
            RawBytes().i16(factory->sObjNr).i32(static_cast<int32_t>(uid)).i16(value).bytes;
        HostClickSpecialAction(kMenuPlayer, payload.data(), static_cast<int32_t>(payload.size()));
    };
    send(factory->uid, 3);
    EXPECT_EQ(actions, 1);
    // The object number still fits, but the uid does not, as when a number has passed to a new
    // object since the client clicked.
    send(factory->uid + 1, 3);
    send(factory->uid, 4);
    EXPECT_EQ(actions, 1);
    gPlayers[kMenuPlayer] = PlayerRecord{};
}

// Twelve upgrades of a lab: a column of ten and a second one of two.
// The Human silo's rocket button: a click pays the rocket from the party's stock and the idle silo
// starts loading it; with no idle silo left a click takes nothing.
TEST_F(OrderMenu, TheSiloRocketButtonOfTheHumanSiloBuysARocketForAnIdleSilo)
{
    // Assigns the whole row, so these are the only extra cells the silo has. The rocket's row gets
    // the price of 40.
    extraCells[kSiloGroup] = {{98, V::Int(4)}, {362, V::Int(kSiloHandler)}};
    extraCells[kSiloRocketRow] = {{4, V::Int(3)}, {83, V::Int(40)}};
    offer(Items({{0, ORDER_ITEM_BUY_SILO_ROCKET}}), kSiloGroup);
    _OBJECT* silo = NewMain(1, kSiloGroup, 700.0f, 500.0f);
    silo->sState = 2;
    silo->sResNetworkNr = network->number;
    // The silo's own start event makes it idle, and only an idle silo can take the rocket that the
    // click buys.
    evtHuSilo(silo, EVENT_STARTED);
    ASSERT_EQ(silo->sSiloState, kSiloIdle);
    GetObjectHooks().resnet.members = [this, silo](int16_t n) {
        return n == network->number ? std::vector<_OBJECT*>{silo} : std::vector<_OBJECT*>{};
    };
    // Stands in for the network's payment: another party or a stock that is too small gives false
    // and takes nothing, otherwise the whole price is deducted.
    GetObjectHooks().resnet.payCost = [this](int16_t party, const CPrice& cost) {
        if (party != network->party || !cost.isLE(network->amounts))
            return false;
        network->amounts.sub(cost);
        return true;
    };
    select(silo);
    _OBJECT* button = OnlyButton();
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->pfnClick, &OrderItemBuySiloRocket);
    EXPECT_EQ(button->sCnt[kMenuCode], MENU_CODE_SILO_ROCKET);
    button->pfnClick(button);
    EXPECT_EQ(silo->sSiloState, kSiloLoading);
    EXPECT_FLOAT_EQ(network->amounts.amounts[0], 60.0f);
    // The 60 left after the first rocket would pay for a second, so it is the lack of an idle silo
    // that stops this click and not the price.
    button->pfnClick(button);
    EXPECT_FLOAT_EQ(network->amounts.amounts[0], 60.0f) << "the only silo is loading already";
}

// The Cult reserve's three moves are special actions its request routine refuses (-1) until the
// reserve upgrade is researched: each keeps its place empty, so the squad button stays where it
// stands once they show.
TEST_F(OrderMenu, TheCultReservesActionsLeaveGapsUntilItsUpgrade)
{
    extraCells[kReserveGroup] = {{98, V::Int(4)}, {362, V::Int(kReserveHandler)}};
    offer(Items({{1001, ORDER_ITEM_SPECIAL_ACTION},
                 {1002, ORDER_ITEM_SPECIAL_ACTION},
                 {1003, ORDER_ITEM_SPECIAL_ACTION},
                 {0, ORDER_ITEM_RELEASE_SQUAD}}),
          kReserveGroup);
    _OBJECT* reserve = NewMain(1, kReserveGroup, 700.0f, 500.0f);
    reserve->sState = 2;
    // Makes the list long enough for the upgrade's index and sets it to not researched, so the
    // routine refuses all three actions.
    g_Parties[1].upgradeStates.assign(UPGRADE_CU_RESERVE + 1, 0);
    select(reserve);
    EXPECT_EQ(Layout(), (std::vector<Button>{{MENU_CODE_RELEASE_SQUAD, 0, 3}}));
    // With state 2 the routine accepts the actions. The menu has to be selected again, as
    // positions are given out when it is built.
    g_Parties[1].upgradeStates[UPGRADE_CU_RESERVE] = 2;
    select(reserve);
    EXPECT_EQ(Layout(), (std::vector<Button>{{MENU_CODE_SPECIAL_ACTION, 1001, 0},
                                             {MENU_CODE_SPECIAL_ACTION, 1002, 1},
                                             {MENU_CODE_SPECIAL_ACTION, 1003, 2},
                                             {MENU_CODE_RELEASE_SQUAD, 0, 3}}));
}

// Drawing is what gives an upgrade button its coordinates, so this test needs an engine although
// it looks at no recorded command.
TEST_F(OrderMenu, UpgradeButtonsFillColumnsOfTen)
{
    gfxtest::ResetEngineStatics();
    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{
        platform::render::DriverFactory([] { return platform::render::MakeNullDriver(); })};
    CGfxEngine engine;
    ASSERT_EQ(engine.init(nullptr, false, 320, 240, 0, 0, false, 32, 1), 0);
    SetObjectDrawEngine(&engine);
    std::vector<int32_t> items;
    // One item is four numbers with the kind in the third, here 4 for an upgrade. The rows 100 to
    // 111 give positions 0 to 11.
    for (int16_t i = 0; i < 12; ++i)
        items.insert(items.end(), {100 + i, 0, 4, 0});
    offer(items);
    select(factory);
    ASSERT_EQ(Buttons().size(), 12u);
    for (_OBJECT* b : Buttons())
        DrawUpgradeMenuItem(b);
    for (const _OBJECT* b : Buttons()) {
        const int16_t p = b->sCnt[kMenuPosition];
        SCOPED_TRACE(p);
        // Position 11, for example, has 11 / 10 = 1 and 11 % 10 = 1: second column, second row,
        // each step being the button's size plus three pixels.
        EXPECT_EQ(b->fX, static_cast<float>((p / 10) * (b->sSize + 3) + 2));
        EXPECT_EQ(b->fY, static_cast<float>((p % 10) * (b->sSize2 + 3)));
    }
    const std::vector<_OBJECT*> all = Buttons();
    // The first column stands at x 2, so only positions 10 and 11 lie further right.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const _OBJECT* b) { return b->fX > 2.0f; }), 2)
        << "the second column";
    // The engine is a local of this test, so object drawing must let go of it before it is freed.
    SetObjectDrawEngine(nullptr);
    engine.free();
}

} // namespace
