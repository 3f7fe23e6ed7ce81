// The debug text windows: views onto content, windows with a screen rectangle, the list window
// and the painters that draw them through the process-wide text renderer.
#pragma once
#include "kmgen_lib/TxtRenderer.h"
#include "kmgen_lib/_txtLines.h"

#include <cstdint>

namespace km {

class _txtInput;
class _txtPainter;

// The renderer every window paints through; installed by the shell before anything is painted.
// Without one nothing is drawn and every text measures 0.
void SetTextRenderer(_txtRenderer* renderer);
_txtRenderer* GetTextRenderer();

// Window flag bits.
enum : uint16_t {
    TXTF_OWNINPUT = 1,
    TXTF_OWNPAINTER = 2,
    TXTF_ACTIVE = 4,   // has the keyboard
    TXTF_CONTAINER = 8 // a layout of other windows
};

// The visible part of some content, in content pixels, corners included.
class _txtView
{
public:
    virtual ~_txtView() = default;

    // Set the content extent, then keep the view inside it on both axes.
    void setScreenWidth(int32_t w);
    void setScreenHeight(int32_t h);
    void moveViewX(int32_t dx);
    void moveViewY(int32_t dy);
    void moveViewTo(int32_t x, int32_t y);
    void setViewWidth(int32_t w) { m_viewX2 = m_viewX1 + w - 1; }
    void setViewHeight(int32_t h) { m_viewY2 = m_viewY1 + h - 1; }

    int32_t getViewWidth() const { return m_viewX2 - m_viewX1 + 1; }
    int32_t getViewHeight() const { return m_viewY2 - m_viewY1 + 1; }
    int32_t getScreenWidth() const { return m_lastColumn + 1; }
    int32_t getScreenHeight() const { return m_lastRow + 1; }
    int32_t getViewX() const { return m_viewX1; }
    int32_t getViewY() const { return m_viewY1; }
    int32_t getViewX2() const { return m_viewX2; }
    int32_t getViewY2() const { return m_viewY2; }
    // Start and end of the view as fractions of the content, each at most 1.
    float getViewStartFractionX() const;
    float getViewEndFractionX() const;
    float getViewStartFractionY() const;
    float getViewEndFractionY() const;

protected:
    void clampX();
    void clampY();

    int32_t m_viewX1 = 0, m_viewY1 = 0, m_viewX2 = 1, m_viewY2 = 1;
    int32_t m_lastColumn = 100, m_lastRow = 100;
};

// A window: a screen rectangle, an inner area of the view's size, a painter and an input handler.
class _txtWnd : public _txtView
{
public:
    _txtWnd() : _txtWnd(0, 0) {}
    _txtWnd(int16_t margin, int16_t border);
    ~_txtWnd() override;
    _txtWnd(const _txtWnd&) = delete;
    _txtWnd& operator=(const _txtWnd&) = delete;

    virtual void setHeight(int32_t h);
    virtual void setWidth(int32_t w);
    // Move the rectangle keeping its size; answer the distance moved.
    virtual int32_t setX(int32_t x);
    virtual int32_t setY(int32_t y);
    virtual void setFlags(uint16_t bits) { m_flags = static_cast<uint16_t>(m_flags | bits); }
    virtual void clearFlags(uint16_t bits) { m_flags = static_cast<uint16_t>(m_flags & ~bits); }
    virtual uint16_t getFlags() const { return m_flags; }
    virtual bool contains(int32_t x, int32_t y) const;

    // The window deletes an owned handler or painter when it is replaced or destroyed.
    void setInput(_txtInput* input, bool owned);
    void setPainter(_txtPainter* painter, bool owned);
    _txtInput* getInput() const { return m_input; }
    _txtPainter* getPainter() const { return m_painter; }
    void setParent(_txtWnd* parent) { m_parent = parent; }
    _txtWnd* getParent() const { return m_parent; }

    int32_t getX() const { return m_x1; }
    int32_t getY() const { return m_y1; }
    int32_t getX2() const { return m_x2; }
    int32_t getY2() const { return m_y2; }
    int32_t getWidth() const { return m_x2 - m_x1 + 1; }
    int32_t getHeight() const { return m_y2 - m_y1 + 1; }
    int32_t getInnerX() const { return m_x1 + m_border; }
    int32_t getInnerY() const { return m_y1 + m_border; }
    int16_t getMargin() const { return m_margin; }
    int16_t getBorder() const { return m_border; }
    bool isActive() const { return (getFlags() & TXTF_ACTIVE) != 0; }

protected:
    int16_t m_margin;
    int16_t m_border;
    uint16_t m_flags = 0;
    _txtInput* m_input = nullptr;
    _txtPainter* m_painter = nullptr;
    _txtWnd* m_parent = nullptr;
    int32_t m_x1 = 0, m_y1 = 0, m_x2 = 99, m_y2 = 99;
};

class _txtListWnd;

// A line store whose line count sets the list window's content height.
class _txtListLines : public _txtLines
{
public:
    explicit _txtListLines(_txtListWnd& owner) : m_owner(owner) {}
    void setCount(int32_t n) override;

private:
    _txtListWnd& m_owner;
};

// A window showing a line store with a text cursor, a highlighted line and colour codes.
class _txtListWnd : public _txtWnd
{
public:
    _txtListWnd(CFont* font, bool autoScroll) : _txtListWnd(1, 5, font, autoScroll) {}
    _txtListWnd(int16_t border, int16_t margin, CFont* font, bool autoScroll);
    ~_txtListWnd() override;

    // Appends and widens the content to the widest line; with auto scroll the end stays in view.
    virtual void appendScroll(const char* text);
    virtual void setHighlight(int32_t line) { m_highlight = line; }
    virtual const char* getCursorLineText() const;
    virtual void ensureVisible(int32_t line);
    virtual void scrollLines(int32_t n);
    virtual void scrollToLine(int32_t line);
    virtual void setFont(CFont* font);
    virtual CFont* getFont() const { return m_font; }
    virtual int32_t getCursorColumn() const { return m_cursorColumn; }
    virtual int32_t getCursorLine() const { return m_cursorLine; }
    virtual void setCursorColumn(int32_t column);
    virtual void setCursorLine(int32_t line);

    int32_t getHighlight() const { return m_highlight; }
    void setShowCursor(bool show) { m_showCursor = show; }
    bool getShowCursor() const { return m_showCursor; }
    void setAutoScroll(bool on) { m_autoScroll = on; }
    // 0 without a font or renderer.
    int32_t lineHeight() const;
    // The widest line in use, measured once per change of a line.
    int32_t widestLine();

    _txtListLines lines;
    int32_t shown = 1;

protected:
    CFont* m_font;
    bool m_autoScroll;
    bool m_showCursor = false;
    int32_t m_highlight = -1;
    int32_t m_cursorColumn = 0;
    int32_t m_cursorLine = 0;
};

// A line store that is its own view, counted in lines.
class _txtLinesView : public _txtLines, public _txtView
{
public:
    _txtLinesView() = default;
    explicit _txtLinesView(bool follow) : m_follow(follow) {}
    void setCount(int32_t n) override;
    void clear() override;
    int32_t append(const char* text);

private:
    bool m_follow = false;
};

// Draws one window.
class _txtPainter
{
public:
    virtual ~_txtPainter() = default;
    virtual void paint();
    virtual void drawScrollBars();
    virtual void drawContents() {}
    virtual void drawBackground();

    _txtWnd* window = nullptr;
};

class _txtListPainter : public _txtPainter
{
public:
    void paint() override;
    void drawContents() override;
    virtual void drawCursor();
    virtual void drawLine(int32_t line, int32_t x, int32_t y);
    virtual void drawLineBackground(int32_t line, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

protected:
    _txtListWnd* list() const;
};

// A title: the active window's title shows in the active style.
class _txtTitlePainter : public _txtListPainter
{
public:
    void drawBackground() override;
};

class _txtAreaPainter : public _txtListPainter
{
public:
    void drawContents() override;
};

// The background style of a line's two-character colour code; -1 for none or no code.
int16_t TxtColorCodeStyle(const char* text);

} // namespace km
