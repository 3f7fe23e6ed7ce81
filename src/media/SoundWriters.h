// Writing sound files from PCM: WAV through the RIFF writer, Ogg Vorbis through libvorbisenc.
#pragma once
#include "media/WaveFormat.h"

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a WAV file holding the PCM data in the format.
std::vector<uint8_t> MakeWaveFile(const WaveFormat& format, const void* pcm, size_t bytes);
bool WriteWaveFile(const std::string& nativePath, const WaveFormat& format, const void* pcm, size_t bytes);

// Encodes interleaved 16-bit samples (1 or 2 channels) as Ogg Vorbis at a quality of -0.1..1.
// False with a reason when the encoder refuses or the file cannot be written.
bool WriteOggFile(const std::string& nativePath, int channels, int rate, const int16_t* samples,
                  size_t frames, float quality, std::string* error = nullptr);
