// The colour fade: current colour, fades and the saved form.
#include "services/ColorFade.h"

#include "kmgen_lib/color.h"
#include "kmgen_lib/csb.h"
#include "kmgen_lib/StoredRecord.h"

// Computes the fade's current colour by blending from a start to a target colour with the timer's
// progress, so no current colour is stored. A new fade freezes the blend of that moment as its
// start and restarts the timer. Saving and loading pass through a plain record whose field list
// fixes the stored layout.
constinit CColorFade g_screenFade(CColorFade::kOpaqueBlack);

namespace {

// The saved fields, read into this before the fade changes.
struct SavedFade
{
    int32_t period;
    int32_t position;
    uint8_t looped;
    uint8_t paused;
    int16_t wraps;
    int16_t value;
    uint32_t target;
    uint32_t start;
    float f;
};

constexpr auto kSavedFade = km::rec::record<SavedFade>(
    "colorfade", km::rec::field("period", &SavedFade::period),
    km::rec::field("position", &SavedFade::position), km::rec::field("looped", &SavedFade::looped),
    km::rec::field("paused", &SavedFade::paused), km::rec::field("wraps", &SavedFade::wraps),
    km::rec::field("sValue", &SavedFade::value), km::rec::field("lTargetColor", &SavedFade::target),
    km::rec::field("lStartColor", &SavedFade::start), km::rec::field("fValue", &SavedFade::f));
// The fields add up to 4+4+1+1+2+2+4+4+4 = 26 bytes. The struct itself may be larger through
// padding, so the size is checked on the record.
static_assert(kSavedFade.size == CColorFade::kSavedSize);

} // namespace

bool CColorFade::save(km::_datastream& stream) const
{
    // Initialised by position, so the values must stay in the order in which SavedFade declares
    // its fields.
    const SavedFade saved{timer.period,
                          timer.position,
                          static_cast<uint8_t>(timer.looped ? 1 : 0),
                          static_cast<uint8_t>(timer.paused ? 1 : 0),
                          timer.wraps,
                          sValue,
                          lTargetColor,
                          lStartColor,
                          fValue};
    km::rec::writeRecord(stream, kSavedFade, saved);
    return true;
}

bool CColorFade::load(km::_datastream& stream)
{
    SavedFade saved{};
    if (!km::rec::readRecord(stream, kSavedFade, saved))
        return false;
    timer.period = saved.period;
    timer.position = saved.position;
    timer.looped = saved.looped != 0;
    timer.paused = saved.paused != 0;
    timer.wraps = saved.wraps;
    sValue = saved.value;
    lTargetColor = saved.target;
    lStartColor = saved.start;
    fValue = saved.f;
    return true;
}

uint32_t CColorFade::getColor() const
{
    return km::ColorBlend(lStartColor, lTargetColor, timer.getProgress());
}

bool CColorFade::isVisible() const
{
    // Alpha is the top byte: opaque black, 0xFF000000, gives 255 here.
    return (getColor() >> 24) != 0;
}

void CColorFade::startFade(uint32_t colour, int32_t period)
{
    // Must come before the target and the timer change, because getColor blends from both. A fade
    // begun in the middle of another thus goes on from the colour now showing instead of jumping.
    lStartColor = getColor();
    lTargetColor = colour;
    timer.init(period, false);
}

void CColorFade::setTarget(uint32_t colour, int32_t timeMs)
{
    // Integer halving: 1000 becomes a period of 500 ms, and 1 becomes 0.
    startFade(colour, timeMs / 2);
}

void CColorFade::fadeIn()
{
    startFade(kOpaqueBlack, 2000);
}

void CColorFade::fadeOut()
{
    // Colour 0 has alpha 0, so isVisible turns false once the blend's alpha has come down to 0.
    startFade(0, 2000);
}
