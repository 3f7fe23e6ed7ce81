// Buildings: control nodes of the model and their fall-back, the destroy sequence, tile layers and
// colour modes, the complex's shading passes, the building tick with its action modes, research and
// deconstruction.
#include "objects/tick/BuildingModel.h"
#include "objects/tick/BuildingProcess.h"

#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "map/TileGroups.h"
#include "objects/tick/DefaultTick.h"
#include "objects/ops/ResNetwork.h"
#include "objects/ops/StateSync.h"
#include "objects/store/GameEvents.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "support/ObjectWorld.h"

#include <memory>
#include <string>
#include <vector>

using namespace km;

namespace {

enum : int16_t
{
    ROW_HALL = 15,     // class 1, build time 64 s, cost 100/200/300/400
    ROW_FACTORY = 16,  // class 1, producing building
    ROW_UPGRADE = 17,  // research time 20 s
};
constexpr int16_t kSlot = 5;

struct Created
{
    CTileGroup* group;
    int32_t x;
    int32_t y;
    int16_t party;
};

class RecordingMap : public MapHooks
{
public:
    std::vector<Created> created;
    int32_t createComplexObjects(CTileGroup* group, int32_t x, int32_t y, int16_t party) override
    {
        created.push_back({group, x, y, party});
        return 0;
    }
};

class Buildings : public objtest::ObjectWorld
{
protected:
    Buildings()
    {
        using V = ItemDbValue;
        extraCells[ROW_HALL] = {{98, V::Int(1)}, {4, V::Int(64)}, {80, V::Int(200)}, {81, V::Int(300)},
                                {82, V::Int(400)}, {83, V::Int(100)}};
        extraCells[ROW_FACTORY] = {{98, V::Int(1)}, {104, V::Int(1)}};
        extraCells[ROW_UPGRADE] = {{4, V::Int(20)}};
        extraCells[524][570] = Floats({5000.0f, 1.0f, 2.0f, 3.0f});
    }
    void SetUp() override
    {
        ObjectWorld::SetUp();
        SetMapHooks(&map);
        GetObjectHooks().types.typeName = [](int16_t row) -> const char* {
            return row == ROW_HALL ? "GROUP_HALL" : row == ROW_FACTORY ? "GROUP_FACTORY" : nullptr;
        };
        gTileGroupLists[kSlot].clear();
        gTileRequest = {};
        ResetBuildingTypeModels();
        InstallBuildingProcess();
        GetBuildingHooks() = {};
        g_lFrameTicks = 60;
    }
    void TearDown() override
    {
        gTileGroupLists[kSlot].clear();
        gTileRequest = {};
        ResetBuildingTypeModels();
        GetBuildingHooks() = {};
        GetResNetworkGridHooks() = {};
        SetMapHooks(nullptr);
        g_lFrameTicks = 0;
        g_lGameTick = 0;
        ObjectWorld::TearDown();
    }

    CTileGroup* Group(const std::string& name, CTileGroup* parent)
    {
        auto g = std::make_unique<CTileGroup>();
        g->name = name;
        g->parent = parent;
        CTileGroup* raw = gTileGroupLists[kSlot].add(std::move(g), true);
        if (parent)
            parent->subGroups.push_back(raw);
        return raw;
    }
    // A group whose box is one tile at the sheet position.
    CTileGroup* Boxed(const std::string& name, CTileGroup* parent, int16_t x, int16_t y)
    {
        CTileGroup* g = Group(name, parent);
        auto tile = std::make_unique<_TILE>();
        tile->sX = x;
        tile->sY = y;
        tile->sWidth = 64;
        tile->sHeight = 64;
        g->members.push_back(tile.get());
        m_tiles.push_back(std::move(tile));
        return g;
    }

    // "Complex_GROUP_HALL" > "CTYPE_01" > own tiles of 64 x 64 at (128, 64) and "c_controls" with
    // "c_insert"; the set's "c_default" holds "c_special" and "c_destroy" as asked.
    void BuildModel(bool defaultDestroy, const char* destroyLine)
    {
        CTileGroup* model = Group("Complex_GROUP_HALL", nullptr);
        CTileGroup* variant = Group("CTYPE_01", model);
        Boxed("GROUP_HALL", variant, 128, 64);
        controls = Group("c_controls", variant);
        objs = Boxed("objs", controls, 0, 0);
        // A command names its group from an ancestor of the command (or of the context) down.
        CTileGroup* insert = Group("c_insert", controls);
        Group("ADDOBJECTS c_insert/inner", insert);
        inner = Boxed("inner", insert, 32, 32);
        CTileGroup* fallback = Group("c_default", nullptr);
        CTileGroup* special = Group("c_special", fallback);
        Group("ADDOBJECTS CTYPE_01/c_controls/objs", special);
        if (defaultDestroy) {
            CTileGroup* destroy = Group("c_destroy", fallback);
            Group(destroyLine, destroy);
        }
    }

    _OBJECT* Hall(float x = 1000.0f, float y = 800.0f)
    {
        _OBJECT* b = NewMain(1, ROW_HALL, x, y);
        b->sState = 2;
        return b;
    }

    RecordingMap map;
    CTileGroup* controls = nullptr;
    CTileGroup* objs = nullptr;
    CTileGroup* inner = nullptr;

private:
    std::vector<std::unique_ptr<_TILE>> m_tiles;
};

TEST_F(Buildings, ANodeRunsAtTheBuildingAndAMissingOneFromTheDefaultModel)
{
    BuildModel(false, "");
    _OBJECT* b = Hall();
    EXPECT_EQ(std::string(do_obj_getCTypeCode(b)), "01") << "an empty code reads and stays 01";
    EXPECT_EQ(std::string(b->szCType), "01");

    // The own tiles' box (128, 64)-(192, 128) has its centre (160, 96) on the building.
    EXPECT_EQ(do_ctrl_runNode(b, "c_insert"), 1);
    ASSERT_EQ(map.created.size(), 1u);
    EXPECT_EQ(map.created[0].group, inner);
    EXPECT_EQ(map.created[0].x, 32 + 1000 - 160);
    EXPECT_EQ(map.created[0].y, 32 + 800 - 96);
    EXPECT_EQ(map.created[0].party, 1);

    // "c_special" is only in the set's "c_default": it runs with the model's controls as context.
    EXPECT_EQ(do_ctrl_runNode(b, "c_special"), 1);
    ASSERT_EQ(map.created.size(), 2u);
    EXPECT_EQ(map.created[1].group, objs);

    EXPECT_EQ(do_ctrl_runNode(b, "c_nowhere"), 0);
    b->szCType[0] = 'X';
    b->szCType[1] = 'Y';
    EXPECT_EQ(do_ctrl_runNode(b, "c_insert"), 0) << "no own tiles for that colour type";
    EXPECT_EQ(map.created.size(), 2u);
}

// Another level's tile sets let the groups go: a building runs its node in the model loaded now,
// never in the one the type found before.
TEST_F(Buildings, AModelIsLookedUpAgainOnceTheTileGroupsWereLetGo)
{
    BuildModel(false, "");
    const CTileGroup* before = GetBuildingTypeModel(ROW_HALL)->model;
    ASSERT_NE(before, nullptr);
    gTileGroupLists[kSlot].clear();
    BuildModel(false, "");
    _OBJECT* b = Hall();
    EXPECT_EQ(do_ctrl_runNode(b, "c_insert"), 1);
    ASSERT_EQ(map.created.size(), 1u);
    EXPECT_EQ(map.created[0].group, inner);
}

TEST_F(Buildings, SelfDestructionRunsItsNodeOverTheFramesOrEndsAtOnce)
{
    BuildModel(false, "");
    BuildingTypeModel* m = GetBuildingTypeModel(ROW_HALL);
    ASSERT_TRUE(m && m->model);
    EXPECT_EQ(m->tileSet, kSlot);
    _OBJECT* b = Hall();
    do_ctrl_runDestroy(b, m->model, m->tileSet);
    EXPECT_EQ(b->sState, 2);
    EXPECT_TRUE(b->bDead) << "no c_destroy: dead at once";

    gTileGroupLists[kSlot].clear();
    ResetBuildingTypeModels();
    BuildModel(true, "WAIT 100;ADDOBJECTS CTYPE_01/c_controls/objs");
    m = GetBuildingTypeModel(ROW_HALL);
    _OBJECT* c = Hall(2000, 800);
    c->sState = 110;
    do_ctrl_runDestroy(c, m->model, m->tileSet); // 0-60 ms
    EXPECT_FALSE(c->bDead);
    EXPECT_EQ(c->lStateTime, 60);
    EXPECT_TRUE(map.created.empty());
    do_ctrl_runDestroy(c, m->model, m->tileSet); // 60-120 ms: the command at 100 runs, the node ends
    EXPECT_EQ(map.created.size(), 1u);
    EXPECT_TRUE(c->bDead);
    EXPECT_EQ(c->sState, 2);
    EXPECT_EQ(c->lStateTime, 120);
}

TEST_F(Buildings, ComplexGroundShadesInPassesOfFourTwoAndOne)
{
    const struct
    {
        int32_t count;
        bool flag;
        std::vector<int32_t> passes;
    } cases[] = {{7, false, {3, 2, 1}}, {5, false, {3, 1}}, {8, false, {3, 3}}, {0, false, {}}, {7, true, {7}}};
    for (const auto& c : cases)
        EXPECT_EQ(ComplexShadePasses(c.count, c.flag), c.passes) << c.count << " " << c.flag;

    BuildModel(false, "");
    net.beHost();
    _OBJECT* b = Hall();
    net.bytes.clear();
    do_complex_startBuild(b, 7, false);
    const std::vector<uint8_t> expected = {47, 0, static_cast<uint8_t>(b->sObjNr), static_cast<uint8_t>(b->sObjNr >> 8),
                                           7,  0, 0,                               0};
    EXPECT_EQ(net.bytes, expected);
}

TEST_F(Buildings, TilesTakeTheBuildStagesColourAndEqualFramesPlaceNothing)
{
    _OBJECT* b = Hall();
    _TILE plain, party;
    party.ulFlags = static_cast<uint32_t>(static_cast<uint8_t>(-97)) << 16; // seventh byte below -96
    EXPECT_EQ(do_model_colourMode(b, &plain), -1);
    EXPECT_EQ(do_model_colourMode(b, &party), static_cast<int16_t>(0xFF81));
    b->sBuildStage = 1;
    b->lBuildTime = 64000 / 32 * 5 + 10; // step 5 of 64 s
    EXPECT_EQ(do_model_colourMode(b, &party), 0x65);
    b->lBuildTime = 64000 + 2000; // past the end wraps in 5 bits
    EXPECT_EQ(do_model_colourMode(b, &plain), 0x60 + (33 & 0x1f));
    _OBJECT* quick = NewMain(1, ROW_FACTORY, 10, 10); // build time 0 divides by 1
    quick->sBuildStage = 1;
    quick->lBuildTime = 7;
    EXPECT_EQ(do_model_colourMode(quick, &plain), 0x67);

    std::vector<_TILE*> frames = {&plain, &party};
    int16_t placed = 1;
    do_model_placeTiles(b, placed, 1, frames, kSlot);
    EXPECT_EQ(placed, 1);
    // A cell outside the map (no map here) takes nothing, and the placed frame stays.
    placed = -1;
    do_model_placeTiles(b, placed, 0, frames, kSlot);
    EXPECT_EQ(placed, -1);
}

TEST_F(Buildings, ALayersFramesAreTheTilesOfTheModelsLayerGroupInOrder)
{
    BuildModel(false, "");
    CTileGroup* model = gTileGroupLists[kSlot].groups.front().get();
    ASSERT_TRUE(model->hasName("Complex_GROUP_HALL"));
    CTileGroup* frames = Boxed("C_Layer1", model, 0, 0); // names match without regard to case
    frames->members.push_back(Boxed("second", nullptr, 64, 0)->members.front());
    Boxed("c_layer2", frames, 128, 0);
    const std::vector<_TILE*> expected = frames->members;
    ASSERT_EQ(expected.size(), 2u);
    const BuildingTypeModel* m = GetBuildingTypeModel(ROW_HALL);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->model, model);
    EXPECT_TRUE(m->layerTiles[0].empty());
    EXPECT_EQ(m->layerTiles[1], expected);
    EXPECT_TRUE(m->layerTiles[2].empty()) << "a group inside another layer's group is not a layer";
    const BuildingTypeModel* none = GetBuildingTypeModel(ROW_FACTORY);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->model, nullptr);
    EXPECT_TRUE(none->layerTiles[1].empty()) << "a type without a model has no frames";
}

TEST_F(Buildings, APendingTileRequestHoldsEveryBuildingsTick)
{
    _OBJECT* a = Hall();
    _OBJECT* b = NewMain(1, ROW_FACTORY, 500, 500);
    b->sState = 2;
    b->sActionMode = 0;
    b->lActionModeDuration = 100;
    b->sActionModeSaved = 31;
    gTileRequest.state = 1;
    do_bldg_processDefault(a);
    do_bldg_processDefault(b);
    EXPECT_EQ(b->lActionModeElapsed, 0) << "held";
    gTileRequest.state = 2;
    do_bldg_processDefault(b);
    EXPECT_EQ(gTileRequest.state, 0) << "served";
    EXPECT_EQ(b->lActionModeElapsed, 0) << "serving ends the tick";
    do_bldg_processDefault(b);
    EXPECT_EQ(b->lActionModeElapsed, 60);
}

// A node that takes a group out of the map leaves the request to the building's own process
// routine, which must see it while it runs.
namespace {
TileRequest g_seenRequest;
void RecordRequest(_OBJECT*)
{
    g_seenRequest = gTileRequest;
}
} // namespace

TEST_F(Buildings, ANodesRemovalIsServedByTheBuildingsProcessAtOnce)
{
    BuildModel(false, "");
    Group("REMOVEGROUP CTYPE_01/GROUP_HALL", Group("c_gone", controls));
    _OBJECT* b = Hall();
    b->pfnProcess = RecordRequest;
    g_seenRequest = {};
    EXPECT_EQ(do_ctrl_runNode(b, "c_gone"), 1);
    EXPECT_EQ(g_seenRequest.state, 2);
    ASSERT_NE(g_seenRequest.group, nullptr);
    EXPECT_TRUE(g_seenRequest.group->hasName("GROUP_HALL"));
    EXPECT_EQ(g_seenRequest.x, 128 + 1000 - 160) << "the group's box at the building";
    EXPECT_EQ(g_seenRequest.value, kSlot);
    EXPECT_EQ(gTileRequest.state, 0) << "served";

    // Without a process routine the request is dropped, never left to hold every building.
    b->pfnProcess = nullptr;
    g_seenRequest = {};
    do_ctrl_runNode(b, "c_gone");
    EXPECT_EQ(g_seenRequest.state, 0);
    EXPECT_EQ(gTileRequest.state, 0);
}

TEST_F(Buildings, ActionModesStepOnTimeAnimationAndProduction)
{
    _OBJECT* b = NewMain(1, ROW_FACTORY, 500, 500);
    b->sState = 2;
    // Mode 0 without a duration stays.
    b->sActionMode = 0;
    b->lActionModeDuration = 0;
    for (int i = 0; i < 5; ++i)
        do_bldg_actionModes(b, 1000);
    EXPECT_EQ(b->sActionMode, 0);
    // With one it goes back to the saved mode and keeps the rest.
    do_obj_setActionMode(31, b, 0, 100);
    do_bldg_actionModes(b, 60);
    EXPECT_EQ(b->sActionMode, 0);
    do_bldg_actionModes(b, 60);
    EXPECT_EQ(b->sActionMode, 31);
    EXPECT_EQ(b->lActionModeElapsed, 20);
    // 31 waits for the animation to stop, then waits for work in 4.
    b->sAnimMode = 1;
    do_bldg_actionModes(b, 60);
    EXPECT_EQ(b->sActionMode, 31);
    b->sAnimMode = 3;
    do_bldg_actionModes(b, 60);
    EXPECT_EQ(b->sActionMode, 4);
    // A building that never started a frame animation has none to wait for.
    b->sAnimMode = 0;
    b->sActionMode = 31;
    do_bldg_actionModes(b, 60);
    EXPECT_EQ(b->sActionMode, 4);
    // A job taken: without carried objects the doors open (30); with them they are unloaded (7).
    bool job = false;
    GetBuildingHooks().TakeProductionJob = [&job](_OBJECT*) { return job; };
    do_bldg_actionModes(b, 60);
    EXPECT_EQ(b->sActionMode, 4);
    job = true;
    do_bldg_actionModes(b, 60);
    EXPECT_EQ(b->sActionMode, 30);
    do_bldg_actionModes(b, 60);
    EXPECT_EQ(b->sActionMode, 7) << "the stopped animation unloads";
    EXPECT_TRUE(b->lCmdFlags & CMDFLAG_CARRIES);
    // 3 sets the production bit of a producer on its way to 4.
    b->sActionMode = 3;
    do_bldg_actionModes(b, 60);
    EXPECT_EQ(b->sActionMode, 4);
    EXPECT_TRUE(b->lCmdFlags & CMDFLAG_PRODUCES);
}

TEST_F(Buildings, ResearchTakesAHundredPeriodsOfTheUpgradesTime)
{
    g_Parties[1].upgradeStates.assign(32, 0);
    _OBJECT* lab = Hall();
    lab->sTypeParam = ROW_UPGRADE;
    lab->sActionMode = 1014;
    int32_t elapsed = 0;
    while (lab->sActionMode == 1014 && elapsed < 60000) {
        do_bldg_actionModes(lab, 50);
        elapsed += 50;
    }
    EXPECT_EQ(elapsed, 20000);
    EXPECT_EQ(lab->sActionMode, 0);
    EXPECT_FLOAT_EQ(lab->fProgress, 0.0f);
    EXPECT_EQ(g_Parties[1].upgradeStates[ROW_UPGRADE], 2);

    // A research time of 0 holds the period at 1 ms.
    _OBJECT* quick = Hall(3000, 3000);
    quick->sTypeParam = ROW_FACTORY;
    quick->sActionMode = 1014;
    do_bldg_actionModes(quick, 99);
    EXPECT_NEAR(quick->fProgress, 0.99f, 1e-4f);
    EXPECT_EQ(quick->timers[0].period, 1);
}

TEST_F(Buildings, DeconstructionRefundsByTheBuildingsStage)
{
    std::vector<CPrice> refunds;
    GetObjectHooks().resnet.addResources = [&refunds](int16_t, CPrice& p) {
        refunds.push_back(p);
        return true;
    };
    g_lGameTick = 10000;
    const struct
    {
        int16_t stage;
        int32_t placed;
        float factor;
    } cases[] = {{1, 6000, 1.0f}, {1, 5000, 1.0f}, {1, 4999, 2.0f}, {0, 6000, 3.0f}};
    for (const auto& c : cases) {
        _OBJECT* b = Hall();
        b->usEnergy = b->usMaxEnergy = 500;
        b->sBuildStage = c.stage;
        b->lPlacedTime = c.placed;
        refunds.clear();
        do_obj_deconstruct(b);
        ASSERT_EQ(refunds.size(), 1u);
        EXPECT_FLOAT_EQ(refunds[0].amounts[0], 100.0f * c.factor) << c.stage << " " << c.placed;
        EXPECT_FLOAT_EQ(refunds[0].amounts[3], 400.0f * c.factor);
        EXPECT_EQ(b->usEnergy, 0);
        refunds.clear();
        do_obj_deconstruct(b);
        EXPECT_TRUE(refunds.empty() || !b->bDead) << "a dead building refunds nothing";
    }
    // A client asks the host.
    net.beClient();
    _OBJECT* b = Hall();
    b->sHostObjNr = 77;
    refunds.clear();
    do_obj_deconstruct(b);
    EXPECT_TRUE(refunds.empty());
    const std::vector<uint8_t> request = {0x15, 0x01, 77, 0, static_cast<uint8_t>(b->uid), static_cast<uint8_t>(b->uid >> 8),
                                          static_cast<uint8_t>(b->uid >> 16), static_cast<uint8_t>(b->uid >> 24)};
    EXPECT_EQ(net.immediate, request);
}

TEST_F(Buildings, TheFreeSpotSearchTriesRowsThenColumns)
{
    _OBJECT* b = Hall(1000, 1000);
    int32_t dx = 99, dy = 99;
    ASSERT_TRUE(do_group_placeAround(b, 32, dx, dy));
    EXPECT_EQ(dx, -64);
    EXPECT_EQ(dy, -64);
    GetBuildingHooks().isCellTakenByOtherGroup = [](const _OBJECT*, int32_t x, int32_t y) {
        return !(x == 1000 + 32 && y == 1000 - 32);
    };
    ASSERT_TRUE(do_group_placeAround(b, 32, dx, dy));
    EXPECT_EQ(dx, 32);
    EXPECT_EQ(dy, -32);
    GetBuildingHooks().isCellTakenByOtherGroup = [](const _OBJECT*, int32_t, int32_t) { return true; };
    EXPECT_FALSE(do_group_placeAround(b, 32, dx, dy));
}

} // namespace
