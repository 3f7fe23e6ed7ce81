// Named resource lists and named references: lookup by name, ownership, lazy resolution, resets.
#include "kmgen_lib/ChunkFile.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "map/TileGroups.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace km;

namespace {

// Counts its deletions, so a test sees which resources a list let go.
struct CountedResource : CResource
{
    // The log is held by reference, so the vector must outlive each resource that writes to it.
    CountedResource(std::vector<std::string>& log, std::string tag, bool permanent) : log(log), tag(std::move(tag))
    {
        // removeTemporary goes by this flag when it decides what to keep.
        setPermanent(permanent);
    }
    ~CountedResource() override { log.push_back(tag); }
    std::vector<std::string>& log;
    std::string tag;
};

std::vector<std::string> Names(const ResPtrList& list)
{
    std::vector<std::string> names;
    for (const ResPtrEntry& e : list.entries())
        names.push_back(e.name);
    return names;
}

struct ResourceListsTest : ::testing::Test
{
    // The lists and registries are globals, so whatever a test leaves in them would reach the next
    // one. This runs while the fixture's members still exist, so resources deleted here can still
    // write their tags to the log.
    void TearDown() override
    {
        gResGfx.clear();
        gResG3D.clear();
        gGfxRefs.resetAndEmpty();
        gG3DRefs.resetAndEmpty();
        gTileGroupRefs.resetAndEmpty();
        for (auto& list : gTileGroupLists)
            list.clear();
    }
    // Tags in the order of deletion, which lets a test check the order as well as the number.
    std::vector<std::string> deleted;
};

} // namespace

TEST_F(ResourceListsTest, AddFindAndRemoveIgnoreLetterCase)
{
    auto* a = new CountedResource(deleted, "a", false);
    ASSERT_TRUE(gResGfx.add("fnt_System", a, 7));
    auto* b = new CountedResource(deleted, "b", false);
    EXPECT_FALSE(gResGfx.add("FNT_SYSTEM", b, 0)); // refused: nothing changes
    // A refused resource is not taken over and still belongs to the caller.
    delete b;
    ASSERT_NE(gResGfx.find("fnt_system"), nullptr);
    EXPECT_EQ(gResGfx.find("FNT_system")->resource, a);
    EXPECT_EQ(gResGfx.find("FNT_system")->value, 7);
    EXPECT_EQ(gResGfx.find("other"), nullptr);
    EXPECT_EQ(gResGfx.find(nullptr), nullptr);

    EXPECT_TRUE(gResGfx.remove("FNT_SYSTEM"));
    EXPECT_EQ(gResGfx.size(), 0u);
    EXPECT_EQ(deleted, std::vector<std::string>{"b"}); // remove never deletes the resource
    // After remove the list no longer owns the resource, so the test has to delete it.
    delete a;
    EXPECT_FALSE(gResGfx.remove("fnt_system"));
}

TEST_F(ResourceListsTest, RemoveErasesEveryEntryOfTheName)
{
    // A second entry of the same name can only come in through a derived list's own path; the
    // lists keep their entries open to it through the protected vector.
    struct OpenList : ResPtrListGfx
    {
        // Goes past the duplicate check in add, which would refuse the second spelling.
        void push(const char* name) { m_entries.push_back({name, nullptr, 0}); }
    } list;
    list.push("unit_Body");
    list.push("other");
    list.push("UNIT_BODY");
    // Both spellings go in one call, and the entry between them stays.
    EXPECT_TRUE(list.remove("unit_body"));
    EXPECT_EQ(Names(list), std::vector<std::string>{"other"});
}

TEST_F(ResourceListsTest, RemoveTemporaryKeepsPermanentResourcesInOrder)
{
    // With permanent resources kept, t1, t2 and t3 are deleted and two entries remain; without,
    // all five are deleted in list order.
    const struct
    {
        bool keepPermanent;
        std::vector<std::string> left;
        std::vector<std::string> deleted;
    } cases[] = {
        {true, {"p1", "p2"}, {"t1", "t2", "t3"}},
        {false, {}, {"t1", "p1", "t2", "p2", "t3"}},
    };
    for (const auto& c : cases) {
        deleted.clear();
        // A name starting with p makes the resource permanent.
        for (const char* name : {"t1", "p1", "t2", "p2", "t3"})
            gResG3D.add(name, new CountedResource(deleted, name, name[0] == 'p'), 0);
        // The return value is the number of entries left, not the number removed.
        EXPECT_EQ(gResG3D.removeTemporary(c.keepPermanent), static_cast<int32_t>(c.left.size()));
        EXPECT_EQ(Names(gResG3D), c.left);
        EXPECT_EQ(deleted, c.deleted);
        gResG3D.clear(); // deletes what was kept
        // Three deleted before plus two now, or five before and none now: no resource is lost or
        // deleted twice.
        EXPECT_EQ(deleted.size(), 5u);
    }
}

TEST_F(ResourceListsTest, NotFoundReferenceIsNotSearchedAgainUntilReset)
{
    CNamedRef ref("hq_Body");
    // A failed search sets the not-found flag and, as the empty registry below shows, does not
    // register the reference.
    EXPECT_EQ(ref.resolveGfx(&gGfxRefs, true), nullptr);
    EXPECT_TRUE(ref.isNotFound());
    auto* set = new CountedResource(deleted, "hq", false);
    gResGfx.add("HQ_body", set, 0);
    EXPECT_EQ(ref.resolveGfx(&gGfxRefs, true), nullptr); // remembered failure
    EXPECT_TRUE(gGfxRefs.refs().empty());

    // Clears the remembered failure, so the next resolve searches the list again and finds the
    // resource under its other spelling.
    ref.reset();
    EXPECT_EQ(ref.resolveGfx(&gGfxRefs, true), set);
    EXPECT_EQ(gGfxRefs.refs(), std::vector<CNamedRef*>{&ref});
    // Resolved once: a later removal from the list is not seen until the registry resets it.
    gResGfx.remove("hq_body");
    EXPECT_EQ(ref.resolveGfx(&gGfxRefs, true), set);
    // Drops the stored pointer of each registered reference. The next resolve must search again
    // and finds nothing, as the entry was removed above.
    gGfxRefs.resetAll();
    EXPECT_EQ(ref.resolveGfx(&gGfxRefs, false), nullptr);
    EXPECT_EQ(gGfxRefs.refs().size(), 1u); // resetAll keeps the registration
    // The list gave the resource up on removal and the reference holds no pointer to it any more.
    delete set;
}

TEST_F(ResourceListsTest, TileGroupFoundInLaterSlotGivesThatSlot)
{
    auto other = std::make_unique<CTileGroup>();
    other->name = "rocks";
    gTileGroupLists[0].add(std::move(other), true);
    auto wanted = std::make_unique<CTileGroup>();
    wanted->name = "Bridge";
    // The list takes the group over; the plain pointer is kept only for the comparisons below.
    CTileGroup* bridge = gTileGroupLists[5].add(std::move(wanted), true);

    CNamedRef ref("bridge");
    EXPECT_EQ(ResolveTileGroup(ref, &gTileGroupRefs, true), bridge);
    // The reference also remembers the slot. The search passes slot 0, whose group has another
    // name, and the empty slots before 5.
    EXPECT_EQ(ref.sIndex, 5);
    // Starts at a value that is no slot, so a 5 afterwards must have been written by the lookup.
    int16_t slot = -1;
    EXPECT_EQ(FindTileGroupByName("BRIDGE", &slot), bridge);
    EXPECT_EQ(slot, 5);
}

TEST_F(ResourceListsTest, ResetByNameInOtherCaseResetsAndUnregisters)
{
    auto* mesh = new CountedResource(deleted, "m", false);
    gResG3D.add("tower", mesh, 0);
    CNamedRef a("Tower"), b("TOWER"), c("wall");
    EXPECT_EQ(a.resolveG3D(&gG3DRefs, true), mesh);
    EXPECT_EQ(b.resolveG3D(&gG3DRefs, true), mesh);
    // Registered by hand with its flag set directly, so a reset that ignored the name would show
    // up as a cleared flag.
    c.registerIn(&gG3DRefs);
    c.flags = CNamedRef::kNotFound;

    // Unlike resetAll, this also takes the matching references out of the registry, so a and b end
    // with neither a pointer nor a registry.
    gG3DRefs.resetByName("tOwEr");
    EXPECT_EQ(gG3DRefs.refs(), std::vector<CNamedRef*>{&c});
    EXPECT_EQ(a.pResolved, nullptr);
    EXPECT_EQ(a.getRegistry(), nullptr);
    EXPECT_EQ(b.sIndex, -1);
    EXPECT_TRUE(c.isNotFound()); // other names untouched
}

TEST_F(ResourceListsTest, DestroyedReferenceLeavesItsRegistryAndRegistryOutlivedIsForgotten)
{
    {
        CNamedRef ref("x");
        ref.registerIn(&gGfxRefs);
        // Moving to another registry takes the reference out of the first one, so only one list
        // has to be told when it is destroyed.
        ref.registerIn(&gG3DRefs); // one registry at a time
        EXPECT_TRUE(gGfxRefs.refs().empty());
        EXPECT_EQ(gG3DRefs.refs().size(), 1u);
    }
    EXPECT_TRUE(gG3DRefs.refs().empty());

    CNamedRef survivor("y");
    {
        // Here the registry goes first and has to clear the link in the reference that outlives
        // it.
        CGfxRefList local;
        survivor.registerIn(&local);
    }
    EXPECT_EQ(survivor.getRegistry(), nullptr); // its destructor would otherwise reach a freed list
}

TEST_F(ResourceListsTest, ReadResStringFromPlacementParameterChunks)
{
    testsupport::TempDir dir;
    const std::string path = dir / "p.chk";
    // 1024 characters without a terminator, which is too long for a name to be accepted.
    const std::string longName(1024, 'n');
    {
        CChunkFile f;
        ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kCreate));
        f.addChunk("[param1]");
        f.addSubChunk("[resString]");
        f.writeChunkString("grp_bridge", 0);
        // Back to the level of the parameter chunks; without this the next chunk would not become
        // a sibling of the first.
        f.gotoParentChunk();
        f.addChunk("[param2]"); // no sub-chunks
        f.addChunk("[param3]");
        f.addSubChunk("[other]");
        f.writeInt32(1);
        f.gotoParentChunk();
        f.addChunk("[param4]");
        f.addSubChunk("[resString]");
        f.writeChunkData(longName.data(), static_cast<int32_t>(longName.size())); // 1024 characters
        f.gotoParentChunk();
        f.addChunk("[param5]");
        f.addSubChunk("[resString]");
        // The three bytes are still accepted as a name, so the reader has to end the string
        // itself.
        f.writeChunkData("cut", 3); // no terminator in the chunk
        f.close();
    }
    CChunkFile f;
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kMemoryImage));
    // A failed read must leave the old name alone, which is why the rows that fail expect "keep".
    const struct
    {
        const char* chunk;
        bool ok;
        const char* name;
    } cases[] = {
        {"[param1]", true, "grp_bridge"}, {"[param2]", false, "keep"}, {"[param3]", false, "keep"},
        {"[param4]", false, "keep"},      {"[param5]", true, "cut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        ASSERT_TRUE(f.gotoChunkPath(c.chunk));
        // A new reference for each row, so a name read earlier cannot pass for this row's result.
        CNamedRef ref("keep");
        EXPECT_EQ(ref.readResString(f), c.ok);
        EXPECT_STREQ(ref.getName(), c.name);
        EXPECT_EQ(f.getChunkName(), c.chunk); // back at the parameter chunk
    }
    CChunkFile closed;
    CNamedRef ref("keep");
    // With no file open the read already fails on the way into the sub-chunk, and the chunk file
    // keeps the reason as its error text.
    EXPECT_FALSE(ref.readResString(closed));
    EXPECT_STREQ(closed.getErrorText(), "CChunkFile::gotoSubChunk; no file...");
}
