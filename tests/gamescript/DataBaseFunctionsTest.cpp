// Script queries of the item, language and misc data bases, on data bases the test writes.
#include "GameScriptTestSupport.h"

#include "gamescript/GameScriptDataBases.h"
#include "support/TempDir.h"
#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/itemDbWriter.h"
#include "kmgen_lib/textItemDb.h"
#include "kmgen_lib/textItemDbWriter.h"

#include <gtest/gtest.h>

namespace {

using km::ItemDbValue;

// Every test here starts from data bases that have gone through a real file: SetUp writes an item
// data base and several text files into a temporary directory, loads them back and registers the
// three results for the scripts. The tests then run snippets through run and compare what they
// print. Registration hands over the addresses of members, so TearDown takes them out again before
// the fixture and its data bases are destroyed.
class DataBaseFunctions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        km::CItemDbWriter items({"name", "cost", "speed", "targets"});
        items.addRow("tank", {{1, ItemDbValue::Int(300)},
                              {2, ItemDbValue::Float(1.5f)},
                              {3, ItemDbValue::List({ItemDbValue::Int(4), ItemDbValue::Int(9)})}});
        // The jeep has only value 1, so any query for its value 3 has to take the path for a
        // missing value.
        items.addRow("jeep", {{1, ItemDbValue::Int(120)}});
        const std::string idb = m_dir / "tkdb.idb";
        ASSERT_TRUE(items.write(idb.c_str())) << items.getErrorText();
        ASSERT_TRUE(m_items.load(idb.c_str())) << m_items.getErrorText();

        km::CTextItemDbWriter english(3);
        english.setText(0, 1, "Tank");
        english.setText(0, 2, "Only in English");
        ASSERT_TRUE(english.write((m_dir / "en.txt").c_str()));
        km::CTextItemDbWriter german(3);
        // German sets text 1 and leaves text 2 unset, so a lookup of text 2 shows whether the
        // English one survives the overlay.
        german.setText(0, 1, "Panzer");
        ASSERT_TRUE(german.write((m_dir / "de.txt").c_str()));
        // The order matters: English is loaded first as the base, then German replaces just the
        // texts it has.
        ASSERT_TRUE(m_language.parseTextFile((m_dir / "en.txt").c_str(), true));
        ASSERT_TRUE(m_language.parseTextFile_overwriteExisting((m_dir / "de.txt").c_str(), true));

        km::CTextItemDbWriter misc(2);
        misc.setList(0, 1, {"a", "b", "c"});
        ASSERT_TRUE(misc.write((m_dir / "misc.txt").c_str()));
        ASSERT_TRUE(m_misc.parseTextFile((m_dir / "misc.txt").c_str(), true));
        SetGameScriptDataBases(&m_items, &m_language, &m_misc);
    }
    void TearDown() override { SetGameScriptDataBases(nullptr, nullptr, nullptr); }

    std::string run(const std::string& source) { return testsupport::RunGameSnippet(m_context, source); }

    testsupport::TempDir m_dir;
    km::CItemDb m_items;
    km::CTextItemDb m_language;
    km::CTextItemDb m_misc;
    CGameScriptContext m_context;
};

} // namespace

TEST_F(DataBaseFunctions, ItemDataBaseQueries)
{
    // Without an index getLong reads the first list element, 4. Index 1 gives 9, while index 5
    // lies past the two elements and item 7 does not exist, so both answer 0.
    EXPECT_EQ(
        run("print(idb::getLong(0, 3), idb::getLong(0, 3, 1), idb::getLong(0, 3, 5), idb::getLong(7, 1));"),
        "4 9 0 0 ");
    EXPECT_EQ(run("print(idb::getFloat(0, 2), idb::getValueCnt(0, 3), idb::getValueCnt(1, 3));"),
              "1.500 2 0 ");
    EXPECT_EQ(
        run("print(idb::containsValue(0, 3, 9), idb::containsValue(0, 3, 5), idb::containsValue(1, 3, 9));"),
        "1 0 0 ");
    // Cut to 16 bits, 65536 would become item 0 and answer the tank's 300, so the 0 shows that the
    // item number is checked at full width.
    EXPECT_EQ(run("print(idb::getItemCnt(), idb::getLong(65536, 1));"), "2 0 ");
    // Item 2 is one past the end and -1 is below the start. Both give an empty name, which leaves
    // just their separators after "jeep|".
    EXPECT_EQ(
        run("string s;\ns = idb::getItemName(1);\nprint(s, \"|\");\n"
            "s = idb::getItemName(2);\nprint(s, \"|\");\ns = idb::getItemName(-1);\nprint(s, \"|\");\n"),
        "jeep|||");
}

TEST_F(DataBaseFunctions, TextDataBaseQueries)
{
    EXPECT_EQ(run("string s;\ns = tdb::getString(0, 1);\nprint(s, \"|\");\ns = tdb::getString(0, 2);\n"
                  "print(s, \"|\");\ns = tdb::getString(0, 0);\nprint(s, \"|\");\n"),
              "Panzer|Only in English||");
    EXPECT_EQ(run("print(tdb::getItemCnt(), tdb::getValueCnt(0, 1));"), "1 1 ");
    // The element at index 2 is "c". print puts a space after a number but none after a string,
    // hence "c3 1 ".
    EXPECT_EQ(run("string s;\ns = tdb_misc::getString(0, 1, 2);\n"
                  "print(s, tdb_misc::getValueCnt(0, 1), tdb_misc::getItemCnt());"),
              "c3 1 ");
}

TEST_F(DataBaseFunctions, MissingDataBasesAnswerNothing)
{
    // Replaces what SetUp registered, so each query has to cope with a null data base: counts and
    // numbers become 0 and strings empty.
    SetGameScriptDataBases(nullptr, nullptr, nullptr);
    EXPECT_EQ(run("string s;\ns = tdb::getString(0, 1);\n"
                  "print(idb::getItemCnt(), idb::getLong(0, 1), tdb::getItemCnt(), \"|\", s, \"|\");"),
              "0 0 0 ||");
}
