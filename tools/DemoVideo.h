// The two intro videos of the demo installation: uncompressed frames and PCM sound, drawn and
// synthesised here and written by the game's AVI writer.
#pragma once
#include "tools/DemoCanvas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

constexpr int kVideoWidth = 256;
constexpr int kVideoHeight = 192;
constexpr int kVideoRate = 15; // frames a second
constexpr int kVideoSoundRate = 22050;

// Frame n of a video of `frames` frames.
Canvas StudioFrame(int n, int frames);
Canvas TitleFrame(int n, int frames);
// Writes "video/zov.avi" (the studio sign, 18 frames) and "video/kmintro.avi" (the title, 24 frames).
bool WriteDemoVideos(const std::string& demoDir, std::string* error);

} // namespace demo
