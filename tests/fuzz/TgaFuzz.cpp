// Fuzz target: the TGA decoder with each of its conversion options. A refused picture says why;
// a decoded one is a block of exactly width x height x depth bytes, and a decoded 8- or 16-bit
// picture written again by our own encoder decodes to the same pixels; a decoded 16-bit picture
// compresses to a well-formed stream.
#include "FuzzTarget.h"
#include "gfx/GfxTestSupport.h"
#include "gfx/GfxUtility.h"
#include "gfx/TGAUtility.h"
#include "platform/MessageBox.h"

#include <cstring>

using gfxtest::ImagePtr;

namespace {

ImagePtr Pattern(int16_t bpp, int16_t width, int16_t height, uint32_t seed)
{
    ImagePtr image(pureGfx_create(bpp, width, height, nullptr));
    for (int32_t i = 0; i < image->lSize; ++i)
        image->pData[i] = i % 7 < 3 ? 0 : static_cast<uint8_t>(seed * 2654435761u >> (i % 24));
    if (bpp == 2)
        image->uFormat = PGA_FORMAT16BIT | PGA_FORMAT0555;
    if (bpp == 4)
        image->uFormat = PGA_FORMAT32BIT;
    return image;
}

std::string Encode(const PureGfx* image)
{
    std::vector<uint8_t> bytes(TGA_HEADER_SIZE);
    pureGfx_makeTGAHeader(image, bytes.data());
    std::vector<uint8_t> packets;
    if (pureGfx_createTGAData(image, packets) <= 0)
        return {};
    bytes.insert(bytes.end(), packets.begin(), packets.end());
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    platform::SetMessageBoxCallback([](const platform::BoxRequest&) { return platform::BoxAnswer::Yes; });
    uint32_t seed = 1;
    for (const int16_t bpp : {1, 2, 3, 4}) {
        ImagePtr image = Pattern(bpp, 9, 4, ++seed);
        seeds.push_back(Encode(image.get()));
        // The same pixels stored raw, bottom row first, behind a colour-map block.
        std::vector<uint8_t> raw(TGA_HEADER_SIZE);
        pureGfx_makeTGAHeader(image.get(), raw.data());
        raw[2] = bpp == 1 ? 3 : 2;
        raw[5] = 2;
        raw[7] = 24;
        raw.insert(raw.end(), {1, 2, 3, 4, 5, 6});
        for (int32_t y = image->sHeight - 1; y >= 0; --y)
            raw.insert(raw.end(), image->pData + y * image->sWidth * bpp, image->pData + (y + 1) * image->sWidth * bpp);
        seeds.emplace_back(raw.begin(), raw.end());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::SetMessageBoxCallback([](const platform::BoxRequest&) { return platform::BoxAnswer::Yes; });
        SetGfxPixelFormat(2);
        return true;
    }();
    (void)quiet;
    const uint32_t options[] = {0, TGA_TODEVICEFORMAT, TGA_24TO16 | TGA_32TO16,
                                TGA_24TO16 | TGA_24TO16_NODITHER | TGA_32TO16 | TGA_32TO16_NODITHER};
    for (const uint32_t option : options) {
        ImagePtr decoded(pureGfx_create(0, 0, 0, nullptr));
        if (!pureGfx_decodeTGA(decoded.get(), data, size, option)) {
            KM_FUZZ_CHECK(std::strlen(pureGfx_getTGAError()) > 0);
            continue;
        }
        KM_FUZZ_CHECK(static_cast<int64_t>(decoded->lSize) ==
                      static_cast<int64_t>(decoded->sWidth) * decoded->sHeight * decoded->sBpp);
        uint32_t sum = 0;
        for (int32_t i = 0; i < decoded->lSize; ++i)
            sum += decoded->pData[i];
        (void)sum;
        if (decoded->sBpp == 2 && decoded->lSize > 0) {
            // Every 16-bit picture can be compressed, whatever its size and pixels.
            ImagePtr packed(pureGfx_copy(nullptr, decoded.get(), false));
            pureGfx_compress(packed.get());
            KM_FUZZ_CHECK(packed->isCompressed() && pureGfx_checkCompressed(packed.get()));
            KM_FUZZ_CHECK(static_cast<size_t>(packed->lSize) <= pureGfx_compressBound(packed->sWidth, packed->sHeight));
        }
        if (option != 0 || (decoded->sBpp != 1 && decoded->sBpp != 2) || decoded->lSize == 0)
            continue;
        const std::string again = Encode(decoded.get());
        ImagePtr reread(pureGfx_create(0, 0, 0, nullptr));
        KM_FUZZ_CHECK(pureGfx_decodeTGA(reread.get(), reinterpret_cast<const uint8_t*>(again.data()), again.size(), 0));
        KM_FUZZ_CHECK(reread->sWidth == decoded->sWidth && reread->sHeight == decoded->sHeight &&
                      reread->sBpp == decoded->sBpp);
        KM_FUZZ_CHECK(std::memcmp(reread->pData, decoded->pData, static_cast<size_t>(decoded->lSize)) == 0);
    }
    return 0;
}
