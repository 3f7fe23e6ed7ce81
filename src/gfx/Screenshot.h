// Screenshots: the back buffer's pixels and the JPEG file they are written to.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

// Writes 24-bit pixels (red, green, blue per pixel, rows from the top) as a JPEG file. The quality
// is clamped to 1-100; the file is written beside the target and renamed over it, so a failed
// write leaves what was there. False ("can't open %s\n" in the log) when it cannot be written.
bool WriteJpegScreenshot(const char* file, int32_t quality, const uint8_t* rgb, int32_t width, int32_t height);

// The back buffer as 24-bit pixels with its width and height; false without a graphics device.
bool CaptureScreen(std::vector<uint8_t>& rgb, int32_t& width, int32_t& height);
// Replaces the graphics engine as the source of CaptureScreen (tests); empty restores it.
using ScreenCaptureHook = std::function<bool(std::vector<uint8_t>& rgb, int32_t& width, int32_t& height)>;
void SetScreenCaptureHook(ScreenCaptureHook hook);
