// Resource networks: links and touching, merge and split, capacity, paying, the host's messages and
// the save block.
#include "objects/ops/ResNetwork.h"

#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "net/NetShell.h"
#include "map/Level.h"
#include "objects/combat/Damage.h"
#include "objects/FakeSectorGrids.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectStore.h"
#include "services/SaveGameStream.h"
#include "support/ByteBuilder.h"
#include "support/Mutation.h"
#include "support/ObjectWorld.h"

#include <map>
#include <string>

using namespace km;

namespace {

enum : int16_t
{
    ROW_NODE = 11,  // a network node without storage
    ROW_STORE = 12, // a node with storage 1000
    ROW_MAIN = 13,  // the main-network building: node, storage 500
    ROW_WALL = 14,  // a building that is no node
};

// Gives each test an empty list of networks, parties without a main network and grid hooks of its
// own. Buildings are created finished and join in the order the test creates them, unless it
// delays the joining to prepare a grid or a state first.
class ResNetworks : public objtest::ObjectWorld
{
protected:
    ResNetworks()
    {
        using V = ItemDbValue;
        // The cells are filled in the constructor so that they exist when the base set-up runs.
        // Column 96 makes a node, 107 the main building and 117 is the storage; the wall has none
        // of these.
        extraCells[ROW_NODE] = {{98, V::Int(1)}, {96, V::Int(1)}};
        extraCells[ROW_STORE] = {{98, V::Int(1)}, {96, V::Int(1)}, {117, V::Int(1000)}, {29, Ints({0, 4})}};
        extraCells[ROW_MAIN] = {{98, V::Int(1)}, {96, V::Int(1)}, {107, V::Int(1)}, {117, V::Int(500)}};
        extraCells[ROW_WALL] = {{98, V::Int(1)}};
    }
    void SetUp() override
    {
        ObjectWorld::SetUp();
        grids.install();
        InstallResNetworks();
        gResNetworks.clear();
        // -1 stands for "no main network". It is set for all parties because a number left from an
        // earlier test would point into the emptied list.
        for (PartyRecord& p : g_Parties)
            p.sResNetwork = -1;
    }
    void TearDown() override
    {
        gResNetworks.clear();
        // Grid hooks can hold references to a test's local variables, so they are not carried over
        // to the next test.
        GetResNetworkGridHooks() = {};
        SetNetShellHooks({});
        ObjectWorld::TearDown();
    }

    // A finished building of the party that joins the networks.
    _OBJECT* Building(int16_t party, int16_t row, float x, float y, bool join = true)
    {
        _OBJECT* b = NewMain(party, row, x, y);
        // State 2 counts as finished. Capacity ignores a building in state 1, 40 or 41.
        b->sState = 2;
        b->sOffsetX = b->sOffsetY = 0;
        if (join)
            gResNetworks.addObject(b);
        return b;
    }
    // Looks the network up at each call, because joining and splitting can give a building another
    // number; a pointer kept across such a step could be stale.
    static CResNetwork* Net(const _OBJECT* b) { return gResNetworks.get(b->sResNetworkNr); }
    static CPrice Amounts(float a, float b, float c, float d)
    {
        CPrice p;
        p.amounts[0] = a, p.amounts[1] = b, p.amounts[2] = c, p.amounts[3] = d;
        return p;
    }
    int32_t Networks(int16_t party) const
    {
        int32_t n = 0;
        // Slots of dissolved networks stay in the list as null and must be skipped.
        for (const auto& net : gResNetworks.networks)
            n += net && net->party == party ? 1 : 0;
        return n;
    }

    objtest::FakeSectorGrids grids{32, 32};
};

using Bytes = testsupport::RawBytes;

TEST_F(ResNetworks, NodesWithinTheLinkRadiusShareOneNetworkAndLinkBothWays)
{
    _OBJECT* a = Building(1, ROW_NODE, 1000, 1000);
    // The radius is inclusive: 768 links, 769 does not.
    _OBJECT* b = Building(1, ROW_NODE, 1768, 1000); // exactly 768 away
    _OBJECT* far = Building(1, ROW_NODE, 2537, 1000); // 769 from b
    EXPECT_EQ(a->sResNetworkNr, b->sResNetworkNr);
    EXPECT_NE(far->sResNetworkNr, b->sResNetworkNr);
    // The link set is a pointer that may be null for a building without links, so it is checked
    // before being used.
    ASSERT_TRUE(a->pResLinks && b->pResLinks);
    EXPECT_TRUE(a->pResLinks->contains(b->sObjNr));
    EXPECT_TRUE(b->pResLinks->contains(a->sObjNr));
    EXPECT_EQ(Networks(1), 2);
    EXPECT_EQ(Net(a)->members.size(), 2);
}

TEST_F(ResNetworks, AnotherPartysBuildingAndANonNodeNeverLink)
{
    _OBJECT* mine = Building(1, ROW_NODE, 1000, 1000);
    // Only 100 pixels away, far inside the radius, so nothing but the party keeps the two apart.
    _OBJECT* theirs = Building(2, ROW_NODE, 1100, 1000);
    _OBJECT* wall = Building(1, ROW_WALL, 1050, 1000);
    _OBJECT* excluded = NewMain(1, ROW_NODE, 1020, 1000);
    excluded->sState = 2;
    // The attribute has to be set before the building joins, as links are made on joining.
    excluded->lAttrs4 |= ATTR4_NO_NETWORK_LINKS;
    gResNetworks.addObject(excluded);
    EXPECT_NE(mine->sResNetworkNr, theirs->sResNetworkNr);
    EXPECT_NE(mine->sResNetworkNr, wall->sResNetworkNr);
    EXPECT_NE(mine->sResNetworkNr, excluded->sResNetworkNr);
    EXPECT_EQ(Net(theirs)->party, 2);
    EXPECT_FALSE(mine->pResLinks && mine->pResLinks->size() > 0);
}

TEST_F(ResNetworks, BuildingsThatTouchOnTheBuildingGridJoinWithoutALink)
{
    // A grid of 64 x 32 diamonds holding two far buildings side by side through a wall between.
    std::map<std::pair<int32_t, int32_t>, int16_t> cells;
    ResNetworkGridHooks& g = GetResNetworkGridHooks();
    g.diamondWidth = [] { return 64; };
    g.diamondHeight = [] { return 32; };
    // Divides a position down to its cell: x 1000 and 1064 fall into columns 15 and 16, y 1000 and
    // 1032 into rows 31 and 32. An empty cell answers -1.
    g.objectAt = [&cells](int32_t x, int32_t y) {
        auto it = cells.find({x / 64, y / 32});
        return it == cells.end() ? int16_t(-1) : it->second;
    };
    _OBJECT* a = Building(1, ROW_NODE, 1000, 1000, false);
    _OBJECT* wall = Building(1, ROW_WALL, 1064, 1000, false);
    _OBJECT* foreign = Building(2, ROW_WALL, 1000, 1032, false);
    cells[{1000 / 64, 1000 / 32}] = a->sObjNr;
    cells[{1064 / 64, 1000 / 32}] = wall->sObjNr;
    cells[{1000 / 64, 1032 / 32}] = foreign->sObjNr;
    // The grid may still hold the number of a building that is gone. It has to be treated like an
    // empty cell.
    cells[{1000 / 64, 968 / 32}] = 8191; // a number whose record is free
    // The cells are filled before the first building joins, since joining is when the neighbours
    // are looked up.
    gResNetworks.addObject(a);
    gResNetworks.addObject(foreign);
    gResNetworks.addObject(wall);
    EXPECT_EQ(wall->sResNetworkNr, a->sResNetworkNr);
    EXPECT_NE(foreign->sResNetworkNr, a->sResNetworkNr);
    EXPECT_FALSE(wall->pResLinks && wall->pResLinks->size() > 0) << "touching is no link";
}

// The game's building grid is the opsid grid the building models file their buildings in: two
// buildings filed in neighbouring cells join one network, one two cells away does not; a building
// in the grid's last column finds nothing past it.
TEST_F(ResNetworks, TheOpsIdGridIsTheGamesBuildingGrid)
{
    GetResNetworkGridHooks() = OpsIdBuildingGridHooks();
    CreateOpsIdGrid(2048, 2048);
    _OBJECT* a = Building(1, ROW_WALL, 1000, 1000, false);
    _OBJECT* beside = Building(1, ROW_WALL, 1064, 1000, false);
    _OBJECT* apart = Building(1, ROW_WALL, 1128, 1032, false);
    _OBJECT* edge = Building(1, ROW_WALL, 2100, 1000, false);
    // Filing and joining are separate loops so that each building finds all its neighbours in the
    // grid, whatever the order of joining.
    for (_OBJECT* b : {a, beside, apart, edge})
        SetOpsIdAtPos(b->sObjNr, static_cast<int32_t>(b->fX), static_cast<int32_t>(b->fY));
    for (_OBJECT* b : {a, beside, apart, edge})
        gResNetworks.addObject(b);
    EXPECT_EQ(beside->sResNetworkNr, a->sResNetworkNr);
    EXPECT_NE(apart->sResNetworkNr, a->sResNetworkNr);
    EXPECT_NE(edge->sResNetworkNr, a->sResNetworkNr);
    // One network for the touching pair and one for each of the other two.
    EXPECT_EQ(Networks(1), 3);
    DeleteOpsIdGrid();
}

TEST_F(ResNetworks, RemovingTheMiddleOfThreeSplitsAndOnlyTheMainStockSurvives)
{
    struct Case
    {
        int16_t leftRow;
        float stock;
        float leftAfter;  // the left part's amount of kind 0 after the split
        float rightAfter; // the right part's
    };
    // Without a main network both parts start empty; with one, the main part keeps the stock up
    // to its capacity (500) and the other starts empty.
    const Case cases[] = {{ROW_STORE, 800.0f, 0.0f, 0.0f}, {ROW_MAIN, 800.0f, 500.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leftRow);
        // Both rounds use the same places, so networks and the party's main number are reset here,
        // and the buildings are freed at the end; left-over nodes would link to the new ones.
        gResNetworks.clear();
        g_Parties[1].sResNetwork = -1;
        _OBJECT* left = Building(1, c.leftRow, 1000, 1000);
        _OBJECT* middle = Building(1, ROW_NODE, 1700, 1000);
        // 1400 pixels from the left building but 700 from the middle one, so the three hold
        // together through the middle alone.
        _OBJECT* right = Building(1, ROW_STORE, 2400, 1000);
        ASSERT_EQ(Networks(1), 1);
        // 800 fits the joint capacity in the first round (1000 + 1000) and in the second (500 +
        // 1000). The loss seen below therefore comes from the split.
        Net(left)->amounts = Amounts(c.stock, 0, 0, 0);
        gResNetworks.removeObject(middle);
        EXPECT_EQ(middle->sResNetworkNr, -1);
        EXPECT_FALSE(left->pResLinks->contains(middle->sObjNr));
        ASSERT_NE(left->sResNetworkNr, right->sResNetworkNr);
        EXPECT_EQ(Networks(1), 2);
        EXPECT_FLOAT_EQ(Net(left)->amounts.amounts[0], c.leftAfter);
        EXPECT_FLOAT_EQ(Net(right)->amounts.amounts[0], c.rightAfter);
        FreeObject(left->sObjNr, gObjectList, gObjectPool);
        FreeObject(middle->sObjNr, gObjectList, gObjectPool);
        FreeObject(right->sObjNr, gObjectList, gObjectPool);
    }
}

// A node whose type joins no network is still linked by the buildings that join beside it; when it
// is destroyed it leaves their link sets, so a main building shielded while linked can be damaged
// again, and its network stays the party's main one.
TEST_F(ResNetworks, ADestroyedNodeOutsideTheNetworksLeavesItsNeighboursLinks)
{
    // Does not join, so its network number stays -1. The main building links to it all the same
    // when it joins 300 pixels away.
    _OBJECT* node = Building(1, ROW_NODE, 1300, 1000, false);
    _OBJECT* main = Building(1, ROW_MAIN, 1000, 1000);
    ASSERT_EQ(node->sResNetworkNr, -1);
    ASSERT_TRUE(main->pResLinks && main->pResLinks->contains(node->sObjNr));
    // With both flags set, the hold-state test answers false as long as the link set has members,
    // so a dead node left in the set would shield the building for good.
    main->lCmdFlags |= CMDFLAG_TAKES_DAMAGE | CMDFLAG_SHIELDED_BY_LINKS;
    EXPECT_FALSE(do_obj_testHoldState(main)) << "shielded while linked";

    do_obj_kill(node, true);
    // The set itself remains and is merely empty, hence no null check.
    EXPECT_EQ(main->pResLinks->size(), 0);
    EXPECT_TRUE(do_obj_testHoldState(main)) << "a destroyed node still shields its neighbour";
    EXPECT_EQ(g_Parties[1].sResNetwork, main->sResNetworkNr);
    EXPECT_EQ(Networks(1), 1);
    FreeObject(main->sObjNr, gObjectList, gObjectPool);
}

TEST_F(ResNetworks, CapacityCountsOnlyFinishedMembersOfTheMainNetwork)
{
    _OBJECT* main = Building(1, ROW_MAIN, 1000, 1000);
    _OBJECT* store = Building(1, ROW_STORE, 1500, 1000);
    _OBJECT* island = Building(1, ROW_STORE, 5000, 5000);
    // 500 of the main building plus 1000 of the store linked to it. The island lies far outside
    // the radius and forms its own network.
    EXPECT_EQ(Net(main)->getCapacity(), 1500);
    EXPECT_EQ(Net(island)->getCapacity(), 0) << "a party with a main network gives the others nothing";
    EXPECT_EQ(gResNetworks.getMaxCapacity(1), 1500);
    // The store stays a member in these states; its 1000 just stop counting, which leaves the main
    // building's 500.
    for (int16_t state : {1, 40, 41}) {
        store->sState = state;
        EXPECT_EQ(Net(main)->getCapacity(), 500) << state;
    }
    store->sState = 2;
    EXPECT_EQ(Net(main)->sumMemberAttr29(), 4);
    // Without the main building the island counts again, and a full network reports its fill.
    gResNetworks.removeObject(main);
    EXPECT_EQ(g_Parties[1].sResNetwork, -1);
    EXPECT_EQ(Net(island)->getCapacity(), 1000);
    Net(island)->amounts = Amounts(250, 1000, 0, 0);
    const CPrice fill = Net(island)->getFillRatio();
    EXPECT_FLOAT_EQ(fill.amounts[0], 0.25f);
    EXPECT_FLOAT_EQ(fill.amounts[1], 1.0f);
    _OBJECT* empty = Building(3, ROW_NODE, 100, 100);
    Net(empty)->amounts = Amounts(5, 5, 5, 5);
    // Dividing by a capacity of 0 has to be avoided, even though amounts are present.
    EXPECT_FLOAT_EQ(Net(empty)->getFillRatio().amounts[0], 0.0f) << "no capacity: ratio 0";
}

TEST_F(ResNetworks, AddingAndDepositingStopAtTheCapacity)
{
    _OBJECT* main = Building(1, ROW_MAIN, 1000, 1000);
    // The second kind exceeds the capacity of 500 by 200. The limit applies to each kind on its
    // own, not to their sum.
    CPrice in = Amounts(300, 700, 0, 0);
    EXPECT_TRUE(gResNetworks.addResources(1, in));
    EXPECT_FLOAT_EQ(Net(main)->amounts.amounts[0], 300.0f);
    EXPECT_FLOAT_EQ(Net(main)->amounts.amounts[1], 500.0f);
    EXPECT_FLOAT_EQ(in.amounts[1], 200.0f) << "the excess stays with the caller";
    CPrice source = Amounts(400, 0, 10, 0);
    Net(main)->depositAll(source);
    // 300 were stored already, so 200 of the 400 fit and 200 stay in the source. The third kind
    // fits whole and leaves nothing behind.
    EXPECT_FLOAT_EQ(Net(main)->amounts.amounts[0], 500.0f);
    EXPECT_FLOAT_EQ(source.amounts[0], 200.0f);
    EXPECT_FLOAT_EQ(source.amounts[2], 0.0f);
    CPrice none = Amounts(1, 1, 1, 1);
    EXPECT_FALSE(gResNetworks.addResources(2, none)) << "no main network";
}

// The level start gives out start resources before any building has joined a network: they wait
// for the party's main network to hold capacity, arrive once (clamped like any addition) and a
// new level drops what still waits.
TEST_F(ResNetworks, StartResourcesWaitForAMainNetworkWithCapacity)
{
    // No building exists yet, so the amounts are put aside for party 1. Applying them now must not
    // lose them.
    GetLevelHooks().addResources(1, Amounts(300, 700, 0, 0));
    gResNetworks.applyPendingStartResources();
    EXPECT_FLOAT_EQ(gResNetworks.pendingStartResources(1).amounts[1], 700.0f);
    _OBJECT* main = Building(1, ROW_MAIN, 1000, 1000, false);
    main->sState = 1;
    gResNetworks.addObject(main);
    gResNetworks.applyPendingStartResources();
    EXPECT_FLOAT_EQ(Net(main)->amounts.amounts[0], 0.0f) << "an unfinished main network holds nothing yet";
    main->sState = 2;
    // The second pass checks that the amounts are handed out once: paid twice, the first kind
    // would show 500 instead of 300.
    for (int tick = 0; tick < 2; ++tick)
        gResNetworks.applyPendingStartResources();
    EXPECT_FLOAT_EQ(Net(main)->amounts.amounts[0], 300.0f);
    EXPECT_FLOAT_EQ(Net(main)->amounts.amounts[1], 500.0f) << "clamped to the capacity";
    EXPECT_FLOAT_EQ(gResNetworks.pendingStartResources(1).amounts[0], 0.0f);

    // With a main network that holds capacity they arrive at once.
    gResNetworks.addStartResources(1, Amounts(50, 0, 0, 0));
    // 300 + 50, without a call of applyPendingStartResources in between.
    EXPECT_FLOAT_EQ(Net(main)->amounts.amounts[0], 350.0f);

    gResNetworks.addStartResources(2, Amounts(10, 10, 10, 10));
    // Clearing the list also drops what is waiting, so the main building created afterwards
    // receives nothing.
    gResNetworks.clear();
    _OBJECT* other = Building(2, ROW_MAIN, 5000, 5000);
    gResNetworks.applyPendingStartResources();
    EXPECT_FLOAT_EQ(gResNetworks.getPartyTotal(2).amounts[0], 0.0f) << "a new level starts without them";
    EXPECT_NE(other->sResNetworkNr, -1);
}

TEST_F(ResNetworks, PayingTakesFromEveryNetworkOrChangesNothing)
{
    _OBJECT* a = Building(1, ROW_STORE, 1000, 1000);
    _OBJECT* b = Building(1, ROW_STORE, 5000, 5000);
    Net(a)->amounts = Amounts(100, 50, 0, 0);
    Net(b)->amounts = Amounts(300, 10, 0, 0);
    // The party owns 400 of this kind. The whole price is checked before anything is taken, so
    // both stocks stay as they were.
    EXPECT_FALSE(gResNetworks.payCost(1, Amounts(401, 0, 0, 0)));
    EXPECT_FLOAT_EQ(Net(a)->amounts.amounts[0], 100.0f);
    EXPECT_FLOAT_EQ(Net(b)->amounts.amounts[0], 300.0f);
    // Equal capacities share half each; a's unpaid part comes from b.
    EXPECT_TRUE(gResNetworks.payCost(1, Amounts(300, 20, 0, 0)));
    EXPECT_FLOAT_EQ(Net(a)->amounts.amounts[0], 0.0f);
    EXPECT_FLOAT_EQ(Net(b)->amounts.amounts[0], 100.0f);
    EXPECT_FLOAT_EQ(gResNetworks.getPartyTotal(1).amounts[1], 40.0f);
    // Paying the exact total must be accepted. The shares are computed in floats, so a tiny
    // remainder is tolerated below.
    EXPECT_TRUE(gResNetworks.payCost(1, gResNetworks.getPartyTotal(1)));
    for (float v : gResNetworks.getPartyTotal(1).amounts)
        EXPECT_NEAR(v, 0.0f, 0.01f);
    // Even a price of zero is refused for a party that owns no network.
    EXPECT_FALSE(gResNetworks.payCost(4, Amounts(0, 0, 0, 0))) << "no capacity";
}

TEST_F(ResNetworks, SlotsAreReusedFromTheLowest)
{
    _OBJECT* a = Building(1, ROW_NODE, 1000, 1000);
    _OBJECT* b = Building(2, ROW_NODE, 4000, 1000);
    _OBJECT* c = Building(3, ROW_NODE, 7000, 1000);
    EXPECT_EQ(a->sResNetworkNr, 0);
    EXPECT_EQ(b->sResNetworkNr, 1);
    EXPECT_EQ(c->sResNetworkNr, 2);
    gResNetworks.removeObject(a);
    gResNetworks.removeObject(b);
    _OBJECT* d = Building(4, ROW_NODE, 1000, 4000);
    // Slots 0 and 1 are both free; the lower one is taken. Numbers are indexes into the list, so
    // other networks keep theirs.
    EXPECT_EQ(d->sResNetworkNr, 0);
    // Removing every member leaves no network behind.
    gResNetworks.removeObject(c);
    gResNetworks.removeObject(d);
    for (const auto& n : gResNetworks.networks)
        EXPECT_EQ(n, nullptr);
}

TEST_F(ResNetworks, TheHostSendsJoinsLeavesAndAmountsByteForByte)
{
    net.beHost();
    _OBJECT* a = Building(1, ROW_STORE, 1000, 1000);
    // Drops the messages of the first building's joining, so that the comparison starts with the
    // second.
    net.bytes.clear();
    _OBJECT* b = NewMain(1, ROW_NODE, 1500.5f, 1000.25f);
    b->sState = 2;
    gResNetworks.sync = true;
    gResNetworks.addObject(b);
    EXPECT_TRUE(gResNetworks.sync) << "the caller's flag is restored";
    Bytes expected;
    // The join comes first with the object and its position, then the amounts of the network it
    // joined. The order matters for a client that applies the messages one after the other.
    expected.i16(NETMSG_NW_ADDOBJECT).i16(b->sObjNr).f32(1500.5f).f32(1000.25f);
    expected.i16(NETMSG_NW_UPDATE).i16(b->sResNetworkNr).f32(0).f32(0).f32(0).f32(0);
    EXPECT_EQ(net.bytes, expected.bytes);

    net.bytes.clear();
    Net(a)->amounts = Amounts(10, 20, 30, 40);
    gResNetworks.removeObject(b);
    Bytes leave;
    leave.i16(NETMSG_NW_DELETEOBJECT).i16(b->sObjNr);
    // Without a main network the stock is lost in the split, so the remaining network reports
    // zeros in place of the amounts set above. The network of the removed node is not sent.
    leave.i16(NETMSG_NW_UPDATE).i16(a->sResNetworkNr).f32(0).f32(0).f32(0).f32(0);
    EXPECT_EQ(net.bytes, leave.bytes) << "the split part starts empty";

    net.bytes.clear();
    // Paying sends the new amounts with the flag off as well; just one update is expected, with 10
    // - 1, 20 - 2, 30 - 3 and 40 - 4.
    gResNetworks.sync = false;
    Net(a)->amounts = Amounts(10, 20, 30, 40);
    ASSERT_TRUE(gResNetworks.payCost(1, Amounts(1, 2, 3, 4)));
    Bytes update;
    update.i16(NETMSG_NW_UPDATE).i16(a->sResNetworkNr).f32(9).f32(18).f32(27).f32(36);
    EXPECT_EQ(net.bytes, update.bytes);
}

TEST_F(ResNetworks, TheNetworkLogWritesEveryRecord)
{
    std::string log;
    NetShellHooks hooks;
    hooks.netLogOn = [] { return true; };
    hooks.netLog = [&log](const char* text) { log += text; };
    SetNetShellHooks(hooks);
    net.beHost();
    _OBJECT* a = Building(1, ROW_NODE, 1000, 1000);
    Net(a)->amounts = Amounts(1, 2, 3, 4);
    Building(2, ROW_NODE, 9000, 1000, false);
    gResNetworks.networks.emplace_back(); // a free slot at the end
    log.clear();
    net_logNwRecord(0);
    net_logNwRecord(1);
    // The record prints the kinds in the order 2, 0, 3, 1, so 1, 2, 3, 4 appears as 3, 1, 4, 2.
    // The line for an update further down keeps the stored order.
    EXPECT_EQ(log, " -> i:0: no:0 (3.00,1.00,4.00,2.00) sP:1, objs(objnr): " + std::to_string(a->sObjNr) +
                       ",\n -> i:1: null\n");
    // A host's update for a slot the list does not have is refused with a line.
    net.beClient();
    log.clear();
    // An index past the end and a negative one are both refused, and the valid update after them
    // still applies.
    EXPECT_FALSE(gResNetworks.applyUpdate(7, Amounts(1, 1, 1, 1)));
    EXPECT_FALSE(gResNetworks.applyUpdate(-3, Amounts(1, 1, 1, 1)));
    EXPECT_TRUE(gResNetworks.applyUpdate(0, Amounts(5, 6, 7, 8)));
    EXPECT_FLOAT_EQ(Net(a)->amounts.amounts[3], 8.0f);
    EXPECT_NE(log.find(" -> i:0 (5.00,6.00,7.00,8.00)\n"), std::string::npos);
}

TEST_F(ResNetworks, TheSaveBlockRoundTripsAndRefusesDamage)
{
    _OBJECT* a = Building(1, ROW_MAIN, 1000, 1000);
    _OBJECT* b = Building(1, ROW_STORE, 1500, 1000);
    _OBJECT* c = Building(2, ROW_NODE, 9000, 1000);
    gResNetworks.removeObject(c); // slot 1 becomes free
    gResNetworks.addObject(c);
    Building(3, ROW_NODE, 9000, 5000);
    Net(a)->amounts = Amounts(1.5f, 2, 3, 4);
    SaveWriter out;
    gResNetworks.write(out);

    // Kept before clearing, because the numbers on the objects are wiped next. Reading has to
    // restore them from the block.
    const int16_t na = a->sResNetworkNr, nc = c->sResNetworkNr;
    gResNetworks.clear();
    a->sResNetworkNr = b->sResNetworkNr = c->sResNetworkNr = -1;
    SaveReader check(out.bytes);
    // With false the block is only checked: it reports success but leaves the list empty.
    ASSERT_TRUE(gResNetworks.read(check, false));
    EXPECT_TRUE(gResNetworks.networks.empty()) << "a check changes nothing";
    SaveReader in(out.bytes);
    ASSERT_TRUE(gResNetworks.read(in, true));
    EXPECT_EQ(in.left(), 0u);
    EXPECT_EQ(a->sResNetworkNr, na);
    EXPECT_EQ(b->sResNetworkNr, na);
    EXPECT_EQ(c->sResNetworkNr, nc);
    EXPECT_EQ(Net(a)->members.size(), 2);
    EXPECT_FLOAT_EQ(Net(a)->amounts.amounts[0], 1.5f);
    EXPECT_EQ(Net(c)->party, 2);
    SaveWriter again;
    gResNetworks.write(again);
    // Writing the restored list must give the same bytes, which also covers fields not compared
    // one by one above.
    EXPECT_EQ(again.bytes, out.bytes);

    // The empty block of a game without networks, and a saved number the block lacks.
    SaveWriter empty;
    empty.u32(0);
    SaveReader emptyIn(empty.bytes);
    // A network number the empty block does not contain. Reading has to reset it, or the object
    // would point at a missing slot.
    a->sResNetworkNr = 5;
    ASSERT_TRUE(gResNetworks.read(emptyIn, true));
    EXPECT_EQ(a->sResNetworkNr, -1);
    EXPECT_EQ(g_Parties[1].sResNetwork, -1);

    // Damage: every mutant is taken whole or refused without touching the list.
    testsupport::MutationPlan plan;
    plan.count = 800;
    plan.fields = {{0, 4}, {4, 1}, {5, 2}, {7, 2}, {25, 4}, {29, 2}};
    int taken = 0;
    testsupport::ForEachMutant(out.bytes, plan, [&](const testsupport::Mutant& m) {
        gResNetworks.clear();
        // A single network of party 8 serves as a marker: if a refused block had changed the list,
        // its size or this party would differ.
        gResNetworks.newNetwork()->party = 8;
        SaveReader r(m.bytes);
        if (gResNetworks.read(r, true)) {
            ++taken;
            for (size_t i = 0; i < gResNetworks.networks.size(); ++i) {
                const CResNetwork* n = gResNetworks.networks[i].get();
                // A network's number must equal its slot, because objects find their network
                // through that number.
                ASSERT_TRUE(!n || n->number == static_cast<int16_t>(i)) << m.what;
            }
        } else {
            ASSERT_EQ(gResNetworks.networks.size(), 1u) << m.what;
            ASSERT_EQ(gResNetworks.networks[0]->party, 8) << m.what;
        }
    });
    // Makes sure that some mutants were accepted; otherwise the check of the accepted ones would
    // never have run.
    EXPECT_GT(taken, 0);
}

} // namespace
