// Drawing the demo sprites: cursors, menu pieces, markers, textures, glyphs, the logo and the
// menu background, and writing them into the archive, the cursor sets and the GUI's pictures.
#include "tools/DemoSprites.h"

#include "tools/DemoFont.h"
#include "gfx/GfxSet.h"
#include "gfx/MtuArchive.h"
#include "gfx/TGAUtilityChunkFile.h"
#include "kmgen_lib/ChunkFile.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <system_error>

namespace demo {

namespace {

// Angles in this code are in degrees and are multiplied by this for the trigonometric calls. With
// y growing downward, a positive turn runs clockwise on the picture and -90 points straight up.
constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
const uint32_t kWhite = Rgb(255, 255, 255);
const uint32_t kOutline = Rgb(16, 20, 28);
const uint32_t kGold = Rgb(255, 210, 100);
const uint32_t kSteel = Rgb(90, 130, 170);
const uint32_t kPanel = Rgb(20, 36, 52);

// The pointer's outline, tip at the origin, for a scale of 1 (about 12 x 19 pixels).
std::vector<Point> ArrowShape(float x, float y, float s)
{
    // The points run around the outline from the tip, down the left edge, around the tail and back
    // along the right. The outline is concave at (4, 12.5) and (7, 11), so the order of the points
    // matters.
    const float p[][2] = {{0, 0}, {0, 16}, {4, 12.5f}, {7, 19}, {10, 17.5f}, {7, 11}, {12, 11}};
    std::vector<Point> out;
    for (const auto& q : p)
        out.push_back({x + q[0] * s, y + q[1] * s});
    return out;
}

// A filled shape with a dark edge: the shape drawn offset in eight directions, then itself.
void OutlinedPolygon(Canvas& c, const std::vector<Point>& shape, float edge, uint32_t fill)
{
    for (int d = 0; d < 8; ++d) {
        // Each pass starts from a fresh copy of the shape, so the eight offsets do not add up.
        // Together the moved copies form a rim about `edge` pixels wide, and the fill has to come
        // last to cover its inside.
        std::vector<Point> moved = shape;
        for (Point& p : moved) {
            p.x += edge * std::cos(d * 45 * kDegree);
            p.y += edge * std::sin(d * 45 * kDegree);
        }
        c.polygon(moved, kOutline);
    }
    c.polygon(shape, fill);
}

void Arrow(Canvas& c, float x, float y, float s, uint32_t fill)
{
    // The rim grows with the scale but never drops below one pixel: scale 1 gives 1 pixel, scale 2
    // gives 1.5.
    OutlinedPolygon(c, ArrowShape(x, y, s), std::max(1.0f, s * 0.75f), fill);
}

// A regular polygon around (cx, cy), turned by `angle` degrees.
std::vector<Point> Star(float cx, float cy, float r0, float r1, int points, float angle)
{
    // Corners alternate between radius r0 and r1, beginning with an r0 corner at `angle`. With 5
    // points and -90 degrees the corners are 36 degrees apart, and the first tip points up.
    std::vector<Point> out;
    for (int i = 0; i < 2 * points; ++i) {
        const float a = (angle + i * 180.0f / points) * kDegree;
        const float r = i % 2 ? r1 : r0;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

// Draws a spoke: a line along the ray at `angle` degrees, from distance r0 to distance r1 from the
// centre.
void Tick(Canvas& c, float cx, float cy, float r0, float r1, float angle, float width, uint32_t color)
{
    const float a = angle * kDegree;
    c.line(cx + r0 * std::cos(a), cy + r0 * std::sin(a), cx + r1 * std::cos(a), cy + r1 * std::sin(a), width, color);
}

// Halves a canvas by averaging 2 x 2 blocks.
Canvas Halve(const Canvas& in)
{
    // An odd last column or row is dropped by the integer division, so the reads at 2 * x + 1 and
    // 2 * y + 1 stay inside the source.
    Canvas out(in.width() / 2, in.height() / 2);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            // Mixing two pairs and then their results gives each of the four pixels a weight of
            // one quarter.
            const uint32_t a = Mix(in.at(2 * x, 2 * y), in.at(2 * x + 1, 2 * y), 0.5f);
            const uint32_t b = Mix(in.at(2 * x, 2 * y + 1), in.at(2 * x + 1, 2 * y + 1), 0.5f);
            out.set(x, y, Mix(a, b, 0.5f));
        }
    return out;
}

// `n` is the number in the archive name, 0 to 15 in StandardArchiveRuns(). The pieces differ in
// size, so a caller has to take the size from the returned canvas.
Canvas MenuPiece(int n)
{
    switch (n) {
    case 0: case 1: case 2: case 3: {
        // Panel corners: a quarter of a rounded frame, mirrored for each corner.
        Canvas c(16, 16);
        // The disc's centre lies on the canvas corner that faces the panel's inside. Piece 0 (top
        // left) uses (16, 16), piece 3 (bottom right) uses (0, 0). The two radii leave a steel rim
        // 2.5 pixels wide.
        const float cx = n % 2 ? 0.0f : 16.0f, cy = n < 2 ? 16.0f : 0.0f;
        c.disc(cx, cy, 15.5f, kSteel);
        c.disc(cx, cy, 13.0f, kPanel);
        return c;
    }
    case 4: { Canvas c(32, 4); c.fillRect(0, 0, 32, 2, kSteel); c.fillRect(0, 2, 32, 2, kPanel); return c; }
    case 5: { Canvas c(4, 32); c.fillRect(0, 0, 2, 32, kSteel); c.fillRect(2, 0, 2, 32, kPanel); return c; }
    case 6: case 7: case 8: {
        // Buttons: up, under the pointer, pressed.
        Canvas c(160, 32);
        // Both tables are indexed by n - 6. The pressed button is darker at the top than at the
        // bottom, the reverse of the other two, which makes it look sunken.
        const uint32_t top[] = {Rgb(52, 86, 120), Rgb(70, 120, 168), Rgb(24, 44, 68)};
        const uint32_t bottom[] = {Rgb(28, 50, 74), Rgb(40, 80, 118), Rgb(36, 62, 92)};
        c.roundRect(0, 0, 160, 32, 6, kSteel);
        // The gradient can only be drawn as a full rectangle, so it goes to a canvas of its own
        // and is copied through a rounded mask. Pixels with at least half alpha in the mask are
        // taken, and the offset of 2 leaves the steel rim visible.
        Canvas face(156, 28);
        face.gradientRect(0, 0, 156, 28, top[n - 6], bottom[n - 6]);
        Canvas mask(156, 28);
        mask.roundRect(0, 0, 156, 28, 5, kWhite);
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 156; ++x)
                if ((mask.at(x, y) >> 24) >= 128)
                    c.set(x + 2, y + 2, face.at(x, y));
        return c;
    }
    case 9: case 10: {
        Canvas c(20, 20);
        c.roundRect(0, 0, 20, 20, 3, kSteel);
        c.roundRect(2, 2, 16, 16, 2, kPanel);
        // Pieces 9 and 10 are the same box; only 10 gets the gold check mark.
        if (n == 10) {
            c.line(5, 10, 9, 14, 2.5f, kGold);
            c.line(9, 14, 15, 5, 2.5f, kGold);
        }
        return c;
    }
    case 11: { Canvas c(160, 8); c.roundRect(0, 0, 160, 8, 4, Rgb(12, 24, 36)); c.roundRect(1, 1, 158, 3, 1.5f, kPanel); return c; }
    case 12: { Canvas c(16, 24); c.roundRect(0, 0, 16, 24, 4, kSteel); c.roundRect(3, 3, 10, 18, 3, Rgb(160, 192, 224)); return c; }
    // At a height of 40 DrawLogo leaves out the line under the title, which needs at least 60.
    case 13: return DrawLogo(160, 40);
    case 14: { Canvas c(200, 2); c.gradientRect(0, 0, 200, 1, kSteel, kSteel); c.fillRect(0, 1, 200, 1, kOutline); return c; }
    // Piece 15, a button with a triangle pointing right. Any other number without a case of its
    // own ends up here too.
    default: {
        Canvas c(20, 20);
        c.roundRect(0, 0, 20, 20, 3, kSteel);
        c.polygon({{6, 5}, {15, 10}, {6, 15}}, kWhite);
        return c;
    }
    }
}

Canvas DebugMarker(int n)
{
    Canvas c(16, 16);
    switch (n) {
    case 0: c.line(2, 2, 14, 14, 3, Rgb(255, 64, 64)); c.line(14, 2, 2, 14, 3, Rgb(255, 64, 64)); break;
    case 1: c.ring(8, 8, 4.5f, 7.5f, Rgb(64, 255, 96)); break;
    case 2: c.frameRect(1, 1, 14, 14, 3, Rgb(255, 230, 64)); break;
    default: c.polygon({{8, 0.5f}, {15.5f, 8}, {8, 15.5f}, {0.5f, 8}}, Rgb(64, 224, 255)); break;
    }
    return c;
}

Canvas Texture(int n)
{
    Canvas c(64, 64);
    // Adding `n` gives each texture its own seed, so the two do not share one noise pattern.
    Noise noise(0x7E47 + static_cast<uint32_t>(n));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // One noise value per pixel drives all the varied channels together, so in texture 0
            // the grain changes mainly the brightness. Texture 1 has grid lines at 0, 16, 32 and
            // 48, a spacing that continues evenly when copies are laid side by side.
            const float v = noise.signedUnit();
            if (n == 0)
                c.set(x, y, Rgb(70 + static_cast<int>(14 * v), 92 + static_cast<int>(16 * v), 52 + static_cast<int>(10 * v)));
            else
                c.set(x, y, (x % 16 == 0 || y % 16 == 0) ? Rgb(60, 90, 120) : Rgb(24 + static_cast<int>(6 * v), 36, 52));
        }
    return c;
}

// One archive entry before encoding. StandardFrames() sets only the name and the canvas, so the
// hot spot stays at (0, 0) for its frames.
struct NamedFrame
{
    std::string name;
    Canvas canvas;
    int16_t hotX = 0;
    int16_t hotY = 0;
};

// Draws the archive's frames in the order of StandardArchiveRuns(), which is also the order
// WriteStandardArchive() stores them in.
std::vector<NamedFrame> StandardFrames()
{
    std::vector<NamedFrame> frames;
    auto add = [&](const char* prefix, int number, Canvas canvas) {
        char name[32];
        // Numbers are padded to four digits, so prefix "MOUSE" with number 24 becomes
        // "MOUSE0024.tga".
        std::snprintf(name, sizeof name, "%s%04d.tga", prefix, number);
        frames.push_back({name, std::move(canvas)});
    };
    for (const ArchiveRun& run : StandardArchiveRuns())
        for (int n = run.first; n <= run.last; ++n) {
            // The copy into a string makes the comparisons below compare text rather than
            // pointers. A prefix without a branch of its own is drawn as a large glyph, as "CHARB"
            // is, so a new kind of run needs a branch here.
            const std::string prefix = run.prefix;
            if (prefix == "MOUSE")
                add(run.prefix, n, SmallCursor(n));
            else if (prefix == "MENU")
                add(run.prefix, n, MenuPiece(n));
            else if (prefix == "DEBUG")
                add(run.prefix, n, DebugMarker(n));
            else if (prefix == "TEX")
                add(run.prefix, n, Texture(n));
            else if (prefix == "CHARM")
                add(run.prefix, n, GlyphCanvas(n, {1, 1, false}));
            else
                add(run.prefix, n, GlyphCanvas(n, {2, 2, true}));
        }
    // The last entry is what the loader takes for a frame the archive lacks: the plain pointer.
    frames.push_back({"FALLBACK.tga", SmallCursor(24)});
    return frames;
}

Canvas Background(int width, int height)
{
    Canvas c(width, height);
    // A dark gradient, a soft glow low in the middle and a few faint rings around it: quiet enough
    // for text in front. The light depends only on the distance to the glow's centre: one table.
    const float cx = width / 2.0f, cy = height * 0.78f;
    // The table must reach the farthest corner, as the pixel loop indexes it without a check. For
    // 1024 x 768 the centre is (512, 599.04), the farthest corner about 788 away, and the table
    // gets 790 entries.
    const int reach = static_cast<int>(std::hypot(std::max(cx, width - cx), std::max(cy, height - cy))) + 2;
    std::vector<int> light(static_cast<size_t>(reach));
    for (int i = 0; i < reach; ++i) {
        // Distance as a fraction of the width, so glow and rings keep their proportions at other
        // picture sizes.
        const float d = static_cast<float>(i) / width;
        // The glow starts at 0.35 in the centre and falls evenly to nothing at 0.6 of the width.
        float l = 0.35f * std::max(0.0f, 1.0f - d / 0.6f);
        // Five rings at 0.22, 0.31, 0.40, 0.49 and 0.58 of the width, each adding up to 0.12.
        // Multiplying by width / 1.5 turns the difference back into pixels, so a ring fades out
        // 1.5 pixels to either side at any size.
        for (int k = 0; k < 5; ++k)
            l += 0.12f * std::max(0.0f, 1.0f - std::abs(d - (0.22f + 0.09f * k)) * width / 1.5f);
        // Stored as a fixed-point factor where 256 is full strength; the centre's 0.35 becomes 89.
        light[static_cast<size_t>(i)] = static_cast<int>(std::min(l, 1.0f) * 256);
    }
    const int glow[3] = {90, 140, 200};
    for (int y = 0; y < height; ++y) {
        // Runs from 0 in the top row to 1 in the bottom row, so the height must be greater than 1.
        const float t = static_cast<float>(y) / (height - 1);
        const int base[3] = {static_cast<int>(8 + 14 * t), static_cast<int>(14 + 24 * t), static_cast<int>(24 + 34 * t)};
        for (int x = 0; x < width; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            const int l = light[static_cast<size_t>(std::sqrt(dx * dx + dy * dy))];
            int rgb[3];
            // Moves each channel from the gradient towards the glow colour by l / 256. At the
            // centre of the 1024 x 768 picture red is 18 and l is 89, so 18 + (72 * 89 >> 8) gives
            // 43. The glow is brighter than the gradient in every channel, so the shifted value is
            // never negative.
            for (int k = 0; k < 3; ++k)
                rgb[k] = base[k] + ((glow[k] - base[k]) * l >> 8);
            c.set(x, y, Rgb(static_cast<uint32_t>(rgb[0]), static_cast<uint32_t>(rgb[1]), static_cast<uint32_t>(rgb[2])));
        }
    }
    return c;
}

} // namespace

const std::vector<ArchiveRun>& StandardArchiveRuns()
{
    // Both ends of a run are inclusive. "MOUSE" needs two runs because its numbers leave a gap
    // from 32 to 163. The numbers select the pictures in MenuPiece(), SmallCursor() and the other
    // drawing functions, so a longer run needs new cases there. The list is built on the first
    // call and lives until the program ends.
    static const std::vector<ArchiveRun> runs = {
        {"CHARB", kFirstGlyph, kLastGlyph}, {"CHARM", kFirstGlyph, kLastGlyph}, {"DEBUG", 0, 3},
        {"MENU", 0, 15}, {"MOUSE", 24, 31}, {"MOUSE", 164, 195}, {"TEX", 0, 1},
    };
    return runs;
}

Canvas SmallCursor(int frame)
{
    Canvas c(40, 40);
    // The pointer's tip sits where the game draws the cursor's middle.
    const int step = frame >= 164 ? (frame - 164) % 8 : (frame - 24) & 7;
    if (frame >= 164 && frame <= 195) {
        // Four animated badges of eight frames each: a turning arc from 164, a pulsing cross from
        // 172, a turning star from 180 and three dots from 188. Frames outside this range show
        // only the pointer.
        const int kind = (frame - 164) / 8;
        const float bx = 30, by = 30;
        switch (kind) {
        case 0: c.ring(bx, by, 4, 7, kGold, step * 45.0f, step * 45.0f + 270); break;
        case 1: {
            // The arm length runs 3, 4, 5, 6, 7, 6, 5, 4 and so returns to 3 without a jump when
            // the cycle repeats.
            const float r = 3.0f + (step < 4 ? step : 8 - step);
            c.line(bx - r, by, bx + r, by, 2.5f, Rgb(110, 230, 120));
            c.line(bx, by - r, bx, by + r, 2.5f, Rgb(110, 230, 120));
            break;
        }
        // Eight steps of 11.25 degrees make a quarter turn, after which a star with four points
        // looks the same, so the loop closes smoothly.
        case 2: c.polygon(Star(bx, by, 8, 4, 4, step * 11.25f), Rgb(255, 140, 80)); break;
        default:
            for (int i = 0; i < 3; ++i)
                c.disc(bx - 6 + 6 * i, by, (i == step % 3) ? 2.8f : 1.6f, Rgb(150, 200, 255));
            break;
        }
    }
    // Drawn after the badge, so the pointer stays on top where they meet. From the tip at (20, 20)
    // the shape reaches down to y = 39, just inside the canvas.
    Arrow(c, 20, 20, 1.0f, Mix(kWhite, Rgb(190, 210, 235), 0.5f));
    // A glint that runs down the pointer's edge.
    c.disc(20.8f, 21.5f + step * 1.7f, 1.1f, kWhite);
    return c;
}

// Each frame is drawn at 80 x 80; any `size` other than 80 returns it halved to 40 x 40. The
// branches test rising upper limits, so their order matters: a test such as `frame <= 19` relies
// on the lower frames having been taken already.
Canvas BigCursor(int frame, int size)
{
    Canvas c(80, 80);
    const float cx = 40, cy = 40;
    const uint32_t grey = Rgb(200, 200, 200);
    if (frame <= 9) {
        // Four arrowheads close in on the centre while turning: the radius goes from 22 to 13 over
        // frames 0 to 9. At 9 degrees a frame, ten frames make a quarter turn.
        for (int i = 0; i < 4; ++i) {
            const float a = (frame * 9.0f + i * 90.0f) * kDegree;
            const float r = 22 - frame;
            const float px = cx + r * std::cos(a), py = cy + r * std::sin(a);
            // (ux, uy) points from the arrowhead to the centre. The tip lies 8 pixels along it and
            // the base corners 6 pixels to either side.
            const float ux = -std::cos(a), uy = -std::sin(a);
            c.polygon({{px + ux * 8, py + uy * 8}, {px - uy * 6, py + ux * 6}, {px + uy * 6, py - ux * 6}}, kWhite);
        }
    } else if (frame <= 19) {
        // A widening, fading ring: from frame 10 to 19 the radius grows from 14 to 32 while alpha
        // falls from 255 to 75.
        const float r = 14 + (frame - 10) * 2.0f;
        c.ring(cx, cy, r - 1.5f, r + 1.5f, Argb(255 - (frame - 10) * 20, 200, 200, 200));
    } else if (frame == 20) {
        Arrow(c, 38, 38, 2.0f, kWhite);
    } else if (frame == 21) {
        for (int q = 0; q < 4; ++q) {
            // `q` picks a corner: 0 and 1 at the top, 2 and 3 at the bottom, odd ones on the
            // right. Each gets two arms 8 pixels long that point inwards along the sides.
            const float sx = q % 2 ? 1.0f : -1.0f, sy = q < 2 ? -1.0f : 1.0f;
            c.line(cx + sx * 18, cy + sy * 18, cx + sx * 10, cy + sy * 18, 3, kWhite);
            c.line(cx + sx * 18, cy + sy * 18, cx + sx * 18, cy + sy * 10, 3, kWhite);
        }
    } else if (frame == 22) {
        c.ring(cx, cy, 14, 19, kWhite);
        // The slash ends about 15.6 pixels from the centre, within the ring's band of 14 to 19, so
        // no gap shows.
        c.line(cx - 11, cy + 11, cx + 11, cy - 11, 5, kWhite);
    } else if (frame == 23) {
        // The view's scrolling at the screen's edges and by drag: four arrowheads pointing out.
        c.disc(cx, cy, 4, kWhite);
        for (int i = 0; i < 4; ++i) {
            const float a = i * 90.0f * kDegree;
            const float ux = std::cos(a), uy = std::sin(a);
            // The shaft ends at 20, past the arrowhead's base at 18, so the two overlap without a
            // seam.
            Tick(c, cx, cy, 6, 20, i * 90.0f, 3, kWhite);
            c.polygon({{cx + ux * 30, cy + uy * 30},
                       {cx + ux * 18 - uy * 9, cy + uy * 18 + ux * 9},
                       {cx + ux * 18 + uy * 9, cy + uy * 18 - ux * 9}},
                      kWhite);
        }
    } else if (frame <= 25 || (frame >= 26 && frame <= 30)) {
        // Frames 24 and 25 stand still. Frames 26 to 30 turn by 18 degrees each, and five such
        // steps make the quarter turn after which the four spokes repeat.
        const float turn = frame >= 26 ? (frame - 26) * 18.0f : 0.0f;
        c.ring(cx, cy, 12, 15, kWhite);
        for (int i = 0; i < 4; ++i)
            Tick(c, cx, cy, 8, 22, turn + i * 90.0f, 3, kWhite);
        if (frame == 24)
            c.disc(cx, cy, 3, kWhite);
        if (frame == 25)
            c.polygon({{cx - 8, cy - 22}, {cx + 8, cy - 22}, {cx + 8, cy - 28}, {cx - 8, cy - 28}}, grey);
    } else if (frame == 31) {
        c.polygon({{cx, cy - 20}, {cx + 20, cy}, {cx, cy + 20}, {cx - 20, cy}}, kWhite);
        c.polygon({{cx, cy - 14}, {cx + 14, cy}, {cx, cy + 14}, {cx - 14, cy}}, Rgb(60, 60, 60));
        c.line(cx - 8, cy, cx + 8, cy, 3, kWhite);
        c.line(cx, cy - 8, cx, cy + 8, 3, kWhite);
    } else if (frame <= 39) {
        c.ring(cx, cy, 15, 17, Rgb(90, 90, 90));
        // A progress ring that fills clockwise from the top over the grey track: frame 32 shows 45
        // degrees, frame 39 the full circle.
        c.ring(cx, cy, 13, 19, kWhite, -90, -90 + (frame - 31) * 45.0f);
    } else if (frame <= 49) {
        // Three arcs of 60 degrees with equal gaps. Ten frames of 12 degrees turn them by 120,
        // where the figure matches its start.
        for (int i = 0; i < 3; ++i)
            c.ring(cx, cy, 16, 21, kWhite, (frame - 40) * 12.0f + i * 120, (frame - 40) * 12.0f + i * 120 + 60);
    } else if (frame <= 54) {
        // The dots grow from radius 3 to 9. Neighbours on this circle are 18 pixels apart, so in
        // frame 54 they just touch.
        const float r = 3 + (frame - 50) * 1.5f;
        for (int i = 0; i < 6; ++i)
            c.disc(cx + 18 * std::cos(i * 60 * kDegree), cy + 18 * std::sin(i * 60 * kDegree), r, kWhite);
    } else if (frame == 55) {
        c.ring(cx, cy, 15, 19, kWhite);
        c.line(cx - 9, cy, cx + 9, cy, 4, kWhite);
        c.line(cx, cy - 9, cx, cy + 9, 4, kWhite);
    } else if (frame == 56) {
        c.polygon(Star(cx, cy, 20, 8, 5, -90), kWhite);
    } else if (frame == 57) {
        c.disc(cx, cy, 4, kWhite);
    } else if (frame <= 73) {
        // Sixteen frames of 22.5 degrees make one full turn; the four spokes look alike again
        // every fourth frame.
        const float turn = (frame - 58) * 22.5f;
        c.ring(cx, cy, 10, 13, kWhite);
        for (int i = 0; i < 4; ++i)
            Tick(c, cx, cy, 15, 21, turn + i * 90.0f, 3, grey);
        c.disc(cx, cy, 3, kWhite);
    } else if (frame <= 78) {
        // Fills from the top in five steps of 72 degrees, from frame 74 to the closed ring in
        // frame 78.
        c.ring(cx, cy, 23, 26, kWhite, -90, -90 + (frame - 73) * 72.0f);
    } else if (frame == 79) {
        c.polygon({{cx - 20, cy}, {cx - 8, cy - 10}, {cx - 8, cy + 10}}, kWhite);
        c.polygon({{cx + 20, cy}, {cx + 8, cy - 10}, {cx + 8, cy + 10}}, kWhite);
        c.line(cx - 9, cy, cx + 9, cy, 4, kWhite);
    } else if (frame == 80) {
        c.frameRect(22, 22, 36, 36, 3, kWhite);
        c.disc(cx, cy, 4, kWhite);
    } else {
        // Any frame above 80 gets this exclamation mark, so the function has a picture for every
        // higher number.
        c.roundRect(cx - 3, cy - 18, 6, 24, 3, kWhite);
        c.disc(cx, cy + 14, 3.5f, kWhite);
    }
    return size == 80 ? c : Halve(c);
}

Canvas DrawLogo(int width, int height)
{
    Canvas c(width, height);
    const std::string title = "TARVOK";
    // The largest whole scale at which the title fills about four fifths of the width.
    int scale = 1;
    // Tests the next scale before taking it, so the result fits both limits unless even scale 1 is
    // too large. Glyphs are 7 rows high: at a height of 40 the limit is 30 pixels, which allows at
    // most scale 4.
    while (TextWidth(title, {scale + 1, scale + 1, true}, 1) <= width * 4 / 5 &&
           (scale + 1) * 7 <= height * 3 / 4)
        ++scale;
    const FontStyle style{scale, scale, true};
    const int textWidth = TextWidth(title, style, 1);
    const int x = (width - textWidth) / 2;
    const int y = (height - 7 * scale) / 2;
    // A dark drop shadow, a steel rim and the gold face lit from above.
    DrawText(c, title, x + scale / 2 + 1, y + scale / 2 + 1, style, Argb(200, 0, 0, 0));
    // Eight copies moved by the rim's width, a third of the scale but at least one pixel. Rounding
    // keeps the diagonal copies whole pixels away: an offset of 0.71 becomes 1, where truncation
    // would make it 0.
    for (int d = 0; d < 8; ++d)
        DrawText(c, title, x + static_cast<int>(std::lround(std::cos(d * 45 * kDegree) * std::max(1, scale / 3))),
                 y + static_cast<int>(std::lround(std::sin(d * 45 * kDegree) * std::max(1, scale / 3))), style, kSteel);
    // The title is drawn alone on an empty canvas to serve as a mask. Its alpha tells where and
    // how strongly the gold gradient is blended in, so the rim and shadow stay untouched around
    // the letters.
    Canvas face(width, height);
    DrawText(face, title, x, y, style, kWhite);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            if ((face.at(i, j) >> 24) != 0) {
                // 0 at the title's top row and just under 1 at its bottom row, so the gradient
                // spans the letters and not the whole canvas.
                const float t = static_cast<float>(j - y) / std::max(1, 7 * scale);
                c.blend(i, j, Mix(Rgb(255, 240, 180), Rgb(210, 140, 40), t), (face.at(i, j) >> 24) / 255.0f);
            }
    if (height >= 60) {
        const int lineY = y + 7 * scale + scale;
        c.gradientRect(x, lineY, textWidth, std::max(1, scale / 3), kSteel, kSteel);
    }
    return c;
}

bool WriteStandardArchive(const std::string& demoDir, std::string* error)
{
    std::vector<MtuEntrySource> entries;
    for (const NamedFrame& f : StandardFrames())
        entries.push_back({f.name, ToTgaFile(f.canvas, f.hotX, f.hotY)});
    const std::string path = demoDir + "/GFX/STANDARD.MTU";
    if (!MakeParentFolders(path, error))
        return false;
    // The writer's reason goes into a local string because `error` may be null; the path is added
    // only when the caller wants the message.
    std::string reason;
    if (WriteMtuArchive(path, entries, &reason))
        return true;
    if (error)
        *error = "cannot write '" + path + "': " + reason;
    return false;
}

namespace {

// The silhouettes of the order menu's icons.
enum class IconShape
{
    Trooper,
    Builder,
    Harvester,
    Barrack,
    Station,
    Upgrade,
    Artillery,
    Rocket,
    Wall,
    Transporter,
    Release,
    ReleaseAll,
};

// The offsets are fixed pixels around (cx, cy) and do not scale with the icon. They reach up to 24
// pixels sideways, which leaves a margin of 8 around the centre of a 64-pixel square. One colour
// throughout keeps the shape a plain silhouette.
void DrawIconShape(Canvas& c, IconShape shape, float cx, float cy, uint32_t colour)
{
    switch (shape) {
    case IconShape::Trooper:
        c.disc(cx, cy - 14, 6, colour);
        c.roundRect(cx - 7, cy - 7, 14, 20, 4, colour);
        c.line(cx + 4, cy - 2, cx + 18, cy - 12, 3, colour);
        break;
    case IconShape::Builder:
        c.roundRect(cx - 12, cy - 8, 24, 18, 4, colour);
        c.line(cx + 8, cy - 6, cx + 20, cy - 18, 3, colour);
        c.disc(cx - 6, cy + 14, 4, colour);
        c.disc(cx + 6, cy + 14, 4, colour);
        break;
    case IconShape::Harvester:
        c.roundRect(cx - 16, cy - 6, 32, 16, 4, colour);
        c.polygon({{cx - 16, cy - 6}, {cx - 24, cy + 10}, {cx - 16, cy + 10}}, colour);
        c.disc(cx - 8, cy + 14, 4, colour);
        c.disc(cx + 8, cy + 14, 4, colour);
        break;
    case IconShape::Barrack:
        c.fillRect(static_cast<int>(cx) - 20, static_cast<int>(cy) - 6, 40, 22, colour);
        c.polygon({{cx - 24, cy - 6}, {cx, cy - 20}, {cx + 24, cy - 6}}, colour);
        break;
    case IconShape::Station:
        c.fillRect(static_cast<int>(cx) - 22, static_cast<int>(cy) - 2, 44, 18, colour);
        c.ring(cx, cy - 8, 8, 12, colour);
        break;
    case IconShape::Upgrade:
        c.polygon({{cx, cy - 18}, {cx + 14, cy}, {cx + 5, cy}, {cx + 5, cy + 16}, {cx - 5, cy + 16},
                   {cx - 5, cy}, {cx - 14, cy}},
                  colour);
        break;
    case IconShape::Artillery:
        c.roundRect(cx - 12, cy - 2, 22, 10, 3, colour);
        c.line(cx - 2, cy, cx + 22, cy - 16, 4, colour);
        c.disc(cx - 7, cy + 12, 5, colour);
        c.disc(cx + 7, cy + 12, 5, colour);
        break;
    case IconShape::Rocket:
        c.roundRect(cx - 5, cy - 14, 10, 28, 5, colour);
        c.polygon({{cx - 5, cy + 6}, {cx - 12, cy + 18}, {cx - 5, cy + 14}}, colour);
        c.polygon({{cx + 5, cy + 6}, {cx + 12, cy + 18}, {cx + 5, cy + 14}}, colour);
        break;
    case IconShape::Wall:
        // Blocks 13 pixels wide at a spacing of 15 leave gaps of 2, which read as joints.
        for (int i = 0; i < 3; ++i)
            c.fillRect(static_cast<int>(cx) - 22 + 15 * i, static_cast<int>(cy) - 8, 13, 20, colour);
        break;
    case IconShape::Transporter:
        c.roundRect(cx - 22, cy - 10, 44, 18, 4, colour);
        for (int i = -1; i <= 1; ++i)
            c.disc(cx + 14.0f * static_cast<float>(i), cy + 12, 4, colour);
        break;
    case IconShape::Release:
    case IconShape::ReleaseAll:
        // A doorway with one figure, or three, stepping out of it.
        c.frameRect(static_cast<int>(cx) - 24, static_cast<int>(cy) - 18, 18, 34, 3, colour);
        // Figures start to the right of the doorway, 9 pixels apart; with bodies 8 wide, a gap of
        // one pixel keeps them separate.
        for (int i = 0; i < (shape == IconShape::Release ? 1 : 3); ++i) {
            const float x = cx + 4.0f + 9.0f * static_cast<float>(i);
            c.disc(x, cy - 10, 4, colour);
            c.roundRect(x - 4, cy - 5, 8, 18, 3, colour);
        }
        break;
    }
}

// A button icon: a dark panel with a rim, the silhouette at the left and the name beside it. The
// game tints the white parts with the party colour.
Canvas MenuIcon(int width, int height, IconShape shape, const std::string& text)
{
    Canvas c(width, height);
    c.gradientRect(0, 0, width, height, Rgb(70, 76, 84), Rgb(34, 38, 44));
    c.frameRect(0, 0, width, height, 2, Rgb(150, 156, 164));
    // The silhouette is centred in a square as wide as the icon is high, and the name starts where
    // that square ends. In a 128 x 64 icon the centre is (32, 32) and the text starts at x = 64.
    DrawIconShape(c, shape, static_cast<float>(height) / 2.0f, static_cast<float>(height) / 2.0f, kWhite);
    if (!text.empty()) {
        const FontStyle style{1, 2, true};
        // 14 is the text's height, 7 rows at a vertical scale of 2; a different style needs a
        // different value here to stay centred.
        DrawText(c, text, height, (height - 14) / 2, style, kWhite);
    }
    return c;
}

// One icon set of the GUI file. A frame's position in `frames` is its frame number, and an empty
// text leaves the icon without a label.
struct IconSetSource
{
    const char* name;
    int width;
    int height;
    std::vector<std::pair<IconShape, const char*>> frames;
};

std::vector<std::pair<IconShape, const char*>> SmallIcons(int count)
{
    const IconShape shapes[] = {IconShape::Trooper, IconShape::Builder, IconShape::Harvester,
                                IconShape::Barrack, IconShape::Station, IconShape::Upgrade};
    std::vector<std::pair<IconShape, const char*>> frames;
    // The six shapes repeat in order, so with 13 icons the last one, number 12, is the trooper
    // again.
    for (int i = 0; i < count; ++i)
        frames.emplace_back(shapes[i % 6], "");
    return frames;
}

const std::vector<IconSetSource>& MenuIconSets()
{
    // This table feeds both MenuIconFrame() and WriteCursorSets(). Inserting an entry within a set
    // renumbers the frames after it, so new icons belong at the end.
    static const std::vector<IconSetSource> sets = {
        {"GUI_HU_Icons", 128, 64,
         {{IconShape::Trooper, "TROOPER"}, {IconShape::Builder, "BUILDER"}, {IconShape::Harvester, "HARVEST"},
          {IconShape::Artillery, "ARTILLERY"}, {IconShape::Rocket, "ROCKET"}, {IconShape::Transporter, "TRANSPORT"}}},
        {"GUI_HB_Icons", 128, 64,
         {{IconShape::Barrack, "BARRACK"}, {IconShape::Station, "STATION"}, {IconShape::Rocket, "SILO"},
          {IconShape::Station, "SUPPLY"}, {IconShape::Wall, "WALL"}}},
        {"GUI_HUp_Icons", 64, 64, {{IconShape::Upgrade, ""}}},
        {"GUI_AU_Icons", 128, 64, {{IconShape::Trooper, "TROOPER"}}},
        {"GUI_AB_Icons", 128, 64, {{IconShape::Station, "STATION"}}},
        {"GUI_CU_Icons", 128, 64, {{IconShape::Trooper, "CYBORG"}}},
        {"GUI_CB_Icons", 128, 64,
         {{IconShape::Station, "HUB"},
          {IconShape::Barrack, "FORGE"},
          {IconShape::Release, "RELEASE"},
          {IconShape::ReleaseAll, "ALL OUT"}}},
        // The HUD's rich text: speakers' portraits, map marks, tutorial pictures and the small
        // icons of the log rows (3000 + n; from 3012 on they are drawn grey).
        {"GUI_CharIcons", 64, 80, {{IconShape::Trooper, ""}, {IconShape::Builder, ""}}},
        {"GUI_MapMisc", 16, 16,
         {{IconShape::Upgrade, ""}, {IconShape::Station, ""}, {IconShape::Barrack, ""}, {IconShape::Trooper, ""}}},
        {"GUI_Tutorial", 32, 32, {{IconShape::Upgrade, ""}, {IconShape::Harvester, ""}}},
        {"GUI_sgmisc", 16, 16, SmallIcons(13)},
    };
    return sets;
}

} // namespace

Canvas MenuIconFrame(const std::string& set, int frame)
{
    for (const IconSetSource& s : MenuIconSets())
        if (set == s.name && frame >= 0 && static_cast<size_t>(frame) < s.frames.size())
            return MenuIcon(s.width, s.height, s.frames[static_cast<size_t>(frame)].first,
                            s.frames[static_cast<size_t>(frame)].second);
    // An unknown set or a frame outside it gives a 1 x 1 canvas rather than an error, so a caller
    // can recognise it only by its size.
    return Canvas(1, 1);
}

Canvas DestinationDot(int frame)
{
    // Frames 0 and 1 are the wide and narrow dot, 2 and 3 the wide and narrow ring. The narrow
    // ring spans 7 to 9 within 6 to 10, leaving one pixel of the wide pass visible on each side.
    Canvas c(kDestinationDotSize, kDestinationDotSize);
    const float centre = kDestinationDotSize / 2.0f;
    // Each is drawn twice: a wider grey pass, then the narrower one in the party's colour.
    if (frame == 0)
        c.disc(centre, centre, 3.5f, kWhite);
    else if (frame == 1)
        c.disc(centre, centre, 2.0f, kWhite);
    else if (frame == 2)
        c.ring(centre, centre, 6.0f, 10.0f, kWhite);
    else
        c.ring(centre, centre, 7.0f, 9.0f, kWhite);
    return c;
}

bool WriteCursorSets(const std::string& demoDir, std::string* error)
{
    // The callback returns false at the first chunk or image that cannot be added, which ends the
    // writing there.
    return WriteChunkFileAtomically(demoDir + "/GFX/GUI.tgc", error, [](km::CChunkFile& file) {
        if (!file.addChunk("[TGAs]"))
            return false;
        const struct
        {
            const char* name;
            int size;
        } sets[] = {{"GUI_Cursors", 40}, {"GUI_BigCursors", 80}};
        for (size_t s = 0; s < 2; ++s) {
            // Only the first set is opened with addSubChunk, right after "[TGAs]"; every later
            // set, including the dots and icons, uses addChunk. A new set therefore has to come
            // after the first one.
            if (!(s == 0 ? file.addSubChunk(sets[s].name) : file.addChunk(sets[s].name)))
                return false;
            std::vector<Canvas> frames;
            for (int frame = 0; frame < kBigCursorFrames; ++frame)
                frames.push_back(BigCursor(frame, sets[s].size));
            if (!SaveImageFrames(file, frames))
                return false;
        }
        std::vector<Canvas> dots;
        for (int frame = 0; frame < kDestinationDotFrames; ++frame)
            dots.push_back(DestinationDot(frame));
        if (!file.addChunk("GUI_DestinationDots") || !SaveImageFrames(file, dots))
            return false;
        // Names and frame counts come from the same table that MenuIconFrame() searches, so each
        // lookup here finds its icon.
        for (const IconSetSource& set : MenuIconSets()) {
            if (!file.addChunk(set.name))
                return false;
            std::vector<Canvas> frames;
            for (size_t frame = 0; frame < set.frames.size(); ++frame)
                frames.push_back(MenuIconFrame(set.name, static_cast<int>(frame)));
            if (!SaveImageFrames(file, frames))
                return false;
        }
        return true;
    });
}

bool WriteGuiPictures(const std::string& demoDir, std::string* error)
{
    // The pictures are written in turn and the first failure stops the chain: the later ones are
    // not attempted, while those already written stay.
    return WriteFileAtomically(demoDir + "/GUI/logo.tga", ToTgaFile(DrawLogo(640, 200)), error) &&
           WriteFileAtomically(demoDir + "/GUI/background_4_3.tga", ToTgaFile(Background(1024, 768), 0, 0, true), error) &&
           WriteFileAtomically(demoDir + "/GUI/background_16_10.tga", ToTgaFile(Background(1280, 800), 0, 0, true), error);
}

} // namespace demo
