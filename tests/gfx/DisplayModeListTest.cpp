// Filing of the enumerated display modes and the queries over the lists.
#include "gfx/DisplayModeList.h"
#include "platform/DebugOutput.h"
#include "platform/render/DisplayModes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using platform::render::AdapterInfo;
using platform::render::DisplayMode;
using platform::render::PixelFormat;

namespace {

// Feeds hand-made adapter lists to CDisplayModeListD3D9 through a callback and checks what the
// displayModes_ functions answer. Until InitDirect3D or build has run that callback successfully,
// the queries tested here return zero or false, so tests that need a filled list assert the build
// first. Modes are then addressed by adapter, format, mode and refresh index. The fixture's shared
// source supplies the adapters, decides whether enumeration succeeds and counts the calls.
constexpr PixelFormat X8 = PixelFormat::X8R8G8B8;
constexpr PixelFormat R565 = PixelFormat::R5G6B5;

AdapterInfo Adapter(std::vector<DisplayMode> modes, uint32_t vendor = 0, uint64_t version = 0)
{
    AdapterInfo a;
    a.description = "test adapter";
    a.driver = "test driver";
    a.vendorId = vendor;
    a.driverVersion = version;
    a.modes = std::move(modes);
    return a;
}

// The callback from fn() captures this, so a Source must outlive any list built on it. Changes to
// adapters or ok made after fn() still take effect, because they are read when the callback runs.
struct Source
{
    std::vector<AdapterInfo> adapters;
    int calls = 0;
    bool ok = true;
    CDisplayModeListD3D9::Source fn()
    {
        return [this](std::vector<AdapterInfo>& out) {
            ++calls;
            // Filled even when ok is false, so the return value alone signals the failure.
            out = adapters;
            return ok;
        };
    }
};

class DisplayModes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Adapter 0 mixes sizes that get dropped, a repeated 1280x1024 at 60 Hz, rates out of
        // order and two pixel formats. 1024x600 is wide enough but too low, so it shows that
        // height counts as well as width.
        source.adapters = {Adapter({{800, 600, 60, X8},
                                    {1024, 768, 60, X8},
                                    {1024, 600, 60, X8},
                                    {1280, 1024, 60, X8},
                                    {1280, 1024, 75, X8},
                                    {1280, 1024, 60, X8},
                                    {1024, 768, 85, X8},
                                    {1024, 768, 72, R565},
                                    {1600, 1200, 70, R565}}),
                           Adapter({{800, 600, 60, X8}, {800, 600, 60, R565}}, 0x10DE, 7772)};
    }
    Source source;
};

} // namespace

TEST_F(DisplayModes, NothingAnswersBeforeTheBuild)
{
    CDisplayModeListD3D9 list(source.fn());
    EXPECT_EQ(displayModes_getFormatCount(&list, 0), 0);
    EXPECT_EQ(displayModes_getVideoModeCount(&list, 0, 0), 0);
    EXPECT_FALSE(displayModes_getVideoMode(&list, 0, 0, 0));
    // This size is found once the list is built, so false here comes from the missing build.
    EXPECT_FALSE(displayModes_isVideoModeValid(&list, 0, 1024, 768, -1));
    EXPECT_FALSE(displayModes_getVideoModeIndices(&list, 0, 0, 1024, 768, -1));
    EXPECT_EQ(displayModes_getVideoModeFreq(&list, 0, 0, 0, 0), 0);
    EXPECT_EQ(displayModes_getFormatCount(nullptr, 0), 0);
}

TEST_F(DisplayModes, SmallSizesAreDroppedAndRatesGatherSorted)
{
    CDisplayModeListD3D9 list(source.fn());
    ASSERT_TRUE(list.InitDirect3D());
    ASSERT_EQ(displayModes_getFormatCount(&list, 0), 2);
    ASSERT_EQ(displayModes_getVideoModeCount(&list, 0, 0), 2);
    int16_t w = 0, h = 0, rate = 0;
    const char* name = nullptr;
    ASSERT_TRUE(displayModes_getVideoMode(&list, 0, 0, 0, &w, &h, &rate, &name));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    // The reported rate is the highest one gathered for the size: 85 out of 60 and 85.
    EXPECT_EQ(rate, 85);
    EXPECT_STREQ(name, "1024x768");
    // Output pointers are optional: height is passed as null and the name is left out.
    ASSERT_TRUE(displayModes_getVideoMode(&list, 0, 0, 1, &w, nullptr, &rate));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(rate, 75);
    // Duplicates are kept, so 60, 75, 60 is filed as 60, 60, 75. Index 3 is past the end and
    // yields 0.
    ASSERT_EQ(displayModes_getVideoModeFreqCount(&list, 0, 0, 1), 3);
    EXPECT_EQ(displayModes_getVideoModeFreq(&list, 0, 0, 1, 0), 60);
    EXPECT_EQ(displayModes_getVideoModeFreq(&list, 0, 0, 1, 1), 60);
    EXPECT_EQ(displayModes_getVideoModeFreq(&list, 0, 0, 1, 2), 75);
    EXPECT_EQ(displayModes_getVideoModeFreq(&list, 0, 0, 1, 3), 0);
    EXPECT_EQ(displayModes_getVideoModeCount(&list, 0, 1), 2);
    // Counts the modes as enumerated, 7 X8 and 2 R565, including the two that were dropped.
    EXPECT_EQ(list.adapters[0].modeTotal, 9);
    EXPECT_FALSE(displayModes_getVideoMode(&list, 0, 2, 0));
    EXPECT_FALSE(displayModes_getVideoMode(&list, 0, 0, -1));

    // An adapter with only small modes has empty lists but counts what it offered.
    EXPECT_EQ(displayModes_getVideoModeCount(&list, 1, 0), 0);
    EXPECT_EQ(displayModes_getVideoModeCount(&list, 1, 1), 0);
    EXPECT_EQ(list.adapters[1].modeTotal, 2);
    EXPECT_STREQ(list.adapters[1].description, "test adapter");
}

TEST_F(DisplayModes, ValidityAndIndices)
{
    CDisplayModeListD3D9 list(source.fn());
    ASSERT_TRUE(list.InitDirect3D());
    EXPECT_TRUE(displayModes_isVideoModeValid(&list, 0, 1280, 1024, -1));
    EXPECT_TRUE(displayModes_isVideoModeValid(&list, 0, 1280, 1024, 75));
    EXPECT_TRUE(displayModes_isVideoModeValid(&list, 0, 1600, 1200, -1));
    EXPECT_FALSE(displayModes_isVideoModeValid(&list, 0, 800, 600, -1));
    // The first format holding the size decides, even though the 16-bit list has 72 Hz.
    EXPECT_FALSE(displayModes_isVideoModeValid(&list, 0, 1024, 768, 72));
    EXPECT_FALSE(displayModes_isVideoModeValid(&list, 5, 1024, 768, -1));

    // -7 is no valid index, so an output that was not written can be recognised.
    int mode = -7, refresh = -7;
    EXPECT_TRUE(displayModes_getVideoModeIndices(&list, 0, 0, 1280, 1024, 75, &mode, &refresh));
    EXPECT_EQ(mode, 1);
    // 75 Hz comes third in 60, 60, 75. A rate of -1 accepts any and gives index 0, the lowest.
    EXPECT_EQ(refresh, 2);
    EXPECT_TRUE(displayModes_getVideoModeIndices(&list, 0, 0, 1280, 1024, -1, &mode, &refresh));
    EXPECT_EQ(refresh, 0);
    mode = refresh = -7;
    EXPECT_FALSE(displayModes_getVideoModeIndices(&list, 0, 0, 1280, 1024, 70, &mode, &refresh));
    // The size exists but 70 Hz does not, and the mode output stays untouched.
    EXPECT_EQ(mode, -7);
    EXPECT_TRUE(displayModes_getVideoModeIndices(&list, 0, 1, 1024, 768, 72, &mode, nullptr));
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(displayModes_findMode(&list, 0, 1, 1600, 1200), 1);
    EXPECT_EQ(displayModes_findMode(&list, 0, 1, 1280, 1024), -1);
}

TEST_F(DisplayModes, BuildsOnceAndReadsDriverVersions)
{
    source.adapters.push_back(Adapter({}, 0x1002, 0x0006000E00123456ull));
    CDisplayModeListD3D9 list(source.fn());
    ASSERT_TRUE(list.build());
    // 7772 is split in decimal, 7772 / 100 = 77 with remainder 72. Adapter 2's version is split
    // into its upper and lower 32 bits instead.
    EXPECT_EQ(list.adapters[1].versionHigh, 77);
    EXPECT_EQ(list.adapters[1].versionLow, 72);
    EXPECT_EQ(list.adapters[2].versionHigh, 0x0006000E);
    EXPECT_EQ(list.adapters[2].versionLow, 0x00123456);
    // With the source emptied, a second enumeration would lose the three adapters. InitDirect3D
    // after build must succeed on the list already held, leaving the call count at 1.
    source.adapters.clear();
    EXPECT_TRUE(list.InitDirect3D());
    EXPECT_EQ(source.calls, 1);
    EXPECT_EQ(list.adapters.size(), 3u);
}

TEST_F(DisplayModes, FailedEnumerationLeavesTheListUnbuilt)
{
    source.ok = false;
    CDisplayModeListD3D9 list(source.fn());
    std::string said;
    platform::SetDebugOutputSink([&](const char* text) { said += text; });
    EXPECT_FALSE(list.InitDirect3D());
    // The sink holds a reference to the local string, so it has to be removed before the test
    // returns.
    platform::SetDebugOutputSink({});
    EXPECT_EQ(said, "Error initializing D3D.\n");
    EXPECT_FALSE(list.built);
    EXPECT_EQ(displayModes_getFormatCount(&list, 0), 0);
}

TEST(DisplayModeListPlatform, HeadlessListOffersTheUsualSizes)
{
    CDisplayModeListD3D9 list([](std::vector<AdapterInfo>& out) {
        out = {Adapter(platform::render::FixedModeList())};
        return true;
    });
    ASSERT_TRUE(list.InitDirect3D());
    for (int format = 0; format < 2; ++format) {
        EXPECT_TRUE(displayModes_getVideoModeIndices(&list, 0, format, 1024, 768, 60));
        EXPECT_TRUE(displayModes_getVideoModeIndices(&list, 0, format, 1280, 1024, 60));
        EXPECT_EQ(displayModes_findMode(&list, 0, format, 800, 600), -1);
    }
}
