// The script class "displaymodes" over a display-mode list the test builds: members, lookups,
// the run-time errors, and the restart request posted byte for byte.
#include "GameFlowTestSupport.h"

#include "gamescript/ScriptVarDisplayModes.h"
#include "gfx/DisplayModeList.h"
#include "gfx/GfxEngine.h"
#include "platform/render/DisplayModes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace gameflowtest;
using platform::render::AdapterInfo;
using platform::render::DisplayMode;
using platform::render::PixelFormat;

// One adapter: 1024 x 768 at 60 and 75 Hz and 1280 x 1024 at 60 Hz in both depths, 800 x 600
// (too small for the list) and a 16-bit-only 1600 x 1200.
bool TestAdapters(std::vector<AdapterInfo>& out)
{
    AdapterInfo adapter;
    for (PixelFormat format : {PixelFormat::X8R8G8B8, PixelFormat::R5G6B5}) {
        // The 75 Hz mode goes in before the 60 Hz one on purpose: the script later reads 60 at
        // index 0 and 75 at index 1, so the list has to sort the rates itself.
        adapter.modes.push_back(DisplayMode{1024, 768, 75, format});
        adapter.modes.push_back(DisplayMode{1024, 768, 60, format});
        adapter.modes.push_back(DisplayMode{1280, 1024, 60, format});
        adapter.modes.push_back(DisplayMode{800, 600, 60, format});
    }
    adapter.modes.push_back(DisplayMode{1600, 1200, 85, PixelFormat::R5G6B5});
    out.push_back(adapter);
    return true;
}

// Builds a real mode list from the invented adapter and lets the script class reach it through a
// hook. The hook reads m_current at each call, so a test can swap in another list, or none,
// without installing the hook again. Requests to reload the GUI images are only recorded. TearDown
// clears the hooks, which capture this, and restores the shared graphics flags.
class DisplayModes : public GameFlowTest
{
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        m_list = std::make_unique<CDisplayModeListD3D9>(TestAdapters);
        ASSERT_TRUE(m_list->build());
        m_current = m_list.get();
        GetDisplayModesScriptHooks().list = [this] { return m_current; };
        GetDisplayModesScriptHooks().reloadGuiImages = [this](int32_t w, int32_t h) {
            m_reloads.emplace_back(w, h);
        };
        // Saved because the apply test switches SF_WINDOWED on and off in these process-wide
        // flags.
        m_flags = CGfxEngine::s_ulSharedFlags;
    }
    void TearDown() override
    {
        GetDisplayModesScriptHooks() = {};
        CGfxEngine::s_ulSharedFlags = m_flags;
        GameFlowTest::TearDown();
    }

    std::unique_ptr<CDisplayModeList> m_list;
    // Borrowed pointer: it refers to m_list or to a list local to a test, and null stands for
    // having no list.
    const CDisplayModeList* m_current = nullptr;
    std::vector<std::pair<int32_t, int32_t>> m_reloads;
    uint32_t m_flags = 0;
};

TEST_F(DisplayModes, MembersAndLookupsReadTheFirstAdapter)
{
    // Out-of-range lookups are harmless: format 2 has 0 modes, mode 3 an empty description and
    // rate index 2 the value 0. getFormatCount(9) still answers 2 with a single adapter present,
    // so its argument does not pick one. A rate of -1 accepts any rate, which makes 1600 x 1200
    // valid, while 85 Hz at 1024 x 768 is not.
    EXPECT_EQ(
        Run("displaymodes m;\nstring s;\n"
            "print(m.adapters, m.formats, m.getFormatCount(9), \"|\");\n"
            "s = m.getFormatDesc(0);\nprint(s, \"|\");\ns = m.getFormatDesc(1);\nprint(s, \"|\");\n"
            "print(m.getVideoModeCount(0), m.getVideoModeCount(1), m.getVideoModeCount(2), \"|\");\n"
            "s = m.getVideoModeDesc(1, 2);\nprint(s, \"|\");\ns = m.getVideoModeDesc(1, 3);\nprint(s, "
            "\"|\");\n"
            "print(m.getVideoModeFreqCount(0, 0), m.getVideoModeFreq(0, 0, 0), m.getVideoModeFreq(0, 0, 1),"
            " m.getVideoModeFreq(0, 0, 2), \"|\");\n"
            "print(m.isVideoModeValid(1024, 768, 75), m.isVideoModeValid(1024, 768, 85),"
            " m.isVideoModeValid(1600, 1200, -1), m.isVideoModeValid(800, 600, -1), \"|\");\n"),
        "1 2 2 |High color (16 bits)|True color (32 bits)|2 3 0 |1600x1200||2 60 75 0 |1 0 1 0 |");

    // The results come back through the variables passed in, and a failed call leaves them alone:
    // after mode 3 is not found they still hold 1600 1200 85. getVideoModeIndices stores the mode
    // index and the rate index, so 1024 x 768 at 75 Hz gives 0 and 1. The search for 50 Hz fails
    // and keeps the 1 and 0 of the call before.
    EXPECT_EQ(Run("displaymodes m;\nint w;\nint h;\nint r;\nw = -1;\n"
                  "print(m.getVideoMode(1, 2, w, h, r), w, h, r);\n"
                  "print(m.getVideoMode(1, 3, w, h, r), w, h, r);\n"
                  "print(m.getVideoModeIndices(0, 1024, 768, 75, w, h), w, h);\n"
                  "print(m.getVideoModeIndices(1, 1280, 1024, -1, w, h), w, h);\n"
                  "print(m.getVideoModeIndices(1, 1280, 1024, 50, w, h), w, h);\n"),
              "1 1600 1200 85 0 1600 1200 85 1 0 1 1 1 0 0 1 0 ");
}

TEST_F(DisplayModes, FailuresAndReadOnlyMembers)
{
    // Format 2 is one past the end and raises a run-time error instead of returning an empty text.
    // The script stops there, so the later "b" must not show up; the error text has no b of its
    // own.
    const std::string unknownFormat =
        Run("displaymodes m;\nprint(\"a\");\nprint(m.getFormatDesc(2));\nprint(\"b\");\n");
    EXPECT_NE(unknownFormat.find("[run] "), std::string::npos) << unknownFormat;
    EXPECT_NE(unknownFormat.find("getFormatDesc: there is no format 2"), std::string::npos) << unknownFormat;
    EXPECT_EQ(unknownFormat.find('b'), std::string::npos) << unknownFormat;
    // Assigning to the members compiles and runs but has no effect, so the real counts are
    // printed.
    EXPECT_EQ(Run("displaymodes m;\nm.formats = 5;\nm.adapters = 7;\nprint(m.adapters, m.formats);\n"),
              "1 2 ");

    // A list that is not built reads as empty; without any list every member function fails.
    CDisplayModeListD3D9 unbuilt(TestAdapters);
    m_current = &unbuilt;
    EXPECT_EQ(Run("displaymodes m;\nprint(m.adapters, m.formats, m.getFormatCount(0), m.getVideoModeCount(0),"
                  " m.isVideoModeValid(1024, 768, -1), m.applyNewVideoSettings(0, 0, 0, 0, 0, 1));\n"),
              "0 0 0 0 0 0 ");
    m_current = nullptr;
    // Each entry is a complete call with valid argument types, so that it compiles and fails only
    // when run. The variable i fills the places where a function stores results.
    const char* calls[] = {
        "m.getFormatCount(0)",
        "m.getFormatDesc(0)",
        "m.getVideoModeCount(0)",
        "m.getVideoModeDesc(0, 0)",
        "m.getVideoMode(0, 0, i, i, i)",
        "m.getVideoModeFreqCount(0, 0)",
        "m.getVideoModeFreq(0, 0, 0)",
        "m.isVideoModeValid(1024, 768, -1)",
        "m.getVideoModeIndices(0, 1024, 768, -1, i, i)",
        "m.applyNewVideoSettings(0, 0, 0, 0, 0, 1)",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        const std::string out =
            Run(std::string("displaymodes m;\nint i;\nprint(m.adapters);\nprint(") + call + ");\n");
        EXPECT_NE(out.find("[run] "), std::string::npos) << out;
        EXPECT_NE(out.find("there is no display-mode list"), std::string::npos) << out;
    }
    // Neither the unbuilt list nor the missing one may let applyNewVideoSettings post a command or
    // reload images.
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(m_reloads.empty());
}

TEST_F(DisplayModes, ApplyNewVideoSettingsPostsNineValuesIn128Bytes)
{
    struct Case
    {
        const char* call;
        bool windowed;
        std::vector<int32_t> values; // after the code and the window
    };
    // The arguments start with format, mode and rate index. In the first case these are 1, 0 and
    // 1, giving 1024 x 768 at 75 Hz. In the last, 65537 is cut to 16 bits and becomes format 1,
    // and rate index 5 does not exist, so the rate is sent as 0. The two switches after them are
    // reduced to 0 or 1, so -4 and 3 both become 1. Any nonzero last argument, such as 7, sends
    // the command.
    const Case cases[] = {
        {"m.applyNewVideoSettings(1, 0, 1, 1, 3, 1)", false, {1, 1024, 768, 1, 75, 1, 32}},
        {"m.applyNewVideoSettings(0, 1, 0, 0, 0, 7)", true, {0, 1280, 1024, 0, 60, 0, 16}},
        {"m.applyNewVideoSettings(65537, 2, 5, -4, -1, 1)", true, {0, 1600, 1200, 1, 0, 1, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The window state comes from the shared flags and not from the call: the first value
        // after the header is 0 when windowed and 1 otherwise.
        if (c.windowed)
            CGfxEngine::s_ulSharedFlags |= CGfxEngine::SF_WINDOWED;
        else
            CGfxEngine::s_ulSharedFlags &= ~CGfxEngine::SF_WINDOWED;
        m_reloads.clear();
        EXPECT_EQ(Run(std::string("displaymodes m;\nprint(") + c.call + ");\n"), "1 ");
        Msg expected;
        // Two header integers and seven values take 36 bytes. The rest of the fixed-size command
        // has to be zero, so leftover memory in the padding would fail the comparison.
        expected.i32(30).i32(0);
        for (int32_t v : c.values)
            expected.i32(v);
        expected.bytes.resize(kVideoSettingsCommandBytes, 0);
        EXPECT_EQ(Commands(), std::vector<Bytes>{expected.bytes});
        ASSERT_EQ(m_reloads.size(), 1u);
        EXPECT_EQ(m_reloads[0], std::make_pair(c.values[1], c.values[2]));
    }

    // Without bSendToGfxEngine only the GUI hears of the new size; a missing mode does nothing.
    m_reloads.clear();
    // Mode 3 of format 1 and format 2 are both one past the end. They return 0 and must not reload
    // images either, so 1280 x 1024 from the first call stays the only entry.
    EXPECT_EQ(
        Run("displaymodes m;\nprint(m.applyNewVideoSettings(1, 1, 0, 1, 0, 0),"
            " m.applyNewVideoSettings(1, 3, 0, 1, 0, 1), m.applyNewVideoSettings(2, 0, 0, 1, 0, 1));\n"),
        "1 0 0 ");
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(m_reloads, (std::vector<std::pair<int32_t, int32_t>>{{1280, 1024}}));
}

} // namespace
