// Image lists, gfx sets (images cut into square tiles) and the loading of huge images.
#pragma once
#include "gfx/PureGfx.h"
#include "gfx/ResPtrList.h"

#include <cstdint>
#include <memory>
#include <vector>

// The part of a picture that differs from its top-left pixel: left, top, width, height.
struct GfxContentRect
{
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
};

// Drops an image from the engine's pure-gfx cache textures before it is freed; true when a cache
// held it. The graphics engine installs it; without one nothing is cached.
using PureGfxUncacheHook = bool (*)(PureGfx* image);
void SetPureGfxUncacheHook(PureGfxUncacheHook hook);
// Runs the hook for an image that sits in a cache; every image does so when it is destroyed.
bool UncachePureGfx(PureGfx* image);

// An owning list of images addressed by index; empty slots are null.
class CPureGfxList
{
public:
    CPureGfxList() = default;
    virtual ~CPureGfxList() = default;
    CPureGfxList(const CPureGfxList&) = delete;
    CPureGfxList& operator=(const CPureGfxList&) = delete;

    // Stores the image and takes it over. Beyond the end the list grows with empty slots; a negative
    // index or an occupied slot gives false, and the caller keeps the image.
    bool set(int32_t index, PureGfx* image);
    // Null for a negative index, one beyond the end or an empty slot.
    PureGfx* get(int32_t index) const;
    int32_t size() const { return static_cast<int32_t>(images.size()); }
    // Frees every image and empties the list.
    virtual void clear();

protected:
    struct Deleter
    {
        void operator()(PureGfx* image) const { pureGfx_free(image); }
    };
    std::vector<std::unique_ptr<PureGfx, Deleter>> images;
};

// A huge image: tile (column c, row r) at index c + r x sColumns, every tile compressed and marked
// PGA_TILE. Sprite and glyph sets are also kept in the named list of graphics (km::gResGfx).
class CGfxSet : public CPureGfxList, public km::CResource
{
public:
    CGfxSet() = default;
    ~CGfxSet() override;

    // Takes the images out of the texture caches first.
    void clear() override;
    // Fills the set with the tiles of an uncompressed 16-bit image (or of its content rectangle,
    // handed back when asked for); partial tiles at the right and bottom are padded with 0, which
    // fillHoles turns into 1. The image stays the caller's. False for another kind of image or a
    // tile size below 1.
    bool cutImage(const PureGfx* image, int16_t tileSize, GfxContentRect* contentRect, bool fillHoles);

    int16_t sRows = 0;
    int16_t sColumns = 0;
    int16_t sTileSize = 0;
};

// Loads a picture (24-bit pixels become 0555) and fills the set with its whole tiles; partial tiles
// at the right and bottom are dropped. With an alpha file (8-bit, or 0555 whose blue becomes the
// alpha) of the same size the tiles are 4444, otherwise in the device pixel format. fillHoles makes
// transparent pixels opaque black.
bool LoadHugeImage(CGfxSet& set, const char* fileName, int16_t tileSize, GfxContentRect* contentRect,
                   const char* alphaFileName, uint32_t options, bool fillHoles);
