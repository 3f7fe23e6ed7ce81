// The XML-like mark-up reader: single tags, tag trees, text tidying and broken mark-up.
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/xml.h"
#include "support/RaisedTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using km::xmlTag;

namespace {

using testsupport::RaisedTexts;
using testsupport::RecordRaised;

// Errors the reader raises reach the tests through the hook, so each test starts with an emptied
// list and RecordRaised installed. A test can then compare the list with exactly what it caused
// itself.
class XmlTag : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RaisedTexts().clear();
        km::_exception::setErrorHook(RecordRaised);
    }
    // The hook is global, so it is taken out again and later tests in the same program do not
    // record into this list.
    void TearDown() override { km::_exception::setErrorHook(nullptr); }
};

// Copies the value into a std::string, so EXPECT_EQ compares characters and not pointers.
std::string Attr(const xmlTag& tag, const char* name)
{
    return tag.attrib_get(name).c_str();
}

} // namespace

// Each row is one piece of mark-up with the answers expected of parseTag. Quotes protect blanks,
// '=' and '>' inside a value, and blanks around '=' or around the tag are skipped. An empty value
// passes, but an attribute without '=' makes the tag invalid.
TEST_F(XmlTag, ParseTagCases)
{
    struct Case
    {
        const char* text;
        bool valid;
        const char* name;
        bool selfClosing;
        bool closing;
        // A repeated name overwrites the value in its first place: "x=1 y=2 x=3" gives "x=3;y=2;".
        const char* attribs; // "name=value;" pairs in order
    };
    const Case cases[] = {
        {"<a x=\"1 2\" y=3/>", true, "a", true, false, "x=1 2;y=3;"},
        {"<a x=\"b>c\"/>", true, "a", true, false, "x=b>c;"},
        {"<a x=\"p=q <r>\">", true, "a", false, false, "x=p=q <r>;"},
        {" \t<cf  fixwidth = 50 align=cr>  ", true, "cf", false, false, "fixwidth=50;align=cr;"},
        {"<a x=1 y=2 x=3>", true, "a", false, false, "x=3;y=2;"},
        {"<a x=>", true, "a", false, false, "x=;"},
        {"</sfh>", true, "sfh", false, true, ""},
        {"</a/>", false, "", false, false, ""},
        {"</a b>", false, "", false, false, ""},
        {"</a_b>", false, "", false, false, ""},
        {"<a b>", false, "", false, false, ""},
        {"<a x=1=2>", false, "", false, false, ""},
        {"<a x_y=1>", false, "", false, false, ""},
        {"a>", false, "", false, false, ""},
        {"<a", false, "", false, false, ""},
        {"<>", false, "", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        xmlTag tag;
        ASSERT_EQ(tag.parseTag(c.text), c.valid);
        // For a refused tag the result alone counts; the other columns of such rows are fillers
        // and are not compared.
        if (!c.valid)
            continue;
        EXPECT_STREQ(tag.name_get().c_str(), c.name);
        EXPECT_EQ(tag.isSelfClosing(), c.selfClosing);
        EXPECT_EQ(tag.isClosing(), c.closing);
        std::string attribs;
        // Joins the attributes by index, so the comparison checks their order and number as well
        // as their values.
        for (int i = 0; i < tag.attrib_count(); ++i)
            attribs +=
                std::string(tag.attrib_at(i)->name.c_str()) + "=" + tag.attrib_at(i)->value.c_str() + ";";
        EXPECT_EQ(attribs, c.attribs);
    }
}

TEST_F(XmlTag, AttributesAreFoundWithoutRegardToCase)
{
    xmlTag tag;
    ASSERT_TRUE(tag.parseTag("<a Align=br>"));
    EXPECT_EQ(tag.attrib_find("ALIGN"), 0);
    EXPECT_EQ(Attr(tag, "align"), "br");
    EXPECT_EQ(tag.attrib_find("x"), -1);
    // hasText() is true here although the text is empty, so it does not tell a missing attribute
    // from a present one; attrib_find does, with -1.
    EXPECT_TRUE(tag.attrib_get("x").hasText());
    EXPECT_EQ(Attr(tag, "x"), "");
}

TEST_F(XmlTag, NextTagReadsTextAndChildren)
{
    const char* text = "<a>text<b/>more</a><c/>";
    xmlTag tag;
    // The result is the number of characters read: 3 for "<a>", 4 for "text", 4 for "<b/>", 4 for
    // "more" and 4 for "</a>" make 19.
    EXPECT_EQ(tag.parseNextTag(text, false), 19);
    EXPECT_STREQ(tag.name_get().c_str(), "a");
    // The text on both sides of the child is joined, and the child's place in it is not kept.
    EXPECT_STREQ(tag.text_get().c_str(), "textmore");
    ASSERT_EQ(tag.child_count(), 1);
    EXPECT_STREQ(tag.child_get(0)->name_get().c_str(), "b");

    xmlTag next;
    // Adding the previous result to the pointer is how a caller steps on to the next sibling.
    EXPECT_EQ(next.parseNextTag(text + 19, false), 4);
    EXPECT_STREQ(next.name_get().c_str(), "c");
    EXPECT_TRUE(RaisedTexts().empty());
}

TEST_F(XmlTag, NestedTagsAndCaseOfClosingNames)
{
    xmlTag tag;
    const char* text = "lead <SFH><cf>x</CF><cf>y</cf></sfh> tail";
    // The text before the first tag counts as read, while the 5 characters of " tail" behind the
    // closing tag do not.
    EXPECT_EQ(tag.parseNextTag(text, false), static_cast<int>(std::strlen(text)) - 5);
    ASSERT_EQ(tag.child_count(), 2);
    EXPECT_STREQ(tag.child_get(0)->text_get().c_str(), "x");
    EXPECT_STREQ(tag.child_get(1)->text_get().c_str(), "y");
    // Text inside the children stays with them; the outer tag has none of its own.
    EXPECT_FALSE(tag.text_get().hasText());
}

// With \n alone the blanks on both sides of the break go, but after \r\n the second line keeps its
// leading blank.
TEST_F(XmlTag, TidyTextTrimsLinesAndDropsEmptyOnes)
{
    struct Case
    {
        const char* inner;
        const char* tidied;
    };
    const Case cases[] = {
        {"  one\n\n two  ", "one\ntwo"},
        {"  one  ", "one"},
        {" a\r\n b ", "a\r\n b"},
        {"\n \n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inner);
        const std::string text = std::string("<t>") + c.inner + "</t>";
        // Both tags read the same text, so the flag is the one difference between them, and the
        // raw text must come back unchanged, blanks included.
        xmlTag tidy, raw;
        tidy.parseNextTag(text.c_str(), true);
        raw.parseNextTag(text.c_str(), false);
        EXPECT_STREQ(tidy.text_get().c_str(), c.tidied);
        EXPECT_STREQ(raw.text_get().c_str(), c.inner);
    }
}

TEST_F(XmlTag, StrayClosingTagAndInvalidTagAreRaised)
{
    xmlTag tag;
    EXPECT_EQ(tag.parseNextTag("<a></b>", false), -1);
    xmlTag nested;
    // The invalid tag sits one level down: its failure makes the outer call answer -1 too, yet it
    // is raised once, which the count of two below confirms.
    EXPECT_EQ(nested.parseNextTag("<a><b x></b></a>", false), -1);
    ASSERT_EQ(RaisedTexts().size(), 2u);
    // rfind with position 0 tests the start of the text. What stands between "xml(" and ")" is
    // left open.
    EXPECT_EQ(RaisedTexts()[0].rfind("xml(", 0), 0u);
    EXPECT_NE(RaisedTexts()[0].find(") xmlTag::parseNextTag:\n[xml]: </b> found without opening tag."),
              std::string::npos);
    EXPECT_NE(RaisedTexts()[1].find(") xmlTag::parseNextTag:\n[xml]: tag '<b x>' not valid."), std::string::npos);

    // While a TryScope lives, the same error is thrown as an exception instead of being answered
    // with -1. It comes last because it stays in force to the end of the test.
    km::_exception::TryScope scope;
    xmlTag thrown;
    EXPECT_THROW(thrown.parseNextTag("<a></b>", false), km::_exception);
}

TEST_F(XmlTag, NestingIsBounded)
{
    // Builds that many opening tags followed by as many closing ones, 7 characters a level.
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<a>";
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        return text;
    };
    // The outermost tag does not use up the limit, so kMaxNesting + 1 levels still fit and one
    // more is refused.
    const std::string deepest = nested(xmlTag::kMaxNesting + 1);
    xmlTag fits;
    EXPECT_EQ(fits.parseNextTag(deepest.c_str(), false), static_cast<int>(deepest.size()));
    EXPECT_TRUE(RaisedTexts().empty());
    // A hundred thousand levels would run the reader out of stack.
    for (const int levels : {xmlTag::kMaxNesting + 2, 100000}) {
        const std::string text = nested(levels);
        xmlTag tag;
        EXPECT_EQ(tag.parseNextTag(text.c_str(), false), -1) << levels;
    }
    // One text for each refused input: the failure is not raised again by the levels around it.
    ASSERT_EQ(RaisedTexts().size(), 2u);
    EXPECT_NE(RaisedTexts()[0].find(") xmlTag::parseNextTag:\n[xml]: tags nested deeper than 256."),
              std::string::npos);
}

TEST_F(XmlTag, EndsOfTextAnswerWithoutSpinning)
{
    xmlTag tag;
    EXPECT_EQ(tag.parseNextTag("", false), -1);
    EXPECT_EQ(tag.parseNextTag(nullptr, false), -1);
    EXPECT_EQ(tag.parseNextTag("only text", false), -1);
    // A tag that is never finished with '>' is no tag, so nothing is found.
    EXPECT_EQ(tag.parseNextTag("<a", false), -1);
    // An unclosed tag takes the rest of the text.
    EXPECT_EQ(tag.parseNextTag("<a>open", false), 7);
    EXPECT_STREQ(tag.text_get().c_str(), "open");
    // The answer 4 covers "<a>x"; the unfinished "<b" is left unread, and the open tag ends before
    // it.
    EXPECT_EQ(tag.parseNextTag("<a>x<b", false), 4);
}

// A token is either one whole tag or the text up to the next '<' or the end.
TEST_F(XmlTag, NextTokenSplitsTagsFromText)
{
    EXPECT_STREQ(km::xmlNextToken("<a x=1>rest").c_str(), "<a x=1>");
    EXPECT_STREQ(km::xmlNextToken("text<a>").c_str(), "text");
    EXPECT_STREQ(km::xmlNextToken("text").c_str(), "text");
    // An empty token is the answer to a '<' without '>', so a loop over tokens has to stop on it
    // or it would not advance.
    EXPECT_STREQ(km::xmlNextToken("<no end").c_str(), "");
}
