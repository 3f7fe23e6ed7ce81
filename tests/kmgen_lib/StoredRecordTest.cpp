// Stored records: the byte layout a field table produces, and reads that never half-fill a record.
#include "kmgen_lib/StoredRecord.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The one-byte underlying type is what makes this field take a single byte in the record.
enum class Kind : uint8_t {
    None = 0,
    Tile = 3,
};

// The order and padding of these members in memory do not reach the stored bytes. The table below
// decides both, so fScale is stored at offset 8 although widened takes a full int here.
struct Sample
{
    int32_t lId = 0;
    int widened = 0; // held as int, stored as 16 bits
    uint16_t usFlags = 0;
    float fScale = 0;
    Kind kind = Kind::None;
    bool bActive = false;
    char szName[6] = {};
    int16_t asPoints[3] = {};
};

// The order of the entries is the order of the bytes, so moving one changes the stored format.
// pNext and the two pad bytes have no member in Sample: they are written as fixed content and
// skipped on reading.
constexpr auto kSampleRecord = km::rec::record<Sample>(
    "sample", km::rec::field("lId", &Sample::lId), km::rec::as<int16_t>("widened", &Sample::widened),
    km::rec::field("usFlags", &Sample::usFlags), km::rec::field("fScale", &Sample::fScale),
    km::rec::field("kind", &Sample::kind), km::rec::as<uint8_t>("bActive", &Sample::bActive),
    km::rec::field("szName", &Sample::szName), km::rec::constant<uint32_t>("pNext", 0xA1B2C3D4u),
    km::rec::pad<2>(), km::rec::field("asPoints", &Sample::asPoints));
// One term for each table entry, in order, 32 bytes in all. A changed member type or array length
// stops the build here instead of shifting the later fields unnoticed.
static_assert(kSampleRecord.size == 4 + 2 + 2 + 4 + 1 + 1 + 6 + 4 + 2 + 6);

// The values are picked to expose mistakes: negative numbers show a lost sign, and 0x8001 and
// 0x1234 show swapped bytes.
Sample MakeSample()
{
    Sample s;
    s.lId = -2;
    s.widened = -300;
    s.usFlags = 0x8001;
    s.fScale = 1.5f;
    s.kind = Kind::Tile;
    s.bActive = true;
    // Four bytes include the terminator; the last two stay zero from the initializer, so all six
    // stored bytes are known.
    std::memcpy(s.szName, "abc", 4);
    s.asPoints[0] = 1;
    s.asPoints[1] = -1;
    s.asPoints[2] = 0x1234;
    return s;
}

TEST(StoredRecord, WritesEveryFieldLittleEndianInTableOrder)
{
    std::vector<uint8_t> bytes;
    kSampleRecord.append(MakeSample(), bytes);
    // Worked by hand: -300 in 16 bits is 65536 - 300 = 0xFED4, stored as D4 FE, and 1.5f has the
    // bit pattern 0x3FC00000.
    const std::vector<uint8_t> expected = {
        0xFE, 0xFF, 0xFF, 0xFF,             // lId -2
        0xD4, 0xFE,                         // widened -300 in 16 bits
        0x01, 0x80,                         // usFlags
        0x00, 0x00, 0xC0, 0x3F,             // 1.5f
        0x03,                               // kind
        0x01,                               // bActive
        'a',  'b',  'c',  0x00, 0x00, 0x00, // szName
        0xD4, 0xC3, 0xB2, 0xA1,             // the constant slot
        0x00, 0x00,                         // filler
        0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12, // asPoints
    };
    EXPECT_EQ(bytes, expected);

    std::vector<std::string> layout;
    kSampleRecord.forEachField([&](const char* name, size_t at, size_t n) {
        layout.push_back(std::string(name) + "@" + std::to_string(at) + "+" + std::to_string(n));
    });
    // The constant and the filler are visited too, which makes ten entries. fScale starts at 4 + 2
    // + 2 = 8 and asPoints at 32 - 6 = 26.
    ASSERT_EQ(layout.size(), 10u);
    EXPECT_EQ(layout[3], "fScale@8+4");
    EXPECT_EQ(layout[9], "asPoints@26+6");
}

TEST(StoredRecord, ReadsBackWhatWasWrittenAndIgnoresConstantsAndFiller)
{
    std::vector<uint8_t> bytes;
    kSampleRecord.append(MakeSample(), bytes);
    // szName takes bytes 14 to 19, so 20 is the first byte of the constant and 24 the first of the
    // filler.
    bytes[20] ^= 0xFF; // the constant slot and the filler carry nothing back
    bytes[24] = 0x55;
    Sample back;
    ASSERT_TRUE(kSampleRecord.read(back, bytes.data(), bytes.size()));
    EXPECT_EQ(back.lId, -2);
    EXPECT_EQ(back.widened, -300);
    EXPECT_EQ(back.usFlags, 0x8001);
    EXPECT_EQ(back.fScale, 1.5f);
    EXPECT_EQ(back.kind, Kind::Tile);
    EXPECT_TRUE(back.bActive);
    EXPECT_STREQ(back.szName, "abc");
    EXPECT_EQ(back.asPoints[1], -1);
    EXPECT_EQ(back.asPoints[2], 0x1234);
}

TEST(StoredRecord, ShortInputLeavesTheRecordUntouched)
{
    std::vector<uint8_t> bytes;
    kSampleRecord.append(MakeSample(), bytes);
    // The last length, 31, holds every field but the final byte of asPoints. A read that filled
    // members as it went would already have replaced lId with -2.
    for (size_t n : {size_t{0}, size_t{1}, kSampleRecord.size - 1}) {
        Sample untouched;
        untouched.lId = 77;
        EXPECT_FALSE(kSampleRecord.read(untouched, bytes.data(), n)) << n;
        EXPECT_EQ(untouched.lId, 77);
        EXPECT_EQ(untouched.fScale, 0.0f);
    }
}

TEST(StoredRecord, ThroughSerialBufferStreams)
{
    km::_datastream out(16);
    km::rec::writeRecord(out, kSampleRecord, MakeSample());
    ASSERT_EQ(out.getPos(), static_cast<int32_t>(kSampleRecord.size));

    // The write position serves as the length, so the reader gets exactly the 32 bytes written.
    km::_datastream in(out.getBuffer(), out.getPos());
    Sample back;
    ASSERT_TRUE(km::rec::readRecord(in, kSampleRecord, back));
    EXPECT_EQ(back.usFlags, 0x8001);

    // One byte short again, but through a stream this throws, where the record's own read returns
    // false. The target stays unchanged in both cases.
    km::_datastream cut(out.getBuffer(), out.getPos() - 1);
    Sample untouched;
    {
        km::_exception::TryScope scope;
        EXPECT_THROW(km::rec::readRecord(cut, kSampleRecord, untouched), km::_exception);
    }
    EXPECT_EQ(untouched.lId, 0);
}

TEST(ByteCodec, ExtremesRoundTripBitForBit)
{
    uint8_t b[4];
    for (int32_t v : {0, 1, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        km::bytes::putI32(b, v);
        EXPECT_EQ(km::bytes::getI32(b), v);
    }
    // The two ends of the 16-bit range show whether the sign survives the way through two bytes.
    for (int16_t v : {int16_t{0}, int16_t{-1}, int16_t{-32768}, int16_t{32767}}) {
        km::bytes::putI16(b, v);
        EXPECT_EQ(km::bytes::getI16(b), v);
    }
    // NaN is not equal to itself, so only isnan can check it.
    km::bytes::putF32(b, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(km::bytes::getF32(b)));
    // -0.0f compares equal to 0.0f, so the test looks at the bits, where only the sign bit is set.
    km::bytes::putF32(b, -0.0f);
    EXPECT_EQ(km::bytes::getU32(b), 0x80000000u);
    km::bytes::putU32(b, 0x01020304u);
    EXPECT_EQ(b[0], 0x04);
    EXPECT_EQ(b[3], 0x01);
}

} // namespace
