// The patch builder: options, the file list with its masks, the payload it writes and its failures.
#include "patcher/PatchBuilder.h"

#include "patcher/PatchPayload.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;

std::string ProgramImage()
{
    // The literal is split because a hex escape takes as many hex digits as follow, and the E of
    // "ELF" would be read as part of it.
    return std::string("\x7f"
                       "ELF builder image ") +
           kPatchDataMark + " code";
}

// Runs BuildPatch on a small source tree with a fake environment: the program bytes, the script
// check, the console and the key wait are supplied here. The output goes to a folder beside the
// source, so ordinary masks do not meet it.
class PatchBuilder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_src = m_dir.mkdir("src");
        m_dir.mkdir("out");
        m_dir.write("src/readme.txt", "Read me.\r\n");
        m_dir.write("src/patch.script", "function main() {}");
        m_dir.write("src/a.txt", "alpha");
        m_dir.write("src/B.TXT", "bravo");
        m_dir.write("src/empty.dat", "");
        m_dir.write("src/gfx/unit.tga", std::string(5000, 'u'));
        m_dir.write("src/gfx/deep/more.tga", "more");
        m_dir.write("src/gfx/deep/note.txt", "note");
        m_dir.mkdir("src/folder.txt"); // a folder matching a mask is never stored
    }

    // Runs the builder on the list; the console text and the result.
    bool build(const std::string& list, std::vector<std::string> extra = {})
    {
        // The list lies outside the source folder, so a mask such as "r:*" does not store it.
        m_dir.write("files.txt", list);
        std::vector<std::string> words = {"kmpatcher",
                                          "-d:" + m_src,
                                          "-o:" + out(),
                                          "-f:" + (m_dir / "files.txt"),
                                          "-c:" + (m_dir / "src/patch.script"),
                                          "-r:" + (m_dir / "src/readme.txt")};
        // The extra words go last because a later option replaces an earlier one; a test can so
        // override any of the defaults above.
        words.insert(words.end(), extra.begin(), extra.end());
        PatchBuildEnvironment environment;
        environment.programBytes = m_image;
        // The script is never compiled here. The check fails exactly when the test has set an
        // error text, and it notes which file it was asked about.
        environment.checkScript = [this](const char* file, std::string& error) {
            m_checked = file;
            error = m_scriptError;
            return m_scriptError.empty();
        };
        std::FILE* console = std::tmpfile();
        environment.console = console;
        // Counts on across builds and is not reset here, unlike the console text.
        environment.waitForKey = [this] { ++m_keyWaits; };
        environment.threads = m_threads;
        const bool ok = BuildPatch(words, environment);
        // Moves back to the start, which is also what allows reading from a stream that was just
        // written.
        std::rewind(console);
        m_console.clear();
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, console)) > 0)
            m_console.append(buffer, n);
        std::fclose(console);
        return ok;
    }
    std::string out() const { return m_dir / "out/patch.bin"; }
    // Reads the names back out of the written patch, in record order. It uses EXPECT because the
    // ASSERT macros only work in functions that return void.
    std::vector<std::string> storedNames()
    {
        CPatchPayload payload;
        EXPECT_EQ(payload.parse(ReadFile(out())), CPatchPayload::Status::Ok) << payload.errorText();
        std::vector<std::string> names;
        for (const PatchRecord& r : payload.files())
            names.push_back(r.name);
        return names;
    }

    testsupport::TempDir m_dir;
    std::string m_src;
    std::string m_image = ProgramImage();
    std::string m_scriptError;
    std::string m_checked;
    std::string m_console;
    int m_keyWaits = 0;
    unsigned m_threads = 0;
};

} // namespace

TEST_F(PatchBuilder, ListLinesMasksAndRecursionMakeTheRecordsInOrder)
{
    ASSERT_TRUE(build("  *.txt \r\n\t\nGFX\\*.TGA\nr:*.TXT\nR:*.txt\nempty.dat\n")) << m_console;
    EXPECT_EQ(m_checked, m_dir / "src/patch.script");
    // Sorted by name within a folder; subfolders after the folder's own matches.
    const std::vector<std::string> expected = {"B.TXT",    "a.txt", "readme.txt", "GFX\\unit.tga",
                                               "B.TXT",    "a.txt", "readme.txt", "gfx\\deep\\note.txt",
                                               "empty.dat"};
    EXPECT_EQ(storedNames(), expected);

    CPatchPayload payload;
    ASSERT_EQ(payload.parse(ReadFile(out())), CPatchPayload::Status::Ok);
    EXPECT_EQ(payload.programBytes().substr(0, payload.imageSize()), m_image);
    // The sizes in record order, with repeated files counted again: 5044 in all, the same total
    // the console reports below.
    EXPECT_EQ(payload.total(), 5u + 5 + 10 + 5000 + 5 + 5 + 10 + 4 + 0);
    std::string text;
    ASSERT_TRUE(payload.extract(payload.script(), text));
    EXPECT_EQ(text, "function main() {}");
    EXPECT_EQ(payload.script().name, "patch.script");
    ASSERT_TRUE(payload.extract(payload.files()[3], text));
    EXPECT_EQ(text, std::string(5000, 'u'));
    // The patch is a program, so it must come out executable.
    EXPECT_EQ(fs::status(out()).permissions() & fs::perms::all, fs::perms(0755));

    // "R:" is no recursion prefix: the whole line is a mask that matches nothing.
    EXPECT_NE(m_console.find("[W] no files found for: R:*.txt...\npress any key...\n"), std::string::npos);
    // Only the one warning stops for a key.
    EXPECT_EQ(m_keyWaits, 1);
    EXPECT_NE(m_console.find("Usage: kmpatcher[.exe] -d:<src-dirc> [-o:<outfile>]"), std::string::npos);
    char unitLine[1200];
    // Sizes are shown in whole kilobytes, rounded down: 5000 / 1024 gives 4, and the run of equal
    // letters packs to less than 1024 bytes, hence 0.
    std::snprintf(unitLine, sizeof unitLine, "%-40s 4 kb -> 0 kb\n", (m_src + "\\GFX\\unit.tga").c_str());
    EXPECT_NE(m_console.find(unitLine), std::string::npos) << m_console;
    EXPECT_NE(m_console.find("[i] total size: 5044...\n"), std::string::npos);
}

// Storing the whole tree twice must give equal bytes, so nothing that changes between runs, such
// as the time, may enter the patch.
TEST_F(PatchBuilder, ABuildIsByteIdenticalAndCopiesOnlyTheImageOfAPatch)
{
    ASSERT_TRUE(build("r:*\n"));
    const std::string first = ReadFile(out());
    ASSERT_TRUE(build("r:*\n"));
    EXPECT_EQ(ReadFile(out()), first);

    // A builder that itself carries a payload copies only its program image.
    m_image = first;
    // If the old payload were copied along with the image, this output would be longer than the
    // first.
    ASSERT_TRUE(build("r:*\n"));
    EXPECT_EQ(ReadFile(out()), first);
}

TEST_F(PatchBuilder, CompressingOnManyThreadsWritesWhatOneThreadWrites)
{
    // Many files of uneven sizes, so workers finish out of order, with failures and a warning between them.
    std::string list;
    // Sizes range from 0 for the first file to tens of thousands: f107 has 55433 bytes and f108
    // only 3352. Starting the names at 100 keeps name order equal to number order.
    for (int i = 0; i < 40; ++i) {
        std::string data;
        // The square is taken in unsigned because j can come near 60000, whose square of 3.6
        // billion fits 32 unsigned bits but not a signed int.
        for (int j = 0; j < (i * 7919) % 60000; ++j)
            data += char('a' + (unsigned(j) * unsigned(j) + unsigned(i)) % 23u);
        m_dir.write("src/many/f" + std::to_string(100 + i) + ".dat", data);
    }
    // A link to nothing, which sorts between f120.dat and f121.dat, so the read error falls in the
    // middle of the files being compressed.
    fs::create_symlink(m_dir / "gone.dat", m_src + "/many/f120x.dat");
    m_dir.write("outside.dat", "outside");
    const std::string lines = "many\\*.dat\n..\\outside.dat\nnone.*\nr:*.txt\n";
    m_threads = 1;
    // The build reports failure because of the bad entries but still writes a patch, and that
    // patch is the standard for the runs below.
    EXPECT_FALSE(build(lines));
    const std::string one = ReadFile(out()), oneConsole = m_console;
    const int oneWaits = m_keyWaits;
    ASSERT_NE(oneConsole.find("[E] error opening file"), std::string::npos);
    ASSERT_NE(oneConsole.find("lies outside the source folder"), std::string::npos);
    for (const unsigned threads : {2u, 4u, 16u}) {
        m_threads = threads;
        EXPECT_FALSE(build(lines));
        EXPECT_EQ(ReadFile(out()), one) << threads << " threads";
        // Messages must come in list order too, not in the order in which threads finish.
        EXPECT_EQ(m_console, oneConsole) << threads << " threads";
    }
    // The counter runs on through the single-threaded build and the three others, which makes four
    // equal shares.
    EXPECT_EQ(m_keyWaits, 4 * oneWaits);
}

// These failures end the whole build, unlike a bad entry in the list, which is skipped. The patch
// must therefore appear complete or not at all.
TEST_F(PatchBuilder, FailuresEndTheBuildWithTheirMessageAndLeaveNoOutput)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> extra;
        const char* scriptError;
        const char* message;
    };
    // An extra option replaces the default given by build, so "-d:" with no value empties the
    // source folder. Messages that contain a path are matched only in their fixed part.
    const Case cases[] = {
        {"no -d", {"-d:"}, "", "[E] no source folder given"},
        {"missing -d", {"-d:" + (m_dir / "nothing")}, "", "[E] source folder '"},
        {"script", {}, "patch.script(1): unknown function", "[E] error in script: \npatch.script(1): unknown function\n\n"},
        {"file list", {"-f:" + (m_dir / "nolist.txt")}, "", "[E] cannot open '"},
        {"readme", {"-r:" + (m_dir / "noreadme.txt")}, "", "noreadme.txt' for reading..."},
        {"output", {"-o:" + (m_dir / "no/such/folder/x")}, "", "[E] cannot write '"},
        {"too long", {"-f:" + std::string(1024, 'x')}, "", "[E] the value of -f is longer than 1023"},
    };
    for (const Case& c : cases) {
        // Once with no output yet, once over the patch of an earlier build, which stays as it was.
        for (const bool earlier : {false, true}) {
            fs::remove(out());
            if (earlier)
                m_dir.write("out/patch.bin", "earlier patch");
            m_scriptError = c.scriptError;
            EXPECT_FALSE(build("*.txt\n", c.extra)) << c.name;
            EXPECT_NE(m_console.find(c.message), std::string::npos) << c.name << "\n" << m_console;
            if (earlier)
                EXPECT_EQ(ReadFile(out()), "earlier patch") << c.name;
            else
                EXPECT_FALSE(fs::exists(out())) << c.name;
            // Nothing is left beside the output either.
            EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "out"), fs::directory_iterator()),
                      earlier ? 1 : 0)
                << c.name;
        }
    }
    // A complete build replaces the earlier patch.
    m_scriptError.clear();
    // The last round of the loop left "earlier patch" in place, so this build has a file to
    // replace.
    ASSERT_TRUE(build("a.txt\n"));
    EXPECT_EQ(storedNames(), std::vector<std::string>{"a.txt"});
}

// A bad entry makes the result false, yet the patch is written with the entries that could be
// stored, here only a.txt.
TEST_F(PatchBuilder, FilesOutsideTheFolderOrUnreadableAreReportedAndSkipped)
{
    m_dir.write("outside.txt", "secret");
    fs::create_symlink(m_dir / "gone.txt", m_src + "/broken.txt"); // listed, but cannot be read
    EXPECT_FALSE(build("..\\outside.txt\nbroken.txt\na.txt\n"));
    EXPECT_NE(m_console.find("outside.txt' lies outside the source folder; not stored...\n"),
              std::string::npos);
    EXPECT_NE(m_console.find("[E] error opening file: '" + m_src + "\\broken.txt'...\n"), std::string::npos);
    EXPECT_EQ(storedNames(), std::vector<std::string>{"a.txt"});
}

// The output lies in the source folder and matches "*.exe". Leaving it out is a warning and not an
// error, so the build still succeeds.
TEST_F(PatchBuilder, ThePatchBeingWrittenIsNeverStoredInItself)
{
    const std::vector<std::string> words = {"-o:" + (m_src + "/__kmpatcher.exe")};
    // The file must not exist beforehand, so that the match can only come from the build now
    // running.
    ASSERT_FALSE(fs::exists(m_src + "/__kmpatcher.exe"));
    ASSERT_TRUE(build("*.exe\na.txt\n", words));
    EXPECT_NE(m_console.find("[W] skipping the patch being written"), std::string::npos);
    CPatchPayload payload;
    ASSERT_EQ(payload.parse(ReadFile(m_src + "/__kmpatcher.exe")), CPatchPayload::Status::Ok);
    ASSERT_EQ(payload.files().size(), 1u);
    EXPECT_EQ(payload.files()[0].name, "a.txt");
}

// Ignored without an error are an unknown letter, a missing colon, a slash for the dash and an
// upper-case letter. The second -d replaces the first and loses both of its trailing backslashes.
TEST(PatcherOptions, OnlyTheFiveLowerCaseOptionsCountAndLaterOnesWin)
{
    PatcherOptions options;
    ASSERT_TRUE(ParsePatcherOptions({"kmpatcher", "-x:value", "-dvalue", "/d:value", "-D:upper", "-d:first",
                                     "-o:out.exe", "-d:src\\\\", "-f:", "-c:s.script", "-r:r.txt"},
                                    options, stdout));
    EXPECT_EQ(options.sourceFolder, "src");
    EXPECT_EQ(options.outputFile, "out.exe");
    // An empty value counts as given: it replaces the default "files.txt" and does not bring it
    // back.
    EXPECT_EQ(options.fileList, "");
    EXPECT_EQ(options.scriptFile, "s.script");
    EXPECT_EQ(options.readmeFile, "r.txt");
    PatcherOptions defaults;
    // Word 0 is the program name and is skipped even when it looks like an option, so the defaults
    // remain.
    ASSERT_TRUE(ParsePatcherOptions({"-d:ignored as word 0"}, defaults, stdout));
    EXPECT_EQ(defaults.sourceFolder, "");
    EXPECT_EQ(defaults.outputFile, "__kmpatcher.exe");
    EXPECT_EQ(defaults.fileList, "files.txt");
    EXPECT_EQ(defaults.scriptFile, "patch.script");
    EXPECT_EQ(defaults.readmeFile, "readme.txt");
}
