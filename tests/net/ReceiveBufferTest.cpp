// The receive side: packages wait sorted by tick, tails wait for their rest, and a connection that
// breaks the package rules is refused without harm to the others.
#include "net/Multiplayer.h"
#include "net/NetMsgCatalogue.h"

#include "NetTestSupport.h"
#include "support/Mutation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nettest;

namespace {

// One package the processor accepted. The bytes are copied, so the checks can still read them
// after the receive buffer has let the package go.
struct Executed
{
    int32_t tick;
    NetConnection from;
    Bytes bytes;
};

class ReceiveBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell.install();
        net_clearReceived();
        // Stands in for net_process: 0 leaves the package waiting because its tick is not due, 1
        // uses it up. The lambda holds this fixture's address, so TearDown has to unset it before
        // the fixture goes away.
        net_setPackageProcessor([this](const uint8_t* p, int32_t n, NetConnection from) {
            if (TickOf(p) > dueTick)
                return 0;
            executed.push_back({TickOf(p), from, Bytes(p, p + n)});
            return 1;
        });
    }
    void TearDown() override
    {
        net_clearReceived();
        net_setPackageProcessor(nullptr);
        TestShell::uninstall();
    }

    bool Add(const Bytes& bytes, NetConnection from)
    {
        return net_addReceived(static_cast<int32_t>(bytes.size()), bytes.data(), from);
    }
    std::vector<int32_t> Ticks() const
    {
        std::vector<int32_t> ticks;
        for (const Executed& e : executed)
            ticks.push_back(e.tick);
        return ticks;
    }

    TestShell shell;
    // By default every tick is due, even a damaged one; a test lowers this to make packages wait.
    int32_t dueTick = INT32_MAX;
    std::vector<Executed> executed;
};

TEST_F(ReceiveBufferTest, PackagesWaitSortedByTickWithImmediateOnesFirst)
{
    ASSERT_TRUE(Add(HitPackage(450, 1), 1));
    // Two packages arrive in one read with the later tick first, so the chunk has to be split
    // before its parts can be sorted.
    Bytes chunk = HitPackage(500, 2);
    const Bytes second = HitPackage(400, 3);
    chunk.insert(chunk.end(), second.begin(), second.end());
    ASSERT_TRUE(Add(chunk, 1));
    ASSERT_TRUE(Add(HitPackage(0, 4), 2));
    ASSERT_TRUE(Add(HitPackage(450, 5), 2)); // equal ticks keep their arrival order

    EXPECT_EQ(net_processIncoming(false), 0);
    EXPECT_EQ(Ticks(), (std::vector<int32_t>{0, 400, 450, 450, 500}));
    // Offset 8 is the object number: 2 bytes of message 30, 4 of tick and 2 of message 58 come
    // before it. Object 1 arrived before object 5 at tick 450.
    EXPECT_EQ(km::bytes::getI16(executed[2].bytes.data() + 8), 1);
    EXPECT_EQ(km::bytes::getI16(executed[3].bytes.data() + 8), 5);
    EXPECT_EQ(executed[0].from, 2);
    EXPECT_EQ(executed[1].from, 1);
    EXPECT_EQ(net_receivedBytes(), 0);
}

TEST_F(ReceiveBufferTest, ExecutionStopsAtTheFirstPackageNotDue)
{
    for (int32_t tick : {300, 100, 200})
        ASSERT_TRUE(Add(HitPackage(tick, 1), 1));
    dueTick = 150;
    // With false, a single call runs packages until one is not due. 100 runs, 200 is beyond 150
    // and stops the walk, and the result is 0.
    EXPECT_EQ(net_processIncoming(false), 0);
    EXPECT_EQ(Ticks(), (std::vector<int32_t>{100}));
    dueTick = 400;
    // With true, a call runs one package and returns 1, though 300 is due as well. It returns 0
    // once nothing is left to run.
    EXPECT_EQ(net_processIncoming(true), 1);
    EXPECT_EQ(Ticks(), (std::vector<int32_t>{100, 200}));
    EXPECT_EQ(net_processIncoming(true), 1);
    EXPECT_EQ(net_processIncoming(true), 0);
    EXPECT_EQ(Ticks(), (std::vector<int32_t>{100, 200, 300}));
}

TEST_F(ReceiveBufferTest, PackageSplitOverThreeReadsIsCompleted)
{
    Bytes whole = PackageBuilder().begin(9).i16(17).i16(0).i16(-1).i16(6).raw({'h', 'e', 'l', 'l', 'o', 0}).end().bytes;
    const Bytes next = HitPackage(10, 3);
    whole.insert(whole.end(), next.begin(), next.end());
    // The first read ends inside the id of message 30. The second ends after byte 11, inside the
    // second field of message 17 and before its count at offset 12, so neither the package nor the
    // message has a known length yet.
    ASSERT_TRUE(Add(Bytes(whole.begin(), whole.begin() + 1), 4));
    ASSERT_TRUE(Add(Bytes(whole.begin() + 1, whole.begin() + 11), 4));
    EXPECT_EQ(net_processIncoming(false), 0);
    EXPECT_TRUE(executed.empty());
    // The last read carries the rest of the 22-byte package and all of the next one; both must
    // come out of it.
    ASSERT_TRUE(Add(Bytes(whole.begin() + 11, whole.end()), 4));
    net_processIncoming(false);
    ASSERT_EQ(executed.size(), 2u);
    EXPECT_EQ(executed[0].bytes.size(), 22u);
    EXPECT_EQ(executed[1].bytes, next);
}

TEST_F(ReceiveBufferTest, TailsOfDifferentConnectionsStayApart)
{
    const Bytes a = HitPackage(1, 11);
    const Bytes b = HitPackage(2, 22);
    // The cuts fall inside a's tick and inside b's message id, and the reads alternate. A tail
    // shared between connections would join a's start to b's bytes.
    ASSERT_TRUE(Add(Bytes(a.begin(), a.begin() + 5), 1));
    ASSERT_TRUE(Add(Bytes(b.begin(), b.begin() + 7), 2));
    ASSERT_TRUE(Add(Bytes(a.begin() + 5, a.end()), 1));
    ASSERT_TRUE(Add(Bytes(b.begin() + 7, b.end()), 2));
    net_processIncoming(false);
    ASSERT_EQ(executed.size(), 2u);
    EXPECT_EQ(executed[0].bytes, a);
    EXPECT_EQ(executed[1].bytes, b);
}

// A package with one counted message whose tail is missing: the closing 31 follows the length at
// once, whatever the length claims.
Bytes Counted(int16_t id, size_t before, int16_t length)
{
    PackageBuilder b;
    b.begin(3).i16(id).fill(before).i16(length);
    return b.end().bytes;
}

TEST_F(ReceiveBufferTest, HostileInputDropsOnlyItsConnection)
{
    PackageBuilder longPackage;
    longPackage.begin(1);
    // Each 0x0999 has no catalogue row and counts as a bare id of 2 bytes, so the package comes to
    // 6 + 16400 + 2 = 16408 bytes, just over the limit of 16384.
    for (int i = 0; i < 8200; ++i)
        longPackage.i16(0x0999);
    longPackage.end();

    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    // The two positive lengths, 20000 bytes and 3000 units of 8, exceed what a whole package may
    // hold. No later read could complete them, so they are refused at once instead of waiting as a
    // tail.
    const std::vector<Case> cases = {
        {"negative L in 17", Counted(17, 4, -1), "message 17 has a negative length"},
        {"negative L in 19", Counted(19, 4, -100), "message 19 has a negative length"},
        {"negative L in 90", Counted(90, 2, -5), "message 90 has a negative length"},
        {"negative n in 170", Counted(170, 2, -1), "message 170 has a negative length"},
        {"negative n in 220", Counted(220, 2, -32768), "message 220 has a negative length"},
        {"negative L in 408", Counted(408, 2, -4), "message 408 has a negative length"},
        {"negative L in 806", Counted(806, 10, -12), "message 806 has a negative length"},
        {"L past the package", Counted(17, 4, 20000), "message 17 reaches past the package end"},
        {"n past the package", Counted(170, 2, 3000), "message 170 reaches past the package end"},
        {"no 31 before the next package",
         PackageBuilder().begin(1).i16(58).i16(1).begin(2).i16(58).i16(1).end().bytes,
         "second message 30 inside a package"},
        {"a second 30", PackageBuilder().begin(1).i16(30).i32(0).end().bytes, "second message 30 inside a package"},
        {"bytes after 31", PackageBuilder().begin(1).end().i16(0x1234).bytes, "package does not begin with message 30"},
        {"no 30 at all", PackageBuilder().i16(58).i16(1).end().bytes, "package does not begin with message 30"},
        {"a package over 16384 bytes", longPackage.bytes, "package longer than 16384 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net_clearReceived();
        executed.clear();
        shell.gameLog.clear();
        // Connection 2 has a package waiting before the refused chunk and adds another after it.
        // Both must run, and nothing from connection 1 may, not even a sound package at the front
        // of its chunk.
        ASSERT_TRUE(Add(HitPackage(5, 50), 2));
        EXPECT_FALSE(Add(c.bytes, 1));
        EXPECT_EQ(shell.gameLog, std::string("[E] connection 1 dropped: ") + c.reason + "\n");
        ASSERT_TRUE(Add(HitPackage(6, 60), 2));
        net_processIncoming(false);
        ASSERT_EQ(executed.size(), 2u);
        EXPECT_EQ(executed[0].from, 2);
        EXPECT_EQ(executed[1].from, 2);
    }
}

TEST_F(ReceiveBufferTest, ConnectionThatWouldOverflowTheBufferIsDropped)
{
    dueTick = 0; // nothing runs, everything waits
    PackageBuilder big;
    // Each package is 16016 bytes, below the package limit, so only the buffer's capacity can
    // refuse it. 1048576 / 16016 leaves room for 65 whole ones.
    big.begin(100).i16(17).i16(0).i16(-1).i16(16000).fill(16000).end();
    int accepted = 0;
    while (Add(big.bytes, 3))
        ++accepted;
    EXPECT_EQ(accepted, kReceiveBufferCapacity / static_cast<int>(big.bytes.size()));
    EXPECT_NE(shell.gameLog.find("[E] connection 3 dropped: receive buffer full (1048576 bytes)"), std::string::npos);
    const int32_t held = net_receivedBytes();
    EXPECT_LE(held, kReceiveBufferCapacity);
    // A small package of another connection still fits when there is room.
    EXPECT_EQ(Add(HitPackage(0, 1), 4), held + 12 <= kReceiveBufferCapacity);
}

// Damaged packages of every kind: the reader never crashes or hangs, whatever it keeps is whole and
// sound, and a refused chunk leaves the buffer as it was.
TEST_F(ReceiveBufferTest, DamagedPackagesNeverReachExecution)
{
    // The 3-byte tail of message 806 puts the ids after it on odd offsets, so the walk is also
    // tried on unaligned messages.
    Bytes valid = PackageBuilder()
                      .begin(40)
                      .i16(17).i16(1).i16(-1).i16(4).raw({'h', 'i', '!', 0})
                      .i16(170).i16(3).i16(2).fill(16, 7)
                      .i16(806).i16(1).i32(0).i32(0).i16(3).raw({'a', 'b', 0})
                      .i16(0x0777)
                      .end()
                      .bytes;
    const Bytes second = HitPackage(0, 2);
    valid.insert(valid.end(), second.begin(), second.end());

    testsupport::MutationPlan plan;
    plan.seed = 40;
    plan.count = 1500;
    // Offset and width of the fields to damage, counted from the start of the chunk. Among them
    // are the tick at 2 and the counts of messages 17 and 170 at 12 and 22; a change to the layout
    // above moves them.
    plan.fields = {{2, 4}, {8, 2}, {12, 2}, {22, 2}, {26, 2}, {50, 2}};
    int refused = 0;
    testsupport::ForEachMutant(valid, plan, [&](const testsupport::Mutant& m) {
        net_clearReceived();
        executed.clear();
        const bool ok = net_addReceived(static_cast<int32_t>(m.bytes.size()), m.bytes.data(), 1);
        if (!ok) {
            ++refused;
            // The buffer was emptied before this mutant, so being left as it was means holding 0
            // bytes.
            EXPECT_EQ(net_receivedBytes(), 0) << m.what;
        }
        net_processIncoming(false);
        for (const Executed& e : executed) {
            const int32_t n = static_cast<int32_t>(e.bytes.size());
            // The smallest package is its frame: 6 bytes for message 30 with its tick and 2 for
            // the closing 31.
            ASSERT_GE(n, 8) << m.what;
            ASSERT_LE(n, kPackageBufferSize) << m.what;
            ASSERT_EQ(km::bytes::getI16(e.bytes.data()), NETMSG_PACKAGEBEGIN) << m.what;
            ASSERT_EQ(net_findPackageEnd(n, e.bytes.data()), n) << m.what;
            // Walks the messages as an executor would, starting behind message 30 and its tick.
            // Each step moves at least the 2 bytes of an id, so the walk ends even over ids of
            // size 0.
            int32_t at = 6;
            while (km::bytes::getI16(e.bytes.data() + at) != NETMSG_PACKAGEEND) {
                const int32_t size = net_getMsgSize(e.bytes.data() + at);
                ASSERT_GE(size, 0) << m.what;
                at += 2 + size;
                // Must hold before the loop reads the next id, which takes 2 bytes at this offset.
                ASSERT_LE(at + 2, n) << m.what;
            }
        }
    });
    // Without a single refusal the mutants would not have tested the rejecting path at all.
    EXPECT_GT(refused, 0);
}

} // namespace
