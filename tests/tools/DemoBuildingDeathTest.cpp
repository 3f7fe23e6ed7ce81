// The demo's buildings fall in with a sound and an explosion: the death line of every building row
// plays its death sound list, whose sound row names the file the sounds generator writes, and casts
// its death explosion, an effect type whose frames load from the effect art's mesh file. Every
// building a model is drawn for shows its construction stages through its row's event lines.
#include "tools/DemoAudio.h"
#include "tools/DemoEffectArt.h"
#include "tools/DemoTileSets.h"
#include "tools/ItemDbText.h"

#include "TestSourceDir.h"
#include "gfx/EngineTestSupport.h"
#include "gfx/G3DMeshSet.h"
#include "gfx/GfxCache.h"
#include "gfx/GameResources.h"
#include "gfx/GfxEngine.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "objects/effects/EffectActions.h"
#include "objects/effects/Effects.h"
#include "objects/events/EventLines.h"
#include "objects/data/GameDataLoading.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectHooks.h"
#include "services/GameClock.h"
#include "support/GoldenImage.h"
#include "support/ObjectWorld.h"
#include "support/TempDir.h"
#include "units/EffectObjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace km;

namespace {

constexpr int32_t kDeathEvent = 295;
constexpr int16_t kDeathSounds = 596;
constexpr int16_t kCollapseRow = 1275;
constexpr int16_t kSoundFile = 77;
constexpr int16_t kClassColumn = 98;
constexpr int32_t kFxStart = 2;
constexpr int16_t kEffectRecordValues = 18;

// Rows of the buildings (class 4).
std::vector<int16_t> BuildingRows()
{
    std::vector<int16_t> rows;
    for (int16_t row = 0; row < g_ItemDb.getRowCount(); ++row)
        if (g_ItemDb.getInt(row, kClassColumn) == 4)
            rows.push_back(row);
    return rows;
}

// The columns the row's death lines cast effects of.
std::vector<int16_t> DeathEffectColumns(int16_t row)
{
    std::vector<int16_t> columns;
    const int32_t n = g_ItemDb.getCount(row, static_cast<int16_t>(kDeathEvent));
    for (int32_t line = 0; line + 7 <= n; line += 7)
        if (g_ItemDb.getInt(row, static_cast<int16_t>(kDeathEvent), static_cast<int16_t>(line + 1)) == kFxStart)
            columns.push_back(static_cast<int16_t>(
                g_ItemDb.getInt(row, static_cast<int16_t>(kDeathEvent), static_cast<int16_t>(line + 2))));
    return columns;
}

std::vector<const _OBJECT*> Effects()
{
    std::vector<const _OBJECT*> effects;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext)
        if (const auto* obj = static_cast<const _OBJECT*>(n->pObj); IsEffectObject(obj))
            effects.push_back(obj);
    return effects;
}

class DemoBuildingDeath : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        const std::string text = std::string(KM_TEST_SOURCE_DIR) + "/../../data/items/tkdb.txt";
        std::string error;
        ASSERT_TRUE(demo::BuildItemDbFile(text, dir / "demo.idb", &error)) << error;
        ASSERT_TRUE(g_ItemDb.load((dir / "demo.idb").c_str())) << g_ItemDb.getErrorText();
        saved = GetObjectHooks().later.do_sound_start;
        GetObjectHooks().later.do_sound_start = [this](_OBJECT* obj, int16_t column) {
            played.push_back({obj ? obj->sGroup : int16_t(-1), column});
        };
    }
    void TearDown() override
    {
        GetObjectHooks().later.do_sound_start = saved;
        releaseTypeGraphics();
        ObjectWorld::TearDown();
    }
    // The effect types' meshes and textures, when a test loaded them.
    static void releaseTypeGraphics()
    {
        ResetGameDataLoading();
        gGfxRefs.resetAll();
        gResGfx.clear();
    }

    struct Played
    {
        int16_t row, column;
        bool operator==(const Played&) const = default;
    };
    std::vector<Played> played;
    decltype(ObjectLaterHooks::do_sound_start) saved;
};

} // namespace

TEST_F(DemoBuildingDeath, EveryBuildingsDeathLinePlaysTheCollapseSound)
{
    for (const int16_t row : {16, 19, 334, 343, 684, 712}) {
        SCOPED_TRACE(g_ItemDb.getRowName(row));
        played.clear();
        _OBJECT* building = NewMain(1, row, 600.0f, 600.0f);
        ASSERT_NE(building, nullptr);
        do_event_fire(building, kDeathEvent, true);
        EXPECT_EQ(played, (std::vector<Played>{{row, kDeathSounds}}));
        // One group: weight 1, at the building, the collapse without delay.
        EXPECT_EQ(g_ItemDb.getInt(row, kDeathSounds, 0), 1);
        EXPECT_EQ(g_ItemDb.getInt(row, kDeathSounds, 1), 0);
        EXPECT_EQ(g_ItemDb.getInt(row, kDeathSounds, 2), kCollapseRow);
    }
    const char* file = g_ItemDb.getString(kCollapseRow, kSoundFile);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file, "buildings\\collapse.wav");

    // The sounds generator writes it, a second of sound or more.
    testsupport::TempDir out;
    std::string error;
    ASSERT_TRUE(demo::WriteDemoSounds(out.path(), &error)) << error;
    const std::filesystem::path wav = out / "SFX/buildings/collapse.wav";
    ASSERT_TRUE(std::filesystem::exists(wav));
    EXPECT_GE(std::filesystem::file_size(wav), static_cast<uintmax_t>(demo::kSoundRate * 2));
}

// The construction's start and each stage passed start the site's layer animation with build
// stage 1 (the stage's shade), the end with stage 0 (the plain picture), for every building the
// tile sets draw a model of.
TEST_F(DemoBuildingDeath, EveryModelledBuildingShowsItsConstructionStagesThroughItsSiteLayer)
{
    constexpr int16_t kSiteLayer = 593;
    struct Start
    {
        int16_t column;
        int32_t stage;
        bool operator==(const Start&) const = default;
    };
    std::vector<Start> starts;
    GetObjectHooks().later.do_tg_animStateStart = [&starts](_OBJECT*, int16_t column, int32_t stage) {
        starts.push_back({column, stage});
    };
    for (const demo::BuildingModel& model : demo::BuildingModels()) {
        SCOPED_TRACE(model.typeName);
        int16_t row = -1;
        for (int16_t r = 0; r < g_ItemDb.getRowCount() && row < 0; ++r)
            if (const char* name = g_ItemDb.getRowName(r); name && std::strcmp(name, model.typeName) == 0)
                row = r;
        ASSERT_GE(row, 0);
        _OBJECT* building = NewMain(1, row, 600.0f, 600.0f);
        ASSERT_NE(building, nullptr);
        starts.clear();
        for (const int32_t event : {360, 361, 361, 307})
            do_event_fire(building, event, false);
        EXPECT_EQ(starts, (std::vector<Start>{{kSiteLayer, 1}, {kSiteLayer, 1}, {kSiteLayer, 1}, {kSiteLayer, 0}}));
        // One record: layer 0, frame 0 (the model's one frame of it).
        EXPECT_EQ(g_ItemDb.getCount(row, kSiteLayer), 12);
    }
}

// Every building's death line casts an effect column whose records name effect types; the types'
// frames load from the mesh file the effect art writes (the section of columns 168 and 169, with
// its texture), and the death makes one effect of those frames for each record, at the building.
TEST_F(DemoBuildingDeath, EveryBuildingsDeathLineCastsAnExplosionWhoseFramesLoad)
{
    testsupport::TempWorkDir install;
    ASSERT_TRUE(install.entered());
    std::string error;
    ASSERT_TRUE(demo::WriteEffectArt(install.path(), &error)) << error;
    InstallGameResourceLists();
    LoadTypeGfxSections();
    InstallEffectActions();

    const std::vector<int16_t> buildings = BuildingRows();
    ASSERT_GE(buildings.size(), 6u);
    for (const int16_t row : buildings) {
        SCOPED_TRACE(g_ItemDb.getRowName(row));
        const std::vector<int16_t> columns = DeathEffectColumns(row);
        ASSERT_EQ(columns.size(), 1u) << "one explosion cast by the death line";
        const int16_t column = columns[0];
        const int32_t values = g_ItemDb.getCount(row, column);
        ASSERT_GT(values, 0);
        ASSERT_EQ(values % kEffectRecordValues, 0);
        const int32_t records = values / kEffectRecordValues;
        // The first record is the pick; the others have weight 0 and go with it.
        EXPECT_GT(g_ItemDb.getInt(row, column, 0), 0);
        for (int32_t r = 0; r < records; ++r) {
            SCOPED_TRACE(r);
            const auto at = [r](int element) { return static_cast<int16_t>(r * kEffectRecordValues + element); };
            const auto kind = static_cast<int16_t>(g_ItemDb.getInt(row, column, at(1)));
            ASSERT_GT(kind, 0) << "an effect type row, not a built-in kind";
            if (r > 0) {
                EXPECT_EQ(g_ItemDb.getInt(row, column, at(0)), 0);
            }
            auto* meshes = static_cast<CG3DMeshSet*>(GetItemDbPointer(g_ItemDb, kind, 170));
            ASSERT_NE(meshes, nullptr) << "the frames of row " << kind << " did not load";
            EXPECT_GE(meshes->shapeCount(), 8);
            EXPECT_NE(GetItemDbPointer(g_ItemDb, kind, 184), nullptr) << "its texture";
            EXPECT_NE(gResGfx.find(meshes->textureName.c_str()), nullptr);
        }

        _OBJECT* building = NewMain(1, row, 600.0f, 640.0f);
        ASSERT_NE(building, nullptr);
        const size_t before = Effects().size();
        do_event_fire(building, kDeathEvent, true);
        const std::vector<const _OBJECT*> effects = Effects();
        ASSERT_EQ(effects.size(), before + static_cast<size_t>(records));
        for (size_t i = before; i < effects.size(); ++i) {
            const _OBJECT* e = effects[i];
            EXPECT_EQ(e->otao.sKind, g_ItemDb.getInt(row, column, 1));
            EXPECT_EQ(e->otao.pShapes, static_cast<GfxShapeList*>(
                                           static_cast<CG3DMeshSet*>(GetItemDbPointer(g_ItemDb, e->otao.sKind, 170))));
            EXPECT_GT(e->otao.lLifetime, 0);
            EXPECT_NEAR(e->fX, 600.0f, 1.0f);
            EXPECT_NEAR(e->fY, 640.0f, 1.0f);
        }
    }
}

namespace {

constexpr int kView = 160;

// The explosion as a player sees it, on the software back-end: a building's death explosion drawn
// from the demo's own row and art.
class DemoBuildingExplosionGolden : public DemoBuildingDeath
{
protected:
    void SetUp() override
    {
        DemoBuildingDeath::SetUp();
        ASSERT_TRUE(install.entered());
        std::string error;
        ASSERT_TRUE(demo::WriteEffectArt(install.path(), &error)) << error;
        InstallGameResourceLists();
        LoadTypeGfxSections();
        InstallEffectActions();
        gfxtest::ResetEngineStatics();
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, kView, kView, 0, 0, false, 32, 1), 0);
        // The texture draws from a cache of its kind, as in the game.
        engine.gfxCachesCreate(1, CT_ALPHA4444, 256, 256);
        SetObjectDrawEngine(&engine);
        // The building stands in the middle of the view.
        GetObjectHooks().shell.getView = [] { return ObjectViewRect{520, 560, kView, kView, 1.0f}; };
        InstallEffectObjects();
    }
    void TearDown() override
    {
        GetEffectRoutines() = EffectRoutines{};
        SetObjectDrawEngine(nullptr);
        // The meshes and the texture leave the engine's pools and caches before it goes.
        releaseTypeGraphics();
        engine.free();
        DemoBuildingDeath::TearDown();
    }
    static uint32_t Pixel(int x, int y) { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0x00FFFFFFu; }

    testsupport::TempWorkDir install;
    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{[] { return std::make_unique<gfxtest::FakeDriver>(); }};
    gfxtest::RecordingSubApi api;
    CGfxEngine engine;
};

} // namespace

// 400 ms after a barrack died: the fireball near its fullest, pale in the middle, and the first
// burst beside it, the second just begun; the smoke has not started.
TEST_F(DemoBuildingExplosionGolden, ABarracksExplosionPartWayThroughItsLife)
{
    _OBJECT* barrack = NewMain(1, 16, 600.0f, 640.0f);
    ASSERT_NE(barrack, nullptr);
    DrawSeedRand(1);
    const size_t before = Effects().size();
    do_event_fire(barrack, kDeathEvent, true);
    std::vector<_OBJECT*> made;
    for (const _OBJECT* e : Effects())
        made.push_back(const_cast<_OBJECT*>(e));
    made.erase(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(made.size(), 4u);
    // The frames lived through, drawn into pipes that are not kept (the draw moves the effects).
    g_lFrameTicks = 16;
    for (int frame = 0; frame < 25; ++frame) {
        engine.resetPipe();
        engine.beginPipe();
        for (_OBJECT* e : made) {
            e->pfnProcess(e);
            e->pfnDraw(e);
        }
        engine.endPipe();
    }
    engine.resetPipe();
    engine.sceneBegin();
    engine.setDrawMode(7);
    engine.setColor(0xFF000000);
    engine.drawRect(nullptr, 0, 0, kView - 1, kView - 1);
    engine.beginPipe();
    for (_OBJECT* e : made) {
        e->pfnProcess(e);
        e->pfnDraw(e);
        EXPECT_FALSE(e->bDeleteMark);
    }
    engine.endPipe();
    // What the recording put into the texture caches goes to their pages, as each frame does.
    engine.gfxCachesUnlock();
    engine.replayPipe();
    engine.sceneEnd();
    // Something of the fire shows, in the middle.
    EXPECT_GT((Pixel(kView / 2, kView / 2) >> 16) & 0xFF, 150u);
    EXPECT_TRUE(testsupport::MatchesGolden(testsupport::EncodeRuns(kView, kView, Pixel),
                                           std::string(KM_TEST_SOURCE_DIR) + "/golden/building_explosion.txt"));
}
