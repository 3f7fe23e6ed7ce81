// The system helpers the program calls instead of the platform directly: registry, ini files,
// file choosers, windows, folders, processes, console, clipboard, local time and error texts.
#pragma once
#include "kmgen_lib/_string.h"

#include "platform/Registry.h"
#include "platform/Window.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace km {

// Registry. Values of 1024 bytes or more are not supported and read as the empty text.
// The value's bytes as text (whatever its type), or the empty text when it cannot be read.
_string ReadRegistryString(platform::RegistryRoot root, const char* subkey, const char* valueName);
// Stores the text (without its terminator) as a string value; true on success.
bool WriteRegistryString(const char* text, platform::RegistryRoot root, const char* subkey,
                         const char* valueName);

// Ini files: one current file and one current section for the whole process; every call reads or
// writes the file itself. The file name is a Windows-style path resolved like every other file.
void IniSetFile(const char* name);
void IniSetSection(const char* name);
// A null value deletes the key. False when the file could not be written.
bool IniWriteString(const char* key, const char* value);
// The value (empty default) into the caller's buffer of size bytes; returns its length.
uint32_t IniReadString(const char* key, char* buffer, uint32_t size);
bool IniWriteInt(const char* key, int32_t value);
// The key's decimal value (leading blanks, sign, digits; 0 when there are none), stored and returned.
int32_t IniReadInt(const char* key, int32_t& out);
int16_t IniReadShort(const char* key, int16_t& out);
int32_t IniCountSections();
// The section name at the index, valid until the next call; null when there is none.
const char* IniGetSectionName(int32_t index);

// File choosers into a 256-byte buffer; false when cancelled. The working folder is the same after
// the call as before it. The filter is pairs of description and pattern, each ended by '\0', the
// list ended by one more '\0'.
bool ChooseOpenFile(platform::WindowHandle owner, char* fileBuffer, const char* filter,
                    const char* defaultExtension);
bool ChooseSaveFile(platform::WindowHandle owner, char* fileBuffer, const char* filter,
                    const char* defaultExtension);
// The same into a buffer of size bytes (open or save); false also when the name does not fit.
bool ChooseFileInto(bool save, char* fileBuffer, size_t size, const char* filter,
                    const char* defaultExtension);

// Windows.
void RegisterWindowClass(platform::WindowProc proc, const platform::WindowIcon* icon, const char* className);
// A window whose drawing area is clientWidth x clientHeight; style and exStyle are the
// platform::WindowStyle and WindowExStyle bits.
platform::WindowHandle CreateAppWindow(const char* title, const char* className, int32_t x, int32_t y,
                                       int32_t clientWidth, int32_t clientHeight, uint32_t style,
                                       uint32_t exStyle);
void DestroyWindowIfAny(platform::WindowHandle window);
intptr_t DefaultWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam);
// Restores (restore true) or minimises the window; null means the game's main window.
void ShowMainWindow(platform::WindowHandle window, bool restore);

// Folders and files.
_string GetCurrentDir();
// Makes the program file's folder the working folder.
bool SetCurrentDirToExe();
// The full path of the name, valid until the next call.
const char* GetFullPath(const char* name);
// Calls callback ("folder\\name", user) for every entry matching the pattern (folders too), in
// name order; with recurse then walks every sub-folder the same way (symbolic links are not
// entered). Trailing backslashes of the folder are ignored.
void FindFilesRecursive(const char* folder, const char* pattern,
                        void (*callback)(const char* path, void* user), void* user, bool recurse);
bool RemoveFile(const char* name);
bool CopyFileOver(const char* destination, const char* source);
// True when the file's last write time equals the given time.
bool IsFileWriteTime(const char* name, uint64_t time);
_string GetTempFileNameString();
// Text marks in binary streams: skip as many bytes as the text has; expect the text (on a
// mismatch the position is restored); write the text without its terminator.
void FileSkipText(const char* text, std::FILE* stream);
bool FileExpectText(const char* text, std::FILE* stream);
void FileWriteText(const char* text, std::FILE* stream);
// The folder prefix of the numbered sprite files, "GFX\\".
char* GetGfxFolder();

// Processes and threads.
// Runs the command line (split like a Windows command line, no shell); with wait returns when it
// ended. The process id, 0 on failure.
uint32_t RunProcess(const char* commandLine, bool wait);
// Starts routine(parameter) on a new thread; its id, 0 on failure. The stack size is the system's.
uint32_t StartThread(uint32_t (*routine)(void*), void* parameter, uint32_t stackSize);
uint64_t GetProcessWorkingSet(uint32_t processId);
bool IsProcessAlive(uint32_t processId);

// The console of command-line runs: standard output already goes to the terminal the program was
// started from, so opening and closing only flush it.
void ConsoleOpen();
void ConsoleClose();

// Clipboard: 0 on success, 0xFFFF when it cannot be set; the text, or null when it holds none
// (valid until the next call).
uint16_t ClipboardSetText(const char* text);
const char* ClipboardGetText();

// 1 day, 2 month, 3 year, 4 minute, 5 hour, 6 second of the local time; 0 for any other part.
int16_t GetLocalTimePart(int32_t part);
// The system's text for the calling thread's last error; nothing for a null string.
void GetLastErrorText(_string* out);
// A box "Error in <context>:" with "Unknown Error: 0x%08X" for a non-zero code.
void ErrorCodeBox(uint32_t code, const char* context);

} // namespace km
