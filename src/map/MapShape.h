// Map shapes: triangle meshes of index runs (lists and strips), their queries and their upload.
#pragma once
#include "gfx/GfxMapShape.h"

#include <cstdint>
#include <vector>

namespace km {

// One mesh vertex; map meshes count in tenths of a pixel with y pointing up.
struct MapShapeVertex
{
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    uint32_t color = 0xFFFFFFFF;
};

// Index runs: non-negative entries index vertices; -1 ends a run of listed triangles, -2 a strip.
class CMapShapeIndices
{
public:
    static constexpr int16_t kEndList = -1;
    static constexpr int16_t kEndStrip = -2;

    virtual ~CMapShapeIndices() = default;
    std::vector<int16_t> entries;
};

class CMapShape : public GfxMapShape
{
public:
    CMapShape() = default;
    // Vertices, centre and indices are copied; the flags, the uploaded runs and their kinds start
    // empty and the texture unnamed.
    CMapShape(const CMapShape& other);
    CMapShape& operator=(const CMapShape&) = delete;
    ~CMapShape() override = default;

    std::vector<MapShapeVertex> vertices;
    uint8_t bColored = 0; // the vertex colours are uploaded (else white)
    CMapShapeIndices indices;

    // Empties the vertices, the indices, the uploaded runs and their kinds.
    void clear();
    // Multiplies the vertex positions and the centre by the factor.
    void scale(float factor);
    // The middle of the vertices' box; centred when it lies within -50..50 on every axis.
    void computeCentre();
    // The largest distance of a vertex from the centre (0 without vertices).
    void computeRadius();
    // Exactly two listed triangles sharing an edge become one four-vertex strip.
    void quadToStrip();

    // ---- index runs ----
    int32_t runCount() const;
    // The terminator of run n (-1 or -2), 0 when there is no run n.
    int16_t runKind(int32_t n) const;
    // The first entry of run n; -1 when there is no run n.
    int32_t runStart(int32_t n) const;
    int32_t triangleCount(int32_t n) const;
    // Triangle k of run n; false (out unchanged) when run n or its triangle k does not exist.
    bool getTriangle(int32_t n, int32_t k, int16_t out[3]) const;
    // Writes triangle k of a list run; false for strips and missing triangles.
    bool setTriangle(int32_t n, int32_t k, const int16_t in[3]);
    int32_t countIndices() const override;
    bool isIndex(int32_t k) const;
    void removeLastEntry();
    static void rotateTriangle(int16_t t[3]);

    // ---- upload ----
    // One vertex block per run into the pool; with texture the coordinates are mapped onto the
    // atlas rectangle of the texture's first picture, else onto (0, 0, 1, 1). Runs that cannot be
    // uploaded (an index beyond the vertices, more vertices than a block holds, no room) are
    // skipped with a log line. Always true.
    bool build(bool withTexture, int16_t pool) override;
    // True while there are uploaded runs and each still lies inside its pool.
    bool checkRefs() override;

private:
    int32_t runEnd(int32_t n) const;
};

// Scales a point (x, y, z) about the centre (or the origin when it is null).
void ScalePointAbout(float* point, const float* centre, float factor);

// The isometric view's two height projections.
inline float ProjectHeightFlat(float h)
{
    return -0.6f * h;
}
inline float ProjectHeightTilted(float h)
{
    return h / 1.176f - 0.3f * h;
}

} // namespace km
