// Reading RIFF "AVI " files: stream headers and formats, the chunks of each stream, audio by sample.
#pragma once
#include "media/RiffReader.h"
#include "media/WaveFormat.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kAviVideoStream = RiffFourCC("vids");
constexpr uint32_t kAviAudioStream = RiffFourCC("auds");

struct AviStreamHeader
{
    uint32_t type = 0;
    uint32_t handler = 0;
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t start = 0;
    uint32_t length = 0;
};

// The fields of a BITMAPINFOHEADER that frames need; a negative height means top-down rows.
struct AviBitmapFormat
{
    static constexpr uint32_t kStoredSize = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0; // 0 = uncompressed RGB
    uint32_t sizeImage = 0;

    bool decode(const uint8_t* bytes, uint32_t size);
    void encode(uint8_t out[kStoredSize]) const;
    // Bytes per row, rows padded to 32 bits.
    uint64_t stride() const;
};

struct AviStream
{
    AviStreamHeader header;
    std::vector<uint8_t> format; // the "strf" bytes
    struct Chunk
    {
        uint64_t offset; // of the data
        uint32_t size;
    };
    std::vector<Chunk> chunks;    // in file order
    std::vector<uint64_t> starts; // byte position of each chunk within the stream's data
    uint64_t totalBytes = 0;
};

class CAviReader
{
public:
    static constexpr size_t kMaxStreams = 64;

    // Reads the headers and indexes every stream's chunks; false with a reason.
    bool open(const std::string& nativePath);
    bool openSource(CRiffSource& source);
    void close();
    const std::string& getErrorText() const { return m_error; }

    size_t streamCount() const { return m_streams.size(); }
    const AviStream& stream(size_t i) const { return m_streams[i]; }
    // The first stream of the type, -1 when none.
    int findStream(uint32_t type) const;
    // The n-th chunk's bytes of a stream; false when it cannot be read.
    bool readChunk(size_t stream, size_t n, std::vector<uint8_t>& out);
    // Reads up to `bytes` of a stream's data from a byte position across its chunks; returns the bytes read.
    uint32_t readBytes(size_t stream, uint64_t position, uint32_t bytes, uint8_t* out);

private:
    bool fail(std::string reason);
    bool readHeaders(CRiffReader& reader, const RiffChunk& root);
    bool indexFromIdx1(CRiffReader& reader, const RiffChunk& idx1, const RiffChunk& movi);
    void indexByScan(CRiffReader& reader, const RiffChunk& list, int depth);
    void addChunk(uint32_t id, uint64_t dataOffset, uint32_t size);

    CRiffFileSource m_file;
    CRiffSource* m_source = nullptr;
    std::vector<AviStream> m_streams;
    std::string m_error;
};
