// InstallPatch running real patch scripts from a payload, with the dialogs on the automatic front-end.
#include "patcher/PatchInstaller.h"

#include "support/TempDir.h"
#include "TestPatchFile.h"

#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/dialog/DialogFrontEnds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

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

// Each test has a temporary folder with a "game" folder as the install target and a registry file
// beside it. The scripts learn the target only from the registry value Path, so SetUp has to store
// it before a patch runs.
class InstallPatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetPatchInstaller();
        // Must come before RegistrySet, so that the value goes to the file in the temporary
        // folder. setenv copies the string, so the temporary path may end with this statement.
        setenv("KM_REGISTRY_FILE", (m_dir / "registry.ini").c_str(), 1);
        m_target = m_dir.mkdir("game");
        platform::RegistryValue path;
        path.bytes = m_target;
        ASSERT_TRUE(platform::RegistrySet(platform::RegistryRoot::LocalMachine, "software\\kalmund\\Tarvok",
                                          "Path", path));
    }
    void TearDown() override
    {
        // The front-end's log function holds a pointer to this fixture, so it is dropped before
        // the fixture goes away.
        platform::SetDialogFrontEnd(nullptr);
        unsetenv("KM_REGISTRY_FILE");
        ResetPatchInstaller();
    }

    // A stand-in program with a payload of the script, a readme and the files.
    std::string writePatch(const std::string& script, const std::vector<StoredFile>& files)
    {
        const std::string path = m_dir / "patch";
        // The image itself contains the data mark, so the installer meets the mark in front of a
        // payload as it would in a program that has the mark compiled in.
        WriteTestPatch(path, std::string("program ") + kPatchDataMark + " image", {script, "Read me", files});
        return path;
    }

    // Runs InstallPatch pressing the buttons; its result and what it printed.
    bool install(const std::string& patch, std::vector<std::string> presses)
    {
        // Log and output describe only the latest call, which lets a test install several times.
        m_log.clear();
        platform::SetDialogFrontEnd(std::make_shared<platform::AutoDialogFrontEnd>(
            std::move(presses), [this](const std::string& line) {
                // The line is stored before m_onLog sees it, so it stays in the log whatever the
                // hook does, such as raising a signal.
                m_log.push_back(line);
                if (m_onLog)
                    m_onLog(line);
            }));
        // Errors are printed to stdout, so the capture covers just the InstallPatch call and is
        // ended before the result is returned.
        testing::internal::CaptureStdout();
        const bool ok = InstallPatch(patch.c_str());
        m_out = testing::internal::GetCapturedStdout();
        return ok;
    }
    bool logged(const std::string& line) const
    {
        // Matches a whole line, not a part of one.
        return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
    }

    testsupport::TempDir m_dir;
    std::string m_target;
    std::vector<std::string> m_log;
    std::function<void(const std::string&)> m_onLog; // sees every line as it is logged
    std::string m_out;
};

// Every file, link and folder below the folder with its bytes, by relative path.
std::map<std::string, std::string> Tree(const std::string& folder)
{
    namespace fs = std::filesystem;
    // Folders get a key ending in "/", so an empty folder left behind makes two trees differ just
    // as a file would.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        // Links are tested first because is_directory follows them and would report a link to a
        // folder as a folder.
        if (entry.is_symlink())
            tree[relative] = "<link>";
        else if (entry.is_directory())
            tree[relative + "/"] = "";
        else
            tree[relative] = ReadFile(entry.path().string());
    }
    return tree;
}

} // namespace

// The backslash in the stored name "data\b.bin" becomes a folder below the target. The last checks
// show that progress reaches 100 and that a successful install prints nothing.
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
    // nextFile takes no parameters, so this script fails to compile. The empty log shows that no
    // dialog was opened, and so no presses are needed.
    const std::string broken = writePatch("function main()\n{\n    kmp::nextFile(1);\n}\n", {{"a.txt", "a"}});
    EXPECT_FALSE(install(broken, {}));
    // rfind with start 0 equal to 0 means "begins with", so the error heading must be the very
    // first output.
    EXPECT_EQ(m_out.rfind("[E] error in script: \n", 0), 0u) << m_out;
    EXPECT_NE(m_out.find("0 parameters expected..."), std::string::npos) << m_out;
    EXPECT_TRUE(m_log.empty());

    // Without onProceed, Proceed reports the compile error and leaves the dialog open.
    const std::string noProceed =
        writePatch("function main()\n{\n    dialog(\"x\", \"y\");\n}\n", {{"a.txt", "a"}});
    // The result is true although nothing was installed: main ran and the dialog was closed with
    // Cancel, and the failed Proceed does not change that.
    EXPECT_TRUE(install(noProceed, {"Proceed", "Cancel"})) << m_out;
    EXPECT_NE(m_out.find("[E] error in script: \n"), std::string::npos) << m_out;
    EXPECT_TRUE(logged("press 2 \"Cancel\""));
    EXPECT_FALSE(std::ifstream(m_target + "/a.txt").good());
}

// Both kinds of bad payload are refused before the script starts: the log stays empty for the
// damaged one, even though presses were supplied.
TEST_F(InstallPatchTest, DamagedOrMissingPayloadsRunNothing)
{
    const std::string patch = writePatch(kInstallScript, {{"a.txt", "alpha"}});
    std::string bytes = ReadFile(patch);
    bytes[bytes.size() - 10] ^= 0x40; // inside the last record's data
    // The stream is a temporary that closes at the end of the statement, so the changed bytes are
    // on the disk before install reads them.
    std::ofstream(patch, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_FALSE(install(patch, {"Proceed", "OK"}));
    EXPECT_EQ(m_out.rfind("[E] file seems to be corrupt...\n", 0), 0u) << m_out;
    EXPECT_TRUE(m_log.empty());

    // The program image alone, mark included but with no payload after it, gives a different
    // message from damaged data.
    std::ofstream(patch, std::ios::binary | std::ios::trunc) << "program " << kPatchDataMark << " image";
    EXPECT_FALSE(install(patch, {}));
    EXPECT_NE(m_out.find("[E] no patch data in '"), std::string::npos) << m_out;
    EXPECT_FALSE(std::ifstream(m_target + "/a.txt").good());
}

TEST_F(InstallPatchTest, ManyFilesOnSeveralThreadsLandInOrderWithTheLaterOfTwoNamesWinning)
{
    std::vector<StoredFile> files;
    for (int i = 0; i < 30; ++i) {
        std::string data;
        // The sizes jump about so that threads finish out of order: file 0 is empty, file 9 has
        // 69453 bytes and file 10 only 7170. The text depends on i, so swapped contents would be
        // noticed.
        for (int j = 0; j < (i * 7717) % 70000; ++j)
            data += static_cast<char>('a' + (j / 7 + i) % 26);
        files.push_back({"set" + std::to_string(i % 3) + "\\f" + std::to_string(i) + ".dat", data});
    }
    // Names that differ only in case mean the same target file. The last record wins, and one file
    // named twice.txt remains.
    files.push_back({"twice.txt", "first"});
    files.push_back({"TWICE.TXT", "second"});
    files.push_back({"twice.txt", "third"});
    m_dir.write("game/old.txt", "old");
    const std::string patch = writePatch(kInstallScript, files);
    // The second round installs over the files of the first, so it also covers targets that
    // already exist.
    for (const unsigned threads : {1u, 4u}) {
        ResetPatchInstaller();
        GetPatchInstaller().threads = threads;
        ASSERT_TRUE(install(patch, {"Proceed", "OK"})) << threads << m_out;
        const auto tree = Tree(m_target);
        for (size_t i = 0; i < 30; ++i)
            EXPECT_EQ(tree.at("set" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".dat"),
                      files[i].data);
        EXPECT_EQ(tree.at("twice.txt"), "third") << threads;
        EXPECT_EQ(tree.count("TWICE.TXT"), 0u) << threads;
        EXPECT_EQ(tree.at("old.txt"), "old");
        // The folders, the files, old.txt and the ini file; nothing left beside.
        EXPECT_EQ(tree.size(), 3u + 30u + 1u + 1u + 1u) << threads;
        EXPECT_TRUE(logged("item 1013 progress 100"));
    }
}

// Three ways to fail after Proceed, each with one and with three threads. The whole target tree
// must be the same afterwards, so new files, changed files and new folders all count as a failure.
TEST_F(InstallPatchTest, DamageFoundLateCancellingOrStoppingEarlyLeaveTheTargetAsItWas)
{
    // The script stops after the first file, which it may when it finds a reason to.
    const char* const kFirstOnly = R"(string target;
function main()
{
    target = getRegKeyHKLM("software\\kalmund\\Tarvok", "Path");
    dialog("Install?", "");
}
function onProceed()
{
    kmp::setDir(target);
    kmp::nextFile();
    dialog::success();
}
)";
    // a.txt exists in the target with other contents, and "new\deep" does not exist at all. This
    // covers both a file that would be replaced and folders that would have to be created.
    std::vector<StoredFile> files = {{"a.txt", "new a"}, {"new\\deep\\b.bin", std::string(200000, 'b')}};
    for (int i = 0; i < 12; ++i)
        files.push_back({"more\\m" + std::to_string(i) + ".txt", std::string(5000 + i, 'm')});
    // The last record is the one that gets damaged, so the fault lies behind all the other files.
    files.push_back({"last.dat", std::string(100000, 'l')});
    m_dir.write("game/a.txt", "old a");
    m_dir.write("game/keep/k.txt", "k");

    enum class How { DamagedAfterTheCheck, Interrupted, ScriptStops };
    const struct
    {
        How how;
        const char* says;
    } cases[] = {
        {How::DamagedAfterTheCheck, "[E] file seems to be corrupt...\n[E] the data of 'last.dat' is damaged"},
        {How::Interrupted, "[E] installation cancelled; nothing was installed...\n"},
        {How::ScriptStops, "[E] the patch script ended before its last file; nothing was installed...\n"},
    };
    for (const auto& c : cases)
        for (const unsigned threads : {1u, 3u}) {
            // The patch is written anew for each round, because the damage case changes the file
            // on the disk.
            const std::string patch =
                writePatch(c.how == How::ScriptStops ? kFirstOnly : kInstallScript, files);
            const auto before = Tree(m_target);
            ResetPatchInstaller();
            GetPatchInstaller().threads = threads;
            m_onLog = [&](const std::string& line) {
                // The readme text reaches the dialog after the payload check and before Proceed is
                // pressed, which is the gap this case needs.
                if (c.how == How::DamagedAfterTheCheck && line.rfind("item 1010 text", 0) == 0) {
                    // The payload changes on the disk after it was checked, inside the last record's data.
                    std::string bytes = ReadFile(patch);
                    // Flipping the bit a second time would restore it, so this relies on the text
                    // line being logged once per install.
                    bytes[bytes.size() - 10] ^= 0x40;
                    std::ofstream(patch, std::ios::binary | std::ios::trunc) << bytes;
                }
                // raise runs the handler before it returns. InstallPatch must be handling SIGINT
                // whenever progress is logged, since the default action would end the test
                // program.
                if (c.how == How::Interrupted && line.rfind("item 1013 progress", 0) == 0)
                    std::raise(SIGINT);
            };
            // Names the round in failure messages: 13 is Interrupted with three threads, 1 is
            // DamagedAfterTheCheck with one.
            const int casePlusThreads = static_cast<int>(c.how) * 10 + static_cast<int>(threads);
            EXPECT_FALSE(install(patch, {"Proceed", "OK"})) << casePlusThreads;
            // The hook refers to variables of this round, so it is removed before they go out of
            // scope.
            m_onLog = nullptr;
            EXPECT_NE(m_out.find(c.says), std::string::npos) << casePlusThreads << m_out;
            EXPECT_EQ(Tree(m_target), before) << casePlusThreads;
            platform::RegistryValue version;
            // The install script writes Version after its file loop, so a missing value shows that
            // a failed install leaves the registry alone too.
            EXPECT_FALSE(platform::RegistryGet(platform::RegistryRoot::LocalMachine,
                                               "software\\kalmund\\Tarvok", "Version", version))
                << casePlusThreads;
            // The dialog stays open after a failure and is closed with OK, just as after a
            // success.
            EXPECT_TRUE(logged("press 2 \"OK\"")) << casePlusThreads;
        }
}
