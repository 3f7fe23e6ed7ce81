// Fog of war maps: reveal stamps, fading, the view's approach, the queries and the saved state.
#include "map/FogOfWarMap.h"

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"
#include "map/MapLayers.h"
#include "services/PartyRecord.h"
#include "services/ShellRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using km::_mrb;

// Reveal stamps shared by all fog maps, since a stamp depends only on its radius and value.
FowStampCache gFowStampCache;
// The map for the view; FogOfWarTick() moves its cover gradually towards that of the viewing
// party's map.
std::unique_ptr<CFogOfWarMap> gFogOfWarView;

namespace {

// A cell keeps its cover in the low byte, a hold count in bits 8 to 14, and kFadedFlag as a
// separate mark.
constexpr uint16_t kCoverMask = 0x00FF;
constexpr int32_t kFadeStep = 8;
constexpr int32_t kFogStepMs = 100;
constexpr float kMaxRevealRadius = 65536.0f;

// A float position as an int32 cell index: NaN counts as 0, everything is held inside a range
// that the later arithmetic cannot overflow.
int32_t ToCell(float v)
{
    if (std::isnan(v))
        return 0;
    constexpr float kLimit = 1.0e9f;
    // Converting a float outside the int32_t range is undefined; one billion fits and leaves room
    // for the small offsets that the queries add.
    return static_cast<int32_t>(std::clamp(v, -kLimit, kLimit));
}

uint16_t* Cells(_mrb& m)
{
    return reinterpret_cast<uint16_t*>(m.getData());
}

// Cells() reinterprets the raw data as 16-bit values, so this check has to pass before the cells
// are walked.
bool Usable16(const _mrb& m)
{
    return m.getData() && m.getBytesPerCell() == 2 && m.getWidth() > 0 && m.getHeight() > 0;
}

bool IsCoveredCell(uint16_t cover)
{
    return cover > 125;
}

bool IsExploredCell(uint16_t cover)
{
    return cover != CFogOfWarMap::kUnexplored;
}

} // namespace

void CFogOfWarMap::create(int32_t cellSize, int32_t mapWidth, int32_t mapHeight)
{
    // Bad sizes leave the cell size at zero, which cellColumn() and cellRow() answer with 0
    // instead of dividing.
    if (cellSize <= 0 || mapWidth < 0 || mapHeight < 0) {
        init();
        fCellWidth = fCellHeight = 0.0f;
        return;
    }
    uint16_t* cells = nullptr;
    // The two extra cells per axis pair with the + 1 in cellColumn() and cellRow(). A map 4096
    // wide with cells of 128 gets 34 columns: x = 0 falls in column 1 and x = 4096 in column 33,
    // the last.
    _mrb_alloc16(mapWidth / cellSize + 2, mapHeight / cellSize + 2, &cells);
    rect_fill(-1, 0, 0, 0, kUnexplored);
    fCellWidth = static_cast<float>(cellSize);
    fCellHeight = static_cast<float>(cellSize);
}

int32_t CFogOfWarMap::cellColumn(float x) const
{
    // With cells of 128, x = 300 gives 2.34 + 1 = 3.34, cut to column 3. Column 0 is the margin
    // left of the map.
    return fCellWidth > 0.0f ? ToCell(x / fCellWidth + 1.0f) : 0;
}

int32_t CFogOfWarMap::cellRow(float y) const
{
    return fCellHeight > 0.0f ? ToCell(y / fCellHeight + 1.0f) : 0;
}

// ---- reveal ----

int32_t FowStampCache::get(int32_t radius, uint16_t value)
{
    // A hit leaves next alone, so slots are replaced in the order they were filled, not by last
    // use. The returned index holds its stamp only until a later call refills that slot.
    for (int32_t i = 0; i < CFogOfWarMap::kStampSlots; ++i)
        if (slots[i].stamp && slots[i].radius == radius && slots[i].value == value)
            return i;
    const int32_t at = next;
    Slot& slot = slots[at];
    slot.radius = radius;
    slot.value = value;
    slot.stamp = std::make_unique<_mrb>();
    uint16_t* cells = nullptr;
    // The side leaves a border of one cell around the circle: radius 2 gives a side of 7 with its
    // centre at 3.
    const int32_t side = 2 * radius + 3;
    slot.stamp->_mrb_alloc16(side, side, &cells);
    slot.stamp->rect_fill(-1, 0, 0, 0, CFogOfWarMap::kUnexplored);
    slot.stamp->circle_fill(radius + 1, radius + 1, radius, value);
    next = (next + 1) % CFogOfWarMap::kStampSlots;
    return at;
}

void FowStampCache::clear()
{
    // Assigning an empty slot also frees the stamp it owned.
    for (Slot& slot : slots)
        slot = Slot{};
    next = 0;
}

void CFogOfWarMap::revealCircle(int32_t holdTime, CFogOfWarMap* fog, float x, float y, float radius, bool soft)
{
    if (!fog || !Usable16(*fog))
        return;
    // A stamp never needs to be larger than the map (nor than twice the largest map a level may
    // have), so a wild radius cannot build a huge stamp.
    const float extent = std::min(static_cast<float>(std::max(fog->getWidth(), fog->getHeight())) *
                                      std::max(fog->fCellWidth, fog->fCellHeight),
                                  kMaxRevealRadius);
    // NaN is handled apart because std::clamp would pass it through to the integer conversion
    // below.
    const float r = std::isnan(radius) ? 0.0f : std::clamp(radius, 0.0f, extent);
    // Map units become whole cells of 128, rounded down: a radius of 500 gives 3.
    const int32_t stampRadius = static_cast<int32_t>(r) / 128;
    const uint16_t value = soft ? kExplored : 0;
    // The limit matters because stamp() shifts the hold count into the bits above the cover.
    const int32_t hold = std::clamp(holdTime, 0, kMaxHold);
    const int32_t slot = gFowStampCache.get(stampRadius, value);
    fog->stamp(*gFowStampCache.slots[slot].stamp, stampRadius, fog->cellColumn(x), fog->cellRow(y), soft, hold);
}

void CFogOfWarMap::stamp(const _mrb& stamp, int32_t stampRadius, int32_t column, int32_t row, bool soft,
                         int32_t hold)
{
    const auto* src = reinterpret_cast<const uint16_t*>(stamp.getData());
    uint16_t* cells = Cells(*this);
    const int32_t side = stamp.getWidth();
    for (int32_t sy = 0; sy < side; ++sy)
        for (int32_t sx = 0; sx < side; ++sx) {
            const uint16_t s = src[sy * side + sx];
            // The stamp serves as a mask: cells still kUnexplored lie outside the circle and leave
            // the map alone, while the others select the cells to change.
            if (s == kUnexplored)
                continue;
            // The stamp's centre, at stampRadius + 1, lands on the given column and row: with
            // column 10 and radius 2, sx = 3 gives 10 - 3 + 3 = 10.
            const int64_t mx = static_cast<int64_t>(column) - (stampRadius + 1) + sx;
            const int64_t my = static_cast<int64_t>(row) - (stampRadius + 1) + sy;
            // Parts of a circle beyond the map are skipped and noted in m_error; the rest is still
            // stamped.
            if (mx < 0 || my < 0 || mx >= m_width || my >= m_height) {
                m_error = kErrorOutside;
                continue;
            }
            uint16_t& c = cells[my * m_width + mx];
            // A soft reveal only ever lowers the cover, to kExplored at most, and keeps the hold
            // count and faded flag. A hard one replaces the whole cell: cover 0, flag cleared and
            // the new hold, even if the old hold was longer.
            if (soft)
                c = static_cast<uint16_t>((c & 0xFF00) | std::min<uint16_t>(c & kCoverMask, kExplored));
            else
                c = static_cast<uint16_t>(hold << 8);
        }
}

// ---- fading ----

void CFogOfWarMap::fadeStep(bool timerRunning)
{
    if (!Usable16(*this))
        return;
    uint16_t* cells = Cells(*this);
    const int64_t n = static_cast<int64_t>(m_width) * m_height;
    for (int64_t i = 0; i < n; ++i) {
        const uint16_t cell = cells[i];
        int32_t hold = (cell >> 8) & 0x7F;
        int32_t cover = cell & kCoverMask;
        int32_t faded = cell & kFadedFlag;
        // A held cell keeps its cover and counts down only on timer steps; cells without a hold
        // fade on each step. From hold 2, one timer step leaves 1, and the next reaches 0 and goes
        // straight on to fade.
        if (hold > 0) {
            if (!timerRunning)
                continue;
            --hold;
            if (hold > 0) {
                cells[i] = static_cast<uint16_t>((hold << 8) | cover | faded);
                continue;
            }
        }
        // Cells never seen stay as they are. Others gain 8 a step, so cover 0 becomes 8, then 16,
        // until it stops at kExplored and the faded flag is set.
        if (cover != kUnexplored) {
            cover = std::min(cover + kFadeStep, static_cast<int32_t>(kExplored));
            if (cover == kExplored)
                faded = kFadedFlag;
        }
        cells[i] = static_cast<uint16_t>((hold << 8) + cover + faded);
    }
}

void CFogOfWarMap::mergeVisible(const CFogOfWarMap* source)
{
    if (!source || !Usable16(*this) || !Usable16(*source))
        return;
    uint16_t* cells = Cells(*this);
    const auto* src = reinterpret_cast<const uint16_t*>(source->getData());
    // The maps may differ in size, so only the part they share is merged, each indexed by its own
    // width.
    const int32_t w = std::min(m_width, source->getWidth());
    const int32_t h = std::min(m_height, source->getHeight());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint16_t& c = cells[y * m_width + x];
            int32_t a = c & kCoverMask;
            const int32_t b = src[y * source->getWidth() + x] & kCoverMask;
            // The cover moves by at most 8 and stops at the target: from 0 towards 20 it goes 8,
            // 16, 20. Only cover is written back, so cells of this map lose any hold count or
            // flag.
            if (a < b)
                a = std::min(b, a + kFadeStep);
            else if (a > b)
                a = std::max(b, a - kFadeStep);
            c = static_cast<uint16_t>(a);
        }
}

// ---- queries ----

int32_t CFogOfWarMap::countCells(int32_t column, int32_t row, bool (*test)(uint16_t cover))
{
    // Counts the cells of the 2 x 2 block starting at the given cell whose cover passes the test;
    // hold and flag bits are masked off first.
    int32_t n = 0;
    for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx)
            if (test(static_cast<uint16_t>(cell_get(column + dx, row + dy) & kCoverMask)))
                ++n;
    return n;
}

bool CFogOfWarMap::isCovered(float x, float y)
{
    // Three of the four cells are enough, so a single differing cell does not change the answer;
    // isExplored() uses the same rule.
    return countCells(cellColumn(x), cellRow(y), IsCoveredCell) >= 3;
}

bool CFogOfWarMap::isExplored(float x, float y)
{
    return countCells(cellColumn(x), cellRow(y), IsExploredCell) >= 3;
}

bool CFogOfWarMap::isAreaUnexplored(float x, float y)
{
    const int32_t c = cellColumn(x), r = cellRow(y);
    // The 2 x 2 block and the eight cells along its sides.
    static constexpr int8_t kCells[12][2] = {{0, 0},  {1, 0},  {0, 1}, {1, 1}, {-1, 0}, {-1, 1},
                                             {2, 0},  {2, 1},  {0, -1}, {1, -1}, {0, 2}, {1, 2}};
    // Unlike the two queries above there is no majority here: one explored cell among the twelve
    // makes the answer false.
    for (const auto& d : kCells)
        if ((cell_get(c + d[0], r + d[1]) & kCoverMask) != kUnexplored)
            return false;
    return true;
}

// ---- saved state ----

bool CFogOfWarMap::state_get(km::_datastream& stream)
{
    // Despite its name this writes the state. state_set() reads the marks, the base map and the
    // two cell sizes in this same order, so both must change together.
    stream.writeString("fowmap");
    if (!_mrb::state_get(stream))
        return false;
    stream.writeFloat(fCellWidth);
    stream.writeFloat(fCellHeight);
    stream.writeString("/fowmap");
    return true;
}

bool CFogOfWarMap::state_set(km::_datastream& stream)
{
    if (!stream.checkMark("fowmap"))
        return false;
    // Everything is read into a temporary first, so a failed read, a bad value or a missing end
    // mark returns before this map is touched.
    CFogOfWarMap loaded;
    if (!loaded._mrb::state_set(stream))
        return false;
    float cw = 0.0f, ch = 0.0f;
    if (!stream.readFloat(cw) || !stream.readFloat(ch))
        return false;
    // The cell sizes are divisors for each position lookup, so zero, negative and non-finite
    // values are refused, as are cells that are not 16-bit.
    if (!(std::isfinite(cw) && cw > 0.0f && std::isfinite(ch) && ch > 0.0f) || !Usable16(loaded)) {
        km::_exception::raise(km::_string("CFogOfWarMap::state_set; damaged fog map (cell size or cells)..."));
        return false;
    }
    if (!stream.checkMark("/fowmap"))
        return false;
    uint16_t* cells = nullptr;
    _mrb_alloc16(loaded.getWidth(), loaded.getHeight(), &cells);
    // Usable16() has confirmed two bytes per cell, hence the factor 2. The clip rectangle is not
    // part of the cell data and is carried over separately below.
    std::memcpy(cells, loaded.getData(), static_cast<size_t>(loaded.getWidth()) * loaded.getHeight() * 2);
    const km::_rect clip = loaded.getClipRect();
    clip_set(clip.x1, clip.y1, clip.x2, clip.y2);
    fCellWidth = cw;
    fCellHeight = ch;
    return true;
}

// ---- the shell's frame ----

namespace {
int32_t s_fogAccumMs = 0;
int32_t s_fogSteps = 0;
} // namespace

void FogOfWarTick(int32_t frameMs, int16_t viewParty)
{
    s_fogAccumMs += std::max(frameMs, 0);
    if (s_fogAccumMs < kFogStepMs)
        return;
    // At most one step runs per call and the remainder is kept: an accumulated 350 ms gives one
    // step and leaves 50, so long frames do not cause a burst of fading.
    s_fogAccumMs %= kFogStepMs;
    ++s_fogSteps;
    // Hold counts fall on each fifth step, about every 500 ms while frames are shorter than a
    // step.
    const bool timer = s_fogSteps % 5 == 0;
    // Party 0 is left out of the fading, though it may still be the viewing party below. Fading
    // comes before the merge, so the view follows this step's cover.
    for (int party = 1; party < kPartyCount; ++party)
        if (g_Parties[party].pFogOfWar)
            g_Parties[party].pFogOfWar->fadeStep(timer);
    if (gFogOfWarView && viewParty >= 0 && viewParty < kPartyCount)
        gFogOfWarView->mergeVisible(g_Parties[viewParty].pFogOfWar);
}

FogOfWarTickPhase GetFogOfWarTickPhase()
{
    return {s_fogAccumMs, s_fogSteps};
}

void SetFogOfWarTickPhase(const FogOfWarTickPhase& phase)
{
    // The clamp keeps the restored time below one full step, as FogOfWarTick() leaves it.
    s_fogAccumMs = std::clamp(phase.accumMs, 0, kFogStepMs - 1);
    s_fogSteps = phase.steps;
}

void ResetFogOfWarTick()
{
    s_fogAccumMs = 0;
    s_fogSteps = 0;
}

void InstallFogOfWarServices()
{
    ShellGameServices& shell = GetShellGame();
    // The shell passes the cell size (128) as its third value.
    shell.createFogMap = [](int32_t width, int32_t height, uint8_t cellSize) {
        // The map is handed over as a raw pointer; whoever receives it must give it back through
        // deleteFogMap. A cell size of 0 takes the bad-size path of create().
        auto* map = new CFogOfWarMap;
        map->create(cellSize, width, height);
        return map;
    };
    shell.deleteFogMap = [](CFogOfWarMap* map) { delete map; };
    // The parties' maps cover the loaded map: its size in 16-pixel cells.
    shell.mapWidthTiles = [] { return km::gMapLayers.width / 16; };
    shell.mapHeightTiles = [] { return km::gMapLayers.height / 16; };
}
