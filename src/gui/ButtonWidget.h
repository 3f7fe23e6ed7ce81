// The simplest widgets: the button, the passive label and the check box.
#pragma once
#include "gui/GuiElement.h"

#include <string>

namespace km {

// GUI sound codes the shell turns into sounds.
constexpr int32_t kGuiSoundClick = 1;
constexpr int32_t kGuiSoundEnter = 2;
constexpr int32_t kGuiSoundLeave = 3;
constexpr int32_t kGuiSoundCheck = 4;

// Layers: 0 background, 1 normal, 2 hovered, 3 pressed.
class CButtonWidget : public CGuiElement
{
public:
    CButtonWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name, const char* caption);

    bool handleEvent(const GuiEvent& event) override;
    void draw(CGuiElement* parent) override;
    int32_t getType() const override { return kGuiButton; }

    std::string strCaption;
    int32_t iAlign = 0x12;
};

// A caption over layer 0; hears no actions and makes no sounds.
class CLabelWidget : public CGuiElement
{
public:
    CLabelWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name, const char* caption);

    void draw(CGuiElement* parent) override;
    int32_t getType() const override { return kGuiLabel; }

    std::string strCaption;
    int32_t iAlign = 0x11;
};

// Layers: 0 background, 1-3 the box as for a button, 4 the check mark while checked. The
// caption stands 8 pixels right of the box.
class CCheckBoxWidget : public CGuiElement
{
public:
    CCheckBoxWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name,
                    const char* caption);

    bool handleEvent(const GuiEvent& event) override;
    void draw(CGuiElement* parent) override;
    int32_t getType() const override { return kGuiCheckBox; }

    bool bChecked = false;
    int32_t iAlign = 0x11;
    std::string strCaption;
};

} // namespace km
