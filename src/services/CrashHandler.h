// Assertion reports, the processor-fault handler and the reporter of km::_exception: each turns a
// fault into a text appended to "crash.txt" that names the command line, the version, the build
// revisions and the map.
#pragma once
#include "kmgen_lib/_string.h"
#include "platform/FaultHandler.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Build revisions shown in every crash text; -1 until ReadRevisions finds them.
extern int32_t g_lRevisionExecutable;
extern int32_t g_lRevisionFolder;

// Reads the revisions from ".svn\\entries" in the working folder: the folder's revision and the
// revision of the program file named by the command line's first token. The file comes in an XML
// form and a line form; without the file both stay -1.
void ReadRevisions(const char* commandLine, int32_t* folderRevision, int32_t* executableRevision);

// The full command line quoted by every report (start-up sets it once).
void SetCrashCommandLine(const char* commandLine);
// The loaded map's name, empty outside a game (the level start sets it). Kept in a fixed buffer so
// that the fault handler can read it; cut at 255 characters.
void SetCrashMapName(const char* mapName);

// Gives the main window its framed style before a report box shows (the window code installs it;
// without it the window is only minimised).
using CrashWindowHook = void (*)();
void SetCrashWindowHook(CrashWindowHook hook);

// Pauses (true) or resumes the game; the object model installs it. Without it a km::_exception
// report says that the game could not be paused.
using GamePauseHook = void (*)(bool pause);
void SetGamePauseHook(GamePauseHook hook);

// The text of a failed assertion, as it goes to the crash log.
std::string FormatAssertionText(const char* function, const char* sourceFile, int line);
// Appends the text to the crash log and asks "try to continue ?": Yes returns, No ends the
// program at once without clean-up.
void ReportAssertion(const char* function, const char* sourceFile, int line);

// The error hook of km::_exception (install with km::_exception::setErrorHook). Writes the crash
// log, shows the error box unless silent (an error thrown inside an open km try is silent), and
// pauses the game.
void ReportKmException(const km::_string& text, bool silent);

// Stack words a fault report shows (the same bytes as 240 32-bit words).
constexpr size_t kCrashStackWords = 120;
// The text of a processor fault, formatted with async-signal-safe code into the buffer (always
// terminated, cut when it is too small); returns its length.
size_t FormatCrashText(const platform::FaultInfo& fault, char* buffer, size_t size);
// The code's name as the report shows it ("EXCEPTION_ACCESS_VIOLATION", ...).
const char* CrashCodeName(platform::FaultKind kind);

// The report of a C++ exception that nobody caught, written as a fault's: the logs are flushed,
// the text (the head and the exception's own text) is appended to "crash.txt" and written to
// standard error. The caller then ends the program.
void ReportUnhandledException(const char* what);

// Installs the fault handler: on a fault it flushes the logs, appends the report to "crash.txt",
// writes it to standard error and ends the process (it never resumes the faulting code). Sanitizer
// builds leave SIGSEGV to the sanitizer. An exception that ends a thread (or leaves a function that
// may not throw) is reported the same way before the process ends.
bool InstallExceptionTranslator();
void RemoveExceptionTranslator();
