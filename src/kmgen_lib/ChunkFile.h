// The chunk file "CCHK": a tree of named chunks, each a 60-byte header followed by its data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kmgen_lib/_string.h"

namespace km {

// A chunk header as the file holds it: seven little-endian int32 fields, then the name field.
// Positions are byte offsets from the start of the file; 0 means none.
struct ChunkHeader
{
    static constexpr int kSize = 60;
    static constexpr int kNameSize = 32;

    int32_t ownPos = 0;
    int32_t subPos = 0;    // first sub-chunk
    int32_t nextPos = 0;   // next sibling
    int32_t prevPos = 0;   // previous sibling
    int32_t parentPos = 0; // 0 for a top-level chunk
    int32_t dataSize = 0;
    int32_t dataPos = 0; // ownPos + 60 for every chunk this program writes
    // Zero-terminated, at most 31 characters; the bytes behind the terminator carry no meaning
    // but are kept as they are.
    uint8_t name[kNameSize] = {};

    void encode(uint8_t (&bytes)[kSize]) const;
    void decode(const uint8_t (&bytes)[kSize]);
    // The name up to its terminator, never beyond the field.
    std::string getName() const;
};

class CChunkFile
{
public:
    enum Mode : int16_t {
        kClosed = -1,
        kRead = 1,
        kUpdate = 2,
        kCreate = 3,
        kMemoryImage = 4, // the whole file read into memory; read only
    };

    static constexpr int kErrorTextSize = 256;

    CChunkFile();
    virtual ~CChunkFile();
    CChunkFile(const CChunkFile&) = delete;
    CChunkFile& operator=(const CChunkFile&) = delete;

    bool open(const char* path, int mode);
    // False when bytes written through the file could not be flushed to it.
    bool close();
    const char* getErrorText() const { return errorText; }
    void setErrorText(const char* format, ...) KM_PRINTF(2, 3);
    int getMode() const { return mode; }
    bool isValid() const { return valid; }

    // Navigation: true when a valid chunk became current. A missing link answers false without a
    // message and keeps the current chunk.
    bool gotoChunkAtPos(int32_t position);
    bool gotoSubChunk();
    bool gotoParentChunk();
    bool gotoNextChunk();
    bool gotoPrevChunk();
    bool gotoFirstChunk();
    bool gotoLastChunk();
    // Searches and path walks put the previous chunk back when they fail.
    bool findChunk(const char* name);
    bool findNextChunk(const char* name);
    // Names from the top level down, one level per name; the list ends at the first null name.
    template <class... Names> bool gotoChunkPath(const char* first, Names... rest)
    {
        const char* names[] = {first, rest..., nullptr};
        return gotoChunkPathList(names);
    }
    bool gotoChunkPathList(const char* const* names);
    // True when the last link a navigation or walk looked at pointed the wrong way: the row it
    // walked ended at damage, not at its end.
    bool linkDamaged() const { return damagedLink; }

    int32_t getChunkDataSize();
    int32_t getChunkPos();
    int16_t getChunkCount();
    int16_t getSubChunkCount();
    const ChunkHeader& getChunkHeader() const { return current; }
    std::string getChunkName() const { return current.getName(); }
    void saveChunk(ChunkHeader& out) const { out = current; }
    bool restoreChunk(const ChunkHeader& saved);
    void saveFilePos();
    void restoreFilePos();

    // Reads at the current position, which must lie inside the current chunk's data with all n
    // bytes; navigation leaves it at the data start.
    bool readChunkData(int32_t n, void* buffer);
    // n > 0: n bytes. n = 0: bytes up to and including a zero byte. Never writes more than
    // bufferSize bytes; a text that does not fit fails the read (the buffer is still terminated).
    bool readChunkString(char* buffer, int32_t n, size_t bufferSize);
    template <size_t N> bool readChunkString(char (&buffer)[N], int32_t n)
    {
        return readChunkString(buffer, n, N);
    }
    bool readInt32(int32_t& v);
    bool readUInt32(uint32_t& v);
    bool readFloat(float& v);
    bool readInt16(int16_t& v);
    bool readUInt16(uint16_t& v);
    bool readUInt8(uint8_t& v) { return readChunkData(1, &v); }
    CChunkFile& operator>>(int32_t& v) { return readInt32(v), *this; }
    CChunkFile& operator>>(uint32_t& v) { return readUInt32(v), *this; }
    CChunkFile& operator>>(float& v) { return readFloat(v), *this; }
    CChunkFile& operator>>(int16_t& v) { return readInt16(v), *this; }
    CChunkFile& operator>>(uint16_t& v) { return readUInt16(v), *this; }
    CChunkFile& operator>>(uint8_t& v) { return readUInt8(v), *this; }

    // The next write overwrites the data in place from this offset on.
    bool seekChunkData(int32_t offset);
    size_t rawRead(size_t size, size_t count, void* buffer);
    // Origin 0 from the start, 1 from the current position, 2 from the end.
    bool rawSeek(int64_t offset, int origin);

    bool addChunk();
    bool addChunk(const char* name);
    bool addSubChunk();
    bool addSubChunk(const char* name);
    bool setChunkName(const char* name);
    bool writeChunkData(const void* memory, int32_t n);
    bool writeChunkString(const char* text, int32_t n);
    bool writeInt32(int32_t v);
    bool writeUInt32(uint32_t v);
    bool writeFloat(float v);
    bool writeInt16(int16_t v);
    bool writeUInt16(uint16_t v);
    bool writeUInt8(uint8_t v) { return writeChunkData(&v, 1); }
    CChunkFile& operator<<(int32_t v) { return writeInt32(v), *this; }
    CChunkFile& operator<<(uint32_t v) { return writeUInt32(v), *this; }
    CChunkFile& operator<<(float v) { return writeFloat(v), *this; }
    CChunkFile& operator<<(int16_t v) { return writeInt16(v), *this; }
    CChunkFile& operator<<(uint16_t v) { return writeUInt16(v), *this; }
    CChunkFile& operator<<(uint8_t v) { return writeUInt8(v), *this; }
    bool writeChunkHeader();
    // Removes the chunk at the position (0: the current chunk) with all its sub-chunks. The file
    // is rewritten beside the original and replaces it in one step; afterwards it is open for
    // update at its first chunk.
    bool deleteChunk(int32_t position = 0);

private:
    bool hasFile() const { return file || mode == kMemoryImage; }
    bool isWritable(const char* operation);
    bool readHeaderAt(int32_t position, ChunkHeader& out);
    // The position a link of the current header names; 0 when it names none or points the wrong
    // way (then with an error text naming the chunk).
    int32_t linkedPos(const char* operation, int32_t ChunkHeader::*link);
    bool gotoLinkedChunk(const char* operation, int32_t ChunkHeader::*link);
    bool gotoRowEnd(const char* operation, int32_t ChunkHeader::*link);
    int countRow(const char* operation);
    template <class T> bool readValue(T& v);
    template <class T> bool writeValue(T v);
    bool writeHeader(const ChunkHeader& header);
    size_t rawWrite(const void* buffer, size_t n);
    int64_t rawTell();
    // The most chunks the file can hold: walks of the links stop there, so a loop in a damaged
    // file cannot hang them.
    int32_t maxChunks() const { return static_cast<int32_t>(fileLength / ChunkHeader::kSize) + 1; }
    bool appendHeader(ChunkHeader header);
    // Copies the file without the chunks at the dropped positions (and their sub-chunks).
    bool copyFileWithout(const std::string& source, const std::string& destination,
                         const std::vector<int32_t>& dropped);
    static bool copyChunkTree(CChunkFile& source, CChunkFile& destination, int depth, int& destinationDepth,
                              const std::vector<int32_t>& dropped, int32_t& budget);

    ChunkHeader current;
    bool valid = false;
    bool damagedLink = false;
    bool seeked = false;
    int16_t mode = kClosed;
    std::vector<uint8_t> image;
    size_t imageCursor = 0;
    char errorText[kErrorTextSize] = {};
    std::string path;
    int64_t savedFilePos = -1;
    std::FILE* file = nullptr;
    int64_t fileLength = 0;
    bool lastWasWrite = false;
};

} // namespace km
