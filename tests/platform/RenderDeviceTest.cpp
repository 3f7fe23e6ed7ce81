// The render device contract shared by the back-ends, and the display-mode enumeration without a display.
#include "platform/render/DisplayModes.h"
#include "platform/render/NullDevice.h"
#include "platform/render/SoftwareDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <string>

using namespace platform::render;

namespace {
// Runs one set of contract tests over the software and the null back-end through the Device
// interface, then tests what sets the two apart: when texture pixels are allocated, and how
// texture writes share scratch memory. The display-mode list and the choice of driver are tested
// with KM_HEADLESS set, and the variable is put back afterwards. The calls have an order: draws go
// between beginScene and endScene, present comes after endScene, and an open lock is closed by an
// unlock, a discard or a release.
DeviceSettings Settings(int w, int h)
{
    DeviceSettings s;
    s.width = w;
    s.height = h;
    return s;
}

// Instantiated once for each type in BackEnds, so a TYPED_TEST runs on both devices. The viewport
// checks count on the 32 x 16 target.
template <class T> class DeviceContract : public ::testing::Test
{
protected:
    T device{Settings(32, 16)};
};
using BackEnds = ::testing::Types<SoftwareDevice, NullDevice>;
TYPED_TEST_SUITE(DeviceContract, BackEnds);
} // namespace

TYPED_TEST(DeviceContract, DrawsNeedASceneAndVerticesThatExist)
{
    // The base class depends on the type parameter, so its member is found only through this->.
    // Binding it to Device& sends the calls through the common interface.
    Device& d = this->device;
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(d.createVertexBuffer(6, true, &vb), kOk);
    EXPECT_EQ(d.draw(vb, Primitive::TriangleStrip, 0, 2), kInvalidCall);
    ASSERT_EQ(d.beginScene(), kOk);
    EXPECT_EQ(d.beginScene(), kInvalidCall);
    // A strip of n triangles takes n + 2 vertices, so 4 triangles use all 6. From vertex 1 they
    // would need one past the end, and a list of 3 triangles would need 9.
    EXPECT_EQ(d.draw(vb, Primitive::TriangleStrip, 0, 4), kOk);
    EXPECT_EQ(d.draw(vb, Primitive::TriangleStrip, 1, 4), kInvalidCall);
    EXPECT_EQ(d.draw(vb, Primitive::TriangleList, 0, 3), kInvalidCall);
    // A strip of n lines takes n + 1 vertices; with no lines from vertex 5, the range ends inside
    // the buffer even if that one vertex is counted.
    EXPECT_EQ(d.draw(vb, Primitive::LineStrip, 5, 0), kOk);
    EXPECT_EQ(d.present(), kInvalidCall);
    EXPECT_EQ(d.endScene(), kOk);
    EXPECT_EQ(d.present(), kOk);
    Vertex* v = nullptr;
    // Three vertices from 4 would end at 6, one past the last; two fit.
    EXPECT_EQ(d.lockVertexBuffer(vb, 4, 3, &v), kInvalidCall);
    EXPECT_EQ(d.lockVertexBuffer(vb, 4, 2, &v), kOk);
    // Released while still locked: the buffer must go all the same and leave the count at zero.
    d.releaseVertexBuffer(vb);
    EXPECT_EQ(d.vertexBufferCount(), 0u);
}

TYPED_TEST(DeviceContract, TexturesAndTargets)
{
    Device& d = this->device;
    Texture* t = nullptr;
    EXPECT_EQ(d.createTexture(0, 4, PixelFormat::A8R8G8B8, false, &t), kInvalidCall);
    EXPECT_EQ(d.createTexture(9000, 4, PixelFormat::A8R8G8B8, false, &t), kInvalidCall);
    const uint32_t before = d.availableTextureMemory();
    ASSERT_EQ(d.createTexture(64, 64, PixelFormat::R5G6B5, true, &t), kOk);
    // The charge is four bytes a texel, 16384 in all, even though this format stores two.
    EXPECT_EQ(d.availableTextureMemory(), before - 64 * 64 * 4);

    uint8_t* bits = nullptr;
    int pitch = 0;
    ASSERT_EQ(d.lockTexture(t, &bits, &pitch), kOk);
    // A lock shows the texture in its own format: 64 texels of two bytes make a row of 128 bytes.
    EXPECT_EQ(pitch, 128);
    // A texture takes one lock at a time, and an unlock needs an open lock.
    EXPECT_EQ(d.lockTexture(t, &bits, &pitch), kInvalidCall);
    EXPECT_EQ(d.unlockTexture(t), kOk);
    EXPECT_EQ(d.unlockTexture(t), kInvalidCall);

    // A target change resets the viewport to the whole target; viewports must fit inside it.
    EXPECT_EQ(d.setViewport({0, 0, 33, 16}), kInvalidCall);
    // Leaves a viewport 8 wide, so that the width of 64 after the target change can only come from
    // a reset.
    EXPECT_EQ(d.setViewport({4, 4, 8, 8}), kOk);
    ASSERT_EQ(d.setRenderTarget(t), kOk);
    EXPECT_EQ(d.viewport().width, 64);
    EXPECT_EQ(d.setViewport({0, 0, 64, 64}), kOk);
    d.setTexture(t);
    // The texture is bound both for drawing and as the target. Its release must clear both, or the
    // device would keep pointers to a texture that is gone; the viewport returns to the 32-wide
    // frame buffer and the memory charge is undone.
    d.releaseTexture(t);
    EXPECT_EQ(d.texture(), nullptr);
    EXPECT_EQ(d.renderTarget(), nullptr);
    EXPECT_EQ(d.viewport().width, 32);
    EXPECT_EQ(d.availableTextureMemory(), before);

    Texture* plain = nullptr;
    ASSERT_EQ(d.createTexture(4, 4, PixelFormat::A8R8G8B8, false, &plain), kOk);
    // Only a texture created with the fourth argument true can become the target; this one was
    // made with false.
    EXPECT_EQ(d.setRenderTarget(plain), kInvalidCall);
}

TEST(SoftwareDevice, ResetResizesTheFrameBuffer)
{
    SoftwareDevice d(Settings(8, 8));
    EXPECT_EQ(d.frameBuffer().pixels.size(), 64u);
    // 16 x 4 has the same 64 texels as 8 x 8, so the check goes by width and height instead of the
    // pixel count. The viewport must follow the new size too.
    ASSERT_EQ(d.reset(Settings(16, 4)), kOk);
    EXPECT_EQ(d.frameBuffer().width, 16);
    EXPECT_EQ(d.frameBuffer().height, 4);
    EXPECT_EQ(d.viewport().height, 4);
    EXPECT_EQ(d.reset(Settings(0, 4)), kInvalidCall);
}

TEST(DisplayModes, HeadlessRunsOfferTheFixedList)
{
    const char* was = std::getenv("KM_HEADLESS");
    // Copied at once, because setenv may invalidate the text that getenv returned; after that the
    // pointer serves only as a null test.
    const std::string saved = was ? was : "";
    setenv("KM_HEADLESS", "1", 1);
    std::vector<AdapterInfo> adapters;
    const bool ok = EnumerateAdapters(adapters);
    // Put back before the first ASSERT, which returns from the test on failure and would leave the
    // variable changed for the tests that follow.
    if (was)
        setenv("KM_HEADLESS", saved.c_str(), 1);
    else
        unsetenv("KM_HEADLESS");
    ASSERT_TRUE(ok);
    ASSERT_EQ(adapters.size(), 1u);
    const auto& modes = adapters[0].modes;
    EXPECT_EQ(modes, FixedModeList());
    // Each of the two sizes must be listed exactly once in each of the two formats, so a duplicate
    // fails as much as a gap.
    for (auto [w, h] : {std::pair{1024, 768}, std::pair{1280, 1024}})
        for (auto format : {PixelFormat::X8R8G8B8, PixelFormat::R5G6B5})
            EXPECT_EQ(std::count_if(modes.begin(), modes.end(),
                                    [&](const DisplayMode& m) {
                                        return m.width == w && m.height == h && m.format == format;
                                    }),
                      1)
                << w << "x" << h;
}

// Cache textures are made by the hundred and most stay empty: their pixel blocks come with the
// first write or the first draw from them, and until then they read as cleared.
TEST(SoftwareDevice, TexturePixelsComeWithTheFirstWriteOrDraw)
{
    SoftwareDevice d(Settings(8, 8));
    Texture* written = nullptr;
    Texture* drawn = nullptr;
    Texture* opaque = nullptr;
    ASSERT_EQ(d.createTexture(256, 256, PixelFormat::A8R8G8B8, false, &written), kOk);
    ASSERT_EQ(d.createTexture(256, 256, PixelFormat::A8R8G8B8, false, &drawn), kOk);
    ASSERT_EQ(d.createTexture(4, 4, PixelFormat::R5G6B5, false, &opaque), kOk);
    for (Texture* t : {written, drawn, opaque})
        EXPECT_FALSE(t->surface.allocated());
    // With no pixels allocated, a read gives the cleared colour of the format: 0 where there is
    // alpha, opaque black for R5G6B5, which has no alpha bits.
    EXPECT_EQ(written->surface.at(255, 255), 0u);
    EXPECT_EQ(opaque->surface.at(3, 3), 0xFF000000u);

    uint8_t* bits = nullptr;
    // The pitch pointer may be null when the caller has no use for it.
    ASSERT_EQ(d.lockTexture(written, &bits, nullptr), kOk);
    bits[4] = 0x44; // texel (1, 0): blue
    // The four bytes of a texel run blue, green, red, alpha, so byte 7 is the alpha of texel (1,
    // 0) and the texel reads back as 0xFF000044.
    bits[7] = 0xFF;
    ASSERT_EQ(d.unlockTexture(written), kOk);
    ASSERT_TRUE(written->surface.allocated());
    // Two written bytes bring the whole block of 65536 texels, and the untouched ones still read
    // as cleared.
    EXPECT_EQ(written->surface.pixels.size(), 256u * 256u);
    EXPECT_EQ(written->surface.at(1, 0), 0xFF000044u);
    EXPECT_EQ(written->surface.at(0, 0), 0u);

    VertexBuffer* vb = nullptr;
    ASSERT_EQ(d.createVertexBuffer(4, true, &vb), kOk);
    d.setTexture(drawn);
    ASSERT_EQ(d.beginScene(), kOk);
    EXPECT_EQ(d.draw(vb, Primitive::TriangleStrip, 0, 2), kOk);
    EXPECT_EQ(d.endScene(), kOk);
    EXPECT_TRUE(drawn->surface.allocated());
    EXPECT_EQ(drawn->surface.at(10, 10), 0u);
    // Neither written nor bound for a draw, so it has no pixels even after the scene.
    EXPECT_FALSE(opaque->surface.allocated());
}

// The null device drops written pixels, so its writes share one scratch area; one that grows
// while another write is open must not move the open one's bytes (ASan sees a stale pointer).
TEST(NullDevice, OpenTextureWritesStayWritableWhileOthersOpenAndClose)
{
    NullDevice d(Settings(8, 8));
    Texture* small = nullptr;
    Texture* large = nullptr;
    Texture* other = nullptr;
    ASSERT_EQ(d.createTexture(4, 4, PixelFormat::A8R8G8B8, false, &small), kOk);
    ASSERT_EQ(d.createTexture(512, 512, PixelFormat::A8R8G8B8, false, &large), kOk);
    ASSERT_EQ(d.createTexture(256, 256, PixelFormat::R5G6B5, false, &other), kOk);

    uint8_t* smallBits = nullptr;
    uint8_t* largeBits = nullptr;
    uint8_t* otherBits = nullptr;
    ASSERT_EQ(d.lockTexture(small, &smallBits, nullptr), kOk);
    // Small needs 64 bytes and large 1048576, so the shared area must grow while small is open.
    // Both fills come after this lock on purpose: the first one goes through the older pointer.
    ASSERT_EQ(d.lockTexture(large, &largeBits, nullptr), kOk);
    std::fill(smallBits, smallBits + 4 * 4 * 4, uint8_t(0x11));
    std::fill(largeBits, largeBits + 512 * 512 * 4, uint8_t(0x22));
    ASSERT_EQ(d.unlockTexture(small), kOk);
    ASSERT_EQ(d.unlockTexture(large), kOk);

    // Writes that fit the area, one released while open, and every write of a long run.
    ASSERT_EQ(d.lockTexture(other, &otherBits, nullptr), kOk);
    ASSERT_EQ(d.lockTexture(small, &smallBits, nullptr), kOk);
    // This release also closes other's open write, which gets no unlock; small's pointer must stay
    // good for the fill after it.
    d.releaseTexture(other);
    std::fill(smallBits, smallBits + 4 * 4 * 4, uint8_t(0x33));
    // Closes the write in place of unlockTexture, so the loop below starts with no write open.
    d.discardTextureWrite(small);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(d.lockTexture(large, &largeBits, nullptr), kOk);
        std::fill(largeBits, largeBits + 512 * 512 * 4, uint8_t(frame));
        ASSERT_EQ(d.unlockTexture(large), kOk);
    }
    EXPECT_FALSE(large->surface.allocated());

    // A release with a write open keeps the area that write uses; one with none gives it back,
    // and the next writes, small or large, get an area of their size again.
    ASSERT_EQ(d.lockTexture(large, &largeBits, nullptr), kOk);
    d.releaseTexture(small);
    std::fill(largeBits, largeBits + 512 * 512 * 4, uint8_t(0x44));
    ASSERT_EQ(d.unlockTexture(large), kOk);
    Texture* spare = nullptr;
    ASSERT_EQ(d.createTexture(4, 4, PixelFormat::A8R8G8B8, false, &small), kOk);
    ASSERT_EQ(d.createTexture(2, 2, PixelFormat::A8R8G8B8, false, &spare), kOk);
    // No write is open at this point, so the scratch area may go with this release, and the lock
    // of small must bring one back.
    d.releaseTexture(spare);
    ASSERT_EQ(d.lockTexture(small, &smallBits, nullptr), kOk);
    std::fill(smallBits, smallBits + 4 * 4 * 4, uint8_t(0x55));
    // The growing case again, now from a fresh area: a small write is open when a large one asks
    // for more.
    ASSERT_EQ(d.lockTexture(large, &largeBits, nullptr), kOk);
    std::fill(largeBits, largeBits + 512 * 512 * 4, uint8_t(0x66));
    ASSERT_EQ(d.unlockTexture(small), kOk);
    ASSERT_EQ(d.unlockTexture(large), kOk);
    // Again nothing is open; the last write then needs only 64 bytes after an area of a megabyte.
    d.releaseTexture(large);
    ASSERT_EQ(d.lockTexture(small, &smallBits, nullptr), kOk);
    std::fill(smallBits, smallBits + 4 * 4 * 4, uint8_t(0x77));
    ASSERT_EQ(d.unlockTexture(small), kOk);
}

// The null target reads as zeros of the target's size at every lock, its zeros given back on
// unlock.
TEST(NullDevice, EveryLockOfTheTargetReadsZerosOfItsSize)
{
    NullDevice d(Settings(16, 8));
    for (int round = 0; round < 2; ++round) {
        SurfaceView view;
        ASSERT_EQ(d.lockRenderTarget(&view), kOk);
        EXPECT_EQ(view.format, PixelFormat::X8R8G8B8);
        EXPECT_EQ(view.width, 16);
        EXPECT_EQ(view.height, 8);
        // Pitch and pointer are asserted, as the scan below reads 16 * 4 * 8 = 512 bytes through
        // them.
        ASSERT_EQ(view.pitch, 16 * 4);
        ASSERT_NE(view.bits, nullptr);
        EXPECT_TRUE(std::all_of(view.bits, view.bits + 16 * 4 * 8, [](uint8_t b) { return b == 0; }));
        d.unlockRenderTarget();
    }
}

// A headless run gets the null back-end, which counts draws and rasterises none; a caller that
// needs pixels names the software back-end and gets them all the same.
TEST(CreateDriver, HeadlessRunsDrawNothingUnlessTheSoftwareBackEndIsNamed)
{
    const char* was = std::getenv("KM_HEADLESS");
    const std::string saved = was ? was : "";
    setenv("KM_HEADLESS", "1", 1);
    // Undoes the changes in its destructor, so they are undone even when an ASSERT returns early.
    // It carries its own copies because a local struct cannot use the variables of the function
    // around it.
    struct Restore
    {
        const char* was;
        std::string saved;
        ~Restore()
        {
            SetDriverFactory({});
            if (was)
                setenv("KM_HEADLESS", saved.c_str(), 1);
            else
                unsetenv("KM_HEADLESS");
        }
    } restore{was, saved};

    // Draws a white strip over the whole target and reads the first pixel back.
    auto drawWith = [](Driver& driver, DrawCounts& added) {
        std::unique_ptr<Device> device;
        EXPECT_EQ(driver.createDevice(Settings(8, 8), &device), kOk);
        // ASSERT needs a function returning void, so the lambda has to leave by hand when no
        // device was made.
        if (!device)
            return std::pair<bool, uint32_t>{false, 0u};
        VertexBuffer* vb = nullptr;
        EXPECT_EQ(device->createVertexBuffer(4, true, &vb), kOk);
        Vertex* v = nullptr;
        EXPECT_EQ(device->lockVertexBuffer(vb, 0, 4, &v), kOk);
        // The corners zigzag from the left edge to the right, so the two triangles of the strip
        // cover the square between them.
        const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        for (int i = 0; i < 4; ++i)
            v[i] = Vertex{corners[i][0], corners[i][1], 0, 0xFFFFFFFFu, 0, 0, 0, 0};
        device->unlockVertexBuffer(vb);
        // The counts do not belong to this device, so only their increase over the draw is
        // reported.
        const DrawCounts before = GetDrawCounts();
        EXPECT_EQ(device->beginScene(), kOk);
        EXPECT_EQ(device->draw(vb, Primitive::TriangleStrip, 0, 2), kOk);
        EXPECT_EQ(device->endScene(), kOk);
        const DrawCounts after = GetDrawCounts();
        added = {after.draws - before.draws, after.rasterised - before.rasterised};
        SurfaceView view;
        EXPECT_EQ(device->lockRenderTarget(&view), kOk);
        uint32_t first = 0;
        // memcpy reads the pixel without assuming that the byte pointer is aligned for a uint32_t.
        std::memcpy(&first, view.bits, sizeof first);
        device->unlockRenderTarget();
        return std::pair<bool, uint32_t>{dynamic_cast<NullDevice*>(device.get()) != nullptr, first};
    };

    SetDriverFactory({});
    std::unique_ptr<Driver> byDefault = CreateDriver();
    ASSERT_NE(byDefault, nullptr);
    DrawCounts added;
    auto [isNull, pixel] = drawWith(*byDefault, added);
    EXPECT_TRUE(isNull);
    EXPECT_EQ(added.draws, 1u);
    // The null device counts the draw but fills no pixels, hence the black one below. The colour
    // checks mask off the top byte, which holds no colour.
    EXPECT_EQ(added.rasterised, 0u);
    EXPECT_EQ(pixel & 0x00FFFFFFu, 0u);

    // KM_HEADLESS is still set here, so the named factory has to win over it.
    SetDriverFactory(MakeSoftwareDriver);
    std::unique_ptr<Driver> named = CreateDriver();
    ASSERT_NE(named, nullptr);
    std::tie(isNull, pixel) = drawWith(*named, added);
    EXPECT_FALSE(isNull);
    EXPECT_EQ(added.draws, 1u);
    EXPECT_EQ(added.rasterised, 1u);
    EXPECT_EQ(pixel & 0x00FFFFFFu, 0x00FFFFFFu);
}
