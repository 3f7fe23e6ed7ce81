// Tile bones and bone vertex references: vertex ids, point removal, derived bones and their chunks.
#include "kmgen_lib/ByteCodec.h"
#include "map/MapTestSupport.h"
#include "map/TileBones.h"

#include "support/TempDir.h"
#include "support/TileSetFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;
using testsupport::LegacyTileSetWriter;

namespace {

// Exercises tile bones, which join a point of one tile to a point of another, and the vertex
// references that group such ends under shared vertex ids. The cases build small tables by hand
// from tile numbers and points, change them through add, removePoint, read or deriveFrom, and then
// check the returned indices and the stored entries. A freed bone leaves a null slot, so the
// indices of the other bones stay valid. The fixture's temporary directory serves the case that
// reads bone chunks from disk.
class TileBones : public maptest::MapTest
{
protected:
    testsupport::TempDir dir;
};

TEST_F(TileBones, VertexReferencesOpenVerticesAndReplaceTheBEnd)
{
    CTileBoneVertexReferences refs;
    EXPECT_EQ(refs.add(1, 0, 2, 0), 0);
    EXPECT_EQ(refs.references[0]->lVertexId, 0);
    EXPECT_EQ(refs.add(3, 1, 4, 1), 1);
    EXPECT_EQ(refs.references[1]->lVertexId, 0) << "a new B end joins the current vertex";
    // End (2, 0) already hangs on vertex 0 through the first reference, so this one gets vertex 1
    // and maxVertexId follows.
    EXPECT_EQ(refs.add(5, 2, 2, 0), 2);
    EXPECT_EQ(refs.references[2]->lVertexId, 1) << "a B end already in the current vertex opens the next";
    EXPECT_EQ(refs.maxVertexId, 1);
    // A end (1, 0) matches entry 0, which is changed in place: index 0 comes back, its vertex
    // stays 0 and the table keeps three entries.
    EXPECT_EQ(refs.add(1, 0, 9, 3), 0) << "an A end with a reference only gets a new B end";
    EXPECT_EQ(refs.references[0]->lTileB, 9);
    EXPECT_EQ(refs.references[0]->sPointB, 3);
    EXPECT_EQ(refs.references[0]->lVertexId, 0);
    EXPECT_EQ(refs.references.size(), 3u);
}

TEST_F(TileBones, RemovingAPointFreesOnlyItsBones)
{
    CTiles tiles;
    _TILE* a = tiles.createTile(TILE_REFERENCE, 64, 64, true);
    _TILE* b = tiles.createTile(TILE_REFERENCE, 64, 64, true);
    EXPECT_EQ(AddPoint(a, 0, 0), 0);
    EXPECT_EQ(AddPoint(a, 1, 1), 1);
    EXPECT_EQ(AddPoint(a, 1, 1), -1) << "a point already lies there";
    AddPoint(b, 0, 0);
    CTileBones bones;
    bones.tiles = &tiles;
    // Slot 0 joins a0-b0, slot 1 b0-a1 and slot 2 a1-a0. Removing point 0 of a must therefore free
    // slots 0 and 2 and leave slot 1 alone.
    bones.add(a->lNumber, 0, b->lNumber, 0);
    bones.add(b->lNumber, 0, a->lNumber, 1);
    bones.add(a->lNumber, 1, a->lNumber, 0);
    EXPECT_FALSE(bones.removePoint(a, 16));
    EXPECT_TRUE(bones.removePoint(a, 0));
    EXPECT_EQ(a->boneColumn(0), -1);
    EXPECT_EQ(a->boneColumn(1), 1);
    EXPECT_EQ(bones.find(a->lNumber, 0, b->lNumber, 0), -1);
    // This bone was added from b to a, so find has to match the two ends in either order.
    EXPECT_EQ(bones.find(a->lNumber, 1, b->lNumber, 0), 1);
    EXPECT_EQ(bones.bones[2], nullptr);
    EXPECT_EQ(bones.add(7, 0, 8, 0), 0) << "the first free entry is reused";
    EXPECT_EQ(FirstFreePoint(a), 0);
}

TEST_F(TileBones, ChunkCountsAreCheckedAgainstTheirData)
{
    // The count is passed apart from the records so that it can disagree with them. A record takes
    // 12 bytes: two 32-bit tile numbers, then two 16-bit points.
    auto chunk = [](int32_t count, std::vector<std::vector<int16_t>> records) {
        std::vector<uint8_t> data(4);
        bytes::putI32(data.data(), count);
        for (const auto& r : records) {
            std::vector<uint8_t> bytes(12);
            bytes::putI32(bytes.data(), r[0]);
            bytes::putI32(bytes.data() + 4, r[1]);
            bytes::putI16(bytes.data() + 8, r[2]);
            bytes::putI16(bytes.data() + 10, r[3]);
            data.insert(data.end(), bytes.begin(), bytes.end());
        }
        return data;
    };
    const struct
    {
        const char* name;
        std::vector<uint8_t> data;
        bool ok;
        size_t bones;
    } cases[] = {
        {"count 0", chunk(0, {}), true, 0},
        {"two bones", chunk(2, {{1, 2, 0, 15}, {3, -1, 4, 5}}), true, 2},
        {"count above the data", chunk(3, {{1, 2, 0, 1}}), false, 0},
        {"negative count", chunk(-1, {}), false, 0},
        {"point outside 0-15", chunk(2, {{1, 2, 0, 16}, {1, 2, 3, 4}}), true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.path() + "/bones.tsn";
        ASSERT_TRUE(LegacyTileSetWriter(file).top("[Bones]", c.data).close());
        CTileBones bones;
        // A bone already in the table shows that read drops the old content, even when it fails
        // and leaves 0 bones.
        bones.add(1, 1, 1, 1);
        EXPECT_EQ(bones.read(file.c_str()), c.ok);
        EXPECT_EQ(bones.bones.size(), c.bones);
    }
    CTileBones none;
    EXPECT_FALSE(none.read((dir.path() + "/missing.tsn").c_str()));
}

TEST_F(TileBones, DerivedBonesJoinOddDepthsAndVertices)
{
    CTiles tiles;
    _TILE* t = tiles.createTile(TILE_REFERENCE, 128, 32, true);
    for (int16_t p = 0; p < 4; ++p)
        AddPoint(t, p, 0);
    const int32_t n = t->lNumber;
    CTileBones source;
    source.add(n, 0, n, 1);
    source.add(n, 1, n, 2);
    source.add(n, 2, n, 3);
    CTileBones derived;
    derived.deriveFrom(tiles, source, nullptr);
    // Point 0 reaches 1 (depth 1), 2 (depth 2) and 3 (depth 3): a bone 0-3 is added.
    EXPECT_GE(derived.find(n, 0, n, 3), 0);
    // Point 2 lies at depth 2, which is even, so no bone 0-2 is made.
    EXPECT_EQ(derived.find(n, 0, n, 2), -1);
    EXPECT_EQ(source.bones.size(), 3u);
}

} // namespace
