// Fuzz target: the level object reader (".OBD"). A refused file leaves the placement table as it
// was; an accepted one holds at most 2048 records with terminated names, and one 3D shape object
// per readable shape, whose mesh, covered cells, box and wave can be made. What the writer wrote
// reads back equal.
#include "FuzzScratch.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/ObjectList.h"
#include "map/3DShapeGrid.h"
#include "map/Level.h"
#include "map/LevelObjects.h"
#include "map/MapHooks.h"
#include "gfx/NamedRef.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectStore.h"
#include "platform/MessageBox.h"
#include "services/GameData.h"
#include "support/LevelFixture.h"

#include <cstring>
#include <memory>

using namespace km;

namespace {

// Takes the place of the normal error report, so a refused file comes back as a return value that
// the checks can test.
void IgnoreRaise(const _string&, bool) {}

struct QuietHooks : MapHooks
{
    void logLine(const char*) override {}
};

// Sets up the process once, before the first level is loaded. The hooks object is static because
// its address is handed to SetMapHooks and has to outlive this call. Message boxes are answered
// with Ok at once, so a run does not wait for a person.
void Quiet()
{
    static const bool done = [] {
        _exception::setErrorHook(IgnoreRaise);
        static QuietHooks hooks;
        SetMapHooks(&hooks);
        platform::SetMessageBoxCallback([](const platform::BoxRequest&) { return platform::BoxAnswer::Ok; });
        InitObjectStore();
        return true;
    }();
    (void)done;
}

// Writes a level with the given shape version and names, loads it back to compare, and returns the
// bytes of its object file as a seed. The names are parameters so that very short ones can be
// tried too.
std::string Baseline(int16_t shapeVersion, std::vector<std::string> typeNames = {"zero", "unit", "hq"},
                     const std::string& name = "first", const std::string& param = "grp_bridge")
{
    testsupport::LevelFixture fixture(kmfuzz::ScratchFolder() + "/seed");
    fixture.typeNames = std::move(typeNames);
    testsupport::FixtureLevel level;
    level.placements = {{1, 1, 10, 20, 1, OPSF_CREATE, name, param}, {2, 2, 30, 40, 2}};
    testsupport::FixtureShape shape;
    shape.x = 64;
    shape.cvs = {testsupport::FixtureCV(0.5f, 0.5f, 0xFFFFFFFFu, 1.0f, 2.0f)};
    // A whole 1 x 1 grid: its mesh is built.
    testsupport::FixtureShape grid;
    // The four vertices land on 0,0 then 64,0 then 0,32 then 64,32: the corners of one cell, row
    // by row.
    for (int i = 0; i < 4; ++i)
        grid.cvs.push_back(testsupport::FixtureCV(0, 0, 0x80FFFFFFu, float(i % 2 * 64), float(i / 2 * 32)));
    level.shapes = {shape, testsupport::FixtureShape{}, grid};
    level.shapeVersion = shapeVersion;
    if (!fixture.writeLevel(level))
        KmFuzzFail(__FILE__, __LINE__, "writeLevel");
    const std::string path = fixture.levelFile("mission1", "");
    // The writer's records read back equal.
    auto table = std::make_unique<OpsTable>();
    // A result of 0 means the file was accepted. With 2 as the last argument the placement table
    // is examined afterwards; the entry point also loads with 1 and then walks gObjectList.
    KM_FUZZ_CHECK(LoadLevelObjects(path.c_str(), table.get(), 2) == 0);
    KM_FUZZ_CHECK(table->sCount == 2 && table->records[0].sX == 10 && table->records[1].sY == 40);
    // The pointer is tested before the comparison, since building a string from null is undefined.
    KM_FUZZ_CHECK(table->records[0].pName && name == table->records[0].pName);
    KM_FUZZ_CHECK(table->records[0].pParam1 && param == table->records[0].pParam1->getName());
    ClearLevelObjects(table.get());
    return kmfuzz::ReadAll(path + ".OBD");
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    Quiet();
    for (int16_t version : {0, 1, 2})
        seeds.push_back(Baseline(version));
    // An empty and a one-byte type name, one-byte object and parameter names.
    seeds.push_back(Baseline(2, {"", "a", "hq"}, "b", "c"));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Quiet();
    kmfuzz::Write("level.OBD", data, size);
    const std::string level = kmfuzz::ScratchFolder() + "/level";
    auto table = std::make_unique<OpsTable>();
    // One marked record stands in for earlier contents. If the load is refused, both the count of
    // 1 and the id 4321 must still be there.
    table->sCount = 1;
    table->records[0].sOpsId = 4321;
    if (LoadLevelObjects(level.c_str(), table.get(), 2) != 0) {
        KM_FUZZ_CHECK(table->sCount == 1 && table->records[0].sOpsId == 4321);
    } else {
        // The count is checked before it is used to index the records.
        KM_FUZZ_CHECK(table->sCount >= 0 && table->sCount <= kMaxOpsRecords);
        for (int32_t i = 0; i < table->sCount; ++i) {
            const _OPSRECORD& r = table->records[i];
            if (r.pName)
                KM_FUZZ_CHECK(std::strlen(r.pName) < 65536);
            // Both parameters are optional, and a parameter may lack a name, so each pointer is
            // tested before its length is measured.
            for (const CNamedRef* p : {r.pParam1, r.pParam2})
                if (p && p->getName())
                    KM_FUZZ_CHECK(std::strlen(p->getName()) <= 1023);
        }
    }
    // The names are last read above, so the table can be cleared here and used again for the
    // second load.
    ClearLevelObjects(table.get());
    if (LoadLevelObjects(level.c_str(), table.get(), 1) == 0) {
        for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
            const auto* obj = static_cast<const _OBJECT*>(n->pObj);
            KM_FUZZ_CHECK(obj->sGroup == GROUP_3DSHAPE && obj->pShape);
            C3DShapeGrid& shape = *obj->pShape;
            // Each vertex takes kControlVertexSize bytes in the file, so a file of size bytes
            // cannot supply more than this quotient. A larger count would mean that the reader
            // believed a number the data does not back.
            KM_FUZZ_CHECK(shape.cvs.size() <= size / kControlVertexSize);
            shape.build();
            // A shape either gets no mesh or one mesh vertex per control vertex, as with the
            // seed's grid of four.
            KM_FUZZ_CHECK(shape.mesh.vertices.empty() || shape.mesh.vertices.size() == shape.cvs.size());
            shape.prepare();
            int32_t box[4];
            // The box is compared only if the call reports one; otherwise the array may still be
            // uninitialised.
            if (shape.getBoundingBox(box))
                KM_FUZZ_CHECK(box[0] <= box[2] && box[1] <= box[3]);
            shape.process(40, true);
            (void)shape.containsPoint(shape.sX, shape.sY);
        }
    }
    // Runs after refused loads too, so that objects from this input do not turn up in the list
    // walked for the next one.
    DeleteAllObjects();
    return 0;
}
