// What the picture fuzz targets share: the quiet graphics set-up and patterned test images.
#pragma once
#include "FuzzTarget.h"
#include "gfx/GfxTestSupport.h"
#include "gfx/GfxUtility.h"
#include "gfx/PureGfx.h"
#include "platform/MessageBox.h"

namespace kmfuzz {

// Once per process: boxes answered, 16-bit 0555 device format.
inline void GfxWorld()
{
    static const bool done = [] {
        platform::SetMessageBoxCallback([](const platform::BoxRequest&) { return platform::BoxAnswer::Yes; });
        SetGfxPixelFormat(2);
        return true;
    }();
    (void)done;
}

// An image with runs of zeros and varied bytes, so both packet kinds occur when it is encoded.
inline gfxtest::ImagePtr PatternImage(int16_t bpp, int16_t width, int16_t height, uint32_t seed)
{
    gfxtest::ImagePtr image(pureGfx_create(bpp, width, height, nullptr));
    for (int32_t i = 0; i < image->lSize; ++i)
        image->pData[i] = i % 7 < 3 ? 0 : static_cast<uint8_t>(i * 37 + seed);
    if (bpp == 2)
        image->uFormat = PGA_FORMAT16BIT | PGA_FORMAT0555;
    if (bpp == 4)
        image->uFormat = PGA_FORMAT32BIT;
    return image;
}

} // namespace kmfuzz
