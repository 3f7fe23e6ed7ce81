// The game program's tool modes in a scratch installation: output, files written, exit status 1.
#include "support/CheckoutPaths.h"
#include "support/TempDir.h"

#include "platform/ChildProcess.h"
#include "zaririvo_lib/ScriptCodepart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RunResult
{
    int status = -1;
    std::string output;
};

// A copy of the program with the scripts its tools read; the registry lives in the scratch folder.
class TarvokTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        install = dir.mkdir("install");
        // The tools work on the folder the program lies in, and some delete files there, so the
        // tests run a copy and leave the built program's folder alone.
        fs::copy_file(TARVOK_PROGRAM, install + "/Tarvok");
        dir.write("install/scripts/console.script", "int consoleReady;\nconsoleReady = 1;\n");
        dir.write("install/scripts/ok.script", "int x;\nx = 3;\nthread::sleep(1);\n");
        dir.write("install/scripts/broken.script", "int y;\ny = (3;\n");
        dir.write("install/levels/l1/map.script", "int levelValue;\n");
        // Set again for each test, because each has its own scratch folder.
        setenv("KM_REGISTRY_FILE", (dir / "registry.ini").c_str(), 1);
    }

    // The input goes through a file, so the default empty string means an immediate end of input.
    // toolMode is false for a normal start, which does write a log.
    RunResult run(const std::vector<std::string>& arguments, const std::string& input = "", bool toolMode = true)
    {
        std::vector<std::string> argv{install + "/Tarvok"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const std::string inputFile = dir.write("input.txt", input);
        RunResult result;
        result.status = platform::RunToCompletion(argv, inputFile, dir / "output.txt");
        result.output = testsupport::ReadFile(dir / "output.txt");
        // No tool opens the logs, whatever log mode is asked for.
        if (toolMode) {
            EXPECT_FALSE(fs::exists(install + "/TKLog.txt"));
            EXPECT_FALSE(fs::exists(install + "/TKNetLog.txt"));
        }
        return result;
    }

    static bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    testsupport::TempDir dir;
    std::string install;
};

} // namespace

TEST_F(TarvokTools, CompileCheckReportsSuccessMissingFilesAndErrors)
{
    // Status 1 is expected after success as well as after failure, so the checks on the printed
    // text tell the cases apart.
    RunResult ok = run({"-lfi", "-sc:scripts/ok.script", "-oc"});
    EXPECT_EQ(ok.status, 1);
    // rfind with position 0 succeeds only if the output begins with this banner, so nothing may be
    // printed before it.
    EXPECT_EQ(ok.output.rfind("Tarvok v1.06 - Script Compiler v1.0\n" + std::string(70, '-') +
                                  "\nBased on kalmund-scripting technology.\n",
                              0),
              0u)
        << ok.output;
    EXPECT_TRUE(contains(ok.output, "File: scripts/ok.script\n")) << ok.output;
    EXPECT_TRUE(contains(ok.output, "Success: 0 errors found.\n")) << ok.output;

    RunResult missing = run({"-sc:missing.script"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.output, "[E] File: missing.script not found...\n")) << missing.output;
    EXPECT_FALSE(contains(missing.output, "Success")) << missing.output;

    RunResult broken = run({"-sn:scripts/broken.script"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(contains(broken.output, "broken.script(2)")) << broken.output;
    EXPECT_FALSE(contains(broken.output, "Success")) << broken.output;
}

TEST_F(TarvokTools, NameSearchListsMatchingFunctions)
{
    RunResult found = run({"-ss:thread"});
    EXPECT_EQ(found.status, 1);
    EXPECT_TRUE(contains(found.output, "thread::sleep")) << found.output;
    // Walks the output line by line. If the last line has no newline, end is npos, substr takes
    // the rest and start jumps to the size, which ends the loop; an empty line would fail the
    // check.
    for (size_t start = 0; start < found.output.size();) {
        const size_t end = found.output.find('\n', start);
        const std::string line = found.output.substr(start, end - start);
        std::string lower = line;
        // tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The name is the part before the first space, or the whole line if there is none, so a
        // match further along the line does not count.
        EXPECT_TRUE(contains(lower.substr(0, lower.find(' ')), "thread")) << line;
        start = end == std::string::npos ? found.output.size() : end + 1;
    }
}

TEST_F(TarvokTools, WordFileStartsWithTheLanguageLine)
{
    RunResult result = run({"-ue:words.txt"});
    EXPECT_EQ(result.status, 1);
    const std::string words = testsupport::ReadFile(install + "/words.txt");
    // Without a newline npos + 1 wraps to 0 and the comparison gets an empty string, so a missing
    // first line fails too.
    EXPECT_EQ(words.substr(0, words.find('\n') + 1),
              "/L10\"km game script\" Line Comment = // Nocase Block Comment On = /* Block Comment Off = */ "
              "Escape Char = \\ String Chars = \"' File Extensions = SCRIPT\n");
    EXPECT_TRUE(contains(words, "\n/C1\"Commands\"\nfunction\nwhile\n")) << words.substr(0, 400);
    // The newlines on both sides require the name to have a line of its own.
    EXPECT_TRUE(contains(words, "\nthread::sleep\n"));
    EXPECT_TRUE(contains(words, "/C2\"Vartypes\"\n"));
}

TEST_F(TarvokTools, ScramblerWritesLoadableCopiesAndAsksBeforeDeleting)
{
    RunResult keep = run({"-cy"});
    EXPECT_EQ(keep.status, 1);
    EXPECT_TRUE(contains(keep.output, "Script Crypter v1.0")) << keep.output;
    const std::string source = testsupport::ReadFile(install + "/scripts/ok.script");
    std::string scrambled = testsupport::ReadFile(install + "/scripts/ok.scry");
    // The copy is the 6 characters of the [SCRY] tag followed by the scrambled text, which is as
    // long as the source.
    ASSERT_EQ(scrambled.size(), source.size() + 6);
    EXPECT_EQ(scrambled.substr(0, 6), "[SCRY]");
    std::string text = scrambled.substr(6);
    // Works in place on the bytes after the tag; the tag itself is not scrambled and must be cut
    // off first.
    UnscrambleBuffer(SCRIPT_SCRAMBLE_KEY, text.data(), text.size());
    EXPECT_EQ(text, source);
    EXPECT_TRUE(fs::exists(install + "/levels/l1/map.scry"));
    EXPECT_TRUE(fs::exists(install + "/scripts/ok.script"));

    // The program loads the scrambled copy when the source is gone.
    fs::remove(install + "/scripts/ok.script");
    EXPECT_TRUE(contains(run({"-sc:scripts/ok.script"}).output, "Success: 0 errors found.\n"));
    // The source is put back because the runs below check whether it is kept or deleted.
    dir.write("install/scripts/ok.script", source);

    // With the old copy gone, a copy found after the next run could only come from that run, so
    // its absence proves that answering n wrote nothing.
    fs::remove(install + "/scripts/ok.scry");
    RunResult no = run({"-cyd"}, "n\n");
    EXPECT_EQ(no.status, 1);
    EXPECT_TRUE(contains(no.output, "do you want to proceed [Y/N] ?")) << no.output;
    EXPECT_FALSE(fs::exists(install + "/scripts/ok.scry"));
    EXPECT_TRUE(fs::exists(install + "/scripts/ok.script"));

    RunResult endOfInput = run({"-cyd"}, "");
    EXPECT_EQ(endOfInput.status, 1);
    EXPECT_FALSE(fs::exists(install + "/scripts/ok.scry")) << "the end of input answers No";

    // The x is neither answer, so the question must be put again and the y on the next line taken.
    RunResult yes = run({"-cyd"}, "x\ny\n");
    EXPECT_EQ(yes.status, 1);
    EXPECT_TRUE(contains(yes.output, "ok  & deleted.\n")) << yes.output;
    EXPECT_TRUE(fs::exists(install + "/scripts/ok.scry"));
    EXPECT_FALSE(fs::exists(install + "/scripts/ok.script"));
    EXPECT_FALSE(fs::exists(install + "/levels/l1/map.script"));
}

TEST_F(TarvokTools, CleanupStaysInsideTheProgramFolder)
{
    // This folder lies beside the installation and holds the kinds of names the cleanup removes
    // inside it: a .bak file, a test folder and .svn. Following a link would therefore cost one of
    // them.
    dir.write("outside/keep.bak");
    dir.write("outside/test/level.ini");
    dir.mkdir("outside/.svn");
    dir.write("install/replays/r1.rpl");
    dir.write("install/data/old.bak");
    dir.write("install/data/.svn/entries");
    dir.write("install/readmes/readme.txt");
    dir.write("install/keep.txt");
    // Three ways out of the program folder: a linked folder at the top, one inside a level, and a
    // link to a file that itself ends in .bak.
    fs::create_symlink(dir / "outside", install + "/linked");
    fs::create_symlink(dir / "outside", install + "/levels/l1/linked");
    fs::create_symlink(dir / "outside/keep.bak", install + "/data/alias.bak");

    RunResult result = run({"-cleanup"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.output, "deleting all unnecessary stuff now...")) << result.output;
    EXPECT_TRUE(contains(result.output, "deleting dir replays ...\n")) << result.output;
    EXPECT_TRUE(contains(result.output, "\\data\\old.bak ...\n")) << result.output;
    // symlink_status looks at the link and not at its target, so data/alias.bak counts as gone
    // only when the link itself was removed.
    for (const char* gone : {"replays", "readmes", "data/old.bak", "data/.svn", "data/alias.bak"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(install + "/" + gone))) << gone;
    // keep.bak must outlive its alias: the cleanup may remove the link but not the file it leads
    // to.
    for (const char* kept : {"outside/keep.bak", "outside/test/level.ini", "outside/.svn"})
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    EXPECT_TRUE(fs::exists(install + "/keep.txt"));
    EXPECT_TRUE(fs::exists(install + "/scripts/ok.script"));

    // A folder of the list reached through a link is refused, and so said.
    fs::remove(install + "/levels/l1/linked");
    // With levels replaced by a link to outside, levels/test exists solely through that link. The
    // output must name it and the folder behind it must stay.
    fs::rename(install + "/levels", install + "/levels_real");
    fs::create_symlink(dir / "outside", install + "/levels");
    RunResult linked = run({"-cleanup"});
    EXPECT_TRUE(contains(linked.output, "levels\\test")) << linked.output;
    EXPECT_TRUE(fs::exists(dir / "outside/test/level.ini"));
}

TEST_F(TarvokTools, NormalStartStopsAtTheFirstMissingStepWithExitCode1)
{
    // The last argument turns off the check in run that no log exists, since this start is
    // expected to write TKLog.txt.
    RunResult result = run({"-lfi"}, "", false);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.output, "[E] start-up: ")) << result.output;
    // The log keeps the line too.
    EXPECT_TRUE(contains(testsupport::ReadFile(install + "/TKLog.txt"), "[E] start-up: "));
}
