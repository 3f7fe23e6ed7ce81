// Scrambled script copies, the syntax word file and the link check of the clean-up.
#include "app/ScriptScrambler.h"
#include "app/ToolModes.h"

#include "gamescript/GameScriptContexts.h"
#include "support/TempDir.h"
#include "zaririvo_lib/ScriptCodepart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the test inside a scratch folder, as the tools run inside the program's folder.
class InScratchFolder : public ::testing::Test
{
protected:
    // The old working directory is saved before the switch, because TearDown needs it to go back.
    // The fixture's members are destroyed after TearDown, so the process has left the scratch
    // folder by the time dir is destroyed.
    void SetUp() override
    {
        before = fs::current_path();
        fs::current_path(dir.path());
    }
    void TearDown() override { fs::current_path(before); }
    testsupport::TempDir dir;
    fs::path before;
};

using ScriptScrambler = InScratchFolder;
using CleanupPaths = InScratchFolder;

} // namespace

// A copy is the six characters [SCRY] followed by the source bytes, each with one key byte added.
// An empty source therefore still gives a copy, made of the header alone.
TEST_F(ScriptScrambler, CopiesAreHeaderAndKeyedBytes)
{
    dir.write("scripts/empty.script", "");
    EXPECT_TRUE(ScrambleScriptFile("scripts\\empty.script", false));
    EXPECT_EQ(testsupport::ReadFile(dir / "scripts/empty.scry"), "[SCRY]");

    // The key repeats every ten bytes: byte 10 is scrambled with the key's first byte again.
    const std::string source = "abcdefghijklmnopqrstu";
    // The request differs from the disk in letter case and uses backslashes. The copy lands in the
    // existing Sub folder but takes its name from the request, hence long.scry.
    dir.write("scripts/Sub/Long.SCRIPT", source);
    EXPECT_TRUE(ScrambleScriptFile("scripts\\sub\\long.script", false));
    const std::string copy = testsupport::ReadFile(dir / "scripts/Sub/long.scry");
    ASSERT_EQ(copy.size(), source.size() + 6);
    // Index 9 uses the last key byte, while 10 and 20 both wrap to the first. The casts to
    // unsigned char make the sum wrap at 256, as the stored byte does.
    for (size_t i : {size_t(0), size_t(9), size_t(10), size_t(20)})
        EXPECT_EQ(static_cast<unsigned char>(copy[6 + i]),
                  static_cast<unsigned char>(source[i] + SCRIPT_SCRAMBLE_KEY[i % 10]))
            << "byte " << i;
    EXPECT_TRUE(fs::exists(dir / "scripts/Sub/Long.SCRIPT"));
}

TEST_F(ScriptScrambler, ASourceThatCannotBeReadIsKeptAndNothingWritten)
{
    // A folder bearing the script's name exists but cannot be read as a file, unlike the plainly
    // missing name further down.
    dir.mkdir("scripts/folder.script");
    EXPECT_FALSE(ScrambleScriptFile("scripts\\folder.script", true));
    EXPECT_FALSE(fs::exists(dir / "scripts/folder.scry"));
    EXPECT_FALSE(ScrambleScriptFile("scripts\\missing.script", true));
    EXPECT_FALSE(fs::exists(dir / "scripts/missing.scry"));

    // A copy that cannot be written never costs the source.
    dir.write("locked/a.script", "int a;");
    fs::permissions(dir / "locked", fs::perms::owner_write, fs::perm_options::remove);
    const bool written = ScrambleScriptFile("locked\\a.script", true);
    fs::permissions(dir / "locked", fs::perms::owner_write, fs::perm_options::add);
    // Some accounts can write despite the removed permission, so the source is checked only when
    // the copy failed. The permission is put back before this check, whatever the result.
    if (!written) {
        EXPECT_TRUE(fs::exists(dir / "locked/a.script"));
    }
}

TEST_F(ScriptScrambler, WordFileHasItsGroupsInOrder)
{
    ASSERT_TRUE(WriteSyntaxWordFile("words.txt"));
    const std::string words = testsupport::ReadFile(dir / "words.txt");
    CreateGameScriptContexts();
    km::_string consoleFunctions, gameFunctions, consoleClasses, gameClasses;
    g_consoleScript->listFunctions(consoleFunctions);
    g_gameScript->listFunctions(gameFunctions);
    g_consoleScript->listClasses(consoleClasses);
    g_gameScript->listClasses(gameClasses);
    // The expected end is built from the live contexts, console before game in both the function
    // and the class group, so new script functions need no change here.
    const std::string expectedTail = std::string("#breakpoint\npfunc\n\n") + consoleFunctions.c_str() + "\n" +
                                     gameFunctions.c_str() + "\n/C2\"Vartypes\"\n" + consoleClasses.c_str() +
                                     "\n" + gameClasses.c_str() + "\n";
    // Without this check a short file would make the unsigned subtraction below wrap, and substr
    // would throw.
    ASSERT_GE(words.size(), expectedTail.size());
    EXPECT_EQ(words.substr(words.size() - expectedTail.size()), expectedTail);
    EXPECT_NE(words.find("/Function String = \"%^{function^}*(\"\n/Delimiters = ~!@%^&*()-+=|\\/{}[];\"'<> ,\t.?\n"
                         "/Indent Strings = \"{\"\n/Unindent Strings = \"}\"\n/C1\"Commands\"\nfunction\n"),
              std::string::npos);
    EXPECT_FALSE(WriteSyntaxWordFile("no/such/folder/words.txt"));
    DestroyGameScriptContexts();
}

// The folder inst acts as the program's folder, with outside as its sibling. The path linked\test
// names a real folder, yet is refused because a link lies halfway.
TEST_F(CleanupPaths, OnlyPathsWithoutLinksOnTheWay)
{
    dir.write("outside/test/x.ini");
    dir.write("inst/levels/Test/y.ini");
    fs::create_symlink(dir / "outside", dir / "inst/linked");
    fs::create_symlink(dir / "outside/test", dir / "inst/levels/linkedtest");
    fs::current_path(dir / "inst");
    struct Case
    {
        const char* path;
        bool ok;
    } cases[] = {
        {"levels\\test", true}, // the case of the name on disk does not matter
        {"levels", true},
        {"levels\\linkedtest", false}, // a link leading out is refused even as the last name
        {"linked\\test", false},
        {"levels\\missing", false},
        {"..\\outside\\test", false},
        {"\\tmp", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsReachedWithoutLinks(c.path), c.ok) << c.path;
}
