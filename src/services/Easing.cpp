// Easing curves on the degree sine table and the mission timer banner.
#include "services/Easing.h"

#include "kmgen_lib/geometry.h"

#include <cstdio>

// The timer holds two bounded texts and a visibility flag, and DrawMissionTimer paints them as a
// centred grey box at the top edge with a gradient strip on either side.
CMissionTimer g_MissionTimer;

void CMissionTimer::setText(const char* text)
{
    std::snprintf(szText, sizeof szText, "%s", text ? text : "");
}

void CMissionTimer::setBGText(const char* text)
{
    std::snprintf(szBGText, sizeof szBGText, "%s", text ? text : "");
}

void DrawMissionTimer(const CMissionTimer& timer, MissionTimerCanvas& canvas)
{
    if (!timer.bVisible)
        return;
    canvas.setFont("fnt_digital");
    // Only the background text is measured, and both texts start at the same x. With a screen of
    // 800 and a width of 100, x0 is 347, the box ends at 453 and the texts start at 350.
    const int32_t w = canvas.textWidth(timer.szBGText);
    const int32_t h = canvas.lineHeight() + 6;
    const int32_t x0 = canvas.screenWidth() / 2 - w / 2 - 3;
    const uint32_t grey = 0xFF808080u;

    canvas.setDrawMode(112);
    canvas.setColor(grey);
    canvas.drawRect(x0, 0, x0 + w + 6, h);
    canvas.setGradient(0, grey, 0, grey);
    canvas.drawRect(x0 - 32, 0, x0 - 1, h);
    canvas.setGradient(grey, 0, grey, 0);
    canvas.setDrawMode(52);
    canvas.drawRect(x0 + w + 7, 0, x0 + w + 39, h);

    canvas.setDrawMode(4);
    canvas.setColor(0xFF101010u);
    canvas.drawText(timer.szBGText, x0 + 3, 3);
    canvas.setColor(0xFF404040u);
    canvas.drawText(timer.szText, x0 + 3, 3);
}
