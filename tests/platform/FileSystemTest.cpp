// File status, read-only handling, copies through a temporary file, and text line ends.
#include "platform/FileSystem.h"
#include "platform/TextFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
// Runs the platform file calls on real files and checks what is left on disk, mostly by reading
// bytes back or asking std::filesystem. The file tests that need a folder each make their own
// TempDir, so no test depends on another's files. CountEntries walks a directory iterator to its
// end; the copy test compares its count with 2, so a leftover temporary file would show as a third
// entry. Within a test the steps build on each other: a refused call is followed by a look at the
// file it must not have touched.
size_t CountEntries(const std::string& folder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}
} // namespace

TEST(FileSystem, ReadOnlyFileStillGivesItsWriteTime)
{
    testsupport::TempDir dir;
    const std::string file = dir.write("locked.dat", "12345");
    // A day in the past, so a write time refreshed by SetReadOnly would differ from the one read
    // before it.
    const auto written = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(file, written);
    const uint64_t before = platform::GetFileStatus(file, true).writeTime;
    ASSERT_TRUE(platform::SetReadOnly(file, true));

    const platform::FileStatus st = platform::GetFileStatus(file, true);
    EXPECT_TRUE(st.exists);
    EXPECT_TRUE(st.readOnly);
    EXPECT_EQ(st.size, 5u);
    EXPECT_NE(st.writeTime, 0u);
    EXPECT_EQ(st.writeTime, before);

    ASSERT_TRUE(platform::SetReadOnly(file, false));
    EXPECT_FALSE(platform::GetFileStatus(file, true).readOnly);
    EXPECT_FALSE(platform::GetFileStatus(dir / "missing", true).exists);
    EXPECT_EQ(platform::GetFileStatus(dir / "missing", true).writeTime, 0u);
}

TEST(FileSystem, LinksAreNeverChangedThrough)
{
    testsupport::TempDir dir;
    const std::string target = dir.write("target.txt");
    fs::create_symlink(target, dir / "link");
    EXPECT_FALSE(platform::SetReadOnly(dir / "link", true));
    EXPECT_FALSE(platform::GetFileStatus(target, true).readOnly);
    EXPECT_TRUE(platform::GetFileStatus(dir / "link", false).isLink);

    // The refusal on the real folder comes first and must leave it in place, because the last
    // check needs "sub" to outlive the link that pointed to it.
    fs::create_symlink(dir.mkdir("sub"), dir / "folderlink");
    EXPECT_FALSE(platform::RemoveFile(dir / "sub"));
    EXPECT_TRUE(platform::RemoveFile(dir / "folderlink"));
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
}

TEST(FileSystem, CopyReplacesTheTargetAndLeavesNoTemporaryFile)
{
    testsupport::TempDir dir;
    // The length 5 is needed: built from the literal alone, the string would end at the zero byte
    // and hold just "ab".
    const std::string source = dir.write("source.bin", std::string("ab\0cd", 5));
    const std::string target = dir.write("target.bin", "old contents");
    ASSERT_TRUE(platform::CopyFileOver(source, target));
    EXPECT_EQ(testsupport::ReadFile(target), std::string("ab\0cd", 5));
    EXPECT_EQ(CountEntries(dir.path()), 2u);

    EXPECT_FALSE(platform::CopyFileOver(dir / "missing", target));
    EXPECT_EQ(testsupport::ReadFile(target), std::string("ab\0cd", 5));
    ASSERT_TRUE(platform::SetReadOnly(target, true));
    EXPECT_FALSE(platform::CopyFileOver(dir / "source.bin", target));
    EXPECT_EQ(CountEntries(dir.path()), 2u);
}

TEST(FileSystem, TemporaryFileIsCreatedBesideTheTarget)
{
    testsupport::TempDir dir;
    const std::string target = dir / "save001.sg";
    const std::string a = platform::MakeTempFile(target);
    const std::string b = platform::MakeTempFile(target);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(fs::path(a).parent_path(), fs::path(dir.path()));
    EXPECT_TRUE(fs::exists(a));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is moved.
    std::ofstream(a) << "new";
    ASSERT_TRUE(platform::MoveFileOver(a, target));
    EXPECT_EQ(testsupport::ReadFile(target), "new");
    EXPECT_TRUE(platform::MakeTempFile(dir / "no/such/folder/x").empty());
}

TEST(TextFile, CarriageReturnsOfLineEndsAreDropped)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\r\nb\r\n", "a\nb\n"}, {"a\rb", "a\rb"}, {"\r\n\r\n", "\n\n"}, {"x\r", "x\r"}, {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        platform::StripCarriageReturns(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
    char line[] = "key=value\r\n";
    // The 11 characters become 10: the line feed moves from index 10 to 9, and index 10 must then
    // hold the terminating zero for the string comparison to pass.
    EXPECT_EQ(platform::StripLineEndCR(line, 11), 10u);
    EXPECT_STREQ(line, "key=value\n");
}

TEST(TextFile, ReaderGivesLinesWithoutTheirEnds)
{
    testsupport::TempDir dir;
    // Mixes both line ends, an empty line and a last line with no end; the reader must still give
    // four lines.
    const std::string file = dir.write("t.ini", "[General]\r\nkey=1\r\n\nlast");
    platform::TextReader reader(file);
    std::string line;
    std::vector<std::string> lines;
    while (reader.readLine(line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"[General]", "key=1", "", "last"}));

    std::string whole;
    ASSERT_TRUE(platform::ReadTextFile(file, whole));
    EXPECT_EQ(whole, "[General]\nkey=1\n\nlast");
    EXPECT_FALSE(platform::ReadTextFile(dir / "missing", whole));
}
