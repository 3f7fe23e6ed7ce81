// The conversation panel at the bottom of the game view, with the speakers' portraits fading.
#pragma once
#include "gui/GameLog.h"

namespace km {

class CGameDialog : public CGameLog
{
public:
    CGameDialog();

    // Places the panel at its default place, then adds the row.
    void addText(const char* text) override;
    void update(int32_t frameMs) override;
    void clear() override;
    bool hasRows() const override;
    void save(_datastream& out) const override;
    bool load(_datastream& in) override;
    // The rows, then the previous and the current speaker's portraits.
    void drawPanel() override { drawSpeakerIcon(); }

    void placeDefault();
    // The portrait's index in "GUI_CharIcons"; -1 for none.
    void setSpeaker(int16_t index);
    // The speaker leaves and every row may scroll away.
    void end();
    void drawSpeakerIcon();

    float fFadeOut = 0.0f;
    float fFadeIn = 0.0f;
    int16_t sSpeaker = -1;
    int16_t sPrevSpeaker = -1;
};

} // namespace km
