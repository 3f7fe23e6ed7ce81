// net_process: when packages are due, which side runs which id, and the walk over a package.
#include "net/NetExecute.h"
#include "net/Session.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nettest;

namespace {

class NetExecuteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell.install();
        gHoldBack = false;
        gNetClientLatency = 0;
        gIsHost = false;
        gIsClient = true;
    }
    void TearDown() override
    {
        gHoldBack = false;
        gNetClientLatency = 0;
        gIsHost = false;
        gIsClient = false;
        net_clearHandlers();
        TestShell::uninstall();
    }

    int Run(const Bytes& package) { return net_process(package.data(), static_cast<int32_t>(package.size()), 1); }

    TestShell shell;
};

TEST_F(NetExecuteTest, HeldBackPackagesRunWhenTheirTickIsDue)
{
    gNetClientLatency = 100;
    shell.speed = 2.0f;
    // Before the level starts everything runs at once.
    shell.tick = 0;
    EXPECT_EQ(Run(HitPackage(5000, 1)), 1);

    gHoldBack = true;
    shell.tick = 1199;
    EXPECT_EQ(Run(HitPackage(1000, 1)), 0);
    shell.tick = 1200;
    EXPECT_EQ(Run(HitPackage(1000, 1)), 1);
    // Immediate packages are always due.
    shell.tick = 0;
    EXPECT_EQ(Run(HitPackage(0, 1)), 1);
}

TEST_F(NetExecuteTest, EachSideRunsOnlyItsOwnIds)
{
    std::vector<int16_t> ran;
    auto record = [&ran](const NetMsgContext&, const uint8_t* msg, int32_t) {
        ran.push_back(km::bytes::getI16(msg));
    };
    EXPECT_TRUE(net_setHandler(true, 200, record));
    EXPECT_FALSE(net_setHandler(true, 517, record)) << "517 is no host-side id";
    EXPECT_TRUE(net_setHandler(false, 517, record));
    EXPECT_FALSE(net_setHandler(false, 200, record)) << "200 is no client-side id";

    const Bytes both = PackageBuilder().begin(0).i16(200).i16(0).i32(0).i16(5).i16(6).i16(517).i16(90).end().bytes;
    gIsHost = true;
    gIsClient = false;
    EXPECT_EQ(Run(both), 1);
    gIsHost = false;
    gIsClient = true;
    EXPECT_EQ(Run(both), 1);
    EXPECT_EQ(ran, (std::vector<int16_t>{200, 517}));
}

TEST_F(NetExecuteTest, UnhandledIdsAreSkippedWithALogLine)
{
    shell.netLogOn = true;
    shell.tick = 33;
    EXPECT_EQ(Run(PackageBuilder().begin(0).i16(52).i16(3).i16(0x0999).end().bytes), 1);
    EXPECT_EQ(shell.netLog, "\n[REC IMM.] @ ct:33\n"
                            "ri   NETMSG_DELETEOBJECT                 \n"
                            "NETMSG_DELETEOBJECT (52) skipped: not handled here yet\n"
                            "ri   0x0999 (unknown)\n"
                            "ri   NETMSG_PACKAGEEND                   \n");
}

} // namespace
