// Vertex pools and chunks, the render pipe, render-state presets and the matrix stack of the sub-API.
#include "gfx/kmgapiState.h"

#include <algorithm>
#include <cstring>

using namespace platform::render;

namespace {

// Hands out vertex chunks from pooled buffers, fills them, and draws them with render states and
// matrices set through the device. A chunk handle is prepared by vc_init, given a place and a uid
// by vcp_open, filled by the vc_write and vc_set methods, closed by vcp_close and drawn by
// pipe_renderVC. The open chunk, the held lock, the bound texture and the matrix stack live in the
// shared device state, so one chunk can be open at a time. Uids let vc_isValid tell whether a
// handle's chunk still belongs to its pool's current fill.
constexpr float kDegreesPerRadian = 57.29577791868205f;

float Radians(float degrees)
{
    return degrees / kDegreesPerRadian;
}

kmMatrix& Current()
{
    // Needs a non-empty stack. The reference dies when a push makes the vector grow, so it is
    // fetched anew for each use.
    return kmgapi_state().matrices.back();
}

// ---- vertex buffers over the device ----

int32_t d3d_createVertexBuffer(int32_t count, bool dynamic, VertexBuffer** out)
{
    if (!g_pDevice) {
        KMG_ERROR("d3d_createVertexBuffer: g_pDevice = 0", 0);
        return KMG_FAIL;
    }
    const Result r = g_pDevice->createVertexBuffer(count, dynamic, out);
    // Negative results are failures. They are reported here and passed on unchanged, so callers
    // test for r < 0.
    if (r < 0)
        KMG_ERROR("d3d_createVertexBuffer", r);
    return r;
}

int32_t d3d_lockVertexBuffer(int32_t first, int32_t count, VertexBuffer* buffer, Vertex** out)
{
    if (!buffer || !g_pDevice)
        return KMG_FAIL;
    const Result r = g_pDevice->lockVertexBuffer(buffer, first, count, out);
    if (r < 0)
        KMG_ERROR("Lock:VertexBuffer", r);
    return r;
}

int32_t d3d_unlockVertexBuffer(VertexBuffer* buffer)
{
    if (!buffer || !g_pDevice)
        return KMG_FAIL;
    const Result r = g_pDevice->unlockVertexBuffer(buffer);
    if (r < 0)
        KMG_ERROR("Unlock:VertexBuffer", r);
    return r;
}

void d3d_releaseVertexBuffer(VertexBuffer* buffer)
{
    // Quietly does nothing for a null buffer or once the device is gone.
    if (buffer && g_pDevice)
        g_pDevice->releaseVertexBuffer(buffer);
}

// ---- low-level state setters ----

bool NeedDevice(const char* what)
{
    if (g_pDevice)
        return true;
    KMG_ERROR(what, 0);
    return false;
}

template <class F> void ChangeState(F change)
{
    // Reads the whole pipeline state, changes a copy and writes it back, so fields the callback
    // leaves alone keep their values. It does not test the device; callers go through NeedDevice
    // first.
    PipelineState st = g_pDevice->state();
    change(st);
    g_pDevice->setState(st);
}

void d3d_state_setDithering(bool on)
{
    if (NeedDevice("d3d_state_setDithering: g_pDevice = 0"))
        ChangeState([on](PipelineState& s) { s.dither = on; });
}

void d3d_state_setColorKeying(bool on)
{
    if (NeedDevice("d3d_state_setColorKeying: g_pDevice = 0"))
        ChangeState([on](PipelineState& s) { s.alphaTest = on; });
}

void d3d_state_setTextureFactor(uint32_t argb)
{
    if (NeedDevice("d3d_state_setTextureFactor: g_pDevice = 0"))
        ChangeState([argb](PipelineState& s) { s.textureFactor = argb; });
}

void d3d_state_setFilter(int mode)
{
    // Modes other than 0 (point) and 1 (linear) leave the filter as it is.
    if (!NeedDevice("d3d_state_setFilter: g_pDevice = 0") || (mode != 0 && mode != 1))
        return;
    ChangeState([mode](PipelineState& s) { s.filter = mode == 0 ? Filter::Point : Filter::Linear; });
}

void d3d_state_setAlphaBlend(int mode)
{
    if (!NeedDevice("d3d_state_setAlphaBlend: g_pDevice = 0") || mode < 0 || mode > 3)
        return;
    // The mode is the index into this table, so the range check above must follow its length.
    static const Blend blends[] = {Blend::None, Blend::Additive, Blend::Darken, Blend::Alpha};
    ChangeState([mode](PipelineState& s) { s.blend = blends[mode]; });
}

// Stage modes are bit sets: 1 texture, 2 vertex colour, 4 texture factor, 8 previous stage,
// 16 complemented texture; two sources are modulated.
bool StageOpOf(int mode, StageOp* op)
{
    // The mode is the sum of its source bits: 5 = 1 + 4 is texture times factor, 20 = 16 + 4 is
    // complemented texture times factor. Sums not listed, such as 7 or 8 alone, return false and
    // leave *op unwritten.
    switch (mode) {
    case 0:
        *op = StageOp{0, StageArg::Diffuse, StageArg::Diffuse};
        return true;
    case 1:
        *op = StageOp{1, StageArg::Texture, StageArg::Diffuse};
        return true;
    case 2:
        *op = StageOp{1, StageArg::Diffuse, StageArg::Diffuse};
        return true;
    case 3:
        *op = StageOp{2, StageArg::Texture, StageArg::Diffuse};
        return true;
    case 4:
        *op = StageOp{1, StageArg::Factor, StageArg::Diffuse};
        return true;
    case 5:
        *op = StageOp{2, StageArg::Texture, StageArg::Factor};
        return true;
    case 6:
        *op = StageOp{2, StageArg::Diffuse, StageArg::Factor};
        return true;
    case 9:
        *op = StageOp{2, StageArg::Texture, StageArg::Current};
        return true;
    case 10:
        *op = StageOp{2, StageArg::Diffuse, StageArg::Current};
        return true;
    case 16:
        *op = StageOp{1, StageArg::InvTexture, StageArg::Diffuse};
        return true;
    case 18:
        *op = StageOp{2, StageArg::InvTexture, StageArg::Diffuse};
        return true;
    case 20:
        *op = StageOp{2, StageArg::InvTexture, StageArg::Factor};
        return true;
    case 24:
        *op = StageOp{2, StageArg::InvTexture, StageArg::Current};
        return true;
    default:
        return false;
    }
}

void d3d_state_setOp(bool alpha, int mode)
{
    StageOp op;
    // An unsupported mode is dropped here, before the uninitialised op could reach the state.
    if (!NeedDevice("d3d_state_setOp: g_pDevice = 0") || !StageOpOf(mode, &op))
        return;
    ChangeState([alpha, op](PipelineState& s) { (alpha ? s.alphaOp : s.colorOp) = op; });
}

struct Preset
{
    // The number callers pass to state_setPreset; it is matched by search and is not the row's
    // position.
    int16_t id;
    bool dither, keying;
    // Stage modes as StageOpOf takes them, for the colour and the alpha channel.
    int8_t colorOp, alphaOp;
    int8_t filter; // -1 leaves it
    // Index into the table of d3d_state_setAlphaBlend, 0..3.
    int8_t blend;
};

// The ids have gaps (4 and 9, for example). Row 16 reads: no dithering, keying on, colour =
// texture times factor (5), alpha = complemented texture times factor (20), point filter,
// darkening blend.
const Preset kPresets[] = {
    {0, true, false, 2, 2, -1, 2},  {1, true, true, 2, 2, -1, 1},   {2, true, false, 2, 2, -1, 0},
    {3, true, false, 2, 2, -1, 3},  {5, true, true, 4, 4, -1, 1},   {6, true, false, 4, 4, -1, 2},
    {7, false, false, 4, 4, -1, 0}, {8, false, false, 4, 4, -1, 3}, {10, false, false, 5, 5, 0, 0},
    {11, false, false, 5, 5, 1, 0}, {12, false, true, 5, 5, 0, 0},  {13, false, true, 5, 5, 1, 0},
    {14, true, false, 5, 5, 1, 3},  {16, false, true, 5, 20, 0, 2}, {21, true, true, 5, 5, 1, 1},
    {22, true, false, 5, 5, 1, 2},  {23, false, true, 5, 5, 0, 1},  {24, false, false, 5, 5, 0, 2},
    {25, false, false, 5, 5, 0, 3}, {30, true, false, 3, 3, 0, 0},  {31, true, false, 3, 3, 1, 0},
    {32, true, true, 3, 3, 0, 0},   {33, true, true, 3, 3, 1, 0},   {34, true, false, 3, 3, 1, 3},
    {35, true, true, 3, 3, 1, 1},   {36, true, false, 3, 3, 1, 2},  {37, false, true, 3, 3, 0, 1},
    {38, false, false, 3, 3, 0, 2}, {39, false, false, 3, 3, 0, 3},
};

} // namespace

// ---- vertex pools ----

int32_t CSubApiD3D9::createVertexPool(int16_t pool, int32_t capacity, bool dynamic, bool reportFailure)
{
    if (pool < 0)
        return KMG_FAIL;
    if (static_cast<size_t>(pool) >= m_vertexPools.size())
        m_vertexPools.resize(static_cast<size_t>(pool) + 1);
    // Uids continue across a pool's re-creation. If the old pool had handed out 0..41, the new one
    // starts at 42, so a handle still holding 41 fails vc_isValid instead of pointing into the new
    // buffer.
    int32_t uid = 0;
    if (kmgVCPool* old = vcp_get(pool)) {
        // Read before vcp_free, which destroys the record that old points to.
        uid = old->m_lUIDNext;
        vcp_free(pool);
    } else if (static_cast<size_t>(pool) < m_keptUIDs.size()) {
        uid = m_keptUIDs[pool];
    }
    VertexBuffer* buffer = nullptr;
    const int32_t r = d3d_createVertexBuffer(capacity, dynamic, &buffer);
    // A failure leaves the slot empty, since the old pool is already freed; its next uid survives
    // in m_keptUIDs for a later attempt.
    if (r < 0) {
        if (reportFailure)
            KMG_ERROR("d3d_createVertexBuffer", r);
        return r;
    }
    auto entry = std::make_unique<kmgVCPool>();
    entry->buffer = buffer;
    entry->m_lVertices = capacity;
    // Start equal to next is an empty uid window: no handle is valid until the first open.
    entry->m_lUIDStart = entry->m_lUIDNext = uid;
    entry->m_lVertexNext = 0;
    entry->dynamic = dynamic;
    m_vertexPools[pool] = std::move(entry);
    return 0;
}

int32_t CSubApiD3D9::vcp_create(int16_t pool, int32_t capacity)
{
    KMG_INFO("vcp_create(...)");
    return createVertexPool(pool, capacity, true, true);
}

int32_t CSubApiD3D9Tracked::vcp_create(int16_t pool, int32_t capacity)
{
    KMG_INFO("vcp_create(...)");
    // Just three pools exist here. Pool 1 is static, while 0 and 2 are dynamic, and vcp_open
    // places and locks chunks differently for the two kinds.
    if (pool < 0 || pool > 2)
        return KMG_FAIL;
    return createVertexPool(pool, capacity, pool != 1, false);
}

int32_t CSubApiD3D9::vcp_free(int16_t pool)
{
    KMG_INFO("vcp_free(...)");
    kmgVCPool* entry = vcp_get(pool);
    if (!entry)
        return 0;
    if (static_cast<size_t>(pool) >= m_keptUIDs.size())
        m_keptUIDs.resize(static_cast<size_t>(pool) + 1, 0);
    // Saved so that a pool created later under this number does not reuse uids that old handles
    // may still carry.
    m_keptUIDs[pool] = entry->m_lUIDNext;
    kmgDeviceState& st = kmgapi_state();
    // The shared lock state may refer to the buffer about to be released. Clearing it keeps a
    // later vcp_open from placing a chunk through the old staticBase.
    if (st.lockedBuffer == entry->buffer) {
        st.lockedBuffer = nullptr;
        st.staticBase = nullptr;
    }
    // If the open chunk lies in this pool, it is closed by force; the writers then see no open
    // data and return KMG_FAIL.
    if (st.openHandle && st.openHandle->pool == pool) {
        st.openHandle = nullptr;
        g_vpVBOpenData = nullptr;
    }
    d3d_releaseVertexBuffer(entry->buffer);
    m_vertexPools[pool].reset();
    return 0;
}

bool CSubApiD3D9::vcp_hasRoom(int16_t pool, int32_t count)
{
    const kmgVCPool* entry = vcp_get(pool);
    // The sum is taken in 64 bits so that it cannot overflow. A chunk that ends exactly at the
    // capacity still fits.
    return entry && int64_t(entry->m_lVertexNext) + count <= entry->m_lVertices;
}

int32_t CSubApiD3D9::vcp_recreate(int16_t pool)
{
    kmgVCPool* entry = vcp_get(pool);
    if (!entry)
        return KMG_FAIL;
    // Moving the start up to next makes the earlier chunks of the pool invalid at once, without
    // touching their handles. The buffer itself is kept and filled again from vertex 0.
    entry->m_lUIDStart = entry->m_lUIDNext;
    entry->m_lVertexNext = 0;
    return 0;
}

int32_t CSubApiD3D9::vc_init(kmgVC* handle, int16_t pool, int16_t count)
{
    handle->pool = pool;
    // -1 lies below any pool's uid window, so the handle is invalid until vcp_open gives it a
    // place.
    handle->uid = -1;
    // The upper 16 bits hold the vertex count, the lower 16 the first vertex, filled in by
    // vcp_open. A count of 6 gives 0x00060000.
    handle->range = uint32_t(uint16_t(count)) << 16;
    return 0;
}

bool CSubApiD3D9::vc_isValid(const kmgVC* handle)
{
    if (!handle)
        return false;
    const kmgVCPool* entry = vcp_get(handle->pool);
    // The window is half open: with start 10 and next 13, uids 10, 11 and 12 are valid.
    return entry && entry->m_lUIDStart <= handle->uid && handle->uid < entry->m_lUIDNext;
}

bool CSubApiD3D9::vc_isOpen(const kmgVC* handle)
{
    // Compares addresses, so a copy of the open handle does not count as open.
    return handle && handle == kmgapi_state().openHandle;
}

int32_t CSubApiD3D9::vcp_open(kmgVC* handle)
{
    kmgVCPool* entry = handle ? vcp_get(handle->pool) : nullptr;
    if (!entry) {
        KMG_ERROR("vcp_get failed", 0);
        return KMG_FAIL;
    }
    kmgDeviceState& st = kmgapi_state();
    // A non-null data pointer marks an open chunk. A second open is refused until vcp_close,
    // because the write position and count are shared.
    if (g_vpVBOpenData) {
        KMG_ERROR("no g_vpVBOpenData", 0);
        return KMG_FAIL;
    }
    const int32_t n = static_cast<int32_t>(handle->range >> 16);
    if (n > entry->m_lVertices) {
        // A chunk larger than its whole pool can never be placed.
        KMG_ERROR("d3d_lockVertexBuffer", kInvalidCall);
        return kInvalidCall;
    }
    Vertex* first = nullptr;
    if (entry->dynamic) {
        // With capacity 1000, next vertex 990 and a chunk of 20, the pool starts over: the chunk
        // gets vertices 0..19 and the chunks before it become invalid.
        if (!vcp_hasRoom(handle->pool, n)) {
            const int32_t r = vcp_recreate(handle->pool);
            if (r < 0) {
                KMG_ERROR("vcp_recreate", r);
                return r;
            }
        }
        // Taken after a possible restart, so the new uid falls inside the new window. Four
        // vertices placed at vertex 100 give the range 0x00040064.
        handle->uid = entry->m_lUIDNext++;
        handle->range = uint32_t(n) << 16 | uint32_t(entry->m_lVertexNext & 0xFFFF);
        const int32_t start = entry->m_lVertexNext;
        entry->m_lVertexNext += n;
        const int32_t r = d3d_lockVertexBuffer(start, n, entry->buffer, &first);
        if (r < 0) {
            KMG_ERROR("d3d_lockVertexBuffer", r);
            return r;
        }
        st.lockedBuffer = entry->buffer;
    } else {
        // A static pool that has no room left wraps to vertex 0, and the test below then takes a
        // new lock.
        if (!vcp_hasRoom(handle->pool, n))
            entry->m_lVertexNext = 0;
        // Otherwise the lock from the previous chunk is still held and is used again, since
        // vcp_close leaves a partly filled static buffer locked.
        if (entry->m_lVertexNext == 0 || st.lockedBuffer != entry->buffer) {
            // A fresh fill locks the whole buffer; a fill whose lock a draw ended re-locks the rest.
            const int32_t from = entry->m_lVertexNext;
            Vertex* base = nullptr;
            const int32_t r = d3d_lockVertexBuffer(from, entry->m_lVertices - from, entry->buffer, &base);
            if (r < 0) {
                KMG_ERROR("d3d_lockVertexBuffer", r);
                return r;
            }
            // The lock returns the address of vertex from; subtracting from makes staticBase count
            // from vertex 0. After a lock at 300, a chunk at 300 resolves to base itself.
            st.staticBase = base - from;
            st.lockedBuffer = entry->buffer;
        }
        first = st.staticBase + entry->m_lVertexNext;
        handle->uid = entry->m_lUIDNext++;
        handle->range = uint32_t(n) << 16 | uint32_t(entry->m_lVertexNext & 0xFFFF);
        entry->m_lVertexNext += n;
    }
    // Set after the lock has succeeded, so the failure paths above leave no chunk open.
    st.openHandle = handle;
    st.openCount = n;
    st.writeIndex = 0;
    g_vpVBOpenData = first;
    return 0;
}

int32_t CSubApiD3D9::vcp_close()
{
    kmgDeviceState& st = kmgapi_state();
    if (!g_vpVBOpenData)
        return 0;
    kmgVCPool* entry = vcp_get(st.openHandle->pool);
    if (!entry) {
        KMG_ERROR("vcp_get failed", 0);
        return KMG_FAIL;
    }
    int32_t r = 0;
    // A dynamic chunk is unlocked at once. A static buffer stays locked until it is exactly full,
    // so that following chunks need no new lock; a draw in between ends the lock early.
    if (entry->dynamic || entry->m_lVertexNext == entry->m_lVertices) {
        if (st.lockedBuffer) {
            r = d3d_unlockVertexBuffer(st.lockedBuffer);
            if (r < 0)
                KMG_ERROR("d3d_unlockVertexBuffer", r);
        }
        st.lockedBuffer = nullptr;
        st.staticBase = nullptr;
    }
    // The chunk counts as closed even when the unlock failed; the error is still returned.
    g_vpVBOpenData = nullptr;
    st.openHandle = nullptr;
    st.openCount = 0;
    return r;
}

// ---- writers of the open range ----
// Writes stop at the open chunk's vertex count, so a caller's miscount cannot reach other chunks.

namespace {
template <class F> int32_t WriteVertices(int32_t count, F write)
{
    kmgDeviceState& st = kmgapi_state();
    if (!g_vpVBOpenData)
        return KMG_FAIL;
    // With 4 vertices open, 3 written and 2 more requested, one is written and KMG_FAIL returned.
    // A negative count writes nothing and fails too.
    const int32_t room = std::max(st.openCount - st.writeIndex, 0);
    const int32_t n = std::clamp(count, 0, room);
    for (int32_t i = 0; i < n; ++i)
        write(g_vpVBOpenData[st.writeIndex + i], i);
    // All writers share this position and move it on, whichever vertex fields they fill.
    st.writeIndex += n;
    return n == count ? 0 : KMG_FAIL;
}
} // namespace

int32_t CSubApiD3D9::vc_writeColors(const uint32_t* colors, int32_t count)
{
    return WriteVertices(count, [colors](Vertex& v, int32_t i) { v.diffuse = colors[i]; });
}

int32_t CSubApiD3D9::vc_writeUVs(const float* uvs, int32_t count)
{
    // Two floats per vertex: vertex 3 reads uvs[6] and uvs[7].
    return WriteVertices(count, [uvs](Vertex& v, int32_t i) {
        v.u = uvs[2 * i];
        v.v = uvs[2 * i + 1];
    });
}

int32_t CSubApiD3D9::vc_writeXYZs(const float* xyzs, int32_t count)
{
    return WriteVertices(count, [xyzs](Vertex& v, int32_t i) {
        v.x = xyzs[3 * i];
        v.y = xyzs[3 * i + 1];
        v.z = xyzs[3 * i + 2];
    });
}

int32_t CSubApiD3D9::vc_writeXYs(const float* xys, int32_t count)
{
    // Leaves z as it is in the buffer, so flat geometry that needs a depth must get it from an XYZ
    // writer.
    return WriteVertices(count, [xys](Vertex& v, int32_t i) {
        v.x = xys[2 * i];
        v.y = xys[2 * i + 1];
    });
}

int32_t CSubApiD3D9::vc_setXYZ(float x, float y, float z)
{
    return WriteVertices(1, [=](Vertex& v, int32_t) {
        v.x = x;
        v.y = y;
        v.z = z;
    });
}

int32_t CSubApiD3D9::vc_setXY(float x, float y)
{
    // Like vc_writeXYs, this does not set z.
    return WriteVertices(1, [=](Vertex& v, int32_t) {
        v.x = x;
        v.y = y;
    });
}

int32_t CSubApiD3D9::vc_setUV(float u, float v)
{
    return WriteVertices(1, [=](Vertex& out, int32_t) {
        out.u = u;
        out.v = v;
    });
}

int32_t CSubApiD3D9::vc_setColor(uint32_t argb)
{
    return WriteVertices(1, [=](Vertex& v, int32_t) { v.diffuse = argb; });
}

void CSubApiD3D9::vc_rewind()
{
    // Goes back to the first vertex of the open chunk. Filling one field at a time needs this
    // between passes: positions for 4 vertices, rewind, then their 4 colours; without it the
    // colours would find no room.
    kmgapi_state().writeIndex = 0;
}

// ---- the pipe ----

int32_t CSubApiD3D9::pipe_begin()
{
    if (!NeedDevice("pipe_begin: g_pDevice = 0"))
        return KMG_FAIL;
    // Puts these states back to a known start for the frame; the other fields keep what was last
    // set.
    ChangeState([](PipelineState& s) {
        s.dither = false;
        s.filter = Filter::Point;
        s.alphaOp = StageOp{};
        s.alphaRef = 1;
    });
    kmgDeviceState& st = kmgapi_state();
    // Forgetting the bound texture makes the first pipe_setTexture with a real handle reach the
    // device instead of being skipped as a repeat.
    st.boundTexture = nullptr;
    const Result r = g_pDevice->beginScene();
    if (r < 0) {
        KMG_ERROR("BeginScene", r);
        return r;
    }
    return 0;
}

int32_t CSubApiD3D9::pipe_end()
{
    if (!NeedDevice("pipe_end: g_pDevice = 0"))
        return KMG_FAIL;
    const Result r = g_pDevice->endScene();
    if (r < 0)
        KMG_ERROR("EndScene", r);
    return r;
}

int32_t CSubApiD3D9::pipe_flush()
{
    if (!NeedDevice("pipe_flush: g_pDevice = 0"))
        return KMG_FAIL;
    const Result r = g_pDevice->present();
    if (r < 0)
        KMG_ERROR("Present", r);
    // A failed present is reported but not returned; KMG_FAIL comes back just for a missing
    // device.
    return 0;
}

void CSubApiD3D9::pipe_setWorldMatrix()
{
    if (NeedDevice("pipe_setWorldMatrix: g_pDevice = 0"))
        g_pDevice->setTransform(TransformKind::World, Current().data());
}

void CSubApiD3D9::pipe_setViewMatrix()
{
    if (NeedDevice("pipe_setViewMatrix: g_pDevice = 0"))
        g_pDevice->setTransform(TransformKind::View, Current().data());
}

void CSubApiD3D9::pipe_setProjectionMatrix()
{
    if (NeedDevice("pipe_setProjectionMatrix: g_pDevice = 0"))
        g_pDevice->setTransform(TransformKind::Projection, Current().data());
}

void CSubApiD3D9::pipe_setTextureMatrix()
{
    if (!NeedDevice("pipe_setTextureMatrix: g_pDevice = 0"))
        return;
    g_pDevice->setTransform(TransformKind::Texture, Current().data());
    // Setting a texture matrix also switches texture coordinate transformation on in the pipeline
    // state.
    ChangeState([](PipelineState& s) { s.textureTransform = true; });
}

int32_t CSubApiD3D9::pipe_setTexture(kmgTexture* handle)
{
    if (!NeedDevice("pipe_setTexture: g_pDevice = 0"))
        return 0;
    kmgDeviceState& st = kmgapi_state();
    // Skips a repeated bind. The handles are compared, not the textures they hold.
    if (handle == st.boundTexture)
        return 0;
    g_pDevice->setTexture(handle ? handle->texture : nullptr);
    st.boundTexture = handle;
    return 0;
}

int32_t CSubApiD3D9::pipe_setTextureFactor(uint32_t argb)
{
    d3d_state_setTextureFactor(argb);
    return 0;
}

int32_t CSubApiD3D9::pipe_setViewPort(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!NeedDevice("pipe_setViewPort: g_pDevice = 0"))
        return KMG_FAIL;
    const Result r = g_pDevice->setViewport(Viewport{x, y, width, height});
    if (r < 0)
        KMG_ERROR("SetViewport", r);
    return r;
}

int32_t CSubApiD3D9::pipe_renderVC(kmgVC* handle, int32_t kind)
{
    if (!NeedDevice("pipe_renderVC: g_pDevice = 0"))
        return KMG_FAIL;
    // The uid is not looked at here: the draw uses the pool and the range alone, and vc_isValid is
    // what tells whether the chunk is still current.
    kmgVCPool* entry = handle ? vcp_get(handle->pool) : nullptr;
    if (!entry)
        return KMG_FAIL;
    kmgDeviceState& st = kmgapi_state();
    // The lock must end before drawing, whichever buffer it is on. If a static fill was under way,
    // the next vcp_open sees that the lock is gone and locks the rest again.
    if (st.lockedBuffer) {
        const int32_t r = d3d_unlockVertexBuffer(st.lockedBuffer);
        if (r < 0)
            KMG_ERROR("d3d_unlockVertexBuffer", r);
        st.lockedBuffer = nullptr;
    }
    const int32_t n = static_cast<int32_t>(handle->range >> 16);
    const int32_t first = static_cast<int32_t>(handle->range & 0xFFFF);
    Primitive primitive;
    int32_t count;
    // Turns vertices into primitives: 6 vertices make 4 triangles in a strip or fan, 2 in a list
    // and 5 lines in a line strip. Spare vertices of a list are dropped, so 7 still make 2.
    switch (kind) {
    case KMG_PT_TRIANGLESTRIP:
        primitive = Primitive::TriangleStrip;
        count = n - 2;
        break;
    case KMG_PT_TRIANGLELIST:
        primitive = Primitive::TriangleList;
        count = n / 3;
        break;
    case KMG_PT_TRIANGLEFAN:
        primitive = Primitive::TriangleFan;
        count = n - 2;
        break;
    case KMG_PT_LINESTRIP:
        primitive = Primitive::LineStrip;
        count = n - 1;
        break;
    default:
        KMG_ERROR("DrawPrimitive", kInvalidCall);
        return kInvalidCall;
    }
    // Too few vertices would give a negative count, such as 1 - 2 = -1 for a strip; it is raised
    // to 0.
    const Result r = g_pDevice->draw(entry->buffer, primitive, first, std::max(count, 0));
    if (r < 0) {
        KMG_ERROR("DrawPrimitive", r);
        return r;
    }
    return 0;
}

int32_t CSubApiD3D9::state_setPreset(int16_t preset)
{
    // An id without a row changes nothing, and the result is 0 in either case.
    for (const Preset& p : kPresets) {
        if (p.id != preset)
            continue;
        d3d_state_setDithering(p.dither);
        d3d_state_setColorKeying(p.keying);
        d3d_state_setOp(false, p.colorOp);
        d3d_state_setOp(true, p.alphaOp);
        // Most rows with a negative filter value are those with low ids; they keep the filter of
        // whatever was set before.
        if (p.filter >= 0)
            d3d_state_setFilter(p.filter);
        d3d_state_setAlphaBlend(p.blend);
        break;
    }
    return 0;
}

// ---- the matrix stack ----

void CSubApiD3D9::matrix_push()
{
    auto& stack = kmgapi_state().matrices;
    // The new top starts as a copy, so changes made after a push build on the outer matrix and
    // vanish with the pop.
    stack.push_back(stack.back());
}

void CSubApiD3D9::matrix_pop()
{
    // The bottom matrix stays: there must always be a current one.
    auto& stack = kmgapi_state().matrices;
    if (stack.size() > 1)
        stack.pop_back();
}

void CSubApiD3D9::matrix_setIdentity()
{
    // The set methods replace the current matrix, discarding what was accumulated in it; the
    // translate, rotate and scale methods multiply onto it.
    MatrixIdentity(&Current());
}

void CSubApiD3D9::matrix_setTranslation(float x, float y, float z)
{
    MatrixTranslation(&Current(), x, y, z);
}

void CSubApiD3D9::matrix_setScaling(float x, float y, float z)
{
    MatrixScaling(&Current(), x, y, z);
}

void CSubApiD3D9::matrix_setRotationX(float degrees)
{
    MatrixRotationX(&Current(), Radians(degrees));
}

void CSubApiD3D9::matrix_setRotationY(float degrees)
{
    MatrixRotationY(&Current(), Radians(degrees));
}

void CSubApiD3D9::matrix_setRotationZ(float degrees)
{
    MatrixRotationZ(&Current(), Radians(degrees));
}

void CSubApiD3D9::matrix_translate(float x, float y, float z)
{
    kmMatrix m;
    // The new transform is the right-hand operand and the product overwrites the current matrix.
    // The rotate and scale methods keep the same order, so the sequence of calls matters.
    MatrixMultiply(&Current(), &Current(), MatrixTranslation(&m, x, y, z));
}

void CSubApiD3D9::matrix_rotateX(float degrees)
{
    kmMatrix m;
    MatrixMultiply(&Current(), &Current(), MatrixRotationX(&m, Radians(degrees)));
}

void CSubApiD3D9::matrix_rotateY(float degrees)
{
    kmMatrix m;
    MatrixMultiply(&Current(), &Current(), MatrixRotationY(&m, Radians(degrees)));
}

void CSubApiD3D9::matrix_rotateZ(float degrees)
{
    kmMatrix m;
    MatrixMultiply(&Current(), &Current(), MatrixRotationZ(&m, Radians(degrees)));
}

void CSubApiD3D9::matrix_scale(float x, float y, float z)
{
    kmMatrix m;
    MatrixMultiply(&Current(), &Current(), MatrixScaling(&m, x, y, z));
}

void CSubApiD3D9::matrix_offsetUV(float u, float v)
{
    // Adds directly to the third row without multiplying, so scaling or rotation already in the
    // matrix does not change the offset. Two calls with u = 0.25 add 0.5.
    Current().m[2][0] += u;
    Current().m[2][1] += v;
}

void CSubApiD3D9::matrix_get(float* out16)
{
    // The caller's array must have room for 16 floats, which are copied in the matrix's own memory
    // order; matrix_set takes them back in that order.
    std::memcpy(out16, Current().data(), sizeof(float) * 16);
}

void CSubApiD3D9::matrix_set(const float* in16)
{
    // Overwrites the top matrix alone; those pushed below it are unaffected.
    std::memcpy(Current().data(), in16, sizeof(float) * 16);
}
