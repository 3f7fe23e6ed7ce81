// The drop-down list: items, opening and picking, scrolling the open list, and drawing it.
#include "gui/DropDownListWidget.h"

#include "gui/ButtonWidget.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// The first gfx element of a layer when it is a rect.
GuiGfxElement* FirstRect(CGuiElement& e, int32_t layer)
{
    // A missing layer, an empty one and one whose first element is not a rect all give null, so
    // draw skips the resizing in each case.
    if (static_cast<size_t>(layer) >= e.layers.size() || e.layers[static_cast<size_t>(layer)].empty())
        return nullptr;
    GuiGfxElement* first = e.layers[static_cast<size_t>(layer)].front().get();
    return first->iKind == kGfxRect ? first : nullptr;
}

} // namespace

CDropDownListWidget::CDropDownListWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name,
                                         int32_t scrollBarWidth)
    : CGuiElement(name, x, y, width, height), iScrollBarWidth(scrollBarWidth)
{
}

// Derives the list height, the knob height and the need for a scroll bar from the row count. With
// 10 rows of 20 pixels the total is 200, above the limit of 150, so the list is 150 high and the
// knob 146 * 146 / 200 = 106. sScroll runs from 0 to sListHeight however many rows there are, so
// it is clamped again each time the height is set.
void CDropDownListWidget::updateMetrics()
{
    const int64_t total = int64_t{lineHeight()} * static_cast<int64_t>(items.size());
    // A list no taller than 4 pixels or rows without a height cannot carry a scroll bar.
    bScrollBarNeeded = total > sMaxHeight && sMaxHeight > 4 && lineHeight() > 0;
    if (bScrollBarNeeded) {
        sListHeight = sMaxHeight;
        const int64_t inner = sListHeight - 4;
        sKnobHeight = static_cast<int16_t>(inner * inner / total);
    } else {
        sListHeight = static_cast<int16_t>(std::clamp<int64_t>(total, 0, std::max<int16_t>(sMaxHeight, 0)));
    }
    sScroll = std::clamp<int16_t>(sScroll, 0, std::max<int16_t>(sListHeight, 0));
}

// Turns sScroll into pixels of hidden content. With 200 pixels of rows in a list of 150, sScroll
// 75 gives 75 * 50 / 150 = 25, and the end value 150 gives 50, which shows the last row. The
// height is 0 when there are no rows, so that case must return before the division.
float CDropDownListWidget::contentOffset() const
{
    if (sListHeight <= 0)
        return 0.0f;
    const float total = static_cast<float>(lineHeight()) * static_cast<float>(items.size());
    return static_cast<float>(sScroll) * (total - static_cast<float>(sListHeight)) / static_cast<float>(sListHeight);
}

int32_t CDropDownListWidget::itemAt(int32_t pointerY) const
{
    const int32_t L = lineHeight();
    if (L <= 0)
        return -1;
    // The list starts at the lower edge of the box. With that edge at 120, the pointer at 165, an
    // offset of 25 and rows of 20, this is 70 and the row is 3.
    const float at = (static_cast<float>(pointerY) - fY - fHeight) + contentOffset();
    // Casting NaN or a float beyond the int32_t range is undefined, so both are turned away first.
    if (!std::isfinite(at) || std::fabs(at) > 1e9f)
        return -1;
    const int32_t t = static_cast<int32_t>(at) / L;
    return t >= 0 && static_cast<size_t>(t) < items.size() ? t : -1;
}

bool CDropDownListWidget::inList(const GuiEvent& event) const
{
    const float a = static_cast<float>(event.a), b = static_cast<float>(event.b);
    // The maximum height, not the list's own: a short list still owns the space below it.
    return bOpen && a >= fX && a < fX + fWidth && b >= fY + fHeight &&
           b < fY + fHeight + static_cast<float>(sMaxHeight);
}

// The inverse of the knob placement in draw: it scrolls so that the middle of the knob comes under
// the pointer. With the list from 120, 150 high, and a knob of 106, a pointer at 195 gives (195 -
// 53 - 120) * 150 / 44 = 75, halfway down.
void CDropDownListWidget::dragTo(int32_t pointerY)
{
    const int32_t travel = sListHeight - sKnobHeight;
    // A knob as tall as the list has nowhere to travel and would make the division below one by
    // zero.
    if (travel == 0)
        return;
    const float s = (static_cast<float>(int64_t{pointerY} - sKnobHeight / 2) - fY - fHeight) *
                    static_cast<float>(sListHeight) / static_cast<float>(travel);
    const int64_t whole = std::isfinite(s) ? static_cast<int64_t>(std::clamp(s, -1e9f, 1e9f)) : 0;
    sScroll = static_cast<int16_t>(std::clamp<int64_t>(whole, 0, std::max<int16_t>(sListHeight, 0)));
}

// Refreshes the hover marks and carries on a drag. The wheel uses it as well, because scrolling
// changes the row under a pointer that stands still.
void CDropDownListWidget::moved(const GuiEvent& event, bool listHit)
{
    if (!bOpen)
        return;
    const float a = static_cast<float>(event.a), b = static_cast<float>(event.b);
    bOverScrollBar = bScrollBarNeeded && a >= fX + fWidth - static_cast<float>(iScrollBarWidth) &&
                     a <= fX + fWidth && b >= fY + fHeight && b <= fY + fHeight + static_cast<float>(sListHeight);
    if (bOverScrollBar)
        iHovered = -1;
    if (listHit && !bOverScrollBar && !bDragging) {
        const int32_t item = itemAt(event.b);
        // The selected row never counts as hovered; draw gives it its own layer in any case.
        iHovered = item != iSelected ? item : -1;
    } else if (bHovered) {
        iHovered = -1;
    }
    if (bDragging)
        dragTo(event.b);
}

bool CDropDownListWidget::handleEvent(const GuiEvent& event)
{
    // The base handler may end in this widget's deletion. The token expires with the widget, so it
    // is tested before any member is touched again.
    const std::weak_ptr<const int> alive = lifeToken();
    CGuiElement::handleEvent(event);
    if (alive.expired() || !bVisible)
        return true;
    const bool listHit = inList(event);
    // Fixed before the switch changes bOpen, so a release that closes the list still returns
    // false.
    bool result = !listHit;
    switch (event.type) {
    case kGuiMouseMove:
        moved(event, listHit);
        break;
    case kGuiButtonDown:
        if (bDisabled)
            break;
        if (bHovered) {
            bOpen = !bOpen;
            // Remembers the press so that its own release over the box does not close the list
            // just opened.
            bPressedOnBox = true;
        } else if (listHit && bScrollBarNeeded &&
                   static_cast<float>(event.a) >= fX + fWidth - static_cast<float>(iScrollBarWidth)) {
            bDragging = true;
            bOverScrollBar = false;
            dragTo(event.b);
        } else if (listHit) {
            // A press on a row sets the flag too, despite its name: dragging from the list to the
            // box and releasing there leaves the list open.
            bDragging = false;
            bPressedOnBox = true;
        } else {
            bOpen = false;
            result = true;
        }
        break;
    case kGuiButtonUp:
        if (bDisabled)
            break;
        if (bHovered && !bPressedOnBox && !bDragging) {
            bOpen = false;
        } else if (listHit && !bDragging) {
            // The list closes even where no row lies under the pointer, as in the space below a
            // short list. A release that ends a knob drag does not get here and leaves the list
            // open.
            bOpen = false;
            const int32_t item = itemAt(event.b);
            if (item >= 0) {
                const int32_t previous = iSelected;
                iSelected = item;
                // The action may clear or refill the list, or delete it.
                if (item != previous && !runAction(kEventSelectionChange))
                    return result;
            }
        }
        bPressedOnBox = false;
        bDragging = false;
        break;
    case kGuiClick:
        postSound(kGuiSoundClick);
        result = false;
        break;
    case kGuiMouseEnter:
        postSound(kGuiSoundEnter);
        break;
    case kGuiMouseLeave:
        postSound(kGuiSoundLeave);
        break;
    case kGuiWheel:
        if (bOpen && listHit && bScrollBarNeeded && !items.empty()) {
            // The step is in units of sScroll, not pixels: 10 items give 75, which moves 200
            // pixels of rows in a list of 150 by 25. The test for an empty list above keeps this
            // from dividing by zero.
            const int32_t step = 750 / static_cast<int32_t>(std::min<size_t>(items.size(), INT32_MAX));
            const int64_t s = event.c > 0 ? int64_t{sScroll} - step : int64_t{sScroll} + step;
            sScroll = static_cast<int16_t>(std::clamp<int64_t>(s, 0, std::max<int16_t>(sListHeight, 0)));
        }
        moved(event, listHit);
        break;
    default:
        break;
    }
    runActionForEvent(event);
    return result;
}

int32_t CDropDownListWidget::guiWidget_addItem(const char* text)
{
    if (!text)
        return -1;
    // The first item put into an empty list becomes the selection, without running the selection
    // action, if nothing was selected.
    items.emplace_back(text);
    if (iSelected == -1 && items.size() == 1)
        iSelected = 0;
    updateMetrics();
    return static_cast<int32_t>(std::min<size_t>(items.size(), INT32_MAX));
}

// Also serves as the range check for the setters and for draw. The pointer belongs to the stored
// string and lasts only until that item or the list changes.
const char* CDropDownListWidget::guiWidget_getItemText(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        return nullptr;
    return items[static_cast<size_t>(index)].c_str();
}

void CDropDownListWidget::guiWidget_setItemText(int32_t index, const char* text)
{
    if (text && guiWidget_getItemText(index))
        items[static_cast<size_t>(index)] = text;
}

// An index outside the list is ignored, so -1 does not deselect; guiWidget_clearItems does that.
// No selection action runs here.
void CDropDownListWidget::guiWidget_setSelected(int32_t index)
{
    if (guiWidget_getItemText(index))
        iSelected = index;
}

bool CDropDownListWidget::guiWidget_removeItem(int32_t index)
{
    const size_t at = index <= 0 ? 0 : static_cast<size_t>(index);
    if (at >= items.size())
        return false;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
    // The list height and scroll range are left alone here; draw recomputes them before it uses
    // them.
    if (iHovered >= static_cast<int32_t>(items.size()))
        iHovered = -1;
    return true;
}

void CDropDownListWidget::guiWidget_clearItems()
{
    items.clear();
    iSelected = -1;
    iHovered = -1;
}

void CDropDownListWidget::draw(CGuiElement* parent)
{
    layout(parent);
    updateMetrics();
    const int32_t L = lineHeight();
    if (!bDisabled) {
        drawLayer(0, 0, 0);
        if (bOpen) {
            // The background is drawn a second time with the box stretched over the list. The real
            // height must come back at once, since the list's position is measured from it.
            const float height = fHeight;
            fHeight += static_cast<float>(sListHeight) + 2.0f;
            drawLayer(0, 0, 0);
            fHeight = height;
        }
        drawLayer(bHovered ? 2 : 1, 0, 0);
        drawLayer(bHovered ? 13 : 12, 0, 0);
    }
    const int32_t x = static_cast<int32_t>(fX), y = static_cast<int32_t>(fY);
    if (const char* text = guiWidget_getItemText(iSelected))
        drawText(text, iItemAlign, x, y + 4, 0, false);
    GuiCanvas* canvas = g_gui.pCanvas;
    if (!canvas)
        return;
    canvas->pushClip(x, y, static_cast<int32_t>(fWidth), L);
    // Shifts the strip up by whole rows until the selected item's part lies in the box: with rows
    // of 20 and item 3 the offset is -61. The clip hides the other rows.
    drawLayer(14, 0, static_cast<float>(-(int64_t{L} * iSelected) - 1));
    canvas->popClip();

    if (bOpen) {
        const int32_t h = static_cast<int32_t>(fHeight);
        const int32_t g = static_cast<int32_t>(1.0f - contentOffset());
        // Starts one row early as a margin: at an offset of 70, g is -69 and the first row is 69 /
        // 20 - 1 = 2.
        canvas->pushClip(x, y + h + 2, static_cast<int32_t>(fWidth) + 1, sListHeight + 1);
        // Only the rows that can show in the list are drawn.
        const int64_t firstRow = L > 0 ? std::max<int64_t>(0, (-int64_t{g}) / L - 1) : 0;
        for (size_t i = static_cast<size_t>(firstRow); i < items.size(); ++i) {
            const int64_t r = int64_t{L} * static_cast<int64_t>(i);
            if (L > 0 && r + g > int64_t{sListHeight} + 2 * L)
                break;
            const int32_t index = static_cast<int32_t>(i);
            const int32_t layer = index == iSelected ? 3 : index == iHovered ? 5 : 4;
            drawLayer(layer, 0, static_cast<float>(h + r + g + 1));
            drawText(items[i].c_str(), iItemAlign, x, static_cast<int32_t>(y + h + r + g), 0, false);
        }
        if (bScrollBarNeeded) {
            if (GuiGfxElement* track = FirstRect(*this, 8)) {
                track->iWidth = iScrollBarWidth;
                track->iHeight = sListHeight;
            }
            for (int32_t layer : {9, 10, 11})
                if (GuiGfxElement* knob = FirstRect(*this, layer)) {
                    knob->iWidth = iScrollBarWidth;
                    knob->iHeight = sKnobHeight;
                }
            const float savedY = fY, savedHeight = fHeight;
            // For the bar, the element's frame is moved onto the list, so the layer offsets count
            // from the list's top. Both values are restored below because hit tests use them.
            fY += fHeight;
            fHeight = sListHeight;
            const float barX = fWidth - static_cast<float>(iScrollBarWidth);
            drawLayer(8, barX, 2);
            drawLayer(14, 0, static_cast<float>(g - 2));
            // With a list of 150, a knob of 106 and sScroll 75 this is 44 * 75 / 150 + 2 = 24.
            const int32_t knobY = sListHeight > 0 ? (sListHeight - sKnobHeight) * sScroll / sListHeight + 2 : 2;
            drawLayer(bDragging ? 11 : bOverScrollBar ? 10 : 9, barX, static_cast<float>(knobY));
            fY = savedY;
            fHeight = savedHeight;
        }
        canvas->popClip();
    }
    canvas->resetDrawMode();
}

} // namespace km
