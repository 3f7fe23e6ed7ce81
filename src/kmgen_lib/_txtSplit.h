// Layouts of the debug text windows: split panes, framed console windows, one-line windows and
// the input box with its history.
#pragma once
#include "kmgen_lib/_txtInput.h"
#include "kmgen_lib/_txtWnd.h"

#include <string>
#include <vector>

namespace km {

// Panes stacked (orientation bit 0) or side by side, with fixed sizes or weights.
class _txtSplit : public _txtWnd
{
public:
    _txtSplit(int16_t spacing, int16_t orientation);
    ~_txtSplit() override;

    void setHeight(int32_t h) override;
    void setWidth(int32_t w) override;
    int32_t setX(int32_t x) override;
    int32_t setY(int32_t y) override;
    // The container bit stays set; activation reaches every pane.
    void setFlags(uint16_t bits) override;
    void clearFlags(uint16_t bits) override;

    // Size: pixels for a fixed pane, a weight otherwise. The layout is not recomputed.
    virtual void addPane(_txtWnd* window, int32_t size, bool fixed, bool owned);
    virtual void setPane(int32_t index, int32_t size, bool fixed);
    _txtWnd* getPaneWindow(int32_t index) const;
    int32_t getPaneCount() const { return static_cast<int32_t>(m_panes.size()); }
    void layout();

protected:
    struct Pane
    {
        _txtWnd* window;
        int32_t size;
        bool fixed;
        bool owned;
    };
    std::vector<Pane> m_panes;
    int16_t m_orientation;
    int16_t m_spacing;
};

// Paints every pane of a layout through the pane's own painter.
class _txtFramePainter : public _txtPainter
{
public:
    void paint() override;
};

// A window one text line high, framed by a 2-pixel border.
class _txtEditLine : public _txtListWnd
{
public:
    explicit _txtEditLine(CFont* font);
};

class _txtArea : public _txtListWnd
{
public:
    explicit _txtArea(CFont* font);
};

// The input box: the last of its 10 lines is the one being typed, the others are its history.
class _txtLogWnd : public _txtArea
{
public:
    _txtLogWnd(CFont* font, bool withHandlers);

    void ensureVisible(int32_t line) override { scrollToLine(line); }
    // Also makes the line the cursor line.
    void scrollToLine(int32_t line) override;

    // Before a change to the line being typed: a history line under the cursor is copied to a new
    // last line first, so history lines never change.
    void beginFromHistory();
    // The typed line, handed out once; false when nothing was typed.
    bool takeLine(std::string& out);
    // Forgets the line being typed (moving up into the history).
    void dropFreshLine();
    bool isFresh() const { return m_fresh; }
    void markFresh() { m_fresh = true; }

private:
    bool m_fresh = false;
};

// A title line over a scrolling text area.
class _txtConsoleWnd : public _txtSplit
{
public:
    _txtConsoleWnd(CFont* font, bool framed);
    ~_txtConsoleWnd() override;

    virtual void setTitle(const char* text);
    virtual void appendText(const char* text);

    _txtEditLine title;
    _txtTitlePainter titlePainter;
    _txtListWnd area;
    _txtListPainter areaPainter;
    _txtListInput areaInput;
};

} // namespace km
