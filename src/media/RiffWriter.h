// Building RIFF files in memory: nested lists and chunks with their sizes and pad bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CRiffWriter
{
public:
    // Opens a "RIFF" or "LIST" of the type; closed by endList.
    void beginList(uint32_t listId, uint32_t listType);
    void endList();
    // A whole chunk; an odd size gets its pad byte.
    void chunk(uint32_t id, const void* data, size_t size);
    // Starts a chunk whose bytes follow with append(); closed by endChunk.
    void beginChunk(uint32_t id);
    void append(const void* data, size_t size);
    void endChunk();

    // Where the next byte goes (offsets for an index).
    size_t position() const { return m_bytes.size(); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    // Writes the finished file in one atomic replacement (native path).
    bool writeFile(const std::string& nativePath) const;

private:
    void closeOpen();
    std::vector<uint8_t> m_bytes;
    std::vector<size_t> m_open; // offsets of the size fields of open lists and chunks
};
