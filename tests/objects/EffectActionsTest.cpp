// Effect actions: the weighted pick with its followers, free casts, effect lists with stop and
// running tests, layer animations and the base ground, with the host's messages.
#include "objects/effects/EffectActions.h"

#include "gfx/G3DMeshSet.h"
#include "gfx/GfxSet.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/effects/Effects.h"
#include "objects/data/GameDataLoading.h"
#include "objects/MessageSplit.h"
#include "objects/store/ObjectSet.h"
#include "objects/EffectRecords.h"
#include "support/ObjectWorld.h"

#include <algorithm>

using namespace km;
using V = km::ItemDbValue;

namespace {

using objtest::COL_FX;
constexpr int16_t COL_PICK = 451;
constexpr int16_t COL_JOIN = 452;
constexpr int16_t COL_LAYERS = 453;

using objtest::FxRecord;

// Joins the records into one flat list without marks between them. Every record must have its full
// 18 fields, or all those after it would be read from the wrong place.
V Records(std::vector<std::vector<V>> records)
{
    std::vector<V> all;
    for (auto& r : records)
        all.insert(all.end(), r.begin(), r.end());
    return V::List(all);
}

std::vector<std::string> g_actionCalls;

// Gives the unit and building types their effect columns and records the layer and model node
// hooks as text, so a test can compare what was asked for and in which order.
class EffectActions : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Rows 20-22 are effect types with sprites.
        for (int16_t row : {20, 21, 22})
            extraCells[row][170] = V::String("fxset");
        // Weights 1 and 3, so row 21 should come in three casts of four.
        extraCells[objtest::ROW_UNIT][COL_FX] = Records({FxRecord(1, 20), FxRecord(3, 21)});
        // Only rows 20 and 22 can be picked, at 2 to 1. Row 21 has weight 0 and belongs to the
        // record before it.
        extraCells[objtest::ROW_UNIT][COL_PICK] = Records({FxRecord(2, 20), FxRecord(0, 21), FxRecord(1, 22)});
        extraCells[objtest::ROW_UNIT][COL_JOIN] = Records({FxRecord(1, 20, 1)});
        std::vector<V> layers(24, V::Int(0));
        // The list has two halves of 12, and the same place in each names a layer: 1 in the first
        // half and 2 in the second.
        layers[7] = V::Int(1);
        layers[12 + 7] = V::Int(2);
        extraCells[objtest::ROW_BUILDING][COL_LAYERS] = V::List(layers);
        ObjectWorld::SetUp();
        auto* set = new CGfxSet();
        set->set(0, pureGfx_create8Bit(2, 2));
        gResGfx.add("fxset", set, 0);
        g_actionCalls.clear();
        EffectActionHooks& h = GetEffectActionHooks();
        h.placeLayerTiles = [](_OBJECT*, int32_t layer, int32_t selector) {
            g_actionCalls.push_back("place " + std::to_string(layer) + " " + std::to_string(selector));
        };
        h.removeLayerTiles = [](_OBJECT*, int32_t layer, bool) { g_actionCalls.push_back("remove " + std::to_string(layer)); };
        h.runModelNode = [](_OBJECT*, const char* node) { g_actionCalls.push_back(node); };
        unit = NewMain(1, objtest::ROW_UNIT);
    }
    void TearDown() override
    {
        GetEffectActionHooks() = EffectActionHooks{};
        gRecordEffects = 0;
        ObjectWorld::TearDown();
        // Cleared after the base TearDown, because effect objects point to these sprites through
        // otao.pSprites.
        gResGfx.clear();
    }
    // Rows of the effect objects made, in creation order (their uids count up).
    std::vector<int16_t> madeRows() const
    {
        std::vector<const _OBJECT*> made;
        for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext)
            if (IsEffectObject(static_cast<const _OBJECT*>(n->pObj)))
                made.push_back(static_cast<const _OBJECT*>(n->pObj));
        // The order of the object list is not relied on. Sorting by uid puts new effects at the
        // end, which lets a test cut off those it has already seen.
        std::sort(made.begin(), made.end(), [](const _OBJECT* a, const _OBJECT* b) { return a->uid < b->uid; });
        std::vector<int16_t> rows;
        for (const _OBJECT* o : made)
            rows.push_back(o->sGroup);
        return rows;
    }
    _OBJECT* unit = nullptr;
};

// Three quarters of 400 casts are 300. The standard deviation is about 8.7, so a margin of 40 is
// more than four times that and a fair draw hardly ever fails.
TEST_F(EffectActions, WeightsPickInProportion)
{
    for (int i = 0; i < 400; ++i)
        do_fx_start(unit, COL_FX, false);
    const auto rows = madeRows();
    ASSERT_EQ(rows.size(), 400u);
    const auto second = std::count(rows.begin(), rows.end(), int16_t(21));
    EXPECT_NEAR(second, 300, 40);
}

TEST_F(EffectActions, WeightZeroRecordsFollowThePick)
{
    for (int i = 0; i < 60; ++i) {
        const size_t before = madeRows().size();
        do_fx_start(unit, COL_PICK, false);
        const auto rows = madeRows();
        // What this one cast made: everything behind the rows counted before it. It is either 20
        // with its follower 21 or 22 alone; 21 never comes by itself.
        const std::vector<int16_t> made(rows.begin() + static_cast<long>(before), rows.end());
        const bool firstPick = made == std::vector<int16_t>{20, 21};
        const bool thirdPick = made == std::vector<int16_t>{22};
        EXPECT_TRUE(firstPick || thirdPick) << made.size();
    }
}

// A type whose graphics come from a .g3d section holds the loaded meshes in its row: the effects
// of that type draw them. Its name, if it kept one, no longer decides.
TEST_F(EffectActions, AnEffectTypesLoadedMeshesAreWhatItsEffectsDraw)
{
    CG3DMeshSet meshes;
    // The name "fxset" has to go first, as the pointer takes over the very same cell. Row 20 keeps
    // its name for comparison.
    g_ItemDb.releaseCell(21, 170, 0);
    auto* cell = new CItemDbPointerCell(static_cast<void*>(&meshes));
    ASSERT_TRUE(g_ItemDb.setCell(21, 170, 0, cell));
    // Enough casts for both rows to turn up: at one in four, row 20 is missed in about one run of
    // 100,000.
    for (int i = 0; i < 40; ++i)
        do_fx_start(unit, COL_FX, false);
    int fromMeshes = 0, fromName = 0;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* e = static_cast<const _OBJECT*>(n->pObj);
        if (!IsEffectObject(e))
            continue;
        if (e->sGroup == 21) {
            EXPECT_EQ(e->otao.pShapes, static_cast<GfxShapeList*>(&meshes));
            EXPECT_EQ(e->otao.pSprites, nullptr);
            ++fromMeshes;
        } else {
            EXPECT_NE(e->otao.pSprites, nullptr) << "row 20 keeps its named frame list";
            ++fromName;
        }
    }
    EXPECT_GT(fromMeshes, 0);
    EXPECT_GT(fromName, 0);
}

TEST_F(EffectActions, HostRecordsCastsAndParents)
{
    net.beHost();
    gRecordEffects = 1;
    do_fx_start(unit, COL_FX, true);
    // The unit has nothing in column 499, so this start must send no message, not even the cast.
    do_fx_start(unit, 499, true);
    do_fx_castFree(10.5f, 20.0f, objtest::ROW_UNIT, COL_FX, true);
    const auto m = objtest::SplitMessages(net.bytes);
    std::vector<int16_t> ids;
    for (const auto& s : m)
        ids.push_back(s.id);
    // The cast on the unit announces its parent before the effect itself. The free cast has no
    // parent, so no such message comes between its two.
    EXPECT_EQ(ids, (std::vector<int16_t>{NETMSG_FXE_CAST, NETMSG_SETOTAOPARENT, NETMSG_ADDOTAO_PARAM,
                                         NETMSG_FXE_CAST_FREE, NETMSG_ADDOTAO_PARAM}));
    EXPECT_EQ(m[0].i16(2), COL_FX);
    EXPECT_EQ(m[3].i16(8), objtest::ROW_UNIT);
}

// Effects that join are kept in the unit's list under the column they were started from, and that
// column is the key for the running test and the stop.
TEST_F(EffectActions, JoinedEffectsRunAndStopByKey)
{
    net.beHost();
    EXPECT_FALSE(do_fx_isRunning(unit, COL_JOIN));
    do_fx_start(unit, COL_JOIN, false);
    do_fx_start(unit, COL_JOIN, false);
    EXPECT_TRUE(do_fx_isRunning(unit, COL_JOIN));
    net.bytes.clear();
    // A stop that finds nothing to end must not cost a message either.
    do_fx_stop(unit, COL_FX);
    EXPECT_TRUE(net.bytes.empty()) << "no effect with that key";
    // A single stop and a single message cover both starts and leave the list empty.
    do_fx_stop(unit, COL_JOIN);
    EXPECT_FALSE(do_fx_isRunning(unit, COL_JOIN));
    const auto m = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, NETMSG_FXE_STOP);
    EXPECT_EQ(static_cast<CObjectSet*>(unit->pFxList)->size(), 0);
}

// The first start places layers 1 and 2, one from each half of the list, with -1 as the selector.
// The stop's removals begin at index 4, behind the entries of both starts. After it the animation
// state is 0 again while the build stage stands at 1.
TEST_F(EffectActions, LayerAnimationsAndBuildStageFrames)
{
    _OBJECT* b = NewMain(1, objtest::ROW_BUILDING);
    b->lBuildTime = 500;
    do_tg_animStateStart(b, COL_LAYERS, 0);
    do_tg_animStateStart(b, COL_LAYERS, 1);
    do_tg_animStateStop(b, COL_LAYERS);
    ASSERT_GE(g_actionCalls.size(), 6u);
    EXPECT_EQ(g_actionCalls[0], "place 1 -1");
    EXPECT_EQ(g_actionCalls[1], "place 2 -1");
    EXPECT_EQ(g_actionCalls[4], "remove 1");
    EXPECT_EQ(b->sAnimState, 0);
    EXPECT_EQ(b->sBuildStage, 1);
}

// With the probe attribute, neither start nor stop may touch the tiles. Removing the base ground
// still runs its model node, so that call is not held back by the attribute.
TEST_F(EffectActions, ProbeBuildingPlacesNoTiles)
{
    _OBJECT* b = NewMain(1, objtest::ROW_BUILDING);
    b->lAttrs4 |= ATTR4_PROBE;
    do_tg_animStateStart(b, COL_LAYERS, 0);
    do_tg_animStateStop(b, COL_LAYERS);
    EXPECT_TRUE(g_actionCalls.empty());
    do_ctrl_killBaseGround(b);
    EXPECT_EQ(g_actionCalls, std::vector<std::string>{"c_killbaseground"});
}

} // namespace
