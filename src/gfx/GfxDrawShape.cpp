// Map shapes: texture lookup, the upload kept in step with the texture cache, and the world matrix.
#include "gfx/GfxEngine.h"

#include "gfx/ShapeRotation.h"

#include <algorithm>
#include <cmath>

namespace {

// Half the side of the box the visibility test uses around a shape's centre.
constexpr int32_t kCullHalfSize = 100;
// Degrees of tilt about the X axis. The cosine of 60 degrees is 0.5, which matches the halved box
// height drawShape records for a flat shape.
constexpr float kFlatTilt = 60.0f;

// The recorded box side of a shape: its diameter in pixels, scaled, plus one.
int32_t ShapeBoxSize(float radius, float scale)
{
    // Radii are in tenths of a pixel: radius 160 at scale 1 gives 16 * 2 + 1 = 33.
    const float size = radius / 10.0f * scale * 2.0f + 1.0f;
    // Clamping doesn't remove a NaN, and converting one to an integer is undefined, so it is
    // caught first. The upper limit below keeps the result inside the command's 16-bit fields.
    if (!std::isfinite(size))
        return 1;
    return static_cast<int32_t>(std::clamp(size, 0.0f, 32767.0f));
}

} // namespace

// Gives null both for an unresolved reference and for a resource of another kind, so callers must
// check isTextureNotFound to tell a finished search from one not yet made.
CGfxSet* GfxMapShape::imageSet() const
{
    return dynamic_cast<CGfxSet*>(static_cast<km::CResource*>(texture.pResolved));
}

// Picks the texture in order: the engine's own, then the shape's resolved set, then a single
// search by name. A failed search is remembered in the reference, so later draws don't repeat it.
// The result may be null.
PureGfx* CGfxEngine::shapeTextureOf(GfxMapShape* shape)
{
    if (m_pShapeTexture)
        return m_pShapeTexture;
    if (CGfxSet* set = shape->imageSet())
        return set->get(0);
    if (shape->isTextureNotFound())
        return nullptr;
    shape->texture.resolveGfx(&km::gGfxRefs, true);
    CGfxSet* set = shape->imageSet();
    if (!set && !shape->isTextureNotFound()) {
        // The name belongs to a font or another resource: no image set, and no further searches.
        shape->texture.pResolved = nullptr;
        shape->texture.flags |= km::CNamedRef::kNotFound;
    }
    return set ? set->get(0) : nullptr;
}

// Builds the matrix step by step, and the order matters: scale, shift to the turning point,
// rotate, shift back, tilt, flip Y, and last the screen position, which must not be scaled or
// turned. Shape coordinates are tenths of a pixel, hence the divisions by 10.
void CGfxEngine::setShapeWorldMatrix(const GfxMapShape& shape, int32_t x, int32_t y, bool flat, bool rotate)
{
    kmgapi& api = *m_pApi;
    const float s = m_fShapeScale;
    if (s == 1.0f)
        api.matrix_setIdentity();
    else
        api.matrix_setScaling(s, s, s);
    const float* o = m_pShapeOffset;
    if (o)
        api.matrix_translate(-o[0] / 10, -o[1] / 10, o[2] / 10);
    if (!shape.bCentred)
        api.matrix_translate(shape.centre[0] / 10, shape.centre[1] / 10, -shape.centre[2] / 10);
    const auto a = static_cast<int32_t>(m_fShapeRotA);
    const auto b = static_cast<int32_t>(m_fShapeRotB);
    if (rotate) {
        if (b != 0)
            api.matrix_rotateX(static_cast<float>(360 - b));
        if (a != 0)
            api.matrix_rotateZ(static_cast<float>(a));
    } else if (a != 0 || b != 0) {
        // Only the shape's position follows the rotation; the mesh keeps its orientation.
        float turned[3] = {shape.centre[0], shape.centre[1], shape.centre[2]};
        km::RotateVertexByDegrees(b, turned, nullptr);
        km::RotatePointByDegrees(a, nullptr, turned);
        // Moves by the difference between the turned and the original centre: from (100, 0) to (0,
        // 100) is a shift of -10 and 10 pixels.
        api.matrix_translate((turned[0] - shape.centre[0]) / 10, (turned[1] - shape.centre[1]) / 10, 0);
    }
    if (o)
        api.matrix_translate(o[0] / 10, o[1] / 10, -o[2] / 10);
    if (flat)
        api.matrix_rotateX(kFlatTilt);
    api.matrix_scale(1, -1, 1);
    api.matrix_translate(static_cast<float>(x), static_cast<float>(y), 0);
}

// Recording does the preparation, caching the texture and rebuilding the vertex runs when they are
// out of date, and then stores a box around x, y. Direct drawing rebuilds nothing and renders the
// runs as they are.
bool CGfxEngine::drawShape(bool cull, GfxMapShape* shape, int32_t x, int32_t y, bool flat, bool rotate)
{
    if (!shape)
        return false;
    if (cull && !isVisible(x - kCullHalfSize, y - kCullHalfSize, x + kCullHalfSize, y + kCullHalfSize))
        return false;
    PureGfx* texture = shapeTextureOf(shape);
    if (isRecording()) {
        int32_t sequence = 0;
        if (texture && cacheForRecording(texture) && texture->pCacheEntry)
            sequence = texture->pCacheEntry->lUploadSeq;
        // The runs follow their texture's place in the cache unless the engine's texture replaces it.
        if (!shape->checkRefs() || (sequence != shape->lUploadSeq && !m_pShapeTexture)) {
            shape->build(m_pShapeTexture == nullptr, shape->sPool);
            shape->lUploadSeq = sequence;
        }
        const int32_t width = ShapeBoxSize(shape->fRadius, m_fShapeScale);
        const int32_t height = flat ? width / 2 : width;
        GfxCommand* c = record(215);
        c->uMarker = (m_ulFlags & F_MARKDRAWN) ? 0x8000 : 0;
        c->pA = shape;
        // Packs both switches into bits: 1 for flat, 2 for rotate, 3 for both.
        c->lB = (flat ? 1 : 0) | (rotate ? 2 : 0);
        c->x = static_cast<int16_t>(x - width / 2);
        c->y = static_cast<int16_t>(y - height / 2);
        c->width = static_cast<int16_t>(width);
        c->height = static_cast<int16_t>(height);
        return true;
    }
    kmgapi& api = *m_pApi;
    if (texture && texture->pCacheEntry)
        api.pipe_setTexture(texture->pCacheEntry->pTexture);
    setShapeWorldMatrix(*shape, x, y, flat, rotate);
    api.pipe_setWorldMatrix();
    const float* atlas = m_pShapeTexture ? pureGfx_getAtlasRect(m_pShapeTexture) : nullptr;
    // The runs were built without an atlas place when the engine's texture is used, so the texture
    // matrix maps them into it. A rectangle from 0.25 to 0.5 turns u = 1 into 0.25 + 0.25 = 0.5.
    if (atlas) {
        api.matrix_setScaling(atlas[2] - atlas[0], atlas[3] - atlas[1], 1);
        api.matrix_offsetUV(atlas[0], atlas[1]);
        api.pipe_setTextureMatrix();
    }
    // The two arrays are read side by side, so the shorter one sets the limit.
    const size_t n = std::min(shape->runs.size(), shape->runKinds.size());
    for (size_t i = 0; i < n; ++i) {
        const int32_t kind = shape->runKinds[i];
        // A run the device dropped waits for the next upload instead of drawing stale vertices.
        if ((kind != GfxMapShape::kRunStrip && kind != GfxMapShape::kRunList) ||
            !api.vc_isValid(&shape->runs[i]))
            continue;
        api.pipe_renderVC(&shape->runs[i], kind == GfxMapShape::kRunStrip ? KMG_PT_TRIANGLESTRIP
                                                                          : KMG_PT_TRIANGLELIST);
    }
    // Puts the identity back so that later draws don't inherit this atlas mapping.
    if (atlas) {
        api.matrix_setIdentity();
        api.pipe_setTextureMatrix();
    }
    return true;
}

// An index outside the list returns false before the engine's flag is touched. The list's own
// flags decide whether the shape is tested for visibility.
bool CGfxEngine::drawShapeListItem(GfxShapeList* list, int32_t index, int32_t x, int32_t y)
{
    if (!list || index < 0 || index >= list->shapeCount())
        return false;
    recordShapeFlag((list->ulFlags & GfxShapeList::kFlagShape) != 0);
    return drawShape((list->ulFlags & GfxShapeList::kFlagNoCull) == 0, list->shapeAt(index), x, y, false, true);
}

bool CGfxEngine::drawShapeSetItem(GfxShapeSet* set, int32_t index, int32_t x, int32_t y)
{
    if (!set)
        return false;
    km::CNamedRef& ref = set->ref;
    // Resolves only a reference that has a name, isn't known to be missing and doesn't already
    // belong to this registry, so repeated draws skip the lookup.
    if (ref.getName() && *ref.getName() && !ref.isNotFound() && ref.getRegistry() != &km::gGfxRefs)
        ref.resolveGfx(&km::gGfxRefs, true);
    return drawShapeListItem(set, index, x, y);
}
