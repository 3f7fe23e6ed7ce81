// kmpatcher end to end: build a patch from a generated folder, run it unattended, compare the trees.
#include "patcher/PatchPayload.h"

#include "support/CheckoutPaths.h"
#include "support/TempDir.h"

#include "platform/ChildProcess.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;

// The complete example of docs/PATCHER.md: the test builds and installs the script the
// documentation shows, so the two cannot drift apart.
std::string ExamplePatchScript()
{
    const std::string doc = ReadFile(testsupport::CheckoutPath("docs/PATCHER.md"));
    const std::string open = "```script\n";
    const size_t from = doc.find(open);
    // A missing opening fence passes npos on, so both a missing start and a missing end give an
    // empty script, which SetUp then reports.
    const size_t to = from == std::string::npos ? from : doc.find("\n```", from + open.size());
    // The newline before the closing fence is kept. With from 100, an opening of 10 characters and
    // to 150, the text starts at 110 and is 151 - 100 - 10 = 41 long, ending with the newline at
    // 150.
    return to == std::string::npos ? std::string() : doc.substr(from + open.size(), to + 1 - from - open.size());
}

// Counts the places where the patch data mark occurs. The search resumes one byte after each hit,
// so overlapping occurrences would count too.
size_t CountMarks(const std::string& bytes)
{
    const std::string mark(kPatchDataMark, std::strlen(kPatchDataMark));
    size_t count = 0;
    for (size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 1))
        ++count;
    return count;
}

struct ProgramRun
{
    int status = -1;
    std::string output;
};

// SetUp lays out a source tree, a file list, the documented script and a readme. build packs them
// into a patch, pointRegistryAt tells that patch where the game is, and run starts it; the tests
// then compare folders, registry and output.
class PatcherEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_registry = m_dir / "config/registry.ini";
        // The variable is inherited by the programs started here, so the test and the patch work
        // on the same registry file, in the scratch folder.
        setenv("KM_REGISTRY_FILE", m_registry.c_str(), 1);
        m_src = m_dir.mkdir("src");
        std::string binary;
        // 10240 bytes that go through the values 0 to 255 forty times. They include zero, carriage
        // return and line feed, so text handling or stopping at a zero byte would show up in the
        // comparison.
        for (int i = 0; i < 40 * 256; ++i)
            binary += static_cast<char>(i & 0xff);
        m_dir.write("src/a.txt", "alpha\r\n");
        m_dir.write("src/B.dat", binary);
        m_dir.write("src/empty.bin", "");
        m_dir.write("src/gfx/unit.tga", std::string(70000, 'u'));
        m_dir.write("src/gfx/deep/more.tga", "more");
        m_dir.write("src/sounds/x.wav", "RIFF");
        // No line of files.txt matches this name, so it must not turn up in the installed tree.
        m_dir.write("src/notlisted.log", "stays home");
        // The list mixes the accepted forms: plain names, surrounding blanks and a tab, an empty
        // line, a pattern with r: that must reach both gfx and gfx/deep, and a backslash path
        // whose upper-case ending must still find x.wav.
        m_dir.write("files.txt", "a.txt\n  B.dat\t\nempty.bin\n\nr:*.tga\nsounds\\*.WAV\n");
        const std::string script = ExamplePatchScript();
        ASSERT_NE(script.find("function onProceed()"), std::string::npos) << "no example script in docs/PATCHER.md";
        m_dir.write("patch.script", script);
        m_dir.write("readme.txt", "Test patch 1.1\r\nFixes everything.\r\n");
        // What the list above must resolve to. The tests use both its length and its names, so a
        // change to files.txt needs the same change here.
        m_listed = {"a.txt", "B.dat", "empty.bin", "gfx/unit.tga", "gfx/deep/more.tga", "sounds/x.wav"};
    }
    // The environment belongs to the whole test process, so a variable left set would point later
    // tests at a folder that is gone.
    void TearDown() override { unsetenv("KM_REGISTRY_FILE"); }

    // Runs a program with its standard input closed; its exit status and what it printed.
    ProgramRun run(const std::string& program, std::vector<std::string> args)
    {
        args.insert(args.begin(), program);
        const std::string output = m_dir / "output.txt";
        ProgramRun r;
        r.status = platform::RunToCompletion(args, "/dev/null", output);
        r.output = ReadFile(output);
        return r;
    }
    // Just the output path varies between calls, which lets the test compare two builds byte for
    // byte.
    ProgramRun build(const std::string& out)
    {
        return run(KMPATCHER_PROGRAM, {"-d:" + m_src, "-o:" + out, "-f:" + (m_dir / "files.txt"),
                                       "-c:" + (m_dir / "patch.script"), "-r:" + (m_dir / "readme.txt")});
    }
    // Stands in for an installed game: Path is the folder the patch writes into, Ini the file that
    // gets the patch version. It must run before the patch does.
    void pointRegistryAt(const std::string& target)
    {
        const auto set = [](const char* name, const std::string& text) {
            platform::RegistryValue value;
            value.bytes = text;
            ASSERT_TRUE(platform::RegistrySet(platform::RegistryRoot::LocalMachine,
                                              "software\\kalmund\\Tarvok", name, value));
        };
        set("Path", target);
        set("Ini", target + "/Tarvok.ini");
    }
    // The result of the lookup is dropped. A value that was never written is expected to read as
    // an empty string, which is how the second test shows that no version was recorded.
    std::string registryValue(const char* name)
    {
        platform::RegistryValue value;
        platform::RegistryGet(platform::RegistryRoot::LocalMachine, "software\\kalmund\\Tarvok", name, value);
        return value.bytes;
    }

    testsupport::TempDir m_dir;
    std::string m_registry;
    std::string m_src;
    std::vector<std::string> m_listed;
};

} // namespace

TEST_F(PatcherEndToEnd, BuildsAPatchThatInstallsTheListedTreeUnattended)
{
    const std::string patch = m_dir / "out/patch";
    fs::create_directories(m_dir / "out");
    const ProgramRun built = build(patch);
    ASSERT_EQ(built.status, 0) << built.output;
    EXPECT_NE(built.output.find("[i] total size: "), std::string::npos) << built.output;

    // The program holds the header mark once; the patch is that program with a payload behind it.
    const std::string program = ReadFile(KMPATCHER_PROGRAM);
    EXPECT_EQ(CountMarks(program), 1u);
    CPatchPayload payload;
    ASSERT_EQ(payload.load(patch), CPatchPayload::Status::Ok) << payload.errorText();
    // The bytes up to imageSize must equal the unpatched program, so building may append to it but
    // not alter it.
    EXPECT_EQ(payload.programBytes().substr(0, payload.imageSize()), program);
    EXPECT_EQ(payload.files().size(), m_listed.size());
    // The patch is started directly further down, so it needs its execute bits.
    EXPECT_EQ(fs::status(patch).permissions() & fs::perms::all, fs::perms(0755));

    // A second build is byte-identical.
    ASSERT_EQ(build(m_dir / "out/again").status, 0);
    // The two builds differ in output name, so neither that name nor anything else that varies
    // between runs may enter the file.
    EXPECT_EQ(ReadFile(m_dir / "out/again"), ReadFile(patch));

    const std::string target = m_dir.mkdir("game");
    // An older file already in place shows that installing replaces content and does not skip
    // names that exist.
    m_dir.write("game/gfx/unit.tga", "old version");
    pointRegistryAt(target);
    // The names are the buttons to press, in this order: Proceed starts the installation and OK
    // closes the finished dialog.
    const ProgramRun installed = run(patch, {"--auto=Proceed,OK"});
    ASSERT_EQ(installed.status, 0) << installed.output;
    for (const std::string& name : m_listed)
        EXPECT_EQ(ReadFile(target + "/" + name), ReadFile(m_src + "/" + name)) << name;
    size_t files = 0;
    // Six listed files and the ini make 7. A copied notlisted.log or a temporary file left behind
    // would raise the count.
    for (const auto& entry : fs::recursive_directory_iterator(target))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, m_listed.size() + 1); // and the ini file
    EXPECT_EQ(registryValue("Version"), "1.1");
    EXPECT_EQ(platform::ProfileReadString(target + "/Tarvok.ini", "General", "patch", ""), "1.1");
    EXPECT_NE(installed.output.find("open 101 \"Tarvok test patch\""), std::string::npos) << installed.output;
    // The readme was written with carriage returns, but the dialog's text has line feeds alone,
    // printed as \n.
    EXPECT_NE(installed.output.find("item 1010 text \"Test patch 1.1\\nFixes everything.\\n\""),
              std::string::npos);
    EXPECT_NE(installed.output.find("item 1013 progress 100"), std::string::npos);
    EXPECT_NE(installed.output.find("press 2 \"OK\""), std::string::npos);
}

TEST_F(PatcherEndToEnd, CancelledDamagedAndArgumentlessRuns)
{
    // Without a payload or arguments the program prints its usage and ends with 2, the same status
    // an unknown option gives a built patch below.
    const ProgramRun usage = run(KMPATCHER_PROGRAM, {});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.output.find("kmpatcher -d:<src-dirc>"), std::string::npos) << usage.output;

    const std::string patch = m_dir / "patch";
    ASSERT_EQ(build(patch).status, 0);
    const std::string target = m_dir.mkdir("game");
    pointRegistryAt(target);

    // Unattended without presses: the dialog is cancelled and nothing is installed.
    const ProgramRun cancelled = run(patch, {});
    EXPECT_EQ(cancelled.status, 0) << cancelled.output;
    EXPECT_NE(cancelled.output.find("cancel"), std::string::npos) << cancelled.output;
    EXPECT_TRUE(fs::is_empty(target));

    const ProgramRun unknown = run(patch, {"--bogus"});
    EXPECT_EQ(unknown.status, 2);

    // A press that names no button cancels too, but the run has failed.
    const ProgramRun noButton = run(patch, {"--auto=Foo"});
    EXPECT_EQ(noButton.status, 1) << noButton.output;
    EXPECT_NE(noButton.output.find("[E] --auto: no button \"Foo\" to press; the patch was cancelled\n"),
              std::string::npos)
        << noButton.output;
    EXPECT_TRUE(fs::is_empty(target));

    const std::string bytes = ReadFile(patch);
    const std::string damaged = m_dir / "damaged";
    // The unnamed stream is closed at the end of this statement, so the shortened file is complete
    // on disk before it is started.
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() - 3);
    // A newly created file has no execute permission, and without it the run would fail before the
    // payload is looked at.
    fs::permissions(damaged, fs::perms(0755));
    // These are the presses that install an intact patch, so the refusal comes from the three
    // missing bytes.
    const ProgramRun refused = run(damaged, {"--auto=Proceed,OK"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("[E] file seems to be corrupt...\n"), std::string::npos) << refused.output;
    EXPECT_TRUE(fs::is_empty(target));
    // None of the runs above may have recorded a version either, since they share this registry.
    EXPECT_EQ(registryValue("Version"), "");
}
