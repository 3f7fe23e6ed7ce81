// The library's script classes run from script source: run-time errors that stop a line, timers on
// a hand-driven game tick, files in a scratch game folder, buffers handed over by handle, pfc calls.
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptSerialBuffer.h"
#include "zaririvo_lib/ScriptServices.h"
#include "zaririvo_lib/ScriptTimer.h"
#include "kmgen_lib/csb.h"
#include "platform/MessageBox.h"

#include "zaririvo_lib/ScriptBinding.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// Shared by setTick and the tick source that SetUp installs. SetUp puts it back to 1000, so no
// test starts with the time an earlier one left.
int32_t scriptTickNow = 0;

// "setTick(ms)": the game tick the timers read.
bool setTick(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    // When the prelude returns false, the call is already settled and answer is what to hand back;
    // the tick changes only past this point.
    if (!ScriptMemberPrelude(kind, context, line, "(ms)", {"*"}, answer))
        return answer;
    scriptTickNow = ScriptArgLong(line, 0);
    return true;
}

// "bufferSum(serialbuffer& sb)": what a network function sees of a buffer handed to a script.
bool bufferSum(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(sb&)", {"serialbuffer&"}, answer))
        return answer;
    // The cast gives null for a variable of another class, and the loop condition then leaves the
    // sum at 0.
    auto* sb = dynamic_cast<CScriptSerialBuffer*>(ScriptArgVariable(line, 0));
    int32_t sum = 0;
    // The pointer checks come before getCapacity on every pass. The loop covers the whole
    // capacity, not a read position, so the script may have read from the buffer without changing
    // the sum.
    for (int32_t i = 0; sb && sb->getBuffer() && i < sb->getBuffer()->getCapacity(); ++i)
        sum += sb->getBuffer()->getBuffer()[i];
    line->setResultLong(sum);
    return true;
}

// Runs scripts inside a scratch game folder; an error box is answered "No", so a failing line
// ends the run with its message.
class LibraryScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.entered());
        platform::SetMessageBoxCallback([](const platform::BoxRequest&) { return platform::BoxAnswer::No; });
        scriptTickNow = 1000;
        // The source reads the variable at each call, so a setTick in the script takes effect for
        // the very next timer call.
        SetScriptGameTickSource([] { return scriptTickNow; });
    }
    void TearDown() override
    {
        // Both hooks are set outside the fixture object and would otherwise stay in place for the
        // next test.
        SetScriptGameTickSource(nullptr);
        platform::SetMessageBoxCallback({});
    }

    // What the script printed, then "[compile] ..." or "[run] ..." with the context's message.
    std::string run(const std::string& source, const char* label = "main")
    {
        std::string output;
        SetScriptOutputSink([&output](const char* text) { output += text; });
        // Each run gets its own context, so variables, timers and open files of one script cannot
        // reach the next. The test functions are registered before compile, which has to know
        // their names.
        CScriptContext context(0);
        context.registerFunction("setTick", setTick, false);
        context.registerFunction("bufferSum", bufferSum, false);
        context.addCodepart("test.script", source.c_str());
        // Execution is tried only after a successful compile, so at most one of the two prefixes
        // is added. Without either, the result is just the script's own output.
        if (!context.compile())
            output += std::string("[compile] ") + context.get();
        else if (context.execute(label) != 0)
            output += std::string("[run] ") + context.get();
        // The sink holds a reference to the local output and must be gone before this function
        // returns.
        SetScriptOutputSink({});
        return output;
    }

    std::string read(const std::string& name) { return m_dir.read(name); }

    testsupport::TempWorkDir m_dir;
};

} // namespace

TEST_F(LibraryScript, RunTimeErrorsStopTheLine)
{
    // Each row is a script that compiles and then fails while running. Conversions count from 0,
    // so "conversion 1" is the second one. The read after seek(2) has only 2 of the 4 bytes left,
    // and 65536 * 65536 is 4294967296, one more than 32 bits can hold.
    struct Case
    {
        const char* declarations;
        const char* statement;
        const char* message;
    } cases[] = {
        {"int a[]; string s[];", "a.add(1); s = a;", "array type mismatch: array.string != array.int..."},
        {"int a[];", "a.size = 3; a.delete(5);", "accessing out-of-bounds element: 5"},
        {"float f[];", "f.fill(1.5); f.swap(0, 2);", "accessing out-of-bounds element: 2"},
        {"string s;", "s.create(\"%d-%s\", 7, 8);", "conversion 1 '%s' expects string, the argument is int"},
        {"string s;", "s.create(\"%n\", 7);", "conversion 0 '%n' is not supported"},
        {"serialbuffer sb;", "sb = 123;", "serialbuffer; 123 is not the handle of a buffer..."},
        {"serialbuffer sb;", "sb.alloc(4); sb.seek(2); sb.rLong();", "pass the end of the data"},
        {"dimarray d;", "d.init(0);", "size 0 of dimension 1 is not above 0..."},
        {"dimarray d;", "d.init(65536, 65536);", "the sizes give more than"},
        {"pfc p;", "p = 5;", "pfc; 5 is not the number of a prepared call..."},
    };
    for (const Case& c : cases) {
        // The print stands on the line after the failing statement, so its text in the output
        // would mean that the run went on past the error.
        const std::string source = std::string(c.declarations) + "\nfunction main()\n{\n    " + c.statement +
                                   "\n    print(\"not reached\");\n}\n";
        const std::string output = run(source);
        EXPECT_EQ(output.find("not reached"), std::string::npos) << c.statement;
        // The prefix proves that the source compiled; a compile error would carry "[compile]" and
        // never test the run-time check.
        EXPECT_NE(output.find("[run] Script-Runtime-Error"), std::string::npos)
            << c.statement << ": " << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.statement << ": " << output;
    }
}

TEST_F(LibraryScript, TimersOnTheGameTick)
{
    // At tick 250 the one-shot timer reports 1 hit, although two periods of 100 have passed, and
    // it no longer runs. The looped one counts all periods: 3 at tick 350, nothing new at 399, the
    // fourth at 400. After the new init at 400 only 50 have passed at 450, yet process(60) reports
    // 1.
    const char* source = R"(
timer once;
timer looped;
function main()
{
    setTick(0);
    once.init(100, 0);
    looped.init(100);
    print(once.getHits(), once.isRunning(), "\n");
    setTick(250);
    print(once.process(), once.getHits(), once.isRunning(), "\n");
    setTick(350);
    print(looped.getHits(), looped.process(), "\n");
    setTick(399);
    print(looped.process(), "\n");
    setTick(400);
    print(looped.process(), looped.getHits(), "\n");
    looped.init(100, 1);
    setTick(450);
    print(looped.process(60), "\n");
}
)";
    // getHits runs the step itself, so the process right after it finds no new period.
    EXPECT_EQ(run(source), "0 1 \n1 1 0 \n3 0 \n0 \n1 4 \n1 \n");
}

TEST_F(LibraryScript, FilesInTextAndBinaryMode)
{
    m_dir.write("in.txt", "abc\r\nsecond\r\n");
    const char* source = R"(
file f;
string s;
int i;
float x;
function main()
{
    print(f.error(), f.eof(), "\n");
    print(f.open("in.txt", "rt"), "\n");
    f.readString(s);
    print(s, "|");
    f.readString(s);
    print(s, "|", f.getLineNo(), f.writeInt(3), "\n");
    f.close();
    f.open("out.txt", "wt");
    f.writeString("one\n");
    f.writeString("two");
    print(f.getLineNo(), "\n");
    f.close();
    f.open("data.bin", "wb");
    f.writeInt(-5);
    f.writeFloat(2.5);
    f.writeString("hi");
    f.close();
    f.open("DATA.BIN", "rb");
    f.readInt(i);
    f.readFloat(x);
    f.readString(s);
    print(i, x, s, f.readInt(i), f.eof(), "\n");
    f.close();
    print(file::exists("data.bin"), file::delete("data.bin"), file::exists("data.bin"), "\n");
    print(f.open("../escape.txt", "wb"), f.open("/tmp/escape.txt", "wb"), file::exists("/etc/passwd"), "\n");
}
)";
    // A file never opened answers 1 for both error and eof. Reading drops the line ends, and
    // writing to a file opened for reading gives 0. DATA.BIN finds data.bin, so the case of a name
    // does not matter. Once the three values are read, a further readInt gives 0 and eof 1. The
    // last three zeros show that names leading out of the game folder are refused.
    EXPECT_EQ(run(source), "1 1 \n1 \nabc|second|2 0 \n2 \n-5 2.500 hi0 1 \n1 1 0 \n0 0 0 \n");
    // writeString adds no line end of its own: the only one in the file comes from the first
    // string.
    EXPECT_EQ(read("out.txt"), "one\ntwo");
}

TEST_F(LibraryScript, AReceivedBufferReachesTheScriptByHandle)
{
    // The capacity equals the 3 bytes written, so bufferSum, which runs to the capacity, adds up
    // nothing but them.
    km::csb received(3);
    received.writeChar(1).writeChar(2).writeChar(40);
    // The script gets only this object's number, so the object is kept in scope until execute is
    // done.
    CScriptSerialBufferHandle handle(received);
    char line[128];
    std::snprintf(line, sizeof line, "serialbuffer sb; sb = %d; print(bufferSum(sb), sb.rByte());",
                  handle.get());
    std::string output;
    SetScriptOutputSink([&output](const char* text) { output += text; });
    CScriptContext context(0);
    context.registerFunction("bufferSum", bufferSum, false);
    ASSERT_TRUE(context.addDirectCode(line));
    ASSERT_TRUE(context.compile()) << context.get();
    EXPECT_EQ(context.execute(nullptr), 0) << context.get();
    SetScriptOutputSink({});
    // 43 is 1 + 2 + 40. rByte then gives 1, so the script reads from the first byte although the
    // buffer had just been written to its end.
    EXPECT_EQ(output, "43 1 ");
}

TEST_F(LibraryScript, PreparedCallsRunLater)
{
    // An unset pfc has the number 0 and its call returns 0. Assigning p to q passes on the
    // prepared call with its argument 7. The call through q returns 1 at once, the print finishes
    // with that 1, and greet runs before the "after" line.
    const char* source = R"(
pfc p;
pfc q;
function greet(int n)
{
    print("greet", n, "\n");
}
function main()
{
    print(p.call(), p, "\n");
    p = pfunc(@greet(7));
    q = p;
    print(q.call(), "\n");
    print("after\n");
}
)";
    // The call is entered once its line is done.
    EXPECT_EQ(run(source), "0 0 \n1 \ngreet7 \nafter\n");
}
