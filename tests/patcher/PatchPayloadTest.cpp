// The patch payload: writing and reading back, the exact layout, and refusal of every kind of damage.
#include "patcher/PatchPayload.h"

#include "support/TempDir.h"
#include "TestPatchFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// Marks are stored together with their terminating zero. Taking strlen + 1 characters keeps that
// zero, which the plain conversion from a C string would drop.
std::string Mark(const char* mark)
{
    return std::string(mark, std::strlen(mark) + 1);
}

// Writes the value low byte first by shifting, so the expected bytes don't depend on the byte
// order of the machine running the test: 18 becomes 12 00 00 00 in hex.
std::string U32(uint32_t v)
{
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// A stand-in program image holding the header mark once, as the real program does.
std::string Image()
{
    // The literal is split after \x7f because a hex escape takes in the hex digits that follow it,
    // and E is one. The mark is followed by a space here, not by a zero, and that is how it
    // differs from a real header.
    return std::string("\x7f"
                       "ELF image ") +
           kPatchDataMark + " more code";
}

class PatchPayload : public ::testing::Test
{
protected:
    // The image followed by a payload written with the writer functions.
    std::string build(const std::string& script, const std::string& readme,
                      const std::vector<StoredFile>& files, int64_t totalSkew = 0)
    {
        const std::string path = m_dir / "patch.bin";
        // The readme is stored under a full path with a drive letter, a form that is refused for
        // the files to install but accepted for this record.
        WriteTestPatch(path, Image(), {script, readme, files, "C:\\src\\readme.txt", totalSkew});
        return testsupport::ReadFile(path);
    }

    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(PatchPayload, EmptyFileListHasExactlyTheHeaderScriptReadmeAndEnd)
{
    const std::string bytes = build("function main() {}", "read me", {});
    std::string z1, z2;
    ASSERT_TRUE(CompressPatchData("function main() {}", z1));
    ASSERT_TRUE(CompressPatchData("read me", z2));
    // A record is the file mark, a two-byte name length that counts the zero, the name, the
    // compressed size, the uncompressed size and the data. "patch.script" has 12 characters, so
    // its length is 0x0d; the readme path has 17, so 0x12. The high length byte is added as a
    // separate string because a zero inside a literal would end it early.
    const std::string expected = Image() + Mark(kPatchDataMark) + U32(0) + Mark(kPatchFileMark) + "\x0d" +
                                 std::string(1, '\0') + Mark("patch.script") + U32(uint32_t(z1.size())) +
                                 U32(18) + z1 + Mark(kPatchReadmeMark) + Mark(kPatchFileMark) + "\x12" +
                                 std::string(1, '\0') + Mark("C:\\src\\readme.txt") +
                                 U32(uint32_t(z2.size())) + U32(7) + z2 + Mark(kPatchEndMark);
    EXPECT_EQ(bytes, expected);

    CPatchPayload payload;
    ASSERT_EQ(payload.parse(bytes), CPatchPayload::Status::Ok) << payload.errorText();
    // The image size is the offset at which the header mark starts, so the mark inside the image
    // must not be taken for it.
    EXPECT_EQ(payload.imageSize(), Image().size());
    // The script and the readme hold 18 and 7 bytes, yet the total stays 0 because it covers only
    // the files to install.
    EXPECT_EQ(payload.total(), 0u);
    EXPECT_TRUE(payload.files().empty());
    std::string text;
    ASSERT_TRUE(payload.extract(payload.script(), text));
    EXPECT_EQ(text, "function main() {}");
    ASSERT_TRUE(payload.extract(payload.readme(), text));
    EXPECT_EQ(text, "read me");
}

TEST_F(PatchPayload, FilesKeepTheirOrderDuplicatesAndEmptyOnesAndOnlyTheyCount)
{
    const std::string big(100000, 'x');
    // Two records share the name a.txt and must both survive, as the reader neither merges nor
    // sorts. The sizes are 5 + 0 + 5 + 100000, which is the 10 + big.size() expected below.
    const std::vector<StoredFile> files = {
        {"a.txt", "hello"}, {"gfx\\empty.bin", ""}, {"a.txt", "again"}, {"deep\\er\\big.dat", big}};
    CPatchPayload payload;
    ASSERT_EQ(payload.parse(build("script text", "readme text", files)), CPatchPayload::Status::Ok)
        << payload.errorText();
    EXPECT_EQ(payload.total(), 10u + big.size());
    ASSERT_EQ(payload.files().size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const PatchRecord& r = payload.files()[i];
        EXPECT_EQ(r.name, files[i].name);
        EXPECT_EQ(r.size, files[i].data.size());
        std::string data;
        ASSERT_TRUE(payload.extract(r, data));
        EXPECT_EQ(data, files[i].data);
    }
    EXPECT_GT(payload.files()[1].compressedSize, 0u); // an empty zlib stream still has its bytes
}

TEST_F(PatchPayload, EveryTruncationIsDamage)
{
    const std::string bytes = build("s", "r", {{"a", "abc"}, {"b\\c", "defgh"}});
    // Cut inside the header mark's four characters the payload is not found at all.
    const size_t payloadAt = Image().size() + 4;
    // The first cut keeps the four characters of the header mark but not its zero, and that
    // already counts as damage. The last cut lacks just the final zero of the end mark.
    for (size_t cut = payloadAt; cut < bytes.size(); ++cut) {
        CPatchPayload payload;
        EXPECT_EQ(payload.parse(bytes.substr(0, cut)), CPatchPayload::Status::Damaged) << cut;
        EXPECT_FALSE(payload.errorText().empty());
        // Records read completely before the cut must not remain visible after a refusal, or a
        // caller could install half a patch.
        EXPECT_TRUE(payload.files().empty());
    }
}

TEST_F(PatchPayload, DamagedMarksNamesSizesDataAndTotalsAreRefused)
{
    const std::string good = build("s", "r", {{"a", "abc"}});
    // Changes one bit in a copy of the good patch. The search starts behind the image so that the
    // mark inside the image is not the one hit. Flipping 0x20 turns a terminating zero into a
    // space.
    auto flipped = [&](const std::string& what, size_t offsetInWhat) {
        std::string b = good;
        const size_t at = b.find(what, Image().size());
        EXPECT_NE(at, std::string::npos) << what;
        b[at + offsetInWhat] ^= 0x20;
        return b;
    };
    // The start of a's record behind the file mark: length 2 with the low byte first, then the
    // letter and its zero. Searching for these four bytes finds the length field without computing
    // its offset.
    const std::string nameLengthOf_a = std::string("\x02") + '\0' + "a" + '\0';
    std::string longName = good;
    // Low byte first, 01 04 reads as 0x0401. Neither byte is zero, so a plain literal can be
    // passed.
    longName.replace(longName.find(nameLengthOf_a), 2, "\x01\x04"); // 1025
    std::string shortName = good;
    // A length of 1 has room for the zero alone, which means an empty name. The high byte is zero
    // and has to be appended explicitly.
    shortName.replace(shortName.find(nameLengthOf_a), 2, std::string("\x01") + '\0');
    std::string unterminated = good;
    // Offset 3 skips the two length bytes and the letter, and so lands on the name's zero.
    unterminated[unterminated.find(nameLengthOf_a) + 3] = 'x';
    std::string zlibDamage = good;
    // The end mark directly follows the last record's data, and a zlib stream ends with a
    // four-byte checksum. Two bytes before the mark is therefore the third checksum byte: the data
    // still unpacks, but the check fails.
    zlibDamage[zlibDamage.size() - Mark(kPatchEndMark).size() - 2] ^= 0x55; // inside a's checksum

    // For the two wrong sizes the total is summed from the stated sizes, so 4 agrees with 4, or 2
    // with 2, and the refusal has to come from unpacking three bytes. The "total" case is the
    // reverse: the record is right, and the header says 4 where the files add up to 3.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"mark zero", flipped(Mark(kPatchReadmeMark), 4)},
        {"file mark", flipped(Mark(kPatchFileMark), 2)},
        {"end mark", flipped(Mark(kPatchEndMark), 1)},
        {"name too long", longName},
        {"name too short", shortName},
        {"name without its zero", unterminated},
        {"zlib data", zlibDamage},
        {"size stated too large", build("s", "r", {{"a", "abc", 1}})},
        {"size stated too small", build("s", "r", {{"a", "abc", -1}})},
        {"total", build("s", "r", {{"a", "abc"}}, 1)},
        {"compressed size beyond the end", good.substr(0, good.size() - 1) + "\x01" + U32(0xffffffffu)},
    };
    for (const auto& c : cases) {
        CPatchPayload payload;
        EXPECT_EQ(payload.parse(c.bytes), CPatchPayload::Status::Damaged) << c.name;
    }
}

TEST_F(PatchPayload, NamesThatCouldLeaveTheTargetAreRefused)
{
    // These cover steps to the parent, a root given with either slash, drive letters with and
    // without a root, empty parts, single dots and a trailing separator. The bad name is in the
    // second record, so a check of the first record alone would not be enough.
    for (const char* name : {"..\\up.txt", "a\\..\\..\\up.txt", "\\root.txt", "/root.txt", "C:\\x.txt",
                             "c:x.txt", "a\\\\b.txt", ".\\a.txt", "a\\", "sub\\.\\a.txt"}) {
        CPatchPayload payload;
        EXPECT_EQ(payload.parse(build("s", "r", {{"ok.txt", "1"}, {name, "2"}})),
                  CPatchPayload::Status::Damaged)
            << name;
        // The message must quote the name exactly as stored, backslashes included.
        EXPECT_NE(payload.errorText().find(name), std::string::npos) << payload.errorText();
    }
    // Near misses that must pass: dots count only when they are a whole part of the path, and a
    // colon only as the second character, so "ab:c" is allowed. Backslashes come back as forward
    // slashes.
    const struct
    {
        const char* stored;
        const char* relative;
    } good[] = {
        {"a.txt", "a.txt"}, {"gfx\\sub\\b.tga", "gfx/sub/b.tga"}, {"..a\\b..", "..a/b.."}, {"ab:c", "ab:c"}};
    for (const auto& g : good) {
        std::string relative;
        EXPECT_TRUE(CheckStoredName(g.stored, relative)) << g.stored;
        EXPECT_EQ(relative, g.relative);
    }
}

TEST_F(PatchPayload, ProgramsWithoutAPayload)
{
    CPatchPayload payload;
    EXPECT_EQ(payload.parse(Image()), CPatchPayload::Status::NoPayload);
    // Without a payload the whole input counts as image.
    EXPECT_EQ(payload.imageSize(), Image().size());
    EXPECT_EQ(payload.parse("no mark at all"), CPatchPayload::Status::NoPayload);
    std::string damagedHeader = build("s", "r", {});
    // Changes the second character of the real header mark. The records behind it are intact, but
    // without a header the result is NoPayload, not Damaged.
    damagedHeader[Image().size() + 1] = 'P';
    EXPECT_EQ(payload.parse(damagedHeader), CPatchPayload::Status::NoPayload);
    EXPECT_EQ(payload.load(m_dir / "missing"), CPatchPayload::Status::Unreadable);
}

TEST(PatchData, DecompressionMustYieldExactlyTheStatedSize)
{
    std::string z, out;
    ASSERT_TRUE(CompressPatchData("abcdef", z));
    EXPECT_TRUE(DecompressPatchData(z, 6, out));
    EXPECT_EQ(out, "abcdef");
    // The stated size is exact in both directions. Bytes behind the end of the stream and a stream
    // lacking its last checksum byte are refused too.
    EXPECT_FALSE(DecompressPatchData(z, 5, out));
    EXPECT_FALSE(DecompressPatchData(z, 7, out));
    EXPECT_FALSE(DecompressPatchData(z + "junk", 6, out));
    EXPECT_FALSE(DecompressPatchData(z.substr(0, z.size() - 1), 6, out));
    // The output held "abcdef" from the successful call, so a failure must clear it.
    EXPECT_TRUE(out.empty());
}

TEST_F(PatchPayload, OpenedFromTheFileItReadsAsParsedWhereverTheHeaderFalls)
{
    // The file is searched in pieces of 1 MiB: headers just before, across and after a piece's end.
    constexpr size_t kPiece = 1 << 20;
    const std::vector<StoredFile> files = {{"a.txt", "hello"}, {"deep\\big.dat", std::string(600000, 'q')}};
    // The header mark takes five bytes with its zero. At kPiece - 5 it just fits into the first
    // piece, at kPiece - 3 it is split three and two, and at kPiece it opens the second piece.
    for (const size_t headerAt :
         {size_t(100), kPiece - 5, kPiece - 3, kPiece - 2, kPiece - 1, kPiece, kPiece + 1}) {
        // The filler leaves room for the leading byte, the four mark characters and the x: for 100
        // that is 1 + 94 + 4 + 1. The image's own mark thus lies right before the real header and
        // must be passed over.
        const std::string image = "\x7f" + std::string(headerAt - 1 - 4 - 1, 'i') + kPatchDataMark + "x";
        ASSERT_EQ(image.size(), headerAt);
        const std::string path = m_dir / "patch.bin";
        WriteTestPatch(path, image, {"script", "readme", files});
        CPatchPayload opened, parsed;
        ASSERT_EQ(opened.open(path, 2), CPatchPayload::Status::Ok) << headerAt << opened.errorText();
        // Parsing the complete bytes gives the reference: offsets found through open must equal
        // these, so they count from the start of the file and not from a piece.
        ASSERT_EQ(parsed.parse(testsupport::ReadFile(path)), CPatchPayload::Status::Ok) << headerAt;
        EXPECT_EQ(opened.imageSize(), headerAt);
        ASSERT_EQ(opened.files().size(), files.size());
        std::string data;
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(opened.files()[i].dataOffset, parsed.files()[i].dataOffset);
            ASSERT_TRUE(opened.extract(opened.files()[i], data));
            EXPECT_EQ(data, files[i].data);
        }
        ASSERT_TRUE(opened.extract(opened.script(), data));
        EXPECT_EQ(data, "script");
    }
    // Damage and a missing payload read from the file are refused as from memory.
    const std::string path = m_dir / "patch.bin";
    std::string bytes = build("s", "r", {{"a", "abc"}});
    bytes[bytes.size() - Mark(kPatchEndMark).size() - 2] ^= 0x55;
    // The temporary stream is closed at the end of the statement, so the bytes are on file before
    // open reads them.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    CPatchPayload payload;
    EXPECT_EQ(payload.open(path, 2), CPatchPayload::Status::Damaged);
    EXPECT_NE(payload.errorText().find("'a' is damaged"), std::string::npos) << payload.errorText();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 1);
    EXPECT_EQ(payload.open(path), CPatchPayload::Status::Damaged);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Image();
    EXPECT_EQ(payload.open(path), CPatchPayload::Status::NoPayload);
    EXPECT_EQ(payload.open(m_dir / "missing"), CPatchPayload::Status::Unreadable);
}
