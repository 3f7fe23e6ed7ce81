// The game engine's view passes: the fog of war, the mini map and its fog overlay, textured lines
// and rings, scaled huge images and the deferred tiles' caching.
#include "gfx/GameGfxEngine.h"

#include "gfx/NamedRef.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/color.h"
#include "kmgen_lib/geometry.h"
#include "services/Settings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Draws the map's fog, the mini map, textured lines and large tiled images, and lets them be
// replayed from a command pipe. A method that tests isRecording() stores its operands in a command
// while the pipe is open and does the work itself otherwise. executeGameCommand turns a command
// back into such a call, so the replay relies on recording being off. Commands hold pointers to
// rasters, pictures and tile sets, which must outlive the replay. For the mini map, createMiniMap
// comes first, updateMiniMapRegion marks the picture changed, and refreshMiniMapTiles cuts the
// tiles that drawMiniMapImage shows.
constexpr int16_t kMiniMapTileSize = 64;
constexpr uint32_t kFogBlack = 0xFF000000;
constexpr float kTwoPi = 6.283185307f;
// A repeated huge image never draws more tiles than this in one call.
constexpr int64_t kMaxRepeatedTiles = int64_t(1) << 20;

// The 16-bit layout of the program's pixel format and one grey unit (one step of red, green and
// blue) in it.
uint16_t PixelLayout(int32_t format)
{
    switch (format) {
    case 0: return PGA_FORMAT0655 | PGA_FORMAT16BIT;
    case 1: return PGA_FORMAT0565 | PGA_FORMAT16BIT;
    default: return PGA_FORMAT1555 | PGA_FORMAT16BIT;
    }
}

uint16_t GreyStep(int32_t format)
{
    // Each colour field is at least five bits wide, so multiplying by a grey of 0 to 31 fills all
    // three without a carry: 31 * 0x0421 = 0x7FFF.
    return format == 1 ? 0x0821 : 0x0421;
}

// The fog maps' 16-bit cells as the passes read them: the low byte, 0 outside the map.
struct FogCells
{
    const uint16_t* cells = nullptr;
    int32_t width = 0, height = 0;

    explicit FogCells(km::_mrb* fog)
    {
        // A null raster, or one whose cells are not two bytes wide, leaves the view empty, and
        // at() then answers 0 everywhere. The view only borrows the raster's memory.
        if (fog && fog->getBytesPerCell() == 2 && fog->getData()) {
            cells = reinterpret_cast<const uint16_t*>(fog->getData());
            width = fog->getWidth();
            height = fog->getHeight();
        }
    }
    bool valid() const { return cells && width > 0 && height > 0; }
    uint32_t at(int32_t x, int32_t y) const
    {
        // Callers read one or two cells past the map's edge on purpose, and those count as fully
        // seen.
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return cells[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0xFF;
    }
};

uint32_t Grey(uint32_t value)
{
    // The multiplication copies one byte into red, green and blue: 0x80 becomes 0xFF808080. The
    // value must not exceed 255, or it would carry into the next channel.
    return kFogBlack | value * 0x010101u;
}

// A float cell or tile coordinate held to a range before it becomes an int.
int32_t ClampToInt(double value, int32_t low, int32_t high)
{
    // The negated test also catches NaN, which becomes low. Both bounds are checked before the
    // cast, because converting an out-of-range double to int is undefined. The cast cuts toward
    // zero, so 2.9 gives 2.
    if (!(value >= low))
        return low;
    return value > high ? high : static_cast<int32_t>(value);
}

bool HasCacheTexture(const PureGfx* image)
{
    return image && image->pCacheEntry && image->pCacheEntry->pTexture;
}

int32_t PositiveMod(int32_t value, int32_t n)
{
    // The % operator keeps the sign of the value: -1 % 4 is -1, which becomes 3 here, so tiles
    // left of or above the origin continue the pattern.
    const int32_t m = value % n;
    return m < 0 ? m + n : m;
}

} // namespace

CGameGfxEngine::~CGameGfxEngine()
{
    freeMiniMap();
}

// ---- the mini map ----

void CGameGfxEngine::freeMiniMap()
{
    // The rasters go before the pictures whose pixels they point into. The changed flag is left
    // alone, since refreshMiniMapTiles also checks that the picture exists.
    m_pMiniMapTiles.reset();
    m_pMiniMapRaster.reset();
    m_pFogRaster.reset();
    m_pMiniMapImage.reset();
    m_pFogImage.reset();
    m_sMiniMapWidth = m_sMiniMapHeight = 0;
    m_sFogWidth = m_sFogHeight = 0;
}

void CGameGfxEngine::createMiniMap(int16_t mapWidth, int16_t mapHeight, float miniMapScale, float fogScale)
{
    m_bMiniMapChanged = false;
    freeMiniMap();
    const auto size = [](int16_t edge, float scale) {
        // An edge of 1001 at scale 0.25 gives 250. Negative products become 0 and large ones stop
        // at 32767, the most an int16_t holds.
        return static_cast<int16_t>(ClampToInt(static_cast<double>(edge) * scale, 0, 0x7FFF));
    };
    m_sMiniMapWidth = size(mapWidth, miniMapScale);
    m_sMiniMapHeight = size(mapHeight, miniMapScale);
    m_sFogWidth = size(mapWidth, fogScale);
    m_sFogHeight = size(mapHeight, fogScale);
    const uint16_t layout = PixelLayout(g_lPixelFormat);
    // The images own the pixels; the rasters are the drawing views over them.
    const auto make = [layout](int16_t w, int16_t h, std::unique_ptr<PureGfx>& image,
                               std::unique_ptr<km::_mrb>& raster) {
        image.reset(pureGfx_create(2, w, h, nullptr));
        image->uFormat = layout;
        raster = std::make_unique<km::_mrb>();
        // With an edge of 0 the raster object exists but has no pixels attached, which is why the
        // update methods test the stored sizes as well as the pointers.
        if (w > 0 && h > 0)
            raster->_mrb_static16(image->pixels16(), w, h);
    };
    make(m_sMiniMapWidth, m_sMiniMapHeight, m_pMiniMapImage, m_pMiniMapRaster);
    make(m_sFogWidth, m_sFogHeight, m_pFogImage, m_pFogRaster);
    m_pMiniMapTiles = std::make_unique<CGfxSet>();
    m_fMiniMapScale = miniMapScale;
    m_fFogScale = fogScale;
}

void CGameGfxEngine::updateMiniMapRegion(const std::function<void(km::_mrb& raster, float scale)>& render)
{
    if (!m_pMiniMapRaster || m_sMiniMapWidth <= 0 || m_sMiniMapHeight <= 0 || !render)
        return;
    // The renderer runs at once, even while the pipe records. Only the cutting into tiles is put
    // off, through the flag set below.
    render(*m_pMiniMapRaster, m_fMiniMapScale);
    m_bMiniMapChanged = true;
}

void CGameGfxEngine::refreshMiniMapTiles()
{
    if (!m_bMiniMapChanged)
        return;
    // The flag stays set until the replay has cut the tiles. If the command was recorded more than
    // once, the first replay clears the flag and the others return early.
    if (isRecording()) {
        record(OP_MINIMAPTILES);
        return;
    }
    if (!m_pMiniMapImage || !m_pMiniMapTiles)
        return;
    m_pMiniMapTiles->cutImage(m_pMiniMapImage.get(), kMiniMapTileSize, nullptr, false);
    m_bMiniMapChanged = false;
}

void CGameGfxEngine::updateMiniMapFog(km::_mrb* fog)
{
    if (!m_pFogImage || m_sFogWidth <= 0 || m_sFogHeight <= 0)
        return;
    if (isRecording()) {
        // Only the raster's address is recorded, so the overlay shows the covers as they stand at
        // the replay.
        record(OP_MINIMAPFOG)->pA = fog;
        return;
    }
    const FogCells f(fog);
    const uint16_t grey = GreyStep(g_lPixelFormat);
    uint16_t* out = m_pFogImage->pixels16();
    for (int32_t j = 0; j < m_sFogHeight; ++j)
        for (int32_t i = 0; i < m_sFogWidth; ++i) {
            // Dividing by 4 gives the mean and by 8 brings it to 0..31: four covers of 255 give
            // 1020 / 4 / 8 = 31. Overlay pixel (0, 0) starts at fog cell (1, 1), the same shift by
            // one that drawFogOfWar uses.
            const uint32_t v = (f.at(i + 1, j + 1) + f.at(i + 2, j + 1) + f.at(i + 1, j + 2) + f.at(i + 2, j + 2)) / 4 / 8;
            // Rows are sRowLen pixels apart, which need not equal the overlay's width.
            out[j * m_pFogImage->sRowLen + i] = static_cast<uint16_t>(v * grey | 0x8000);
        }
    // The overlay's cache texture holds the old picture: it is filled again on the next draw.
    if (m_pFogImage->pCache)
        m_pFogImage->pCache->clear();
}

void CGameGfxEngine::recordMiniMapDraw(int16_t opcode, int32_t x, int32_t y, float scale, float mapX, float mapY)
{
    if (!isRecording())
        return;
    // The three floats go into the pipe's own memory, reached through pB. executeGameCommand reads
    // them back in this order: scale, mapX, mapY.
    auto* block = static_cast<float*>(pipeAlloc(3 * sizeof(float)));
    block[0] = scale;
    block[1] = mapX;
    block[2] = mapY;
    GfxCommand* c = record(opcode);
    c->pB = block;
    c->x = static_cast<int16_t>(x);
    c->y = static_cast<int16_t>(y);
}

bool CGameGfxEngine::drawMiniMapImage(int32_t x, int32_t y, float scale, float mapX, float mapY)
{
    if (!m_pMiniMapTiles)
        return false;
    setScale(scale, scale);
    setPivot(static_cast<int16_t>(x), static_cast<int16_t>(y));
    setColor(0xFFFFFFFF);
    setDrawMode(7);
    // The picture is moved so that the map point falls on (x, y). With a mini-map scale of 0.25
    // and mapX 400 it starts 100 pixels left of x. As (x, y) is also the pivot, the point stays
    // there whatever the zoom.
    const bool drawn = drawHugeImage(m_pMiniMapTiles.get(), static_cast<float>(x - km::ClampedInt(m_fMiniMapScale * mapX)),
                                     static_cast<float>(y - km::ClampedInt(m_fMiniMapScale * mapY)), false);
    clearPivot();
    // The scale goes back to 1, not to what it was before the call; the colour and draw mode set
    // above remain in force.
    setScale(1, 1);
    return drawn;
}

bool CGameGfxEngine::drawMiniMapOverlay(int32_t x, int32_t y, float scale, float mapX, float mapY)
{
    if (!m_pFogImage || m_sFogWidth <= 0 || m_sFogHeight <= 0)
        return false;
    setScale(scale, scale);
    setPivot(static_cast<int16_t>(x), static_cast<int16_t>(y));
    // Scaled about the picture's corner; the flag stays for what follows.
    setFlags(F_SCALECORNER);
    setColor(0xFFFFFFFF);
    setDrawMode(2);
    const bool drawn = drawPureGfx(m_pFogImage.get(), static_cast<float>(x) - m_fFogScale * mapX,
                                   static_cast<float>(y) - m_fFogScale * mapY);
    clearPivot();
    setScale(1, 1);
    return drawn;
}

// ---- the fog of war ----

void CGameGfxEngine::resolveFowDistorter()
{
    // A reference already marked as not found is not registered again.
    if (m_fowDistorterRef.getRegistry() != &km::gGfxRefs && !m_fowDistorterRef.isNotFound())
        m_fowDistorterRef.registerIn(&km::gGfxRefs);
    auto* shape = dynamic_cast<GfxMapShape*>(m_fowDistorterRef.resolveGfx(&km::gGfxRefs, true));
    if (!shape)
        return;
    PureGfx* texture = shapeTextureOf(shape);
    int32_t sequence = 0;
    if (texture && cacheForRecording(texture) && texture->pCacheEntry)
        sequence = texture->pCacheEntry->lUploadSeq;
    // The shape remembers the upload number of the texture it was built with. It is built again
    // when its references fail the check or when that number has changed; without a cached texture
    // the number compared is 0.
    if (!shape->checkRefs() || sequence != shape->lUploadSeq) {
        shape->build(true, shape->sPool);
        shape->lUploadSeq = sequence;
    }
}

bool CGameGfxEngine::drawFogOfWar(km::_mrb* fog, float cellWidth, float cellHeight, int32_t viewX, int32_t viewY)
{
    // Both sizes are divisors below. Writing the test as !(size > 0) refuses NaN along with zero
    // and negative sizes, and isfinite refuses infinity.
    if (!(cellWidth > 0.0f) || !(cellHeight > 0.0f) || !std::isfinite(cellWidth) || !std::isfinite(cellHeight))
        return false;
    if (isRecording()) {
        resolveFowDistorter();
        GfxCommand* c = record(OP_FOGOFWAR);
        c->pA = fog;
        c->fx = cellWidth;
        c->fy = cellHeight;
        // The view position travels whole in lA and lB, which the replay reads; x and y hold only
        // its low 16 bits.
        c->lA = viewX;
        c->lB = viewY;
        c->x = static_cast<int16_t>(viewX);
        c->y = static_cast<int16_t>(viewY);
        return true;
    }
    const FogCells f(fog);
    if (!f.valid())
        return false;
    // The cells that touch the clip rectangle; cells beyond the map are all clear.
    const int32_t x0 = ClampToInt(double(viewX) / cellWidth - 1, -1, f.width);
    // One cell of margin is kept on each side. For the x range, a view at 100 with cells of 32
    // gives 100 / 32 - 1 = 2, drawn from 2 * 32 - 100 = -36. The lower bound of -1 lets the first
    // rectangle reach fog row and column 0.
    const int32_t y0 = ClampToInt(double(viewY) / cellHeight - 1, -1, f.height);
    const int32_t x1 = ClampToInt(double(m_clip.right) / cellWidth + x0 + 2, -1, f.width);
    const int32_t y1 = ClampToInt(double(m_clip.bottom) / cellHeight + y0 + 2, -1, f.height);
    const int32_t cw = ClampToInt(cellWidth, 1, 0x7FFF), ch = ClampToInt(cellHeight, 1, 0x7FFF);
    for (int32_t j = y0; j <= y1; ++j)
        for (int32_t i = x0; i <= x1; ++i) {
            // Rectangle (i, j) takes its corners from fog cells i + 1 and i + 2, j + 1 and j + 2,
            // so neighbouring rectangles share corner values and the gradients meet without a
            // step.
            const uint32_t tl = f.at(i + 1, j + 1), tr = f.at(i + 2, j + 1);
            const uint32_t bl = f.at(i + 1, j + 2), br = f.at(i + 2, j + 2);
            // Whole-number division drops very faint covers: corners of 3, 0, 0 and 0 have a mean
            // of 0 and draw nothing.
            const uint32_t mean = (tl + tr + bl + br) / 4;
            if (mean < 1)
                continue;
            const int32_t sx = ClampToInt(double(i) * cellWidth - viewX, -0x3FFFFFFF, 0x3FFFFFFF);
            const int32_t sy = ClampToInt(double(j) * cellHeight - viewY, -0x3FFFFFFF, 0x3FFFFFFF);
            // Equal corners need no gradient, so one plain colour is enough. The other branch
            // gives the centre the mean of its four corners.
            if (tl == tr && tl == bl && tl == br) {
                setDrawMode(tl == 255 ? 110 : 112);
                setColor(tl == 255 ? 0 : Grey(tl));
            } else {
                setDrawMode(52);
                setGradientCentre(Grey(mean), Grey(tl), Grey(tr), Grey(bl), Grey(br));
            }
            drawRect(nullptr, sx, sy, sx + cw - 1, sy + ch - 1);
        }
    setDrawMode(2);
    setColor(0xFFFFFFFF);
    setShapeRotation(0, 0);
    return true;
}

// ---- textured lines and rings ----

bool CGameGfxEngine::textureLineMatrix(float uA, float vA, float uB, float vB, float length)
{
    const float du = uB - uA;
    // Makes the repeat follow the line's width. With du 1, width 16, length 128 and vB 1, across
    // is 256 / 16 = 16 and the V scale 128 / 256 * 16 = 8, one repeat per 16 pixels. The division
    // is in whole numbers, so width 48 gives 5. Callers must have refused a width or vB of 0.
    const int32_t across = static_cast<int16_t>(km::ClampedInt(du * 256)) / m_lLineWidth;
    kmgapi& api = *m_pApi;
    api.matrix_setScaling(du, length / 256 * static_cast<float>(across) / vB, 0);
    api.matrix_offsetUV(uA, vA);
    api.pipe_setTextureMatrix();
    return true;
}

namespace {

void RecordTexturedOperands(GfxCommand* c, PureGfx* image, float uA, float vA, float uB, float vB, int32_t x1,
                            int32_t y1, int32_t x2, int32_t y2)
{
    c->pB = image;
    c->x = static_cast<int16_t>(x1);
    c->y = static_cast<int16_t>(y1);
    c->fx = uA;
    c->fy = vA;
    // uB and vB travel as raw bytes in the reserved area, and ReadTexturedFloats must use the same
    // offsets. The width and height fields carry the end point, or for a ring the radius and
    // segment count.
    std::memcpy(c->reserved, &uB, 4);
    std::memcpy(c->reserved + 4, &vB, 4);
    c->width = static_cast<int16_t>(x2);
    c->height = static_cast<int16_t>(y2);
}

void ReadTexturedFloats(const GfxCommand* c, float& uB, float& vB)
{
    std::memcpy(&uB, c->reserved, 4);
    std::memcpy(&vB, c->reserved + 4, 4);
}

} // namespace

bool CGameGfxEngine::drawTexturedLine(PureGfx* image, float uA, float vA, float uB, float vB, int32_t x1,
                                      int32_t y1, int32_t x2, int32_t y2)
{
    // The texture's length divides by the width and by vB.
    if (!image || m_lLineWidth <= 0 || vB == 0.0f)
        return false;
    if (isRecording()) {
        // A picture without a cache place gets one now, ahead of the replay. The command is
        // recorded whatever the outcome; the replay checks for the texture again.
        if (!image->pCacheEntry)
            cacheForRecording(image);
        RecordTexturedOperands(record(OP_TEXTUREDLINE), image, uA, vA, uB, vB, x1, y1, x2, y2);
        return true;
    }
    if (!HasCacheTexture(image))
        return false;
    const float dx = static_cast<float>(x2 - x1), dy = static_cast<float>(y2 - y1);
    const float length = std::sqrt(dx * dx + dy * dy);
    const float angle = km::GetAngleOfVector(dx, dy);
    const float w = static_cast<float>(m_lLineWidth);
    kmgapi& api = *m_pApi;
    api.pipe_setTexture(image->pCacheEntry->pTexture);
    // The order matters: the unit quad is stretched to width by length, centred across its width,
    // turned about its start, and only then moved to (x1, y1).
    api.matrix_setScaling(w, length, 0);
    api.matrix_translate(-w / 2, 0, 0);
    api.matrix_rotateZ(360 - angle);
    api.matrix_translate(static_cast<float>(x1), static_cast<float>(y1), 0);
    api.pipe_setWorldMatrix();
    textureLineMatrix(uA, vA, uB, vB, length);
    api.pipe_renderVC(getUnitQuad(), KMG_PT_TRIANGLESTRIP);
    // The texture matrix goes back to identity, or later draws would inherit this line's repeat
    // and offset.
    api.matrix_setIdentity();
    api.pipe_setTextureMatrix();
    return true;
}

bool CGameGfxEngine::drawTexturedGroundLine(PureGfx* image, int16_t shape, int16_t segments, float uA, float vA,
                                            float uB, float vB, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!image || m_lLineWidth <= 0 || vB == 0.0f)
        return false;
    // Fetched ahead of the recording test, so the mesh is asked for while recording as well as at
    // the replay.
    kmgVC* ribbon = getStripMesh(segments, shape);
    if (isRecording()) {
        if (!image->pCacheEntry)
            cacheForRecording(image);
        GfxCommand* c = record(OP_TEXTUREDGROUNDLINE);
        RecordTexturedOperands(c, image, uA, vA, uB, vB, x1, y1, x2, y2);
        // Shape goes in the low half and segments in the high half: shape 1 with 16 segments is
        // 0x00100001. The uint16_t casts keep a negative shape from spreading its sign bits into
        // the upper half.
        c->lA = static_cast<int32_t>(static_cast<uint16_t>(shape) | static_cast<uint32_t>(static_cast<uint16_t>(segments)) << 16);
        return true;
    }
    if (!ribbon || !HasCacheTexture(image))
        return false;
    // The ground is seen at a tilt: vertical distances count twice.
    const float dx = static_cast<float>(x2 - x1), dy = 2.0f * static_cast<float>(y2 - y1);
    // From (0, 0) to (30, 20) dy counts as 40, so the length is 50. The 60 degree turn about X
    // below halves vertical distances, cos 60 being 0.5, and brings the end back to 20.
    const float length = std::sqrt(dx * dx + dy * dy);
    const float angle = km::GetAngleOfVector(dx, dy);
    const float turn = km::FloatMod(360 - angle, 180);
    // The tilt also flattens the width of a line running across the screen, so it is widened
    // first. At width 10, a turn of 90 gives 20, which the tilt halves to 10; a turn of 45 gives
    // 15, and 0 gives 10.
    const float width = static_cast<float>(m_lLineWidth) * (2 - std::fabs(turn - 90) / 90);
    kmgapi& api = *m_pApi;
    api.pipe_setTexture(image->pCacheEntry->pTexture);
    api.matrix_setScaling(width, length, -m_fShapeScale);
    api.matrix_translate(-width / 2, 0, 0);
    api.matrix_rotateZ(360 - angle);
    api.matrix_rotateX(60);
    api.matrix_translate(static_cast<float>(x1), static_cast<float>(y1), 0);
    api.pipe_setWorldMatrix();
    textureLineMatrix(uA, vA, uB, vB, length);
    api.pipe_renderVC(ribbon, KMG_PT_TRIANGLESTRIP);
    api.matrix_setIdentity();
    api.pipe_setTextureMatrix();
    return true;
}

bool CGameGfxEngine::drawTexturedRing(PureGfx* image, float uA, float vA, float uB, float vB, int32_t x, int32_t y,
                                      int32_t radius, int16_t segments, float yFactor)
{
    if (!image || m_lLineWidth <= 0 || vB == 0.0f)
        return false;
    const float r = static_cast<float>(radius), half = static_cast<float>(m_lLineWidth) / 2;
    // The band straddles the radius: radius 100 and width 6 give 97 to 103. At width 1 both edges
    // coincide, and getCircleMesh can change the primitive type through kind.
    const float inner = m_lLineWidth == 1 ? r : r - half, outer = m_lLineWidth == 1 ? r : r + half;
    int32_t kind = KMG_PT_TRIANGLESTRIP;
    kmgVC* band = getCircleMesh(0, 0, segments, inner, outer, &kind);
    if (isRecording()) {
        if (!image->pCacheEntry)
            cacheForRecording(image);
        GfxCommand* c = record(OP_TEXTUREDRING);
        RecordTexturedOperands(c, image, uA, vA, uB, vB, x, y, radius, segments);
        // The float's bits are stored unchanged in the integer field, and the replay casts them
        // back the same way.
        c->lA = std::bit_cast<int32_t>(yFactor);
        return true;
    }
    if (!band || !HasCacheTexture(image))
        return false;
    const float s = m_fShapeScale;
    kmgapi& api = *m_pApi;
    api.pipe_setTexture(image->pCacheEntry->pTexture);
    api.matrix_setScaling(s, yFactor * s, s);
    api.matrix_translate(static_cast<float>(x), static_cast<float>(y), 0);
    api.pipe_setWorldMatrix();
    // The circumference serves as the line's length, so radius 100 repeats the picture as a
    // straight line of about 628 pixels would.
    textureLineMatrix(uA, vA, uB, vB, r * kTwoPi);
    api.pipe_renderVC(band, kind);
    api.matrix_setIdentity();
    api.pipe_setTextureMatrix();
    return true;
}

// ---- scaled huge images ----

bool CGameGfxEngine::drawHugeImageScaled(CGfxSet* set, int32_t x, int32_t y, bool repeat)
{
    if (!set || set->sColumns <= 0 || set->sRows <= 0 || set->sTileSize <= 0)
        return false;
    if (isRecording()) {
        for (int32_t i = 0; i < int32_t(set->sColumns) * set->sRows; ++i) {
            PureGfx* tile = set->get(i);
            // All tiles must find a cache place before anything is recorded; one failure returns
            // false and leaves no command behind.
            if (tile && !cacheForRecording(tile))
                return false;
        }
        GfxCommand* c = record(OP_HUGEIMAGESCALED);
        c->pB = set;
        c->lA = repeat ? 1 : 0;
        // The replay takes the position from fx and fy, because x and y keep only 16 bits.
        c->fx = static_cast<float>(x);
        c->fy = static_cast<float>(y);
        c->x = static_cast<int16_t>(x);
        c->y = static_cast<int16_t>(y);
        return true;
    }
    return drawHugeTiles(set, x, y, repeat);
}

bool CGameGfxEngine::drawHugeTiles(CGfxSet* set, int32_t x, int32_t y, bool repeat)
{
    const int32_t columns = set->sColumns, rows = set->sRows, t = set->sTileSize;
    bool drawn = false;
    if (!repeat) {
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
                if (PureGfx* tile = set->get(c + r * columns))
                    drawn = drawPureGfx(tile, static_cast<float>(x + c * t), static_cast<float>(y + r * t));
        return drawn;
    }
    const double stepX = double(t) * m_fScaleX, stepY = double(t) * m_fScaleY;
    if (!(stepX > 0) || !(stepY > 0))
        return false;
    // The range is counted in scaled steps, although the tiles are placed in unscaled ones below.
    // The extra 1 makes up for cutting toward zero: -1.5 - 1 becomes -2, the tile that holds the
    // left edge.
    const int32_t c0 = ClampToInt((m_clip.x - x) / stepX - 1, -0x3FFFFFFF, 0x3FFFFFFF);
    const int32_t c1 = ClampToInt((double(m_clip.x) + m_clip.width - x) / stepX + 1, -0x3FFFFFFF, 0x3FFFFFFF);
    const int32_t r0 = ClampToInt((m_clip.y - y) / stepY - 1, -0x3FFFFFFF, 0x3FFFFFFF);
    const int32_t r1 = ClampToInt((double(m_clip.y) + m_clip.height - y) / stepY + 1, -0x3FFFFFFF, 0x3FFFFFFF);
    // Counted in 64 bits, since a tiny scale can make the ranges huge; the clamps above keep the
    // product within int64_t.
    if ((int64_t(c1) - c0 + 1) * (int64_t(r1) - r0 + 1) > kMaxRepeatedTiles)
        return false;
    const uint32_t corners[4] = {m_colors[0], m_colors[1], m_colors[2], m_colors[3]};
    const uint32_t flags = m_ulFlags & (F_GRADIENT4 | F_GRADIENT5);
    const bool shaded = !(corners[0] == corners[1] && corners[0] == corners[2] && corners[0] == corners[3]);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) {
            const int32_t col = PositiveMod(c, columns), row = PositiveMod(r, rows);
            PureGfx* tile = set->get(col + row * columns);
            if (!tile)
                continue;
            if (shaded) {
                // The four colours span one whole copy of the image, so each tile gets its own
                // share: column 1 of 4 runs from u 0.25 to 0.5. The blend starts anew with each
                // copy.
                const float u0 = float(col) / columns, u1 = float(col + 1) / columns;
                const float v0 = float(row) / rows, v1 = float(row + 1) / rows;
                const auto at = [&](float u, float v) {
                    return km::ColorBlendBilinear(corners[0], corners[1], corners[2], corners[3], u, v);
                };
                setGradient(at(u0, v0), at(u1, v0), at(u0, v1), at(u1, v1));
            }
            drawn = drawPureGfx(tile, static_cast<float>(int64_t(x) + int64_t(c) * t),
                                static_cast<float>(int64_t(y) + int64_t(r) * t));
            if (shaded) {
                // setGradient replaces the engine's colours and gradient flags, so both are put
                // back after each tile and the caller's state survives the loop.
                std::copy(corners, corners + 4, m_colors);
                m_ulFlags = (m_ulFlags & ~(F_GRADIENT4 | F_GRADIENT5)) | flags;
            }
        }
    return drawn;
}

// ---- deferred min tiles ----

void CGameGfxEngine::cacheDeferredMinTiles()
{
    // The flag holds only for this loop and is cleared at the end even if it was set before the
    // call.
    setFlags(F_CACHESHADED);
    for (const GfxDeferredMinTile& t : m_deferred)
        if (t.pTile)
            placeMinTileAndQuad(t.pTile);
    clearFlags(F_CACHESHADED);
}

// ---- the game's pipe commands ----

bool CGameGfxEngine::executeGameCommand(const GfxCommand* c)
{
    // True means the opcode belongs to the game, even if nothing was drawn; false leaves the
    // command to other handling.
    switch (c->sOpcode) {
    case OP_FOGOFWAR:
        drawFogOfWar(static_cast<km::_mrb*>(const_cast<void*>(c->pA)), c->fx, c->fy, c->lA, c->lB);
        return true;
    case OP_MINIMAPFOG:
        updateMiniMapFog(static_cast<km::_mrb*>(const_cast<void*>(c->pA)));
        return true;
    case OP_MINIMAPTILES:
        refreshMiniMapTiles();
        return true;
    case OP_MINIMAPIMAGE:
    case OP_MINIMAPOVERLAY: {
        const auto* v = static_cast<const float*>(c->pB);
        if (!v)
            return true;
        if (c->sOpcode == OP_MINIMAPIMAGE)
            drawMiniMapImage(c->x, c->y, v[0], v[1], v[2]);
        else
            drawMiniMapOverlay(c->x, c->y, v[0], v[1], v[2]);
        return true;
    }
    case OP_TEXTUREDLINE:
    case OP_TEXTUREDGROUNDLINE:
    case OP_TEXTUREDRING: {
        float uB = 0, vB = 0;
        ReadTexturedFloats(c, uB, vB);
        auto* image = static_cast<PureGfx*>(const_cast<void*>(c->pB));
        if (c->sOpcode == OP_TEXTUREDLINE)
            drawTexturedLine(image, c->fx, c->fy, uB, vB, c->x, c->y, c->width, c->height);
        else if (c->sOpcode == OP_TEXTUREDGROUNDLINE)
            drawTexturedGroundLine(image, static_cast<int16_t>(c->lA & 0xFFFF),
                                   static_cast<int16_t>(static_cast<uint32_t>(c->lA) >> 16), c->fx, c->fy, uB, vB,
                                   c->x, c->y, c->width, c->height);
        else
            drawTexturedRing(image, c->fx, c->fy, uB, vB, c->x, c->y, c->width, c->height,
                             std::bit_cast<float>(c->lA));
        return true;
    }
    case OP_HUGEIMAGESCALED:
        // Calls the tile drawing directly to add the map view's position at the time of the
        // replay.
        drawHugeTiles(static_cast<CGfxSet*>(const_cast<void*>(c->pB)), km::ClampedInt(c->fx) + m_lMapViewX,
                      km::ClampedInt(c->fy) + m_lMapViewY, c->lA != 0);
        return true;
    default:
        return false;
    }
}
