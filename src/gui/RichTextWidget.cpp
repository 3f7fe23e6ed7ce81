// The rich-text and game-log widgets: their texts, sizes and drawing through log panels.
#include "gui/RichTextWidget.h"

#include "gui/GameLogPanels.h"

namespace km {

namespace {

// Gives both widgets their default font and draws them through log panels whose rows are rebuilt
// only when needed. Each draw lays the widget out, copies its rectangle into the panel and
// compares the size with that of the last draw. A rich-text widget owns its panel, while game-log
// widgets share g_GameLogPersistent and so also check the size the panel had before they placed
// it.
void SetWidgetFont(GuiFontDef& font)
{
    font.color = GuiColorBlock{1, {0xFF00FF00u, 0, 0, 0}};
    font.iId = 4;
    font.iFx = 0;
}

// The panel takes the widget's rectangle; true when its size changed since the last draw.
bool PlaceLog(CGameLog& log, const CGuiElement& widget, int16_t lastWidth, int16_t lastHeight)
{
    const auto w = static_cast<int16_t>(widget.fWidth), h = static_cast<int16_t>(widget.fHeight);
    log.place(static_cast<int16_t>(widget.fX), static_cast<int16_t>(widget.fY), w, h);
    return w != lastWidth || h != lastHeight;
}

} // namespace

void guiWidget_setText(const char* text, CRichTextWidget* widget)
{
    if (!widget)
        return;
    std::string copy;
    if (text) {
        for (const char* p = text; *p; ++p) {
            // Turns two characters into one line break and skips the "n". A backslash at the very
            // end is copied as it is, since p[1] is then the terminator.
            if (p[0] == '\\' && p[1] == 'n') {
                copy.push_back('\n');
                ++p;
            } else {
                copy.push_back(*p);
            }
        }
    }
    widget->strText = copy;
    widget->log.clear();
    if (text)
        widget->log.addText(copy.c_str());
    // Differs from any real size, so the next draw rebuilds the rows.
    widget->sLastWidth = widget->sLastHeight = 0;
}

CRichTextWidget::CRichTextWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name,
                                 const char* text)
    : CGuiElement(name, x, y, width, height)
{
    SetWidgetFont(font);
    guiWidget_setText(text, this);
}

void CRichTextWidget::draw(CGuiElement* parent)
{
    layout(parent);
    if (PlaceLog(log, *this, sLastWidth, sLastHeight))
        log.rebuild();
    sLastWidth = log.sWidth;
    sLastHeight = log.sHeight;
    drawLayer(0, 0, 0);
    log.draw(0);
}

CGameLogWidget::CGameLogWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name)
    : CGuiElement(name, x, y, width, height)
{
    SetWidgetFont(font);
}

void CGameLogWidget::draw(CGuiElement* parent)
{
    layout(parent);
    CScriptGameLog& log = g_GameLogPersistent;
    // Another game-log widget may have laid the shared panel out for its own size.
    const int16_t builtWidth = log.sWidth, builtHeight = log.sHeight;
    const bool resized = PlaceLog(log, *this, sLastWidth, sLastHeight);
    if (resized || log.sWidth != builtWidth || log.sHeight != builtHeight)
        RebuildPersistentLog();
    // Rows 300 high in a panel of 100 scroll by 200; rows that fit give 0.
    log.lScrollPos = std::max(0, log.totalHeight() - log.sHeight);
    log.drawPanel();
    sLastWidth = log.sWidth;
    sLastHeight = log.sHeight;
    drawLayer(0, 0, 0);
}

} // namespace km
