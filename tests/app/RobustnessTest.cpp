// Damaged save games end in a refusal before anything changes, or in a load through every reader.
#include "app/SaveGame.h"
#include "app/SaveGameObjects.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/ObjectSaveForm.h"
#include "objects/store/ObjectStore.h"
#include "kmgen_lib/ChunkFile.h"
#include "services/GameClock.h"

#include "support/Mutation.h"
#include "support/SaveGameFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::ForEachMutant;
using testsupport::Mutant;
using testsupport::MutationPlan;

// The chunk headers' size and link fields, and the counts at the front of the chunks' data.
void AddFields(const std::string& path, MutationPlan& plan)
{
    km::CChunkFile f;
    ASSERT_TRUE(f.open(path.c_str(), km::CChunkFile::kMemoryImage));
    ASSERT_TRUE(f.gotoFirstChunk());
    do {
        const km::ChunkHeader& h = f.getChunkHeader();
        for (size_t field = 1; field < 7; ++field)
            plan.fields.push_back({static_cast<size_t>(h.ownPos) + 4 * field, 4});
        plan.fieldValues.push_back(static_cast<uint32_t>(h.ownPos));
        // The first counts and sizes of every chunk: map size and layers, slot and entry counts,
        // party count, the first grid header.
        for (size_t at = 0; at < 16 && at + 4 <= static_cast<size_t>(h.dataSize); at += 4)
            plan.fields.push_back({static_cast<size_t>(h.dataPos) + at, 4});
    } while (f.gotoNextChunk());
}

} // namespace

TEST(SaveGameRobustness, DamagedSavesAreRefusedUnchangedOrLoadWhole)
{
    testsupport::TempDir dir;
    testsupport::ResetSaveState();
    testsupport::MakeSaveFixtureLevel();
    const std::string path = dir.path() + "/save.sg";
    ASSERT_TRUE(SaveGame(path, "robust"));
    testsupport::ResetSaveState();
    const std::string text = dir.read("save.sg");
    const std::vector<uint8_t> valid(text.begin(), text.end());

    MutationPlan plan;
    plan.count = 300;
    plan.truncations = 100;
    AddFields(path, plan);
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        dir.write("save.sg", std::string(m.bytes.begin(), m.bytes.end()));
        testsupport::ResetSaveState();
        g_lGameTick = 77;
        km::CChunkFile f;
        std::string reason;
        const bool passed = f.open(path.c_str(), km::CChunkFile::kMemoryImage) && CheckSaveGame(f, reason);
        ASSERT_EQ(g_lGameTick, 77);
        if (passed) {
            ASSERT_TRUE(testsupport::CheckAndReadSave(path));
        }
    });
    testsupport::ResetSaveState();
}

// The object blocks alone: headers, record keys and link slots set to other blocks' keys and to
// extreme values; every mutant is refused with the store unchanged or loads whole.
TEST(SaveGameRobustness, DamagedObjectBlocksAreRefusedOrLoad)
{
    testsupport::TempDir dir;
    testsupport::ResetSaveState();
    testsupport::MakeSaveFixtureLevel();
    const std::string path = dir.path() + "/save.sg";
    ASSERT_TRUE(SaveGame(path, "robust"));
    testsupport::ResetSaveState();
    std::vector<uint8_t> valid;
    {
        km::CChunkFile f;
        ASSERT_TRUE(f.open(path.c_str(), km::CChunkFile::kMemoryImage));
        ASSERT_TRUE(f.gotoChunkPath("[chunks]"));
        valid.resize(static_cast<size_t>(f.getChunkDataSize()));
        ASSERT_TRUE(f.readChunkData(static_cast<int32_t>(valid.size()), valid.data()));
    }
    using testsupport::mutation_detail::get;
    MutationPlan plan;
    plan.count = 150;
    plan.truncations = 40;
    for (size_t at = 0; at + 10 <= valid.size(); at += 10 + get(valid, at + 6, 4)) {
        plan.fields.push_back({at, 2});
        plan.fields.push_back({at + 2, 4});
        plan.fields.push_back({at + 6, 4});
        plan.fieldValues.push_back(get(valid, at + 2, 4));
        if (get(valid, at, 2) == 0) {
            plan.fields.push_back({at + 10, 2}); // the object number
            for (size_t slot = 0; slot < 15; ++slot) // the link slots behind the fields
                plan.fields.push_back({at + 10 + km::kStoredObjectKeysOffset + 4 * slot, 4});
        }
    }
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        std::string reason;
        const bool passed = CheckObjectBlocks(m.bytes, reason);
        std::string applied;
        ASSERT_EQ(ApplyObjectBlocks(m.bytes, applied), passed) << reason << " / " << applied;
        if (passed)
            km::DeleteAllObjects();
        else
            ASSERT_EQ(km::gObjectList->first(), nullptr) << "a refused chunk leaves the store as it was";
    });
    testsupport::ResetSaveState();
}
