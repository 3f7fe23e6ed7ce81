// The AVI reader: headers, formats and a chunk index per stream, every size bounded by the file.
#include "media/AviReader.h"
#include "kmgen_lib/ByteCodec.h"

#include <algorithm>

// Turns a RIFF AVI file into a list of streams, each with its header, its format bytes and an
// index of where its chunks lie. openSource drives the work in a fixed order: headers first,
// because addChunk drops a chunk whose stream number is not yet known, then the index from "idx1"
// or, failing that, from a walk through the movie list. The source pointer is kept, so the source
// must outlive the later readChunk and readBytes calls, which fetch data on demand through that
// index.
bool AviBitmapFormat::decode(const uint8_t* bytes, uint32_t size)
{
    if (size < kStoredSize)
        return false;
    width = km::bytes::getI32(bytes + 4);
    height = km::bytes::getI32(bytes + 8);
    planes = km::bytes::getU16(bytes + 12);
    bitCount = km::bytes::getU16(bytes + 14);
    compression = km::bytes::getU32(bytes + 16);
    sizeImage = km::bytes::getU32(bytes + 20);
    return true;
}

// Writes the layout that decode reads. The zero fill covers bytes 24 to 39, which have no field
// here, and the size field at the front is the constant 40.
void AviBitmapFormat::encode(uint8_t out[kStoredSize]) const
{
    std::fill(out, out + kStoredSize, 0);
    km::bytes::putU32(out, kStoredSize);
    km::bytes::putI32(out + 4, width);
    km::bytes::putI32(out + 8, height);
    km::bytes::putU16(out + 12, planes);
    km::bytes::putU16(out + 14, bitCount);
    km::bytes::putU32(out + 16, compression);
    km::bytes::putU32(out + 20, sizeImage);
}

uint64_t AviBitmapFormat::stride() const
{
    // A negative width counts as zero. Working in 64 bits keeps the product from overflowing, and
    // the rounding goes up to whole 4-byte units: 3 pixels of 24 bits give (72 + 31) / 32 = 3
    // units, so 12 bytes.
    const uint64_t w = width < 0 ? 0 : static_cast<uint64_t>(width);
    return (w * bitCount + 31) / 32 * 4;
}

// Drops the streams gathered so far, so a failed open leaves nothing half-read to query, and
// returns false so callers can fail and return in one statement. It does not close m_file; open
// does that itself.
bool CAviReader::fail(std::string reason)
{
    m_error = std::move(reason);
    m_streams.clear();
    m_source = nullptr;
    return false;
}

void CAviReader::close()
{
    m_streams.clear();
    m_source = nullptr;
    m_file.close();
}

bool CAviReader::open(const std::string& nativePath)
{
    close();
    if (!m_file.open(nativePath))
        return fail("cannot open the file");
    // From here m_source points at the m_file member, which therefore stays open until close or
    // the next open.
    if (!openSource(m_file)) {
        m_file.close();
        return false;
    }
    return true;
}

bool CAviReader::openSource(CRiffSource& source)
{
    m_streams.clear();
    m_error.clear();
    CRiffReader reader(source);
    RiffChunk root, movi, idx1;
    if (!reader.openForm(RiffFourCC("AVI "), &root))
        return fail("not a RIFF AVI file");
    if (!readHeaders(reader, root))
        return false;
    if (!reader.findChild(root, RiffFourCC("LIST"), &movi, RiffFourCC("movi")))
        return fail("no movie list");
    // Set only after headers and movie list are found; readChunk and readBytes refuse to work
    // while it is null.
    m_source = &source;
    if (!reader.findChild(root, RiffFourCC("idx1"), &idx1) || !indexFromIdx1(reader, idx1, movi)) {
        // The index may have failed halfway, with some chunks already added. Without this reset
        // the scan would append the same chunks a second time and shift every byte position.
        for (AviStream& s : m_streams) {
            s.chunks.clear();
            s.starts.clear();
            s.totalBytes = 0;
        }
        indexByScan(reader, movi, 0);
    }
    return true;
}

bool CAviReader::readHeaders(CRiffReader& reader, const RiffChunk& root)
{
    RiffChunk hdrl;
    if (!reader.findChild(root, RiffFourCC("LIST"), &hdrl, RiffFourCC("hdrl")))
        return fail("no header list");
    RiffChunk c, last;
    const RiffChunk* previous = nullptr;
    while (reader.nextChild(hdrl, previous, &c)) {
        // The next call overwrites c, so the position to continue from is copied into last and
        // previous never points at the output.
        last = c;
        previous = &last;
        if (c.id != RiffFourCC("LIST") || c.listType != RiffFourCC("strl"))
            continue;
        // Checked before the stream is added, so exactly kMaxStreams streams pass and one more
        // fails the whole open.
        if (m_streams.size() >= kMaxStreams)
            return fail("too many streams");
        RiffChunk strh, strf;
        uint8_t h[36];
        if (!reader.findChild(c, RiffFourCC("strh"), &strh) || !reader.read(strh, 0, h, sizeof h))
            return fail("a stream header is missing or short");
        AviStream s;
        s.header.type = km::bytes::getU32(h);
        s.header.handler = km::bytes::getU32(h + 4);
        s.header.scale = km::bytes::getU32(h + 20);
        s.header.rate = km::bytes::getU32(h + 24);
        s.header.start = km::bytes::getU32(h + 28);
        s.header.length = km::bytes::getU32(h + 32);
        // A format that is absent, larger than 4096 bytes or unreadable leaves the format empty,
        // but the stream is still added: chunk ids name streams by position, so skipping one would
        // renumber those after it.
        if (reader.findChild(c, RiffFourCC("strf"), &strf) && strf.size <= 4096) {
            s.format.resize(static_cast<size_t>(strf.size));
            if (!reader.read(strf, 0, s.format.data(), s.format.size()))
                s.format.clear();
        }
        m_streams.push_back(std::move(s));
    }
    return true;
}

void CAviReader::addChunk(uint32_t id, uint64_t dataOffset, uint32_t size)
{
    // The first two characters of a chunk id are the decimal stream number, the first one in the
    // low byte: "01wb" gives 0 * 10 + 1 = stream 1. Ids without two digits, or beyond the known
    // streams, are ignored.
    const int d0 = static_cast<int>(id & 0xFF) - '0';
    const int d1 = static_cast<int>((id >> 8) & 0xFF) - '0';
    if (d0 < 0 || d0 > 9 || d1 < 0 || d1 > 9)
        return;
    const size_t n = static_cast<size_t>(d0 * 10 + d1);
    if (n >= m_streams.size())
        return;
    AviStream& s = m_streams[n];
    s.chunks.push_back({dataOffset, size});
    // Records the total before this chunk is added, so starts begins at 0 and never decreases;
    // readBytes relies on that order for its binary search.
    s.starts.push_back(s.totalBytes);
    s.totalBytes += size;
}

bool CAviReader::indexFromIdx1(CRiffReader& reader, const RiffChunk& idx1, const RiffChunk& movi)
{
    const uint64_t entries = idx1.size / 16;
    if (entries == 0)
        return false;
    // Offsets count from the "movi" type field or from the file's start: the first entry decides.
    uint8_t e[16];
    if (!reader.read(idx1, 0, e, sizeof e))
        return false;
    const uint32_t firstId = km::bytes::getU32(e);
    const uint64_t firstOffset = km::bytes::getU32(e + 8);
    uint64_t base = 0;
    RiffChunk probe;
    // The base is accepted only if a chunk with the entry's own id is found there. If neither base
    // fits, as when the first entry names a "rec " list whose chunk id is "LIST", the caller scans
    // instead.
    if (reader.chunkAt(movi.dataOffset + firstOffset, movi.end(), &probe) && probe.id == firstId)
        base = movi.dataOffset;
    else if (reader.chunkAt(firstOffset, movi.end(), &probe) && probe.id == firstId)
        base = 0;
    else
        return false;
    for (uint64_t i = 0; i < entries; ++i) {
        if (!reader.read(idx1, i * 16, e, sizeof e))
            return false;
        const uint32_t id = km::bytes::getU32(e);
        const uint64_t at = base + km::bytes::getU32(e + 8);
        const uint32_t size = km::bytes::getU32(e + 12);
        RiffChunk chunk;
        // An entry pointing before the list's children or at a chunk with a different id is
        // skipped, and the rest of the index is still used.
        if (at < movi.childrenBegin() || !reader.chunkAt(at, movi.end(), &chunk) || chunk.id != id)
            continue;
        // The smaller of the two sizes wins, so an index entry cannot reach past its chunk: an
        // entry of 500 on a chunk of 300 is stored as 300.
        addChunk(id, chunk.dataOffset, static_cast<uint32_t>(std::min<uint64_t>(size, chunk.size)));
    }
    return true;
}

void CAviReader::indexByScan(CRiffReader& reader, const RiffChunk& list, int depth)
{
    RiffChunk c, last;
    const RiffChunk* previous = nullptr;
    while (reader.nextChild(list, previous, &c)) {
        last = c;
        previous = &last;
        if (c.id == RiffFourCC("LIST")) {
            // Chunks may be grouped in "rec " lists, which are entered in file order. The depth
            // limit bounds the recursion on nested lists; other lists are passed over.
            if (c.listType == RiffFourCC("rec ") && depth < 4)
                indexByScan(reader, c, depth + 1);
            continue;
        }
        addChunk(c.id, c.dataOffset, static_cast<uint32_t>(c.size));
    }
}

int CAviReader::findStream(uint32_t type) const
{
    for (size_t i = 0; i < m_streams.size(); ++i)
        if (m_streams[i].header.type == type)
            return static_cast<int>(i);
    return -1;
}

bool CAviReader::readChunk(size_t stream, size_t n, std::vector<uint8_t>& out)
{
    if (!m_source || stream >= m_streams.size() || n >= m_streams[stream].chunks.size())
        return false;
    const AviStream::Chunk& c = m_streams[stream].chunks[n];
    // The buffer is resized before the read, so after a failed read its contents must not be used.
    out.resize(c.size);
    return m_source->readAt(c.offset, out.data(), c.size);
}

uint32_t CAviReader::readBytes(size_t stream, uint64_t position, uint32_t bytes, uint8_t* out)
{
    if (!m_source || stream >= m_streams.size())
        return 0;
    const AviStream& s = m_streams[stream];
    if (position >= s.totalBytes)
        return 0;
    // Finds the last chunk starting at or before the position. With starts 0, 100, 100, 250 and
    // position 120, upper_bound gives 3 and the step back gives 2, past the empty chunk 1.
    size_t i =
        static_cast<size_t>(std::upper_bound(s.starts.begin(), s.starts.end(), position) - s.starts.begin());
    i = i == 0 ? 0 : i - 1;
    uint32_t done = 0;
    while (done < bytes && i < s.chunks.size()) {
        const uint64_t inChunk = position - s.starts[i];
        if (inChunk < s.chunks[i].size) {
            const uint32_t take =
                static_cast<uint32_t>(std::min<uint64_t>(bytes - done, s.chunks[i].size - inChunk));
            // A failed read ends the loop, and the count returned covers only the pieces read
            // before it.
            if (!m_source->readAt(s.chunks[i].offset + inChunk, out + done, take))
                break;
            done += take;
            position += take;
        }
        ++i;
    }
    return done;
}
