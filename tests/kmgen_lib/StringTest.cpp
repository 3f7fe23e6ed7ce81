// The text class: capacity rule, null versus empty, editing, predicates, splitting, brackets.
#include "kmgen_lib/_string.h"
#include "support/FixedLocalTime.h"

#include <gtest/gtest.h>

#include <string>

using km::_string;

namespace {

// The bracket sets are set by a free function and not held by a text object, so they would carry
// over into later tests. The destructor resets them at the end of the scope, whatever the test set
// in between.
struct BracketSets
{
    BracketSets(const char* open, const char* close) { km::SetBracketSets(open, close); }
    ~BracketSets() { km::SetBracketSets("", ""); }
};

// Copies the fields into std::string, which gtest can compare with plain literals and print when a
// check fails.
std::vector<std::string> Texts(const std::vector<_string>& v)
{
    std::vector<std::string> out;
    for (const _string& s : v)
        out.emplace_back(s.getText());
    return out;
}

} // namespace

TEST(String, NullAndEmptyAreDifferentStates)
{
    _string null;
    _string empty("");
    EXPECT_FALSE(null.hasText());
    EXPECT_TRUE(empty.hasText());
    // Even an empty text needs its terminator, and that one byte is rounded up to the default step
    // of 64.
    EXPECT_EQ(empty.getCapacity(), 64);
    EXPECT_EQ(null.length(), 0);
    EXPECT_STREQ(null.c_str(), "");
    EXPECT_FALSE(null.isEqualText(""));
    EXPECT_FALSE(empty.isEqualText(nullptr));
    EXPECT_TRUE(null.isEqualText(nullptr));
    EXPECT_EQ(null.toInt(), 0);
    // An empty text holds no character that breaks the rule and passes; a null one fails.
    EXPECT_FALSE(null.isAlnum());
    EXPECT_TRUE(empty.isAlnum());

    _string s("abc");
    // Assigning null releases the block and returns to the null state, which is not the same as
    // assigning an empty text.
    s.assign(nullptr);
    EXPECT_FALSE(s.hasText());
    EXPECT_EQ(s.getCapacity(), 0);
}

TEST(String, CapacityRule)
{
    _string s(std::string(63, 'x').c_str());
    // With the terminator n is 64, and 64 * (64 / 64 + 1) = 128: an exact multiple of the step
    // still moves up to the next one.
    EXPECT_EQ(s.getCapacity(), 128);
    s.format("%s", "0123456789");
    EXPECT_EQ(s.getCapacity(), 128); // the block is kept when it is big enough
    EXPECT_STREQ(s.getText(), "0123456789");
    // Unlike format, assign sizes the block anew, so the same ten characters bring it down from
    // 128 to 64.
    s.assign("0123456789");
    EXPECT_EQ(s.getCapacity(), 64);

    _string step10(10);
    step10.assign("abcdefghij"); // n = 11
    // 10 * (11 / 10 + 1) = 20. The copy below takes over the step of 10 as well as the text.
    EXPECT_EQ(step10.getCapacity(), 20);
    _string copy(step10);
    EXPECT_EQ(copy.getCapacity(), 20);
    EXPECT_EQ(copy.getGrowStep(), 10);

    s.assignN(3, "abcdef"); // n + 2 = 5
    EXPECT_STREQ(s.getText(), "abc");
    // A count beyond the end copies just what is there, and a negative count takes the whole text.
    // For a null source the count decides: 0 gives the null state, 4 an empty text.
    s.assignN(5, "ab");
    EXPECT_STREQ(s.getText(), "ab");
    s.assignN(-1, "whole");
    EXPECT_STREQ(s.getText(), "whole");
    s.assignN(0, nullptr);
    EXPECT_FALSE(s.hasText());
    s.assignN(4, nullptr);
    EXPECT_STREQ(s.getText(), "");

    s.assign("ab");
    // The present capacity of 64 is added to the request: 165 / 64 is 2, and 64 * 3 = 192. The
    // text survives the move.
    s.reserveMore(100); // 64 * ((100 + 64 + 1) / 64 + 1)
    EXPECT_EQ(s.getCapacity(), 192);
    EXPECT_STREQ(s.getText(), "ab");
}

TEST(String, AssignmentFormsAndCopies)
{
    _string s;
    EXPECT_STREQ(s.assignInt(-42).getText(), "-42");
    // The nearest float to 1.005 lies slightly below it, so two decimals give 1.00 and not 1.01.
    EXPECT_STREQ(s.assignFloat(1.005f).getText(), "1.00");
    EXPECT_STREQ(s.assignRepeat('z', 3).getText(), "zzz");
    EXPECT_STREQ(s.format("%d-%s", 7, "x").appendFormat("/%03d", 5).getText(), "7-x/005");

    s.assign("self");
    // The source lies in the object's own block, so it must be read before that block is freed or
    // overwritten. The same goes for the format and append calls that follow.
    s.assign(s.getText());
    EXPECT_STREQ(s.getText(), "self");
    s.format("%s+%s", s.getText(), s.getText());
    EXPECT_STREQ(s.getText(), "self+self");
    s.append(s.getText());
    EXPECT_STREQ(s.getText(), "self+selfself+self");

    // Moving leaves the source in the null state, and it can be used again, as the getBuffer call
    // further down does.
    _string moved(std::move(s));
    EXPECT_FALSE(s.hasText());
    EXPECT_TRUE(moved == "self+selfself+self");
    _string a("x");
    a = moved;
    EXPECT_TRUE(a == moved);

    _string null;
    // concat returns a new text and leaves its object alone, which is why null still has no text
    // in the next check.
    EXPECT_STREQ(null.concat("tail").getText(), "tail");
    EXPECT_FALSE(null.concat(nullptr).hasText());
    EXPECT_STREQ(_string("ab").concatString(_string("cd")).getText(), "abcd");

    char* buf = s.getBuffer(10);
    EXPECT_EQ(s.getCapacity(), 64);
    // The caller writes straight into the block: ten characters and the terminator make 11 bytes.
    // length must then reflect the direct write.
    std::snprintf(buf, 11, "%s", "0123456789");
    EXPECT_EQ(s.length(), 10);
}

TEST(String, FormatCutsAtWorkBuffer)
{
    const std::string big(70000, 'q');
    _string s;
    s.format("%s", big.c_str());
    // 65535 characters and the terminator fill 65536 bytes; the rest of the 70000 is dropped
    // without an error.
    EXPECT_EQ(s.length(), 65535);
}

TEST(String, EditingInPlace)
{
    struct Case
    {
        const char* text;
        int n;
        const char* expect;
    };
    // A positive n drops that many characters from the end, a negative one keeps that many from
    // the start: -2 leaves "ab", 2 leaves "abcd". INT32_MIN is in the list because it has no
    // positive counterpart in 32 bits.
    for (const Case& c :
         {Case{"abcdef", -2, "ab"}, Case{"abcdef", 2, "abcd"}, Case{"abcdef", 6, ""}, Case{"abcdef", 9, ""},
          Case{"abcdef", -9, "abcdef"}, Case{"abcdef", INT32_MIN, "abcdef"}, Case{"abcdef", INT32_MAX, ""}}) {
        _string s(c.text);
        s.cut(c.n);
        EXPECT_STREQ(s.getText(), c.expect) << c.text << " cut " << c.n;
    }

    _string s("abcdef");
    // The count comes first, then the position.
    s.erase(2, 1);
    EXPECT_STREQ(s.getText(), "adef");
    // Positions -1 to 1 are asked for, but only 0 and 1 exist, so two characters go and not three.
    s.erase(3, -1); // the negative position eats into the count
    EXPECT_STREQ(s.getText(), "ef");
    s.erase(10, 1);
    EXPECT_STREQ(s.getText(), "e");
    s.assign("abcdef");
    // Position plus count would overflow 32 bits here. With INT32_MIN as position the range ends
    // before the text starts, so nothing is removed.
    s.erase(INT32_MAX, 2); // "to the end" without wrapping around
    EXPECT_STREQ(s.getText(), "ab");
    s.erase(INT32_MAX, INT32_MIN);
    EXPECT_STREQ(s.getText(), "ab");

    s.assign("ac");
    s.insert(1, "b");
    // Position 3 is the end of "abc" and still valid, so this appends; 9 lies beyond the end and
    // changes nothing.
    s.insert(3, "d");
    s.insert(9, "never");
    EXPECT_STREQ(s.getText(), "abcd");
    s.assign(std::string(63, 'x').c_str()); // capacity 128, insertion forces growth
    s.insert(0, std::string(70, 'y').c_str());
    // 63 + 70 = 133 characters no longer fit the block of 128, and the capacity must leave room
    // for the terminator too.
    EXPECT_EQ(s.length(), 133);
    EXPECT_GT(s.getCapacity(), 133);

    s.assign("  \t trim me \t");
    s.trim(" \t");
    EXPECT_STREQ(s.getText(), "trim me");
    s.assign("   ");
    // Trimming everything away leaves an empty text, not a null one.
    s.trim(" ");
    EXPECT_TRUE(s.hasText());
    EXPECT_STREQ(s.getText(), "");

    s.assign("aXa");
    // The inserted text contains the searched one, so the search must go on behind each
    // replacement or it would never end.
    s.replaceAll("a", "aa");
    EXPECT_STREQ(s.getText(), "aaXaa");
    s.replaceAll("aa", nullptr);
    EXPECT_STREQ(s.getText(), "X");
    // An empty search text would match everywhere, so the call has to leave the text as it is.
    s.replaceAll("", "loop");
    EXPECT_STREQ(s.getText(), "X");

    s.assign("a-b_c");
    s.replaceChars("-_", ' ');
    EXPECT_STREQ(s.getText(), "a b c");
    // With true the list is turned round: every character that is not in it is replaced.
    s.replaceChars(" ", '.', true);
    EXPECT_STREQ(s.getText(), ". . .");
    s.assign("h,e;l,l;o");
    s.removeChars(",;");
    EXPECT_STREQ(s.getText(), "hello");
    s.assign("a  =  b + c ,d");
    // Only the blanks next to = or + go; the one before the comma stays.
    s.removeCharsAround(" ", "=+");
    EXPECT_STREQ(s.getText(), "a=b+c ,d");
    s.assign("MiXeD");
    s.toLower();
    EXPECT_STREQ(s.getText(), "mixed");
    s.toUpper();
    EXPECT_STREQ(s.getText(), "MIXED");
}

TEST(String, MapCharsByNestingHidesAndRestoresQuotedSeparators)
{
    _string s("a,\"b,c\",d");
    // With false the characters between the quotes are changed, with true those outside. Hiding
    // the quoted comma this way lets a later split on commas leave the quoted part whole.
    s.mapCharsByNesting(",", '"', '"', "\x02", false);
    // The literal is broken in two because the c after \x02 would otherwise be read as another hex
    // digit.
    EXPECT_STREQ(s.getText(), "a,\"b\x02"
                              "c\",d");
    s.mapCharsByNesting("\x02", '"', '"', ",", false);
    EXPECT_STREQ(s.getText(), "a,\"b,c\",d");
    s.mapCharsByNesting(",", '"', '"', ";", true);
    EXPECT_STREQ(s.getText(), "a;\"b,c\";d");
}

TEST(String, Queries)
{
    _string s("Hello World");
    EXPECT_TRUE(s.isEqual("hello world", false));
    EXPECT_FALSE(s.isEqual("hello world", true));
    // The result points into the text itself, so the addresses are compared.
    EXPECT_EQ(s.findText("WORLD", false), s.getText() + 6);
    EXPECT_EQ(s.findText("WORLD", true), nullptr);
    // A negative position counts from the end: 11 - 5 = 6.
    EXPECT_STREQ(s.ptrAt(-5), "World");
    EXPECT_EQ(s.ptrAt(99), nullptr);
    EXPECT_EQ(s.countChar('o'), 2);
    // One byte of the 64 is kept for the terminator.
    EXPECT_TRUE(s.hasRoom(63));
    EXPECT_FALSE(s.hasRoom(64));

    EXPECT_STREQ(_string("abcd").mid(2, 10).getText(), "cd");
    EXPECT_STREQ(_string("abcd").mid(1, 2).getText(), "bc");
    // A start at the end, a negative start and a zero length all give an empty text, never a null
    // one.
    for (auto [pos, len] : {std::pair{4, 1}, {-1, 2}, {0, 0}}) {
        const _string m = _string("abcd").mid(pos, len);
        EXPECT_TRUE(m.hasText());
        EXPECT_STREQ(m.getText(), "");
    }

    EXPECT_FLOAT_EQ(_string("2.5x").toFloat(), 2.5f);
    EXPECT_EQ(_string("-17abc").toLong(), -17);
}

TEST(String, Predicates)
{
    struct Case
    {
        const char* text;
        bool integer, floating, hex;
    };
    // A lone sign passes as a number although it has no digit, while hex needs both the 0x prefix
    // and at least one digit after it.
    const Case cases[] = {
        {"-12", true, true, false},     {"+0", true, true, false},     {"1.5", false, true, false},
        {"12a", false, false, false},   {"", false, false, false},     {"+", true, true, false},
        {"1.2.3", false, false, false}, {"0x", false, false, false},   {"0x1F", false, false, true},
        {"0XaB9", false, false, true},  {"0x1G", false, false, false},
    };
    for (const Case& c : cases) {
        const _string s(c.text);
        EXPECT_EQ(s.isInteger(), c.integer) << c.text;
        EXPECT_EQ(s.isFloat(), c.floating) << c.text;
        EXPECT_EQ(s.isHex(), c.hex) << c.text;
    }
    EXPECT_TRUE(_string("ab-12").isAlnumOrDash());
    EXPECT_FALSE(_string("ab-12").isAlnum());
    EXPECT_TRUE(_string("ab12").isAlnum());
    EXPECT_FALSE(_string("ab12").isAlpha());
    EXPECT_FALSE(_string().isInteger());
}

TEST(String, Split)
{
    struct Case
    {
        const char* text;
        bool skipEmpty;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"a;;b", false, {"a", "", "b"}},
        {"a;;b", true, {"a", "b"}},
        {"a;", false, {"a", ""}},
        {"", false, {""}},
        {"", true, {}},
        {";a,b;", true, {"a", "b"}},
    };
    // The old entry shows that split clears the vector before filling it.
    std::vector<_string> fields{_string("stale")};
    for (const Case& c : cases) {
        const int16_t n = _string(c.text).split(";,", fields, c.skipEmpty);
        EXPECT_EQ(n, static_cast<int16_t>(c.fields.size())) << c.text;
        EXPECT_EQ(Texts(fields), c.fields) << c.text;
    }
    // A null text gives no fields at all, whereas an empty one gives a single empty field unless
    // those are skipped.
    EXPECT_EQ(_string().split(";", fields, false), 0);
    EXPECT_TRUE(fields.empty());
}

TEST(String, BracketsAndSplitOutsideBrackets)
{
    // Brackets pair up by their place in the two sets: the first opens with [ and closes with ],
    // the second with ( and ).
    BracketSets sets("[(", "])");
    std::vector<_string> fields;
    EXPECT_EQ(_string("a,[b,c],d").splitOutsideBrackets(",", fields, false), 3);
    EXPECT_EQ(Texts(fields), (std::vector<std::string>{"a", "[b,c]", "d"}));
    // An opening bracket without its match ends the walk: nothing behind it splits.
    EXPECT_EQ(_string("a,[b,c").splitOutsideBrackets(",", fields, false), 2);

    const _string s("x[a(b)c]y");
    // The inner pair at 3 and 5 is stepped over, so the bracket at 1 is matched with the one at 7.
    EXPECT_EQ(s.findClosingBracket(1, true), s.getText() + 7);
    EXPECT_EQ(s.findClosingBracket(3, true), s.getText() + 5);
    EXPECT_EQ(s.findClosingBracket(0, true), nullptr); // not an opening bracket
    EXPECT_EQ(s.findClosingBracket(-1, true), nullptr);
    EXPECT_EQ(s.findClosingBracket(40, false), nullptr);             // past the end is never read
    EXPECT_EQ(_string("[a)").findClosingBracket(0, true), nullptr);  // wrong pair
    EXPECT_EQ(_string("[[a]").findClosingBracket(0, true), nullptr); // unclosed
    // Very deep nesting must also end in null, without overrunning whatever keeps track of the
    // open brackets.
    EXPECT_EQ(_string(std::string(300, '[').c_str()).findClosingBracket(0, true), nullptr);

    _string r("a b [c d] e");
    r.replaceCharsOutsideBrackets(" ", '_');
    EXPECT_STREQ(r.getText(), "a_b_[c d]_e");

    // With one opening and two closing brackets no pairing by place is possible, so the query that
    // found index 7 above now fails.
    km::SetBracketSets("[", "])");
    EXPECT_EQ(s.findClosingBracket(1, true), nullptr); // sets of different lengths
}

TEST(String, FreeHelpers)
{
    EXPECT_EQ(km::StrCmpNullSafe(nullptr, nullptr), 0);
    // A null against a text gives -1 on either side, so swapping the arguments does not flip the
    // sign here.
    EXPECT_EQ(km::StrCmpNullSafe(nullptr, ""), -1);
    EXPECT_EQ(km::StrCmpNullSafe("", nullptr), -1);
    EXPECT_EQ(km::StrCmpNullSafe("", ""), 0);
    EXPECT_EQ(km::StrCmpNullSafe("a", "b"), -1);
    // As an unsigned byte 0xE9 is 233 and sorts after a, which is 97; as a signed one it would be
    // negative and sort before.
    EXPECT_EQ(km::StrCmpNullSafe("\xe9", "a"), 1); // unsigned bytes

    const std::vector<_string> v{_string("One"), _string("two")};
    EXPECT_EQ(_string::findInVector(v, "two", true), 1);
    EXPECT_EQ(_string::findInVector(v, "one", true), -1);
    EXPECT_EQ(_string::findInVector(v, "one", false), 0);

    testsupport::FixedLocalTime time({.year = 2004, .month = 3, .day = 9});
    char date[16];
    EXPECT_STREQ(km::FormatDate(date, true), "09.03.2004");
    EXPECT_STREQ(km::FormatDate(date, false), "03/09/2004");
    // No size is passed, so it comes from the array type. Four bytes hold three characters and the
    // terminator, and the date is cut to fit.
    char tiny[4];
    EXPECT_STREQ(km::FormatDate(tiny, true), "09.");
}
