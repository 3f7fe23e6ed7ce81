// The script class "guielem": a reference to a widget or panel of the current GUI manager, its
// members and member functions, and the guielem:: functions.
#pragma once
#include "gamescript/GameScriptValue.h"

#include <cstdint>

namespace km {
class CGuiElement;
}

// Holds the element's script handle, never its address: a value kept across a rebuild of the GUI
// (or loaded from a saved game, which stores nothing) finds no element and acts as an empty one.
class CScriptVarGuiElem : public CScriptValue, public CGameScriptTextOwner
{
public:
    static bool registerMembers(CScriptClassInfo* info);

    const char* getClassName() const override { return "guielem"; }
    bool getClassInfo(CScriptClassInfo* info) override { return registerMembers(info); }
    int32_t getValue() const override { return m_handle; }
    bool setValue(int32_t value) override
    {
        m_handle = value;
        return true;
    }
    bool setMemberValue(int32_t member, int32_t value) override;
    int32_t getMemberValue(int32_t member) const override;
    bool setMemberFloatValue(int32_t member, float value) override;
    float getMemberFloatValue(int32_t member) const override;
    CScriptValue* getMemberVar(int32_t member) override;

    const char* textMemberField(int32_t member, size_t& fieldSize) const override;
    bool setTextMember(int32_t member, const char* text) override;

    // The referenced element; null when it is gone or none was set.
    km::CGuiElement* element() const;

private:
    int32_t m_handle = 0;
    CGameScriptTextMembers m_texts;
};

// The number a script holds for an element (0 for none).
int32_t GuiElemHandleOf(km::CGuiElement* element);

// Property codes of the element itself.
enum GuiElementProperty : int32_t {
    GEP_TEXT = 0,
    GEP_INPUTTEXT = 3,
    GEP_VALUE = 7,
    GEP_CELLTEXT = 8,
    GEP_SELECTED = 9,
    GEP_CHECKED = 10,
    GEP_COUNT = 11,
    GEP_VISIBLE = 12,
    GEP_DISABLED = 13,
};

// Property codes of a graphic element.
enum GfxElementProperty : int32_t {
    GFXP_COLOR = 0,
    GFXP_EXTENTS = 1,
    GFXP_POSITION = 2,
    GFXP_MOVEMENT = 3,
    GFXP_STRETCH = 4,
    GFXP_REPEAT = 5,
    GFXP_VISIBLE = 6,
};

// Member functions, in registration order.
GAME_SCRIPT_CALLBACK(guielem_setElementAsString);
GAME_SCRIPT_CALLBACK(guielem_getElementAsString);
GAME_SCRIPT_CALLBACK(guielem_setElementAsLong);
GAME_SCRIPT_CALLBACK(guielem_getElementAsLong);
GAME_SCRIPT_CALLBACK(guielem_setGfxElementAsLong);
GAME_SCRIPT_CALLBACK(guielem_getGfxElementAsLong);
GAME_SCRIPT_CALLBACK(guielem_setGfxElementAsFloat);
GAME_SCRIPT_CALLBACK(guielem_getGfxElementAsFloat);
GAME_SCRIPT_CALLBACK(guielem_addElement);
GAME_SCRIPT_CALLBACK(guielem_removeElement);
GAME_SCRIPT_CALLBACK(guielem_clear);
GAME_SCRIPT_CALLBACK(guielem_getChildrenCount);
GAME_SCRIPT_CALLBACK(guielem_getChildren);

// The guielem:: functions.
GAME_SCRIPT_CALLBACK(gsf_guielem_get);
GAME_SCRIPT_CALLBACK(gsf_guielem_enableTooltips);
GAME_SCRIPT_CALLBACK(gsf_guielem_showPanel);
GAME_SCRIPT_CALLBACK(gsf_guielem_hidePanel);
GAME_SCRIPT_CALLBACK(gsf_guielem_swapPanels);
GAME_SCRIPT_CALLBACK(gsf_guielem_playSfx);
