// The binary file class: byte-exact encodings, guarded string reads, checks and text lines.
#include "kmgen_lib/_file.h"
#include "kmgen_lib/csb.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, the same as an empty file, so a size of 0
// does not prove that the file exists.
Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text is built from an iterator range, which keeps zero bytes; building it from a char
// pointer would stop at the first one.
std::string WriteBytes(const testsupport::TempDir& dir, const std::string& name, const Bytes& bytes)
{
    return dir.write(name, std::string(bytes.begin(), bytes.end()));
}

} // namespace

TEST(File, WritesLittleEndianValuesAndStringsByteExact)
{
    testsupport::TempDir dir;
    const std::string path = dir / "out.bin";
    km::_file f;
    ASSERT_TRUE(f.open(path.c_str(), "wb"));
    // A string is stored as a 16-bit length that counts the terminator, then the characters and
    // the zero. "abc" becomes 04 00 61 62 63 00, and the null below is stored like an empty text,
    // 01 00 00.
    f.writeString("abc");
    f.writeString(nullptr);
    f.writeShort(-2);
    f.writeLong(0x12345678);
    f.writeFloat(1.0f);
    f.writeUChar(0xAB);
    // writeText adds a terminator but no length, while puts adds neither, which is why the
    // expected bytes end in 'y' without a zero.
    f.writeText("[pd]");
    f.puts("xy");
    // The file has to be closed before ReadBytes looks at it, since buffered bytes may not have
    // reached the disk yet.
    ASSERT_TRUE(f.close());

    const Bytes expected = {0x04, 0x00, 'a',  'b',  'c',  0x00, 0x01, 0x00, 0x00,
                            0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80,
                            0x3F, 0xAB, '[',  'p',  'd',  ']',  0x00, 'x',  'y'};
    EXPECT_EQ(ReadBytes(path), expected);

    ASSERT_TRUE(f.open(path.c_str(), "rb"));
    // Has to start as null, because readString frees what the pointer holds before it stores the
    // new block.
    char* text = nullptr;
    ASSERT_TRUE(f.readString(&text));
    EXPECT_STREQ(text, "abc");
    char empty[4];
    ASSERT_TRUE(f.readStringTo(empty));
    EXPECT_STREQ(empty, "");
    int16_t s = 0;
    int32_t l = 0;
    float fl = 0;
    uint8_t u = 0;
    // Values carry no type mark in the file, so the reads must follow the order of the writes. The
    // && chain keeps that order and stops at the first failure.
    EXPECT_TRUE(f.readShort(s) && f.readLong(l) && f.readFloat(fl) && f.readUChar(u));
    EXPECT_EQ(s, -2);
    EXPECT_EQ(l, 0x12345678);
    EXPECT_EQ(fl, 1.0f);
    EXPECT_EQ(u, 0xAB);
    EXPECT_TRUE(f.expectText("[pd]"));
    EXPECT_FALSE(f.hasError());
    ASSERT_TRUE(f.seekSet(0));
    EXPECT_TRUE(f.readString(&text)); // replaces (and frees) the previous text
    EXPECT_STREQ(text, "abc");
    // The block returned by readString belongs to the caller and is released with delete[].
    delete[] text;
}

// The stored length is file data and may be wrong in either direction. FF 7F claims 32767 bytes
// where two follow, and FE FF is -2 as a signed 16-bit value. Both must fail even though the first
// would fit the 40000-byte buffer.
TEST(File, StringLengthsFromTheFileNeverOverflowTheDestination)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        // Size of the buffer handed to readStringTo. Text and terminator must both fit: "abc"
        // needs 4 bytes, so 3 is refused whether or not the zero is in the file.
        size_t size;
        bool ok;
        // What the buffer must hold afterwards; a failed read leaves an empty text, not a partial
        // one.
        const char* text;
        bool allocatedOk; // readString sizes its block by the stored length
    } cases[] = {
        {"fits exactly", {4, 0, 'a', 'b', 'c', 0}, 4, true, "abc", true},
        {"longer than the buffer", {4, 0, 'a', 'b', 'c', 0}, 3, false, "", true},
        {"longer than the data", {0xFF, 0x7F, 'a', 'b'}, 40000, false, "", false},
        {"negative length", {0xFE, 0xFF, 'a', 'b'}, 16, false, "", false},
        {"terminator missing, room left", {3, 0, 'a', 'b', 'c'}, 8, true, "abc", true},
        {"terminator missing, no room", {3, 0, 'a', 'b', 'c'}, 3, false, "", true},
        {"zero length", {0, 0}, 4, true, "", true},
        {"length cut off", {4}, 4, false, "", false},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteBytes(dir, "s.bin", c.bytes);
        // A canary behind the buffer catches writes past its size.
        std::vector<char> memory(c.size + 8, '#');
        km::_file f;
        ASSERT_TRUE(f.open(path.c_str(), "rb"));
        EXPECT_EQ(f.readStringTo(memory.data(), c.size), c.ok);
        EXPECT_STREQ(memory.data(), c.text);
        EXPECT_EQ(std::string(memory.end() - 8, memory.end()), "########");
        // A file too short for the 2-byte length fails without setting the error flag. The flag is
        // expected where a length was read but its string could not be delivered.
        EXPECT_EQ(f.hasError(), !c.ok && c.bytes.size() >= 2);

        ASSERT_TRUE(f.open(path.c_str(), "rb"));
        char* text = nullptr;
        // A destination that was too small above is no obstacle here: the stored length 4 gives a
        // block that holds "abc" and its zero.
        ASSERT_EQ(f.readString(&text), c.allocatedOk);
        // Of the inputs that succeed, only the zero length is two bytes long, so the size tells
        // which text to expect.
        if (c.allocatedOk)
            EXPECT_STREQ(text, c.bytes.size() > 2 ? "abc" : "");
        else
            EXPECT_EQ(text, nullptr);
        delete[] text;
    }
}

TEST(File, WriteStringRefusesTextsTooLongForTheLength)
{
    testsupport::TempDir dir;
    const std::string path = dir / "long.bin";
    km::_file f;
    ASSERT_TRUE(f.open(path.c_str(), "wb"));
    // 32766 characters and the terminator make 32767, the largest signed 16-bit length, stored as
    // FF 7F. One more character would not fit the length field.
    EXPECT_TRUE(f.writeString(std::string(32766, 'x').c_str()));
    EXPECT_FALSE(f.hasError());
    EXPECT_FALSE(f.writeString(std::string(32767, 'x').c_str()));
    EXPECT_TRUE(f.hasError());
    f.close();
    const Bytes bytes = ReadBytes(path);
    // The size counts just the first string with its length, so the refused one wrote nothing, not
    // even a length.
    ASSERT_EQ(bytes.size(), 2u + 32767u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0x7F);
}

TEST(File, ExpectChecksSetAStickyErrorUntilCleared)
{
    testsupport::TempDir dir;
    // The data are the text "[CCHK]" with its zero, a 16-bit 7 and a 32-bit 9, both low byte
    // first.
    const std::string path = WriteBytes(dir, "m.bin", {'[', 'C', 'C', 'H', 'K', ']', 0, 7, 0, 9, 0, 0, 0});
    km::_file f;
    ASSERT_TRUE(f.open(path.c_str(), "rb"));
    // The wrong text is as long as the stored one, so the failed check still moves past those 7
    // bytes and the next read starts at the 7.
    EXPECT_FALSE(f.expectText("[SCRY]"));
    EXPECT_TRUE(f.hasError());
    EXPECT_TRUE(f.expectShort(7));
    EXPECT_TRUE(f.hasError()) << "the flag stays until clearError";
    f.clearError();
    EXPECT_FALSE(f.hasError());
    // The stored value is 9. The mismatch uses up the last four bytes, so the check after it fails
    // for lack of data instead.
    EXPECT_FALSE(f.expectLong(10));
    EXPECT_TRUE(f.hasError());
    f.clearError();
    EXPECT_FALSE(f.expectLong(1)) << "nothing left to read";
    EXPECT_TRUE(f.isEof());
}

TEST(File, ReadAllTakesTheWholeFileOrRefusesMoreThanIsThere)
{
    testsupport::TempDir dir;
    const std::string path = dir.write("ten.bin", "0123456789");
    km::_file f;
    ASSERT_TRUE(f.open(path.c_str(), "rb"));
    // A count of 0 asks for the whole file.
    const uint8_t* all = f.readAll(0);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(std::memcmp(all, "0123456789", 11), 0) << "ten bytes and a zero behind them";

    ASSERT_TRUE(f.seekSet(6));
    EXPECT_EQ(f.tell(), 6);
    // From offset 6 four bytes remain, so five are refused. The refusal leaves the position alone,
    // since readAll(4) below still gets "6789".
    EXPECT_EQ(f.readAll(5), nullptr);
    EXPECT_TRUE(f.hasError());
    f.clearError();
    const uint8_t* tail = f.readAll(4);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(std::memcmp(tail, "6789", 4), 0);
    EXPECT_TRUE(f.seekEnd(-3));
    EXPECT_TRUE(f.seekCur(1));
    // Three before the end of ten bytes is 7, and one further is 8.
    EXPECT_EQ(f.tell(), 8);
}

TEST(File, TextModeLinesLoseTheCarriageReturn)
{
    testsupport::TempDir dir;
    const std::string path = dir.write("t.txt", "first\r\nsecond\nlast");
    char line[64];
    km::_file f;
    ASSERT_TRUE(f.open(path.c_str(), "rt"));
    // The count includes the newline but not the dropped carriage return: "first" and '\n' make 6.
    EXPECT_EQ(f.readLine(line, sizeof line), 6);
    EXPECT_STREQ(line, "first\n");
    EXPECT_EQ(f.readLine(line, sizeof line), 7);
    // A buffer of 3 takes two characters and the terminator. The rest of the line, "st", is left
    // for the next call, and the 0 after that marks the end.
    EXPECT_EQ(f.readLine(line, 3), 2);
    EXPECT_STREQ(line, "la");
    EXPECT_EQ(f.readLine(line, sizeof line), 2);
    EXPECT_EQ(f.readLine(line, sizeof line), 0);

    // Binary mode keeps the carriage return, so the same line now counts 7.
    ASSERT_TRUE(f.open(path.c_str(), "rb"));
    EXPECT_EQ(f.readLine(line, sizeof line), 7);
    EXPECT_STREQ(line, "first\r\n");
}

TEST(File, OpenMatchesLetterCaseOfWindowsPaths)
{
    testsupport::TempDir dir;
    dir.write("Data/Sub/File.BIN", "abc");
    km::_file f;
    EXPECT_TRUE(f.open((dir.path() + "\\data\\SUB\\file.bin").c_str(), "rb"));
    // The existing folders are found in their own spelling, while the new file keeps the spelling
    // given. Without that, a case-sensitive disk would get a second folder tree or a failed open.
    ASSERT_TRUE(f.open((dir.path() + "\\DATA\\sub\\New.bin").c_str(), "wb"));
    f.close();
    EXPECT_EQ(ReadBytes(dir / "Data/Sub/New.bin").size(), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "Data/Sub/New.bin"));
    EXPECT_FALSE(f.open((dir.path() + "\\data").c_str(), "rb")) << "a folder is no file";
    // The file exists, so it is the unknown mode that makes this fail.
    EXPECT_FALSE(f.open((dir.path() + "\\data\\sub\\file.bin").c_str(), "q"));
}

TEST(File, WithoutAStreamEverythingFailsQuietly)
{
    km::_file f;
    char line[8] = "x";
    int32_t value = 5;
    EXPECT_TRUE(f.hasError());
    EXPECT_TRUE(f.isEof());
    EXPECT_EQ(f.tell(), 0);
    EXPECT_EQ(f.readAll(0), nullptr);
    EXPECT_FALSE(f.puts("x"));
    EXPECT_EQ(f.readLine(line, sizeof line), 0);
    EXPECT_FALSE(f.readLong(value));
    // A failed read leaves the caller's variable as it was.
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(f.seekSet(0));
    EXPECT_FALSE(f.open("no\\such\\file.bin", "rb"));
}

TEST(File, SerialBuffersTravelWithTheirWrittenPart)
{
    testsupport::TempDir dir;
    const std::string path = dir / "csb.bin";
    // Room for 16 bytes, of which 6 get written. The file holds a 32-bit count of 6 and those 6
    // bytes, not the unused room.
    km::csb out(16);
    out.writeLong(0x01020304);
    out.writeShort(5);
    km::_file f;
    ASSERT_TRUE(f.open(path.c_str(), "wb"));
    ASSERT_TRUE(f.writeCsb(out));
    f.close();
    EXPECT_EQ(ReadBytes(path), (Bytes{6, 0, 0, 0, 4, 3, 2, 1, 5, 0}));

    km::csb in(4);
    // The two bytes already in the buffer must survive: the 6 bytes read are appended behind them,
    // giving position 8, which is past the initial size of 4 and so needs the buffer to grow.
    in.writeShort(9);
    ASSERT_TRUE(f.open(path.c_str(), "rb"));
    ASSERT_TRUE(f.readToCsb(in));
    EXPECT_EQ(in.getPos(), 8);
    // One position serves writing and reading, so it has to go back to 0 before the values are
    // read.
    in.setPos(0);
    int16_t first = 0, last = 0;
    int32_t middle = 0;
    in.readShort(first);
    in.readLong(middle);
    in.readShort(last);
    EXPECT_EQ(first, 9);
    EXPECT_EQ(middle, 0x01020304);
    EXPECT_EQ(last, 5);
}

TEST(File, SerialBufferCountsFromTheFileAreChecked)
{
    testsupport::TempDir dir;
    enum Kind { Growing, Fixed, ReadOnly };
    struct Case
    {
        const char* what;
        Bytes bytes;
        Kind kind;
        // Separates the two reasons for a refusal: bad counts in the file set the file's error
        // flag, while a target that cannot take good data leaves the flag clear.
        bool error;
    } cases[] = {
        {"count beyond the data", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2}, Growing, true},
        {"negative count", {0xFE, 0xFF, 0xFF, 0xFF, 1, 2}, Growing, true},
        {"fixed buffer without room", {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, Fixed, false},
        {"read-only buffer", {2, 0, 0, 0, 1, 2}, ReadOnly, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteBytes(dir, "c.bin", c.bytes);
        const uint8_t memory[4] = {};
        // The targets are built anew in each pass, so a position of 0 at the end shows that the
        // refused read moved nothing.
        km::csb growing(4);
        km::csb fixed;
        fixed.reinit(0, 4, 0);
        km::csb readOnly(memory, sizeof memory);
        km::csb& target = c.kind == Growing ? growing : c.kind == Fixed ? fixed : readOnly;
        km::_file f;
        ASSERT_TRUE(f.open(path.c_str(), "rb"));
        EXPECT_FALSE(f.readToCsb(target));
        EXPECT_EQ(f.hasError(), c.error);
        EXPECT_EQ(target.getPos(), 0);
    }
}
