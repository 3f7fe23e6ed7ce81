// Raster buffer persistence: the saved "mrb" block on a data stream and raw 16-bit cell files.
#include "kmgen_lib/_mrb.h"

#include "kmgen_lib/StoredRecord.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace km {

// ---- raw 16-bit files ----

bool _mrb::file_save16(const char* fileName)
{
    // Only buffers with two bytes per cell are written. The file carries no header, just the cells
    // in index order, so width and height have to be known to whoever loads it. A 4 x 3 buffer
    // gives 24 bytes.
    if (!fileName || m_bytesPerCell != 2 || !usable())
        return false;
    // Widened before multiplying, so that the product of two 32-bit sides is formed in 64 bits.
    const int64_t count = static_cast<int64_t>(m_width) * m_height;
    std::string raw(static_cast<size_t>(count) * 2, '\0');
    const auto* cells = reinterpret_cast<const uint16_t*>(m_cells);
    // Each value goes through bytes::putU16, the counterpart of the bytes::getU16 in file_load16,
    // instead of being copied as it lies in memory.
    for (int64_t i = 0; i < count; ++i)
        bytes::putU16(reinterpret_cast<uint8_t*>(raw.data()) + 2 * i, cells[i]);
    return platform::ReplaceFileAtomically(platform::NativePath(fileName), raw);
}

bool _mrb::file_load16(const char* fileName)
{
    // The buffer must already have its shape, since the file cannot supply one; the current width
    // and height decide how many bytes are read.
    if (!fileName || m_bytesPerCell != 2 || !usable())
        return false;
    std::FILE* f = std::fopen(platform::NativePath(fileName).c_str(), "rb");
    if (!f)
        return false;
    const int64_t count = static_cast<int64_t>(m_width) * m_height;
    std::vector<uint8_t> raw(static_cast<size_t>(count) * 2);
    // Everything is read into a side buffer first, so a short file fails with the present cells
    // untouched. Bytes beyond the expected count are ignored.
    const bool complete = std::fread(raw.data(), 1, raw.size(), f) == raw.size();
    std::fclose(f);
    if (!complete)
        return false;
    auto* cells = reinterpret_cast<uint16_t*>(m_cells);
    for (int64_t i = 0; i < count; ++i)
        cells[i] = bytes::getU16(raw.data() + 2 * i);
    return true;
}

// ---- the saved block ----

namespace {

const char kOpenMark[] = "mrb";
const char kCloseMark[] = "/mrb";

// Plain copy of the buffer's shape and clip rectangle, filled by state_get and checked by
// CheckShape in both directions. The clip corners are inclusive.
struct SavedShape
{
    uint16_t bytesPerCell = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t clipWidth = 0;
    int32_t clipHeight = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
};

// The header's layout in the file, in order; the one table both writing and reading follow.
constexpr auto kShapeRecord = rec::record<SavedShape>(
    "mrb shape", rec::field("bytesPerCell", &SavedShape::bytesPerCell), rec::field("width", &SavedShape::width),
    rec::field("height", &SavedShape::height), rec::field("clipWidth", &SavedShape::clipWidth),
    rec::field("clipHeight", &SavedShape::clipHeight), rec::field("x1", &SavedShape::x1),
    rec::field("y1", &SavedShape::y1), rec::field("x2", &SavedShape::x2), rec::field("y2", &SavedShape::y2));
// One 2-byte field and eight 4-byte fields: 2 + 8 * 4 = 34. state_get counts on this size when it
// works out the block's length, so a changed field stops the build here.
static_assert(kShapeRecord.size == 34);
constexpr int32_t kSavedShapeBytes = kShapeRecord.size;

// Callers still return false after this call, so state_set ends in failure whether or not raise
// comes back.
void RaiseDamaged(const char* reason, const SavedShape& s)
{
    _string text;
    text.format("_mrb::state_set; damaged block: %s (cell width %u, %d x %d, clip %d,%d-%d,%d)...", reason,
                static_cast<unsigned>(s.bytesPerCell), s.width, s.height, s.x1, s.y1, s.x2, s.y2);
    _exception::raise(text);
}

// Why a saved shape cannot be taken, or null when it can.
const char* CheckShape(const SavedShape& s)
{
    const uint16_t bpc = s.bytesPerCell;
    if (bpc != 0 && bpc != 1 && bpc != 2 && bpc != 4)
        return "unknown cell width";
    // Comes before all the arithmetic below: with both sides bounded and not negative, the later
    // products and differences stay in range.
    if (s.width < 0 || s.height < 0 || s.width > _mrb::kMaxSavedSide || s.height > _mrb::kMaxSavedSide)
        return "size out of range";
    // A cell width of 0 is accepted for a buffer without cells, and for no other.
    if (bpc == 0 && s.width * static_cast<int64_t>(s.height) != 0)
        return "cells without a cell width";
    // With no columns or rows the inclusive far corner falls to -1. A 0 x 5 buffer must have x1 =
    // 0, x2 = -1, y1 = 0, y2 = 4 and a clip size of 0 x 5. The general test below would reject
    // that, hence the separate branch.
    if (s.width == 0 || s.height == 0) {
        // An empty buffer keeps the clip rectangle of a reset.
        if (s.x1 != 0 || s.y1 != 0 || s.x2 != s.width - 1 || s.y2 != s.height - 1 || s.clipWidth != s.width ||
            s.clipHeight != s.height)
            return "clip rectangle of an empty buffer";
        return nullptr;
    }
    if (s.x1 < 0 || s.x1 > s.x2 || s.x2 >= s.width || s.y1 < 0 || s.y1 > s.y2 || s.y2 >= s.height)
        return "clip rectangle outside the buffer";
    // Both corners belong to the rectangle, hence the + 1: x1 = 2 and x2 = 5 need a clip width of
    // 4.
    if (s.clipWidth != s.x2 - s.x1 + 1 || s.clipHeight != s.y2 - s.y1 + 1)
        return "clip size does not match the clip rectangle";
    return nullptr;
}

} // namespace

bool _mrb::state_get(_datastream& stream)
{
    // Refused before anything is written, so the stream is left as it was.
    if (isStatic()) {
        _exception::raise(_string("mrb: state_get not allowed for static mrb's..."));
        return false;
    }
    SavedShape shape;
    shape.bytesPerCell = static_cast<uint16_t>(m_bytesPerCell);
    shape.width = m_width;
    shape.height = m_height;
    shape.clipWidth = m_clipWidth;
    shape.clipHeight = m_clipHeight;
    shape.x1 = m_clipX1;
    shape.y1 = m_clipY1;
    shape.x2 = m_clipX2;
    shape.y2 = m_clipY2;
    // Only what state_set takes back is written.
    if (CheckShape(shape))
        return false;
    // The length is worked out in 64 bits before the first write. The fixed parts come to 2 + 3 +
    // 34 + 2 + 4 = 45 bytes, so 24 bytes of cells make a block of 69. Stream positions are 32-bit,
    // which is why a larger total is turned down.
    const int64_t cellBytes = shapeBytes(m_width, m_height, m_bytesPerCell);
    const int64_t total = 2 + 3 + kSavedShapeBytes + cellBytes + 2 + 4;
    if (total > std::numeric_limits<int32_t>::max())
        return false;

    // Remembered so that the distance covered can be compared with the expected total at the end.
    const int32_t start = stream.getPos();
    stream.writeString(kOpenMark);
    rec::writeRecord(stream, kShapeRecord, shape);
    // Without cell bytes no block is written at all; state_set skips its read under the same
    // condition.
    if (cellBytes > 0) {
        const auto n = static_cast<size_t>(cellBytes);
        std::vector<uint8_t> le;
        const uint8_t* bytes = m_cells;
        if (!m_cells) {
            le.assign(n, 0); // a shape without cells saves as zero cells
            bytes = le.data();
        } else if (std::endian::native != std::endian::little && m_bytesPerCell > 1) {
            // Cells are stored little-endian. Other hosts reverse the bytes of each cell in a
            // copy, leaving the live buffer alone: with 4-byte cells le[0] takes m_cells[3] and
            // le[3] takes m_cells[0].
            le.resize(n);
            for (size_t i = 0; i < n; i += static_cast<size_t>(m_bytesPerCell))
                for (int b = 0; b < m_bytesPerCell; ++b)
                    le[i + static_cast<size_t>(b)] = m_cells[i + static_cast<size_t>(m_bytesPerCell - 1 - b)];
            bytes = le.data();
        }
        stream.writeBlock(bytes, static_cast<int32_t>(cellBytes));
    }
    stream.writeString(kCloseMark);
    // A stream that refused or dropped part of the block has not saved the buffer.
    return stream.getPos() - start == total;
}

bool _mrb::state_set(_datastream& stream)
{
    // Reads in the order state_get writes: mark, shape, cells, mark. The buffer's own fields are
    // not assigned until the closing mark has been accepted, so a failure before that keeps the
    // old contents.
    if (!stream.checkMark(kOpenMark))
        return false;
    SavedShape shape;
    if (!rec::readRecord(stream, kShapeRecord, shape))
        return false;
    if (const char* reason = CheckShape(shape)) {
        RaiseDamaged(reason, shape);
        return false;
    }
    const auto bpc = static_cast<int16_t>(shape.bytesPerCell);
    const int64_t cellBytes = shapeBytes(shape.width, shape.height, bpc);
    // Tested before allocating, so a damaged header cannot ask for more memory than the stream has
    // data for. The int32 limit comes first because the size is narrowed for fits.
    if (cellBytes > std::numeric_limits<int32_t>::max() || !stream.fits(static_cast<int32_t>(cellBytes))) {
        RaiseDamaged("cells pass the end of the data", shape);
        return false;
    }
    // Held here until the closing mark is read: a mark error may throw.
    std::unique_ptr<uint8_t, decltype(&std::free)> cells(nullptr, &std::free);
    if (cellBytes > 0) {
        cells.reset(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(cellBytes))));
        if (!cells) {
            RaiseDamaged("no memory for the cells", shape);
            return false;
        }
        if (!stream.readBlock(cells.get(), static_cast<int32_t>(cellBytes)))
            return false;
        // Undoes the storage order on hosts that are not little-endian, cell by cell; single-byte
        // cells need no swap.
        if (std::endian::native != std::endian::little && bpc > 1)
            for (int64_t i = 0; i < cellBytes; i += bpc)
                std::reverse(cells.get() + i, cells.get() + i + bpc);
    }
    if (!stream.checkMark(kCloseMark))
        return false;
    // Ownership passes to takeCells here, with a null pointer for an empty shape. The clip fields
    // follow afterwards, so the saved rectangle stands whatever that call does to them.
    takeCells(cells.release(), true, bpc, shape.width, shape.height);
    m_clipX1 = shape.x1;
    m_clipY1 = shape.y1;
    m_clipX2 = shape.x2;
    m_clipY2 = shape.y2;
    m_clipWidth = shape.clipWidth;
    m_clipHeight = shape.clipHeight;
    return true;
}

} // namespace km
