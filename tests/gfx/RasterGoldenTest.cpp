// Golden images of the software back-end drawn through the sub-API on a 64x64 frame buffer.
#include "SubApiTestSupport.h"

#include <cmath>

using gfxtest::SubApiFixture;

namespace {

// round(x * a / 255); the half-way case cannot occur because 255 is odd.
uint32_t Mul(uint32_t x, uint32_t a)
{
    // Adding 255 before dividing by 510 is the same as adding one half to x * a / 255 and cutting
    // off. For x = 64 and a = 128 this is (16384 + 255) / 510 = 32.
    return (2 * x * a + 255) / 510;
}

uint32_t Channel(uint32_t c, int shift)
{
    return (c >> shift) & 255;
}

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r << 16 | g << 8 | b;
}

// Gives each texel of an image up to 255 wide and high its own colour, so that a sample off by one
// texel shows. The + 1 keeps red and green above 0, apart from the cleared background.
uint32_t UniqueTexel(int x, int y)
{
    return 0xFF000000u | uint32_t(x + 1) << 16 | uint32_t(y + 1) << 8 | 0x80u;
}

class RasterGolden : public SubApiFixture
{
};

} // namespace

TEST_F(RasterGolden, PointSampledSpriteLandsOneToOneAtTheNearestPixel)
{
    // A 10x6 image in a 64x64 cache at slot (8, 4) with its one-texel border, texel biases 0.
    kmgTexture cache = makeTexture(64, 64, UniqueTexel);
    kmgVC sprite = quad(10, 6, 9 / 64.0f, 5 / 64.0f, 19 / 64.0f, 11 / 64.0f);
    const struct
    {
        float x, y;
    } cases[] = {{5, 7}, {5.4f, 7.3f}, {5.6f, 7.0f}, {5.0f, 6.5f}, {-3, -2}, {58, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
        clear(0);
        api.state_setPreset(12);
        api.pipe_setTextureFactor(0xFFFFFFFF);
        api.pipe_setTexture(&cache);
        placeAt(c.x, c.y);
        ASSERT_EQ(api.pipe_renderVC(&sprite, KMG_PT_TRIANGLESTRIP), 0);
        // The first column covered is the first whose centre x + 0.5 is not left of the sprite's
        // edge. For 5.4 that is ceil(4.9) = 5; for 6.5 a centre exactly on the edge counts as
        // inside: ceil(6.0) = 6.
        const int ox = int(std::ceil(c.x - 0.5)), oy = int(std::ceil(c.y - 0.5));
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const bool inside = x >= ox && x < ox + 10 && y >= oy && y < oy + 6;
                const uint32_t want = inside ? UniqueTexel(9 + x - ox, 5 + y - oy) & 0xFFFFFF : 0;
                wrong += pixel(x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
        api.pipe_setTexture(nullptr);
    }
}

TEST_F(RasterGolden, AlphaTestDropsOnlyFullyTransparentTexels)
{
    // Alpha is 0 on every third diagonal, otherwise 1 in odd columns and 255 in even ones. Alpha 1
    // is the smallest value that the test has to keep.
    auto texel = [](int x, int y) -> uint32_t {
        const uint32_t alpha = (x + y) % 3 == 0 ? 0 : (x % 2 ? 1 : 255);
        return alpha << 24 | Rgb(40 + x * 20, 200 - y * 20, 99);
    };
    kmgTexture tex = makeTexture(8, 8, texel);
    kmgVC q = quad(8, 8);
    // The alpha tested is texel alpha times factor alpha. With factor alpha 1, texel alpha 1
    // becomes Mul(1, 1) = 0 and drops out, while 255 becomes 1 and stays, hence the limit 255. A
    // limit of 0 means that no texel is dropped.
    const struct
    {
        int preset;
        uint32_t factor;
        uint32_t minAlpha; // texel alpha that still passes
    } cases[] = {{12, 0xFFFFFFFF, 1}, {10, 0xFFFFFFFF, 0}, {12, 0x01FFFFFF, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preset << " " << std::hex << c.factor);
        clear(0x123456);
        api.state_setPreset(int16_t(c.preset));
        api.pipe_setTextureFactor(c.factor);
        api.pipe_setTexture(&tex);
        placeAt(3, 2);
        api.pipe_renderVC(&q, KMG_PT_TRIANGLESTRIP);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool keyed = (texel(x, y) >> 24) < c.minAlpha;
                EXPECT_EQ(pixel(3 + x, 2 + y), keyed ? 0x123456u : (texel(x, y) & 0xFFFFFF)) << x << "," << y;
            }
        EXPECT_EQ(pixel(2, 2), 0x123456u);
        EXPECT_EQ(pixel(11, 9), 0x123456u);
        api.pipe_setTexture(nullptr);
    }
}

TEST_F(RasterGolden, BlendModesFollowTheirRules)
{
    const uint32_t bg = Rgb(0xC0, 0x80, 0x40);
    // Alpha runs from 0 to 255 in steps of 17 along x, red and green in opposite directions along
    // y, so one draw pairs 16 alphas with 16 colours.
    auto texel = [](int x, int y) -> uint32_t {
        return uint32_t(x * 17) << 24 | Rgb(y * 17, 255 - y * 17, 0x33);
    };
    kmgTexture tex = makeTexture(16, 16, texel);
    kmgVC q = quad(16, 16);
    struct Case
    {
        int preset;
        uint32_t factor;
        uint32_t (*expect)(uint32_t src, uint32_t dst);
    };
    const Case cases[] = {
        {23, 0xFFFFFFFF, // additive with the alpha test
         [](uint32_t s, uint32_t d) {
             const uint32_t a = s >> 24;
             if (a == 0)
                 return d;
             // The scaled source is rounded before it is added, and each sum stops at 255: full
             // red at full alpha on 0xC0 would give 447.
             return Rgb(std::min(255u, Mul(Channel(s, 16), a) + Channel(d, 16)),
                        std::min(255u, Mul(Channel(s, 8), a) + Channel(d, 8)),
                        std::min(255u, Mul(Channel(s, 0), a) + Channel(d, 0)));
         }},
        {24, 0xFFFFFFFF, // darkening: target x (1 - source colour)
         [](uint32_t s, uint32_t d) {
             return Rgb(Mul(Channel(d, 16), 255 - Channel(s, 16)), Mul(Channel(d, 8), 255 - Channel(s, 8)),
                        Mul(Channel(d, 0), 255 - Channel(s, 0)));
         }},
        {25, 0xFFFFFFFF, // alpha blending
         [](uint32_t s, uint32_t d) {
             const uint32_t a = s >> 24;
             // Both products are rounded on their own. No clamp is needed, since the largest sum,
             // with both colours at 255, is a + (255 - a) = 255.
             return Rgb(Mul(Channel(s, 16), a) + Mul(Channel(d, 16), 255 - a),
                        Mul(Channel(s, 8), a) + Mul(Channel(d, 8), 255 - a),
                        Mul(Channel(s, 0), a) + Mul(Channel(d, 0), 255 - a));
         }},
        {25, 0x80FF8040, // alpha blending of texture x factor
         [](uint32_t s, uint32_t d) {
             const uint32_t a = Mul(s >> 24, 0x80);
             const uint32_t r = Mul(Channel(s, 16), 0xFF), g = Mul(Channel(s, 8), 0x80),
                            b = Mul(Channel(s, 0), 0x40);
             return Rgb(Mul(r, a) + Mul(Channel(d, 16), 255 - a), Mul(g, a) + Mul(Channel(d, 8), 255 - a),
                        Mul(b, a) + Mul(Channel(d, 0), 255 - a));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset << " factor " << std::hex << c.factor);
        clear(bg);
        api.state_setPreset(int16_t(c.preset));
        api.pipe_setTextureFactor(c.factor);
        api.pipe_setTexture(&tex);
        placeAt(10, 20);
        api.pipe_renderVC(&q, KMG_PT_TRIANGLESTRIP);
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                wrong += pixel(10 + x, 20 + y) != c.expect(texel(x, y), bg);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(pixel(9, 20), bg);
        EXPECT_EQ(pixel(26, 35), bg);
        api.pipe_setTexture(nullptr);
    }
}

TEST_F(RasterGolden, LineStripLightsOnePixelPerStepAndLeavesTheEndPoint)
{
    const char* golden[] = {
        "................", //
        "................", //
        "..###########...", //
        "............#...", //
        "............#...", //
        "............#...", //
        "............#...", //
        "............#...", //
        "............#...", //
        "..........##....", //
        "........##......", //
        ".......#........", //
        ".....##.........", //
        "...##...........", //
        "................", //
        "................", //
    };
    api.state_setPreset(2);
    // The segments are 10, 7 and 9 pixels long along their longer axis, and the picture holds 26
    // lit pixels. Row 14, where the last vertex lies, stays dark.
    kmgVC strip = chunk({2, 2, 12, 2, 12, 9, 3, 14}, {}, {0xFFFFFFFF});
    ASSERT_EQ(api.pipe_renderVC(&strip, KMG_PT_LINESTRIP), 0);
    for (int y = 0; y < 16; ++y) {
        std::string row;
        for (int x = 0; x < 16; ++x)
            row += pixel(x, y) == 0xFFFFFF ? '#' : pixel(x, y) == 0 ? '.' : '?';
        EXPECT_EQ(row, golden[y]) << "row " << y;
    }
}

namespace {

// Whether a pixel centre lies inside a convex polygon (vertices in quarter pixels, clockwise on screen),
// with the left and top edges inside: the centre is nudged right by e and down by e*e.
bool CoveredByConvex(const std::vector<std::pair<int, int>>& poly, int px, int py)
{
    const int cx = 4 * px + 2, cy = 4 * py + 2;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto [ax, ay] = poly[i];
        const auto [bx, by] = poly[(i + 1) % poly.size()];
        // e is the cross product of the edge and the way to the centre. With y pointing down and
        // the vertices clockwise it is positive inside, so one negative value settles the matter.
        const long e = long(bx - ax) * (cy - ay) - long(by - ay) * (cx - ax);
        const long ex = -(by - ay), ey = bx - ax; // gradients of e along x and y
        // A centre on an edge counts as inside if the nudge would raise e. The centre (162, 82)
        // lies on the diamond's edge from (160, 80) to (208, 128); ex is -48 there, so it is left
        // out, while the opposite edge with ex = 48 keeps its centres.
        if (e < 0 || (e == 0 && (ex < 0 || (ex == 0 && ey <= 0))))
            return false;
    }
    return true;
}

} // namespace

TEST_F(RasterGolden, FanCoversEveryPixelOfItsPolygonExactlyOnce)
{
    // Additive blending of a half-transparent colour shows any pixel drawn twice.
    const uint32_t color = 0x80402010;
    // One draw gives (32, 16, 8); a second would add the same again, and a gap would leave 0.
    const uint32_t once = Rgb(Mul(0x40, 0x80), Mul(0x20, 0x80), Mul(0x10, 0x80));
    const std::vector<std::vector<std::pair<int, int>>> polygons = {
        {{8, 8}, {56, 8}, {56, 56}, {8, 56}},            // axis-aligned square
        {{160, 80}, {208, 128}, {160, 176}, {112, 128}}, // diamond: centres on its edges
        {{90, 150}, {171, 161}, {201, 210}, {150, 245}, {70, 230}, {41, 190}}, // fractional hexagon
    };
    api.state_setPreset(1);
    for (const auto& poly : polygons) {
        clear(0);
        api.state_setPreset(1);
        double sx = 0, sy = 0;
        for (auto [x, y] : poly) {
            sx += x / 4.0;
            sy += y / 4.0;
        }
        // The mean of the corners lies inside a convex polygon and serves as the hub. The rim loop
        // runs one step past the end to repeat the first corner, which closes the fan.
        std::vector<float> xys = {float(sx / poly.size()), float(sy / poly.size())};
        for (size_t i = 0; i <= poly.size(); ++i) {
            xys.push_back(poly[i % poly.size()].first / 4.0f);
            xys.push_back(poly[i % poly.size()].second / 4.0f);
        }
        kmgVC fan = chunk(xys, {}, {color});
        ASSERT_EQ(api.pipe_renderVC(&fan, KMG_PT_TRIANGLEFAN), 0);
        int wrong = 0, covered = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const bool in = CoveredByConvex(poly, x, y);
                covered += in;
                wrong += pixel(x, y) != (in ? once : 0u);
            }
        EXPECT_GT(covered, 100);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(RasterGolden, TextureMatrixScrollsAndWraps)
{
    kmgTexture tex = makeTexture(8, 8, UniqueTexel);
    kmgVC q = quad(16, 16, 0, 0, 2, 2);
    for (int preset : {12, 13}) { // point and linear: whole-texel steps at texel centres read the same
        SCOPED_TRACE(preset);
        clear(0);
        api.state_setPreset(int16_t(preset));
        api.pipe_setTextureFactor(0xFFFFFFFF);
        api.pipe_setTexture(&tex);
        api.matrix_setIdentity();
        // 0.25 of 8 texels moves the image by 2, and -0.5 by -4, which wraps to the same place as
        // +4. Pixel (4, 4) therefore shows texel (2, 4). The offset must be in the matrix before
        // pipe_setTextureMatrix applies it.
        api.matrix_offsetUV(0.25f, -0.5f);
        api.pipe_setTextureMatrix();
        placeAt(4, 4);
        api.pipe_renderVC(&q, KMG_PT_TRIANGLESTRIP);
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                wrong += pixel(4 + x, 4 + y) != (UniqueTexel((x + 2) % 8, (y + 4) % 8) & 0xFFFFFF);
        EXPECT_EQ(wrong, 0);
        api.pipe_setTexture(nullptr);
    }
}

TEST_F(RasterGolden, LinearSamplingBlendsNeighboursAcrossTheWrap)
{
    kmgTexture tex = makeTexture(2, 1, [](int x, int) { return x == 0 ? 0xFF000000u : 0xFFFFFFFFu; });
    kmgVC q = quad(4, 1);
    api.state_setPreset(11);
    api.pipe_setTextureFactor(0xFFFFFFFF);
    api.pipe_setTexture(&tex);
    placeAt(0, 0);
    api.pipe_renderVC(&q, KMG_PT_TRIANGLESTRIP);
    // Centres at u x 2 = 0.25, 0.75, 1.25, 1.75 texels; the first one reaches back to the last texel.
    const uint32_t want[] = {64, 64, 191, 191};
    // Texel centres lie at 0.5 and 1.5. The sample at 0.25 takes a quarter of the white texel from
    // across the wrap, 63.75 or 64, and the one at 0.75 a quarter of it directly. The last two are
    // three quarters white, 191.25 or 191.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(pixel(x, 0), Rgb(want[x], want[x], want[x])) << x;
}

TEST_F(RasterGolden, GouraudColoursInterpolateAtPixelCentres)
{
    api.state_setPreset(2);
    // Red climbs by 252 over 63 pixels, 4 per pixel, and the centre half a pixel in adds 2, so x =
    // 0 reads 2 and x = 62 reads 250.
    kmgVC q = chunk({0, 0, 63, 0, 0, 4, 63, 4}, {}, {0xFF000000, 0xFFFC0000, 0xFF000000, 0xFFFC0000});
    api.pipe_renderVC(&q, KMG_PT_TRIANGLESTRIP);
    for (int x = 0; x < 63; ++x)
        EXPECT_EQ(pixel(x, 2), Rgb(4 * x + 2, 0, 0)) << x;
    EXPECT_EQ(pixel(63, 2), 0u);
}

TEST_F(RasterGolden, DrawsStayInsideTheViewport)
{
    setClip(10, 12, 20, 8);
    api.state_setPreset(7);
    api.pipe_setTextureFactor(0xFFFFFFFF);
    // Screen coordinates far beyond the viewport: a quad, a line and a triangle that needs clipping.
    kmgVC q = chunk({-50, -50, 100, -50, -50, 100, 100, 100}, {}, {});
    api.pipe_renderVC(&q, KMG_PT_TRIANGLESTRIP);
    // The ends lie two thousand million pixels apart, so the line has to be cut to the viewport
    // before it is walked pixel by pixel.
    kmgVC far = chunk({-1e9f, 15, 1e9f, 15}, {}, {});
    api.pipe_renderVC(&far, KMG_PT_LINESTRIP);
    kmgVC huge = chunk({-1e7f, 13, 1e7f, 13, 15, 1e7f}, {}, {});
    api.pipe_renderVC(&huge, KMG_PT_TRIANGLESTRIP);
    int inside = 0, outside = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool in = x >= 10 && x < 30 && y >= 12 && y < 20;
            (in ? inside : outside) += pixel(x, y) == 0xFFFFFF;
        }
    // The quad alone fills all 160 viewport pixels; the line and the triangle drawn over it must
    // add none outside.
    EXPECT_EQ(inside, 20 * 8);
    EXPECT_EQ(outside, 0);
}
