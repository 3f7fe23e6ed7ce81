// Link lines: the base line's width and colour from the intensity, the overlays of each style in
// their order, and the end discs.
#include "units/LinkLines.h"

#include "kmgen_lib/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace km;

namespace {

// Each line as "flat|ground mode colour width a-c xd", each disc as "disc".
class RecordingSurface : public LinkLineSurface
{
public:
    std::vector<std::string> lines;

    // The setters only store their value. A line is recorded with whatever mode, colour and width
    // were set last, so the text also checks that they were set before the draw.
    void setDrawMode(int16_t m) override { mode = m; }
    void setColor(uint32_t argb) override { colour = argb; }
    void setLineWidth(int32_t w) override { width = w; }
    void setShapeScale(float) override {}
    // The second coordinate and the four end point values are ignored, so these tests say nothing
    // about where a line lies.
    void flatLine(float a, float, float c, float d, int32_t, int32_t, int32_t, int32_t) override
    {
        record("flat", a, c, d);
    }
    void groundLine(float a, float, float c, float d, int32_t, int32_t, int32_t, int32_t) override
    {
        record("ground", a, c, d);
    }
    void endDisc(int32_t, int32_t) override { lines.push_back("disc"); }

    // Left public because the width test reads the value that remains after drawing has finished.
    int16_t mode = 0;
    uint32_t colour = 0;
    int32_t width = 0;

private:
    void record(const char* kind, float a, float c, float d)
    {
        char text[96];
        std::snprintf(text, sizeof text, "%s %d %08X %d %.3f-%.3f x%g", kind, mode, colour, width, a, c, d);
        lines.push_back(text);
    }
};

class LinkLines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LinkLineHooks& h = GetLinkLineHooks();
        // The hooks are shared by the whole program. The copy is put back in TearDown so that the
        // fixed colour and brightness do not reach other tests.
        saved = h;
        h = LinkLineHooks{};
        h.lineColour = [](int16_t) { return 0xff204060u; };
        h.brightness = [](int16_t) { return 2.0f; };
    }
    void TearDown() override { GetLinkLineHooks() = saved; }

    LinkLineHooks saved;
};

TEST_F(LinkLines, BaseLineWidthFollowsTheIntensity)
{
    struct Case
    {
        float intensity;
        bool active;
        int32_t width;
    };
    // An active line is 48 wide divided by the intensity: 48 / 0.5 = 96 and 48 / 2 = 24. An idle
    // line is 16 wide. Zero and values that are not finite fall back to 48 when active, and the
    // idle row with -1 keeps its 16.
    const Case cases[] = {
        {0.5f, true, 96},
        {1.0f, false, 16},
        {2.0f, true, 24},
        // A flicker value that would divide by nothing draws the steady line.
        {0.0f, true, 48},
        {-1.0f, false, 16},
        {std::numeric_limits<float>::quiet_NaN(), true, 48},
        {std::numeric_limits<float>::infinity(), true, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intensity);
        RecordingSurface s;
        DrawLinkLine(s, 1, 0, 0, 0, 100, 50, c.intensity, c.active);
        ASSERT_FALSE(s.lines.empty());
        int32_t width = 0;
        // The colour is skipped and not counted, so a result of 1 means the width was read. The
        // literal start also demands a flat line in draw mode 1.
        ASSERT_EQ(std::sscanf(s.lines.front().c_str(), "flat 1 %*x %d", &width), 1) << s.lines.front();
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(s.width, 1) << "the width is reset at the end";
    }
    // The colour: the line colour lifted by the brightness, then by the intensity (half of it idle).
    RecordingSurface s;
    // Idle at intensity 1 gives a second factor of 0.5. The expected text applies the same scaling
    // function in the same two steps, so any rounding between them agrees.
    DrawLinkLine(s, 1, 0, 0, 0, 100, 50, 1.0f, false);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08X",
                  do_color_scaleRgb(do_color_scaleRgb(0xff204060u, 2.0f), 0.5f));
    EXPECT_NE(s.lines.front().find(expected), std::string::npos) << s.lines.front();
}

TEST_F(LinkLines, EachStyleDrawsItsOverlaysInOrder)
{
    struct Case
    {
        int32_t style;
        bool active;
        std::vector<std::string> lines;
    };
    // The base line always comes first, 16 wide when idle. Active it is 48, or 32 for style 3,
    // which draws on the ground and has no end discs. Style 7 has no overlays of its own and shows
    // what remains: the base line and four discs.
    const std::vector<Case> cases = {
        {1, false, {"flat 1 * 16 0.875-1.000 x1", "flat 1 FF202020 1 0.875-1.000 x1"}},
        {1,
         true,
         {"flat 1 * 48 0.875-1.000 x1", "flat 1 FF808080 8 0.000-0.125 x1",
          "flat 1 FF808080 20 0.000-0.125 x1", "flat 1 FF404040 32 0.000-0.125 x1", "disc", "disc", "disc",
          "disc"}},
        {2, false, {"flat 1 * 16 0.875-1.000 x1", "flat 1 FF808080 8 0.875-1.000 x1"}},
        {2,
         true,
         {"flat 1 * 48 0.875-1.000 x1", "flat 1 FFFFFFFF 10 0.625-0.750 x20",
          "flat 1 FFFFFFFF 5 0.625-0.750 x20", "flat 1 FF808080 16 0.250-0.375 x1",
          "flat 1 FF808080 24 0.250-0.375 x2", "flat 1 FF808080 24 0.250-0.375 x2", "disc", "disc", "disc",
          "disc"}},
        {3, false, {"ground 1 * 16 0.750-0.875 x6", "ground 2 FFA0A0A0 3 0.750-0.875 x2"}},
        {3,
         true,
         {"ground 1 * 32 0.750-0.875 x6", "ground 2 FFA0A0A0 3 0.750-0.875 x2",
          "ground 4 FFFFFFFF 5 0.625-0.750 x12"}},
        {7, true, {"flat 1 * 48 0.875-1.000 x1", "disc", "disc", "disc", "disc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + (c.active ? " active" : " idle"));
        RecordingSurface s;
        // Intensity 1 leaves the active base width undivided, so the widths in the table are the
        // plain ones.
        DrawLinkLine(s, 1, c.style, 10, 10, 200, 90, 1.0f, c.active);
        // This stops the test on a wrong count, because the loop below indexes both lists by the
        // expected length.
        ASSERT_EQ(s.lines.size(), c.lines.size()) << ::testing::PrintToString(s.lines);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            // The base line's colour depends on the party's; "*" stands for it.
            std::string got = s.lines[i];
            // The colour follows the second space and is eight digits long: "flat 1 FF4080C0 16"
            // becomes "flat 1 * 16". Overlay colours stay as they are and are compared exactly.
            if (i == 0)
                got.replace(got.find(' ', got.find(' ') + 1) + 1, 8, "*");
            EXPECT_EQ(got, c.lines[i]) << i;
        }
    }
}

} // namespace
