// Raster buffer: storage, clipping, rectangle, shape and two-buffer operations.
#include "kmgen_lib/_mrb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace km {

namespace {

// Calls f with a value of the cell type of the given width; nothing for other widths.
template <class F> void WithCellType(int16_t bytesPerCell, F&& f)
{
    // The argument handed to f only carries a type: callers recover it with decltype(tag) and
    // ignore its value. An unknown width skips f altogether, so a caller that needs a result must
    // set a default beforehand.
    switch (bytesPerCell) {
    case 1:
        f(uint8_t{});
        break;
    case 2:
        f(uint16_t{});
        break;
    case 4:
        f(uint32_t{});
        break;
    default:
        break;
    }
}

// Copying the bytes reads two 16-bit cells as one word without accessing them through a pointer of
// the wrong type.
inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// Both ends are inclusive, hence the + 1: x from 3 to 5 is a run of 3 cells.
inline int32_t RunOf(const _rect& r)
{
    return r.x2 - r.x1 + 1;
}

template <class T> inline T* CellAt(uint8_t* cells, int32_t width, int32_t x, int32_t y)
{
    // The row offset is computed in 64 bits, because y * width can exceed the int32 range in a
    // large buffer.
    return reinterpret_cast<T*>(cells) + static_cast<int64_t>(y) * width + x;
}

template <class T> inline const T* CellAt(const uint8_t* cells, int32_t width, int32_t x, int32_t y)
{
    return reinterpret_cast<const T*>(cells) + static_cast<int64_t>(y) * width + x;
}

// Whether a run of 2-byte cells can be walked in 4-byte steps: the first cell on a 4-byte
// boundary, an even run and a row skip that keeps every row's start on a boundary.
inline bool PairSteps(const void* first, int32_t run, int32_t width)
{
    // An even run together with an even skip means an even width, so a row step of width * 2 bytes
    // is a multiple of 4. A width of 8 with a run of 4 steps 16 bytes and stays aligned; a width
    // of 7 steps 14 and would put the second row off the boundary.
    return (reinterpret_cast<uintptr_t>(first) & 3u) == 0 && (run & 1) == 0 && ((width - run) & 1) == 0;
}

// Applies op to every cell of r, row by row.
template <class T, class Op> void ApplyRect(uint8_t* cells, int32_t width, const _rect& r, Op op)
{
    // There is no bounds test in this walk, so r must already lie inside the buffer; selectRect or
    // cutToBuffer sees to that for the rectangles that callers pass in.
    const int32_t run = RunOf(r);
    T* row = CellAt<T>(cells, width, r.x1, r.y1);
    for (int32_t y = r.y1; y <= r.y2; ++y, row += width)
        for (int32_t i = 0; i < run; ++i)
            row[i] = op(row[i]);
}

// ApplyRect for 2-byte cells, in 4-byte steps where the layout allows (op32 works on two cells).
template <class Op16, class Op32>
void ApplyRect16(uint8_t* cells, int32_t width, const _rect& r, Op16 op16, Op32 op32)
{
    // op16 and op32 must have the same effect on a cell, since the layout alone decides which of
    // them runs.
    const int32_t run = RunOf(r);
    uint16_t* first = CellAt<uint16_t>(cells, width, r.x1, r.y1);
    if (!PairSteps(first, run, width)) {
        ApplyRect<uint16_t>(cells, width, r, op16);
        return;
    }
    uint8_t* row = reinterpret_cast<uint8_t*>(first);
    const int64_t rowBytes = static_cast<int64_t>(width) * 2;
    // Here i counts bytes, not cells: a run of 6 cells is 12 bytes, visited at offsets 0, 4 and 8.
    for (int32_t y = r.y1; y <= r.y2; ++y, row += rowBytes)
        for (int32_t i = 0; i < run * 2; i += 4)
            Store32(row + i, op32(Load32(row + i)));
}

template <class T> bool TestRect(const uint8_t* cells, int32_t width, const _rect& r, T value, bool allEqual)
{
    const int32_t run = RunOf(r);
    const T* row = CellAt<T>(cells, width, r.x1, r.y1);
    // One comparison serves both questions. With allEqual set, the first cell that differs from
    // value ends the walk; without it, the first cell that equals value does.
    for (int32_t y = r.y1; y <= r.y2; ++y, row += width)
        for (int32_t i = 0; i < run; ++i)
            if ((row[i] == value) != allEqual)
                return false;
    return true;
}

bool TestRect16(const uint8_t* cells, int32_t width, const _rect& r, uint16_t value, bool allEqual)
{
    const int32_t run = RunOf(r);
    const uint16_t* first = CellAt<uint16_t>(cells, width, r.x1, r.y1);
    if (!PairSteps(first, run, width))
        return TestRect<uint16_t>(cells, width, r, value, allEqual);
    const uint8_t* row = reinterpret_cast<const uint8_t*>(first);
    const int64_t rowBytes = static_cast<int64_t>(width) * 2;
    for (int32_t y = r.y1; y <= r.y2; ++y, row += rowBytes) {
        for (int32_t i = 0; i < run * 2; i += 4) {
            uint32_t pair = Load32(row + i);
            // The halves are compared separately because the "no cell equals" question fails when
            // just one of the two cells matches, which a comparison of the whole pair would miss.
            // Which half comes first in memory does not matter, as both get the same test.
            bool lowEq = (pair & 0xFFFFu) == value;
            bool highEq = (pair >> 16) == value;
            if (allEqual ? !(lowEq && highEq) : (lowEq || highEq))
                return false;
        }
    }
    return true;
}

// Walks the cells of dest rectangle r together with the source cells starting at (sx, sy).
// op returns false to stop; the result tells whether the walk ran to the end.
template <class T, class Op>
bool PairWalk(uint8_t* dst, int32_t dstWidth, const _rect& r, const uint8_t* src, int32_t srcWidth,
              int32_t sx, int32_t sy, Op op)
{
    // op gets the destination cell by reference and the source cell by value, so it may change the
    // destination in place. Writes made before op returns false stay in the buffer.
    const int32_t run = RunOf(r);
    T* d = CellAt<T>(dst, dstWidth, r.x1, r.y1);
    const T* s = CellAt<T>(src, srcWidth, sx, sy);
    for (int32_t y = r.y1; y <= r.y2; ++y, d += dstWidth, s += srcWidth)
        for (int32_t i = 0; i < run; ++i)
            if (!op(d[i], s[i]))
                return false;
    return true;
}

// PairWalk for 2-byte cells in 4-byte steps where both layouts allow it.
template <class Op16, class Op32>
bool PairWalk16(uint8_t* dst, int32_t dstWidth, const _rect& r, const uint8_t* src, int32_t srcWidth,
                int32_t sx, int32_t sy, Op16 op16, Op32 op32)
{
    const int32_t run = RunOf(r);
    uint16_t* d = CellAt<uint16_t>(dst, dstWidth, r.x1, r.y1);
    const uint16_t* s = CellAt<uint16_t>(src, srcWidth, sx, sy);
    // Both sides must qualify. If only one were aligned, the other would be read across 4-byte
    // boundaries, so the pair falls back to single cells.
    if (!PairSteps(d, run, dstWidth) || !PairSteps(s, run, srcWidth))
        return PairWalk<uint16_t>(dst, dstWidth, r, src, srcWidth, sx, sy, op16);
    uint8_t* drow = reinterpret_cast<uint8_t*>(d);
    const uint8_t* srow = reinterpret_cast<const uint8_t*>(s);
    const int64_t dstRow = static_cast<int64_t>(dstWidth) * 2, srcRow = static_cast<int64_t>(srcWidth) * 2;
    for (int32_t y = r.y1; y <= r.y2; ++y, drow += dstRow, srow += srcRow) {
        for (int32_t i = 0; i < run * 2; i += 4) {
            // op32 works on a local copy of the destination pair, which is stored only after it
            // returns true. A comparing op therefore writes the same value back, so the
            // destination cells must be writable even for rect_compare.
            uint32_t dv = Load32(drow + i);
            if (!op32(dv, Load32(srow + i)))
                return false;
            Store32(drow + i, dv);
        }
    }
    return true;
}

// PairWalk over cells of any width with one operation for both cell and pair steps; false also
// for an unknown width.
template <class Op>
bool PairWalkCells(int16_t bytesPerCell, uint8_t* dst, int32_t dstWidth, const _rect& r, const uint8_t* src,
                   int32_t srcWidth, int32_t sx, int32_t sy, Op op)
{
    // Stays false when WithCellType finds no matching width and skips the lambda.
    bool completed = false;
    WithCellType(bytesPerCell, [&](auto tag) {
        using T = decltype(tag);
        // The same op runs on single cells and on pairs, so it has to give the same outcome either
        // way. Bitwise OR, AND and equality do; a test against a key does not, which is why
        // blit_keyed calls PairWalk itself.
        if constexpr (sizeof(T) == 2)
            completed = PairWalk16(dst, dstWidth, r, src, srcWidth, sx, sy, op, op);
        else
            completed = PairWalk<T>(dst, dstWidth, r, src, srcWidth, sx, sy, op);
    });
    return completed;
}

} // namespace

// ---- storage ----

_mrb::_mrb(int32_t width, int32_t height, int16_t bytesPerCell)
{
    setSize(width, height, bytesPerCell);
    data_alloc();
}

_mrb::~_mrb()
{
    freeCells();
}

// Negative sides or cell widths give -1 rather than a product, since two negative sides would
// multiply to a plausible positive size. Zero is a valid result and means a buffer without cells.
int64_t _mrb::shapeBytes(int32_t width, int32_t height, int16_t bytesPerCell)
{
    if (width < 0 || height < 0 || bytesPerCell < 0)
        return -1;
    return static_cast<int64_t>(width) * height * bytesPerCell;
}

// Borrowed cells are only let go, not freed. The shape and clip rectangle stay as they were, so
// data_alloc can follow with the same shape; until then the null pointer makes usable() false.
void _mrb::freeCells()
{
    if (m_owned)
        std::free(m_cells);
    m_cells = nullptr;
    m_owned = false;
    m_cellBytes = 0;
}

void _mrb::takeCells(uint8_t* cells, bool owned, int16_t bytesPerCell, int32_t width, int32_t height)
{
    freeCells();
    m_bytesPerCell = bytesPerCell;
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_cells = cells;
    // A null pointer is not recorded as owned, so a failed allocation leaves a buffer that is
    // neither owned nor static but still has its shape.
    m_owned = owned && cells;
    m_cellBytes = cells ? shapeBytes(m_width, m_height, bytesPerCell) : 0;
    clip_reset();
}

void _mrb::init()
{
    freeCells();
    m_error = 0;
    m_bytesPerCell = 0;
    m_width = m_height = 0;
    clip_reset();
}

void _mrb::_mrb_alloc8(int32_t width, int32_t height, uint8_t** cells)
{
    // init runs first so that the error word is cleared and no old cells survive. If the
    // allocation then fails, the caller's pointer is set to null.
    init();
    setSize(width, height, 1);
    data_alloc();
    if (cells)
        *cells = m_cells;
}

void _mrb::_mrb_alloc16(int32_t width, int32_t height, uint16_t** cells)
{
    init();
    setSize(width, height, 2);
    data_alloc();
    if (cells)
        *cells = reinterpret_cast<uint16_t*>(m_cells);
}

void _mrb::_mrb_alloc32(int32_t width, int32_t height, uint32_t** cells)
{
    init();
    setSize(width, height, 4);
    data_alloc();
    if (cells)
        *cells = reinterpret_cast<uint32_t*>(m_cells);
}

void _mrb::_mrb_static8(uint8_t* cells, int32_t width, int32_t height)
{
    // data_setStatic leaves the error word alone, so it has to be cleared here for the buffer to
    // count as rebuilt.
    m_error = 0;
    data_setStatic(cells, 1, width, height);
}

void _mrb::_mrb_static16(uint16_t* cells, int32_t width, int32_t height)
{
    m_error = 0;
    data_setStatic(cells, 2, width, height);
}

void _mrb::_mrb_static32(uint32_t* cells, int32_t width, int32_t height)
{
    m_error = 0;
    data_setStatic(cells, 4, width, height);
}

void _mrb::setSize(int32_t width, int32_t height, int16_t bytesPerCell)
{
    int64_t need = shapeBytes(width, height, bytesPerCell);
    // Cells that still fit are kept with their contents, not zeroed. m_cellBytes keeps the real
    // capacity, so a 10 x 10 byte buffer shrunk to 5 x 5 can go back to 10 x 10 without a new
    // allocation, while 11 x 10 drops the cells.
    if (m_cells && (need < 0 || need > m_cellBytes))
        freeCells();
    m_bytesPerCell = bytesPerCell;
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    clip_reset();
}

void _mrb::data_alloc()
{
    int64_t bytes = shapeBytes(m_width, m_height, m_bytesPerCell);
    uint8_t* cells = nullptr;
    // An empty shape or unknown width gets no cells. The comparison with size_t matters where that
    // type is 32 bits wide: the cast below would otherwise cut the size and allocate too little.
    if (hasCellWidth() && bytes > 0 && static_cast<uint64_t>(bytes) <= std::numeric_limits<size_t>::max())
        cells = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    // The old cells are released in takeCells, after the new ones were requested, so both exist
    // for a moment. When the request fails, the old ones are gone as well.
    takeCells(cells, true, m_bytesPerCell, m_width, m_height);
}

void _mrb::data_setStatic(void* cells, int16_t bytesPerCell, int32_t width, int32_t height)
{
    takeCells(static_cast<uint8_t*>(cells), false, bytesPerCell, width, height);
}

void _mrb::data_free()
{
    freeCells();
}

// ---- cells and clipping ----

uint32_t _mrb::truncated(uint32_t value) const
{
    // Cells read back zero-extended, so a wider value has to be cut before it is compared: 0x1FF
    // written to a 1-byte cell reads as 0xFF and would not equal the original.
    switch (m_bytesPerCell) {
    case 1:
        return value & 0xFFu;
    case 2:
        return value & 0xFFFFu;
    default:
        return value;
    }
}

// Neither this nor writeCell tests the index or the cell pointer. Callers first check usable() or
// inside() and derive the index as y * width + x.
uint32_t _mrb::readCell(int64_t index) const
{
    switch (m_bytesPerCell) {
    case 1:
        return m_cells[index];
    case 2:
        return reinterpret_cast<const uint16_t*>(m_cells)[index];
    case 4:
        return reinterpret_cast<const uint32_t*>(m_cells)[index];
    default:
        return 0;
    }
}

void _mrb::writeCell(int64_t index, uint32_t value)
{
    switch (m_bytesPerCell) {
    case 1:
        m_cells[index] = static_cast<uint8_t>(value);
        break;
    case 2:
        reinterpret_cast<uint16_t*>(m_cells)[index] = static_cast<uint16_t>(value);
        break;
    case 4:
        reinterpret_cast<uint32_t*>(m_cells)[index] = value;
        break;
    default:
        break;
    }
}

uint32_t _mrb::cell_get(int32_t x, int32_t y)
{
    // A buffer without cells reports the same error as a position outside it.
    if (!inside(x, y) || !m_cells) {
        m_error = kErrorOutside;
        return 0;
    }
    return readCell(static_cast<int64_t>(y) * m_width + x);
}

void _mrb::cell_set(int32_t x, int32_t y, uint32_t value)
{
    if (!inside(x, y) || !m_cells) {
        m_error = kErrorOutside;
        return;
    }
    writeCell(static_cast<int64_t>(y) * m_width + x, value);
}

void* _mrb::cell_ptr(int32_t x, int32_t y)
{
    if (!inside(x, y) || !m_cells) {
        m_error = kErrorOutside;
        return nullptr;
    }
    // A position that is inside but has an unknown cell width yields null without touching the
    // error word.
    if (!hasCellWidth())
        return nullptr;
    return m_cells + (static_cast<int64_t>(y) * m_width + x) * m_bytesPerCell;
}

int32_t _mrb::clip_set(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Without cells in one direction, the clamp would return size - 1 = -1, so the empty clip
    // rectangle comes from clip_reset instead.
    if (m_width <= 0 || m_height <= 0)
        return clip_reset();
    // Clamping moves corners to the nearest edge and does not empty the rectangle. In a width of
    // 10, x from 12 to -3 becomes 9 and 0 and is then ordered to 0..9, while 20 to 30 becomes the
    // single column 9.
    auto clamp = [](int32_t v, int32_t size) { return v < 0 ? 0 : (v >= size ? size - 1 : v); };
    x1 = clamp(x1, m_width);
    x2 = clamp(x2, m_width);
    y1 = clamp(y1, m_height);
    y2 = clamp(y2, m_height);
    m_clipX1 = std::min(x1, x2);
    m_clipX2 = std::max(x1, x2);
    m_clipY1 = std::min(y1, y2);
    m_clipY2 = std::max(y1, y2);
    m_clipWidth = m_clipX2 - m_clipX1 + 1;
    m_clipHeight = m_clipY2 - m_clipY1 + 1;
    return m_clipHeight;
}

int32_t _mrb::clip_reset()
{
    m_clipX1 = 0;
    m_clipY1 = 0;
    m_clipX2 = m_width - 1;
    m_clipY2 = m_height - 1;
    m_clipWidth = m_width;
    m_clipHeight = m_height;
    return m_clipHeight;
}

void _mrb::clip_grow(int32_t n)
{
    // The sums are made in 64 bits and limited to int32, so neither a huge n nor the negation of
    // the smallest int32 overflows.
    auto grow = [](int32_t v, int64_t d) {
        return static_cast<int32_t>(std::clamp<int64_t>(v + d, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    };
    // A negative n shrinks the rectangle. Corners that pass each other are put back in order by
    // clip_set: 2..5 with n = -2 becomes 4 and 3, and ends as 3..4.
    clip_set(grow(m_clipX1, -int64_t{n}), grow(m_clipY1, -int64_t{n}), grow(m_clipX2, n), grow(m_clipY2, n));
}

// ---- rectangle selection ----

bool _mrb::cutToBuffer(_rect& r) const
{
    if (!usable())
        return false;
    return r.intersect(_rect(0, 0, m_width - 1, m_height - 1));
}

bool _mrb::selectRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, _rect& out) const
{
    if (!usable())
        return false;
    // Only x1 is looked at; the other three coordinates are ignored in this case. Other negative
    // starts are ordinary coordinates, so x from -2 to 3 is simply cut to 0..3.
    if (x1 == -1) {
        out = getClipRect();
        return m_clipWidth > 0 && m_clipHeight > 0;
    }
    out.set(x1, y1, x2, y2);
    return cutToBuffer(out);
}

void _mrb::fillRect(const _rect& r, uint32_t value)
{
    WithCellType(m_bytesPerCell, [&](auto tag) {
        using T = decltype(tag);
        const T v = static_cast<T>(value);
        if constexpr (sizeof(T) == 2) {
            // Multiplying by 65537 repeats the 16-bit value in both halves: 0x1234 becomes
            // 0x12341234. With equal halves, byte order makes no difference to the two cells
            // written.
            const uint32_t v2 = uint32_t{v} * 65537u;
            ApplyRect16(
                m_cells, m_width, r, [v](uint16_t) { return v; }, [v2](uint32_t) { return v2; });
        } else {
            ApplyRect<T>(m_cells, m_width, r, [v](T) { return v; });
        }
    });
}

void _mrb::orRect(const _rect& r, uint32_t mask)
{
    WithCellType(m_bytesPerCell, [&](auto tag) {
        using T = decltype(tag);
        const T m = static_cast<T>(mask);
        if constexpr (sizeof(T) == 2) {
            const uint32_t m2 = uint32_t{m} * 65537u;
            ApplyRect16(
                m_cells, m_width, r, [m](uint16_t c) { return static_cast<uint16_t>(c | m); },
                [m2](uint32_t c) { return c | m2; });
        } else {
            ApplyRect<T>(m_cells, m_width, r, [m](T c) { return static_cast<T>(c | m); });
        }
    });
}

void _mrb::replaceRect(const _rect& r, uint32_t from, uint32_t to)
{
    WithCellType(m_bytesPerCell, [&](auto tag) {
        using T = decltype(tag);
        const T f = static_cast<T>(from);
        const T t = static_cast<T>(to);
        // This goes cell by cell even for 2-byte cells, because one half of a pair may match while
        // the other does not.
        ApplyRect<T>(m_cells, m_width, r, [f, t](T c) { return c == f ? t : c; });
    });
}

bool _mrb::testRect(const _rect& r, uint32_t value, int32_t mode) const
{
    // Stays true if the cell width is unknown and no test runs.
    bool result = true;
    const bool allEqual = mode == 0;
    WithCellType(m_bytesPerCell, [&](auto tag) {
        using T = decltype(tag);
        if constexpr (sizeof(T) == 2)
            result = TestRect16(m_cells, m_width, r, static_cast<uint16_t>(value), allEqual);
        else
            result = TestRect<T>(m_cells, m_width, r, static_cast<T>(value), allEqual);
    });
    return result;
}

// ---- rectangle operations ----

void _mrb::rect_fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value)
{
    _rect r;
    if (selectRect(x1, y1, x2, y2, r))
        fillRect(r, value);
}

void _mrb::rect_or(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mask)
{
    _rect r;
    if (selectRect(x1, y1, x2, y2, r))
        orRect(r, mask);
}

void _mrb::rect_and(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mask)
{
    _rect r;
    if (!selectRect(x1, y1, x2, y2, r))
        return;
    WithCellType(m_bytesPerCell, [&](auto tag) {
        using T = decltype(tag);
        const T m = static_cast<T>(mask);
        // AND works bit by bit with nothing carried between the halves, so the doubled mask treats
        // two cells at once exactly as it would one by one.
        if constexpr (sizeof(T) == 2) {
            const uint32_t m2 = uint32_t{m} * 65537u;
            ApplyRect16(
                m_cells, m_width, r, [m](uint16_t c) { return static_cast<uint16_t>(c & m); },
                [m2](uint32_t c) { return c & m2; });
        } else {
            ApplyRect<T>(m_cells, m_width, r, [m](T c) { return static_cast<T>(c & m); });
        }
    });
}

void _mrb::rect_replace(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t from, uint32_t to)
{
    _rect r;
    if (selectRect(x1, y1, x2, y2, r))
        replaceRect(r, from, to);
}

bool _mrb::rect_test(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value, int32_t mode)
{
    _rect r;
    // No selected cells means no counterexample in either mode, so an unusable buffer also passes.
    if (!selectRect(x1, y1, x2, y2, r))
        return true;
    return testRect(r, value, mode);
}

// ---- frames, shapes and regions ----

void _mrb::border_fill(int32_t t, uint32_t value)
{
    // The top and bottom bands take the full clip width and the side bands only the rows between
    // them, so corners are not covered twice. For a 10 x 10 clip at 0 and t = 2 these are rows
    // 0..1 and 8..9, then columns 0..1 and 8..9 on rows 2..7.
    rect_fill(m_clipX1, m_clipY1, m_clipX2, m_clipY1 + t - 1, value);
    rect_fill(m_clipX1, m_clipY2 - t + 1, m_clipX2, m_clipY2, value);
    rect_fill(m_clipX1, m_clipY1 + t, m_clipX1 + t - 1, m_clipY2 - t, value);
    rect_fill(m_clipX2 - t + 1, m_clipY1 + t, m_clipX2, m_clipY2 - t, value);
}

void _mrb::border_or(int32_t t, uint32_t value)
{
    rect_or(m_clipX1, m_clipY1, m_clipX2, m_clipY1 + t - 1, value);
    rect_or(m_clipX1, m_clipY2 - t + 1, m_clipX2, m_clipY2, value);
    rect_or(m_clipX1, m_clipY1 + t, m_clipX1 + t - 1, m_clipY2 - t, value);
    rect_or(m_clipX2 - t + 1, m_clipY1 + t, m_clipX2, m_clipY2 - t, value);
}

void _mrb::border_and(int32_t t, uint32_t value)
{
    rect_and(m_clipX1, m_clipY1, m_clipX2, m_clipY1 + t - 1, value);
    rect_and(m_clipX1, m_clipY2 - t + 1, m_clipX2, m_clipY2, value);
    rect_and(m_clipX1, m_clipY1 + t, m_clipX1 + t - 1, m_clipY2 - t, value);
    rect_and(m_clipX2 - t + 1, m_clipY1 + t, m_clipX2, m_clipY2 - t, value);
}

bool _mrb::border_test(int32_t mode, int32_t t, uint32_t value)
{
    // The same four bands as border_fill, joined by &&: the first band that fails ends the test
    // and the remaining ones are not read.
    return rect_test(m_clipX1, m_clipY1, m_clipX2, m_clipY1 + t - 1, value, mode) &&
           rect_test(m_clipX1, m_clipY2 - t + 1, m_clipX2, m_clipY2, value, mode) &&
           rect_test(m_clipX1, m_clipY1 + t, m_clipX1 + t - 1, m_clipY2 - t, value, mode) &&
           rect_test(m_clipX2 - t + 1, m_clipY1 + t, m_clipX2, m_clipY2 - t, value, mode);
}

void _mrb::circle_fill(int32_t cx, int32_t cy, int32_t radius, uint32_t value)
{
    if (radius < 0 || !usable())
        return;
    // Runs go through the buffer cut directly: a run starting at x = -1 is a run, not a request
    // for the clip rectangle.
    auto run = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        // cx or cy plus the radius may leave the int32 range. Limiting the 64-bit ends before the
        // cast keeps an oversized disc covering the buffer instead of wrapping round to the other
        // side.
        const int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
        _rect r(static_cast<int32_t>(std::clamp(x1, lo, hi)), static_cast<int32_t>(std::clamp(y1, lo, hi)),
                static_cast<int32_t>(std::clamp(x2, lo, hi)), static_cast<int32_t>(std::clamp(y2, lo, hi)));
        if (cutToBuffer(r))
            fillRect(r, value);
    };
    // x runs outward from the centre while y shrinks from the radius, and d decides when y steps
    // in. A radius of 0 skips the loop and leaves the single centre cell to the last run.
    int64_t x = 0, y = radius, d = 3 - 2 * static_cast<int64_t>(radius);
    const int64_t X = cx, Y = cy;
    while (x < y) {
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            // Runs are drawn only when y is about to shrink, because x is then at its widest for
            // that row. The two rows come from this octant, and the two columns are their mirror
            // image across the diagonal.
            run(X - x, Y - y, X + x, Y - y);
            run(X - x, Y + y, X + x, Y + y);
            run(X - y, Y - x, X - y, Y + x);
            run(X + y, Y - x, X + y, Y + x);
            --y;
        }
        ++x;
    }
    // Fills the block in the middle that the loop left open. For radius 2 the loop draws 3 cells
    // on rows -2 and +2, plus the side columns, and ends with x = 2, y = 1; this run adds 5 x 3
    // cells, giving a 5 x 5 disc without its corners, 21 cells.
    run(X - x, Y - y, X + x, Y + y);
}

void _mrb::outline_mark(uint32_t value, uint32_t temporary, int32_t mode)
{
    if (!usable() || m_clipWidth <= 0 || m_clipHeight <= 0)
        return;
    // Marked cells are read back at cell width, so the temporary value must be cut the same way
    // for the comparisons below to recognise them.
    const uint32_t temp = truncated(temporary);
    // Marking and converting are separate passes so that callers can run them apart, with mode 2
    // first and mode 3 later.
    if (mode != 3) {
        static const int kNeighbours[8][2] = {{0, -1},  {-1, 0}, {1, 0},  {0, 1},
                                              {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (int32_t y = m_clipY1; y <= m_clipY2; ++y) {
            for (int32_t x = m_clipX1; x <= m_clipX2; ++x) {
                const int64_t index = static_cast<int64_t>(y) * m_width + x;
                if (readCell(index) != 0)
                    continue;
                for (const auto& n : kNeighbours) {
                    const int32_t nx = x + n[0], ny = y + n[1];
                    // Neighbours are limited by the buffer, not the clip rectangle, so a non-empty
                    // cell just outside the clip still causes a mark inside it.
                    if (!inside(nx, ny))
                        continue;
                    const uint32_t v = readCell(static_cast<int64_t>(ny) * m_width + nx);
                    // Cells marked earlier in this scan hold temp and do not count as neighbours.
                    // Without that test the marks would spread from cell to cell along the scan
                    // instead of staying one cell thick. Cells that held the temporary value
                    // beforehand are ignored in the same way.
                    if (v != 0 && v != temp) {
                        writeCell(index, temp);
                        break;
                    }
                }
            }
        }
    }
    // Converts cells in the clip rectangle that hold temp, whether or not this call marked them,
    // so the temporary value should be one the grid does not otherwise use.
    if (mode != 2)
        replaceRect(getClipRect(), temp, value);
}

void _mrb::floodFill(uint32_t value, int32_t x, int32_t y, uint32_t regionValue)
{
    // The clip rectangle is widened first because border_test works along its edge, and the test
    // is meant for the outer frame of the whole buffer. The caller's clip is not restored, even
    // when nothing gets filled.
    clip_reset();
    if (!usable())
        return;
    // Mode 1 asks that no frame cell holds the region value. The check covers the entire frame, so
    // a region cell there refuses the fill even if it is not connected to (x, y); the error word
    // is left alone.
    if (!border_test(1, 1, regionValue))
        return;
    if (!inside(x, y)) {
        m_error = kErrorOutside;
        return;
    }
    const uint32_t region = truncated(regionValue);
    const uint32_t fill = truncated(value);
    // Filled cells must stop looking like region cells, since that is how the loop knows them as
    // done. With equal values the seeds would never run out.
    if (fill == region)
        return;
    auto isRegion = [&](int32_t cx, int32_t cy) {
        return readCell(static_cast<int64_t>(cy) * m_width + cx) == region;
    };
    // Scan-line fill with an explicit stack: a region may hold nearly every cell of the buffer.
    std::vector<std::pair<int32_t, int32_t>> seeds{{x, y}};
    while (!seeds.empty()) {
        auto [sx, sy] = seeds.back();
        seeds.pop_back();
        // A seed may have been filled through another run since it was pushed. This also ends the
        // fill at once when (x, y) itself is not part of the region.
        if (!isRegion(sx, sy))
            continue;
        // Widens the seed to the full run on its row, so a seed may lie anywhere in its run.
        int32_t left = sx, right = sx;
        while (left > 0 && isRegion(left - 1, sy))
            --left;
        while (right < m_width - 1 && isRegion(right + 1, sy))
            ++right;
        fillRect(_rect(left, sy, right, sy), fill);
        for (int32_t ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= m_height)
                continue;
            // Pushes one seed for the first cell of each region run above or below the filled one.
            // If 2..7 was filled and the next row has region cells at 2..4 and 6..7, the seeds are
            // 2 and 6. Parts of a run beyond left or right are found when its seed is widened.
            bool inRun = false;
            for (int32_t nx = left; nx <= right; ++nx) {
                bool r = isRegion(nx, ny);
                if (r && !inRun)
                    seeds.emplace_back(nx, ny);
                inRun = r;
            }
        }
    }
}

void _mrb::smooth()
{
    // Under 3 cells in either direction there is no cell inside the frame to change.
    if (!usable() || m_clipWidth < 3 || m_clipHeight < 3)
        return;
    // The means are read from a copy of the clip rectangle, because writing in place would feed
    // finished results into the cells that follow. The copy starts at (0, 0), so its indices use
    // the clip width while the writes add the clip origin.
    _mrb copy(m_clipWidth, m_clipHeight, m_bytesPerCell);
    copy.blit(*this, 0, 0);
    for (int32_t j = 1; j < m_clipHeight - 1; ++j) {
        for (int32_t i = 1; i < m_clipWidth - 1; ++i) {
            // The centre starts with 4 and is counted once more in the 3 x 3 loop, giving 5 + 8 =
            // 13 weights. A centre of 13 among zeros sums to 65 and becomes 5; the division rounds
            // down. The 64-bit sum holds 13 full 32-bit cells.
            uint64_t sum = 4ull * copy.readCell(static_cast<int64_t>(j) * m_clipWidth + i);
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    sum += copy.readCell(static_cast<int64_t>(j + dy) * m_clipWidth + i + dx);
            writeCell(static_cast<int64_t>(m_clipY1 + j) * m_width + m_clipX1 + i,
                      static_cast<uint32_t>(sum / 13));
        }
    }
}

// ---- two-buffer operations ----

bool _mrb::placeSource(const _mrb& source, int32_t x, int32_t y, _rect& dest, int32_t& sx, int32_t& sy) const
{
    if (!usable() || !source.usable() || source.m_bytesPerCell != m_bytesPerCell)
        return false;
    if (source.m_clipWidth <= 0 || source.m_clipHeight <= 0 || m_clipWidth <= 0 || m_clipHeight <= 0)
        return false;
    // Far corner of the placed source, in 64 bits because x plus the width may pass the int32
    // limit.
    const int64_t px2 = static_cast<int64_t>(x) + source.m_clipWidth - 1;
    const int64_t py2 = static_cast<int64_t>(y) + source.m_clipHeight - 1;
    const int64_t x1 = std::max<int64_t>(x, m_clipX1), y1 = std::max<int64_t>(y, m_clipY1);
    const int64_t x2 = std::min<int64_t>(px2, m_clipX2), y2 = std::min<int64_t>(py2, m_clipY2);
    if (x1 > x2 || y1 > y2)
        return false;
    dest.set(static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<int32_t>(x2),
             static_cast<int32_t>(y2));
    // Whatever was cut off on the left or top is skipped in the source too. A source clip 4 wide
    // starting at column 2 and placed at x = -1 covers -1..2; against a clip starting at 0 that
    // leaves 0..2, read from column 2 + 1 = 3.
    sx = static_cast<int32_t>(source.m_clipX1 + (x1 - x));
    sy = static_cast<int32_t>(source.m_clipY1 + (y1 - y));
    return true;
}

void _mrb::blit(const _mrb& source, int32_t x, int32_t y)
{
    _rect r;
    int32_t sx, sy;
    if (!placeSource(source, x, y, r, sx, sy))
        return;
    const size_t rowBytes = static_cast<size_t>(RunOf(r)) * m_bytesPerCell;
    const int64_t bpc = m_bytesPerCell;
    for (int32_t j = 0; j <= r.y2 - r.y1; ++j) {
        uint8_t* d = m_cells + ((static_cast<int64_t>(r.y1) + j) * m_width + r.x1) * bpc;
        const uint8_t* s = source.m_cells + ((static_cast<int64_t>(sy) + j) * source.m_width + sx) * bpc;
        // memmove rather than memcpy, since source and destination may be the same buffer and
        // their runs can then overlap within a row.
        std::memmove(d, s, rowBytes);
    }
}

void _mrb::blit_or(const _mrb& source, int32_t x, int32_t y)
{
    _rect r;
    int32_t sx, sy;
    if (!placeSource(source, x, y, r, sx, sy))
        return;
    // A bitwise OR gives the same result on pairs, so the faster steps apply; the return value is
    // of no interest, as the op does not stop early.
    PairWalkCells(m_bytesPerCell, m_cells, m_width, r, source.m_cells, source.m_width, sx, sy,
                  [](auto& d, auto s) {
                      d = static_cast<std::remove_reference_t<decltype(d)>>(d | s);
                      return true;
                  });
}

void _mrb::blit_and(const _mrb& source, int32_t x, int32_t y)
{
    _rect r;
    int32_t sx, sy;
    if (!placeSource(source, x, y, r, sx, sy))
        return;
    PairWalkCells(m_bytesPerCell, m_cells, m_width, r, source.m_cells, source.m_width, sx, sy,
                  [](auto& d, auto s) {
                      d = static_cast<std::remove_reference_t<decltype(d)>>(d & s);
                      return true;
                  });
}

void _mrb::blit_keyed(const _mrb& source, int32_t x, int32_t y, uint32_t key)
{
    _rect r;
    int32_t sx, sy;
    if (!placeSource(source, x, y, r, sx, sy))
        return;
    WithCellType(m_bytesPerCell, [&](auto tag) {
        using T = decltype(tag);
        // The key is cut to the cell width, as source cells could not match it otherwise.
        const T k = static_cast<T>(key);
        PairWalk<T>(m_cells, m_width, r, source.m_cells, source.m_width, sx, sy, [k](T& d, T s) {
            if (s != k)
                d = s;
            return true;
        });
    });
}

bool _mrb::rect_compare(const _mrb& source, int32_t x, int32_t y)
{
    _rect r;
    int32_t sx, sy;
    if (!placeSource(source, x, y, r, sx, sy))
        return false;
    // Only the overlapping part is compared, so source cells cut off by this buffer's clip
    // rectangle have no influence on the result.
    return PairWalkCells(m_bytesPerCell, m_cells, m_width, r, source.m_cells, source.m_width, sx, sy,
                         [](auto& d, auto s) { return d == s; });
}

bool _mrb::colorDiff16(_mrb& source, int32_t x, int32_t y, float tolerance, int32_t format)
{
    // Both buffers are checked, but the error goes to the source's error word and this buffer's
    // own stays untouched.
    if (source.m_bytesPerCell != 2 || m_bytesPerCell != 2 ||
        (format != kFormat4444 && format != kFormat1555)) {
        source.m_error = kErrorFormat;
        return false;
    }
    _rect r;
    int32_t sx, sy;
    // Unlike rect_compare, no overlap counts as a match here.
    if (!placeSource(source, x, y, r, sx, sy))
        return true;
    // Per channel: shift, mask and range.
    struct Channel
    {
        int shift;
        uint32_t mask;
        float range;
    };
    static const Channel k4444[4] = {{12, 0xF, 16.0f}, {8, 0xF, 16.0f}, {4, 0xF, 16.0f}, {0, 0xF, 16.0f}};
    static const Channel k1555[4] = {{15, 0x1, 2.0f}, {10, 0x1F, 32.0f}, {5, 0x1F, 32.0f}, {0, 0x1F, 32.0f}};
    const Channel* channels = format == kFormat4444 ? k4444 : k1555;
    return PairWalk<uint16_t>(m_cells, m_width, r, source.m_cells, source.m_width, sx, sy,
                              [&](uint16_t& d, uint16_t s) {
                                  // A cell of 0 matches only another 0, however generous the
                                  // tolerance is.
                                  if ((d == 0) != (s == 0))
                                      return false;
                                  float diff = 0.0f;
                                  for (int c = 0; c < 4; ++c) {
                                      int a = static_cast<int>((d >> channels[c].shift) & channels[c].mask);
                                      int b = static_cast<int>((s >> channels[c].shift) & channels[c].mask);
                                      // Dividing by the range puts channels of different depth on
                                      // one scale. In kFormat4444, 0xF000 against 0xE000 differs
                                      // by 1 / 16 = 0.0625; in kFormat1555, a change of the top
                                      // bit alone adds 1 / 2 = 0.5.
                                      diff += static_cast<float>(std::abs(a - b)) / channels[c].range;
                                  }
                                  // The sum over four channels is judged per cell, not over the
                                  // whole image, and a sum equal to the tolerance still passes.
                                  return !(diff > tolerance);
                              });
}

void _mrb::merge_or(const _mrb& source)
{
    if (!source.usable())
        return;
    for (int32_t j = 0; j < source.m_clipHeight; ++j) {
        for (int32_t i = 0; i < source.m_clipWidth; ++i) {
            // Cell widths need not agree, as values pass through 32 bits: narrow cells are
            // zero-extended, and wide ones are truncated when written.
            const uint32_t v = source.readCell(static_cast<int64_t>(source.m_clipY1 + j) * source.m_width +
                                               source.m_clipX1 + i);
            const int32_t dx = m_clipX1 + i, dy = m_clipY1 + j;
            // Only this buffer's edges limit the writes; its clip rectangle supplies the origin
            // but no far boundary. Outside the buffer cell_get gives 0 and cell_set drops the
            // value, both setting the error word, and the loop goes on with the next cell.
            cell_set(dx, dy, cell_get(dx, dy) | v);
        }
    }
}

} // namespace km
