// Fuzz target: a client's package of the host's camera glides. Whatever points arrive, the glide
// stays finite and the view it moves stays inside the map.
#include "FuzzTarget.h"
#include "app/GameView.h"
#include "gamescript/GameScriptFunctions.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/_exception.h"
#include "map/MapLayers.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/Session.h"
#include "services/GameClock.h"
#include "services/NetMsgIds.h"
#include "services/ScriptCamera.h"

#include <cmath>
#include <string>

namespace {

// With the 1024 by 768 screen set below, the view's corner may reach 3072 across and 3328 down.
constexpr int32_t kMapSize = 4096;

void IgnoreRaise(const km::_string&, bool) {}

// Six bytes, a 16-bit 30 and a 32-bit 0, that go in front of the fuzzed messages.
std::string Header()
{
    uint8_t b[6];
    km::bytes::putI16(b, 30);
    km::bytes::putI32(b + 2, 0);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// One camera message of ten bytes: the 16-bit id, then x at offset 2 and y at offset 6.
std::string Glide(int32_t x, int32_t y)
{
    uint8_t b[10];
    km::bytes::putI16(b, NETMSG_CAMERAMOVETO);
    km::bytes::putI32(b + 2, x);
    km::bytes::putI32(b + 6, y);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

std::string End()
{
    uint8_t b[2];
    km::bytes::putI16(b, 31);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

} // namespace

// One target inside the map, one far outside followed by a near one, and one at the lowest 32-bit
// values. The header is left out because the target function adds it itself.
void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(Glide(900, 700) + End());
    seeds.push_back(Glide(-70000, 2147483647) + Glide(100, 100) + End());
    seeds.push_back(Glide(-2147483647 - 1, -2147483647 - 1) + End());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    km::_exception::setErrorHook(IgnoreRaise);
    static bool installed = false;
    if (!installed) {
        // Done once, and cleared first, so that the camera receivers are the ones installed here.
        net_clearHandlers();
        InstallCameraReceivers();
        installed = true;
    }
    gIsClient = true;
    CGfxEngine::s_lScreenWidth = 1024;
    CGfxEngine::s_lScreenHeight = 768;
    km::gMapLayers.width = km::gMapLayers.height = kMapSize;
    // The camera and view are globals that the last input moved, so each run puts them back. The
    // point 512,384 is the middle of a 1024 by 768 view whose corner is at 0,0.
    g_camera.placeAt(512.0f, 384.0f);
    km::CameraPositionX = km::CameraPositionY = 0;
    // The session layer hands over only packages whose messages end inside them.
    const int32_t end = net_findPackageEnd(static_cast<int32_t>(size), data);
    if (end > 0) {
        std::string package = Header();
        package.append(reinterpret_cast<const char*>(data), size);
        // The end was measured on the input without its header, so the header's six bytes are
        // added to the length.
        net_process(reinterpret_cast<const uint8_t*>(package.data()), 6 + end, 1);
    }
    g_lFrameTicks = 16;
    // At most 200 frames of 16 ticks: a glide to a very distant point need not arrive, and the
    // checks hold at every step on the way.
    for (int frame = 0; frame < 200 && !g_camera.isAtTarget(); ++frame) {
        ApplyCameraToView();
        KM_FUZZ_CHECK(std::isfinite(g_camera.fPosX) && std::isfinite(g_camera.fPosY));
        KM_FUZZ_CHECK(km::CameraPositionX >= 0 && km::CameraPositionX <= kMapSize - 1024);
        KM_FUZZ_CHECK(km::CameraPositionY >= 0 && km::CameraPositionY <= kMapSize - 768);
    }
    g_camera.placeAt(0.0f, 0.0f);
    gIsClient = false;
    return 0;
}
