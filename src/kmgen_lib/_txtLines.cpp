// The line store: appending with line breaks, dropping the oldest lines, in-place edits.
#include "kmgen_lib/_txtLines.h"

#include "kmgen_lib/_cyclicCounter.h"

#include <algorithm>
#include <cstring>

namespace km {

namespace {
// Stores text as a deque of lines, with the index of the line that the next append continues.
// Appending splits the text at line breaks after making space: a growing store raises its count,
// and where that is not enough the oldest lines are dropped. Changing a line's text resets its
// remembered width to -1, so that widestLine measures it again. The deque is kept exactly m_count
// long, which the range checks rely on.
int16_t ClampCount(int32_t n)
{
    return static_cast<int16_t>(std::clamp(n, 0, _txtLines::kMaxLines));
}
} // namespace

_txtLines::_txtLines() : m_lines(1) {}

_txtLines::Line* _txtLines::at(int32_t line)
{
    return line >= 0 && line < m_count ? &m_lines[static_cast<size_t>(line)] : nullptr;
}

void _txtLines::makeRoom(int32_t n)
{
    const int32_t drop = std::min(n, static_cast<int32_t>(m_count));
    if (drop <= 0)
        return;
    m_lines.erase(m_lines.begin(), m_lines.begin() + drop);
    m_lines.resize(static_cast<size_t>(m_count));
    // The remaining lines moved down by drop, so the index follows them, stopping at 0.
    m_lastLine = static_cast<int16_t>(std::max(0, m_lastLine - drop));
}

void _txtLines::setCount(int32_t n)
{
    m_count = ClampCount(n);
    m_lines.resize(static_cast<size_t>(m_count));
}

void _txtLines::clear()
{
    for (Line& l : m_lines)
        l = Line{};
    m_lastLine = 0;
}

int32_t _txtLines::append(const char* text)
{
    if (!text || !*text)
        return 0;
    int32_t n = 0;
    for (const char* p = text; *p; ++p)
        n += *p == '\n';

    if (m_lastLine + n >= m_count) {
        if (m_grow && m_count < kMaxLines)
            setCount(std::min(m_lastLine + n + 1, kMaxLines));
        if (m_lastLine + n >= m_count)
            makeRoom(m_lastLine + n - m_count + 1);
    }
    // A text of more lines than the store holds keeps its last ones, the last piece included.
    int32_t skip = n + 1 > m_count ? n + 1 - m_count : 0;

    const char* piece = text;
    for (int32_t k = 0; k <= n; ++k) {
        const char* end = std::strchr(piece, '\n');
        const size_t len = end ? static_cast<size_t>(end - piece) : std::strlen(piece);
        // Four pieces in a store of two lines give skip = 2, so only the third and fourth are
        // stored.
        if (skip > 0) {
            --skip;
        } else {
            if (Line* l = at(m_lastLine); l && len > 0) {
                l->text.append(piece, std::min(len, static_cast<size_t>(kMaxPiece)));
                l->width = -1;
            }
            // Steps past the piece just stored, so the index may briefly equal m_count; the
            // decrement after the loop returns it to the last piece.
            m_lastLine = static_cast<int16_t>(std::min<int32_t>(m_lastLine + 1, kMaxLines));
        }
        piece += len + (end ? 1 : 0);
    }
    m_lastLine = static_cast<int16_t>(std::max(0, m_lastLine - 1));
    return n + 1;
}

int32_t _txtLines::appendFresh(const char* text, _cyclicCounter& scrollTimer, int32_t delay)
{
    if (m_lastLine <= 0) {
        scrollTimer.init(delay, false);
        scrollTimer.position = 0;
    }
    return append(text);
}

void _txtLines::remove(int32_t line)
{
    if (line < 0 || line >= m_count)
        return;
    m_lines.erase(m_lines.begin() + line);
    if (m_grow)
        m_count = static_cast<int16_t>(m_count - 1);
    else
        m_lines.emplace_back();
    m_lastLine = static_cast<int16_t>(std::max(0, m_lastLine - 1));
}

void _txtLines::insertText(int32_t line, int32_t position, const char* text)
{
    Line* l = at(line);
    if (!l || !text)
        return;
    const size_t room = static_cast<size_t>(kMaxPiece);
    if (l->text.size() >= room)
        return;
    const size_t pos = std::min(static_cast<size_t>(std::max(position, 0)), l->text.size());
    // The limit covers the whole line here: a line of 16380 characters accepts only 3 more.
    const size_t add = std::min(std::strlen(text), room - l->text.size());
    l->text.insert(pos, text, add);
    l->width = -1;
}

void _txtLines::deleteText(int32_t line, int32_t position, int32_t n)
{
    Line* l = at(line);
    if (!l || n <= 0)
        return;
    int64_t first = position, count = n;
    // A negative start uses up part of the count: position -2 with n = 5 deletes the first 3
    // characters.
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (count <= 0 || static_cast<size_t>(first) >= l->text.size())
        return;
    l->text.erase(static_cast<size_t>(first), static_cast<size_t>(count));
    l->width = -1;
}

const char* _txtLines::getLine(int32_t line) const
{
    if (line < 0 || line >= m_count)
        return nullptr;
    const std::string& s = m_lines[static_cast<size_t>(line)].text;
    return s.empty() ? nullptr : s.c_str();
}

int32_t _txtLines::getCachedWidth(int32_t line) const
{
    return line >= 0 && line < m_count ? m_lines[static_cast<size_t>(line)].width : -1;
}

void _txtLines::setCachedWidth(int32_t line, int32_t width)
{
    if (Line* l = at(line))
        l->width = width;
}

void _txtLines::forgetCachedWidths()
{
    for (Line& l : m_lines)
        l.width = -1;
}

} // namespace km
