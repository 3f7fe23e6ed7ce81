// The slider: a knob dragged along a track to pick an integer between a minimum and a maximum.
#pragma once
#include "gui/GuiElement.h"

namespace km {

// Layers: 0 background, 1 track, 2 knob, 3 knob hovered, 4 knob dragged.
class CSliderWidget : public CGuiElement
{
public:
    CSliderWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name, int32_t min,
                  int32_t max, int32_t knobWidth);

    bool handleEvent(const GuiEvent& event) override;
    void draw(CGuiElement* parent) override;
    int32_t getType() const override { return kGuiSlider; }

    // The value under a pointer x, within [min, max].
    int32_t valueAt(int32_t pointerX) const;
    // How far right of the track's start the knob stands.
    int16_t knobOffset() const;

    int32_t iValue;
    int32_t iMin;
    int32_t iMax;
    int32_t iKnobWidth;
    bool bDragging = false;
};

} // namespace km
