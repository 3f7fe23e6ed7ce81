// The library's own functions print, dump and setMaxExecutionMs, the context dump and its variables.
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLibraryFunctions.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptServices.h"
#include "kmgen_lib/csb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string pad(const std::string& text, size_t width)
{
    // The size is compared first because width - text.size() is unsigned and would wrap for a
    // longer text. For example, "int" at width 20 gets 17 blanks.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

const std::string kDashes = "----------------------------------------\n";

// Stands for the game's dispatcher: answers the dump command with the context's dump.
class FakeDispatcher : public CScriptEventDispatcher
{
public:
    // The object registers itself and its destructor clears the registration, so it must live as
    // long as the script runs. The context is only pointed to and has to outlive it.
    explicit FakeDispatcher(CScriptContext* context) : m_context(context) { SetScriptEventDispatcher(this); }
    ~FakeDispatcher() override { SetScriptEventDispatcher(nullptr); }

    void dispatch(int16_t eventClass, km::_datastream& data) override
    {
        // The command stands first in the stream and must be read before ScriptReadDumpTarget,
        // which goes on from there. A null target leaves the event without effect.
        int32_t command = 0;
        data.readLong(command);
        if (eventClass == SCRIPT_EVENT_GAME_CONTROL && command == SCRIPT_CMD_DUMP)
            if (km::_string* target = ScriptReadDumpTarget(data))
                m_context->dump(*target, SDI_ALL);
    }
    void post(int16_t eventClass, const km::_datastream& data) override
    {
        // Reading moves the position of a stream and data is const, so a rewound copy is read, in
        // the order command, then value.
        km::_datastream copy(data);
        copy.rewind();
        int32_t command = 0;
        float value = 0.0f;
        copy.readLong(command);
        copy.readFloat(value);
        posted.push_back({eventClass, command, value});
    }
    void sendString(int16_t eventClass, const char* text) override
    {
        if (eventClass == SCRIPT_EVENT_STATUS_TEXT)
            progress += text;
    }

    struct Posted
    {
        int16_t eventClass;
        int32_t command;
        float value;
    };
    std::vector<Posted> posted;
    std::string progress;

private:
    CScriptContext* m_context;
};

class ScriptLibraryFunctions : public ::testing::Test
{
protected:
    ScriptLibraryFunctions()
    {
        SetScriptOutputSink([this](const char* text) { output += text; });
    }
    // The sink captures this, so it is removed before the members it writes to are destroyed.
    ~ScriptLibraryFunctions() override { SetScriptOutputSink({}); }

    // Gives -1 when the text does not compile, otherwise the status of execute, so comparing with
    // 0 covers both steps. The context stays filled for checks after the run.
    int16_t run(const char* text)
    {
        context.addCodepart("t\\test.script", text);
        if (!context.compile())
            return -1;
        return context.execute(nullptr);
    }

    CScriptContext context{0};
    std::string output;
};

} // namespace

TEST_F(ScriptLibraryFunctions, PrintWritesTextsAsTheyAreAndNumbersWithABlank)
{
    // After C++ has read its literals, the script text holds two backslashes before n and r, and
    // the output holds a real line feed and carriage return. Numbers are followed by a blank and
    // strings are not. print without arguments returns 0.
    ASSERT_EQ(run("int n;\n"
                  "string s;\n"
                  "s = \"<\\\\r>\";\n"
                  "print(\"a\\\\nb\", 3, 2.5, s);\n"
                  "n = print();\n"
                  "print(n);\n"),
              0)
        << context.get();
    EXPECT_EQ(output, "a\nb3 2.500 <\r>0 ");
}

TEST_F(ScriptLibraryFunctions, DumpFillsTheStringThroughTheDispatcher)
{
    // It has to exist before the run, because dump gets its text only through the registered
    // dispatcher.
    FakeDispatcher dispatcher(&context);
    ASSERT_EQ(run("string s;\n"
                  "setMaxExecutionMs(12.5);\n"
                  "dump(s);\n"
                  "print(s);\n"),
              0)
        << context.get();
    // Only the first section is compared in full. The thread row is matched up to the opening
    // bracket, since the id after it is not fixed here.
    const std::string codeparts = "codeparts:\n" + kDashes + "t\\test.script           a:1 l:4 lrb: 0\n\n";
    EXPECT_EQ(output.substr(0, codeparts.size()), codeparts);
    EXPECT_NE(output.find("threads:\n" + kDashes + "_mainThread("), std::string::npos);
    // The value column is empty because s itself is still empty while its own row is being
    // written.
    EXPECT_NE(output.find(pad("string", 20) + "   " + pad("s", 30) + " \n"), std::string::npos);
    EXPECT_EQ(dispatcher.progress.substr(0, 15), "SDI_CODEPARTS.\n");

    // One entry only: the time limit is posted, while the dump goes through dispatch, which must
    // fill the string before the script's next line prints it.
    ASSERT_EQ(dispatcher.posted.size(), 1u);
    EXPECT_EQ(dispatcher.posted[0].eventClass, SCRIPT_EVENT_GAME_CONTROL);
    EXPECT_EQ(dispatcher.posted[0].command, SCRIPT_CMD_SET_MAX_EXECUTION_MS);
    EXPECT_FLOAT_EQ(dispatcher.posted[0].value, 12.5f);
}

TEST_F(ScriptLibraryFunctions, DumpWithoutDispatcherLeavesTheStringEmpty)
{
    // The old text must be gone even though nobody answers, so a script cannot mistake it for a
    // dump.
    ASSERT_EQ(run("string s;\ns = \"old\";\ndump(s);\nprint(\"[\", s, \"]\");\n"), 0) << context.get();
    EXPECT_EQ(output, "[]");
}

TEST_F(ScriptLibraryFunctions, ThreadSectionOfTheMainThreadOnly)
{
    ASSERT_EQ(run("int a;\n"), 0);
    const CScriptThread* main = context.threadList.get(0);
    km::_string text;
    context.dump(text, SDI_THREADS);
    EXPECT_EQ(std::string(text.c_str()), "threads:\n" + kDashes + "_mainThread(" + std::to_string(main->lId) +
                                             ") a:" + std::to_string(main->lFlags) +
                                             " ip:" + std::to_string(main->lLine) + "\n\n");
    // The value 7 selects no section, and the text from the call before is cleared rather than
    // kept.
    EXPECT_STREQ(context.dump(text, 7).c_str(), "");
}

TEST_F(ScriptLibraryFunctions, FormatVariableWalksArraysAndMarksReferences)
{
    CScriptValue* list = context.classTable.createValue(context.classTable.find("array.int"), "");
    ASSERT_NE(list, nullptr);
    list->addArrayElement()->setValue(5);
    list->addArrayElement()->setValue(-2);
    CScriptThread* thread = context.threadList.create("t");
    g_pCurrentThread = thread;
    // Element rows carry three more blanks before the name column than the row of the array
    // itself.
    const std::string element = pad("int", 20) + "   " + "   ";
    EXPECT_EQ(std::string(formatVariable("list", list, 0).c_str()),
              pad("array.int", 20) + "   " + pad("list", 30) + " ---------------------\n" + element +
                  pad("[0]", 30) + " 5\n" + element + pad("[1]", 30) + " -2\n");
    g_pCurrentThread = nullptr;

    CScriptValue* owned = context.classTable.createValue(context.classTable.find("float"), "");
    owned->setFloatValue(1.5f);
    auto* toOwned = new CScriptReference(owned, -1);
    EXPECT_EQ(std::string(formatVariable("r", toOwned, 0).c_str()),
              pad("float", 20) + "   &" + pad("r", 29) + "\n");
    // From here on the reference alone keeps the value alive. The next row therefore still shows
    // 1.500 and is marked (L).
    owned->release();
    // The marks take their room from the name column of 30: 29 remain after "&", 26 after "(L)&".
    // The 1 as last argument indents by three blanks.
    EXPECT_EQ(std::string(formatVariable("r", toOwned, 1).c_str()),
              pad("float", 20) + "      (L)&" + pad("r", 26) + " 1.500\n");
    delete toOwned;
    list->release();
}
