// Golden scripts: every scripts/NAME.script is compiled and run from "main"; its printed output
// (and the error text of a failed run) must equal scripts/NAME.out byte for byte.
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptServices.h"
#include "TestSourceDir.h"
#include "support/TempDir.h"
#include "support/GoldenScripts.h"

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

// What the script printed, then the context's message when compiling or running failed.
std::string run(const std::string& name)
{
    std::string output;
    SetScriptOutputSink([&output](const char* text) { output += text; });
    CScriptContext context(0);
    const std::string source = testsupport::ReadFile(scriptFolder() / (name + ".script"));
    context.addCodepart(("scripts\\" + name + ".script").c_str(), source.c_str());
    if (!context.compile())
        output += std::string("[compile] ") + context.get();
    else if (context.execute("main") != 0)
        output += std::string("[run] ") + context.get() + "\n";
    SetScriptOutputSink({});
    return output;
}

class ScriptGolden : public ::testing::TestWithParam<std::string>
{
};

} // namespace

TEST_P(ScriptGolden, PrintsTheExpectedOutput)
{
    const std::string name = GetParam();
    EXPECT_EQ(run(name), testsupport::ReadFile(scriptFolder() / (name + ".out"))) << name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptGolden, ::testing::ValuesIn(testsupport::GoldenScriptNames(scriptFolder())),
                         testsupport::GoldenScriptName());
