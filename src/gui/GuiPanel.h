// The GUI's container: an ordered list of child elements, laid out, drawn and served inside it.
#pragma once
#include "gui/GuiElement.h"

#include <vector>

namespace km {

class CGuiPanel : public CGuiElement
{
public:
    CGuiPanel(const char* name, float x, float y, float width, float height);
    ~CGuiPanel() override;

    bool handleEvent(const GuiEvent& event) override;
    void draw(CGuiElement* parent) override;
    int32_t getType() const override { return kGuiPanel; }
    void compileActions() override;

    // Drop-down lists go to the end, so they draw over the rest and hear events first; every
    // other child goes to the front. The panel owns its children.
    void addChild(CGuiElement* child);
    // A dotted path walks into child panels; names compare without regard to case.
    CGuiElement* findChild(const char* path) const;
    // Moves the focus to the input box after the focused one; false when it did not move.
    bool focusNextInputBox();

    std::vector<CGuiElement*> children;
};

// The child at that position, null outside the children.
CGuiElement* guiWidget_getChild(int16_t index, const CGuiPanel* panel);

} // namespace km
