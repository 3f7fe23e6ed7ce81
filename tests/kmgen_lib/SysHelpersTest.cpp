// The system helpers: registry, current ini file, file search, stream marks, processes, boxes.
#include "kmgen_lib/SysHelpers.h"

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_file.h"

#include "platform/Clock.h"
#include "platform/FileChooser.h"
#include "platform/MessageBox.h"

#include "support/BoxAnswers.h"
#include "support/FixedLocalTime.h"
#include "support/TempDir.h"
#include "kmgen_lib/CollectPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace km;
using platform::RegistryRoot;

TEST(SysHelpers, RegistryStrings)
{
    testsupport::TempDir dir;
    // The registry calls below work on this file in the temporary folder. The variable is removed
    // at the end so that later tests do not go on using it.
    setenv("KM_REGISTRY_FILE", (dir / "registry.ini").c_str(), 1);
    const char* key = "software\\kalmund\\Tarvok";
    // A value that does not exist reads as an empty text, not as an error.
    EXPECT_STREQ(ReadRegistryString(RegistryRoot::LocalMachine, key, "Path").getText(), "");
    ASSERT_TRUE(WriteRegistryString("/games/tarvok", RegistryRoot::LocalMachine, key, "Path"));
    // Key and value names are matched without regard to letter case.
    EXPECT_STREQ(
        ReadRegistryString(RegistryRoot::LocalMachine, "SOFTWARE\\KALMUND\\TARVOK", "path").getText(),
        "/games/tarvok");
    ASSERT_TRUE(WriteRegistryString("", RegistryRoot::LocalMachine, key, "Empty"));
    platform::RegistryValue v;
    // Reading the text could not tell an empty value from a missing one, so the stored value is
    // fetched directly. It holds no bytes, not even a terminator.
    ASSERT_TRUE(platform::RegistryGet(RegistryRoot::LocalMachine, key, "Empty", v));
    EXPECT_EQ(v.bytes.size(), 0u);

    // A number value reads as the text of its bytes; overlong values are not supported.
    platform::RegistrySet(RegistryRoot::LocalMachine, key, "Number",
                          {platform::RegistryType::Dword, "AB\0\0"});
    EXPECT_STREQ(ReadRegistryString(RegistryRoot::LocalMachine, key, "Number").getText(), "AB");
    WriteRegistryString(std::string(1023, 'x').c_str(), RegistryRoot::LocalMachine, key, "Long");
    // 1023 characters is the longest text that can be read back; one more gives an empty result,
    // not a shortened one.
    EXPECT_EQ(ReadRegistryString(RegistryRoot::LocalMachine, key, "Long").length(), 1023);
    WriteRegistryString(std::string(1024, 'x').c_str(), RegistryRoot::LocalMachine, key, "Long");
    EXPECT_STREQ(ReadRegistryString(RegistryRoot::LocalMachine, key, "Long").getText(), "");
    unsetenv("KM_REGISTRY_FILE");
}

TEST(SysHelpers, CurrentIniFileAndSection)
{
    testsupport::TempDir dir;
    // The values cover trailing letters, leading blanks and a number too large for 16 bits, and
    // two sections have no keys.
    dir.write("Levels/Map1/Level.INI", "[a]\nx=12abc\ny=  -7\nz=99999\n[b]\n[c]\n");
    // A Windows-style name, resolved without regard to letter case.
    IniSetFile((dir.path() + "/levels\\map1\\level.ini").c_str());
    // The read and write calls below take neither file nor section: they use the current ones, so
    // both must be set first. The name matches [a] despite the capital.
    IniSetSection("A");
    int32_t n = -1;
    int16_t s = -1;
    // The value is both returned and stored in n.
    EXPECT_EQ(IniReadInt("x", n), 12);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(IniReadInt("y", n), -7);
    // A missing key gives 0 and does not keep the earlier value.
    EXPECT_EQ(IniReadInt("missing", n), 0);
    // 99999 does not fit in 16 bits and wraps: 99999 - 2 * 65536 = -31073.
    EXPECT_EQ(IniReadShort("z", s), static_cast<int16_t>(99999));

    EXPECT_EQ(IniCountSections(), 3);
    EXPECT_STREQ(IniGetSectionName(0), "a");
    EXPECT_STREQ(IniGetSectionName(2), "c");
    EXPECT_EQ(IniGetSectionName(3), nullptr);

    // This section is not in the file yet. The first write creates it, which is why the count
    // rises to 4 below.
    IniSetSection("Multiplayer");
    ASSERT_TRUE(IniWriteInt("Port", 5555));
    ASSERT_TRUE(IniWriteString("Name", "host"));
    char buf[3];
    // Three bytes hold two characters and the terminator; the return value counts the characters
    // copied, not the full length of "host".
    EXPECT_EQ(IniReadString("name", buf, sizeof buf), 2u);
    EXPECT_STREQ(buf, "ho");
    EXPECT_EQ(IniReadInt("PORT", n), 5555);
    // A null value deletes the key, so the next read finds nothing.
    ASSERT_TRUE(IniWriteString("Name", nullptr));
    EXPECT_EQ(IniReadString("Name", buf, sizeof buf), 0u);
    EXPECT_EQ(IniCountSections(), 4);
    ASSERT_TRUE(IniWriteString(nullptr, nullptr)); // deletes the current section
    EXPECT_EQ(IniCountSections(), 3);

    // A file in a folder that does not exist is not written, and no folder is made for it.
    IniSetFile((dir.path() + "/none/a.ini").c_str());
    EXPECT_FALSE(IniWriteString("Name", "host"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
    // The current file is kept between calls and would outlast this test.
    IniSetFile("");
}

namespace {
using kmgentest::CollectPath;
} // namespace

TEST(SysHelpers, FindFilesRecursive)
{
    testsupport::TempDir dir;
    for (const char* f :
         {"b.txt", "A.TXT", "c.dat", "sub/d.txt", "sub/deeper/e.txt", "v1.2/f.txt", "x.txt/g.txt"})
        dir.write(f);
    const std::string root = dir.path();
    std::vector<std::string> found;
    // The root ends in two backslashes here, yet the reported paths contain just one between
    // folder and name.
    FindFilesRecursive((root + "\\\\").c_str(), "*.txt", CollectPath, &found, false);
    EXPECT_EQ(found, (std::vector<std::string>{root + "\\A.TXT", root + "\\b.txt", root + "\\x.txt"}))
        << "a matching folder is reported like a file";

    // The callback adds to the vector it is given, so the first results must be cleared.
    found.clear();
    FindFilesRecursive(root.c_str(), "*.txt", CollectPath, &found, true);
    // The matches of a folder come before those of its subfolders. x.txt is both reported and
    // searched, and the dot in v1.2 does not make it count as a file.
    EXPECT_EQ(found, (std::vector<std::string>{root + "\\A.TXT", root + "\\b.txt", root + "\\x.txt",
                                               root + "\\sub\\d.txt", root + "\\sub\\deeper\\e.txt",
                                               root + "\\v1.2\\f.txt", root + "\\x.txt\\g.txt"}));
}

TEST(SysHelpers, StreamTextMarks)
{
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    FileWriteText("abdabc", f);
    // Besides going back to the start, this is the repositioning that C requires between writing
    // and reading on one stream.
    std::rewind(f);
    // The file starts with "abd", so the comparison fails at the third character and the position
    // must return to 0.
    EXPECT_FALSE(FileExpectText("abc", f));
    EXPECT_EQ(std::ftell(f), 0);
    // Only the length of the text matters: three bytes are passed over although they are not
    // "xyz", which leads to the second mark at 3.
    FileSkipText("xyz", f);
    EXPECT_TRUE(FileExpectText("abc", f));
    EXPECT_EQ(std::ftell(f), 6);
    EXPECT_FALSE(FileExpectText("more", f)); // at the end: nothing to read, position kept
    EXPECT_EQ(std::ftell(f), 6);
    std::fclose(f);
}

TEST(SysHelpers, FilesAndFolders)
{
    testsupport::TempDir dir;
    const std::string src = dir.write("src.bin", "payload");
    const std::string dst = dir / "dst.bin";
    // The destination comes first and the source second.
    EXPECT_TRUE(CopyFileOver(dst.c_str(), src.c_str()));
    EXPECT_TRUE(CopyFileOver(dst.c_str(), src.c_str())) << "overwrites an existing copy";
    EXPECT_TRUE(IsFileWriteTime(dst.c_str(), GetFileWriteTime(dst.c_str())));
    EXPECT_FALSE(IsFileWriteTime(dst.c_str(), 1));
    EXPECT_TRUE(RemoveFile(dst.c_str()));
    // The file is already gone, so a second removal reports failure.
    EXPECT_FALSE(RemoveFile(dst.c_str()));

    // The working folder belongs to the whole process, so it is kept here and set back once the
    // path checks are done.
    const _string before = GetCurrentDir();
    EXPECT_TRUE(SetCurrentDirToExe());
    EXPECT_STREQ(GetCurrentDir().getText(), GetModuleFolder().getText());
    // The relative name is resolved against the working folder, so this relies on the change made
    // just above. The backslash becomes a slash.
    EXPECT_STREQ(GetFullPath("a\\b.txt"), (std::string(GetModuleFolder().getText()) + "/a/b.txt").c_str());
    SetCurrentFolder(before.getText());
    EXPECT_STREQ(GetGfxFolder(), "GFX\\");

    // The call also creates the file and does not merely invent a name, so the test has to remove
    // it.
    const _string temp = GetTempFileNameString();
    EXPECT_TRUE(FileExists(temp.getText()));
    RemoveFile(temp.getText());
}

TEST(SysHelpers, ChoosersKeepTheWorkingFolder)
{
    testsupport::TempDir dir;
    const _string before = GetCurrentDir();
    platform::FileChooserRequest seen;
    // The chooser holds references to locals of this test, so it must be replaced before they go
    // out of scope.
    platform::SetFileChooser([&](const platform::FileChooserRequest& r, std::string& out) {
        seen = r;
        SetCurrentFolder(dir.path().c_str()); // a chooser that wanders off
        out = "maps\\level.lvd";
        return true;
    });
    char buffer[256] = "";
    EXPECT_TRUE(ChooseSaveFile(nullptr, buffer, "Levels\0*.lvd\0All\0*.*\0", "lvd"));
    EXPECT_STREQ(buffer, "maps\\level.lvd");
    EXPECT_TRUE(seen.save);
    // The filter contains zeros between its parts, so the length is given: 7 + 6 + 4 + 4 = 21.
    // Without it the string would stop after "Levels".
    EXPECT_EQ(seen.filter, std::string("Levels\0*.lvd\0All\0*.*\0", 21));
    EXPECT_STREQ(GetCurrentDir().getText(), before.getText());

    platform::SetFileChooser([](const platform::FileChooserRequest&, std::string& out) {
        out = std::string(300, 'x'); // does not fit the buffer: refused, buffer untouched
        return true;
    });
    EXPECT_FALSE(ChooseOpenFile(nullptr, buffer, nullptr, nullptr));
    EXPECT_STREQ(buffer, "maps\\level.lvd");
    platform::SetFileChooser([](const platform::FileChooserRequest&, std::string&) { return false; });
    EXPECT_FALSE(ChooseOpenFile(nullptr, buffer, nullptr, nullptr));
    // Takes out the last test chooser, so the call below meets the built-in behaviour on standard
    // input.
    platform::SetFileChooser({});

    // Input that is no terminal (a pipe holding a name) is never taken as an answer: cancelled.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const char answer[] = "piped.sav\n";
    ASSERT_EQ(write(pipeEnds[1], answer, sizeof answer - 1), static_cast<ssize_t>(sizeof answer - 1));
    // Closing the write end puts an end of file behind the name, so a reader would not wait for
    // more.
    close(pipeEnds[1]);
    // Standard input is shared by the whole process, so a duplicate is kept and put back before
    // any result is checked.
    const int savedStdin = dup(STDIN_FILENO);
    dup2(pipeEnds[0], STDIN_FILENO);
    const bool chosen = ChooseSaveFile(nullptr, buffer, nullptr, "sav");
    dup2(savedStdin, STDIN_FILENO);
    close(pipeEnds[0]);
    close(savedStdin);
    EXPECT_FALSE(chosen);
    EXPECT_STREQ(buffer, "maps\\level.lvd");
}

TEST(SysHelpers, ProcessesAndThreads)
{
    testsupport::TempDir dir;
    const std::string out = dir / "out.txt";
    // The shell receives the output path as $0 and the quoted text as $1. If the quotes were not
    // honoured, $1 would be just "two". The true makes the call wait, so the file is complete when
    // it is read below.
    const uint32_t pid =
        RunProcess(("sh -c \"printf '%s' \\\"$1\\\" > $0\" " + out + " \"two words\"").c_str(), true);
    EXPECT_NE(pid, 0u);
    EXPECT_TRUE(FileExists(out.c_str()));
    _file f;
    char text[32] = "";
    if (f.open(out.c_str(), "rb")) {
        f.readLine(text, sizeof text);
        f.close();
    }
    EXPECT_STREQ(text, "two words");
    // 0 stands for a process that could not be started, whether the command is empty or the
    // program is not found.
    EXPECT_EQ(RunProcess("", false), 0u);
    EXPECT_EQ(RunProcess("km-no-such-program", true), 0u);

    // The thread is not joined, so what it uses is static and cannot go out of scope under it.
    // This also lets the lambda do without captures and pass as a plain function.
    static std::atomic<int> ran{0};
    static int five = 5;
    const uint32_t id = StartThread(
        [](void* p) -> uint32_t {
            ran = *static_cast<int*>(p);
            return 0;
        },
        &five, 0);
    EXPECT_NE(id, 0u);
    // Waits for the store itself; it ends because the value handed over is not 0.
    while (ran == 0)
        std::this_thread::yield();
    EXPECT_EQ(ran, 5);
    EXPECT_GT(GetProcessWorkingSet(static_cast<uint32_t>(getpid())), 0u);
    EXPECT_TRUE(IsProcessAlive(static_cast<uint32_t>(getpid())));
}

TEST(SysHelpers, ClipboardTimePartsAndErrorBox)
{
    // 0 means success here, and the byte above the ASCII range must come back unchanged.
    EXPECT_EQ(ClipboardSetText("copy \x80"), 0);
    EXPECT_STREQ(ClipboardGetText(), "copy \x80");

    {
        testsupport::FixedLocalTime time(
            {.year = 2004, .month = 11, .day = 30, .hour = 23, .minute = 59, .second = 58});
        // The index is the part number: 1 to 6 are day, month, year, minute, hour and second, with
        // the minute before the hour. Parts 0 and 7 give 0.
        const int16_t expect[] = {0, 30, 11, 2004, 59, 23, 58, 0};
        for (int part = 0; part < 8; ++part)
            EXPECT_EQ(GetLocalTimePart(part), expect[part]) << part;
    }

    {
        testsupport::BoxAnswers boxes(platform::BoxAnswer::Ok);
        ErrorCodeBox(0, "ignored");
        ErrorCodeBox(0x8007000E, "loading");
        // Code 0 shows no box, so only the second call leaves a request.
        ASSERT_EQ(boxes.requests.size(), 1u);
        EXPECT_EQ(boxes.requests[0].caption, "Oops...");
        EXPECT_EQ(boxes.requests[0].text, "Error in loading:\n\n  Unknown Error: 0x8007000E");
    }

    // Set directly before the call, because a library call in between could change errno.
    errno = ENOENT;
    _string text;
    GetLastErrorText(&text);
    EXPECT_GT(text.length(), 0);
    // A null target must be accepted.
    GetLastErrorText(nullptr);
}
