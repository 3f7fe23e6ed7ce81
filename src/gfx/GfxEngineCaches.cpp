// The engine's side of the texture caches: creation, choice, caching, recycling, upload, usage.
#include "gfx/GfxEngine.h"

#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/_string.h"

#include <algorithm>

namespace km {
int16_t sMinTileTransparency = 0;
} // namespace km

namespace {

// Finds the cache of one family to put an object of a kind into.
template <class Cache, class Fits>
Cache* FindBest(std::vector<std::unique_ptr<Cache>>& caches, Cache*& last, int16_t kind, Fits fits)
{
    if (last && fits(*last))
        return last;
    for (auto& c : caches)
        if (c->sKind == kind && fits(*c)) {
            last = c.get();
            return last;
        }
    Cache* best = nullptr;
    for (auto& c : caches)
        if (c->sKind == kind && c->usageLog.empty() && (!best || c->ulUsage < best->ulUsage))
            best = c.get();
    last = best;
    return best;
}

bool ValidKind(int16_t kind)
{
    return kind >= CT_NORMAL && kind <= CT_ALPHA8888;
}

} // namespace

void CGfxEngine::gfxCachesCreate(int16_t count, int16_t kind, int16_t width, int16_t height)
{
    checkPrimary("gfxCachesCreate");
    for (int16_t i = 0; i < count; ++i)
        m_pureGfxCaches.push_back(std::make_unique<CGfxCachePureGfx>(this, kind, width, height));
    std::fill(std::begin(m_lastPureGfxCache), std::end(m_lastPureGfxCache), nullptr);
}

void CGfxEngine::gfxCachesMinTileCreate(int16_t count, int16_t kind, int16_t width, int16_t height)
{
    checkPrimary("gfxCachesMinTileCreate");
    for (int16_t i = 0; i < count; ++i)
        m_minTileCaches.push_back(std::make_unique<CGfxCacheMinTile>(this, kind, width, height));
    std::fill(std::begin(m_lastMinTileCache), std::end(m_lastMinTileCache), nullptr);
}

void CGfxEngine::freePureGfxCaches()
{
    m_pureGfxCaches.clear();
    std::fill(std::begin(m_lastPureGfxCache), std::end(m_lastPureGfxCache), nullptr);
    std::fill(std::begin(m_lastMinTileCache), std::end(m_lastMinTileCache), nullptr);
}

void CGfxEngine::freeMinTileCaches()
{
    m_minTileCaches.clear();
    std::fill(std::begin(m_lastPureGfxCache), std::end(m_lastPureGfxCache), nullptr);
    std::fill(std::begin(m_lastMinTileCache), std::end(m_lastMinTileCache), nullptr);
}

void CGfxEngine::gfxCachesClear()
{
    checkPrimary("gfxCachesClear");
    for (auto& c : m_pureGfxCaches)
        c->clear();
}

void CGfxEngine::gfxCachesMinTileClear()
{
    checkPrimary("gfxCachesClear");
    for (auto& c : m_minTileCaches)
        c->clear();
}

void CGfxEngine::gfxCachesUnlock()
{
    checkPrimary("gfxCachesUnlock");
    for (auto& c : m_pureGfxCaches) {
        c->upload();
        c->usageLog.clear();
    }
    for (auto& c : m_minTileCaches) {
        c->upload();
        c->usageLog.clear();
    }
}

void CGfxEngine::gfxCachesUsageDecrease(float factor)
{
    checkPrimary("gfxCachesUsageDecrease");
    for (auto& c : m_pureGfxCaches)
        c->ulUsage = static_cast<uint32_t>(static_cast<double>(c->ulUsage) * factor);
}

void CGfxEngine::gfxCachesMinTileUsageDecrease(float factor)
{
    checkPrimary("gfxCachesUsageDecrease");
    for (auto& c : m_minTileCaches)
        c->ulUsage = static_cast<uint32_t>(static_cast<double>(c->ulUsage) * factor);
}

CGfxCachePureGfx* CGfxEngine::gfxCachesFindBest(const PureGfx* image)
{
    checkPrimary("gfxCachesFindBest");
    if (!image)
        return nullptr;
    const int16_t kind = CGfxCachePureGfx::kindOf(image);
    return FindBest(m_pureGfxCaches, m_lastPureGfxCache[kind], kind,
                    [image](const CGfxCachePureGfx& c) { return c.fits(image); });
}

CGfxCacheMinTile* CGfxEngine::gfxCachesMinTileFindBest(const GfxMinTile* tile)
{
    checkPrimary("gfxCachesFindBest");
    if (!tile)
        return nullptr;
    const int16_t kind = CGfxCacheMinTile::kindOf(tile);
    return FindBest(m_minTileCaches, m_lastMinTileCache[kind], kind,
                    [](const CGfxCacheMinTile& c) { return c.sCount < c.sCapacity; });
}

bool CGfxEngine::gfxCachesUsageNotify(const PureGfx* image)
{
    checkPrimary("gfxCachesUsageNotify");
    if (!image || !image->pCacheEntry || !image->pCache)
        return false;
    image->pCache->addUsage(static_cast<uint32_t>(int32_t(image->sWidth) * image->sHeight / 16));
    return true;
}

bool CGfxEngine::gfxCachesMinTileUsageNotify(const GfxMinTile* tile)
{
    checkPrimary("gfxCachesMinTileUsageNotify");
    if (!tile || !tile->pCacheTexture || !tile->pCache)
        return false;
    tile->pCache->addUsage(64);
    return true;
}

CGfxCacheEntry* CGfxEngine::cachePureGfx(PureGfx* image)
{
    checkPrimary("cachePureGfx");
    if (!image)
        return nullptr;
    if (isRecording()) {
        record(400)->pB = image;
        return nullptr;
    }
    if (image->pCacheEntry) {
        if (image->pCache)
            image->pCache->noteUse(image->sCacheSlot);
        return image->pCacheEntry;
    }
    if (!ValidKind(CGfxCachePureGfx::kindOf(image)))
        return nullptr;
    m_ulFlags |= F_CACHING;
    CGfxCacheEntry* entry = nullptr;
    CGfxCachePureGfx* cache = gfxCachesFindBest(image);
    if (!cache) {
        recacheUsedPureGfx();
        cache = gfxCachesFindBest(image);
    }
    if (cache)
        entry = cache->add(image, true);
    m_ulFlags &= ~F_CACHING;
    return entry;
}

bool CGfxEngine::cacheMinTile(GfxMinTile* tile)
{
    checkPrimary("cacheMinTile");
    if (!tile)
        return false;
    if (tile->pCacheTexture) {
        if (tile->pCache)
            tile->pCache->noteUse(tile->sCacheSlot);
        return true;
    }
    m_ulFlags |= F_CACHING;
    CGfxCacheMinTile* cache = gfxCachesMinTileFindBest(tile);
    if (!cache) {
        recacheUsedMinTiles();
        cache = gfxCachesMinTileFindBest(tile);
    }
    const bool cached = cache && cache->add(tile);
    m_ulFlags &= ~F_CACHING;
    return cached;
}

void CGfxEngine::recacheUsedPureGfx()
{
    std::vector<PureGfx*> used;
    for (auto& c : m_pureGfxCaches) {
        for (int16_t slot : c->usageLog)
            if (slot >= 0 && slot < c->sCapacity && c->images[slot])
                used.push_back(c->images[slot]);
        c->clear();
    }
    for (PureGfx* image : used) {
        if (image->pCacheEntry)
            continue;
        if (CGfxCachePureGfx* cache = gfxCachesFindBest(image))
            cache->add(image, true);
    }
}

void CGfxEngine::recacheUsedMinTiles()
{
    std::vector<GfxMinTile*> used;
    for (auto& c : m_minTileCaches) {
        for (int16_t slot : c->usageLog)
            if (slot >= 0 && slot < c->sCapacity && c->tiles[slot])
                used.push_back(c->tiles[slot]);
        c->clear();
    }
    for (GfxMinTile* tile : used) {
        if (tile->pCacheTexture)
            continue;
        if (CGfxCacheMinTile* cache = gfxCachesMinTileFindBest(tile))
            cache->add(tile);
    }
}

bool CGfxEngine::uncachePureGfx(PureGfx* image)
{
    for (auto& c : m_pureGfxCaches)
        if (c->drop(image))
            return true;
    return false;
}

bool CGfxEngine::uncacheMinTile(GfxMinTile* tile)
{
    for (auto& c : m_minTileCaches)
        if (c->drop(tile)) {
            // A tile that stays must not draw from a slot another tile may take next.
            tile->pCacheTexture = nullptr;
            tile->pCache = nullptr;
            tile->sCacheSlot = -1;
            return true;
        }
    return false;
}

bool CGfxEngine::uploadPureGfx(int32_t x, int32_t y, km::_mrb& target, const PureGfx* image)
{
    if (!image || !image->pData)
        return false;
    if (!((m_ulFlags & F_REPLAYING) && !(m_ulFlags & F_CACHING))) {
        x += image->sHotX;
        y += image->sHotY;
    }
    if (!image->isCompressed()) {
        const int16_t bpc = image->sBpp == 4 ? 4 : 2;
        if (image->sBpp != bpc || image->sRowLen < image->sWidth ||
            int64_t(image->sRowLen) * image->sHeight * bpc > image->lSize)
            return false;
        km::_mrb source;
        source.data_setStatic(image->pData, bpc, image->sRowLen, image->sHeight);
        source.clip_set(0, 0, image->sWidth - 1, image->sHeight - 1);
        target.blit_keyed(source, x, y, 0);
        return true;
    }
    // Run-length rows decode straight into the target. Every run is cut to the image's own
    // rectangle and to the target, and reads stop at the stream's end, so a damaged stream can
    // neither write outside the texture nor into a neighbouring slot.
    if (target.getBytesPerCell() != 2)
        return false;
    const auto* words = reinterpret_cast<const uint32_t*>(image->pData);
    const size_t count = static_cast<size_t>(image->lSize) / 4;
    const int32_t tw = target.getWidth(), th = target.getHeight();
    auto* cells = reinterpret_cast<uint16_t*>(target.getData());
    size_t i = 0;
    for (int32_t row = 0; i < count && row < image->sHeight; ++row) {
        const uint32_t rowBytes = words[i];
        if (rowBytes < 4)
            break;
        const size_t rowEnd = std::min(count, i + rowBytes / 4);
        ++i;
        const int64_t ty = int64_t(y) + row;
        int64_t column = 0;
        while (i < rowEnd) {
            const uint32_t run = words[i++];
            const uint32_t n = run >> 1;
            if (run & 1) {
                const size_t pixelWords = (size_t(n) + 1) / 2;
                if (pixelWords > count - i)
                    return true;
                const auto* px = reinterpret_cast<const uint16_t*>(words + i);
                if (ty >= 0 && ty < th)
                    for (uint32_t k = 0; k < n; ++k) {
                        const int64_t ix = column + k, tx = int64_t(x) + ix;
                        if (ix < image->sWidth && tx >= 0 && tx < tw)
                            cells[ty * tw + tx] = px[k];
                    }
                i += pixelWords;
            }
            column += n;
        }
        i = rowEnd;
    }
    return true;
}

bool CGfxEngine::uploadMinTile(GfxMinTile* tile)
{
    if (!tile || !tile->pCacheTexture || !tile->pCache)
        return false;
    int32_t x, y;
    CGfxCacheMinTile* c = tile->pCache;
    c->cellOrigin(tile->sCacheSlot, &x, &y);
    const float W = c->sWidth, H = c->sHeight;
    const float* b = s_fTexelBias;
    CSubApiD3D9Tracked& api = *m_pApi;
    api.vc_init(&tile->quad, 0, 4);
    if (api.vcp_open(&tile->quad) < 0)
        return false;
    const float xyz[] = {0, 0, 0, 32, 0, 0, 0, 32, 0, 32, 32, 0};
    const float uv[] = {x / W + b[0], y / H + b[2],        (x + 32) / W + b[1], y / H + b[2],
                        x / W + b[0], (y + 32) / H + b[3], (x + 32) / W + b[1], (y + 32) / H + b[3]};
    const uint32_t colors[] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    api.vc_writeXYZs(xyz, 4);
    api.vc_rewind();
    api.vc_writeUVs(uv, 4);
    api.vc_rewind();
    api.vc_writeColors(colors, 4);
    api.vcp_close();
    return true;
}

const float* pureGfx_getAtlasRect(const PureGfx* image)
{
    static float rect[4];
    if (!image || !image->pCacheEntry || !image->pCache)
        return nullptr;
    const CGfxCachePureGfx* c = image->pCache;
    if (c->sWidth == image->sWidth && c->sHeight == image->sHeight) {
        rect[0] = rect[1] = 0;
        rect[2] = rect[3] = 1;
        return rect;
    }
    const float W = c->sWidth, H = c->sHeight;
    const auto& pos = c->positions[image->sCacheSlot];
    const float* b = CGfxEngine::s_fTexelBias;
    rect[0] = (pos.first + 1) / W + b[0];
    rect[1] = (pos.second + 1) / H + b[2];
    rect[2] = (image->sWidth + pos.first + 1) / W + b[1];
    rect[3] = (image->sHeight + pos.second + 1) / H + b[3];
    return rect;
}

bool CGfxEngine::buildPureGfxQuad(PureGfx* image)
{
    const float* r = pureGfx_getAtlasRect(image);
    if (!r)
        return false;
    CSubApiD3D9Tracked& api = *m_pApi;
    kmgVC& quad = image->pCacheEntry->quad;
    api.vc_init(&quad, 0, 4);
    if (api.vcp_open(&quad) < 0)
        return false;
    const float w = image->sWidth, h = image->sHeight;
    const float xyz[] = {0, 0, 0, w, 0, 0, 0, h, 0, w, h, 0};
    const float uv[] = {r[0], r[1], r[2], r[1], r[0], r[3], r[2], r[3]};
    const uint32_t colors[] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    api.vc_writeXYZs(xyz, 4);
    api.vc_rewind();
    api.vc_writeUVs(uv, 4);
    api.vc_rewind();
    api.vc_writeColors(colors, 4);
    api.vcp_close();
    return true;
}

km::_string CGfxEngine::logCacheStats() const
{
    int32_t pg[5] = {}, mt[5] = {};
    for (const auto& c : m_pureGfxCaches)
        if (c->sCount > 0 && ValidKind(c->sKind))
            ++pg[c->sKind];
    for (const auto& c : m_minTileCaches)
        if (c->sCount > 0 && ValidKind(c->sKind))
            ++mt[c->sKind];
    km::_string s;
    s.format("pg_normal: %4d, mt_normal: %4d\n", pg[1], mt[1]);
    s.appendFormat("pg_a1555 : %4d, mt_a1555 : %4d\n", pg[2], mt[2]);
    s.appendFormat("pg_a4444 : %4d, mt_a4444 : %4d\n", pg[3], mt[3]);
    s.appendFormat("pg_a8888 : %4d\n", pg[4]);
    return s;
}
