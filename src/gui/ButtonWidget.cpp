// Button, label and check box: clicks with sounds and actions, and their looks by state.
#include "gui/ButtonWidget.h"

namespace km {

namespace {

// Layer 3 while pressed, else 2 while hovered, else 1.
int32_t stateLayer(const CGuiElement& e)
{
    return e.bPressed ? 3 : e.bHovered ? 2 : 1;
}

// The second press of a double click presses as the first did. In the menu two presses without
// motion are a double click however far apart, so a button clicked where the one before it was
// (Leave, then Quit at the same place) would otherwise lose its click.
void PressOnDoubleClick(CGuiElement& e, const GuiEvent& event)
{
    if (event.type == kGuiDoubleClick && e.bHovered)
        e.bPressed = true;
}

} // namespace

CButtonWidget::CButtonWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name,
                             const char* caption)
    : CGuiElement(name, x, y, width, height), strCaption(caption ? caption : "")
{
}

bool CButtonWidget::handleEvent(const GuiEvent& event)
{
    const std::weak_ptr<const int> alive = lifeToken();
    CGuiElement::handleEvent(event);
    if (alive.expired() || !bVisible)
        return true;
    PressOnDoubleClick(*this, event);
    if (event.type == kGuiClick) {
        postSound(kGuiSoundClick);
        runActionForEvent(event);
        return false;
    }
    if (event.type == kGuiMouseEnter)
        postSound(kGuiSoundEnter);
    else if (event.type == kGuiMouseLeave)
        postSound(kGuiSoundLeave);
    runActionForEvent(event);
    return true;
}

void CButtonWidget::draw(CGuiElement* parent)
{
    layout(parent);
    drawLayer(0, 0, 0);
    drawLayer(stateLayer(*this), 0, 0);
    drawText(strCaption.c_str(), iAlign, static_cast<int32_t>(fX), static_cast<int32_t>(fY), 0, true);
}

CLabelWidget::CLabelWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name,
                           const char* caption)
    : CGuiElement(name, x, y, width, height), strCaption(caption ? caption : "")
{
    font.color = GuiColorBlock{1, {0xFF00FF00u, 0, 0, 0}};
    font.iId = 4;
}

void CLabelWidget::draw(CGuiElement* parent)
{
    layout(parent);
    drawLayer(0, 0, 0);
    drawText(strCaption.c_str(), iAlign, static_cast<int32_t>(fX), static_cast<int32_t>(fY), 0, true);
}

CCheckBoxWidget::CCheckBoxWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name,
                                 const char* caption)
    : CGuiElement(name, x, y, width, height), strCaption(caption ? caption : "")
{
}

bool CCheckBoxWidget::handleEvent(const GuiEvent& event)
{
    const std::weak_ptr<const int> alive = lifeToken();
    CGuiElement::handleEvent(event);
    if (alive.expired() || !bVisible)
        return true;
    PressOnDoubleClick(*this, event);
    bool result = true;
    if (event.type == kGuiClick) {
        if (bHovered) {
            bChecked = !bChecked;
            result = false;
        }
        postSound(kGuiSoundCheck);
    } else if (event.type == kGuiMouseEnter) {
        postSound(kGuiSoundEnter);
    } else if (event.type == kGuiMouseLeave) {
        postSound(kGuiSoundLeave);
    }
    runActionForEvent(event);
    return result;
}

void CCheckBoxWidget::draw(CGuiElement* parent)
{
    layout(parent);
    drawLayer(0, 0, 0);
    drawLayer(stateLayer(*this), 0, 0);
    if (bChecked)
        drawLayer(4, 0, 0);
    drawText(strCaption.c_str(), iAlign, static_cast<int32_t>(fX + fWidth + 8), static_cast<int32_t>(fY), 0,
             false);
}

} // namespace km
