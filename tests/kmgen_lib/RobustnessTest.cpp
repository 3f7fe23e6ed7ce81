// Damaged input for the library's readers: every mutant must load or fail cleanly, never crash or hang.
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/GrammarFile.h"
#include "kmgen_lib/GroupTable.h"
#include "kmgen_lib/PtrRecords.h"
#include "kmgen_lib/_clusterNode.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/csb.h"
#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/itemDbWriter.h"
#include "kmgen_lib/textItemDb.h"
#include "kmgen_lib/textItemDbWriter.h"
#include "kmgen_lib/xml.h"
#include "platform/DebugOutput.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

#include "support/Mutation.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace km;
using testsupport::ForEachMutant;
using testsupport::Mutant;
using testsupport::MutationField;
using testsupport::MutationPlan;
using testsupport::MutationRandom;

namespace {

// Feeds the library's readers thousands of damaged inputs and checks that each is either taken as
// usable data or refused. The sections follow one pattern: build valid bytes with the library's
// own writer, note where lengths, counts and links lie, let ForEachMutant change the bytes there
// and elsewhere, then call every reading operation on the result. Most readers run twice, because
// a raised error returns false outside a km try and throws inside one. The fixture replaces
// process-wide hooks, so its SetUp and TearDown must stay paired.
int g_raisedCount = 0;

// Quiet hooks: raised errors are counted, boxes answered, developer messages dropped.
class Robustness : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_raisedCount = 0;
        // Taken before the hook is replaced, so that TearDown can put it back for the tests that
        // follow.
        previousHook = _exception::getErrorHook();
        _exception::setErrorHook([](const _string&, bool) { ++g_raisedCount; });
        // Boxes are answered by code; a real one would halt the run until somebody clicked it.
        platform::SetMessageBoxCallback([](const platform::BoxRequest&) { return platform::BoxAnswer::Yes; });
        platform::SetDebugOutputSink([](const char*) {});
    }
    void TearDown() override
    {
        // A try left open by a reader would make raised errors throw in later tests that expect a
        // false return.
        EXPECT_FALSE(_exception::isTryOpen());
        _exception::setErrorHook(previousHook);
        platform::SetMessageBoxCallback({});
        platform::SetDebugOutputSink({});
    }

    // Runs the body once without and once inside a km try: raised errors return false in the first
    // run and throw in the second; either way the reader must stay in one piece.
    template <class Body> static void BothErrorModes(Body body)
    {
        body();
        try {
            // The scope lives inside the try block, so it is closed by the unwinding before the
            // handler runs and the next body starts without an open try.
            _exception::TryScope scope;
            body();
        } catch (const _exception&) {
        }
    }

    _exception::ErrorHook previousHook = nullptr;
    testsupport::TempDir dir;
};

// ---- serial buffers

// The stream's bytes and the places of its string lengths.
std::vector<uint8_t> ValidStream(std::vector<MutationField>& lengths)
{
    // The values need more than the 64 bytes given here, so the valid stream also depends on the
    // buffer growing while it is written.
    _datastream s(64);
    auto string = [&](const char* text) {
        // The position is taken before the write, where the string's 2-byte length will stand;
        // afterwards it would point behind the text.
        lengths.push_back({static_cast<size_t>(s.getPos()), 2});
        s.writeString(text);
    };
    string("hdr");
    s.writeLong(-123456).writeShort(-5).writeChar('x').writeUChar(200).writeBool(true).writeFloat(1.5f);
    string("hello");
    s.writeBlock("12345678", 8);
    string("");
    string("a text longer than sixteen characters");
    s.writeULong(0xDEADBEEF).writeUShort(0xBEEF);
    string("/hdr");
    return std::vector<uint8_t>(s.getBuffer(), s.getBuffer() + s.getPos());
}

// Reads in the order in which ValidStream wrote and ignores most answers on purpose: after a
// failed read the following ones still run, from wherever the position stayed.
void ReadStream(_datastream& in)
{
    int32_t l;
    int16_t s;
    int8_t c;
    uint8_t uc;
    bool b;
    float f;
    uint32_t ul;
    uint16_t us;
    char small[16];
    char block[8];
    _string text;
    auto inside = [&] {
        ASSERT_LE(in.getPos(), in.getCapacity());
        ASSERT_LT(std::strlen(small), sizeof small);
    };
    // The first string read may fail without touching the buffer, and inside() measures its text
    // after each group of reads.
    small[0] = 0;
    in.checkMark("hdr");
    in.readLong(l);
    in.readShort(s);
    in.readChar(c);
    in.readUChar(uc);
    in.readBool(b);
    in.readFloat(f);
    inside();
    const int32_t before = in.getPos();
    if (!in.readStringTo(small)) {
        EXPECT_EQ(in.getPos(), before) << "a failed string read consumes nothing";
    }
    inside();
    in.readBlock(block, sizeof block);
    in.readStringTo(text);
    in.readStringTo(small); // the long text does not fit: refused, nothing written past the buffer
    inside();
    // The refused read above consumed nothing, so the same long text is read again here, this time
    // into a string that can hold it.
    in.readStringTo(text);
    in.readULong(ul);
    in.readUShort(us);
    in.checkMark("/hdr");
    inside();
    // Whatever is left, read as strings until the data ends.
    for (int i = 0; i < 64 && in.readStringTo(text); ++i)
        inside();
}

TEST_F(Robustness, DataStreamReadsOfDamagedBuffers)
{
    MutationPlan plan;
    const std::vector<uint8_t> valid = ValidStream(plan.fields);
    {
        _datastream in(valid.data(), static_cast<int32_t>(valid.size()));
        ReadStream(in);
        EXPECT_EQ(in.getPos(), static_cast<int32_t>(valid.size()));
        EXPECT_EQ(g_raisedCount, 2) << "the long text into the small buffer, the end of the data";
    }
    plan.seed = 101;
    plan.count = 3000;
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        const auto size = static_cast<int32_t>(m.bytes.size());
        // Each run builds its own stream, since the position left by the first would make the
        // second start in the middle.
        BothErrorModes([&] {
            _datastream in(m.bytes.data(), size);
            ReadStream(in);
        });
        // An owned copy reads the same way as the borrowed block.
        BothErrorModes([&] {
            _datastream owned(size);
            owned.writeBlock(m.bytes.data(), size);
            // Writing leaves the position behind the last byte; without the rewind the reads would
            // start at the end of the data.
            owned.rewind();
            ReadStream(owned);
        });
    });
}

// ---- files

// The file's bytes and the places of its string lengths and its payload count.
std::vector<uint8_t> ValidFileRecords(const std::string& path, std::vector<MutationField>& lengths)
{
    _file f;
    EXPECT_TRUE(f.open(path.c_str(), "wb"));
    for (const char* text : {"first", "", "a string longer than the small buffer"}) {
        lengths.push_back({static_cast<size_t>(f.tell()), 2});
        f.writeString(text);
    }
    f.writeLong(7);
    // The place of the payload's 4-byte count, noted before writeCsb puts it there.
    lengths.push_back({static_cast<size_t>(f.tell()), 4});
    csb payload(16);
    payload.writeText("payload bytes");
    f.writeCsb(payload);
    f.writeText("tail");
    f.writeShort(3);
    EXPECT_TRUE(f.close());
    // Read back only after the close, when buffered bytes have reached the disk.
    return testsupport::ReadBytes(path);
}

void ReadFileRecords(_file& f)
{
    char* text = nullptr;
    char small[16];
    // Starts with a null pointer and passes the same variable to the later calls as well, so a
    // single delete[] at the end releases the text. The limit of 32767 is the largest length a
    // signed 16-bit count can state.
    f.readString(&text);
    if (text) {
        EXPECT_LE(std::strlen(text), 32767u);
    }
    f.readStringTo(small);
    // The length is taken whatever the read answered, so readStringTo has to leave a terminated
    // text in the buffer after a refusal too. In the valid file the second of these two reads
    // meets the 37-character string.
    EXPECT_LT(std::strlen(small), sizeof small);
    f.readStringTo(small);
    EXPECT_LT(std::strlen(small), sizeof small);
    int32_t n;
    f.readLong(n);
    // Starts smaller than the 13-byte payload, so a good read has to enlarge the buffer.
    csb grown(8);
    f.readToCsb(grown);
    EXPECT_LE(grown.getPos(), grown.getCapacity());
    csb fixed(4);
    fixed.reinit(0, 4, 0);
    // Reads on from where the first payload ended. In the valid file that is the text "tail",
    // whose four characters are then taken for a count.
    f.readToCsb(fixed);
    EXPECT_LE(fixed.getPos(), fixed.getCapacity());
    f.expectText("tail");
    f.expectShort(3);
    // The reads above may have left an error on the file; it is cleared so that the remaining
    // reads are really tried.
    f.clearError();
    // The rest as strings, then the whole file as one block.
    for (int i = 0; i < 64 && f.readString(&text); ++i)
        ;
    delete[] text;
    f.seekSet(0);
    const uint8_t* all = f.readAll(0);
    EXPECT_NE(all, nullptr);
    f.seekSet(0);
    // 1u << 20 is 1048576 bytes, far more than these small files, so the request has to be refused
    // and not partly filled.
    EXPECT_EQ(f.readAll(1u << 20), nullptr) << "more than the file holds";
}

TEST_F(Robustness, FileStringReadsOfDamagedFiles)
{
    const std::string path = dir / "records.bin";
    MutationPlan plan;
    const std::vector<uint8_t> valid = ValidFileRecords(path, plan.fields);
    plan.seed = 102;
    plan.count = 1500;
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(testsupport::WriteBytes(path, m.bytes));
        _file f;
        ASSERT_TRUE(f.open(path.c_str(), "rb"));
        ReadFileRecords(f);
    });
}

// ---- chunk files

struct ChunkLayout
{
    std::vector<uint8_t> bytes;
    std::vector<int32_t> positions;
};

ChunkLayout ValidChunkFile(const std::string& path)
{
    ChunkLayout layout;
    CChunkFile f;
    EXPECT_TRUE(f.open(path.c_str(), CChunkFile::kCreate));
    // Has to be called right after a chunk is added, while that chunk is the current one.
    auto note = [&] { layout.positions.push_back(f.getChunkPos()); };
    EXPECT_TRUE(f.addChunk("alpha"));
    note();
    EXPECT_TRUE(f.writeInt32(11));
    EXPECT_TRUE(f.writeChunkString("text", 0));
    EXPECT_TRUE(f.addSubChunk("a1"));
    note();
    EXPECT_TRUE(f.writeFloat(2.5f));
    // The current chunk is a1, so this adds a2 beside it, not below it. The finished tree is alpha
    // with a1 and a2, a2 with deep, then beta and gamma.
    EXPECT_TRUE(f.addChunk("a2"));
    note();
    EXPECT_TRUE(f.addSubChunk("deep"));
    note();
    EXPECT_TRUE(f.writeInt16(-2));
    EXPECT_TRUE(f.gotoParentChunk());
    // Two steps up, from deep to a2 and from a2 to alpha, so that beta becomes a sibling of alpha.
    EXPECT_TRUE(f.gotoParentChunk());
    EXPECT_TRUE(f.addChunk("beta"));
    note();
    EXPECT_TRUE(f.writeChunkString("0123456789abcdef0123", 0));
    EXPECT_TRUE(f.addChunk("gamma"));
    note();
    EXPECT_TRUE(f.writeUInt32(0xCAFEBABE));
    f.close();
    layout.bytes = testsupport::ReadBytes(path);
    return layout;
}

// Reads what the current chunk holds through every read operation.
void ReadCurrentChunk(CChunkFile& f)
{
    const int32_t size = f.getChunkDataSize();
    // A negative size would turn into a huge one in the cast to size_t below.
    if (size < 0)
        return;
    // The size comes from the file and may be any number, so the buffer is capped at 256 bytes.
    std::vector<uint8_t> data(static_cast<size_t>(std::min(size, 256)));
    f.readChunkData(static_cast<int32_t>(data.size()), data.data());
    f.readChunkData(1, data.data()); // one past what was read: refused when that was all
    // Cleared, because the length is taken below even when the seek fails and nothing is read. The
    // 20-character string of beta does not fit into these 8 bytes.
    char text[8] = {};
    if (f.seekChunkData(0))
        f.readChunkString(text, 0);
    EXPECT_LT(std::strlen(text), sizeof text);
    // Starts at the last byte of the chunk, where a string read soon runs out of data.
    if (f.seekChunkData(size > 0 ? size - 1 : 0))
        f.readChunkString(text, 4);
    int32_t i32;
    uint32_t u32;
    float fl;
    int16_t i16;
    uint16_t u16;
    uint8_t u8;
    f.seekChunkData(0);
    // The six values take 17 bytes, more than several of the valid chunks hold, so the later reads
    // run into the end of the chunk.
    f >> i32 >> u32 >> fl >> i16 >> u16 >> u8;
    f.getChunkName();
}

// A depth-first walk over the links, bounded by a step budget of its own.
void WalkChunks(CChunkFile& f)
{
    // Both loops draw on the same budget, so links that form a ring end the walk whether they lead
    // down, along or up.
    int budget = 64;
    if (!f.gotoChunkAtPos(4))
        return;
    f.getChunkCount();
    while (--budget > 0) {
        ReadCurrentChunk(f);
        f.getSubChunkCount();
        if (f.gotoSubChunk())
            continue;
        // With no sub-chunk left, goes to the next sibling, or climbs until an ancestor has one.
        // From deep this goes up to a2 and alpha and then along to beta; from gamma there is no
        // parent and the walk ends.
        while (budget-- > 0 && !f.gotoNextChunk())
            if (!f.gotoParentChunk())
                return;
    }
}

// The loops a reader writes over siblings and sub-chunks, bounded by nothing but the library: a
// loop that takes more steps than the file has chunks has cycled.
void CallerLoops(CChunkFile& f, const std::vector<int32_t>& positions, size_t fileSize)
{
    // No more chunks fit into a file than whole headers do, which makes this an upper bound for
    // the steps of a walk that visits no chunk twice.
    const int limit = static_cast<int>(fileSize / ChunkHeader::kSize) + 1;
    using Step = bool (CChunkFile::*)();
    for (int32_t position : positions) {
        for (Step step : {&CChunkFile::gotoNextChunk, &CChunkFile::gotoPrevChunk, &CChunkFile::gotoSubChunk,
                          &CChunkFile::gotoParentChunk}) {
            if (!f.gotoChunkAtPos(position))
                continue;
            int steps = 0;
            // A failed ASSERT returns from the function, so a cycle is reported instead of looping
            // forever.
            while ((f.*step)())
                ASSERT_LE(++steps, limit);
        }
        // Down the first sub-chunks, along each row of siblings.
        if (!f.gotoChunkAtPos(position))
            continue;
        // Each round runs to the end of a row and descends from the last sibling. From a1 it goes
        // along to a2, down to deep and ends there.
        for (int depth = 0;; ) {
            int row = 0;
            while (f.gotoNextChunk())
                ASSERT_LE(++row, limit);
            if (!f.gotoSubChunk())
                break;
            ASSERT_LE(++depth, limit);
        }
    }
}

void SearchChunks(CChunkFile& f)
{
    f.gotoChunkPath("alpha", "a2", "deep");
    ReadCurrentChunk(f);
    // The first part of the path exists and the second does not, so the search fails after it has
    // already gone down.
    f.gotoChunkPath("alpha", "nothing");
    f.findChunk("gamma");
    f.findNextChunk("beta");
    f.gotoFirstChunk();
    f.gotoLastChunk();
    f.gotoPrevChunk();
    f.findNextChunk("missing");
    ReadCurrentChunk(f);
    ChunkHeader saved;
    f.saveChunk(saved);
    // Position 1 << 30 lies far outside the file. The chunk saved before has to be restorable
    // after this failed jump.
    f.gotoChunkAtPos(1 << 30);
    f.restoreChunk(saved);
}

TEST_F(Robustness, ChunkFileOpenAndWalkOfDamagedFiles)
{
    const std::string path = dir / "chunks.cchk";
    const std::string copy = dir / "copy.cchk";
    const ChunkLayout layout = ValidChunkFile(path);
    MutationPlan plan;
    plan.seed = 103;
    plan.count = 2000;
    plan.truncateAllUpTo = 0;
    plan.truncations = 200;
    for (int32_t position : layout.positions) {
        // Real chunk positions are offered as damaged values, so links also lead to existing
        // chunks and form rings or shared branches, which a mere range check would let pass.
        plan.fieldValues.push_back(static_cast<uint32_t>(position));
        // Covers the seven 4-byte fields at the start of each chunk.
        for (int field = 0; field < 7; ++field)
            plan.fields.push_back({static_cast<size_t>(position) + 4 * field, 4});
    }
    int index = 0, opened = 0;
    ForEachMutant(layout.bytes, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(testsupport::WriteBytes(path, m.bytes));
        // Mutants alternate between the two ways of opening, so the file-backed and the in-memory
        // reader both meet a share of the damage.
        const int mode = index % 2 ? CChunkFile::kRead : CChunkFile::kMemoryImage;
        CChunkFile f;
        if (f.open(path.c_str(), mode)) {
            ++opened;
            WalkChunks(f);
            SearchChunks(f);
            CallerLoops(f, layout.positions, m.bytes.size());
        }
        // Appending to a damaged file and rewriting it without a chunk follow its links only as far
        // as they are sound.
        if (index % 8 == 0) {
            // A separate copy is changed, because f may still have the original path open.
            ASSERT_TRUE(testsupport::WriteBytes(copy, m.bytes));
            CChunkFile update;
            if (update.open(copy.c_str(), CChunkFile::kUpdate)) {
                // Index 0, 8, 16 and so on pick the six chunks in turn. As every second pick
                // deletes, deletions hit alpha, a2 and beta, while a1, deep and gamma get the new
                // sub-chunk.
                const int32_t position = layout.positions[index / 8 % layout.positions.size()];
                if (index % 16 == 0) {
                    update.deleteChunk(position);
                } else if (update.gotoChunkAtPos(position) && update.addSubChunk("sub")) {
                    update.writeInt32(5);
                    update.addChunk("next");
                }
                WalkChunks(update);
            }
        }
        ++index;
    });
    // Guards against a test that refuses nearly everything at open and so never walks a chunk.
    EXPECT_GT(opened, index / 2) << "most mutants keep the magic";
}

// ---- item data base

const std::vector<std::string> kItemColumns = {"int",   "float", "text", "list",
                                               "ihook", "fhook", "rand", "orand"};

std::vector<uint8_t> ValidItemDb()
{
    CItemDbWriter writer(kItemColumns);
    // One cell of each kind: numbers, text, a list nested three deep, hooks and random choices.
    // The second row stays empty and the third is partly filled, so absent cells are covered too.
    writer.addRow("first",
                  {{0, ItemDbValue::Int(7)},
                   {1, ItemDbValue::Float(-2.5f)},
                   {2, ItemDbValue::String("text")},
                   {3, ItemDbValue::List({ItemDbValue::Int(1),
                                          ItemDbValue::List({ItemDbValue::String("a"),
                                                             ItemDbValue::List({ItemDbValue::Float(2.5f)})}),
                                          ItemDbValue::Int(3)})},
                   {4, ItemDbValue::IntHook(3, 0.5f, 2.0f)},
                   {5, ItemDbValue::FloatHook(4)},
                   {6, ItemDbValue::Random({1, 2, 3})},
                   {7, ItemDbValue::OwnerRandom({4, 5})}});
    writer.addRow("empty", {});
    writer.addRow("second", {{0, ItemDbValue::Int(-5)}, {2, ItemDbValue::String("")}});
    std::vector<uint8_t> image;
    EXPECT_TRUE(writer.build(image)) << writer.getErrorText();
    return image;
}

void ReadCell(const CItemDbCell* cell, int depth)
{
    // Nesting is taken from damaged data, so the recursion stops by itself below the fourth level.
    if (!cell || depth > 4)
        return;
    const int count = cell->getCount();
    // Runs from -1 to the count inclusive: for a list of 3 the indexes -1 and 3 ask for elements
    // just outside it. The cap of 8 keeps huge counts from taking time.
    for (int i = -1; i <= std::min(count, 8); ++i) {
        const auto index = static_cast<int16_t>(i);
        cell->getInt(index);
        cell->getFloat(index);
        if (const char* text = cell->getString(index)) {
            EXPECT_LT(std::strlen(text), 16384u);
        }
        ReadCell(cell->getElement(index), depth + 1);
    }
    cell->containsInt(3);
    cell->containsFloat(2.5f);
    CItemDbCell::getRandomInt(cell);
    CItemDbCell::getRandomFloat(cell);
}

void ReadAllCells(const CItemDb& db)
{
    // Damaged counts may run into the thousands; 64 rows and columns are enough and fit the 16-bit
    // indexes used below.
    const int rows = std::min<int>(db.getRowCount(), 64);
    const int columns = std::min<int>(db.getColumnCount(), 64);
    // As in ReadCell, one index before the first and, up to the cap, one behind the last are asked
    // for on purpose.
    for (int r = -1; r <= rows; ++r) {
        const auto row = static_cast<int16_t>(r);
        db.hasRow(row);
        db.getRowName(row);
        for (int c = -1; c <= columns; ++c) {
            const auto column = static_cast<int16_t>(c);
            db.getColumnName(column);
            ReadCell(db.getCell(row, column), 0);
            db.getInt(row, column, 1, 0, 0);
            db.getFloatStrided(row, column, 1, 2, 1);
            db.getStringStrided(row, column, 0, 1, 0);
            db.findInList(row, column, 3);
            db.findInListStrided(row, column, 0, 2, 3);
            db.getRandomInt(row, column, 0);
        }
    }
}

TEST_F(Robustness, ItemDbLoadOfDamagedFiles)
{
    const std::string good = dir / "good.idb";
    const std::string bad = dir / "bad.idb";
    const std::vector<uint8_t> valid = ValidItemDb();
    ASSERT_TRUE(testsupport::WriteBytes(good, valid));
    CItemDb db;
    db.setIntValueHook([](int16_t id) { return static_cast<int32_t>(id) * 1000; });
    db.setFloatValueHook([](int16_t id) { return id * 0.5f; });
    db.setRandomHook([] { return 7u; });
    // The same object loads the mutants later, so there have to be good contents that a refused
    // load could spoil.
    ASSERT_TRUE(db.load(good.c_str())) << db.getErrorText();
    ReadAllCells(db);

    MutationPlan plan;
    plan.seed = 104;
    plan.count = 3000;
    // Column, row and class counts at the start of the file.
    plan.fields = {{0, 2}, {2, 2}};
    int loaded = 0;
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(testsupport::WriteBytes(bad, m.bytes));
        if (db.load(bad.c_str())) {
            ++loaded;
            ReadAllCells(db);
            // An accepted mutant has replaced the contents. The good file is loaded again, so that
            // the checks below hold for the next refused one.
            ASSERT_TRUE(db.load(good.c_str()));
            return;
        }
        // The refused file leaves the previous contents whole and says why.
        EXPECT_NE(std::strstr(db.getErrorText(), "CItemDb::load; "), nullptr);
        ASSERT_EQ(db.getInt(0, 0), 7);
        // Row 0, column 3 is the nested list: its element 1 is a list itself, whose element 0 is
        // the text "a". Reaching it shows that the nested data survived, not just the plain cells.
        ASSERT_STREQ(db.getSubCell(0, 3, 1, 0)->getString(0), "a");
    });
    EXPECT_GT(loaded, 0) << "some mutants (changed values) are valid files";
}

// ---- text data bases

std::string ValidTextDb()
{
    CTextItemDbWriter writer(5);
    writer.setText(0, 0, "zero");
    // A line break within a text and, further down, a text beginning with @ must be kept apart
    // from real line ends and real references.
    writer.setText(0, 1, "line one\nline two");
    writer.setList(0, 2, {"a", "b", CTextItemDbWriter::reference(2, 0), CTextItemDbWriter::reference(4, 1)});
    writer.setList(0, 4, {"x", CTextItemDbWriter::reference(2, 2), "z"});
    writer.setText(2, 3, "@not a reference");
    writer.setList(3, 1, {CTextItemDbWriter::reference(1, 1), "self"});
    std::string text;
    EXPECT_TRUE(writer.build(text)) << writer.getErrorText();
    return text;
}

void ReadTextDb(const CTextItemDb& db)
{
    ReadAllCells(db);
}

TEST_F(Robustness, TextItemDbParseOfDamagedFiles)
{
    const std::string good = dir / "base.txt";
    const std::string bad = dir / "damaged.txt";
    const std::string valid = ValidTextDb();
    ASSERT_TRUE(testsupport::WriteBytes(good, testsupport::BytesOf(valid)));
    MutationPlan plan;
    plan.seed = 105;
    plan.count = 1500;
    plan.truncateAllUpTo = 0;
    plan.truncations = 100;
    int index = 0;
    ForEachMutant(testsupport::BytesOf(valid), plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(testsupport::WriteBytes(bad, m.bytes));
        // Worked out once per mutant and outside the two runs, so both error modes parse with the
        // same setting.
        const bool convert = index++ % 2 == 0;
        BothErrorModes([&] {
            CTextItemDb db;
            db.parseTextFile(bad.c_str(), convert);
            ReadTextDb(db);
        });
        BothErrorModes([&] {
            CTextItemDb db;
            // The overwriting and appending parsers need an existing base, so a good file is
            // loaded first and the damaged one is laid over it, then added to it. The cells are
            // read after each step, since a refused file may have been applied in part.
            ASSERT_TRUE(db.parseTextFile(good.c_str(), convert));
            db.parseTextFile_overwriteExisting(bad.c_str(), convert);
            ReadTextDb(db);
            db.parseTextFile_append(bad.c_str(), convert);
            ReadTextDb(db);
        });
    });
}

// Lines the parser has special cases for, put together at random.
TEST_F(Robustness, TextItemDbParseOfRandomLines)
{
    const std::vector<std::string> pieces = {"cols;",    "item;",   "5",     "0",           "1",
                                             "2",        "-1",      "32767", "99999999999", ";",
                                             ";;",       "@",       "@1:0",  "@0:1",        "@4:32767",
                                             "@2:",      ":",       "\\n",   "//",          "\n",
                                             "\r\n",     " ",       "\t",    "text",        "+3",
                                             "-",        "\n0;",    "\n1;",  "\nitem;",     "\ncols;3",
                                             "\nitem;0", "\nitem;2"};
    MutationRandom random(106);
    const std::string path = dir / "random.txt";
    for (int i = 0; i < 1500; ++i) {
        // The fixed head declares four columns and opens item 0, so the random pieces reach the
        // parser's row handling instead of failing at the first line.
        const std::string text =
            "cols;4\nitem;0\n" + testsupport::RandomText(random, pieces, 1 + random.below(60));
        // Shows the generated text with a failure, so the case can be repeated by itself.
        SCOPED_TRACE(text);
        ASSERT_TRUE(testsupport::WriteBytes(path, testsupport::BytesOf(text)));
        BothErrorModes([&] {
            CTextItemDb db;
            db.parseTextFile(path.c_str(), i % 2 == 0);
            ReadTextDb(db);
            db.parseTextFile_overwriteExisting(path.c_str(), true);
            db.parseTextFile_append(path.c_str(), false);
            ReadTextDb(db);
        });
    }
}

// ---- raster buffer block

struct Raster
{
    int16_t bytesPerCell;
    int32_t width, height;
};

void FillRaster(_mrb& m, uint32_t seed)
{
    // Gives cells different values, so that a shifted or swapped cell is noticed. In the 5 by 3
    // raster with seed 1 the largest is 1 + 2 * 31 + 4 * 7 = 91, which still fits one byte.
    for (int32_t y = 0; y < m.getHeight(); ++y)
        for (int32_t x = 0; x < m.getWidth(); ++x)
            m.cell_set(x, y, seed + static_cast<uint32_t>(y * 31 + x * 7));
}

std::vector<uint32_t> CellsOf(_mrb& m)
{
    std::vector<uint32_t> cells;
    for (int32_t y = 0; y < m.getHeight(); ++y)
        for (int32_t x = 0; x < m.getWidth(); ++x)
            cells.push_back(m.cell_get(x, y));
    return cells;
}

TEST_F(Robustness, RasterBlockLoadOfDamagedBlocks)
{
    // One raster for each cell width of 1, 2 and 4 bytes, all with a shape other than the 3 by 3
    // target they are loaded into.
    for (const Raster shape : {Raster{1, 5, 3}, Raster{2, 4, 4}, Raster{4, 3, 2}}) {
        _mrb source(shape.width, shape.height, shape.bytesPerCell);
        FillRaster(source, 1);
        // The clip leaves out the first and last column, so the saved state differs from a clip
        // over the whole buffer: in the raster 5 wide it spans columns 1 to 3.
        source.clip_set(1, 0, shape.width - 2, shape.height - 1);
        _datastream saved(64);
        ASSERT_TRUE(source.state_get(saved));
        const std::vector<uint8_t> valid(saved.getBuffer(), saved.getBuffer() + saved.getPos());

        MutationPlan plan;
        plan.seed = 107 + static_cast<uint64_t>(shape.bytesPerCell);
        plan.count = 3000;
        // The open mark's length, the cell width and the eight shape fields.
        plan.fields = {{0, 2}, {5, 2}};
        // The eight fields start at offset 7, behind the mark (0 to 4) and the 2-byte cell width
        // (5 and 6), and end before offset 39.
        for (size_t field = 0; field < 8; ++field)
            plan.fields.push_back({7 + 4 * field, 4});
        ForEachMutant(valid, plan, [&](const Mutant& m) {
            SCOPED_TRACE(m.what);
            BothErrorModes([&] {
                _mrb target(3, 3, 2);
                FillRaster(target, 500);
                // Taken before the load as the reference for both ways of refusing, the false
                // answer and the exception.
                const std::vector<uint32_t> before = CellsOf(target);
                _datastream in(m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
                bool taken = false;
                try {
                    taken = target.state_set(in);
                } catch (const _exception&) {
                    taken = false;
                    EXPECT_EQ(CellsOf(target), before) << "a refused block changes nothing";
                    // Passed on to BothErrorModes, which closes the try; swallowing it here would
                    // let the code below run on a refused block.
                    throw;
                }
                if (!taken) {
                    EXPECT_EQ(target.getWidth(), 3);
                    EXPECT_EQ(CellsOf(target), before) << "a refused block changes nothing";
                    return;
                }
                // A taken block is a usable buffer: every operation stays inside its cells.
                const _rect clip = target.getClipRect();
                // A block without columns counts as taken, and then there is no clip range to
                // check.
                EXPECT_TRUE(target.getWidth() == 0 || (clip.x1 >= 0 && clip.x2 < target.getWidth()));
                CellsOf(target);
                target.rect_fill(-1, 0, 0, 0, 9);
                target.border_fill(1, 3);
                target.smooth();
            });
        });
    }
}

// ---- cluster tree

std::vector<uint8_t> ValidClusterTree()
{
    _clusterRoot root;
    const float points[][3] = {{0, 0, 1}, {1, 0, 1}, {10, 10, 2}, {11, 10, 1}, {50, 50, 1}, {0, 1, 1}};
    // The points form two tight groups and a lone one at (50, 50). They are merged before the
    // write, so the bytes come from a merged tree and not from a flat list of six children.
    for (const auto& p : points)
        root.addChild(new _clusterNode(p[0], p[1], p[2]));
    root.mergeLimit = 8.0f;
    root.mergeClosestChildren(3);
    csb out(64);
    EXPECT_TRUE(root.write(out));
    return std::vector<uint8_t>(out.getBuffer(), out.getBuffer() + out.getPos());
}

TEST_F(Robustness, ClusterTreeReadOfDamagedData)
{
    const std::vector<uint8_t> valid = ValidClusterTree();
    MutationPlan plan;
    plan.seed = 108;
    plan.count = 3000;
    // The root's child count, then the first child's.
    plan.fields = {{5, 4}, {21, 4}};
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        BothErrorModes([&] {
            _clusterRoot root;
            csb in(m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
            if (!root.read(in))
                return;
            // A tree read whole writes back to the same bytes it came from.
            csb out(64);
            root.write(out);
            // Compares the lengths: what the writer produces must be as long as what the reader
            // consumed, whatever bytes follow the tree.
            EXPECT_EQ(out.getPos(), in.getPos());
            // Merging with a wider limit walks and rearranges the nodes just read, which would
            // expose wrong links or counts among them.
            root.mergeLimit = 20.0f;
            root.mergeClosestChildren(4);
        });
        BothErrorModes([&] {
            _clusterNode node;
            // The same bytes from the second one on, read as a single node without a root. With no
            // bytes at all the pointer is not moved.
            csb in(m.bytes.data() + (m.bytes.empty() ? 0 : 1), static_cast<int32_t>(m.bytes.size()) - 1);
            if (node.read(in))
                node.update();
        });
    });
}

// ---- group tables

TEST_F(Robustness, GroupTableReadOfDamagedFiles)
{
    const std::string path = dir / "groups.bin";
    std::vector<uint8_t> valid;
    {
        // Three groups of 2, 0 and 3 entries, written by the table itself.
        const std::vector<uint8_t> header = {3, 0, 5, 0};
        std::vector<uint8_t> bytes = header;
        // Appends a 2-byte count, low byte first, then the entries. Each entry byte is i * 16 + b,
        // which tells entries and their bytes apart.
        auto group = [&](int16_t count) {
            bytes.push_back(static_cast<uint8_t>(count));
            bytes.push_back(0);
            for (int i = 0; i < count; ++i)
                for (int b = 0; b < GroupTable::kEntryFileBytes; ++b)
                    bytes.push_back(static_cast<uint8_t>(i * 16 + b));
        };
        group(2);
        group(0);
        group(3);
        ASSERT_TRUE(testsupport::WriteBytes(path, bytes));
        GroupTable table;
        // Reads the hand-made bytes and writes them out again, so the mutants start from the
        // table's own output. Equal sizes confirm that the layout here matches the writer's.
        ASSERT_TRUE(table.read(path.c_str()));
        ASSERT_TRUE(table.write(path.c_str()));
        valid = testsupport::ReadBytes(path);
        ASSERT_EQ(valid.size(), bytes.size());
    }
    MutationPlan plan;
    plan.seed = 109;
    plan.count = 1500;
    // The places of the group count, the entry total and the three counts per group. The first
    // group starts at 4 and holds two entries of 16 bytes, so the next count is at 4 + 2 + 32 = 38
    // and the last at 40.
    plan.fields = {{0, 2}, {2, 2}, {4, 2}, {38, 2}, {40, 2}};
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(testsupport::WriteBytes(path, m.bytes));
        GroupTable table;
        if (!table.read(path.c_str())) {
            // A refused file must leave neither groups nor entries behind, even if the damage came
            // after some good groups.
            EXPECT_TRUE(table.groups().empty() && table.entries().empty());
            return;
        }
        for (const GroupTable::Group& g : table.groups()) {
            // Checked before the sum below, where a negative count would wrap around in the
            // unsigned addition.
            ASSERT_GE(g.count, 0);
            ASSERT_LE(static_cast<size_t>(g.first) + g.count, table.entries().size());
        }
    });
}

// ---- pointer registry of save files

// The ids of the records a table holds up to its first damaged one, read as the registry does.
std::set<uint32_t> RecordIds(const std::vector<uint8_t>& bytes)
{
    std::set<uint32_t> ids;
    size_t at = 2;
    // Needs a whole 8-byte head, id and size, to go on. The size is taken as unsigned, so with a
    // 64-bit size_t a negative one moves the position far past the end and stops the loop.
    while (at + 8 <= bytes.size()) {
        uint32_t id, size;
        std::memcpy(&id, bytes.data() + at, 4);
        std::memcpy(&size, bytes.data() + at + 4, 4);
        // Added before the size is checked, so the set may name a record that the registry
        // refused; the lookup then finds nothing and the caller skips it.
        ids.insert(id);
        at += 8 + static_cast<size_t>(size);
    }
    return ids;
}

TEST_F(Robustness, PtrRecordsReadOfDamagedTables)
{
    const std::string path = dir / "pointers.bin";
    const int32_t first[3] = {1, 2, 3};
    const char second[] = "block";
    {
        _file f;
        ASSERT_TRUE(f.open(path.c_str(), "wb"));
        f.writeShort(3);
        ASSERT_EQ(WritePointerRecordOnce(sizeof first, first, f), 1u);
        ASSERT_EQ(WritePointerRecordOnce(sizeof second, second, f), 2u);
        // The registry tells blocks apart by address, so the empty record needs one of its own;
        // second itself would answer id 2 again.
        ASSERT_EQ(WritePointerRecordOnce(0, &second[1], f), 3u);
        ASSERT_TRUE(f.close());
        // Forgets the three written records, which would otherwise be found under the same ids as
        // those read from the mutants.
        FreePtrRecords();
    }
    const std::vector<uint8_t> valid = testsupport::ReadBytes(path);
    MutationPlan plan;
    plan.seed = 110;
    plan.count = 1500;
    // The count, then id and size of the first two records. The first starts at 2 and has 12 data
    // bytes, so the second starts at 2 + 8 + 12 = 22.
    plan.fields = {{0, 2}, {2, 4}, {6, 4}, {22, 4}, {26, 4}};
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(testsupport::WriteBytes(path, m.bytes));
        _file f;
        ASSERT_TRUE(f.open(path.c_str(), "rb"));
        // The answer is not used: a failed read keeps the records before the damage, and their
        // blocks have to be checked and freed as well.
        ReadPtrRecords(f);
        // The blocks belong to whoever resolves the ids; here that is the test.
        for (uint32_t id : RecordIds(m.bytes))
            if (PtrRecord* r = FindPtrRecordById(id)) {
                ASSERT_GE(r->size, 0);
                // Copying touches every byte the record claims, so a block shorter than its stated
                // size shows up under a memory checker.
                std::vector<uint8_t> copy(static_cast<size_t>(r->size));
                if (r->size > 0)
                    std::memcpy(copy.data(), r->data, copy.size());
                std::free(r->data);
                // Cleared after the free, so the record does not keep a pointer to released memory
                // until FreePtrRecords drops it.
                r->data = nullptr;
            }
        FreePtrRecords();
    });
}

// ---- grammar files

const std::vector<std::string> kGrammarPieces = {"name",
                                                 " ",
                                                 "  ",
                                                 "\t",
                                                 ",",
                                                 "\n",
                                                 "\r\n",
                                                 "\"",
                                                 "\"quoted text\"",
                                                 "//",
                                                 "// comment\n",
                                                 "/*",
                                                 "*/",
                                                 "/* block */",
                                                 "{",
                                                 "}",
                                                 "#include",
                                                 " \"data\\\\inc.txt\"",
                                                 " data\\inc.txt",
                                                 " \"../outside.txt\"",
                                                 " \"/etc/hostname\"",
                                                 " missing.txt",
                                                 "#FF00AA",
                                                 "#11223344",
                                                 "#12",
                                                 "@",
                                                 "@3",
                                                 "@-1",
                                                 "@99999999",
                                                 "12",
                                                 "-7",
                                                 "3.5e2",
                                                 "99999999999",
                                                 "=",
                                                 ";",
                                                 "\\",
                                                 "\x01",
                                                 "\xFF"};

void ReadGrammar(CGrammarFile& g, MutationRandom& random)
{
    // One step per character and a few more. ungetToken and failed requests may not advance, so
    // the walk cannot rely on reaching the end of the text.
    const int32_t limit = g.size_get() + 16;
    for (int32_t step = 0; step < limit; ++step) {
        try {
            // Two of the eight values fall to the default and fetch a plain token; this is also
            // the branch that ends the walk at the end of the text.
            switch (random.below(8)) {
            case 0:
                g.requestString(true);
                break;
            case 1:
                g.requestInteger(true);
                break;
            case 2:
                g.requestFloat(true);
                break;
            case 3:
                g.requestHexColor(true);
                break;
            case 4:
                g.findSymbol(random.chance(50) ? "}" : "name");
                break;
            case 5:
                g.ungetToken();
                break;
            default:
                if (!g.nextToken())
                    return;
                break;
            }
        } catch (const ParseException& e) {
            // A reading error may leave the place where it was; the step limit ends the walk.
            EXPECT_GT(e.text.length(), 0);
        }
        // Checked after failed requests too, because the handler above lets the step go on.
        ASSERT_LE(g.position_get(), g.size_get());
        int32_t line = 0;
        g.mapLineToSource(g.tokenPlace_get().line, g.tokenPlace_get().start, line);
    }
}

class GrammarRobustness : public Robustness
{
protected:
    void SetUp() override
    {
        Robustness::SetUp();
        // Read before the folder is changed. File names in the grammar tests are relative to the
        // current folder, so includes are looked up below the temporary one.
        previousFolder = platform::GetCurrentFolder();
        // No "GUI" folder, so reading errors are not written to its report file on every mutant.
        dir.write("data/inc.txt", "included tokens\n{ inner }\n");
        ASSERT_TRUE(platform::SetCurrentFolder(dir.path()));
    }
    void TearDown() override
    {
        // Leaves the temporary folder before dir is destroyed, since Windows does not remove a
        // folder that is a process's current one.
        platform::SetCurrentFolder(previousFolder);
        Robustness::TearDown();
    }
    std::string previousFolder;
};

TEST_F(GrammarRobustness, GrammarFileOfRandomText)
{
    CTextItemDb texts;
    // The global points to a local of this test, so it has to be reset to null before the test
    // returns.
    GuiTextDb = &texts;
    MutationRandom random(111);
    const std::string path = dir / "data/main.txt";
    // Holds a quoted text, a colour, both kinds of comment and an include, so single changes to it
    // damage each of these in otherwise good surroundings.
    const std::string valid = "frame { name \"a b\", 12, 3.5 #FF00AA }\n#include \"data\\inc.txt\"\n"
                              "/* comment */ list { 1, 2 } // end\n";
    int opened = 0, included = 0;
    // Writes the text once and opens it twice, with 0 and with 1 as the second argument. All reads
    // draw from one random sequence, so what a run does also depends on the runs before it.
    auto run = [&](const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(testsupport::WriteBytes(path, bytes));
        CGrammarFile g;
        if (g.open("data\\main.txt", 0)) {
            ++opened;
            included += g.includes_get().empty() ? 0 : 1;
            ReadGrammar(g, random);
        }
        CGrammarFile nested;
        if (nested.open("data\\main.txt", 1))
            ReadGrammar(nested, random);
    };
    for (int i = 0; i < 700; ++i) {
        const std::string text = testsupport::RandomText(random, kGrammarPieces, 1 + random.below(40));
        SCOPED_TRACE(text);
        run(testsupport::BytesOf(text));
    }
    MutationPlan plan;
    plan.seed = 112;
    plan.count = 700;
    plan.truncateAllUpTo = 0;
    plan.truncations = 50;
    ForEachMutant(testsupport::BytesOf(valid), plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        run(m.bytes);
    });
    GuiTextDb = nullptr;
    // These lower bounds keep the test from passing without doing anything: enough files must
    // open, and in enough of them an include must have been taken.
    EXPECT_GT(opened, 500);
    EXPECT_GT(included, 50);
}

// ---- xml tags

// Reads tag after tag as the frame mark-up does, advancing by the consumed counts.
void ParseTags(const std::string& text, bool tidy)
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    // A good step consumes at least one character, so there can be no more steps than characters.
    for (size_t steps = 0; steps <= text.size() && *p; ++steps) {
        xmlTag tag;
        const int used = tag.parseNextTag(p, tidy);
        if (used < 0)
            return;
        // A count of 0 would leave the pointer in place and repeat the same tag; one beyond the
        // end would carry the next read outside the text.
        ASSERT_GT(used, 0);
        ASSERT_LE(used, end - p);
        // Looks each attribute up again by its own name, which also covers names that occur twice
        // or are odd.
        for (int i = 0; i < tag.attrib_count(); ++i)
            tag.attrib_get(tag.attrib_at(i)->name.c_str());
        p += used;
    }
}

TEST_F(Robustness, XmlTagsOfRandomText)
{
    // Markup characters, whole tags and bytes from 0xFC up are mixed. The quoted value containing
    // > checks that a tag does not have to end at the first such sign.
    const std::vector<std::string> pieces = {"<",      ">",    "/",    "</",
                                             "/>",     "=",    "\"",   " ",
                                             "\n",     "\r",   "\t",   "a",
                                             "sfh",    "cf",   "x=1",  " y = \"2 > 1\"",
                                             "<a>",    "</a>", "<b/>", "<sfh w=\"3\">",
                                             "</sfh>", "text", "\xFF", "\xFE",
                                             "\xFD",   "\xFC", "-",    "<=>"};
    MutationRandom random(113);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = testsupport::RandomText(random, pieces, 1 + random.below(50));
        SCOPED_TRACE(text);
        BothErrorModes([&] { ParseTags(text, i % 2 == 0); });
        xmlTag single;
        // parseTag and xmlNextToken get the raw text, which often does not begin with a tag at
        // all.
        single.parseTag(text.c_str());
        xmlNextToken(text.c_str());
    }
}

} // namespace
