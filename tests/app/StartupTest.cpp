// Start-up pieces that run without a window: the installation's registry value and the dedicated
// server's progress lines.
#include "app/AppMain.h"

#include "kmgen_lib/DedicatedLog.h"
#include "kmgen_lib/SysHelpers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Points KM_REGISTRY_FILE at an ini file in a temporary folder, so the registry calls of a test
// work on that file; the variable is process-wide and is put back after each test.
class InstallPathValue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv("KM_REGISTRY_FILE");
        hadOld = old != nullptr;
        if (old)
            oldValue = old;
        setenv("KM_REGISTRY_FILE", (dir / "registry.ini").c_str(), 1);
        program = dir.mkdir("Game Folder");
    }
    void TearDown() override
    {
        // hadOld tells a variable that was unset from one set to empty text; oldValue alone is
        // empty in both cases.
        if (hadOld)
            setenv("KM_REGISTRY_FILE", oldValue.c_str(), 1);
        else
            unsetenv("KM_REGISTRY_FILE");
    }
    static std::string pathValue()
    {
        // The text is copied into the returned std::string before the temporary result is
        // destroyed.
        return km::ReadRegistryString(platform::RegistryRoot::LocalMachine, "software\\kalmund\\Tarvok", "Path")
            .c_str();
    }
    testsupport::TempDir dir;
    std::string program;
    bool hadOld = false;
    std::string oldValue;
};

} // namespace

TEST_F(InstallPathValue, WrittenOnlyForAnInstallationWithoutDeveloperPrograms)
{
    struct Case
    {
        const char* marker; // a file beside the program, or null
        bool written;
    } cases[] = {
        {nullptr, true},
        {"Debug.exe", false},
        {"Tarvok_fast.exe", false},
        {"DEBUG.EXE", false}, // the marker names match without regard to case, as the game's file names do
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker ? c.marker : "no marker");
        // A value already there is kept, so the path written by the first case would still be read
        // in the later ones.
        std::remove((dir / "registry.ini").c_str());
        if (c.marker)
            dir.write(std::string("Game Folder/") + c.marker);
        CheckInstallPathValue(program);
        EXPECT_EQ(pathValue(), c.written ? program : "");
        // A marker left behind would suppress the write in the next case and hide a name that is
        // not recognised.
        if (c.marker)
            std::remove((program + "/" + c.marker).c_str());
    }
}

TEST_F(InstallPathValue, AnExistingValueIsKept)
{
    // The folder holds no marker here, so only the stored value can hold back the write.
    ASSERT_TRUE(km::WriteRegistryString("/elsewhere", platform::RegistryRoot::LocalMachine,
                                        "software\\kalmund\\Tarvok", "Path"));
    CheckInstallPathValue(program);
    EXPECT_EQ(pathValue(), "/elsewhere");
}

TEST(ProgressLines, TextsAreDataNeverFormats)
{
    km::DedicatedLogCreate(5000);
    km::DedicatedLogSetVisibleLines(100);
    // The argument must come out literally; formatted a second time, its %s and %n would use
    // arguments that were never passed.
    ShowProgressText("joined: %s\n", "%s%n%x");
    ShowProgressValue("players: %d\n", 3);
    ShowProgressValues("tick %d of %d\n", 5, 9);
    const std::string text = km::DedicatedLogGetText() ? km::DedicatedLogGetText() : "";
    // One search for the joined text also checks the order of the three lines and that nothing
    // stands between them.
    EXPECT_NE(text.find("joined: %s%n%x\nplayers: 3\ntick 5 of 9\n"), std::string::npos) << text;
    km::DedicatedLogFree();
}
