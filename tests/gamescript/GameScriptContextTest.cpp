// The game and console contexts: registration order, lookups through parents, the binding
// protocol and the five program contexts.
#include "gamescript/ConsoleScriptContext.h"
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptContext.h"
#include "gamescript/GameScriptValue.h"
#include "gamescript/GameScriptContexts.h"
#include "TestSourceDir.h"
#include "support/TempDir.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptServices.h"
#include "zaririvo_lib/ScriptValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// "index name [f]" per function, then "class index name" per class of the context's own tables.
std::string describeTables(const CScriptContext& context)
{
    std::string out;
    for (int32_t i = 0; i < context.functionTable.getCount(); ++i) {
        // The position is part of the text, so a function inserted in the middle changes every
        // later line and not just its own.
        out += std::to_string(i) + " " + context.functionTable.getName(i);
        out += context.functionTable.getReturnsFloat(i) ? " f\n" : "\n";
    }
    for (int32_t i = 0; i < context.classTable.getCount(); ++i) {
        // Class indices start at the table's base, and get expects the full index: with a base of
        // 10, the first own class is fetched and listed as 10.
        const int32_t index = context.classTable.getBase() + i;
        out += "class " + std::to_string(index) + " " + context.classTable.get(index)->name + "\n";
    }
    return out;
}

// The console context's main thread, as the shell gives it before linking children.
void startConsole(CScriptContext& console)
{
    // The order matters: code is added, compiled and then started, and only the start gives the
    // main thread that children are linked to. ASSERT needs a function returning void, so a
    // failure leaves this helper.
    ASSERT_TRUE(console.addDirectCode("int consoleIdle;"));
    ASSERT_TRUE(console.compile()) << console.get();
    ASSERT_TRUE(console.start(nullptr, CScriptContext::RUNSTATE_RUN));
}

std::string compileAndRun(CScriptContext& context, const char* source)
{
    std::string output;
    // The sink holds a reference to the local string, so it must be taken out again before this
    // function returns.
    SetScriptOutputSink([&output](const char* text) { output += text; });
    // Clearing first lets one context run several sources in turn without keeping the previous
    // one.
    context.clearScript();
    context.addCodepart("test.script", source);
    // The prefix tells a refused compile from a failed run; execute is reached only after a
    // successful compile.
    if (!context.compile())
        output += std::string("[compile] ") + context.get();
    else if (context.execute(nullptr) != 0)
        output += std::string("[run] ") + context.get();
    SetScriptOutputSink({});
    return output;
}

int32_t s_calls = 0;

bool noParamsSetsResultOnce(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, nullptr, {""}, answer))
        return answer;
    // Only the first call sets a result. Later ones succeed without setting any, which would
    // expose a value left over from the call before.
    if (++s_calls == 1)
        line->setResultLong(42);
    return true;
}

} // namespace

TEST(GameScriptContext, RegistrationsFollowTheGoldenList)
{
    CGameScriptContext context;
    const fs::path golden = fs::path(KM_TEST_SOURCE_DIR) / "registrations.txt";
    // KM_UPDATE_GOLDEN=1 rewrites the list after an intended change of the order.
    if (std::getenv("KM_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << describeTables(context);
    // The whole text is compared, so a moved, renamed or added entry fails. When the list has just
    // been rewritten from this same context, the comparison passes.
    EXPECT_EQ(describeTables(context), testsupport::ReadFile(golden))
        << "the registration order changed; compiled scripts and saved games know it by index";
    EXPECT_EQ(context.sCurrentGroup, 0);
}

TEST(GameScriptContext, DoubleRegistrationAddsNothing)
{
    CGameScriptContext context;
    int rows = 0;
    // Adds one for each matching row; std::string makes it compare the characters and not the
    // pointers.
    for (const GameFunctionRow& row : CGameScriptContext::functionRows())
        rows += std::string(row.name) == "game::getPlayerId";
    EXPECT_EQ(rows, 2);
    int found = 0;
    for (int32_t i = 0; i < context.functionTable.getCount(); ++i)
        found += std::string(context.functionTable.getName(i)) == "game::getPlayerId";
    // Two rows carry the name but the table holds it once, so the second registration took no
    // index of its own.
    EXPECT_EQ(found, 1);
    // These sizes are pinned, so adding or removing a row means changing the number here as well
    // as the golden list.
    EXPECT_EQ(CGameScriptContext::functionRows().size(), 324u);
    EXPECT_EQ(CGameScriptContext::classRows().size(), 16u);
    EXPECT_EQ(CGameScriptContext::arrayClassRows().size(), 13u);
}

TEST(GameScriptContext, ConsoleCommandsFollowTheGameRegistrations)
{
    CGameScriptContext game;
    CConsoleScriptContext console;
    const int32_t base = game.functionTable.getCount();
    // An ASSERT, because the lookups below use indices up to base + 21 and need the table to be
    // that long.
    ASSERT_EQ(console.functionTable.getCount(), base + 22);
    // Game functions must keep the same index in both contexts, so the console's own commands may
    // only come after them.
    for (int32_t i = 0; i < base; ++i)
        ASSERT_STREQ(console.functionTable.getName(i), game.functionTable.getName(i)) << i;
    EXPECT_STREQ(console.functionTable.getName(base), "con_info");
    EXPECT_STREQ(console.functionTable.getName(base + 21), "system");
}

TEST(GameScriptContext, LevelContextReachesGameFunctionsThroughItsParent)
{
    CConsoleScriptContext console;
    startConsole(console);
    CScriptContext level(0);
    // The parent is the console's main thread and not the context itself, so the console must have
    // been started before.
    level.setParent(console.threadList.get(0));
    // The capitals are deliberate: the lookup has to ignore case and still return the name as it
    // was registered.
    const int32_t index = level.functionTable.find("GAME::GETTICK");
    EXPECT_LT(index, 0) << "found in the parent, so the index counts back from its end";
    EXPECT_STREQ(level.functionTable.getName(index), "game::getTick");
    EXPECT_NE(level.classTable.find("vector2d"), SCRIPT_NONE);

    // A game function compiles and runs from the level context.
    EXPECT_EQ(compileAndRun(level, "print(gfxresource::getgfx(\"none\"));\n"), "0 ");
}

TEST(GameScriptContext, BindingChecksCountsAndResultsStartAtZero)
{
    CGameScriptContext context;
    ASSERT_TRUE(context.registerFunction("test::noParams", noParamsSetsResultOnce, false));

    const std::string refused = compileAndRun(context, "test::noParams(1);\n");
    // Searched for and not compared whole, since the output also carries the compile prefix.
    EXPECT_NE(refused.find("0 parameters expected..."), std::string::npos) << refused;

    s_calls = 0;
    // The first call gives 42 and the second sets nothing, so b prints 0 only if the result is
    // cleared between calls.
    EXPECT_EQ(
        compileAndRun(context, "int a, b;\na = test::noParams();\nb = test::noParams();\nprint(a, b);\n"),
        "42 0 ");

    // A function without a usage text answers the usage kind and stores none.
    const int32_t index = context.functionTable.find("test::noParams");
    g_scriptUsageText = "stale";
    EXPECT_TRUE(noParamsSetsResultOnce(nullptr, nullptr, nullptr, SFC_USAGE));
    EXPECT_EQ(g_scriptUsageText, nullptr);
    // Asking through the table has to give the same null as calling the function directly.
    EXPECT_EQ(context.functionTable.getUsage(index), nullptr);
}

TEST(GameScriptContext, PlaceholderClassesCompileAndRefuseWrites)
{
    CGameScriptContext context;
    EXPECT_EQ(
        compileAndRun(context, "object o;\narray.object list;\ndisplaymodes d;\nprint(o, list.size);\n"),
        "0 0 ");
    // Every class is built now; a placeholder value still refuses writes.
    CScriptValue* value = new CGameScriptPlaceholder("illo", FAM_ILLO);
    {
        km::_exception::TryScope scope;
        try {
            // The write has to throw; reaching the next line means it was accepted, and the test
            // fails there.
            value->setValue(5);
            ADD_FAILURE() << "a placeholder took a value";
        } catch (const km::_exception& error) {
            EXPECT_STREQ(error.c_str(), "illo: not built yet (image overlays)");
        }
    }
    // The refused write must leave the value as it was.
    EXPECT_EQ(value->getValue(), 0);
    value->release();
}

TEST(GameScriptContexts, AreBuiltLinkedAndDestroyedInOrder)
{
    // The second round proves that the contexts can be built again after being destroyed, and
    // links the level script to the other parent.
    for (int round = 0; round < 2; ++round) {
        CreateGameScriptContexts();
        ASSERT_NE(g_loadScript, nullptr);
        ASSERT_NE(g_gameScript, nullptr);
        EXPECT_FALSE(LinkGameScriptContexts(false)) << "the console has no main thread yet";
        // Both possible parents get a main thread, as round 0 links the level script to the
        // console and round 1 to the server idle script.
        startConsole(*g_consoleScript);
        startConsole(*g_serverIdleScript);
        ASSERT_TRUE(LinkGameScriptContexts(round == 1));
        // The flag moves only the level script; the menu script stays under the console in both
        // rounds.
        EXPECT_EQ(g_menuScript->getParentContext(), g_consoleScript);
        EXPECT_EQ(g_gameScript->getParentContext(),
                  round == 1 ? static_cast<CScriptContext*>(g_serverIdleScript) : g_consoleScript);
        EXPECT_EQ(compileAndRun(*g_gameScript, "print(\"linked\");\n"), "linked");
        DestroyGameScriptContexts();
        // The globals must be null after destruction, so that no stale pointer is carried into the
        // next round.
        EXPECT_EQ(g_loadScript, nullptr);
        EXPECT_EQ(g_consoleScript, nullptr);
        EXPECT_EQ(g_gameScript, nullptr);
    }
}
