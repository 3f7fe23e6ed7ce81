// InstallPatch running real patch scripts from a payload, with the dialogs on the automatic front-end.
#include "patcher/PatchInstaller.h"

#include "support/TempDir.h"
#include "TestPatchFile.h"

#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/dialog/DialogFrontEnds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

using testsupport::ReadFile;

// The target is a global set by main, so onProceed only finds it through the thread waiting in
// the dialog.
const char* const kInstallScript = R"(string target;
function main()
{
    string readme;
    target = getRegKeyHKLM("software\\kalmund\\Tarvok", "Path");
    readme = getReadme();
    dialog("Install?", readme);
}
function onProceed()
{
    string ini;
    kmp::setDir(target);
    while (kmp::nextFile())
    {
        kmp::processFile();
    }
    setRegKeyHKLM("software\\kalmund\\Tarvok", "Version", "2.0");
    ini = target;
    ini.append("/Tarvok.ini");
    setIniFileKey(ini, "General", "patch", "2.0");
    dialog::success();
}
)";

class InstallPatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetPatchInstaller();
        setenv("KM_REGISTRY_FILE", (m_dir / "registry.ini").c_str(), 1);
        m_target = m_dir.mkdir("game");
        platform::RegistryValue path;
        path.bytes = m_target;
        ASSERT_TRUE(platform::RegistrySet(platform::RegistryRoot::LocalMachine, "software\\kalmund\\Tarvok",
                                          "Path", path));
    }
    void TearDown() override
    {
        platform::SetDialogFrontEnd(nullptr);
        unsetenv("KM_REGISTRY_FILE");
        ResetPatchInstaller();
    }

    // A stand-in program with a payload of the script, a readme and the files.
    std::string writePatch(const std::string& script, const std::vector<StoredFile>& files)
    {
        const std::string path = m_dir / "patch";
        WriteTestPatch(path, std::string("program ") + kPatchDataMark + " image", {script, "Read me", files});
        return path;
    }

    // Runs InstallPatch pressing the buttons; its result and what it printed.
    bool install(const std::string& patch, std::vector<std::string> presses)
    {
        m_log.clear();
        platform::SetDialogFrontEnd(std::make_shared<platform::AutoDialogFrontEnd>(
            std::move(presses), [this](const std::string& line) { m_log.push_back(line); }));
        testing::internal::CaptureStdout();
        const bool ok = InstallPatch(patch.c_str());
        m_out = testing::internal::GetCapturedStdout();
        return ok;
    }
    bool logged(const std::string& line) const
    {
        return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
    }

    testsupport::TempDir m_dir;
    std::string m_target;
    std::vector<std::string> m_log;
    std::string m_out;
};

} // namespace

TEST_F(InstallPatchTest, ScriptExtractsFilesWritesRegistryAndIniThroughItsDialog)
{
    const std::string patch =
        writePatch(kInstallScript, {{"a.txt", "alpha"}, {"data\\b.bin", std::string(3000, 'b')}});
    ASSERT_TRUE(install(patch, {"Proceed", "OK"})) << m_out;
    EXPECT_EQ(ReadFile(m_target + "/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(m_target + "/data/b.bin"), std::string(3000, 'b'));
    platform::RegistryValue version;
    ASSERT_TRUE(platform::RegistryGet(platform::RegistryRoot::LocalMachine, "software\\kalmund\\Tarvok",
                                      "Version", version));
    EXPECT_EQ(version.bytes, "2.0");
    EXPECT_EQ(platform::ProfileReadString(m_target + "/Tarvok.ini", "General", "patch", ""), "2.0");
    EXPECT_TRUE(logged("item 1010 text \"Read me\""));
    EXPECT_TRUE(logged("item 1013 progress 100"));
    EXPECT_TRUE(logged("press 2 \"OK\""));
    EXPECT_EQ(m_out, "");
}

TEST_F(InstallPatchTest, ScriptsThatDoNotCompileOrLackOnProceed)
{
    const std::string broken = writePatch("function main()\n{\n    kmp::nextFile(1);\n}\n", {{"a.txt", "a"}});
    EXPECT_FALSE(install(broken, {}));
    EXPECT_EQ(m_out.rfind("[E] error in script: \n", 0), 0u) << m_out;
    EXPECT_NE(m_out.find("0 parameters expected..."), std::string::npos) << m_out;
    EXPECT_TRUE(m_log.empty());

    // Without onProceed, Proceed reports the compile error and leaves the dialog open.
    const std::string noProceed =
        writePatch("function main()\n{\n    dialog(\"x\", \"y\");\n}\n", {{"a.txt", "a"}});
    EXPECT_TRUE(install(noProceed, {"Proceed", "Cancel"})) << m_out;
    EXPECT_NE(m_out.find("[E] error in script: \n"), std::string::npos) << m_out;
    EXPECT_TRUE(logged("press 2 \"Cancel\""));
    EXPECT_FALSE(std::ifstream(m_target + "/a.txt").good());
}

TEST_F(InstallPatchTest, DamagedOrMissingPayloadsRunNothing)
{
    const std::string patch = writePatch(kInstallScript, {{"a.txt", "alpha"}});
    std::string bytes = ReadFile(patch);
    bytes[bytes.size() - 10] ^= 0x40; // inside the last record's data
    std::ofstream(patch, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_FALSE(install(patch, {"Proceed", "OK"}));
    EXPECT_EQ(m_out.rfind("[E] file seems to be corrupt...\n", 0), 0u) << m_out;
    EXPECT_TRUE(m_log.empty());

    std::ofstream(patch, std::ios::binary | std::ios::trunc) << "program " << kPatchDataMark << " image";
    EXPECT_FALSE(install(patch, {}));
    EXPECT_NE(m_out.find("[E] no patch data in '"), std::string::npos) << m_out;
    EXPECT_FALSE(std::ifstream(m_target + "/a.txt").good());
}
