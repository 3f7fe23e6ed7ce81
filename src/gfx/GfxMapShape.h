// What the 2D engine reads and writes of a map shape: a textured triangle mesh laid over the map.
#pragma once
#include "gfx/kmgapi.h"
#include "gfx/NamedRef.h"

#include <cstdint>
#include <vector>

class CGfxSet;

// The map's mesh class derives from it and owns the geometry. The engine resolves the texture on
// first use and asks for a new upload when the device dropped the vertices or the texture moved in
// its cache.
class GfxMapShape
{
public:
    // Kinds of the uploaded runs.
    static constexpr int32_t kRunStrip = 0;
    static constexpr int32_t kRunList = 1;
    // Vertex pools the runs live in.
    static constexpr int16_t kPoolStatic = 1;
    static constexpr int16_t kPoolDynamic = 2;

    GfxMapShape() = default;
    virtual ~GfxMapShape() = default;
    GfxMapShape(const GfxMapShape&) = delete;
    GfxMapShape& operator=(const GfxMapShape&) = delete;

    // True while the shape has uploaded runs and each still lies inside its pool's valid range.
    virtual bool checkRefs() = 0;
    // Uploads the vertices again, one block per run, into the pool (kPoolStatic or kPoolDynamic);
    // with texture the coordinates are mapped onto the first image of the image set.
    virtual bool build(bool withTexture, int16_t pool) = 0;
    // Before the pools are sized: a shape whose geometry follows something else takes it up
    // (refresh), then readies its runs for the next build (prepare). A plain mesh has nothing to do.
    virtual void refresh() {}
    virtual void prepare() {}
    // The vertex indices its runs upload (the pools are sized by their sum).
    virtual int32_t countIndices() const { return 0; }

    bool isDynamic() const { return sPool == kPoolDynamic; }

    // The texture's name and the image set (a CGfxSet of the graphics list) it resolved to; its
    // not-found flag (CNamedRef::kNotFound) stops every later search for the name.
    km::CNamedRef texture;
    float centre[3] = {}; // tenths of a pixel
    uint8_t bCentred = 0; // the centre translation is skipped
    float fRadius = 0;    // tenths of a pixel
    int16_t sPool = kPoolStatic;
    // The runs are to be uploaded again at the next build.
    uint8_t bRebuild = 0;
    // The upload number of the texture's cache entry when the runs were last built.
    int32_t lUploadSeq = 0;
    std::vector<kmgVC> runs;
    std::vector<int32_t> runKinds; // kRunStrip or kRunList, one per run

    const char* textureName() const { return texture.getName(); }
    bool isTextureNotFound() const { return texture.isNotFound(); }
    // The resolved image set; null while unresolved or when the name is not an image set.
    CGfxSet* imageSet() const;
};

// A map shape textured with a picture of the "maps" image set (water, glows, roads over the map):
// what the game engine's maps draw reads of it, at the moment it draws.
class GfxMapsShape
{
public:
    struct View
    {
        GfxMapShape* mesh = nullptr; // the mesh to draw (an animated copy while one is active)
        int16_t sTexture = 0;        // picture n - 1 of "maps"; 0 = none
        int16_t sMapping = 0;        // 2: the texture moves at half the view's speed
        float fOffsetU = 0, fOffsetV = 0;
        float fScaleU = 1, fScaleV = 1; // map pixels per texture repeat
        int16_t sOrder = 0;
    };
    virtual ~GfxMapsShape() = default;
    virtual View mapsView() = 0;
};

// A numbered list of map shapes (the frames of a 3D shape set or an effect's shape list).
class GfxShapeList
{
public:
    // Flag bits: the shape flag recorded before each item, and drawing without the visibility test.
    static constexpr uint32_t kFlagShape = 0x02;
    static constexpr uint32_t kFlagNoCull = 0x04;

    virtual ~GfxShapeList() = default;
    virtual int32_t shapeCount() const = 0;
    virtual GfxMapShape* shapeAt(int32_t index) = 0;
    uint32_t ulFlags = 0;
};

// A shape list known by a resource name, which the engine resolves and registers on first use.
class GfxShapeSet : public GfxShapeList
{
public:
    km::CNamedRef ref;
};
