// A small RGBA canvas the demo generators draw on, and its conversion to the game's images.
#pragma once
#include "gfx/PureGfx.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace km {
class CChunkFile;
}

namespace demo {

// 0xAARRGGBB helpers.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return Argb(255, r, g, b);
}
// Linear mix of two colours, t in 0..1 (alpha mixed too).
uint32_t Mix(uint32_t a, uint32_t b, float t);

struct Point
{
    float x;
    float y;
};

// Pixels are 0xAARRGGBB, top row first. Shapes are drawn with 4 x 4 samples per pixel and blended
// over what is there, so edges stay smooth inside opaque areas.
class Canvas
{
public:
    Canvas(int width, int height, uint32_t fill = 0);

    int width() const { return w; }
    int height() const { return h; }
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    const std::vector<uint32_t>& pixels() const { return px; }

    // Blends the colour over a pixel with an extra coverage factor 0..1; outside pixels are ignored.
    void blend(int x, int y, uint32_t color, float coverage = 1.0f);
    void set(int x, int y, uint32_t color);
    void fillRect(int x, int y, int width, int height, uint32_t color);
    // Top to bottom from c0 to c1.
    void gradientRect(int x, int y, int width, int height, uint32_t c0, uint32_t c1);
    void frameRect(int x, int y, int width, int height, int thickness, uint32_t color);
    // Rounded rectangle, filled.
    void roundRect(float x, float y, float width, float height, float radius, uint32_t color);
    void disc(float cx, float cy, float r, uint32_t color);
    // Ring between the radii (edges smoothed); with an arc, only angles (degrees, 0 = right,
    // clockwise) a0..a1.
    void ring(float cx, float cy, float r0, float r1, uint32_t color, float a0 = 0, float a1 = 360);
    void line(float x0, float y0, float x1, float y1, float thickness, uint32_t color);
    // A simple polygon (convex or not, even-odd rule).
    void polygon(const std::vector<Point>& points, uint32_t color);
    // Copies another canvas over this one (blending) at (x, y).
    void draw(const Canvas& other, int x, int y);

private:
    template <class Inside> void shape(float x0, float y0, float x1, float y1, uint32_t color, Inside inside);

    int w;
    int h;
    std::vector<uint32_t> px;
};

struct PureGfxDeleter
{
    void operator()(PureGfx* image) const { pureGfx_free(image); }
};
using ImagePtr = std::unique_ptr<PureGfx, PureGfxDeleter>;

// A 16-bit 0555 image of the canvas: pixels below half alpha become 0 (transparent), visible black
// becomes 1 so that it stays visible. The hot spot is the offset of the top-left pixel. Dithering
// (an ordered 4 x 4 pattern) hides the steps of five bits in smooth gradients.
ImagePtr ToPureGfx(const Canvas& canvas, int16_t hotX = 0, int16_t hotY = 0, bool dither = false);
// The bytes of a TGA file holding the image (run-length coded 16-bit, as the game writes them).
std::vector<uint8_t> ToTgaFile(const PureGfx& image);
std::vector<uint8_t> ToTgaFile(const Canvas& canvas, int16_t hotX = 0, int16_t hotY = 0, bool dither = false);

// Writes beside the target and renames over it; false with a reason.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
// Writes a chunk file beside the target through `write` and renames it over the target, so a
// reader never sees half a file; false with a reason.
bool WriteChunkFileAtomically(const std::string& path, std::string* error,
                              const std::function<bool(km::CChunkFile&)>& write);
// Writes the frames as one image set section of a "[TGAs]" chunk: frame n as the chunk "img<nn>"
// inside the section's chunk, which the caller has just added. Ends back at the section's level.
bool SaveImageFrames(km::CChunkFile& file, const std::vector<Canvas>& frames);
// Creates the folders of a file's path; false with a reason.
bool MakeParentFolders(const std::string& path, std::string* error);

// A deterministic generator for textures and noise (the same bytes on every machine).
class Noise
{
public:
    explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t next();
    // -1..1
    float signedUnit();

private:
    uint32_t state;
};

} // namespace demo
