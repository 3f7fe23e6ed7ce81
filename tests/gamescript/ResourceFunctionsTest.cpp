// Resource loading from the level script: image sections, fonts and models in the named lists, the
// permanent flag, the dummy-point tables, image export and the refused file names.
#include "GameFlowTestSupport.h"
#include "support/BoxAnswers.h"
#include "support/ResourceFileFixture.h"

#include "objects/data/GameDataLoading.h"
#include "gfx/GameResources.h"
#include "objects/data/ObjectGfxDefs.h"
#include "gamescript/ResourceFunctions.h"
#include "gfx/G3DMeshSet.h"
#include "gfx/GfxSet.h"
#include "gfx/GfxUtility.h"
#include "kmgen_lib/itemDbWriter.h"
#include "map/MinTiles.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "platform/FileSystem.h"
#include "platform/TextCase.h"
#include "services/GameData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace gameflowtest;
using testsupport::MakeSolidImage;

// Runs the script functions that load, reload, mark and export graphics, on small files that each
// test writes into its own game folder. A test usually writes image, font or model files, calls
// the functions through Run, and then looks up the results by name in the global lists km::gResGfx
// and km::gResG3D. Failures are checked through the printed 0, the boxes shown and the log. The
// end of a level is played by calling removeTemporary(true) on the lists. The lists, type tables,
// pixel format and tile mode are global, so the fixture restores them after each test.
CGfxSet* GfxSet(const char* name)
{
    km::ResPtrEntry* entry = km::gResGfx.find(name);
    return entry ? dynamic_cast<CGfxSet*>(entry->resource) : nullptr;
}

// A name that is not in the list and an entry of another class both come back as null. The pointer
// belongs to the list and dangles once the entry is reloaded or removed, so the tests fetch it
// again after such a step.
CG3DMeshSet* Model(const char* name)
{
    km::ResPtrEntry* entry = km::gResG3D.find(name);
    return entry ? dynamic_cast<CG3DMeshSet*>(entry->resource) : nullptr;
}

class ResourceFunctionsTest : public GameFlowTest
{
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        previousFormat = GetGfxPixelFormat();
        // Format 1 makes the loaders convert to 5-6-5, which the format checks below depend on.
        SetGfxPixelFormat(1);
        dir.mkdir("gfx");
    }
    void TearDown() override
    {
        // The lists are emptied first, while the mesh set release hook is still installed. The
        // type tables are reset after that, and only then is the hook taken away.
        km::gResGfx.clear();
        km::gResG3D.clear();
        ResetObjectGfxDefs();
        SetMeshSetReleaseHook(nullptr);
        km::sMinTileTransparency = 0;
        SetGfxPixelFormat(previousFormat);
        GameFlowTest::TearDown();
    }

    // Keeps the first line of each box and ends it with a bar, so boxes with the texts "a\nmore"
    // and "b" give "a|b|". Without a newline, find returns npos and substr takes the whole text.
    // An empty result means that no box was shown.
    std::string boxTexts() const
    {
        std::string texts;
        for (const platform::BoxRequest& r : boxes.requests)
            texts += r.text.substr(0, r.text.find('\n')) + "|";
        return texts;
    }

    int32_t previousFormat = 0;
    // Answering Yes lets a script run on after an error box. That is why one script can try
    // several failing loads in a row and print a 0 for each.
    testsupport::BoxAnswers boxes{platform::BoxAnswer::Yes};
};

TEST_F(ResourceFunctionsTest, ImageSectionsAndFontsFillTheListOfGraphics)
{
    // The widths 4, 2 and 5 differ, so sWidth alone tells later which image ended up in which
    // slot.
    auto red = MakeSolidImage(4, 3, 0x7C00), green = MakeSolidImage(2, 2, 0x03E0), blue = MakeSolidImage(5, 1, 0x001F);
    // The wanted section comes second, so a loader that just took the first one would return the
    // blue image.
    ASSERT_TRUE(testsupport::WriteImageSections(dir / "gfx/units.chk", {{"other", {blue.get()}},
                                                                      {"tank", {red.get(), green.get()}}}));
    ASSERT_TRUE(testsupport::WriteFontFile(dir / "gfx/font.fnt",
                                           {{'A', red.get()}, {'B', green.get()}, {300, blue.get()}}));
    ASSERT_TRUE(testsupport::WriteFontFile(dir / "gfx/short.fnt", {{'x', red.get()}, {'y', green.get()}}, 1));

    // The script asks for UNITS.chk while the file is units.chk, and the set is looked up below in
    // capitals: neither file nor resource names depend on case. Backslashes are escaped twice,
    // once for C++ and once for the script, so four of them here are one in the path.
    EXPECT_EQ(Run("print(gfx::loadGfx(\"gfx\\\\UNITS.chk\", \"tank\", \"tankSprites\"));\n"
                  "print(gfx::loadFont(\"gfx\\\\font.fnt\", \"fnt_test\"));\n"
                  "print(gfx::loadFont(\"gfx\\\\short.fnt\", \"fnt_short\"));\n"),
              "1 1 1 ");
    EXPECT_EQ(boxTexts(), "");

    CGfxSet* tank = GfxSet("TANKSPRITES");
    ASSERT_NE(tank, nullptr);
    ASSERT_EQ(tank->size(), 2);
    EXPECT_EQ(tank->get(1)->sWidth, 2);
    // Loaded images are in the device format (5-6-5 here) and compressed.
    EXPECT_EQ(tank->get(0)->uFormat & (PGA_FORMAT0565 | PGA_COMPRESSED), PGA_FORMAT0565 | PGA_COMPRESSED);

    CGfxSet* font = GfxSet("fnt_test");
    ASSERT_NE(font, nullptr);
    // A font is indexed by character code, so its size is the highest code plus one: 300 + 1.
    // Codes without a glyph, such as 'C', stay null.
    ASSERT_EQ(font->size(), 301);
    EXPECT_EQ(font->get('A')->sWidth, 4);
    EXPECT_EQ(font->get('B')->sWidth, 2);
    EXPECT_EQ(font->get(300)->sWidth, 5);
    EXPECT_EQ(font->get('C'), nullptr);
    EXPECT_TRUE(font->get('A')->isCompressed());
    EXPECT_EQ(font->get('A')->uFormat & PGA_FORMAT0565, PGA_FORMAT0565);

    // An index list shorter than the glyphs ends the font there.
    CGfxSet* shortFont = GfxSet("fnt_short");
    ASSERT_NE(shortFont, nullptr);
    EXPECT_NE(shortFont->get('x'), nullptr);
    EXPECT_EQ(shortFont->get('y'), nullptr);
}

TEST_F(ResourceFunctionsTest, FailedLoadsShowTheirBoxAndKeepTheNewSet)
{
    dir.write("outside.chk", "x");
    dir.write("gfx/notachunkfile.fnt", "plain text");
    auto red = MakeSolidImage(2, 2, 0x7C00);
    ASSERT_TRUE(testsupport::WriteImageSections(dir / "gfx/units.chk", {{"tank", {red.get()}}}));
    // Five different causes: a missing file, a missing section, a path that leaves the game
    // folder, a file that is no chunk file, and a chunk file that holds images but no font.
    EXPECT_EQ(Run("print(gfx::loadGfx(\"gfx\\\\missing.chk\", \"tank\", \"a\"));\n"
                  "print(gfx::loadGfx(\"gfx\\\\units.chk\", \"plane\", \"b\"));\n"
                  "print(gfx::loadGfx(\"..\\\\outside.chk\", \"tank\", \"c\"));\n"
                  "print(gfx::loadFont(\"gfx\\\\notachunkfile.fnt\", \"d\"));\n"
                  "print(gfx::loadFont(\"gfx\\\\units.chk\", \"e\"));\n"),
              "0 0 0 0 0 ");
    // The box has the same wording for a refused path as for a missing file. Only the log line
    // checked below tells that the path was the reason.
    EXPECT_EQ(boxTexts(), "funcLoadGfx: error while loading 'tank' from file 'gfx\\missing.chk'...|"
                          "funcLoadGfx: error while loading 'plane' from file 'gfx\\units.chk'...|"
                          "funcLoadGfx: error while loading 'tank' from file '..\\outside.chk'...|"
                          "funcLoadFont: error while loading font from file 'gfx\\notachunkfile.fnt'...|"
                          "funcLoadFont: error while loading font from file 'gfx\\units.chk'...|");
    EXPECT_NE(LogText().find("[E] gfx::loadGfx: '..\\outside.chk' is not a file inside the game's folder"),
              std::string::npos)
        << LogText();
    // A failed image or font load still leaves an empty set under its name. Models differ: a
    // failed loadG3D adds no entry.
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        ASSERT_NE(GfxSet(name), nullptr) << name;
        EXPECT_EQ(GfxSet(name)->size(), 0) << name;
    }
}

TEST_F(ResourceFunctionsTest, ModelsLoadOnceScaleAndKeepTheirTexture)
{
    auto texture = MakeSolidImage(4, 4, 0x7FFF);
    // Vertices are written as flat triples, so the hull has the two points (2, 4, -6) and (8, 0,
    // 2). The plain section has no texture name.
    ASSERT_TRUE(testsupport::WriteMeshSections(dir / "gfx/ship.g3d",
                                               {{"hull", {{2, 4, -6, 8, 0, 2}}, "metal"}, {"plain", {{1, 1, 1}}, ""}},
                                               texture.get(), "metal"));
    EXPECT_EQ(Run("print(gfx::loadG3D(\"gfx\\\\ship.g3d\", \"hull\", \"half\", 50));\n"
                  "print(gfx::loadG3D(\"gfx\\\\ship.g3d\", \"hull\", \"full\", 100));\n"
                  "print(gfx::loadG3D(\"gfx\\\\ship.g3d\", \"plain\", \"plain\"));\n"),
              "1 1 1 ");
    CG3DMeshSet* half = Model("half");
    CG3DMeshSet* full = Model("full");
    ASSERT_TRUE(half && full && !half->meshes.empty() && !full->meshes.empty());
    EXPECT_FLOAT_EQ(full->meshes[0]->vertices[1].x, 8.0f);
    // The last argument of loadG3D is a scale in percent: at 50, x = 8 becomes 4 and z = -6
    // becomes -3. The extents shrink by the same factor.
    EXPECT_FLOAT_EQ(half->meshes[0]->vertices[1].x, 4.0f);
    EXPECT_FLOAT_EQ(half->meshes[0]->vertices[0].z, -3.0f);
    EXPECT_FLOAT_EQ(half->meshes[0]->extents[0], full->meshes[0]->extents[0] / 2);

    // The key joins the file path and the texture name with bytes of value 1. A \x escape swallows
    // every hex digit after it, which works here because t, g and m are none. A name that starts
    // with a to f would need the literal split.
    const std::string key = std::string("\x01tex\x01gfx\\ship.g3d\x01metal");
    EXPECT_EQ(G3DTextureKey("gfx\\ship.g3d", "metal"), key);
    EXPECT_EQ(half->textureName, key);
    EXPECT_EQ(half->meshes[0]->textureName, key);
    ASSERT_NE(GfxSet(key.c_str()), nullptr);
    EXPECT_NE(GfxSet(key.c_str())->get(0), nullptr);
    // Both models share the one texture set.
    EXPECT_EQ(km::gResGfx.size(), 1u);
    EXPECT_TRUE(Model("plain")->textureName.empty());

    // A name already loaded is not read again, even when its file is gone.
    ASSERT_TRUE(platform::RemoveFile(dir / "gfx/ship.g3d"));
    // "half" is answered from the list without touching the file. "again" is a new name, so it
    // needs the file and fails, which gives the one box expected below.
    EXPECT_EQ(Run("print(gfx::loadG3D(\"gfx\\\\ship.g3d\", \"hull\", \"half\"));\n"
                  "print(gfx::loadG3D(\"gfx\\\\ship.g3d\", \"hull\", \"again\"));\n"),
              "1 0 ");
    EXPECT_EQ(Model("again"), nullptr);
    EXPECT_EQ(boxTexts(), "funcLoadG3D: error while loading 'hull' from file 'gfx\\ship.g3d'...|");
}

// The width of the set's first image (0 without one); reading it is what drawing the texture does.
int16_t TextureWidth(const CGfxSet* set)
{
    return set && set->get(0) ? set->get(0)->sWidth : 0;
}

TEST_F(ResourceFunctionsTest, ReloadG3DReplacesTheModelAndItsTextureAndResetsOnlyItsReferences)
{
    // The widths 2 and 3 tell the old texture from the new one.
    auto white = MakeSolidImage(2, 2, 0x7FFF), blue = MakeSolidImage(3, 1, 0x001F);
    ASSERT_TRUE(testsupport::WriteMeshSections(dir / "gfx/ship.g3d",
                                               {{"hull", {{1, 2, 3}}, "metal"}, {"plain", {{5, 5, 5}}, ""}},
                                               white.get(), "metal"));
    EXPECT_EQ(Run("print(gfx::loadG3D(\"gfx\\\\ship.g3d\", \"hull\", \"ship\", 50));\n"
                  "print(gfx::loadG3D(\"gfx\\\\ship.g3d\", \"plain\", \"other\"));\n"
                  "print(gfx::setResourcePermanent(\"ship\"));\n"),
              "1 1 1 ");
    const std::string key = G3DTextureKey("gfx\\ship.g3d", "metal");
    ASSERT_EQ(TextureWidth(GfxSet(key.c_str())), 2);
    // Each reference caches the pointer it resolved and sits in a registry. A reload has to reset
    // exactly those that point at what it deletes, so one reference is kept to an unrelated model
    // as the control.
    km::CNamedRef shipRef("ship"), otherRef("other"), textureRef(key.c_str());
    ASSERT_EQ(shipRef.resolveG3D(&km::gG3DRefs, true), Model("ship"));
    ASSERT_EQ(otherRef.resolveG3D(&km::gG3DRefs, true), Model("other"));
    ASSERT_EQ(textureRef.resolveGfx(&km::gGfxRefs, true), GfxSet(key.c_str()));

    // The file changes under the loaded model; the plain loader would keep the old one.
    ASSERT_TRUE(testsupport::WriteMeshSections(dir / "gfx/ship.g3d",
                                               {{"hull", {{10, 20, 30}}, "metal"}, {"plain", {{5, 5, 5}}, ""}},
                                               blue.get(), "metal"));
    EXPECT_EQ(Run("print(gfx::loadG3D(\"gfx\\\\ship.g3d\", \"hull\", \"ship\"));\n"), "1 ");
    // loadG3D answers 1 but keeps the loaded model: x is still 1 at 50 percent, although the file
    // now says 10.
    EXPECT_FLOAT_EQ(Model("ship")->meshes[0]->vertices[0].x, 0.5f);
    // The name is matched without regard to case, and the new scale applies to the new data: 10 at
    // 200 percent gives 20. A name that was not loaded before, like "fresh", is simply loaded.
    EXPECT_EQ(Run("print(dbgReloadG3D(\"gfx\\\\ship.g3d\", \"hull\", \"SHIP\", 200));\n"
                  "print(dbgReloadG3D(\"gfx\\\\ship.g3d\", \"plain\", \"fresh\"));\n"),
              "1 1 ");
    EXPECT_EQ(boxTexts(), "");

    // The reference of that name is unresolved and out of its registry; resolved again it finds the
    // new data. The other name's reference is left alone.
    EXPECT_EQ(shipRef.pResolved, nullptr);
    EXPECT_EQ(shipRef.getRegistry(), nullptr);
    CG3DMeshSet* ship = Model("ship");
    ASSERT_TRUE(ship && !ship->meshes.empty());
    EXPECT_EQ(shipRef.resolveG3D(&km::gG3DRefs, true), ship);
    EXPECT_FLOAT_EQ(ship->meshes[0]->vertices[0].x, 20.0f);
    // "fresh" was read from the same section as this model, yet the entry and the reference of
    // "other" stay as they were: the resource name decides, not the file.
    EXPECT_EQ(otherRef.pResolved, static_cast<km::CResource*>(Model("other")));
    EXPECT_EQ(otherRef.getRegistry(), &km::gG3DRefs);
    EXPECT_NE(Model("fresh"), nullptr);

    // The texture entry was read again; its reference resolves to the new set.
    EXPECT_EQ(textureRef.pResolved, nullptr);
    CGfxSet* texture = GfxSet(key.c_str());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(TextureWidth(texture), 3);
    EXPECT_EQ(textureRef.resolveGfx(&km::gGfxRefs, true), texture);
    EXPECT_EQ(ship->textureName, key);
    // Exactly one entry may carry the key. A second one would mean that the reload had added a set
    // beside the old one instead of replacing it.
    EXPECT_EQ(std::count_if(km::gResGfx.entries().begin(), km::gResGfx.entries().end(),
                            [&](const km::ResPtrEntry& e) { return platform::EqualNoCase(e.name, key); }),
              1);

    // A permanent model stays permanent, with its texture.
    km::gResG3D.removeTemporary(true);
    km::gResGfx.removeTemporary(true);
    // "ship" was marked permanent before the reload and never again after it, so the flag was
    // carried over. "fresh" was never marked and goes with the level.
    EXPECT_EQ(Model("ship"), ship);
    EXPECT_EQ(GfxSet(key.c_str()), texture);
    EXPECT_EQ(Model("fresh"), nullptr);
}

TEST_F(ResourceFunctionsTest, FailedReloadG3DDropsTheModelAndShowsTheResourceName)
{
    auto white = MakeSolidImage(2, 2, 0x7FFF);
    ASSERT_TRUE(testsupport::WriteMeshSections(dir / "gfx/m.g3d", {{"hull", {{1, 2, 3}}, "skin"}}, white.get(),
                                               "skin"));
    dir.write("outside.g3d", "x");
    const std::string key = G3DTextureKey("gfx\\m.g3d", "skin");
    struct Case
    {
        const char* call;
        const char* box;
    };
    // The reload fails on a missing file, on a section the file lacks and on a path outside the
    // game folder. The old model is dropped in each case, even where the file it came from is
    // still there.
    const Case cases[] = {
        {"dbgReloadG3D(\"gfx\\\\gone.g3d\", \"hull\", \"m\")",
         "funcLoadG3D: error while loading 'm' from file 'gfx\\gone.g3d'...|"},
        {"dbgReloadG3D(\"gfx\\\\m.g3d\", \"keel\", \"m\", 100)",
         "funcLoadG3D: error while loading 'm' from file 'gfx\\m.g3d'...|"},
        {"dbgReloadG3D(\"..\\\\outside.g3d\", \"hull\", \"m\")",
         "funcLoadG3D: error while loading 'm' from file '..\\outside.g3d'...|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        boxes.requests.clear();
        // The case before has dropped the model, so it is loaded anew on each pass. The references
        // are also new and resolved before the reload, to have something to reset.
        ASSERT_EQ(Run("print(gfx::loadG3D(\"gfx\\\\m.g3d\", \"hull\", \"m\"));"), "1 ");
        km::CNamedRef ref("m"), textureRef(key.c_str());
        ASSERT_NE(ref.resolveG3D(&km::gG3DRefs, true), nullptr);
        ASSERT_NE(textureRef.resolveGfx(&km::gGfxRefs, true), nullptr);

        EXPECT_EQ(Run(std::string("print(") + c.call + ");"), "0 ");
        // The box names the resource, 'm', where loadG3D would name the section, 'hull'.
        EXPECT_EQ(boxTexts(), c.box);
        // Nothing is left that could point at the deleted model or texture.
        EXPECT_EQ(Model("m"), nullptr);
        // The set that goes is the one the old model used, with m.g3d in its key, even when the
        // reload named gone.g3d.
        EXPECT_EQ(GfxSet(key.c_str()), nullptr);
        EXPECT_EQ(ref.pResolved, nullptr);
        EXPECT_EQ(textureRef.pResolved, nullptr);
        EXPECT_EQ(ref.resolveG3D(&km::gG3DRefs, true), nullptr);
        EXPECT_TRUE(ref.isNotFound());
    }
    EXPECT_NE(LogText().find("[E] dbgReloadG3D: '..\\outside.g3d' is not a file inside the game's folder"),
              std::string::npos)
        << LogText();
}

TEST_F(ResourceFunctionsTest, ReloadG3DGivesTypeRowsTheNewTextureAndNeverAFreedOne)
{
    // A copy by value, declared before the guard that refers to it, so it is still alive when the
    // guard's destructor runs. The guard also acts when an ASSERT leaves the test early.
    const GameResourceHooks savedHooks = GetGameResourceHooks();
    InstallGameResourceLists();
    struct Restore
    {
        const GameResourceHooks& hooks;
        ~Restore()
        {
            GetGameResourceHooks() = hooks;
            ResetGameDataLoading();
        }
    } restore{savedHooks};

    auto white = MakeSolidImage(2, 2, 0x7FFF), blue = MakeSolidImage(3, 1, 0x001F), red = MakeSolidImage(4, 4, 0x7C00);
    ASSERT_TRUE(testsupport::WriteMeshSections(dir / "gfx/ship.g3d", {{"hull", {{1, 2, 3}}, "metal"}}, white.get(),
                                               "metal"));
    ASSERT_TRUE(testsupport::WriteMeshSections(dir / "gfx/boat.g3d", {{"deck", {{1, 1, 1}}, "wood"}}, red.get(),
                                               "wood"));
    // The rows are addressed by column number, so the names don't matter. There only have to be
    // enough columns for the IDB_COL_ numbers used below.
    std::vector<std::string> columns;
    for (int c = 0; c < 200; ++c)
        columns.push_back("c" + std::to_string(c));
    km::CItemDbWriter writer(columns);
    const km::ItemDbValue none = km::ItemDbValue::Int(0);
    // Row 0 is the ship and row 1 the boat. The mesh object and texture columns start as 0, and
    // loading the type graphics puts the pointers in.
    for (const char* file : {"ship.g3d", "boat.g3d"})
        writer.addRow(file, {{IDB_COL_MESH_FILE, km::ItemDbValue::String(file)},
                             {IDB_COL_MESH_OBJECT, none},
                             {IDB_COL_MESH_TEXTURE, none}});
    ASSERT_TRUE(writer.write((dir / "tkdb.idb").c_str()));
    // The order matters: the table has to be written and loaded before the type graphics can read
    // their file names from its rows.
    ASSERT_TRUE(LoadItemDb());
    LoadTypeGfxSections();

    // The script's model shares the texture set the ship's type row points at.
    const std::string key = G3DTextureKey("gfx\\ship.g3d", "metal");
    ASSERT_EQ(Run("print(gfx::loadG3D(\"gfx\\\\ship.g3d\", \"hull\", \"ship\"), gfx::setGroupPivot(\"ship\"));"),
              "1 1 ");
    ASSERT_NE(GfxSet(key.c_str()), nullptr);
    // The row holds a raw pointer to image 0 of the set that the script's model also uses.
    // Deleting that set on a reload would leave the row dangling unless it is updated too.
    ASSERT_EQ(GetItemDbPointer(g_ItemDb, 0, IDB_COL_MESH_TEXTURE), GfxSet(key.c_str())->get(0));
    // Remembered to show later that neither a good nor a failed reload of the ship touches the
    // boat's row.
    auto* boatTexture = static_cast<PureGfx*>(GetItemDbPointer(g_ItemDb, 1, IDB_COL_MESH_TEXTURE));
    ASSERT_NE(boatTexture, nullptr);

    ASSERT_TRUE(testsupport::WriteMeshSections(dir / "gfx/ship.g3d", {{"hull", {{1, 2, 3}}, "metal"}}, blue.get(),
                                               "metal"));
    EXPECT_EQ(Run("print(dbgReloadG3D(\"gfx\\\\ship.g3d\", \"hull\", \"ship\"));"), "1 ");
    // The row reads the new texture (a pointer left at the deleted set would be read after free).
    auto* shown = static_cast<PureGfx*>(GetItemDbPointer(g_ItemDb, 0, IDB_COL_MESH_TEXTURE));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->sWidth, 3);
    EXPECT_EQ(shown, GfxSet(key.c_str())->get(0));
    EXPECT_EQ(GetItemDbPointer(g_ItemDb, 1, IDB_COL_MESH_TEXTURE), boatTexture);
    // The type's pivot table forgot the deleted model.
    EXPECT_EQ(GetTypeMeshes(0, TYPEMESH_SHOTPIVOT), nullptr);

    // The row's texture outlives the level, as the one it replaced did.
    km::gResG3D.removeTemporary(true);
    km::gResGfx.removeTemporary(true);
    ASSERT_NE(GfxSet(key.c_str()), nullptr);
    shown = static_cast<PureGfx*>(GetItemDbPointer(g_ItemDb, 0, IDB_COL_MESH_TEXTURE));
    ASSERT_EQ(shown, GfxSet(key.c_str())->get(0));
    EXPECT_EQ(shown->sWidth, 3);

    // A failed reload leaves the row without a texture, not with a freed one.
    ASSERT_EQ(Run("print(gfx::loadG3D(\"gfx\\\\ship.g3d\", \"hull\", \"ship\"));"), "1 ");
    ASSERT_TRUE(platform::RemoveFile(dir / "gfx/ship.g3d"));
    EXPECT_EQ(Run("print(dbgReloadG3D(\"gfx\\\\ship.g3d\", \"hull\", \"ship\"));"), "0 ");
    EXPECT_EQ(GfxSet(key.c_str()), nullptr);
    EXPECT_EQ(GetItemDbPointer(g_ItemDb, 0, IDB_COL_MESH_TEXTURE), nullptr);
    EXPECT_EQ(GetItemDbPointer(g_ItemDb, 1, IDB_COL_MESH_TEXTURE), boatTexture);
    // Reading through the old pointer is valid only because the boat's set was never replaced.
    EXPECT_EQ(boatTexture->sWidth, 4);
}

TEST_F(ResourceFunctionsTest, PermanentResourcesSurviveTheLevelEnd)
{
    auto texture = MakeSolidImage(2, 2, 0x7FFF);
    auto image = MakeSolidImage(2, 2, 0x7C00);
    ASSERT_TRUE(testsupport::WriteMeshSections(dir / "gfx/m.g3d", {{"a", {{1, 2, 3}}, "tex"}, {"b", {{1, 2, 3}}, ""}},
                                               texture.get(), "tex"));
    ASSERT_TRUE(testsupport::WriteImageSections(dir / "gfx/i.chk", {{"s", {image.get()}}}));
    // "both" names an image set and a model.
    EXPECT_EQ(Run("print(gfx::loadG3D(\"gfx\\\\m.g3d\", \"a\", \"both\"), gfx::loadGfx(\"gfx\\\\i.chk\", \"s\", \"both\"));\n"
                  "print(gfx::loadG3D(\"gfx\\\\m.g3d\", \"b\", \"temp\"), gfx::loadGfx(\"gfx\\\\i.chk\", \"s\", \"tempSet\"));\n"
                  "print(gfx::setResourcePermanent(\"BOTH\"), gfx::setResourcePermanent(\"nothing\"));\n"),
              "1 1 1 1 1 0 ");
    EXPECT_EQ(boxTexts(), "funcSetResourcePermanent: can't find resource 'nothing'...|");
    km::gResGfx.removeTemporary(true);
    km::gResG3D.removeTemporary(true);
    EXPECT_NE(GfxSet("both"), nullptr);
    EXPECT_NE(Model("both"), nullptr);
    // The model's texture set goes with it.
    EXPECT_NE(GfxSet(G3DTextureKey("gfx\\m.g3d", "tex").c_str()), nullptr);
    EXPECT_EQ(GfxSet("tempSet"), nullptr);
    EXPECT_EQ(Model("temp"), nullptr);
}

TEST_F(ResourceFunctionsTest, GroupFunctionsSetTheTypeRowsPointsAndForgetDeletedModels)
{
    ASSERT_TRUE(testsupport::WriteMeshSections(dir / "gfx/p.g3d", {{"p", {{0, 1, 0}}, ""}}));
    // The first print enters the model in five tables of type row 0. The second passes a name that
    // is no model, so each call answers 0 and shows its own box.
    EXPECT_EQ(Run("gfx::loadG3D(\"gfx\\\\p.g3d\", \"p\", \"points\");\n"
                  "print(gfx::setGroupPivot(\"points\"), gfx::setGroupShotDPs(\"points\"),"
                  " gfx::setGroupShotDPs_om1(\"points\"), gfx::setGroupHitPoints(\"points\"),"
                  " gfx::setGroupSmokeDPs(\"points\"));\n"
                  "print(gfx::setGroupPivot(\"x\"), gfx::setGroupShotDPs(\"x\"), gfx::setGroupShotDPs_om1(\"x\"),"
                  " gfx::setGroupHitPoints(\"x\"), gfx::setGroupSmokeDPs(\"x\"));\n"),
              "1 1 1 1 1 0 0 0 0 0 ");
    EXPECT_EQ(boxTexts(), "funcSetGroupPivot: can't find resource 'x'...|funcSetGroupShotDPs: can't find resource 'x'...|"
                          "funcSetGroupShotDPs_om1: can't find resource 'x'...|"
                          "funcSetGroupHitPoints: can't find resource 'x'...|"
                          "funcSetSmokePoints: can't find resource 'x'...|");
    // The tables hold the same pointer as the list, not a copy of the model. That is why a deleted
    // model has to be taken out of them as well.
    CG3DMeshSet* points = Model("points");
    for (int16_t table : {TYPEMESH_SHOTPIVOT, TYPEMESH_SHOTDPS, TYPEMESH_SHOTDPS_OM1, TYPEMESH_HITPTS, TYPEMESH_SMOKEDPS})
        EXPECT_EQ(GetTypeMeshes(0, table), points) << table;
    // No call above sets the emitter points, so this table has to stay empty.
    EXPECT_EQ(GetTypeMeshes(0, TYPEMESH_EMITTERDPS), nullptr);
    // A temporary model leaves the tables with the level.
    km::gResG3D.removeTemporary(true);
    EXPECT_EQ(GetTypeMeshes(0, TYPEMESH_SHOTPIVOT), nullptr);

    EXPECT_EQ(Run("print(gfx::setTileTransparency(1));"), "1 ");
    EXPECT_EQ(km::sMinTileTransparency, 1);
    // The range is checked on the full number: 65537 cut to 16 bits would be 1, a valid mode.
    // Since mode 1 is already set, only the printed 0 would give that mistake away.
    for (const char* bad : {"-1", "4", "65537"}) {
        EXPECT_EQ(Run(std::string("print(gfx::setTileTransparency(") + bad + "));"), "0 ") << bad;
        EXPECT_EQ(km::sMinTileTransparency, 1) << bad << " is no mode: the last one stays";
    }
    EXPECT_NE(LogText().find("[E] gfx::setTileTransparency: mode 4 is not 0 to 3, mode 1 kept"), std::string::npos)
        << LogText();
    km::sMinTileTransparency = 0;
}

TEST_F(ResourceFunctionsTest, SaveGfxTakesOneIntegerConversionAndStaysInTheGameFolder)
{
    // Slot 1 is left empty, so the export has to skip it and keep the slot number in the file
    // name: 0 and 2, not 0 and 1.
    auto set = std::make_unique<CGfxSet>();
    ASSERT_TRUE(set->set(0, MakeSolidImage(2, 2, 0x7C00).release()));
    ASSERT_TRUE(set->set(2, MakeSolidImage(3, 1, 0x001F).release()));
    ASSERT_TRUE(km::gResGfx.add("export", set.release(), 0));
    dir.mkdir("out");

    struct Case
    {
        const char* format;
        std::vector<std::string> written;
    };
    // A format is used only if it holds a single plain integer conversion. In %-03d the minus
    // overrides the zero, so 0 becomes "0" and two spaces, and %% gives one percent sign. Refused
    // are %s, %n, %ld, two conversions, and %%d, which contains none. The last format is well
    // formed but leaves the game folder.
    const Case cases[] = {
        {"out\\\\%d.tga", {"out/0.tga", "out/2.tga"}},
        {"out\\\\img%-03d%%.tga", {"out/img0  %.tga", "out/img2  %.tga"}},
        {"out\\\\p%03x.tga", {"out/p000.tga", "out/p002.tga"}},
        {"out\\\\%s.tga", {}},
        {"out\\\\%n.tga", {}},
        {"out\\\\%d%d.tga", {}},
        {"out\\\\%%d.tga", {}},
        {"out\\\\%ld.tga", {}},
        {"out\\\\%d", {"out/0", "out/2"}},
        {"..\\\\%d.tga", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The folder is emptied for each format, so that files of the case before are not counted.
        std::filesystem::remove_all(dir / "out");
        dir.mkdir("out");
        // The answer is 1 even when the format is refused and nothing is written, so only the
        // files found show the difference.
        EXPECT_EQ(Run(std::string("print(gfx::saveGfx(\"export\", \"") + c.format + "\"));"), "1 ");
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
            found.push_back("out/" + entry.path().filename().string());
        // A directory iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.written);
    }
    // This is where the format with the two dots would have put image 0.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()).parent_path() / "0.tga"));
    // The written file is a TGA image of the set's image.
    Run("gfx::saveGfx(\"export\", \"out\\\\%d.tga\");");
    const std::string tga = dir.read("out/2.tga");
    // A TGA header takes 18 bytes. Bytes 12 and 14 are the low bytes of width and height, here 3
    // and 1 for the image in slot 2.
    ASSERT_GE(tga.size(), 18u);
    EXPECT_EQ(tga[12], 3);
    EXPECT_EQ(tga[14], 1);
    // An unknown set writes nothing and still answers 1.
    EXPECT_EQ(Run("print(gfx::saveGfx(\"none\", \"%d.tga\"));"), "1 ");
}

} // namespace
