// Crash texts: the fault report, assertions, km::_exception reports, the build revisions, and the
// handler ending a faulting process after writing "crash.txt".
#include "kmgen_lib/_exception.h"
#include "services/CrashHandler.h"
#include "services/Log.h"

#include "support/BoxAnswers.h"
#include "support/FixedLocalTime.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::FaultInfo;
using platform::FaultKind;

// Checks the texts made for a crash and the ways they reach the user and the disk. Formatted
// reports are compared as text; the reporting functions run with prepared box answers and a fixed
// clock, and their crash.txt is read back; the death tests let a child process really fault and
// then read the files it left. Command line, map name, revisions, log mode and hooks are global,
// so the fixture resets most of them around each test, in a working directory of its own.
class CrashHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reports and logs go to the current directory, so nothing may run unless the temporary
        // one was entered.
        ASSERT_TRUE(dir.entered());
        SetCrashCommandLine("\"/games/tarvok/Tarvok\" -lf");
        SetCrashMapName("");
        // -1 is the value for a revision that could not be read.
        g_lRevisionExecutable = -1;
        g_lRevisionFolder = -1;
    }
    void TearDown() override
    {
        SetCrashCommandLine("");
        SetCrashMapName("");
        SetGamePauseHook(nullptr);
    }
    static std::string Format(const FaultInfo& fault)
    {
        char buffer[16384];
        const size_t n = FormatCrashText(fault, buffer, sizeof buffer);
        // The returned length leaves out the terminator and must match the text actually written.
        EXPECT_EQ(n, std::string(buffer).size());
        return buffer;
    }
    testsupport::TempWorkDir dir;
    testsupport::FixedLocalTime clock{{2026, 3, 7, 9, 5, 2, 0, 6}};
};

TEST_F(CrashHandlerTest, AFaultReportNamesTheCodeTheRegistersAndTheStack)
{
    // More words than a report shows. Each carries its index in the low half, so 0x77, word 119,
    // must be the last one printed and 0x78 must be absent.
    std::vector<uint64_t> stack(200);
    for (size_t i = 0; i < stack.size(); ++i)
        stack[i] = 0x1111111100000000ull + i;
    FaultInfo fault;
    fault.signal = SIGSEGV;
    fault.kind = FaultKind::AccessViolation;
    fault.address = 16;
    fault.write = true;
    fault.hasRegisters = true;
    fault.registers.rip = 0xDEADBEEF;
    fault.registers.rax = 0x0123456789ABCDEFull;
    fault.registers.rsp = 0x7FFC00001000ull;
    fault.registers.r15 = 15;
    fault.stack = stack.data();
    fault.stackWords = stack.size();
    g_lRevisionExecutable = 12;
    SetCrashMapName("level07");

    const std::string text = Format(fault);
    // rfind with position 0 matches only at the start, which makes this a prefix test; the
    // remaining registers are looked up one by one below.
    EXPECT_EQ(text.rfind("cmdLine: \"/games/tarvok/Tarvok\" -lf \n\nversion: Tarvok v1.06\n"
                         "(SVN Revision (Executable): 12)\n(SVN Revision (Folder): -1)\n(map: level07)\n\n"
                         "code: EXCEPTION_ACCESS_VIOLATION writing to 0x0000000000000010\n\n"
                         "RIP:0x00000000DEADBEEF\nRAX:0x0123456789ABCDEF  RBX:0x0000000000000000",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("RSP:0x00007FFC00001000\n"), std::string::npos);
    EXPECT_NE(text.find("R15:0x000000000000000F\n"), std::string::npos);
    // 120 words, four a line, each with 16 digits.
    const size_t stackAt = text.find("\nStack:\n");
    ASSERT_NE(stackAt, std::string::npos);
    // Skips the 8 characters of the heading, its two newlines included, so that the line count
    // covers the words alone.
    const std::string words = text.substr(stackAt + 8);
    EXPECT_EQ(words.rfind("1111111100000000 1111111100000001 1111111100000002 1111111100000003 \n", 0), 0u);
    EXPECT_EQ(std::count(words.begin(), words.end(), '\n'), 30);
    EXPECT_NE(words.find("1111111100000077 \n"), std::string::npos);
    EXPECT_EQ(words.find("1111111100000078"), std::string::npos);

    // The same fault as a read: only the verb before the address changes.
    fault.write = false;
    EXPECT_NE(Format(fault).find("code: EXCEPTION_ACCESS_VIOLATION reading from 0x0000000000000010\n"),
              std::string::npos);
}

TEST_F(CrashHandlerTest, CodeNamesAndTheirExtras)
{
    const uint64_t stack[6] = {1, 2, 3, 4, 5, 6};
    struct Case
    {
        FaultKind kind;
        const char* code;
        bool stackShown;
    };
    // The expected texts end right after the name, so the address set below must not follow it as
    // it does for an access violation. A stack overflow leaves the stack out although words are
    // supplied, and an unnamed kind leaves the code empty.
    for (const Case& c : std::vector<Case>{{FaultKind::StackOverflow, "code: EXCEPTION_STACK_OVERFLOW\n\n", false},
                                           {FaultKind::IntDivideByZero, "code: EXCEPTION_INT_DIVIDE_BY_ZERO\n\n", true},
                                           {FaultKind::IllegalInstruction, "code: EXCEPTION_ILLEGAL_INSTRUCTION\n\n", true},
                                           {FaultKind::DatatypeMisalignment, "code: EXCEPTION_DATATYPE_MISALIGNMENT\n\n", true},
                                           {FaultKind::Other, "code: \n\n", true}}) {
        SCOPED_TRACE(c.code);
        FaultInfo fault;
        fault.kind = c.kind;
        fault.address = 16;
        fault.stack = stack;
        fault.stackWords = 6;
        const std::string text = Format(fault);
        EXPECT_NE(text.find(c.code), std::string::npos) << text;
        EXPECT_EQ(text.find("Stack:") != std::string::npos, c.stackShown);
        // Fewer words than a full report when the stack ends earlier; no registers when unknown.
        if (c.stackShown) {
            // Six words make one full line and one of two, so the report must stop after the sixth
            // instead of reading on.
            EXPECT_NE(text.find("0000000000000005 0000000000000006 "), std::string::npos);
        }
        EXPECT_EQ(text.find("RIP:"), std::string::npos);
    }
}

TEST_F(CrashHandlerTest, ACrashTextIsCutToItsBuffer)
{
    SetCrashCommandLine(std::string(5000, 'c').c_str());
    FaultInfo fault;
    fault.kind = FaultKind::IllegalInstruction;
    char small[64];
    // Filled with x so that the zero found in the last byte must have been written by the call: 63
    // characters and the terminator fill the 64 bytes.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(FormatCrashText(fault, small, sizeof small), 63u);
    EXPECT_EQ(small[63], '\0');
    EXPECT_EQ(std::string(small).rfind("cmdLine: ccc", 0), 0u);
    // The command line itself is kept at its bound (4095 characters).
    EXPECT_LT(FormatAssertionText("f", "f.cpp", 1).size(), 4400u);
}

TEST_F(CrashHandlerTest, AssertionTextAndReport)
{
    g_lRevisionFolder = 30;
    // Compared whole. Unlike the fault report, this text has no space after the command line and
    // no line end after its last line.
    EXPECT_EQ(FormatAssertionText("SendImmediatePackage", "Multiplayer.cpp", 327),
              "cmdLine: \"/games/tarvok/Tarvok\" -lf\n\nversion: Tarvok v1.06\n(SVN Revision (Executable): -1)\n"
              "(SVN Revision (Folder): 30)\n(map: )\n\ncode: EXCEPTION_BREAKPOINT\n\n"
              "function: SendImmediatePackage ('Multiplayer.cpp':327)");

    // From here a box is answered with Yes and its request recorded, so the test can look at
    // caption, buttons and text.
    testsupport::BoxAnswers yes(platform::BoxAnswer::Yes);
    ReportAssertion("f", "a.cpp", 9);
    ASSERT_EQ(yes.requests.size(), 1u);
    EXPECT_EQ(yes.requests[0].caption, "exception");
    EXPECT_EQ(yes.requests[0].buttons, platform::BoxButtons::YesNo);
    EXPECT_NE(yes.requests[0].text.find("function: f ('a.cpp':9)\n\ntry to continue ?"), std::string::npos);
    const std::string log = dir.read("crash.txt");
    EXPECT_NE(log.find("--- 03/07/2026 09:05:02 ---"), std::string::npos) << log;
    EXPECT_NE(log.find("function: f ('a.cpp':9)"), std::string::npos);
    // The question belongs to the box alone; the log gets the report without it.
    EXPECT_EQ(log.find("try to continue"), std::string::npos);
}

// Global so that the pause hook, a lambda without captures, can reach it.
std::vector<bool> g_pauses;

TEST_F(CrashHandlerTest, KmExceptionReportsWriteTheLogBoxUnlessSilentAndPause)
{
    g_pauses.clear();
    SetGamePauseHook([](bool pause) { g_pauses.push_back(pause); });
    testsupport::BoxAnswers yes(platform::BoxAnswer::Yes);

    // The second argument true means silent: the report is logged and the game paused, but no box
    // is shown. The %s is there to show that the text is not used as a format.
    ReportKmException(km::_string("bad %s value"), true);
    EXPECT_TRUE(yes.requests.empty());
    ReportKmException(km::_string("second"), false);
    ASSERT_EQ(yes.requests.size(), 1u);
    EXPECT_EQ(yes.requests[0].caption, "Error");
    EXPECT_NE(yes.requests[0].text.find("km::_exception occured...\n\nsecond\n\n(game paused)"), std::string::npos);
    EXPECT_EQ(g_pauses, (std::vector<bool>{true, true}));
    const std::string log = dir.read("crash.txt");
    // Outside text is never a format.
    EXPECT_NE(log.find("km::_exception occured...\n\nbad %s value\n\n(game paused)"), std::string::npos);

    // Installed as the library's hook: a raise inside a km try is reported silently.
    km::_exception::setErrorHook(ReportKmException);
    {
        // Inside this scope a raise reports through the hook without a box, and the exception must
        // still reach the caller.
        km::_exception::TryScope scope;
        EXPECT_THROW(km::_exception::raise(km::_string("inside")), km::_exception);
    }
    // The hook is global, so it is taken out again before other tests raise anything.
    km::_exception::setErrorHook(nullptr);
    EXPECT_EQ(yes.requests.size(), 1u);
    // Two direct reports and the raise each asked for a pause, while the box count stayed at one.
    EXPECT_EQ(g_pauses.size(), 3u);
}

TEST_F(CrashHandlerTest, WithoutAPauseHookTheReportSaysTheGameWasNotPaused)
{
    std::vector<std::string> lines;
    static std::vector<std::string>* s_lines = nullptr;
    // The writer lambda has no captures, so it reaches the local vector through this static
    // pointer.
    s_lines = &lines;
    log_close();
    g_sLogMode = LOG_MODE_CONSOLE;
    log_setConsoleWriter([](const char* text) { s_lines->emplace_back(text); });
    ReportKmException(km::_string("x"), true);
    // Taken out before lines goes out of scope, since the writer would otherwise use a dangling
    // pointer.
    log_setConsoleWriter(nullptr);
    log_close();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[E] ", 0), 0u);
}

TEST_F(CrashHandlerTest, RevisionsFromBothFileForms)
{
    struct Case
    {
        const char* name;
        const char* entries; // null: no file
        const char* commandLine;
        int32_t folder;
        int32_t executable;
    };
    // In the XML form the entry with the empty name is the folder and counts by its revision, 44,
    // not its committed-rev, 40. The program counts by its committed-rev, 41, and its name is
    // matched in any case.
    const std::vector<Case> cases = {
        {"no file", nullptr, "Tarvok.exe", -1, -1},
        {"xml",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<wc-entries\n   xmlns=\"svn:\">\n"
         "<entry\n   committed-rev=\"40\"\n   name=\"\"\n   revision=\"44\"\n   kind=\"dir\"/>\n"
         "<entry\n   committed-rev=\"7\"\n   name=\"other.exe\"\n   kind=\"file\"/>\n"
         "<entry\n   committed-rev=\"41\"\n   name=\"TARVOK.EXE\"\n   kind=\"file\"/>\n</wc-entries>\n",
         "\"C:\\Program Files\\Tarvok\\Tarvok.exe\" -lf", 44, 41},
        {"xml without the program", "<?xml?>\n<wc-entries><entry name=\"\" revision=\"5\"/></wc-entries>",
         "Tarvok.exe", 5, -1},
        {"lines", "8\n\ndir\n12\nsvn://host/trunk\n\f\nother.exe\nfile\n3\n\f\nTarvok.exe\nfile\n\n\n9\n\f\n",
         "/opt/game/Tarvok.exe -sc:x", 12, 9},
        {"lines with CR", "8\r\n\r\ndir\r\n12\r\n\f\r\nTarvok.exe\r\nfile\r\n10\r\n", "Tarvok.exe", 12, 10},
        {"lines without the program", "8\ndir\n77\n", "Tarvok.exe", 77, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory, so the entries of the case before have to go first.
        std::filesystem::remove_all(dir / ".svn");
        if (c.entries)
            dir.write(".svn/entries", c.entries);
        // Zero is expected by no case, so an output left unset fails the comparison.
        int32_t folder = 0, executable = 0;
        // The program name comes from the command line, whose quotes, directories and arguments
        // must not count. In the line form the folder's number follows its dir line and the
        // program's follows its file line, with or without blank lines between: 9 comes after two
        // of them, 10 after none.
        ReadRevisions(c.commandLine, &folder, &executable);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(executable, c.executable);
    }
}

#if defined(__x86_64__) && defined(__linux__)
// Faults the processor raises itself, outside the reach of the sanitizers.
void IllegalInstruction()
{
    // On x86-64 this becomes the ud2 instruction, which arrives as SIGILL.
    __builtin_trap();
}
void DivideByZero()
{
    // cltd widens the 7 in eax into edx:eax, ecx is cleared, and idivl then raises the divide
    // error that Linux delivers as SIGFPE. In C++ a division by zero is undefined, and the
    // compiler could drop it.
    asm volatile("movl $7, %%eax\n\tcltd\n\txorl %%ecx, %%ecx\n\tidivl %%ecx" ::: "eax", "ecx", "edx", "cc");
}
int g_sink = 0;
void WriteToAddress16()
{
    // volatile keeps the compiler from dropping the store; the address is the one the report must
    // show as 0x10.
    volatile int* p = reinterpret_cast<volatile int*>(static_cast<uintptr_t>(16));
    *p = g_sink;
}

using CrashHandlerDeathTest = CrashHandlerTest;

// GoogleTest runs suites whose names end in DeathTest ahead of the others, before those can start
// threads that make forking risky.
TEST_F(CrashHandlerDeathTest, AFaultWritesCrashTxtAndEndsTheProcess)
{
    struct Case
    {
        const char* name;
        void (*fault)();
        int signal;
        const char* code;
    };
    std::vector<Case> cases = {{"ud2", IllegalInstruction, SIGILL, "code: EXCEPTION_ILLEGAL_INSTRUCTION\n"},
                               {"idiv", DivideByZero, SIGFPE, "code: EXCEPTION_INT_DIVIDE_BY_ZERO\n"}};
    // Where SIGSEGV is left to the sanitizer our handler does not get it, so this case would find
    // no report.
    if (!platform::FaultHandlerLeavesSegvToSanitizer())
        cases.push_back({"write 16", WriteToAddress16, SIGSEGV,
                         "code: EXCEPTION_ACCESS_VIOLATION writing to 0x0000000000000010\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An old report would satisfy the checks even if this child wrote none.
        std::filesystem::remove(dir / "crash.txt");
        // The block runs in a child process, so its log mode and handler stay out of the parent,
        // which reads only the files left behind. The child must still die of the signal it
        // raised, with the hint to crash.txt on stderr.
        EXPECT_EXIT(
            {
                g_sLogMode = LOG_MODE_FILE;
                log_setFileNames("TKLog.txt", "TKNetLog.txt");
                log_open();
                log_printf("[i] before the fault\n");
                InstallExceptionTranslator();
                c.fault();
            },
            ::testing::KilledBySignal(c.signal), "report is in crash.txt");
        const std::string log = dir.read("crash.txt");
        EXPECT_NE(log.find(c.code), std::string::npos) << log;
        EXPECT_NE(log.find("RIP:0x"), std::string::npos);
        EXPECT_NE(log.find("\nStack:\n"), std::string::npos);
        // The buffered log reached its file before the process ended.
        EXPECT_NE(dir.read("TKLog.txt").find("[i] before the fault\n"), std::string::npos);
    }
}

// Depth counts up from 0 and does not meet -1 before the stack runs out. Being volatile, the limit
// is read anew on each call, so the compiler cannot conclude that the recursion never ends.
volatile int g_recursionLimit = -1;
int Recurse(int depth)
{
    // Half a kilobyte a call uses up the stack quickly, and volatile keeps the array in place.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == g_recursionLimit)
        return 0;
    // Adding frame[0] after the call leaves work to do on return, so this cannot be turned into a
    // loop that uses no stack.
    return Recurse(depth + 1) + frame[0];
}

TEST_F(CrashHandlerDeathTest, AStackOverflowIsReportedWithoutTheStack)
{
    if (platform::FaultHandlerLeavesSegvToSanitizer())
        GTEST_SKIP() << "this build leaves SIGSEGV to the sanitizer";
    // With the normal stack used up, a handler can run only on an alternate signal stack, so a
    // report here also shows that one is in place.
    EXPECT_EXIT(
        {
            InstallExceptionTranslator();
            g_sink = Recurse(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "EXCEPTION_STACK_OVERFLOW");
    const std::string log = dir.read("crash.txt");
    EXPECT_NE(log.find("code: EXCEPTION_STACK_OVERFLOW\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Stack:"), std::string::npos);
}
#endif

} // namespace
