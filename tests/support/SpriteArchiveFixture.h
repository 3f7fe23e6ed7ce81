// Sprite archive fixtures made with our own writers: TGA frames of one colour and ".MTU" images.
#pragma once
#include "gfx/MtuArchive.h"
#include "gfx/PureGfx.h"
#include "gfx/TGAUtility.h"

#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

// A TGA file image of a 16-bit 0555 frame: `pixel` inside a one-pixel transparent frame when
// `framed`, so that cropping shows.
inline std::vector<uint8_t> MakeTgaFrame(int16_t width, int16_t height, uint16_t pixel, bool framed = false)
{
    PureGfx* image = pureGfx_create(2, width, height, nullptr);
    image->uFormat = PGA_FORMAT16BIT | PGA_FORMAT0555;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const bool edge = framed && (x == 0 || y == 0 || x == width - 1 || y == height - 1);
            image->pixels16()[y * width + x] = edge ? 0 : pixel;
        }
    std::vector<uint8_t> out(TGA_HEADER_SIZE);
    pureGfx_makeTGAHeader(image, out.data());
    std::vector<uint8_t> data;
    pureGfx_createTGAData(image, data);
    out.insert(out.end(), data.begin(), data.end());
    pureGfx_free(image);
    return out;
}

// Frames "<prefix>NNNN.tga" for first..last, each of its own colour (pixelBase + number).
inline std::vector<MtuEntrySource> MakeFrameEntries(const std::string& prefix, int first, int last,
                                                    uint16_t pixelBase = 0x100, int16_t size = 4)
{
    std::vector<MtuEntrySource> entries;
    for (int n = first; n <= last; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%04d.tga", prefix.c_str(), n);
        entries.push_back({name, MakeTgaFrame(size, size, static_cast<uint16_t>(pixelBase + n))});
    }
    return entries;
}

inline std::vector<uint8_t> MtuImage(const std::vector<MtuEntrySource>& entries)
{
    std::vector<uint8_t> image;
    BuildMtuArchive(entries, image, nullptr);
    return image;
}

} // namespace testsupport
