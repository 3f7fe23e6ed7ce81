// Damaged level files: ".OBD" files, fog states and level ini files load cleanly or fail cleanly.
#include "MapTestSupport.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"
#include "kmgen_lib/ObjectList.h"
#include "map/3DShapeGrid.h"
#include "map/FogOfWarMap.h"
#include "map/Level.h"
#include "map/LevelObjects.h"
#include "map/MapLayers.h"
#include "gfx/NamedRef.h"
#include "map/TileActionData.h"
#include "map/Tiles.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectStore.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "support/BoxAnswers.h"
#include "support/LevelFixture.h"
#include "support/QuietErrors.h"
#include "support/Mutation.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace km;
using testsupport::ForEachMutant;
using testsupport::Mutant;
using testsupport::MutationPlan;

namespace {

using testsupport::QuietRaise;

// Runs the level readers over many damaged or random inputs and checks that each result is either
// usable or refused without traces. A test first builds valid input, then changes it in a loop,
// loads it and uses whatever was accepted: names are read to their end, shapes are built and
// processed, fog is queried and faded. The object store, the hooks and the temporary folder are
// shared by the rounds of a test, so rounds that fill global lists empty them again before the
// next one.
struct LevelRobustness : ::testing::Test
{
    LevelRobustness() : fixture(dir.path()), folder(dir.path()), boxes(platform::BoxAnswer::Ok) {}
    void SetUp() override
    {
        SetMapHooks(&hooks);
        _exception::setErrorHook(QuietRaise);
        g_ItemDb.clear();
        InitObjectStore();
    }
    void TearDown() override
    {
        DeleteAllObjects();
        for (PartyRecord& p : g_Parties)
            p = PartyRecord{};
        _exception::setErrorHook(nullptr);
        SetMapHooks(nullptr);
        ResetLevelHooks();
    }
    testsupport::TempDir dir;
    testsupport::LevelFixture fixture;
    testsupport::CurrentFolderScope folder;
    testsupport::BoxAnswers boxes;
    maptest::RecordingHooks hooks;
};

} // namespace

TEST_F(LevelRobustness, DamagedObjectFilesLoadOrFailCleanly)
{
    fixture.typeNames = {"zero", "one", "two"};
    testsupport::FixtureLevel level;
    // The valid file has names, parameters, placements and a shape with a vertex, so the changed
    // bytes can hit each of these parts.
    level.placements = {{1, 1, 10, 20, 1, OPSF_CREATE, "first", "grp"}, {2, 2, 30, 40, 2, 0, "", "p"}};
    testsupport::FixtureShape shape;
    shape.cvs = {testsupport::FixtureCV(0, 0, 1, 2, 3)};
    level.shapes = {shape};
    ASSERT_TRUE(fixture.writeLevel(level));
    const std::string file = fixture.levelFile("mission1", ".OBD");
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(file);
    auto table = std::make_unique<OpsTable>();
    MutationPlan plan;
    plan.count = 600;
    plan.truncations = 120;
    int loaded = 0;
    // Each mutant overwrites the same file, and the same table is reused without clearing it, so
    // the loader also has to cope with the contents of the round before.
    ForEachMutant(bytes, plan, [&](const Mutant& m) {
        ASSERT_TRUE(testsupport::WriteBytes(file, m.bytes)) << m.what;
        if (LoadLevelObjects("Levels\\mission1", table.get(), 0) == 0)
            ++loaded;
        // Checked after a refused load as well: the loop below trusts sCount as its limit in both
        // cases.
        ASSERT_GE(table->sCount, 0) << m.what;
        ASSERT_LE(table->sCount, kMaxOpsRecords) << m.what;
        for (int32_t i = 0; i < table->sCount; ++i) {
            const _OPSRECORD& r = table->records[i];
            // The length is not needed; the call walks the name up to its terminator, which a name
            // without one would not survive.
            if (r.pName)
                (void)std::strlen(r.pName);
            if (r.pParam1 && r.pParam1->getName()) {
                // At most 1023 characters, which with the terminator makes 1024 bytes.
                ASSERT_LE(std::strlen(r.pParam1->getName()), 1023u) << m.what;
            }
        }
        for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
            const auto* obj = static_cast<const _OBJECT*>(n->pObj);
            if (C3DShapeGrid* shape = obj->pShape) {
                // The mesh, its cells and its box come from whatever the file held.
                shape->build();
                shape->prepare();
                int32_t box[4];
                // The corners are compared only when the shape reports a box; otherwise the array
                // was never given values.
                if (shape->getBoundingBox(box)) {
                    ASSERT_LE(box[0], box[2]) << m.what;
                }
                shape->process(16, true);
            }
        }
        // Without this, the shapes of earlier mutants would stay in the list and be built again in
        // each later round.
        DeleteAllObjects();
    });
    ClearLevelObjects(table.get());
    // If each mutant were refused, the checks above would hardly have run, so at least one load
    // has to succeed.
    EXPECT_GT(loaded, 0);
}

TEST_F(LevelRobustness, DamagedFogStatesAreTakenWholeOrNotAtAll)
{
    CFogOfWarMap fog;
    fog.create(128, 700, 500);
    CFogOfWarMap::revealCircle(10, &fog, 300.0f, 200.0f, 256.0f, false);
    _datastream saved(256);
    ASSERT_TRUE(fog.state_get(saved));
    // Only the bytes up to the write position belong to the state; the buffer behind it may be
    // larger.
    const std::vector<uint8_t> bytes(saved.getBuffer(), saved.getBuffer() + saved.getPos());
    MutationPlan plan;
    plan.count = 1500;
    // The cell size, width and height words of the block.
    plan.fields = {{bytes.size() - 17, 4}, {bytes.size() - 13, 4}, {2 + 6 + 3 + 2, 4}, {2 + 6 + 3 + 6, 4}};
    ForEachMutant(bytes, plan, [&](const Mutant& m) {
        CFogOfWarMap target;
        target.create(128, 300, 300);
        // A mark in the target. If the state is refused, this value must still be there, which
        // shows that nothing was copied before the decision.
        target.cell_set(2, 2, 0x0500);
        _datastream in(m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
        // An accepted state may bring any size, so the checks ask only for a positive cell width
        // and two bytes per cell, and then use the map. A refused one must leave the width of 4
        // that create gave for 300 by 300.
        if (target.state_set(in)) {
            ASSERT_GT(target.fCellWidth, 0.0f) << m.what;
            ASSERT_EQ(target.getBytesPerCell(), 2) << m.what;
            (void)target.isCovered(100.0f, 100.0f);
            target.fadeStep(true);
        } else {
            ASSERT_EQ(target.getWidth(), 4) << m.what;
            ASSERT_EQ(target.cell_get(2, 2), 0x0500u) << m.what;
        }
    });
}

TEST_F(LevelRobustness, DamagedLevelIniFilesGiveValuesOrDefaults)
{
    // Pieces of real ini files mixed with awkward ones: a number too large for 32 bits, stray
    // quotes and signs, and a run of 300 letters that is longer than the 255 characters the
    // script, graphics and level names may have.
    const std::vector<std::string> vocabulary = {"[General]", "\n",          "Name=",     "MaxTechPoints=",
                                                 "ChipOccurence=", "script=", "AddGFX=",  "99999999999999",
                                                 "-",         "12",          "\r\n",      std::string(300, 'x'),
                                                 "[Other]",   "=",           "\"",        "ResourcesParty1=G5 R"};
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    testsupport::MutationRandom random(7);
    std::vector<std::pair<int16_t, CPrice>> added;
    GetLevelHooks().addResources = [&](int16_t party, const CPrice& p) { added.emplace_back(party, p); };
    // LoadLevelPartyResources takes no argument, so the level it works on is named through this
    // hook.
    GetLevelHooks().currentLevel = [] { return std::string("mission1"); };
    for (int i = 0; i < 300; ++i) {
        const std::string text = testsupport::RandomText(random, vocabulary, 12);
        dir.write("Levels/mission1.ini", text);
        LoadLevelIni("mission1");
        ASSERT_LT(std::strlen(gLevelScript), 256u) << text;
        ASSERT_LT(std::strlen(gLevelAddGfx), 256u) << text;
        LoadLevelPartyResources();
        int32_t count = 0;
        BuildLevelList("Levels\\", count);
        // There is one ini file in the folder, so the list has one entry whatever its text says,
        // even when the name is missing.
        ASSERT_EQ(count, 1) << text;
        ASSERT_LT(std::strlen(gLevelNames[0]), 256u) << text;
        ClearLevelList();
    }
}

TEST_F(LevelRobustness, TileSetNamesOfAnyLengthLoadOrLeaveTheirSlotEmpty)
{
    // Names as an independent writer may store them: empty, one byte, a bare folder, a separator.
    struct Case
    {
        std::string listed;
        // Whether the set is expected in slot 0. Only a set named "a" exists: "A" and
        // "C:\\maps\\a" find it, so case and folder do not matter, while "x\\" has nothing behind
        // its separator and finds none.
        bool loads;
    } cases[] = {{"", false}, {"a", true}, {"A", true}, {"x\\", false}, {"\\", false}, {"C:\\maps\\a", true}};
    ASSERT_TRUE(fixture.addTileSet("a", 2));
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.listed + "'");
        testsupport::FixtureLevel level;
        level.tileSets = {c.listed};
        ASSERT_TRUE(fixture.writeLevel(level));
        // The log is searched below, so lines of an earlier case would give a wrong answer.
        hooks.lines.clear();
        LoadLevelData("Levels\\mission1");
        // The count stays 4 even when the listed set fails: its slot is kept empty, so the sets
        // behind it do not move to other numbers.
        ASSERT_EQ(gTileSetCount, 4); // the listed set and the three building sets
        EXPECT_EQ(gTiles[0].tiles.size(), c.loads ? 2u : 0u);
        EXPECT_EQ(hooks.logged("could not be loaded; slot 0 stays empty"), !c.loads);
        ReleaseTileSets();
    }
    // LoadLevelData fills globals that TearDown does not touch, so they are emptied here for the
    // tests that follow.
    gMapLayers.clear();
    gTileActionData.actions.clear();
    gFogOfWarView.reset();
}
