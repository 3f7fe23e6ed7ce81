// Building complex models: footprint sizes from the snap markers, snap offsets, the placement
// test over the diamond lattice, the hub's anchor and the creation of a complex's members.
#include "units/ComplexModels.h"

#include "kmgen_lib/OpsIdGrid.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "objects/FakeSectorGrids.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "services/NetMsgIds.h"
#include "support/BuildingTileSets.h"
#include "support/ByteBuilder.h"
#include "support/ObjectWorld.h"
#include "units/PlacementCells.h"
#include "units/PropRoutines.h"
#include "units/BuildingRows.h"

#include <set>
#include <string>
#include <tuple>
#include <utility>

using namespace km;

namespace {

using Msg = testsupport::RawBytes;

using unittest::ROW_BARRACK;
using unittest::ROW_HQ;
using unittest::ROW_LAB;
constexpr int16_t ROW_ANTIAIR = 8;   // GROUP_HU_ANTIAIR, class 4: a member attached to the barrack

class ComplexModels : public objtest::ObjectWorld
{
protected:
    ComplexModels()
    {
        using V = ItemDbValue;
        extraCells[ROW_BARRACK] = {{98, V::Int(4)}};
        extraCells[ROW_LAB] = {{98, V::Int(4)}};
        extraCells[ROW_ANTIAIR] = {{98, V::Int(4)}};
        extraCells[ROW_HQ] = {{98, V::Int(1)}};
        extraCells[GROUP_CU_HUB] = {{98, V::Int(4)}};
    }
    void SetUp() override
    {
        ObjectWorld::SetUp();
        grids.install(); // the hub's anchor is searched in the sector grids
        ResetComplexModels();
        gMapLayers.clear();
        gMapLayers.create(4096, 4096, 0);
    }
    void TearDown() override
    {
        ResetComplexModels();
        gMapLayers.clear();
        DeleteOpsIdGrid();
        ObjectWorld::TearDown();
    }

    testsupport::BuildingTileSets sets;
    objtest::FakeSectorGrids grids{16, 16};
};

TEST_F(ComplexModels, FootprintSizeAndSnapOffsetComeFromTheModel)
{
    // Sizes 1 to 5 from 1, 4, 8, 12 and 16 markers; the barrack's members stand 64 right of the
    // footprint's centre, so its offset is (64 - 64, -32) for even sizes and (64, 0) for size 1.
    struct Case
    {
        int32_t size;
        int32_t dx;
        int32_t dy;
    };
    for (const Case c : {Case{1, 64, 0}, Case{2, 0, -32}, Case{3, 0, 0}, Case{4, 0, -32}, Case{5, 0, 0}}) {
        sets.clear();
        ResetComplexModels();
        sets.model("GROUP_HU_BARRACK", "01", c.size, 1, true, 64, 0);
        EXPECT_EQ(GetComplexDiamondSize(ROW_BARRACK), c.size);
        const _ipoint offset = GetComplexSnapOffset(ROW_BARRACK);
        EXPECT_EQ(offset.x, c.dx) << "size " << c.size;
        EXPECT_EQ(offset.y, c.dy) << "size " << c.size;
    }
    sets.clear();
    ResetComplexModels();

    // Nine markers are no size: the error comes on every call and the size is 0.
    sets.model("GROUP_HU_LAB", "01", 0, 1, true, 0, 0, 9);
    EXPECT_EQ(GetComplexDiamondSize(ROW_LAB), 0);
    EXPECT_EQ(GetComplexDiamondSize(ROW_LAB), 0);
    ASSERT_EQ(objtest::Reports().size(), 2u);
    EXPECT_EQ(objtest::Reports()[0], "Group: 21 (GROUP_HU_LAB) has no standard diamondsize according to objects in c_snap");

    // A class-1 type stands at its complex's point whatever its model; no model at all is none.
    sets.model("GROUP_HU_HQ", "01", 2, 1, true, 96, 32);
    EXPECT_EQ(GetComplexSnapOffset(ROW_HQ), _ipoint(0, 0));
    EXPECT_EQ(GetComplexSnapOffset(ROW_ANTIAIR), _ipoint(kComplexNone, kComplexNone));
    EXPECT_EQ(GetComplexDiamondSize(ROW_ANTIAIR), 0);
    // Rows outside the caches are computed, not stored out of bounds.
    EXPECT_EQ(GetComplexDiamondSize(3000), 0);
    EXPECT_EQ(GetComplexSnapOffset(-5), _ipoint(kComplexNone, kComplexNone));
}

TEST_F(ComplexModels, SnappedPositionsAreTheDiamondCentrePlusTheOffsetAndCached)
{
    testsupport::BuildingTileSets::Model m = sets.model("GROUP_HU_BARRACK", "01", 3, 1, true, 64, 32);
    const _ipoint first = GetComplexSnapPos(ROW_BARRACK, 1000, 1000);
    const _ipoint centre = DiamondCentre(1000, 1000);
    // The members' centre lies (64, 32) from the footprint's; the markers' shift takes the 64.
    EXPECT_EQ(first, _ipoint(centre.x, centre.y + 32));
    // The display anchor's box origin relative to the members' centre.
    EXPECT_EQ(GetComplexDisplayOffset(ROW_BARRACK), _ipoint(224 - (272 + 64), 32 - (144 + 32)));
    // The caches hold: the model may go, the answers stay.
    m.complex->name = "renamed";
    EXPECT_EQ(GetComplexSnapPos(ROW_BARRACK, 1000, 1000), first);
    EXPECT_EQ(GetComplexDiamondSize(ROW_BARRACK), 3);
}

TEST_F(ComplexModels, PlacementTestsTheCheckTileInsideTheFootprintDiamond)
{
    const _ipoint c = DiamondCentre(1000, 1000);
    // Lattice points (relative to the snapped centre) blocked one at a time: size 2's diamond is
    // 256 x 128 centred 32 above the centre, size 3's 384 x 192 centred on it.
    struct Case
    {
        int32_t size;
        int32_t dx;
        int32_t dy;
        bool fits;
    };
    const Case cases[] = {
        {2, 0, 0, false},   {2, 0, -64, false},  {2, 64, -32, false}, {2, 0, 64, true},  {2, 128, 0, true},
        {2, 0, -96, true},  {3, 0, 64, false},   {3, 128, 0, false},  {3, 0, -96, true}, {3, 256, 0, true},
        {1, 0, 0, false},   {1, 64, -32, true},  {0, 0, 0, true},
    };
    for (const Case& k : cases) {
        sets.clear();
        sets.checkTile();
        ResetComplexModels();
        if (k.size > 0)
            sets.model("GROUP_HU_BARRACK", "01", k.size);
        else
            sets.model("GROUP_HU_BARRACK", "01", 0, 1, true, 0, 0, 0); // no markers at all
        gMapLayers.clear();
        gMapLayers.create(4096, 4096, 0);
        const int32_t px = c.x + k.dx, py = c.y + k.dy;
        testsupport::BlockTileCell(gMapLayers, (px - 64) / 32, (py - 32) / 32);
        EXPECT_EQ(CheckComplexPlacement(ROW_BARRACK, 1000, 1000), k.fits)
            << "size " << k.size << " blocked at (" << k.dx << ", " << k.dy << ")";
    }
    // The occupied test looks at the top-left of the point's diamond.
    gMapLayers.clear();
    gMapLayers.create(4096, 4096, 0);
    EXPECT_FALSE(IsDiamondOccupied(1000, 1000));
    testsupport::BlockTileCell(gMapLayers, (c.x - 64) / 32, (c.y - 32) / 32);
    EXPECT_TRUE(IsDiamondOccupied(1000, 1000));
}

// The preview's cells are the placement test's: a blocked footprint point fails there and makes the
// test refuse; a blocked point outside the footprint fails too but the test still passes.
TEST_F(ComplexModels, ThePreviewCellsAreThePlacementTestsLattice)
{
    sets.checkTile();
    sets.model("GROUP_HU_BARRACK", "01", 2);
    const _ipoint c = DiamondCentre(1000, 1000);
    for (const auto& [dx, dy, inside] : {std::tuple{0, -64, true}, std::tuple{0, 64, false}}) {
        gMapLayers.clear();
        gMapLayers.create(4096, 4096, 0);
        testsupport::BlockTileCell(gMapLayers, (c.x + dx - 64) / 32, (c.y + dy - 32) / 32);
        int cells = 0, footprint = 0, failing = 0;
        ForEachPlacementCell(ROW_BARRACK, 1000, 1000, [&](const PlacementCell& cell) {
            ++cells;
            footprint += cell.inFootprint ? 1 : 0;
            EXPECT_EQ(cell.x - cell.dx, c.x);
            EXPECT_EQ(cell.y - cell.dy, c.y);
            if (!cell.fits) {
                ++failing;
                EXPECT_EQ(cell.dx, dx);
                EXPECT_EQ(cell.dy, dy);
                EXPECT_EQ(cell.inFootprint, inside);
            }
        });
        EXPECT_EQ(cells, 25 * 13) << "rows 32 apart over 768, columns 128 apart over 1536";
        EXPECT_EQ(footprint, 4) << "size 2: four diamonds around the point 32 above the centre";
        EXPECT_EQ(failing, 1);
        EXPECT_EQ(CheckComplexPlacement(ROW_BARRACK, 1000, 1000), !inside);
    }
}

// A placed building's complex cells (what a snare reaches) are the diamonds its placement test
// covers: n squared of them for size n, whatever the offset its members stand at.
TEST_F(ComplexModels, AComplexsCellsAreTheDiamondsItsPlacementCovers)
{
    for (int32_t size = 1; size <= 5; ++size) {
        sets.clear();
        ResetComplexModels();
        sets.model("GROUP_HU_BARRACK", "01", size, 1, true, 64, 32);
        std::set<std::pair<int32_t, int32_t>> footprint;
        ForEachPlacementCell(ROW_BARRACK, 1000, 1000, [&](const PlacementCell& cell) {
            if (cell.inFootprint)
                footprint.insert({cell.x, cell.y});
        });
        const _ipoint at = GetComplexSnapPos(ROW_BARRACK, 1000, 1000);
        _OBJECT* building = NewMain(1, ROW_BARRACK, static_cast<float>(at.x), static_cast<float>(at.y));
        int32_t cells[25][2];
        ASSERT_EQ(do_complex_checkPlacement(building, cells, 25), size * size) << "size " << size;
        std::set<std::pair<int32_t, int32_t>> complexCells;
        for (int32_t i = 0; i < size * size; ++i)
            complexCells.insert({cells[i][0], cells[i][1]});
        EXPECT_EQ(complexCells, footprint) << "size " << size;
        EXPECT_EQ(do_complex_checkPlacement(building, cells, size * size - 1), 0) << "too little room";
    }
    sets.clear();
    ResetComplexModels();
    int32_t cells[25][2];
    EXPECT_EQ(do_complex_checkPlacement(NewMain(1, ROW_LAB), cells, 25), 0) << "no model, no cells";
    EXPECT_EQ(do_complex_checkPlacement(nullptr, cells, 25), 0);
}

TEST_F(ComplexModels, AHubNeedsASelectableClassOneObjectWithin200)
{
    sets.model("GROUP_CU_HUB", "01", 1);
    EXPECT_FALSE(CheckComplexPlacement(GROUP_CU_HUB, 1000, 1000)) << "nothing near";
    _OBJECT* far = NewMain(1, ROW_HQ, 1300.0f, 1000.0f);
    far->bSelectable = 1;
    _OBJECT* unselectable = NewMain(1, ROW_HQ, 1100.0f, 1000.0f);
    unselectable->bSelectable = 0;
    _OBJECT* otherClass = NewMain(1, ROW_BARRACK, 1050.0f, 1000.0f);
    otherClass->bSelectable = 1;
    EXPECT_FALSE(CheckComplexPlacement(GROUP_CU_HUB, 1000, 1000));
    EXPECT_EQ(HubSnapPoint(1000, 1000), _ipoint(kComplexNone, kComplexNone));

    _OBJECT* anchor = NewMain(1, ROW_HQ, 1120.7f, 1060.2f);
    anchor->bSelectable = 1;
    anchor->sOffsetX = 10;
    EXPECT_TRUE(CheckComplexPlacement(GROUP_CU_HUB, 1000, 1000));
    EXPECT_EQ(HubSnapPoint(1000, 1000), _ipoint(1130, 1060));
    // The hub snaps onto the anchor's diamond.
    EXPECT_EQ(GetComplexSnapPos(GROUP_CU_HUB, 1000, 1000), DiamondCentre(1130, 1060));
}

TEST_F(ComplexModels, MembersAreMadeOnTheHostWithParentsAndTheComplexCode)
{
    testsupport::BuildingTileSets::Model m = sets.model("GROUP_HU_BARRACK", "HB", 2, 2);
    // An anti-air member on the barrack, and a group that names no type.
    sets.group("GROUP_HU_ANTIAIR", m.members, {sets.tile(300, 100)});
    sets.group("no such type", m.objects, {sets.tile(0, 0)});

    net.beClient();
    EXPECT_EQ(CreateComplexObjects(m.variant, 1000, 2000, 2), 0);
    EXPECT_TRUE(ComplexBuildObjects().empty());

    net.beHost();
    ClearComplexBuildObjects();
    net.bytes.clear();
    ASSERT_EQ(CreateComplexObjects(m.variant, 1000, 2000, 2), 3);
    const std::vector<_OBJECT*> made = ComplexBuildObjects();
    ASSERT_EQ(made.size(), 3u);
    TileGroupBox box;
    m.variant->getBoundingBox(box, true, true);
    EXPECT_EQ(made[0]->sGroup, ROW_BARRACK);
    // A member stands at the complex's point plus its tile's centre in the variant's box.
    EXPECT_EQ(made[0]->fX, static_cast<float>(1000 - box.x1 + 272));
    EXPECT_EQ(made[0]->fY, static_cast<float>(2000 - box.y1 + 144));
    EXPECT_EQ(made[1]->fX, made[0]->fX + 64.0f);
    EXPECT_EQ(made[2]->sGroup, ROW_ANTIAIR);
    for (const _OBJECT* obj : made) {
        EXPECT_EQ(obj->sParty, 2);
        EXPECT_EQ(obj->sState, kComplexMemberState);
        EXPECT_EQ(obj->bSelectable, 0);
    }
    EXPECT_FALSE(made[0]->hParent.isSet());
    EXPECT_FALSE(made[1]->hParent.isSet());
    EXPECT_EQ(made[2]->hParent.getObject(), made[0]);
    EXPECT_EQ(std::string(made[0]->szCType), "HB");
    EXPECT_EQ(made[1]->szCType[0], '\0') << "only the first of a sub-group takes the code";
    EXPECT_EQ(std::string(made[2]->szCType), "HB");

    // Each made object is announced in state 40; the first of each sub-group gets message 64.
    auto announce = [](const _OBJECT* obj) {
        return Msg()
            .i16(NETMSG_ADDOBJECT)
            .i16(obj->sObjNr)
            .i32(static_cast<int32_t>(obj->uid))
            .i16(obj->sGroup)
            .i16(2)
            .i16(static_cast<int32_t>(obj->fX))
            .i16(static_cast<int32_t>(obj->fY))
            .i16(40)
            .bytes;
    };
    auto code = [](const _OBJECT* obj) {
        return Msg().i16(NETMSG_SETCOMPLEXTYPE).i16(obj->sObjNr).u8('H').u8('B').bytes;
    };
    std::vector<uint8_t> expected;
    for (const auto& part : {announce(made[0]), code(made[0]), announce(made[1]), announce(made[2]), code(made[2])})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(net.bytes, expected);
    EXPECT_EQ(gNewObjectState, 1);

    // The map's ADDOBJECTS command reaches the same routine once installed.
    InstallComplexModels();
    EXPECT_EQ(GetMapHooks().createComplexObjects(m.variant, 0, 0, 1), 3);
    GetMapObjectSlots() = {};
}

} // namespace

namespace {

TEST_F(ComplexModels, AVariantFitsTheGroundOrAHubItsClassOneObject)
{
    testsupport::BuildingTileSets::Model m = sets.model("GROUP_HU_BARRACK", "01", 2);
    bool fits = false;
    EXPECT_EQ(PickComplexVariant(gMapLayers, m.complex, ROW_BARRACK, 0, 20, 20, fits), m.variant);
    EXPECT_TRUE(fits);
    EXPECT_EQ(PickComplexVariant(gMapLayers, m.variant, ROW_BARRACK, 0, 20, 20, fits), nullptr) << "no variant below";
    EXPECT_FALSE(fits);

    // A hub fits where the diamond grid's cell under its snap area holds a class-1 object.
    testsupport::BuildingTileSets::Model hub = sets.model("GROUP_CU_HUB", "01", 1);
    CreateOpsIdGrid(4096, 4096);
    PickComplexVariant(gMapLayers, hub.complex, GROUP_CU_HUB, 0, 20, 20, fits);
    EXPECT_FALSE(fits);
    const _ipoint aligned = AlignComplexPos(hub.variant, 20, 20);
    TileGroupBox snap, whole;
    hub.snap->getBoundingBox(snap, true, true);
    hub.variant->getBoundingBox(whole, true, true);
    const int32_t px = aligned.x * 32 + snap.x1 - whole.x1 + (snap.x2 - snap.x1 + 1) / 2;
    const int32_t py = aligned.y * 32 + snap.y1 - whole.y1 + (snap.y2 - snap.y1 + 1) / 2;
    _OBJECT* member = NewMain(1, ROW_BARRACK, 0.0f, 0.0f);
    SetOpsIdAtPos(member->sObjNr, px, py);
    PickComplexVariant(gMapLayers, hub.complex, GROUP_CU_HUB, 0, 20, 20, fits);
    EXPECT_FALSE(fits) << "not of class 1";
    _OBJECT* hq = NewMain(1, ROW_HQ, 0.0f, 0.0f);
    SetOpsIdAtPos(hq->sObjNr, px, py);
    PickComplexVariant(gMapLayers, hub.complex, GROUP_CU_HUB, 0, 20, 20, fits);
    EXPECT_TRUE(fits);
}

} // namespace
