// Views, windows and list windows of the debug text-window kit.
#include "kmgen_lib/_txtWnd.h"

#include "kmgen_lib/_txtInput.h"

#include <algorithm>
#include <cstring>

namespace km {

namespace {
// Nothing here deletes the renderer, so it must outlive the windows' use of it or be replaced with
// null first.
_txtRenderer* g_renderer = nullptr;

// An empty extent counts as fully shown, which also avoids a division by zero. Values past the end
// are cut to 1: 150 of 100 gives 1.
float Fraction(int32_t value, int32_t extent)
{
    if (extent <= 0)
        return 1.0f;
    return std::min(1.0f, static_cast<float>(value) / static_cast<float>(extent));
}
} // namespace

void SetTextRenderer(_txtRenderer* renderer)
{
    g_renderer = renderer;
}

_txtRenderer* GetTextRenderer()
{
    return g_renderer;
}

// Letter case matters, and a lone backslash is no code. An unknown letter yields no background,
// yet drawLine() still leaves out the backslash and the letter.
int16_t TxtColorCodeStyle(const char* text)
{
    if (!text || text[0] != '\\' || !text[1])
        return -1;
    switch (text[1]) {
    case 'D':
    case 'S':
        return 9;
    case 'L':
        return 8;
    case 'd':
    case 's':
        return 7;
    case 'l':
        return 6;
    default:
        return -1;
    }
}

// ---- _txtView

void _txtView::clampX()
{
    // The far edge is corrected first and the near edge last, so content narrower than the view
    // ends up starting at 0. With last column 149, a view of 80 to 179 becomes 50 to 149; with
    // last column 49 it passes through -50 to 49 and settles at 0 to 99. Both edges shift
    // together, so the view keeps its width.
    if (m_viewX2 > m_lastColumn) {
        const int32_t excess = m_viewX2 - m_lastColumn;
        m_viewX1 -= excess;
        m_viewX2 -= excess;
    }
    if (m_viewX1 < 0) {
        m_viewX2 -= m_viewX1;
        m_viewX1 = 0;
    }
}

void _txtView::clampY()
{
    // Same order as in clampX(): a list shorter than the view stays at the top instead of sticking
    // to the bottom.
    if (m_viewY2 > m_lastRow) {
        const int32_t excess = m_viewY2 - m_lastRow;
        m_viewY1 -= excess;
        m_viewY2 -= excess;
    }
    if (m_viewY1 < 0) {
        m_viewY2 -= m_viewY1;
        m_viewY1 = 0;
    }
}

void _txtView::setScreenWidth(int32_t w)
{
    // The extent is kept as the last index, so a width of 0 becomes -1 and the clamp then puts the
    // view at 0.
    m_lastColumn = w - 1;
    clampX();
    clampY();
}

void _txtView::setScreenHeight(int32_t h)
{
    m_lastRow = h - 1;
    clampX();
    clampY();
}

// The clamp can shorten the move, so callers may ask for too much and end at the edge.
void _txtView::moveViewX(int32_t dx)
{
    m_viewX1 += dx;
    m_viewX2 += dx;
    clampX();
}

void _txtView::moveViewY(int32_t dy)
{
    m_viewY1 += dy;
    m_viewY2 += dy;
    clampY();
}

// Turned into relative moves so that both axes are clamped. Asking for row 500 in content 400 high
// with a view of 100 ends at row 300.
void _txtView::moveViewTo(int32_t x, int32_t y)
{
    moveViewX(x - m_viewX1);
    moveViewY(y - m_viewY1);
}

float _txtView::getViewStartFractionX() const
{
    return Fraction(m_viewX1, m_lastColumn);
}

float _txtView::getViewEndFractionX() const
{
    return Fraction(m_viewX2, m_lastColumn);
}

float _txtView::getViewStartFractionY() const
{
    return Fraction(m_viewY1, m_lastRow);
}

float _txtView::getViewEndFractionY() const
{
    return Fraction(m_viewY2, m_lastRow);
}

// ---- _txtWnd

_txtWnd::_txtWnd(int16_t margin, int16_t border) : m_margin(margin), m_border(border)
{
    m_viewX1 = m_viewY1 = 0;
    // Matches the default rectangle of 0 to 99 and the formula in setWidth(): border 1 and margin
    // 5 give a view of 0 to 92, which is 93 pixels.
    m_viewX2 = m_viewY2 = 99 - margin - 2 * border;
}

// Ownership lives in m_flags, so handing these two bits to setFlags() or clearFlags() changes what
// is deleted here. Handlers that are not owned, such as the console's member painters, are left
// alone.
_txtWnd::~_txtWnd()
{
    if (m_flags & TXTF_OWNPAINTER)
        delete m_painter;
    if (m_flags & TXTF_OWNINPUT)
        delete m_input;
}

void _txtWnd::setHeight(int32_t h)
{
    m_y2 = m_y1 + h - 1;
    // The border counts on both sides, the margin once, since it is the strip for the scroll bar.
    // The start of the view stays, and the content extent is not checked until the next clamp.
    m_viewY2 = m_viewY1 + h - 2 * m_border - m_margin - 1;
}

void _txtWnd::setWidth(int32_t w)
{
    m_x2 = m_x1 + w - 1;
    m_viewX2 = m_viewX1 + w - 2 * m_border - m_margin - 1;
}

// Only the screen rectangle moves; the view is in content pixels, so the scroll position stays.
int32_t _txtWnd::setX(int32_t x)
{
    const int32_t d = x - m_x1;
    m_x1 += d;
    m_x2 += d;
    return d;
}

int32_t _txtWnd::setY(int32_t y)
{
    const int32_t d = y - m_y1;
    m_y1 += d;
    m_y2 += d;
    return d;
}

bool _txtWnd::contains(int32_t x, int32_t y) const
{
    // A width or height below 1 puts the second corner before the first, so the corners are
    // ordered before the test.
    return x >= std::min(m_x1, m_x2) && x <= std::max(m_x1, m_x2) && y >= std::min(m_y1, m_y2) &&
           y <= std::max(m_y1, m_y2);
}

void _txtWnd::setInput(_txtInput* input, bool owned)
{
    // Setting the same handler again must not delete it; such a call only changes who owns it. The
    // old ownership bit is tested here, before it is overwritten below.
    if (m_input != input && (m_flags & TXTF_OWNINPUT))
        delete m_input;
    m_input = input;
    if (input)
        input->window = this;
    m_flags = static_cast<uint16_t>(owned ? m_flags | TXTF_OWNINPUT : m_flags & ~TXTF_OWNINPUT);
}

void _txtWnd::setPainter(_txtPainter* painter, bool owned)
{
    // As in setInput(), the previous painter goes only if it was owned and is really being
    // replaced.
    if (m_painter != painter && (m_flags & TXTF_OWNPAINTER))
        delete m_painter;
    m_painter = painter;
    if (painter)
        painter->window = this;
    m_flags = static_cast<uint16_t>(owned ? m_flags | TXTF_OWNPAINTER : m_flags & ~TXTF_OWNPAINTER);
}

// ---- _txtListWnd

void _txtListLines::setCount(int32_t n)
{
    // The count is limited to 0 to kMaxLines before it becomes pixels: 10 lines of 14 make a
    // content height of 140. Without a font the old height stays.
    if (m_owner.getFont())
        m_owner.setScreenHeight(m_owner.lineHeight() * std::clamp(n, 0, kMaxLines));
    _txtLines::setCount(n);
}

// The member lines is declared before m_font and so is built first; its constructor may keep the
// reference but must not ask this window for its font.
_txtListWnd::_txtListWnd(int16_t border, int16_t margin, CFont* font, bool autoScroll)
    : _txtWnd(margin, border), lines(*this), m_font(font), m_autoScroll(autoScroll)
{
}

_txtListWnd::~_txtListWnd() = default;

int32_t _txtListWnd::lineHeight() const
{
    // Code that divides by this must test for 0 first, as ensureVisible() and drawContents() do.
    return g_renderer && m_font ? g_renderer->getLineHeight(m_font) : 0;
}

int32_t _txtListWnd::widestLine()
{
    return lines.widestLine([this](const char* text) {
        return g_renderer ? g_renderer->getTextWidth(m_font, text, -1) : 0;
    });
}

void _txtListWnd::appendScroll(const char* text)
{
    lines.append(text);
    const int32_t widest = widestLine();
    // The content width grows with the text but does not shrink when wide lines go, except that a
    // negative measure resets it to 0.
    setScreenWidth(widest < 0 ? 0 : std::max(getScreenWidth(), widest));
    if (m_autoScroll) {
        const int32_t lh = lineHeight();
        const int32_t bottom = (lines.getLastLine() + 2) * lh;
        if (m_viewY2 < bottom)
            moveViewTo(0, bottom - getHeight());
    }
}

const char* _txtListWnd::getCursorLineText() const
{
    return lines.getLine(m_cursorLine);
}

void _txtListWnd::ensureVisible(int32_t line)
{
    const int32_t lh = lineHeight();
    const int32_t visible = lh > 0 ? getViewHeight() / lh : 0;
    if (visible > 4) {
        const int32_t keep = static_cast<int32_t>(visible * 0.25);
        const int32_t first = m_viewY1 / lh;
        if (line >= first && line <= first + visible - keep - 1)
            return;
        moveViewTo(0, lh * (line - keep));
        return;
    }
    // Views of up to 4 lines, or without a line height, have no room for context and put the line
    // on top.
    scrollToLine(line);
}

void _txtListWnd::scrollLines(int32_t n)
{
    moveViewY(n * lineHeight());
}

void _txtListWnd::scrollToLine(int32_t line)
{
    moveViewTo(0, lineHeight() * line);
}

void _txtListWnd::setFont(CFont* font)
{
    m_font = font;
    // The cached widths were measured with the old font, and widestLine() would go on using them.
    lines.forgetCachedWidths();
}

void _txtListWnd::setCursorColumn(int32_t column)
{
    column = std::max(column, 0);
    const char* text = getCursorLineText();
    // Without text there is no upper limit, so the column is only kept from going negative.
    if (text)
        column = std::min(column, static_cast<int32_t>(std::strlen(text)));
    m_cursorColumn = column;
    const int32_t px = text && g_renderer ? g_renderer->getTextWidth(m_font, text, column) : 0;
    // Keeps 32 pixels free from the cursor on. With a view of 96 and the cursor at 100, the right
    // edge moves to 131 and the left to 36, if the content is that wide. A line that fits scrolls
    // back to the left edge.
    if (getViewWidth() < px + 32)
        moveViewX(px + 31 - m_viewX2);
    else
        moveViewX(-m_viewX1);
    clampY();
}

void _txtListWnd::setCursorLine(int32_t line)
{
    line = std::min(line, static_cast<int32_t>(lines.getLastLine()));
    m_cursorLine = std::max(line, 0);
    // The new line may be shorter, so the column is applied again: from column 12 to a line of 5
    // characters it becomes 5. The line must be set before this, since its text gives the limit.
    setCursorColumn(getCursorColumn());
    ensureVisible(m_cursorLine);
}

// ---- _txtLinesView

void _txtLinesView::setCount(int32_t n)
{
    _txtLines::setCount(n);
    // Read back from the store instead of using n, so the view follows the count really in force.
    setScreenHeight(getCount());
}

void _txtLinesView::clear()
{
    _txtLines::clear();
    moveViewTo(0, 0);
}

int32_t _txtLinesView::append(const char* text)
{
    const int32_t pieces = _txtLines::append(text);
    if (m_follow) {
        moveViewX(-m_viewX1);
        moveViewY(getLastLine() - m_viewY2 - 1);
    }
    return pieces;
}

// ---- painters

void _txtPainter::paint()
{
    if (!window || !g_renderer)
        return;
    drawBackground();
    drawScrollBars();
    const int32_t x = window->getInnerX(), y = window->getInnerY();
    // The scroll bars lie outside the inner area and are drawn before the clip is set. The
    // contents need it, since their first and last lines may be cut by the edge.
    g_renderer->pushClip(x, y, x + window->getViewWidth() - 1, y + window->getViewHeight() - 1);
    drawContents();
    g_renderer->popClip();
}

void _txtPainter::drawBackground()
{
    if (!window || !g_renderer)
        return;
    g_renderer->setStyle(0);
    g_renderer->fillRect(window->getX(), window->getY(), window->getX2(), window->getY2());
}

void _txtPainter::drawScrollBars()
{
    // The bars live in the margin, so windows without one, such as the one-line windows, have
    // none.
    if (!window || !g_renderer || window->getMargin() == 0)
        return;
    const _txtWnd& w = *window;
    const int32_t border = w.getBorder(), margin = w.getMargin();
    g_renderer->setStyle(2);

    const int32_t vh = w.getViewHeight();
    const int32_t top = w.getY() + border + static_cast<int32_t>(vh * w.getViewStartFractionY());
    // An end fraction of 1 would reach one pixel below the inner area, hence the limit: in a view
    // of 93 the bar stops at offset 92.
    const int32_t bottom =
        w.getY() + border + std::min(static_cast<int32_t>(vh * w.getViewEndFractionY()), vh - 1);
    g_renderer->fillRect(w.getX2() - border - margin + 1, top, w.getX2() - border, bottom);

    const int32_t vw = w.getViewWidth();
    const int32_t left = w.getX() + border + static_cast<int32_t>(vw * w.getViewStartFractionX());
    const int32_t right =
        w.getX() + border + std::min(static_cast<int32_t>(vw * w.getViewEndFractionX()), vw - 1);
    g_renderer->fillRect(left, w.getY2() - border - margin + 1, right, w.getY2() - border);
}

_txtListWnd* _txtListPainter::list() const
{
    // Gives null when the painter sits on a window that is not a list, so callers have to check.
    return dynamic_cast<_txtListWnd*>(window);
}

void _txtListPainter::paint()
{
    _txtPainter::paint();
    _txtListWnd* w = list();
    if (!w || !g_renderer || !w->getShowCursor())
        return;
    const int32_t x = w->getInnerX(), y = w->getInnerY();
    // The base paint() has already removed its clip, so the cursor, drawn last over the text,
    // needs its own.
    g_renderer->pushClip(x, y, x + w->getViewWidth() - 1, y + w->getViewHeight() - 1);
    drawCursor();
    g_renderer->popClip();
}

void _txtListPainter::drawContents()
{
    _txtListWnd* w = list();
    if (!w || !g_renderer)
        return;
    const int32_t lh = w->lineHeight();
    if (lh <= 0)
        return;
    const int32_t first = w->getViewY() / lh;
    const int32_t n = w->getViewHeight() / lh + 2;
    g_renderer->setFont(w->getFont());
    g_renderer->setStyle(256);
    const int32_t x = w->getInnerX() - w->getViewX();
    int32_t y = w->getInnerY() - w->getViewY() % lh;
    for (int32_t k = 0; k < n; ++k, y += lh) {
        drawLineBackground(first + k, x, y, x + w->getWidth(), y + lh - 1);
        drawLine(first + k, x, y);
    }
}

void _txtListPainter::drawLineBackground(int32_t line, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    _txtListWnd* w = list();
    if (!w || !g_renderer || line < 0 || line >= w->lines.getCount())
        return;
    const int16_t style = TxtColorCodeStyle(w->lines.getLine(line));
    if (style >= 0) {
        g_renderer->setStyle(style);
        g_renderer->fillRect(x1, y1, x2, y2);
    }
    // Drawn second, so the highlight lies over the background of a colour code.
    if (line == w->getHighlight()) {
        g_renderer->setStyle(7);
        g_renderer->fillRect(x1, y1, x2, y2);
    }
}

void _txtListPainter::drawLine(int32_t line, int32_t x, int32_t y)
{
    _txtListWnd* w = list();
    if (!w || !g_renderer)
        return;
    const char* text = w->lines.getLine(line);
    if (!text)
        return;
    // The code is hidden from the text: "\dabc" is drawn as "abc". A lone backslash is skipped by
    // 1 only, so the pointer stays on the terminator.
    if (text[0] == '\\')
        text += text[1] ? 2 : 1;
    // Set for each line, because drawLineBackground() may just have changed the style.
    g_renderer->setStyle(256);
    g_renderer->drawText(text, x, y);
}

void _txtListPainter::drawCursor()
{
    _txtListWnd* w = list();
    if (!w || !g_renderer)
        return;
    const int32_t lh = w->lineHeight();
    const char* text = w->getCursorLineText();
    const int32_t column = w->getCursorColumn();
    const int32_t width = text ? g_renderer->getTextWidth(w->getFont(), text, column) : 0;
    // Behind the last character, or without text, there is nothing to measure, so the cursor block
    // takes the width of an A.
    const bool onCharacter = text && static_cast<size_t>(column) < std::strlen(text);
    const int32_t charWidth = g_renderer->getTextWidth(w->getFont(), onCharacter ? text + column : "A", 1);
    g_renderer->setStyle(5);
    const int32_t x = w->getInnerX() - w->getViewX() + width;
    const int32_t y = w->getInnerY() + lh * w->getCursorLine() - w->getViewY();
    g_renderer->fillRect(x, y, x + charWidth, y + lh - 2);
}

void _txtTitlePainter::drawBackground()
{
    if (!window || !g_renderer)
        return;
    // Activating a split reaches its title pane through _txtSplit::setFlags(), which is how a
    // console's title changes style.
    g_renderer->setStyle(window->isActive() ? 1 : 0);
    g_renderer->fillRect(window->getX(), window->getY(), window->getX2(), window->getY2());
}

void _txtAreaPainter::drawContents()
{
    if (g_renderer)
        g_renderer->setStyle(256);
    _txtListPainter::drawContents();
}

} // namespace km
