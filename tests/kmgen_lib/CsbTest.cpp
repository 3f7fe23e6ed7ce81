// Serial buffers: byte layout, growth, fixed and read-only buffers, checked string reads, marks.
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"
#include "support/RaisedTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using km::_datastream;
using km::_exception;
using km::csb;

namespace {

using testsupport::RaisedTexts;
using testsupport::RecordRaised;

// Exercises the serial buffers by writing values, comparing the raw bytes before the cursor, then
// moving the cursor back and reading the values again. Before a test runs, the fixture empties the
// shared list of raised texts and installs RecordRaised as the error hook, so a test can count the
// failures it provoked. Outside a TryScope a failed call reports through that hook and returns;
// inside one, the tests expect the same kind of failure to throw _exception. The hook is taken out
// again after the test.
class Csb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RaisedTexts().clear();
        _exception::setErrorHook(RecordRaised);
    }
    void TearDown() override { _exception::setErrorHook(nullptr); }
};

// Takes just the bytes before the cursor, so it has to be called before the cursor is moved back
// for reading.
std::vector<uint8_t> Written(const csb& b)
{
    return std::vector<uint8_t>(b.getBuffer(), b.getBuffer() + b.getPos());
}

// A stream over the given bytes, as a received package would be.
std::vector<uint8_t> BytesOf(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

} // namespace

TEST_F(Csb, ValuesAreLittleEndianAndReadBackInOrder)
{
    _datastream s(8);
    s.writeShort(-2).writeLong(0x12345678).writeUShort(0xBEEF).writeULong(0xCAFEBABEu);
    s.writeChar(-1).writeUChar(0x80).writeBool(true).writeFloat(1.0f).writeText("hi");
    s.writeBlock("\x01\x02", 2);
    // -2 is 0xFFFE in 16 bits and is stored as FE FF; 1.0f is 0x3F800000 and is stored as 00 00 80
    // 3F. writeText adds "hi" with neither a length nor a terminator.
    EXPECT_EQ(Written(s), BytesOf({0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xBE, 0xBA, 0xFE, 0xCA,
                                 0xFF, 0x80, 0x01, 0x00, 0x00, 0x80, 0x3F, 'h',  'i',  1,    2}));

    ASSERT_TRUE(s.setPos(0));
    int16_t i16;
    int32_t i32;
    uint16_t u16;
    uint32_t u32;
    int8_t i8;
    uint8_t u8;
    bool b;
    float f;
    char text[3] = "xx";
    uint8_t block[2];
    // The bytes carry no type information, so the reads must follow the order of the writes. The
    // && chain stops at the first read that fails.
    EXPECT_TRUE(s.readShort(i16) && s.readLong(i32) && s.readUShort(u16) && s.readULong(u32) &&
                s.readChar(i8) && s.readUChar(u8) && s.readBool(b) && s.readFloat(f) && s.readText(text) &&
                s.readBlock(block, 2));
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(i32, 0x12345678);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(u32, 0xCAFEBABEu);
    EXPECT_EQ(i8, -1);
    EXPECT_EQ(u8, 0x80);
    EXPECT_TRUE(b);
    EXPECT_EQ(f, 1.0f);
    EXPECT_STREQ(text, "hi");
    EXPECT_EQ(block[1], 2);
    EXPECT_TRUE(RaisedTexts().empty());
}

TEST_F(Csb, StringsCarryAnInt16LengthWithoutTerminator)
{
    _datastream s(16);
    // A null string is written as length 0, the bytes 00 00, and reads back as an empty string.
    s.writeString("abc").writeString(nullptr).writeString(km::_string("de"));
    EXPECT_EQ(Written(s), BytesOf({0x03, 0x00, 'a', 'b', 'c', 0x00, 0x00, 0x02, 0x00, 'd', 'e'}));

    s.setPos(0);
    char buf[8];
    // The old text shows that the read replaces the content instead of adding to it.
    km::_string str("old");
    EXPECT_TRUE(s.readStringTo(buf));
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(s.getPos(), 5);
    EXPECT_TRUE(s.readStringTo(buf));
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(s.readStringTo(str));
    EXPECT_STREQ(str.getText(), "de");

    _datastream big(16);
    // 32767 is the largest length an int16 can hold.
    big.writeString(std::string(32767, 'x').c_str());
    EXPECT_EQ(big.getPos(), 2 + 32767);
    big.writeString(std::string(32768, 'y').c_str()); // does not fit the length field
    // The oversized string is refused before its length goes out, so the cursor stays put and one
    // text is raised.
    EXPECT_EQ(big.getPos(), 2 + 32767);
    ASSERT_EQ(RaisedTexts().size(), 1u);
}

TEST_F(Csb, StringReadsNeverPassTheBufferOrTheData)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
        size_t bufferSize;
    };
    // Four characters need five bytes with the terminator, one more than the first buffer has. FF
    // FF is the length -1, and a single byte cannot hold the two-byte length.
    const Case cases[] = {
        {"longer than the buffer", BytesOf({0x04, 0x00, 'a', 'b', 'c', 'd'}), 4},
        {"longer than the data", BytesOf({0x05, 0x00, 'a', 'b', 'c'}), 64},
        {"negative length", BytesOf({0xFF, 0xFF, 'a'}), 64},
        {"no room for the length", BytesOf({0x01}), 64},
    };
    for (const Case& c : cases) {
        _datastream s(c.data.data(), static_cast<int32_t>(c.data.size()));
        std::vector<char> buf(c.bufferSize, 'z');
        RaisedTexts().clear();
        EXPECT_FALSE(s.readStringTo(buf.data(), buf.size())) << c.what;
        EXPECT_EQ(buf[0], '\0') << c.what;
        // The failed read puts the cursor back in front of the length, so the second read below
        // meets the same failure.
        EXPECT_EQ(s.getPos(), 0) << c.what;
        EXPECT_EQ(RaisedTexts().size(), 1u) << c.what;

        // The scope ends with the loop pass, so the first read of the next case runs outside a try
        // again.
        _exception::TryScope scope;
        EXPECT_THROW(s.readStringTo(buf.data(), buf.size()), _exception) << c.what;
    }
    // Exactly fitting: 3 characters and the terminator in 4 bytes.
    const auto fits = BytesOf({0x03, 0x00, 'a', 'b', 'c'});
    _datastream s(fits.data(), 5);
    char four[4];
    EXPECT_TRUE(s.readStringTo(four));
    EXPECT_STREQ(four, "abc");
}

TEST_F(Csb, ReadsPastTheEndFail)
{
    const auto data = BytesOf({1, 2, 3});
    csb b(data.data(), 3);
    // Starts at a value other than 0 to show that a failed read clears its output.
    int32_t v = 99;
    EXPECT_FALSE(b.readLong(v));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(b.getPos(), 0);
    ASSERT_EQ(RaisedTexts().size(), 1u);
    EXPECT_NE(RaisedTexts()[0].find("csb::readLong"), std::string::npos);
    uint8_t block[4] = {9, 9, 9, 9};
    EXPECT_FALSE(b.readBlock(block, 4));
    EXPECT_EQ(block[3], 0);
    int16_t s;
    // Both failed reads left the cursor at 0, so the short is made of the bytes 1 and 2. One byte
    // then remains, too few for the read in the scope below.
    EXPECT_TRUE(b.readShort(s));
    EXPECT_EQ(s, 0x0201);

    _exception::TryScope scope;
    EXPECT_THROW(b.readShort(s), _exception);
}

TEST_F(Csb, GrowthAndFixedSize)
{
    csb grown(16);
    grown.writeBlock(std::string(16, 'a').data(), 16);
    grown.writeLong(1); // needs 4 more
    // Growth leaves spare room: 20 bytes needed give a capacity of 32, and in the next buffer 32
    // needed give 48.
    EXPECT_EQ(grown.getCapacity(), 32);
    csb grown2(16);
    grown2.writeBlock(std::string(16, 'a').data(), 16);
    grown2.writeBlock(std::string(16, 'b').data(), 16); // needs 16 more
    EXPECT_EQ(grown2.getCapacity(), 48);
    EXPECT_EQ(grown2.getBuffer()[15], 'a');
    EXPECT_EQ(grown2.getBuffer()[31], 'b');

    csb fixed;
    // With 0 as the third argument the buffer keeps its 4 bytes: the first long fills it and the
    // second is dropped whole.
    fixed.reinit(0, 4, 0);
    fixed.writeLong(7).writeLong(8);
    EXPECT_EQ(fixed.getPos(), 4);
    EXPECT_EQ(fixed.getCapacity(), 4);
    EXPECT_TRUE(RaisedTexts().empty()); // dropped without a message

    _datastream fixedStream;
    fixedStream.reinit(0, 4, 0);
    fixedStream.writeString("abc"); // 5 bytes: neither length nor text is written
    EXPECT_EQ(fixedStream.getPos(), 0);

    // A cursor skipped past the end still gets a block large enough for the write.
    csb skipped(8);
    skipped.skip(20);
    EXPECT_FALSE(skipped.isInside());
    skipped.writeLong(5);
    // The write starts at 20 and takes 4 bytes, so 24 is the least that will do.
    EXPECT_GE(skipped.getCapacity(), 24);
    EXPECT_EQ(skipped.getBuffer()[20], 5);
}

TEST_F(Csb, PositionAndCut)
{
    csb b(10);
    // setPos accepts 0 to 9 here. Writing can still bring the cursor to 10, right behind the last
    // byte, where fits(0) holds and fits(1) does not.
    EXPECT_FALSE(b.setPos(10));
    EXPECT_TRUE(b.setPos(9));
    EXPECT_FALSE(b.setPos(-1));
    b.rewind();
    for (int i = 0; i < 10; ++i)
        b.writeUChar(static_cast<uint8_t>(i));
    EXPECT_TRUE(b.fits(0));
    EXPECT_FALSE(b.fits(1));

    // 8 + 3 is 11, past the 10 bytes. Such a cut is refused without a text, as are a negative
    // start and an empty range.
    EXPECT_FALSE(b.cut(8, 3));
    EXPECT_FALSE(b.cut(-1, 2));
    EXPECT_FALSE(b.cut(2, 0));
    // Bytes 2 to 4 go, the tail closes the gap and the cursor drops from 10 to 7.
    EXPECT_TRUE(b.cut(2, 3));
    EXPECT_EQ(Written(b), BytesOf({0, 1, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(RaisedTexts().empty());
}

TEST_F(Csb, ReadOnlyBuffersAreNeverWritten)
{
    auto data = BytesOf({1, 2, 3, 4});
    km::_membuffer b(data.data(), 4);
    b.writeLong(0x7F7F7F7F);
    EXPECT_EQ(data, BytesOf({1, 2, 3, 4}));
    EXPECT_EQ(b.getPos(), 0);
    EXPECT_FALSE(b.cut(0, 1));
    // One text comes from the write and one from the cut.
    ASSERT_EQ(RaisedTexts().size(), 2u);
    EXPECT_EQ(RaisedTexts()[0], "csb is readonly...");
    EXPECT_FALSE(b.grow(4));
    {
        _exception::TryScope scope;
        EXPECT_THROW(b.writeUChar(0), _exception);
    }

    // A copy is owned and writable.
    _datastream ro(data.data(), 4);
    ro.skip(2);
    _datastream copy(ro);
    EXPECT_FALSE(copy.isReadOnly());
    // The copy takes over the cursor too, so the next write lands on bytes 2 and 3 of its own
    // block and leaves data alone.
    EXPECT_EQ(copy.getPos(), 2);
    EXPECT_EQ(copy.getCapacity(), 4);
    copy.writeUShort(0x0909);
    EXPECT_EQ(copy.getBuffer()[3], 9);
    EXPECT_EQ(data[3], 4);
    _datastream assigned(32);
    assigned = copy;
    EXPECT_TRUE(assigned.equalsBlock(4, "\x01\x02\x09\x09"));
    // The first four bytes agree, but the length counts as well.
    EXPECT_FALSE(assigned.equalsBlock(5, "\x01\x02\x09\x09\x00"));
}

TEST_F(Csb, MarksBracketSections)
{
    _datastream s(32);
    s.writeString("mrb").writeString("mrbx").writeString("/mrb");
    s.setPos(0);
    EXPECT_TRUE(s.checkMark("mrb"));
    EXPECT_EQ(s.getPos(), 5);
    EXPECT_TRUE(RaisedTexts().empty());

    // The next string is "mrbx", so a mark must match in full and not just as a prefix.
    EXPECT_FALSE(s.checkMark("mrb"));
    ASSERT_EQ(RaisedTexts().size(), 1u);
    EXPECT_EQ(RaisedTexts()[0], "_datastream check: expected mark 'mrb' not found...");
    EXPECT_EQ(s.getPos(), 7); // behind the length, so a reader outside a try can carry on
    // Steps over the four characters of "mrbx", which puts the cursor at "/mrb".
    s.skip(4);
    {
        _exception::TryScope scope;
        EXPECT_THROW(s.checkMark("party"), _exception);
    }
    // One byte cannot hold the two-byte length, so the check fails instead of reading on.
    _datastream empty(4);
    empty.reinit(0, 1, 0);
    EXPECT_FALSE(empty.checkMark("mrb"));
}

TEST_F(Csb, RewindWriteAndReinit)
{
    _datastream s(8);
    s.writeLong(0).writeLong(42);
    // Overwrites the start and leaves the cursor right behind the new value, not at the old end.
    // The argument's type sets the width, hence the explicit int32_t and uint16_t.
    s.rewindWrite(int32_t{7});
    EXPECT_EQ(s.getPos(), 4);
    EXPECT_EQ(s.getBuffer()[0], 7);
    s.rewindWrite(uint16_t{0xFFFF});
    EXPECT_EQ(s.getPos(), 2);

    s.reinit(6, 16, 16);
    EXPECT_EQ(s.getPos(), 6);
    EXPECT_EQ(s.getCapacity(), 16);
    // The cursor starts at 6, so ten bytes end exactly at the capacity of 16.
    s.writeBlock(std::string(10, 'q').data(), 10); // inside the capacity without growing
    EXPECT_EQ(s.getCapacity(), 16);
    s.reinit(8, 2, 0); // a capacity below the length still covers the length
    EXPECT_EQ(s.getCapacity(), 8);
}
