// Widgets that show rich text through a log panel: one text of their own ("rtf"), or the menu's
// log ("gamelog").
#pragma once
#include "gui/GameLog.h"
#include "gui/GuiElement.h"

#include <string>

namespace km {

// Its own log panel holds the whole text as one row; it never scrolls or times out.
class CRichTextWidget : public CGuiElement
{
public:
    CRichTextWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name, const char* text);

    void draw(CGuiElement* parent) override;
    int32_t getType() const override { return kGuiRichText; }

    CGameLog log;
    int16_t sLastWidth = 0; // the size the rows were built for; 0 rebuilds them
    int16_t sLastHeight = 0;
    std::string strText;
    int32_t iAlign = 0x11;
};

// Shows "gamelogpersistent" in its rectangle, scrolled to the newest rows.
class CGameLogWidget : public CGuiElement
{
public:
    CGameLogWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name);

    void draw(CGuiElement* parent) override;
    int32_t getType() const override { return kGuiGameLog; }
    // The next draw lays the menu's log out again.
    void invalidate() { sLastWidth = sLastHeight = 0; }

    int16_t sLastWidth = 0;
    int16_t sLastHeight = 0;
    int32_t iAlign = 0x11;
};

// Sets the rich-text widget's text; the two characters backslash and n make a line break.
void guiWidget_setText(const char* text, CRichTextWidget* widget);

} // namespace km
