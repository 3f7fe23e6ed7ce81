// The item data base's text form: what it writes reads back through CItemDb, and bad lines are
// refused with their line number.
#include "tools/ItemDbText.h"

#include "kmgen_lib/itemDb.h"
#include "TestSourceDir.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Gives each test its own folder and data base. Within one test, repeated calls of build write to
// the same two files, so a later call replaces the text of the earlier one.
class ItemDbTextFile : public ::testing::Test
{
protected:
    // Writes the text, builds the data base file and loads it.
    bool build(const std::string& text, std::string* error = nullptr)
    {
        {
            // The inner block closes the stream, which flushes the text to disk before the builder
            // opens the file. Binary mode keeps the line ends just as the test spells them, "\r\n"
            // included.
            std::ofstream out(dir / "tkdb.txt", std::ios::binary);
            out << text;
        }
        std::string reason;
        const bool ok = demo::BuildItemDbFile(dir / "tkdb.txt", dir / "tkdb.idb", &reason);
        if (error)
            *error = reason;
        // A refused text returns before the load, so db keeps what it held and only the message is
        // of interest.
        if (!ok)
            return false;
        // A failed load marks the test as failed but does not change the result: true means only
        // that the file was built.
        EXPECT_TRUE(db.load((dir / "tkdb.idb").c_str())) << db.getErrorText();
        return true;
    }

    testsupport::TempDir dir;
    km::CItemDb db;
};

TEST_F(ItemDbTextFile, EveryKindAndListReadsBack)
{
    // The text also mixes in what a hand-written file may contain: comment lines, a comment behind
    // a name, blanks around the fields and both kinds of line end.
    ASSERT_TRUE(build("// demo rows\n"
                      "cols;400\n"
                      "col;77;sound file\n"
                      "row;2;first   // rows 0 and 1 stay empty\n"
                      "  77 ; s ; gui\\click.wav\n"
                      "78;f;0.75\n"
                      "79;i;-12\n"
                      "80;i;0xFFFFFFFF\n"
                      "81;i;1;2;3\n"
                      "82;s;a b;c\n"
                      "83;f;1.5;2\n"
                      "84;m;s:hu_body;i:2;i:0,3;f:0.5;s:a,b\n"
                      "row;3;second\r\n"
                      "399;s;fn:ProcessTestUnit(_OBJECT*)\r\n"));
    // Rows are counted up to the highest number, not by the lines given: rows 2 and 3 make 4, with
    // 0 and 1 empty.
    EXPECT_EQ(db.getRowCount(), 4);
    EXPECT_EQ(db.getColumnCount(), 400);
    EXPECT_STREQ(db.getColumnName(77), "sound file");
    // A column without a col line gets a name made from its number.
    EXPECT_STREQ(db.getColumnName(5), "c5");
    EXPECT_STREQ(db.getRowName(2), "first");
    EXPECT_STREQ(db.getRowName(3), "second");
    EXPECT_EQ(db.getCell(0, 77), nullptr);
    EXPECT_STREQ(db.getString(2, 77), "gui\\click.wav");
    EXPECT_FLOAT_EQ(db.getFloat(2, 78), 0.75f);
    EXPECT_EQ(db.getInt(2, 79), -12);
    // 0xFFFFFFFF sets all 32 bits, which reads as -1 in a signed integer.
    EXPECT_EQ(db.getInt(2, 80), -1);
    ASSERT_EQ(db.getCount(2, 81), 3);
    EXPECT_TRUE(db.getCell(2, 81)->isList());
    EXPECT_EQ(db.getInt(2, 81, 2), 3);
    // Only the semicolon separates values, so "a b;c" gives two texts and the blank stays in the
    // first.
    EXPECT_STREQ(db.getString(2, 82, 0), "a b");
    EXPECT_STREQ(db.getString(2, 82, 1), "c");
    // The kind of the cell decides, not the look of the value: "2" in an f cell is stored as a
    // float.
    EXPECT_FLOAT_EQ(db.getFloat(2, 83, 1), 2.0f);
    EXPECT_FALSE(db.getCell(2, 78)->isList());
    // A mixed list: each value by its own kind, a comma list nested; a text keeps its commas.
    ASSERT_EQ(db.getCount(2, 84), 5);
    EXPECT_STREQ(db.getString(2, 84, 0), "hu_body");
    EXPECT_EQ(db.getInt(2, 84, 1), 2);
    // "i:0,3" is the third value of the list and becomes a cell of its own with two elements, so
    // it is reached through getElement rather than by an index into the row.
    const km::CItemDbCell* nested = db.getCell(2, 84)->getElement(2);
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->getCount(), 2);
    EXPECT_EQ(nested->getInt(0), 0);
    EXPECT_EQ(nested->getInt(1), 3);
    EXPECT_FLOAT_EQ(db.getFloat(2, 84, 3), 0.5f);
    EXPECT_STREQ(db.getString(2, 84, 4), "a,b");
    EXPECT_STREQ(db.getString(3, 399), "fn:ProcessTestUnit(_OBJECT*)");
}

TEST_F(ItemDbTextFile, BadLinesAreRefusedWithTheirLineAndNoFileIsWritten)
{
    struct Case
    {
        const char* text;
        const char* reason; // part of the message after "tkdb.txt:<line>: "
        int line;
    };
    // Lines count from 1 and blank lines count too, which is why the case with an empty third line
    // expects 4. The weapon cases expect the line of the column 3 cell, although the lookup can
    // fail only once all rows are known. In the first of them a row 5 line with neither name nor
    // cells does not make the row exist.
    const Case cases[] = {
        {"row;1;a\n", "must begin with cols", 1},
        {"cols;10\ncols;10\n", "given twice", 2},
        {"cols;0\n", "count of 1 to", 1},
        {"cols;10\n7;i;1\n", "before the first row", 2},
        {"cols;10\nrow;1;a\n\n7;x;1\n", "kind i, f, s or m", 4},
        {"cols;10\nrow;1;a\n7;i\n", "kind i, f, s or m", 3},
        {"cols;10\nrow;1;a\n7;i;1\n7;i;2\n", "given twice", 4},
        {"cols;10\nrow;5;a\nrow;3;b\n", "does not come after row 5", 3},
        {"cols;10\nrow;1;a\n7;i;maybe\n", "no 32-bit integer", 3},
        {"cols;10\nrow;1;a\n7;i;99999999999\n", "no 32-bit integer", 3},
        {"cols;10\nrow;1;a\n7;f;fast\n", "no float", 3},
        {"cols;10\nrow;1;a\n7;m;i:1;x:2\n", "'x:2' is no <kind>:<value>", 3},
        {"cols;10\nrow;1;a\n7;m;i:1;7\n", "'7' is no <kind>:<value>", 3},
        {"cols;10\nrow;1;a\n7;m;i:0,three\n", "'three' is no 32-bit integer", 3},
        {"cols;10\nrow;1;a\n10;i;1\n", "column below 10", 3},
        {"cols;10\ncol;12;far\n", "column below 10", 2},
        {"cols;10\nrow;a\n", "expected row;<row>;<name>", 2},
        {"cols;10\nrows;1;a\n", "found 'rows'", 2},
        // A weapon (column 3) names its shot's row, which must be there.
        {"cols;10\nrow;1;unit\n3;i;5\nrow;5;\n", "row 1 names row 5 as its weapon, which the file does not have", 3},
        {"cols;10\nrow;1;unit\n1;i;80\n3;i;9\n", "row 1 names row 9 as its weapon", 4},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(build(c.text, &error)) << c.text;
        EXPECT_NE(error.find("tkdb.txt:" + std::to_string(c.line) + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // All cases share one folder, so a data base file left by any earlier case would show up
        // here as well.
        EXPECT_TRUE(testsupport::ReadFile(dir / "tkdb.idb").empty()) << c.text;
    }
    std::string error;
    // A text of comments alone has no line to blame, so only the reason is checked.
    EXPECT_FALSE(build("// nothing\n", &error));
    EXPECT_NE(error.find("no cols;<count> line"), std::string::npos) << error;
}

TEST_F(ItemDbTextFile, TheDemoInstallationsTextBuilds)
{
    ASSERT_TRUE(demo::BuildItemDbFile(std::string(KM_TEST_SOURCE_DIR) + "/../../data/items/tkdb.txt",
                                      dir / "tkdb.idb", nullptr));
    ASSERT_TRUE(db.load((dir / "tkdb.idb").c_str())) << db.getErrorText();
    // The GUI's sounds: slots 1272-1274 come from the rows of the same numbers.
    for (int16_t row : {1272, 1273, 1274})
        EXPECT_NE(db.getStringOrNull(row, 77), nullptr) << row;
    // Each race's fighter fires a shot row of class 2.
    for (int16_t row : {13, 328, 709}) {
        // Column 3 of a fighter holds the row number of its shot, and column 98 is then read from
        // that row, not from the fighter's own.
        const int32_t weapon = db.getInt(row, 3);
        EXPECT_EQ(db.getInt(static_cast<int16_t>(weapon), 98), 2) << row;
    }
    // Wrapping the name in a string makes the comparison one of text rather than of pointers.
    EXPECT_EQ(std::string(db.getRowName(16)), "GROUP_HU_BARRACK");
}

TEST_F(ItemDbTextFile, AMissingTextFileIsReported)
{
    std::string error;
    EXPECT_FALSE(demo::BuildItemDbFile(dir / "none.txt", dir / "tkdb.idb", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

} // namespace
