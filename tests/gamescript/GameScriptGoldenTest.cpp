// Golden scripts: every scripts/NAME.script runs as a level script under the linked contexts
// (as gsrun runs it); its printed output, then the message of a failed run, must equal
// scripts/NAME.out byte for byte.
#include "gamescript/GameScriptContexts.h"
#include "gamescript/GameScriptRunner.h"
#include "support/BoxAnswers.h"
#include "TestSourceDir.h"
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

std::vector<std::string> scriptNames()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scriptFolder()))
        if (entry.path().extension() == ".script")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string run(const std::string& name)
{
    testsupport::BoxAnswers boxes(platform::BoxAnswer::No);
    std::string output;
    SetScriptOutputSink([&output](const char* text) { output += text; });
    std::string error;
    const std::string path = (scriptFolder() / (name + ".script")).string();
    if (RunGameScriptFile(path.c_str(), nullptr, error) != 0)
        output += "[run] " + error + "\n";
    SetScriptOutputSink({});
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

INSTANTIATE_TEST_SUITE_P(Scripts, GameScriptGolden, ::testing::ValuesIn(scriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
