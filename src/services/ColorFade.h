// The colour fade that darkens or tints the whole screen, and the game's one screen fade.
//
// Shared seam: the shell draws g_screenFade over every frame, starts fades from control
// commands, messages and scripts, and keeps it in save games (save/load below).
#pragma once
#include "kmgen_lib/_cyclicCounter.h"

#include <cstdint>

namespace km {
class _datastream;
}

class CColorFade
{
public:
    static constexpr uint32_t kOpaqueBlack = 0xFF000000u;
    // Bytes of the saved form.
    static constexpr int32_t kSavedSize = 26;

    // Timer stopped, start and target colour both the given one.
    constexpr explicit CColorFade(uint32_t colour = kOpaqueBlack) : lTargetColor(colour), lStartColor(colour)
    {
    }
    virtual ~CColorFade() = default;

    // int32 period, int32 position, looped byte, paused byte, int16 last advance result, int16
    // sValue, uint32 target colour, uint32 start colour, float fValue.
    virtual bool save(km::_datastream& stream) const;
    // Reads what save writes; a record cut short changes nothing and answers false.
    virtual bool load(km::_datastream& stream);

    // ColorBlend(start, target, progress of the timer).
    uint32_t getColor() const;
    // True while the current colour's alpha is not 0.
    bool isVisible() const;
    // Starts a fade from the current colour to the colour over half the given time.
    void setTarget(uint32_t colour, int32_t timeMs);
    // To opaque black, or to transparent, over 2000 ms.
    void fadeIn();
    void fadeOut();
    void advance(int32_t ms) { timer.advance(ms); }

    km::_cyclicCounter timer;
    // Kept and saved for the fade's owner.
    int16_t sValue = 0;
    uint32_t lTargetColor;
    uint32_t lStartColor;
    float fValue = 0.0f;

private:
    void startFade(uint32_t colour, int32_t period);
};

// The screen fade: opaque black with the timer stopped until a fade starts.
extern CColorFade g_screenFade;
