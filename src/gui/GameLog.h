// The scrolling panels of rich-text rows over the game view: the script logs, the map progress
// list and their save form.
#pragma once
#include "kmgen_lib/_cyclicCounter.h"
#include "kmgen_lib/_frame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace km {

class _datastream;

// Rows of mark-up laid out to the panel's width, one below the other. A row waits for its display
// time, then the rows scroll up while the row at the top edge has expired, and leave the panel.
class CGameLog
{
public:
    CGameLog();
    CGameLog(const CGameLog&) = delete;
    CGameLog& operator=(const CGameLog&) = delete;
    virtual ~CGameLog();

    virtual void addText(const char* text);
    // Mode 0 the rows, 1 the frame outlines, 2 both; others nothing.
    virtual void draw(int32_t mode);
    virtual void update(int32_t frameMs);
    virtual void clear();
    virtual int32_t totalHeight() const;
    virtual bool hasRows() const;
    virtual void save(_datastream& out) const;
    // Replaces rows, timers and state with the stored ones, or changes nothing and answers false
    // when the record is damaged.
    virtual bool load(_datastream& in);
    // The panel's own placing and drawing, for the panels drawn over the game view.
    virtual void drawPanel() { draw(0); }

    // Every row may scroll away now.
    void dismiss();
    // Lays every row out again (the fonts changed), keeping timers and scroll position.
    void rebuild();
    void place(int16_t x, int16_t y, int16_t width, int16_t height);

    int16_t sX = 0;
    int16_t sY = 0;
    int16_t sWidth = 500;
    int16_t sHeight = 500;
    int32_t lRowDisplayTime = 3000;
    int32_t lScrollPeriod = 16;
    uint8_t bFrozen = 0;
    std::vector<std::string> rows;
    std::vector<int32_t> rowTimers;
    // Starts, heights and the scroll position are 32-bit: a list that never scrolls passes 16 bits
    // after a few hundred rows. The save form keeps 16-bit fields and saturates them.
    std::vector<int32_t> rowHeights;
    std::vector<int32_t> rowStarts;
    _frame_rootFrame display;
    _cyclicCounter scrollCounter;
    int32_t lScrollPos = 0;

protected:
    // Darkens the rows' band and draws them as the panels over the game view do.
    void drawRowsOverView(uint32_t backgroundColour, bool background);

private:
    int32_t displayHeight() const;
    void removeFirstRow();
};

// The list at the top right: rows never expire; it is anchored to the screen's right edge.
class CMapProgressLog : public CGameLog
{
public:
    CMapProgressLog();
    void addText(const char* text) override;
    void update(int32_t) override {}
    void drawPanel() override;
};

// The logs scripts write; the one with the default place sits under the top of the view.
class CScriptGameLog : public CGameLog
{
public:
    explicit CScriptGameLog(bool defaultPlace);
    void addText(const char* text) override;
    void drawPanel() override;

    bool bDefaultPlace;

private:
    void placeDefault();
};

} // namespace km
