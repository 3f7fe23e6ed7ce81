// Split layouts, console windows, one-line windows and the input box of the text-window kit.
#include "kmgen_lib/_txtSplit.h"

#include "kmgen_lib/ShellServices.h"
#include "platform/EventSource.h"

#include <algorithm>
#include <cstring>

namespace km {

// ---- _txtSplit

_txtSplit::_txtSplit(int16_t spacing, int16_t orientation) : m_orientation(orientation), m_spacing(spacing)
{
    // A direct assignment is enough because a new window has no flags set; setFlags() and
    // clearFlags() below then keep this bit from being lost.
    m_flags = TXTF_CONTAINER;
}

// When this runs for a _txtConsoleWnd, its title and area members are already destroyed while
// m_panes still points to them. Only p.owned may be read for such panes; touching p.window would
// use a dead object.
_txtSplit::~_txtSplit()
{
    for (Pane& p : m_panes)
        if (p.owned)
            delete p.window;
}

void _txtSplit::setHeight(int32_t h)
{
    // The base call has to come first, because layout() reads the new rectangle back through
    // getHeight().
    _txtWnd::setHeight(h);
    layout();
}

void _txtSplit::setWidth(int32_t w)
{
    _txtWnd::setWidth(w);
    layout();
}

// Moving the split places the panes again from the new corner. A pane that is itself a split does
// the same through its own setX(), so a whole tree of layouts follows.
int32_t _txtSplit::setX(int32_t x)
{
    const int32_t d = _txtWnd::setX(x);
    layout();
    return d;
}

int32_t _txtSplit::setY(int32_t y)
{
    const int32_t d = _txtWnd::setY(y);
    layout();
    return d;
}

// Only the active bit is passed on. The ownership bits describe this window's own painter and
// input; handed to a pane they would make it delete handlers that belong to someone else.
void _txtSplit::setFlags(uint16_t bits)
{
    _txtWnd::setFlags(static_cast<uint16_t>(bits | TXTF_CONTAINER));
    if (bits & TXTF_ACTIVE)
        for (Pane& p : m_panes)
            p.window->setFlags(TXTF_ACTIVE);
}

void _txtSplit::clearFlags(uint16_t bits)
{
    // The container bit is masked out of the request, so clearing all bits still leaves the window
    // marked as a layout.
    _txtWnd::clearFlags(static_cast<uint16_t>(bits & ~TXTF_CONTAINER));
    if (bits & TXTF_ACTIVE)
        for (Pane& p : m_panes)
            p.window->clearFlags(TXTF_ACTIVE);
}

void _txtSplit::addPane(_txtWnd* window, int32_t size, bool fixed, bool owned)
{
    if (!window)
        return;
    m_panes.push_back(Pane{window, size, fixed, owned});
    // The parent link is what _txtInput::command() climbs to find a handler for a typed line.
    window->setParent(this);
}

// The new size shows only after the next layout(), which a move or resize also triggers. An index
// outside the panes is ignored.
void _txtSplit::setPane(int32_t index, int32_t size, bool fixed)
{
    if (index < 0 || index >= getPaneCount())
        return;
    m_panes[static_cast<size_t>(index)].size = size;
    m_panes[static_cast<size_t>(index)].fixed = fixed;
}

_txtWnd* _txtSplit::getPaneWindow(int32_t index) const
{
    return index >= 0 && index < getPaneCount() ? m_panes[static_cast<size_t>(index)].window : nullptr;
}

// Fixed panes and the gaps are taken off the length first, and the weights share the rest. Width
// 210, spacing 5, a fixed pane of 50 and weights 1 and 3 leave 150: the panes get 50, 37 and 112
// pixels at offsets 0, 55 and 97. Fractions are cut off, so a pixel can stay unused at the far
// end.
void _txtSplit::layout()
{
    if (m_panes.empty())
        return;
    int64_t fixedTotal = 0, weightTotal = 0;
    for (const Pane& p : m_panes)
        (p.fixed ? fixedTotal : weightTotal) += p.size;
    const bool stacked = (m_orientation & 1) != 0;
    const int64_t length = stacked ? getHeight() : getWidth();
    const int64_t available = length - fixedTotal - int64_t{m_spacing} * (getPaneCount() - 1);

    int32_t position = stacked ? m_y1 : m_x1;
    for (Pane& p : m_panes) {
        int32_t len = p.size;
        if (!p.fixed) {
            // A layout whose weights add up to nothing gives its weighted panes no room.
            const float share = weightTotal != 0 ? static_cast<float>(p.size) / static_cast<float>(weightTotal) : 0.0f;
            len = static_cast<int32_t>(static_cast<float>(available) * share);
        }
        if (stacked) {
            // Position is set before size because the setters keep the upper left corner and
            // derive the other one. A nested split lays itself out on each of these four calls,
            // and the last one sees the final rectangle.
            p.window->setX(m_x1);
            p.window->setY(position);
            p.window->setWidth(getWidth());
            p.window->setHeight(len);
        } else {
            p.window->setX(position);
            p.window->setY(m_y1);
            p.window->setHeight(getHeight());
            p.window->setWidth(len);
        }
        position += len + m_spacing;
    }
}

void _txtFramePainter::paint()
{
    auto* split = dynamic_cast<_txtSplit*>(window);
    if (!split)
        return;
    // Panes without a painter are skipped. The split's own background is not filled, so the gaps
    // between panes keep what was on the screen.
    for (int32_t i = 0; i < split->getPaneCount(); ++i)
        if (_txtPainter* p = split->getPaneWindow(i)->getPainter())
            p->paint();
}

// ---- one-line windows

namespace {
void MakeOneLine(_txtListWnd& w)
{
    // The 4 extra pixels are the 2-pixel border above and below, so the view is exactly one line
    // high: a line of 14 gives a window of 18. The height is read once, so the font and renderer
    // must be in place before the window is built.
    const int32_t lh = w.lineHeight();
    w.setHeight(lh + 4);
}
} // namespace

_txtEditLine::_txtEditLine(CFont* font) : _txtListWnd(2, 0, font, false)
{
    MakeOneLine(*this);
}

_txtArea::_txtArea(CFont* font) : _txtListWnd(2, 0, font, false)
{
    MakeOneLine(*this);
}

_txtLogWnd::_txtLogWnd(CFont* font, bool withHandlers) : _txtArea(font)
{
    lines.setCount(10);
    // The wide content gives clampX() room, so setCursorColumn() can slide the view along when the
    // typed text outgrows the box.
    setScreenWidth(4000);
    m_showCursor = true;
    if (withHandlers) {
        setPainter(new _txtAreaPainter, true);
        setInput(new _txtEditInput, true);
    }
}

void _txtLogWnd::scrollToLine(int32_t line)
{
    _txtArea::scrollToLine(line);
    // Assigned directly, because setCursorLine() comes back here through ensureVisible() and would
    // never end.
    m_cursorLine = line;
}

// While m_fresh is set, the last line is the one being typed and nothing needs doing. With no text
// under the cursor, the existing last line becomes the typed one.
void _txtLogWnd::beginFromHistory()
{
    if (m_fresh)
        return;
    if (const char* text = getCursorLineText()) {
        // The copy is needed because the pointer leads into the line store, which the appends
        // below change.
        const std::string copy(text);
        appendScroll("\n");
        appendScroll(copy.c_str());
    }
    setCursorLine(lines.getLastLine());
    m_fresh = true;
}

// The text stays in the store and becomes history; only the mark is cleared. On failure out is
// left as it was.
bool _txtLogWnd::takeLine(std::string& out)
{
    const char* text = lines.getLine(lines.getLastLine());
    if (!m_fresh || !text)
        return false;
    out = text;
    m_fresh = false;
    setCursorLine(lines.getLastLine());
    return true;
}

void _txtLogWnd::dropFreshLine()
{
    if (m_fresh && lines.getLastLine() > 0) {
        lines.remove(lines.getLastLine());
        m_fresh = false;
    }
}

// ---- _txtConsoleWnd

_txtConsoleWnd::_txtConsoleWnd(CFont* font, bool framed)
    : _txtSplit(0, 1), title(font), area(font, false)
{
    title.setPainter(&titlePainter, false);
    area.setPainter(&areaPainter, false);
    area.setInput(&areaInput, false);
    area.lines.setCount(50);
    // The title keeps its one-line height, and the area, as the only weighted pane, takes the rest
    // whatever its weight is. With a title of 18 pixels, a console 100 high leaves 82 for the
    // area.
    addPane(&title, title.getHeight(), true, false);
    addPane(&area, 100, false, false);
    if (framed) {
        setPainter(new _txtFramePainter, true);
        setInput(new _txtDispatchInput, true);
    }
    // The qualified call skips a layout that setHeight() does right after for both dimensions.
    _txtWnd::setWidth(100);
    setHeight(100);
}

// The title and the area are members, not owned panes: the split leaves them alone.
_txtConsoleWnd::~_txtConsoleWnd() = default;

void _txtConsoleWnd::setTitle(const char* text)
{
    title.lines.clear();
    title.lines.append(text);
}

void _txtConsoleWnd::appendText(const char* text)
{
    // The area is built without auto scroll, so the view does not follow new text unless
    // setAutoScroll() turns that on.
    area.appendScroll(text);
}

// ---- input handlers

bool _txtInput::handleMessage(platform::WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return false;
}

// The search starts at the parent, not at this window, and the nearest ancestor with a handler
// decides the answer. Without one the result is 0.
int32_t _txtInput::command(const char* text)
{
    for (_txtWnd* w = window ? window->getParent() : nullptr; w; w = w->getParent())
        if (_txtInput* input = w->getInput())
            return input->command(text);
    return 0;
}

bool _txtInput::dispatch(platform::WindowHandle wnd, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    auto* split = dynamic_cast<_txtSplit*>(window);
    if (!split || !split->isActive())
        return false;
    // Key presses and releases count as used as soon as the split is active, even if no pane wants
    // them.
    bool used = message == platform::kMessageKeyDown || message == platform::kMessageKeyUp;
    for (int32_t i = 0; i < split->getPaneCount(); ++i)
        if (_txtInput* input = split->getPaneWindow(i)->getInput())
            used = input->handleMessage(wnd, message, wParam, lParam) || used;
    return used;
}

bool _txtListInput::handleMessage(platform::WindowHandle, uint32_t message, uintptr_t wParam, intptr_t)
{
    auto* list = dynamic_cast<_txtListWnd*>(window);
    if (!list || !list->isActive() || message != platform::kMessageKeyDown)
        return false;
    const int32_t lh = list->lineHeight();
    // This is the page step: a view of 88 pixels with lines of 14 moves 6 lines. Without a line
    // height it is 0 and the page keys keep the line.
    const int32_t visible = lh > 0 ? list->getViewHeight() / lh : 0;
    const bool ctrl = (ModifierKeyState & MODKEY_CTRL) != 0;
    switch (static_cast<int>(wParam)) {
    case platform::VK_PRIOR:
        list->setCursorLine(list->getCursorLine() - visible);
        return true;
    case platform::VK_NEXT:
        list->setCursorLine(list->getCursorLine() + visible);
        return true;
    case platform::VK_UP:
        list->setCursorLine(list->getCursorLine() - 1);
        return true;
    case platform::VK_DOWN:
        list->setCursorLine(list->getCursorLine() + 1);
        return true;
    case platform::VK_LEFT:
    case platform::VK_RIGHT: {
        const int32_t dir = static_cast<int>(wParam) == platform::VK_LEFT ? -1 : 1;
        if (ctrl) {
            list->moveViewX(dir * 128);
            return true;
        }
        list->setCursorColumn(list->getCursorColumn() + dir);
        return false;
    }
    default:
        return false;
    }
}

bool _txtEditInput::handleMessage(platform::WindowHandle wnd, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    auto* box = dynamic_cast<_txtLogWnd*>(window);
    if (!box)
        return _txtListInput::handleMessage(wnd, message, wParam, lParam);
    if (!box->isActive())
        return false;
    // Measured anew at each call, since beginFromHistory() can move the cursor to another line.
    auto cursorLength = [box]() {
        const char* text = box->getCursorLineText();
        return text ? static_cast<int32_t>(std::strlen(text)) : 0;
    };

    if (message == platform::kMessageChar) {
        const auto c = static_cast<uint8_t>(wParam);
        _txtRenderer* r = GetTextRenderer();
        // A character the font cannot draw is swallowed: reported as used, but not inserted. A
        // space passes even without a glyph or renderer.
        if (c != ' ' && (!r || !r->hasGlyph(box->getFont(), c)))
            return true;
        box->beginFromHistory();
        // The cursor may stand behind the end of a line it came from; type at the end then.
        const int32_t at = std::min(box->getCursorColumn(), cursorLength());
        const char text[2] = {static_cast<char>(c), 0};
        box->lines.insertText(box->getCursorLine(), at, text);
        // Must follow the insertion, because setCursorColumn() stops at the end of the text: after
        // typing c behind "ab", column 3 exists only once the line is "abc".
        box->setCursorColumn(at + 1);
        return true;
    }
    if (message != platform::kMessageKeyDown)
        return _txtListInput::handleMessage(wnd, message, wParam, lParam);

    switch (static_cast<int>(wParam)) {
    case platform::VK_BACK:
        box->beginFromHistory();
        if (box->getCursorLineText() && box->getCursorColumn() > 0) {
            // The cursor steps back first, and the character now under it is deleted. In "abc" at
            // column 3 it goes to 2 and removes the c.
            box->setCursorColumn(box->getCursorColumn() - 1);
            box->lines.deleteText(box->getCursorLine(), box->getCursorColumn(), 1);
        }
        return true;
    case platform::VK_RETURN: {
        // Enter on a history line first copies it to the end, so an old line can be run again
        // without changing it.
        box->beginFromHistory();
        std::string line;
        if (box->takeLine(line)) {
            command(line.c_str());
            // The newline opens the next line to type on, and markFresh() keeps beginFromHistory()
            // from copying history into it.
            box->appendScroll("\n");
            box->setCursorLine(box->lines.getLastLine());
            box->markFresh();
        }
        return true;
    }
    case platform::VK_END:
        box->setCursorColumn(cursorLength());
        return true;
    case platform::VK_HOME:
        box->setCursorColumn(0);
        return true;
    case platform::VK_DELETE:
        box->beginFromHistory();
        if (box->getCursorLineText())
            box->lines.deleteText(box->getCursorLine(), box->getCursorColumn(), 1);
        return true;
    case platform::VK_UP:
        box->dropFreshLine();
        return _txtListInput::handleMessage(wnd, message, wParam, lParam);
    case platform::VK_LEFT:
    case platform::VK_RIGHT:
    case platform::VK_DOWN:
        return _txtListInput::handleMessage(wnd, message, wParam, lParam);
    default: {
        platform::WindowMessage keyDown;
        keyDown.window = wnd;
        keyDown.message = message;
        keyDown.wParam = wParam;
        keyDown.lParam = lParam;
        // A key that yields a character comes back as a character message and is inserted by the
        // branch above; only an untranslated key goes on to the list handler.
        if (platform::TranslateKeyMessage(keyDown))
            return true;
        return _txtListInput::handleMessage(wnd, message, wParam, lParam);
    }
    }
}

} // namespace km
