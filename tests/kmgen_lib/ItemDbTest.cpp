// Item data base: the writer's layout, every cell kind read back, neutral answers, refused files.
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/itemDbWriter.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

using km::CItemDb;
using km::CItemDbCell;
using km::CItemDbIntCell;
using km::CItemDbWriter;
using km::ItemDbValue;

namespace {

// Exercises the item data base from both ends: CItemDbWriter builds a byte image, and CItemDb
// loads it from a temporary file and answers lookups by row, column and element index. The ItemDb
// fixture gives its tests a freshly loaded three-row data base, while the plain tests build small
// files or single cells themselves. The hook functions talk to the tests through these globals: a
// test sets the value to return, and the int and float hooks record the id they were asked for.
// The globals outlive a test, so set them before relying on them.
int32_t g_hookInt = 0;
float g_hookFloat = 0.0f;
uint32_t g_hookRandom = 0;
int16_t g_lastHookId = 0;

int32_t intHook(int16_t id)
{
    g_lastHookId = id;
    return g_hookInt;
}

float floatHook(int16_t id)
{
    g_lastHookId = id;
    return g_hookFloat;
}

uint32_t randomHook()
{
    return g_hookRandom;
}

// The values must follow the order of the column names given to the writer in SetUp, because they
// are used as column indices. kColumns then equals the number of columns. kAbsent has a name in
// the file but no cell in any row.
enum Column : int16_t {
    kInt,
    kFloat,
    kText,
    kList,
    kIntHook,
    kFloatHook,
    kRandom,
    kOwnerRandom,
    kNested,
    kAbsent,
    kColumns
};

std::vector<uint8_t> writeImage(CItemDbWriter& writer)
{
    std::vector<uint8_t> image;
    // EXPECT rather than ASSERT, because ASSERT_* may only be used in functions returning void.
    // After a failure the caller goes on with whatever the image holds.
    EXPECT_TRUE(writer.build(image)) << writer.getErrorText();
    return image;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Binary mode keeps newline bytes from being translated. The temporary stream is closed at the
    // end of the statement, so the file is complete before a following load, and an existing file
    // is replaced.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class ItemDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed seed before every fixture test keeps random draws repeatable.
        km::ProjectSeedRand(1);
        CItemDbWriter writer(
            {"int", "float", "text", "list", "ihook", "fhook", "rand", "orand", "nested", "absent"});
        writer.addRow(
            "unit",
            {
                {kInt, ItemDbValue::Int(7)},
                {kFloat, ItemDbValue::Float(-2.7f)},
                {kText, ItemDbValue::String("text")},
                {kList,
                 ItemDbValue::List({ItemDbValue::Int(10), ItemDbValue::Int(20), ItemDbValue::Int(30)})},
                {kIntHook, ItemDbValue::IntHook(1001, 0.5f, 0.5f)},
                {kFloatHook, ItemDbValue::FloatHook(12)},
                {kRandom, ItemDbValue::Random({42})},
                {kOwnerRandom, ItemDbValue::OwnerRandom({1, 2, 3})},
                {kNested, ItemDbValue::List({ItemDbValue::Int(1),
                                             ItemDbValue::List({ItemDbValue::String("a"),
                                                                ItemDbValue::List({ItemDbValue::Float(2.5f),
                                                                                   ItemDbValue::Int(9)})})})},
            });
        // A row without cells still counts as a row and keeps its name, but hasRow() answers false
        // for it.
        writer.addRow("empty", {});
        // The empty string is a real cell, so it must read differently from a column that has no
        // cell.
        writer.addRow("other", {{kInt, ItemDbValue::Int(-5)}, {kText, ItemDbValue::String("")}});
        image = writeImage(writer);
        path = (dir / "tkdb.idb");
        writeFile(path, image);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an
        // unloaded data base.
        ASSERT_TRUE(db.load(path.c_str())) << db.getErrorText();
    }

    testsupport::TempDir dir;
    std::string path;
    // Kept so that tests can damage copies of it and later restore the good file.
    std::vector<uint8_t> image;
    CItemDb db;
};

} // namespace

TEST(ItemDbWriter, WritesTheLayoutTheReaderExpects)
{
    CItemDbWriter writer({"c", "d"});
    writer.addRow("r", {{1, ItemDbValue::Int(5)}});
    writer.addRow("", {{1, ItemDbValue::List({ItemDbValue::Random({-1})})}});
    const std::vector<uint8_t> expected = {
        0x02, 0x00, 0x02, 0x00,                   // columns, rows
        0x00, 0x02, 0x00, 'r',  0x00,             // row names: unused byte, length with terminator
        0x00, 0x01, 0x00, 0x00,                   //
        0x00, 0x02, 0x00, 'c',  0x00,             // column names
        0x00, 0x02, 0x00, 'd',  0x00,             //
        0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00,       // one class shared by both rows: column 1 is cell 0
        0x00, 0x00, 0x01, 0x00,                   // row 0: class 0, one cell
        0x00, 0x05, 0x00, 0x00, 0x00,             //   int 5
        0x00, 0x00, 0x01, 0x00,                   // row 1
        0x03, 0x01, 0x00,                         //   list of one
        0x06, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, //     random cell [-1]
    };
    EXPECT_EQ(writeImage(writer), expected);
}

TEST(ItemDbWriter, RefusesWhatTheFormatCannotHold)
{
    CItemDbWriter tooLong({"c"});
    // 16384 characters plus the terminator make 16385 bytes, one more than a string cell may use.
    tooLong.addRow("r", {{0, ItemDbValue::String(std::string(16384, 'x'))}});
    std::vector<uint8_t> image;
    EXPECT_FALSE(tooLong.build(image));
    EXPECT_NE(std::strstr(tooLong.getErrorText(), "string cell"), nullptr);

    CItemDbWriter badColumn({"c"});
    // With a single column only index 0 exists.
    badColumn.addRow("r", {{1, ItemDbValue::Int(0)}});
    EXPECT_FALSE(badColumn.build(image));

    // 1024 characters plus the terminator exceed the 1024 bytes allowed for a name.
    CItemDbWriter longName({std::string(1024, 'n')});
    EXPECT_FALSE(longName.build(image));
}

TEST_F(ItemDb, EveryCellKindReadsBack)
{
    EXPECT_EQ(db.getRowCount(), 3);
    EXPECT_EQ(db.getColumnCount(), kColumns);
    EXPECT_STREQ(db.getRowName(2), "other");
    EXPECT_STREQ(db.getColumnName(kOwnerRandom), "orand");

    EXPECT_EQ(db.getInt(0, kInt), 7);
    // A single value has only element 0; other indices answer 0.
    EXPECT_EQ(db.getInt(0, kInt, 1), 0);
    EXPECT_FLOAT_EQ(db.getFloat(0, kInt), 7.0f);
    EXPECT_EQ(db.getCount(0, kInt), 1);
    // getString hides the wrong cell kind behind an empty string, while getStringOrNull reports it
    // as null.
    EXPECT_STREQ(db.getString(0, kInt), "");
    EXPECT_EQ(db.getStringOrNull(0, kInt), nullptr);

    EXPECT_EQ(db.getInt(0, kFloat), -2);
    EXPECT_FLOAT_EQ(db.getFloat(0, kFloat), -2.7f);
    // Both comparisons work on truncated values: the stored -2.7 matches -2, and the argument 7.9
    // matches the stored 7.
    EXPECT_TRUE(db.getCell(0, kFloat)->containsInt(-2));
    EXPECT_TRUE(db.getCell(0, kInt)->containsFloat(7.9f));

    EXPECT_STREQ(db.getString(0, kText), "text");
    EXPECT_EQ(db.getString(0, kText, 1), std::string(""));
    EXPECT_EQ(db.getInt(0, kText), 0);
    // This cell exists and holds an empty string, so the answer is not null.
    EXPECT_STREQ(db.getStringOrNull(2, kText), "");

    EXPECT_EQ(db.getCount(0, kList), 3);
    EXPECT_EQ(db.getInt(0, kList, 1), 20);
    EXPECT_EQ(db.getInt(0, kList, 3), 0);
    EXPECT_EQ(db.getInt(0, kList, -1), 0);
    // The result is the element's position, not its value, so -1 is free to mean not found.
    EXPECT_EQ(db.findInList(0, kList, 30), 2);
    EXPECT_EQ(db.findInList(0, kList, 40), -1);
    EXPECT_TRUE(db.getCell(0, kList)->containsInt(20));
    EXPECT_FALSE(db.getCell(0, kList)->containsInt(21));
    EXPECT_TRUE(db.getCell(0, kList)->isList());

    EXPECT_EQ(db.getInt(0, kNested, 1, 0), 0); // element 1 is a list: its getInt(0) has nothing
    EXPECT_STREQ(db.getSubCell(0, kNested, 1, 0)->getString(0), "a");
    // Each further index goes one list deeper: element 1 of the cell, element 1 of that list, then
    // its element 0.
    EXPECT_FLOAT_EQ(db.getFloat(0, kNested, 1, 1, 0), 2.5f);
    EXPECT_EQ(db.getInt(0, kNested, 1, 1, 1), 9);
    EXPECT_EQ(db.getSubCell(0, kNested, 1, 1, 2), nullptr);
    // The first step already finds nothing, and the remaining index must not be applied to a null
    // cell.
    EXPECT_EQ(db.getSubCell(0, kNested, 5, 0), nullptr);
}

TEST_F(ItemDb, MissingLookupsAnswerNeutrally)
{
    // Covers a column that no row fills, a row without cells, a row lacking just this column, and
    // rows and columns outside the table on either side.
    struct Case
    {
        int16_t row, column;
    } cases[] = {{0, kAbsent}, {1, kInt}, {2, kList},    {-1, kInt},
                 {3, kInt},    {0, -1},   {0, kColumns}, {0, 30000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        EXPECT_EQ(db.getInt(c.row, c.column), 0);
        EXPECT_EQ(db.getFloat(c.row, c.column), 0.0f);
        EXPECT_STREQ(db.getString(c.row, c.column), "");
        EXPECT_EQ(db.getStringOrNull(c.row, c.column), nullptr);
        EXPECT_EQ(db.getCount(c.row, c.column), 0);
        EXPECT_EQ(db.getCell(c.row, c.column), nullptr);
        EXPECT_EQ(db.getSubCell(c.row, c.column, 0), nullptr);
        // -1 rather than 0 here, since 0 would be a valid position.
        EXPECT_EQ(db.findInList(c.row, c.column, 0), -1);
        EXPECT_EQ(db.getRandomInt(c.row, c.column), 0);
    }
    EXPECT_TRUE(db.hasRow(0));
    EXPECT_FALSE(db.hasRow(1)); // a record without cells
    EXPECT_FALSE(db.hasRow(3));
}

TEST_F(ItemDb, HookCellsAskTheOwner)
{
    EXPECT_EQ(db.getInt(0, kIntHook), 0); // no hook installed
    EXPECT_EQ(db.getFloat(0, kFloatHook), 0.0f);
    const int32_t drawn = db.getInt(0, kOwnerRandom); // without its hook it draws like kind 6
    EXPECT_TRUE(drawn >= 1 && drawn <= 3) << drawn;

    db.setIntValueHook(intHook);
    db.setFloatValueHook(floatHook);
    db.setRandomHook(randomHook);
    g_hookInt = 7;
    EXPECT_EQ(db.getInt(0, kIntHook), 3); // 7 * 0.5, toward zero
    EXPECT_EQ(g_lastHookId, 1001);
    g_hookInt = -7;
    // -3.5 is cut to -3; rounding down would give -4.
    EXPECT_EQ(db.getInt(0, kIntHook), -3);
    EXPECT_EQ(db.getInt(0, kIntHook, 1), 0);
    g_hookFloat = 2.75f;
    // This cell was built without factors, so the hook's value passes through.
    EXPECT_FLOAT_EQ(db.getFloat(0, kFloatHook), 2.75f); // factors 1.0 and 1.0: unchanged
    EXPECT_EQ(db.getInt(0, kFloatHook), 2);
    EXPECT_EQ(g_lastHookId, 12);
    EXPECT_EQ(db.getCount(0, kFloatHook), 1);

    // The hook's number is taken modulo the three choices as unsigned. 0xFFFFFFFF % 3 is 0 and
    // picks the value 1, whereas a signed -1 would give a negative index.
    for (uint32_t n : {0u, 1u, 2u, 3u, 4u, 0xFFFFFFFFu}) {
        g_hookRandom = n;
        EXPECT_EQ(db.getInt(0, kOwnerRandom, 5), static_cast<int32_t>(1 + n % 3)); // any index picks
    }
    // The three choices count as one value, because a lookup yields just one of them.
    EXPECT_EQ(db.getCount(0, kOwnerRandom), 1);
    EXPECT_FLOAT_EQ(db.getFloat(0, kOwnerRandom, 1), 0.0f);
    // With a single choice every draw must give 42.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(db.getInt(0, kRandom), 42);
}

TEST(ItemDbCells, ScaledHookDrawsBetweenItsFactors)
{
    // The cell keeps asking this owner for its value, so the owner is declared first and outlives
    // it.
    CItemDb owner;
    owner.setIntValueHook(intHook);
    g_hookInt = 1000;
    // The hook's 1000 times a factor from 1.0 to 2.0 must stay within 1000 and 2000.
    km::CItemDbIntHookCell cell(&owner, 1, 1.0f, 2.0f);
    std::set<int32_t> seen;
    for (int i = 0; i < 3000; ++i) {
        const int32_t v = cell.getInt(0);
        ASSERT_GE(v, 1000);
        ASSERT_LE(v, 2000);
        seen.insert(v);
    }
    // Many different results show that the factor varies between its limits instead of jumping
    // from one to the other.
    EXPECT_GT(seen.size(), 100u);
}

TEST(ItemDbCells, RandomRangesFollowTheirTwoValues)
{
    km::ProjectSeedRand(7);
    // Builds a list cell from plain integers. The new element cells are handed to the list and are
    // not freed here.
    auto list = [](std::vector<int32_t> values) {
        auto cell = std::make_unique<km::CItemDbListCell>(static_cast<int16_t>(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            cell->setElement(static_cast<int16_t>(i), new CItemDbIntCell(values[i]));
        return cell;
    };
    std::set<int32_t> ints;
    // Equal values leave no choice. {5, 8} draws 5, 6 or 7, excluding the second value. {8, 5}
    // also spans three values but counts upward from 8, giving 8 to 10.
    auto same = list({5, 5}), range = list({5, 8}), down = list({8, 5});
    CItemDbIntCell single(4);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(CItemDbCell::getRandomInt(same.get()), 5);
        // A cell that is not a list simply returns its own value.
        EXPECT_EQ(CItemDbCell::getRandomInt(&single), 4);
        ints.insert(CItemDbCell::getRandomInt(range.get()));
        const int32_t d = CItemDbCell::getRandomInt(down.get());
        EXPECT_TRUE(d >= 8 && d <= 10) << d; // from a upward over |b - a| values
    }
    // 200 draws are plenty to meet all three values, so the set must match exactly.
    EXPECT_EQ(ints, (std::set<int32_t>{5, 6, 7}));
    EXPECT_EQ(CItemDbCell::getRandomInt(nullptr), 0);

    auto floats = std::make_unique<km::CItemDbListCell>(2);
    floats->setElement(0, new km::CItemDbFloatCell(1.0f));
    floats->setElement(1, new km::CItemDbFloatCell(2.0f));
    std::set<float> seen;
    for (int i = 0; i < 20000; ++i) {
        const float f = CItemDbCell::getRandomFloat(floats.get());
        ASSERT_TRUE(f >= 1.0f && f <= 2.0f) << f;
        seen.insert(f);
    }
    // Float draws fall on at most 1000 distinct steps, and unlike the integer range they include
    // both ends. The 20000 draws make it practically certain that each end turns up; the set is
    // sorted, so its first and last members are the extremes.
    EXPECT_LE(seen.size(), 1000u);
    EXPECT_EQ(*seen.begin(), 1.0f);
    EXPECT_EQ(*seen.rbegin(), 2.0f);
    EXPECT_EQ(CItemDbCell::getRandomFloat(nullptr), 0.0f);
}

TEST(ItemDbCells, FloatToIntGoesTowardZeroAndSaturatesLikeX86)
{
    EXPECT_EQ(km::TruncToInt(-2.7f), -2);
    EXPECT_EQ(km::TruncToInt(2.7f), 2);
    EXPECT_EQ(km::TruncToInt(-2147483648.0f), INT32_MIN);
    // Too large a value and NaN both give INT32_MIN, as the x86 conversion instruction does, even
    // for a positive input. A plain C++ cast would be undefined here.
    EXPECT_EQ(km::TruncToInt(3e9f), INT32_MIN);
    EXPECT_EQ(km::TruncToInt(std::numeric_limits<float>::quiet_NaN()), INT32_MIN);
}

TEST(ItemDbLists, StridedRecords)
{
    CItemDbWriter writer({"events"});
    // With a stride of 2 the six values form the records (1, 5), (2, 7) and (3, 9).
    std::vector<ItemDbValue> values;
    for (int v : {1, 5, 2, 7, 3, 9})
        values.push_back(ItemDbValue::Int(v));
    writer.addRow("r", {{0, ItemDbValue::List(values)}});
    testsupport::TempDir dir;
    const std::string path = (dir / "s.idb");
    writeFile(path, writeImage(writer));
    CItemDb db;
    ASSERT_TRUE(db.load(path.c_str()));
    // Arguments after row and column are the field within the record, the stride and the value
    // sought. The answer is the record number: 3 is element 4 of the list but lies in record 2.
    EXPECT_EQ(db.findInListStrided(0, 0, 0, 2, 3), 2);
    EXPECT_EQ(db.findInListStrided(0, 0, 1, 2, 9), 2);
    // 3 occurs only as field 0, so searching field 1 misses it.
    EXPECT_EQ(db.findInListStrided(0, 0, 1, 2, 3), -1);
    EXPECT_EQ(db.findInListStrided(0, 0, 0, 4, 3), -1); // one whole record of 4 only
    // A stride of 0 must be answered before any division by it.
    EXPECT_EQ(db.findInListStrided(0, 0, 0, 0, 1), -1);
    // Record 2 with stride 2 and field 1 is element 2 * 2 + 1 = 5, the 9. Record 3 would start at
    // element 6, past the end.
    EXPECT_EQ(db.getIntStrided(0, 0, 2, 2, 1), 9);
    EXPECT_EQ(db.getIntStrided(0, 0, 3, 2, 0), 0);
    EXPECT_EQ(db.getStringStrided(0, 0, 0, 2, 0), std::string(""));
}

TEST_F(ItemDb, ReleaseAndSetCells)
{
    // Releasing an element empties its place without closing the gap, so the count stays 3 and
    // later indices keep their meaning.
    db.releaseCell(0, kList, 1);
    EXPECT_EQ(db.getCount(0, kList), 3);
    EXPECT_EQ(db.getSubCell(0, kList, 1), nullptr);
    EXPECT_EQ(db.getInt(0, kList, 2), 30);

    db.releaseCell(0, kInt, 0);
    EXPECT_EQ(db.getCell(0, kInt), nullptr);
    // The cell is gone but its slot remains, which is why setCell can fill it again below.
    EXPECT_NE(db.getCellSlot(0, kInt), nullptr);

    EXPECT_TRUE(db.setCell(0, kInt, 0, new CItemDbIntCell(99))); // the emptied place
    EXPECT_EQ(db.getInt(0, kInt), 99);
    EXPECT_TRUE(db.setCell(0, kList, 1, new CItemDbIntCell(21))); // into the list
    EXPECT_EQ(db.getInt(0, kList, 1), 21);

    // Lives on the stack, so a refused setCell must neither keep nor delete it.
    CItemDbIntCell refused(1);
    EXPECT_FALSE(db.setCell(0, kAbsent, 0, &refused)); // no place: stays the caller's
    EXPECT_FALSE(db.setCell(0, kList, 9, &refused));
}

TEST_F(ItemDb, DamagedFilesAreRefusedAndTheOldContentsStay)
{
    // Works on a copy, so each case carries exactly one damage.
    auto patched = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> copy = image;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + offset);
        return copy;
    };
    // Offsets in the fixture's image.
    const size_t names = 4;
    // Steps over the names, each taking an unused byte, a two-byte length, the text and its zero.
    // The list must repeat the fixture's row names and then its column names, or all later offsets
    // shift.
    size_t classes = names;
    for (const char* n : {"unit", "empty", "other", "int", "float", "text", "list", "ihook", "fhook", "rand",
                          "orand", "nested", "absent"})
        classes += 3 + std::strlen(n) + 1;
    const size_t rowsAt = classes + 2 + 3 * 2 * kColumns; // three classes of 10 entries
    // Skips the first row's class number and cell count, two bytes each.
    const size_t firstCell = rowsAt + 4;

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // Part of the expected error text, so a file refused for some other reason fails the case.
        // For example, length 0x0401 is 1025 and breaks the name limit, while 0x03FF is 1023,
        // allowed, but runs past the end of the file.
        const char* reason;
    } cases[] = {
        {"unknown cell type", patched(firstCell, {8}), "unknown cell type 8"},
        {"negative cell type", patched(firstCell, {0xFF}), "unknown cell type -1"},
        {"class beyond the class count", patched(rowsAt, {3, 0}), "row 0: class 3"},
        {"class map beyond the cells", patched(classes + 2, {50, 0}), "maps to cell 50"},
        {"class map below -1", patched(classes + 2, {0xFE, 0xFF}), "class map entry -2"},
        {"name without terminator", patched(names + 1, {4, 0}), "without its terminating zero"},
        {"name too long", patched(names + 1, {0x01, 0x04}), "above 1024"},
        {"name past the end", patched(names + 1, {0xFF, 0x03}), "bytes of text"},
        {"row count past the data", patched(2, {0xFF, 0x7F}), "do not fit"},
        {"empty file", {}, "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.bytes);
        EXPECT_FALSE(db.load(path.c_str()));
        EXPECT_NE(std::strstr(db.getErrorText(), c.reason), nullptr) << db.getErrorText();
        EXPECT_EQ(db.getInt(0, kInt), 7); // the previous contents are untouched
        EXPECT_EQ(db.getRowCount(), 3);
    }

    // Every cut of the file is refused.
    for (size_t n = 0; n < image.size(); ++n) {
        // Runs from an empty file to one lacking only its last byte.
        writeFile(path, std::vector<uint8_t>(image.begin(), image.begin() + n));
        ASSERT_FALSE(db.load(path.c_str())) << "cut at " << n;
    }
    EXPECT_EQ(db.getCount(0, kList), 3);
}

TEST_F(ItemDb, StringCellLimitsAndDeepLists)
{
    // A string cell may use 16384 bytes with its terminator, not more.
    std::vector<uint8_t> longText = {1, 0, 1, 0, 0, 1, 0, 0, 0, 2, 0,    'c',
                                     0, 1, 0, 0, 0, 0, 0, 1, 0, 2, 0x00, 0x40};
    // The header above ends with the string length 0x4000, 16384, which these 16383 characters and
    // the zero fill exactly.
    longText.resize(longText.size() + 16383, 'x');
    longText.push_back(0);
    writeFile(path, longText);
    EXPECT_TRUE(db.load(path.c_str())) << db.getErrorText();
    EXPECT_EQ(std::strlen(db.getString(0, 0)), 16383u);
    // Byte 22 is the low byte of that length. The text is not extended, so the expected message
    // shows that the limit is reported, not the missing byte.
    longText[22] = 0x01; // 16385
    writeFile(path, longText);
    EXPECT_FALSE(db.load(path.c_str()));
    EXPECT_NE(std::strstr(db.getErrorText(), "above 16384"), nullptr) << db.getErrorText();

    // Lists nested without end would exhaust the stack: refused.
    std::vector<uint8_t> deep = {1, 0, 1, 0, 0, 1, 0, 0, 0, 2, 0, 'c', 0, 1, 0, 0, 0, 0, 0, 1, 0};
    // Each three bytes are a list of one element, whose element is the next list.
    for (int i = 0; i < 100000; ++i)
        deep.insert(deep.end(), {3, 1, 0});
    writeFile(path, deep);
    EXPECT_FALSE(db.load(path.c_str()));
    EXPECT_NE(std::strstr(db.getErrorText(), "nested deeper"), nullptr) << db.getErrorText();
}

TEST_F(ItemDb, MissingFileKeepsTheRowsAndReloadRereads)
{
    EXPECT_FALSE(db.load((dir / "nothing.idb").c_str()));
    EXPECT_EQ(db.getInt(0, kInt), 7);

    CItemDbWriter writer({"v"});
    writer.addRow("r", {{0, ItemDbValue::Int(11)}});
    writeFile(path, writeImage(writer));
    // Replaces the rows in memory with the one holding 11, so the final 7 can only come from
    // reading the restored file again.
    db.load(path.c_str());
    writeFile(path, image);
    ASSERT_TRUE(db.load(nullptr)); // the stored name again
    EXPECT_EQ(db.getInt(0, kInt), 7);
}
