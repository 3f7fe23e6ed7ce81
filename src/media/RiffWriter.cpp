// RIFF building with sizes patched in when a list or chunk closes.
#include "media/RiffWriter.h"
#include "kmgen_lib/ByteCodec.h"
#include "platform/FileReplace.h"

#include <string_view>

void CRiffWriter::beginList(uint32_t listId, uint32_t listType)
{
    uint8_t header[12];
    km::bytes::putU32(header, listId);
    // A placeholder; closeOpen patches in the real size.
    km::bytes::putU32(header + 4, 0);
    km::bytes::putU32(header + 8, listType);
    // Kept as an offset, because growing the vector can move its bytes.
    m_open.push_back(m_bytes.size() + 4);
    m_bytes.insert(m_bytes.end(), header, header + 12);
}

void CRiffWriter::beginChunk(uint32_t id)
{
    uint8_t header[8];
    km::bytes::putU32(header, id);
    km::bytes::putU32(header + 4, 0);
    m_open.push_back(m_bytes.size() + 4);
    m_bytes.insert(m_bytes.end(), header, header + 8);
}

void CRiffWriter::append(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

// Closes the innermost open item, whether list or chunk, so calls must nest properly; with nothing
// open it does nothing.
void CRiffWriter::closeOpen()
{
    if (m_open.empty())
        return;
    const size_t sizeField = m_open.back();
    m_open.pop_back();
    // Counts the bytes after the size field, before padding. A 5-byte chunk records 5 but adds 8 +
    // 5 + 1 = 14 bytes to the enclosing list, which is measured when it closes later.
    const size_t size = m_bytes.size() - (sizeField + 4);
    km::bytes::putU32(m_bytes.data() + sizeField, static_cast<uint32_t>(size));
    if (size & 1)
        m_bytes.push_back(0);
}

void CRiffWriter::endChunk()
{
    closeOpen();
}

void CRiffWriter::endList()
{
    closeOpen();
}

void CRiffWriter::chunk(uint32_t id, const void* data, size_t size)
{
    beginChunk(id);
    append(data, size);
    endChunk();
}

// Lists still open would be written with size 0, so close them first.
bool CRiffWriter::writeFile(const std::string& nativePath) const
{
    return platform::ReplaceFileAtomically(
        nativePath, std::string_view(reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()));
}
