// The animation counter that steps a frame between two limits by elapsed time (object anim
// channels, unit frames, interface animations).
#pragma once
#include <cstdint>

namespace km {

// Kinds of CAnimCounter.
enum AnimCounterKind : int16_t {
    ANIM_IDLE = -1, // never set
    ANIM_LOOP = 1,
    ANIM_PINGPONG = 2,
    ANIM_STOPPED = 3,
    ANIM_STOPPED_AT_END = 4,
    ANIM_PINGPONG_ONCE = 5,
    ANIM_PINGPONG_ONCE_SLOW_BACK = 6, // the way back takes twice as long per step
    // any other kind plays once
};

class CAnimCounter
{
public:
    // An idle counter first stops at the start value. With startAtOnce the first step is due at
    // the first advance.
    void set(int16_t start, int16_t end, int16_t timePerStep, int16_t kind, bool startAtOnce);
    // True when the counter is, or by this advance became, stopped.
    bool advance(int32_t elapsedMs);
    // Whole steps due after elapsedMs more; one per call when the time per step is 0 or less.
    int32_t takeSteps(int32_t elapsedMs);
    bool isStopped() const { return sKind == ANIM_STOPPED || sKind == ANIM_STOPPED_AT_END; }
    bool isRunning() const { return sKind != ANIM_IDLE && !isStopped(); }

    int16_t sCurrent = 0;
    int16_t sPrevious = 0;
    int16_t sStep = 1;
    int16_t sStart = 0;
    int16_t sEnd = 0;
    int16_t sTimePerStep = 0;
    int16_t sKind = ANIM_IDLE;
    int32_t lAccumulated = 0; // milliseconds not yet turned into steps
};

} // namespace km
