// Ini files read and edited with private-profile semantics.
#include "platform/ProfileFile.h"

#include "platform/FileReplace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using testsupport::ReadFile;

namespace {
const char kSample[] = "; settings\r\n"
                       "[General]\r\n"
                       "  Name =  \"Tarvok\"  \r\n"
                       "Quoted='x'\r\n"
                       "Half=\"open\r\n"
                       ";Commented=1\r\n"
                       "NoEquals\r\n"
                       "Width=800\r\n"
                       "Width=1024\r\n"
                       "\r\n"
                       "[ Texture ]\r\n"
                       "Size=256\r\n";
}

TEST(ProfileFile, ReadsWithWindowsSemantics)
{
    testsupport::TempDir dir;
    dir.write("a.ini", kSample);
    const std::string f = (dir / "a.ini");
    struct Case
    {
        const char* section;
        const char* key;
        const char* def;
        const char* expect;
    } cases[] = {
        {"general", "NAME", "", "Tarvok"},   // case-insensitive, trimmed, quotes removed
        {"General", "Quoted", "", "x"},      // single quotes too
        {"General", "Half", "", "\"open"},   // an unmatched quote stays
        {"General", "Width", "", "800"},     // the first of two keys
        {"General", ";Commented", "d", "d"}, // comments are no keys
        {"General", "NoEquals", "d", "d"},   // nor are lines without '='
        {"texture", "size", "", "256"},      // section name trimmed inside the brackets
        {"General", "Size", "def  ", "def"}, // missing key: default without trailing blanks
        {"Missing", "Name", "  x ", "  x"},  // missing section
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ProfileReadString(f, c.section, c.key, c.def), c.expect)
            << c.section << "/" << c.key;
    EXPECT_EQ(platform::ProfileReadString((dir / "none.ini"), "General", "Name", "d"), "d");

    char buf[4];
    EXPECT_EQ(platform::ProfileReadString(f, "General", "Name", "", buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "Tar");
}

TEST(ProfileFile, WritesKeepTheRestOfTheFile)
{
    testsupport::TempDir dir;
    dir.write("a.ini", kSample);
    const std::string f = (dir / "a.ini");

    ASSERT_TRUE(platform::ProfileWriteString(f, "GENERAL", "width", "640"));     // replaced in place
    ASSERT_TRUE(platform::ProfileWriteString(f, "General", "Depth", "16"));      // appended to the section
    ASSERT_TRUE(platform::ProfileWriteString(f, "Texture", "Size", nullptr));    // key deleted
    ASSERT_TRUE(platform::ProfileWriteString(f, "Multiplayer", "Port", "5555")); // new section at the end
    EXPECT_EQ(ReadFile(dir / "a.ini"), "; settings\r\n"
                                       "[General]\r\n"
                                       "  Name =  \"Tarvok\"  \r\n"
                                       "Quoted='x'\r\n"
                                       "Half=\"open\r\n"
                                       ";Commented=1\r\n"
                                       "NoEquals\r\n"
                                       "Width=640\r\n"
                                       "Width=1024\r\n"
                                       "Depth=16\r\n"
                                       "\r\n"
                                       "[ Texture ]\r\n"
                                       "\r\n"
                                       "[Multiplayer]\r\n"
                                       "Port=5555\r\n");

    ASSERT_TRUE(platform::ProfileWriteString(f, "texture", nullptr, nullptr)); // section deleted
    EXPECT_EQ(platform::ProfileSectionNames(f), (std::vector<std::string>{"General", "Multiplayer"}));
    EXPECT_EQ(platform::ProfileReadString(f, "multiplayer", "port", ""), "5555");
}

TEST(ProfileFile, CreatesMissingFileAndRefusesUnwritablePlace)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(platform::ProfileWriteString((dir / "new.ini"), "S", "k", "v"));
    EXPECT_EQ(ReadFile(dir / "new.ini"), "[S]\nk=v\n");
    ASSERT_TRUE(platform::ProfileWriteString((dir / "new.ini"), "S", "k2", "w"));
    EXPECT_EQ(ReadFile(dir / "new.ini"), "[S]\nk=v\nk2=w\n");
    // Deleting from a file that does not exist creates nothing.
    ASSERT_TRUE(platform::ProfileWriteString((dir / "gone.ini"), "S", "k", nullptr));
    EXPECT_FALSE(std::filesystem::exists((dir / "gone.ini")));
    // A path through a regular file cannot be written: failure, not success.
    EXPECT_FALSE(platform::ProfileWriteString((dir / "new.ini/sub.ini"), "S", "k", "v"));
    // Nor can a file in a missing folder: no folder is made for it.
    EXPECT_FALSE(platform::ProfileWriteString((dir / "none/a.ini"), "S", "k", "v"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

// A new file gets the mode any created file gets; a replaced one keeps its own.
TEST(ProfileFile, FileModes)
{
    testsupport::TempDir dir;
    const mode_t saved = ::umask(027);
    const std::string f = dir / "new.ini";
    const bool written = platform::ProfileWriteString(f, "S", "k", "v");
    ::umask(saved);
    ASSERT_TRUE(written);
    struct stat st{};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_EQ(::chmod(f.c_str(), 0604), 0);
    ASSERT_TRUE(platform::ProfileWriteString(f, "S", "k", "w"));
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// A file whose last line ends in a CR without LF: what is written must read back, and the CR
// byte stays where it was.
TEST(ProfileFile, WritesAfterALoneCarriageReturnReadBack)
{
    struct Case
    {
        const char* before;
        const char* section;
        const char* after;
        size_t sections;
    } cases[] = {
        {"\r", "S", "\r\n[S]\nk=v\n", 1},
        {"[A]\r\nx=1\r", "S", "[A]\r\nx=1\r\n\r\n[S]\r\nk=v\r\n", 2},
        {"[S]\r\nx=1\r", "S", "[S]\r\nx=1\r\nk=v\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        testsupport::TempDir dir;
        dir.write("a.ini", c.before);
        const std::string f = dir / "a.ini";
        ASSERT_TRUE(platform::ProfileWriteString(f, c.section, "k", "v"));
        EXPECT_EQ(ReadFile(dir / "a.ini"), c.after);
        EXPECT_EQ(platform::ProfileReadString(f, c.section, "k", "lost"), "v");
        // A second write finds the section instead of adding another one.
        ASSERT_TRUE(platform::ProfileWriteString(f, c.section, "k", "w"));
        EXPECT_EQ(platform::ProfileReadString(f, c.section, "k", "lost"), "w");
        EXPECT_EQ(platform::ProfileSectionNames(f).size(), c.sections);
    }
}
