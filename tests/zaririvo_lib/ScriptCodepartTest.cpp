// Codeparts: the script file search order, scrambled files, confinement, direct code.
#include "support/TempDir.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLine.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds the content of a .scry file. The text is taken by value because it is scrambled in place,
// and the header is put in front unscrambled, so text byte n lies at file offset header size + n.
std::string scrambled(std::string text)
{
    ScrambleBuffer(SCRIPT_SCRAMBLE_KEY, text.data(), text.size());
    return SCRIPT_SCRAMBLED_HEADER + text;
}

// Runs each test inside its own scratch folder, the game's working folder.
class ScriptCodepart : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.entered()); }

    testsupport::TempWorkDir dir;
};

} // namespace

TEST_F(ScriptCodepart, SearchOrder)
{
    // The files map relative paths to contents; name, folder and text are what the loaded codepart
    // must report.
    struct Case
    {
        const char* title;
        std::map<std::string, std::string> files;
        const char* request;
        const char* name;
        const char* folder;
        const char* text;
    };
    // The place counts more than the form: a scrambled file beside the including script is taken
    // before a plain one in an include folder. Name and folder keep the spelling of the request,
    // not that of the disk, so Lvl/Sub/Inc.Script is reported as lvl\sub and inc.script. Only the
    // extension changes when the scrambled form is used. In an include folder the sub-folder of
    // the request is dropped.
    const std::vector<Case> cases = {
        {"the including file's folder with the sub-folder comes first",
         {{"lvl/sub/inc.script", "own"}, {"inc1/inc.script", "include"}},
         "sub\\inc.script",
         "inc.script",
         "lvl\\sub",
         "own"},
        {"then the include folders in order, with the bare name",
         {{"inc1/inc.script", "first"}, {"inc2/inc.script", "second"}},
         "sub\\inc.script",
         "inc.script",
         "inc1",
         "first"},
        {"a later include folder when the earlier lacks the file",
         {{"inc2/inc.script", "second"}},
         "sub\\inc.script",
         "inc.script",
         "inc2",
         "second"},
        {"plain wins over scrambled in the same place",
         {{"lvl/sub/inc.script", "plain"}, {"lvl/sub/inc.scry", scrambled("scry")}},
         "sub\\inc.script",
         "inc.script",
         "lvl\\sub",
         "plain"},
        {"a scrambled file alone gives its name to the codepart",
         {{"lvl/sub/inc.scry", scrambled("scry")}, {"inc1/inc.script", "include"}},
         "sub\\inc.script",
         "inc.scry",
         "lvl\\sub",
         "scry"},
        {"scrambled files are found in include folders too; the name is the one asked for",
         {{"inc2/inc.scry", scrambled("deep")}},
         "SUB\\INC.script",
         "INC.scry",
         "inc2",
         "deep"},
        {"names match without regard to letter case",
         {{"Lvl/Sub/Inc.Script", "cased"}},
         "sub\\inc.script",
         "inc.script",
         "lvl\\sub",
         "cased"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A folder of its own for each case, inside the loop, so that files of an earlier case
        // cannot satisfy a later search.
        testsupport::TempWorkDir cwd;
        ASSERT_TRUE(cwd.entered());
        for (const auto& [path, content] : c.files)
            cwd.write(path, content);

        CScriptContext context(0);
        // The order of these two calls is the search order the cases rely on.
        context.addIncludeFolder("inc1");
        context.addIncludeFolder("inc2");
        // Plays the including file. It exists in memory only, but as the current codepart it
        // supplies the folder lvl from which the search starts.
        context.addCodepart("lvl\\main.script", "#include \"sub\\inc.script\";");
        ASSERT_TRUE(context.loadScriptFile(c.request)) << context.get();
        ASSERT_EQ(context.codeparts.size(), 2u);
        const CScriptCodepart& part = *context.codeparts.back();
        EXPECT_EQ(part.strName, c.name);
        EXPECT_EQ(part.strFolder, c.folder);
        EXPECT_EQ(part.strText, c.text);
        // The loaded file becomes the current codepart, ahead of the one that included it.
        EXPECT_EQ(context.currentCodepart(), &part);
    }
}

TEST_F(ScriptCodepart, WithoutFolderTheWorkingFolderIsSearched)
{
    dir.write("scripts/menu.script", "int a;\r\nint b;\r\n");
    // No codepart exists yet, so there is no including folder; the folder part of the request
    // itself becomes the codepart's folder.
    CScriptContext context(0);
    ASSERT_TRUE(context.loadScriptFile("Scripts\\Menu.script")) << context.get();
    const CScriptCodepart& part = *context.codeparts.back();
    EXPECT_EQ(part.strName, "Menu.script");
    EXPECT_EQ(part.strFolder, "Scripts");
    EXPECT_EQ(part.strText, "int a;\nint b;\n");
    EXPECT_EQ(part.pReadPos, part.strText.c_str());
    EXPECT_EQ(part.lLine, 1);
    EXPECT_EQ(part.sFlags, 0);

    EXPECT_FALSE(context.loadScriptFile("Scripts\\absent.script"));
    // Scripts appears twice because the menu script is still the current codepart: its folder is
    // put in front of the requested name.
    EXPECT_STREQ(context.get(), "Cannot find script-file 'Scripts\\Scripts\\absent.script'...");
    EXPECT_FALSE(context.loadScriptFile(nullptr));
    EXPECT_STREQ(context.get(), "No script-file given...");
}

TEST_F(ScriptCodepart, ScrambledRoundTripKeepsBytesThatFormCrLf)
{
    // Two plain bytes chosen so that their scrambled form is CR LF, then a real CR LF line end.
    const size_t at = 7;
    std::string plain = "int a;\n";
    const size_t keyLength = sizeof SCRIPT_SCRAMBLE_KEY - 1;
    // Scrambling adds the key byte at the same position, with the key repeating, so subtracting it
    // here yields the wanted byte in the file. The key length leaves out the terminating zero.
    plain += static_cast<char>('\r' - SCRIPT_SCRAMBLE_KEY[at % keyLength]);
    plain += static_cast<char>('\n' - SCRIPT_SCRAMBLE_KEY[(at + 1) % keyLength]);
    plain += "\r\nint b;";
    const std::string file = scrambled(plain);
    // Checks the set-up itself: without a CR LF in the scrambled bytes the test would prove
    // nothing. A loader that shortened line ends before unscrambling would remove this CR and
    // shift the following bytes against the key.
    ASSERT_EQ(file.substr(SCRIPT_SCRAMBLED_HEADER_SIZE + at, 2), "\r\n");
    dir.write("a.scry", file);

    CScriptContext context(0);
    ASSERT_TRUE(context.loadScriptFile("a.script")) << context.get();
    std::string expected = plain;
    // Index 9 is the CR of the real line end, behind the seven leading characters and the two
    // chosen bytes.
    expected.erase(at + 2, 1); // only the real line end loses its CR
    EXPECT_EQ(context.codeparts.back()->strText, expected);
    EXPECT_EQ(context.codeparts.back()->strName, "a.scry");
}

TEST_F(ScriptCodepart, ShortOrForeignScrambledHeadersAreSkippedUnseen)
{
    // Shorter than the header, so no text is left over; the load still succeeds, with an empty
    // codepart.
    dir.write("short.scry", "[SC");
    std::string foreign = scrambled("x = 1;");
    // Six bytes are replaced by six, so the header keeps its size. The text still comes out right,
    // which shows that the header is skipped by length and its content is not compared.
    foreign.replace(0, 6, "ABCDEF");
    dir.write("foreign.scry", foreign);
    CScriptContext context(0);
    ASSERT_TRUE(context.loadScriptFile("short.script"));
    EXPECT_EQ(context.codeparts.back()->strText, "");
    ASSERT_TRUE(context.loadScriptFile("foreign.script"));
    EXPECT_EQ(context.codeparts.back()->strText, "x = 1;");
}

TEST_F(ScriptCodepart, ScriptNamesStayInsideTheGameFolders)
{
    testsupport::TempDir outside;
    const std::string secret = outside.write("secret.script", "secret");
    dir.write("game/x.script", "x");
    dir.mkdir("inc");
    // Both links lie inside an include folder but lead out of it, one as a folder and one as a
    // file. The names requested through them look harmless, so the check has to consider where a
    // path really ends up.
    std::filesystem::create_directory_symlink(outside.path(), dir / "inc/linked");
    std::filesystem::create_symlink(secret, dir / "inc/escape.script");

    CScriptContext context(0);
    context.addIncludeFolder("inc");
    // Three ways out by name alone: an absolute path, a leading parent step, and a path that
    // enters an existing folder and then climbs above the start.
    for (const std::string& name :
         {secret, std::string("..\\secret.script"), std::string("game\\..\\..\\x.script")}) {
        EXPECT_FALSE(context.loadScriptFile(name.c_str())) << name;
        EXPECT_NE(std::string(context.get()).find("not allowed"), std::string::npos) << name;
    }
    EXPECT_FALSE(context.loadScriptFile("inc\\linked\\secret.script"));
    EXPECT_FALSE(context.loadScriptFile("escape.script"));
    // A refused load must not leave a half-made codepart behind, since it would become the current
    // one.
    EXPECT_TRUE(context.codeparts.empty());

    // The program and its user may name any file.
    ASSERT_TRUE(context.loadScriptFile(secret.c_str(), platform::PathScope::Trusted)) << context.get();
    EXPECT_EQ(context.codeparts.back()->strText, "secret");
}

TEST_F(ScriptCodepart, DirectCodeReplacesTheScript)
{
    CScriptContext context(0);
    context.addCodepart("lvl\\a.script", "a");
    context.addCodepart("b.script", "b");
    // The line and the compiled flag are set by hand to stand for an earlier script, so that there
    // is something for the direct code to discard.
    context.lineTable.append(new CScriptLine);
    context.wFlags |= CScriptContext::FLAG_COMPILED;

    ASSERT_TRUE(context.addDirectCode("print(1);"));
    ASSERT_EQ(context.codeparts.size(), 1u);
    EXPECT_EQ(context.codeparts[0]->strName, "<direct>");
    // Direct code comes from no file, so it has no folder from which a search could start.
    EXPECT_EQ(context.codeparts[0]->strFolder, "");
    EXPECT_EQ(context.lineTable.getCount(), 0);
    EXPECT_FALSE(context.isCompiled());
}

TEST_F(ScriptCodepart, TheCurrentCodepartIsTheLastOneNotDone)
{
    CScriptContext context(0);
    context.addCodepart("a.script", "a");
    context.lineTable.append(new CScriptLine);
    context.addCodepart("b.script", "b");
    context.addCodepart("c.script", "c");
    // A codepart remembers how many lines the table held when it was added; one line was appended
    // between a and b.
    EXPECT_EQ(context.codeparts[1]->lFirstLine, 1);
    context.codeparts[2]->sFlags |= CScriptCodepart::FLAG_DONE;

    EXPECT_EQ(context.currentCodepart()->strName, "b.script");
    // Removes b from the middle of the list. The finished c stays behind it, which leaves two
    // entries and makes a the current one.
    context.dropCurrentCodepart();
    ASSERT_EQ(context.codeparts.size(), 2u);
    EXPECT_EQ(context.currentCodepart()->strName, "a.script");
    context.codeparts[0]->sFlags |= CScriptCodepart::FLAG_DONE;
    EXPECT_EQ(context.currentCodepart(), nullptr);
    // With no unfinished codepart left there is nothing to drop, and the finished ones must stay.
    context.dropCurrentCodepart();
    EXPECT_EQ(context.codeparts.size(), 2u);
}
