// The graphics sub-API: the engine's whole device interface (textures, vertex pools, pipe, matrices),
// implemented on our render back-ends.
#pragma once
#include "gfx/kmMatrix.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::render {
class Device;
class Presenter;
struct Texture;
struct VertexBuffer;
struct Vertex;
} // namespace platform::render

// Results: 0 success, negative failure.
constexpr int32_t KMG_OK = 0;
constexpr int32_t KMG_FAIL = static_cast<int32_t>(0x80004005);

// Surface format numbers as the engine stores and the screenshot code compares them.
enum kmgFormat : int32_t {
    KMG_FMT_UNKNOWN = 0,
    KMG_FMT_A8R8G8B8 = 21,
    KMG_FMT_X8R8G8B8 = 22,
    KMG_FMT_R5G6B5 = 23,
    KMG_FMT_X1R5G5B5 = 24,
    KMG_FMT_A1R5G5B5 = 25,
    KMG_FMT_A4R4G4B4 = 26,
    KMG_FMT_A2R10G10B10 = 35,
};

// pdc_do commands.
enum : int32_t {
    PDC_DIALOGBOXMODE = 1,
    PDC_ISLOST = 2,
    PDC_COOPERATIVELEVEL = 4,
};

// Primitive kinds of pipe_renderVC.
enum : int32_t {
    KMG_PT_TRIANGLESTRIP = 0,
    KMG_PT_TRIANGLELIST = 1,
    KMG_PT_TRIANGLEFAN = 2,
    KMG_PT_LINESTRIP = 3,
};

// A texture handle, owned by the caller.
struct kmgTexture
{
    int16_t pool = 0;
    platform::render::Texture* texture = nullptr;
    uint32_t size = 0; // width | height << 16
};

// A vertex chunk handle, owned by the caller: a range of a vertex pool, valid while its UID is.
struct kmgVC
{
    int16_t pool = 0;
    int32_t uid = -1;
    uint32_t range = 0; // first vertex | count << 16
};

// One vertex pool.
struct kmgVCPool
{
    platform::render::VertexBuffer* buffer = nullptr;
    int32_t m_lVertices = 0;
    int32_t m_lUIDStart = 0;
    int32_t m_lUIDNext = 0;
    int32_t m_lVertexNext = 0;
    bool dynamic = true;
};

using kmgTextureList = std::vector<platform::render::Texture*>;

// Where the report lines go ("(i) kmgapi(...)" and "[E] kmgapi(...)"). The shell sends them to the game
// log as class-20 events. Until a hook is installed the error lines go to stderr, and the trace
// lines (the "(i)" lines and the engine's set-up line) to the debug output only while the device
// trace is on (platform::render::DeviceTrace: KM_GFX_TRACE=1, or a test).
using kmgapiLogHook = std::function<void(const char* line)>;
void kmgapi_setLogHook(kmgapiLogHook hook);
// Sends one finished trace line through the same hook (the graphics engine's set-up line).
void kmgapi_log(const char* line);

// The device every sub-API object draws through; null while none exists. One per process.
extern platform::render::Device* g_pDevice;

class kmgapi
{
public:
    virtual ~kmgapi();

    virtual int32_t subapi_init() = 0;
    virtual int32_t subapi_free();
    virtual int32_t subapi_check() = 0;
    virtual uint32_t gpu_getMem() = 0;

    virtual int32_t tp_create(int16_t pool) = 0;
    virtual int32_t tp_free(int16_t pool) = 0;
    virtual int32_t tp_freeAll();
    virtual kmgTextureList* tp_get(int16_t pool);
    virtual int32_t pdc_do(int32_t command, int32_t value, int32_t unused) = 0;
    virtual int32_t screen_getMem() = 0;
    virtual int32_t screen_capture(uint8_t* destination) = 0;
    virtual int32_t screen_getFormat() = 0;
    virtual int32_t texture_create(kmgTexture* handle, int16_t pool, int16_t width, int16_t height,
                                   int32_t formatIndex) = 0;
    virtual int32_t texture_release(kmgTexture* handle) = 0;
    virtual int32_t texture_open(kmgTexture* handle, void** pixels) = 0;
    virtual int32_t texture_close() = 0;
    virtual int32_t renderTexture_open(kmgTexture* handle) = 0;
    virtual int32_t renderTexture_close() = 0;

    virtual int32_t pipe_begin() = 0;
    virtual void pipe_setTextureMatrix() = 0;
    virtual void pipe_setWorldMatrix() = 0;
    virtual void pipe_setViewMatrix() = 0;
    virtual void pipe_setProjectionMatrix() = 0;
    virtual int32_t pipe_setTexture(kmgTexture* handle) = 0;
    virtual int32_t pipe_setTextureFactor(uint32_t argb) = 0;
    virtual int32_t state_setPreset(int16_t preset) = 0;
    virtual int32_t pipe_renderVC(kmgVC* handle, int32_t kind) = 0;
    virtual int32_t pipe_setViewPort(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual int32_t pipe_end() = 0;
    virtual int32_t pipe_flush() = 0;

    virtual int32_t vcp_create(int16_t pool, int32_t capacity) = 0;
    virtual int32_t vcp_free(int16_t pool) = 0;
    virtual int32_t vcp_freeAll();
    virtual bool vcp_hasRoom(int16_t pool, int32_t count) = 0;
    virtual int32_t vcp_recreate(int16_t pool) = 0;
    virtual kmgVCPool* vcp_get(int16_t pool);
    virtual int32_t vc_init(kmgVC* handle, int16_t pool, int16_t count) = 0;
    virtual int32_t vcp_open(kmgVC* handle) = 0;
    virtual int32_t vcp_close() = 0;
    virtual bool vc_isValid(const kmgVC* handle) = 0;
    virtual bool vc_isOpen(const kmgVC* handle) = 0;
    virtual int32_t vc_writeColors(const uint32_t* colors, int32_t count) = 0;
    virtual int32_t vc_writeUVs(const float* uvs, int32_t count) = 0;
    virtual int32_t vc_writeXYZs(const float* xyzs, int32_t count) = 0;
    virtual int32_t vc_writeXYs(const float* xys, int32_t count) = 0;
    virtual int32_t vc_setXYZ(float x, float y, float z) = 0;
    virtual int32_t vc_setXY(float x, float y) = 0;
    virtual int32_t vc_setUV(float u, float v) = 0;
    virtual int32_t vc_setColor(uint32_t argb) = 0;
    virtual void vc_rewind() = 0;

    virtual void matrix_push() = 0;
    virtual void matrix_pop() = 0;
    virtual void matrix_setTranslation(float x, float y, float z) = 0;
    virtual void matrix_setScaling(float x, float y, float z) = 0;
    virtual void matrix_setRotationX(float degrees) = 0;
    virtual void matrix_setRotationY(float degrees) = 0;
    virtual void matrix_setRotationZ(float degrees) = 0;
    virtual void matrix_setIdentity() = 0;
    virtual void matrix_translate(float x, float y, float z) = 0;
    virtual void matrix_rotateX(float degrees) = 0;
    virtual void matrix_rotateY(float degrees) = 0;
    virtual void matrix_rotateZ(float degrees) = 0;
    virtual void matrix_scale(float x, float y, float z) = 0;
    virtual void matrix_offsetUV(float u, float v) = 0;
    virtual void matrix_get(float* out16) = 0;
    virtual void matrix_set(const float* in16) = 0;

protected:
    std::vector<std::unique_ptr<kmgTextureList>> m_texturePools;
    std::vector<std::unique_ptr<kmgVCPool>> m_vertexPools;
};

// The sub-API on our render back-ends. The back-end comes from platform::render::CreateDriver().
class CSubApiD3D9 : public kmgapi
{
public:
    CSubApiD3D9();
    ~CSubApiD3D9() override;

    int32_t subapi_init() override;
    int32_t subapi_free() override;
    int32_t subapi_check() override;
    uint32_t gpu_getMem() override;

    int32_t tp_create(int16_t pool) override;
    int32_t tp_free(int16_t pool) override;
    int32_t pdc_do(int32_t command, int32_t value, int32_t unused) override;
    int32_t screen_getMem() override;
    int32_t screen_capture(uint8_t* destination) override;
    int32_t screen_getFormat() override;
    int32_t texture_create(kmgTexture* handle, int16_t pool, int16_t width, int16_t height,
                           int32_t formatIndex) override;
    int32_t texture_release(kmgTexture* handle) override;
    int32_t texture_open(kmgTexture* handle, void** pixels) override;
    int32_t texture_close() override;
    int32_t renderTexture_open(kmgTexture* handle) override;
    int32_t renderTexture_close() override;

    int32_t pipe_begin() override;
    void pipe_setTextureMatrix() override;
    void pipe_setWorldMatrix() override;
    void pipe_setViewMatrix() override;
    void pipe_setProjectionMatrix() override;
    int32_t pipe_setTexture(kmgTexture* handle) override;
    int32_t pipe_setTextureFactor(uint32_t argb) override;
    int32_t state_setPreset(int16_t preset) override;
    int32_t pipe_renderVC(kmgVC* handle, int32_t kind) override;
    int32_t pipe_setViewPort(int32_t x, int32_t y, int32_t width, int32_t height) override;
    int32_t pipe_end() override;
    int32_t pipe_flush() override;

    int32_t vcp_create(int16_t pool, int32_t capacity) override;
    int32_t vcp_free(int16_t pool) override;
    bool vcp_hasRoom(int16_t pool, int32_t count) override;
    int32_t vcp_recreate(int16_t pool) override;
    int32_t vc_init(kmgVC* handle, int16_t pool, int16_t count) override;
    int32_t vcp_open(kmgVC* handle) override;
    int32_t vcp_close() override;
    bool vc_isValid(const kmgVC* handle) override;
    bool vc_isOpen(const kmgVC* handle) override;
    int32_t vc_writeColors(const uint32_t* colors, int32_t count) override;
    int32_t vc_writeUVs(const float* uvs, int32_t count) override;
    int32_t vc_writeXYZs(const float* xyzs, int32_t count) override;
    int32_t vc_writeXYs(const float* xys, int32_t count) override;
    int32_t vc_setXYZ(float x, float y, float z) override;
    int32_t vc_setXY(float x, float y) override;
    int32_t vc_setUV(float u, float v) override;
    int32_t vc_setColor(uint32_t argb) override;
    void vc_rewind() override;

    void matrix_push() override;
    void matrix_pop() override;
    void matrix_setTranslation(float x, float y, float z) override;
    void matrix_setScaling(float x, float y, float z) override;
    void matrix_setRotationX(float degrees) override;
    void matrix_setRotationY(float degrees) override;
    void matrix_setRotationZ(float degrees) override;
    void matrix_setIdentity() override;
    void matrix_translate(float x, float y, float z) override;
    void matrix_rotateX(float degrees) override;
    void matrix_rotateY(float degrees) override;
    void matrix_rotateZ(float degrees) override;
    void matrix_scale(float x, float y, float z) override;
    void matrix_offsetUV(float u, float v) override;
    void matrix_get(float* out16) override;
    void matrix_set(const float* in16) override;

    // Device parameters; the engine fills them before subapi_init.
    int32_t m_lWidth = 0;
    int32_t m_lHeight = 0;
    int32_t m_lBackBufferCount = 3;
    platform::render::Presenter* m_pWindow = nullptr; // the window's presenter; none when headless
    int32_t m_lFullScreenFormat = KMG_FMT_UNKNOWN;    // full screen only: KMG_FMT_R5G6B5 or KMG_FMT_X8R8G8B8
    bool m_bWindowed = true;
    bool m_bVSync = true;
    bool m_bReferenceDevice = false; // every back-end here is already a reference rasteriser
    int16_t m_sFrameSkip = 0;
    int16_t m_sRefreshRate = 0;
    int16_t m_sBackBufferDepth = 0;

protected:
    // Creates a texture in an existing pool and files it in the handle.
    int32_t createTextureIn(kmgTexture* handle, int16_t pool, int16_t width, int16_t height,
                            int32_t formatIndex, bool renderTarget, bool reportFailure);
    int32_t createVertexPool(int16_t pool, int32_t capacity, bool dynamic, bool reportFailure);

    std::vector<int32_t> m_keptUIDs; // the next UID of every freed vertex pool
};

// The variant the engine embeds: texture pool 1 holds render targets, vertex pool 1 is static.
class CSubApiD3D9Tracked : public CSubApiD3D9
{
public:
    int32_t texture_create(kmgTexture* handle, int16_t pool, int16_t width, int16_t height,
                           int32_t formatIndex) override;
    int32_t vcp_create(int16_t pool, int32_t capacity) override;
};

// Presentation interval of a full-screen device by vsync and frame skip (0 = at once).
int32_t kmgapi_presentInterval(bool windowed, bool vsync, int16_t frameSkip);
