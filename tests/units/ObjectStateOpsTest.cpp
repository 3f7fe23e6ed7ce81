// Object state operations: facings and goids, screen boxes, footprints, build-list refunds on client
// and host, whole-object sends, blast hits behind plateaus and the fog reveal for a party.
#include "units/ObjectStateOps.h"
#include "control/PartyRelations.h"
#include "control/SectorGrid.h"
#include "map/FogOfWarMap.h"
#include "net/Multiplayer.h"
#include "units/ObjectCallbacks.h"

#include "support/ByteBuilder.h"
#include "support/CellFlagMap.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_OPS = 11;    // class 1 background object: footprint 1, box 40 x 20, sight 300
constexpr int16_t ROW_CHEAP = 12;  // the unit a factory builds: price and supply factors

using testsupport::RawBytes;

// Keeps a copy of each package and reports success, so a test can count what is sent without a
// network.
class CaptureTransport : public NetTransport
{
public:
    bool send(const uint8_t* data, int32_t length) override
    {
        packages.emplace_back(data, data + length);
        return true;
    }
    const char* lastError() const override { return ""; }
    std::vector<std::vector<uint8_t>> packages;
};

// The service tables are global, and tests put lambdas into them that capture locals by reference.
// TearDown resets them as well as SetUp, so no later test can call into one that has ended.
class StateOps : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        // The box height of 21 is halved to a whole 10 on each side, which is why the screen box
        // test expects 190 to 210 around y 200.
        extraCells[ROW_OPS] = {{11, V::Int(1)},   {17, V::Int(40)}, {18, V::Int(21)}, {22, Ints({300, 1})},
                               {150, Ints({600, 0})}, {98, V::Int(1)}, {115, V::Int(1)}};
        extraCells[ROW_CHEAP] = {{80, V::Int(10)}, {81, V::Int(20)}, {82, V::Int(30)}, {83, V::Int(40)},
                                 {27, V::Int(3)},  {29, V::Int(2)},  {98, V::Int(3)}};
        ObjectWorld::SetUp();
        net_setTransport(&transport);
        // Drops the bytes an earlier test may have left. The object count is reset next, because
        // the check of the tenth send needs it to start from the beginning.
        net_resetImmPackage();
        ResetFullObjectCount();
        GetStateOpsServices() = StateOpsServices{};
        GetObjectWalkerServices() = ObjectWalkerServices{};
    }
    void TearDown() override
    {
        GetStateOpsServices() = StateOpsServices{};
        GetObjectWalkerServices() = ObjectWalkerServices{};
        net_resetImmPackage();
        net_setTransport(nullptr);
        DestroyGlobalSectorGrids();
        gPartyRelations.reset();
        ObjectWorld::TearDown();
    }
    static std::vector<uint8_t> Imm() { return {net_immPackageBytes().begin(), net_immPackageBytes().end()}; }
    static bool Contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle)
    {
        return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
    }

    CaptureTransport transport;
};

TEST_F(StateOps, GoidChangeRecountsTheSectorReferencesAndReducesTheFacing)
{
    InstallSectorGrids();
    // The grids have to exist before the unit is created, otherwise its first goid would not be
    // counted in the cell.
    CreateGlobalSectorGrids(1000, 1000);
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT, 300.0f, 300.0f);
    const int32_t old = unit->goid;
    CSectorCell* cell = GetSectorGrid(SECTORS_OBJECTS).getCountedCellAt(300, 300);
    ASSERT_GE(cell->find(old), 0);
    struct Case
    {
        int32_t facing, expected;
    };
    int32_t goid = 900;
    // Facings come out between 0 and 359: -90 + 360 = 270, 725 - 720 = 5, and -360 gives 0, not
    // 360.
    for (const Case c : {Case{-90, 270}, Case{725, 5}, Case{-360, 0}, Case{359, 359}}) {
        EXPECT_EQ(SetObjectGoid(unit, goid, 77u, c.facing), 1);
        EXPECT_EQ(unit->cmdGroupMembership.sFormationDir, c.expected) << c.facing;
        ++goid;
    }
    EXPECT_EQ(unit->goid, 903);
    EXPECT_EQ(unit->pCmdOwner, 77u);
    EXPECT_EQ(gObjectUidMap.getObject(903), unit);
    EXPECT_EQ(cell->find(old), -1);
    ASSERT_GE(cell->find(903), 0);
    EXPECT_EQ(cell->getCount(cell->find(903)), 1);
    // One entry left after four changes means that goids 900 to 902 were taken out again as well
    // as the first one.
    EXPECT_EQ(cell->getEntryCount(), 1);
}

TEST_F(StateOps, ScreenBoxStartsFromTheObjectAndWidens)
{
    _OBJECT* a = NewMain(1, ROW_OPS, 100.0f, 200.0f);
    a->sObjHeight = 0;
    ObjectScreenBox box;
    // A fresh box takes over the object's own: 100 - 20 to 100 + 20 across and 200 - 10 to 200 +
    // 10 down.
    GetObjectScreenBox(a, box);
    EXPECT_EQ(box.x1, 80);
    EXPECT_EQ(box.y1, 190);
    EXPECT_EQ(box.x2, 120);
    EXPECT_EQ(box.y2, 210);
    _OBJECT* b = NewMain(1, ROW_OPS, 300.0f, 150.0f);
    b->sObjHeight = 118; // lifted by 100.3
    // Passing the same box again widens it. The top becomes 150 - 100.3 - 10 = 39.7, cut to 39,
    // and the right side 320; left and bottom stay, as b does not reach beyond them.
    GetObjectScreenBox(b, box);
    EXPECT_EQ(box.x1, 80);
    EXPECT_EQ(box.y1, 39);
    EXPECT_EQ(box.x2, 320);
    EXPECT_EQ(box.y2, 210);
}

TEST_F(StateOps, FootprintMarksItsSquareCutToTheGrid)
{
    _mrb grid(10, 10, 2);
    _OBJECT* obj = NewMain(1, ROW_OPS, 0.0f, 0.0f);
    obj->sCellPosX = 5 * 16;
    obj->sCellPosY = 6 * 16 + 15;
    MarkObjectFootprint(obj, grid, 7, 0);
    int marked = 0;
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            marked += grid.cell_get(x, y) == 7;
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(grid.cell_get(5, 6), 7u);
    // With a margin at the corner the square is cut, never widened to the whole grid.
    obj->sCellPosX = obj->sCellPosY = 0;
    // A margin of 1 around cell (0, 0) covers -1 to 1 each way. Cut at the edge, 0 to 1 remains,
    // so 2 * 2 = 4 cells are marked.
    MarkObjectFootprint(obj, grid, 9, 1);
    marked = 0;
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            marked += grid.cell_get(x, y) == 9;
    EXPECT_EQ(marked, 4);
}

TEST_F(StateOps, CancelOnAClientOnlyAsksAndTheHostRefunds)
{
    std::vector<std::string> calls;
    GetObjectWalkerServices().countInBuildList = [](_OBJECT*, int16_t row) { return row == ROW_CHEAP ? 1 : 0; };
    StateOpsServices& s = GetStateOpsServices();
    s.subUnitFromBuildList = [&](int16_t row, int32_t, _OBJECT*) { calls.push_back("sub " + std::to_string(row)); };
    s.addNetworkResources = [&](int16_t network, const CPrice& p) {
        calls.push_back("stock " + std::to_string(network) + " " + std::to_string(static_cast<int>(p.amounts[0])) + " " +
                        std::to_string(static_cast<int>(p.amounts[3])));
    };
    s.do_party_addSupplyBound = [&](int32_t amount, int16_t party) {
        calls.push_back("bound " + std::to_string(amount) + " " + std::to_string(party));
    };
    _OBJECT* factory = NewMain(2, objtest::ROW_BUILDING, 100.0f, 100.0f);
    factory->sHostObjNr = 321;
    factory->sResNetworkNr = -1;
    EXPECT_EQ(SubUnitFromBuildListAndRefund(factory, ROW_CHEAP), 0) << "no network";
    factory->sResNetworkNr = 4;
    EXPECT_EQ(SubUnitFromBuildListAndRefund(factory, objtest::ROW_UNIT), 0) << "not in the list";

    net.beClient();
    EXPECT_EQ(SubUnitFromBuildListAndRefund(factory, ROW_CHEAP), 1);
    // Covers the two refused calls above as well: neither they nor the client touch the list, the
    // stock or the supply. The client's 1 goes with a request put into the package, not with a
    // refund.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(Contains(Imm(), RawBytes().i16(251).i16(321).i16(ROW_CHEAP).bytes));

    // Without this the client's request would still be in the package, and the host check below
    // would find it.
    net_resetImmPackage();
    net.beHost();
    EXPECT_EQ(SubUnitFromBuildListAndRefund(factory, ROW_CHEAP), 1);
    // The refund has 40 as its first amount and 30 as its fourth, the values of columns 83 and 82.
    // The supply bound falls by 3 * 2 = 6 for party 2, the factory's.
    EXPECT_EQ(calls, (std::vector<std::string>{"sub 12", "stock 4 40 30", "bound -6 2"}));
    EXPECT_FALSE(Contains(Imm(), RawBytes().i16(251).i16(321).i16(ROW_CHEAP).bytes))
        << "the build list's own message tells the clients; a second one would cancel twice there";

    calls.clear();
    factory->lAttrs4 |= ATTR4_NO_SUPPLY;
    net = objtest::FakeNet{};
    EXPECT_EQ(SubUnitFromBuildListAndRefund(factory, ROW_CHEAP), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"sub 12", "stock 4 40 30"})) << "single player, no supply bound";
}

TEST_F(StateOps, FullObjectSendsItsStateAndEveryTenthSendsThePackage)
{
    _OBJECT* obj = NewMain(3, ROW_OPS, 130.7f, 260.2f);
    obj->bSelectable = 1;
    obj->sDDir = 17;
    obj->usEnergy = 40000;
    obj->usMaxEnergy = 50000;
    SendFullObject(obj);
    // The comparison fixes the order of the messages too. Positions lose their fraction, 130.7 to
    // 130, and energies above 32767 travel as their low 16 bits.
    const auto expected = RawBytes()
                              .i16(51).i16(obj->sObjNr).i32(static_cast<int32_t>(obj->uid)).i16(ROW_OPS).i16(3)
                              .i16(130).i16(260).i16(1)
                              .i16(500).i16(obj->sObjNr).i16(515).i16(1).i16(108).i16(obj->sObjNr).i16(17)
                              .i16(500).i16(obj->sObjNr).i16(526)
                              .i16(500).i16(obj->sObjNr).i16(517).i16(40000).i16(518).i16(50000)
                              .bytes;
    const std::vector<uint8_t> held = Imm();
    // The package holds 6 bytes ahead of the first message; the comparison steps over them.
    ASSERT_EQ(held.size(), 6 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), held.begin() + 6));
    EXPECT_TRUE(obj->lNetFlags & NETFLAG_CREATION_SENT);

    _OBJECT* plain = NewMain(3, objtest::ROW_PLAIN3, 10.0f, 10.0f);
    // The send of obj above was the first, so this loop brings the count to nine.
    for (int i = 2; i <= 9; ++i)
        SendFullObject(plain);
    const size_t sentBefore = transport.packages.size();
    SendFullObject(plain); // the tenth
    EXPECT_TRUE(Imm().empty());
    EXPECT_EQ(transport.packages.size(), sentBefore + 1);
    SendFullObject(plain);
    EXPECT_FALSE(Imm().empty());
}

TEST_F(StateOps, BlastBehindARaisedCellHitsNothingInModeOne)
{
    testsupport::CellFlagMap map(40, 40);
    map.plateau(10, 5, 10, 5, 1);
    // Blast and object lie at cell centres in row 5, columns 5 and 15, with the raised cell at
    // column 10 on the line between them.
    _OBJECT* obj = NewMain(1, ROW_OPS, 15 * 16 + 8, 5 * 16 + 8);
    std::vector<float> hits;
    GetObjectHooks().later.do_obj_getKindFactor = [](_OBJECT*) { return 0.5f; };
    GetStateOpsServices().do_obj_hit = [&](_OBJECT*, int32_t damage, float factor) {
        hits.push_back(static_cast<float>(damage) * factor);
        return true;
    };
    GetStateOpsServices().do_obj_applyBlast = [&](_OBJECT*, float dx, float dy, float strength) {
        hits.insert(hits.end(), {dx, dy, strength});
    };
    EXPECT_EQ(BlastHitObject(obj, 101.0f, 1, 5 * 16 + 8, 5 * 16 + 8, 250.0f), 0);
    EXPECT_TRUE(hits.empty());
    // In mode 0 the raised cell does not stop the blast. 101 * 0.5 = 50.5 arrives as 50, the
    // direction is the unit vector from the blast to the object, (1, 0), and the strength 250 is
    // divided by 100.
    EXPECT_EQ(BlastHitObject(obj, 101.0f, 0, 5 * 16 + 8, 5 * 16 + 8, 250.0f), 1);
    EXPECT_EQ(hits, (std::vector<float>{50.0f, 1.0f, 0.0f, 2.5f}));
    hits.clear();
    EXPECT_EQ(BlastHitObject(obj, 101.0f, 1, 15 * 16 + 8, 9 * 16 + 8, 100.0f), 1) << "a free line";
    EXPECT_EQ(hits, (std::vector<float>{50.0f, 0.0f, -1.0f, 1.0f}));
    EXPECT_EQ(fSqrt(2.25f), 1.5f);
}

TEST_F(StateOps, FogIsRevealedOnlyForPartiesThatShareSight)
{
    CFogOfWarMap fog;
    fog.create(128, 4096, 4096);
    g_Parties[4].pFogOfWar = &fog;
    _OBJECT* obj = NewMain(2, ROW_OPS, 1000.0f, 1000.0f);
    obj->lAttrs3 |= ATTR3_OPENS_FOG;
    auto covered = [&] { return fog.coverAt(fog.cellColumn(1000.0f), fog.cellRow(1000.0f)); };

    obj->bDead = 1;
    EXPECT_EQ(IsObjectVisibleToParty(4, obj), 0);
    obj->bDead = 0;
    // Being visible and opening the fog are separate results: with relation 1 party 4 sees the
    // object but its fog stays closed, and with relation 2 further down the same call opens it.
    gPartyRelations.set(2, 4, 1);
    EXPECT_EQ(IsObjectVisibleToParty(4, obj), 1);
    EXPECT_EQ(covered(), CFogOfWarMap::kUnexplored) << "relation 1 shares no sight";
    obj->sParty = 0;
    EXPECT_EQ(IsObjectVisibleToParty(4, obj), 1);
    EXPECT_EQ(covered(), CFogOfWarMap::kUnexplored) << "party 0";
    obj->sParty = 2;
    gPartyRelations.set(2, 4, 2);
    EXPECT_EQ(IsObjectVisibleToParty(4, obj), 1);
    EXPECT_EQ(covered(), CFogOfWarMap::kExplored) << "a soft reveal explores";
    // Standing with a sight shift looks ahead along the drive direction (direction 8: +x).
    obj->sSightShift = 640;
    obj->sDDir = 8;
    const float far = 1000.0f + 640.0f;
    ASSERT_EQ(obj->fSpeed, 0.0f);
    // The sight of 300 around x 1000 does not reach 1640, so this cell is still unexplored and the
    // next reveal has to come from the shift.
    EXPECT_EQ(fog.coverAt(fog.cellColumn(far), fog.cellRow(1000.0f)), CFogOfWarMap::kUnexplored);
    IsObjectVisibleToParty(4, obj);
    EXPECT_EQ(fog.coverAt(fog.cellColumn(far), fog.cellRow(1000.0f)), CFogOfWarMap::kExplored);
    // The fog map is local to this test, so the global party must not keep its address.
    g_Parties[4].pFogOfWar = nullptr;
}

} // namespace
