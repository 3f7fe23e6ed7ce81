// Texture caches: shelf packing of images, the min-tile grid, uploads, recycling and usage.
#include "gfx/GfxCache.h"

#include "gfx/GfxEngine.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/_string.h"

#include <algorithm>

namespace {

// Packs many images or 32 x 32 tiles into shared textures, and works out how many such textures a
// memory budget allows. Placing an image takes a slot, links image and cache to each other and
// marks the texture as pending; a later upload copies the pixels of the filled slots in one go.
// Slot count, cursor, pending flag and usage log live in the base class and serve both kinds of
// cache. A cache that runs full is emptied as a whole, so a place holds only until the next clear.
int32_t Up4(int32_t v)
{
    // Adding 3 before the two low bits are cleared rounds up: 5 becomes 8, while 8 stays 8.
    return (v + 3) & ~3;
}

int32_t FormatOfKind(int16_t kind)
{
    switch (kind) {
    case CT_ALPHA4444:
        return 1;
    case CT_ALPHA8888:
        return 5;
    // CT_NORMAL and CT_ALPHA1555 both end up here and share format 0.
    default:
        return 0;
    }
}

// Writes a quad of w x h pixels whose texture coordinates span (u0, v0)-(u1, v1).
void BuildQuad(kmgapi& api, kmgVC& quad, float w, float h, float u0, float v0, float u1, float v1)
{
    api.vc_init(&quad, 0, 4);
    // A failed open leaves the quad initialised but its vertices unwritten.
    if (api.vcp_open(&quad) < 0)
        return;
    // The corners run top left, top right, bottom left, bottom right, as a triangle strip needs
    // them. Texture coordinates and colours must keep the same order, and each rewind goes back to
    // the first vertex before the next attribute is written.
    const float xyz[] = {0, 0, 0, w, 0, 0, 0, h, 0, w, h, 0};
    const float uv[] = {u0, v0, u1, v0, u0, v1, u1, v1};
    const uint32_t colors[] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    api.vc_writeXYZs(xyz, 4);
    api.vc_rewind();
    api.vc_writeUVs(uv, 4);
    api.vc_rewind();
    api.vc_writeColors(colors, 4);
    api.vcp_close();
}

} // namespace

// ---- the base ----

CGfxCache::CGfxCache(CGfxEngine* engine, int16_t kind, int16_t width, int16_t height, int16_t capacity)
    : sWidth(width), sHeight(height), sCapacity(capacity), pEngine(engine), sKind(kind)
{
    if (engine)
        engine->subApi().texture_create(&texture, 0, width, height, FormatOfKind(kind));
}

CGfxCache::~CGfxCache()
{
    if (pEngine)
        pEngine->subApi().texture_release(&texture);
}

bool CGfxCache::lock()
{
    // The old state is read before the flag is set, so of several changes in a row just the first
    // returns true.
    const bool was = bLocked != 0;
    bLocked = 1;
    return !was;
}

void CGfxCache::addUsage(uint32_t amount)
{
    // Compares with the room left instead of the sum, which could wrap: 0xFFFFFFF0 plus 0x20 ends
    // at 0xFFFFFFFF.
    ulUsage = amount > 0xFFFFFFFFu - ulUsage ? 0xFFFFFFFFu : ulUsage + amount;
}

void CGfxCache::resetShelves()
{
    // The pending flag is left alone, so an upload that was due before the reset is still due
    // after it.
    usageLog.clear();
    sCount = 0;
    sCursorX = 0;
    sCursorY = 0;
    sRowBottom = 0;
    ulUsage = kUsageAfterClear;
}

bool CGfxCache::nextShelfSlot(int32_t w2, int32_t h2, int16_t* x, int16_t* y)
{
    bool full = sCount >= sCapacity || sCursorY + h2 > sHeight;
    if (!full) {
        // The row is used up, so the cell opens a new one at sRowBottom. In a 256 x 256 texture
        // with the cursor at (200, 0) and sRowBottom 36, a 66 x 34 cell moves the cursor to (0,
        // 36) and sRowBottom to 72.
        if (sCursorX + w2 > sWidth) {
            if (sRowBottom + h2 <= sHeight) {
                sCursorY = sRowBottom;
                sCursorX = 0;
                sRowBottom = static_cast<int16_t>(Up4(sRowBottom + h2));
            } else {
                full = true;
            }
        } else {
            sRowBottom = static_cast<int16_t>(std::max<int32_t>(sRowBottom, Up4(sCursorY + h2)));
        }
    }
    *x = sCursorX;
    *y = sCursorY;
    // When this is false, x and y just hold the old cursor and must not be used as a place.
    return !full;
}

void CGfxCache::advanceCursor(int32_t w2)
{
    sCount = static_cast<int16_t>(sCount + 1);
    // 0x7FFC is the largest multiple of 4 an int16_t holds, so the cursor cannot turn negative.
    sCursorX = static_cast<int16_t>(std::min<int32_t>(Up4(sCursorX + w2), 0x7FFC));
}

// ---- pure-gfx caches ----

CGfxCachePureGfx::CGfxCachePureGfx(CGfxEngine* engine, int16_t kind, int16_t width, int16_t height)
    : CGfxCache(engine, kind, width, height, kCapacity), entries(kCapacity), images(kCapacity, nullptr),
      positions(kCapacity)
{
}

CGfxCachePureGfx::~CGfxCachePureGfx()
{
    // Images outlive their caches: they must not keep pointing into this one.
    clear();
}

int16_t CGfxCachePureGfx::kindOf(const PureGfx* image)
{
    // The 32-bit flag is tested first and wins if both are set.
    if (image->uFormat & PGA_FORMAT32BIT)
        return CT_ALPHA8888;
    if (image->uFormat & PGA_FORMAT4444)
        return CT_ALPHA4444;
    return CT_NORMAL;
}

bool CGfxCachePureGfx::fits(const PureGfx* image) const
{
    if (!image)
        return true;
    // An image of exactly the texture's size goes in without a border, but only while the cache is
    // empty.
    if (sCount == 0 && image->sWidth == sWidth && image->sHeight == sHeight)
        return true;
    const int32_t w2 = image->sWidth + 2, h2 = image->sHeight + 2;
    // These tests mirror nextShelfSlot without moving the cursor. Change both together, or add
    // will clear a cache that was reported to have room.
    if (w2 > sWidth || h2 > sHeight || sCount >= sCapacity || sCursorY + h2 > sHeight)
        return false;
    if (sCursorX + w2 <= sWidth)
        return true;
    return sRowBottom + h2 <= sHeight;
}

void CGfxCachePureGfx::clear()
{
    for (PureGfx*& image : images) {
        // An image that has since moved to another cache keeps its link there; only links to this
        // cache are cut.
        if (image && image->pCache == this) {
            image->pCacheEntry = nullptr;
            image->pCache = nullptr;
        }
        image = nullptr;
    }
    resetShelves();
}

CGfxCacheEntry* CGfxCachePureGfx::add(PureGfx* image, bool buildQuad)
{
    if (image->pCacheEntry) {
        // The image may sit in a different cache than this one, so the use is logged where it
        // really lies.
        if (image->pCache)
            image->pCache->noteUse(image->sCacheSlot);
        return image->pCacheEntry;
    }
    const float W = sWidth, H = sHeight;
    const float* bias = CGfxEngine::s_fTexelBias;
    int16_t x = 0, y = 0;
    float u0, v0, u1, v1;
    int32_t w2 = image->sWidth + 2;
    if (image->sWidth == sWidth && image->sHeight == sHeight) {
        // Filling the whole texture evicts everything else, and the coordinates then run from 0 to
        // 1 without border or bias.
        clear();
        // Nothing else may share a texture that one image fills.
        sRowBottom = sHeight;
        u0 = v0 = 0;
        u1 = v1 = 1;
    } else {
        const int32_t h2 = image->sHeight + 2;
        if (!nextShelfSlot(w2, h2, &x, &y)) {
            // No room is left, so all images lose their place and this one starts at the origin.
            // nextShelfSlot left sRowBottom unset for it, hence the assignment below.
            clear();
            x = y = 0;
            sRowBottom = static_cast<int16_t>(Up4(h2));
        }
        // The cell is one pixel larger on each side, so the image begins at x + 1. A 32 pixel wide
        // image at x 36 in a 256 wide texture spans 37/256 to 69/256 before the bias.
        u0 = (x + 1) / W + bias[0];
        v0 = (y + 1) / H + bias[2];
        u1 = (x + 1 + image->sWidth) / W + bias[1];
        v1 = (y + 1 + image->sHeight) / H + bias[3];
    }
    const int16_t slot = sCount;
    lock();
    positions[slot] = {x, y};
    // Images keep a pointer to this element, so the entries vector must not be resized while any
    // image is placed.
    CGfxCacheEntry& entry = entries[slot];
    entry.pTexture = &texture;
    entry.pImage = image;
    entry.lUploadSeq = ++CGfxEngine::s_lUploadSequence;
    image->pCacheEntry = &entry;
    image->pCache = this;
    image->sCacheSlot = slot;
    noteUse(slot);
    images[slot] = image;
    if (buildQuad && pEngine)
        BuildQuad(pEngine->subApi(), entry.quad, image->sWidth, image->sHeight, u0, v0, u1, v1);
    advanceCursor(w2);
    return &entry;
}

bool CGfxCachePureGfx::drop(const PureGfx* image)
{
    for (PureGfx*& slot : images)
        if (slot == image) {
            // Only the pointer goes: the cell's space stays taken until the next clear, and the
            // image's own links are not touched.
            slot = nullptr;
            return true;
        }
    return false;
}

bool CGfxCachePureGfx::upload()
{
    if (!bLocked || !pEngine)
        return false;
    CSubApiD3D9Tracked& api = pEngine->subApi();
    void* bits = nullptr;
    if (api.texture_open(&texture, &bits) < 0 || !bits) {
        // The pending flag falls even on failure, so no new attempt is made until something calls
        // lock again.
        bLocked = 0;
        return false;
    }
    km::_mrb target;
    target.data_setStatic(bits, sKind == CT_ALPHA8888 ? 4 : 2, sWidth, sHeight);
    for (int16_t i = 0; i < sCount; ++i) {
        const PureGfx* image = images[i];
        if (!image)
            continue;
        // An image that fills the texture has no border to skip.
        const bool whole = sCount == 1 && image->sWidth == sWidth;
        const int32_t px = positions[i].first + (whole ? 0 : 1);
        const int32_t py = positions[i].second + (whole ? 0 : 1);
        pEngine->uploadPureGfx(px - image->sHotX, py - image->sHotY, target, image);
        if (image->uFormat & PGA_TILE) {
            // A tile of a huge image repeats its edges into the border, so linear sampling at the
            // seams reads the tile's own pixels.
            const int32_t w = image->sWidth, h = image->sHeight;
            // The left border column comes first, because the rows copied next start at px - 1 and
            // take their corner pixels from it.
            for (int32_t r = 0; r < h; ++r)
                if (px > 0 && py + r >= 0 && py + r < sHeight && px < sWidth)
                    target.cell_set(px - 1, py + r, target.cell_get(px, py + r));
            for (int32_t cx = px - 1; cx < px + w; ++cx) {
                if (cx < 0 || cx >= sWidth)
                    continue;
                if (py > 0 && py < sHeight)
                    target.cell_set(cx, py - 1, target.cell_get(cx, py));
                if (py + h < sHeight && py + h - 1 >= 0)
                    target.cell_set(cx, py + h, target.cell_get(cx, py + h - 1));
            }
        }
    }
    api.texture_close();
    bLocked = 0;
    return true;
}

bool CGfxCachePureGfx::collapse()
{
    // The images are gathered before clear, which empties both the log and the slots. A log of 3,
    // 1, 3, 0 puts those images into slots 0, 1 and 2 in order of first use.
    std::vector<PureGfx*> used;
    for (int16_t slot : usageLog) {
        if (slot < 0 || slot >= sCapacity || !images[slot])
            continue;
        if (std::find(used.begin(), used.end(), images[slot]) == used.end())
            used.push_back(images[slot]);
    }
    clear();
    for (PureGfx* image : used)
        add(image, true);
    return true;
}

// ---- min-tile caches ----

CGfxCacheMinTile::CGfxCacheMinTile(CGfxEngine* engine, int16_t kind, int16_t width, int16_t height)
    : CGfxCache(engine, kind, width, height,
                static_cast<int16_t>(std::min<int32_t>((height / 32) * (width / 32), 0x7FFF))),
      tiles(static_cast<size_t>(std::max<int16_t>(sCapacity, 0)), nullptr)
{
}

CGfxCacheMinTile::~CGfxCacheMinTile()
{
    clear();
}

int16_t CGfxCacheMinTile::kindOf(const GfxMinTile* tile)
{
    const uint8_t a = tile->attributes();
    if (a & GfxMinTile::kAttr4444)
        return CT_ALPHA4444;
    if (a & GfxMinTile::kAttr1555)
        return CT_ALPHA1555;
    return CT_NORMAL;
}

void CGfxCacheMinTile::cellOrigin(int16_t slot, int32_t* x, int32_t* y) const
{
    // Cells are numbered row by row: with a width of 256 there are 8 columns, and slot 10 lies at
    // (64, 32). At least one column is assumed, to avoid dividing by zero.
    const int32_t columns = std::max(sWidth / 32, 1);
    *x = (slot % columns) * 32;
    *y = (slot / columns) * 32;
}

void CGfxCacheMinTile::clear()
{
    for (GfxMinTile*& tile : tiles) {
        if (tile && tile->pCache == this) {
            tile->pCacheTexture = nullptr;
            tile->pCache = nullptr;
        }
        tile = nullptr;
    }
    resetShelves();
}

bool CGfxCacheMinTile::add(GfxMinTile* tile)
{
    if (sCapacity <= 0)
        return false;
    // A full grid is emptied and filling starts again at slot 0.
    if (sCount >= sCapacity)
        clear();
    const int16_t slot = sCount;
    int32_t x, y;
    cellOrigin(slot, &x, &y);
    if (pEngine) {
        const float W = sWidth, H = sHeight;
        const float* bias = CGfxEngine::s_fTexelBias;
        BuildQuad(pEngine->subApi(), tile->quad, 32, 32, x / W + bias[0], y / H + bias[2],
                  (x + 32) / W + bias[1], (y + 32) / H + bias[3]);
    }
    lock();
    tile->pCacheTexture = &texture;
    tile->pCache = this;
    tile->sCacheSlot = slot;
    noteUse(slot);
    tiles[slot] = tile;
    sCount = static_cast<int16_t>(sCount + 1);
    // The slot comes from sCount alone; these fields just record where the last cell ended.
    sCursorX = static_cast<int16_t>(x + 32);
    sCursorY = static_cast<int16_t>(y);
    sRowBottom = static_cast<int16_t>(y + 32);
    return true;
}

bool CGfxCacheMinTile::drop(const GfxMinTile* tile)
{
    for (GfxMinTile*& slot : tiles)
        if (slot == tile) {
            slot = nullptr;
            return true;
        }
    return false;
}

bool CGfxCacheMinTile::upload()
{
    if (!bLocked || !pEngine)
        return false;
    CSubApiD3D9Tracked& api = pEngine->subApi();
    void* bits = nullptr;
    if (api.texture_open(&texture, &bits) < 0 || !bits) {
        bLocked = 0;
        return false;
    }
    auto* cells = static_cast<uint16_t*>(bits);
    for (int16_t i = 0; i < sCount; ++i) {
        const GfxMinTile* tile = tiles[i];
        // A tile without pixels is passed over, and its cell keeps what the texture held.
        if (!tile || !tile->pPixels)
            continue;
        int32_t x, y;
        cellOrigin(i, &x, &y);
        // Rows of the target are taken to be sWidth 16-bit cells apart.
        for (int32_t r = 0; r < 32; ++r)
            std::copy_n(tile->pPixels.get() + r * 32, 32, cells + static_cast<size_t>(y + r) * sWidth + x);
    }
    api.texture_close();
    bLocked = 0;
    return true;
}

bool CGfxCacheMinTile::collapse()
{
    km::ErrorBox("Assertion failed: %s, %s, line %d", "GfxCacheMinTile", "CGfxCacheMinTile::collapse", 284);
    return false;
}

// ---- the budget ----

GfxCacheBudget ComputeGfxCacheBudget(uint32_t memory, int32_t vidmemMax, float usage, int16_t pureGfxSize,
                                     int16_t minTileSize, int16_t transparencyMode)
{
    if (vidmemMax <= 0)
        vidmemMax = 64;
    // Written as a negation so that NaN also falls back to 0.8.
    if (!(usage > 0))
        usage = 0.8f;
    const uint64_t limit = static_cast<uint64_t>(vidmemMax) << 20;
    const uint64_t mem = std::min<uint64_t>(memory, limit);
    const auto budget = static_cast<int64_t>(static_cast<double>(mem) * usage);
    const int64_t third = budget / 3;
    const int64_t pgBytes = int64_t(pureGfxSize) * pureGfxSize * 2;
    const int64_t mtBytes = int64_t(minTileSize) * minTileSize * 2;
    GfxCacheBudget out;
    // The 36 sets aside the 16 CT_ALPHA4444 and 20 CT_ALPHA8888 caches. With 64 MB, a share of 0.8
    // and both sizes 256, n is 273 - 36 = 237 and u is 136 / 5 = 27, so mode 0 gives 54, 54 and 27
    // tile caches.
    const int64_t n = pgBytes > 0 ? (budget - third) / pgBytes - 36 : 0;
    const int64_t u = mtBytes > 0 ? third / mtBytes / 5 : 0;
    static const int kShares[4][3] = {{2, 2, 1}, {4, 0, 3}, {2, 3, 0}, {5, 0, 0}};
    // An unknown mode uses the first row; a share of 0 means that kind gets no cache at all.
    const int* share = kShares[transparencyMode >= 0 && transparencyMode < 4 ? transparencyMode : 0];
    // Too little memory must still leave a place for every kind the game draws.
    auto atLeastOne = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 1, 0x7FFF)); };
    out.pureGfxNormal = atLeastOne(n);
    out.minTileNormal = share[0] ? atLeastOne(share[0] * u) : 0;
    out.minTile1555 = share[1] ? atLeastOne(share[1] * u) : 0;
    out.minTile4444 = share[2] ? atLeastOne(share[2] * u) : 0;
    return out;
}
