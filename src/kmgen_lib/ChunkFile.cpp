// The chunk file: opening in four modes, navigation over the links, data I/O, appends and deletes.
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/StoredRecord.h"

#include "platform/FaultInjection.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace km {

namespace {

// Stores and walks a tree of chunks in a single file, with sibling, parent and child links kept as
// absolute byte positions. One chunk is current: navigation reads a header, checks it against the
// file length and leaves the read position at that chunk's data, and the data calls then work from
// that position. The raw functions hide whether bytes come from a stream or from an image in
// memory. Appending puts a new header at the end of the file and patches the neighbour that links
// to it, so a chunk's data must be written before the next chunk is added. Deleting copies the
// remaining tree into a second file that replaces the first.
const char kMagic[4] = {'C', 'C', 'H', 'K'};

// The header in file order; encode and decode both follow this one table.
constexpr auto kHeaderRecord = rec::record<ChunkHeader>(
    "chunk header", rec::field("ownPos", &ChunkHeader::ownPos), rec::field("subPos", &ChunkHeader::subPos),
    rec::field("nextPos", &ChunkHeader::nextPos), rec::field("prevPos", &ChunkHeader::prevPos),
    rec::field("parentPos", &ChunkHeader::parentPos), rec::field("dataSize", &ChunkHeader::dataSize),
    rec::field("dataPos", &ChunkHeader::dataPos), rec::field("name", &ChunkHeader::name));
// Seven int32 fields and the name give 7 * 4 + 32 = 60. A field added to the table without a
// matching kSize stops the build instead of shifting every position in the file.
static_assert(kHeaderRecord.size == ChunkHeader::kSize);

// The name field of a chunk made by addChunk before it is named: BA AD F0 0D eight times.
const uint8_t kFreshName[ChunkHeader::kNameSize] = {
    0xBA, 0xAD, 0xF0, 0x0D, 0xBA, 0xAD, 0xF0, 0x0D, 0xBA, 0xAD, 0xF0, 0x0D, 0xBA, 0xAD, 0xF0, 0x0D,
    0xBA, 0xAD, 0xF0, 0x0D, 0xBA, 0xAD, 0xF0, 0x0D, 0xBA, 0xAD, 0xF0, 0x0D, 0xBA, 0xAD, 0xF0, 0x0D,
};

// Deeper trees than this exist in no file the program writes; the copy recursion stops there.
constexpr int kMaxTreeDepth = 1000;

// Compares whole names after folding both sides, so a prefix does not match. An empty name matches
// a chunk whose name is empty, as a chunk is between addChunk() and setChunkName().
bool nameMatches(const ChunkHeader& header, const char* name)
{
    const std::string own = header.getName();
    const size_t n = std::strlen(name);
    if (own.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (platform::FoldCase(own[i]) != platform::FoldCase(name[i]))
            return false;
    return true;
}

} // namespace

// ---- header

void ChunkHeader::encode(uint8_t (&bytes)[kSize]) const
{
    kHeaderRecord.write(*this, bytes);
}

void ChunkHeader::decode(const uint8_t (&bytes)[kSize])
{
    kHeaderRecord.read(*this, bytes, kSize);
}

std::string ChunkHeader::getName() const
{
    // The search is bounded by the field, so a name read from a file with 32 non-zero bytes comes
    // back as 32 characters instead of running on into other memory.
    const void* end = std::memchr(name, 0, kNameSize);
    const size_t n = end ? static_cast<const uint8_t*>(end) - name : kNameSize;
    return std::string(reinterpret_cast<const char*>(name), n);
}

// ---- opening and closing

CChunkFile::CChunkFile() = default;

// The result of close() is lost here. A caller that must know whether its last bytes were flushed
// has to call close() itself first.
CChunkFile::~CChunkFile()
{
    close();
}

// Longer messages are cut to 255 characters plus the terminator. Neither open() nor close() clears
// the text, so it is meaningful only right after a call that failed, and some failures leave the
// earlier text in place.
void CChunkFile::setErrorText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(errorText, sizeof errorText, format, args);
    va_end(args);
}

// Closes what was open before looking at the arguments, so a failed open leaves the object closed.
// The member mode stays kClosed until the end, which makes rawRead() and rawWrite() use the stream
// during setup, even for a memory image.
bool CChunkFile::open(const char* name, int openMode)
{
    close();
    const char* streamMode = nullptr;
    switch (openMode) {
    case kRead:
    case kMemoryImage:
        streamMode = "rb";
        break;
    case kUpdate:
        streamMode = "r+b";
        break;
    case kCreate:
        streamMode = "w+b";
        break;
    default:
        setErrorText("CChunkFile::open; mode %d unknown...", openMode);
        return false;
    }
    if (!name)
        return false;
    path = name;
    const bool writing = openMode == kUpdate || openMode == kCreate;
    // Tested before fopen, because "w+b" empties an existing file as soon as it is opened.
    if (writing && platform::WriteStepFails(platform::WriteStep::Open))
        return false;
    file = std::fopen(platform::NativePath(name).c_str(), streamMode);
    if (!file)
        return false;
    lastWasWrite = false;
    fileLength = 0;
    if (openMode == kCreate) {
        // rawWrite() also raises fileLength to 4, which is where the first addChunk() places its
        // header.
        if (rawWrite(kMagic, 4) != 4) {
            close();
            return false;
        }
    } else {
        // Measures the file and rewinds it. Positions in headers are int32, so a file longer than
        // 2147483647 bytes could not be addressed and is refused.
        if (std::fseek(file, 0, SEEK_END) != 0 || (fileLength = std::ftell(file)) < 0 ||
            fileLength > std::numeric_limits<int32_t>::max() || std::fseek(file, 0, SEEK_SET) != 0) {
            setErrorText("CChunkFile::open: file: '%s': too large or unreadable, closing file...", name);
            close();
            return false;
        }
        char magic[4];
        if (rawRead(1, 4, magic) != 4 || std::memcmp(magic, kMagic, 4) != 0) {
            setErrorText("CChunkFile::open: file: '%s': header invalid, closing file...", name);
            close();
            return false;
        }
        if (openMode == kMemoryImage) {
            // Magic included, so image offsets equal file positions.
            image.resize(static_cast<size_t>(fileLength));
            const bool read = std::fseek(file, 0, SEEK_SET) == 0 &&
                              std::fread(image.data(), 1, image.size(), file) == image.size();
            // The image replaces the stream from here on. With file null, hasFile() is true only
            // because mode becomes kMemoryImage below.
            std::fclose(file);
            file = nullptr;
            if (!read) {
                close();
                return false;
            }
            // Leaves the cursor behind the magic, where the stream modes stand after their check.
            imageCursor = 4;
        }
    }
    // Set before gotoChunkAtPos(), since hasFile() and the raw functions need it to find a memory
    // image.
    mode = static_cast<int16_t>(openMode);
    seeked = false;
    if (openMode != kCreate)
        gotoChunkAtPos(4); // a file holding only the magic has no current chunk
    return true;
}

// Can be called on a closed object, where it only resets state and answers true. The path and the
// error text are kept.
bool CChunkFile::close()
{
    damagedLink = false;
    bool flushed = true;
    if (file) {
        // Buffered bytes reach the file only now: a failure here loses what was written.
        const bool wrote = mode == kUpdate || mode == kCreate;
        // Runs before fclose so that a simulated flush failure can still act on the open stream.
        if (wrote && platform::WriteStepFails(platform::WriteStep::Flush)) {
            platform::LoseWrittenBytes(file);
            flushed = false;
        }
        // fclose stands first in the condition so that the stream is closed even when flushed is
        // already false.
        flushed = std::fclose(file) == 0 && flushed;
    }
    file = nullptr;
    image.clear();
    image.shrink_to_fit();
    imageCursor = 0;
    // The old header stays in current, but with valid false the navigation and data calls refuse
    // to use it.
    valid = false;
    seeked = false;
    mode = kClosed;
    fileLength = 0;
    savedFilePos = -1;
    return flushed;
}

// ---- raw access

size_t CChunkFile::rawRead(size_t size, size_t count, void* buffer)
{
    if (size == 0 || count == 0)
        return 0;
    // The image branch copies what is left and returns complete items, as fread does. With 10
    // bytes left, size 4 and count 3 it copies 10 bytes, moves the cursor by 10 and returns 2.
    if (mode == kMemoryImage) {
        // rawSeek() may have put the cursor behind the end of the image; the test keeps the
        // unsigned subtraction from wrapping.
        const size_t available = imageCursor < image.size() ? image.size() - imageCursor : 0;
        const size_t n = std::min(available, size * count);
        if (n > 0)
            std::memcpy(buffer, image.data() + imageCursor, n);
        imageCursor += n;
        return n / size;
    }
    if (!file)
        return 0;
    if (lastWasWrite)
        std::fseek(file, 0, SEEK_CUR); // a read may not follow a write without a seek
    lastWasWrite = false;
    return std::fread(buffer, size, count, file);
}

size_t CChunkFile::rawWrite(const void* buffer, size_t n)
{
    if (!file || n == 0)
        return 0;
    // Output may not directly follow input on an update stream either. A seek by 0 from the
    // current position meets that rule without moving.
    if (!lastWasWrite)
        std::fseek(file, 0, SEEK_CUR);
    lastWasWrite = true;
    if (platform::WriteStepFails(platform::WriteStep::Write))
        return 0;
    const size_t written = std::fwrite(buffer, 1, n, file);
    // Only ever grows: rewriting a header in the middle of the file leaves the length alone.
    // addChunk() and writeChunkData() rely on it as the end of the file without having to seek
    // there.
    fileLength = std::max<int64_t>(fileLength, std::ftell(file));
    return written;
}

bool CChunkFile::rawSeek(int64_t offset, int origin)
{
    if (mode == kMemoryImage) {
        const int64_t base = origin == 0   ? 0
                             : origin == 1 ? static_cast<int64_t>(imageCursor)
                                           : static_cast<int64_t>(image.size());
        if (origin < 0 || origin > 2 || base + offset < 0)
            return false;
        // A position behind the end is accepted, as with a stream; the next rawRead() then returns
        // 0.
        imageCursor = static_cast<size_t>(base + offset);
        return true;
    }
    if (!file || origin < 0 || origin > 2)
        return false;
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    // Positions of the format are 32-bit, so a long offset holds every one of them.
    if (offset < std::numeric_limits<long>::min() || offset > std::numeric_limits<long>::max() ||
        std::fseek(file, static_cast<long>(offset), whence) != 0)
        return false;
    // The seek just made already separates a write from a following read, so no further one is
    // needed.
    lastWasWrite = false;
    return true;
}

int64_t CChunkFile::rawTell()
{
    if (mode == kMemoryImage)
        return static_cast<int64_t>(imageCursor);
    // The -1 for a missing file is the same value that marks an empty savedFilePos, so
    // restoreFilePos() ignores it.
    return file ? std::ftell(file) : -1;
}

// There is a single slot, so a second save replaces the first. It holds the byte position but not
// the current chunk; that needs saveChunk() and restoreChunk().
void CChunkFile::saveFilePos()
{
    savedFilePos = rawTell();
}

void CChunkFile::restoreFilePos()
{
    if (savedFilePos >= 0)
        rawSeek(savedFilePos, 0);
}

// ---- headers and navigation

bool CChunkFile::readHeaderAt(int32_t position, ChunkHeader& out)
{
    // Decodes into the caller's header and leaves current alone, so that gotoChunkAtPos() can
    // check the fields before it accepts them.
    uint8_t bytes[ChunkHeader::kSize];
    if (position < 0 || !rawSeek(position, 0) || rawRead(1, ChunkHeader::kSize, bytes) != ChunkHeader::kSize)
        return false;
    out.decode(bytes);
    return true;
}

// Seeks to the header's own position, so it serves both new headers and rewrites. The file
// position ends 60 bytes further on, which is the data start of a chunk made by addChunk() or
// addSubChunk().
bool CChunkFile::writeHeader(const ChunkHeader& header)
{
    uint8_t bytes[ChunkHeader::kSize];
    header.encode(bytes);
    return rawSeek(header.ownPos, 0) && rawWrite(bytes, ChunkHeader::kSize) == ChunkHeader::kSize;
}

// The single gate through which a header read from the file becomes current. On failure valid
// turns false while current keeps the earlier header, so a caller that wants its old chunk back
// must have saved it.
bool CChunkFile::gotoChunkAtPos(int32_t position)
{
    if (!hasFile()) {
        setErrorText("CChunkFile::gotoChunkAtPos; no file...");
        return false;
    }
    ChunkHeader header;
    if (!readHeaderAt(position, header)) {
        valid = false;
        return false;
    }
    // Every position and length of a header must lie inside the file, so no reader ever trusts a
    // size that the file does not have.
    auto link = [&](int32_t pos) { return pos == 0 || (pos >= 4 && pos <= fileLength - ChunkHeader::kSize); };
    // The stored ownPos must equal the position asked for, which rejects a jump into the middle of
    // data. In a file of 72 bytes, a chunk at 4 with dataPos 64 may have 8 bytes of data but not
    // 9, and a link may be at most 72 - 60 = 12. The sum is made in 64 bits so that it cannot
    // overflow.
    if (header.ownPos != position || header.dataSize < 0 || header.dataPos < 4 ||
        static_cast<int64_t>(header.dataPos) + header.dataSize > fileLength || !link(header.subPos) ||
        !link(header.nextPos) || !link(header.prevPos) || !link(header.parentPos)) {
        valid = false;
        setErrorText("CChunkFile::gotoChunkAtPos; header at %d invalid...", position);
        return false;
    }
    current = header;
    valid = true;
    // This puts the read position where readChunkData() demands it, so data can be read straight
    // after any successful step.
    rawSeek(current.dataPos, 0);
    return true;
}

// Reads the header again from the file, so changes written since it was saved are picked up. The
// read position moves to the data start; callers that need the old position must seek after this
// call.
bool CChunkFile::restoreChunk(const ChunkHeader& saved)
{
    current = saved;
    return gotoChunkAtPos(saved.ownPos);
}

// Every header this library writes goes to the end of the file, and a copy is written depth
// first: a next sibling and a first sub-chunk always lie behind the chunk that names them, a
// previous sibling and a parent before it. A link that breaks this is damage and no link, so each
// kind of step moves one way through the file and no walk, however a reader combines the steps
// of one direction, can come back to a chunk it has left.
int32_t CChunkFile::linkedPos(const char* operation, int32_t ChunkHeader::*link)
{
    // A chunk that links to itself counts as damage, since both comparisons are strict. For a
    // chunk at 64, nextPos 124 is followed, nextPos 64 or 4 is damage, and prevPos 4 is followed.
    const int32_t position = current.*link;
    const bool behind = link == &ChunkHeader::nextPos || link == &ChunkHeader::subPos;
    damagedLink = position != 0 && !(behind ? position > current.ownPos : position < current.ownPos);
    if (!damagedLink)
        return position;
    setErrorText("CChunkFile::%s; the chunk at %d links the wrong way (to %d)...", operation, current.ownPos,
                 position);
    // Callers see the same 0 as for a missing link. To tell the two apart they look at damagedLink
    // or at the link field itself.
    return 0;
}

// Follows one link of the current chunk's header; false when there is no such chunk.
bool CChunkFile::gotoLinkedChunk(const char* operation, int32_t ChunkHeader::*link)
{
    if (!hasFile()) {
        setErrorText("CChunkFile::%s; no file...", operation);
        return false;
    }
    if (!valid)
        return false;
    // A position of 0 returns before gotoChunkAtPos(), which would set valid to false; this is how
    // a missing link leaves the current chunk usable.
    const int32_t position = linkedPos(operation, link);
    return position != 0 && gotoChunkAtPos(position);
}

bool CChunkFile::gotoSubChunk()
{
    return gotoLinkedChunk("gotoSubChunk", &ChunkHeader::subPos);
}

bool CChunkFile::gotoParentChunk()
{
    return gotoLinkedChunk("gotoParentChunk", &ChunkHeader::parentPos);
}

bool CChunkFile::gotoNextChunk()
{
    return gotoLinkedChunk("gotoNextChunk", &ChunkHeader::nextPos);
}

bool CChunkFile::gotoPrevChunk()
{
    return gotoLinkedChunk("gotoPrevChunk", &ChunkHeader::prevPos);
}

// Follows one link of every header in turn to the end of the row. Links point one way, so the
// walk ends; the step limit (more steps than the file can hold chunks) is a second guard.
bool CChunkFile::gotoRowEnd(const char* operation, int32_t ChunkHeader::*link)
{
    if (!hasFile()) {
        setErrorText("CChunkFile::%s; no file...", operation);
        return false;
    }
    if (!valid)
        return false;
    // The limit comes from the file size: three empty chunks make 4 + 3 * 60 = 184 bytes, and
    // maxChunks() gives 184 / 60 + 1 = 4. The end of the row is tested before the limit.
    for (int32_t steps = maxChunks();; --steps) {
        const int32_t position = linkedPos(operation, link);
        if (position == 0) {
            if (current.*link != 0)
                return false; // a link the wrong way ends the row as damage
            // Already at the end: the read position still moves to the chunk's data, as any
            // step onto a chunk does.
            rawSeek(current.dataPos, 0);
            return true;
        }
        if (steps <= 0) {
            setErrorText("CChunkFile::%s; chunk links loop...", operation);
            return false;
        }
        if (!gotoChunkAtPos(position))
            return false;
    }
}

// Moves within the sibling row of the current chunk, at whatever depth that is, and not to the
// first chunk of the file.
bool CChunkFile::gotoFirstChunk()
{
    return gotoRowEnd("gotoFirstChunk", &ChunkHeader::prevPos);
}

bool CChunkFile::gotoLastChunk()
{
    return gotoRowEnd("gotoLastChunk", &ChunkHeader::nextPos);
}

// Searches the whole sibling row from its first chunk, so it can find the current chunk or one
// before it. With several equal names the first in the row wins; findNextChunk() reaches the
// others.
bool CChunkFile::findChunk(const char* name)
{
    if (!hasFile() || !name || !valid)
        return false;
    const ChunkHeader saved = current;
    if (gotoFirstChunk()) {
        for (int32_t steps = maxChunks(); steps > 0; --steps) {
            if (nameMatches(current, name))
                return true;
            const int32_t next = linkedPos("findChunk", &ChunkHeader::nextPos);
            if (next == 0 || !gotoChunkAtPos(next))
                break;
        }
    }
    // Goes through gotoChunkAtPos() and not linkedPos(), so linkDamaged() still reports a bad link
    // that ended the search.
    restoreChunk(saved);
    return false;
}

// Starts behind the current chunk, which is never itself a match. Calling it repeatedly after
// findChunk() visits further chunks of the same name.
bool CChunkFile::findNextChunk(const char* name)
{
    if (!hasFile()) {
        setErrorText("CChunkFile::findNextChunk; no file...");
        return false;
    }
    if (!valid) {
        setErrorText("CChunkFile::findNextChunk; chunk invalid...");
        return false;
    }
    if (!name)
        return false;
    const ChunkHeader saved = current;
    // Unlike gotoRowEnd(), running out of steps here simply counts as not found.
    for (int32_t steps = maxChunks(); steps > 0; --steps) {
        const int32_t next = linkedPos("findNextChunk", &ChunkHeader::nextPos);
        if (next == 0 || !gotoChunkAtPos(next))
            break;
        if (nameMatches(current, name))
            return true;
    }
    restoreChunk(saved);
    return false;
}

bool CChunkFile::gotoChunkPathList(const char* const* names)
{
    if (!hasFile() || !names || !names[0])
        return false;
    // Saved once for the whole path: a failed findChunk() on a lower level returns only to that
    // level's first sub-chunk, not to where the caller stood.
    const ChunkHeader saved = current;
    const bool wasValid = valid;
    // Position 4 is the first chunk behind the magic, so a path starts at the top level wherever
    // the current chunk lies. Each further name steps down to the first sub-chunk and searches
    // that row.
    bool found = gotoChunkAtPos(4) && findChunk(names[0]);
    for (int i = 1; found && names[i]; ++i)
        found = gotoSubChunk() && findChunk(names[i]);
    if (found)
        return true;
    if (wasValid)
        restoreChunk(saved);
    else
        valid = false;
    return false;
}

// ---- queries

int32_t CChunkFile::getChunkDataSize()
{
    if (!hasFile()) {
        setErrorText("CChunkFile::getChunkDataSize; no file...");
        return -1;
    }
    if (!valid) {
        setErrorText("CChunkFile::getChunkDataSize; chunk invalid...");
        return -1;
    }
    return current.dataSize;
}

int32_t CChunkFile::getChunkPos()
{
    if (!hasFile()) {
        setErrorText("CChunkFile::getChunkPos; no file...");
        return -1;
    }
    return valid ? current.ownPos : -1;
}

// The current chunk and the siblings behind it; moves to the last one counted.
int CChunkFile::countRow(const char* operation)
{
    // The current chunk counts as the first, so the result is at least 1. A damaged link ends the
    // count early, and the chunks before it are still counted.
    int count = 1;
    for (int32_t next = linkedPos(operation, &ChunkHeader::nextPos);
         next != 0 && count < maxChunks() && gotoChunkAtPos(next); next = linkedPos(operation, &ChunkHeader::nextPos))
        ++count;
    return count;
}

// Counts the current chunk's whole row, itself included, and puts back both the chunk and the read
// position.
int16_t CChunkFile::getChunkCount()
{
    if (!hasFile() || !valid)
        return -1;
    const ChunkHeader saved = current;
    const int64_t position = rawTell();
    int count = 0;
    if (gotoFirstChunk())
        count = countRow("getChunkCount");
    restoreChunk(saved);
    // Must follow restoreChunk(), which moves the read position to the start of the data; a caller
    // halfway through its data would otherwise read from the beginning again.
    rawSeek(position, 0);
    // The return type holds at most 32767, so a longer row reports that number instead of wrapping
    // to a negative one.
    return static_cast<int16_t>(std::min(count, static_cast<int>(std::numeric_limits<int16_t>::max())));
}

// Answers 0 for a closed file or an invalid chunk as well, where getChunkCount() answers -1.
int16_t CChunkFile::getSubChunkCount()
{
    if (!hasFile() || !valid || current.subPos == 0)
        return 0;
    const ChunkHeader saved = current;
    const int64_t position = rawTell();
    int count = 0;
    if (gotoSubChunk())
        count = countRow("getSubChunkCount");
    restoreChunk(saved);
    rawSeek(position, 0);
    return static_cast<int16_t>(std::min(count, static_cast<int>(std::numeric_limits<int16_t>::max())));
}

// ---- reading data

bool CChunkFile::readChunkData(int32_t n, void* buffer)
{
    if (!hasFile()) {
        setErrorText("CChunkFile::readChunkData; no file...");
        return false;
    }
    if (!valid) {
        setErrorText("CChunkFile::readChunkData; chunk invalid...");
        return false;
    }
    // The position is taken from the stream or image, not from a member, so rawRead() and
    // rawSeek() calls by a user of the class shift what is read next.
    const int64_t position = rawTell();
    const int64_t begin = current.dataPos;
    const int64_t end = begin + current.dataSize;
    // All n bytes must lie inside the data; a request that passes the end reads nothing. With
    // dataPos 64 and dataSize 8, reading 4 bytes at 68 works and 5 bytes fail.
    if (n < 0 || position < begin || position + n > end) {
        setErrorText("CChunkFile::readChunkData; file-ptr invalid...");
        return false;
    }
    // Reading 0 bytes succeeds without touching the buffer, so a null buffer is allowed then, as
    // for the empty vector of a chunk without data in copyChunkTree().
    return n == 0 || rawRead(1, static_cast<size_t>(n), buffer) == static_cast<size_t>(n);
}

bool CChunkFile::readChunkString(char* buffer, int32_t n, size_t bufferSize)
{
    if (!buffer || bufferSize == 0)
        return false;
    // A fixed length copies the bytes as they are. The result is terminated only if the data holds
    // a zero byte, so callers must not assume a C string.
    if (n > 0) {
        if (static_cast<size_t>(n) > bufferSize) {
            setErrorText("CChunkFile::readChunkString; %d bytes do not fit a buffer of %zu...", n,
                         bufferSize);
            return false;
        }
        return readChunkData(n, buffer);
    }
    // Reads byte by byte, because the length is known only once the zero is met. A negative n also
    // ends up here.
    for (size_t i = 0; i < bufferSize; ++i) {
        if (!readChunkData(1, buffer + i)) {
            buffer[i] = 0;
            return false;
        }
        if (buffer[i] == 0)
            return true;
    }
    // The last byte read gives way to the terminator: the text "abcd" and a buffer of 4 leave
    // "abc" and a failure, with the read position 4 bytes further on.
    buffer[bufferSize - 1] = 0;
    setErrorText("CChunkFile::readChunkString; text longer than its buffer of %zu...", bufferSize);
    return false;
}

// Typed reads and writes of the chunk's data, little-endian through the one byte codec.
template <class T> bool CChunkFile::readValue(T& v)
{
    // Goes through a local array so that v keeps its value when the read fails. The >> operators
    // drop the result, so a chain of them shows a failure only by unchanged variables.
    uint8_t b[sizeof(T)];
    if (!readChunkData(sizeof(T), b))
        return false;
    v = bytes::get<T>(b);
    return true;
}

template <class T> bool CChunkFile::writeValue(T v)
{
    // The value passes through writeChunkData(), so it is subject to the same choice between
    // overwriting and growing.
    uint8_t b[sizeof(T)];
    bytes::put<T>(b, v);
    return writeChunkData(b, sizeof(T));
}

bool CChunkFile::readInt32(int32_t& v)
{
    return readValue(v);
}

bool CChunkFile::readUInt32(uint32_t& v)
{
    return readValue(v);
}

bool CChunkFile::readFloat(float& v)
{
    return readValue(v);
}

bool CChunkFile::readInt16(int16_t& v)
{
    return readValue(v);
}

bool CChunkFile::readUInt16(uint16_t& v)
{
    return readValue(v);
}

// The offset must name an existing byte: one equal to the data size is refused, and a chunk
// without data cannot be sought at all. Appending needs no seek.
bool CChunkFile::seekChunkData(int32_t offset)
{
    if (!hasFile()) {
        setErrorText("CChunkFile::seekChunkData; no file...");
        return false;
    }
    if (!valid) {
        setErrorText("CChunkFile::seekChunkData; chunk invalid...");
        return false;
    }
    if (offset < 0 || offset >= current.dataSize) {
        setErrorText("CChunkFile::seekChunkData; chunk size: %d, ofs: %d...", current.dataSize, offset);
        return false;
    }
    if (!rawSeek(static_cast<int64_t>(current.dataPos) + offset, 0))
        return false;
    // Tells the next writeChunkData() to write at this position instead of at the end of the data.
    seeked = true;
    return true;
}

// ---- writing

bool CChunkFile::isWritable(const char* operation)
{
    if (!hasFile()) {
        setErrorText("CChunkFile::%s; no file...", operation);
        return false;
    }
    if (mode != kUpdate && mode != kCreate) {
        setErrorText("CChunkFile::%s; file opened for reading only...", operation);
        return false;
    }
    return true;
}

// Makes the new chunk current and writes it at its ownPos, which callers set to the old end of the
// file; the write then extends fileLength by 60.
bool CChunkFile::appendHeader(ChunkHeader header)
{
    current = header;
    valid = true;
    return writeHeader(current);
}

// Appends a sibling at the end of the current chunk's row and makes it current. Say the file holds
// one chunk at 4 with 8 bytes of data and so is 72 bytes long: that chunk gets nextPos 72, and the
// new one gets ownPos 72, prevPos 4 and dataPos 132.
bool CChunkFile::addChunk()
{
    if (!isWritable("addChunk"))
        return false;
    // Chunks exist but none is current (a navigation failed): the new chunk joins the top level
    // instead of starting a second, unreachable first chunk.
    if (!valid && fileLength > 4 && !gotoChunkAtPos(4))
        return false;
    const int64_t end = fileLength;
    // Keeps the new dataPos, end + 60, within int32. Later growth of the data is checked in
    // writeChunkData().
    if (end > std::numeric_limits<int32_t>::max() - ChunkHeader::kSize) {
        setErrorText("CChunkFile::addChunk; file too large...");
        return false;
    }
    ChunkHeader header;
    // Still false only when the file holds nothing but the magic; the new chunk then has no
    // sibling and no parent, and lands at position 4.
    if (valid) {
        if (!gotoLastChunk())
            return false;
        header.prevPos = current.ownPos;
        header.parentPos = current.parentPos;
        current.nextPos = static_cast<int32_t>(end);
        if (!writeHeader(current))
            return false;
    }
    header.ownPos = static_cast<int32_t>(end);
    header.dataPos = header.ownPos + ChunkHeader::kSize;
    std::memcpy(header.name, kFreshName, sizeof header.name);
    // A zero first byte makes the name empty, while the other 31 bytes keep the fill pattern until
    // setChunkName() overwrites some of them.
    header.name[0] = 0;
    return appendHeader(header);
}

bool CChunkFile::addChunk(const char* name)
{
    return addChunk() && setChunkName(name);
}

// Appends a chunk as the last sub-chunk of the current one and makes it current. A second
// sub-chunk of the same parent therefore needs addChunk(), or gotoParentChunk() first; calling
// this again nests one level deeper.
bool CChunkFile::addSubChunk()
{
    if (!isWritable("addSubChunk") || !valid)
        return false;
    // Kept now because current may move to the last existing sub-chunk below.
    const int32_t parent = current.ownPos;
    const int64_t end = fileLength;
    if (end > std::numeric_limits<int32_t>::max() - ChunkHeader::kSize) {
        setErrorText("CChunkFile::addSubChunk; file too large...");
        return false;
    }
    int32_t previous = 0;
    // Either the last sub-chunk or the parent must point to the new chunk. With a parent at 4 and
    // a file of 64 bytes, the first sub-chunk sets the parent's subPos to 64. The second, at 124,
    // sets nextPos of the chunk at 64 and leaves the parent untouched.
    if (current.subPos != 0) {
        if (!gotoSubChunk() || !gotoLastChunk())
            return false;
        previous = current.ownPos;
        current.nextPos = static_cast<int32_t>(end);
    } else {
        current.subPos = static_cast<int32_t>(end);
    }
    if (!writeHeader(current))
        return false;
    // The new header starts as a copy of the one just written: only the first name byte is cleared.
    ChunkHeader header = current;
    header.ownPos = static_cast<int32_t>(end);
    header.subPos = 0;
    header.nextPos = 0;
    header.prevPos = previous;
    header.parentPos = parent;
    header.dataSize = 0;
    header.dataPos = header.ownPos + ChunkHeader::kSize;
    header.name[0] = 0;
    return appendHeader(header);
}

bool CChunkFile::addSubChunk(const char* name)
{
    return addSubChunk() && setChunkName(name);
}

// Keeps at most 31 characters, so a name of 40 is cut and its zero lands in the last byte of the
// field. A null name gives an empty one. Bytes behind the terminator stay as they were.
bool CChunkFile::setChunkName(const char* name)
{
    if (!valid) {
        setErrorText("CChunkFile::setChunkName; no valid current chunk...");
        return false;
    }
    const size_t n = name ? std::min<size_t>(std::strlen(name), ChunkHeader::kNameSize - 1) : 0;
    if (n > 0)
        std::memcpy(current.name, name, n);
    current.name[n] = 0;
    return writeHeader(current);
}

// With no current chunk there is nothing to write, and that counts as success.
bool CChunkFile::writeChunkHeader()
{
    return !valid || writeHeader(current);
}

// Has two behaviours: right after seekChunkData() it overwrites existing bytes, otherwise it
// appends to the data wherever the read position is. Writing 0 bytes is allowed with a null
// pointer.
bool CChunkFile::writeChunkData(const void* memory, int32_t n)
{
    const bool inPlace = seeked;
    // Cleared before any check, so one seek covers one call, even a failed one. Two values to be
    // overwritten in a row need a seek before each; without it the second would be treated as an
    // append.
    seeked = false;
    if (!hasFile()) {
        setErrorText("CChunkFile::writeChunkData; no file...");
        return false;
    }
    if (!valid) {
        setErrorText("CChunkFile::writeChunkData; chunk invalid...");
        return false;
    }
    if (!isWritable("writeChunkData") || n < 0 || (!memory && n > 0))
        return false;
    const int64_t dataEnd = static_cast<int64_t>(current.dataPos) + current.dataSize;
    if (inPlace) {
        // Overwriting stays inside the data: behind it lies the next chunk.
        const int64_t position = rawTell();
        if (position < current.dataPos || position + n > dataEnd) {
            setErrorText("CChunkFile::writeChunkData; %d bytes pass the end of the chunk's data...", n);
            return false;
        }
        return rawWrite(memory, static_cast<size_t>(n)) == static_cast<size_t>(n);
    }
    // Data grows only while its chunk is the last one in the file.
    if (dataEnd != fileLength) {
        setErrorText("CChunkFile::writeChunkData; chunk is not the last one, its data can't grow...");
        return false;
    }
    if (dataEnd + n > std::numeric_limits<int32_t>::max()) {
        setErrorText("CChunkFile::writeChunkData; file too large...");
        return false;
    }
    // Appending 4 bytes to a chunk at 4 with 8 bytes of data writes at 72, raises dataSize to 12,
    // rewrites the header at 4 and leaves the position at 76.
    const size_t written = rawSeek(dataEnd, 0) ? rawWrite(memory, static_cast<size_t>(n)) : 0;
    // Counts what was really written, so the header matches the file after a short write, though
    // the call still answers false.
    current.dataSize += static_cast<int32_t>(written);
    const bool header = writeHeader(current);
    // writeHeader() left the position behind the header; this returns it to the end of the data.
    rawSeek(static_cast<int64_t>(current.dataPos) + current.dataSize, 0);
    return written == static_cast<size_t>(n) && header;
}

// With n = 0 the text is written with its terminator, so "ab" takes 3 bytes and readChunkString()
// with n = 0 reads it back. A positive n gives a field of exactly that size: "ab" with n = 5 is
// padded by three zeros, and "abc" with n = 2 is stored as "ab" without a terminator.
bool CChunkFile::writeChunkString(const char* text, int32_t n)
{
    if (!text)
        text = "";
    if (n == 0)
        return writeChunkData(text, static_cast<int32_t>(std::strlen(text) + 1));
    if (n < 0)
        return false;
    // n bytes of the text, zero-filled behind its end: nothing is read beyond the text.
    std::vector<char> bytes(static_cast<size_t>(n), 0);
    const void* end = std::memchr(text, 0, static_cast<size_t>(n));
    const size_t length = end ? static_cast<const char*>(end) - text : static_cast<size_t>(n);
    std::memcpy(bytes.data(), text, length);
    return writeChunkData(bytes.data(), n);
}

bool CChunkFile::writeInt32(int32_t v)
{
    return writeValue(v);
}

bool CChunkFile::writeUInt32(uint32_t v)
{
    return writeValue(v);
}

bool CChunkFile::writeFloat(float v)
{
    return writeValue(v);
}

bool CChunkFile::writeInt16(int16_t v)
{
    return writeValue(v);
}

bool CChunkFile::writeUInt16(uint16_t v)
{
    return writeValue(v);
}

// ---- deleting

bool CChunkFile::copyChunkTree(CChunkFile& source, CChunkFile& destination, int depth, int& destinationDepth,
                               const std::vector<int32_t>& dropped, int32_t& budget)
{
    if (depth > kMaxTreeDepth) {
        source.setErrorText("CChunkFile::copyChunkTree; chunks nested deeper than %d...", kMaxTreeDepth);
        return false;
    }
    for (;;) {
        // The budget is shared by the whole recursion and drops by one for each chunk visited,
        // dropped ones included.
        if (--budget < 0) {
            source.setErrorText("CChunkFile::copyChunkTree; chunk links loop...");
            return false;
        }
        // A reference, not a copy: it changes as source moves. After the recursion
        // gotoParentChunk() brings the same chunk back.
        const ChunkHeader& chunk = source.current;
        // The descent into sub-chunks lies inside this branch, so skipping a chunk leaves out
        // everything below it.
        if (std::find(dropped.begin(), dropped.end(), chunk.ownPos) == dropped.end()) {
            // destinationDepth is the level of the chunk last added. After a chunk with nested
            // sub-chunks it is deeper than depth, so the destination climbs until addChunk()
            // appends to the right row.
            while (destinationDepth > depth) {
                if (!destination.gotoParentChunk())
                    return false;
                --destinationDepth;
            }
            // Equal depth adds a sibling. Otherwise the destination stands on the parent, one
            // level up, and this is the first sub-chunk kept, even if earlier ones were dropped.
            const bool added = destinationDepth == depth ? destination.addChunk() : destination.addSubChunk();
            if (!added)
                return false;
            destinationDepth = depth;
            // gotoChunkAtPos() has checked dataSize against the file length, so the size is
            // neither negative nor larger than the source file.
            std::vector<uint8_t> data(static_cast<size_t>(chunk.dataSize));
            // The data must be complete before the descent, because a chunk cannot grow once its
            // first sub-chunk lies behind it.
            if (!source.rawSeek(chunk.dataPos, 0) || !source.readChunkData(chunk.dataSize, data.data()) ||
                !destination.setChunkName(chunk.getName().c_str()) ||
                !destination.writeChunkData(data.data(), chunk.dataSize))
                return false;
            if (chunk.subPos != 0) {
                if (!source.gotoSubChunk() ||
                    !copyChunkTree(source, destination, depth + 1, destinationDepth, dropped, budget) ||
                    !source.gotoParentChunk())
                    return false;
            }
        }
        // Tested on the field itself, because gotoNextChunk() also answers false for a damaged
        // link, and that must fail the copy instead of ending it early as if complete.
        if (source.current.nextPos == 0)
            return true;
        if (!source.gotoNextChunk())
            return false;
    }
}

bool CChunkFile::copyFileWithout(const std::string& source, const std::string& destination,
                                 const std::vector<int32_t>& dropped)
{
    CChunkFile from, to;
    if (!from.open(source.c_str(), kRead)) {
        setErrorText("CChunkFile::deleteChunk; can't open '%s' for reading...", source.c_str());
        return false;
    }
    if (!to.open(destination.c_str(), kCreate)) {
        setErrorText("CChunkFile::deleteChunk; can't create '%s'...", destination.c_str());
        return false;
    }
    // A source with only the magic has no current chunk; the copy then consists of the magic
    // alone.
    if (from.valid) {
        int depth = 0;
        int32_t budget = from.maxChunks();
        if (!copyChunkTree(from, to, 0, depth, dropped, budget)) {
            setErrorText("CChunkFile::deleteChunk; copy failed: %s / %s", from.errorText, to.errorText);
            return false;
        }
    }
    // Flushed and checked while the stream is still open, so that a write error keeps
    // deleteChunk() from replacing the original with an incomplete copy.
    const bool flushed = std::fflush(to.file) == 0 && !std::ferror(to.file);
    to.close();
    if (!flushed)
        setErrorText("CChunkFile::deleteChunk; can't write '%s'...", destination.c_str());
    return flushed;
}

bool CChunkFile::deleteChunk(int32_t position)
{
    if (!hasFile()) {
        setErrorText("CChunkFile::deleteChunk; no file...");
        return false;
    }
    // Worked out before close(), which makes the current chunk invalid.
    const int32_t drop = position != 0 ? position : (valid ? current.ownPos : 0);
    if (drop == 0) {
        setErrorText("CChunkFile::deleteChunk; chunk invalid...");
        return false;
    }
    const std::string name = path;
    const std::string target = platform::NativePath(name);
    // Buffered bytes have to be in the file before copyFileWithout() opens it again by name. From
    // here on a failure returns with this object closed, so the caller must open the file again.
    close();
    if (platform::GetFileStatus(target, true).readOnly) {
        setErrorText("CChunkFile::deleteChunk; '%s' is read-only...", name.c_str());
        return false;
    }
    // The new file is written beside the old one and renamed over it, so a crash in between
    // leaves the old file whole.
    const std::string temp = platform::MakeTempFile(target);
    if (temp.empty()) {
        setErrorText("CChunkFile::deleteChunk; can't create a temporary file beside '%s'...", name.c_str());
        return false;
    }
    if (!copyFileWithout(name, temp, {drop})) {
        // The original has not been touched at this point; only the temporary file needs to go.
        platform::RemoveFile(temp);
        return false;
    }
    // The temporary file is private to its creator; the replacement keeps the original's access.
    if (!platform::CopyFileMode(target, temp) || !platform::MoveFileOver(temp, target)) {
        platform::RemoveFile(temp);
        setErrorText("CChunkFile::deleteChunk; can't replace '%s'...", name.c_str());
        return false;
    }
    // Opens for update whatever the mode was before. Chunks behind the deleted one have moved, so
    // positions and headers saved earlier no longer apply.
    return open(name.c_str(), kUpdate);
}

} // namespace km
