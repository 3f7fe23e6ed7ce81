// One sound in a mixer voice: held whole, or streamed through a double buffer refilled while it plays.
#pragma once
#include "media/SoundBase.h"
#include "media/SoundDecoder.h"

#include <memory>
#include <string>

namespace platform::audio {
class Voice;
}

class CSoundBuffer : public CSoundBase
{
public:
    static constexpr uint32_t kStreamBytes = 88200;
    static constexpr uint32_t kHalfBytes = 44100;
    // The most a static sound may decode to.
    static constexpr uint64_t kMaxStaticBytes = 64ull << 20;

    CSoundBuffer();
    ~CSoundBuffer() override;
    CSoundBuffer(const CSoundBuffer&) = delete;
    CSoundBuffer& operator=(const CSoundBuffer&) = delete;

    bool load(const char* fileName, uint32_t flags, int32_t startSample) override;
    void setVolume(float factor, float pan) override;
    uint32_t getPosition() override;
    bool setPosition(int32_t sample) override;
    bool isPlaying() override;
    bool play() override;
    void stop() override;
    void update(int32_t elapsedMs) override;
    void rewind() override;

    // Why the last load failed ("" after a success).
    const std::string& getErrorText() const { return m_error; }
    // The decoded format and size of the loaded file (zeros before a load or on the dedicated server).
    const WaveFormat& getFormat() const { return m_format; }
    uint64_t getDataSize() const { return m_dataSize; }
    bool hasVoice() const { return m_voice != nullptr; }
    int32_t getVolumeMb() const { return m_volume; }
    int32_t getPan() const { return m_pan; }
    int32_t getEndMarker() const { return m_endMarker; }

    // Hundredths of a decibel for a linear factor: 0 from 1 up, -10000 for 0 or less, NaN and
    // anything below -10000, else 2000 x log10 truncated toward zero.
    static int32_t VolumeOfFactor(float factor);

private:
    bool fail(std::string reason);
    void fillHalf(int half, bool silence);
    uint8_t silenceByte() const;

    std::shared_ptr<platform::audio::Voice> m_voice;
    std::unique_ptr<CSoundDecoder> m_decoder;
    WaveFormat m_format;
    uint64_t m_dataSize = 0;
    int m_nextHalf = 0;
    int32_t m_endMarker = -1;
    uint32_t m_lastPosition = 0;
    int32_t m_volume = 0;
    int32_t m_pan = 0;
    std::string m_error;
};
