// Map markers from the level script (made, queried, removed, their colours and texts), the level
// editor's calls that do nothing, and the hover script with its checked format.
#include "GameFlowTestSupport.h"

#include "gamescript/GameScriptFunctions.h"
#include "kmgen_lib/StrDupMem.h"
#include "map/LevelObjects.h"
#include "map/PickObjectPos.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace gameflowtest;

// The markers, the marker colour and the hover script are global, so each test starts from known
// values and puts them back afterwards.
class MarkerFunctionsTest : public GameFlowTest
{
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        km::gPickMarkers.clear();
        // New markers take this colour until a script calls setColor; a test below expects it on
        // the first marker.
        km::gPickMarkerColor = 0xFF002000;
        ResetHoverScript();
    }
    void TearDown() override
    {
        km::gPickMarkers.clear();
        // The grid settings are put back one by one next to clear(), since a test changes them to
        // 16 and 1.
        km::gPickMarkers.sGridSize = 1;
        km::gPickMarkers.bGridShown = 0;
        km::gPickMarkerColor = 0xFF002000;
        ResetHoverScript();
        GameFlowTest::TearDown();
    }
};

TEST_F(MarkerFunctionsTest, MarkersAreMadeQueriedAndRemovedOnTheCurrentOne)
{
    // Nothing made: every query answers 0 and the text is empty.
    EXPECT_EQ(Run("string s; s = \"old\";\nprint(pickobject::remove(), pickobject::finished(), pickobject::getX(),"
                  " pickobject::getY(), pickobject::getX2(), pickobject::getY2(), pickobject::getRadius(),"
                  " pickobject::getstring(s)); print(s.length());"),
              "0 0 0 0 0 0 0 0 0 ");
    EXPECT_EQ(Run("print(pickobject::add(0), pickobject::add(6));"), "0 0 ");
    EXPECT_TRUE(km::gPickMarkers.markers().empty()) << "kinds outside 1 to 5 add nothing";

    // Only the print call writes something, so the results of the three statements before it do
    // not appear. The colour is changed between the two markers to show that a marker takes it
    // when it is made.
    EXPECT_EQ(Run("pickobject::add(1); pickobject::setColor(0xFF00FF00); pickobject::add(2);\n"
                  "print(pickobject::finished(), pickobject::getX(), pickobject::getRadius());"),
              "0 0 0 ");
    const auto& markers = km::gPickMarkers.markers();
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0]->color, 0xFF002000u) << "an earlier marker keeps its colour";
    EXPECT_EQ(markers[1]->color, 0xFF00FF00u);
    // The game never fixes a point of a script's marker; when something does, the queries read it.
    markers[1]->x = 40;
    // The fields are written directly, in place of whatever would fix the point. With step at 2,
    // finished() turns from 0 to 1.
    markers[1]->y = -7;
    markers[1]->radius = 12;
    markers[1]->step = 2;
    EXPECT_EQ(Run("print(pickobject::finished(), pickobject::getX(), pickobject::getY(), pickobject::getRadius());"),
              "1 40 -7 12 ");
    // remove() takes the last marker, so the queries move on to the first one, whose x is still 0.
    EXPECT_EQ(Run("pickobject::remove(); print(pickobject::getX());"), "0 ");
    EXPECT_EQ(km::gPickMarkers.markers().size(), 1u);

    EXPECT_EQ(Run("print(pickobject::setGrid(16), pickobject::showGrid(5));"), "0 0 ");
    EXPECT_EQ(km::gPickMarkers.sGridSize, 16);
    // showGrid stores a plain 0 or 1: the 5 from the script becomes 1. Both grid calls answer 0
    // although they took effect.
    EXPECT_EQ(km::gPickMarkers.bGridShown, 1);
}

TEST_F(MarkerFunctionsTest, AnOpsidMarkersTextNamesItsPlacement)
{
    auto table = std::make_unique<km::OpsTable>();
    // The global table is exchanged for a fresh one, so the ids 12 and 13 are the only records
    // counted here. The swap at the end brings the former contents back.
    std::swap(*table, km::gOpsTable);
    km::gOpsTable.sCount = 2;
    km::gOpsTable.records[0].sOpsId = 12;
    km::StrDupMemReplace("bridge", km::gOpsTable.records[0].pName);
    km::gOpsTable.records[1].sOpsId = 13;

    struct Case
    {
        int32_t opsid;
        const char* text;
    };
    for (const Case& c : {Case{-1, ""}, Case{12, "/*bridge*/12"}, Case{13, "13"}}) {
        SCOPED_TRACE(c.opsid);
        // With the list emptied, last() can only be the marker this round adds.
        km::gPickMarkers.clear();
        ASSERT_EQ(Run("pickobject::add(5);"), "");
        // Kind 5 has to create this very type, as only it carries the opsid written below. An
        // opsid of -1 means nothing was picked and gives an empty text.
        auto* marker = dynamic_cast<km::CPickOpsId*>(km::gPickMarkers.last());
        ASSERT_NE(marker, nullptr);
        marker->opsid = c.opsid;
        // getstring answers 0 even when it has a text; the text comes back through its parameter.
        EXPECT_EQ(Run("string s; print(pickobject::getstring(s)); print(s);"), std::string("0 ") + c.text);
    }
    km::StrDupMemReplace(nullptr, km::gOpsTable.records[0].pName);
    std::swap(*table, km::gOpsTable);
}

TEST_F(MarkerFunctionsTest, DisplayAndTheEditorsCallsChangeNothingOutsideAFrame)
{
    EXPECT_EQ(Run("print(pickObject::display(2, 7), pickObject::display(2, 1, 2, 3), pickObject::display(3, 1, 2, 3, 4),"
                  " pickObject::display(9, 1));"),
              "0 0 0 0 ");
    // Two, four and five parameters are accepted above, but three match no form of display, and
    // that is found when compiling, before anything runs.
    EXPECT_NE(Run("pickObject::display(2, 1, 2);").find("[compile]"), std::string::npos);
    EXPECT_EQ(Run("print(editor::setStatus(\"a\"), editor::returnTriggerParams(\"b\"), editor::setPB(3, \"c\"),"
                  " pick_combostring(\"x\", 1, 2.5), pick_combovalue(), pick_listbox(\"y\"), pick_listbox_or(1));"),
              "0 0 0 0 0 0 0 ");
    EXPECT_TRUE(km::gPickMarkers.markers().empty());
}

TEST_F(MarkerFunctionsTest, TheHoverScriptTakesExactlyOneIntegerConversion)
{
    struct Case
    {
        const char* script; // as the level script writes it
        int32_t result;
        const char* formatted; // with goid 42; null: refused, the earlier script stays
    };
    // The text is used as a printf-style format with one integer. Besides "%%", which prints a
    // percent sign, it must hold a single %d or %i, where a width is allowed: %5d turns 42 into
    // three spaces and "42". The others would read a value that is not passed, take the integer
    // for another type, or write through it. The empty text needs no conversion because it
    // switches the hover script off.
    const Case cases[] = {
        {"hover(%d);", 1, "hover(42);"},
        {"hover(%5d) + 100%%;", 1, "hover(   42) + 100%;"},
        {"x = %i;", 1, "x = 42;"},
        {"", 1, ""}, // no hover script
        {"hover();", 0, nullptr},
        {"hover(%d, %d);", 0, nullptr},
        {"hover(%s);", 0, nullptr},
        {"hover(%n);", 0, nullptr},
        {"hover(%*d);", 0, nullptr},
        {"hover(%f);", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ResetHoverScript();
        // A known script goes in first, so a refused one can be recognised by "keep(42);" still
        // being in place.
        ASSERT_EQ(Run("cb_setForOpsIdHover(\"keep(%d);\");"), "");
        CapturedLog().clear();
        EXPECT_EQ(Run(std::string("print(cb_setForOpsIdHover(\"") + c.script + "\"));"),
                  std::to_string(c.result) + " ");
        if (c.formatted) {
            EXPECT_EQ(FormatHoverScript(42), c.formatted);
            // An accepted script must leave no error in the log, and a refused one must say why it
            // had no effect.
            EXPECT_EQ(CapturedLog().find("[E]"), std::string::npos);
        } else {
            EXPECT_EQ(FormatHoverScript(42), "keep(42);");
            EXPECT_NE(CapturedLog().find("[E] cb_setForOpsIdHover: the hover script is refused"), std::string::npos)
                << CapturedLog();
        }
    }
    EXPECT_EQ(Run("print(cb_setResult(\"Bridge\"));"), "1 ");
    // The result set by the script is kept on the C++ side, where HoverResult() reads it.
    EXPECT_EQ(HoverResult(), "Bridge");
}

} // namespace
