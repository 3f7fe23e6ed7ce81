// The sub-API's interface defaults, its report lines, and device creation, release and checks.
#include "gfx/kmgapiState.h"

#include "kmgen_lib/_string.h"
#include "platform/DebugOutput.h"
#include "platform/render/Presenter.h"

#include <cstdio>
#include <mutex>

using namespace platform::render;

// Set by subapi_init once creation has succeeded, deleted and cleared by subapi_free.
platform::render::Device* g_pDevice = nullptr;
platform::render::Vertex* g_vpVBOpenData = nullptr;

namespace {
// Guards g_logHook, which may be replaced while another thread is reporting.
std::mutex g_hookLock;
kmgapiLogHook g_logHook;

enum class LineKind { Trace, Error };

// An installed hook receives both kinds of line; the kind only matters for the fallback without
// one.
void SendLine(const km::_string& line, LineKind kind)
{
    // The hook is copied under the lock and called outside it, so a hook that reports a line
    // itself does not deadlock. A replaced hook may therefore still finish a call in another
    // thread.
    kmgapiLogHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_logHook;
    }
    if (hook)
        hook(line.c_str());
    else if (kind == LineKind::Error)
        std::fputs(line.c_str(), stderr);
    else if (DeviceTrace())
        platform::DebugOutput(line.c_str());
}
} // namespace

void kmgapi_setLogHook(kmgapiLogHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_logHook = std::move(hook);
}

void kmgapi_log(const char* line)
{
    SendLine(km::_string(line), LineKind::Trace);
}

void kmgapi_info(int line, const char* text)
{
    km::_string s;
    s.format("(i) kmgapi(%d): %s\n", line, text);
    SendLine(s, LineKind::Trace);
}

// The cast makes negative results print as plain 32-bit hex: -1 appears as 0xFFFFFFFF.
void kmgapi_error(int line, const char* text, int32_t result)
{
    km::_string s;
    s.format("[E] kmgapi(%d): %s res: 0x%08X\n", line, text, static_cast<uint32_t>(result));
    SendLine(s, LineKind::Error);
}

// One state shared by all sub-API objects. It is built on first use, so it is ready for a
// constructor that runs during static initialisation.
kmgDeviceState& kmgapi_state()
{
    static kmgDeviceState state;
    return state;
}

// Only clears the records and releases nothing. The driver, the saved settings and the matrix
// stack are left alone, since subapi_check still needs the settings for its reset.
void kmgapi_forgetDeviceResources()
{
    kmgDeviceState& st = kmgapi_state();
    st.openHandle = nullptr;
    st.openCount = 0;
    st.writeIndex = 0;
    st.lockedBuffer = nullptr;
    st.staticBase = nullptr;
    st.boundTexture = nullptr;
    st.openedTexture = nullptr;
    st.renderTextureOpen = false;
    st.savedTarget = nullptr;
    g_vpVBOpenData = nullptr;
}

// ---- interface defaults ----

kmgapi::~kmgapi() = default;

int32_t kmgapi::subapi_free()
{
    KMG_ERROR("kmgapi::subapi_free", -1);
    return -1;
}

// Results of the single tp_free calls are dropped, so this reports success in any case.
int32_t kmgapi::tp_freeAll()
{
    for (size_t pool = 0; pool < m_texturePools.size(); ++pool)
        tp_free(static_cast<int16_t>(pool));
    return 0;
}

// Null means either an index out of range or a slot without a pool. The list stays owned by
// m_texturePools.
kmgTextureList* kmgapi::tp_get(int16_t pool)
{
    if (pool < 0 || static_cast<size_t>(pool) >= m_texturePools.size())
        return nullptr;
    return m_texturePools[pool].get();
}

int32_t kmgapi::vcp_freeAll()
{
    for (size_t pool = 0; pool < m_vertexPools.size(); ++pool)
        vcp_free(static_cast<int16_t>(pool));
    return 0;
}

// Follows the same rules as tp_get: null for a bad index or an empty slot, and no change of
// ownership.
kmgVCPool* kmgapi::vcp_get(int16_t pool)
{
    if (pool < 0 || static_cast<size_t>(pool) >= m_vertexPools.size())
        return nullptr;
    return m_vertexPools[pool].get();
}

// ---- the device ----

int32_t kmgapi_presentInterval(bool windowed, bool vsync, int16_t frameSkip)
{
    // A window ignores both vsync and frame skip.
    if (windowed)
        return 1;
    if (!vsync)
        return 0;
    // A skip of 1 to 3 waits one interval more than its number, so 2 gives 3. Any other value, 0
    // included, gives 1.
    switch (frameSkip) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 4;
    default:
        return 1;
    }
}

namespace {
// Leaves exactly one identity matrix, so the stack has a top entry after set-up whatever was
// pushed before.
void ResetMatrixStack()
{
    auto& stack = kmgapi_state().matrices;
    stack.clear();
    kmMatrix identity;
    stack.push_back(*MatrixIdentity(&identity));
}

// Accepts only the formats listed; for others, such as KMG_FMT_A4R4G4B4, out stays untouched and
// the result is false.
bool BackBufferFormat(int32_t format, PixelFormat* out)
{
    switch (format) {
    case KMG_FMT_A8R8G8B8:
        *out = PixelFormat::A8R8G8B8;
        return true;
    case KMG_FMT_X8R8G8B8:
        *out = PixelFormat::X8R8G8B8;
        return true;
    case KMG_FMT_R5G6B5:
        *out = PixelFormat::R5G6B5;
        return true;
    case KMG_FMT_X1R5G5B5:
        *out = PixelFormat::X1R5G5B5;
        return true;
    case KMG_FMT_A1R5G5B5:
        *out = PixelFormat::A1R5G5B5;
        return true;
    default:
        return false;
    }
}
} // namespace

// Gives the stack an entry before any device exists; subapi_init later resets it to a single one.
CSubApiD3D9::CSubApiD3D9()
{
    kmMatrix identity;
    kmgapi_state().matrices.push_back(*MatrixIdentity(&identity));
}

CSubApiD3D9::~CSubApiD3D9()
{
    CSubApiD3D9::subapi_free();
}

int32_t CSubApiD3D9::subapi_init()
{
    KMG_INFO("subapi_init()");
    // Frees an earlier device and driver first, so init can be called again with new parameters.
    subapi_free();
    kmgDeviceState& st = kmgapi_state();
    // The state holds the driver as a raw pointer from here on. If a later step fails, it stays
    // there until the next subapi_free.
    st.driver = CreateDriver().release();
    if (!st.driver)
        return -1;
    Result r = st.driver->desktopMode(&st.adapterMode);
    if (r < 0) {
        KMG_ERROR("GetAdapterDisplayMode", r);
        return r;
    }
    DeviceSettings settings;
    settings.width = m_lWidth;
    settings.height = m_lHeight;
    settings.backBufferCount = m_lBackBufferCount;
    settings.windowed = m_bWindowed;
    settings.refreshRate = m_bWindowed ? 0 : m_sRefreshRate;
    settings.presentInterval = kmgapi_presentInterval(m_bWindowed, m_bVSync, m_sFrameSkip);
    settings.presenter = m_pWindow;
    // A window uses the desktop's own format; only full screen goes by m_lFullScreenFormat.
    if (m_bWindowed) {
        settings.format = st.adapterMode.format;
    } else if (!BackBufferFormat(m_lFullScreenFormat, &settings.format)) {
        KMG_ERROR("CreateDevice", kInvalidCall);
        return kInvalidCall;
    }
    std::unique_ptr<Device> device;
    r = st.driver->createDevice(settings, &device);
    // A success code without a device is turned into KMG_FAIL, so the caller sees a negative
    // result whenever there is no device.
    if (r < 0 || !device) {
        if (r >= 0)
            r = KMG_FAIL;
        KMG_ERROR("CreateDevice", r);
        return r;
    }
    g_pDevice = device.release();
    // Kept for subapi_check, which resets a lost device with the same settings.
    st.savedSettings = settings;
    ResetMatrixStack();
    return 0;
}

// The order matters: pools go while the device still exists, then the recorded pointers are
// cleared, then the device goes before the driver that created it. Deleting null does nothing, so
// repeated calls are harmless.
int32_t CSubApiD3D9::subapi_free()
{
    KMG_INFO("subapi_free()");
    vcp_freeAll();
    tp_freeAll();
    kmgapi_forgetDeviceResources();
    kmgDeviceState& st = kmgapi_state();
    delete g_pDevice;
    g_pDevice = nullptr;
    delete st.driver;
    st.driver = nullptr;
    return 0;
}

int32_t CSubApiD3D9::subapi_check()
{
    if (!g_pDevice) {
        KMG_ERROR("subapi_check(): g_pDevice = 0", 0);
        return KMG_FAIL;
    }
    Result r = g_pDevice->testCooperativeLevel();
    if (r >= 0)
        return 0;
    KMG_ERROR("TestCooperativeLevel", r);
    // A lost device cannot be reset yet; the caller gets a failure and can check again later.
    // Reset is tried only once the device reports kDeviceNotReset.
    if (r == kDeviceLost)
        return KMG_FAIL;
    if (r == kDeviceNotReset) {
        // Clears the records first, so that no pointer noted before the reset is used after it.
        kmgapi_forgetDeviceResources();
        r = g_pDevice->reset(kmgapi_state().savedSettings);
        if (r < 0) {
            KMG_ERROR("Reset", r);
            return KMG_FAIL;
        }
    }
    return 0;
}

uint32_t CSubApiD3D9::gpu_getMem()
{
    if (!g_pDevice) {
        KMG_ERROR("gpu_getMem: g_pDevice = 0", 0);
        return 0;
    }
    return g_pDevice->availableTextureMemory();
}

int32_t CSubApiD3D9::pdc_do(int32_t command, int32_t value, int32_t)
{
    KMG_INFO("pdc_do(...)");
    switch (command) {
    case PDC_DIALOGBOXMODE:
        if (g_pDevice)
            g_pDevice->setDialogBoxMode(value != 0);
        return 0;
    case PDC_ISLOST: {
        // A missing device counts as lost here, while PDC_COOPERATIVELEVEL answers 0 without one.
        if (!g_pDevice)
            return 1;
        const Result r = g_pDevice->testCooperativeLevel();
        return (r == kDeviceLost || r == kDeviceNotReset) ? 1 : 0;
    }
    case PDC_COOPERATIVELEVEL:
        return g_pDevice ? g_pDevice->testCooperativeLevel() : 0;
    default:
        return 0;
    }
}
