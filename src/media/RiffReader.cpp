// RIFF chunk walking with every size checked against its parent and the file.
#include "media/RiffReader.h"
#include "kmgen_lib/ByteCodec.h"

#include <algorithm>
#include <cstring>

std::string RiffFourCCText(uint32_t id)
{
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        // The first character is in the lowest byte, matching RiffFourCC.
        const char c = static_cast<char>((id >> (8 * i)) & 0xFF);
        if (c >= 0x20 && c < 0x7F)
            text[static_cast<size_t>(i)] = c;
    }
    return text;
}

CRiffFileSource::~CRiffFileSource()
{
    close();
}

// The size is measured once here by seeking to the end; readAt checks against that value, not
// against later growth of the file.
bool CRiffFileSource::open(const std::string& nativePath)
{
    close();
    m_file = std::fopen(nativePath.c_str(), "rb");
    if (!m_file)
        return false;
    if (fseeko(m_file, 0, SEEK_END) != 0) {
        close();
        return false;
    }
    const off_t end = ftello(m_file);
    if (end < 0) {
        close();
        return false;
    }
    m_size = static_cast<uint64_t>(end);
    return true;
}

void CRiffFileSource::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_size = 0;
}

bool CRiffFileSource::readAt(uint64_t offset, void* out, size_t n)
{
    // Testing the offset first keeps the subtraction from wrapping, and comparing n with the
    // remainder avoids an overflowing offset + n.
    if (!m_file || offset > m_size || n > m_size - offset)
        return false;
    if (n == 0)
        return true;
    if (fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    return std::fread(out, 1, n, m_file) == n;
}

bool CRiffMemorySource::readAt(uint64_t offset, void* out, size_t n)
{
    if (offset > m_size || n > m_size - offset)
        return false;
    if (n)
        std::memcpy(out, m_data + offset, n);
    return true;
}

// The chunk is written only on success, so a caller's old value survives a failure.
bool CRiffReader::chunkAt(uint64_t offset, uint64_t limit, RiffChunk* chunk)
{
    limit = std::min(limit, m_source.size());
    if (offset > limit || limit - offset < 8)
        return false;
    uint8_t header[12];
    if (!m_source.readAt(offset, header, 8))
        return false;
    RiffChunk c;
    c.id = km::bytes::getU32(header);
    c.declaredSize = km::bytes::getU32(header + 4);
    c.headerOffset = offset;
    c.dataOffset = offset + 8;
    // With 100 bytes left, a chunk that declares 5000 gets size 100, while declaredSize stays 5000
    // for finding its successor.
    c.size = std::min<uint64_t>(c.declaredSize, limit - c.dataOffset);
    if (c.id == RiffFourCC("RIFF") || c.id == RiffFourCC("LIST")) {
        // A list's size includes its four type bytes. A zero type is refused because isList takes
        // zero to mean an ordinary chunk.
        if (c.size < 4 || !m_source.readAt(c.dataOffset, header + 8, 4))
            return false;
        c.listType = km::bytes::getU32(header + 8);
        if (c.listType == 0)
            return false;
    }
    *chunk = c;
    return true;
}

bool CRiffReader::openForm(uint32_t formType, RiffChunk* root)
{
    RiffChunk c;
    if (!chunkAt(0, m_source.size(), &c) || c.id != RiffFourCC("RIFF") || c.listType != formType)
        return false;
    *root = c;
    return true;
}

bool CRiffReader::nextChild(const RiffChunk& parent, const RiffChunk* previous, RiffChunk* child)
{
    if (!parent.isList())
        return false;
    uint64_t at = parent.childrenBegin();
    if (previous) {
        // Sizes are 32-bit; their sum with the pad byte is taken in 64 bits.
        at = previous->dataOffset + previous->declaredSize + (previous->declaredSize & 1u);
        // Each step must move forward, or a walking loop might not end.
        if (at <= previous->headerOffset)
            return false;
    }
    return chunkAt(at, parent.end(), child);
}

// Looks at direct children only and does not descend into lists; without a match, child is left as
// it was.
bool CRiffReader::findChild(const RiffChunk& parent, uint32_t id, RiffChunk* child, uint32_t listType)
{
    RiffChunk c;
    const RiffChunk* previous = nullptr;
    RiffChunk last;
    while (nextChild(parent, previous, &c)) {
        if (c.id == id && (listType == 0 || c.listType == listType)) {
            *child = c;
            return true;
        }
        last = c;
        previous = &last;
    }
    return false;
}

// The offset counts from the chunk's data, so offset 0 of a list is its type, not its first child.
bool CRiffReader::read(const RiffChunk& chunk, uint64_t offset, void* out, size_t n)
{
    if (offset > chunk.size || n > chunk.size - offset)
        return false;
    return m_source.readAt(chunk.dataOffset + offset, out, n);
}
