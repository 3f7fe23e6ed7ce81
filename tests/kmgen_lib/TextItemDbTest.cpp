// Text data bases: line treatment, references, errors that stop or go on, overwrite and append.
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/itemDbWriter.h"
#include "kmgen_lib/textItemDb.h"
#include "kmgen_lib/textItemDbWriter.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using km::CTextItemDb;

namespace {

// The hook function has no fixture object to write to, so the reports are gathered here. The list
// outlives a single test and must be cleared by SetUp.
std::vector<std::string> g_reports;

void collect(const km::_string& text, bool)
{
    g_reports.emplace_back(text.c_str());
}

// Every test gets a new data base, a temporary directory and the collecting error hook. Tests that
// loop over cases parse into the same db again, so they also show that a plain parse starts from
// nothing.
class TextItemDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_reports.clear();
        // The hook is shared by the whole process; the earlier one is kept so that TearDown can
        // put it back.
        previousHook = km::_exception::getErrorHook();
        km::_exception::setErrorHook(collect);
    }
    void TearDown() override { km::_exception::setErrorHook(previousHook); }

    // Binary mode keeps "\n" and "\r\n" as given on each platform. The stream is a temporary, so
    // the file is flushed and closed before the path is handed back.
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The ending of the one message reported, after its "file(line): " prefix.
    std::string onlyReport() const
    {
        // A wrong number of reports comes back as text, so the failing comparison at the caller
        // shows the count.
        if (g_reports.size() != 1)
            return "reports: " + std::to_string(g_reports.size());
        const std::string& r = g_reports[0];
        // The search begins at the first line break, so a "): " in the first line, which starts
        // with "textItemDb(", is not taken for the end of the "file(line)" part. Without a break
        // nothing is found and the whole report is returned.
        const size_t at = r.find("): ", r.find('\n'));
        return at == std::string::npos ? r : r.substr(at + 3);
    }

    testsupport::TempDir dir;
    km::_exception::ErrorHook previousHook = nullptr;
    CTextItemDb db;
};

} // namespace

TEST_F(TextItemDb, ParsesTheBaseExampleWithEitherLineEnd)
{
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CRLF" : "LF");
        const std::string text =
            std::string("cols;3") + eol + "item;2" + eol + "0;Hello" + eol + "1;a;b;@1:0" + eol;
        ASSERT_TRUE(db.parseTextFile(write("base.txt", text).c_str(), true));
        // The row count is the highest item number plus one; items 0 and 1 are gaps that hasRow
        // tells apart from item 2.
        EXPECT_EQ(db.getRowCount(), 3);
        EXPECT_EQ(db.getColumnCount(), 3);
        EXPECT_FALSE(db.hasRow(0));
        EXPECT_FALSE(db.hasRow(1));
        EXPECT_STREQ(db.getString(2, 0), "Hello");
        EXPECT_EQ(db.getCount(2, 1), 3);
        EXPECT_STREQ(db.getString(2, 1, 1), "b");
        EXPECT_STREQ(db.getString(2, 1, 2), "a"); // the reference to element 0
        EXPECT_EQ(db.getRowName(2), nullptr);
        EXPECT_TRUE(g_reports.empty());
    }
}

TEST_F(TextItemDb, LineTreatment)
{
    struct Case
    {
        const char* line;
        bool convert;
        int16_t property;
        const char* expected; // null: no property stored
    } cases[] = {
        {"0; a // note", true, 0, " a"}, {"0;http://x", true, 0, "http:"},
        {"\t 0;a b \t", true, 0, "a b"}, {"5;", true, 5, ""},
        {"5", true, 5, nullptr},         {"// only a comment", true, 0, nullptr},
        {"", true, 0, nullptr},          {";empty number", true, 0, "empty number"},
        {"+3;plus", true, 3, "plus"},    {"-;sign", true, 0, "sign"},
        {"1;x\\ny", true, 1, "x\ny"},    {"1;x\\ny", false, 1, "x\\ny"},
        {"1;@1:0", true, 1, "@1:0"}, // a single value is plain text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        g_reports.clear();
        // The upper-case command must work like "item". Six columns allow the property numbers 0
        // to 5 that the cases use.
        const std::string path = write("t.txt", std::string("cols;6\nITEM;0\n") + c.line + "\n");
        ASSERT_TRUE(db.parseTextFile(path.c_str(), c.convert));
        EXPECT_TRUE(g_reports.empty());
        // getStringOrNull is needed to tell a stored empty text from a missing property.
        const char* got = db.getStringOrNull(0, c.property);
        if (c.expected)
            EXPECT_STREQ(got, c.expected);
        else
            EXPECT_EQ(got, nullptr);
    }
}

TEST_F(TextItemDb, ConversionHappensBeforeTheReferenceTest)
{
    // The three elements are "first", the text with the escaped line break, and a reference to
    // element 0 of the same property. Converting the second one must not keep the third from
    // resolving.
    const std::string path = write("t.txt", "cols;2\nitem;0\n0;first;x\\ny;@0:0\n");
    ASSERT_TRUE(db.parseTextFile(path.c_str(), true));
    EXPECT_STREQ(db.getString(0, 0, 1), "x\ny");
    EXPECT_STREQ(db.getString(0, 0, 2), "first");
}

TEST_F(TextItemDb, ErrorsThatStopTheParse)
{
    // The line number counts from 1 and names the line at which the parse gives up. For "property
    // no already set" that is the second "1;" line, 6, not the first. A blank before the item
    // number, a negative number and a second value are all item errors.
    struct Case
    {
        const char* text;
        const char* message;
        int line;
    } cases[] = {
        {"cols;2\nitem;0\n0;kept\nitem;1\nitem; 2\n", "error in item command", 5},
        {"cols;2\nitem;0\n0;kept\nitem;1\nitem;-1\n", "error in item command", 5},
        {"cols;2\nitem;0\n0;kept\nitem;1\nitem;1;2\n", "error in item command", 5},
        {"item;0\n", "no initial cols - command found", 1},
        {"cols;2\nitem;0\n0;kept\nitem;1\ncols;2\n", "cols already defined", 5},
        {"cols;x\n", "error in cols command", 1},
        {"cols\n", "error in cols command", 1},
        {"cols;2\nitem;0\n0;kept\nitem;1\n1;a\n1;b\n", "property no already set", 6},
        {"cols;2\nitem;0\n0;kept\nitem;1\n2;a\n", "property no out of range", 5},
        {"cols;2\nitem;0\n0;kept\nitem;1\n-1;a\n", "property no out of range", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_reports.clear();
        const std::string path = write("bad.txt", c.text);
        // The case without "cols" follows others that defined it in the same db, so its message
        // appears just because each parse forgets the earlier column count.
        EXPECT_FALSE(db.parseTextFile(path.c_str(), true));
        EXPECT_EQ(onlyReport(), c.message);
        ASSERT_EQ(g_reports.size(), 1u);
        const std::string prefix =
            "CTextItemDb::parseTextFile:\n" + path + "(" + std::to_string(c.line) + "): ";
        // rfind with position 0 can match at the very start alone, which makes it a prefix test.
        EXPECT_EQ(g_reports[0].rfind("textItemDb(", 0), 0u) << g_reports[0];
        EXPECT_NE(g_reports[0].find(prefix), std::string::npos) << g_reports[0];
        // In these cases "item;1" has already closed item 0 when the error comes. The other cases
        // fail before an item is complete, so there is nothing to look up.
        if (std::string(c.text).find("kept") != std::string::npos) {
            EXPECT_STREQ(db.getString(0, 0), "kept"); // items finished before the error remain
        }
    }
}

TEST_F(TextItemDb, ReportsThatLetTheParseGoOn)
{
    const std::string path = write("t.txt", "cols;2\nitem;0\nfoo;1\n1;x;@7;y\n0;after\n");
    ASSERT_TRUE(db.parseTextFile(path.c_str(), true));
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_NE(g_reports[0].find("(3): invalid line found:\n 'foo;1'"), std::string::npos) << g_reports[0];
    EXPECT_NE(g_reports[1].find("(4): invalid reference expression..."), std::string::npos) << g_reports[1];
    // The bad reference still takes up its element, so "y" keeps index 2 instead of moving to 1.
    EXPECT_EQ(db.getCount(0, 1), 3);
    EXPECT_STREQ(db.getString(0, 1, 1), ""); // the place stays empty
    EXPECT_EQ(db.getStringOrNull(0, 1, 1), nullptr);
    EXPECT_STREQ(db.getString(0, 1, 2), "y");
    EXPECT_STREQ(db.getString(0, 0), "after");
}

TEST_F(TextItemDb, InsideAKmTryTheErrorLeavesTheParser)
{
    const std::string path = write("t.txt", "cols;2\nitem;0\n0;kept\nitem;1\n1;lost\nitem;x\n");
    // While this scope lives, an error is thrown as km::_exception instead of ending the parse
    // with false, so the db has to be usable after the stack has been unwound in the middle of an
    // item.
    km::_exception::TryScope scope;
    try {
        db.parseTextFile(path.c_str(), true);
        // Reached when the parse returns normally, which would mean that the scope had no effect.
        FAIL() << "no exception";
    } catch (const km::_exception& e) {
        EXPECT_NE(std::string(e.c_str()).find("error in item command"), std::string::npos);
    }
    EXPECT_STREQ(db.getString(0, 0), "kept");
    EXPECT_EQ(db.getStringOrNull(1, 1), nullptr); // the item being read is not finished
    // Item 1 was opened before the error, so it counts as a row although its property "lost" was
    // not stored.
    EXPECT_EQ(db.getRowCount(), 2);
}

TEST_F(TextItemDb, ReferenceLoopsReadAsMissing)
{
    // In property 0, element 0 points to element 1 and element 1 points back. In property 1,
    // element 0 points to itself; the "z" is there because a single value would be plain text and
    // no reference. Following such a chain must end in null, not run on.
    const std::string path = write("t.txt", "cols;2\nitem;0\n0;@0:1;@0:0\n1;@1:0;z\n");
    ASSERT_TRUE(db.parseTextFile(path.c_str(), true));
    EXPECT_EQ(db.getStringOrNull(0, 0, 0), nullptr);
    EXPECT_EQ(db.getCount(0, 0), 2);
    // A loop has no value, so it must not pass for the number 0 either.
    EXPECT_FALSE(db.getCell(0, 0)->containsInt(0));
    EXPECT_EQ(db.getStringOrNull(0, 1, 0), nullptr); // refers to itself
}

TEST_F(TextItemDb, OverwriteReplacesOnlyWhatExists)
{
    // Element 1 of property 2 refers to element 0 of property 1, which the overwriting file
    // changes later.
    const std::string base = write("base.txt", "cols;4\nitem;1\n0;one\n1;a;b\n2;x;@1:0\n");
    ASSERT_TRUE(db.parseTextFile(base.c_str(), true));

    // The "cols" line, the unknown line and the property before the first item are passed over
    // without a report. Properties 0 and 1 exist and are replaced; property 3 does not, and there
    // the parse stops with false, keeping what it has replaced so far.
    const std::string over =
        write("over.txt", "cols;99\nwhatever;1\n0;before any item\nitem;1\n0;l1;l2\n1;A;b\n3;gone\n");
    EXPECT_FALSE(db.parseTextFile_overwriteExisting(over.c_str(), true));
    EXPECT_EQ(onlyReport(), "property no doesnot exist, yet => can't be overwritten...");
    EXPECT_NE(g_reports[0].find("CTextItemDb::parseTextFile_overwriteExisting:\n"), std::string::npos);
    EXPECT_EQ(db.getCount(1, 0), 2); // the one-value property became a list
    EXPECT_STREQ(db.getString(1, 0, 1), "l2");
    // References are resolved when they are read, so replacing "a" by "A" shows through property 2
    // without touching it.
    EXPECT_STREQ(db.getString(1, 2, 1), "A"); // the reference sees the new text
    EXPECT_EQ(db.getCell(1, 3), nullptr);
    EXPECT_EQ(db.getColumnCount(), 4);

    g_reports.clear();
    // An item that the data base lacks ends with the same message as a missing property.
    const std::string missingItem = write("over2.txt", "item;7\n0;x\n");
    EXPECT_FALSE(db.parseTextFile_overwriteExisting(missingItem.c_str(), true));
    EXPECT_EQ(onlyReport(), "property no doesnot exist, yet => can't be overwritten...");

    g_reports.clear();
    const std::string badItem = write("over3.txt", "item;\n");
    EXPECT_FALSE(db.parseTextFile_overwriteExisting(badItem.c_str(), true));
    EXPECT_EQ(onlyReport(), "error in item command");
}

TEST_F(TextItemDb, AppendKeepsTheColumnsAndOtherItems)
{
    ASSERT_TRUE(db.parseTextFile(write("base.txt", "cols;3\nitem;0\n0;zero\nitem;1\n0;one\n").c_str(), true));
    // The column count of 99 is passed over and 3 stays. Item 4 lies behind the last row and
    // raises the row count to 5.
    const std::string maps = write("maps.txt", "cols;99\nitem;1\n2;new one\nitem;4\n1;four\n");
    ASSERT_TRUE(db.parseTextFile_append(maps.c_str(), true));
    // Append mode ends with the call; if it stayed on, the plain parse further down would add to
    // the old rows.
    EXPECT_FALSE(db.isAppendMode());
    EXPECT_EQ(db.getColumnCount(), 3);
    EXPECT_EQ(db.getRowCount(), 5);
    EXPECT_STREQ(db.getString(0, 0), "zero");
    EXPECT_EQ(db.getStringOrNull(1, 0), nullptr); // item 1 was given again: replaced completely
    EXPECT_STREQ(db.getString(1, 2), "new one");
    EXPECT_STREQ(db.getString(4, 1), "four");

    // Without append mode the data base starts empty.
    ASSERT_TRUE(db.parseTextFile(write("alone.txt", "cols;1\nitem;0\n0;only\n").c_str(), true));
    EXPECT_EQ(db.getRowCount(), 1);
    EXPECT_EQ(db.getStringOrNull(4, 1), nullptr);
}

TEST_F(TextItemDb, AppendOntoFileTablesNeverReadsPastARow)
{
    // Rows 0 and 1 share class 0 with one cell; the text's item 0 replaces that class's map by one of
    // three cells, and its item 1 (no properties) leaves no map at all.
    km::CItemDbWriter writer({"a", "b", "c"});
    writer.addRow("r0", {{0, km::ItemDbValue::Int(1)}});
    writer.addRow("r1", {{0, km::ItemDbValue::Int(5)}});
    writer.addRow("r2", {{0, km::ItemDbValue::Int(6)}});
    const std::string idb = dir / "tkdb.idb";
    ASSERT_TRUE(writer.write(idb.c_str()));
    ASSERT_TRUE(db.load(idb.c_str()));
    ASSERT_TRUE(
        db.parseTextFile_append(write("items.txt", "cols;3\nitem;0\n0;z\n1;y\n2;x\n").c_str(), false));
    EXPECT_STREQ(db.getString(0, 2), "x");
    // Row 1 still has storage for one cell, while the map of its class now names three. Column 0
    // must have a slot, and columns 1 and 2 must give null instead of an address behind the row.
    for (int16_t column = 0; column < 3; ++column)
        EXPECT_EQ(db.getCellSlot(1, column) != nullptr, column == 0) << column;
    // Item 0 now has no properties, so the class is left without a map. Row 2 is not in the text,
    // yet its cell must read as null as well.
    ASSERT_TRUE(db.parseTextFile_append(write("empty.txt", "cols;3\nitem;0\n").c_str(), false));
    EXPECT_EQ(db.getCell(0, 0), nullptr);
    EXPECT_EQ(db.getCell(2, 0), nullptr);
}

TEST_F(TextItemDb, MissingFileFailsSilently)
{
    EXPECT_FALSE(db.parseTextFile((dir / "none.txt").c_str(), true));
    EXPECT_FALSE(db.parseTextFile_overwriteExisting((dir / "none.txt").c_str(), true));
    EXPECT_TRUE(g_reports.empty());
    // The file name is set even when the file could not be opened, so a caller can still name it.
    EXPECT_STREQ(db.getFileName(), (dir / "none.txt").c_str());
}

TEST_F(TextItemDb, WriterOutputReadsBack)
{
    // The rows are set in the order 3, 0 but written by rising item number, and items 1 and 2,
    // which have no properties, leave no line.
    km::CTextItemDbWriter writer(4);
    // The line break is written as a backslash and "n", so reading it back needs the conversion
    // flag set to true.
    writer.setText(3, 0, "two\nlines");
    // A leading "@" needs no protection here because a single value is not taken for a reference.
    writer.setText(3, 1, "@plain");
    writer.setList(3, 2, {" lead", "", km::CTextItemDbWriter::reference(2, 0)});
    writer.setText(0, 3, "");
    std::string text;
    ASSERT_TRUE(writer.build(text)) << writer.getErrorText();
    EXPECT_EQ(text, "cols;4\nitem;0\n3;\nitem;3\n0;two\\nlines\n1;@plain\n2; lead;;@2:0\n");

    const std::string path = dir / "tdb.txt";
    ASSERT_TRUE(writer.write(path.c_str()));
    ASSERT_TRUE(db.parseTextFile(path.c_str(), true));
    EXPECT_STREQ(db.getString(3, 0), "two\nlines");
    EXPECT_STREQ(db.getString(3, 1), "@plain");
    EXPECT_STREQ(db.getString(3, 2, 0), " lead");
    // The empty element between two separators must come back as a stored empty text, not as a
    // missing one.
    EXPECT_STREQ(db.getStringOrNull(3, 2, 1), "");
    EXPECT_STREQ(db.getString(3, 2, 2), " lead"); // references reach list elements
    EXPECT_STREQ(db.getStringOrNull(0, 3), "");
}

TEST_F(TextItemDb, WriterRefusesTextsThatWouldNotReadBack)
{
    // Each text would change on its way through the parser: ";" splits it, "//" cuts it, a literal
    // backslash n turns into a line break, and a blank at the end of the line is trimmed. With two
    // columns, property 2 is the first number out of range.
    struct Case
    {
        const char* what;
        std::vector<std::string> values; // one value: a text, more: a list
        int property;
    } cases[] = {
        {"separator", {"a;b"}, 0},
        {"comment", {"http://x"}, 0},
        {"literal backslash n", {"a\\nb"}, 0},
        {"carriage return", {"a\rb"}, 0},
        {"trailing blank", {"a", "b "}, 0},
        {"list of one", {}, 0},
        {"property out of range", {"a"}, 2},
        {"line too long", {std::string(16400, 'x')}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        km::CTextItemDbWriter writer(2);
        // One value goes through setText and everything else through setList, so the empty vector
        // is handed over as a list without elements.
        if (c.values.size() == 1)
            writer.setText(0, c.property, c.values[0]);
        else
            writer.setList(0, c.property, c.values);
        std::string text;
        // The setters are not checked; the refusal shows when build returns false and fills the
        // error text.
        EXPECT_FALSE(writer.build(text));
        EXPECT_NE(std::string(writer.getErrorText()).find("CTextItemDbWriter::build; "), std::string::npos);
    }
}
