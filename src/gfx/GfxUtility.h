// Pixel-format conversions of PureGfx images and the operations that build sprite shadows.
#pragma once
#include "gfx/PureGfx.h"

#include "kmgen_lib/geometry.h"

#include <cstdint>

// The device pixel format every loader converts its 0555 images to: 0 -> 0655, 1 -> 0565,
// 2 -> 1555, any other value keeps 0555. Start-up sets it from the settings.
void SetGfxPixelFormat(int32_t id);
int32_t GetGfxPixelFormat();
// Converts a 2-byte 0555 image by the device pixel format.
void pureGfx_convertToDeviceFormat(PureGfx* image);

// km::DitherChannel(bits, 8, value, x, y) from a table: the same levels, cheap enough for every
// pixel of a level's sprites.
int pureGfx_ditherByte(int bits, int value, int x, int y);

// The converters change 2-byte images in place and do nothing to images of another pixel size. A
// wrong layout is reported through ErrorBox and leaves the image as it was. Compressed images are
// converted in their compressed form where the converter accepts them.
void pureGfx_convert555to655(PureGfx* image);
void pureGfx_convert555to565(PureGfx* image);
void pureGfx_convert555to1555(PureGfx* image);
void pureGfx_convert555Pixels(PureGfx* image, uint16_t from, uint16_t to);
void pureGfx_convert1555to4444(PureGfx* image);
// Gives visible pure-black pixels blue level 1, so that they never read as transparent.
void pureGfx_check4444(PureGfx* image);
// Merges an 8-bit alpha map into a 0555 colour image of the same size, which becomes 4444.
void pureGfx_convert555to4444(const PureGfx* alpha, PureGfx* colour);
// Widens 1-byte (grey 0555), 3-byte (0555) and 4-byte (4444) images to 2 bytes a pixel.
void pureGfx_convertTo16Bit(PureGfx* image, bool dither);
// Turns a 0555 image into an 8-bit alpha map from its blue channel.
void pureGfx_convert555to8Bit(PureGfx* image);

class CGfxUtility
{
public:
    // The shadow of a sprite frame from its shadow picture: 0xFFFF where the picture is darker
    // than two thirds of the reference brightness, the frame's own pixels cut out (grey 0x3DEF
    // when markSource), then grown growCount times. Null on a wrong layout (reported).
    static PureGfx* pureGfx_createRenderShadow555(const PureGfx* shadow, const PureGfx* source,
                                                  bool markSource, int32_t growCount);
};

// 0555 image of the same size: 0xFFFF where the image has a pixel, 0 elsewhere.
PureGfx* pureGfx_createMask(const PureGfx* image);
// Reduces the image by the factor in both directions, averaging each block per channel. Factors
// below 1 (an unset minification setting) count as 2.
void pureGfx_shrink(PureGfx* image, int32_t factor);
// Adds a transparent one-pixel frame; the hot spot stays.
void pureGfx_addBorder(PureGfx* image);
// The smallest inclusive rectangle holding every non-zero pixel. Without one the result is false
// and the rectangle (0, 0, 2, 1).
bool pureGfx_findContentRect(const PureGfx* image, km::_rect& rect);
// Crops to the content rectangle (cut to the image); the hot spot follows the cropped-off amounts.
void pureGfx_cropToContent(PureGfx* image);
