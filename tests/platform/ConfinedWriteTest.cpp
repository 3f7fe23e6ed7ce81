// Writing files named by outside input: folders made inside, escapes refused, links never followed.
#include "platform/ConfinedWrite.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using platform::ConfinedWriteResult;
using platform::WriteFileInsideFolder;
namespace fs = std::filesystem;

using testsupport::ReadFile;

TEST(ConfinedWrite, CreatesFoldersInsideAndMatchesExistingOnesWithoutCase)
{
    testsupport::TempDir dir;
    const std::string target = dir.mkdir("target");
    dir.mkdir("target/GFX");
    // The backslash separates folders, and gfx finds the existing GFX, so no second folder is made
    // beside it.
    EXPECT_EQ(WriteFileInsideFolder(target, "gfx\\unit.tga", "abc"), ConfinedWriteResult::Written);
    EXPECT_EQ(ReadFile(target + "/GFX/unit.tga"), "abc");
    // A trailing slash on the folder is accepted, both missing folders are made, and empty content
    // still creates a file.
    EXPECT_EQ(WriteFileInsideFolder(target + "/", "new\\deep\\x.txt", ""), ConfinedWriteResult::Written);
    EXPECT_TRUE(fs::is_regular_file(target + "/new/deep/x.txt"));
    EXPECT_EQ(fs::file_size(target + "/new/deep/x.txt"), 0u);
    // A later write replaces the file and keeps its permissions.
    fs::permissions(target + "/GFX/unit.tga", fs::perms(0750));
    EXPECT_EQ(WriteFileInsideFolder(target, "GFX\\UNIT.TGA", "second"), ConfinedWriteResult::Written);
    EXPECT_EQ(ReadFile(target + "/GFX/unit.tga"), "second");
    EXPECT_EQ(fs::status(target + "/GFX/unit.tga").permissions() & fs::perms::all, fs::perms(0750));
    // A single entry shows that UNIT.TGA replaced unit.tga instead of standing beside it, and that
    // nothing temporary stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(target + "/GFX"), fs::directory_iterator()), 1);
}

TEST(ConfinedWrite, RefusesNamesAndLinksThatLeaveTheFolder)
{
    testsupport::TempDir dir;
    const std::string target = dir.mkdir("target");
    const std::string outside = dir.mkdir("outside");
    dir.write("outside/victim", "keep");
    fs::create_directory_symlink(outside, target + "/out");
    fs::create_symlink(outside + "/victim", target + "/link");
    // The names cover parent steps, an absolute path, a drive letter, a path that goes down before
    // it climbs out, a linked folder with an old and a new file in it, and a link to an outside
    // file.
    for (const char* name :
         {"..\\escape", "/etc/passwd", "C:\\x", "a\\..\\..\\escape", "out\\victim", "out\\new", "link"}) {
        EXPECT_EQ(WriteFileInsideFolder(target, name, "bad"), ConfinedWriteResult::Refused) << name;
    }
    // The result code alone is not enough: a refused write must also leave nothing changed or
    // created outside.
    EXPECT_EQ(ReadFile(outside + "/victim"), "keep");
    EXPECT_FALSE(fs::exists(outside + "/new"));
    EXPECT_FALSE(fs::exists(dir / "escape"));
}

TEST(ConfinedWrite, ALinkInsideIsReplacedNotFollowed)
{
    testsupport::TempDir dir;
    const std::string target = dir.mkdir("target");
    dir.write("target/real", "original");
    fs::create_symlink(target + "/real", target + "/alias");
    // This link leads to a file inside the folder, so it is not refused like the one in the test
    // above. A regular file takes the link's place and the file it pointed to keeps its text.
    EXPECT_EQ(WriteFileInsideFolder(target, "alias", "new"), ConfinedWriteResult::Written);
    EXPECT_FALSE(fs::is_symlink(target + "/alias"));
    EXPECT_EQ(ReadFile(target + "/alias"), "new");
    EXPECT_EQ(ReadFile(target + "/real"), "original");
}

TEST(ConfinedWrite, MissingFolderOrAFileInTheWay)
{
    testsupport::TempDir dir;
    dir.write("target/file", "x");
    // NoFolder is about the base folder: an empty name, a missing path and a regular file all give
    // it, and the base is not created on demand.
    EXPECT_EQ(WriteFileInsideFolder("", "a.txt", "x"), ConfinedWriteResult::NoFolder);
    EXPECT_EQ(WriteFileInsideFolder(dir / "missing", "a.txt", "x"), ConfinedWriteResult::NoFolder);
    EXPECT_EQ(WriteFileInsideFolder(dir / "target/file", "a.txt", "x"), ConfinedWriteResult::NoFolder);
    // Here the base exists but a part of the name is a regular file, so no folder can be made
    // there: Failed, not NoFolder.
    EXPECT_EQ(WriteFileInsideFolder(dir / "target", "file\\a.txt", "x"), ConfinedWriteResult::Failed);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}
