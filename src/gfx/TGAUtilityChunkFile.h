// Images inside chunk files: the pure-gfx chunk form and the "[TGAs]" image lists.
#pragma once
#include "gfx/PureGfx.h"

#include <cstdint>

namespace km {
class CChunkFile;
}
class CPureGfxList;

// The marker words at the start of a pure-gfx chunk: 4444 pixels follow as TGA data, or (older
// files) a header and the compressed stream itself.
constexpr uint32_t PUREGFX_CHUNK_4444 = 0xCAFECAFE;
constexpr uint32_t PUREGFX_CHUNK_COMPRESSED = 0xBAADF00D;

class CTGAUtilityChunkFile
{
public:
    // Appends the image to the chunk being written: the 4444 marker when it applies, the TGA header
    // and the run-length data. 16-bit images must be uncompressed 0555, 1555 or 4444 (reported
    // otherwise).
    static bool save(const PureGfx* image, km::CChunkFile& file);
};

// Reads one image from the current position of a chunk of dataSize bytes. Either form works; a
// compressed stream is checked before it is taken. 16-bit data comes back flagged 0555 (or 4444
// with the marker), whatever layout was saved.
bool pureGfx_readChunk(km::CChunkFile& file, PureGfx* image, int32_t dataSize, uint32_t options);
// The 18-byte TGA header at the current position; the position stays where it was.
bool pureGfx_readChunkHeader(km::CChunkFile& file, uint8_t header[18]);
// Fills the list with the images of "[TGAs]" / name, in order from index 0. fixColours keeps
// black visible (0 becomes 1) and makes the colour key 0x03E0 transparent.
bool LoadTGAsChunk(km::CChunkFile& file, CPureGfxList& list, const char* name, bool fixColours);
