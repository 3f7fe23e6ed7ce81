// The line store of the debug text windows: a bounded or growing list of text lines.
#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>

namespace km {

struct _cyclicCounter;

class _txtLines
{
public:
    // Counts are 16-bit: a growing store stops growing here and drops its oldest lines instead.
    static constexpr int32_t kMaxLines = 32767;
    // One line of a text, one inserted text: longer ones are cut to this many characters.
    static constexpr int32_t kMaxPiece = 16383;

    // One empty line, last line 0, not growing.
    _txtLines();
    virtual ~_txtLines() = default;
    _txtLines(const _txtLines&) = delete;
    _txtLines& operator=(const _txtLines&) = delete;

    // Drops the oldest min(n, count) lines; the freed places at the end become empty.
    virtual void makeRoom(int32_t n);
    // Appends empty lines or removes lines from the end until the store holds n.
    virtual void setCount(int32_t n);
    // Every line becomes empty (the lines stay); last line 0.
    virtual void clear();

    // Continues the last line with the text, a line break starting the next one; returns the
    // number of pieces (line breaks + 1), 0 for an empty text.
    int32_t append(const char* text);
    // As append; when the store is still at its first line the scroll timer restarts first.
    int32_t appendFresh(const char* text, _cyclicCounter& scrollTimer, int32_t delay);
    // Takes the line out; a growing store shrinks, any other gets an empty line at the end.
    void remove(int32_t line);
    // In-place edits of one line; positions beyond the end of the text append to it.
    void insertText(int32_t line, int32_t position, const char* text);
    void deleteText(int32_t line, int32_t position, int32_t n);

    // Null for an empty line or a line outside the store.
    const char* getLine(int32_t line) const;
    int32_t getCount() const { return m_count; }
    int32_t getLastLine() const { return m_lastLine; }
    void setGrow(bool grow) { m_grow = grow; }
    bool getGrow() const { return m_grow; }

    // A pixel width remembered per line by whoever measures it; -1 once the line changed.
    int32_t getCachedWidth(int32_t line) const;
    void setCachedWidth(int32_t line, int32_t width);
    void forgetCachedWidths();
    // The largest width of the lines in use that have text, measuring only lines whose width is
    // not remembered; -1 when none has text.
    template <class Measure> int32_t widestLine(Measure measure)
    {
        int32_t widest = -1;
        const size_t end = static_cast<size_t>(std::min<int32_t>(m_lastLine + 1, m_count));
        for (size_t i = 0; i < end; ++i) {
            Line& l = m_lines[i];
            if (l.text.empty())
                continue;
            if (l.width < 0)
                l.width = measure(l.text.c_str());
            widest = l.width > widest ? l.width : widest;
        }
        return widest;
    }

protected:
    struct Line
    {
        std::string text;
        int32_t width = -1;
    };
    Line* at(int32_t line);

    std::deque<Line> m_lines;
    int16_t m_lastLine = 0;
    int16_t m_count = 1;
    bool m_grow = false;
};

} // namespace km
