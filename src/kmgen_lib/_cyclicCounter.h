// A tick counter with a period that either stops at the period or wraps around it.
#pragma once
#include <cstdint>

namespace km {

struct _cyclicCounter
{
    int32_t period = 0;    // ticks per cycle; a counter with period <= 0 never runs
    int32_t position = -1; // ticks reached in the current cycle; -1 = not started
    bool looped = false;   // wraps at the period, else stops at it
    bool paused = false;
    int16_t wraps = 0; // period boundaries crossed by the last advance

    // Starts at position 0; the paused flag keeps its value.
    void init(int32_t period, bool looped);
    void reset();
    void pause() { paused = true; }
    void resume() { paused = false; }
    bool isStarted() const { return position != -1 && period > 0; }
    bool isRunning() const { return isStarted() && (looped || position < period); }
    bool isPaused() const { return isStarted() && paused; }
    bool isFinished() const { return !looped && position >= period; }
    float getProgress() const;
    // Adds the ticks; returns the number of wraps (looped) or 1 when a non-looped counter reaches
    // its period (its position then stays at the sum). 0 while not started, paused or finished.
    int16_t advance(int32_t ticks);
};

} // namespace km
