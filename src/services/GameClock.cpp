// The game clock's advance and set.
#include "services/GameClock.h"

#include "kmgen_lib/HighResTimer.h"
#include "services/ShellServices.h"
#include "zaririvo_lib/ScriptTimer.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Turns elapsed real time into game ticks. UpdateGameClock with 0 measures the real milliseconds
// since its previous call, scales them by speedFactor and moves g_lGameTick on by the whole part;
// a non-zero argument sets the tick instead. A pause, a single step or a fixed frame length
// changes how large the delta becomes, while the real-time base moves on with every call.
int32_t g_lGameTick = 0;
int32_t g_lPrevGameTick = 0;
int32_t g_lFrameTicks = 0;
int32_t g_lFrameTicksCopy = 0;
int32_t g_lAdvancedTick = 0;
int32_t g_lAdvancedPrevTick = 0;
int32_t g_lRealFrameMs = 0;
float speedFactor = kNormalSpeedFactor;
bool g_bPaused = false;
bool g_bSingleStep = false;

namespace {

// Kept in 64 bits, so a server that runs for weeks still gets true deltas.
bool s_haveBase = false;
int64_t s_lastRealMs = 0;
int32_t s_fixedFrameMs = 0;

int64_t NowMs()
{
    return static_cast<int64_t>(km::GetTimeMs());
}

// NaN is the one value unequal to itself and becomes 0. The bounds are tested before the cast
// because converting an out-of-range double to an integer is undefined.
int32_t ClampToInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

} // namespace

int32_t UpdateGameClock(int32_t lSetTick)
{
    // The first call takes its base here, so its delta starts near 0 instead of covering all the
    // time the timer has counted.
    if (!s_haveBase) {
        s_lastRealMs = NowMs();
        s_haveBase = true;
    }
    int64_t now = NowMs();
    if (lSetTick != 0) {
        s_lastRealMs = now;
        g_lGameTick = lSetTick;
        g_lPrevGameTick = lSetTick;
        g_lFrameTicks = 0;
        return static_cast<int32_t>(now);
    }
    if (s_fixedFrameMs > 0) {
        // Paced by the real clock, counted as exactly one step; a late frame does not catch up.
        const int64_t due = s_lastRealMs + s_fixedFrameMs;
        // With a base of 1000, a step of 20 and now at 1005, this sleeps 15 ms; max() then keeps
        // now at 1020 or later even if the sleep wakes early.
        if (now < due) {
            ShellSleep(static_cast<uint32_t>(due - now));
            now = std::max(NowMs(), due);
        }
        g_lRealFrameMs = s_fixedFrameMs;
    } else {
        // A stall longer than int32 milliseconds is clamped, never converted out of range.
        g_lRealFrameMs = ClampToInt32(static_cast<double>(now - s_lastRealMs));
    }
    // 17 ms at factor 0.25 gives 4.25 and so 4 ticks; the lost fraction is not carried into the
    // next frame.
    int32_t delta =
        ClampToInt32(std::trunc(static_cast<double>(static_cast<float>(g_lRealFrameMs) * speedFactor)));
    // The base still moves on below, so paused time is not made up on resuming. A single step at
    // factor 2.0 is 40 ticks.
    if (g_bPaused) {
        delta = 0;
        if (g_bSingleStep) {
            g_bSingleStep = false;
            delta = ClampToInt32(
                std::trunc(static_cast<double>(speedFactor * static_cast<float>(kSingleStepMs))));
        }
    }
    g_lFrameTicks = delta;
    g_lPrevGameTick = g_lGameTick;
    // Added as unsigned because signed overflow is undefined; the tick wraps instead.
    g_lGameTick = static_cast<int32_t>(static_cast<uint32_t>(g_lGameTick) + static_cast<uint32_t>(delta));
    g_lAdvancedTick = g_lGameTick;
    g_lAdvancedPrevTick = g_lPrevGameTick;
    g_lFrameTicksCopy = delta;
    s_lastRealMs = now;
    return delta;
}

void SetFixedFrameStep(int32_t ms)
{
    s_fixedFrameMs = std::max(ms, 0);
}

int32_t FixedFrameStep()
{
    return s_fixedFrameMs;
}

void ResetGameClockForTests()
{
    s_fixedFrameMs = 0;
    s_haveBase = false;
    s_lastRealMs = 0;
    g_lGameTick = g_lPrevGameTick = g_lFrameTicks = g_lFrameTicksCopy = 0;
    g_lAdvancedTick = g_lAdvancedPrevTick = g_lRealFrameMs = 0;
    speedFactor = kNormalSpeedFactor;
    g_bPaused = g_bSingleStep = false;
}

void ConnectGameClockServices()
{
    SetScriptGameTickSource([]() -> int32_t { return g_lGameTick; });
}
