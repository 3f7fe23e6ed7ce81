// The slider: the pointer-to-value mapping, dragging with its action, and the knob's place.
#include "gui/SliderWidget.h"

#include <algorithm>
#include <cmath>

namespace km {

CSliderWidget::CSliderWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name,
                             int32_t min, int32_t max, int32_t knobWidth)
    : CGuiElement(name, x, y, width, height), iValue(min), iMin(min), iMax(max), iKnobWidth(knobWidth)
{
}

int32_t CSliderWidget::valueAt(int32_t pointerX) const
{
    const float track = fWidth - static_cast<float>(iKnobWidth);
    // A track no wider than the knob has nowhere to move: the value is the minimum.
    if (track == 0.0f || !std::isfinite(track))
        return iMin;
    const float along = static_cast<float>(static_cast<int64_t>(pointerX) - iKnobWidth / 2) - fX;
    const float value = std::trunc(along * static_cast<float>(static_cast<int64_t>(iMax) - iMin) / track +
                                   static_cast<float>(iMin));
    // Clamped while still a float, so the conversion stays in range.
    if (!(value > static_cast<float>(iMin)))
        return iMin;
    if (value >= static_cast<float>(iMax))
        return iMax;
    return static_cast<int32_t>(value);
}

int16_t CSliderWidget::knobOffset() const
{
    // With no range the knob stays at the left end.
    if (iMax == iMin)
        return 0;
    const float offset = (fWidth - static_cast<float>(iKnobWidth)) * static_cast<float>(iValue - iMin) /
                         static_cast<float>(iMax - iMin);
    if (!std::isfinite(offset))
        return 0;
    return static_cast<int16_t>(static_cast<int32_t>(std::clamp(offset, -2147483520.0f, 2147483520.0f)));
}

bool CSliderWidget::handleEvent(const GuiEvent& event)
{
    const std::weak_ptr<const int> alive = lifeToken();
    CGuiElement::handleEvent(event);
    if (alive.expired() || !bVisible)
        return true;
    if (event.type == kGuiMouseMove && bDragging) {
        // Every move while dragging runs the action, whether the value changed or not.
        iValue = valueAt(event.a);
        if (!runAction(kEventSelectionChange))
            return true;
    } else if (event.type == kGuiButtonDown && bHovered) {
        bDragging = true;
        iValue = valueAt(event.a);
        if (!runAction(kEventSelectionChange))
            return false;
        runActionForEvent(event);
        return false;
    } else if (event.type == kGuiButtonUp) {
        bDragging = false;
    }
    runActionForEvent(event);
    return true;
}

void CSliderWidget::draw(CGuiElement* parent)
{
    layout(parent);
    drawLayer(0, 0, 0);
    drawLayer(1, 0, 0);
    for (int32_t layer = 2; layer <= 4; ++layer)
        if (static_cast<size_t>(layer) < layers.size() && !layers[static_cast<size_t>(layer)].empty()) {
            GuiGfxElement& knob = *layers[static_cast<size_t>(layer)].front();
            if (knob.iKind == kGfxRect)
                knob.iWidth = iKnobWidth;
        }
    const int32_t layer = bDragging ? 4 : bHovered ? 3 : 2;
    drawLayer(layer, static_cast<float>(knobOffset()), 0);
}

} // namespace km
