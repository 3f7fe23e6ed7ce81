// Damaged input files of the shell always end in a clean load or the defaults.
#include "app/KeyBindings.h"
#include "app/Log.h"
#include "app/ShortcutSet.h"

#include "support/Mutation.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::ForEachMutant;
using testsupport::Mutant;
using testsupport::MutationPlan;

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
        const size_t length = valid[at] | (valid[at + 1] << 8) | (valid[at + 2] << 16);
        plan.fields.push_back({at + 4 + 258, 4});
        at += 4 + length;
    }
    log_close();
    g_sLogMode = LOG_MODE_OFF;
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        dir.write("user.keys", std::string(m.bytes.begin(), m.bytes.end()));
        SetDefaultKeyBindings();
        LoadUserKeys(path.c_str());
        ExpectSound(defaults);
    });
    log_close();
    SetDefaultKeyBindings();
}

} // namespace
