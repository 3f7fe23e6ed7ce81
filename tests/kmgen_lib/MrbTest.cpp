// Tests of the raster buffer: storage, clipping, fills, shapes, regions, blits and raw files.
#include "kmgen_lib/_mrb.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

using namespace km;

namespace {

// Every cell of the buffer, row-major, read through the bounds-tested accessor.
std::vector<uint32_t> CellValues(_mrb& m)
{
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < m.getHeight(); ++y)
        for (int32_t x = 0; x < m.getWidth(); ++x)
            out.push_back(m.cell_get(x, y));
    return out;
}

// The cells set to non-zero, as a picture of '#' and '.' rows.
std::string Picture(_mrb& m)
{
    std::string s;
    for (int32_t y = 0; y < m.getHeight(); ++y) {
        for (int32_t x = 0; x < m.getWidth(); ++x)
            s += m.cell_get(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

void Randomise(_mrb& m, std::mt19937& rng, uint32_t modulo)
{
    for (int32_t y = 0; y < m.getHeight(); ++y)
        for (int32_t x = 0; x < m.getWidth(); ++x)
            m.cell_set(x, y, rng() % modulo);
}

} // namespace

TEST(Mrb, StorageAndCellAccess)
{
    _mrb m(5, 3, 2);
    EXPECT_TRUE(m.isOwned());
    EXPECT_FALSE(m.isStatic());
    EXPECT_EQ(m.getClipRect(), _rect(0, 0, 4, 2));
    for (uint32_t v : CellValues(m))
        EXPECT_EQ(v, 0u);
    m.cell_set(4, 2, 0x12345);
    EXPECT_EQ(m.cell_get(4, 2), 0x2345u); // truncated to the cell width
    EXPECT_EQ(m.getError(), 0);

    EXPECT_EQ(m.cell_get(5, 0), 0u);
    EXPECT_EQ(m.getError(), _mrb::kErrorOutside);
    m.cell_get(0, 0);
    EXPECT_EQ(m.getError(), _mrb::kErrorOutside); // nothing clears it
    m.cell_set(-1, 0, 7);
    EXPECT_EQ(m.cell_ptr(0, 3), nullptr);
    uint16_t* cells = nullptr;
    m._mrb_alloc16(4, 4, &cells); // rebuilding clears it
    EXPECT_EQ(m.getError(), 0);
    ASSERT_NE(cells, nullptr);
    cells[5] = 99;
    EXPECT_EQ(m.cell_get(1, 1), 99u);
    EXPECT_EQ(m.cell_ptr(1, 1), cells + 5);

    uint32_t borrowed[6] = {1, 2, 3, 4, 5, 6};
    m._mrb_static32(borrowed, 3, 2);
    EXPECT_TRUE(m.isStatic());
    EXPECT_EQ(m.cell_get(2, 1), 6u);
    m.cell_set(0, 0, 0xFFFFFFFF);
    EXPECT_EQ(borrowed[0], 0xFFFFFFFFu);
    m.data_free(); // borrowed cells are let go, not freed
    EXPECT_EQ(m.getData(), nullptr);

    _mrb bad(4, 4, 3); // no such cell width: everything does nothing
    bad.rect_fill(-1, 0, 0, 0, 5);
    EXPECT_EQ(bad.cell_get(0, 0), 0u);
}

TEST(Mrb, SetSizeNeverOutgrowsTheCells)
{
    _mrb m(8, 8, 1);
    m.cell_set(1, 0, 42);
    m.setSize(4, 4, 2); // 32 bytes fit in the 64 held: the same cells, seen as 16-bit
    ASSERT_NE(m.getData(), nullptr);
    EXPECT_EQ(m.cell_get(0, 0), 42u << 8);
    m.setSize(64, 64, 4); // would run past the cells: they are dropped
    EXPECT_EQ(m.getData(), nullptr);
    m.rect_fill(-1, 0, 0, 0, 1);
    EXPECT_EQ(m.cell_get(63, 63), 0u);
    m.data_alloc();
    m.rect_fill(-1, 0, 0, 0, 1);
    EXPECT_EQ(m.cell_get(63, 63), 1u);
}

TEST(Mrb, ClipSet)
{
    _mrb m(100, 50, 1);
    EXPECT_EQ(m.clip_set(10, 10, -3, 500), 40);
    EXPECT_EQ(m.getClipRect(), _rect(0, 10, 10, 49));
    EXPECT_EQ(m.getClipWidth(), 11);
    EXPECT_EQ(m.getClipHeight(), 40);
    m.clip_grow(2);
    EXPECT_EQ(m.getClipRect(), _rect(0, 8, 12, 49));
    m.clip_grow(-3);
    EXPECT_EQ(m.getClipRect(), _rect(3, 11, 9, 46));
    EXPECT_EQ(m.clip_reset(), 50);
    EXPECT_EQ(m.getClipRect(), _rect(0, 0, 99, 49));
}

TEST(Mrb, RectFillSelection)
{
    struct Case
    {
        int x1, y1, x2, y2;
        const char* picture;
    };
    const Case cases[] = {
        {-1, 99, 99, 99, "......\n.###..\n.###..\n......\n"}, // the clip rectangle, the rest ignored
        {-5, -5, 2, 2, "###...\n###...\n###...\n......\n"},
        {4, 1, 9, 9, "......\n....##\n....##\n....##\n"},
        {3, 0, 1, 2, "......\n......\n......\n......\n"}, // reversed: nothing
        {6, 0, 9, 3, "......\n......\n......\n......\n"}, // beyond the buffer
    };
    for (const Case& c : cases) {
        _mrb m(6, 4, 2);
        m.clip_set(1, 1, 3, 2);
        m.rect_fill(c.x1, c.y1, c.x2, c.y2, 1);
        EXPECT_EQ(Picture(m), c.picture) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
        EXPECT_EQ(m.getError(), 0);
    }
}

TEST(Mrb, UnclippedRectOperationsStayInsideTheBuffer)
{
    // Callers are meant to pass rectangles inside the buffer; ones that are not are cut, never
    // written past the cells.
    _mrb m(4, 4, 1);
    m.rect_or(2, 2, 10, 10, 1);
    m.rect_and(-3, -3, 0, 0, 0);
    m.rect_replace(3, 3, 50, 50, 1, 2);
    EXPECT_EQ(Picture(m), "....\n....\n..##\n..##\n");
    EXPECT_EQ(m.cell_get(3, 3), 2u);
    EXPECT_TRUE(m.rect_test(2, 2, 2, 9, 1, 0));
    EXPECT_FALSE(m.rect_test(0, 0, 9, 9, 0, 0));
}

TEST(Mrb, RectTestModes)
{
    _mrb m(8, 2, 2);
    m.rect_fill(-1, 0, 0, 0, 7);
    EXPECT_TRUE(m.rect_test(-1, 0, 0, 0, 7, 0));
    EXPECT_TRUE(m.rect_test(0, 0, 3, 1, 5, 1));
    m.cell_set(3, 1, 5); // aligned even run walked in 4-byte steps: the odd cell still decides
    EXPECT_FALSE(m.rect_test(0, 0, 3, 1, 5, 1));
    EXPECT_FALSE(m.rect_test(0, 0, 3, 1, 7, 0));
    EXPECT_TRUE(m.rect_test(0, 0, 3, 0, 7, 0));
    m.cell_set(2, 0, 5);
    EXPECT_FALSE(m.rect_test(0, 0, 3, 0, 5, 1)); // the low half of a pair
}

// The fills, tests and blits on 2-byte cells take 4-byte steps when the layout allows; whatever
// the alignment, the result must equal plain cell-by-cell work.
TEST(Mrb, FastPathsEqualCellByCell)
{
    std::mt19937 rng(7);
    for (int16_t bpc : {1, 2, 4}) {
        for (int round = 0; round < 300; ++round) {
            SCOPED_TRACE(testing::Message() << "bpc " << bpc << " round " << round);
            const int32_t w = 1 + rng() % 12, h = 1 + rng() % 6;
            _mrb m(w, h, bpc), ref(w, h, bpc);
            Randomise(m, rng, 4);
            ref.blit(m, 0, 0);
            int32_t x1 = rng() % w, x2 = rng() % w, y1 = rng() % h, y2 = rng() % h;
            if (x1 > x2)
                std::swap(x1, x2);
            if (y1 > y2)
                std::swap(y1, y2);
            const uint32_t v = rng() % 4 | (rng() % 2 ? 0x30000 : 0);
            auto each = [&](auto f) {
                for (int32_t y = y1; y <= y2; ++y)
                    for (int32_t x = x1; x <= x2; ++x)
                        f(x, y);
            };
            switch (round % 4) {
            case 0:
                m.rect_fill(x1, y1, x2, y2, v);
                each([&](int x, int y) { ref.cell_set(x, y, v); });
                break;
            case 1:
                m.rect_or(x1, y1, x2, y2, v);
                each([&](int x, int y) { ref.cell_set(x, y, ref.cell_get(x, y) | v); });
                break;
            case 2:
                m.rect_and(x1, y1, x2, y2, v);
                each([&](int x, int y) { ref.cell_set(x, y, ref.cell_get(x, y) & v); });
                break;
            case 3: {
                bool all = true, none = true;
                each([&](int x, int y) {
                    all = all && ref.cell_get(x, y) == (v & 3);
                    none = none && ref.cell_get(x, y) != (v & 3);
                });
                EXPECT_EQ(m.rect_test(x1, y1, x2, y2, v & 3, 0), all);
                EXPECT_EQ(m.rect_test(x1, y1, x2, y2, v & 3, 1), none);
                break;
            }
            }
            ASSERT_EQ(CellValues(m), CellValues(ref));

            // Two-buffer operations from a source with its own clip rectangle and odd offsets.
            const int32_t sw = 1 + rng() % 10, sh = 1 + rng() % 5;
            _mrb src(sw, sh, bpc);
            Randomise(src, rng, 4);
            src.clip_set(rng() % sw, rng() % sh, rng() % sw, rng() % sh);
            const int32_t px = static_cast<int32_t>(rng() % 16) - 4,
                          py = static_cast<int32_t>(rng() % 10) - 3;
            const _rect sc = src.getClipRect();
            auto eachPair = [&](auto f) {
                for (int32_t j = 0; j < src.getClipHeight(); ++j)
                    for (int32_t i = 0; i < src.getClipWidth(); ++i)
                        if (ref.getClipRect().contains(px + i, py + j))
                            f(px + i, py + j, src.cell_get(sc.x1 + i, sc.y1 + j));
            };
            switch (round % 3) {
            case 0:
                m.blit(src, px, py);
                eachPair([&](int x, int y, uint32_t s) { ref.cell_set(x, y, s); });
                break;
            case 1:
                m.blit_or(src, px, py);
                eachPair([&](int x, int y, uint32_t s) { ref.cell_set(x, y, ref.cell_get(x, y) | s); });
                break;
            case 2:
                m.blit_and(src, px, py);
                eachPair([&](int x, int y, uint32_t s) { ref.cell_set(x, y, ref.cell_get(x, y) & s); });
                break;
            }
            ASSERT_EQ(CellValues(m), CellValues(ref));
            bool same = true, any = false;
            eachPair([&](int x, int y, uint32_t s) {
                any = true;
                same = same && ref.cell_get(x, y) == s;
            });
            EXPECT_EQ(m.rect_compare(src, px, py), any && same);
            EXPECT_EQ(m.getError(), 0);
        }
    }
}

TEST(Mrb, BlitPlacement)
{
    _mrb src(10, 10, 2), dst(20, 20, 2);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            src.cell_set(x, y, 100 + y * 10 + x);
    dst.blit(src, -3, -2);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            uint32_t expect = (x <= 6 && y <= 7) ? 100 + (y + 2) * 10 + (x + 3) : 0;
            ASSERT_EQ(dst.cell_get(x, y), expect) << x << "," << y;
        }
    EXPECT_TRUE(dst.rect_compare(src, -3, -2));
    EXPECT_FALSE(dst.rect_compare(src, -2, -2));
    EXPECT_FALSE(dst.rect_compare(src, 20, 0)); // nothing overlaps

    // The destination's clip rectangle bounds the write.
    _mrb clipped(20, 20, 2);
    clipped.clip_set(5, 5, 7, 6);
    clipped.blit(src, 0, 0);
    EXPECT_EQ(clipped.cell_get(5, 5), 155u);
    EXPECT_EQ(clipped.cell_get(4, 5), 0u);
    EXPECT_EQ(clipped.cell_get(7, 7), 0u);

    // Different cell widths are left alone rather than read past the smaller buffer.
    _mrb wide(20, 20, 4);
    wide.blit(src, 0, 0);
    EXPECT_EQ(wide.cell_get(0, 0), 0u);
}

TEST(Mrb, BlitKeyedAndMergeOr)
{
    _mrb src(3, 1, 1), dst(3, 1, 1);
    src.cell_set(0, 0, 9);
    src.cell_set(1, 0, 0x7F);
    src.cell_set(2, 0, 4);
    dst.rect_fill(-1, 0, 0, 0, 1);
    dst.blit_keyed(src, 0, 0, 0x17F); // compared at the cell width
    EXPECT_EQ(CellValues(dst), (std::vector<uint32_t>{9, 1, 4}));

    _mrb a(4, 4, 1), b(2, 2, 1);
    b.rect_fill(-1, 0, 0, 0, 0x10);
    a.rect_fill(-1, 0, 0, 0, 0x01);
    a.clip_set(3, 3, 3, 3);
    a.merge_or(b); // one cell lands inside, three fall outside and set the error word
    EXPECT_EQ(a.cell_get(3, 3), 0x11u);
    EXPECT_EQ(a.cell_get(2, 2), 0x01u);
    EXPECT_EQ(a.getError(), _mrb::kErrorOutside);
}

TEST(Mrb, Borders)
{
    _mrb m(6, 5, 1);
    m.border_fill(1, 1);
    EXPECT_EQ(Picture(m), "######\n#....#\n#....#\n#....#\n######\n");
    EXPECT_FALSE(m.border_test(1, 1, 1));
    EXPECT_TRUE(m.border_test(0, 1, 1));
    m.clip_set(1, 1, 4, 3);
    EXPECT_TRUE(m.border_test(1, 1, 1));
    m.border_or(1, 2);
    m.clip_reset();
    EXPECT_EQ(Picture(m), "######\n######\n##..##\n######\n######\n");
    EXPECT_EQ(m.cell_get(1, 1), 2u);
    m.border_and(2, 1);
    EXPECT_EQ(m.cell_get(1, 1), 0u);
    EXPECT_EQ(m.cell_get(0, 0), 1u);
}

TEST(Mrb, CircleFill)
{
    struct Case
    {
        int cx, cy, r;
        const char* picture;
    };
    const Case cases[] = {
        {3, 2, 0, ".......\n.......\n...#...\n.......\n.......\n"},
        {3, 2, 1, ".......\n...#...\n..###..\n...#...\n.......\n"},
        {3, 2, 2, "..###..\n.#####.\n.#####.\n.#####.\n..###..\n"},
        {3, 2, -1, ".......\n.......\n.......\n.......\n.......\n"},
        // Runs that start left of the buffer are cut, not taken for the clip rectangle.
        {0, 0, 1, "##.....\n#......\n.......\n.......\n.......\n"},
        {0, 4, 2, ".......\n.......\n##.....\n###....\n###....\n"},
    };
    for (const Case& c : cases) {
        _mrb m(7, 5, 1);
        m.clip_set(3, 2, 3, 2); // the disc ignores the clip rectangle
        m.circle_fill(c.cx, c.cy, c.r, 1);
        EXPECT_EQ(Picture(m), c.picture) << c.cx << "," << c.cy << " r" << c.r;
    }
}

TEST(Mrb, FloodFill)
{
    _mrb m(7, 6, 2);
    m.border_fill(1, 5);
    m.rect_fill(3, 1, 3, 3, 5); // a wall with a gap at the bottom row of the inside
    m.clip_set(2, 2, 2, 2);
    m.floodFill(8, 1, 1, 0);
    EXPECT_EQ(m.getClipRect(), _rect(0, 0, 6, 5)); // reset to the whole buffer
    for (int32_t y = 1; y <= 4; ++y)
        for (int32_t x = 1; x <= 5; ++x)
            EXPECT_EQ(m.cell_get(x, y), x == 3 && y <= 3 ? 5u : 8u) << x << "," << y;
    EXPECT_EQ(m.getError(), 0);

    // A region touching the outer frame is refused whole.
    _mrb open(5, 5, 1);
    open.rect_fill(1, 1, 3, 3, 2);
    open.cell_set(4, 2, 2);
    open.clip_set(1, 1, 1, 1);
    open.floodFill(9, 2, 2, 2);
    EXPECT_EQ(open.cell_get(2, 2), 2u);
    EXPECT_EQ(open.getClipRect(), _rect(0, 0, 4, 4));

    _mrb closed(5, 5, 1);
    closed.rect_fill(1, 1, 3, 3, 2);
    closed.floodFill(2, 2, 2, 2);     // fill value equals the region: nothing changes
    closed.floodFill(0x102, 2, 2, 2); // the same after truncation to the cell
    EXPECT_EQ(closed.cell_get(2, 2), 2u);
    closed.floodFill(9, 0, 0, 2); // start outside the region
    EXPECT_EQ(closed.cell_get(0, 0), 0u);
    closed.floodFill(9, 7, 2, 2);
    EXPECT_EQ(closed.getError(), _mrb::kErrorOutside);
    closed.floodFill(9, 1, 1, 2);
    EXPECT_EQ(Picture(closed), ".....\n.###.\n.###.\n.###.\n.....\n");
    EXPECT_EQ(closed.cell_get(3, 3), 9u);
}

TEST(Mrb, FloodFillLargeRegion)
{
    // A region of nearly the whole buffer, winding: no deep recursion, every cell reached.
    _mrb m(301, 301, 1);
    m.border_fill(1, 1);
    for (int32_t x = 2; x < 300; x += 4) {
        m.rect_fill(x, 1, x, 298, 1);
        m.rect_fill(x + 2, 2, x + 2, 299, 1);
    }
    m.floodFill(7, 1, 1, 0);
    EXPECT_TRUE(m.rect_test(1, 1, 299, 299, 0, 1));
}

TEST(Mrb, OutlineMark)
{
    const char* start = ".......\n.......\n...#...\n.......\n.......\n";
    struct Case
    {
        int mode;
        uint32_t atCorner, atCentre;
    };
    // Mode 2 only marks with the temporary value, 3 only replaces, others do both.
    const Case cases[] = {{0, 6, 1}, {2, 9, 1}, {3, 0, 1}};
    for (const Case& c : cases) {
        _mrb m(7, 5, 1);
        m.cell_set(3, 2, 1);
        EXPECT_EQ(Picture(m), start);
        m.clip_set(1, 1, 5, 3);
        m.outline_mark(6, 9, c.mode);
        EXPECT_EQ(m.cell_get(2, 1), c.atCorner) << c.mode;
        EXPECT_EQ(m.cell_get(3, 2), c.atCentre);
        if (c.mode != 3) {
            m.clip_reset();
            EXPECT_EQ(Picture(m), ".......\n..###..\n..###..\n..###..\n.......\n");
        }
    }

    // The band is one cell wide, and cells at the buffer's edge treat the outside as empty.
    _mrb edge(4, 3, 2);
    edge.cell_set(0, 0, 3);
    edge.outline_mark(5, 0x888F, 0);
    EXPECT_EQ(Picture(edge), "##..\n##..\n....\n");
    EXPECT_EQ(edge.cell_get(1, 1), 5u);
    EXPECT_EQ(edge.getError(), 0);
}

TEST(Mrb, Smooth)
{
    _mrb m(5, 5, 1);
    m.cell_set(2, 2, 130);
    m.cell_set(0, 0, 200); // on the clip frame: kept
    m.clip_set(1, 1, 3, 3);
    m.smooth();
    EXPECT_EQ(m.cell_get(2, 2), 50u); // the only inner cell of a 3x3 clip: (5 x 130) / 13
    EXPECT_EQ(m.cell_get(1, 1), 0u);  // on the clip frame: kept although 130 is its neighbour
    EXPECT_EQ(m.cell_get(0, 0), 200u);
    _mrb n(5, 5, 1);
    n.cell_set(2, 2, 130);
    n.smooth();
    EXPECT_EQ(n.cell_get(2, 2), 50u);
    EXPECT_EQ(n.cell_get(1, 1), 10u);
    EXPECT_EQ(n.cell_get(3, 2), 10u);
    EXPECT_EQ(n.cell_get(0, 0), 0u);

    _mrb big(3, 3, 4); // sums beyond 32 bits do not wrap
    big.rect_fill(-1, 0, 0, 0, 0xFFFFFFF0u);
    big.smooth();
    EXPECT_EQ(big.cell_get(1, 1), 0xFFFFFFF0u);
}

TEST(Mrb, ColorDiff16)
{
    _mrb a(2, 1, 2), b(2, 1, 2);
    a.cell_set(0, 0, 0xF888);
    b.cell_set(0, 0, 0xF889); // blue differs by 1/16
    a.cell_set(1, 0, 0);
    b.cell_set(1, 0, 0);
    EXPECT_TRUE(a.colorDiff16(b, 0, 0, 0.07f, _mrb::kFormat4444));
    EXPECT_FALSE(a.colorDiff16(b, 0, 0, 0.05f, _mrb::kFormat4444));
    // 1-5-5-5: the alpha bit alone is worth 1/2.
    a.cell_set(0, 0, 0x8000 | 0x421);
    b.cell_set(0, 0, 0x0421);
    EXPECT_TRUE(a.colorDiff16(b, 0, 0, 0.5f, _mrb::kFormat1555));
    EXPECT_FALSE(a.colorDiff16(b, 0, 0, 0.49f, _mrb::kFormat1555));
    b.cell_set(1, 0, 1); // zero on one side only
    EXPECT_FALSE(a.colorDiff16(b, 0, 0, 10.0f, _mrb::kFormat1555));
    EXPECT_EQ(b.getError(), 0);

    EXPECT_FALSE(a.colorDiff16(b, 0, 0, 10.0f, 1234));
    EXPECT_EQ(b.getError(), _mrb::kErrorFormat);
    _mrb bytes(2, 1, 1);
    EXPECT_FALSE(a.colorDiff16(bytes, 0, 0, 10.0f, _mrb::kFormat4444));
    EXPECT_EQ(bytes.getError(), _mrb::kErrorFormat);
}

TEST(Mrb, RawFiles)
{
    const testsupport::TempDir dir;
    const std::string path = dir / "cells.raw";

    _mrb m(3, 2, 2);
    for (int32_t i = 0; i < 6; ++i)
        m.cell_set(i % 3, i / 3, 0x0100 * i + 0x11);
    ASSERT_TRUE(m.file_save16(path.c_str()));
    EXPECT_EQ(std::filesystem::file_size(path), 12u);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    unsigned char bytes[4];
    ASSERT_EQ(std::fread(bytes, 1, 4, f), 4u);
    std::fclose(f);
    EXPECT_EQ(bytes[0], 0x11); // little-endian cells, row-major
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(bytes[3], 0x01);

    _mrb back(3, 2, 2);
    ASSERT_TRUE(back.file_load16(path.c_str()));
    EXPECT_EQ(CellValues(back), CellValues(m));

    _mrb larger(4, 2, 2); // the file holds too few cells
    EXPECT_FALSE(larger.file_load16(path.c_str()));
    _mrb bytesOnly(3, 2, 1);
    EXPECT_FALSE(bytesOnly.file_save16((dir / "x.raw").c_str()));
    EXPECT_FALSE(back.file_load16((dir / "missing.raw").c_str()));
    EXPECT_FALSE(m.file_save16(dir.path().c_str())); // a folder is in the way
    // A missing folder is a wrong place, not one to create.
    EXPECT_FALSE(m.file_save16((dir / "none/x.raw").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}
