// Drawing on the generators' RGBA canvas and turning it into 16-bit images and TGA files.
#include "tools/DemoCanvas.h"

#include "gfx/TGAUtility.h"
#include "gfx/TGAUtilityChunkFile.h"
#include "kmgen_lib/ChunkFile.h"
#include "platform/FileReplace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <system_error>

namespace demo {

namespace {

// Paints shapes with smooth edges on a canvas of 32-bit ARGB pixels and turns the result into
// 16-bit images, TGA bytes and files. The drawing methods find how much of each pixel is covered,
// by sampling or from a distance, and leave the colour mixing to blend(). Colours are kept
// unmultiplied by their alpha. ToPureGfx() then reduces alpha to drawn or not drawn, and the TGA
// and frame functions build on it. Chunk files are written beside their target and renamed, so a
// failed write leaves the old file alone.
constexpr int kSamples = 4;

// The shift selects the channel: 24 alpha, 16 red, 8 green, 0 blue.
float Channel(uint32_t c, int shift)
{
    return static_cast<float>((c >> shift) & 0xFF);
}

uint32_t Pack(float a, float r, float g, float b)
{
    // Adding 0.5 before the cut rounds to the nearest integer. Clamping first keeps the largest
    // value at 255.5, which is cut to 255.
    auto q = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
    return (q(a) << 24) | (q(r) << 16) | (q(g) << 8) | q(b);
}

} // namespace

// Alpha is mixed like the colours. Halfway between 0 and 255 is 127.5, which is packed as 128.
uint32_t Mix(uint32_t a, uint32_t b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    auto m = [&](int shift) { return Channel(a, shift) + (Channel(b, shift) - Channel(a, shift)) * t; };
    return Pack(m(24), m(16), m(8), m(0));
}

// Sizes below 1 become 1, so there is at least one pixel. The buffer is sized from the corrected w
// and h, which therefore have to be initialised before it.
Canvas::Canvas(int width, int height, uint32_t fill)
    : w(std::max(width, 1)), h(std::max(height, 1)), px(static_cast<size_t>(w) * h, fill)
{
}

// Replaces the pixel, alpha included, where blend() would mix with it. Points outside the canvas
// are ignored.
void Canvas::set(int x, int y, uint32_t color)
{
    if (x >= 0 && y >= 0 && x < w && y < h)
        px[static_cast<size_t>(y) * w + x] = color;
}

void Canvas::blend(int x, int y, uint32_t color, float coverage)
{
    if (x < 0 || y < 0 || x >= w || y >= h || coverage <= 0.0f)
        return;
    uint32_t& dst = px[static_cast<size_t>(y) * w + x];
    // The common cases without arithmetic: nothing to add, or an opaque colour covering all.
    if ((color >> 24) == 0)
        return;
    if ((color >> 24) == 255 && coverage >= 1.0f) {
        dst = color;
        return;
    }
    // Coverage acts as extra transparency. Opaque white at coverage 0.5 over opaque black gives an
    // alpha of 1 and channels of 127.5, stored as 128.
    const float sa = Channel(color, 24) / 255.0f * std::min(coverage, 1.0f);
    const float da = Channel(dst, 24) / 255.0f;
    const float oa = sa + da * (1.0f - sa);
    if (oa <= 0.0f) {
        dst = 0;
        return;
    }
    // Dividing by the resulting alpha takes the weighting out of the colour again. Over a fully
    // transparent pixel this leaves the new colour unchanged, with alpha sa, so no dark fringe
    // appears.
    auto c = [&](int shift) { return (Channel(color, shift) * sa + Channel(dst, shift) * da * (1.0f - sa)) / oa; };
    dst = Pack(oa * 255.0f, c(16), c(8), c(0));
}

void Canvas::fillRect(int x, int y, int width, int height, uint32_t color)
{
    for (int j = std::max(y, 0); j < std::min(y + height, h); ++j)
        for (int i = std::max(x, 0); i < std::min(x + width, w); ++i)
            blend(i, j, color);
}

void Canvas::gradientRect(int x, int y, int width, int height, uint32_t c0, uint32_t c1)
{
    for (int j = 0; j < height; ++j) {
        // The first row gets c0 and the last exactly c1, hence height - 1. A single row takes c0,
        // which avoids a division by zero.
        const uint32_t c = Mix(c0, c1, height > 1 ? static_cast<float>(j) / (height - 1) : 0.0f);
        for (int i = 0; i < width; ++i)
            blend(x + i, y + j, c);
    }
}

void Canvas::frameRect(int x, int y, int width, int height, int thickness, uint32_t color)
{
    fillRect(x, y, width, thickness, color);
    fillRect(x, y + height - thickness, width, thickness, color);
    // The sides leave out the rows that the top and bottom bars have filled. Otherwise a
    // translucent colour would be blended twice in the corners. This holds as long as twice the
    // thickness fits into the width and the height.
    fillRect(x, y + thickness, thickness, height - 2 * thickness, color);
    fillRect(x + width - thickness, y + thickness, thickness, height - 2 * thickness, color);
}

// The box only limits which pixels are visited; inside() decides. Each pixel is tested at 16
// points, at offsets 0.125, 0.375, 0.625 and 0.875 both ways, so 8 hits give a coverage of 0.5.
template <class Inside> void Canvas::shape(float x0, float y0, float x1, float y1, uint32_t color, Inside inside)
{
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(w - 1, static_cast<int>(std::ceil(x1)));
    const int iy1 = std::min(h - 1, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    if (inside(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples))
                        ++hits;
            if (hits)
                blend(x, y, color, static_cast<float>(hits) / (kSamples * kSamples));
        }
}

void Canvas::roundRect(float x, float y, float width, float height, float radius, uint32_t color)
{
    // Without this limit the lower bounds of the clamps below could exceed the upper ones, which
    // std::clamp does not allow.
    radius = std::min({radius, width / 2, height / 2});
    shape(x, y, x + width, y + height, color, [&](float px_, float py) {
        if (px_ < x || py < y || px_ > x + width || py > y + height)
            return false;
        // The nearest point of the rectangle shrunk by the radius. Measuring the distance from it
        // rounds the corners and leaves the sides straight.
        const float cx = std::clamp(px_, x + radius, x + width - radius);
        const float cy = std::clamp(py, y + radius, y + height - radius);
        const float dx = px_ - cx, dy = py - cy;
        return dx * dx + dy * dy <= radius * radius;
    });
}

// Coverage of a pixel by a round edge at distance d from the centre: exact enough for these sizes
// and far cheaper than sampling.
static float EdgeCoverage(float d, float r0, float r1)
{
    // The first factor fades the outer edge, the second the inner one, each across one pixel. With
    // r1 = 10, a distance of 9.5 gives 1, 10 gives 0.5 and 10.5 gives 0.
    return std::clamp(r1 - d + 0.5f, 0.0f, 1.0f) * std::clamp(d - r0 + 0.5f, 0.0f, 1.0f);
}

void Canvas::disc(float cx, float cy, float r, uint32_t color)
{
    // An inner radius of -1 keeps the inner factor at 1 even at distance 0, so the disc has no
    // hole.
    ring(cx, cy, -1.0f, r, color);
}

void Canvas::ring(float cx, float cy, float r0, float r1, uint32_t color, float a0, float a1)
{
    const bool full = a1 - a0 >= 360.0f;
    // One pixel of margin on each side leaves room for the soft edge, which reaches half a pixel
    // past the radius.
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - r1 - 1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - r1 - 1)));
    const int x1 = std::min(w - 1, static_cast<int>(std::ceil(cx + r1 + 1)));
    const int y1 = std::min(h - 1, static_cast<int>(std::ceil(cy + r1 + 1)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            const float coverage = EdgeCoverage(std::sqrt(dx * dx + dy * dy), r0, r1);
            if (coverage <= 0.0f)
                continue;
            if (!full) {
                float a = std::atan2(dy, dx) * 180.0f / std::numbers::pi_v<float>;
                // atan2 gives -180 to 180 degrees, so the angle is raised by whole turns until it
                // reaches a0. For an arc from 300 to 420, a pixel at 30 degrees becomes 390 and is
                // drawn. Angles are never lowered, so a0 should not be below -180.
                while (a < a0)
                    a += 360.0f;
                if (a > a1)
                    continue;
            }
            blend(x, y, color, coverage);
        }
}

void Canvas::line(float x0, float y0, float x1, float y1, float thickness, uint32_t color)
{
    const float r = thickness / 2;
    const float vx = x1 - x0, vy = y1 - y0;
    const float len2 = vx * vx + vy * vy;
    shape(std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r, color,
          [&](float x, float y) {
              // The position of the nearest point along the line, 0 at its start and 1 at its end.
              // The clamp gives the line round ends, and a line of no length becomes a dot.
              float t = len2 > 0 ? ((x - x0) * vx + (y - y0) * vy) / len2 : 0.0f;
              t = std::clamp(t, 0.0f, 1.0f);
              const float dx = x - (x0 + t * vx), dy = y - (y0 + t * vy);
              return dx * dx + dy * dy <= r * r;
          });
}

void Canvas::polygon(const std::vector<Point>& points, uint32_t color)
{
    if (points.size() < 3)
        return;
    float x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const Point& p : points) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    shape(x0, y0, x1, y1, color, [&](float x, float y) {
        bool in = false;
        // Starting j at the last point adds the edge that closes the outline.
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Point& a = points[i];
            const Point& b = points[j];
            // Counts the edges crossed by a ray from the point towards larger x; an odd count
            // means inside. Horizontal edges fail the first test, so the division never has a zero
            // divisor.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                in = !in;
        }
        return in;
    });
}

void Canvas::draw(const Canvas& other, int x, int y)
{
    // Parts that fall outside the canvas are dropped by blend(), so x and y may be negative.
    for (int j = 0; j < other.h; ++j)
        for (int i = 0; i < other.w; ++i)
            blend(x + i, y + j, other.at(i, j));
}

ImagePtr ToPureGfx(const Canvas& canvas, int16_t hotX, int16_t hotY, bool dither)
{
    // Thresholds of 0 to 15, halved to 0 to 7, stay below the 8 levels that one 5-bit step spans.
    // A channel of 100 gives 12 without dither; with it, half of the pixels reach 104 and give 13.
    static constexpr uint32_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    ImagePtr image(pureGfx_create(2, static_cast<int16_t>(canvas.width()), static_cast<int16_t>(canvas.height()),
                                  nullptr));
    image->uFormat = PGA_FORMAT16BIT | PGA_FORMAT0555;
    image->sHotX = hotX;
    image->sHotY = hotY;
    uint16_t* out = image->pixels16();
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const uint32_t c = canvas.at(x, y);
            uint16_t p = 0;
            // The pixel value 0 stands for transparent. Alpha below 128 ends there, while an
            // opaque pixel that comes out as 0 is raised to 1, the darkest blue, to remain
            // visible.
            if ((c >> 24) >= 128) {
                const uint32_t add = dither ? kBayer[y & 3][x & 3] / 2 : 0;
                // The limit is needed with dither: 255 + 7 shifted down gives 32, which would
                // spill into the next channel.
                auto five = [&](int shift) { return std::min<uint32_t>(31, (((c >> shift) & 0xFF) + add) >> 3); };
                p = static_cast<uint16_t>((five(16) << 10) | (five(8) << 5) | five(0));
                if (p == 0)
                    p = 1;
            }
            // Rows are sRowLen pixels apart, which need not equal the width.
            out[static_cast<size_t>(y) * image->sRowLen + x] = p;
        }
    return image;
}

std::vector<uint8_t> ToTgaFile(const PureGfx& image)
{
    std::vector<uint8_t> out(TGA_HEADER_SIZE);
    pureGfx_makeTGAHeader(&image, out.data());
    std::vector<uint8_t> data;
    pureGfx_createTGAData(&image, data);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> ToTgaFile(const Canvas& canvas, int16_t hotX, int16_t hotY, bool dither)
{
    // The temporary image lives until the end of this statement, long enough for the call to read
    // it.
    return ToTgaFile(*ToPureGfx(canvas, hotX, hotY, dither));
}

bool SaveImageFrames(km::CChunkFile& file, const std::vector<Canvas>& frames)
{
    for (size_t frame = 0; frame < frames.size(); ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "img%02d", static_cast<int>(frame));
        // The first frame opens a level below the current chunk and the others follow beside it as
        // "img01", "img02" and so on. The final step up returns to the caller's chunk, so the list
        // must hold at least one frame.
        if (!(frame == 0 ? file.addSubChunk(name) : file.addChunk(name)) ||
            !CTGAUtilityChunkFile::save(ToPureGfx(frames[frame]).get(), file))
            return false;
    }
    return file.gotoParentChunk();
}

// A path without a folder needs nothing. A folder that already exists is no error, since
// create_directories() then leaves the code clear.
bool MakeParentFolders(const std::string& path, std::string* error)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty())
        return true;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec && error)
        *error = "cannot create folder '" + parent.string() + "': " + ec.message();
    return !ec;
}

bool WriteChunkFileAtomically(const std::string& path, std::string* error,
                              const std::function<bool(km::CChunkFile&)>& write)
{
    if (!MakeParentFolders(path, error))
        return false;
    // In the same folder as the target, so the rename does not have to cross file systems.
    const std::string temp = path + ".new";
    bool ok;
    {
        // The block ends the file's life before the rename. The error text is fetched before
        // close(), while the file still holds it.
        km::CChunkFile file;
        ok = file.open(temp.c_str(), km::CChunkFile::kCreate) && write(file);
        if (!ok && error)
            *error = "cannot write '" + path + "': " + file.getErrorText();
        file.close();
    }
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp, path, ec);
        if (ec && error)
            *error = "cannot write '" + path + "': " + ec.message();
        ok = !ec;
    }
    // Removes the half-written file. ec can be reused because its message has already been copied,
    // and a failed removal does not change the result.
    if (!ok)
        std::filesystem::remove(temp, ec);
    return ok;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    if (!MakeParentFolders(path, error))
        return false;
    // The view carries its length, so zero bytes in the data do not end it early.
    if (platform::ReplaceFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return true;
    if (error)
        *error = "cannot write '" + path + "'";
    return false;
}

// The state must start nonzero, because shifting and combining zero gives zero for ever.
uint32_t Noise::next()
{
    // xorshift32: small, fast and the same everywhere.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

float Noise::signedUnit()
{
    // Uses 24 bits, which a float holds exactly: 0 gives -1, 0x800000 gives 0, and the largest
    // value stays just below 1.
    return static_cast<float>(next() & 0xFFFFFF) / static_cast<float>(0x800000) - 1.0f;
}

} // namespace demo
