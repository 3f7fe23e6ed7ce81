// Game data loading: handler binding, per-type tables, change checks, sounds, type meshes, and the
// object graphics definitions built on them.
#include "objects/ObjectModel.h"
#include "support/GameDataFixture.h"
#include "objects/data/GameDataLoading.h"
#include "objects/data/ObjectGfxDefs.h"
#include "objects/combat/FirePositions.h"
#include "gfx/GfxUtility.h"
#include "gfx/ResPtrList.h"
#include "objects/store/ObjectHooks.h"
#include "platform/TextCase.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/PartyRecord.h"
#include "services/Settings.h"
#include "services/ShellRoutines.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using km::ItemDbValue;

namespace {

// Runs the loaders against small files written into a temporary working directory. The fixture
// resets global state around each test, sends log lines into this list and uses fake resource
// lists; a test writes an item data base, loads it and then reads back cells, tables, sound calls
// or meshes. LoadItemDb has to come first, since the later loaders work from its rows. A second
// fixture adds sprite and mesh files for the object graphics, and one of its tests swaps the fake
// lists for the program's own.
std::vector<std::string> g_log;

// One record serves the three kinds of sink call; fields that a call doesn't use stay 0 or empty,
// so whole lists can be compared with ==. A release keeps its bits in attributes.
struct SoundCall
{
    std::string what;
    int32_t slot;
    std::string path;
    uint32_t attributes;
    int32_t copies;
    int32_t delay;
    float volume;
    bool operator==(const SoundCall&) const = default;
};

// Keeps the calls in the order they came, which lets a test check that the release precedes the
// loads. A load answers true, so the loader goes on as after a success.
class RecordingSoundSink : public TypeSoundSink
{
public:
    void releaseGroup(uint32_t bits) override { calls.push_back({"release", 0, "", bits, 0, 0, 0}); }
    bool load(int32_t slot, const char* path, uint32_t attributes, int32_t copies, int32_t delay) override
    {
        calls.push_back({"load", slot, path, attributes, copies, delay, 0});
        return true;
    }
    void setBaseVolume(int32_t slot, float volume) override { calls.push_back({"volume", slot, "", 0, 0, 0, volume}); }
    std::vector<SoundCall> calls;
};

class GameDataTest : public ::testing::Test
{
protected:
    // The directory comes first, because the tests work with paths relative to it. The loaders and
    // hooks are reset before the handler lookup is set, as a reset afterwards would remove it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.entered());
        g_log.clear();
        log_close();
        g_sLogMode = LOG_MODE_CONSOLE;
        log_setConsoleWriter([](const char* text) { g_log.emplace_back(text); });
        SetGfxPixelFormat(3);
        ResetGameDataLoading();
        ResetObjectGfxDefs();
        km::ResetObjectHooks();
        g_ItemDb.clear();
        // Knows a single handler, without regard to case, and answers 0 for other names.
        km::GetObjectHooks().types.handlerNumberOfName = [](const char* name) -> int32_t {
            return platform::EqualNoCase(name, "fn:ProcessTestUnit(_OBJECT*)") ? 7 : 0;
        };
    }
    // Hooks set by a test may hold references to its local variables, so they have to go before
    // another test can call them.
    void TearDown() override
    {
        km::ResetObjectHooks();
        GetGameDataHooks() = GameDataHooks{};
        g_ItemDb.clear();
        ResetObjectGfxDefs();
        ResetGameDataLoading();
        log_setConsoleWriter(nullptr);
        log_close();
    }
    // Writes tkdb.idb anew; a row's place in the list becomes its type number. The assertion ends
    // only this helper, so a failed write marks the test as failed but does not stop it.
    void writeDb(const std::vector<std::pair<std::string, std::map<int, ItemDbValue>>>& rows)
    {
        km::CItemDbWriter writer(datatest::ColumnNames());
        for (const auto& [name, cells] : rows)
            writer.addRow(name, cells);
        ASSERT_TRUE(writer.write((dir.path() + "/tkdb.idb").c_str())) << writer.getErrorText();
    }
    // Looks for the text within single log entries; a message written in two pieces would not be
    // found across them.
    bool logged(const std::string& part) const
    {
        for (const auto& line : g_log)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    testsupport::TempWorkDir dir;
    datatest::FakeResourceLists lists;
};

// Makes distinct pointers that are only compared and must not be followed. The factor 16 keeps
// them aligned, and n has to be above 0 to differ from null.
ResPtrListEntry* FakeEntry(uintptr_t n)
{
    return reinterpret_cast<ResPtrListEntry*>(n * 16);
}

TEST_F(GameDataTest, LoadItemDbBindsHandlersAndBuildsTypeTables)
{
    // The upper-case prefix shows that case is ignored, and the list in column 113 shows that
    // entries are bound one by one. The text fnord lacks the colon after fn and has to stay a
    // text.
    writeDb({{"tank",
              {{111, ItemDbValue::String("FN:ProcessTestUnit(_OBJECT*)")},
               {112, ItemDbValue::String("fn:NotInTheTable")},
               {113, ItemDbValue::List({ItemDbValue::String("fn:ProcessTestUnit(_OBJECT*)"), ItemDbValue::Int(5),
                                        ItemDbValue::String("fnord")})},
               {154, ItemDbValue::List({ItemDbValue::Int(1), ItemDbValue::Int(4), ItemDbValue::Int(0x200)})},
               {351, ItemDbValue::List({ItemDbValue::String("res_a"), ItemDbValue::String("missing"),
                                        ItemDbValue::String("res_b"), ItemDbValue::String("res_c")})}}},
             {"", {{154, ItemDbValue::Int(8)}}}});
    lists.resources = {{"res_a", FakeEntry(1)}, {"res_b", FakeEntry(2)}, {"res_c", FakeEntry(3)}};
    int resizes = 0;
    GetGameDataHooks().resizeTypeTables.push_back([&](int16_t rows) {
        ++resizes;
        EXPECT_EQ(rows, 2);
    });

    ASSERT_TRUE(LoadItemDb());
    EXPECT_EQ(g_ItemDb.getInt(0, 111), 7);
    EXPECT_EQ(g_ItemDb.getInt(0, 112), 0);
    // An unknown handler name turns into the number 0, and its text is gone.
    EXPECT_EQ(g_ItemDb.getStringOrNull(0, 112), nullptr);
    EXPECT_EQ(g_ItemDb.getInt(0, 113, 0), 7);
    EXPECT_EQ(g_ItemDb.getInt(0, 113, 1), 5);
    EXPECT_STREQ(g_ItemDb.getString(0, 113, 2), "fnord");
    // A list in column 154 is folded into one set of bits: 1 | 4 | 0x200 = 0x205. The second row's
    // plain number stays 8.
    EXPECT_EQ(g_ItemDb.getInt(0, 154, 0), 0x205);
    EXPECT_EQ(g_ItemDb.getInt(1, 154), 8);
    EXPECT_EQ(typeRowCount, 2);
    EXPECT_EQ(resizes, 1);
    ASSERT_NE(GetTypeResourceList(0), nullptr);
    // A name that isn't found keeps its place as null, so positions don't shift. The result has
    // three entries, and the fourth name, res_c, is left out although it exists.
    EXPECT_EQ(*GetTypeResourceList(0), (TypeResourceList{FakeEntry(1), nullptr, FakeEntry(2)}));
    EXPECT_EQ(GetTypeResourceList(1), nullptr);
    EXPECT_STREQ(GetComplexRefName(0), "Complex_tank");
    EXPECT_STREQ(GetComplexRefName(1), "");
    // The parties' tables of enabled types follow the row count as well.
    EXPECT_EQ(g_Parties[3].enabledTypes.size(), 2u);

    // The same row count again: the tables stay as they are, even when the lists changed meanwhile.
    const TypeResourceList* before = GetTypeResourceList(0);
    lists.resources.clear();
    ASSERT_TRUE(LoadItemDb());
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(GetTypeResourceList(0), before);
    EXPECT_EQ((*before)[0], FakeEntry(1));
}

TEST_F(GameDataTest, AFailedLoadIsReportedWithTheReason)
{
    writeDb({{"tank", {{1, ItemDbValue::Int(3)}}}});
    ASSERT_TRUE(LoadItemDb());
    dir.write("tkdb.idb", "no data base");
    EXPECT_FALSE(LoadItemDb());
    EXPECT_TRUE(logged("[E] LoadItemDb: the item data base '"));
    // A failed load leaves the data of the last good one in place.
    EXPECT_EQ(g_ItemDb.getInt(0, 1), 3);
}

TEST_F(GameDataTest, ChangeChecksAnswerFalseFirstAndAfterASkip)
{
    writeDb({{"tank", {}}});
    const std::filesystem::path file = dir.path() + "/tkdb.idb";
    // The first check has nothing to compare with; it only notes the file's time.
    EXPECT_FALSE(HasItemDbChanged());
    EXPECT_FALSE(HasItemDbChanged());
    // The time is moved by hand, as two writes in quick succession could end up with the same time
    // stamp.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
    EXPECT_TRUE(HasItemDbChanged());
    EXPECT_FALSE(HasItemDbChanged());
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
    SkipNextItemDbCheck();
    EXPECT_FALSE(HasItemDbChanged());
    // The skipped check must not take over the new time, so the change is still reported by the
    // next one.
    EXPECT_TRUE(HasItemDbChanged());
    EXPECT_FALSE(HasTextDbChanged());
}

TEST_F(GameDataTest, TextsLoadEnglishThenTheLanguageThenItsMaps)
{
    dir.write("lng/en/tdb_general.txt", "cols;2\nitem;0\n0;Start\n1;Quit\n");
    dir.write("lng/de/tdb_general.txt", "cols;2\nitem;0\n0;Beginnen\n");
    dir.write("lng/de/tdb_maps.txt", "cols;2\nitem;3\n0;Karte\n");
    // The language has to be set before the load, which picks its folder by it.
    std::strcpy(g_Settings.szLanguage, "de");
    g_TextDb.clear();
    LoadTextDatabases();
    EXPECT_STREQ(g_TextDb.getString(0, 0), "Beginnen");
    // The German file has no entry 1, so the English text loaded before it stays.
    EXPECT_STREQ(g_TextDb.getString(0, 1), "Quit");
    EXPECT_STREQ(g_TextDb.getString(3, 0), "Karte");
    // A second load starts again from English.
    dir.write("lng/en/tdb_general.txt", "cols;2\nitem;1\n0;Only\n");
    dir.write("lng/de/tdb_general.txt", "cols;2\nitem;1\n0;Nur\n");
    LoadTextDatabases();
    // The test does not clear the data base between the loads, so the loader itself must drop the
    // old entry.
    EXPECT_EQ(g_TextDb.getStringOrNull(0, 1), nullptr);
    EXPECT_STREQ(g_TextDb.getString(1, 0), "Nur");
    // The settings are global and TearDown does not reset them.
    std::strcpy(g_Settings.szLanguage, "en");
    g_TextDb.clear();
}

TEST_F(GameDataTest, SoundsOfTheRowsGoToTheirSlots)
{
    // Row 1 is left out by column 250, row 2 has no sound name, and row 4's path climbs out of the
    // game folder. Only rows 0 and 3 may load.
    writeDb({{"tank",
              {{77, ItemDbValue::String("boom.wav")},
               {78, ItemDbValue::Float(0.5f)},
               {79, ItemDbValue::Int(20)},
               {118, ItemDbValue::Int(3)},
               {119, ItemDbValue::Int(1)}}},
             {"skipped", {{77, ItemDbValue::String("quiet.wav")}, {250, ItemDbValue::Int(1)}}},
             {"silent", {{1, ItemDbValue::Int(1)}}},
             {"plain", {{77, ItemDbValue::String("hit.ogg")}}},
             {"escape", {{77, ItemDbValue::String("..\\..\\secret.wav")}}}});
    ASSERT_TRUE(LoadItemDb());
    RecordingSoundSink sink;
    SetTypeSoundSink(&sink);
    LoadSounds();
    // The slot is the row number, so gaps stay: the second load goes to slot 3. The release comes
    // first and carries the bit that the loads carry too. Column 119 adds the lowest bit, 118
    // gives the copies, 79 the delay and 78 the volume, which is 0 when the cell is absent.
    const std::vector<SoundCall> expected = {
        {"release", 0, "", 0x10000000, 0, 0, 0},       {"load", 0, "SFX\\boom.wav", 0x10000001, 3, 20, 0},
        {"volume", 0, "", 0, 0, 0, 0.5f},              {"load", 3, "SFX\\hit.ogg", 0x10000000, 0, 0, 0},
        {"volume", 3, "", 0, 0, 0, 0.0f},
    };
    EXPECT_EQ(sink.calls, expected);
    EXPECT_TRUE(logged("[i] Loading sounds...\n"));
    EXPECT_TRUE(logged("lies outside the game folder"));
}

TEST_F(GameDataTest, TypeMeshesAndTexturesSurviveAReload)
{
    std::filesystem::create_directories(dir.path() + "/gfx");
    PureGfx* texture = pureGfx_create(2, 2, 1, nullptr);
    texture->pixels16()[0] = 0x7FFF;
    texture->pixels16()[1] = 0x001F;
    datatest::WriteMeshFile(dir.path() + "/gfx/ship.g3d",
                            {{"hull", {{1, 2, 3, 4, 5, 6}}, "skin"}, {"wing", {{1, 1, 1}}, ""}}, texture, "skin");
    pureGfx_free(texture);
    const std::map<int, ItemDbValue> pointers = {{170, ItemDbValue::Int(0)}, {184, ItemDbValue::Int(0)}};
    // Adds the two pointer cells to a row, so there is a place for the loaded addresses; insert
    // keeps a cell the row already has.
    auto with = [&](std::map<int, ItemDbValue> cells) {
        cells.insert(pointers.begin(), pointers.end());
        return cells;
    };
    // Row 0 names no section, row 1 asks for wing, row 2 is left out by column 250, row 3 names a
    // missing file and row 4 a missing section.
    writeDb({{"ship", with({{169, ItemDbValue::String("ship.g3d")}, {166, ItemDbValue::Float(2.0f)}})},
             {"wing", with({{169, ItemDbValue::String("ship.g3d")}, {168, ItemDbValue::String("wing")}})},
             {"none", with({{169, ItemDbValue::String("ship.g3d")}, {250, ItemDbValue::Int(1)}})},
             {"lost", with({{169, ItemDbValue::String("lost.g3d")}})},
             {"nosec", with({{169, ItemDbValue::String("ship.g3d")}, {168, ItemDbValue::String("keel")}})}});
    ASSERT_TRUE(LoadItemDb());
    LoadTypeGfxSections();

    auto* ship = static_cast<CG3DMeshSet*>(GetItemDbPointer(g_ItemDb, 0, IDB_COL_MESH_OBJECT));
    ASSERT_NE(ship, nullptr);
    // Without a section name only the file's first section is taken. Its second vertex is (4, 5,
    // 6), and the factor 2 of column 166 makes z 12.
    ASSERT_EQ(ship->meshes.size(), 1u);
    EXPECT_FLOAT_EQ(ship->meshes[0]->vertices[1].z, 12.0f);
    // A hex escape takes in as many hex digits as follow it; the letters t, g and s are none, so
    // the three separators end where they should.
    const std::string resourceName = std::string("\x01tex\x01gfx\\ship.g3d\x01skin");
    EXPECT_EQ(ship->textureName, resourceName);
    ASSERT_EQ(lists.gfx.count(resourceName), 1u);
    EXPECT_EQ(GetItemDbPointer(g_ItemDb, 0, IDB_COL_MESH_TEXTURE), lists.gfx[resourceName]->get(0));
    auto* wing = static_cast<CG3DMeshSet*>(GetItemDbPointer(g_ItemDb, 1, IDB_COL_MESH_OBJECT));
    ASSERT_NE(wing, nullptr);
    // The row has no cell 166, and the mesh keeps its size.
    EXPECT_FLOAT_EQ(wing->meshes[0]->vertices[0].x, 1.0f);
    EXPECT_EQ(GetItemDbPointer(g_ItemDb, 2, IDB_COL_MESH_OBJECT), nullptr);
    EXPECT_EQ(GetItemDbPointer(g_ItemDb, 3, IDB_COL_MESH_OBJECT), nullptr);
    EXPECT_EQ(GetItemDbPointer(g_ItemDb, 4, IDB_COL_MESH_OBJECT), nullptr);
    EXPECT_TRUE(logged("[W] can't open .g3d-file: "));
    EXPECT_TRUE(logged("[W] can't read section 'keel' in file 'ship.g3d'...\n"));

    // The console's reload keeps the loaded meshes and textures.
    std::vector<void*> meshes, textures;
    // The references must be saved before the reload, because the file holds 0 in these cells and
    // loading wipes the addresses. They are put back by row number, which fits only while the rows
    // stay the same.
    idb_saveColumnRefs(meshes, IDB_COL_MESH_OBJECT);
    idb_saveColumnRefs(textures, IDB_COL_MESH_TEXTURE);
    ASSERT_TRUE(LoadItemDb());
    EXPECT_EQ(GetItemDbPointer(g_ItemDb, 0, IDB_COL_MESH_OBJECT), nullptr);
    idb_restoreColumnRefs(meshes, IDB_COL_MESH_OBJECT);
    idb_restoreColumnRefs(textures, IDB_COL_MESH_TEXTURE);
    EXPECT_EQ(GetItemDbPointer(g_ItemDb, 0, IDB_COL_MESH_OBJECT), ship);
    EXPECT_EQ(GetItemDbPointer(g_ItemDb, 1, IDB_COL_MESH_OBJECT), wing);
    EXPECT_EQ(GetItemDbPointer(g_ItemDb, 0, IDB_COL_MESH_TEXTURE), lists.gfx[resourceName]->get(0));
}

class ObjectGfxTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        // The base SetUp enters the temporary directory, so it has to run before folders and files
        // are made.
        GameDataTest::SetUp();
        std::filesystem::create_directories(dir.path() + "/gfx");
        PureGfx* a = pureGfx_create(2, 2, 2, nullptr);
        PureGfx* b = pureGfx_create(2, 1, 1, nullptr);
        a->pixels16()[0] = 0x1234;
        b->pixels16()[0] = 0x4321;
        datatest::WriteSpriteFile(dir.path() + "/gfx/tank.tgc", {{"body", {a, b}}});
        // The images are needed only until the sprite file is written; the tests read them back
        // from the file.
        pureGfx_free(a);
        pureGfx_free(b);
        // The shot pivot at the origin is there to be ignored, and the hit points have two
        // opposite vertices to make scaling visible.
        datatest::WriteMeshFile(dir.path() + "/gfx/tank.g3d",
                                {{"ShotPivot", {{0, 0, 0}}, ""}, {"HitPts", {{1, 2, 3, -1, -2, -3}}, ""}});
        datatest::WriteMeshFile(dir.path() + "/gfx/tower.g3d", {{"ShotPivot", {{5, 0, 0}}, ""}});
        auto set5 = [](const char* name) {
            return ItemDbValue::List({ItemDbValue::String(name), ItemDbValue::Int(1), ItemDbValue::Int(2),
                                      ItemDbValue::Int(3), ItemDbValue::Int(4)});
        };
        // Row 2 is switched off by column 250, row 3 names a sprite set that the file lacks, row 4
        // names a missing mesh file and row 5 has no graphics cells.
        writeDb({{"tank",
                  {{160, ItemDbValue::String("tank.tgc")},
                   {162, set5("body")},
                   {190, ItemDbValue::String("tank.g3d")},
                   {192, ItemDbValue::Float(2.0f)}}},
                 {"tower", {{190, ItemDbValue::String("tower.g3d")}, {192, ItemDbValue::Float(1.0f)}}},
                 {"ghost",
                  {{160, ItemDbValue::String("tank.tgc")},
                   {162, set5("body")},
                   {190, ItemDbValue::String("tank.g3d")},
                   {250, ItemDbValue::Int(1)}}},
                 {"broken", {{160, ItemDbValue::String("tank.tgc")}, {162, set5("nosuchset")}, {190, ItemDbValue::String("tower.g3d")}}},
                 {"nomesh", {{190, ItemDbValue::String("absent.g3d")}}},
                 {"plain", {{1, ItemDbValue::Int(1)}}}});
        ASSERT_TRUE(LoadItemDb());
    }
};

TEST_F(ObjectGfxTest, TypesLoadTheirSpriteSetsAndPointMeshes)
{
    ResetTypeGfxFlags();
    LoadAllTypeGfx();
    ASSERT_EQ(GetTypeSpriteSetCount(0), 1);
    CGfxSet* body = GetTypeSpriteSet(0, 0);
    ASSERT_NE(body, nullptr);
    // Sprite sets are listed under type name, underscore and set name; the type table points to
    // the same object as the list.
    EXPECT_EQ(lists.gfx["tank_body"].get(), body);
    EXPECT_EQ(body->size(), 2);
    // A shot pivot of one vertex at the origin is none; the other sections load scaled.
    EXPECT_EQ(GetTypeMeshes(0, TYPEMESH_SHOTPIVOT), nullptr);
    CG3DMeshSet* hits = GetTypeMeshes(0, TYPEMESH_HITPTS);
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(lists.meshes["tank_HitPts"].get(), hits);
    // The vertex y of -2 times the factor 2 of column 192.
    EXPECT_FLOAT_EQ(hits->meshes[0]->vertices[1].y, -4.0f);
    EXPECT_EQ(GetTypeMeshes(0, TYPEMESH_EMITTERDPS), nullptr);
    ASSERT_NE(GetTypeMeshes(1, TYPEMESH_SHOTPIVOT), nullptr);
    // Column 250 loads nothing; a failing sprite set stops the row before its meshes.
    EXPECT_EQ(GetTypeSpriteSetCount(2), 0);
    EXPECT_EQ(GetTypeMeshes(2, TYPEMESH_HITPTS), nullptr);
    EXPECT_FALSE(LoadObjectTypeGfx(2, false));
    EXPECT_FALSE(LoadObjectTypeGfx(3, false));
    EXPECT_EQ(lists.meshes.count("broken_ShotPivot"), 0u);
    // The same row loads its mesh when the second argument is true, so the missing sprite set no
    // longer stops it.
    EXPECT_TRUE(LoadObjectTypeGfx(3, true));
    EXPECT_EQ(lists.meshes.count("broken_ShotPivot"), 1u);
    // A missing mesh file is only warned about and the row still counts as loaded, while row 5
    // answers false for having nothing to load.
    EXPECT_TRUE(LoadObjectTypeGfx(4, false));
    EXPECT_TRUE(logged("[W] couldn't load .g3d: gfx\\absent.g3d...\n"));
    EXPECT_FALSE(LoadObjectTypeGfx(5, false));
}

TEST_F(ObjectGfxTest, ReloadReplacesANamedMeshSetAndKeepOnlyFillsTheTable)
{
    ASSERT_TRUE(LoadObjectGfxDefs(1, false));
    CG3DMeshSet* first = GetTypeMeshes(1, TYPEMESH_SHOTPIVOT);
    ASSERT_NE(first, nullptr);
    datatest::WriteMeshFile(dir.path() + "/gfx/tower.g3d", {{"ShotPivot", {{9, 0, 0}}, ""}});
    ASSERT_TRUE(LoadObjectGfxDefs(1, false));
    // With false a set already listed under the name is used again and the file is not reread: x
    // is still 5 although the file now says 9.
    EXPECT_EQ(GetTypeMeshes(1, TYPEMESH_SHOTPIVOT), first);
    EXPECT_FLOAT_EQ(first->meshes[0]->vertices[0].x, 5.0f);
    ASSERT_TRUE(LoadObjectGfxDefs(1, true));
    CG3DMeshSet* second = GetTypeMeshes(1, TYPEMESH_SHOTPIVOT);
    ASSERT_NE(second, nullptr);
    // Compared with the list rather than with the first pointer, since a new set could be placed
    // at the address of the old one.
    EXPECT_EQ(lists.meshes["tower_ShotPivot"].get(), second);
    EXPECT_FLOAT_EQ(second->meshes[0]->vertices[0].x, 9.0f);
}

TEST_F(ObjectGfxTest, PointSetsAreTheTypeMeshesFirstVerticesByKey)
{
    km::InstallTypePointSets();
    const auto& pointSet = km::GetObjectHooks().types.pointSet;
    ASSERT_TRUE(pointSet);
    // Copies the coordinates out, as the span only views points kept elsewhere and a reload may
    // replace them.
    auto xyz = [](std::span<const km::TypePoint> points) {
        std::vector<float> out;
        for (const km::TypePoint& p : points)
            out.insert(out.end(), {p.x, p.y, p.z});
        return out;
    };
    ResetTypeGfxFlags();
    LoadAllTypeGfx();
    EXPECT_EQ(xyz(pointSet(0, "HitPts")), (std::vector<float>{2, 4, 6, -2, -4, -6})) << "scaled by column 192";
    EXPECT_TRUE(pointSet(0, "ShotPivot").empty()) << "a pivot at the origin is none";
    EXPECT_TRUE(pointSet(0, "hitpts").empty()) << "keys are exact";
    EXPECT_TRUE(pointSet(0, "Other").empty());
    // A type number beyond the table gives an empty set instead of reading past the end.
    EXPECT_TRUE(pointSet(99, "HitPts").empty());
    EXPECT_EQ(xyz(pointSet(1, "ShotPivot")), (std::vector<float>{5, 0, 0}));

    // A reload brings the new points; a deleted model leaves none behind.
    datatest::WriteMeshFile(dir.path() + "/gfx/tower.g3d", {{"ShotPivot", {{9, 1, 2}}, ""}});
    ASSERT_TRUE(LoadObjectGfxDefs(1, true));
    EXPECT_EQ(xyz(pointSet(1, "ShotPivot")), (std::vector<float>{9, 1, 2}));
    ForgetTypeMeshes(GetTypeMeshes(1, TYPEMESH_SHOTPIVOT));
    EXPECT_TRUE(pointSet(1, "ShotPivot").empty());
    // Starts at -1 so that the 0 expected below proves the count is written even when there are no
    // boxes.
    int32_t count = -1;
    EXPECT_EQ(GetTypeBoxes(1, TYPEMESH_SHOTPIVOT, count), nullptr);
    EXPECT_EQ(count, 0);
    const TypeMeshBox* boxes = GetTypeBoxes(0, TYPEMESH_HITPTS, count);
    ASSERT_NE(boxes, nullptr);
    ASSERT_EQ(count, 2);
    // There is one box per vertex, and its first value is the scaled x: -1 * 2 = -2.
    EXPECT_FLOAT_EQ(boxes[1][0], -2.0f);
}

TEST_F(ObjectGfxTest, TheProgramsListsKeepTypeGraphicsForTheRun)
{
    // From here the loaders fill the program's global lists instead of the fixture's fakes.
    InstallGameResourceLists();
    ASSERT_TRUE(LoadObjectTypeGfx(0, false));
    ASSERT_TRUE(LoadObjectGfxDefs(1, false));
    // The set was listed as tank_body, so this lookup also shows that case is ignored.
    km::ResPtrEntry* body = km::gResGfx.find("TANK_BODY");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->resource, GetTypeSpriteSet(0, 0));
    km::ResPtrEntry* pivot = km::gResG3D.find("tower_ShotPivot");
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(pivot->resource, GetTypeMeshes(1, TYPEMESH_SHOTPIVOT));
    EXPECT_TRUE(pivot->resource->isPermanent());
    // A level end keeps them; a reload replaces the named set (the old one is deleted).
    km::gResGfx.removeTemporary(true);
    km::gResG3D.removeTemporary(true);
    // The two entries are the tank's hit points and the tower's shot pivot; the tank's own pivot
    // is at the origin and never gets in. The reload must replace an entry, not add a third.
    EXPECT_EQ(km::gResG3D.size(), 2u);
    ASSERT_TRUE(LoadObjectGfxDefs(1, true));
    EXPECT_EQ(km::gResG3D.size(), 2u);
    EXPECT_EQ(km::gResG3D.find("tower_ShotPivot")->resource, GetTypeMeshes(1, TYPEMESH_SHOTPIVOT));
    // The lists are global, so what is left in them would reach the next test.
    km::gResGfx.clear();
    km::gResG3D.clear();
}

TEST_F(ObjectGfxTest, PartiesOfThePlacementsAreInUse)
{
    // Sets the mark everywhere first, so the result shows that unused parties lose it.
    for (PartyRecord& p : g_Parties)
        p.bInUse = true;
    // Party 2 comes twice and must count once; 42 and -1 lie outside the nine records and must be
    // passed over, not used as an index.
    const std::vector<int16_t> parties = {2, 5, 2, 42, -1};
    GetGameDataHooks().placementCount = [&] { return static_cast<int32_t>(parties.size()); };
    GetGameDataHooks().placementParty = [&](int32_t i) { return parties[static_cast<size_t>(i)]; };
    MarkPartiesInUse();
    std::vector<bool> inUse;
    for (const PartyRecord& p : g_Parties)
        inUse.push_back(p.bInUse);
    // Parties 2 and 5 come from the placements; party 0 is in use although no placement names it.
    EXPECT_EQ(inUse, (std::vector<bool>{true, false, true, false, false, true, false, false, false}));
}

} // namespace
