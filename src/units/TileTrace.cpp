// Tile line tracing over the cell flags: the profile walk, the ramp and plateau rules and the sight
// line's evaluation.
#include "units/TileTrace.h"

#include "kmgen_lib/CLine2D.h"
#include "kmgen_lib/MapServices.h"
#include "kmgen_lib/_enumTable.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/geometry.h"
#include "units/NameTables.h"

#include <algorithm>
#include <cmath>

namespace km {

// Decides whether a sight line between two cells clears the terrain, by first building a height
// profile and then testing a straight line against it. TraceTileLine resets the shared profile,
// sends the cells under the line through Tracer::visit, which adds points only where the height
// changes, and hands the result to Evaluate. The points live in one file-wide profile, so a trace
// overwrites the one before it, and a reference from GetTraceProfile shows the new content.
// Drawing works from a separate copy that TraceTileLine refreshes while the debug switch is on.
bool gTraceDebug = false;

namespace {

constexpr float kScreenLift = 1.176f;

TraceProfile s_profile;
TraceProfile s_overlay;
// Counts only traces that reach the overlay step with the switch on; even values copy, so the
// first, third and fifth do.
int32_t s_traceCount = 0;
int32_t s_testPoints[2][2] = {{0, 0}, {0, 0}};

// The height of a level by its place in the level table; 0 past its end.
int32_t LevelHeight(int32_t level)
{
    const _enumTable& table = HeightLevelNames();
    return level >= 0 && level < table.getCount() ? static_cast<int32_t>(table.getEntryValue(level)) : 0;
}

// The state of one trace.
class Tracer
{
public:
    Tracer(const uint32_t* cells, int32_t width, float f) : m_cells(cells), m_width(width), m_f(f) {}

    // Adds a point to the shared profile. A full profile sets overflow, which makes visit ignore
    // further cells and turns the answer of the trace into 0.
    bool append(int32_t cx, int32_t cy, float z)
    {
        if (s_profile.count >= TraceProfile::kMaxPoints) {
            overflow = true;
            return false;
        }
        TracePoint& p = s_profile.points[static_cast<size_t>(s_profile.count++)];
        // The point is the centre of a 16-unit cell, with the height folded into y before y is
        // doubled. Cell (2, 3) at z 0 gives x 40 and y 112; at z 20 with factor 1, y becomes 2 *
        // (56 + 17.01), about 146.
        p.x = static_cast<float>(16 * cx + 8);
        p.y = 2.0f * (static_cast<float>(16 * cy + 8) + z * m_f / kScreenLift);
        p.z = z;
        p.t = 0.0f;
        return true;
    }
    uint32_t cell(int32_t x, int32_t y) const { return m_cells[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)]; }

    // Keeps the running ground height H and plateau level L, and recognises ramps by the order of
    // terrain kinds: 1, 2, 3 climbs and 3, 2, 1 descends. A ramp or plateau edge adds points;
    // level ground adds none.
    void visit(int32_t x, int32_t y)
    {
        if (overflow)
            return;
        const uint32_t flags = cell(x, y);
        const auto kind = static_cast<int32_t>((flags >> kCellKindShift) & 3u);
        const auto level = static_cast<int32_t>((flags >> kCellLevelShift) & 7u);
        if (kind == 1 && k1 == 2 && k2 == 3) { // a ramp descended
            const int32_t drop = LevelHeight(m_rampLevel);
            // Two points in the same cell make a vertical step. The place and level are those of
            // the last kind 3 cell, the upper end of the ramp, because the current cell is already
            // at the bottom.
            append(m_rampX, m_rampY, static_cast<float>(H));
            append(m_rampX, m_rampY, static_cast<float>(H - drop));
            H -= drop;
            k1 = k2 = 0;
        }
        if (kind == 3) {
            m_rampX = x;
            m_rampY = y;
            // Ramps use only the first two entries of the level table, whatever level the cell
            // carries.
            m_rampLevel = std::min(level, 1);
            if (k1 == 2 && k2 == 1) { // a ramp climbed
                const int32_t rise = LevelHeight(m_rampLevel);
                append(x, y, static_cast<float>(H));
                append(x, y, static_cast<float>(H + rise));
                H += rise;
                // Clearing the history keeps the same ramp from counting twice; the update at the
                // end then records kind 3 as the start of a possible descent.
                k1 = k2 = 0;
            }
        }
        if (flags & CELL_RAISED) {
            // Only the step up from the ground adds a point. Going from one raised cell to another
            // of a different level keeps the first level until the line leaves the plateau.
            if (L == -1) {
                L = level;
                append(x, y, static_cast<float>(H + LevelHeight(L)));
            }
        } else if (L != -1) {
            L = -1;
            append(x, y, static_cast<float>(H));
        }
        // Runs after the ramp tests, which need the two kinds before this cell. Repeated kinds are
        // skipped, so 1, 1, 2, 2, 3 still reads as a climb.
        if (kind != k1) {
            k2 = k1;
            k1 = kind;
        }
    }

    int32_t H = 0;
    // -1 means the walk is not on a plateau.
    int32_t L = -1;
    int32_t k1 = 0;
    int32_t k2 = 0;
    bool overflow = false;

private:
    const uint32_t* m_cells;
    int32_t m_width;
    float m_f;
    int32_t m_rampX = 0;
    int32_t m_rampY = 0;
    int32_t m_rampLevel = 0;
};

// Weights how far a height shifts y: 1 for an angle of 0, falling to 0 at 90 and rising again
// towards 180. The angle is folded by 180, so 45 and 225 both give 0.5, as does 135.
float DirectionFactor(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const auto a = static_cast<int32_t>(GetAngleOfVector(static_cast<float>(x2 - x1), static_cast<float>(y2 - y1)));
    const int32_t a2 = (a + 360) % 180;
    return a2 < 90 ? 1.0f - static_cast<float>(a2) / 90.0f : static_cast<float>(a2) / 90.0f - 1.0f;
}

float Distance(const TracePoint& a, const TracePoint& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Needs at least two points. The first pass gives each inner point its share t of the distance
// between the ends; one farther out than the last point fails the trace. The second moves the
// sight height u along and compares it with the higher end of each segment. With both ends at
// ground 0 and height 20, a plateau point of 40 blocks, since 20 < 40.
uint8_t Evaluate(TraceProfile& p, float h1, float h2)
{
    const int32_t n = p.count;
    TracePoint& first = p.points[0];
    TracePoint& last = p.points[static_cast<size_t>(n - 1)];
    const float D = Distance(first, last);
    first.t = 0.0f;
    last.t = 1.0f;
    // Both ends in one place: nothing lies between them, so the end cells decide, as they did.
    if (!(D > 0.0f))
        return 1;
    for (int32_t i = 1; i < n - 1; ++i) {
        TracePoint& q = p.points[static_cast<size_t>(i)];
        q.t = Distance(first, q) / D;
        if (q.t > 1.0f)
            return 0;
    }
    float u = first.z + h1;
    const float s = (last.z + h2 - first.z - h1) / D;
    for (int32_t i = 1; i < n - 1; ++i) {
        const TracePoint& q = p.points[static_cast<size_t>(i)];
        const TracePoint& prev = p.points[static_cast<size_t>(i - 1)];
        u += (q.t - prev.t) * D * s;
        if (u < std::max(q.z, prev.z))
            return 0;
    }
    return 1;
}

void Sums(const TraceProfile& p, int32_t* outZero, int32_t* outLast, int32_t* outHighest)
{
    int32_t v = 0, highest = 0;
    // The sum goes back to an integer after each point, so fractions do not build up. Heights 0,
    // 40, 40 give 80 for both last and highest.
    for (int32_t i = 0; i < p.count; ++i) {
        v = ClampedInt(static_cast<float>(v) + p.points[static_cast<size_t>(i)].z);
        highest = i == 0 ? v : std::max(highest, v);
    }
    if (outZero)
        *outZero = 0;
    if (outLast)
        *outLast = v;
    if (outHighest)
        *outHighest = highest;
}

} // namespace

uint8_t TraceTileLine(const _mrb* flags, int32_t x1, int32_t y1, float h1, int32_t x2, int32_t y2, float h2,
                      int32_t* outBase, int32_t* outZero, int32_t* outLast, int32_t* outHighest, uint8_t endMayBeSolid,
                      uint8_t startMayBeSolid)
{
    s_profile.count = 0;
    s_profile.h1 = h1;
    s_profile.h2 = h2;
    s_profile.result = 0;
    // Cells are read as 32-bit words, so a grid with another cell size is treated like a missing
    // one.
    const uint32_t* cells = flags && flags->getBytesPerCell() == 4 ? reinterpret_cast<const uint32_t*>(flags->getData()) : nullptr;
    const int32_t w = cells ? flags->getWidth() : 0, h = cells ? flags->getHeight() : 0;
    Tracer tracer(cells, w, DirectionFactor(x1, y1, x2, y2));
    // Touches no cell, so it may precede the checks. A trace refused below leaves a profile of
    // this one point with result 0, and leaves the out values untouched.
    tracer.append(x1, y1, 0.0f);
    // Both ends are checked before any cell is read.
    if (!cells || x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0 || x1 >= w || x2 >= w || y1 >= h || y2 >= h)
        return 0;
    if ((!endMayBeSolid && (tracer.cell(x2, y2) & CELL_SOLID)) || (!startMayBeSolid && (tracer.cell(x1, y1) & CELL_SOLID)))
        return 0;
    // Starting with the plateau level already set makes the start plateau count as ground: the
    // first cell adds no step up, and the sight line begins h1 above height 0.
    if ((endMayBeSolid || startMayBeSolid) && (tracer.cell(x1, y1) & CELL_RAISED))
        tracer.L = static_cast<int32_t>((tracer.cell(x1, y1) >> kCellLevelShift) & 7u);
    CLine2D(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2))
        .rasterWalk([&tracer](int32_t x, int32_t y) { tracer.visit(x, y); }, true);
    // If the walk ends on a plateau, the last recorded point is taken back, so the step up to the
    // target's own plateau does not block the view of it.
    if (endMayBeSolid && tracer.L != -1 && s_profile.count > 1)
        --s_profile.count;
    // The net height of the ramps crossed, relative to the start, without any plateau.
    if (outBase)
        *outBase = tracer.H;
    tracer.append(x2, y2, static_cast<float>(tracer.H));
    s_profile.result = tracer.overflow ? 0 : Evaluate(s_profile, h1, h2);
    Sums(s_profile, outZero, outLast, outHighest);
    if (gTraceDebug && (s_traceCount++ & 1) == 0)
        s_overlay = s_profile;
    return s_profile.result;
}

const TraceProfile& GetTraceProfile()
{
    return s_profile;
}

const TraceProfile& GetTraceOverlayProfile()
{
    return s_overlay;
}

void DrawTraceProfile(float left, float top, float width, float height, const TraceLineSink& line)
{
    const TraceProfile& p = s_overlay;
    if (!line || p.count < 2)
        return;
    const uint32_t frame = 0xff808080u, ground = 0xffffffffu;
    const uint32_t sight = p.result ? 0xff00ff00u : 0xffff0000u;
    line(left, top, left + width, top, frame);
    line(left + width, top, left + width, top + height, frame);
    line(left + width, top + height, left, top + height, frame);
    line(left, top + height, left, top, frame);
    // Both sight ends count as well as the ground, so the sight line stays inside the box. With a
    // box height of 100 and a highest value of 50 the scale is 2, and z 20 is drawn 40 above the
    // bottom.
    float highest = std::max(p.points[0].z + p.h1, p.points[static_cast<size_t>(p.count - 1)].z + p.h2);
    for (int32_t i = 0; i < p.count; ++i)
        highest = std::max(highest, p.points[static_cast<size_t>(i)].z);
    const float scale = highest > 0.0f ? height / highest : 1.0f;
    auto sx = [&](float t) { return left + t * width; };
    auto sy = [&](float z) { return top + height - z * scale; };
    for (int32_t i = 1; i < p.count; ++i) {
        const TracePoint& a = p.points[static_cast<size_t>(i - 1)];
        const TracePoint& b = p.points[static_cast<size_t>(i)];
        line(sx(a.t), sy(a.z), sx(b.t), sy(b.z), ground);
    }
    const TracePoint& last = p.points[static_cast<size_t>(p.count - 1)];
    line(sx(0.0f), sy(p.points[0].z + p.h1), sx(1.0f), sy(last.z + p.h2), sight);
}

// Another index stores nothing but still traces between the points already held.
uint8_t SetTraceTestPoint(int16_t index, int32_t x, int32_t y)
{
    if (index == 0 || index == 1) {
        s_testPoints[index][0] = x;
        s_testPoints[index][1] = y;
    }
    return TraceTileLine(GetMapCellFlagGrid(), s_testPoints[0][0], s_testPoints[0][1], 20.0f, s_testPoints[1][0],
                         s_testPoints[1][1], 20.0f, nullptr, nullptr, nullptr, nullptr, 0, 0);
}

} // namespace km
