// Decoders that turn sound files into PCM: Ogg Vorbis through libvorbisfile, WAV through our RIFF reader.
#pragma once
#include "media/RiffReader.h"
#include "media/WaveFormat.h"

#include <cstdint>
#include <memory>
#include <string>

class CSoundDecoder
{
public:
    virtual ~CSoundDecoder() = default;
    // Opens the file (the game's path form) and reports its PCM format and decoded size in bytes.
    virtual bool open(const char* fileName, WaveFormat* format, uint64_t* dataSize) = 0;
    // Delivers up to n bytes; fewer only at the end of the data (0 once closed).
    virtual uint32_t read(uint32_t n, uint8_t* buffer) = 0;
    virtual bool rewind() = 0;
    // Moves to a byte offset into the decoded data.
    virtual bool seek(uint64_t byteOffset) = 0;
    virtual void close() = 0;

    // Why the last open failed.
    const std::string& getErrorText() const { return m_error; }

protected:
    bool fail(std::string reason);
    std::string m_error;
};

class COggDecoder : public CSoundDecoder
{
public:
    COggDecoder();
    ~COggDecoder() override;
    bool open(const char* fileName, WaveFormat* format, uint64_t* dataSize) override;
    uint32_t read(uint32_t n, uint8_t* buffer) override;
    bool rewind() override;
    bool seek(uint64_t byteOffset) override;
    void close() override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

class CWaveDecoder : public CSoundDecoder
{
public:
    bool open(const char* fileName, WaveFormat* format, uint64_t* dataSize) override;
    uint32_t read(uint32_t n, uint8_t* buffer) override;
    bool rewind() override;
    bool seek(uint64_t byteOffset) override;
    void close() override;

    // The same over an open source (tests, fuzzing); the decoder does not own it.
    bool openSource(CRiffSource& source, WaveFormat* format, uint64_t* dataSize);

private:
    CRiffFileSource m_file;
    CRiffSource* m_source = nullptr;
    RiffChunk m_data;
    uint64_t m_position = 0;
};
