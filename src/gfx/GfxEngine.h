// The 2D graphics engine: draw state, the recorded command pipe, texture caches and drawing.
#pragma once
#include "gfx/GfxCache.h"
#include "gfx/GfxMapShape.h"
#include "gfx/GfxMinTile.h"
#include "gfx/GfxSet.h"
#include "gfx/kmgapi.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace km {
class CFont;
class _mempool;
class _mrb;
class _string;
} // namespace km
namespace platform::render {
class Presenter;
}

// The layer the render pass is drawing; the routines that draw numbered images draw only in
// layer 1. The game draws its objects in that one layer.
extern int16_t sDrawLayer;

// One recorded call. Pointers travel in their own pointer-width fields, never in the 32-bit ones.
struct GfxCommand
{
    int16_t sOpcode = 0;
    uint16_t uMarker = 0; // 0x8000: drawn while the engine flag 0x100 was set
    int32_t lA = 0;
    int32_t lB = 0;
    int16_t x = 0;
    int16_t y = 0;
    float fx = 0; // exact x or a float argument
    float fy = 0; // exact y or a float argument
    uint8_t reserved[8] = {};
    int16_t width = 0;
    int16_t height = 0;
    const void* pA = nullptr;
    const void* pB = nullptr;
};

class CGfxEngine;
// Draws a pure gfx in place of the engine while a draw effect is set.
using GfxDrawHook = void (*)(CGfxEngine* engine, PureGfx* image, int32_t x, int32_t y, int32_t effect,
                             intptr_t parameter);

// A deferred map min tile (drawn over the objects behind it during replay).
struct GfxDeferredMinTile
{
    int16_t sCellX = 0;
    int16_t sCellY = 0;
    int16_t sDepth = 0;
    GfxMinTile* pTile = nullptr;
    int16_t sShade = 0;
    uint8_t bPlain = 0;
};

class CGfxEngine
{
public:
    // Engine flag bits.
    static constexpr uint32_t F_MARKDRAWN = 0x00000100;
    static constexpr uint32_t F_GROW = 0x00000400;
    static constexpr uint32_t F_SCALE = 0x00000800;
    static constexpr uint32_t F_GRADIENT5 = 0x00001000;
    static constexpr uint32_t F_GRADIENT4 = 0x00002000;
    static constexpr uint32_t F_PIVOT = 0x00004000;
    static constexpr uint32_t F_CACHESHADED = 0x00008000;
    static constexpr uint32_t F_NORECTUSAGE = 0x00010000;
    static constexpr uint32_t F_SCALECORNER = 0x00040000;
    static constexpr uint32_t F_OPCODE17 = 0x00100000;
    static constexpr uint32_t F_MASKACTIVE = 0x00400000;
    static constexpr uint32_t F_CACHING = 0x01000000;
    static constexpr uint32_t F_RECTDRAWN = 0x02000000;
    static constexpr uint32_t F_PRIMARY = 0x08000000;
    static constexpr uint32_t F_INHOOK = 0x10000000;
    static constexpr uint32_t F_REPLAYING = 0x20000000;
    static constexpr uint32_t F_RECORDING = 0x40000000;
    static constexpr uint32_t F_SHOWRECTS = 0x80000000;
    // Shared flag bits.
    static constexpr uint32_t SF_WINDOWED = 0x02;
    static constexpr uint32_t SF_SCENE = 0x40;
    // Draw effects.
    static constexpr int32_t EFFECT_SHADOWTEXT = 0x10000000;
    static constexpr int32_t EFFECT_OUTLINE = 0x20000000;
    // Debug switches.
    static constexpr uint8_t DBG_NOLINES = 0x01;
    static constexpr uint8_t DBG_KEEPMASK = 0x02;
    static constexpr uint8_t DBG_NODEVICESTATE = 0x20;

    CGfxEngine();
    CGfxEngine(const CGfxEngine&) = delete;
    CGfxEngine& operator=(const CGfxEngine&) = delete;

    virtual int32_t init(platform::render::Presenter* window, bool fullscreen, int32_t rx, int32_t ry,
                         int16_t fskip, int16_t rrate, bool vsync, int16_t bbdepth, int32_t bbcount);
    virtual void free();
    virtual ~CGfxEngine();
    virtual bool executeCommand(const GfxCommand* command);

    // The sub-API the engine draws through: the embedded one, or one a test puts in its place
    // (null restores the embedded one). Set it before init.
    CSubApiD3D9Tracked& subApi() { return *m_pApi; }
    void useSubApi(CSubApiD3D9Tracked* api) { m_pApi = api ? api : &m_subApi; }

    // ---- draw state ----
    void setDrawMode(int16_t id);
    void resetDrawMode();
    void setColor(uint32_t argb);
    void setGradient(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight);
    void setGradientCentre(uint32_t centre, uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                           uint32_t bottomRight);
    void setLineWidth(int32_t width);
    bool setClipRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags);
    bool pushClipRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags);
    bool popClipRect(int32_t flags);
    void setShadowLevel(int16_t level);
    void setShadowLevelF(float level);
    void setGrow(int32_t x, int32_t y);
    void setScale(float x, float y);
    void pushScale(float x, float y, bool aboutCorner);
    void popScale();
    void pushGrow(int32_t x, int32_t y);
    void popGrow();
    // The parameter may carry a pointer to a record in the pipe's memory (pointer width).
    void setDrawEffect(int32_t effect, intptr_t parameter);
    void pushDrawEffect(int32_t effect, intptr_t parameter);
    void popDrawEffect();
    void setPivot(int16_t x, int16_t y);
    void clearPivot();
    void setFont(km::CFont* font);
    void setMapView(int32_t x, int32_t y, int16_t unit);
    void setMinTileShade(int16_t code);
    void setShapeRotation(float a, float b);
    void setShapeScale(float factor);
    void setShapeOffset(const float* xyz);
    void setShapeTexture(PureGfx* image);
    void recordShapeFlag(bool flag);
    // The two pipe marks that billboards set before they draw (the number of commands recorded so
    // far and that number less 10); nothing in the engine reads them yet.
    void setPipeMarks(int32_t first, int32_t second)
    {
        m_lPipeMarks[0] = first;
        m_lPipeMarks[1] = second;
    }
    int32_t pipeMark(int i) const { return m_lPipeMarks[i & 1]; }
    void setDrawHook(GfxDrawHook hook) { m_drawHook = hook; }
    void setFlags(uint32_t mask);
    void clearFlags(uint32_t mask);
    bool testFlags(uint32_t mask) const;
    void beginBounds();
    void endBounds();

    // ---- scenes and visibility ----
    void sceneBegin();
    void sceneEnd();
    void sceneFlush();
    bool isVisible(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool isPureGfxVisible(const PureGfx* image, int32_t x, int32_t y) const;

    // ---- the command pipe ----
    void beginPipe();
    void endPipe();
    void resetPipe();
    void appendCommand(GfxCommand* command);
    void replayPipe();
    void finishFrame();
    bool isRecording() const { return (m_ulFlags & F_RECORDING) != 0; }
    const std::vector<GfxCommand*>& commands() const { return m_commands; }
    // Memory that lives as long as the recorded pipe (null while no pipe is open).
    void* pipeAlloc(int32_t size);

    // ---- texture caches ----
    void gfxCachesCreate(int16_t count, int16_t kind, int16_t width, int16_t height);
    void gfxCachesMinTileCreate(int16_t count, int16_t kind, int16_t width, int16_t height);
    void freePureGfxCaches();
    void freeMinTileCaches();
    void gfxCachesClear();
    void gfxCachesMinTileClear();
    void gfxCachesUnlock();
    void gfxCachesUsageDecrease(float factor);
    void gfxCachesMinTileUsageDecrease(float factor);
    CGfxCachePureGfx* gfxCachesFindBest(const PureGfx* image);
    CGfxCacheMinTile* gfxCachesMinTileFindBest(const GfxMinTile* tile);
    bool gfxCachesUsageNotify(const PureGfx* image);
    bool gfxCachesMinTileUsageNotify(const GfxMinTile* tile);
    CGfxCacheEntry* cachePureGfx(PureGfx* image);
    bool cacheMinTile(GfxMinTile* tile);
    bool uncachePureGfx(PureGfx* image);
    bool uncacheMinTile(GfxMinTile* tile);
    bool uploadPureGfx(int32_t x, int32_t y, km::_mrb& target, const PureGfx* image);
    bool uploadMinTile(GfxMinTile* tile);
    bool buildPureGfxQuad(PureGfx* image);
    void recacheUsedPureGfx();
    void recacheUsedMinTiles();
    km::_string logCacheStats() const;
    const std::vector<std::unique_ptr<CGfxCachePureGfx>>& pureGfxCaches() const { return m_pureGfxCaches; }
    const std::vector<std::unique_ptr<CGfxCacheMinTile>>& minTileCaches() const { return m_minTileCaches; }

    // ---- primitives ----
    bool drawRect(const PureGfx* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    bool drawRectSized(kmgTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
    bool drawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t carried = 0);
    bool drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t carried = 0);
    bool drawCircle(int32_t cx, int32_t cy, int32_t radius, int16_t segments, float yFactor);
    bool drawDisc(int32_t cx, int32_t cy, int32_t radius, int16_t segments, float yFactor);
    bool drawEllipse(int32_t cx, int32_t cy, int32_t radius, float arc, int16_t segments, float yFactor);
    bool drawText(const char* text, int32_t x, int32_t y);
    // A map shape centred at (x, y); with cull it is skipped when the 200 x 200 box around the
    // centre is not visible. flat tilts it back by 60 degrees, rotate turns the mesh by the shape
    // rotation (otherwise only its centre is turned).
    bool drawShape(bool cull, GfxMapShape* shape, int32_t x, int32_t y, bool flat, bool rotate);
    // Item index of a shape list or set centred at (x, y): the list's shape flag is recorded first,
    // and the item is culled unless the list says otherwise. A set resolves and registers its name
    // once (a name not found is not searched again); it always draws its own items. False for no
    // list or an index outside it.
    bool drawShapeListItem(GfxShapeList* list, int32_t index, int32_t x, int32_t y);
    bool drawShapeSetItem(GfxShapeSet* set, int32_t index, int32_t x, int32_t y);
    // The frame whose atlas rectangle the following shape draws are fitted into (null: none).
    void setShapeViewRect(PureGfx* frame) { setShapeTexture(frame); }
    // The unit quad (0, 0)-(1, 1) with its texture corners, drawn as a triangle strip.
    kmgVC* getUnitQuad();
    // A full circle of 4 x segments + 4 steps: a band between the radii (a disc for inner 0) in the
    // inner and outer colours; kind receives its primitive kind. Null when it has too many vertices.
    kmgVC* getCircleMesh(uint32_t innerColor, uint32_t outerColor, int16_t segments, float inner, float outer,
                         int32_t* kind);
    bool isVertexPoolFull(int16_t pool);
    bool dynvc_discard(int16_t pool);
    kmgVC* getStripMesh(int16_t segments, int16_t shape);

    // ---- images and min tiles ----
    bool drawPureGfx(PureGfx* image, float x, float y, bool flag = false);
    bool drawPureGfxAt(PureGfx* image, int32_t x, int32_t y);
    bool drawPureGfxShadow(PureGfx* image, int32_t x, int32_t y);
    bool drawHugeImage(CGfxSet* set, float x, float y, bool repeat);
    bool drawMinTile(GfxMinTile* tile, int32_t x, int32_t y, float scale);
    bool drawMinTileShaded(GfxMinTile* tile, int32_t x, int32_t y, int16_t code, float scale, bool forced);
    void setLayer(int16_t depth);
    void flushLayers();
    void deferTilesOverRect(int32_t mapX, int32_t mapY, int32_t width, int32_t height, int16_t layer);
    void sortDeferredMinTiles();
    void finishLayers();
    void clearMaskBuffer(bool on);
    void createMaskBuffer(int16_t width, int16_t height);
    void setMapSource(GfxMapSource* source) { m_pMapSource = source; }
    const std::list<GfxDeferredMinTile>& deferredMinTiles() const { return m_deferred; }
    km::_mrb* maskBuffer() { return m_pMaskBuffer.get(); }

    // ---- state read by the drawing code and the tests ----
    struct ClipRect
    {
        int32_t x = 0, y = 0, width = 0, height = 0, right = -1, bottom = -1;
    };
    const ClipRect& clipRect() const { return m_clip; }
    uint32_t flags() const { return m_ulFlags; }
    uint32_t color(int i) const { return m_colors[i]; }
    int32_t lineWidth() const { return m_lLineWidth; }
    float scaleX() const { return m_fScaleX; }
    float scaleY() const { return m_fScaleY; }
    int32_t growX() const { return m_lGrowX; }
    int32_t growY() const { return m_lGrowY; }
    int32_t drawEffect() const { return m_lEffect; }
    intptr_t effectParameter() const { return m_lEffectParam; }
    float shapeRotationA() const { return m_fShapeRotA; }
    float shapeRotationB() const { return m_fShapeRotB; }
    float shapeScale() const { return m_fShapeScale; }
    const float* shapeOffset() const { return m_pShapeOffset; }
    PureGfx* shapeTexture() const { return m_pShapeTexture; }
    int16_t minTileShade() const { return m_sMinTileShade; }
    int16_t layer() const { return m_sLayer; }
    km::CFont* font() const { return m_pFont; }
    int32_t mapViewX() const { return m_lMapViewX; }
    int32_t mapViewY() const { return m_lMapViewY; }
    int16_t mapViewUnit() const { return m_sMapViewUnit; }
    const void* auxPointer() const { return m_pAux; }
    int16_t boundsNesting() const { return m_sBoundsNesting; }
    const std::vector<int64_t>& stateStack() const { return m_stack; }
    uint32_t lastRecordedColor() const { return m_ulLastRecordedColor; }

    // ---- program-wide values ----
    static int32_t s_lScreenWidth;
    static int32_t s_lScreenHeight;
    static uint32_t s_ulSharedFlags;
    static int16_t s_sDrawMode;
    static int16_t s_sLastRecordedDrawMode;
    static int16_t s_sShadowLevel;
    static int16_t s_sVisibilityMargin;
    static uint8_t s_ucDebugSwitches;
    static float s_fTexelBias[4]; // left u, right u, top v, bottom v
    static float s_fVertexPoolThreshold;
    static int32_t s_lUploadSequence;
    // Deferred tiles are drawn as highlights while the console's switch is on.
    static bool s_bHighlightDeferred;
    static void setTexelBiases(float leftU, float rightU, float topV, float bottomV);
    // The render preset of a draw mode; -1 for ids outside the table.
    static int16_t presetOfDrawMode(int16_t id);

    // The engine whose init ran last (the one the caches of freed images and tiles are left through).
    static CGfxEngine* primary();
    // Reports "<name>(...): only primary object may call." unless this is the primary object.
    bool checkPrimary(const char* name) const;

protected:
    // State stack.
    void push(int64_t value) { m_stack.push_back(value); }
    void pushF(float value);
    // An empty stack gives -1 (a NaN as a float) and stays empty.
    int64_t pop();
    float popF();

    GfxCommand* record(int16_t opcode);
    void outlineDrawnRect(const GfxCommand* command);
    void drawMesh(kmgVC* mesh, int32_t kind);
    void applyClipMatrices();
    static void resetMeshCaches();
    bool drawTextGlyphs(const char* text, int32_t x, int32_t y);
    bool drawCircleMesh(int kind, int32_t cx, int32_t cy, int32_t radius, float arc, int16_t segments,
                        float yFactor);
    bool placeMinTileAndQuad(GfxMinTile* tile);
    bool cacheForRecording(PureGfx* image);
    void drawDeferredTile(const GfxDeferredMinTile& tile);
    PureGfx* shapeTextureOf(GfxMapShape* shape);
    void setShapeWorldMatrix(const GfxMapShape& shape, int32_t x, int32_t y, bool flat, bool rotate);

    CSubApiD3D9Tracked m_subApi;
    int32_t m_lPipeMarks[2] = {};
    CSubApiD3D9Tracked* m_pApi = &m_subApi;
    std::vector<std::unique_ptr<CGfxCachePureGfx>> m_pureGfxCaches;
    std::vector<std::unique_ptr<CGfxCacheMinTile>> m_minTileCaches;
    CGfxCacheMinTile* m_lastMinTileCache[5] = {};
    CGfxCachePureGfx* m_lastPureGfxCache[5] = {};
    ClipRect m_clip;
    uint32_t m_colors[5] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t m_ulLastRecordedColor = 0xFFFFFFFF;
    int32_t m_lLineWidth = 1;
    const void* m_pAux = nullptr;
    float m_fScaleX = 1, m_fScaleY = 1;
    int32_t m_lGrowX = 0, m_lGrowY = 0;
    int32_t m_lEffect = 0;
    intptr_t m_lEffectParam = 0;
    int32_t m_lMapViewX = 0, m_lMapViewY = 0;
    int16_t m_sMapViewUnit = 64;
    float m_fShapeRotA = 0, m_fShapeRotB = 0;
    float m_fShapeScale = 1;
    PureGfx* m_pShapeTexture = nullptr;
    const float* m_pShapeOffset = nullptr;
    int16_t m_sMinTileShade = -1;
    std::unique_ptr<km::_mrb> m_pMaskBuffer;
    std::list<GfxDeferredMinTile> m_deferred;
    int16_t m_sLayer = -512;
    int16_t m_sMaskCounters[2] = {};
    int32_t m_bounds[4] = {};
    int16_t m_sBoundsNesting = 0;
    GfxDrawHook m_drawHook = nullptr;
    std::vector<GfxCommand*> m_commands;
    // One stack for every push and pop; floats go in as their bits, values in pointer width.
    std::vector<int64_t> m_stack;
    float m_fPivotX = 0, m_fPivotY = 0;
    std::unique_ptr<km::_mempool> m_pArena;
    GfxMapSource* m_pMapSource = nullptr;
    km::CFont* m_pFont = nullptr;
    uint32_t m_ulFlags = 0;

public:
    // An object the engine owns for someone else and deletes with itself.
    struct Attached
    {
        virtual ~Attached() = default;
    };
    void attach(std::unique_ptr<Attached> object) { m_pAttached = std::move(object); }

protected:
    std::unique_ptr<Attached> m_pAttached;
};

// The atlas rectangle of a cached image (left u, top v, right u, bottom v) in a buffer that the
// next call overwrites; null when the image is not cached.
const float* pureGfx_getAtlasRect(const PureGfx* image);

// The colour of a party mixed with its second colour set, for min tiles shaded in mode 4; the
// object model installs it. Without one those tiles are drawn white.
using GfxPartyColorHook = uint32_t (*)(int32_t party);
void SetGfxPartyColorHook(GfxPartyColorHook hook);
