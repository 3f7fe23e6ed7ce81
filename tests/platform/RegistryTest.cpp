// The per-user registry file: case-insensitive round trips, value types, several writers.
#include "platform/Registry.h"

#include "platform/FileReplace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::ReadFile;

using platform::RegistryRoot;
using platform::RegistryType;
using platform::RegistryValue;

namespace {
// Tests the registry kept in one ini file: values written with RegistrySet are read back with
// RegistryGet, and in places the file itself is searched or locked away. SetUp points
// KM_REGISTRY_FILE into a temporary directory, so the tests never share a file. The variable is
// process-wide state, which is why TearDown removes it again.
class Registry : public ::testing::Test
{
protected:
    // setenv copies its arguments, so the path built here may die with the statement; the final 1
    // overrides a value inherited from the environment.
    void SetUp() override { setenv("KM_REGISTRY_FILE", (scratch / "cfg/registry.ini").c_str(), 1); }
    void TearDown() override { unsetenv("KM_REGISTRY_FILE"); }

    static RegistryValue Text(const std::string& s) { return RegistryValue{RegistryType::String, s}; }
    // Folds a failed lookup into a marker text, so one comparison covers both presence and
    // content. The type is not looked at.
    static std::string Get(RegistryRoot root, const char* key, const char* name)
    {
        RegistryValue v;
        return platform::RegistryGet(root, key, name, v) ? v.bytes : "<missing>";
    }

    testsupport::TempDir scratch;
};
} // namespace

TEST_F(Registry, RoundTripIgnoresCaseOfKeysAndValues)
{
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, "software\\kalmund\\Tarvok", "Path"), "<missing>");
    ASSERT_TRUE(platform::RegistrySet(RegistryRoot::LocalMachine, "software\\kalmund\\Tarvok", "Path",
                                      Text("/opt/tk")));
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, "SOFTWARE\\Kalmund\\tarvok", "path"), "/opt/tk");
    // A leading, a doubled and a trailing backslash still lead to the same key.
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, "\\software\\\\kalmund\\Tarvok\\", "PATH"), "/opt/tk");
    // The two roots are separate hives in the same file.
    EXPECT_EQ(Get(RegistryRoot::CurrentUser, "software\\kalmund\\Tarvok", "Path"), "<missing>");

    // Other spelling, same entry: had this write added a second value beside the first, the file
    // would still contain /opt/tk and the search below would find it.
    ASSERT_TRUE(
        platform::RegistrySet(RegistryRoot::LocalMachine, "Software\\Kalmund\\Tarvok", "PATH", Text("/x")));
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, "software\\kalmund\\Tarvok", "Path"), "/x");
    EXPECT_EQ(ReadFile(scratch / "cfg/registry.ini").find("/opt/tk"), std::string::npos)
        << "value replaced, not added";
}

TEST_F(Registry, ValuesKeepEveryByteAndType)
{
    // Separators, brackets, line ends, bytes above 0x7F and a NUL. The NUL is appended as a char
    // because a string built from a plain literal stops at the first one.
    const std::string awkward = std::string("a=b;[c]%d\n\r\t e\x80\xff") + '\0' + "z";
    // The explicit length keeps the three zero bytes; without it only 0x0c would be stored.
    const RegistryValue dword{RegistryType::Dword, std::string("\x0c\0\0\0", 4)};
    const RegistryValue binary{RegistryType::Binary, std::string("\x01\x00\xfe", 3)};
    ASSERT_TRUE(platform::RegistrySet(RegistryRoot::CurrentUser, "k", "name=with]odd;chars", Text(awkward)));
    ASSERT_TRUE(platform::RegistrySet(RegistryRoot::CurrentUser, "k", "n", dword));
    ASSERT_TRUE(platform::RegistrySet(RegistryRoot::CurrentUser, "k", "b", binary));
    ASSERT_TRUE(platform::RegistrySet(RegistryRoot::CurrentUser, "k", "empty", Text("")));

    RegistryValue v;
    ASSERT_TRUE(platform::RegistryGet(RegistryRoot::CurrentUser, "k", "NAME=WITH]ODD;CHARS", v));
    EXPECT_EQ(v.bytes, awkward);
    ASSERT_TRUE(platform::RegistryGet(RegistryRoot::CurrentUser, "k", "n", v));
    EXPECT_EQ(v.type, RegistryType::Dword);
    EXPECT_EQ(v.bytes, dword.bytes);
    ASSERT_TRUE(platform::RegistryGet(RegistryRoot::CurrentUser, "k", "b", v));
    EXPECT_EQ(v.type, RegistryType::Binary);
    EXPECT_EQ(v.bytes, binary.bytes);
    // Empty is not missing: the lookup must succeed. v still holds the binary value from the last
    // read, so both type and bytes have to be overwritten.
    ASSERT_TRUE(platform::RegistryGet(RegistryRoot::CurrentUser, "k", "empty", v));
    EXPECT_EQ(v.type, RegistryType::String);
    EXPECT_EQ(v.bytes, "");
}

TEST_F(Registry, UnreadableFileIsNeverReplaced)
{
    ASSERT_TRUE(platform::RegistrySet(RegistryRoot::LocalMachine, "k", "a", Text("1")));
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    // With mode 0 the owner cannot open the file either. A writer that took this for an empty
    // registry would store b alone and lose a.
    chmod((scratch / "cfg/registry.ini").c_str(), 0);
    EXPECT_FALSE(platform::RegistrySet(RegistryRoot::LocalMachine, "k", "b", Text("2")));
    chmod((scratch / "cfg/registry.ini").c_str(), 0600);
    EXPECT_EQ(Get(RegistryRoot::LocalMachine, "k", "a"), "1");
}

TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kValues = 40;
    pid_t children[2];
    // The prefixes p0_ and p1_ keep the names apart, so all 80 values must survive. Unlocked
    // read-and-rewrite cycles would drop what the other process added in between.
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            bool ok = true;
            for (int i = 0; i < kValues; ++i)
                ok &= platform::RegistrySet(RegistryRoot::LocalMachine, "shared",
                                            "p" + std::to_string(c) + "_" + std::to_string(i),
                                            Text(std::to_string(i)));
            // Ends the child here, so that it neither runs on into the parent's checks and the
            // teardown nor flushes stdio buffers copied by fork.
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(Get(RegistryRoot::LocalMachine, "shared",
                          ("p" + std::to_string(c) + "_" + std::to_string(i)).c_str()),
                      std::to_string(i));
}
