// Texture caches: cache textures shared by many images (shelf-packed) or min tiles (a 32 x 32 grid).
#pragma once
#include "gfx/GfxMinTile.h"
#include "gfx/PureGfx.h"
#include "gfx/kmgapi.h"

#include <cstdint>
#include <vector>

namespace km {
class _mrb;
}
class CGfxEngine;

// Cache kinds.
enum : int16_t {
    CT_NORMAL = 1,
    CT_ALPHA1555 = 2,
    CT_ALPHA4444 = 3,
    CT_ALPHA8888 = 4,
};

// The place of a cached image: its cache texture, its quad in vertex pool 0, the upload number.
struct CGfxCacheEntry
{
    kmgTexture* pTexture = nullptr;
    kmgVC quad;
    PureGfx* pImage = nullptr;
    int32_t lUploadSeq = 0;
};

class CGfxCache
{
public:
    static constexpr uint32_t kUsageAfterClear = 0x10000000;

    CGfxCache(CGfxEngine* engine, int16_t kind, int16_t width, int16_t height, int16_t capacity);
    virtual ~CGfxCache();
    CGfxCache(const CGfxCache&) = delete;
    CGfxCache& operator=(const CGfxCache&) = delete;

    // Marks changes as pending upload; true when they were not pending yet.
    virtual bool lock();
    virtual bool upload() = 0;
    virtual bool collapse() = 0;
    virtual bool isLocked() { return bLocked != 0; }

    void noteUse(int16_t slot) { usageLog.push_back(slot); }
    void addUsage(uint32_t amount);

    int16_t sWidth;
    int16_t sHeight;
    int16_t sCursorX = 0;
    int16_t sCursorY = 0;
    int16_t sRowBottom = 0;
    int16_t sCount = 0;
    int16_t sCapacity;
    uint8_t bLocked = 0;
    uint32_t ulUsage = kUsageAfterClear;
    kmgTexture texture;
    CGfxEngine* pEngine;
    int16_t sKind;
    std::vector<int16_t> usageLog;

protected:
    // The next shelf slot for a w x h cell (multiples of 4 apart); false when the cache is full.
    bool nextShelfSlot(int32_t w, int32_t h, int16_t* x, int16_t* y);
    void advanceCursor(int32_t w);
    void resetShelves();
};

class CGfxCachePureGfx : public CGfxCache
{
public:
    static constexpr int16_t kCapacity = 128;

    CGfxCachePureGfx(CGfxEngine* engine, int16_t kind, int16_t width, int16_t height);
    ~CGfxCachePureGfx() override;

    // Places the image (or finds it placed) and returns its entry.
    CGfxCacheEntry* add(PureGfx* image, bool buildQuad);
    bool fits(const PureGfx* image) const;
    void clear();
    bool upload() override;
    bool collapse() override;
    // Drops the slot holding the image; false when none does.
    bool drop(const PureGfx* image);
    bool isEmpty() const { return sCount == 0; }
    // The image's kind by its format flags.
    static int16_t kindOf(const PureGfx* image);

    std::vector<CGfxCacheEntry> entries;
    std::vector<PureGfx*> images;
    std::vector<std::pair<int16_t, int16_t>> positions;
};

class CGfxCacheMinTile : public CGfxCache
{
public:
    CGfxCacheMinTile(CGfxEngine* engine, int16_t kind, int16_t width, int16_t height);
    ~CGfxCacheMinTile() override;

    bool add(GfxMinTile* tile);
    void clear();
    bool upload() override;
    // Re-packing a grid cache is not supported: reported and refused.
    bool collapse() override;
    bool drop(const GfxMinTile* tile);
    // Top-left pixel of a cell.
    void cellOrigin(int16_t slot, int32_t* x, int32_t* y) const;
    static int16_t kindOf(const GfxMinTile* tile);

    std::vector<GfxMinTile*> tiles;
};

// How many cache textures a texture memory budget affords.
struct GfxCacheBudget
{
    int32_t pureGfxNormal = 0; // CT_NORMAL pure-gfx caches; 16 CT_ALPHA4444 and 20 CT_ALPHA8888 come on top
    int32_t minTileNormal = 0;
    int32_t minTile1555 = 0;
    int32_t minTile4444 = 0;
};
// memory: what the device reports (bytes); vidmemMax in megabytes and usage as the settings give
// them. A missing (0) limit or share counts as 64 MB and 0.8, and every count the transparency
// mode asks for is at least 1, so the game always has somewhere to put its images.
GfxCacheBudget ComputeGfxCacheBudget(uint32_t memory, int32_t vidmemMax, float usage, int16_t pureGfxSize,
                                     int16_t minTileSize, int16_t transparencyMode);
