// Writing AVI files: uncompressed frames, optional PCM audio interleaved per frame, an "idx1" index.
#pragma once
#include "media/WaveFormat.h"

#include <cstdint>
#include <string>
#include <vector>

struct AviWriteSettings
{
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 24; // 24 or 32
    bool topDown = false;   // rows top first (a negative height in the format)
    uint32_t scale = 1;     // frame time = scale / rate seconds
    uint32_t rate = 25;
    uint32_t handler = 0;     // stream handler code; 0 for uncompressed frames
    uint32_t compression = 0; // 0 = uncompressed RGB
    bool withAudio = false;
    WaveFormat audioFormat;
    bool writeIndex = true;
    bool absoluteIndex = false; // index offsets from the file's start instead of the "movi" list
};

// One frame's chunk bytes from 0xAARRGGBB pixels, top row first: rows padded to 32 bits,
// bottom-up unless the settings say top-down.
std::vector<uint8_t> EncodeAviFrame(const AviWriteSettings& settings, const uint32_t* pixels);

// The file's bytes: one video chunk per entry of frames (an empty entry is an empty chunk) and the
// audio split evenly over the frames in whole blocks.
std::vector<uint8_t> MakeAviFile(const AviWriteSettings& settings,
                                 const std::vector<std::vector<uint8_t>>& frames,
                                 const std::vector<uint8_t>& audio);
bool WriteAviFile(const std::string& nativePath, const AviWriteSettings& settings,
                  const std::vector<std::vector<uint8_t>>& frames, const std::vector<uint8_t>& audio);
