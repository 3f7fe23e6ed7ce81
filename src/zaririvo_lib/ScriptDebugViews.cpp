// The script debugger's views on the text-window kit.
#include "zaririvo_lib/ScriptDebugViews.h"

#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptExpression.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptScope.h"
#include "zaririvo_lib/ScriptThread.h"
#include "zaririvo_lib/ScriptValue.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/ShellServices.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using km::_txtListWnd;
using km::_txtWnd;
namespace pf = platform;

namespace {

// Shows a context's threads, stack, source and expressions in text windows and turns keys into
// changes of run state, breakpoints and selection. CDbgViewPainter calls a view's refresh before
// each drawing, so the lists follow the live context. The threads view stores the chosen thread's
// id in the shared CScriptDebugTarget, and the source, stack and expression views look the thread
// up by that id each time instead of keeping a pointer. Expressions and console lines are
// evaluated in a temporary context linked below the selected thread.
constexpr int kF5 = 0x74, kF9 = 0x78, kF11 = 0x7A;

bool ControlHeld()
{
    return pf::IsVirtualKeyDown(pf::VK_CONTROL);
}

bool ShiftHeld()
{
    return pf::IsVirtualKeyDown(pf::VK_SHIFT);
}

// The context and its parents, the outermost first.
std::vector<CScriptContext*> ContextChain(CScriptContext* context)
{
    std::vector<CScriptContext*> chain;
    // The limit of 64 contexts ends the walk even if the parent links formed a ring.
    for (CScriptContext* c = context; c && chain.size() < 64; c = c->getParentContext())
        chain.push_back(c);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

CScriptThread* SelectedThread(const CScriptDebugTarget* target)
{
    // An id below 0 stands for no selection, which is how a new target starts.
    if (!target || !target->pContext || target->lSelectedThread < 0)
        return nullptr;
    return target->pContext->threadList.findById(target->lSelectedThread);
}

// The key goes to the handler of the window's parent (the layout the views sit in).
bool PassToParent(_txtWnd* wnd, pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Without a parent, or with a parent that has no input handler, the key counts as not handled.
    _txtWnd* parent = wnd->getParent();
    km::_txtInput* input = parent ? parent->getInput() : nullptr;
    return input && input->handleMessage(window, message, wParam, lParam);
}

void ClearList(_txtListWnd& list)
{
    list.lines.clear();
}

std::string Cut(std::string text, size_t limit)
{
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

} // namespace

void CDbgViewPainter::paint()
{
    // The refresh comes first so that the frame drawn next shows the current state and not that of
    // the previous paint.
    if (m_view)
        m_view->refresh();
    km::_txtFramePainter::paint();
}

void DbgMoveFocus(_txtWnd* from, _txtWnd* to)
{
    // Either window may be null. A null destination still takes the active flag away from the
    // window that had it.
    if (from)
        from->clearFlags(km::TXTF_ACTIVE);
    if (to)
        to->setFlags(km::TXTF_ACTIVE);
}

// ---- source view

// Line marks: the cursor line, breakpoints, and the thread's line with its (blinking) marker.
class CDbgSourceView::Painter : public km::_txtListPainter
{
public:
    explicit Painter(CDbgSourceView* view) : m_view(view) {}
    void drawLineBackground(int32_t line, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        km::_txtRenderer* r = km::GetTextRenderer();
        _txtListWnd* w = list();
        if (!r || !w || line < 0 || line >= w->lines.getCount())
            return;
        int16_t style = -1;
        if (line == w->getCursorLine())
            style = 7;
        // A breakpoint's style replaces that of the cursor line. The comparisons expect at most
        // one break bit to be set, which handleKey ensures when it writes the flags.
        const int32_t kind = m_view->breakpointAt(line);
        if (kind == CScriptLine::FLAG_BREAK_SELECTED)
            style = 3;
        else if (kind == CScriptLine::FLAG_BREAK_ALL)
            style = 4;
        if (style >= 0) {
            r->setStyle(style);
            r->fillRect(x1, y1, x2, y2);
        }
    }
    void drawLine(int32_t line, int32_t x, int32_t y) override
    {
        km::_txtRenderer* r = km::GetTextRenderer();
        _txtListWnd* w = list();
        if (!r || !w)
            return;
        // Only the highlighted line, the one the thread stands on, is drawn here; the others are
        // left to the base painter.
        if (line != w->getHighlight() || line < 0) {
            km::_txtListPainter::drawLine(line, x, y);
            return;
        }
        if (const char* text = w->lines.getLine(line)) {
            r->setFont(w->getFont());
            r->setStyle(257);
            r->drawText(text, x, y);
        }
        const CScriptDebugTarget* target = m_view->getTarget();
        const bool paused = target && target->pContext &&
                            target->pContext->sRunState == CScriptContext::RUNSTATE_PAUSED;
        // While the script is not paused the marker is drawn with every paint. When paused it
        // blinks by whole seconds: at 4300 ms the second is 4, even, and it shows; at 5100 ms it
        // is 5 and the marker is left out.
        if (!paused || static_cast<int64_t>(km::GetTimeMs() / 1000.0) % 2 == 0)
            r->drawMarker(w->getFont(), x, y);
        // Leaves style 257 behind, so it does not carry over to what is drawn next.
        r->setStyle(256);
    }

private:
    CDbgSourceView* m_view;
};

class CDbgSourceView::Input : public km::_txtDispatchInput
{
public:
    explicit Input(CDbgSourceView* view) : m_view(view) {}
    bool handleMessage(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        // The order decides who gets a key: an inactive view takes nothing, Ctrl with Left or
        // Right goes to the surrounding layout, then the view's own keys are tried, and dispatch
        // receives what is left.
        if (!m_view->isActive())
            return false;
        if ((message == pf::kMessageKeyDown) && ControlHeld() &&
            (wParam == uintptr_t(pf::VK_LEFT) || wParam == uintptr_t(pf::VK_RIGHT)))
            return PassToParent(m_view, window, message, wParam, lParam);
        if (m_view->handleKey(message, wParam))
            return true;
        return dispatch(window, message, wParam, lParam);
    }

private:
    CDbgSourceView* m_view;
};

CDbgSourceView::CDbgSourceView(km::CFont* font, CScriptDebugTarget* target)
    : km::_txtConsoleWnd(font, true), m_target(target), m_linePainter(new Painter(this))
{
    area.lines.setGrow(true);
    area.setPainter(m_linePainter, true);
    setPainter(new CDbgViewPainter(this), true);
    setInput(new Input(this), true);
    setTitle("<no codepart>");
}

CDbgSourceView::~CDbgSourceView() = default;

CScriptThread* CDbgSourceView::selectedThread() const
{
    return SelectedThread(m_target);
}

// The shown codepart, forgotten once its context dropped it.
CScriptCodepart* CDbgSourceView::getCodepart()
{
    if (!m_shown || !m_target || !m_target->pContext)
        return m_shown = nullptr;
    // Only addresses are compared, so a pointer to a dropped codepart is not dereferenced. The
    // parents are searched as well, because the shown source may belong to one of them.
    for (CScriptContext* c : ContextChain(m_target->pContext))
        for (const auto& cp : c->codeparts)
            if (cp.get() == m_shown)
                return m_shown;
    return m_shown = nullptr;
}

CScriptLine* CDbgSourceView::lineForSource(int32_t sourceLine)
{
    CScriptCodepart* cp = getCodepart();
    // The table ends at the last source line on which a compiled line begins, so lines further
    // down give null.
    if (!cp || sourceLine < 0 || static_cast<size_t>(sourceLine) >= cp->lines.size())
        return nullptr;
    return cp->lines[static_cast<size_t>(sourceLine)];
}

int32_t CDbgSourceView::breakpointAt(int32_t sourceLine)
{
    CScriptLine* line = lineForSource(sourceLine);
    if (!line || line->lSourceLine - 1 != sourceLine)
        return 0;
    return line->wFlags & (CScriptLine::FLAG_BREAK_SELECTED | CScriptLine::FLAG_BREAK_ALL);
}

void CDbgSourceView::showCodepart(CScriptCodepart* codepart)
{
    CScriptThread* thread = selectedThread();
    CScriptLine* current = thread ? thread->currentLine() : nullptr;
    // A null argument asks for the codepart of the selected thread's current line; if there is
    // none either, the view is emptied.
    if (!codepart)
        codepart = current ? current->pCodepart : nullptr;
    if (!codepart) {
        ClearList(area);
        m_shown = nullptr;
        setTitle("<no codepart>");
        return;
    }
    // Text that is already shown is not loaded again, which leaves the cursor where the user put
    // it. getCodepart is asked rather than m_shown, so a codepart that was dropped in the meantime
    // does not count as shown.
    if (codepart == getCodepart())
        return;
    ClearList(area);
    area.lines.setCount(1);
    area.appendScroll(codepart->strText.c_str());
    m_shown = codepart;
    setTitle((" " + codepart->strFolder + "\\" + codepart->strName).c_str());
    if (current && current->pCodepart == codepart)
        area.setHighlight(current->lSourceLine - 1);
}

void CDbgSourceView::showThreadLine()
{
    CScriptThread* thread = selectedThread();
    CScriptLine* current = thread ? thread->currentLine() : nullptr;
    // The codepart has to be loaded before a line in it can be scrolled to and marked below.
    showCodepart(current ? current->pCodepart : nullptr);
    if (!current) {
        area.setCursorLine(-2);
        return;
    }
    area.ensureVisible(current->lSourceLine - 1);
    area.setCursorLine(current->lSourceLine - 1);
}

void CDbgSourceView::refresh()
{
    CScriptThread* thread = selectedThread();
    CScriptLine* current = thread ? thread->currentLine() : nullptr;
    // The highlight follows the thread only inside the shown codepart; in another file the same
    // line number would mark unrelated code.
    if (current && current->pCodepart && current->pCodepart == getCodepart())
        area.setHighlight(current->lSourceLine - 1);
}

bool CDbgSourceView::handleKey(uint32_t message, uintptr_t key)
{
    CScriptContext* context = m_target ? m_target->pContext : nullptr;
    if (!context)
        return false;
    const bool ctrl = ControlHeld(), shift = ShiftHeld();
    // Windows delivers F10 as a system key message, so it is tested apart from the other function
    // keys.
    if (message == pf::kMessageSysKeyDown && key == uintptr_t(pf::VK_F10) && !ctrl && !shift) {
        CScriptThread* thread = selectedThread();
        CScriptLine* current = thread ? thread->currentLine() : nullptr;
        if (!current)
            return true;
        if (current->lCode == SSC_EXPRESSION) {
            m_target->lRunToLine = thread->lLine + 1;
            context->sRunState = CScriptContext::RUNSTATE_RESUME;
        } else {
            context->sRunState = CScriptContext::RUNSTATE_SINGLE_STEP;
        }
        return true;
    }
    if (message != pf::kMessageKeyDown)
        return false;
    switch (static_cast<int>(key)) {
    case kF5:
        context->sRunState = CScriptContext::RUNSTATE_RESUME;
        return true;
    case kF9: {
        // Unlike breakpointAt, this accepts a blank line: the breakpoint then lands on the next
        // statement, and the mark appears there.
        CScriptLine* line = lineForSource(area.getCursorLine());
        if (!line)
            return true;
        constexpr uint16_t both = CScriptLine::FLAG_BREAK_SELECTED | CScriptLine::FLAG_BREAK_ALL;
        // The two kinds exclude each other. F9 on a line with FLAG_BREAK_ALL turns it into
        // FLAG_BREAK_SELECTED, and a second F9 removes it; with Ctrl the roles are swapped.
        const uint16_t kind = line->wFlags & both;
        uint16_t next;
        if (ctrl)
            next = kind == CScriptLine::FLAG_BREAK_ALL ? 0 : CScriptLine::FLAG_BREAK_ALL;
        else
            next = kind == CScriptLine::FLAG_BREAK_SELECTED ? 0 : CScriptLine::FLAG_BREAK_SELECTED;
        line->wFlags = static_cast<uint16_t>((line->wFlags & ~both) | next);
        return true;
    }
    case kF11: {
        // Ctrl+F11 is consumed without effect, so it does not reach dispatch.
        if (ctrl)
            return true;
        CScriptThread* thread = selectedThread();
        if (!shift) {
            context->sRunState = CScriptContext::RUNSTATE_SINGLE_STEP;
            showThreadLine();
            m_target->bStopped = true;
            return true;
        }
        // Step out. The value of the topmost function block serves as the compiled line to stop
        // at. Without such a block there is no function to leave, so the run-to line is cleared
        // and the script pauses where it is.
        CScriptValue* frame = thread ? thread->stack.topFunctionBlock() : nullptr;
        if (frame) {
            m_target->lRunToLine = frame->getValue();
            context->sRunState = CScriptContext::RUNSTATE_RESUME;
        } else {
            m_target->lRunToLine = SCRIPT_NONE;
            context->sRunState = CScriptContext::RUNSTATE_PAUSED;
            showThreadLine();
            m_target->bStopped = true;
        }
        return true;
    }
    default:
        return false;
    }
}

// ---- threads view

class CDbgThreadsView::Painter : public km::_txtListPainter
{
public:
    explicit Painter(CDbgThreadsView* view) : m_view(view) {}
    void drawLine(int32_t line, int32_t x, int32_t y) override
    {
        km::_txtRenderer* r = km::GetTextRenderer();
        _txtListWnd* w = list();
        const char* text = w ? w->lines.getLine(line) : nullptr;
        if (!r || !text)
            return;
        // A leading backslash and the character behind it are not drawn: "\dabc" appears as "abc",
        // and a lone backslash as nothing.
        if (text[0] == '\\')
            text += text[1] ? 2 : 1;
        const auto& rows = m_view->getRows();
        // The line number comes from the list and not from m_rows, hence the range check. Bold
        // means active and not sleeping.
        const bool bold = line >= 0 && static_cast<size_t>(line) < rows.size() &&
                          (rows[static_cast<size_t>(line)].flags & CScriptThread::FLAG_ACTIVE) &&
                          rows[static_cast<size_t>(line)].sleep == 0;
        if (bold) {
            r->setStyle(256);
            r->drawText(text, x, y);
            // Drawing the text a second time, shifted by one, thickens it.
            r->drawText(text, x + 1, y);
        } else {
            r->setStyle(258);
            r->drawText(text, x, y);
        }
    }

private:
    CDbgThreadsView* m_view;
};

class CDbgThreadsView::Input : public km::_txtDispatchInput
{
public:
    explicit Input(CDbgThreadsView* view) : m_view(view) {}
    bool handleMessage(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        if (!m_view->isActive())
            return false;
        return m_view->handleKey(message, wParam) || dispatch(window, message, wParam, lParam);
    }

private:
    CDbgThreadsView* m_view;
};

CDbgThreadsView::CDbgThreadsView(km::CFont* font, CScriptDebugTarget* target, CDbgSourceView* source)
    : km::_txtConsoleWnd(font, true), m_target(target), m_source(source), m_rowPainter(new Painter(this))
{
    area.lines.setGrow(true);
    area.setPainter(m_rowPainter, true);
    setPainter(new CDbgViewPainter(this), true);
    setInput(new Input(this), true);
    setTitle("threads");
}

CDbgThreadsView::~CDbgThreadsView() = default;

// A row with id 3, name "guard", label "idle" and priority 1.5 reads "3:guard (idle) [x1.50]". For
// a suspended thread " - suspended" takes the place of the factor, and a priority of exactly 1 is
// not shown.
std::string CDbgThreadsView::rowText(const CDbgThreadRow& row, const char* labelName)
{
    std::string text = std::to_string(row.id) + ":" + row.name + " (" + (labelName ? labelName : "") + ")";
    if (!(row.flags & CScriptThread::FLAG_ACTIVE)) {
        text += " - suspended";
    } else if (row.priority != 1.0f) {
        char factor[64];
        std::snprintf(factor, sizeof factor, " [x%.2f]", static_cast<double>(row.priority));
        text += factor;
    }
    if (!row.lockText.empty())
        text += " - lock:" + row.lockText;
    return text + "\n";
}

void CDbgThreadsView::refresh()
{
    CScriptContext* context = m_target ? m_target->pContext : nullptr;
    if (context) {
        if (context->sRunState == CScriptContext::RUNSTATE_RUN) {
            // The dots advance every 250 ms from none to seven and start again: 1600 ms gives 6
            // dots, 2100 ms gives 8 % 8 = 0. Run states other than running and paused leave the
            // last title standing.
            const auto points = static_cast<size_t>(static_cast<int64_t>(km::GetTimeMs() / 250.0) % 8);
            setTitle(("threads" + std::string(points, '.')).c_str());
        } else if (context->sRunState == CScriptContext::RUNSTATE_PAUSED) {
            setTitle("threads - PAUSED");
        }
    }
    // Rows and text are rebuilt together, one line per row, so that a line number in the list is
    // also an index into m_rows.
    m_rows.clear();
    ClearList(area);
    if (!context)
        return;
    std::string text;
    for (CScriptContext* c : ContextChain(context)) {
        for (int32_t i = 0; i < c->threadList.getCount(); ++i) {
            CScriptThread* t = c->threadList.get(i);
            CDbgThreadRow row;
            row.name = t->strName.c_str() ? t->strName.c_str() : "";
            row.id = t->lId;
            row.flags = t->lFlags;
            row.sleep = t->lSleep;
            row.priority = t->fPriority;
            row.isCurrent = t == g_pCurrentThread;
            row.thread = t;
            if (t->lFlags & CScriptThread::FLAG_WAITING)
                row.lockText = "[WFL] ";
            // A thread can appear in the queue several times. Keys 5 and 9 give "5, 9, ", with
            // "[WFL] " in front if the thread is waiting. Ids are matched against the queue of the
            // thread's own context.
            for (const CScriptLockPair& pair : c->lockQueue)
                if (pair.lThreadId == t->lId)
                    row.lockText += std::to_string(pair.lKey) + ", ";
            row.lockText = Cut(row.lockText, CDbgThreadRow::kMaxLockText);
            text += rowText(row, t->getLabelName());
            m_rows.push_back(std::move(row));
        }
    }
    area.appendScroll(text.c_str());
}

// Gives the first row with this id, or -1 when the rows of the last refresh do not hold it.
int32_t CDbgThreadsView::findThreadRow(int32_t threadId) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == threadId)
            return static_cast<int32_t>(i);
    return -1;
}

bool CDbgThreadsView::handleKey(uint32_t message, uintptr_t key)
{
    if (message != pf::kMessageKeyDown || m_rows.empty())
        return false;
    const int32_t cursor = area.getCursorLine();
    // The cursor can stand outside the rows: with 3 rows, cursor 7 becomes row 2 and -1 becomes
    // row 0. The check for empty rows above has to stay, because the upper bound would otherwise
    // be -1, below the lower one.
    const auto row = static_cast<size_t>(std::clamp<int32_t>(cursor, 0, static_cast<int32_t>(m_rows.size()) - 1));
    if (key == uintptr_t(pf::VK_RETURN)) {
        // The first Return selects the thread; another on the line already highlighted moves on to
        // the source view.
        if (cursor == area.getHighlight()) {
            DbgMoveFocus(this, m_source);
            return true;
        }
        area.setHighlight(cursor);
        // The id must be stored before showThreadLine runs, since that looks the selected thread
        // up through the target.
        if (m_target)
            m_target->lSelectedThread = m_rows[row].id;
        if (m_source)
            m_source->showThreadLine();
        return true;
    }
    if (key == 'S') {
        // The thread is searched by id again instead of using the pointer in the row, which dates
        // from the last refresh and may have outlived its thread. Each press flips between active
        // and suspended.
        CScriptThread* t = m_target && m_target->pContext ? m_target->pContext->threadList.findById(m_rows[row].id)
                                                          : nullptr;
        if (t)
            t->lFlags ^= CScriptThread::FLAG_ACTIVE;
        return true;
    }
    return false;
}

// ---- column views

CDbgColumns::CDbgColumns(km::CFont* font, int32_t columns) : km::_txtSplit(0, 0)
{
    for (int32_t i = 0; i < columns; ++i) {
        auto* list = new _txtListWnd(font, false);
        list->lines.setGrow(true);
        list->setPainter(new km::_txtListPainter, true);
        list->setInput(new km::_txtListInput, true);
        addPane(list, 100, false, true);
    }
    setPainter(new km::_txtFramePainter, true);
    setInput(new km::_txtDispatchInput, true);
}

_txtListWnd* CDbgColumns::column(int32_t i) const
{
    // The cast holds because the constructor adds nothing but _txtListWnd panes; panes of another
    // kind would break it.
    return static_cast<_txtListWnd*>(getPaneWindow(i));
}

CDbgColumnsView::CDbgColumnsView(km::CFont* font, int32_t columns, const char* text)
    : km::_txtSplit(0, 1), title(font), body(new CDbgColumns(font, columns)), input(new km::_txtLogWnd(font, true))
{
    title.setPainter(&titlePainter, false);
    addPane(&title, title.getHeight(), true, false);
    addPane(body, 100, false, true);
    addPane(input, input->getHeight(), true, true);
    setPainter(new CDbgViewPainter(this), true);
    setInput(new km::_txtDispatchInput, true);
    setTitle(text);
    _txtWnd::setWidth(100);
    setHeight(100);
}

CDbgColumnsView::~CDbgColumnsView()
{
    // The title is a member: the split's destructor must find it not owned (it is) and the
    // remaining panes deleted by it.
}

void CDbgColumnsView::setTitle(const char* text)
{
    // Without the clear, append would add a further line below the old title.
    title.lines.clear();
    title.lines.append(text);
}

class CDbgExpressionsView::Input : public km::_txtDispatchInput
{
public:
    explicit Input(CDbgExpressionsView* view) : m_view(view) {}
    bool handleMessage(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        // There is no fallback to dispatch here: handleKey itself chooses between the expression
        // list, the input line and the parent.
        return m_view->handleKey(window, message, wParam, lParam);
    }
    int32_t command(const char* text) override
    {
        m_view->addExpression(text);
        return 1;
    }

private:
    CDbgExpressionsView* m_view;
};

CDbgExpressionsView::CDbgExpressionsView(km::CFont* font, CScriptDebugTarget* target)
    : CDbgColumnsView(font, 2, "expressions"), m_target(target)
{
    body->setPane(0, 70, false);
    body->setPane(1, 30, false);
    body->layout();
    setInput(new Input(this), true);
}

void CDbgExpressionsView::addExpression(const char* text)
{
    // Text made up of blanks and tabs alone is ignored, and so is empty text, where both lengths
    // are 0.
    if (!text || std::strspn(text, " \t") == std::strlen(text))
        return;
    body->column(0)->appendScroll((std::string(text) + "\n").c_str());
    refresh();
}

bool CDbgExpressionsView::handleKey(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!isActive())
        return false;
    _txtListWnd* expressions = body->column(0);
    // Arrow keys and plain Delete work on the expression list, Ctrl with an arrow goes to the
    // parent layout, and Ctrl+Delete removes an expression. Everything else, typed characters
    // included, falls through to the input line at the end.
    if (message == pf::kMessageKeyDown) {
        const int key = static_cast<int>(wParam);
        const bool ctrl = ControlHeld();
        if (key == pf::VK_LEFT || key == pf::VK_RIGHT || key == pf::VK_UP || key == pf::VK_DOWN) {
            if (ctrl)
                return PassToParent(this, window, message, wParam, lParam);
            return expressions->getInput()->handleMessage(window, message, wParam, lParam);
        }
        if (key == pf::VK_DELETE) {
            if (!ctrl)
                return expressions->getInput()->handleMessage(window, message, wParam, lParam);
            const int32_t line = expressions->getCursorLine();
            // Each expression is appended with a line break, so the last line holds none; refresh
            // stops at the same bound.
            if (line < expressions->lines.getLastLine()) {
                expressions->lines.remove(line);
                refresh();
            }
            return true;
        }
    }
    return input->getInput()->handleMessage(window, message, wParam, lParam);
}

void CDbgExpressionsView::refresh()
{
    _txtListWnd* expressions = body->column(0);
    _txtListWnd* results = body->column(1);
    ClearList(*results);
    CScriptThread* thread = SelectedThread(m_target);
    if (!thread)
        return;
    // The expressions are evaluated anew with each refresh. The temporary context hangs below the
    // thread, and its compile scope is the thread's own stack rather than a copy, so names lead to
    // the variables as they are now.
    CScriptContext scope(0);
    scope.setParent(thread);
    scope.pCompileScope = &thread->stack;
    std::string text;
    for (int32_t i = 0; i < expressions->lines.getLastLine(); ++i) {
        const char* source = expressions->lines.getLine(i);
        std::string value;
        try {
            // Inside this scope a raised km::_exception is thrown instead of going to the error
            // hook. One failing expression therefore shows "<exception>" and the ones after it are
            // still evaluated.
            km::_exception::TryScope tryScope;
            CurrentThreadScope current(thread);
            CScriptExpression expression(source ? source : "", &scope, &thread->stack);
            if (!expression.isValid()) {
                value = "<not valid>";
            } else {
                char buffer[64];
                // Floats get three decimals, so 2.5 reads "2.500"; other results are printed as
                // integers.
                if (expression.isFloat())
                    std::snprintf(buffer, sizeof buffer, "%0.3f", static_cast<double>(expression.getFloat()));
                else
                    std::snprintf(buffer, sizeof buffer, "%d", expression.getLong());
                value = buffer;
            }
        } catch (...) {
            value = "<exception>";
        }
        // Failed expressions add a line too, which keeps each result level with its expression in
        // the other column.
        text += value + "\n";
    }
    // The stack belongs to the thread, so the temporary context lets go of it before it is
    // destroyed.
    scope.pCompileScope = nullptr;
    results->appendScroll(text.c_str());
}

CDbgStackView::CDbgStackView(km::CFont* font, CScriptDebugTarget* target)
    : CDbgColumnsView(font, 2, "stack"), m_target(target)
{
    body->setPane(0, 70, false);
    body->setPane(1, 30, false);
    body->layout();
}

void CDbgStackView::refresh()
{
    _txtListWnd* names = body->column(0);
    _txtListWnd* values = body->column(1);
    ClearList(*names);
    ClearList(*values);
    m_rows.clear();
    if (!m_target)
        return;
    CScriptThread* thread = SelectedThread(m_target);
    if (!thread)
        return;
    std::string nameText, valueText;
    CScriptStackEntryView entry;
    // No count is asked for: the loop ends when describeEntry returns false. One entry object is
    // reused, so its contents are copied into the row each time round.
    for (int32_t i = 0; thread->stack.describeEntry(i, entry); ++i) {
        CDbgStackRow row;
        row.name = entry.name;
        row.className = entry.className;
        row.flags = entry.flags;
        row.isReference = entry.isReference;
        row.value = Cut(entry.text, CDbgStackRow::kMaxValueText);
        // The prefixes add up in this order: a loose reference "hp" of class "int" reads
        // "(L)&hp(int)".
        if (row.flags & CScriptValue::FLAG_LOOSE)
            nameText += "(L)";
        if (row.isReference)
            nameText += "&";
        nameText += row.name + "(" + row.className + ")\n";
        valueText += row.value + "\n";
        m_rows.push_back(std::move(row));
    }
    names->appendScroll(nameText.c_str());
    values->appendScroll(valueText.c_str());
}

// ---- script files view

class CDbgScriptFilesView::Input : public km::_txtDispatchInput
{
public:
    explicit Input(CDbgScriptFilesView* view) : m_view(view) {}
    bool handleMessage(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        if (!m_view->isActive())
            return false;
        return m_view->handleKey(message, wParam) || dispatch(window, message, wParam, lParam);
    }

private:
    CDbgScriptFilesView* m_view;
};

CDbgScriptFilesView::CDbgScriptFilesView(km::CFont* font, CScriptDebugTarget* target, CDbgSourceView* source)
    : km::_txtConsoleWnd(font, true), m_target(target), m_source(source)
{
    area.lines.setGrow(true);
    setPainter(new CDbgViewPainter(this), true);
    setInput(new Input(this), true);
    setTitle("scriptfiles");
}

// Lists the codeparts with those of the outermost context first. refresh writes one line for each
// in this order and handleKey uses the cursor line as an index into it, so both have to go through
// this method.
std::vector<CScriptCodepart*> CDbgScriptFilesView::codeparts() const
{
    std::vector<CScriptCodepart*> out;
    if (m_target && m_target->pContext)
        for (CScriptContext* c : ContextChain(m_target->pContext))
            for (const auto& cp : c->codeparts)
                out.push_back(cp.get());
    return out;
}

void CDbgScriptFilesView::refresh()
{
    ClearList(area);
    std::string text;
    // A file "fx" in folder "data" is listed as "fx - data\fx".
    for (CScriptCodepart* cp : codeparts())
        text += cp->strName + " - " + cp->strFolder + "\\" + cp->strName + "\n";
    area.appendScroll(text.c_str());
}

bool CDbgScriptFilesView::handleKey(uint32_t message, uintptr_t key)
{
    if (message != pf::kMessageKeyDown || key != uintptr_t(pf::VK_RETURN))
        return false;
    const std::vector<CScriptCodepart*> parts = codeparts();
    const int32_t cursor = area.getCursorLine();
    // Return on a line without a file is consumed and changes nothing.
    if (cursor < 0 || static_cast<size_t>(cursor) >= parts.size())
        return true;
    if (m_source)
        m_source->showCodepart(parts[static_cast<size_t>(cursor)]);
    // The file is shown with either press; the first Return also highlights its line, and another
    // on that line moves the focus to the source view.
    if (cursor == area.getHighlight())
        DbgMoveFocus(this, m_source);
    else
        area.setHighlight(cursor);
    return true;
}

// ---- console view

class CDbgConsoleView::Input : public km::_txtDispatchInput
{
public:
    explicit Input(CDbgConsoleView* view) : m_view(view) {}
    bool handleMessage(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        if (!m_view->isActive())
            return false;
        if (message == pf::kMessageKeyDown) {
            const int key = static_cast<int>(wParam);
            if ((key == pf::VK_LEFT || key == pf::VK_RIGHT) && (km::ModifierKeyState & km::MODKEY_CTRL))
                return PassToParent(m_view, window, message, wParam, lParam);
            // Plain arrow keys serve the input line and do not move through the output above it.
            if (key == pf::VK_LEFT || key == pf::VK_RIGHT || key == pf::VK_UP || key == pf::VK_DOWN)
                return m_view->input->getInput()->handleMessage(window, message, wParam, lParam);
        }
        return dispatch(window, message, wParam, lParam);
    }
    int32_t command(const char* text) override
    {
        m_view->runLine(text);
        return 1;
    }

private:
    CDbgConsoleView* m_view;
};

CDbgConsoleView::CDbgConsoleView(km::CFont* font, CScriptDebugTarget* target)
    : km::_txtConsoleWnd(font, true), input(new km::_txtLogWnd(font, true)), m_target(target)
{
    // The lists of the other views are set to grow, while the output area is given kLines lines.
    area.lines.setCount(kLines);
    area.setAutoScroll(true);
    addPane(input, input->getHeight(), true, true);
    setPainter(new CDbgViewPainter(this), true);
    setInput(new Input(this), true);
    setTitle("dbgConsole");
    layout();
}

CDbgConsoleView::~CDbgConsoleView() = default;

// Echoes the typed line, then compiles and runs it as direct code in a temporary context below the
// chosen thread. Without a thread it stops after the echo. Errors of the compile or the run are
// appended to the output.
void CDbgConsoleView::runLine(const char* text)
{
    const std::string line = text ? text : "";
    appendText(("\\d>>" + line + "\n").c_str());
    // With a debug target the selected thread is used, otherwise the one m_holder points to.
    // m_holder is read again for each line, so a thread put there later is picked up.
    CScriptThread* thread = m_target ? SelectedThread(m_target) : (m_holder ? *m_holder : nullptr);
    if (!thread)
        return;

    auto report = [this](const char* message) {
        std::string shown = message;
        // Output is appended as running text, so a message without a final line break gets one;
        // otherwise the next echo would continue on its line.
        if (shown.empty() || shown.back() != '\n')
            shown += '\n';
        appendText(shown.c_str());
    };
    // The flag lets the typed code name variables inside the thread's open blocks too, not only
    // those below the first block marker.
    CScriptContext direct(CScriptContext::FLAG_WHOLE_PARENT_STACK);
    direct.bTypedConsoleLine = true;
    direct.setParent(thread);
    std::string code = line;
    // "?hp + 1" becomes "?(hp + 1)", so the whole rest of the line is taken as one operand.
    if (!code.empty() && code[0] == '?')
        code = "?(" + code.substr(1) + ")";
    // addDirectCode drops the previous script first, so the same context can serve both attempts:
    // if "spawn" does not compile, "spawn()" is tried next.
    if (!direct.addDirectCode(code.c_str()) || !direct.compile()) {
        // A bare function name runs as a call.
        code += "()";
        direct.set("%s", "");
        if (!direct.addDirectCode(code.c_str()) || !direct.compile()) {
            report(direct.get());
            return;
        }
    }
    // The line runs to its end or to a pause before this returns, and a pause counts as success.
    // The context and its threads end with this method, and its destructor puts the global current
    // thread back.
    if (direct.execute(nullptr) == SLR_ERROR)
        report(direct.get());
}
