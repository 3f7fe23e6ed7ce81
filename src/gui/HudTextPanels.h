// The small rich-text panels over the game view that hold one text at a time: the name box over
// the object under the mouse, the object text box (an object's description window) and the type
// text box of the order menu and the effects panel.
#pragma once
#include "gui/GameLog.h"
#include "kmgen_lib/_string.h"

#include <cstdint>

namespace km {

struct _OBJECT;

// A log panel with one text in a coloured box and, optionally, a frame in a party's colour.
class CHudTextPanel : public CGameLog
{
public:
    CHudTextPanel();
    // The text never times out.
    void update(int32_t) override {}
    virtual void setObject(_OBJECT*, int32_t, int32_t) {}
    // Background, rows and highlight frame; nothing while the display holds no frames.
    void drawPanel() override;

    // The laid-out text's size, never negative.
    int32_t displayWidth() const;
    int32_t displayHeightNow() const;

    int16_t sFrameParty = 0;
    _cyclicCounter displayCounter;
    uint8_t bHighlightFrame = 1;
    uint32_t backgroundColours[4] = {0xffdcc0c0u, 0xffdcc0c0u, 0xffdcc0c0u, 0xffdcc0c0u};

protected:
    // The two frames in the party's colour, 2 and 4 pixels outside the box.
    void drawHighlightFrames(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
};

// The hovered object's name, centred above a point.
class CObjectNameBox : public CHudTextPanel
{
public:
    void setObject(_OBJECT* obj, int32_t x, int32_t y) override;
};

// An object's description window: opens with a 500 ms animation at a point kept on screen and
// closes once the mouse leaves it by more than 25 pixels.
class CObjectTextBox : public CHudTextPanel
{
public:
    CObjectTextBox();
    void setObject(_OBJECT* obj, int32_t x, int32_t y) override;
    // Opens on the mark-up at the point, kept 10 pixels inside the screen.
    void open(const char* markup, int16_t party, int32_t x, int32_t y);
    void update(int32_t frameMs) override;
    void drawPanel() override;

    int16_t sAnchorX = -1;
    int16_t sAnchorY = -1;
    int32_t mouseRect[4] = {0, 0, 0, 0}; // left, top, right, bottom
};

// The text of an order-menu or effects-panel entry; laid out again only when its inputs change.
class CTypeTextBox : public CHudTextPanel
{
public:
    void drawPanel() override;

    int16_t sColumn = -1;
    int16_t sParty = 0;
    float values[4] = {0, 0, 0, 0};
    // How often the text was built (the box lays out only on a change).
    int32_t lBuilds = 0;
};

void TypeTextBox_fill(CTypeTextBox& box, int16_t column, int16_t party, float a, float b, float c, float d,
                      int32_t extra);

// The mark-up of a frame's tooltip for the party: a backslash and a number name a unit info
// entry (title, description and the party's race text, with "(+)", "(-)" and "( )" as the
// party's icons); anything else is shown as it is.
_string BuildHudTooltipMarkup(const char* text, int16_t party);

CObjectNameBox& GetObjectNameBox();
CObjectTextBox& GetObjectTextBox();
CTypeTextBox& GetTypeTextBox();

} // namespace km
