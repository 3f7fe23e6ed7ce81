// Folder walks and deletion on a scratch tree, the file helpers and the path text helpers.
#include "kmgen_lib/_file.h"

#include "support/TempDir.h"
#include "kmgen_lib/CollectPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kmgentest::CollectPath;

// A tree with mixed-case names, a read-only file and folder, a sub-folder with '.' in its name and
// symbolic links leading out of it.
class Folders : public ::testing::Test
{
protected:
    // The order matters: z.txt has to be written before Locked loses its write permission, because
    // a folder without it accepts no new entries from an ordinary user.
    void SetUp() override
    {
        tree = dir.mkdir("Tree");
        dir.write("Tree/Alpha.TXT");
        dir.write("Tree/beta.txt");
        dir.write("Tree/gamma.dat");
        dir.write("Tree/.hidden.txt");
        dir.write("Tree/ReadOnly.txt");
        dir.write("Tree/Sub/Inner.txt");
        dir.write("Tree/Sub/Deep/x.TXT");
        dir.write("Tree/sub.v2/y.txt");
        dir.write("Tree/Locked/z.txt");
        dir.write("outside/keep.txt");
        fs::permissions(dir / "Tree/ReadOnly.txt", fs::perms::owner_write, fs::perm_options::remove);
        fs::permissions(dir / "Tree/Locked/z.txt", fs::perms::owner_write, fs::perm_options::remove);
        fs::permissions(dir / "Tree/Locked", fs::perms::owner_write, fs::perm_options::remove);
        fs::create_symlink(dir / "outside", dir / "Tree/link_out");
        fs::create_symlink(dir / "outside/keep.txt", dir / "Tree/Sub/link_file");
    }

    // Runs EnumFiles and returns the paths relative to the folder, each with its leading
    // backslash. It also checks that the returned count equals the number of callback calls.
    std::vector<std::string> walk(const std::string& folder, const char* pattern, int32_t flags)
    {
        std::vector<std::string> found;
        km::EnumFilesCallback cb;
        cb.function = CollectPath;
        cb.user = &found;
        cb.flags = flags;
        const int32_t reported = km::EnumFiles(folder.c_str(), pattern, cb);
        EXPECT_EQ(reported, static_cast<int32_t>(found.size()));
        // The reported paths start with the folder text as given. If that ends in a backslash, one
        // character less is cut, so "T\" and "T" both leave "\Alpha.TXT".
        for (std::string& path : found)
            path = path.substr(folder.size() - (folder.back() == '\\' ? 1 : 0));
        return found;
    }

    testsupport::TempDir dir;
    std::string tree;
};

} // namespace

// The expected order is part of the check. Names sort by character code, so '.' comes before
// capitals and capitals before small letters, and a folder's own files come before those of its
// sub-folders, as with Inner.txt before Deep\x.TXT.
TEST_F(Folders, EnumFilesReportsSortedMatchesByFlags)
{
    using V = std::vector<std::string>;
    struct Case
    {
        // "*.*" also matches names without a dot, such as Locked, while "*." matches just those. A
        // folder part in the pattern is matched in either case and reported as the pattern spells
        // it: "SUB\*.txt" gives "\SUB\Inner.txt".
        const char* pattern;
        // With 0, files and folders are both reported. The recursive "*.txt" walk leaves out
        // sub.v2\y.txt, although a pattern naming that folder finds it.
        int32_t flags;
        // link_out is listed among the files and is not entered, and patterns that lead through it
        // or through ".." find nothing, which keeps the walk inside the tree.
        V expected;
    } cases[] = {
        {"*.txt",
         km::ENUMFILES_RECURSE | km::ENUMFILES_FILES,
         {"\\.hidden.txt", "\\Alpha.TXT", "\\ReadOnly.txt", "\\beta.txt", "\\Locked\\z.txt",
          "\\Sub\\Inner.txt", "\\Sub\\Deep\\x.TXT"}},
        {"*.*", km::ENUMFILES_FOLDERS, {"\\Locked", "\\Sub", "\\sub.v2"}},
        {"*.*",
         km::ENUMFILES_FILES,
         {"\\.hidden.txt", "\\Alpha.TXT", "\\ReadOnly.txt", "\\beta.txt", "\\gamma.dat", "\\link_out"}},
        {"*.*",
         km::ENUMFILES_FILES | km::ENUMFILES_FOLDERS,
         {"\\.hidden.txt", "\\Alpha.TXT", "\\Locked", "\\ReadOnly.txt", "\\Sub", "\\beta.txt", "\\gamma.dat",
          "\\link_out", "\\sub.v2"}},
        {"*.", 0, {"\\Locked", "\\Sub", "\\link_out"}},
        {"SUB\\*.txt", 0, {"\\SUB\\Inner.txt"}},
        {"sub\\deep\\?.txt", km::ENUMFILES_RECURSE, {"\\sub\\deep\\x.TXT"}},
        {"sub.V2\\*", 0, {"\\sub.V2\\y.txt"}},
        {"..\\outside\\*.*", 0, {}},
        {"link_out\\*.*", 0, {}},
        {"missing\\*.*", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " flags " << c.flags);
        EXPECT_EQ(walk(tree, c.pattern, c.flags), c.expected);
    }
}

TEST_F(Folders, EnumFilesTakesAWindowsFolderInAnyCase)
{
    const std::string folder = dir.path() + "\\TREE\\";
    EXPECT_EQ(walk(folder, "alpha.txt", 0), std::vector<std::string>{"\\Alpha.TXT"})
        << "the reported name is the one on disk";
}

TEST_F(Folders, EnumFilesOfTheWorkingFolderStaysInIt)
{
    // "." once resolved to the empty text, so the walk found nothing and children became "/name".
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process, so it is put back straight after the walk,
    // before the result is checked and the scratch tree goes away.
    fs::current_path(tree);
    std::vector<std::string> found;
    km::EnumFilesCallback cb;
    cb.function = CollectPath;
    cb.user = &found;
    cb.flags = km::ENUMFILES_RECURSE | km::ENUMFILES_FILES;
    km::EnumFiles(".", "x.txt", cb);
    fs::current_path(before);
    EXPECT_EQ(found, std::vector<std::string>{".\\Sub\\Deep\\x.TXT"});
}

TEST_F(Folders, EnumFilesCallbackMayDeleteWhatItIsGiven)
{
    std::vector<std::string> deleted;
    km::EnumFilesCallback cb;
    // A lambda without captures converts to a plain function pointer, so the list has to come in
    // through the user pointer.
    cb.function = [](const char* path, void* user) {
        // DeleteFileAt refuses read-only files, so the attribute has to go first or ReadOnly.txt
        // would stay.
        km::ClearFileAttr(path, km::FILEATTR_READONLY);
        if (km::DeleteFileAt(path))
            static_cast<std::vector<std::string>*>(user)->push_back(path);
    };
    cb.user = &deleted;
    cb.flags = km::ENUMFILES_RECURSE | km::ENUMFILES_FILES;
    km::EnumFiles(tree.c_str(), "*.txt", cb);
    for (const char* gone :
         {"Tree/Alpha.TXT", "Tree/ReadOnly.txt", "Tree/Sub/Inner.txt", "Tree/Sub/Deep/x.TXT"})
        EXPECT_FALSE(fs::exists(dir / gone)) << gone;
    // Seven files match, but z.txt lies in a folder without write permission, where an ordinary
    // user cannot delete. Six is therefore the least to expect, and a privileged user may get
    // seven.
    EXPECT_GE(deleted.size(), 6u);
    EXPECT_TRUE(fs::exists(dir / "Tree/gamma.dat"));
    EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));
}

TEST_F(Folders, DeleteFolderRemovesReadOnlyEntriesAndNeverFollowsLinks)
{
    // Kept for comparison: changing permissions through a link would alter the file outside the
    // tree, which mere existence would not reveal.
    const auto outsideMode = fs::status(dir / "outside/keep.txt").permissions();
    // Locked has lost its owner write permission, so an ordinary user can remove z.txt only after
    // that is restored. Success here shows that deletion copes with read-only folders as well as
    // files.
    EXPECT_TRUE(km::DeleteFolder((dir.path() + "\\tree").c_str()));
    EXPECT_FALSE(fs::exists(dir / "Tree"));
    EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));
    EXPECT_EQ(fs::status(dir / "outside/keep.txt").permissions(), outsideMode);

    dir.mkdir("target");
    dir.write("target/file.txt");
    fs::create_symlink(dir / "target", dir / "folderlink");
    EXPECT_FALSE(km::DeleteFolder((dir / "folderlink").c_str())) << "a link is no folder";
    EXPECT_TRUE(fs::exists(dir / "target/file.txt"));
    EXPECT_FALSE(km::DeleteFolder((dir / "target/file.txt").c_str()));
    EXPECT_FALSE(km::DeleteFolder((dir / "missing").c_str()));
}

TEST(FileHelpers, ReadOnlyFilesKeepTheirWriteTimeAndRefuseDeletion)
{
    testsupport::TempDir dir;
    const std::string file = dir.write("Locked.dat", "12345");
    // Spelled with other letter case and a backslash on purpose, so that each helper below has to
    // find the real "Locked.dat".
    const std::string name = dir.path() + "\\LOCKED.DAT";
    // 0 is the answer for a missing file, so a real one must give something else.
    const uint64_t time = km::GetFileWriteTime(name.c_str());
    EXPECT_NE(time, 0u);
    ASSERT_TRUE(km::SetFileAttr(name.c_str(), km::FILEATTR_READONLY | km::FILEATTR_HIDDEN));
    // The hidden flag is accepted without failing but is not reported back.
    EXPECT_EQ(km::GetFileAttr(name.c_str()), km::FILEATTR_READONLY);
    EXPECT_EQ(km::GetFileWriteTime(name.c_str()), time);
    EXPECT_FALSE(km::FileTimeDiffers(name.c_str(), time));
    // A difference of a single unit counts, and so does an earlier time on disk.
    EXPECT_TRUE(km::FileTimeDiffers(name.c_str(), time + 1));
    EXPECT_EQ(km::GetFileLength(name.c_str()), 5);
    EXPECT_TRUE(km::FileExists(name.c_str()));

    EXPECT_FALSE(km::DeleteFileAt(name.c_str()));
    ASSERT_TRUE(km::ClearFileAttr(name.c_str(), km::FILEATTR_READONLY));
    EXPECT_EQ(km::GetFileAttr(name.c_str()), 0);
    EXPECT_TRUE(km::DeleteFileAt(name.c_str()));

    EXPECT_FALSE(km::FileExists(name.c_str()));
    EXPECT_EQ(km::GetFileWriteTime(name.c_str()), 0u);
    EXPECT_EQ(km::GetFileLength(name.c_str()), 0);
    // A missing file and a plain writable one both give 0, so attributes cannot tell whether a
    // file exists; FileExists can.
    EXPECT_EQ(km::GetFileAttr(name.c_str()), 0);
    EXPECT_FALSE(km::SetFileAttr(name.c_str(), km::FILEATTR_READONLY));
    // A folder does not count as a file, though its attributes can be read.
    EXPECT_FALSE(km::FileExists(dir.path().c_str()));
    EXPECT_EQ(km::GetFileAttr(dir.path().c_str()), km::FILEATTR_FOLDER);
}

TEST(FileHelpers, TemporaryFileBesideTheTargetThenMovedOverIt)
{
    testsupport::TempDir dir;
    dir.write("Saves/save001.sg", "old");
    const std::string target = dir.path() + "\\saves\\save001.sg";
    const km::_string temp = km::MakeTempFileName(target.c_str());
    ASSERT_GT(temp.length(), 0);
    // The temporary file goes into the target's own folder as spelled on disk, "Saves", although
    // the target was given as "saves".
    EXPECT_EQ(fs::path(temp.getText()).parent_path(), fs::path(dir / "Saves"));
    {
        // The inner block ends the life of the file object, so nothing holds the temporary file
        // open when it is moved.
        km::_file f;
        ASSERT_TRUE(f.open(temp.getText(), "wb"));
        f.writeText("new");
        ASSERT_TRUE(f.close());
    }
    // The destination comes first and the source second, as in CopyFileTo below.
    ASSERT_TRUE(km::MoveFileTo(target.c_str(), temp.getText()));
    // writeText stores "new" with its zero, which makes 4 bytes; the old content had 3, so the
    // size proves the replacement.
    EXPECT_EQ(km::GetFileLength(target.c_str()), 4);
    // One entry is left: the temporary name is gone and the target was replaced, not doubled under
    // another spelling.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "Saves"), fs::directory_iterator()), 1);

    ASSERT_TRUE(km::CopyFileTo((dir.path() + "\\Saves\\copy.sg").c_str(), target.c_str()));
    EXPECT_EQ(km::GetFileLength((dir / "Saves/copy.sg").c_str()), 4);
    const km::_string elsewhere = km::MakeTempFileName();
    ASSERT_GT(elsewhere.length(), 0);
    // fs::remove answers true only if it deleted something, so this also proves that
    // MakeTempFileName creates the file and does not merely choose a name.
    EXPECT_TRUE(fs::remove(elsewhere.getText()));
}

TEST(FileHelpers, FoldersAndFullPaths)
{
    testsupport::TempDir dir;
    // Saved because the change below affects the whole process and would leave later tests in a
    // deleted folder.
    const km::_string saved = km::GetCurrentFolder();
    ASSERT_TRUE(km::CreateFolder((dir.path() + "\\New").c_str()));
    EXPECT_FALSE(km::CreateFolder((dir.path() + "\\new").c_str())) << "already there in another case";
    ASSERT_TRUE(km::SetCurrentFolder((dir.path() + "\\NEW").c_str()));
    // Compared with the canonical path, since the scratch folder may itself be reached through a
    // link.
    EXPECT_EQ(std::string(km::GetCurrentFolder().getText()), fs::canonical(dir / "New").string());
    // No folder "a" exists here, so the ".." has to be resolved in the text, without asking the
    // disk.
    EXPECT_EQ(std::string(km::GetFullPathString("a\\..\\b.txt").getText()),
              fs::canonical(dir / "New").string() + "/b.txt");
    ASSERT_TRUE(km::SetCurrentFolder(saved.getText()));
    EXPECT_TRUE(fs::exists(std::string(km::GetModuleFolder().getText()) + "/test_kmgen_lib"));
}

// The extension starts at the last dot behind the last separator, either slash: "prog.tar.gz"
// gives ".gz", while the dot in "dir.v2\file" belongs to the folder and does not count.
TEST(PathText, CutsPathsIntoFolderNameAndExtension)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* name;
        const char* base;
        const char* extension;
        // The dot is kept and the text behind it replaced. Without an extension the new text is
        // simply appended, with no dot added: "noext" becomes "noextdat".
        const char* replaced; // with "dat"
    } cases[] = {
        {"a\\b\\c.txt", "a\\b", "c.txt", "c", ".txt", "a\\b\\c.dat"},
        {"c.txt", "", "c.txt", "c", ".txt", "c.dat"},
        {"a\\b\\noext", "a\\b", "noext", "noext", "", "a\\b\\noextdat"},
        {"dir.v2\\file", "dir.v2", "file", "file", "", "dir.v2\\filedat"},
        {"/home/x/prog.tar.gz", "/home/x", "prog.tar.gz", "prog.tar", ".gz", "/home/x/prog.tar.dat"},
        {"folder\\", "folder", "", "", "", "folder\\dat"},
        {"", "", "", "", "", "dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Shared by the calls below, so each result has to be checked before the next call
        // overwrites it.
        char buffer[64];
        EXPECT_STREQ(km::GetPathDirectory(c.path, buffer), c.folder);
        EXPECT_STREQ(km::GetFileName(c.path), c.name);
        EXPECT_STREQ(km::GetPathBaseName(c.path, buffer), c.base);
        EXPECT_STREQ(km::GetFileExtension(c.path), c.extension);
        // ReplaceFileExtension changes the text in place and therefore needs a writable copy of
        // the literal.
        std::strcpy(buffer, c.path);
        EXPECT_STREQ(km::ReplaceFileExtension(buffer, "dat"), c.replaced);
    }
}

TEST(PathText, SmallBuffersAreRefusedNotOverrun)
{
    char small[8];
    std::memset(small, '#', sizeof small);
    // Eight characters and the terminator need 9 bytes of 8, so the call answers null and leaves
    // an empty text. With seven characters, below, the buffer is filled exactly.
    EXPECT_EQ(km::GetPathDirectory("abcdefgh\\x", small), nullptr);
    EXPECT_STREQ(small, "");
    EXPECT_STREQ(km::GetPathDirectory("abcdefg\\x", small), "abcdefg");
    EXPECT_EQ(km::GetPathBaseName("a\\abcdefgh.txt", small), nullptr);

    char path[10] = "file.txt";
    // "file.script" needs 12 bytes of 10. The refusal must come before the old extension is
    // touched, so the path is still whole, and "file.scry" then fits with exactly 10.
    EXPECT_EQ(km::ReplaceFileExtension(path, "script"), nullptr);
    EXPECT_STREQ(path, "file.txt");
    EXPECT_STREQ(km::ReplaceFileExtension(path, "scry"), "file.scry");
}
