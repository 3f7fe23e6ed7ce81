// Adding, scrolling, drawing and storing the rows of the game log panels.
#include "gui/GameLog.h"

#include "gfx/GfxEngine.h"
#include "gui/GuiElement.h"
#include "gui/HudText.h"
#include "kmgen_lib/csb.h"

#include <algorithm>
#include <limits>

namespace km {

namespace {

constexpr int16_t kFxAutoAdd = 111;
constexpr int16_t kFxAutoSub = 112;
constexpr int16_t kLayoutHeightLimit = 5000;
// The size of what WriteCounter stores: two longs, two bytes and a short, 4 + 4 + 1 + 1 + 2.
constexpr int32_t kCounterBytes = 12;

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
int16_t Saturate16(int32_t v)
{
    return static_cast<int16_t>(
        std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

int32_t BytesLeft(const _datastream& in)
{
    return in.getCapacity() - in.getPos();
}

void WriteCounter(_datastream& out, const _cyclicCounter& c)
{
    out.writeLong(c.period).writeLong(c.position).writeUChar(c.looped ? 1 : 0).writeUChar(c.paused ? 1 : 0);
    out.writeShort(c.wraps);
}

bool ReadCounter(_datastream& in, _cyclicCounter& c)
{
    uint8_t looped = 0, paused = 0;
    if (!in.readLong(c.period) || !in.readLong(c.position) || !in.readUChar(looped) ||
        !in.readUChar(paused) || !in.readShort(c.wraps))
        return false;
    c.looped = looped != 0;
    c.paused = paused != 0;
    return true;
}

} // namespace

CGameLog::CGameLog()
{
    scrollCounter.init(lScrollPeriod, true);
}

CGameLog::~CGameLog() = default;

void CGameLog::place(int16_t x, int16_t y, int16_t width, int16_t height)
{
    sX = x;
    sY = y;
    sWidth = width;
    sHeight = height;
}

// Sums the top-level frames. addText takes the difference of two such sums as a new row's height,
// since one row may parse into several frames.
int32_t CGameLog::displayHeight() const
{
    int32_t sum = 0;
    for (const _frame* f : display.subframes)
        sum += std::max<int16_t>(f->sCachedHeight, 0);
    return sum;
}

void CGameLog::addText(const char* text)
{
    // Bad mark-up raises while it is parsed: parsed aside, it leaves the panel as it was.
    _frame_rootFrame parsed;
    _frame::parse(&parsed, text);
    const int32_t before = displayHeight();
    for (_frame* f : parsed.subframes)
        display.subframe_add(f);
    // The frames now belong to display, so they are taken off the temporary root before it is
    // destroyed.
    parsed.subframes.clear();
    // Must come before the new height is pushed, because it uses the height of the row before.
    // Rows of 20 and 30 pixels start at 0 and 20, and the next at 50. rows, rowTimers, rowHeights
    // and rowStarts stay parallel, one entry per row.
    rowStarts.push_back(rowStarts.empty() ? 0 : rowStarts.back() + rowHeights.back());
    rows.emplace_back(text ? text : "");
    rowTimers.push_back(lRowDisplayTime);
    rowHeights.push_back(0);
    display.invalidate();
    display.layout(sWidth, kLayoutHeightLimit);
    // Known only after the layout: a display that grows from 50 to 75 makes this row 25 high.
    rowHeights.back() = displayHeight() - before;
}

// Needs at least one row. Everything measured from the top moves up by the removed height, so what
// is on screen stays where it was: with rows of 20 and 30 and a scroll position of 20, the second
// row then starts at 0 and the position is 0.
void CGameLog::removeFirstRow()
{
    const int32_t height = rowHeights.front();
    display.sCachedHeight = Saturate16(display.sCachedHeight - height);
    lScrollPos -= height;
    rowHeights.erase(rowHeights.begin());
    rowStarts.erase(rowStarts.begin());
    rows.erase(rows.begin());
    rowTimers.erase(rowTimers.begin());
    for (int32_t& start : rowStarts)
        start -= height;
    int32_t removed = 0;
    // Frames carry no row number, so they are deleted from the front until their heights make up
    // the row's height.
    while (removed < height && !display.subframes.empty()) {
        removed += std::max<int16_t>(display.subframes.front()->sCachedHeight, 0);
        delete display.subframes.front();
        display.subframes.erase(display.subframes.begin());
    }
}

// Scrolls while the row at the top edge has run out of time, then counts the timers down. A row
// with time left stops the scrolling when it reaches the top, even if rows below it have expired.
// A frozen log neither scrolls nor ages.
void CGameLog::update(int32_t frameMs)
{
    if (bFrozen)
        return;
    const int32_t hits = scrollCounter.advance(frameMs);
    if (hits > 0 && !rows.empty()) {
        // The first row is dropped only once its whole height has passed the top edge.
        if (lScrollPos >= rowStarts.front() + rowHeights.front())
            removeFirstRow();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rowTimers[i] > 0 || lScrollPos < rowStarts[i] ||
                lScrollPos > rowStarts[i] + rowHeights[i] - 1)
                continue;
            lScrollPos += hits;
            // Past the end of the last row nothing is left to show. The call is virtual, so a
            // derived panel resets its own state too. It empties the vectors being walked, which
            // makes the break below necessary.
            if (lScrollPos >= rowStarts.back() + rowHeights.back())
                clear();
            break;
        }
    }
    for (int32_t& timer : rowTimers)
        timer = std::max(0, timer - frameMs);
}

void CGameLog::clear()
{
    rows.clear();
    rowTimers.clear();
    rowHeights.clear();
    rowStarts.clear();
    lScrollPos = 0;
    display.subframes_delete();
    display.invalidate();
}

int32_t CGameLog::totalHeight() const
{
    int32_t sum = 0;
    for (int32_t h : rowHeights)
        sum += h;
    return sum;
}

bool CGameLog::hasRows() const
{
    return !rows.empty();
}

// Removes nothing itself: with their time at 0, the rows scroll out through update.
void CGameLog::dismiss()
{
    std::fill(rowTimers.begin(), rowTimers.end(), 0);
}

// Lays out all rows afresh from their texts. The copies are needed because clear empties the
// members, and addText gives each row a full display time, so timers and scroll position are put
// back last. Both calls are virtual: a panel whose addText sets its place ends up there.
void CGameLog::rebuild()
{
    const std::vector<std::string> kept = rows;
    const std::vector<int32_t> timers = rowTimers;
    const int32_t scroll = lScrollPos;
    clear();
    for (const std::string& row : kept)
        addText(row.c_str());
    rowTimers = timers;
    lScrollPos = scroll;
}

// Mode 0 draws backgrounds and contents, 1 only the outlines, 2 both; other values draw nothing.
// Backgrounds go first so that they do not cover the text.
void CGameLog::draw(int32_t mode)
{
    GuiCanvas* c = g_gui.pCanvas;
    if (!c || rows.empty() || mode < 0 || mode > 2)
        return;
    c->pushClip(sX - 2, sY - 2, sWidth + 4, sHeight + 4);
    HudText_setOrigin(sX, sY, lScrollPos);
    c->setDrawMode(kFxAutoAdd);
    if (mode != 1) {
        _frame::visitFrames([](void*, _frame* f, int x, int y) { HudText_drawFrameBackground(f, x, y); },
                            nullptr, &display, false);
        _frame::visitContents([](void*, _frameElement* e, int x, int y) { HudText_drawElement(e, x, y); },
                              nullptr, &display);
    }
    if (mode != 0)
        _frame::visitFrames([](void*, _frame* f, int x, int y) { HudText_drawFrameOutline(f, x, y); },
                            nullptr, &display, false);
    c->popClip();
}

void CGameLog::drawRowsOverView(uint32_t backgroundColour, bool background)
{
    GuiCanvas* c = g_gui.pCanvas;
    if (!c || rows.empty())
        return;
    if (background) {
        c->setDrawMode(kFxAutoSub);
        c->setColor(backgroundColour);
        // The lower edge follows the scrolling: with sY 110, 50 pixels of rows and a scroll
        // position of 20 it lies at 139.
        c->drawRect(sX - 1, sY - 1, sX + sWidth, sY + totalHeight() - lScrollPos - 1);
    }
    c->setColor(0xFFFFFFFF);
    c->setDrawEffect(0, kEffectOutline);
    draw(0);
    // The effect is canvas state and would otherwise outline whatever is drawn next.
    c->setDrawEffect(0, 0);
}

// The order of the fields is the format, and load reads them back in the same order. The scroll
// position is stored in 16 bits, hence the clamp.
void CGameLog::save(_datastream& out) const
{
    out.writeString("clog");
    out.writeShort(sX).writeShort(sY).writeShort(sWidth).writeShort(sHeight);
    out.writeLong(lRowDisplayTime).writeLong(lScrollPeriod).writeUChar(bFrozen);
    WriteCounter(out, scrollCounter);
    out.writeShort(Saturate16(lScrollPos));
    out.writeLong(static_cast<int32_t>(rows.size()));
    for (const std::string& row : rows)
        out.writeString(row.c_str());
    out.writeLong(static_cast<int32_t>(rowTimers.size()));
    for (int32_t timer : rowTimers)
        out.writeLong(timer);
    out.writeString("/clog");
}

// Reads everything into locals and checks it before the first member changes, so a false return or
// a parse error leaves the panel as it was.
bool CGameLog::load(_datastream& in)
{
    int16_t x = 0, y = 0, width = 0, height = 0, scroll = 0;
    int32_t displayTime = 0, period = 0, rowCount = 0, timerCount = 0;
    uint8_t frozen = 0;
    _cyclicCounter counter;
    if (!in.checkMark("clog") || !in.readShort(x) || !in.readShort(y) || !in.readShort(width) ||
        !in.readShort(height) || !in.readLong(displayTime) || !in.readLong(period) || !in.readUChar(frozen) ||
        BytesLeft(in) < kCounterBytes || !ReadCounter(in, counter) || !in.readShort(scroll) ||
        !in.readLong(rowCount))
        return false;
    // Every row takes at least its 2-byte length, every timer 4 bytes.
    if (rowCount < 0 || rowCount > BytesLeft(in) / 2)
        return false;
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(rowCount));
    for (int32_t i = 0; i < rowCount; ++i) {
        _string text;
        if (!in.readStringTo(text))
            return false;
        texts.emplace_back(text.getText() ? text.getText() : "");
    }
    // update uses one index for rows and timers, so the counts must agree. This also rules out a
    // negative timer count, as rowCount has been checked.
    if (!in.readLong(timerCount) || timerCount != rowCount || timerCount > BytesLeft(in) / 4)
        return false;
    std::vector<int32_t> timers(static_cast<size_t>(timerCount));
    for (int32_t& timer : timers)
        if (!in.readLong(timer))
            return false;
    if (!in.checkMark("/clog"))
        return false;
    for (const std::string& row : texts) {
        _frame_rootFrame probe; // a row that cannot be parsed refuses the panel before it changes
        _frame::parse(&probe, row.c_str());
    }
    place(x, y, width, height);
    lRowDisplayTime = displayTime;
    lScrollPeriod = period;
    bFrozen = frozen;
    scrollCounter = counter;
    rows = std::move(texts);
    rowTimers = std::move(timers);
    lScrollPos = scroll;
    rebuild();
    return true;
}

CMapProgressLog::CMapProgressLog()
{
    lRowDisplayTime = 30000;
    lScrollPeriod = 80;
    scrollCounter.init(lScrollPeriod, true);
}

void CMapProgressLog::addText(const char* text)
{
    // Sets the full layout width again, because drawPanel narrows the panel to the text it holds.
    place(150, 110, 150, 500);
    CGameLog::addText(text);
}

void CMapProgressLog::drawPanel()
{
    const int16_t width = display.sCachedWidth > 0 ? display.sCachedWidth : 0;
    // Keeps the panel against the right edge: text 120 wide on a screen of 1024 starts at 904.
    place(static_cast<int16_t>(CGfxEngine::s_lScreenWidth - width), 0, width, 500);
    drawRowsOverView(0xFF404040, true);
}

// The starting place is the same either way. The flag decides whether later calls keep returning
// the panel there or leave a place set from outside alone.
CScriptGameLog::CScriptGameLog(bool defaultPlace) : bDefaultPlace(defaultPlace)
{
    lRowDisplayTime = 30000;
    lScrollPeriod = 16;
    scrollCounter.init(lScrollPeriod, true);
    place(150, 150, static_cast<int16_t>(CGfxEngine::s_lScreenWidth - 300), 500);
}

void CScriptGameLog::placeDefault()
{
    // Leaves 150 pixels free on each side, so the width follows the screen.
    place(150, 150, static_cast<int16_t>(CGfxEngine::s_lScreenWidth - 300), 500);
}

void CScriptGameLog::addText(const char* text)
{
    if (bDefaultPlace)
        placeDefault();
    CGameLog::addText(text);
}

void CScriptGameLog::drawPanel()
{
    GuiCanvas* c = g_gui.pCanvas;
    if (bDefaultPlace)
        placeDefault();
    if (!c || rows.empty())
        return;
    c->setDrawMode(kFxAutoAdd);
    c->setColor(0xFF808080);
    c->setLineWidth(1);
    // A rule 5 pixels above the rows, drawn only while there are rows.
    c->drawLine(sX, sY - 5, sX + sWidth - 1, sY - 5);
    // The darkened background belongs to the default place only; elsewhere the rows are drawn
    // straight over the view.
    drawRowsOverView(0xFF6E6E6E, bDefaultPlace);
}

} // namespace km
