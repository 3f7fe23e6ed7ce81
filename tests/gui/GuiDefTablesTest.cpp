// The name tables: bucket order, growth, exact names, and the release of shared definitions.
#include "GuiTestSupport.h"

#include "gui/GuiDefTables.h"
#include "gui/StringHashTable.h"

#include <string>
#include <vector>

using km::GuiDefTables;
using km::StringHashTable;

namespace {

std::vector<std::string> Names(const StringHashTable<int>& table)
{
    std::vector<std::string> names;
    table.forEach([&](const std::string& name, int) { names.push_back(name); });
    return names;
}

} // namespace

TEST(StringHashTable, IteratesBucketsInOrderAndChainsFromTheHead)
{
    StringHashTable<int> table(100);
    EXPECT_EQ(table.bucketCount(), 193u);
    // "a" and "(Z" share bucket 97, "credits" and "zz" bucket 153; "\xE9t\xE9" hashes its bytes as
    // signed values.
    int value = 0;
    for (const char* name :
         {"screen", "main", "options", "credits", "a", "(Z", "\xE9t\xE9", "Button", "button", "lobby", "zz"})
        table.insert(name, value++);
    const std::vector<std::string> golden = {"Button", "button", "options", "main", "\xE9t\xE9", "lobby",
                                             "(Z",     "a",      "screen",  "zz",   "credits"};
    EXPECT_EQ(Names(table), golden);

    // A second entry under a name replaces the value where it stands.
    table.insert("a", 99);
    EXPECT_EQ(Names(table), golden);
    EXPECT_EQ(*table.find("a"), 99);
    EXPECT_EQ(table.size(), golden.size());
    EXPECT_EQ(table.find("A"), nullptr);
    EXPECT_EQ(table.find("BUTTON"), nullptr);

    EXPECT_TRUE(table.remove("(Z"));
    EXPECT_FALSE(table.remove("(Z"));
    EXPECT_EQ(Names(table)[6], "a");
}

TEST(StringHashTable, GrowsBeforeTheCountPassesTheBuckets)
{
    struct Case
    {
        uint32_t requested;
        size_t entries;
        size_t buckets;
    };
    const Case cases[] = {{100, 193, 193}, {100, 194, 389}, {100, 300, 389}, {100, 390, 769},
                          {1, 53, 53},     {0, 54, 97},     {5000, 1, 6151}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.requested) + " " + std::to_string(c.entries));
        StringHashTable<int> table(c.requested);
        for (size_t i = 0; i < c.entries; ++i)
            table.insert("name" + std::to_string(i), static_cast<int>(i));
        EXPECT_EQ(table.bucketCount(), c.buckets);
        ASSERT_EQ(table.size(), c.entries);
        for (size_t i = 0; i < c.entries; ++i)
            ASSERT_NE(table.find("name" + std::to_string(i)), nullptr) << i;
    }
}

class GuiTables : public guitest::GuiFolderTest
{
};

TEST_F(GuiTables, ThreeHundredResourcesGrowTheResourceTable)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "img r" + std::to_string(i) + " { file f" + std::to_string(i) + ".tga }\n";
    auto grammar = Load(text);
    ASSERT_TRUE(grammar->parse()) << grammar->errorText_get();
    const GuiDefTables& tables = grammar->tables_get();
    EXPECT_EQ(tables.resources().size(), 300u);
    EXPECT_EQ(tables.resources().bucketCount(), 389u);
    EXPECT_EQ(tables.fonts().bucketCount(), 193u);
    EXPECT_EQ(tables.findResource("r299")->strFile, "f299.tga");
}

TEST_F(GuiTables, LookupsAreExactAndLaterDefinitionsWin)
{
    auto grammar = Load("img Button { file a }\nimg Button { file b }\n"
                        "button button { size 1 1 position 0 0 }\n");
    ASSERT_TRUE(grammar->parse());
    const GuiDefTables& tables = grammar->tables_get();
    EXPECT_EQ(tables.findResource("Button")->strFile, "b");
    EXPECT_EQ(tables.findResource("button"), nullptr);
    EXPECT_FALSE(tables.hasWidgetClass("Button"));
    EXPECT_TRUE(tables.hasWidgetClass("button"));
    EXPECT_EQ(tables.findResource(nullptr), nullptr);
    EXPECT_FALSE(tables.hasFont(nullptr));
    GuiDefTables empty;
    EXPECT_FALSE(empty.addPanel(nullptr));
    EXPECT_FALSE(empty.addResource(nullptr));
}

// A class-based panel and its class share widget and nested panel definitions; a class replaced
// under its name is still shared. Every definition must stay readable while anything reaches it and
// be released once (the sanitizer sees a second release or a read after it).
TEST_F(GuiTables, SharedDefinitionsAreReleasedOnce)
{
    const char* text = "button bb { size 10 10 position 0 0 }\n"
                       "panelclass pc { size 100 100 position 0 0\n"
                       "  bb shared { position 1 1 }\n"
                       "  panel inner { size 5 5 position 0 0 bb innerWidget { } }\n"
                       "}\n"
                       "pc first { bb own { } }\n"
                       "pc second { }\n";
    {
        // Inside the second "pc" the name still means the first, whose widget only sharing reaches.
        auto grammar = Load("button bb { size 10 10 position 0 0 }\n"
                            "panelclass pc { size 100 100 position 0 0 bb shared { } }\n"
                            "panelclass pc { size 1 1 position 0 0 pc fromOld { } }\n"
                            "pc top { }\n");
        ASSERT_TRUE(grammar->parse()) << grammar->errorText_get();
        const km::GuiPanelDef* top = grammar->tables_get().findPanel("top");
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->panels[0]->widgets[0]->strName, "shared");
        EXPECT_TRUE(guitest::HasLine(DumpGuiDefinitions(*grammar), "    button \"shared\" x=0:0 y=0:0 w=0:10 "
                                                                   "h=0:10 caption=\"\" align=0x12"));
    }
    auto grammar = Load(text);
    ASSERT_TRUE(grammar->parse());
    GuiDefTables& tables = grammar->tables_get();
    km::GuiPanelDef* cls = tables.findPanelClass("pc");
    km::GuiPanelDef* first = tables.findPanel("first");
    km::GuiPanelDef* second = tables.findPanel("second");
    ASSERT_TRUE(cls && first && second);
    const size_t widgets = tables.liveWidgetCount(), panels = tables.livePanelCount();

    // Releasing a panel made from the class leaves the class's parts alone.
    tables.deletePanelDef(first);
    EXPECT_EQ(tables.findPanel("first"), nullptr);
    EXPECT_EQ(tables.liveWidgetCount(), widgets - 1); // "own" only
    EXPECT_EQ(tables.livePanelCount(), panels - 1);
    EXPECT_EQ(cls->widgets[0]->strName, "shared");
    EXPECT_EQ(second->panels[0]->widgets[0]->strName, "innerWidget");

    // The class goes, but "second" still reaches everything it shared.
    tables.deletePanelDef(cls);
    EXPECT_EQ(tables.findPanelClass("pc"), nullptr);
    EXPECT_EQ(tables.livePanelCount(), panels - 2);
    EXPECT_EQ(second->widgets[0]->strName, "shared");
    EXPECT_EQ(second->panels[0]->strName, "inner");

    // The last panel takes the shared parts with it; the widget class stays.
    tables.deletePanelDef(second);
    EXPECT_EQ(tables.liveWidgetCount(), 1u);
    EXPECT_EQ(tables.livePanelCount(), 0u);
    EXPECT_EQ(tables.findWidgetClass("bb")->strName, "bb");
    tables.deletePanelDef(nullptr);
}

TEST_F(GuiTables, RecordsStartWithTheirDefaults)
{
    GuiDefTables tables;
    const km::GuiWidgetDef* list = tables.newWidget(km::kWidgetListBox);
    EXPECT_EQ(list->iSelected, -1);
    EXPECT_EQ(list->iControllerWidth, 15);
    const km::GuiWidgetDef* box = tables.newWidget(km::kWidgetInputBox);
    EXPECT_EQ(box->iMaxLength, 20);
    EXPECT_EQ(box->iAlign, 0x11);
    const km::GuiWidgetDef* drop = tables.newWidget(km::kWidgetDropDownList);
    EXPECT_EQ(drop->iMaxHeight, 150);
    const km::GuiWidgetDef* slider = tables.newWidget(km::kWidgetSlider);
    EXPECT_EQ(slider->iMax, 100);
    EXPECT_EQ(tables.newResource()->iTileSize, 64);
}
