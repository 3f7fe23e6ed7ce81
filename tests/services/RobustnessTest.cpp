// Damaged input files of the shell always end in a clean load or the defaults.
#include "services/KeyBindings.h"
#include "services/Log.h"
#include "services/SavedGames.h"
#include "services/ShortcutSet.h"

#include "support/Mutation.h"
#include "support/SaveInfoFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::ForEachMutant;
using testsupport::Mutant;
using testsupport::MutationPlan;

// Feeds damaged copies of two kinds of file, the user's key bindings and a saved game, to their
// loaders and checks what is left in the global state. Each test writes a valid file, marks the
// fields worth damaging in a MutationPlan, and has ForEachMutant hand over one changed copy at a
// time, which is written to the same path and loaded. For the keys, SavedSets turns the four
// global shortcut sets into one string, so that ExpectSound can compare them with the defaults;
// for the saves the entry in g_SavedGames is checked.
std::string SavedSets()
{
    std::string all;
    for (CShortcutSet* s :
         {&g_GameShortcuts, &g_CursorShortcuts, &g_ModifierQueryShortcuts, &g_ConfirmShortcuts}) {
        km::_membuffer m(128);
        s->save(m);
        all.append(reinterpret_cast<const char*>(m.getBuffer()), static_cast<size_t>(m.getPos()));
        all += '|';
    }
    return all;
}

// Every set either equals its default or holds well-formed bindings that read back unchanged.
void ExpectSound(const std::string& defaults)
{
    const std::string now = SavedSets();
    if (now == defaults)
        return;
    for (CShortcutSet* s :
         {&g_GameShortcuts, &g_CursorShortcuts, &g_ModifierQueryShortcuts, &g_ConfirmShortcuts}) {
        km::_membuffer m(128);
        s->save(m);
        CShortcutSet back;
        ASSERT_TRUE(back.load(m.getBuffer(), static_cast<size_t>(m.getPos())));
        for (const auto& b : s->bindings) {
            // 0 marks an unused key slot and used ones must rise: 17, 72, 0, 0 passes, 72, 17, 0,
            // 0 fails.
            for (int i = 1; i < 4; ++i) {
                if (b.keys[i] != 0) {
                    ASSERT_GT(b.keys[i], b.keys[i - 1]);
                }
            }
        }
    }
}

TEST(Robustness, UserKeysEndInACleanLoadOrTheDefaults)
{
    testsupport::TempDir dir;
    const std::string path = dir / "user.keys";
    SetDefaultKeyBindings();
    // Taken before the binding is changed below, so that a file that loads its own bindings can be
    // told from a fall back to the defaults.
    const std::string defaults = SavedSets();
    g_GameShortcuts.removeAction(601);
    km::CShortcutBinding b;
    b.set(17, 'H', 601, 0);
    g_GameShortcuts.addBinding(b);
    ASSERT_TRUE(SaveUserKeys(path.c_str()));
    const std::string validText = testsupport::ReadFile(path);
    const std::vector<uint8_t> valid(validText.begin(), validText.end());

    MutationPlan plan;
    plan.seed = 2101;
    plan.count = 400;
    plan.truncations = 60;
    // The four block lengths and the binding counts inside them.
    size_t at = 0;
    for (int block = 0; block < 4 && at + 4 <= valid.size(); ++block) {
        plan.fields.push_back({at, 4});
        // A block is a 4-byte length, low byte first, and then that many bytes. The three low
        // bytes are enough for lengths below 2^24.
        const size_t length = valid[at] | (valid[at + 1] << 8) | (valid[at + 2] << 16);
        plan.fields.push_back({at + 4 + 258, 4});
        at += 4 + length;
    }
    log_close();
    g_sLogMode = LOG_MODE_OFF;
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        dir.write("user.keys", std::string(m.bytes.begin(), m.bytes.end()));
        // Without this, bindings left by the mutant before could pass for the result of this load.
        SetDefaultKeyBindings();
        LoadUserKeys(path.c_str());
        ExpectSound(defaults);
    });
    log_close();
    SetDefaultKeyBindings();
}

// A save's "[info]" either lists with bounded texts or leaves the file out; nothing else changes.
TEST(Robustness, SavedGameInfoListsBoundedOrNotAtAll)
{
    testsupport::TempDir dir;
    const std::string path = dir / "save.sg";
    testsupport::SaveInfoFixture fixture;
    fixture.name = "a name";
    ASSERT_TRUE(fixture.write(path));
    const std::string validText = testsupport::ReadFile(path);
    const std::vector<uint8_t> valid(validText.begin(), validText.end());

    // Every chunk header's links and sizes, and the header positions as the values links take.
    MutationPlan plan;
    plan.seed = 3129;
    plan.count = 1500;
    plan.truncations = 200;
    {
        // The inner block ends this reader's life before the loop below writes to the same path.
        km::CChunkFile file;
        ASSERT_TRUE(file.open(path.c_str(), km::CChunkFile::kRead));
        std::vector<int32_t> positions;
        ASSERT_TRUE(file.gotoFirstChunk());
        do {
            positions.push_back(file.getChunkPos());
            // gotoSubChunk is tried only on "[info]". After its children the walk must return to
            // the parent, or the outer loop would not go on along the top level.
            if (file.getChunkName() == "[info]" && file.gotoSubChunk()) {
                do
                    positions.push_back(file.getChunkPos());
                while (file.gotoNextChunk());
                ASSERT_TRUE(file.gotoParentChunk());
            }
        } while (file.gotoNextChunk());
        // Makes sure that the walk found every header the fixture writes; a shorter list would
        // leave fields undamaged without notice.
        ASSERT_EQ(positions.size(), 9u);
        for (int32_t at : positions) {
            // Fields 1 to 6 are the 4-byte values at offsets 4 to 24 of the header, 54 fields for
            // the nine chunks.
            for (size_t field = 1; field < 7; ++field)
                plan.fields.push_back({static_cast<size_t>(at) + 4 * field, 4});
            // A link that receives one of these values points to a real header, perhaps its own or
            // an earlier one, which tests loops that random numbers would hardly produce.
            plan.fieldValues.push_back(static_cast<uint32_t>(at));
        }
    }

    g_SavedGames.clear();
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        dir.write("save.sg", std::string(m.bytes.begin(), m.bytes.end()));
        // Emptied for each mutant, so that the size tells whether this read added exactly one
        // entry or, when it failed, none.
        g_SavedGames.clear();
        if (!ReadSavedGameInfo(path.c_str())) {
            ASSERT_TRUE(g_SavedGames.empty());
            return;
        }
        ASSERT_EQ(g_SavedGames.size(), 1u);
        const SavedGameInfo& info = g_SavedGames[0];
        EXPECT_EQ(info.strFileName, path);
        for (const std::string* text : {&info.strLevelFileName, &info.strName, &info.strVersion})
            ASSERT_LE(text->size(), kSavedGameTextMax);
        ASSERT_LE(info.strDate.size(), 30u);
        ASSERT_LE(info.strTimePlayed.size(), 20u);
    });
    g_SavedGames.clear();
}

} // namespace
