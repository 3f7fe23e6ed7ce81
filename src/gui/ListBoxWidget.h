// The list box: a table of text cells with optional sortable titles, row selection, a scroll bar,
// ring buffers and automatic scrolling, used both as a choice list and as a running message list.
#pragma once
#include "gui/GuiElement.h"

#include <string>
#include <vector>

namespace km {

// Layers: 0 background; 1 and 2 a title cell, normal and under the pointer; 3 the selected row;
// 4 and 5 a row, normal and hovered; 6 the scroll bar track; 7, 8 and 9 the knob, normal, pointer
// over the bar and dragged; 10 and 11 the sort mark, ascending and descending; 12 drawn without a
// scroll bar; 13 drawn once per column with the rows' scroll. The pressed flag means the knob is
// being dragged.
class CListBoxWidget : public CGuiElement
{
public:
    CListBoxWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name, int32_t scrollBarWidth);

    bool handleEvent(const GuiEvent& event) override;
    void draw(CGuiElement* parent) override;
    int32_t getType() const override { return kGuiListBox; }

    // The number of titles, -1 for a null title.
    int32_t addColumn(const char* title, int32_t width);
    // The number of columns, -1 when refused (a null text, a duplicate while unique, a column
    // index beyond the next new one).
    int32_t guiWidget_addCell(int32_t column, const char* text, bool unique);
    const char* guiWidget_getCellText(int32_t column, int32_t row) const;
    void guiWidget_setCellText(int32_t column, int32_t row, const char* text);
    int32_t guiWidget_getRowCount(int32_t column) const;
    void guiWidget_setSelectedRow(int32_t row);
    bool removeCell(int32_t column, int32_t row);
    bool guiWidget_removeRow(int32_t row);
    void guiWidget_clearRows();
    void sortByColumn(int32_t column, bool descending);
    void updateMetrics();

    // The number of rows: the cells of the first column.
    int32_t rowCount() const;
    // A column's width in pixels (a negative width is a percentage of the list's width).
    int32_t columnPixels(size_t column) const;
    // The row under a pointer y, -1 for none.
    int32_t rowAt(int32_t pointerY) const;
    // The title column under a pointer x, -1 for none.
    int32_t titleColumnAt(int32_t pointerX) const;

    std::vector<std::vector<std::string>> columns;
    std::vector<std::string> titles;
    std::vector<int32_t> widths;
    int32_t iSelectedRow = -1;
    int32_t iHoveredRow = -1;
    int32_t iHoveredColumn = -1;
    int32_t iSortedColumn = -1;
    bool bSortDescending = false;
    int16_t sScroll = 0;
    bool bOverScrollBar = false;
    bool bScrollBarNeeded = false;
    int16_t sKnobHeight = 15;
    int32_t iScrollBarWidth;
    int32_t iShowTitles = 0;
    bool bNoSort = false;
    bool bAutoScrollDown = false;
    int32_t iBuffer = 0;
    bool bSplitLines = false;
    int32_t iCellAlign = 1;

private:
    int32_t titleRows() const { return iShowTitles ? 1 : 0; }
    // The rows' pixel offset per scroll step (negative); 0 without a height.
    float scrollFactor() const;
    void dragTo(int32_t pointerY);
    void hover(const GuiEvent& event);
    void drawColumn(size_t column, int32_t sum, int32_t& total);
    void drawCell(size_t column, size_t row, int32_t sum);
    void drawScrollBar();
};

} // namespace km
