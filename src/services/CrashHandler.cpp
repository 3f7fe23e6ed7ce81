// Crash texts: assertions, processor faults, km::_exception reports, and the build revisions.
#include "services/CrashHandler.h"

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/SysHelpers.h"
#include "kmgen_lib/xml.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/PosixWrite.h"
#include "platform/SignalSafeFile.h"
#include "platform/TextCase.h"
#include "platform/TextFile.h"
#include "platform/Window.h"
#include "services/Log.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

// Builds crash reports and writes them to the crash log, and looks up the build revisions that
// they quote. Command line, map name and revisions are kept in globals ahead of time, so that a
// report can be put together at the moment of failure. Processor faults and unhandled exceptions
// format into static buffers through SafeText, append to crash.txt and then write to stderr.
// Assertions and km::_exception reports come from a program that still runs, so they use ordinary
// strings, the normal log and message boxes.
int32_t g_lRevisionExecutable = -1;
int32_t g_lRevisionFolder = -1;

namespace {

// Fixed buffers, so that the fault handler reads them without allocating.
char g_commandLine[4096] = "";
char g_mapName[256] = "";
CrashWindowHook g_windowHook = nullptr;
GamePauseHook g_pauseHook = nullptr;

// Copies at most size - 1 characters and always ends the field with a zero, so size must be at
// least 1. A null text leaves an empty string; a 300 character name in a field of 256 keeps its
// first 255.
void CopyBounded(char* field, size_t size, const char* text)
{
    size_t n = 0;
    if (text)
        while (text[n] && n + 1 < size)
            ++n;
    if (n)
        std::memcpy(field, text, n);
    field[n] = '\0';
}

// A bounded text builder that uses no library call that could allocate or lock.
class SafeText
{
public:
    SafeText(char* buffer, size_t size) : m_buffer(buffer), m_size(size)
    {
        if (m_size)
            m_buffer[0] = '\0';
    }
    // A null pointer adds nothing, so callers can pass optional strings directly.
    SafeText& text(const char* s)
    {
        while (s && *s)
            put(*s++);
        return *this;
    }
    SafeText& dec(long long v)
    {
        // Enough for the 20 digits of the largest 64-bit value; the sign is written separately.
        char digits[24];
        int n = 0;
        // Negated as unsigned, because the smallest long long has no positive counterpart and
        // negating it as signed would overflow.
        unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        // Digits come out lowest first and are written back in reverse: 305 is stored as 5, 0, 3.
        // The test at the end lets 0 still give one digit.
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (v < 0)
            put('-');
        while (n)
            put(digits[--n]);
        return *this;
    }
    // Upper-case hexadecimal, zero-filled to the width.
    SafeText& hex(uint64_t v, int width)
    {
        static const char kDigits[] = "0123456789ABCDEF";
        // Starts at the highest digit asked for: width 16 begins with a shift of 60, and 0x1F at
        // width 4 gives 001F. Digits above the width are dropped.
        for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
            put(kDigits[(v >> shift) & 0xF]);
        return *this;
    }
    SafeText& reg(const char* name, uint64_t v) { return text(name).text(":0x").hex(v, 16); }
    size_t length() const { return m_length; }

private:
    void put(char c)
    {
        // Keeps one byte for the closing zero and silently drops what no longer fits, so the text
        // is cut but stays terminated. The sum on the left also covers a size of 0, where size - 1
        // would wrap around.
        if (m_length + 1 >= m_size)
            return;
        m_buffer[m_length++] = c;
        m_buffer[m_length] = '\0';
    }
    char* m_buffer;
    size_t m_size;
    size_t m_length = 0;
};

// The head every report shares: command line, version, revisions and map.
void AppendHead(SafeText& out, const char* afterCommandLine)
{
    out.text("cmdLine: ").text(g_commandLine).text(afterCommandLine);
    out.text("\nversion: Tarvok v1.06\n(SVN Revision (Executable): ").dec(g_lRevisionExecutable);
    out.text(")\n(SVN Revision (Folder): ").dec(g_lRevisionFolder);
    out.text(")\n(map: ").text(g_mapName).text(")\n\n");
}

// The dated separator WriteCrashLog puts before every entry.
void AppendSeparator(SafeText& out, const platform::LocalTime& t)
{
    // Writes the last two digits with a leading zero, so 7 becomes 07.
    auto two = [&](int v) { out.dec(v / 10 % 10).dec(v % 10); };
    out.text("\n\n--- ");
    two(t.month);
    out.text("/");
    two(t.day);
    out.text("/");
    if (t.year < 1000)
        out.text(" ");
    out.dec(t.year).text(" ");
    two(t.hour);
    out.text(":");
    two(t.minute);
    out.text(":");
    two(t.second);
    out.text(" -------------------------------------------------------------------\n");
}

// The report of the fault handler, formatted once into static room.
char g_faultText[16384];
// The extra 128 bytes take the dated separator, so that a report filling g_faultText still fits
// behind it.
char g_faultEntry[sizeof g_faultText + 128];

// Runs inside the fault handler, so it keeps to static buffers and signal-safe calls: the heap or
// a lock may be in an unusable state, and after a stack overflow there is little room for locals.
// The file is written before stderr.
void OnFault(const platform::FaultInfo& fault)
{
    log_flushFromSignal();
    const size_t textLength = FormatCrashText(fault, g_faultText, sizeof g_faultText);
    SafeText entry(g_faultEntry, sizeof g_faultEntry);
    AppendSeparator(entry, platform::SignalSafeLocalTime());
    entry.text(g_faultText);
    platform::SignalSafeAppendFile("crash.txt", g_faultEntry, entry.length());
    static const char kHead[] = "\nThe program stopped after a fault; the report is in crash.txt:\n\n";
    // One less than the array size leaves out the closing zero. Descriptor 2 is stderr.
    platform::WriteAllBytes(2, kHead, sizeof kHead - 1);
    platform::WriteAllBytes(2, g_faultText, textLength);
    platform::WriteAllBytes(2, "\n", 1);
}

// Ends the process after reporting the exception that made the run time give up.
[[noreturn]] void OnTerminate()
{
    const char* what = "an exception of unknown type";
    std::string text;
    if (const std::exception_ptr current = std::current_exception()) {
        // Rethrowing is the way to get at the type behind an exception_ptr; something not derived
        // from std::exception keeps the default wording.
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            // Copied, because what is still read after this handler and the exception_ptr have
            // gone out of scope.
            text = e.what();
            what = text.c_str();
        } catch (...) {
        }
    } else {
        what = "the run time ended the program without an exception";
    }
    ReportUnhandledException(what);
    // A terminate handler must not return, so the process ends here once the report is written.
    std::abort();
}

std::terminate_handler g_previousTerminate = nullptr;

// True for digits alone: an empty line, a sign or a blank makes it false. NumberOf relies on this
// check having been made.
bool IsNumberLine(std::string_view line)
{
    if (line.empty())
        return false;
    for (char c : line)
        if (c < '0' || c > '9')
            return false;
    return true;
}

int32_t NumberOf(std::string_view line)
{
    long long v = 0;
    for (char c : line) {
        v = v * 10 + (c - '0');
        // Tested after each digit, so v cannot overflow however long the line is; 3000000000
        // yields 2147483647.
        if (v > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(v);
}

// The program's file name: the command line's first token without quotes and folder.
std::string ProgramFileName(const char* commandLine)
{
    std::string_view line = commandLine ? commandLine : "";
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    std::string_view token;
    if (!line.empty() && line.front() == '"') {
        // A quoted path may hold blanks; it ends at its closing quote.
        line.remove_prefix(1);
        // Without a closing quote find returns npos, and substr then takes the rest of the line.
        token = line.substr(0, line.find('"'));
    } else {
        token = line.substr(0, line.find_first_of(" \t"));
    }
    // Either kind of slash ends the folder part: "C:\Games\tool.exe" -x gives tool.exe.
    const size_t slash = token.find_last_of("\\/");
    if (slash != std::string_view::npos)
        token.remove_prefix(slash + 1);
    return std::string(token);
}

// Splits at form feeds as well as newlines and strips carriage returns at line ends, so "a\r\nb"
// gives a and b. Empty lines are kept. The views point into the caller's text, which must outlive
// them.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    // The <= lets a text that is empty or ends in a separator yield a last empty line; after it
    // start is size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\f\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// False means that the text did not parse or has no children, which sends ReadRevisions to the
// line format. True says only that it was XML: a number that was not found leaves its output as it
// was.
bool ReadXmlRevisions(const std::string& text, const std::string& program, int32_t& folder, int32_t& executable)
{
    km::xmlTag root;
    if (root.parseNextTag(text.c_str(), false) < 0 || root.child_count() == 0)
        return false;
    for (int i = 0; i < root.child_count(); ++i) {
        const km::xmlTag* element = root.child_get(i);
        const km::_string name = element->attrib_get("name");
        if (!platform::EqualNoCase(element->name_get().c_str(), "entry"))
            continue;
        // The entry with an empty name supplies the folder's revision. The program's own entry is
        // read for its committed-rev instead.
        if (name.length() == 0) {
            const km::_string revision = element->attrib_get("revision");
            if (IsNumberLine(revision.c_str()))
                folder = NumberOf(revision.c_str());
        } else if (platform::EqualNoCase(name.c_str(), program)) {
            const km::_string revision = element->attrib_get("committed-rev");
            if (IsNumberLine(revision.c_str()))
                executable = NumberOf(revision.c_str());
        }
    }
    return true;
}

// Reads the plain form by position: the first line of digits is the folder revision, and the first
// one after the program's name, other than that line, is the executable's. For the lines dir, 120,
// tool.exe, file, 118 and the program tool.exe, that gives 120 and 118.
void ReadLineRevisions(const std::string& text, const std::string& program, int32_t& folder, int32_t& executable)
{
    bool folderFound = false;
    bool afterProgram = false;
    for (std::string_view line : SplitLines(text)) {
        if (!folderFound && IsNumberLine(line)) {
            folder = NumberOf(line);
            folderFound = true;
        } else if (afterProgram && IsNumberLine(line)) {
            executable = NumberOf(line);
            return;
        } else if (!afterProgram && !program.empty() && platform::EqualNoCase(line, program)) {
            afterProgram = true;
        }
    }
}

} // namespace

void ReadRevisions(const char* commandLine, int32_t* folderRevision, int32_t* executableRevision)
{
    // Stays -1 when the file cannot be read or holds no matching number.
    int32_t folder = -1;
    int32_t executable = -1;
    const std::string program = ProgramFileName(commandLine);
    std::string text;
    if (platform::ReadTextFile(platform::NativePath(".svn\\entries"), text)) {
        // The first line is the format's own (a version number or the XML declaration).
        const size_t firstEnd = text.find('\n');
        text = firstEnd == std::string::npos ? std::string() : text.substr(firstEnd + 1);
        // Works on the text without its first line: a version number left there would be the first
        // line of digits and pass for the folder revision.
        if (!ReadXmlRevisions(text, program, folder, executable))
            ReadLineRevisions(text, program, folder, executable);
    }
    if (folderRevision)
        *folderRevision = folder;
    if (executableRevision)
        *executableRevision = executable;
}

void SetCrashCommandLine(const char* commandLine)
{
    CopyBounded(g_commandLine, sizeof g_commandLine, commandLine);
}

void SetCrashMapName(const char* mapName)
{
    CopyBounded(g_mapName, sizeof g_mapName, mapName);
}

void SetCrashWindowHook(CrashWindowHook hook)
{
    g_windowHook = hook;
}

void SetGamePauseHook(GamePauseHook hook)
{
    g_pauseHook = hook;
}

std::string FormatAssertionText(const char* function, const char* sourceFile, int line)
{
    // Sized for the longest command line plus 1024 bytes for everything else; SafeText cuts what
    // goes beyond.
    char buffer[sizeof g_commandLine + 1024];
    SafeText out(buffer, sizeof buffer);
    AppendHead(out, "\n");
    out.text("code: EXCEPTION_BREAKPOINT\n\nfunction: ").text(function ? function : "");
    out.text(" ('").text(sourceFile ? sourceFile : "").text("':").dec(line).text(")");
    return std::string(buffer, out.length());
}

void ReportAssertion(const char* function, const char* sourceFile, int line)
{
    std::string text = FormatAssertionText(function, sourceFile, line);
    // Logged before the question is added and the box opens, so the report is on record whatever
    // the answer is.
    km::WriteCrashLog(text.c_str());
    text += "\n\ntry to continue ?";
    if (g_windowHook)
        g_windowHook();
    km::ShowMainWindow(nullptr, false);
    // Only Yes returns to the code that failed the assertion; any other answer aborts the process.
    if (km::MessageBoxHooked(text.c_str(), "exception", platform::BoxButtons::YesNo) != platform::BoxAnswer::Yes)
        std::abort();
}

// Reports an exception that the program survives. The silent flag leaves out the box alone; the
// log entry and the pause hook are still carried out.
void ReportKmException(const km::_string& text, bool silent)
{
    km::_string report;
    report.format("km::_exception occured...\n\n%s\n\n(game paused)", text.c_str());
    km::WriteCrashLog(report.c_str());
    // Passed as an argument to "%s", so that percent signs in the report are not taken as format
    // directives.
    if (!silent)
        km::ErrorBox("%s", report.c_str());
    if (g_pauseHook)
        g_pauseHook(true);
    else
        log_printf("[E] ReportKmException: do_game_setPause is not available, the game was not paused\n");
}

const char* CrashCodeName(platform::FaultKind kind)
{
    using K = platform::FaultKind;
    switch (kind) {
    case K::AccessViolation:
        return "EXCEPTION_ACCESS_VIOLATION";
    case K::StackOverflow:
        return "EXCEPTION_STACK_OVERFLOW";
    case K::IntDivideByZero:
        return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case K::IntOverflow:
        return "EXCEPTION_INT_OVERFLOW";
    case K::FltDivideByZero:
        return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case K::FltOverflow:
        return "EXCEPTION_FLT_OVERFLOW";
    case K::FltUnderflow:
        return "EXCEPTION_FLT_UNDERFLOW";
    case K::FltInexactResult:
        return "EXCEPTION_FLT_INEXACT_RESULT";
    case K::FltInvalidOperation:
        return "EXCEPTION_FLT_INVALID_OPERATION";
    case K::ArrayBoundsExceeded:
        return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case K::IllegalInstruction:
        return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case K::PrivInstruction:
        return "EXCEPTION_PRIV_INSTRUCTION";
    case K::DatatypeMisalignment:
        return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case K::InPageError:
        return "EXCEPTION_IN_PAGE_ERROR";
    case K::Other:
        break;
    }
    // Reached by Other and by any value without a case; the report then has an empty code.
    return "";
}

// Uses SafeText alone, so the fault handler can call it. Returns the length without the closing
// zero, after cutting the text to the buffer if needed.
size_t FormatCrashText(const platform::FaultInfo& fault, char* buffer, size_t size)
{
    SafeText out(buffer, size);
    AppendHead(out, " \n");
    out.text("code: ").text(CrashCodeName(fault.kind));
    if (fault.kind == platform::FaultKind::AccessViolation)
        out.text(fault.write ? " writing to 0x" : " reading from 0x").hex(fault.address, 16);
    out.text("\n\n");
    if (fault.hasRegisters) {
        const platform::FaultRegisters& r = fault.registers;
        out.reg("RIP", r.rip).text("\n");
        out.reg("RAX", r.rax).text("  ").reg("RBX", r.rbx).text("  ").reg("RCX", r.rcx).text("  ").reg("RDX", r.rdx);
        out.text("\n").reg("RSI", r.rsi).text("  ").reg("RDI", r.rdi).text("\n");
        out.reg("RBP", r.rbp).text("  ").reg("RSP", r.rsp).text("\n");
        out.reg("R8", r.r8).text("  ").reg("R9", r.r9).text("  ").reg("R10", r.r10).text("  ").reg("R11", r.r11);
        out.text("\n").reg("R12", r.r12).text("  ").reg("R13", r.r13).text("  ").reg("R14", r.r14).text("  ");
        out.reg("R15", r.r15).text("\n");
    }
    // After a stack overflow the dump is left out even if words were captured.
    if (fault.kind != platform::FaultKind::StackOverflow && fault.stack && fault.stackWords > 0) {
        out.text("\nStack:\n");
        // Limits the dump to kCrashStackWords, whatever count the fault carries.
        const size_t words = fault.stackWords < kCrashStackWords ? fault.stackWords : kCrashStackWords;
        for (size_t i = 0; i < words; ++i) {
            out.hex(fault.stack[i], 16).text(" ");
            // Breaks the line after every fourth word, at i = 3, 7 and so on.
            if (i % 4 == 3)
                out.text("\n");
        }
    }
    return out.length();
}

void ReportUnhandledException(const char* what)
{
    // Without the logs' locks: the thread that threw may hold one.
    log_flushFromSignal();
    // As large as g_faultText, so this text also fits into g_faultEntry behind the separator.
    static char text[sizeof g_faultText];
    SafeText out(text, sizeof text);
    AppendHead(out, " \n");
    out.text("code: unhandled C++ exception\n\n").text(what ? what : "").text("\n");
    SafeText entry(g_faultEntry, sizeof g_faultEntry);
    AppendSeparator(entry, platform::SignalSafeLocalTime());
    entry.text(text);
    platform::SignalSafeAppendFile("crash.txt", g_faultEntry, entry.length());
    static const char kHead[] = "\nThe program stopped after an unhandled exception; the report is in crash.txt:\n\n";
    platform::WriteAllBytes(2, kHead, sizeof kHead - 1);
    platform::WriteAllBytes(2, text, out.length());
}

bool InstallExceptionTranslator()
{
    // Keeps the handler that was in place for RemoveExceptionTranslator. Install once per removal:
    // a second call would store OnTerminate itself as the previous handler.
    g_previousTerminate = std::set_terminate(OnTerminate);
    // The result covers the fault handler alone; the terminate handler is set by then in either
    // case.
    return platform::InstallFaultHandler(OnFault, kCrashStackWords);
}

void RemoveExceptionTranslator()
{
    std::set_terminate(g_previousTerminate);
    platform::RemoveFaultHandler();
}
