// Every message of the table writes and reads back byte for byte at the size the catalogue gives it,
// through each of the writers.
#include "net/NetMessages.h"
#include "net/NetMsgCatalogue.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nettest;

namespace {

// Collects what a message writes.
struct BytesSink : NetMsgSink
{
    Bytes out;
    int16_t announced = 0;

    void announce(int16_t length) override { announced = length; }
    void i16(int16_t v) override { put(v); }
    void i32(int32_t v) override { put(v); }
    void f32(float v) override { put(v); }
    void u8(uint8_t v) override { out.push_back(v); }
    void bytes(std::span<const uint8_t> data) override { out.insert(out.end(), data.begin(), data.end()); }

    template <class T>
    void put(T v)
    {
        uint8_t b[sizeof(T)];
        km::bytes::put<T>(b, v);
        out.insert(out.end(), b, b + sizeof(T));
    }
};

// A received message of the catalogue's size whose bytes all differ from their neighbours; a counted
// one carries three units.
Bytes Received(const NetMsgInfo& info)
{
    Bytes msg(2 + static_cast<size_t>(info.size) + (info.rule == NetMsgSizeRule::Counted ? 3u * info.unit : 0u));
    for (size_t i = 0; i < msg.size(); ++i)
        msg[i] = static_cast<uint8_t>(i * 7 + 1);
    km::bytes::putI16(msg.data(), info.id);
    if (info.rule == NetMsgSizeRule::Counted)
        km::bytes::putI16(msg.data() + 2 + info.lengthOffset, 3);
    return msg;
}

template <int16_t Id>
void ExpectRoundTrip()
{
    SCOPED_TRACE(Id);
    const NetMsgInfo* info = NetMsgFind(Id);
    ASSERT_NE(info, nullptr);
    const Bytes received = Received(*info);
    const NetMsg<Id> msg = NetMsg<Id>::read(received.data() + 2);
    BytesSink sink;
    msg.write(sink);
    EXPECT_EQ(sink.out, received);
    EXPECT_EQ(net_getMsgSizeChecked(sink.out.data(), sink.out.size()) + 2, static_cast<int32_t>(sink.out.size()));
    // Only a counted message announces its length, and it announces all of it.
    EXPECT_EQ(sink.announced, info->rule == NetMsgSizeRule::Counted ? static_cast<int16_t>(received.size()) : 0);
}

TEST(NetMessages, EveryMessageReadsAndWritesBackAtItsCatalogueSize)
{
    size_t rows = 0;
#define KM_CHECK(name, id, side, log, fields) ExpectRoundTrip<id>(), ++rows;
    KM_NETMSG_TABLE(KM_CHECK, KM_NETMSG_IGNORE, KM_NETMSG_IGNORE, KM_NETMSG_IGNORE, KM_NETMSG_IGNORE)
#undef KM_CHECK
    EXPECT_EQ(rows, NetMsgCatalogue().size());
}

TEST(NetMessages, FieldsTravelInTableOrder)
{
    NetMsg<NETMSG_ITIF_NEWDESTINATION> order;
    order.player = 3;
    order.orderFlags = 0x01020304;
    order.x = -2;
    order.y = 700;
    BytesSink sink;
    order.write(sink);
    const Bytes expected = PackageBuilder().i16(200).i16(3).i32(0x01020304).i16(-2).i16(700).bytes;
    EXPECT_EQ(sink.out, expected);

    const uint8_t text[] = {'h', 'i', 0};
    NetMsg<NETMSG_TALKTO> talk;
    talk.from = 1;
    talk.to = -1;
    talk.text = text;
    BytesSink counted;
    talk.write(counted);
    EXPECT_EQ(counted.out, PackageBuilder().i16(17).i16(1).i16(-1).i16(3).u8('h').u8('i').u8(0).bytes);
    const NetMsg<NETMSG_TALKTO> back = NetMsg<NETMSG_TALKTO>::read(counted.out.data() + 2);
    EXPECT_EQ(std::string(back.text.begin(), back.text.end()), std::string("hi", 3));
}

// A tail of records reads each element through its record, in wire order, and writes back the
// same bytes.
TEST(NetMessages, RecordTailsReadTheirElementsAndWriteBackTheSameBytes)
{
    const Bytes preselect = PackageBuilder().i16(220).i16(2).i16(2).i16(17).i32(0x0A0B0C0D).i16(-1).i32(-7).bytes;
    const auto entries = NetMsg<NETMSG_CLIENTPRESELECT>::read(preselect.data() + 2);
    ASSERT_EQ(entries.entries.count(), 2u);
    EXPECT_EQ(entries.entries.record(0).objNr, 17);
    EXPECT_EQ(entries.entries.record(0).uid, 0x0A0B0C0D);
    EXPECT_EQ(entries.entries.record(1).objNr, -1);
    EXPECT_EQ(entries.entries.record(1).uid, -7);
    BytesSink again;
    entries.write(again);
    EXPECT_EQ(again.out, preselect);

    const Bytes path = PackageBuilder().i16(170).i16(5).i16(1).f32(1.5f).f32(-2.0f).bytes;
    const auto points = NetMsg<NETMSG_ADDNAVPOINTS>::read(path.data() + 2);
    ASSERT_EQ(points.points.count(), 1u);
    EXPECT_EQ(points.points.record(0).x, 1.5f);
    EXPECT_EQ(points.points.record(0).y, -2.0f);
    BytesSink back;
    points.write(back);
    EXPECT_EQ(back.out, path);
}

// The package writers: a message written through a sink lands in its package as its fields would.
class NetMessageWriters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell.install();
        net_setTransport(&transport);
        net_resetPackage();
        net_resetImmPackage();
    }
    void TearDown() override
    {
        net_resetPackage();
        net_resetImmPackage();
        net_setTransport(nullptr);
    }
    TestShell shell;
    CaptureTransport transport;
};

TEST_F(NetMessageWriters, QueuedAndImmediatePackagesHoldTheMessageWhole)
{
    NetMsg<NETMSG_SETPARTYRACE> race;
    race.party = 2;
    race.race = 1;
    net_send(race);
    const Bytes queued = PackageBuilder().i16(30).i32(-1).i16(44).i16(2).i16(1).bytes;
    EXPECT_EQ(Bytes(net_packageBytes().begin(), net_packageBytes().end()), queued);

    const uint8_t data[] = {9, 8, 7, 6, 5};
    NetMsg<NETMSG_CUSTOM> custom;
    custom.sender = 1;
    custom.receiver = 0;
    custom.data = data;
    net_sendImm(custom);
    const Bytes immediate = PackageBuilder().i16(30).i32(-1).i16(19).i16(1).i16(0).i16(5).u8(9).u8(8).u8(7).u8(6).u8(5).bytes;
    EXPECT_EQ(Bytes(net_immPackageBytes().begin(), net_immPackageBytes().end()), immediate);
}

// A counted message announces exactly its own length: the package writer then knows where it ends,
// cuts a full package after it and sees the next message start.
TEST_F(NetMessageWriters, ACountedMessageEndsWhereItsAnnouncedLengthSays)
{
    const std::string text(70, 'x');
    NetMsg<NETMSG_CONTENTLOG_ADDROW> row;
    row.panel = 0;
    row.text = {reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1};
    net_send(row);
    ASSERT_EQ(transport.packages.size(), 1u) << "a package past the cut size goes once its message is whole";
    const Bytes sent =
        PackageBuilder().i16(30).i32(shell.tick).i16(90).i16(0).i16(71).text(text).i16(31).bytes;
    EXPECT_EQ(transport.packages[0], sent);

    net_send(NetMsg<NETMSG_SETPARTYRACE>{.party = 1, .race = 2});
    EXPECT_EQ(Bytes(net_packageBytes().begin(), net_packageBytes().end()),
              PackageBuilder().i16(30).i32(-1).i16(44).i16(1).i16(2).bytes);
}

// A counted message that could not arrive whole (its tail past a package, or not a whole number of
// units) is not written at all, and the game log says so; one that just fits is written.
TEST_F(NetMessageWriters, ACountedMessageThatCannotArriveWholeIsNotWritten)
{
    // id, from, to, count and the text with its terminator
    const std::string longest(kLargestMessage - 8 - 1, 'y');
    const std::string tooLong(longest.size() + 1, 'y');
    for (const std::string* text : {&tooLong, &longest}) {
        net_resetImmPackage();
        transport.packages.clear();
        net_sendImm(NetMsg<NETMSG_TALKTO>{
            .from = 1, .to = -1, .text = {reinterpret_cast<const uint8_t*>(text->c_str()), text->size() + 1}});
        SendImmediatePackage();
        const size_t expected = text == &longest ? 1 : 0;
        ASSERT_EQ(transport.packages.size(), expected) << text->size();
        if (expected) {
            EXPECT_EQ(transport.packages[0].size(), static_cast<size_t>(kPackageBufferSize));
        }
    }
    EXPECT_NE(shell.gameLogText().find("[E] NETMSG_TALKTO: a message of"), std::string::npos) << shell.gameLogText();

    const uint8_t seven[7] = {};
    net_resetPackage();
    net_send(NetMsg<NETMSG_ADDNAVPOINTS>{.objNr = 1, .points = seven});
    EXPECT_EQ(net_packageBytes().size(), 0u) << "seven bytes are no whole path point";
    EXPECT_NE(shell.gameLogText().find("[E] NETMSG_ADDNAVPOINTS:"), std::string::npos);
}

} // namespace
