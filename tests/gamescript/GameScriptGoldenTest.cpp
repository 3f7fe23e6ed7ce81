// Golden scripts: every scripts/NAME.script runs as a level script under the linked contexts
// (as gsrun runs it); its printed output and game log lines, then the message of a failed run, must equal
// scripts/NAME.out byte for byte. The idb:: functions read a generated item data base of five rows.
#include "gamescript/GameScriptContexts.h"
#include "gamescript/GameScriptDataBases.h"
#include "gamescript/GameScriptRunner.h"
#include "services/DebugSwitches.h"
#include "services/Log.h"
#include "support/BoxAnswers.h"
#include "TestSourceDir.h"
#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/itemDbWriter.h"
#include "support/GoldenScripts.h"
#include "support/TempDir.h"
#include "zaririvo_lib/ScriptServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path scriptFolder()
{
    return fs::path(KM_TEST_SOURCE_DIR) / "scripts";
}

// Five rows: "row0" ... "row4", column 1 holding the row number times ten.
bool loadItemDb(km::CItemDb& items, const testsupport::TempDir& dir)
{
    km::CItemDbWriter writer({"name", "value"});
    for (int row = 0; row < 5; ++row)
        writer.addRow("row" + std::to_string(row), {{1, km::ItemDbValue::Int(row * 10)}});
    const std::string file = dir / "tkdb.idb";
    return writer.write(file.c_str()) && items.load(file.c_str());
}

// The script's prints and the game log in the order they happen, as gsrun writes both.
std::string* s_output = nullptr;

void captureLog(const char* text)
{
    if (s_output)
        *s_output += text;
}

std::string run(const std::string& name)
{
    testsupport::BoxAnswers boxes(platform::BoxAnswer::No);
    testsupport::TempDir dir;
    km::CItemDb items;
    if (!loadItemDb(items, dir))
        return "[fixture] no item data base";
    SetGameScriptDataBases(&items, nullptr, nullptr);
    std::string output;
    SetScriptOutputSink([&output](const char* text) { output += text; });
    ResetDebugSwitches();
    s_output = &output;
    g_sLogMode = LOG_MODE_CONSOLE;
    log_setConsoleWriter(captureLog);
    std::string error;
    const std::string path = (scriptFolder() / (name + ".script")).string();
    if (RunGameScriptFile(path.c_str(), nullptr, error) != 0)
        output += "[run] " + error + "\n";
    SetScriptOutputSink({});
    log_setConsoleWriter(nullptr);
    s_output = nullptr;
    ResetDebugSwitches();
    SetGameScriptDataBases(nullptr, nullptr, nullptr);
    DestroyGameScriptContexts();
    return output;
}

class GameScriptGolden : public ::testing::TestWithParam<std::string>
{
};

} // namespace

TEST_P(GameScriptGolden, PrintsTheExpectedOutput)
{
    const std::string name = GetParam();
    EXPECT_EQ(run(name), testsupport::ReadFile(scriptFolder() / (name + ".out"))) << name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, GameScriptGolden, ::testing::ValuesIn(testsupport::GoldenScriptNames(scriptFolder())),
                         testsupport::GoldenScriptName());
