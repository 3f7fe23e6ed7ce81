// The script debugger's views: threads, expressions, stack, script files, console and source,
// text windows over the game view that watch one context through its debug target.
#pragma once
#include "zaririvo_lib/ScriptDebugTarget.h"
#include "kmgen_lib/_txtSplit.h"

#include <cstdint>
#include <string>
#include <vector>

class CScriptThread;
struct CScriptCodepart;

// A view rebuilds its text from the context every time it is painted.
class CDbgView
{
public:
    virtual ~CDbgView() = default;
    virtual void refresh() = 0;
};

// Paints the panes of a view after the view refreshed its text.
class CDbgViewPainter : public km::_txtFramePainter
{
public:
    explicit CDbgViewPainter(CDbgView* view) : m_view(view) {}
    void paint() override;

private:
    CDbgView* m_view;
};

// The keyboard leaves one view for another.
void DbgMoveFocus(km::_txtWnd* from, km::_txtWnd* to);

struct CDbgThreadRow
{
    static constexpr size_t kMaxLockText = 256;
    std::string name;
    int32_t id = 0;
    int32_t flags = 0;
    int32_t sleep = 0;
    float priority = 1.0f;
    bool isCurrent = false;
    std::string lockText;
    // Valid only while the rows are built; keys look threads up by id.
    CScriptThread* thread = nullptr;
};

struct CDbgStackRow
{
    static constexpr size_t kMaxValueText = 1024;
    std::string name;
    std::string className;
    uint16_t flags = 0;
    std::string value;
    bool isReference = false;
};

// The lines of one codepart, the selected thread's line marked, with breakpoints and stepping.
class CDbgSourceView : public km::_txtConsoleWnd, public CDbgView
{
public:
    CDbgSourceView(km::CFont* font, CScriptDebugTarget* target);
    ~CDbgSourceView() override;

    // Null: the codepart of the selected thread's current line.
    void showCodepart(CScriptCodepart* codepart);
    void showThreadLine();
    void refresh() override;
    // The hot keys of the view; false for keys it leaves to the panes.
    bool handleKey(uint32_t message, uintptr_t key);

    CScriptCodepart* getCodepart();
    CScriptThread* selectedThread() const;
    CScriptDebugTarget* getTarget() const { return m_target; }
    // The breakpoint kind (4, 8) of the statement shown on the source line, 0 for none.
    int32_t breakpointAt(int32_t sourceLine);

private:
    class Painter;
    class Input;
    CScriptLine* lineForSource(int32_t sourceLine);

    CScriptDebugTarget* m_target;
    CScriptCodepart* m_shown = nullptr;
    Painter* m_linePainter;
};

class CDbgThreadsView : public km::_txtConsoleWnd, public CDbgView
{
public:
    CDbgThreadsView(km::CFont* font, CScriptDebugTarget* target, CDbgSourceView* source);
    ~CDbgThreadsView() override;

    void refresh() override;
    bool handleKey(uint32_t message, uintptr_t key);
    const std::vector<CDbgThreadRow>& getRows() const { return m_rows; }
    // The row of the thread as the list last showed it, -1 when it has none.
    int32_t findThreadRow(int32_t threadId) const;
    // The text of one row, as the list shows it.
    static std::string rowText(const CDbgThreadRow& row, const char* labelName);

private:
    class Painter;
    class Input;
    CScriptDebugTarget* m_target;
    CDbgSourceView* m_source;
    std::vector<CDbgThreadRow> m_rows;
    Painter* m_rowPainter;
};

// Columns of text lists side by side.
class CDbgColumns : public km::_txtSplit
{
public:
    CDbgColumns(km::CFont* font, int32_t columns);
    km::_txtListWnd* column(int32_t i) const;
};

// A title over columns over an input line.
class CDbgColumnsView : public km::_txtSplit, public CDbgView
{
public:
    CDbgColumnsView(km::CFont* font, int32_t columns, const char* title);
    ~CDbgColumnsView() override;
    void setTitle(const char* text);

    km::_txtEditLine title;
    km::_txtTitlePainter titlePainter;
    CDbgColumns* body;
    km::_txtLogWnd* input;
};

class CDbgExpressionsView : public CDbgColumnsView
{
public:
    CDbgExpressionsView(km::CFont* font, CScriptDebugTarget* target);
    void refresh() override;
    // Blank texts are not added.
    void addExpression(const char* text);
    bool handleKey(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
    class Input;
    CScriptDebugTarget* m_target;
};

class CDbgStackView : public CDbgColumnsView
{
public:
    CDbgStackView(km::CFont* font, CScriptDebugTarget* target);
    void refresh() override;
    const std::vector<CDbgStackRow>& getRows() const { return m_rows; }

private:
    CScriptDebugTarget* m_target;
    std::vector<CDbgStackRow> m_rows;
};

class CDbgScriptFilesView : public km::_txtConsoleWnd, public CDbgView
{
public:
    CDbgScriptFilesView(km::CFont* font, CScriptDebugTarget* target, CDbgSourceView* source);
    void refresh() override;
    bool handleKey(uint32_t message, uintptr_t key);

private:
    class Input;
    std::vector<CScriptCodepart*> codeparts() const;
    CScriptDebugTarget* m_target;
    CDbgSourceView* m_source;
};

// Runs typed script lines in the scope of the selected thread.
class CDbgConsoleView : public km::_txtConsoleWnd, public CDbgView
{
public:
    static constexpr int32_t kLines = 1000;
    CDbgConsoleView(km::CFont* font, CScriptDebugTarget* target);
    ~CDbgConsoleView() override;

    void refresh() override {}
    void setTarget(CScriptDebugTarget* target) { m_target = target; }
    // The thread used without a debug target; the holder belongs to the caller.
    void setThreadHolder(CScriptThread* const* holder) { m_holder = holder; }
    void runLine(const char* text);

    km::_txtLogWnd* input;

private:
    class Input;
    CScriptDebugTarget* m_target;
    CScriptThread* const* m_holder = nullptr;
};
