// The game clock: real time between frames turned into game ticks, scaled by the game speed.
#pragma once
#include <cstdint>

// The current game tick (game milliseconds) and the one before the last advance.
extern int32_t g_lGameTick;
extern int32_t g_lPrevGameTick;
// Ticks of the current frame; the object processing swaps in an object's own time meanwhile.
extern int32_t g_lFrameTicks;
// The frame delta of the last advance, never swapped.
extern int32_t g_lFrameTicksCopy;
// g_lGameTick and g_lPrevGameTick as the last advance (not a set) left them.
extern int32_t g_lAdvancedTick;
extern int32_t g_lAdvancedPrevTick;
// Real milliseconds between the last two advances.
extern int32_t g_lRealFrameMs;
// Game ticks per real millisecond; 2.0 is normal speed.
extern float speedFactor;
extern bool g_bPaused;
// One 20 ms step is due while paused; the next advance consumes it.
extern bool g_bSingleStep;

constexpr float kNormalSpeedFactor = 2.0f;
constexpr int32_t kSingleStepMs = 20;

// With a non-zero tick: sets the clock to it and restarts the real-time base, returning the
// real-time reading. With 0: advances by the real time since the last call and returns the delta.
int32_t UpdateGameClock(int32_t lSetTick);

// With ms > 0 every advance counts exactly ms real milliseconds and waits (through ShellSleep)
// until that much real time has passed since the last one: runs on two machines then see the same
// frame ticks. 0 goes back to the measured frame time.
void SetFixedFrameStep(int32_t ms);
int32_t FixedFrameStep();

// Back to the state before the first call (tests).
void ResetGameClockForTests();

// Lets the script library's timers read g_lGameTick.
void ConnectGameClockServices();
