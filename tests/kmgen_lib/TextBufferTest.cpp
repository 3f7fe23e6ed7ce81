// Text-buffer operations: fields, editing, quote-aware masking, tab expansion.
#include "kmgen_lib/TextBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace km;

TEST(TextBuffer, FieldsWithAndWithoutMerge)
{
    // Without merging, a separator ends a field, so a trailing one opens no further field: "a,"
    // has one field and "," has one empty field. With merging, runs count as one separator and
    // leading ones are skipped, so ",,a,,b,," gives "a" and "b".
    struct Case
    {
        const char* text;
        bool merge;
        std::vector<const char*> fields;
    } cases[] = {
        {"a,,b", false, {"a", "", "b"}},
        {"a,,b", true, {"a", "b"}},
        {"a,", false, {"a"}},
        {",a", false, {"", "a"}},
        {",,a,,b,,", true, {"a", "b"}},
        {",,", true, {}},
        {",", false, {""}},
        {"", false, {}},
        {"abc", true, {"abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.merge ? " merged" : ""));
        EXPECT_EQ(TextCountFields(c.text, ',', c.merge), static_cast<int32_t>(c.fields.size()));
        char out[16];
        for (size_t n = 0; n < c.fields.size(); ++n) {
            // Success is answered with the output buffer itself; the assertion ends the test
            // before a refused lookup is compared as text.
            ASSERT_EQ(TextGetField(out, c.text, static_cast<int32_t>(n), ',', c.merge), out);
            EXPECT_STREQ(out, c.fields[n]);
        }
        // The buffer still holds the last field here, so junk is put in to show that an index one
        // past the end empties it.
        std::strcpy(out, "junk");
        EXPECT_EQ(TextGetField(out, c.text, static_cast<int32_t>(c.fields.size()), ',', c.merge), nullptr);
        EXPECT_STREQ(out, "");
    }
    char small[3];
    // Three bytes hold two characters and the terminator, so "abcdef" is cut to "ab".
    EXPECT_STREQ(TextGetField(small, "x,abcdef", 1, ',', false, sizeof small), "ab");
}

TEST(TextBuffer, EditingInPlace)
{
    char b[64];
    std::strcpy(b, "  \tword\t ");
    TextTrim(b, " \t");
    EXPECT_STREQ(b, "word");
    std::strcpy(b, "    ");
    TextTrim(b, " ");
    EXPECT_STREQ(b, "");

    std::strcpy(b, "abcd");
    EXPECT_FALSE(TextInsert(5, b, "X"));
    EXPECT_FALSE(TextInsert(-1, b, "X"));
    // Position 4 equals the length of "abcd" and means the end; 5 is already refused.
    EXPECT_TRUE(TextInsert(4, b, "X"));
    EXPECT_TRUE(TextPrepend(">", b));
    EXPECT_TRUE(TextAppendChar(b, '!'));
    EXPECT_STREQ(b, ">abcdX!");
    EXPECT_FALSE(TextAppendChar(b, '?', 8)); // 8 characters need 9 bytes
    // Seven characters plus two need ten bytes, one more than allowed, and a refused edit must
    // leave the text as it was.
    EXPECT_FALSE(TextInsert(0, b, "12", 9));
    EXPECT_STREQ(b, ">abcdX!");

    // The range is clipped to the text: count 3 at -1 covers -1 to 1 and removes "ab". INT32_MAX
    // at 2 must not overflow when the end is computed, and INT32_MAX from INT32_MIN ends at -1,
    // before the text.
    struct DeleteCase
    {
        int32_t count, pos;
        const char* expect;
    } deletes[] = {{2, 1, "adef"},  {3, -1, "cdef"},  {0, 1, "abcdef"},     {-2, 1, "abcdef"},
                   {10, 4, "abcd"}, {1, 9, "abcdef"}, {INT32_MAX, 2, "ab"}, {INT32_MAX, INT32_MIN, "abcdef"}};
    for (const DeleteCase& d : deletes) {
        std::strcpy(b, "abcdef");
        TextDelete(d.count, d.pos, b);
        EXPECT_STREQ(b, d.expect) << d.count << "@" << d.pos;
    }

    std::strcpy(b, "aXa");
    // Inserted text is not searched again, otherwise replacing "a" by "aa" would not end.
    TextReplaceAll(b, "a", "aa");
    EXPECT_STREQ(b, "aaXaa");
    TextReplaceAll(b, "aa", nullptr);
    EXPECT_STREQ(b, "X");
    std::strcpy(b, "a-a-a");
    // Each replacement adds two characters: 5 grows to 7 and 9, which fills ten bytes with the
    // terminator, so the third "a" stays.
    TextReplaceAll(b, "a", "bbb", 10); // room for two replacements only
    EXPECT_STREQ(b, "bbb-bbb-a");

    std::strcpy(b, "a1b2c3");
    // With true the set names the characters to keep. The result is the text length, 6, not the
    // three replacements.
    EXPECT_EQ(TextReplaceChars(true, '_', b, "abc"), 6);
    EXPECT_STREQ(b, "a_b_c_");
    TextBlankChars(b, "_");
    EXPECT_STREQ(b, "a b c ");
    TextRemoveChars(b, " b");
    EXPECT_STREQ(b, "ac");
}

TEST(TextBuffer, QuotedMaskingCountsAndTabs)
{
    char b[64];
    std::strcpy(b, "say \"a b \\\" c\" d e");
    EXPECT_EQ(TextReplaceCharsQuoted(b, " ", '"', '"', '\1', false), static_cast<int32_t>(std::strlen(b)));
    EXPECT_STREQ(b, "say \"a\1b\1\\\"\1c\" d e"); // the escaped quote does not end the quoted part
    std::strcpy(b, "x 'y z' w");
    // The last argument turns the mask round: true replaces the blanks outside the quotes, false
    // those inside.
    TextReplaceCharsQuoted(b, " ", '\'', '"', '_', true);
    EXPECT_STREQ(b, "x_'y z'_w");

    int32_t len = 0;
    EXPECT_EQ(TextCountChar("a,b,,c", ',', &len), 3);
    EXPECT_EQ(len, 6);
    const char* t = "abcabc";
    // The end pointer comes first and is included: t + 2 is the "c" itself, and t + 3 is the
    // second "a".
    EXPECT_EQ(CountCharInRange('c', t + 2, t), 1);
    EXPECT_EQ(CountCharInRange('a', t + 3, t), 2);

    std::strcpy(b, "a\tb\t\tc");
    // Tab stops lie at multiples of 4, so "b" lands in column 4 and the two tabs after it lead to
    // 8 and 12.
    TextExpandTabs(b, 4);
    EXPECT_STREQ(b, "a   b       c");
    std::strcpy(b, "a\tb\tc");
    TextExpandTabs(b, 4, 9); // the second tab no longer fits
    EXPECT_STREQ(b, "a   b\tc");
}
