// Tile line tracing: whether a sight line between two route cells passes over the plateaus and
// ramps on the way, with the height profile of the last trace for the debug overlay.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

namespace km {

class _mrb;

// Cell flag bits the tracer reads.
constexpr uint32_t CELL_SOLID = 0x40000000u;  // bit 30: no end of a line may lie on it
constexpr uint32_t CELL_RAISED = 1u << 22;    // a plateau cell
constexpr int32_t kCellKindShift = 23;        // bits 23-24: terrain kind 1, 2, 3 along a ramp
constexpr int32_t kCellLevelShift = 14;       // bits 14-16: height level

struct TracePoint
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float t = 0.0f;
};

// The profile of a trace: at most 256 points; a trace that needs more is not free.
struct TraceProfile
{
    static constexpr int32_t kMaxPoints = 256;
    std::array<TracePoint, kMaxPoints> points{};
    int16_t count = 0;
    float h1 = 0.0f;
    float h2 = 0.0f;
    uint8_t result = 0;
};

struct TraceOutputs
{
    int32_t baseHeight = 0;
    int32_t zero = 0;
    int32_t lastSum = 0;
    int32_t highestSum = 0;
};

// 1 when the line from cell (x1, y1) at height h1 above the ground to (x2, y2) at h2 is free, else
// 0; any out pointer may be null. Ends outside the grid, a solid end that may not be solid and a
// profile above 256 points give 0.
uint8_t TraceTileLine(const _mrb* flags, int32_t x1, int32_t y1, float h1, int32_t x2, int32_t y2, float h2,
                      int32_t* outBase, int32_t* outZero, int32_t* outLast, int32_t* outHighest, uint8_t endMayBeSolid,
                      uint8_t startMayBeSolid);
// The profile of the last trace.
const TraceProfile& GetTraceProfile();

// The debug overlay: while the switch is on, every second trace copies its profile.
extern bool gTraceDebug;
const TraceProfile& GetTraceOverlayProfile();
// Draws the copied profile as a side view into the box (screen pixels): a frame, the profile,
// the sight line, green when the last copied trace was free and red when not.
using TraceLineSink = std::function<void(float x1, float y1, float x2, float y2, uint32_t colour)>;
void DrawTraceProfile(float left, float top, float width, float height, const TraceLineSink& line);

// Stores test point A (0) or B (1) in route cells and traces from A to B at height 20 at both
// ends, neither end allowed on a solid cell; the answer of that trace.
uint8_t SetTraceTestPoint(int16_t index, int32_t x, int32_t y);

} // namespace km
