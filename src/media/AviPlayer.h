// The video player: the frame of a playing time as 32-bit pixels, the audio track through a mixer voice.
#pragma once
#include "media/AviReader.h"
#include "media/WaveFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio {
class Voice;
}

class CAviPlayer
{
public:
    static constexpr int32_t kMaxSide = 4096;

    CAviPlayer() = default;
    ~CAviPlayer();
    CAviPlayer(const CAviPlayer&) = delete;
    CAviPlayer& operator=(const CAviPlayer&) = delete;

    // Closes what was open, opens the file's video and audio; true when the first frame decoded.
    bool open(const char* fileName, bool loop);
    // The pixels (0xFFRRGGBB, top row first) of the frame of the time; null before 0 and past the end.
    const uint32_t* getFrame(int32_t timeMs, bool* changed);
    // Refills the half of the audio buffer that is not playing (forced: the due half at once).
    void fillAudio(bool force);
    // Audio from the start; true when the buffer plays.
    bool restart();
    void close();

    bool isOpen() const { return m_bOpen != 0; }
    bool hasSound() const { return m_bSound != 0; }
    int32_t getDuration() const { return m_lFrameCount * m_lFrameTime; }
    int32_t getWidth() const { return m_lWidth; }
    int32_t getHeight() const { return m_lHeight; }
    int32_t getFrameTime() const { return m_lFrameTime; }
    int32_t getFrameCount() const { return m_lFrameCount; }
    int32_t getCurrentFrame() const { return m_lCurrentFrame; }
    const WaveFormat& getAudioFormat() const { return m_audioFormat; }
    // How many frames were decoded since the open (a repeated frame is not decoded again).
    int32_t getDecodeCount() const { return m_lDecodes; }
    // Why the last open failed.
    const std::string& getErrorText() const { return m_error; }
    // The audio voice (null without sound), for tests.
    platform::audio::Voice* getVoice() const { return m_voice.get(); }

private:
    bool fail(std::string reason);
    bool checkVideoFormat(const char* fileName);
    bool openAudio(const char* fileName);
    bool decodeFrame(int32_t index);

    uint8_t m_bOpen = 0;
    uint8_t m_bSound = 0;
    CAviReader m_reader;
    int m_videoStream = -1;
    int m_audioStream = -1;
    AviBitmapFormat m_bitmap;
    int32_t m_lCurrentFrame = 0;
    std::vector<uint32_t> m_pixels;
    int32_t m_lWidth = 0;
    int32_t m_lHeight = 0;
    int32_t m_lFrameTime = 0;
    int32_t m_lFrameCount = 0;
    int32_t m_lDecodes = 0;

    std::shared_ptr<platform::audio::Voice> m_voice;
    WaveFormat m_audioFormat;
    uint32_t m_lAudioBytes = 0;
    uint32_t m_lHalfBytes = 0;
    uint32_t m_lSamplesPerHalf = 0;
    int32_t m_lNextHalf = 0;
    uint64_t m_lReadSample = 0;
    uint64_t m_lTrackSamples = 0;
    uint8_t m_bLoop = 0;
    std::vector<uint8_t> m_chunk;
    int32_t m_lDecodedChunk = -1;
    std::string m_fileName;
    std::string m_error;
};
