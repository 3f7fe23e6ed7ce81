// The PCM format record of WAV files and AVI audio streams, read field by field.
#pragma once
#include <cstdint>
#include <string>

struct WaveFormat
{
    static constexpr uint16_t kTagPcm = 1;
    // The record's stored size with cbSize; 16 bytes without it is the smallest accepted.
    static constexpr uint32_t kStoredSize = 18;
    static constexpr uint32_t kMinStoredSize = 16;

    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t cbSize = 0;

    // Decodes the first min(size, 18) bytes; false below 16.
    bool decode(const uint8_t* bytes, uint32_t size);
    void encode(uint8_t out[kStoredSize]) const;
    // PCM, 1-2 channels, 8 or 16 bits, block align = channels x bits / 8, rate 1..192000.
    // On failure the reason goes to *reason.
    bool checkPcm(std::string* reason) const;

    static WaveFormat Pcm(uint16_t channels, uint16_t bits, uint32_t rate);
};
