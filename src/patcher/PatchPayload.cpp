// Writing the payload through a file, and reading it back from a program's bytes with every check.
#include "patcher/PatchPayload.h"

#include "kmgen_lib/StoredRecord.h"
#include "platform/FileReplace.h"

#include <cstring>
#include <zlib.h>

namespace {

constexpr int kCompressionLevel = 6;

// The sizes behind a file record's name: the zlib data's, then the file's.
constexpr auto kRecordSizes =
    km::rec::record<PatchRecord>("patch record sizes", km::rec::field("compressedSize", &PatchRecord::compressedSize),
                                 km::rec::field("size", &PatchRecord::size));
static_assert(kRecordSizes.size == 8);

// A little-endian cursor over the program's bytes that never reads past them.
class Cursor
{
public:
    Cursor(std::string_view bytes, size_t at) : m_bytes(bytes), m_at(at) {}

    size_t at() const { return m_at; }
    size_t left() const { return m_bytes.size() - m_at; }

    // The mark and its zero.
    bool isMark(const char* mark) const
    {
        const size_t n = std::strlen(mark) + 1;
        return left() >= n && std::memcmp(m_bytes.data() + m_at, mark, n) == 0;
    }
    bool mark(const char* mark)
    {
        if (!isMark(mark))
            return false;
        m_at += std::strlen(mark) + 1;
        return true;
    }
    bool u16(uint16_t& value)
    {
        if (left() < 2)
            return false;
        value = km::bytes::getU16(here());
        m_at += 2;
        return true;
    }
    bool u32(uint32_t& value)
    {
        if (left() < 4)
            return false;
        value = km::bytes::getU32(here());
        m_at += 4;
        return true;
    }
    // A stored record; nothing is read (and nothing moves) when its bytes are not all there.
    template <class R, class T> bool record(const R& rec, T& value)
    {
        if (!rec.read(value, here(), left()))
            return false;
        m_at += R::size;
        return true;
    }
    bool skip(size_t n, size_t& start)
    {
        if (left() < n)
            return false;
        start = m_at;
        m_at += n;
        return true;
    }

private:
    const uint8_t* here() const { return reinterpret_cast<const uint8_t*>(m_bytes.data() + m_at); }

    std::string_view m_bytes;
    size_t m_at;
};

// Counts what the stream yields without keeping it, stopping one byte past the stated size.
bool StreamYieldsExactly(std::string_view compressed, uint32_t size)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    unsigned char scratch[65536];
    uint64_t produced = 0;
    int rc = Z_OK;
    while (rc == Z_OK && produced <= size) {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        rc = inflate(&z, Z_NO_FLUSH);
        produced += sizeof scratch - z.avail_out;
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break; // the stream ends early
    }
    const bool ok = rc == Z_STREAM_END && produced == size && z.avail_in == 0;
    inflateEnd(&z);
    return ok;
}

} // namespace

size_t FindPatchPayload(std::string_view programBytes)
{
    const std::string_view mark(kPatchDataMark, std::strlen(kPatchDataMark));
    const size_t first = programBytes.find(mark);
    if (first == std::string_view::npos)
        return std::string_view::npos;
    return programBytes.find(mark, first + 1);
}

bool CompressPatchData(std::string_view data, std::string& compressed)
{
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

bool DecompressPatchData(std::string_view compressed, uint32_t size, std::string& data)
{
    // One byte more than stated, so a stream that yields more does not fit and fails.
    data.resize(static_cast<size_t>(size) + 1);
    uLongf produced = static_cast<uLongf>(data.size());
    uLong consumed = static_cast<uLong>(compressed.size());
    const int rc = uncompress2(reinterpret_cast<Bytef*>(data.data()), &produced,
                               reinterpret_cast<const Bytef*>(compressed.data()), &consumed);
    if (rc != Z_OK || produced != size || consumed != compressed.size()) {
        data.clear();
        return false;
    }
    data.resize(size);
    return true;
}

bool CheckStoredName(std::string_view name, std::string& relative)
{
    relative.clear();
    if (name.empty() || name.size() >= kPatchNameBufferSize || name.find('\0') != std::string_view::npos)
        return false;
    std::string slashed(name);
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    if (slashed[0] == '/')
        return false;
    const bool letter = (slashed[0] >= 'A' && slashed[0] <= 'Z') || (slashed[0] >= 'a' && slashed[0] <= 'z');
    if (slashed.size() >= 2 && slashed[1] == ':' && letter)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(slashed.find('/', start), slashed.size());
        const std::string_view part = std::string_view(slashed).substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == slashed.size())
            break;
        start = end + 1;
    }
    relative = std::move(slashed);
    return true;
}

bool WritePatchHeader(km::_file& out, int64_t& totalAt)
{
    if (!out.writeText(kPatchDataMark))
        return false;
    totalAt = out.tell();
    return out.writeULong(0);
}

bool WritePatchRecord(km::_file& out, const char* name, std::string_view compressed, uint32_t size)
{
    if (!name || std::strlen(name) + 1 > kPatchNameBufferSize || compressed.size() > UINT32_MAX)
        return false;
    PatchRecord sizes;
    sizes.compressedSize = static_cast<uint32_t>(compressed.size());
    sizes.size = size;
    return out.writeText(kPatchFileMark) && out.writeString(name) && km::rec::writeRecord(out, kRecordSizes, sizes) &&
           out.writeBlock(compressed.data(), compressed.size());
}

bool WritePatchMark(km::_file& out, const char* mark)
{
    return out.writeText(mark);
}

bool FinishPatchPayload(km::_file& out, int64_t totalAt, uint32_t total)
{
    return out.writeText(kPatchEndMark) && out.seekSet(totalAt) && out.writeULong(total) && out.seekEnd(0);
}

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

CPatchPayload::Status CPatchPayload::parse(std::string programBytes)
{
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
    m_imageSize = offset;

    Cursor in(m_bytes, offset);
    auto record = [&](PatchRecord& r, const char* what) -> bool {
        uint16_t nameLength = 0;
        size_t nameAt = 0;
        if (!in.mark(kPatchFileMark)) {
            m_error = std::string("the ") + what + " record is missing";
            return false;
        }
        if (!in.u16(nameLength) || nameLength < 2 || nameLength > kPatchNameBufferSize ||
            !in.skip(nameLength, nameAt) || m_bytes[nameAt + nameLength - 1] != '\0') {
            m_error = std::string("the name of the ") + what + " record is damaged";
            return false;
        }
        r.name.assign(m_bytes, nameAt, nameLength - 1u);
        if (r.name.find('\0') != std::string::npos) {
            m_error = std::string("the name of the ") + what + " record is damaged";
            return false;
        }
        if (!in.record(kRecordSizes, r) || !in.skip(r.compressedSize, r.dataOffset)) {
            m_error = std::string("the ") + what + " record '" + r.name + "' ends early";
            return false;
        }
        if (!StreamYieldsExactly(std::string_view(m_bytes).substr(r.dataOffset, r.compressedSize), r.size)) {
            m_error = std::string("the data of the ") + what + " record '" + r.name + "' is damaged";
            return false;
        }
        return true;
    };

    if (!in.mark(kPatchDataMark) || !in.u32(m_total))
        return fail("the header is damaged");
    if (!record(m_script, "script"))
        return fail(m_error);
    if (!in.mark(kPatchReadmeMark))
        return fail("the readme mark is missing");
    if (!record(m_readme, "readme"))
        return fail(m_error);
    uint32_t sum = 0;
    while (!in.isMark(kPatchEndMark)) {
        PatchRecord r;
        if (!record(r, "file"))
            return fail(m_error);
        std::string relative;
        if (!CheckStoredName(r.name, relative))
            return fail("the file name '" + r.name + "' would leave the target folder");
        sum += r.size; // the stored total is a 32-bit sum as well
        m_files.push_back(std::move(r));
    }
    in.mark(kPatchEndMark);
    if (sum != m_total)
        return fail("the total size does not match the files");
    m_status = Status::Ok;
    return m_status;
}

bool CPatchPayload::extract(const PatchRecord& record, std::string& data) const
{
    if (record.dataOffset > m_bytes.size() || record.compressedSize > m_bytes.size() - record.dataOffset) {
        data.clear();
        return false;
    }
    return DecompressPatchData(std::string_view(m_bytes).substr(record.dataOffset, record.compressedSize),
                               record.size, data);
}
