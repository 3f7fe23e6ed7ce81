// Easing curves and the mission timer banner.
#pragma once
#include "services/TransFunc.h"
#include <cstdint>


class CMissionTimer
{
public:
    virtual ~CMissionTimer() = default;
    // Texts longer than 63 characters are cut.
    void setText(const char* text);
    void setBGText(const char* text);
    void open() { bVisible = true; }
    void close() { bVisible = false; }

    char szBGText[64] = {};
    char szText[64] = {};
    bool bVisible = false;
};

extern CMissionTimer g_MissionTimer;

// What the banner needs of the graphics engine and the GUI's font metrics.
class MissionTimerCanvas
{
public:
    virtual ~MissionTimerCanvas() = default;
    virtual int32_t screenWidth() = 0;
    // Selects the font by name; false when it is not loaded.
    virtual bool setFont(const char* name) = 0;
    virtual int32_t textWidth(const char* text) = 0;
    // The font's maximum glyph height plus its line spacing.
    virtual int32_t lineHeight() = 0;
    virtual void setDrawMode(int32_t mode) = 0;
    virtual void setColor(uint32_t argb) = 0;
    // Corner colours in the engine's corner order.
    virtual void setGradient(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) = 0;
    virtual void drawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void drawText(const char* text, int32_t x, int32_t y) = 0;
};

void DrawMissionTimer(const CMissionTimer& timer, MissionTimerCanvas& canvas);
