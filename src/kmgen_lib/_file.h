// Binary files with typed little-endian values, and the file, folder and path helpers.
#pragma once
#include "kmgen_lib/_string.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace km {

class csb;

// A file with typed reads and writes. Strings are an int16 length that counts the terminator,
// then the text with its terminator. Reads and writes do not report short transfers through the
// error flag; callers check hasError, isEof or the expect checks. Every read that takes a length
// from the file checks it against its destination and the data left, and fails instead of overflowing.
class _file
{
public:
    _file() = default;
    virtual ~_file();
    _file(const _file&) = delete;
    _file& operator=(const _file&) = delete;

    // Opens a Windows-style path with a standard mode text ("rb", "wb", "rt", "r+b", "at"...),
    // closing a previous stream first. A 't' selects text mode: lines read lose the '\r' of "\r\n".
    bool open(const char* name, const char* mode);
    // False when data still buffered could not be written.
    bool close();
    bool isOpen() const { return m_stream != nullptr; }

    // Typed values; a read changes the variable only when all its bytes were there.
    bool readChar(int8_t& value);
    bool readUChar(uint8_t& value);
    bool readShort(int16_t& value);
    bool readUShort(uint16_t& value);
    bool readLong(int32_t& value);
    bool readULong(uint32_t& value);
    bool readFloat(float& value);
    bool writeChar(int8_t value);
    bool writeUChar(uint8_t value);
    bool writeShort(int16_t value);
    bool writeUShort(uint16_t value);
    bool writeLong(int32_t value);
    bool writeULong(uint32_t value);
    bool writeFloat(float value);

    bool readBlock(void* memory, size_t size);
    bool writeBlock(const void* memory, size_t size);

    // A null text is written as the empty string; texts of 32767 characters and more do not fit
    // the length and are refused (nothing written, error flag set).
    bool writeString(const char* text);
    // Replaces *text (null, or a text from an earlier readString, freed with delete[]) by a new
    // terminated text. A negative length or one beyond the data left fails: *text becomes null
    // and the error flag is set.
    bool readString(char** text);
    // Reads a string into a buffer of size bytes. A length beyond the buffer or the data left
    // fails: the buffer holds the empty text, the error flag is set, nothing is overwritten past size.
    bool readStringTo(char* buffer, size_t size);
    template <size_t N> bool readStringTo(char (&buffer)[N]) { return readStringTo(buffer, N); }

    // The text with its terminator, no length.
    bool writeText(const char* text);
    // The text without terminator; nothing without a stream.
    bool puts(const char* text);
    // One line with its line end (at most size - 1 characters); its length, 0 at the end.
    int32_t readLine(char* buffer, int32_t size);
    // n bytes from the current position into a block the file keeps until the next readAll or
    // close (one zero byte follows them); n = 0 takes the whole file's length. Null without a
    // stream, and when n is more than the file still holds (then the error flag is set).
    uint8_t* readAll(size_t n);

    // Read the value and compare; a mismatch sets the sticky error flag and answers false.
    bool expectText(const char* text);
    bool expectShort(int16_t value);
    bool expectLong(int32_t value);

    void clearError();
    bool isEof() const;
    bool hasError() const;

    bool seekSet(int64_t offset);
    bool seekCur(int64_t offset);
    bool seekEnd(int64_t offset);
    int64_t tell() const;

    // An int32 count and that many bytes, taken in at the buffer's cursor after growing it by the
    // count. A count below 0 or beyond the data left fails (error flag); a buffer that has no room
    // and cannot grow takes nothing.
    bool readToCsb(csb& buffer);
    // The buffer's written part: its position as int32, then those bytes.
    bool writeCsb(const csb& buffer);

private:
    bool readRaw(void* memory, size_t size);
    bool writeRaw(const void* memory, size_t size);
    // Bytes from the current position to the end; -1 when the stream cannot tell.
    int64_t bytesLeft() const;
    bool fail();
    void freeBuffer();

    std::FILE* m_stream = nullptr;
    int16_t m_error = 0;
    uint8_t* m_buffer = nullptr;
    bool m_textMode = false;
};

// File attributes as the game tests them.
enum : int32_t {
    FILEATTR_HIDDEN = 1,   // the name starts with '.'
    FILEATTR_SYSTEM = 2,   // never set here
    FILEATTR_READONLY = 4, // the owner may not write it
    FILEATTR_FOLDER = 8,
};

// Flags of an EnumFiles walk; neither or both of FOLDERS and FILES report everything.
enum : int32_t {
    ENUMFILES_RECURSE = 1,
    ENUMFILES_FOLDERS = 2,
    ENUMFILES_FILES = 4,
};

struct EnumFilesCallback
{
    void (*function)(const char* path, void* user) = nullptr;
    void* user = nullptr;
    int32_t flags = 0;
};

// Paths are Windows-style ('\\', any letter case) and resolve through the platform layer.
bool FileExists(const char* name);
int64_t GetFileLength(const char* name);
// Last modification in 100-nanosecond steps since 1601; 0 when there is no such file.
uint64_t GetFileWriteTime(const char* name);
bool FileTimeDiffers(const char* name, uint64_t time);
// Copies over an existing target through a temporary file beside it.
bool CopyFileTo(const char* newName, const char* existingName);
// Renames a file over an existing target in one step (the end of a write through MakeTempFileName).
bool MoveFileTo(const char* newName, const char* existingName);
// Refused for folders and read-only files.
bool DeleteFileAt(const char* name);
bool CreateFolder(const char* path);
bool SetCurrentFolder(const char* path);
_string GetCurrentFolder();
_string GetModuleFolder();
_string GetFullPathString(const char* name);
// Creates a new, empty, uniquely named file beside the target (in the system's temporary folder
// without one) and returns its name; the empty text on failure. Write it, then MoveFileTo the target.
_string MakeTempFileName(const char* besideTarget = nullptr);
// FILEATTR_ flags; 0 when there is no such entry. A symbolic link is never a folder.
int32_t GetFileAttr(const char* name);
// Only FILEATTR_READONLY can be stored; hidden and system are accepted and ignored.
bool SetFileAttr(const char* name, int32_t flags);
bool ClearFileAttr(const char* name, int32_t flags);

// Calls the callback with "folder\\name" for every entry of the folder matching the pattern, in
// byte order of the names. A pattern "sub\\*.txt" searches the sub-folder, which must lie inside
// the folder. With ENUMFILES_RECURSE the sub-folders without '.' in their names are walked the same
// way. Symbolic links are reported as files and never entered. Returns the number of calls.
int32_t EnumFiles(const char* folder, const char* pattern, const EnumFilesCallback& callback);
// Deletes the folder with everything in it, read-only entries included; a symbolic link inside is
// removed itself, never followed. False when the path is not a folder or it could not be removed.
bool DeleteFolder(const char* path);

// Path text helpers; '\\' and '/' both separate, and only a '.' in the last component starts an extension.
// The extension from its '.' on, or the empty text.
const char* GetFileExtension(const char* path);
// The text behind the last separator, or the whole path.
const char* GetFileName(const char* path);
// The text before the last separator, or the empty text. Null (and an empty buffer) when the
// buffer is too small.
char* GetPathDirectory(const char* path, char* buffer, size_t size);
// The name without folder and extension. Null (and an empty buffer) when the buffer is too small.
char* GetPathBaseName(const char* path, char* buffer, size_t size);
// Cuts the path behind the '.' of its extension and appends the text; without an extension the
// text is appended directly. Null, with the path unchanged, when the buffer is too small.
char* ReplaceFileExtension(char* path, size_t size, const char* extension);

template <size_t N> char* GetPathDirectory(const char* path, char (&buffer)[N])
{
    return GetPathDirectory(path, buffer, N);
}
template <size_t N> char* GetPathBaseName(const char* path, char (&buffer)[N])
{
    return GetPathBaseName(path, buffer, N);
}
template <size_t N> char* ReplaceFileExtension(char (&path)[N], const char* extension)
{
    return ReplaceFileExtension(path, N, extension);
}

} // namespace km
