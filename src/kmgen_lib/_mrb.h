// Raster buffer: a rectangle of 1-, 2- or 4-byte cells with a clip rectangle and an error word.
#pragma once
#include "kmgen_lib/geometry.h"

#include <cstdint>

namespace km {

class _datastream;

// Carries every grid of the game (cell flags, layers, fog of war, masks, 16-bit images, block
// grids). Cells lie row-major, (x, y) at index y x width + x; they read zero-extended to 32 bits
// and are written truncated to the cell width, and values compared with cells are truncated the
// same way. Any other cell width than 1, 2 or 4 makes every operation do nothing.
//
// Rectangles are inclusive (x1, y1, x2, y2); x1 = -1 selects the clip rectangle. Explicit
// rectangles are cut to the buffer, so no operation touches memory outside its cells.
class _mrb
{
public:
    // Error word values; the word is only cleared when the buffer is rebuilt.
    static constexpr int32_t kErrorOutside = static_cast<int32_t>(0x80000000u);
    static constexpr int32_t kErrorFormat = -1;
    // colorDiff16 formats.
    static constexpr int32_t kFormat4444 = 4096;
    static constexpr int32_t kFormat1555 = 8192;

    _mrb() = default;
    _mrb(int32_t width, int32_t height, int16_t bytesPerCell);
    virtual ~_mrb();

    _mrb(const _mrb&) = delete;
    _mrb& operator=(const _mrb&) = delete;

    // Construction and storage. init, the alloc and the static forms rebuild the buffer: old
    // owned cells are freed, the error word is 0 and the clip rectangle is the whole buffer.
    void init();
    void _mrb_alloc8(int32_t width, int32_t height, uint8_t** cells);
    void _mrb_alloc16(int32_t width, int32_t height, uint16_t** cells);
    void _mrb_alloc32(int32_t width, int32_t height, uint32_t** cells);
    void _mrb_static8(uint8_t* cells, int32_t width, int32_t height);
    void _mrb_static16(uint16_t* cells, int32_t width, int32_t height);
    void _mrb_static32(uint32_t* cells, int32_t width, int32_t height);
    // Sets the shape and resets the clip rectangle. The cells are kept only while the new shape
    // fits in them; otherwise owned cells are freed and borrowed ones let go (data_alloc next).
    void setSize(int32_t width, int32_t height, int16_t bytesPerCell);
    // Zeroed cells for the current shape, owned; replaces any cells held before.
    void data_alloc();
    void data_setStatic(void* cells, int16_t bytesPerCell, int32_t width, int32_t height);
    void data_free();

    // Cells and clipping. Access outside the buffer sets the error word; reads then give 0.
    uint32_t cell_get(int32_t x, int32_t y);
    void cell_set(int32_t x, int32_t y, uint32_t value);
    void* cell_ptr(int32_t x, int32_t y);
    // Clamps the corners into the buffer and orders them; returns the clip height.
    int32_t clip_set(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    int32_t clip_reset();
    void clip_grow(int32_t n);

    // Rectangle operations.
    void rect_fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value);
    void rect_or(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mask);
    void rect_and(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mask);
    void rect_replace(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t from, uint32_t to);
    // Mode 0: every cell equals the value; other modes: no cell equals it. True for no cells.
    bool rect_test(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value, int32_t mode);

    // Frames along the inside of the clip rectangle, shapes and regions.
    void border_fill(int32_t thickness, uint32_t value);
    void border_or(int32_t thickness, uint32_t value);
    void border_and(int32_t thickness, uint32_t value);
    bool border_test(int32_t mode, int32_t thickness, uint32_t value);
    // Disc by the midpoint method, cut to the buffer (not the clip rectangle).
    void circle_fill(int32_t cx, int32_t cy, int32_t radius, uint32_t value);
    // Marks the empty cells of the clip rectangle that touch non-empty ones (8 neighbours; cells
    // outside the buffer count as empty). Mode 2 only marks with the temporary value, mode 3
    // only turns temporary values into the value, other modes do both.
    void outline_mark(uint32_t value, uint32_t temporary, int32_t mode);
    // Fills the 4-connected region around (x, y). Resets the clip rectangle to the whole
    // buffer and refuses a region that touches the buffer's outer frame.
    void floodFill(uint32_t value, int32_t x, int32_t y, uint32_t regionValue);
    // 3x3 weighted mean (centre 5, neighbours 1, divided by 13) inside the clip rectangle; the
    // rectangle's outer frame keeps its values.
    void smooth();

    // Two-buffer operations: the source's clip rectangle is placed with its top-left cell at
    // (x, y) of this buffer and cut to this buffer's clip rectangle. Buffers of different cell
    // widths are left alone.
    void blit(const _mrb& source, int32_t x, int32_t y);
    void blit_or(const _mrb& source, int32_t x, int32_t y);
    void blit_and(const _mrb& source, int32_t x, int32_t y);
    // Source cells equal to the key are transparent.
    void blit_keyed(const _mrb& source, int32_t x, int32_t y, uint32_t key);
    // False at the first difference and when nothing overlaps.
    bool rect_compare(const _mrb& source, int32_t x, int32_t y);
    // Compares two 16-bit images of format kFormat4444 or kFormat1555 channel by channel; a
    // summed difference above the tolerance, or a cell that is 0 on one side only, gives false.
    // A bad cell width or format sets the source's error word to -1 and gives false.
    bool colorDiff16(_mrb& source, int32_t x, int32_t y, float tolerance, int32_t format);
    // ORs the source's clip rectangle in at this buffer's clip origin through the bounds-tested
    // cell access (cells that fall outside set the error word).
    void merge_or(const _mrb& source);

    // The saved block: mark "mrb", cell width (uint16), width, height, clip width, clip height,
    // clip x1, y1, x2, y2 (int32), the cells row-major, mark "/mrb". state_get refuses a static
    // buffer. state_set takes the block only when it is whole and consistent: the buffer is
    // replaced on success and unchanged on failure, and the failure is raised as a km exception.
    virtual bool state_get(_datastream& stream);
    virtual bool state_set(_datastream& stream);
    // Largest width or height a saved block may claim.
    static constexpr int32_t kMaxSavedSide = 65536;

    // Raw 16-bit cell files: width x height x 2 bytes, nothing else; false unless the whole
    // buffer was written or read (2-byte buffers only).
    bool file_save16(const char* fileName);
    bool file_load16(const char* fileName);

    int32_t getError() const { return m_error; }
    int16_t getBytesPerCell() const { return m_bytesPerCell; }
    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    int32_t getClipWidth() const { return m_clipWidth; }
    int32_t getClipHeight() const { return m_clipHeight; }
    _rect getClipRect() const { return {m_clipX1, m_clipY1, m_clipX2, m_clipY2}; }
    uint8_t* getData() { return m_cells; }
    const uint8_t* getData() const { return m_cells; }
    bool isOwned() const { return m_owned; }
    // Wraps cells owned elsewhere.
    bool isStatic() const { return m_cells && !m_owned; }

protected:
    bool hasCellWidth() const { return m_bytesPerCell == 1 || m_bytesPerCell == 2 || m_bytesPerCell == 4; }
    bool usable() const { return m_cells && hasCellWidth() && m_width > 0 && m_height > 0; }
    bool inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    // Bytes of a width x height x cell-width buffer; -1 when the shape is not valid.
    static int64_t shapeBytes(int32_t width, int32_t height, int16_t bytesPerCell);
    // The rectangle an operation works on: the clip rectangle for x1 = -1, else the given one cut
    // to the buffer. False when no cell is selected.
    bool selectRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, _rect& out) const;
    // The given rectangle cut to the buffer, without the -1 convention.
    bool cutToBuffer(_rect& r) const;
    // Blit placement: the written rectangle of this buffer and the source's matching start cell.
    bool placeSource(const _mrb& source, int32_t x, int32_t y, _rect& dest, int32_t& sx, int32_t& sy) const;
    void fillRect(const _rect& r, uint32_t value);
    void orRect(const _rect& r, uint32_t mask);
    void replaceRect(const _rect& r, uint32_t from, uint32_t to);
    bool testRect(const _rect& r, uint32_t value, int32_t mode) const;
    uint32_t truncated(uint32_t value) const;
    uint32_t readCell(int64_t index) const;
    void writeCell(int64_t index, uint32_t value);
    void takeCells(uint8_t* cells, bool owned, int16_t bytesPerCell, int32_t width, int32_t height);
    void freeCells();

    int32_t m_error = 0;
    int16_t m_bytesPerCell = 0;
    int32_t m_height = 0;
    int32_t m_width = 0;
    int32_t m_clipWidth = 0;
    int32_t m_clipHeight = 0;
    uint8_t* m_cells = nullptr;
    bool m_owned = false;
    int32_t m_clipX1 = 0;
    int32_t m_clipY1 = 0;
    int32_t m_clipX2 = -1;
    int32_t m_clipY2 = -1;
    // Bytes the cells really hold, so a later change of shape can never run past them.
    int64_t m_cellBytes = 0;
};

} // namespace km
