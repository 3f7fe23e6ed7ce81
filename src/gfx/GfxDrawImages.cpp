// Pure-gfx images, shadows, huge images, min tiles with shading, and the deferred min-tile layers.
#include "gfx/GfxEngine.h"

#include "kmgen_lib/_mrb.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Holds null until SetGfxPartyColorHook stores a function; drawMinTileShaded falls back to plain
// white while it is null.
GfxPartyColorHook g_partyColor = nullptr;

// Clamps to 0..255 before packing, so a level out of range can't spill into the neighbouring
// channels. The multiplication copies the byte into red, green and blue: 128 is 0x80 and gives
// 0xFF808080.
uint32_t Grey(int32_t g)
{
    const auto v = static_cast<uint32_t>(std::clamp(g, 0, 255));
    return 0xFF000000u | v * 0x010101u;
}

// C++ division rounds toward zero, which would put pixels left of or above the map origin into
// cell 0. One is taken off when there is a remainder and the signs differ: -1 / 32 gives -1 and
// -33 / 32 gives -2, while -64 / 32 stays -2.
int32_t FloorDiv(int64_t a, int32_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return static_cast<int32_t>(q);
}

} // namespace

void SetGfxPartyColorHook(GfxPartyColorHook hook)
{
    g_partyColor = hook;
}

// Makes sure an image about to be recorded has a cache entry and a valid quad. The recording bit
// is cleared while that work runs, and only the saved bit is put back, so the call has the same
// effect on the flags whether or not it was set. The result is false when the cache gives no
// entry.
bool CGfxEngine::cacheForRecording(PureGfx* image)
{
    const uint32_t recording = m_ulFlags & F_RECORDING;
    m_ulFlags &= ~F_RECORDING;
    CGfxCacheEntry* entry = cachePureGfx(image);
    if (entry && !m_pApi->vc_isValid(&entry->quad))
        buildPureGfxQuad(image);
    m_ulFlags |= recording;
    return entry != nullptr;
}

bool CGfxEngine::drawPureGfx(PureGfx* image, float x, float y, bool flag)
{
    if (!image)
        return false;
    if (!isPureGfxVisible(image, static_cast<int32_t>(x), static_cast<int32_t>(y)))
        return false;
    // The hook takes over the whole draw, in recording as well as in direct drawing, and the call
    // counts as drawn. F_INHOOK lets the hook call drawPureGfx for the same image without being
    // entered again.
    if (m_lEffect != 0 && m_drawHook && !(m_ulFlags & F_INHOOK)) {
        m_ulFlags |= F_INHOOK;
        m_drawHook(this, image, static_cast<int32_t>(x), static_cast<int32_t>(y), m_lEffect, m_lEffectParam);
        m_ulFlags &= ~F_INHOOK;
        return true;
    }
    if (isRecording()) {
        if (!cacheForRecording(image))
            return false;
        GfxCommand* c = record(216);
        // The 0x8000 mark makes flushLayers treat the command's x, y, width and height as a screen
        // rectangle that map tiles may have to cover again. That is why the hot spot is already
        // added to the position below.
        c->uMarker = (m_ulFlags & F_MARKDRAWN) ? 0x8000 : 0;
        c->pB = image;
        c->lA = flag ? 1 : 0;
        // The float position keeps its fraction; the 16-bit copy below is cut to whole pixels for
        // the rectangle.
        c->fx = x + image->sHotX;
        c->fy = y + image->sHotY;
        c->x = static_cast<int16_t>(static_cast<int32_t>(c->fx));
        c->y = static_cast<int16_t>(static_cast<int32_t>(c->fy));
        c->width = image->sWidth;
        c->height = image->sHeight;
        return true;
    }
    // Direct drawing doesn't put an image into the cache. An image without an entry is refused
    // here, so it has to be cached earlier, for example while recording.
    CGfxCacheEntry* entry = image->pCacheEntry;
    if (!entry)
        return false;
    kmgapi& api = *m_pApi;
    if (!api.vc_isValid(&entry->quad))
        buildPureGfxQuad(image);
    api.pipe_setTexture(entry->pTexture);
    api.matrix_setIdentity();
    const float w = image->sWidth, h = image->sHeight;
    if (m_ulFlags & F_SCALE) {
        // With a pivot the point at m_fPivotX, m_fPivotY stays still on screen. Pivot 100, x 110
        // and scale 2 put the local point 0 at (0 + 10) * 2 - 10 + 110 = 120, twice as far from
        // the pivot as before.
        if (m_ulFlags & F_PIVOT) {
            api.matrix_translate(x - m_fPivotX, y - m_fPivotY, 0);
            api.matrix_scale(m_fScaleX, m_fScaleY, 0);
            api.matrix_translate(m_fPivotX - x, m_fPivotY - y, 0);
        } else if (m_ulFlags & F_SCALECORNER) {
            api.matrix_scale(m_fScaleX, m_fScaleY, 0);
        } else {
            api.matrix_translate(-w / 2, -h / 2, 0);
            api.matrix_scale(m_fScaleX, m_fScaleY, 0);
            api.matrix_translate(w / 2, h / 2, 0);
        }
    } else if ((m_ulFlags & F_GROW) && w > 0 && h > 0) {
        api.matrix_translate(-w / 2, -h / 2, 0);
        // Turns a growth in pixels per side into a factor: width 20 with m_lGrowX 3 gives 1 + 6 /
        // 20 = 1.3, so the image becomes 26 wide. The test for positive sizes above keeps this
        // from dividing by zero.
        api.matrix_scale(1 + 2 * static_cast<float>(m_lGrowX) / w, 1 + 2 * static_cast<float>(m_lGrowY) / h,
                         0);
        api.matrix_translate(w / 2, h / 2, 0);
    }
    // The position comes last, after scaling, so that x and y are not scaled themselves.
    api.matrix_translate(x, y, 0);
    drawMesh(&entry->quad, KMG_PT_TRIANGLESTRIP);
    return true;
}

bool CGfxEngine::drawPureGfxAt(PureGfx* image, int32_t x, int32_t y)
{
    return drawPureGfx(image, static_cast<float>(x), static_cast<float>(y), false);
}

// Draws the image at three times its size in a grey taken from s_sShadowLevel; a level of zero or
// less draws nothing. When recording, only the tripled box and the image are stored. In direct
// drawing the scale is popped again whether or not the image was drawn, but the draw mode and
// colour set here are not put back.
bool CGfxEngine::drawPureGfxShadow(PureGfx* image, int32_t x, int32_t y)
{
    checkPrimary("drawPureGfxShadow");
    if (!image || s_sShadowLevel <= 0)
        return false;
    if (isRecording()) {
        if (!cacheForRecording(image))
            return false;
        GfxCommand* c = record(208);
        c->uMarker = (m_ulFlags & F_MARKDRAWN) ? 0x8000 : 0;
        c->pB = image;
        // The hot spot offset grows with the image, so it is tripled like the size. A width of 10
        // is recorded as 29.
        c->x = static_cast<int16_t>(x + 3 * image->sHotX);
        c->y = static_cast<int16_t>(y + 3 * image->sHotY);
        c->width = static_cast<int16_t>(3 * image->sWidth - 1);
        c->height = static_cast<int16_t>(3 * image->sHeight - 1);
        return true;
    }
    setDrawMode(2);
    setColor(Grey(s_sShadowLevel));
    pushScale(3.0f, 3.0f, true);
    const bool drawn = drawPureGfx(image, static_cast<float>(x), static_cast<float>(y));
    popScale();
    return drawn;
}

bool CGfxEngine::drawHugeImage(CGfxSet* set, float x, float y, bool repeat)
{
    if (!set)
        return false;
    if (isRecording()) {
        // Caches the whole set before anything is recorded, so a failing tile leaves no command
        // behind. Empty places in the set are skipped. The command stores the set's pointer and no
        // copy, so the set must outlive the recorded commands.
        for (int32_t i = 0; i < set->size(); ++i)
            if (PureGfx* tile = set->get(i); tile && !cacheForRecording(tile))
                return false;
        GfxCommand* c = record(220);
        c->pB = set;
        c->fx = x;
        c->fy = y;
        c->lA = repeat ? 1 : 0;
        return true;
    }
    const int32_t size = set->sTileSize, rows = set->sRows, columns = set->sColumns;
    if (size <= 0 || rows <= 0 || columns <= 0)
        return false;
    bool drawn = false;
    if (!repeat) {
        // Tiles lie in the set row by row: with 4 columns, row 1 and column 2 is index 6.
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
                drawn = drawPureGfx(set->get(r * columns + c), x + static_cast<float>(c * size),
                                    y + static_cast<float>(r * size));
        return drawn;
    }
    const int32_t n = m_clip.width / size + 2, m = m_clip.height / size + 2;
    const float ox = (static_cast<float>(m_clip.x) - x) / static_cast<float>(size);
    const float oy = (static_cast<float>(m_clip.y) - y) / static_cast<float>(size);
    for (int32_t j = 0; j < m; ++j)
        for (int32_t i = 0; i < n; ++i) {
            const int32_t row = (static_cast<int32_t>(oy) + j) % rows;
            const int32_t column = (static_cast<int32_t>(ox) + i) % columns;
            // The remainder of a negative number is negative in C++, so such a row or column would
            // index outside the set.
            if (row < 0 || column < 0)
                continue;
            drawn = drawPureGfx(set->get(row * columns + column),
                                x + (ox + static_cast<float>(i)) * static_cast<float>(size),
                                y + (oy + static_cast<float>(j)) * static_cast<float>(size));
        }
    return drawn;
}

// Finds the tile a place in the cache first and then refreshes its quad if the device no longer
// holds it. A tile that gets no place returns false and its quad is left alone.
bool CGfxEngine::placeMinTileAndQuad(GfxMinTile* tile)
{
    if (!cacheMinTile(tile))
        return false;
    if (!m_pApi->vc_isValid(&tile->quad))
        uploadMinTile(tile);
    return true;
}

bool CGfxEngine::drawMinTile(GfxMinTile* tile, int32_t x, int32_t y, float scale)
{
    checkPrimary("drawMinTile");
    // A min tile is 32 pixels square before scaling, and the far edge is cut to whole pixels: x 10
    // with scale 1.5 gives 58.
    const auto x2 = static_cast<int32_t>(static_cast<float>(x) + 32 * scale);
    const auto y2 = static_cast<int32_t>(static_cast<float>(y) + 32 * scale);
    if (!tile || !isVisible(x, y, x2, y2))
        return false;
    if (isRecording()) {
        placeMinTileAndQuad(tile);
        GfxCommand* c = record(212);
        c->uMarker = (m_ulFlags & F_MARKDRAWN) ? 0x8000 : 0;
        c->pB = tile;
        // Stores the float's bits in an integer field, so a reader must cast the bits back. A
        // plain conversion would turn 1.5 into 1.
        c->lA = std::bit_cast<int32_t>(scale);
        c->x = static_cast<int16_t>(x);
        c->y = static_cast<int16_t>(y);
        c->width = static_cast<int16_t>(x2 - x);
        c->height = static_cast<int16_t>(y2 - y);
        return true;
    }
    // There is nothing to draw for such a tile, yet it counts as handled, so callers don't take it
    // for a failure.
    if (tile->heightByte() == GfxMinTile::kNoHeight)
        return true;
    // These tiles become a rectangle in a fixed colour and mode instead of a textured quad. The
    // rectangle borrows the engine's colour state, so the four corner colours, the gradient bits
    // and the draw mode are saved first and put back afterwards.
    if (tile->attributes() & GfxMinTile::kAttrNoShade) {
        uint32_t colors[4];
        std::copy_n(m_colors, 4, colors);
        const uint32_t gradients = m_ulFlags & (F_GRADIENT4 | F_GRADIENT5);
        const int16_t mode = s_sDrawMode;
        setColor(0x40000008);
        setDrawMode(113);
        drawRect(nullptr, x, y, x2 - 1, y2 - 1);
        setDrawMode(mode);
        // A gradient needs its four colours and its flag bits written back directly; a single
        // colour can go through setColor.
        if (gradients) {
            std::copy_n(colors, 4, m_colors);
            m_ulFlags |= gradients;
        } else {
            setColor(colors[0]);
        }
        return true;
    }
    // Past this point the tile must already have its texture, because this path doesn't place it
    // in the cache. placeMinTileAndQuad does that beforehand.
    if (!tile->pCacheTexture)
        return false;
    kmgapi& api = *m_pApi;
    if (!api.vc_isValid(&tile->quad))
        uploadMinTile(tile);
    api.pipe_setTexture(tile->pCacheTexture);
    if (scale == 1.0f) {
        api.matrix_setTranslation(static_cast<float>(x), static_cast<float>(y), 0);
    } else {
        api.matrix_setScaling(scale, scale, 0);
        api.matrix_translate(static_cast<float>(x), static_cast<float>(y), 0);
    }
    drawMesh(&tile->quad, KMG_PT_TRIANGLESTRIP);
    // Reports use only for tiles really drawn from the cache; the early returns above don't reach
    // it.
    gfxCachesMinTileUsageNotify(tile);
    return true;
}

bool CGfxEngine::drawMinTileShaded(GfxMinTile* tile, int32_t x, int32_t y, int16_t code, float scale,
                                   bool forced)
{
    // drawMinTile refuses a tile without a cache texture when drawing directly, so the tile is
    // placed here first if the flag or a recording asks for it.
    if (tile && ((m_ulFlags & F_CACHESHADED) || isRecording()))
        placeMinTileAndQuad(tile);
    if (isRecording()) {
        GfxCommand* c = record(213);
        c->pB = tile;
        c->lA = std::bit_cast<int32_t>(scale);
        c->x = static_cast<int16_t>(x);
        c->y = static_cast<int16_t>(y);
        // Here width carries the shade code and not a size. This branch sets no 0x8000 mark, which
        // fits, since flushLayers would read the field as pixels.
        c->width = code;
        return true;
    }
    if (!tile)
        return false;
    // An engine-wide shade other than -1 replaces the caller's code unless the call is forced.
    const int16_t effective = (!forced && m_sMinTileShade != -1) ? m_sMinTileShade : code;
    const auto b = static_cast<uint8_t>(effective);
    if (b >= 192)
        return true;
    // The low byte splits into a mode (steps of 32) and a strength d from 0 to 31. Code 70 is mode
    // 2 with d 6, and g is then 255 - 48 = 207. Codes from 192 up have already returned without
    // drawing.
    const int32_t d = b % 32, mode = b / 32;
    const int32_t g = 255 - 8 * d;
    const uint8_t attr = tile->attributes();
    const bool noShade = (attr & GfxMinTile::kAttrNoShade) != 0;
    auto drawWith = [&](uint32_t color, int16_t drawMode) {
        setColor(color);
        setDrawMode(drawMode);
        drawMinTile(tile, x, y, scale);
    };
    switch (mode) {
    case 0:
        if ((attr & (GfxMinTile::kAttr4444 | GfxMinTile::kAttr1555)) && (attr & GfxMinTile::kAttrDarken))
            drawWith(0xFF404040, 102);
        // The strength goes into the alpha byte here: d 0 gives 255 and d 31 gives 7.
        drawWith(0x00FFFFFFu | static_cast<uint32_t>(255 - 8 * d) << 24, 6);
        break;
    case 1:
        if (!noShade)
            drawWith(Grey(g), 5);
        break;
    case 2:
        if (!noShade)
            drawWith(Grey(g), 4);
        break;
    case 3:
        if (noShade) {
            drawMinTile(tile, x, y, scale);
            break;
        }
        if ((attr & GfxMinTile::kAttr1555) && d != 31)
            drawWith(Grey(64 - 2 * d), 102);
        // Draws the tile again through mode 0 with the reversed strength: code 100 has d 4, so the
        // inner code is 27 and its alpha 39. It must be forced, because an engine-wide shade of
        // this same mode would otherwise replace the inner code and the calls would never end.
        drawMinTileShaded(tile, x, y, static_cast<int16_t>(31 - d), scale, true);
        // The green level climbs from 61 at d 0 to 91 at d 15, then falls from 90 at d 16 to 0 at
        // d 31.
        drawWith(0xFF000000u | static_cast<uint32_t>(d < 16 ? 61 + 2 * d : 186 - 6 * d) << 8, 4);
        break;
    case 4:
        if (!noShade)
            drawWith(g_partyColor ? g_partyColor(d) : 0xFFFFFFFFu, 4);
        break;
    default:
        drawWith(0xFFFF0000, 4);
        break;
    }
    return true;
}

// ---- layers and deferred min tiles ----

void CGfxEngine::drawDeferredTile(const GfxDeferredMinTile& t)
{
    // Cells are 32 pixels wide, and the map view offset turns map pixels into screen pixels: cell
    // 10 with the view at 300 lands at 20.
    const int32_t x = t.sCellX * 32 - m_lMapViewX, y = t.sCellY * 32 - m_lMapViewY;
    if (s_bHighlightDeferred) {
        setDrawMode(4);
        setColor(0xFF808080);
        drawMinTile(t.pTile, x, y, 1);
    } else if (t.bPlain) {
        setDrawMode(0);
        setColor(0xFFFFFFFF);
        drawMinTile(t.pTile, x, y, 1);
    } else {
        drawMinTileShaded(t.pTile, x, y, t.sShade, 1, false);
    }
}

// Changes the current depth and first brings out the deferred tiles that lie below the new one.
// While recording it only stores opcode 9, which flushLayers reads back to know the layer of the
// commands that follow.
void CGfxEngine::setLayer(int16_t depth)
{
    if (isRecording()) {
        record(9)->lA = depth;
        return;
    }
    if (depth == m_sLayer)
        return;
    m_sLayer = depth;
    // Stops at the first tile that is not below the new depth, so the list must have been through
    // sortDeferredMinTiles.
    while (!m_deferred.empty() && m_deferred.front().sDepth < depth) {
        // Takes a copy, because pop_front destroys the element.
        const GfxDeferredMinTile t = m_deferred.front();
        m_deferred.pop_front();
        drawDeferredTile(t);
    }
}

// Rebuilds the deferred list from the recorded commands. It walks them in order, follows the layer
// through the opcode 9 commands and hands each marked box to deferTilesOverRect in map pixels. The
// list comes out in command order and still has to be sorted before setLayer uses it.
void CGfxEngine::flushLayers()
{
    m_deferred.clear();
    int16_t running = m_sLayer;
    for (const GfxCommand* c : m_commands) {
        if (c->sOpcode == 9)
            running = static_cast<int16_t>(c->lA);
        else if (c->uMarker == 0x8000)
            deferTilesOverRect(m_lMapViewX + c->x, m_lMapViewY + c->y, c->width, c->height, running);
    }
}

// Finds the map cells under a drawn box whose tiles reach in front of its layer, and queues those
// tiles to be drawn later. The mask remembers cells already dealt with, so overlapping boxes don't
// queue a cell twice between two clears of the mask.
void CGfxEngine::deferTilesOverRect(int32_t mapX, int32_t mapY, int32_t width, int32_t height, int16_t layer)
{
    if (!m_pMaskBuffer || !m_pMapSource || width <= 0 || height <= 0)
        return;
    const int32_t unit = m_sMapViewUnit > 0 ? m_sMapViewUnit : 64;
    // The mask starts at the view position cut to a multiple of the unit: view 200 with unit 64
    // starts at pixel 192, which is cell 6.
    const int32_t originX = FloorDiv(m_lMapViewX - m_lMapViewX % unit, 32);
    const int32_t originY = FloorDiv(m_lMapViewY - m_lMapViewY % unit, 32);
    // The last cell is the one holding the last covered pixel. A box at 30 with width 4 covers
    // pixels 30 to 33, so cells 0 and 1.
    const int32_t c0 = FloorDiv(mapX, 32), c1 = FloorDiv(int64_t(mapX) + width - 1, 32);
    const int32_t r0 = FloorDiv(mapY, 32), r1 = FloorDiv(int64_t(mapY) + height - 1, 32);
    km::_mrb& mask = *m_pMaskBuffer;
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) {
            const int32_t mx = c - originX, my = r - originY;
            if (mx < 0 || my < 0 || mx >= mask.getWidth() || my >= mask.getHeight())
                continue;
            const uint32_t state = mask.cell_get(mx, my);
            // 254 marks a cell without a map value and 255 one whose tiles are already queued;
            // both are set below.
            if (state == 0 || state == 254 || state == 255)
                continue;
            const int16_t v = m_pMapSource->cellValue(c, r);
            if (v < 0) {
                mask.cell_set(mx, my, 254);
                continue;
            }
            // Depth is measured in map pixels: a row adds 8 * 4 = 32 and a height step adds 4.
            // Height 4 in row 10 gives 336, so a box on layer 300 goes on and one on layer 336
            // does not. The mask stays unchanged on this skip, so a later box on a lower layer can
            // still take the cell.
            if (!(layer < (static_cast<int8_t>(v & 0xFF) + 8 * r) * 4))
                continue;
            mask.cell_set(mx, my, 255);
            const int32_t n = m_pMapSource->countLayersAt(c, r);
            // A negative answer means starting from index 0.
            const int32_t f = std::max(m_pMapSource->getFlaggedLayerAt(c, r), 0);
            std::vector<GfxDeferredMinTile> entries;
            for (int32_t i = f; i < n; ++i) {
                GfxDeferredMinTile e;
                e.pTile = m_pMapSource->minTileAt(i, c, r, &e.sShade);
                if (!e.pTile)
                    continue;
                e.sCellX = static_cast<int16_t>(c);
                e.sCellY = static_cast<int16_t>(r);
                // The value -32767 sorts these tiles ahead of those with an ordinary depth.
                e.sDepth = (e.pTile->attributes() & GfxMinTile::kAttrDeferFirst)
                               ? -32767
                               : static_cast<int16_t>((e.pTile->height() + 8 * r) * 4);
                entries.push_back(e);
            }
            int32_t counted = 0;
            bool layered = false;
            // Counts the tiles whose depth reaches the top edge of the box or lies beyond it, and
            // notes whether one of them needs more than a plain draw.
            for (const GfxDeferredMinTile& e : entries)
                if (e.sDepth >= mapY) {
                    ++counted;
                    if (e.sShade != 0 || (e.pTile->attributes() & GfxMinTile::kAttr4444))
                        layered = true;
                }
            // A shaded tile or several tiles in front need the whole stack, including the lower
            // ones, so that they blend over the right ground. Otherwise the one tile in front is
            // enough and is drawn plain. With unshaded tiles at depths 320 and 336, a box top of
            // 330 queues only the second, while 310 queues both.
            if (layered || counted > 1) {
                for (GfxDeferredMinTile& e : entries)
                    m_deferred.push_back(e);
            } else {
                for (GfxDeferredMinTile& e : entries)
                    if (e.sDepth >= mapY) {
                        e.bPlain = 1;
                        m_deferred.push_back(e);
                    }
            }
        }
}

// A list sort is stable, so tiles of equal depth keep the order in which they were queued, which
// within a cell is the map's layer order.
void CGfxEngine::sortDeferredMinTiles()
{
    m_deferred.sort(
        [](const GfxDeferredMinTile& a, const GfxDeferredMinTile& b) { return a.sDepth < b.sDepth; });
}

void CGfxEngine::finishLayers()
{
    // In direct drawing, moving to -512 draws just the waiting tiles below that depth, such as
    // those at -32767. What remains is dropped undrawn by the next line.
    setLayer(-512);
    m_deferred.clear();
}

// Switching on resets the counters and sets the cells to 1, which opens them again for
// deferTilesOverRect. Switching off clears the flag and leaves the cells as they are. With the
// debug switch set or no buffer present, nothing happens and nothing is recorded.
void CGfxEngine::clearMaskBuffer(bool on)
{
    if ((s_ucDebugSwitches & DBG_KEEPMASK) || !m_pMaskBuffer)
        return;
    if (isRecording()) {
        record(11)->lA = on ? 1 : 0;
        return;
    }
    if (on) {
        m_sMaskCounters[0] = m_sMaskCounters[1] = 0;
        m_pMaskBuffer->rect_fill(0, 0, m_pMaskBuffer->getWidth() - 1, m_pMaskBuffer->getHeight() - 1, 1);
        m_ulFlags |= F_MASKACTIVE;
    } else {
        m_ulFlags &= ~F_MASKACTIVE;
    }
}

// Throws away the old buffer and the tiles queued with it. A size of zero or less leaves the
// engine without a buffer, and then deferTilesOverRect and clearMaskBuffer return at once.
void CGfxEngine::createMaskBuffer(int16_t width, int16_t height)
{
    m_deferred.clear();
    m_pMaskBuffer.reset();
    if (width <= 0 || height <= 0)
        return;
    m_pMaskBuffer = std::make_unique<km::_mrb>(width, height, 2);
    // Cells start at 1, because deferTilesOverRect passes over cells holding 0.
    m_pMaskBuffer->rect_fill(0, 0, width - 1, height - 1, 1);
}
