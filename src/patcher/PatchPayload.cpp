// Writing the payload through a file, and reading it back from a program's bytes with every check.
#include "patcher/PatchPayload.h"

#include "kmgen_lib/StoredRecord.h"
#include "platform/FileReplace.h"
#include "platform/Process.h"

#include "platform/RandomAccessFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <zlib.h>

namespace {

// Writes a patch payload piece by piece and reads it back from memory or from an open file.
// Reading finds the header mark, walks the layout with a cursor that notes where each record's
// data lies, then inflates every record once on several threads to prove it whole. Both sources
// share that path: m_file is set for a file and null for bytes in m_bytes. Writing must follow the
// order the scan expects: header, script record, readme mark, readme record, file records, end
// mark. The header's total is filled in last.
constexpr int kCompressionLevel = 6;

// The sizes behind a file record's name: the zlib data's, then the file's.
constexpr auto kRecordSizes = km::rec::record<PatchRecord>(
    "patch record sizes", km::rec::field("compressedSize", &PatchRecord::compressedSize),
    km::rec::field("size", &PatchRecord::size));
// A change of the field types would shift everything behind a record, so the build stops unless
// the two sizes take eight bytes together.
static_assert(kRecordSizes.size == 8);

// Pieces of zlib data read and inflated at a time.
constexpr size_t kInflateChunk = 256 * 1024;
// Bytes read ahead when a file's record headers are scanned.
constexpr size_t kScanWindow = 8 * 1024;

} // namespace

// A little-endian cursor over the payload that never reads past its end: over the program's bytes,
// or over the file through a small window.
class PatchCursor
{
public:
    PatchCursor(const CPatchPayload& payload, uint64_t at, uint64_t end)
        : m_payload(payload), m_at(at), m_end(end)
    {
    }

    uint64_t at() const { return m_at; }
    // Cannot wrap below zero: every move forward is checked against this value first, so m_at
    // never passes m_end.
    uint64_t left() const { return m_end - m_at; }
    bool readFailed() const { return m_readFailed; }

    // The mark and its zero.
    bool isMark(const char* mark)
    {
        // The terminating zero is part of the stored mark, so "[pd]" takes 5 bytes here, although
        // the search for the payload compares only its 4 characters.
        const size_t n = std::strlen(mark) + 1;
        const char* here = peek(n);
        return here && std::memcmp(here, mark, n) == 0;
    }
    // Moves past the mark only when it matches; after a false the cursor still stands where it
    // was.
    bool mark(const char* mark)
    {
        if (!isMark(mark))
            return false;
        m_at += std::strlen(mark) + 1;
        return true;
    }
    bool u16(uint16_t& value)
    {
        const char* here = peek(2);
        if (!here)
            return false;
        value = km::bytes::getU16(reinterpret_cast<const uint8_t*>(here));
        m_at += 2;
        return true;
    }
    bool u32(uint32_t& value)
    {
        const char* here = peek(4);
        if (!here)
            return false;
        value = km::bytes::getU32(reinterpret_cast<const uint8_t*>(here));
        m_at += 4;
        return true;
    }
    // A stored record; nothing is read (and nothing moves) when its bytes are not all there.
    template <class R, class T> bool record(const R& rec, T& value)
    {
        const char* here = peek(R::size);
        if (!here || !rec.read(value, reinterpret_cast<const uint8_t*>(here), R::size))
            return false;
        m_at += R::size;
        return true;
    }
    // The next n bytes as text; false when they are not all there.
    bool text(size_t n, std::string& out)
    {
        const char* here = peek(n);
        if (!here)
            return false;
        out.assign(here, n);
        m_at += n;
        return true;
    }
    // Passes over n bytes without reading them and gives their offset. This lets the layout scan
    // cover large data blocks cheaply; their contents are inflated later from that offset.
    bool skip(uint64_t n, uint64_t& start)
    {
        if (left() < n)
            return false;
        start = m_at;
        m_at += n;
        return true;
    }

private:
    // The next n bytes, or null when they are not all there (or cannot be read).
    const char* peek(size_t n)
    {
        // The returned pointer holds only until the next peek, which may refill the window.
        // Callers therefore copy the value out before they move on.
        if (left() < n)
            return nullptr;
        if (!m_payload.m_file)
            return m_payload.m_bytes.data() + m_at;
        // Refills when the wanted bytes are not all inside the window. With a window of 8192 bytes
        // at offset 100, a 4-byte read at 8290 would end at 8294, past 8292, so a new window
        // starts at 8290.
        if (m_at < m_windowAt || m_at + n > m_windowAt + m_window.size()) {
            // At least n bytes, so a request larger than the window still fits, but no more than
            // is left before the end.
            const size_t fill = static_cast<size_t>(std::min<uint64_t>(std::max(n, kScanWindow), left()));
            m_window.resize(fill);
            if (!m_payload.readAt(m_at, m_window.data(), fill)) {
                m_window.clear();
                // Kept apart from running out of bytes, so that scan can report an unreadable file
                // instead of a damaged layout.
                m_readFailed = true;
                return nullptr;
            }
            m_windowAt = m_at;
        }
        return m_window.data() + (m_at - m_windowAt);
    }

    const CPatchPayload& m_payload;
    uint64_t m_at;
    uint64_t m_end;
    std::string m_window;
    uint64_t m_windowAt = 0;
    bool m_readFailed = false;
};

namespace {

// Runs work(i) for every i below count on up to that many threads; each index once.
void ForEachOnThreads(size_t count, unsigned threads, const std::function<void(size_t)>& work)
{
    // The shared counter hands out each index once, whichever thread asks. The caller works too: 3
    // threads for 5 items means two workers plus the calling thread, and 0 or 1 means no worker at
    // all.
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads && t < count; ++t)
        workers.emplace_back(run);
    run();
    for (std::thread& worker : workers)
        worker.join();
}

} // namespace

// The first occurrence is the program's own literal of the mark, so the payload starts at the
// second. A program with only one occurrence carries no payload.
size_t FindPatchPayload(std::string_view programBytes)
{
    const std::string_view mark(kPatchDataMark, std::strlen(kPatchDataMark));
    const size_t first = programBytes.find(mark);
    if (first == std::string_view::npos)
        return std::string_view::npos;
    return programBytes.find(mark, first + 1);
}

uint64_t FindPatchPayload(const platform::RandomAccessFile& file)
{
    const std::string_view mark(kPatchDataMark, std::strlen(kPatchDataMark));
    constexpr size_t kPiece = 1 << 20;
    // Each piece starts with the last bytes of the one before, fewer than the mark's, so a mark
    // across two pieces is found once.
    const size_t overlap = mark.size() - 1;
    // The buffer keeps its storage between pieces, so a large program is searched with about 1 MiB
    // of memory.
    std::string piece;
    uint64_t pieceAt = 0;
    // Lives outside the loop because the two occurrences may lie in different pieces.
    bool seenFirst = false;
    while (pieceAt < file.size()) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, file.size() - pieceAt));
        piece.resize(n);
        if (!file.readAt(pieceAt, piece.data(), n))
            return std::string_view::npos;
        for (size_t at = piece.find(mark); at != std::string::npos; at = piece.find(mark, at + 1)) {
            if (seenFirst)
                return pieceAt + at;
            seenFirst = true;
        }
        if (pieceAt + n >= file.size())
            break;
        // With a 4-character mark the overlap is 3, so the second piece starts at 1048573. A mark
        // beginning there or later is seen whole in that piece, and one beginning earlier was
        // already seen whole in the first.
        pieceAt += n - overlap;
    }
    return std::string_view::npos;
}

bool CompressPatchData(std::string_view data, std::string& compressed)
{
    // compressBound gives the worst-case size, so the output always fits; compress2 then replaces
    // capacity with the real length, to which the string is cut.
    uLongf capacity = compressBound(static_cast<uLong>(data.size()));
    compressed.resize(capacity);
    const int rc = compress2(reinterpret_cast<Bytef*>(compressed.data()), &capacity,
                             reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                             kCompressionLevel);
    if (rc != Z_OK) {
        compressed.clear();
        return false;
    }
    compressed.resize(capacity);
    return true;
}

// Inflates a whole block in memory and accepts it only when it yields exactly the stated size. On
// failure data is left empty.
bool DecompressPatchData(std::string_view compressed, uint32_t size, std::string& data)
{
    // One byte more than stated, so a stream that yields more does not fit and fails.
    data.resize(static_cast<size_t>(size) + 1);
    uLongf produced = static_cast<uLongf>(data.size());
    uLong consumed = static_cast<uLong>(compressed.size());
    const int rc = uncompress2(reinterpret_cast<Bytef*>(data.data()), &produced,
                               reinterpret_cast<const Bytef*>(compressed.data()), &consumed);
    // For a stated size of 10 the buffer holds 11: a stream of 11 bytes succeeds in zlib but fails
    // the produced test, and a longer one fails in zlib itself. The consumed test rejects bytes
    // left behind the stream.
    if (rc != Z_OK || produced != size || consumed != compressed.size()) {
        data.clear();
        return false;
    }
    data.resize(size);
    return true;
}

// Accepts only names that stay below the target folder and gives them with forward slashes:
// "data\a.txt" becomes "data/a.txt". On false, relative is empty.
bool CheckStoredName(std::string_view name, std::string& relative)
{
    relative.clear();
    if (name.empty() || name.size() >= kPatchNameBufferSize || name.find('\0') != std::string_view::npos)
        return false;
    // Backslashes are turned first, so the checks below need to know only one separator.
    std::string slashed(name);
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    if (slashed[0] == '/')
        return false;
    // A drive prefix is refused even without a slash, since "c:x" names a place on another drive
    // rather than a file below the folder.
    const bool letter = (slashed[0] >= 'A' && slashed[0] <= 'Z') || (slashed[0] >= 'a' && slashed[0] <= 'z');
    if (slashed.size() >= 2 && slashed[1] == ':' && letter)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(slashed.find('/', start), slashed.size());
        const std::string_view part = std::string_view(slashed).substr(start, end - start);
        // Empty parts cover doubled and trailing slashes: "a//b" and "a/" both fail here, as does
        // "a/../b".
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == slashed.size())
            break;
        start = end + 1;
    }
    relative = std::move(slashed);
    return true;
}

// Writes a zero in place of the total, which is not known yet, and gives its position in totalAt
// for FinishPatchPayload.
bool WritePatchHeader(km::_file& out, int64_t& totalAt)
{
    if (!out.writeText(kPatchDataMark))
        return false;
    totalAt = out.tell();
    return out.writeULong(0);
}

bool WritePatchRecord(km::_file& out, const char* name, std::string_view compressed, uint32_t size)
{
    // Checked before anything is written, so a refused record leaves the file untouched. The limit
    // counts the name's zero, as the reader's does.
    if (!name || std::strlen(name) + 1 > kPatchNameBufferSize || compressed.size() > UINT32_MAX)
        return false;
    PatchRecord sizes;
    sizes.compressedSize = static_cast<uint32_t>(compressed.size());
    sizes.size = size;
    return out.writeText(kPatchFileMark) && out.writeString(name) &&
           km::rec::writeRecord(out, kRecordSizes, sizes) &&
           out.writeBlock(compressed.data(), compressed.size());
}

bool WritePatchMark(km::_file& out, const char* mark)
{
    return out.writeText(mark);
}

// Ends the payload, goes back to fill in the total, then returns to the end of the file so that
// later writes do not overwrite the payload.
bool FinishPatchPayload(km::_file& out, int64_t totalAt, uint32_t total)
{
    return out.writeText(kPatchEndMark) && out.seekSet(totalAt) && out.writeULong(total) && out.seekEnd(0);
}

// Drops the file list, so a damaged payload offers no files even when the scan had already listed
// some.
CPatchPayload::Status CPatchPayload::fail(const std::string& why)
{
    m_error = why;
    m_status = Status::Damaged;
    m_files.clear();
    return m_status;
}

CPatchPayload::Status CPatchPayload::load(const std::string& nativePath)
{
    std::string bytes;
    if (!platform::ReadWholeFile(nativePath, bytes)) {
        m_error = "cannot read '" + nativePath + "'";
        m_status = Status::Unreadable;
        return m_status;
    }
    return parse(std::move(bytes));
}

CPatchPayload::Status CPatchPayload::parse(std::string programBytes, unsigned threads)
{
    // Without a file the cursor, readAt and inflate all take their bytes from m_bytes.
    m_file.reset();
    m_bytes = std::move(programBytes);
    m_files.clear();
    m_error.clear();
    m_total = 0;
    const size_t offset = FindPatchPayload(m_bytes);
    if (offset == std::string::npos) {
        m_imageSize = m_bytes.size();
        m_error = "no patch data";
        m_status = Status::NoPayload;
        return m_status;
    }
    return scan(offset, m_bytes.size(), threads);
}

// Leaves the program on disk and reads it in pieces, so its size does not decide the memory
// needed. The file stays open for later inflate calls.
CPatchPayload::Status CPatchPayload::open(const std::string& nativePath, unsigned threads)
{
    m_bytes.clear();
    m_files.clear();
    m_error.clear();
    m_total = 0;
    m_imageSize = 0;
    m_file = std::make_shared<platform::RandomAccessFile>();
    if (!m_file->open(nativePath)) {
        m_file.reset();
        m_error = "cannot read '" + nativePath + "'";
        m_status = Status::Unreadable;
        return m_status;
    }
    const uint64_t offset = FindPatchPayload(*m_file);
    if (offset == std::string_view::npos) {
        m_imageSize = m_file->size();
        m_error = "no patch data";
        m_status = Status::NoPayload;
        return m_status;
    }
    if (threads == 0)
        threads = platform::UsableProcessors();
    return scan(offset, m_file->size(), threads);
}

bool CPatchPayload::readAt(uint64_t offset, char* data, size_t size) const
{
    if (m_file)
        return m_file->readAt(offset, data, size);
    // Written as two comparisons because offset + size could overflow and pass a single one.
    if (offset > m_bytes.size() || size > m_bytes.size() - offset)
        return false;
    std::memcpy(data, m_bytes.data() + offset, size);
    return true;
}

// The layout first (marks, names, sizes, total), then the data of every record on the threads.
CPatchPayload::Status CPatchPayload::scan(uint64_t offset, uint64_t end, unsigned threads)
{
    // The payload starts where the bare program ends, so its offset is also the program's size
    // without the patch.
    m_imageSize = static_cast<size_t>(offset);
    PatchCursor in(*this, offset, end);
    auto record = [&](PatchRecord& r, const char* what) -> bool {
        uint16_t nameLength = 0;
        if (!in.mark(kPatchFileMark)) {
            m_error = std::string("the ") + what + " record is missing";
            return false;
        }
        // The stored length counts the terminating zero: "a.txt" is stored as 6, and a length
        // below 2 would be an empty name.
        if (!in.u16(nameLength) || nameLength < 2 || nameLength > kPatchNameBufferSize ||
            !in.text(nameLength, r.name) || r.name.back() != '\0') {
            m_error = std::string("the name of the ") + what + " record is damaged";
            return false;
        }
        r.name.pop_back();
        // A zero inside the name would make C string users see a shorter name than the one checked
        // here.
        if (r.name.find('\0') != std::string::npos) {
            m_error = std::string("the name of the ") + what + " record is damaged";
            return false;
        }
        if (!in.record(kRecordSizes, r) || !in.skip(r.compressedSize, r.dataOffset)) {
            m_error = std::string("the ") + what + " record '" + r.name + "' ends early";
            return false;
        }
        return true;
    };
    auto layout = [&]() -> bool {
        if (!in.mark(kPatchDataMark) || !in.u32(m_total)) {
            m_error = "the header is damaged";
            return false;
        }
        if (!record(m_script, "script"))
            return false;
        if (!in.mark(kPatchReadmeMark)) {
            m_error = "the readme mark is missing";
            return false;
        }
        if (!record(m_readme, "readme"))
            return false;
        uint32_t sum = 0;
        // Ends on damaged input too: each turn either consumes a record or fails, and the bytes
        // are finite.
        while (!in.isMark(kPatchEndMark)) {
            PatchRecord r;
            if (!record(r, "file"))
                return false;
            std::string relative;
            if (!CheckStoredName(r.name, relative)) {
                m_error = "the file name '" + r.name + "' would leave the target folder";
                return false;
            }
            // Wraps the same way on both sides: files of 4294967295 and 2 bytes give a total of 1.
            sum += r.size; // the stored total is a 32-bit sum as well
            m_files.push_back(std::move(r));
        }
        in.mark(kPatchEndMark);
        if (sum != m_total) {
            m_error = "the total size does not match the files";
            return false;
        }
        return true;
    };
    // A failed read looks like missing bytes to the layout checks, so their message is replaced
    // when the cursor could not read.
    if (!layout())
        return fail(in.readFailed() ? "the patch file cannot be read" : m_error);

    // The script, the readme and the files, in this order.
    const size_t count = m_files.size() + 2;
    auto at = [&](size_t i) -> const PatchRecord& {
        return i == 0 ? m_script : i == 1 ? m_readme : m_files[i - 2];
    };
    // One char per record, since threads may write neighbouring elements at once; the packed bits
    // of a vector<bool> would not allow that.
    std::vector<char> good(count, 0);
    // The sink discards the data: this pass only proves that each record inflates to its stated
    // size.
    ForEachOnThreads(count, threads, [&](size_t i) {
        good[i] = inflate(at(i), [](const char*, size_t) { return true; }) ? 1 : 0;
    });
    // Looked through in record order after all threads have ended, so the same damaged payload
    // gives the same message whatever the threads' timing.
    for (size_t i = 0; i < count; ++i)
        if (!good[i]) {
            const char* what = i == 0 ? "script" : i == 1 ? "readme" : "file";
            return fail(std::string("the data of the ") + what + " record '" + at(i).name + "' is damaged");
        }
    m_status = Status::Ok;
    return m_status;
}

// Inflates one record and passes it to the sink in pieces of at most 256 KiB. The stream and
// buffers are local, so several threads may inflate different records at once. A false can come
// after the sink has taken data, so the caller must then discard what it received.
bool CPatchPayload::inflate(const PatchRecord& record, const PatchDataSink& sink) const
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    std::unique_ptr<char[]> input;
    uint64_t unread = record.compressedSize; // not yet handed to zlib
    uint64_t readAt = record.dataOffset;
    if (!m_file) {
        if (record.dataOffset > m_bytes.size() ||
            record.compressedSize > m_bytes.size() - record.dataOffset) {
            inflateEnd(&z);
            return false;
        }
        // Bytes in memory are handed to zlib in one go, so unread becomes 0 and the refill in the
        // loop never runs.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_bytes.data() + record.dataOffset));
        z.avail_in = record.compressedSize;
        unread = 0;
    } else {
        input.reset(new char[kInflateChunk]);
    }
    const auto output = std::make_unique<char[]>(kInflateChunk);
    uint64_t produced = 0;
    int rc = Z_OK;
    bool ok = true;
    while (ok && rc == Z_OK) {
        // Refills only once zlib has used up the last piece. A record of 600 KiB is read as
        // 262144, 262144 and 90112 bytes.
        if (z.avail_in == 0 && unread > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(unread, kInflateChunk));
            if (!m_file->readAt(readAt, input.get(), n)) {
                ok = false;
                break;
            }
            readAt += n;
            unread -= n;
            z.next_in = reinterpret_cast<Bytef*>(input.get());
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = reinterpret_cast<Bytef*>(output.get());
        z.avail_out = static_cast<uInt>(kInflateChunk);
        rc = ::inflate(&z, Z_NO_FLUSH);
        const size_t got = kInflateChunk - z.avail_out;
        produced += got;
        // More than stated, or a stream that needs bytes the record does not have, is damage.
        if (produced > record.size || (rc == Z_BUF_ERROR && z.avail_in == 0 && unread == 0))
            ok = false;
        else if (rc == Z_BUF_ERROR)
            rc = Z_OK; // no progress possible without more input: the next turn reads it
        // Reached with ok still true only while the output is within the stated size, so the sink
        // never gets more than record.size bytes.
        if (ok && got > 0 && !sink(output.get(), got))
            ok = false;
    }
    // All must hold: the stream reached its own end, gave exactly the stated size and used every
    // byte of the record. A record with spare bytes behind its stream is refused.
    ok = ok && rc == Z_STREAM_END && produced == record.size && z.avail_in == 0 && unread == 0;
    inflateEnd(&z);
    return ok;
}

bool CPatchPayload::extract(const PatchRecord& record, std::string& data) const
{
    data.clear();
    if (record.size > data.max_size())
        return false;
    data.reserve(record.size);
    const bool ok = inflate(record, [&](const char* piece, size_t size) {
        data.append(piece, size);
        return true;
    });
    // Removes the pieces appended before the failure, so the caller sees the whole record or
    // nothing.
    if (!ok)
        data.clear();
    return ok;
}
