// The payload behind a built patch: marks, compressed file records, writing and fully checked reading.
#pragma once
#include "kmgen_lib/_file.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Each mark is stored with its terminating zero. Only the header mark's declaration may be used to
// spell it: writing "[pd]" anywhere else would put a second copy into the program image.
extern const char kPatchDataMark[];
extern const char kPatchReadmeMark[];
extern const char kPatchFileMark[];
extern const char kPatchEndMark[];

// Stored names, with their zero, hold 2 to 1024 bytes.
constexpr size_t kPatchNameBufferSize = 1024;

namespace platform {
class RandomAccessFile;
}

// The offset of the payload in a patch program's bytes: the second occurrence of the header mark's
// four characters (the first is the program's own literal). npos when there is no second one.
size_t FindPatchPayload(std::string_view programBytes);
// The same, reading the file piece by piece up to the payload; npos also when it cannot be read.
uint64_t FindPatchPayload(const platform::RandomAccessFile& file);

// One zlib stream at level 6; false on a zlib error.
bool CompressPatchData(std::string_view data, std::string& compressed);
// True only when the data is one complete zlib stream that yields exactly size bytes.
bool DecompressPatchData(std::string_view compressed, uint32_t size, std::string& data);

// Turns a stored name into a relative path with '/' separators; false when it is absolute, names a
// drive, or has an empty, "." or ".." component, so it could not leave the folder it is joined to.
bool CheckStoredName(std::string_view name, std::string& relative);

// Writing, in the order of the format, through a file open for update at the end of the program image.
// The header with a placeholder total; totalAt receives the total's offset.
bool WritePatchHeader(km::_file& out, int64_t& totalAt);
// A file record of data already compressed. Names must fit the name buffers.
bool WritePatchRecord(km::_file& out, const char* name, std::string_view compressed, uint32_t size);
bool WritePatchMark(km::_file& out, const char* mark);
// The end mark, then the total in its place; the file stays positioned at its end.
bool FinishPatchPayload(km::_file& out, int64_t totalAt, uint32_t total);

struct PatchRecord
{
    std::string name; // as stored, '\\' separators, without its zero
    uint32_t compressedSize = 0;
    uint32_t size = 0;       // uncompressed
    uint64_t dataOffset = 0; // of the zlib data in the program's bytes
};

// Receives inflated data piece by piece; false stops the inflation.
using PatchDataSink = std::function<bool(const char* data, size_t size)>;

// A patch program's payload, read and checked in full before anything uses it: every mark, every
// length against the bytes there, every installed file's name, and every record's data, which must
// decompress to exactly its stated size; the total must be the sum of the installed files' sizes.
// Read from memory, or from the file piece by piece, so a payload of any size needs little memory.
class CPatchPayload
{
public:
    enum class Status {
        Empty, // nothing loaded yet
        Ok,
        NoPayload, // a program without a payload (the header mark stands in it once)
        Damaged,
        Unreadable,
    };

    // Reads the whole file into memory, then parses it.
    Status load(const std::string& nativePath);
    Status parse(std::string programBytes, unsigned threads = 1);
    // Reads and checks the payload from the file without holding it; the data is checked on that
    // many threads (0: one per processor) and read from the file again by extract and inflate.
    Status open(const std::string& nativePath, unsigned threads = 0);

    Status status() const { return m_status; }
    // Why the payload was refused.
    const std::string& errorText() const { return m_error; }
    // The bytes before the payload: the program itself.
    size_t imageSize() const { return m_imageSize; }
    uint32_t total() const { return m_total; }
    const PatchRecord& script() const { return m_script; }
    const PatchRecord& readme() const { return m_readme; }
    const std::vector<PatchRecord>& files() const { return m_files; }

    // The record's bytes; false when they do not decompress (cannot happen after a successful parse,
    // unless the file changed since).
    bool extract(const PatchRecord& record, std::string& data) const;
    // Hands the record's bytes to the sink piece by piece, from any thread; true only when the data
    // is one complete zlib stream that yields exactly the stated size and the sink took all of it.
    bool inflate(const PatchRecord& record, const PatchDataSink& sink) const;
    // The program's bytes when parsed from memory (load, parse); empty when opened.
    std::string_view programBytes() const { return m_bytes; }

private:
    Status fail(const std::string& why);
    Status scan(uint64_t offset, uint64_t end, unsigned threads);
    bool readAt(uint64_t offset, char* data, size_t size) const;
    friend class PatchCursor;

    std::string m_bytes;
    std::shared_ptr<platform::RandomAccessFile> m_file; // when opened
    Status m_status = Status::Empty;
    std::string m_error;
    size_t m_imageSize = 0;
    uint32_t m_total = 0;
    PatchRecord m_script;
    PatchRecord m_readme;
    std::vector<PatchRecord> m_files;
};
