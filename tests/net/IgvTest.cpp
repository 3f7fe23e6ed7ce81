// IGV records: ids by role, reuse of freed slots, loading and starting by the resource file mode, and
// names or files that are refused.
#include "net/Igv.h"
#include "net/NetExecute.h"
#include "net/Session.h"

#include "NetTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace nettest;

namespace {

class IgvTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell.install();
        IGV_reset();
        IGV_setFolder(dir.path());
        IGV_setResourceFileMode(0);
        gIsHost = false;
        gIsClient = false;
    }
    void TearDown() override
    {
        IGV_reset();
        IGV_setFolder("");
        IGV_setResourceFileMode(2);
        gIsHost = false;
        gIsClient = false;
        net_resetPackage();
        net_setTransport(nullptr);
        TestShell::uninstall();
    }
    // A data file of three header words and the given number of data bytes.
    void write(const std::string& name, int32_t h1, int32_t h2, int32_t h3, size_t data = 4)
    {
        std::ofstream f(dir.path() + "/" + name, std::ios::binary);
        for (int32_t v : {h1, h2, h3})
            for (int i = 0; i < 4; ++i)
                f.put(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
        f << std::string(data, 'd');
    }

    TestShell shell;
    testsupport::TempDir dir;
};

TEST_F(IgvTest, IdsFollowTheRoleAndFreedSlotsAreReused)
{
    for (int i = 0; i < 5; ++i)
        IGV_define(i == 0 ? 2 : 0, "x", 0, 0, static_cast<int16_t>(100 + i));
    gIsClient = true;
    EXPECT_EQ(IGV_define(0, "v", 0, 0, -1), 0x4005);
    gIsClient = false;
    gIsHost = true;
    EXPECT_EQ(IGV_define(0, "w", 0, 0, -1), 6);

    // The scoped record in slot 0 goes; the later ones are still found, and slot 0 is taken next.
    IGV_freeScoped();
    EXPECT_EQ(IGV_slotState(0), IgvSlotState::Freed);
    EXPECT_EQ(IGV_find(100), nullptr);
    ASSERT_NE(IGV_find(0x4005), nullptr);
    EXPECT_EQ(IGV_find(0x4005)->strName, "v");
    EXPECT_EQ(IGV_define(0, "again", 0, 0, -1), 0);
    EXPECT_EQ(IGV_slotState(0), IgvSlotState::Used);
}

TEST_F(IgvTest, ModeZeroLoadsWithClAndStartsWithCL)
{
    write("introcl", 1, 2, 3);
    write("introCL", 7, 8, 9);
    IGV_define(0, "intro", 5, 0, 1);
    IGV_define(0, "intro", 5, 0, 2);
    IGV_load(1);
    const _IGVRECORD* loaded = IGV_find(1);
    EXPECT_EQ(loaded->lFlags, kIgvLoaded);
    EXPECT_EQ(loaded->lHeader1, 1);
    EXPECT_EQ(loaded->lHeader3, 3);
    EXPECT_EQ(loaded->block.size(), 16u);
    EXPECT_EQ(loaded->readPos, 12u);

    // A loaded record started opens nothing.
    IGV_start(1);
    EXPECT_EQ(loaded->lFlags, kIgvLoaded | kIgvStarted);
    EXPECT_EQ(loaded->file, nullptr);
    EXPECT_EQ(loaded->lHeader2, 2);

    IGV_start(2);
    const _IGVRECORD* streamed = IGV_find(2);
    EXPECT_NE(streamed->file, nullptr);
    EXPECT_EQ(streamed->lHeader2, 8);
    EXPECT_EQ(streamed->lFlags, kIgvStarted);
    EXPECT_EQ(streamed->lPosition, 0);

    // Mode 1 takes the name as it is; any other mode opens nothing.
    write("plain", 4, 5, 6);
    IGV_setResourceFileMode(1);
    IGV_define(0, "plain", 0, 0, 3);
    IGV_load(3);
    EXPECT_EQ(IGV_find(3)->lHeader1, 4);
    IGV_setResourceFileMode(2);
    IGV_define(0, "plain", 0, 0, 4);
    IGV_load(4);
    IGV_start(4);
    EXPECT_EQ(IGV_find(4)->lFlags, kIgvStarted);
    EXPECT_EQ(IGV_find(4)->file, nullptr);
}

TEST_F(IgvTest, RefusedNamesAndFilesLoadNothing)
{
    IGV_setResourceFileMode(1);
    write("short", 1, 2, 3, 0);
    std::ofstream(dir.path() + "/tiny", std::ios::binary) << "abc";
    const char* names[] = {"/etc/passwd", "../outside", "tiny"};
    int16_t id = 10;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        IGV_define(0, name, 0, 0, id);
        IGV_load(id);
        IGV_start(id);
        EXPECT_EQ(IGV_find(id)->lFlags, kIgvStarted);
        ++id;
    }
    const std::string log = shell.gameLogText();
    EXPECT_NE(log.find("[E] IGV: '/etc/passwd' lies outside the installation folder, not opened\n"), std::string::npos);
    EXPECT_NE(log.find("[E] IGV: '../outside' lies outside"), std::string::npos);
    EXPECT_NE(log.find("[E] IGV_load: 'tiny' has 3 bytes, not loaded\n"), std::string::npos);
    // A file of just the header loads.
    IGV_define(0, "short", 0, 0, 20);
    IGV_load(20);
    EXPECT_EQ(IGV_find(20)->lFlags, kIgvLoaded);

    IGV_reset();
    for (int i = 0; i < kIgvSlots; ++i)
        ASSERT_EQ(IGV_define(0, "x", 0, 0, static_cast<int16_t>(i)), i);
    EXPECT_EQ(IGV_define(0, "one too many", 0, 0, -1), -1);
    EXPECT_NE(shell.gameLogText().find("[E] IGV_define: all 256 records in use, 'one too many' not defined\n"),
              std::string::npos);
}

TEST_F(IgvTest, HostAnnouncesSynchronisedRecordsAndClientsFollow)
{
    gIsHost = true;
    CaptureTransport capture;
    net_setTransport(&capture);
    net_resetPackage();
    IGV_define(1, "movie", 77, 0x20, -1);
    IGV_define(0, "local", 0, 0, -1);
    IGV_load(0);
    IGV_start(0);
    SendPackage(9);
    ASSERT_FALSE(capture.packages.empty());

    // The same package on a client defines, loads and starts the record under the host's id.
    IGV_reset();
    // A fresh session installs the handlers of every message.
    css_leaveSession();
    css_getSession(0);
    gIsClient = true;
    for (const Bytes& package : capture.packages)
        ASSERT_EQ(net_process(package.data(), static_cast<int32_t>(package.size()), 0), 1);
    const _IGVRECORD* r = IGV_find(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->strName, "movie");
    EXPECT_EQ(r->lParam, 77);
    EXPECT_EQ(r->lFlags, 0x20u | kIgvStarted);
    EXPECT_EQ(r->sType, 1);
    EXPECT_EQ(IGV_find(1), nullptr) << "the local record is not announced";

    // A name without its terminator is refused.
    Bytes unterminated = PackageBuilder().begin(0).i16(700).i16(1).fill(256, 'a').i32(0).i32(0).i16(9).end().bytes;
    ASSERT_EQ(net_process(unterminated.data(), static_cast<int32_t>(unterminated.size()), 0), 1);
    EXPECT_EQ(IGV_find(9), nullptr);
    EXPECT_NE(shell.gameLogText().find("[E] NETMSG_DEFINEIGV: the name does not end in its field\n"),
              std::string::npos);
    css_leaveSession();
}

} // namespace
