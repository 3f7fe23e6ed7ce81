// Reading RIFF files: chunks and lists, each bounded by its parent and by the file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr uint32_t RiffFourCC(const char (&id)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(id[3])) << 24;
}

// The four characters of an id, non-printable ones as '?'.
std::string RiffFourCCText(uint32_t id);

// Random-access bytes: an open file or a block in memory.
class CRiffSource
{
public:
    virtual ~CRiffSource() = default;
    virtual uint64_t size() const = 0;
    // Exactly n bytes at the offset, or false.
    virtual bool readAt(uint64_t offset, void* out, size_t n) = 0;
};

class CRiffFileSource : public CRiffSource
{
public:
    CRiffFileSource() = default;
    ~CRiffFileSource() override;
    CRiffFileSource(const CRiffFileSource&) = delete;
    CRiffFileSource& operator=(const CRiffFileSource&) = delete;

    // Opens a native path for reading; a previous file is closed.
    bool open(const std::string& nativePath);
    void close();
    bool isOpen() const { return m_file != nullptr; }
    uint64_t size() const override { return m_size; }
    bool readAt(uint64_t offset, void* out, size_t n) override;

private:
    std::FILE* m_file = nullptr;
    uint64_t m_size = 0;
};

class CRiffMemorySource : public CRiffSource
{
public:
    CRiffMemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint64_t size() const override { return m_size; }
    bool readAt(uint64_t offset, void* out, size_t n) override;

private:
    const uint8_t* m_data;
    size_t m_size;
};

struct RiffChunk
{
    uint32_t id = 0;
    uint32_t listType = 0;     // the form or list type of "RIFF" and "LIST" chunks, else 0
    uint32_t declaredSize = 0; // as the file says
    uint64_t headerOffset = 0;
    uint64_t dataOffset = 0; // first byte after the 8-byte header
    uint64_t size = 0;       // the declared size cut to the parent and the file

    bool isList() const { return listType != 0; }
    // Where the children of a list start and end.
    uint64_t childrenBegin() const { return dataOffset + 4; }
    uint64_t end() const { return dataOffset + size; }
};

class CRiffReader
{
public:
    explicit CRiffReader(CRiffSource& source) : m_source(source) {}

    // The file's root chunk: "RIFF" of the form type at offset 0.
    bool openForm(uint32_t formType, RiffChunk* root);
    // Walks a list's children: pass nullptr as previous for the first. False at the end of the list
    // or when the next header does not fit inside it.
    bool nextChild(const RiffChunk& parent, const RiffChunk* previous, RiffChunk* child);
    // The first child with the id (and, for lists, the list type when one is given).
    bool findChild(const RiffChunk& parent, uint32_t id, RiffChunk* child, uint32_t listType = 0);
    // Reads n bytes at an offset inside the chunk; false when they are not all inside it.
    bool read(const RiffChunk& chunk, uint64_t offset, void* out, size_t n);
    // Reads a chunk header at an absolute offset, bounded by [offset, limit).
    bool chunkAt(uint64_t offset, uint64_t limit, RiffChunk* chunk);

    CRiffSource& source() { return m_source; }

private:
    CRiffSource& m_source;
};
