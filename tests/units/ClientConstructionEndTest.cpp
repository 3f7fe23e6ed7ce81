// A client's copy of an ordered building: the host's attribute word that ends the construction
// makes the client's map show the finished building, as the host's end of the construction does.
#include "units/BuildingConstruction.h"

#include "map/MapLayers.h"
#include "objects/tick/BuildingModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/NetMsgIds.h"
#include "units/ComplexModels.h"
#include "units/NameTables.h"

#include "support/BuildingTileSets.h"
#include "support/ClientWorld.h"
#include "units/BuildingRows.h"

#include <gtest/gtest.h>

using namespace km;

namespace {

using Package = unittest::ClientPackage;

using unittest::ROW_BARRACK;
constexpr int16_t kHostNumber = 40;

class ClientConstructionEnd : public unittest::ClientWorld
{
protected:
    ClientConstructionEnd() { extraCells[ROW_BARRACK] = {{98, ItemDbValue::Int(4)}}; }
    void SetUp() override
    {
        ClientWorld::SetUp();
        // The models are found by the type's name.
        savedTypeName = GetObjectHooks().types.typeName;
        GetObjectHooks().types.typeName = [](int16_t row) { return ObjectTypeNames().getName(row); };
        ResetComplexModels();
        ResetBuildingTypeModels();
        InstallComplexModels();
        InstallBuildingModels();
        gMapLayers.clear();
        gMapLayers.create(2048, 2048, 0);
    }
    void TearDown() override
    {
        ResetComplexModels();
        ResetBuildingTypeModels();
        gMapLayers.clear();
        GetObjectHooks().types.typeName = savedTypeName;
        ClientWorld::TearDown();
    }
    // Map cells holding a min-tile in the first layer.
    static int PlacedCells()
    {
        int placed = 0;
        for (int32_t row = 0; row < gMapLayers.tilesY; ++row)
            for (int32_t column = 0; column < gMapLayers.tilesX; ++column)
                placed += gMapLayers.getMinTileAt(0, column, row) != kNoMinTile;
        return placed;
    }
    void setAttrs3(int32_t value)
    {
        Run(Package().i16(NETMSG_HOSTOBJUPDATE).i16(kHostNumber).i16(NETMSG_SETATTRS3).i32(value).done());
    }

    decltype(ObjectTypeHooks::typeName) savedTypeName;
    testsupport::BuildingTileSets sets;
};

} // namespace

// The model's end-of-construction node here lays the display's tile: it runs once, when the
// host's word drops bit 8, and neither while the building is a site nor on a later word.
TEST_F(ClientConstructionEnd, TheHostsWordThatEndsTheConstructionRunsTheModelsEndNode)
{
    const testsupport::BuildingTileSets::Model model = sets.model("GROUP_HU_BARRACK", "01", 2);
    sets.group("INSERTGROUP CTYPE_*/c_display", sets.group("c_delete_bc", model.controls));
    Run(Package()
            .i16(NETMSG_ADDOBJECT).i16(kHostNumber).i32(9001).i16(ROW_BARRACK).i16(1).i16(600).i16(600).i16(1)
            .done());
    _OBJECT* site = ClientOf(kHostNumber);
    ASSERT_NE(site, nullptr) << netLog;
    ASSERT_NE(GetBuildingTypeModel(ROW_BARRACK)->model, nullptr);

    const int before = PlacedCells();
    setAttrs3(ATTR3_UNDER_CONSTRUCTION);
    EXPECT_EQ(PlacedCells(), before) << "still a site";
    setAttrs3(0);
    const int finished = PlacedCells();
    EXPECT_GT(finished, before) << "the end node ran\n" << netLog;
    setAttrs3(0);
    EXPECT_EQ(PlacedCells(), finished) << "it runs once";
}
