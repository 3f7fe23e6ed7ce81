// serialbuffers: typed access at the cursor, fixed-length texts, copies, handles and the "vb" record.
#include "zaririvo_lib/ScriptSerialBuffer.h"
#include "zaririvo_lib/ScriptBasicTypes.h"
#include "kmgen_lib/csb.h"

#include "zaririvo_lib/RaisedErrors.h"
#include "zaririvo_lib/RegisteredCall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Checks a script value that wraps a byte buffer with one cursor, moved by reads and writes alike,
// so data just written is read back only after a seek to the start. Writes can grow the buffer,
// while reads and seeks are held to what it has. The later tests take the same buffer through
// assignment, handle numbers, the saved record and the members registered for scripts. Refused
// operations return false, and where raised errors matter a collector is created before the calls
// it counts.
TEST(SerialBuffer, WritesAndReadsAtTheCursor)
{
    CScriptSerialBuffer sb;
    ASSERT_TRUE(sb.alloc(8));
    sb.writeLong(1);
    sb.writeShort(-2);
    // The byte goes in as int8_t -1 and must come back as uint8_t 255, so the bit pattern is kept.
    sb.writeByte(static_cast<int8_t>(255));
    // length() is the cursor, not the capacity: 4 + 2 + 1 = 7 of the 8 allocated bytes.
    EXPECT_EQ(sb.length(), 7);
    EXPECT_TRUE(sb.seek(0));
    int32_t l;
    int16_t s;
    uint8_t b;
    ASSERT_TRUE(sb.readLong(l));
    ASSERT_TRUE(sb.readShort(s));
    ASSERT_TRUE(sb.readByte(b));
    EXPECT_EQ(l, 1);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(b, 255);
}

TEST(SerialBuffer, SeekStaysInsideTheCapacity)
{
    CScriptSerialBuffer sb;
    sb.alloc(8);
    sb.seek(3);
    // With capacity 8 the valid positions are 0 to 7. Even 8, just past the last byte, is refused,
    // and a refused seek leaves the cursor at 3.
    for (int32_t pos : {8, 9, -1}) {
        EXPECT_FALSE(sb.seek(pos));
        EXPECT_EQ(sb.length(), 3);
    }
    EXPECT_TRUE(sb.seek(7));
}

TEST(SerialBuffer, WithoutBufferNothingHappens)
{
    CScriptSerialBuffer sb;
    // Without alloc() the write is dropped and creates no buffer, so length and value are still 0
    // below.
    sb.writeLong(5);
    int32_t v = 9;
    EXPECT_FALSE(sb.readLong(v));
    EXPECT_EQ(sb.length(), 0);
    EXPECT_EQ(sb.getValue(), 0);
}

TEST(SerialBuffer, FixedLengthTexts)
{
    CScriptSerialBuffer sb;
    sb.alloc(4);
    // A text shorter than its field is padded with zeros: "abc" in 5 bytes leaves two of them.
    ASSERT_TRUE(sb.writeString("abc", 5));
    // A longer text is cut to the field without a terminator. The two fields need 5 + 3 = 8 bytes,
    // so the buffer grows past the allocated 4.
    sb.writeString("toolong", 3);
    ASSERT_EQ(sb.length(), 8);
    const uint8_t* bytes = sb.getBuffer()->getBuffer();
    // The explicit length 8 makes the comparison cover the embedded zeros, where a plain C string
    // would end after "abc".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 8), std::string("abc\0\0too", 8));

    km::_string text;
    sb.seek(0);
    ASSERT_TRUE(sb.readString(5, text));
    EXPECT_STREQ(text.getText(), "abc");
    sb.seek(0);
    // A read of n bytes yields at most n - 1 characters, so 3 bytes of "abc" give "ab" and a read
    // of 1 gives an empty text.
    ASSERT_TRUE(sb.readString(3, text));
    EXPECT_STREQ(text.getText(), "ab");
    sb.seek(0);
    ASSERT_TRUE(sb.readString(1, text));
    EXPECT_STREQ(text.getText(), "");
}

TEST(SerialBuffer, RefusesLengthsAndReadsOutsideTheBuffer)
{
    CScriptSerialBuffer sb;
    sb.alloc(6);
    km::_string text("kept");
    RaisedErrors errors;
    EXPECT_FALSE(sb.writeString("x", 0));
    EXPECT_FALSE(sb.readString(0, text));
    EXPECT_FALSE(sb.readString(CScriptSerialBuffer::MAX_TEXT_READ + 1, text));
    // Reads do not grow the buffer: 7 bytes are refused at capacity 6, and the target text keeps
    // its old content.
    EXPECT_FALSE(sb.readString(7, text));
    EXPECT_STREQ(text.getText(), "kept");
    // From position 4 only 2 of the 6 bytes remain, too few for a long. The failed read must not
    // move the cursor.
    sb.seek(4);
    int32_t l = 1;
    EXPECT_FALSE(sb.readLong(l));
    EXPECT_EQ(sb.length(), 4);
    EXPECT_FALSE(sb.alloc(-1));
    // One error for each refused call: four text calls, the long read and the negative alloc.
    EXPECT_EQ(errors.texts().size(), 6u);
}

TEST(SerialBuffer, AssignmentTakesBuffersAndHandlesButNoOtherNumbers)
{
    km::csb received(4);
    received.writeLong(0x11223344);
    CScriptSerialBuffer sb;
    {
        CScriptSerialBufferHandle handle(received);
        ASSERT_TRUE(sb.setValue(handle.get()));
        // The cursor starts at 0 although `received` stands at 4 after its write, so the value can
        // be read at once.
        EXPECT_EQ(sb.length(), 0);
        int32_t v;
        ASSERT_TRUE(sb.readLong(v));
        EXPECT_EQ(v, 0x11223344);

        CScriptIntValue number;
        // A handle is a plain number, so it still works after passing through an int value.
        number.setValue(handle.get());
        CScriptSerialBuffer other;
        EXPECT_TRUE(other.assignFrom(&number));
        EXPECT_EQ(other.getBuffer()->getCapacity(), 4);
        CScriptSerialBuffer copy;
        EXPECT_TRUE(copy.assignFrom(&sb));
        EXPECT_EQ(std::memcmp(copy.getBuffer()->getBuffer(), sb.getBuffer()->getBuffer(), 4), 0);
        EXPECT_EQ(copy.getBuffer()->getGrowStep(), 4);
    }
    RaisedErrors errors;
    // The temporary handle ends with this statement, so its number no longer designates a buffer
    // when it is tried below.
    const int32_t stale = CScriptSerialBufferHandle(received).get();
    for (int32_t v : {123, stale}) {
        EXPECT_FALSE(sb.setValue(v)) << v;
        // The value reads 1 with a buffer and 0 without one. A refused number must not drop the
        // buffer already held.
        EXPECT_EQ(sb.getValue(), 1) << "the own buffer stays";
    }
    CScriptStringValue text;
    text.setText("abc");
    EXPECT_FALSE(sb.assignFrom(&text));
    EXPECT_EQ(errors.texts().size(), 3u);
    // Zero is the one plain number accepted here, and it releases the buffer.
    EXPECT_TRUE(sb.setValue(0));
    EXPECT_EQ(sb.getBuffer(), nullptr);
}

TEST(SerialBuffer, SavedRecordHoldsTheWrittenPart)
{
    CScriptSerialBuffer sb;
    sb.alloc(16);
    sb.writeString("abcdef", 6);
    km::_datastream stream(128);
    ASSERT_TRUE(sb.save(stream));
    // Layout: opening tag with a 16-bit length, capacity 16, written size 6, grow step 16, a zero
    // byte, the 6 written bytes and the closing tag. The 10 unused bytes of capacity are not
    // saved.
    const uint8_t expected[] = {2, 0, 'v', 'b', 16,  0,   0,   0,   6,   0, 0, 0,   16,  0,
                                0, 0, 0,   'a', 'b', 'c', 'd', 'e', 'f', 3, 0, '/', 'v', 'b'};
    ASSERT_EQ(stream.getPos(), static_cast<int32_t>(sizeof expected));
    EXPECT_EQ(std::memcmp(stream.getBuffer(), expected, sizeof expected), 0);

    CScriptSerialBuffer loaded;
    km::_datastream in(stream.getBuffer(), stream.getPos());
    ASSERT_TRUE(loaded.load(in));
    const km::csb* buffer = loaded.getBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->getCapacity(), 16);
    EXPECT_EQ(buffer->getPos(), 6);
    EXPECT_EQ(buffer->getGrowStep(), 16);
    EXPECT_FALSE(buffer->isReadOnly());
    EXPECT_EQ(std::memcmp(buffer->getBuffer(), "abcdef", 6), 0);
    // Loading restores the cursor behind the saved data, so this write appends: 6 + 4 = 10.
    loaded.writeLong(7);
    EXPECT_EQ(loaded.length(), 10);
}

TEST(SerialBuffer, SavedRecordWithoutBuffer)
{
    CScriptSerialBuffer sb;
    km::_datastream stream(32);
    sb.save(stream);
    // A capacity of 0 stands for no buffer, and the closing tag follows it directly.
    const uint8_t expected[] = {2, 0, 'v', 'b', 0, 0, 0, 0, 3, 0, '/', 'v', 'b'};
    ASSERT_EQ(stream.getPos(), static_cast<int32_t>(sizeof expected));
    EXPECT_EQ(std::memcmp(stream.getBuffer(), expected, sizeof expected), 0);

    CScriptSerialBuffer loaded;
    // The target holds a buffer beforehand to show that loading an empty record removes it.
    loaded.alloc(4);
    km::_datastream in(stream.getBuffer(), stream.getPos());
    ASSERT_TRUE(loaded.load(in));
    EXPECT_EQ(loaded.getBuffer(), nullptr);
}

TEST(SerialBuffer, LoadRefusesSizesTheRecordDoesNotBack)
{
    struct Case
    {
        // In order: more written than the capacity, negative capacity, fewer bytes than claimed,
        // negative written size, negative grow step. In the third case the closing tag's 5 bytes
        // follow the 5 data bytes, so 10 remain for the 8 claimed and the stream's length alone
        // does not show the shortfall.
        int32_t capacity, written, growStep, bytesThere;
    } cases[] = {{4, 6, 4, 6}, {-4, 0, 4, 0}, {16, 8, 4, 5}, {16, -1, 4, 0}, {16, 2, -3, 2}};
    for (const Case& c : cases) {
        km::_datastream stream(64);
        stream.writeString("vb");
        stream.writeLong(c.capacity).writeLong(c.written).writeLong(c.growStep).writeUChar(0);
        for (int32_t i = 0; i < c.bytesThere; ++i)
            stream.writeUChar(static_cast<uint8_t>(i));
        stream.writeString("/vb");
        km::_datastream in(stream.getBuffer(), stream.getPos());
        RaisedErrors errors;
        CScriptSerialBuffer sb;
        EXPECT_FALSE(sb.load(in)) << c.capacity << " " << c.written;
        EXPECT_EQ(sb.getBuffer(), nullptr);
        EXPECT_EQ(errors.texts().size(), 1u);
    }
}

TEST(SerialBuffer, BoundMembers)
{
    CScriptContext context(0);
    CScriptSerialBuffer sb;
    // Called from a script without a buffer, the read returns this marker value as its result.
    EXPECT_EQ(RegisteredCall(context, "serialbuffer.rLong", {}).result(&sb), static_cast<int32_t>(0xDEADBEEF));
    EXPECT_EQ(RegisteredCall(context, "serialbuffer.length", {}).result(&sb), 0);
    RegisteredCall(context, "serialbuffer.alloc", {8}).run(&sb);
    RegisteredCall(context, "serialbuffer.wLong", {1}).run(&sb);
    RegisteredCall(context, "serialbuffer.wShort", {-2}).run(&sb);
    RegisteredCall(context, "serialbuffer.wByte", {255}).run(&sb);
    RegisteredCall(context, "serialbuffer.wString", {"abc", 5}).run(&sb);
    // 4 + 2 + 1 + 5 = 12, so the bound writes also grow the buffer past the allocated 8.
    EXPECT_EQ(RegisteredCall(context, "serialbuffer.length", {}).result(&sb), 12);
    RegisteredCall(context, "serialbuffer.seek", {0}).run(&sb);
    EXPECT_EQ(RegisteredCall(context, "serialbuffer.rLong", {}).result(&sb), 1);
    EXPECT_EQ(RegisteredCall(context, "serialbuffer.rShort", {}).result(&sb), -2);
    EXPECT_EQ(RegisteredCall(context, "serialbuffer.rByte", {}).result(&sb), 255);
    CScriptStringValue text;
    // The text comes back through the by-reference first argument.
    RegisteredCall(context, "serialbuffer.rString", {&text, 5}).run(&sb);
    EXPECT_STREQ(text.getText(), "abc");

    RegisteredCall rLongWithArgument(context, "serialbuffer.rLong", {1});
    // The argument count is refused by the check alone, without running the call.
    EXPECT_FALSE(rLongWithArgument.check());
    EXPECT_STREQ(rLongWithArgument.line().get(), "0 parameters expected...");
    EXPECT_STREQ(UsageOf(context, "serialbuffer.rString"), "(str&,lLen)");
}
