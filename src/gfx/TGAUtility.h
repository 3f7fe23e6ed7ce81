// TGA data to and from PureGfx images: the decoder, the run-length encoder and image files.
#pragma once
#include "gfx/PureGfx.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace km {
class _file;
}

// Decode options.
enum : uint32_t {
    TGA_TODEVICEFORMAT = 0x01, // convert a 16-bit 0555 result to the device pixel format
    TGA_24TO16 = 0x02,         // 24-bit pixels become 0555
    TGA_24TO16_NODITHER = 0x04,
    TGA_32TO16 = 0x08, // 32-bit pixels become 4444
    TGA_32TO16_NODITHER = 0x10,
};

constexpr size_t TGA_HEADER_SIZE = 18;

// The folder the image loaders try after the working folder ("GFX\\" once the settings are read).
void SetImageFolder(const char* folder);
const char* GetImageFolder();

// Loads a TGA file, from the working folder or else from "<image folder>\\<name>", into the image
// (its old pixels are freed). False when neither opens, the file is shorter than a header, or the
// decoder refuses the data.
bool LoadImageFile(const char* fileName, PureGfx* image, uint32_t options);
// Decodes TGA data of types 2, 3, 9, 10 and 11 at 8, 16, 24 or 32 bits into the image. False for
// an unsupported file and for damaged data (data shorter than the pixels it declares, a run-length
// packet that crosses a row end); the reason is then in pureGfx_getTGAError.
bool pureGfx_decodeTGA(PureGfx* image, const uint8_t* data, size_t size, uint32_t options);
// Why the last decode failed.
const char* pureGfx_getTGAError();

// The header this program writes: type 11 for 1-byte pixels, else 10; origin = hot spot.
void pureGfx_makeTGAHeader(const PureGfx* image, uint8_t header[TGA_HEADER_SIZE]);
// Run-length coded pixel data of an uncompressed image (rows bottom to top, run packets only);
// returns its length. A compressed image is reported and gives 0.
int32_t pureGfx_createTGAData(const PureGfx* image, std::vector<uint8_t>& data);
// Writes header and pixel data to an open file; false when the image has no data to write or the
// file refused a byte.
bool pureGfx_writeTGA(const PureGfx* image, km::_file& file);
