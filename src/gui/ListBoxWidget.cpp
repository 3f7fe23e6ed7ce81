// The list box: cells and columns, sorting, selection and scrolling, and drawing the table.
#include "gui/ListBoxWidget.h"

#include "gui/ButtonWidget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace km {

namespace {

// Every rect of a layer, or only its first one.
template <class F> void ForRects(CGuiElement& e, int32_t layer, bool firstOnly, F&& f)
{
    // The negative test comes first, since the cast would turn a negative layer into a huge index.
    if (layer < 0 || static_cast<size_t>(layer) >= e.layers.size())
        return;
    for (auto& gfx : e.layers[static_cast<size_t>(layer)]) {
        if (gfx->iKind == kGfxRect)
            f(*gfx);
        // The stop comes after the first element of whatever kind, so a layer that begins with
        // something other than a rect gets no call at all.
        if (firstOnly)
            return;
    }
}

// Byte-wise as unsigned values; a prefix is the smaller.
int CompareCells(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    if (const int c = n ? std::memcmp(a.data(), b.data(), n) : 0)
        return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// sScroll is not in content pixels: it runs from 0 at the top to the list's height at the bottom,
// and scrollFactor converts it. The inner clamp keeps the upper bound within int16_t and never
// below 0, as std::clamp needs a lower bound no greater than the upper.
int16_t ClampScroll(int64_t s, int32_t height)
{
    return static_cast<int16_t>(std::clamp<int64_t>(s, 0, std::clamp(height, 0, 32767)));
}

// What a cell's leading escape asks for.
struct CellEscape
{
    int32_t flags = 0;
    // The bytes at the start of the cell that are not drawn.
    size_t skip = 0;
};

// An unknown escape, or a single backslash, gives no flags and skips nothing, so the cell is drawn
// whole. A cell "\hNews" gives flag 0x02 and skip 2, which draws "News".
CellEscape ReadEscape(const std::string& cell)
{
    if (cell.size() < 2 || cell[0] != '\\')
        return {};
    switch (cell[1]) {
    case 'B':
        // 0x44 joins the box bit 0x04 and the centring bit 0x40; 0x4C for the digit 1 adds 0x08 to
        // them.
        if (cell.size() >= 3 && cell[2] == '0')
            return {0x44, 3};
        if (cell.size() >= 3 && cell[2] == '1')
            return {0x4C, 3};
        // Another character after B is swallowed without any flag: "\Bxyz" draws "yz". The minimum
        // keeps the skip inside a cell of just two characters.
        return {0, std::min<size_t>(3, cell.size())};
    case 'c':
        return {0x40, 2};
    case 'g':
        return {0x01, 2};
    case 'h':
        return {0x02, 2};
    default:
        return {};
    }
}

// These are the bits of CellEscape::flags that drawCell tests itself; the complete value is also
// handed to drawText.
constexpr int32_t kCellBox = 0x04;
constexpr int32_t kCellCentred = 0x40;
constexpr int32_t kCellHeading = 0x02;

} // namespace

CListBoxWidget::CListBoxWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name,
                               int32_t scrollBarWidth)
    : CGuiElement(name, x, y, width, height), iScrollBarWidth(scrollBarWidth)
{
}

int32_t CListBoxWidget::rowCount() const
{
    return columns.empty() ? 0 : static_cast<int32_t>(columns[0].size());
}

int32_t CListBoxWidget::columnPixels(size_t column) const
{
    // Cells may be added to a column that has no title or width, so a missing width counts as 0.
    if (column >= widths.size())
        return 0;
    const int32_t width = widths[column];
    if (width >= 0)
        return width;
    // A stored -25 in a list 200 wide gives 50 pixels.
    return static_cast<int32_t>(-static_cast<float>(width) * fWidth / 100.0f);
}

float CListBoxWidget::scrollFactor() const
{
    if (fHeight <= 0.0f)
        return 0.0f;
    // Twenty rows of 16 pixels without titles make 320. In a list 100 high the factor is -(320 -
    // 100) / 100 = -2.2, so the full scroll of 100 moves the rows up by 220 and the last one ends
    // at the bottom edge.
    const float rows = static_cast<float>(rowCount() + titleRows()) * static_cast<float>(lineHeight());
    return -(rows - fHeight) / fHeight;
}

// Decides whether a scroll bar is needed and how tall its knob is. Both depend on the row count
// and the list's size, so this has to run after either changes; draw repeats it on each call.
void CListBoxWidget::updateMetrics()
{
    const int32_t L = lineHeight();
    const int32_t n = rowCount();
    // Without a line height or a height there is nothing to scroll.
    bScrollBarNeeded = L > 0 && fHeight > 0.0f && static_cast<float>(n) * static_cast<float>(L) > fHeight;
    // A scroll left over from a longer list would shift rows that now fit, so it goes back to the
    // top.
    if (!bScrollBarNeeded) {
        sScroll = 0;
        return;
    }
    // The knob has the same share of the list as the visible rows have of all rows: 100 / 320 *
    // 100 gives 31 pixels. The divisor cannot be 0 here, because rows times line height has just
    // proved greater than a positive height.
    const float knob = (fHeight - static_cast<float>(titleRows() * L)) / (static_cast<float>(n) * L) * fHeight;
    sKnobHeight = static_cast<int16_t>(std::clamp(knob, -32768.0f, 32767.0f));
}

int32_t CListBoxWidget::rowAt(int32_t pointerY) const
{
    const int32_t L = lineHeight();
    if (L <= 0 || fHeight <= 0.0f)
        return -1;
    const int32_t n = rowCount(), R = titleRows();
    const float content = static_cast<float>(n + R) * static_cast<float>(L) - fHeight;
    // Undoes the drawing offset. With 20 rows of 16, a height of 100, no titles and a scroll of
    // 50, a pointer 10 below the top edge is at 10 + 50 * 220 / 100 = 120 in the content, which is
    // row 7.
    const float at = (static_cast<float>(pointerY) - fY) + static_cast<float>(sScroll) * content / fHeight -
                     static_cast<float>(R * L);
    // Converting a float that does not fit an integer is undefined, so infinities, NaN and huge
    // values are turned away before the cast.
    if (!std::isfinite(at) || std::fabs(at) > 1e9f)
        return -1;
    const int32_t t = static_cast<int32_t>(at) / L;
    return t >= 0 && t < n ? t : -1;
}

int32_t CListBoxWidget::titleColumnAt(int32_t pointerX) const
{
    const float offset = static_cast<float>(pointerX) - fX;
    if (!std::isfinite(offset) || std::fabs(offset) > 1e9f)
        return -1;
    const int64_t a = static_cast<int64_t>(offset);
    // A 64-bit sum cannot overflow when several large widths add up.
    int64_t sum = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        // With widths 50 and 30, offset 49 is column 0, offset 50 is column 1 and offset 80 is
        // none.
        if (a < sum + columnPixels(i))
            return static_cast<int32_t>(i);
        sum += columnPixels(i);
    }
    return -1;
}

int32_t CListBoxWidget::addColumn(const char* title, int32_t width)
{
    if (!title)
        return -1;
    // titles and widths grow together, so one index serves both. The cells are kept apart in
    // columns, which addCell extends.
    titles.emplace_back(title);
    widths.push_back(width);
    // A second column switches the title row on; a single one leaves iShowTitles as it was.
    if (titles.size() > 1)
        iShowTitles = 1;
    return static_cast<int32_t>(titles.size());
}

int32_t CListBoxWidget::guiWidget_addCell(int32_t column, const char* text, bool unique)
{
    if (!text || column < 0)
        return -1;
    const auto c = static_cast<size_t>(column);
    // Empty texts are exempt from the duplicate check, so blank cells can repeat even when unique
    // is set.
    if (unique && *text && c < columns.size() &&
        std::find(columns[c].begin(), columns[c].end(), text) != columns[c].end())
        return -1;
    // Columns come into being in order: the index just past the last one creates a new column,
    // anything further is refused.
    if (c == columns.size())
        columns.emplace_back();
    else if (c > columns.size())
        return -1;
    std::vector<std::string>& cells = columns[c];
    // A positive iBuffer makes the column drop its oldest cell first: with a limit of 3, adding d
    // to a, b, c leaves b, c, d. This stands after the refusals so that a rejected text costs no
    // cell.
    if (iBuffer > 0 && cells.size() >= static_cast<size_t>(iBuffer))
        cells.erase(cells.begin());

    int32_t available = columnPixels(c) - 8;
    // A column without a usable width takes the list's own, less the margin of 8 and the scroll
    // bar: 200 wide with a bar of 15 leaves 177.
    if (available <= 0 && fWidth != 0.0f)
        available = static_cast<int32_t>(fWidth - 8.0f - static_cast<float>(iScrollBarWidth));
    const size_t length = std::strlen(text);
    if (bSplitLines && available > 0 && textWidth(text, length) > available) {
        // Greedy by character: each piece as long as it stays narrower than the column, at least
        // one character.
        size_t start = 0;
        while (start < length) {
            size_t n = 1;
            while (start + n < length && textWidth(text + start, n + 1) < available)
                ++n;
            cells.emplace_back(text + start, n);
            start += n;
        }
    } else {
        cells.emplace_back(text, length);
    }

    // Lists of one column (one title at most) select their first row by themselves.
    if (iSelectedRow == -1 && columns.size() == 1 && titles.size() <= 1)
        iSelectedRow = 0;
    // The scroll bar test below relies on the flag this call refreshes for the new row count.
    updateMetrics();
    // The list stays where it is while the knob is being dragged. Otherwise the scroll goes to the
    // list's height, which is its largest value and shows the last row.
    if (bAutoScrollDown && !bPressed && bScrollBarNeeded) {
        sScroll = ClampScroll(static_cast<int64_t>(fHeight), static_cast<int32_t>(fHeight));
        updateMetrics();
    }
    return static_cast<int32_t>(columns.size());
}

const char* CListBoxWidget::guiWidget_getCellText(int32_t column, int32_t row) const
{
    if (column < 0 || row < 0 || static_cast<size_t>(column) >= columns.size() ||
        static_cast<size_t>(row) >= columns[static_cast<size_t>(column)].size())
        return nullptr;
    // The pointer leads into the stored string and lasts only until that cell is changed, moved or
    // removed. Setting and removing cells also use this method as their bounds check.
    return columns[static_cast<size_t>(column)][static_cast<size_t>(row)].c_str();
}

void CListBoxWidget::guiWidget_setCellText(int32_t column, int32_t row, const char* text)
{
    if (text && guiWidget_getCellText(column, row))
        columns[static_cast<size_t>(column)][static_cast<size_t>(row)] = text;
}

int32_t CListBoxWidget::guiWidget_getRowCount(int32_t column) const
{
    if (column < 0 || static_cast<size_t>(column) >= columns.size())
        return 0;
    return static_cast<int32_t>(columns[static_cast<size_t>(column)].size());
}

void CListBoxWidget::guiWidget_setSelectedRow(int32_t row)
{
    if (row < 0)
        return;
    // A row counts as present if at least one column reaches it. The event for a changed selection
    // is not run from here.
    for (const std::vector<std::string>& cells : columns)
        if (cells.size() > static_cast<size_t>(row)) {
            iSelectedRow = row;
            return;
        }
}

bool CListBoxWidget::removeCell(int32_t column, int32_t row)
{
    if (!guiWidget_getCellText(column, row))
        return false;
    std::vector<std::string>& cells = columns[static_cast<size_t>(column)];
    // The lookup above has already proved the row to be neither negative nor past the end.
    cells.erase(cells.begin() + row);
    if (row == iSelectedRow)
        iSelectedRow = -1;
    updateMetrics();
    return true;
}

bool CListBoxWidget::guiWidget_removeRow(int32_t row)
{
    // Going through removeCell keeps the selection and the scroll bar data up to date. A list
    // without columns returns true.
    for (size_t c = 0; c < columns.size(); ++c)
        if (!removeCell(static_cast<int32_t>(c), row))
            return false;
    return true;
}

void CListBoxWidget::guiWidget_clearRows()
{
    // The cell columns go, while titles and widths stay. The next cell therefore has to go into
    // column 0 again.
    columns.clear();
    iSelectedRow = -1;
    iHoveredRow = -1;
}

void CListBoxWidget::sortByColumn(int32_t column, bool descending)
{
    if (column < 0 || static_cast<size_t>(column) >= columns.size())
        return;
    // This is a reference, so the later passes see the cells already exchanged.
    const std::vector<std::string>& keys = columns[static_cast<size_t>(column)];
    const size_t n = keys.size();
    for (size_t i = 0; i < n; ++i) {
        // A selection sort: each pass brings the smallest remaining key, or the largest when
        // descending, to position i. Keys compare as text, so "10" comes before "9".
        size_t best = i;
        for (size_t j = i + 1; j < n; ++j) {
            const int c = CompareCells(keys[j], keys[best]);
            if (descending ? c > 0 : c < 0)
                best = j;
        }
        if (best == i)
            continue;
        // Columns of other lengths exchange only the cells they have.
        for (std::vector<std::string>& cells : columns)
            if (best < cells.size())
                std::swap(cells[i], cells[best]);
        // The selection follows its row. For the keys c, a, b with row 0 selected, the first
        // exchange moves the selection to 1 and the second to 2, where c ends up.
        if (iSelectedRow == static_cast<int32_t>(i))
            iSelectedRow = static_cast<int32_t>(best);
        else if (iSelectedRow == static_cast<int32_t>(best))
            iSelectedRow = static_cast<int32_t>(i);
    }
}

void CListBoxWidget::dragTo(int32_t pointerY)
{
    const int32_t H = static_cast<int32_t>(fHeight);
    const float travel = fHeight - static_cast<float>(sKnobHeight);
    // A knob as tall as the list has nowhere to go.
    if (travel == 0.0f || !std::isfinite(travel))
        return;
    // Places the middle of the knob under the pointer and stretches its travel to the scroll
    // range. With a height of 100, a knob of 30 and the list at y 0, a pointer at 50 gives (50 -
    // 15) * 100 / 70 = 50.
    const float s = (static_cast<float>(int64_t{pointerY} - sKnobHeight / 2) - fY) * static_cast<float>(H) / travel;
    // The clamp to a billion comes before the cast because the float may exceed what the integer
    // can hold.
    sScroll = ClampScroll(std::isfinite(s) ? static_cast<int64_t>(std::clamp(s, -1e9f, 1e9f)) : 0, H);
}

void CListBoxWidget::hover(const GuiEvent& event)
{
    iHoveredColumn = -1;
    if (bScrollBarNeeded) {
        const float a = static_cast<float>(event.a);
        bOverScrollBar = bHovered && a >= fX + fWidth - static_cast<float>(iScrollBarWidth) && a <= fX + fWidth;
        // A drag goes on even when the pointer leaves the bar or the list; only the button events
        // end it.
        if (bPressed)
            dragTo(event.b);
    } else {
        bOverScrollBar = false;
    }
    // No row is highlighted while the pointer is outside, over the bar or dragging the knob.
    if (!bHovered || bOverScrollBar || bPressed) {
        iHoveredRow = -1;
        return;
    }
    if (columns.empty())
        return;
    if (iShowTitles && static_cast<float>(event.b) < fY + static_cast<float>(lineHeight())) {
        if (!bNoSort)
            iHoveredColumn = titleColumnAt(event.a);
    } else {
        iHoveredRow = rowAt(event.b);
    }
}

bool CListBoxWidget::handleEvent(const GuiEvent& event)
{
    const std::weak_ptr<const int> alive = lifeToken();
    CGuiElement::handleEvent(event);
    if (alive.expired() || !bVisible)
        return true;
    bool result = true;
    bool onTitles = false;
    switch (event.type) {
    case kGuiButtonDown:
        // A press outside the list also ends a drag whose release was not seen.
        if (!bHovered) {
            bPressed = false;
            break;
        }
        // The bar is tested before titles and rows because it covers their right edge. The press
        // itself already moves the knob to the pointer.
        if (bScrollBarNeeded && static_cast<float>(event.a) >= fX + fWidth - static_cast<float>(iScrollBarWidth)) {
            bPressed = true;
            dragTo(event.b);
            result = false;
            break;
        }
        if (columns.empty())
            break;
        bPressed = false;
        if (iShowTitles && static_cast<float>(event.b) < fY + static_cast<float>(lineHeight())) {
            if (!bNoSort) {
                const int32_t column = titleColumnAt(event.a);
                // The first press on a title sorts ascending and each further press on the same
                // one reverses the order. A press beyond the last title yields -1, which removes
                // the sort mark and leaves the rows alone.
                bSortDescending = column == iSortedColumn ? !bSortDescending : false;
                iSortedColumn = column;
                if (column >= 0)
                    sortByColumn(column, bSortDescending);
            }
        } else {
            const int32_t row = rowAt(event.b);
            if (row >= 0) {
                // Compared before the assignment, so pressing the row that is already selected
                // still gives a false result but runs no selection action.
                const bool changed = row != iSelectedRow;
                iSelectedRow = row;
                result = false;
                // The action may clear or refill this list, or delete it.
                if (changed && !runAction(kEventSelectionChange))
                    return false;
            }
        }
        break;
    case kGuiButtonUp:
        bPressed = false;
        break;
    case kGuiMouseMove:
        hover(event);
        break;
    case kGuiWheel:
        if (bHovered && bScrollBarNeeded && rowCount() > 0) {
            // The step shrinks as the list grows: 20 rows give 50, 100 rows give 10. The row count
            // tested above keeps the divisor from being 0.
            const int32_t step = 1000 / rowCount();
            sScroll = ClampScroll(event.c > 0 ? int64_t{sScroll} - step : int64_t{sScroll} + step,
                                  static_cast<int32_t>(fHeight));
            result = false;
        }
        // The rows have moved under a resting pointer, so the highlight is worked out again after
        // the scroll changed.
        hover(event);
        break;
    case kGuiKeyDown:
        // A false result means the list may be gone, so the action call at the end must not be
        // reached.
        if (!runAction(kEventKey))
            return true;
        break;
    case kGuiClick:
        postSound(kGuiSoundClick);
        result = false;
        break;
    case kGuiDoubleClick:
        onTitles = iShowTitles && static_cast<float>(event.b) < fY + static_cast<float>(lineHeight());
        break;
    case kGuiMouseEnter:
        postSound(kGuiSoundEnter);
        break;
    case kGuiMouseLeave:
        postSound(kGuiSoundLeave);
        break;
    default:
        break;
    }
    // A double click on the title row runs no action, so it is not taken for a choice of a row.
    if (!onTitles)
        runActionForEvent(event);
    return result;
}

// Expects a canvas and an existing cell, which draw and drawColumn ensure. sum is the column's
// distance from the list's left edge.
void CListBoxWidget::drawCell(size_t column, size_t row, int32_t sum)
{
    GuiCanvas* canvas = g_gui.pCanvas;
    const int32_t L = lineHeight(), R = titleRows();
    const int32_t width = columnPixels(column);
    const bool hasWidth = column < widths.size();
    const float top = fY + static_cast<float>(sScroll) * scrollFactor();
    const auto rowTop = [&](size_t j) { return static_cast<int32_t>(top) + L * (R + static_cast<int32_t>(j)); };
    const int32_t x = static_cast<int32_t>(fX);

    // The selected look wins over the hovered one when a row is both.
    const int32_t layer = static_cast<int32_t>(row) == iSelectedRow  ? 3
                          : static_cast<int32_t>(row) == iHoveredRow ? 5
                                                                      : 4;
    ForRects(*this, layer, true, [&](GuiGfxElement& e) { e.iHeight = L; });
    // The row's background is drawn once, with the first column. Repeating it for later columns
    // would paint over the text already there.
    if (column == 0) {
        const int32_t g = static_cast<int32_t>(static_cast<float>(sScroll) * scrollFactor());
        drawLayer(layer, 0, static_cast<float>(L * (R + static_cast<int32_t>(row)) + g));
    }
    bool clipped = false;
    if (hasWidth) {
        // Keeps long text out of the neighbouring column and scrolled rows out of the title row.
        canvas->pushClip(x + sum, static_cast<int32_t>(fY) + L * R, width,
                         static_cast<int32_t>(fHeight) + 1 - L * R);
        clipped = true;
    }
    const std::string& cell = columns[column][row];
    const CellEscape escape = ReadEscape(cell);
    if (escape.flags & kCellBox) {
        canvas->setColor(0xFF404040u);
        canvas->setDrawMode(112);
        GuiDrawBox(true, x + sum, rowTop(row) + 1, x + sum + width, rowTop(row + 1) - 2);
    }
    // A heading may run past its own column, so that clip is lifted before the text is drawn.
    // Clearing the flag keeps the pushes and pops balanced.
    if ((escape.flags & kCellHeading) && clipped) {
        canvas->popClip();
        clipped = false;
    }
    int32_t indent = 0;
    if (escape.flags & kCellCentred) {
        const char* text = cell.c_str() + escape.skip;
        // For a column of 200 and a text of 60 the indent is 100 - 30 - 16 = 54. The escape is
        // left out of the measurement because it is not drawn.
        indent = width / 2 - GuiTextWidth(GuiFont(kGuiFontIngameBold), text, std::strlen(text)) / 2 - 16;
    }
    drawText(cell.c_str() + escape.skip, iCellAlign, x + sum + indent + 4, rowTop(row), escape.flags, false);
    // This box spans the whole list rather than one column, which also depends on the column clip
    // being gone.
    if (escape.flags & kCellHeading) {
        canvas->setColor(0xFF202020u);
        canvas->setDrawMode(111);
        GuiDrawBox(true, x, rowTop(row), x + static_cast<int32_t>(fWidth), rowTop(row + 1));
    } else if (clipped) {
        canvas->popClip();
    }
}

void CListBoxWidget::drawColumn(size_t column, int32_t sum, int32_t& total)
{
    GuiCanvas* canvas = g_gui.pCanvas;
    const int32_t L = lineHeight(), R = titleRows();
    const int32_t x = static_cast<int32_t>(fX), y = static_cast<int32_t>(fY);
    const int32_t w = static_cast<int32_t>(fWidth);
    if (iShowTitles) {
        // total is carried from column to column by reference and, unlike sum, leaves out the
        // one-pixel gaps.
        total += columnPixels(column);
        // The last column fills what the others leave of the list.
        if (column + 1 == columns.size() && total < w && fWidth > 0.0f && column < widths.size()) {
            // The new width is stored, so a later draw finds nothing left to fill. In a list of
            // 300, columns of 100 and 120 make the last one 200. In a list of 200, columns of -50
            // and -25 leave 50 pixels, and the last becomes -50.
            int32_t& width = widths[column];
            if (width >= 0)
                width += w - total;
            else
                width -= static_cast<int32_t>(
                    std::floor(static_cast<double>(w - total) * 100.0 / static_cast<double>(fWidth)));
        }
        const int32_t right = bScrollBarNeeded ? x + w - iScrollBarWidth : x + w + 1;
        // A title cell ends at the scroll bar even if its column is wider.
        const int32_t cellWidth = std::min(columnPixels(column), right - (x + sum));
        for (int32_t layer : {1, 2})
            ForRects(*this, layer, false, [&](GuiGfxElement& e) {
                e.iWidth = cellWidth;
                e.iHeight = L - 1;
            });
        drawLayer(static_cast<int32_t>(column) == iHoveredColumn ? 2 : 1, static_cast<float>(sum), 0);
        int32_t indent = 0;
        if (static_cast<int32_t>(column) == iSortedColumn) {
            drawLayer(bSortDescending ? 11 : 10, static_cast<float>(sum), 0);
            indent = 14;
        }
        if (column < titles.size() && !titles[column].empty())
            drawText(titles[column].c_str(), iCellAlign, x + sum + indent + 4, y - 1, 0, false);
        // Rows scrolled upwards are cut off below the titles. The pop at the end depends on the
        // same iShowTitles test.
        canvas->pushClip(x, y + L, w + 1, static_cast<int32_t>(fHeight) + 1 - L);
    }
    const float offset = static_cast<float>(sScroll) * scrollFactor();
    drawLayer(13, 0, static_cast<float>(static_cast<int32_t>(offset) + L * R));

    // Only the rows that can show inside the list are drawn.
    const std::vector<std::string>& cells = columns[column];
    size_t first = 0, last = cells.size();
    if (L > 0) {
        const int64_t top = static_cast<int64_t>(fY + offset) + int64_t{L} * R;
        const int64_t clipTop = y + int64_t{L} * R, clipBottom = y + static_cast<int64_t>(fHeight) + 1;
        // One spare row is kept on either side against rounding. With rows of 16, a height of 100
        // and an offset of -110, the range is rows 5 to 14, while rows 6 to 13 are the ones in
        // view.
        const int64_t below = (clipTop - top) / L - 1;
        first = below > 0 ? static_cast<size_t>(below) : 0;
        const int64_t end = (clipBottom - top) / L + 2;
        last = end <= 0 ? 0 : std::min(cells.size(), static_cast<size_t>(end));
    }
    for (size_t row = first; row < last; ++row)
        drawCell(column, row, sum);
    if (iShowTitles)
        canvas->popClip();
}

void CListBoxWidget::drawScrollBar()
{
    ForRects(*this, 6, true, [&](GuiGfxElement& e) { e.iWidth = iScrollBarWidth; });
    for (int32_t layer : {7, 8, 9})
        ForRects(*this, layer, false, [&](GuiGfxElement& e) {
            e.iWidth = iScrollBarWidth;
            e.iHeight = sKnobHeight;
        });
    // The reverse of dragTo: a scroll of 50 with a height of 100 and a knob of 30 puts the knob 35
    // below the top, its middle at 50.
    const float offset = fHeight > 0.0f ? std::trunc((fHeight - static_cast<float>(sKnobHeight)) *
                                                     static_cast<float>(sScroll) / fHeight)
                                        : 0.0f;
    const float barX = fWidth - static_cast<float>(iScrollBarWidth);
    drawLayer(6, barX, 0);
    drawLayer(bPressed ? 9 : bOverScrollBar ? 8 : 7, barX, offset);
}

void CListBoxWidget::draw(CGuiElement* parent)
{
    layout(parent);
    // Follows layout, which may change the size, and comes before the rows are placed with the
    // scroll it may reset.
    updateMetrics();
    drawLayer(0, 0, 0);
    GuiCanvas* canvas = g_gui.pCanvas;
    // A list lying wholly to the left of or above the screen's origin is not drawn further.
    if (!canvas || fX + fWidth < 0.0f || fY + fHeight < 0.0f)
        return;
    canvas->pushClip(static_cast<int32_t>(fX), static_cast<int32_t>(fY), static_cast<int32_t>(fWidth) + 1,
                     static_cast<int32_t>(fHeight) + 1);
    if (!bScrollBarNeeded)
        drawLayer(12, 0, 0);
    // The title row needs both titles and widths. This changes the field itself, so the titles
    // stay off until something sets it again.
    if (widths.empty() || titles.empty())
        iShowTitles = 0;
    int32_t sum = 0, total = 0;
    for (size_t column = 0; column < columns.size(); ++column) {
        drawColumn(column, sum, total);
        if (column < widths.size())
            sum += columnPixels(column) + 1;
    }
    // The bar comes after the columns so that it lies on top of the rows.
    if (bScrollBarNeeded)
        drawScrollBar();
    canvas->popClip();
    // Cells with a box or a heading change the draw mode, which must not carry over to whatever is
    // drawn next.
    canvas->resetDrawMode();
}

} // namespace km
