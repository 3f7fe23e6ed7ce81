// Path resolution (letter case, confinement, symbolic links), wildcards and sorted listings.
#include "platform/Paths.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using platform::PathScope;

namespace {

// Checks how Windows-style paths and patterns map onto a real case-sensitive file system. The
// PathResolve fixture builds a folder tree in a temporary directory, and its tests pass misspelt
// paths to ResolvePath or NativePath and compare the spelling that comes back. The wildcard test
// needs no files, and the listing test builds a small tree of its own.
constexpr const char* kRefused = "<refused>";

struct ResolveCase
{
    // Mostly written with backslashes and the wrong letter case, so one row tests separators and
    // case matching together.
    const char* path;
    PathScope scope;
    const char* expected; // relative to the base folder, or kRefused
};

class PathResolve : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = root.mkdir("base");
        root.write("base/Scripts/Include/Main.script");
        root.mkdir("base/GFX");
        root.write("base/data.TXT");
        // These two names differ only in case and must exist side by side, which needs a
        // case-sensitive file system.
        root.write("base/a.txt");
        root.write("base/A.TXT");
        root.write("outside/secret.txt");
        fs::create_symlink(root / "outside", base + "/link_out");
        fs::create_symlink("Scripts", base + "/link_in");
        // The target is never created, so a confined lookup has to refuse the link for where it
        // points, not for what it finds there.
        fs::create_symlink(root / "outside/new.txt", base + "/dangling");
        // A relative target counts from the link's own folder: from base/Scripts, two steps up
        // reach the root, so this link leaves base.
        fs::create_symlink("../../outside", base + "/Scripts/up");
    }

    testsupport::TempDir root;
    std::string base;
};

} // namespace

TEST_F(PathResolve, TableOfCases)
{
    // Parts that exist take their spelling from the disk, and parts that do not keep the caller's:
    // gfx\Sub\x.tga gives GFX/Sub/x.tga. An exact name wins, so a.txt stays a.txt, while A.txt
    // fits two files and must give A.TXT. Confined refuses any ".." even where it would land
    // inside base, as in scripts\..\data.txt; Trusted accepts it and leaves it in the result.
    const ResolveCase cases[] = {
        {"scripts\\include\\main.script", PathScope::Confined, "Scripts/Include/Main.script"},
        {"SCRIPTS\\INCLUDE\\new.txt", PathScope::Confined, "Scripts/Include/new.txt"},
        {"gfx\\Sub\\x.tga", PathScope::Confined, "GFX/Sub/x.tga"},
        {"Data.txt", PathScope::Confined, "data.TXT"},
        {"a.txt", PathScope::Confined, "a.txt"},
        {"A.txt", PathScope::Confined, "A.TXT"},
        {".\\Scripts\\\\include\\", PathScope::Confined, "Scripts/Include"},
        {"", PathScope::Confined, ""},
        {"link_in\\include\\MAIN.script", PathScope::Confined, "link_in/Include/Main.script"},
        {"..\\outside\\secret.txt", PathScope::Confined, kRefused},
        {"scripts\\..\\data.txt", PathScope::Confined, kRefused},
        {"/etc/passwd", PathScope::Confined, kRefused},
        {"\\etc\\passwd", PathScope::Confined, kRefused},
        {"C:\\game\\x.txt", PathScope::Confined, kRefused},
        {"link_out\\secret.txt", PathScope::Confined, kRefused},
        {"link_out", PathScope::Confined, kRefused},
        {"dangling", PathScope::Confined, kRefused},
        {"scripts\\up\\secret.txt", PathScope::Confined, kRefused},
        {"..\\outside\\SECRET.txt", PathScope::Trusted, "../outside/secret.txt"},
        {"link_out\\Secret.TXT", PathScope::Trusted, "link_out/secret.txt"},
        {"scripts\\..\\DATA.txt", PathScope::Trusted, "Scripts/../data.TXT"},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<std::string> got = platform::ResolvePath(c.path, base, c.scope);
        if (std::string(c.expected) == kRefused) {
            // The message is evaluated only when the expectation fails, which is when got holds a
            // value.
            EXPECT_FALSE(got.has_value()) << *got;
        } else {
            ASSERT_TRUE(got.has_value());
            // An empty expectation stands for the base folder itself, with no slash added.
            EXPECT_EQ(*got, *c.expected ? base + "/" + c.expected : base);
        }
    }
}

TEST_F(PathResolve, AbsoluteTrustedPathMatchesCaseFromTheRoot)
{
    const std::string upper = base + "/SCRIPTS/include/main.SCRIPT";
    EXPECT_EQ(platform::ResolvePath(upper, "", PathScope::Trusted), base + "/Scripts/Include/Main.script");
}

TEST_F(PathResolve, NativePathResolvesAgainstTheCurrentFolder)
{
    // The current folder belongs to the whole process, so it is restored before the result is
    // checked.
    const fs::path saved = fs::current_path();
    fs::current_path(base);
    const std::string got = platform::NativePath("SCRIPTS\\include\\Main.Script");
    fs::current_path(saved);
    EXPECT_EQ(got, "Scripts/Include/Main.script");
}

TEST(Wildcard, WindowsPatterns)
{
    // "*.*" also matches names without a dot, and "*." matches only those. A "?" takes exactly one
    // character, so "?.txt" rejects both ab.txt and .txt.
    struct Case
    {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "Makefile", true},          {"*.*", "a.b.c", true},
        {"*.*", ".hidden", true},           {"*", "x", true},
        {"*.", "Makefile", true},           {"*.", "a.txt", false},
        {"*.", "Sub.Folder", false},        {"*.TXT", "readme.txt", true},
        {"*.txt", "a.txt.bak", false},      {"*.txt", "txt", false},
        {"?.txt", "a.txt", true},           {"?.txt", "ab.txt", false},
        {"?.txt", ".txt", false},           {"tile??.tsn", "TILE01.TSN", true},
        {"a*b*c", "aXXbYYc", true},         {"a*b*c", "aXXbYY", false},
        {"*.b?k", "x.BAK", true},           {"save*.sg", "save001.sg", true},
        {"save*.sg", "save001.sgx", false}, {"*.MMDBak", "x.mmdbak", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(ListFolder, SortedWithLinksMarkedAndNeverFolders)
{
    testsupport::TempDir dir;
    dir.write("b.txt");
    dir.write("B.txt");
    dir.mkdir("a");
    dir.write("c/inner.txt");
    fs::create_symlink(dir / "c", dir / "link");
    const std::vector<platform::FolderEntry> entries = platform::ListFolder(dir.path());
    ASSERT_EQ(entries.size(), 5u);
    // Byte order, not alphabetical order: capital B comes before small a. The file inside c is not
    // listed.
    const char* names[] = {"B.txt", "a", "b.txt", "c", "link"};
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].name, names[i]);
    EXPECT_TRUE(entries[1].isFolder);
    EXPECT_FALSE(entries[2].isFolder);
    EXPECT_TRUE(entries[4].isLink);
    // A link to a folder is not reported as a folder, so a walk that descends on isFolder does not
    // follow links.
    EXPECT_FALSE(entries[4].isFolder);
    EXPECT_TRUE(platform::ListFolder(dir / "missing").empty());
}
