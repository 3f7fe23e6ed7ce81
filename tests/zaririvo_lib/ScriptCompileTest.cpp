// The compile driver and the line compiler: the messages of a compile, line indices, includes,
// declarations, functions, prototypes and script classes.
#include "support/TempDir.h"
#include "zaririvo_lib/ScriptCodepart.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptValue.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs short script texts through a CScriptContext and compares the result with exact
// expectations: the full error text, the statement codes and indices of the line table, and the
// entries of the class, function and label tables. Each test gets a new fixture and so a new
// context, but the compiles within one test share it, so what one compile leaves behind can reach
// the next. Single texts go through compile(), which clears, adds one codepart and compiles. The
// file tests write scripts into a temporary folder instead and load the main one from there, so
// that includes can be resolved.
class ScriptCompile : public ::testing::Test
{
protected:
    // Compiles the text as the codepart "lvl\main.script".
    bool compile(const std::string& text)
    {
        // The clear drops the script but keeps functions registered on the context and its error
        // limit, so a test can set those up once and then compile several texts.
        context.clearScript();
        context.addCodepart("lvl\\main.script", text.c_str());
        return context.compile();
    }
    // The messages are stored in the context's own string, the same one that set() writes. After a
    // compile without errors it is empty.
    std::string errors() const { return context.get(); }
    // The statement code of every line of the table.
    std::vector<int32_t> codes() const
    {
        // The closing SSC_ENDOFCODE line is in the table too, so the result is one entry longer
        // than the number of statements.
        std::vector<int32_t> out;
        for (int32_t i = 0; i < context.lineTable.getCount(); ++i)
            out.push_back(context.lineTable.get(i)->lCode);
        return out;
    }

    CScriptContext context{0};
};

// A count of 0 gives an empty string.
std::string repeated(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

} // namespace

TEST_F(ScriptCompile, ReportsEveryErrorWithFolderFileAndLine)
{
    EXPECT_FALSE(compile("int a;\n"
                         "return a;\n"
                         "start:;\n"
                         "#define A 1\n"
                         "#define A 2\n"
                         "  int\n  b,\n  c,\n  b;\n"
                         "int d;\n"));
    EXPECT_EQ(errors(), "lvl\\main.script(2): return does not allow return-values (yet). sorry.\n"
                        "lvl\\main.script(3): Labels not supported at the moment...\n"
                        "lvl\\main.script(5): #define 'A' has previously been defined with '1'...\n"
                        "lvl\\main.script(6): duplicate variable-definition 'b'...\n"
                        "Aborting compile due to a severe error. Fix that, man. \n");
    // The text alone does not decide whether a script may run; the compiled state has to be false
    // as well.
    EXPECT_FALSE(context.isCompiled());
}

// Each source is compiled on the same context and must give exactly the listed text, so a surplus
// follow-up message fails the test just as a lost one does.
TEST_F(ScriptCompile, StatementMessages)
{
    // "print" is one of the context's own functions.
    ASSERT_NE(context.functionTable.find("print"), SCRIPT_NONE);
    struct Case
    {
        const char* source;
        const char* errors;
    };
    const Case cases[] = {
        {"#define OPEN {\nOPEN x;",
         "lvl\\main.script(2): block commands {,} need a single line (just for now, "
         "ok?)...\n"},
        {"int x;\nif (x);\nx;\n{\n}", "lvl\\main.script(3): expected block open ('{')...\n"},
        {"case (1)\n{\n}", "lvl\\main.script(1): case: only allowed in a switch block...\n"},
        {"#include x.script", "lvl\\main.script(1): filename expected after #include...\n"},
        {"#define", "lvl\\main.script(1): token expected after #define / #vdefine ...\n"},
        {"#skipif", "lvl\\main.script(1): token expected after #skipif...\n"},
        {"#define C 1\n#vdefine C 1", "lvl\\main.script(2): #vdefine after #define 'C' is not allowed...\n"},
        {"#vdefine D 1\n#define D 1", "lvl\\main.script(2): #define after #vdefine 'D' is not allowed...\n"},
        {"int a, b[];", "lvl\\main.script(1): mixing of array & non-array declaration in one instructionline "
                        "is not allowed...\n"},
        {"int class;", "lvl\\main.script(1): error in variable definition: 'class'\n"},
        {"int &print;", "lvl\\main.script(1): variable-name not allowed: 'print' is a function...\n"},
        {"block a[];", "lvl\\main.script(1): unknown array type 'array.block'...\n"},
        {"}", "lvl\\main.script(1): }: no more block to close...\n"
              "lvl\\main.script(1): -1 block(s) has(have) not been closed...\n"},
        {"{\nint a;", "lvl\\main.script(2): 1 block(s) has(have) not been closed...\n"},
        {"function f(int);", "lvl\\main.script(1): error in function definition ('int')...\n"},
        {"function f(foo a);", "lvl\\main.script(1): \n"},
        {"function (int a)\n{\n}", "lvl\\main.script(1): error in function definition...\n"
                                   "Aborting compile due to a severe error. Fix that, man. \n"},
        {"prototype f int a;", "lvl\\main.script(1): error in function prototype definition...\n"
                               "Aborting compile due to a severe error. Fix that, man. \n"},
        {"{\nfunction f()\n{\n}\n}", "lvl\\main.script(2): function-definition in block not allowed...\n"
                                     "Aborting compile due to a severe error. Fix that, man. \n"},
        {"function f(int a, int a)\n{\n}", "lvl\\main.script(1): duplicate variable-definition 'a'...\n"
                                           "Aborting compile due to a severe error. Fix that, man. \n"},
        {"function f()\n{\n}\nfunction F()\n{\n}",
         "lvl\\main.script(4): function or label 'F' is already defined in 'main.script(1)'...\n"},
        {"class c\n{\nint a;\nskip;\n}",
         "lvl\\main.script(4): only member definitions allowed in class block\n"},
        {"{\nclass c\n{\n}\n}", "lvl\\main.script(2): class definition not allowed in block...\n"
                                "Aborting compile due to a severe error. Fix that, man. \n"},
        {"function f()\n{\n}\nint x;\nreturn x;",
         "lvl\\main.script(4): no global code after first function-definition allowed, severe error: exiting "
         "compilation...\n"},
    };
    for (const Case& c : cases) {
        // The source is printed on failure because all the cases share these two checks. A severe
        // abort in one case must not affect the one after it.
        EXPECT_FALSE(compile(c.source)) << c.source;
        EXPECT_EQ(errors(), c.errors) << c.source;
    }
}

// Compiles the permitted counterparts of several errors: a #define repeated with the same value, a
// #vdefine changed from 1 to 2, a case with several values, and a parameter "X" against the
// prototype's "x". Nothing is run here.
TEST_F(ScriptCompile, AcceptedStatements)
{
    const char* sources[] = {
        "#define A 1\n#define A 1\n#vdefine B 1\n#vdefine B 2\nint x;\nx = A;",
        "int a, b, c;\nint d[], e[];\nfloat f;\nstring s;",
        "int x;\nswitch (x)\n{\ncase (1, 2, 3)\n{\n}\n}",
        "int x;\nwhile (x)\n{\nbreak;\ncontinue;\n}\natonce\n{\n}\nlock (x)\n{\n}",
        "function f(int a, float &b, int c[])\n{\nreturn;\n}\nprototype g(int x);\nfunction g(int X)\n{\n}",
        "#breakpoint\nskip;\nelse\n{\n}",
    };
    // A lambda without captures can reach a static local but not an ordinary one. The static
    // outlives the test, so it is emptied before use in case the test is repeated in the same
    // process.
    static std::vector<std::string> reports;
    reports.clear();
    SetScriptAssertionHook([](const char*, const char* function, int) { reports.push_back(function); });
    // EXPECT rather than ASSERT: a failing source does not leave the function, so the hook is
    // still taken out below.
    for (const char* source : sources)
        EXPECT_TRUE(compile(source)) << source << "\n" << errors();
    // The hook is set outside the fixture's context and would otherwise stay installed for later
    // tests.
    SetScriptAssertionHook(nullptr);
    // "#breakpoint" is a development break in both passes.
    EXPECT_EQ(reports,
              (std::vector<std::string>{"CScriptLine::compile_pass1", "CScriptLine::compile_pass2"}));
}

// The default limit is 30 errors. 29 are listed in full without an abort line, while 40 faulty
// statements stop at the thirtieth.
TEST_F(ScriptCompile, ErrorLimit)
{
    EXPECT_FALSE(compile(repeated("return 1;\n", 29)));
    EXPECT_EQ(
        errors(), repeated("", 0) + [] {
            std::string expected;
            for (int line = 1; line <= 29; ++line)
                expected += "lvl\\main.script(" + std::to_string(line) +
                            "): return does not allow return-values (yet). sorry.\n";
            return expected;
        }());

    EXPECT_FALSE(compile(repeated("return 1;\n", 40)));
    const std::string text = errors();
    EXPECT_NE(text.find("lvl\\main.script(30): return does"), std::string::npos);
    EXPECT_EQ(text.find("lvl\\main.script(31)"), std::string::npos);
    const std::string abort = "Aborting compile: Max errors (30) exceeded.\n";
    // Compares only the end of the text: the abort message has to be the last thing written.
    EXPECT_EQ(text.substr(text.size() - abort.size()), abort);

    // The new limit has to survive the clear inside compile(). With 2 allowed, five faulty lines
    // give two messages and the abort line.
    context.setMaxCompileErrors(2);
    EXPECT_FALSE(compile(repeated("return 1;\n", 5)));
    EXPECT_EQ(errors(), "lvl\\main.script(1): return does not allow return-values (yet). sorry.\n"
                        "lvl\\main.script(2): return does not allow return-values (yet). sorry.\n"
                        "Aborting compile: Max errors (2) exceeded.\n");
}

TEST_F(ScriptCompile, StatementLengthLimit)
{
    // "x=" plus 3998 digits makes 4000 characters, the longest statement accepted; the semicolon
    // is not counted.
    const std::string longest = "x=" + std::string(3998, '1');
    EXPECT_TRUE(compile("int x;\n" + longest + ";")) << errors();

    EXPECT_FALSE(compile("int x;\n" + longest + "1;\nreturn 1;"));
    EXPECT_EQ(errors(), "lvl\\main.script(2): line too long. This is severe, aborting...\n");

    // Defines may make a statement longer than the reader's limit; it still compiles.
    const std::string value(3000, '7');
    // The limit applies to the text as read, before defines are replaced. "x = BIG + BIG" is short
    // when read and grows to 6007 characters: 4 + 3000 + 3 + 3000.
    EXPECT_TRUE(compile("#define BIG " + value + "\nint x;\nx = BIG + BIG;")) << errors();
}

TEST_F(ScriptCompile, LineBreakInString)
{
    EXPECT_FALSE(compile("string s;\ns = \"http://x\n\";"));
    // rfind with position 0 tests only whether the text begins with this message; further messages
    // may follow it.
    EXPECT_EQ(errors().rfind("lvl\\main.script(2): line break in string not allowed...\n", 0), 0u)
        << errors();
}

// The first source ends inside a block with a class definition begun, the state that would spoil a
// later compile if it were kept.
TEST_F(ScriptCompile, OpenBlocksDoNotReachTheNextCompile)
{
    EXPECT_FALSE(compile("{\nclass c\n"));
    // Added without a clearScript() before it, so compile() has to start from zero open blocks by
    // itself.
    context.addCodepart("lvl\\again.script", "int a;\n{\n}");
    EXPECT_TRUE(context.compile()) << errors();

    EXPECT_FALSE(compile("{\nclass c\n"));
    // Here clearScript() is checked alone: the open block count and the top four bits of wFlags
    // must be zero before any further compile.
    context.clearScript();
    EXPECT_EQ(context.sOpenBlocks, 0);
    EXPECT_EQ(context.wFlags & 0xF000, 0);
    EXPECT_TRUE(compile("{\n}"));
}

TEST_F(ScriptCompile, LinesEndWithEndOfCode)
{
    ASSERT_TRUE(compile("int a;\n\n;;\n{\n  a = 1;\n}\n")) << errors();
    const std::vector<int32_t> expected = {SSC_DECLARATION, SSC_BLOCKOPEN, SSC_EXPRESSION, SSC_BLOCKCLOSE,
                                           SSC_ENDOFCODE};
    EXPECT_EQ(codes(), expected);
    const int32_t sourceLines[] = {1, 4, 5, 6};
    for (int32_t i = 0; i < 4; ++i) {
        const CScriptLine* line = context.lineTable.get(i);
        EXPECT_EQ(line->lIndex, i);
        EXPECT_EQ(line->lSourceLine, sourceLines[i]);
        EXPECT_NE(line->wFlags & CScriptLine::FLAG_PASS2_DONE, 0);
        EXPECT_EQ(line->pContext, &context);
    }
    // The end line takes the next free index, 4, and carries the pass 2 flag and no other.
    const CScriptLine* end = context.lineTable.get(4);
    EXPECT_EQ(end->lIndex, 4);
    EXPECT_EQ(end->wFlags, CScriptLine::FLAG_PASS2_DONE);
    EXPECT_TRUE(context.isCompiled());
    // One source text per real statement; the end line has none.
    ASSERT_EQ(context.lineSources.size(), 4u);
    // The stored text includes the two leading blanks and may run on past the statement, hence the
    // cut to 9 characters: 2 blanks, 6 for "a = 1;" and the line break.
    EXPECT_EQ(std::string(context.lineSources[2]).substr(0, 9), "  a = 1;\n");

    const CScriptCodepart& part = *context.codeparts[0];
    ASSERT_EQ(part.lines.size(), 6u);
    EXPECT_EQ(part.lines[1], context.lineTable.get(1));
    EXPECT_EQ(part.lines[3], context.lineTable.get(1));
    EXPECT_EQ(part.lines[5], context.lineTable.get(3));
}

// A function and its prototype must agree in the number, classes and names of their parameters,
// whichever of the two comes first. Names are compared without case, and the position in the
// message counts from 0.
TEST_F(ScriptCompile, FunctionsAndPrototypes)
{
    struct Case
    {
        const char* source;
        const char* errors;
    };
    // "int b" against "int a" fails by name alone, "float A" against "int a" by class alone. In
    // the fourth case the first parameters match, so parameter 1 is named.
    const Case cases[] = {
        {"prototype f(int a);\nfunction f(int b)\n{\n}",
         "lvl\\main.script(2): function 'f' - parameter 0 does not match prior prototype definition in "
         "'main.script(1)'\n"},
        {"prototype f(int a);\nfunction f(float A)\n{\n}",
         "lvl\\main.script(2): function 'f' - parameter 0 does not match prior prototype definition in "
         "'main.script(1)'\n"},
        {"prototype f(int a);\nfunction f(int a, int b)\n{\n}",
         "lvl\\main.script(2): function 'f' - number of parameters does not match prior prototype definition "
         "in 'main.script(1)'\n"},
        {"function f(int a, int b)\n{\n}\nprototype f(int a, string b);",
         "lvl\\main.script(4): prototype: 'f' - parameter 1 does not match prior definition in "
         "'main.script(1)'\n"},
        {"function f(int a)\n{\n}\nprototype f();",
         "lvl\\main.script(4): prototype: 'f' - number of parameters donot match prior definition in "
         "'main.script(1)'\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(compile(c.source)) << c.source;
        EXPECT_EQ(errors(), c.errors) << c.source;
    }

    // "A" and "B" match "a" and "b", and repeating the prototype after the definition is accepted.
    ASSERT_TRUE(compile("prototype f(int a, float &b[]);\nfunction f(int A, float &B[])\n{\n}\n"
                        "prototype f(int a, float &b[]);"))
        << errors();
    // find() gives a line index. The first prototype, at 0, stays the registered one although the
    // same prototype follows at line index 4.
    EXPECT_EQ(context.labelTable.find("F", CScriptLabelTable::KIND_PROTOTYPE), 0);
    EXPECT_EQ(context.labelTable.find("f", CScriptLabelTable::KIND_FUNCTION), 1);
    const CScriptLine* function = context.lineTable.get(1);
    // One leading parameter plus three for each declared argument: class name, class index and the
    // name as written. Two arguments make 1 + 2 * 3 = 7, and the second argument takes positions 4
    // to 6.
    ASSERT_EQ(function->getParamCount(), 7);
    EXPECT_STREQ(function->getParam(4)->getText(), "array.float");
    EXPECT_EQ(function->getParam(5)->getLong(), context.classTable.find("array.float"));
    EXPECT_STREQ(function->getParam(6)->getText(), "&B[]");
    EXPECT_EQ(codes()[2], SSC_BLOCKOPEN);
}

// Declaring "point" also creates "array.point" with its own functions, so "point list[]" works
// without a further declaration.
TEST_F(ScriptCompile, ScriptClassesComeWithTheirArrayClass)
{
    ASSERT_TRUE(compile("class point\n{\n  int x, y;\n  string name;\n}\npoint p;\npoint list[];"))
        << errors();
    const int32_t point = context.classTable.find("point");
    ASSERT_NE(point, SCRIPT_NONE);
    const CScriptClassInfo* info = context.classTable.get(point);
    EXPECT_EQ(info->flags, CScriptClassInfo::FLAG_SCRIPT);
    ASSERT_TRUE(info->members);
    // "int x, y;" is one statement but two members, so "name" comes third, at index 2.
    ASSERT_EQ(info->members->getCount(), 3);
    EXPECT_STREQ(info->members->getName(2), "name");
    EXPECT_EQ(info->members->getClass(0), context.classTable.find("int"));
    EXPECT_EQ(info->members->getClass(2), context.classTable.find("string"));

    const int32_t array = context.classTable.find("array.point");
    ASSERT_NE(array, SCRIPT_NONE);
    const CScriptClassInfo* arrayInfo = context.classTable.get(array);
    EXPECT_EQ(arrayInfo->flags, CScriptClassInfo::FLAG_ARRAY | CScriptClassInfo::FLAG_SCRIPT);
    EXPECT_EQ(arrayInfo->elementClass, point);
    // The statements are class, open, two member lines, close and "point p;", which puts the array
    // declaration at index 6. Its class is already resolved to an index at compile time.
    EXPECT_EQ(context.lineTable.get(6)->getParam(1)->getLong(), array);
    EXPECT_NE(context.functionTable.find("array.point.append"), SCRIPT_NONE);
    // Creates a real array value to show that the generated class builds elements of the script
    // class. The test releases only the list and leaves the element to it.
    CScriptValue* list = context.classTable.createValue(array, "");
    ASSERT_NE(list, nullptr);
    CScriptValue* element = list->addArrayElement();
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(element->getClassName(), "point");
    list->release();

    // The next compile declares the class again instead of finding it taken.
    ASSERT_TRUE(compile("class point\n{\n  float z;\n}\n")) << errors();
    // One member instead of three: the earlier "point" was replaced, not extended.
    EXPECT_EQ(context.classTable.get(context.classTable.find("point"))->members->getCount(), 1);

    EXPECT_FALSE(compile("class point\n{\n}\nclass array.point\n{\n}"));
    EXPECT_EQ(errors(), "lvl\\main.script(6): error in class definition (name already defined?)\n");
    // Class names ignore case as well, so "POINT" is a duplicate of "point".
    EXPECT_FALSE(compile("class point\n{\n}\nclass POINT\n{\n}"));
    EXPECT_EQ(errors(), "lvl\\main.script(6): error in class definition (name already defined?)\n");
}

TEST_F(ScriptCompile, MissingCodeReplacesTheErrorText)
{
    context.clearScript();
    // Text left in the context before the compile must be replaced by the message, not put in
    // front of it.
    context.set("earlier");
    EXPECT_FALSE(context.compile());
    EXPECT_EQ(errors(), "No code to compile...");

    // Each compile reports only its own messages.
    EXPECT_FALSE(compile("return 1;"));
    // A compile without errors has to remove the message left by the failed one before it.
    EXPECT_TRUE(compile("int a;"));
    EXPECT_EQ(errors(), "");
}

// Included files are compiled where their "#include" stands.
class ScriptCompileFiles : public ScriptCompile
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no scripts are written when
    // the temporary folder could not be entered.
    void SetUp() override { ASSERT_TRUE(dir.entered()); }

    testsupport::TempWorkDir dir;
};

// An included file's lines go directly behind the "#include" line and push the rest of the
// including file back, so the indices stay continuous over both files.
TEST_F(ScriptCompileFiles, IncludeLandsAtItsLineIndex)
{
    dir.write("lvl/main.script", "int a;\n"
                                 "int b;\n"
                                 "#include \"inc.script\"\n"
                                 "int c;\n"
                                 "#include \"inc.script\"\n");
    dir.write("lvl/inc.script", "#skipif INC\n"
                                "#define INC 1\n"
                                "\n"
                                "int x;\n"
                                "int y;\n");
    ASSERT_TRUE(context.loadScriptFile("lvl\\main.script"));
    ASSERT_TRUE(context.compile()) << errors();

    struct Expected
    {
        int32_t code;
        const char* file;
        int32_t sourceLine;
    };
    // Traced: a and b take 0 and 1, the include 2, the included file 3 to 6, "int c;" 7 and the
    // second include 8. That second pass leaves not even its "#skipif" line.
    const Expected expected[] = {
        {SSC_DECLARATION, "main.script", 1}, {SSC_DECLARATION, "main.script", 2},
        {SSC_INCLUDE, "main.script", 3},     {SSC_SKIPIF, "inc.script", 1},
        {SSC_DEFINE, "inc.script", 2},       {SSC_DECLARATION, "inc.script", 4},
        {SSC_DECLARATION, "inc.script", 5},  {SSC_DECLARATION, "main.script", 4},
        {SSC_INCLUDE, "main.script", 5},
    };
    ASSERT_EQ(context.lineTable.getCount(), 10);
    for (int32_t i = 0; i < 9; ++i) {
        const CScriptLine* line = context.lineTable.get(i);
        EXPECT_EQ(line->lCode, expected[i].code) << i;
        EXPECT_EQ(line->lIndex, i);
        // Must hold before the name is read through the pointer. The stored name has no folder
        // part.
        ASSERT_NE(line->pCodepart, nullptr);
        EXPECT_EQ(line->pCodepart->strName, expected[i].file) << i;
        EXPECT_EQ(line->lSourceLine, expected[i].sourceLine) << i;
    }
    EXPECT_EQ(context.lineTable.get(9)->lCode, SSC_ENDOFCODE);
    EXPECT_EQ(context.lineTable.get(9)->lIndex, 9);
    // The second include was skipped whole and its codepart dropped.
    EXPECT_EQ(context.codeparts.size(), 2u);
}

// Messages come in the order of compiling, so those of the included file stand before those of the
// lines after the include. The block opened there stays open in the including file and is reported
// at the end of both.
TEST_F(ScriptCompileFiles, ErrorsNameTheIncludedFile)
{
    dir.write("lvl/main.script", "#include \"inc.script\"\nreturn 1;\n#include \"missing.script\"\n");
    dir.write("lvl/inc.script", "\n{\nreturn 2;\n");
    ASSERT_TRUE(context.loadScriptFile("lvl\\main.script"));
    EXPECT_FALSE(context.compile());
    EXPECT_EQ(errors(), "lvl\\inc.script(3): return does not allow return-values (yet). sorry.\n"
                        "lvl\\inc.script(4): 1 block(s) has(have) not been closed...\n"
                        "lvl\\main.script(2): return does not allow return-values (yet). sorry.\n"
                        "lvl\\main.script(3): Cannot find script-file 'lvl\\missing.script'...\n"
                        "lvl\\main.script(4): 1 block(s) has(have) not been closed...\n");
}

// Both a path that climbs out with ".." and an absolute one are refused. The messages quote the
// path as written, without the "lvl" folder in front.
TEST_F(ScriptCompileFiles, IncludesStayInsideTheGameFolders)
{
    dir.write("lvl/main.script", "#include \"..\\outside.script\"\n#include \"/etc/hostname\"\n");
    // The file is there: the refusal is not a missing file.
    dir.write("outside.script", "int secret;\n");
    ASSERT_TRUE(context.loadScriptFile("lvl\\main.script"));
    EXPECT_FALSE(context.compile());
    EXPECT_EQ(errors(),
              "lvl\\main.script(1): script-file '..\\outside.script' not allowed: only relative "
              "paths inside the game's folders...\n"
              "lvl\\main.script(2): script-file '/etc/hostname' not allowed: only relative paths inside "
              "the game's folders...\n");
    // A refused include adds no codepart; only the main script is left.
    EXPECT_EQ(context.codeparts.size(), 1u);
}

// "#skipif" drops itself and the rest of the file but keeps what was already compiled. Those lines
// point to their codepart, so it has to stay, unlike that of a file skipped from its first line.
TEST_F(ScriptCompileFiles, SkipAfterLinesKeepsTheCodepart)
{
    dir.write("lvl/main.script", "#define STOP 1\nint a;\n#skipif STOP\nint b;\n");
    ASSERT_TRUE(context.loadScriptFile("lvl\\main.script"));
    ASSERT_TRUE(context.compile()) << errors();
    ASSERT_EQ(context.codeparts.size(), 1u);
    EXPECT_EQ(codes(), (std::vector<int32_t>{SSC_DEFINE, SSC_DECLARATION, SSC_ENDOFCODE}));
    EXPECT_EQ(context.lineTable.get(1)->pCodepart, context.codeparts[0].get());
}

namespace {

// The registered function receives no data of the test, so it shares this list with it. The list
// lives as long as the process, so it must be cleared before each use.
std::vector<std::string>& compiledArguments()
{
    static std::vector<std::string> texts;
    return texts;
}

// Notes the text or number of its one argument when its call is compiled.
bool recordArgument(CScriptValue*, CScriptContext*, CScriptLine* line, int16_t kind)
{
    // Calls of another kind, or with a different number of arguments, are accepted without being
    // noted.
    if (kind == SFC_CHECK && line->getParamCount() == 1) {
        CScriptParam* argument = line->getParam(0);
        // A number has no text, so it is written out: the string "MAX" is noted as it is, the
        // number 10 as "10".
        compiledArguments().push_back(argument->getText() ? argument->getText() : std::to_string(argument->getLong()));
    }
    return true;
}

// Raises during the compile-time check, which brings the error up in the middle of a compiler
// pass.
bool raisingCheck(CScriptValue*, CScriptContext*, CScriptLine*, int16_t kind)
{
    if (kind == SFC_CHECK)
        ScriptRaiseError("check failed hard");
    return true;
}

} // namespace

TEST_F(ScriptCompile, KeywordNeedsABlankBeforeItsList)
{
    EXPECT_TRUE(compile("int x;\nwhile (x)\n{\n}")) << errors();
    EXPECT_EQ(codes()[1], SSC_WHILE);

    // Without the blank, "while(x)" is not recognised as the keyword and is read as an ordinary
    // expression, hence the parameter error instead of one about while.
    EXPECT_FALSE(compile("int x;\nwhile(x)\n{\n}"));
    EXPECT_EQ(errors(), "lvl\\main.script(2): Error in parameter: 'while(x)'...\n");
}

// The list in brackets has its own rules per statement: "for" needs exactly three expressions,
// "switch" takes one, and "if" takes one or more.
TEST_F(ScriptCompile, ListStatements)
{
    struct Case
    {
        const char* source;
        const char* errors;
    };
    // "IF" is accepted as "if" but named in lower case in the message, while "While" is repeated
    // as written. The last case fails only because "b" is not declared, not because of the comma.
    const Case cases[] = {
        {"int i;\nfor (i = 0, i < 3)\n{\n}", "lvl\\main.script(2): for expects 3 expressions, found 2...\n"},
        {"int i;\nfor ()\n{\n}", "lvl\\main.script(2): for expects 3 expressions, found 0...\n"},
        {"int a, b;\nswitch (a, b)\n{\n}",
         "lvl\\main.script(2): switch doesn't allow multiple parameters...\n"},
        {"int a;\nif ()\n{\n}", "lvl\\main.script(2): error in if...\n"},
        {"int a;\nIF a\n{\n}", "lvl\\main.script(2): error in if...\n"},
        {"int a;\nWhile a\n{\n}", "lvl\\main.script(2): error in While...\n"},
        {"int a;\nlock (a) a\n{\n}", "lvl\\main.script(2): error in lock...\n"},
        {"int a;\nif (a, b)\n{\n}", "lvl\\main.script(2): Error in parameter: 'b'...\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(compile(c.source)) << c.source;
        EXPECT_EQ(errors(), c.errors) << c.source;
    }
    // The "for" has index 1 and, after its block of two lines, the "if" has index 4. Each list
    // entry becomes a parameter of its own.
    ASSERT_TRUE(compile("int i;\nfor (i = 0, i < 3, i++)\n{\n}\nif (i, i + 1, 2)\n{\n}")) << errors();
    EXPECT_EQ(context.lineTable.get(1)->getParamCount(), 3);
    EXPECT_EQ(context.lineTable.get(4)->getParamCount(), 3);
    EXPECT_STREQ(context.lineTable.get(1)->getParam(0)->getTypeName(), "expression");
}

TEST_F(ScriptCompile, DefinesAreReplacedOutsideStrings)
{
    ASSERT_TRUE(context.registerFunction("record", recordArgument, false));
    compiledArguments().clear();
    // The define is written "Max" and used as "MAX", so replacing ignores case, yet the same
    // letters inside quotes stay as they are.
    ASSERT_TRUE(compile("#define Max 10\nrecord(\"MAX\");\nrecord(MAX);")) << errors();
    EXPECT_EQ(compiledArguments(), (std::vector<std::string>{"MAX", "10"}));
    // An identifier may start right behind a digit: the "x10" of a hex literal is a name too.
    compiledArguments().clear();
    // Replacing "x10" turns "0x10" into "07", which is the number 7; an untouched literal would
    // give 16.
    ASSERT_TRUE(compile("#define x10 7\nrecord(0x10);")) << errors();
    EXPECT_EQ(compiledArguments(), (std::vector<std::string>{"7"}));
}

TEST_F(ScriptCompile, PrototypeCallsAreBoundAfterTheLastLine)
{
    // At the call in line index 2 only the prototype is known; the function follows later and is
    // bound once all lines are compiled. The call is nested in an expression, and still its whole
    // line is flagged.
    ASSERT_TRUE(compile("prototype f(int a);\nint x;\nx = 1 + f(2);\nfunction f(int a)\n{\n}")) << errors();
    const CScriptLine* call = context.lineTable.get(2);
    EXPECT_NE(call->wFlags & CScriptLine::FLAG_HAS_SCRIPT_CALL, 0);
    EXPECT_EQ(context.lineTable.get(1)->wFlags & CScriptLine::FLAG_HAS_SCRIPT_CALL, 0);

    // One message per call and not per prototype, in the order of the calls, so "f" is named
    // twice. These messages have no file or line, since they arise after the last line.
    EXPECT_FALSE(compile("prototype f(int a);\nprototype g();\nf(1);\ng();\nf(2);"));
    EXPECT_EQ(errors(), "resolve-error: prototyped function 'f' could not be found...\n"
                        "resolve-error: prototyped function 'g' could not be found...\n"
                        "resolve-error: prototyped function 'f' could not be found...\n");
    EXPECT_FALSE(context.isCompiled());
}

// An error raised by a function's check is caught for its own line, and the next line is still
// compiled and reported. The raised text itself does not appear in the message.
TEST_F(ScriptCompile, ExceptionInAPassFailsTheLine)
{
    ASSERT_TRUE(context.registerFunction("boom", raisingCheck, false));
    EXPECT_FALSE(compile("boom();\nreturn 1;"));
    EXPECT_EQ(errors(), "lvl\\main.script(1): some exception occured\n"
                        "lvl\\main.script(2): return does not allow return-values (yet). sorry.\n");
    // The exception must not leave a try block registered as open.
    EXPECT_FALSE(km::_exception::isTryOpen());
}

// A child context normally sees only the parent stack's entries below the first block marker; with
// FLAG_WHOLE_PARENT_STACK it sees all of them. The entries are put on the stack by hand, so no
// parent script has to run.
TEST_F(ScriptCompile, ParentThreadVariablesAreVisible)
{
    CScriptContext parent(0);
    CScriptThread thread("parent", &parent);
    thread.stack.declare("globalValue", parent.classTable.createValue(parent.classTable.find("int"), ""),
                         true);
    // This marker separates globals from locals: "globalValue" lies below it and "localValue"
    // above.
    thread.stack.declare("___blockbegin", parent.classTable.createValue(parent.classTable.find("block"), ""),
                         true);
    thread.stack.declare("localValue", parent.classTable.createValue(parent.classTable.find("int"), ""),
                         true);

    CScriptContext child(0);
    child.setParent(&thread);
    child.addCodepart("child", "globalValue = 1;");
    EXPECT_TRUE(child.compile()) << child.get();
    child.clearScript();
    child.addCodepart("child", "localValue = 1;");
    EXPECT_FALSE(child.compile());

    // The same stack as before, and now the variable above the marker is found too.
    CScriptContext wide(CScriptContext::FLAG_WHOLE_PARENT_STACK);
    wide.setParent(&thread);
    wide.addCodepart("wide", "globalValue = localValue;");
    EXPECT_TRUE(wide.compile()) << wide.get();
}
