// Statement text scans: call forms, call arguments, object paths, masks and string-aware rewriting.
#include "zaririvo_lib/ScriptStatementText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The name is compared only where isCall is true, so the refused rows carry an unread "".
struct CallCase
{
    const char* text;
    bool isCall;
    const char* name;
};

TEST(ScriptStatementText, CallForm)
{
    // Blanks may stand before the name, before the bracket and after the closing one, but not
    // inside the name, as in "a b(x)". The first bracket has to close at the end of the text: in
    // "f(x)+g(y)" it closes too early, while a quoted ")" does not count.
    const CallCase cases[] = {
        {"while (x)", true, "while"},
        {"f(a, (b), \")\")", true, "f"},
        {"\tobj.get ( 1 )\n", true, "obj.get"},
        {"f(x)+g(y)", false, ""},
        {"f(x]", false, ""},
        {"a b(x)", false, ""},
        {"f(x", false, ""},
        {"x = 1", false, ""},
        {"list[i].f(\"(\")", true, "list[i].f"},
    };
    for (const CallCase& c : cases) {
        std::string name = "?";
        EXPECT_EQ(isCallText(c.text, name), c.isCall) << c.text;
        if (c.isCall) {
            EXPECT_EQ(name, c.name) << c.text;
        }
    }
}

TEST(ScriptStatementText, MatchBracketNestsKindsAndSkipsStrings)
{
    // The quoted ")" at offset 4 is skipped, so the outer bracket pairs with the one at offset 8,
    // just before "tail".
    const char* text = "([{\")\"}])tail";
    EXPECT_EQ(matchBracket(text), text + 8);
    EXPECT_EQ(matchBracket("(]"), nullptr);
    EXPECT_EQ(matchBracket("x()"), nullptr);
    // Nesting has a limit: 255 open brackets are matched, 256 give nullptr although they balance.
    std::string deep(256, '(');
    deep += std::string(256, ')');
    EXPECT_EQ(matchBracket(deep.c_str()), nullptr);
    std::string allowed(255, '(');
    allowed += std::string(255, ')');
    EXPECT_EQ(matchBracket(allowed.c_str()), allowed.c_str() + allowed.size() - 1);
}

TEST(ScriptStatementText, CallArgumentsSplitAtTheTopLevel)
{
    EXPECT_EQ(getCallArguments("for (i = 0, i < f(1, 2), a[1,2])"),
              (std::vector<std::string>{"i = 0", "i < f(1, 2)", "a[1,2]"}));
    EXPECT_EQ(getCallArguments("print(\"a, b\" , x)"), (std::vector<std::string>{"\"a, b\"", "x"}));
    EXPECT_TRUE(getCallArguments("f()").empty());
    EXPECT_TRUE(getCallArguments("f( , x)").empty()); // an empty first element ends the list
    // An empty element after a filled first one is kept as "", so later arguments keep their
    // positions.
    EXPECT_EQ(getCallArguments("f(x, , y)"), (std::vector<std::string>{"x", "", "y"}));
    std::string out;
    EXPECT_FALSE(getCallArgument(out, "f(a)", 1));
    EXPECT_FALSE(getCallArgument(out, "no call", 0));
}

TEST(ScriptStatementText, ObjectPathAndMember)
{
    std::string object, member;
    ASSERT_TRUE(splitObjectPath("list[a.b].inner.f", object));
    ASSERT_TRUE(splitMemberName(member, "list[a.b].inner.f"));
    EXPECT_EQ(object, "list[a.b].inner");
    EXPECT_EQ(member, "f");
    // The one dot lies inside the brackets, so there is no object to split off.
    EXPECT_FALSE(splitObjectPath("g(a.b)", object));
    EXPECT_FALSE(splitMemberName(member, "plain"));
}

TEST(ScriptStatementText, IdentifierOutsideStrings)
{
    int32_t length = 0;
    const char* text = "\"MAX\" + 0x10";
    const char* found = findIdentifier(text, length);
    ASSERT_NE(found, nullptr);
    // A digit cannot start an identifier, but the scan goes on inside the number, so "0x10" yields
    // "x10".
    EXPECT_EQ(std::string(found, length), "x10");
    EXPECT_EQ(findIdentifier("12 + \"abc\"", length), nullptr);
}

TEST(ScriptStatementText, Masks)
{
    std::string text = "a+\"x+y\"-(b+c)*d[e+f]";
    std::string outside = text;
    maskOutsideBrackets(0, "()[]", outside, "+-", ' ');
    EXPECT_EQ(outside, "a \"x+y\" (b+c)*d[e+f]");
    std::string strings = text;
    // The quotes are blanked too, one blank per character, so offsets still match the original
    // text.
    maskStrings(strings, ' ');
    EXPECT_EQ(strings, "a+     -(b+c)*d[e+f]");
    // With an empty character list everything between the brackets is blanked, and the brackets
    // with it.
    maskInsideBrackets(1, "()[]", strings, "", ' ');
    EXPECT_EQ(strings, "a+     -     *d     ");
}

TEST(ScriptStatementText, StringAwareRewriting)
{
    std::string joined = "\"ab\"\"cd\"+\"e\\\"\"";
    joinAdjacentStrings(joined);
    EXPECT_EQ(joined, "\"abcd\"+\"e\\\"\"");

    std::string stripped = "((a+b))";
    stripOuterBrackets(stripped, "()");
    EXPECT_EQ(stripped, "a+b");
    // The first bracket closes right after "a"; stripping the two ends would leave "a)+(b".
    std::string kept = "(a)+(b)";
    stripOuterBrackets(kept, "()");
    EXPECT_EQ(kept, "(a)+(b)");

    std::string trimmed = "f ( a ,  \"x , y\" ) + \" q\" ";
    trimAroundChars(trimmed, "(),+\"");
    EXPECT_EQ(trimmed, "f(a,\"x , y\")+\" q\"");

    std::string replaced = "a==\"==\"==b";
    replaceOutsideStrings(replaced, "==", "\x04");
    // The literal is split because "\x04b" would be read as a single hexadecimal escape.
    EXPECT_EQ(replaced, "a\x04\"==\"\x04"
                        "b");
}

} // namespace
