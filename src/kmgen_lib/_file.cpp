// The binary file class and the file, folder and path helpers on top of the platform layer.
#include "kmgen_lib/_file.h"
#include "kmgen_lib/ByteCodec.h"

#include "kmgen_lib/csb.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <climits>
#include <optional>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace km {
namespace {

// The longest text whose length plus terminator still fits the int16 length.
constexpr size_t kMaxStringLength = INT16_MAX - 1;

// Builds the stdio mode from a Windows mode text; "" when the text is not a mode.
std::string StdioMode(const char* mode, bool& textMode)
{
    // The stream is opened in binary whatever the mode says, and the text flag is returned
    // separately for readLine() to act on. "rt+" becomes "r+b" with textMode true. Letters other
    // than t and + are ignored.
    textMode = false;
    if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a'))
        return {};
    bool update = false;
    for (const char* c = mode + 1; *c; ++c) {
        if (*c == '+')
            update = true;
        else if (*c == 't' || *c == 'T')
            textMode = true;
    }
    std::string out(1, mode[0]);
    if (update)
        out += '+';
    out += 'b';
    return out;
}

// A null name becomes the empty text, since a std::string cannot be built from null.
std::string Native(const char* name)
{
    return platform::NativePath(name ? name : "");
}

// Both kinds of slash count; the result is npos for a bare file name.
size_t LastSeparator(const char* path)
{
    size_t pos = std::string::npos;
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == '\\' || path[i] == '/')
            pos = i;
    return pos;
}

// Position of the extension's '.' inside the last component, or npos.
size_t ExtensionDot(const char* path)
{
    // Searching only behind the last separator keeps a dot in a folder name from counting:
    // "a.b\file" has no extension.
    const size_t sep = LastSeparator(path);
    const size_t start = sep == std::string::npos ? 0 : sep + 1;
    const char* dot = std::strrchr(path + start, '.');
    return dot ? static_cast<size_t>(dot - path) : std::string::npos;
}

char* CopyOut(const char* text, size_t length, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return nullptr;
    // A text that does not fit is not cut: the buffer is emptied and null returned. The length
    // must be smaller than the size to leave room for the terminator.
    if (length >= size) {
        buffer[0] = '\0';
        return nullptr;
    }
    // The source may lie in the destination buffer when a caller shortens a path in place, hence
    // memmove.
    std::memmove(buffer, text, length);
    buffer[length] = '\0';
    return buffer;
}

// Two spellings of the same folder go down together: folder is the one reported to the callback,
// native the one opened. Each level must extend both.
int32_t Walk(const std::string& folder, const std::string& native, const std::string& pattern,
             const EnumFilesCallback& callback)
{
    const int32_t flags = callback.flags;
    // With both kind flags set, or neither, files and folders are both reported.
    const bool onlyFolders = (flags & ENUMFILES_FOLDERS) && !(flags & ENUMFILES_FILES);
    const bool onlyFiles = (flags & ENUMFILES_FILES) && !(flags & ENUMFILES_FOLDERS);
    int32_t reported = 0;
    for (const platform::FolderEntry& entry : platform::ListFolder(native)) {
        // A name holding '\\' cannot be said as a Windows path: it would name another file.
        if (entry.name.find('\\') != std::string::npos || !platform::WildcardMatch(pattern, entry.name))
            continue;
        if ((onlyFiles && entry.isFolder) || (onlyFolders && !entry.isFolder))
            continue;
        const std::string path = folder + "\\" + entry.name;
        if (callback.function)
            callback.function(path.c_str(), callback.user);
        // Counted even without a callback function, so the walk can serve just to count matches.
        ++reported;
    }
    if (!(flags & ENUMFILES_RECURSE))
        return reported;
    // Listed again: the callback may have removed or added entries.
    for (const platform::FolderEntry& entry : platform::ListFolder(native)) {
        // Which sub-folders are entered depends on the fixed mask "*.", not on the caller's
        // pattern; the pattern selects only what is reported.
        if (!entry.isFolder || entry.name.find('\\') != std::string::npos ||
            !platform::WildcardMatch("*.", entry.name))
            continue;
        reported += Walk(folder + "\\" + entry.name, native + "/" + entry.name, pattern, callback);
    }
    return reported;
}

// Empties a native folder that is no link: entries are made writable and removed, sub-folders first
// emptied; links are removed themselves.
void EmptyFolder(const std::string& native)
{
    for (const platform::FolderEntry& entry : platform::ListFolder(native)) {
        const std::string path = native + "/" + entry.name;
        if (entry.isFolder) {
            // This has to precede the recursion: on POSIX systems an entry can be removed only
            // while the folder holding it is writable.
            platform::SetReadOnly(path, false);
            EmptyFolder(path);
            platform::RemoveFolder(path);
        } else {
            if (!entry.isLink)
                platform::SetReadOnly(path, false);
            // Results are not checked here; DeleteFolder() reports only the removal of the top
            // folder.
            platform::RemoveFile(path);
        }
    }
}

} // namespace

// --- _file ---------------------------------------------------------------------------------

_file::~_file()
{
    // The result of closing is lost here, so a writer that must know whether its data arrived
    // calls close() itself.
    close();
}

bool _file::open(const char* name, const char* mode)
{
    // The previous stream is given up first, even when the new name or mode turns out to be
    // unusable.
    close();
    bool textMode = false;
    const std::string stdioMode = StdioMode(mode, textMode);
    if (!name || stdioMode.empty())
        return false;
    const std::string native = Native(name);
    // On some systems fopen succeeds on a folder in read mode and only the later reads fail, so
    // folders are turned away beforehand.
    if (platform::GetFileStatus(native, true).isFolder)
        return false;
    m_stream = std::fopen(native.c_str(), stdioMode.c_str());
    m_textMode = textMode;
    return m_stream != nullptr;
}

bool _file::close()
{
    // The block returned by readAll() belongs to this object and ends with the stream.
    freeBuffer();
    if (!m_stream)
        return true;
    // fclose writes out what stdio still holds, so a write error can show up here for the first
    // time. The stream is gone either way, which is why the pointer is cleared regardless of the
    // result.
    const bool ok = std::fclose(m_stream) == 0;
    m_stream = nullptr;
    return ok;
}

void _file::freeBuffer()
{
    delete[] m_buffer;
    m_buffer = nullptr;
}

bool _file::fail()
{
    // Marks content that could be read but is not acceptable, which stdio's own error flag knows
    // nothing about. The mark stays until clearError(); returning false lets callers end with
    // "return fail()".
    m_error = 1;
    return false;
}

bool _file::readRaw(void* memory, size_t size)
{
    if (!m_stream)
        return false;
    // Zero bytes succeed without touching the memory, which may then be null. A partial read
    // counts as failure, though the bytes it got are consumed.
    return size == 0 || std::fread(memory, 1, size, m_stream) == size;
}

bool _file::writeRaw(const void* memory, size_t size)
{
    if (!m_stream)
        return false;
    return size == 0 || std::fwrite(memory, 1, size, m_stream) == size;
}

int64_t _file::bytesLeft() const
{
    // Finds the end by seeking there and back. The result is -1 when the stream cannot do that,
    // and callers then go without the check against the file size. A successful seek also clears
    // stdio's end-of-file flag.
    if (!m_stream)
        return -1;
    const long here = std::ftell(m_stream);
    if (here < 0 || std::fseek(m_stream, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(m_stream);
    std::fseek(m_stream, here, SEEK_SET);
    // The position may lie behind the end after a seek, which counts as nothing left.
    return end < here ? 0 : static_cast<int64_t>(end - here);
}

// Defines the read and write pair for one type. Values pass through a byte array and the byte
// codec instead of being copied as they lie in memory. The reader assigns its result only after a
// complete read, so on failure the caller's variable keeps its old value.
#define KM_FILE_TYPED(Name, Type)                                                                            \
    bool _file::read##Name(Type& value)                                                                      \
    {                                                                                                        \
        uint8_t raw[sizeof(Type)];                                                                           \
        if (!readRaw(raw, sizeof raw))                                                                       \
            return false;                                                                                    \
        value = bytes::get<Type>(raw);                                                                       \
        return true;                                                                                         \
    }                                                                                                        \
    bool _file::write##Name(Type value)                                                                      \
    {                                                                                                        \
        uint8_t raw[sizeof(Type)];                                                                           \
        bytes::put<Type>(raw, value);                                                                        \
        return writeRaw(raw, sizeof raw);                                                                    \
    }

KM_FILE_TYPED(Char, int8_t)
KM_FILE_TYPED(UChar, uint8_t)
KM_FILE_TYPED(Short, int16_t)
KM_FILE_TYPED(UShort, uint16_t)
KM_FILE_TYPED(Long, int32_t)
KM_FILE_TYPED(ULong, uint32_t)
KM_FILE_TYPED(Float, float)
#undef KM_FILE_TYPED

bool _file::readBlock(void* memory, size_t size)
{
    return readRaw(memory, size);
}

bool _file::writeBlock(const void* memory, size_t size)
{
    return writeRaw(memory, size);
}

bool _file::writeString(const char* text)
{
    if (!text)
        text = "";
    const size_t length = std::strlen(text);
    // The stored count includes the terminator: "abc" is written as the short 4 and four bytes.
    // The limit of 32766 characters keeps that count within int16; a longer text fails before
    // anything is written.
    if (length > kMaxStringLength)
        return fail();
    return writeShort(static_cast<int16_t>(length + 1)) && writeRaw(text, length + 1);
}

bool _file::readString(char** text)
{
    if (!text)
        return false;
    // The caller's pointer must be null or own a new[] block, because that block is released here.
    // The pointer stays null if a later step fails.
    char* previous = *text;
    *text = nullptr;
    delete[] previous;
    int16_t n;
    if (!readShort(n))
        return false;
    // A negative length can only be damaged data and sets the error mark; a length that could not
    // be read just returns false.
    if (n < 0)
        return fail();
    // The int16 length bounds the block; one byte more than stored keeps a text without its
    // terminator ended.
    char* block = new char[static_cast<size_t>(n) + 1]();
    // A stored length of 0 reads nothing and yields an empty text, not null.
    if (!readRaw(block, static_cast<size_t>(n))) {
        delete[] block;
        return fail();
    }
    *text = block;
    return true;
}

bool _file::readStringTo(char* buffer, size_t size)
{
    // Emptied first, so the caller finds a valid text after a failure too.
    if (buffer && size > 0)
        buffer[0] = '\0';
    int16_t n;
    if (!readShort(n))
        return false;
    // The count normally includes the terminator, so n may equal the size: "abc" with n = 4 fits a
    // buffer of 4. On refusal the characters stay unread and the stream stands right behind the
    // length.
    if (!buffer || n < 0 || static_cast<size_t>(n) > size)
        return fail();
    // The length is bounded by the buffer, so a short read is all that is left to catch.
    if (!readRaw(buffer, static_cast<size_t>(n))) {
        buffer[0] = '\0';
        return fail();
    }
    // Nothing stored leaves the empty text from above; otherwise the last byte read should be the
    // terminator.
    if (n == 0 || buffer[n - 1] == '\0')
        return true;
    if (static_cast<size_t>(n) < size) {
        buffer[n] = '\0'; // the stored terminator is missing, but there is room for one
        return true;
    }
    // The characters fill the buffer with no place left to end them, so the text is discarded
    // rather than returned open.
    buffer[0] = '\0';
    return fail();
}

bool _file::writeText(const char* text)
{
    if (!text)
        text = "";
    // The terminator goes out too but no length, which is the form expectText() compares against.
    return writeRaw(text, std::strlen(text) + 1);
}

bool _file::puts(const char* text)
{
    if (!m_stream || !text)
        return false;
    // Unlike writeText(), this writes neither a terminator nor a line end.
    return std::fputs(text, m_stream) >= 0;
}

int32_t _file::readLine(char* buffer, int32_t size)
{
    if (!m_stream || !buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    // fgets keeps the newline and stops after size - 1 characters, so a longer line arrives in
    // pieces over several calls. An empty line still has its newline and returns at least 1, which
    // keeps it apart from the 0 for the end.
    if (!std::fgets(buffer, size, m_stream))
        return 0;
    size_t length = std::strlen(buffer);
    // The stream itself is binary, so the carriage return of a Windows line end is dealt with
    // here, and only when the mode asked for text.
    if (m_textMode)
        length = platform::StripLineEndCR(buffer, length);
    return static_cast<int32_t>(length);
}

uint8_t* _file::readAll(size_t n)
{
    // Each call releases the block of the call before, so only the latest result may be used.
    freeBuffer();
    if (!m_stream)
        return nullptr;
    const int64_t left = bytesLeft();
    size_t wanted = n;
    // With n = 0 the block is sized for the whole file while reading starts at the current
    // position. At position 100 of 300 bytes, 301 bytes are allocated, 200 are read and the rest
    // stays zero.
    if (n == 0) {
        const long here = std::ftell(m_stream);
        wanted = here < 0 || left < 0 ? 0 : static_cast<size_t>(here + left);
    } else if (left >= 0 && static_cast<uint64_t>(n) > static_cast<uint64_t>(left)) {
        // Checked before the allocation, so a damaged count cannot ask for a huge block.
        fail();
        return nullptr;
    }
    // The extra byte stays zero, so the content can be used as a terminated text. An empty file
    // gives this single byte, not null.
    m_buffer = new uint8_t[wanted + 1]();
    const size_t got = wanted == 0 ? 0 : std::fread(m_buffer, 1, wanted, m_stream);
    // Only a caller who named a size gets an error for a short read.
    if (n != 0 && got != n) {
        freeBuffer();
        fail();
        return nullptr;
    }
    return m_buffer;
}

bool _file::expectText(const char* text)
{
    if (!text)
        text = "";
    // The terminator is compared as well, so expecting "abc" fails on a stored "abcd". The bytes
    // are consumed whether they match or not.
    const size_t n = std::strlen(text) + 1;
    std::vector<char> found(n);
    if (!readRaw(found.data(), n) || std::memcmp(found.data(), text, n) != 0)
        return fail();
    return true;
}

bool _file::expectShort(int16_t value)
{
    int16_t found;
    // A missing value and a wrong one both set the error mark, so a header can be checked by
    // several calls and one hasError() at the end.
    if (!readShort(found) || found != value)
        return fail();
    return true;
}

bool _file::expectLong(int32_t value)
{
    int32_t found;
    if (!readLong(found) || found != value)
        return fail();
    return true;
}

void _file::clearError()
{
    // Errors are kept in two places and both are reset; clearerr also drops the end-of-file flag.
    if (m_stream)
        std::clearerr(m_stream);
    m_error = 0;
}

bool _file::isEof() const
{
    // feof turns true only after a read has run into the end, not when the position merely reaches
    // it. Without a stream the answer is true, so read loops stop.
    return !m_stream || std::feof(m_stream);
}

bool _file::hasError() const
{
    return !m_stream || std::ferror(m_stream) || m_error != 0;
}

bool _file::seekSet(int64_t offset)
{
    // fseek takes a long, so the offset has to fit one; on Windows that is 32 bits.
    return m_stream && std::fseek(m_stream, static_cast<long>(offset), SEEK_SET) == 0;
}

bool _file::seekCur(int64_t offset)
{
    return m_stream && std::fseek(m_stream, static_cast<long>(offset), SEEK_CUR) == 0;
}

bool _file::seekEnd(int64_t offset)
{
    return m_stream && std::fseek(m_stream, static_cast<long>(offset), SEEK_END) == 0;
}

int64_t _file::tell() const
{
    // Without a stream this gives 0; -1 means that stdio could not tell the position.
    return m_stream ? static_cast<int64_t>(std::ftell(m_stream)) : 0;
}

bool _file::readToCsb(csb& buffer)
{
    int32_t n;
    if (!readLong(n))
        return false;
    // The count is held against what the file still has before the buffer grows for it. If the
    // rest is unknown (-1), only the sign is checked.
    const int64_t left = bytesLeft();
    if (n < 0 || (left >= 0 && n > left))
        return fail();
    // Refusals from here on leave the count already consumed, so the caller cannot simply try
    // again from this position.
    if (buffer.isReadOnly())
        return false;
    // grow() is not asked for a result; fits() decides whether the room is really there.
    buffer.grow(n);
    if (!buffer.fits(n))
        return false;
    // The bytes go straight to the buffer's cursor, which does not move by itself. skip() follows
    // only after a full read, so a failed one leaves the position where it was.
    if (!readRaw(buffer.getCursor(), static_cast<size_t>(n)))
        return fail();
    buffer.skip(n);
    return true;
}

bool _file::writeCsb(const csb& buffer)
{
    // The position, not the capacity, is the amount of data: a buffer standing at 40 gives a count
    // of 40 and 40 bytes, as readToCsb() expects.
    const int32_t n = buffer.getPos();
    return writeLong(n) && writeRaw(buffer.getBuffer(), static_cast<size_t>(n));
}

// --- free operations -------------------------------------------------------------------------

bool FileExists(const char* name)
{
    return name && platform::IsReadableFile(Native(name));
}

int64_t GetFileLength(const char* name)
{
    if (!name)
        return 0;
    const std::string native = Native(name);
    // A length of 0 stands for an empty file as well as for one that is missing or unreadable;
    // FileExists() tells them apart.
    if (!platform::IsReadableFile(native))
        return 0;
    return static_cast<int64_t>(platform::GetFileStatus(native, true).size);
}

uint64_t GetFileWriteTime(const char* name)
{
    if (!name)
        return 0;
    const platform::FileStatus status = platform::GetFileStatus(Native(name), true);
    // Missing files and folders have time 0.
    return status.exists && !status.isFolder ? status.writeTime : 0;
}

bool FileTimeDiffers(const char* name, uint64_t time)
{
    // A file that has vanished differs from any remembered time except 0.
    return GetFileWriteTime(name) != time;
}

bool CopyFileTo(const char* newName, const char* existingName)
{
    // The new name comes first in this interface but second in the platform call, so the arguments
    // are swapped here and in MoveFileTo().
    return newName && existingName && platform::CopyFileOver(Native(existingName), Native(newName));
}

bool MoveFileTo(const char* newName, const char* existingName)
{
    return newName && existingName && platform::MoveFileOver(Native(existingName), Native(newName));
}

bool DeleteFileAt(const char* name)
{
    if (!name)
        return false;
    const std::string native = Native(name);
    const platform::FileStatus status = platform::GetFileStatus(native, false);
    // A read-only file is refused, while a link may go even if its status says read-only.
    if (!status.exists || status.isFolder || (status.readOnly && !status.isLink))
        return false;
    return platform::RemoveFile(native);
}

bool CreateFolder(const char* path)
{
    return path && platform::MakeFolder(Native(path));
}

bool SetCurrentFolder(const char* path)
{
    return path && platform::SetCurrentFolder(Native(path));
}

_string GetCurrentFolder()
{
    return _string(platform::GetCurrentFolder().c_str());
}

_string GetModuleFolder()
{
    return _string(platform::GetProgramFolder().c_str());
}

_string GetFullPathString(const char* name)
{
    if (!name || !*name)
        return _string();
    return _string(platform::GetAbsolutePath(Native(name)).c_str());
}

_string MakeTempFileName(const char* besideTarget)
{
    const std::string target = besideTarget && *besideTarget ? Native(besideTarget) : std::string();
    const std::string made = platform::MakeTempFile(target);
    // An empty text tells the caller that no file could be made.
    return made.empty() ? _string("") : _string(made.c_str());
}

int32_t GetFileAttr(const char* name)
{
    if (!name)
        return 0;
    const platform::FileStatus status = platform::GetFileStatus(Native(name), false);
    // 0 means a missing file as well as one without any of the flags.
    if (!status.exists)
        return 0;
    int32_t flags = 0;
    if (status.hidden)
        flags |= FILEATTR_HIDDEN;
    if (status.readOnly && !status.isLink)
        flags |= FILEATTR_READONLY;
    if (status.isFolder)
        flags |= FILEATTR_FOLDER;
    return flags;
}

bool SetFileAttr(const char* name, int32_t flags)
{
    if (!name)
        return false;
    const std::string native = Native(name);
    if (!platform::GetFileStatus(native, false).exists)
        return false;
    // Only the read-only flag is acted on. Other flags change nothing and still return true,
    // provided the file exists.
    return !(flags & FILEATTR_READONLY) || platform::SetReadOnly(native, true);
}

bool ClearFileAttr(const char* name, int32_t flags)
{
    if (!name)
        return false;
    const std::string native = Native(name);
    if (!platform::GetFileStatus(native, false).exists)
        return false;
    return !(flags & FILEATTR_READONLY) || platform::SetReadOnly(native, false);
}

int32_t EnumFiles(const char* folder, const char* pattern, const EnumFilesCallback& callback)
{
    if (!folder || !pattern)
        return 0;
    std::string display = folder;
    // Trailing separators go because Walk() puts its own in front of every name.
    while (!display.empty() && (display.back() == '\\' || display.back() == '/'))
        display.pop_back();
    std::string mask = pattern;
    std::string native = Native(display.empty() ? "." : display.c_str());
    // "." resolves to the empty text, which would make every child path absolute.
    if (native.empty())
        native = ".";
    // The pattern may carry a folder part. Folder "data\" with pattern "sub\*.txt" is walked as
    // "data\sub" with the mask "*.txt".
    const size_t sep = mask.find_last_of("\\/");
    if (sep != std::string::npos) {
        const std::string sub = mask.substr(0, sep);
        const std::optional<std::string> inside =
            platform::ResolvePath(sub, native, platform::PathScope::Confined);
        // A folder part that cannot be resolved under the confined scope matches nothing.
        if (!inside)
            return 0;
        native = *inside;
        display += "\\" + sub;
        mask = mask.substr(sep + 1);
    }
    const platform::FileStatus status = platform::GetFileStatus(native, false);
    if (!status.isFolder)
        return 0;
    return Walk(display, native, mask, callback);
}

bool DeleteFolder(const char* path)
{
    if (!path)
        return false;
    const std::string native = Native(path);
    // A link is not the folder: following it would delete somewhere else.
    if (!platform::GetFileStatus(native, false).isFolder)
        return false;
    // The top folder needs write access before its entries can go, and it must be empty before it
    // can be removed itself.
    platform::SetReadOnly(native, false);
    EmptyFolder(native);
    return platform::RemoveFolder(native);
}

const char* GetFileExtension(const char* path)
{
    if (!path)
        return "";
    const size_t dot = ExtensionDot(path);
    // Points into the caller's path, dot included, so it lives only as long as that path.
    return dot == std::string::npos ? "" : path + dot;
}

const char* GetFileName(const char* path)
{
    if (!path)
        return "";
    const size_t sep = LastSeparator(path);
    return sep == std::string::npos ? path : path + sep + 1;
}

char* GetPathDirectory(const char* path, char* buffer, size_t size)
{
    if (!path)
        path = "";
    const size_t sep = LastSeparator(path);
    // The separator is left out: "C:\a\b.txt" gives "C:\a". A bare file name gives the empty text.
    return CopyOut(path, sep == std::string::npos ? 0 : sep, buffer, size);
}

char* GetPathBaseName(const char* path, char* buffer, size_t size)
{
    if (!path)
        path = "";
    const char* name = GetFileName(path);
    const size_t dot = ExtensionDot(path);
    // The dot is counted from the start of the path and the length from the start of the name. In
    // "dir\map.old.txt" the name starts at 4 and the last dot is at 11, so 7 characters,
    // "map.old", are kept.
    const size_t length =
        dot == std::string::npos ? std::strlen(name) : static_cast<size_t>(path + dot - name);
    return CopyOut(name, length, buffer, size);
}

char* ReplaceFileExtension(char* path, size_t size, const char* extension)
{
    if (!path || !extension)
        return nullptr;
    const size_t dot = ExtensionDot(path);
    // The existing dot is kept, so the new extension is given without one. A path without an
    // extension gets the text appended exactly as passed.
    const size_t keep = dot == std::string::npos ? std::strlen(path) : dot + 1;
    const size_t extLength = std::strlen(extension);
    // "a.txt" with "ini" keeps 2 characters and adds 3, so the size must be at least 6 with the
    // terminator. On refusal the path is unchanged.
    if (keep + extLength >= size)
        return nullptr;
    std::memmove(path + keep, extension, extLength + 1);
    return path;
}

} // namespace km
