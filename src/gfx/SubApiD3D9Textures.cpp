// Texture pools, textures, render textures and screen capture of the sub-API.
#include "gfx/kmgapiState.h"

#include <algorithm>

using namespace platform::render;

namespace {

// The format index is checked before the cast, so an index outside 0 to kPixelFormatCount - 1
// fails without reaching the device. The device alone writes *out, so callers must test the result
// before using it.
int32_t d3d_createTexture(Texture** out, int width, int height, int32_t formatIndex, bool renderTarget)
{
    if (!g_pDevice) {
        KMG_ERROR("d3d_createTexture: g_pDevice = 0", 0);
        return KMG_FAIL;
    }
    // Starting from an error lets a rejected index share the logging path of a failed device call.
    Result r = kInvalidCall;
    if (formatIndex >= 0 && formatIndex < kPixelFormatCount)
        r = g_pDevice->createTexture(width, height, static_cast<PixelFormat>(formatIndex), renderTarget, out);
    if (r < 0)
        KMG_ERROR("CreateTexture", r);
    return r;
}

// The shared state drops its pointers to the texture before the device releases it; otherwise a
// later open, close or target restore would hand a dead texture to the device.
void d3d_releaseTexture(Texture* texture)
{
    if (!texture)
        return;
    kmgDeviceState& st = kmgapi_state();
    if (st.openedTexture == texture)
        st.openedTexture = nullptr;
    // If this happens while a render texture is open, renderTexture_close passes null to
    // setRenderTarget.
    if (st.savedTarget == texture)
        st.savedTarget = nullptr;
    if (g_pDevice)
        g_pDevice->releaseTexture(texture);
}

// Remembers the locked texture in the device state, because d3d_closeTexture takes no argument and
// finds it there. When the lock fails, *out is untouched and no texture counts as open, even if
// one was open before the call.
int32_t d3d_openTexture(Texture* texture, void** out)
{
    if (!g_pDevice) {
        KMG_ERROR("d3d_openTexture: g_pDevice = 0", 0);
        return KMG_FAIL;
    }
    if (!texture)
        return KMG_FAIL;
    // One texture is open at a time: a second open replaces the first, whose rows are dropped, so
    // the first keeps its old contents and can be opened again.
    kmgDeviceState& st = kmgapi_state();
    if (st.openedTexture) {
        g_pDevice->discardTextureWrite(st.openedTexture);
        st.openedTexture = nullptr;
    }
    uint8_t* bits = nullptr;
    const Result r = g_pDevice->lockTexture(texture, &bits, nullptr);
    if (r < 0) {
        KMG_ERROR("LockRect", r);
        return r;
    }
    *out = bits;
    st.openedTexture = texture;
    return 0;
}

// Ends the write begun by d3d_openTexture. If unlocking fails the texture stays recorded as open,
// so the close can be repeated, or the next open discards the write.
int32_t d3d_closeTexture()
{
    if (!g_pDevice) {
        KMG_ERROR("d3d_closeTexture: g_pDevice = 0", 0);
        return KMG_FAIL;
    }
    kmgDeviceState& st = kmgapi_state();
    if (!st.openedTexture)
        return KMG_FAIL;
    const Result r = g_pDevice->unlockTexture(st.openedTexture);
    if (r < 0) {
        KMG_ERROR("UpdateTexture", r);
        return r;
    }
    st.openedTexture = nullptr;
    return 0;
}

int32_t ToFormatNumber(PixelFormat format)
{
    switch (format) {
    case PixelFormat::A1R5G5B5:
        return KMG_FMT_A1R5G5B5;
    case PixelFormat::A4R4G4B4:
        return KMG_FMT_A4R4G4B4;
    case PixelFormat::X1R5G5B5:
        return KMG_FMT_X1R5G5B5;
    case PixelFormat::R5G6B5:
        return KMG_FMT_R5G6B5;
    case PixelFormat::X8R8G8B8:
        return KMG_FMT_X8R8G8B8;
    case PixelFormat::A8R8G8B8:
        return KMG_FMT_A8R8G8B8;
    }
    // Reached by formats outside the six cases above.
    return KMG_FMT_UNKNOWN;
}

// Packed RGB, red first, rows without gaps. Returns the bytes written; 0 for a format it cannot read.
int32_t ConvertToRgb(const SurfaceView& view, uint8_t* out)
{
    // The caller's buffer must hold width * height * 3 bytes, the number screen_getMem returns.
    uint8_t* d = out;
    for (int y = 0; y < view.height; ++y) {
        // Rows are located by pitch, since a surface row may be longer than its visible pixels.
        const uint8_t* s = view.bits + static_cast<size_t>(y) * view.pitch;
        for (int x = 0; x < view.width; ++x) {
            switch (view.format) {
            case PixelFormat::X8R8G8B8:
            case PixelFormat::A8R8G8B8: {
                // The bytes lie in memory as blue, green, red, alpha, so red ends up in bits 16 to
                // 23. Alpha is read but not written out.
                const uint32_t p =
                    s[4 * x] | s[4 * x + 1] << 8 | s[4 * x + 2] << 16 | uint32_t(s[4 * x + 3]) << 24;
                *d++ = uint8_t(p >> 16);
                *d++ = uint8_t(p >> 8);
                *d++ = uint8_t(p);
                break;
            }
            case PixelFormat::R5G6B5: {
                // Each channel moves to the top of its byte and the low bits stay zero: 0xF800
                // gives 248, 0, 0 and 0xFFFF gives 248, 252, 248.
                const uint32_t p = s[2 * x] | s[2 * x + 1] << 8;
                *d++ = uint8_t((p >> 8) & 0xF8);
                *d++ = uint8_t((p >> 3) & 0xFC);
                *d++ = uint8_t((p << 3) & 0xFF);
                break;
            }
            case PixelFormat::X1R5G5B5:
            case PixelFormat::A1R5G5B5: {
                // Five bits per channel, with the top bit masked away: 0x7C00 and 0xFC00 both give
                // 248, 0, 0.
                const uint32_t p = s[2 * x] | s[2 * x + 1] << 8;
                *d++ = uint8_t((p >> 7) & 0xF8);
                *d++ = uint8_t((p >> 2) & 0xF8);
                *d++ = uint8_t((p << 3) & 0xFF);
                break;
            }
            default:
                // The format is the same for the whole view, so this leaves at the first pixel,
                // before anything is written.
                return 0;
            }
        }
    }
    return static_cast<int32_t>(d - out);
}

} // namespace

// ---- texture pools ----

int32_t CSubApiD3D9::tp_create(int16_t pool)
{
    KMG_INFO("tp_create(...)");
    // A negative number must go before the casts below, which would turn it into a huge index.
    if (pool < 0)
        return KMG_FAIL;
    // Creating pool 4 in an empty vector makes five slots; slots 0 to 3 stay null until they are
    // created themselves.
    if (static_cast<size_t>(pool) >= m_texturePools.size())
        m_texturePools.resize(static_cast<size_t>(pool) + 1);
    // Creating an existing pool again releases its textures first.
    if (m_texturePools[pool])
        tp_free(pool);
    m_texturePools[pool] = std::make_unique<kmgTextureList>();
    return 0;
}

int32_t CSubApiD3D9::tp_free(int16_t pool)
{
    KMG_INFO("tp_free(...)");
    kmgTextureList* list = tp_get(pool);
    if (!list)
        return KMG_FAIL;
    // Textures are appended on creation, so this releases the newest first.
    for (auto it = list->rbegin(); it != list->rend(); ++it)
        d3d_releaseTexture(*it);
    // Only the slot is emptied; the vector keeps its length and other pools keep their numbers.
    m_texturePools[pool].reset();
    return 0;
}

// ---- textures ----

int32_t CSubApiD3D9::createTextureIn(kmgTexture* handle, int16_t pool, int16_t width, int16_t height,
                                     int32_t formatIndex, bool renderTarget, bool reportFailure)
{
    kmgTextureList* list = tp_get(pool);
    if (!handle || !list)
        return KMG_FAIL;
    Texture* texture = nullptr;
    const int32_t r = d3d_createTexture(&texture, width, height, formatIndex, renderTarget);
    if (r < 0) {
        if (reportFailure)
            KMG_ERROR("d3d_createTexture", r);
        return r;
    }
    // The handle is filled only after success, so a failed creation leaves its old contents alone.
    handle->pool = pool;
    handle->texture = texture;
    // Height goes in the upper 16 bits, width in the lower: 256 by 128 gives 0x00800100. The
    // uint16_t casts keep a sign extension from spilling into the other half.
    handle->size = uint32_t(uint16_t(height)) << 16 | uint16_t(width);
    // The pool's list is what tp_free and texture_release go by, so each created texture must be
    // entered here.
    list->push_back(texture);
    return 0;
}

int32_t CSubApiD3D9::texture_create(kmgTexture* handle, int16_t pool, int16_t width, int16_t height,
                                    int32_t formatIndex)
{
    return createTextureIn(handle, pool, width, height, formatIndex, false, true);
}

int32_t CSubApiD3D9Tracked::texture_create(kmgTexture* handle, int16_t pool, int16_t width, int16_t height,
                                           int32_t formatIndex)
{
    // The pool number picks the kind of texture here: pool 1 makes render targets, pool 0 ordinary
    // textures. Failures are still logged once, inside d3d_createTexture.
    if (pool != 0 && pool != 1)
        return KMG_FAIL;
    return createTextureIn(handle, pool, width, height, formatIndex, pool == 1, false);
}

int32_t CSubApiD3D9::texture_release(kmgTexture* handle)
{
    if (!handle)
        return 0;
    kmgTextureList* list = tp_get(handle->pool);
    if (!list || !handle->texture)
        return 0;
    // A texture missing from the list is taken as already released, and the call still reports
    // success.
    auto it = std::find(list->rbegin(), list->rend(), handle->texture);
    if (it == list->rend())
        return 0;
    d3d_releaseTexture(handle->texture);
    handle->texture = nullptr;
    // A reverse iterator's base() points one element further on, so it must advance once first. In
    // A, B, C with it at B, it.base() is C and std::next(it).base() is B.
    list->erase(std::next(it).base());
    // The handle may be refilled with a new texture: the next bind must not be skipped.
    if (kmgapi_state().boundTexture == handle)
        kmgapi_state().boundTexture = nullptr;
    return 0;
}

int32_t CSubApiD3D9::texture_open(kmgTexture* handle, void** pixels)
{
    if (!handle || !handle->texture || !pixels)
        return KMG_FAIL;
    const int32_t r = d3d_openTexture(handle->texture, pixels);
    if (r < 0)
        KMG_ERROR("d3d_openTexture", r);
    return r;
}

int32_t CSubApiD3D9::texture_close()
{
    const int32_t r = d3d_closeTexture();
    if (r < 0)
        KMG_ERROR("d3d_closeTexture", r);
    return r;
}

int32_t CSubApiD3D9::renderTexture_open(kmgTexture* handle)
{
    kmgDeviceState& st = kmgapi_state();
    // There is one savedTarget, so a nested open would overwrite the target to return to.
    if (st.renderTextureOpen)
        return KMG_FAIL;
    if (!g_pDevice) {
        KMG_ERROR("renderTexture_open: g_pDevice = 0", 0);
        return KMG_FAIL;
    }
    if (!handle || !handle->texture) {
        KMG_ERROR("GetSurfaceLevel", KMG_FAIL);
        return KMG_FAIL;
    }
    // The old target has to be read before the switch, but it is stored only once the switch
    // succeeds, so a failed open leaves the state unchanged.
    Texture* previous = g_pDevice->renderTarget();
    const Result r = g_pDevice->setRenderTarget(handle->texture);
    if (r < 0) {
        KMG_ERROR("SetRenderTarget", r);
        return r;
    }
    st.savedTarget = previous;
    st.renderTextureOpen = true;
    return 0;
}

int32_t CSubApiD3D9::renderTexture_close()
{
    if (!g_pDevice) {
        KMG_ERROR("renderTexture_close: g_pDevice = 0", 0);
        return KMG_FAIL;
    }
    kmgDeviceState& st = kmgapi_state();
    if (!st.renderTextureOpen) {
        KMG_ERROR("SetRenderTarget", kInvalidCall);
        return kInvalidCall;
    }
    const Result r = g_pDevice->setRenderTarget(st.savedTarget);
    if (r < 0)
        KMG_ERROR("SetRenderTarget", r);
    // The state is cleared even if the restore failed, so that the next renderTexture_open is not
    // refused; the caller still gets the error.
    st.savedTarget = nullptr;
    st.renderTextureOpen = false;
    return r;
}

// ---- screen capture ----

int32_t CSubApiD3D9::screen_getMem()
{
    if (!g_pDevice) {
        KMG_ERROR("screen_getMem: g_pDevice = 0", 0);
        return -1;
    }
    SurfaceView view;
    // The lock serves only to learn the size, which stays in the local view after unlocking.
    const Result r = g_pDevice->lockRenderTarget(&view);
    if (r < 0) {
        KMG_ERROR("GetRenderTarget", r);
        return -1;
    }
    g_pDevice->unlockRenderTarget();
    // Three bytes per pixel, as ConvertToRgb writes them: 640 by 480 needs 921600 bytes.
    return view.width * view.height * 3;
}

int32_t CSubApiD3D9::screen_getFormat()
{
    if (!g_pDevice) {
        KMG_ERROR("screen_getFormat: g_pDevice = 0", 0);
        return -1;
    }
    SurfaceView view;
    const Result r = g_pDevice->lockRenderTarget(&view);
    if (r < 0) {
        KMG_ERROR("GetRenderTarget", r);
        return -1;
    }
    g_pDevice->unlockRenderTarget();
    return ToFormatNumber(view.format);
}

int32_t CSubApiD3D9::screen_capture(uint8_t* destination)
{
    if (!g_pDevice) {
        KMG_ERROR("screen_capture: g_pDevice = 0", 0);
        return -1;
    }
    if (!destination)
        return -1;
    // From here on, both ways out must switch this mode off again.
    pdc_do(PDC_DIALOGBOXMODE, 1, 0);
    SurfaceView view;
    const Result r = g_pDevice->lockRenderTarget(&view);
    if (r < 0) {
        KMG_ERROR("GetRenderTarget", r);
        pdc_do(PDC_DIALOGBOXMODE, 0, 0);
        return -1;
    }
    // The conversion reads the locked bits directly, so it must finish before the unlock. A format
    // it cannot read makes the capture return 0, while the other failures return -1.
    const int32_t written = ConvertToRgb(view, destination);
    g_pDevice->unlockRenderTarget();
    pdc_do(PDC_DIALOGBOXMODE, 0, 0);
    return written;
}
