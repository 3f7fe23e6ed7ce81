// The drop-down list: a box showing the selected item, opening to a list of items to pick from.
#pragma once
#include "gui/GuiElement.h"

#include <string>
#include <vector>

namespace km {

// Layers: 0 background (once more over box and list while open), 1 and 2 the box, normal and
// hovered; 3 the selected item's row, 4 and 5 another row, normal and under the pointer; 8 the
// scroll bar track; 9, 10 and 11 the knob, normal, pointer over the bar and dragged; 12 and 13
// the box overlay, normal and hovered; 14 the item strip.
class CDropDownListWidget : public CGuiElement
{
public:
    CDropDownListWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name,
                        int32_t scrollBarWidth);

    bool handleEvent(const GuiEvent& event) override;
    void draw(CGuiElement* parent) override;
    int32_t getType() const override { return kGuiDropDownList; }

    void updateMetrics();
    // The number of items, -1 for a null text.
    int32_t guiWidget_addItem(const char* text);
    const char* guiWidget_getItemText(int32_t index) const;
    void guiWidget_setItemText(int32_t index, const char* text);
    void guiWidget_setSelected(int32_t index);
    // An index of 0 or less removes the first item; the selection stays as it is.
    bool guiWidget_removeItem(int32_t index);
    void guiWidget_clearItems();

    // The item under a pointer y in the open list, -1 for none.
    int32_t itemAt(int32_t pointerY) const;

    std::vector<std::string> items;
    int32_t iSelected = -1;
    int32_t iHovered = -1;
    int16_t sScroll = 0;
    int16_t sKnobHeight = 0;
    int16_t sMaxHeight = 150;
    bool bScrollBarNeeded = false;
    bool bDragging = false;
    bool bOverScrollBar = false;
    bool bOpen = false;
    bool bPressedOnBox = false;
    int16_t sListHeight = 0;
    int32_t iScrollBarWidth;
    bool bDisabled = false;
    int32_t iItemAlign = 1;

private:
    // The pixels the list's contents are scrolled by.
    float contentOffset() const;
    bool inList(const GuiEvent& event) const;
    void dragTo(int32_t pointerY);
    void moved(const GuiEvent& event, bool listHit);
};

} // namespace km
