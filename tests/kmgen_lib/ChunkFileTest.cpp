// Chunk files: byte-exact layout of appends and links, navigation, data I/O, deletes, damaged files.
#include "kmgen_lib/ChunkFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using km::CChunkFile;
using Bytes = std::vector<uint8_t>;

namespace {

// Checks a tree of named chunks kept in one file, both through CChunkFile and byte by byte. The
// helpers put together the expected file, or a damaged one, from the magic "CCHK", 60-byte headers
// and data. A header holds file positions: its own, its first sub-chunk, next, previous and
// parent, where 0 means no link, then the data's size and position and a 32-byte name. CChunkFile
// has one current chunk: adds, steps and finds move it, and the data calls work on it.
Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The temporary stream is closed at the end of the statement, so a
// CChunkFile opened next sees all the bytes.
void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Lowest byte first, whatever the machine's own order: 127 becomes 7F 00 00 00. The shift is done
// unsigned, so -1 gives four FF bytes.
void putInt(Bytes& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// The name field of a chunk made by addChunk and then named.
Bytes freshName(const std::string& name)
{
    Bytes field;
    // Eight times four bytes fill the 32-byte field. The name and its zero overwrite only the
    // front, so "[info]" replaces 7 bytes and 25 filler bytes remain. A name may have at most 31
    // characters here, or the zero would land behind the field.
    for (int i = 0; i < 8; ++i)
        field.insert(field.end(), {0xBA, 0xAD, 0xF0, 0x0D});
    std::copy(name.begin(), name.end(), field.begin());
    field[name.size()] = 0;
    return field;
}

// Seven numbers of 4 bytes and the 32-byte name make 60, which is why the data position is own +
// 60. The positions are taken as given, so a test can also pass wrong ones.
Bytes header(int32_t own, int32_t sub, int32_t next, int32_t prev, int32_t parent, int32_t size,
             const Bytes& nameField)
{
    Bytes out;
    for (int32_t v : {own, sub, next, prev, parent, size, own + 60})
        putInt(out, v);
    out.insert(out.end(), nameField.begin(), nameField.end());
    return out;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Writes the data as the chunk's whole content.
void addNamed(CChunkFile& f, bool sub, const char* name, const std::string& data)
{
    // The added chunk becomes the current one, so the write goes into it. A sub-chunk goes below
    // the chunk that was current, otherwise the new one joins that chunk's row. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_TRUE(sub ? f.addSubChunk(name) : f.addChunk(name)) << f.getErrorText();
    ASSERT_TRUE(f.writeChunkData(data.data(), static_cast<int32_t>(data.size()))) << f.getErrorText();
}

std::string readAll(CChunkFile& f)
{
    // Needs a valid current chunk, as the size is -1 without one. The read starts at the current
    // read position, so a second call succeeds only after a step or find has gone back to the
    // data's start.
    std::string data(static_cast<size_t>(f.getChunkDataSize()), '\0');
    EXPECT_TRUE(f.readChunkData(static_cast<int32_t>(data.size()), data.data())) << f.getErrorText();
    return data;
}

// The chunk names of the whole tree, depth first, with "(" and ")" around sub-chunks.
std::string outline(CChunkFile& f)
{
    std::string out;
    // Starts at the current chunk, not at the row's first, so callers stand on the first chunk.
    // Afterwards the last chunk of the row is current, because a step that finds no next chunk
    // stays where it is.
    do {
        out += f.getChunkName() + "=" + readAll(f);
        if (f.gotoSubChunk()) {
            out += "(" + outline(f) + ")";
            // The recursion ends on the last sub-chunk; without the way back up, the loop would go
            // on in the wrong row.
            f.gotoParentChunk();
        }
        out += " ";
    } while (f.gotoNextChunk());
    // Removes the last separator. The loop body runs at least once, so there is one to remove.
    out.pop_back();
    return out;
}

class ChunkFile : public ::testing::Test
{
protected:
    testsupport::TempDir dir;
    // Built from dir, which therefore has to be declared first.
    std::string path = dir / "test.chk";
};

} // namespace

TEST_F(ChunkFile, NewFileWithOneInfoChunk)
{
    CChunkFile f;
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kCreate));
    ASSERT_TRUE(f.addChunk());
    ASSERT_TRUE(f.setChunkName("[info]"));
    ASSERT_TRUE(f.writeChunkData("12345678", 8));
    f.close();
    // The header stands at 4 behind the magic, the data at 4 + 60 = 64, and the file ends at 72.
    const Bytes expected = text("CCHK") + header(4, 0, 0, 0, 0, 8, freshName("[info]")) + text("12345678");
    ASSERT_EQ(expected.size(), 72u);
    EXPECT_EQ(readBytes(path), expected);

    // Opening makes the first chunk current without a step.
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kRead));
    EXPECT_EQ(f.getChunkPos(), 4);
    EXPECT_EQ(f.getChunkDataSize(), 8);
    EXPECT_EQ(f.getChunkHeader().dataPos, 64);
    EXPECT_EQ(f.getChunkName(), "[info]");
}

TEST_F(ChunkFile, SiblingAndLateSubChunkLinks)
{
    CChunkFile f;
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kCreate));
    addNamed(f, false, "A", "aa");
    addNamed(f, false, "B", "b");
    // B is current after its add. Going back to A makes S a sub-chunk of A, although its bytes are
    // appended at the end of the file.
    ASSERT_TRUE(f.gotoPrevChunk());
    addNamed(f, true, "S", "sss"); // behind B, though it belongs to A
    addNamed(f, false, "T", "");   // a second sub-chunk of A
    f.close();

    // A sub-chunk keeps the name bytes of the header written last before it (here A's).
    Bytes subName = freshName("A");
    // One letter is enough: the zero behind "A" already ends the new name.
    subName[0] = 'S';
    Bytes secondSubName = freshName("T");
    // The positions add up from header and data sizes: A at 4, B at 4 + 60 + 2 = 66, S at 66 + 60
    // + 1 = 127, T at 127 + 60 + 3 = 190. A's sub link and S's next link were 0 at first and are
    // filled in by the later adds.
    const Bytes expected = text("CCHK") + header(4, 127, 66, 0, 0, 2, freshName("A")) + text("aa") +
                           header(66, 0, 0, 4, 0, 1, freshName("B")) + text("b") +
                           header(127, 0, 190, 0, 4, 3, subName) + text("sss") +
                           header(190, 0, 0, 127, 4, 0, secondSubName);
    EXPECT_EQ(readBytes(path), expected);

    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kMemoryImage));
    EXPECT_EQ(outline(f), "A=aa(S=sss T=) B=b");
    // The walk ended on B, so this counts the top row.
    EXPECT_EQ(f.getChunkCount(), 2);
    ASSERT_TRUE(f.gotoChunkAtPos(4));
    EXPECT_EQ(f.getSubChunkCount(), 2);
    ASSERT_TRUE(f.gotoSubChunk());
    EXPECT_EQ(f.getSubChunkCount(), 0);
    // Counts the row of the current chunk, here S and T, not the whole file.
    EXPECT_EQ(f.getChunkCount(), 2);
    EXPECT_EQ(f.getChunkName(), "S"); // the counts keep the current chunk
    EXPECT_FALSE(f.gotoSubChunk());   // a missing link keeps it too
    EXPECT_EQ(f.getChunkName(), "S");
}

TEST_F(ChunkFile, FindAndPathWalk)
{
    CChunkFile f;
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kCreate));
    // Builds [meshes] with the sub-chunks tank, [frame] and [frame], followed by [info] on the top
    // level. The two equal names tell a first match from a next one.
    addNamed(f, false, "[meshes]", "m");
    addNamed(f, true, "tank", "t1");
    addNamed(f, false, "[frame]", "f1");
    addNamed(f, false, "[frame]", "f2");
    ASSERT_TRUE(f.gotoParentChunk());
    addNamed(f, false, "[info]", "i");
    f.close();

    for (int mode : {CChunkFile::kRead, CChunkFile::kMemoryImage}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(f.open(path.c_str(), mode));
        // Moves to [info], the second chunk of the row, so the find has to go back to the row's
        // start to succeed.
        ASSERT_TRUE(f.gotoChunkAtPos(f.getChunkHeader().nextPos));
        ASSERT_TRUE(f.findChunk("[MESHES]")); // from the first sibling, ignoring case
        EXPECT_EQ(readAll(f), "m");
        EXPECT_FALSE(f.findNextChunk("[meshes]")); // the current chunk itself is not compared
        EXPECT_EQ(f.getChunkName(), "[meshes]");
        EXPECT_EQ(readAll(f), "m"); // restored, read position at the data start

        // Each name is looked up one level below the one before, ignoring case, and the first
        // match wins: f1, not f2.
        ASSERT_TRUE(f.gotoChunkPath("[meshes]", "[Frame]"));
        EXPECT_EQ(readAll(f), "f1");
        ASSERT_TRUE(f.findNextChunk("[frame]"));
        EXPECT_EQ(readAll(f), "f2");
        EXPECT_FALSE(f.findNextChunk("[frame]"));
        EXPECT_EQ(readAll(f), "f2");

        // The first name is found and the second is not, so the walk has already moved when it
        // fails.
        EXPECT_FALSE(f.gotoChunkPath("[meshes]", "nothing"));
        EXPECT_EQ(f.getChunkName(), "[frame]"); // the walk put the chunk back
        EXPECT_FALSE(f.findChunk("[info]"));    // not on this level
        // A path starts at the top level, so [info] is reached from among the sub-chunks of
        // [meshes]. A null name ends the path.
        EXPECT_TRUE(f.gotoChunkPath("[info]", nullptr));
        f.close();
    }
}

TEST_F(ChunkFile, TypedDataAndSeeks)
{
    CChunkFile f;
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kCreate));
    ASSERT_TRUE(f.addChunk("[data]"));
    f << int32_t(-2) << 1.5f << uint32_t(0xDEADBEEF) << int16_t(-3) << uint16_t(0xBEEF) << uint8_t(7);
    // Length 0 stores the text with its terminator, 5 bytes here; a positive length stores exactly
    // that many.
    ASSERT_TRUE(f.writeChunkString("name", 0));
    ASSERT_TRUE(f.writeChunkString("ab", 4)); // padded with zeros, nothing read behind the text
    EXPECT_EQ(f.getChunkDataSize(), 4 + 4 + 4 + 2 + 2 + 1 + 5 + 4);

    // Offsets run from 0 to 25; the position right behind the data is refused as well.
    EXPECT_FALSE(f.seekChunkData(26));
    EXPECT_STREQ(f.getErrorText(), "CChunkFile::seekChunkData; chunk size: 26, ofs: 26...");
    ASSERT_TRUE(f.seekChunkData(0));
    ASSERT_TRUE(f.writeInt32(0x01020304)); // overwrites, the size stays
    EXPECT_EQ(f.getChunkDataSize(), 26);
    // After a seek, writes replace existing bytes and have to stay inside them: 24 + 4 = 28 is
    // more than 26.
    ASSERT_TRUE(f.seekChunkData(24));
    EXPECT_FALSE(f.writeInt32(0)); // would pass the end of the data
    f.close();

    const Bytes file = readBytes(path);
    // The data starts at 64. It holds the overwritten number with its lowest byte first, then
    // 1.5f.
    EXPECT_EQ(Bytes(file.begin() + 64, file.begin() + 72), (Bytes{4, 3, 2, 1, 0, 0, 0xC0, 0x3F}));
    EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{'a', 'b', 0, 0}));

    for (int mode : {CChunkFile::kRead, CChunkFile::kMemoryImage}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(f.open(path.c_str(), mode));
        int32_t i;
        float fl;
        uint32_t u;
        int16_t s;
        uint16_t us;
        uint8_t b;
        // The data carries no type marks, so the reads must follow the types and order of the
        // writes.
        f >> i >> fl >> u >> s >> us >> b;
        EXPECT_EQ(i, 0x01020304);
        EXPECT_EQ(fl, 1.5f);
        EXPECT_EQ(u, 0xDEADBEEFu);
        EXPECT_EQ(s, -3);
        EXPECT_EQ(us, 0xBEEF);
        EXPECT_EQ(b, 7);
        char small[4];
        EXPECT_FALSE(f.readChunkString(small, 0)); // "name" needs five bytes
        EXPECT_STREQ(small, "nam");
        char name[16];
        // The numbers take 4 + 4 + 4 + 2 + 2 + 1 = 17 bytes, so the text starts there. The seek
        // makes the next read independent of where the failed one stopped.
        ASSERT_TRUE(f.seekChunkData(17));
        ASSERT_TRUE(f.readChunkString(name, 0));
        EXPECT_STREQ(name, "name");
        // 17 + 5 = 22 leaves 4 of the 26 bytes. Asking for 5 fails without using any up, so the
        // read of 4 below still succeeds.
        EXPECT_FALSE(f.readChunkData(5, name));
        EXPECT_STREQ(f.getErrorText(), "CChunkFile::readChunkData; file-ptr invalid...");
        EXPECT_TRUE(f.readChunkData(4, name));
        EXPECT_FALSE(f.readUInt8(b));  // the end of the data
        EXPECT_FALSE(f.addChunk("x")); // read-only modes
        f.close();
    }
}

TEST_F(ChunkFile, DataGrowsOnlyInTheLastChunk)
{
    CChunkFile f;
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kCreate));
    addNamed(f, false, "A", "a");
    addNamed(f, false, "B", "b");
    ASSERT_TRUE(f.gotoPrevChunk());
    // B's header begins at 4 + 60 + 1 = 65, directly behind A's single byte.
    EXPECT_FALSE(f.writeChunkData("x", 1)); // would overwrite B's header
    EXPECT_STREQ(f.getErrorText(),
                 "CChunkFile::writeChunkData; chunk is not the last one, its data can't grow...");
    f.close();
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kUpdate));
    ASSERT_TRUE(f.findChunk("B"));
    // Without a seek the write continues behind the existing data, which turns "b" into "bc".
    ASSERT_TRUE(f.writeChunkData("c", 1)); // the last chunk grows in update mode too
    f.close();
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kRead));
    EXPECT_EQ(outline(f), "A=a B=bc");
}

// Stepping onto the chunk that is already current (the row's end, or a find of itself) must
// rewind to its data like any other step, so the data can be read again.
TEST_F(ChunkFile, StayingOnTheCurrentChunkRewindsToItsData)
{
    {
        CChunkFile w;
        ASSERT_TRUE(w.open(path.c_str(), CChunkFile::kCreate));
        addNamed(w, false, "A", "first");
        addNamed(w, false, "B", "second");
    }
    struct Case
    {
        const char* start;
        // The lambdas capture nothing and so convert to plain function pointers, which lets one
        // table hold different steps.
        bool (*step)(CChunkFile&);
        const char* data;
    } cases[] = {
        {"A", [](CChunkFile& c) { return c.findChunk("A"); }, "first"},
        {"B", [](CChunkFile& c) { return c.findChunk("B"); }, "second"},
        {"A", [](CChunkFile& c) { return c.gotoFirstChunk(); }, "first"},
        {"B", [](CChunkFile& c) { return c.gotoLastChunk(); }, "second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        CChunkFile f;
        ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kRead));
        ASSERT_TRUE(f.findChunk(c.start));
        // Leaves the read position at the end of the data, so the second read works only if the
        // step has rewound it.
        EXPECT_EQ(readAll(f), c.data);
        ASSERT_TRUE(c.step(f)) << f.getErrorText();
        EXPECT_EQ(readAll(f), c.data);
    }
}

TEST_F(ChunkFile, FailuresWithoutAFileOrAMagic)
{
    CChunkFile f;
    struct Case
    {
        // Brings the calls to one form, with false for failure. The size and position getters
        // report failure as a negative number, hence their comparison with 0.
        bool (*call)(CChunkFile&);
        const char* message;
    } cases[] = {
        {[](CChunkFile& c) { return c.gotoChunkAtPos(4); }, "CChunkFile::gotoChunkAtPos; no file..."},
        {[](CChunkFile& c) { return c.gotoSubChunk(); }, "CChunkFile::gotoSubChunk; no file..."},
        {[](CChunkFile& c) { return c.gotoParentChunk(); }, "CChunkFile::gotoParentChunk; no file..."},
        {[](CChunkFile& c) { return c.gotoNextChunk(); }, "CChunkFile::gotoNextChunk; no file..."},
        {[](CChunkFile& c) { return c.gotoPrevChunk(); }, "CChunkFile::gotoPrevChunk; no file..."},
        {[](CChunkFile& c) { return c.gotoFirstChunk(); }, "CChunkFile::gotoFirstChunk; no file..."},
        {[](CChunkFile& c) { return c.gotoLastChunk(); }, "CChunkFile::gotoLastChunk; no file..."},
        {[](CChunkFile& c) { return c.findNextChunk("a"); }, "CChunkFile::findNextChunk; no file..."},
        {[](CChunkFile& c) { return c.getChunkDataSize() >= 0; }, "CChunkFile::getChunkDataSize; no file..."},
        {[](CChunkFile& c) { return c.getChunkPos() >= 0; }, "CChunkFile::getChunkPos; no file..."},
        {[](CChunkFile& c) {
             char b[4];
             return c.readChunkData(1, b);
         },
         "CChunkFile::readChunkData; no file..."},
        {[](CChunkFile& c) { return c.seekChunkData(0); }, "CChunkFile::seekChunkData; no file..."},
        {[](CChunkFile& c) { return c.addChunk(); }, "CChunkFile::addChunk; no file..."},
        {[](CChunkFile& c) { return c.addSubChunk(); }, "CChunkFile::addSubChunk; no file..."},
        {[](CChunkFile& c) { return c.setChunkName("x"); },
         "CChunkFile::setChunkName; no valid current chunk..."},
        {[](CChunkFile& c) { return c.writeChunkData("x", 1); }, "CChunkFile::writeChunkData; no file..."},
        {[](CChunkFile& c) { return c.deleteChunk(); }, "CChunkFile::deleteChunk; no file..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(c.call(f));
        EXPECT_STREQ(f.getErrorText(), c.message);
    }
    EXPECT_EQ(f.getChunkCount(), -1);

    // 64 bytes are enough for the magic and a whole header, so it is the wrong fourth letter that
    // gets the file refused.
    writeBytes(path, text("CCHX") + Bytes(60, 0));
    EXPECT_FALSE(f.open(path.c_str(), CChunkFile::kRead));
    EXPECT_EQ(f.getErrorText(), "CChunkFile::open: file: '" + path + "': header invalid, closing file...");
    EXPECT_EQ(f.getMode(), CChunkFile::kClosed);
    EXPECT_FALSE(f.open((dir / "missing.chk").c_str(), CChunkFile::kMemoryImage));

    writeBytes(path, text("CCHK")); // only the magic: open, but no chunk
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kUpdate));
    EXPECT_FALSE(f.isValid());
    EXPECT_EQ(f.getChunkDataSize(), -1);
    EXPECT_STREQ(f.getErrorText(), "CChunkFile::getChunkDataSize; chunk invalid...");
    EXPECT_FALSE(f.findNextChunk("x"));
    EXPECT_STREQ(f.getErrorText(), "CChunkFile::findNextChunk; chunk invalid...");
}

TEST_F(ChunkFile, DeleteKeepsTheOrderOfTheRest)
{
    // Writes A(A1(A1a) A2) B C, or the same tree without A1 and its sub-chunk. The second form is
    // what a delete of A1 has to produce.
    auto writeTree = [&](const std::string& file, bool withDropped) {
        CChunkFile f;
        ASSERT_TRUE(f.open(file.c_str(), CChunkFile::kCreate));
        addNamed(f, false, "A", "a");
        if (withDropped) {
            addNamed(f, true, "A1", "a1");
            addNamed(f, true, "A1a", "a1a");
            // Back from A1a to A1, so that A2 becomes a sibling of A1 and not of A1a.
            ASSERT_TRUE(f.gotoParentChunk());
            addNamed(f, false, "A2", "a2");
        } else {
            addNamed(f, true, "A2", "a2");
        }
        ASSERT_TRUE(f.gotoParentChunk());
        addNamed(f, false, "B", "b");
        addNamed(f, false, "C", "c");
    };
    writeTree(path, true);
    const std::string expectedPath = dir / "expected.chk";
    writeTree(expectedPath, false);
    namespace fs = std::filesystem;
    const fs::perms shared =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(path, shared);

    CChunkFile f;
    // Opened for reading only; the delete still works and leaves the file open for update, with
    // the first chunk current.
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kRead));
    ASSERT_TRUE(f.gotoChunkPath("A", "A1"));
    ASSERT_TRUE(f.deleteChunk()) << f.getErrorText();
    EXPECT_EQ(fs::status(path).permissions(), shared) << "the replaced file keeps who may read it";
    EXPECT_EQ(f.getMode(), CChunkFile::kUpdate);
    EXPECT_EQ(f.getChunkPos(), 4);
    // A1a has gone together with its parent A1.
    EXPECT_EQ(outline(f), "A=a(A2=a2) B=b C=c");
    f.close();
    // The same bytes as a file written without the dropped chunks, and nothing left beside it.
    EXPECT_EQ(readBytes(path), readBytes(expectedPath));
    // Just the two chunk files; a temporary file left over from the rewrite would make it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kUpdate));
    ASSERT_TRUE(f.findChunk("B"));
    const int32_t b = f.getChunkPos();
    ASSERT_TRUE(f.gotoChunkAtPos(4));
    // Deletes by position while another chunk is current. The position was taken from this same
    // file state; a delete moves the chunks behind it, so positions must be read again afterwards.
    ASSERT_TRUE(f.deleteChunk(b));
    ASSERT_TRUE(f.deleteChunk()); // the first chunk, current after the delete
    EXPECT_EQ(outline(f), "C=c");
    ASSERT_TRUE(f.deleteChunk());
    EXPECT_FALSE(f.isValid()); // only the magic is left
    f.close();
    EXPECT_EQ(readBytes(path), text("CCHK"));
}

TEST_F(ChunkFile, DeleteOfAReadOnlyFileChangesNothing)
{
    {
        CChunkFile f;
        ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kCreate));
        addNamed(f, false, "A", "a");
        addNamed(f, false, "B", "b");
    }
    const Bytes before = readBytes(path);
    // The mode bits of the file, not the open mode, are meant to stop this delete: the test above
    // deletes from a file opened with kRead.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    CChunkFile f;
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kRead));
    EXPECT_FALSE(f.deleteChunk());
    // After the failed delete the object has no file open, so a caller has to open it again.
    EXPECT_EQ(f.getMode(), CChunkFile::kClosed);
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(ChunkFile, DamagedHeadersAreRefused)
{
    const Bytes name = freshName("A");
    struct Case
    {
        const char* what;
        Bytes file;
    } cases[] = {
        {"size beyond the file", text("CCHK") + header(4, 0, 0, 0, 0, 1000, name) + text("a")},
        {"negative size", text("CCHK") + header(4, 0, 0, 0, 0, -1, name)},
        {"own position wrong", text("CCHK") + header(8, 0, 0, 0, 0, 0, name)},
        {"link beyond the file", text("CCHK") + header(4, 0, 5000, 0, 0, 0, name)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.file);
        for (int mode : {CChunkFile::kRead, CChunkFile::kMemoryImage}) {
            CChunkFile f;
            // Opening succeeds because the magic is right; the bad header shows up as a missing
            // current chunk.
            ASSERT_TRUE(f.open(path.c_str(), mode));
            EXPECT_FALSE(f.isValid());
            EXPECT_STREQ(f.getErrorText(), "CChunkFile::gotoChunkAtPos; header at 4 invalid...");
        }
    }

    // Siblings that link back to themselves: every walk ends.
    Bytes loop = text("CCHK") + header(4, 0, 64, 0, 0, 0, name) + header(64, 0, 4, 4, 0, 0, Bytes(32, 'x'));
    writeBytes(path, loop);
    CChunkFile f;
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kRead));
    EXPECT_FALSE(f.gotoLastChunk());
    ASSERT_TRUE(f.gotoChunkAtPos(4));
    EXPECT_FALSE(f.findChunk("none"));
    EXPECT_FALSE(f.findNextChunk("none"));
    // Only the end of the count matters here, so just a lower bound is checked.
    EXPECT_GE(f.getChunkCount(), 1);
    ASSERT_TRUE(f.gotoChunkAtPos(64));
    EXPECT_EQ(f.getChunkName(), std::string(32, 'x')); // no terminator: the field's end bounds it
    f.close();
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kUpdate));
    // The delete is refused as a whole, and the damaged file keeps its bytes.
    EXPECT_FALSE(f.deleteChunk(64));
    EXPECT_EQ(readBytes(path), loop);
}

TEST_F(ChunkFile, LinksThatPointTheWrongWayAreNoLinks)
{
    const Bytes a = freshName("A");
    const Bytes b = freshName("B");
    const Bytes c = freshName("C");
    using Step = bool (CChunkFile::*)();
    struct Case
    {
        // Next and sub-chunk links must lead to a higher position, previous and parent links to a
        // lower one. Each case breaks this for one kind of link. Since an accepted step moves in
        // one direction through a finite file, a row cannot be walked forever.
        const char* what;
        Bytes file;
        int32_t start;
        Step step;
        const char* error;
    } cases[] = {
        {"next at itself", text("CCHK") + header(4, 0, 4, 0, 0, 0, a), 4, &CChunkFile::gotoNextChunk,
         "CChunkFile::gotoNextChunk; the chunk at 4 links the wrong way (to 4)..."},
        {"next back at the previous sibling",
         text("CCHK") + header(4, 0, 64, 0, 0, 0, a) + header(64, 0, 4, 4, 0, 0, b), 64,
         &CChunkFile::gotoNextChunk, "CChunkFile::gotoNextChunk; the chunk at 64 links the wrong way (to 4)..."},
        {"first sub-chunk at its parent",
         text("CCHK") + header(4, 64, 0, 0, 0, 0, a) + header(64, 4, 0, 0, 4, 0, b), 64,
         &CChunkFile::gotoSubChunk, "CChunkFile::gotoSubChunk; the chunk at 64 links the wrong way (to 4)..."},
        {"previous forward", text("CCHK") + header(4, 0, 64, 64, 0, 0, a) + header(64, 0, 0, 4, 0, 0, b), 4,
         &CChunkFile::gotoPrevChunk, "CChunkFile::gotoPrevChunk; the chunk at 4 links the wrong way (to 64)..."},
        {"parent forward",
         text("CCHK") + header(4, 64, 0, 0, 0, 0, a) + header(64, 0, 0, 0, 124, 0, b) +
             header(124, 0, 0, 0, 0, 0, c),
         64, &CChunkFile::gotoParentChunk,
         "CChunkFile::gotoParentChunk; the chunk at 64 links the wrong way (to 124)..."},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        writeBytes(path, t.file + text("data"));
        for (int mode : {CChunkFile::kRead, CChunkFile::kMemoryImage}) {
            CChunkFile f;
            ASSERT_TRUE(f.open(path.c_str(), mode));
            // Going to the chunk itself succeeds: the wrong link is noticed when a step follows
            // it.
            ASSERT_TRUE(f.gotoChunkAtPos(t.start)) << f.getErrorText();
            // A caller's loop of the step ends by itself: each step leaves behind what it passed.
            int steps = 0;
            while ((f.*t.step)())
                ASSERT_LT(++steps, 4);
            EXPECT_STREQ(f.getErrorText(), t.error);
            EXPECT_TRUE(f.linkDamaged());
            // The chunk the refused step started from stays current and usable.
            ASSERT_TRUE(f.isValid());
            const int32_t at = f.getChunkPos();
            EXPECT_EQ(f.getChunkDataSize(), 0);
            EXPECT_TRUE(f.gotoChunkAtPos(at));

            // Every walk of the library ends too.
            for (int32_t position : {4, t.start}) {
                // The walks move the current chunk, so each one gets the same start again.
                ASSERT_TRUE(f.gotoChunkAtPos(position));
                f.gotoFirstChunk();
                ASSERT_TRUE(f.gotoChunkAtPos(position));
                f.gotoLastChunk();
                ASSERT_TRUE(f.gotoChunkAtPos(position));
                EXPECT_FALSE(f.findChunk("none"));
                EXPECT_FALSE(f.findNextChunk("none"));
                EXPECT_GE(f.getChunkCount(), 0); // 0 when the row has no sound first chunk
                EXPECT_GE(f.getSubChunkCount(), 0);
                EXPECT_FALSE(f.gotoChunkPath("A", "B", "C", "D"));
            }
        }
    }

    // A walk to the end of a row that meets such a link reports it.
    writeBytes(path, text("CCHK") + header(4, 0, 64, 0, 0, 0, a) + header(64, 0, 4, 4, 0, 0, b));
    CChunkFile f;
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kRead));
    EXPECT_FALSE(f.gotoLastChunk());
    EXPECT_STREQ(f.getErrorText(), "CChunkFile::gotoLastChunk; the chunk at 64 links the wrong way (to 4)...");
    // The walk stays on the last chunk it could reach, even though it returns false.
    EXPECT_EQ(f.getChunkPos(), 64);
    EXPECT_TRUE(f.linkDamaged());
    // The end of a sound row is no damage.
    ASSERT_TRUE(f.gotoChunkAtPos(4));
    EXPECT_TRUE(f.gotoNextChunk());
    ASSERT_TRUE(f.gotoChunkAtPos(4));
    EXPECT_FALSE(f.gotoPrevChunk());
    // A link of 0 also makes the step return false, so this flag is how a caller tells the end of
    // a row from a damaged link. It was set above, so later steps clear it.
    EXPECT_FALSE(f.linkDamaged());
}

TEST_F(ChunkFile, AddChunkWithoutACurrentChunkJoinsTheTopLevel)
{
    {
        CChunkFile f;
        ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kCreate));
        addNamed(f, false, "A", "a");
    }
    CChunkFile f;
    ASSERT_TRUE(f.open(path.c_str(), CChunkFile::kUpdate));
    // 30 lies inside A's header, which covers 4 to 63, so no valid header is found there.
    EXPECT_FALSE(f.gotoChunkAtPos(30)); // makes the current chunk invalid
    addNamed(f, false, "B", "b");
    // B is current after its add, and outline() begins at the current chunk, so A would be left
    // out.
    ASSERT_TRUE(f.gotoChunkAtPos(4));
    EXPECT_EQ(outline(f), "A=a B=b");
}
