// The one-line text field: focus, typing, a cursor, a Shift selection and the clipboard.
#pragma once
#include "gui/GuiElement.h"

#include <string>

namespace km {

// Layers: 0 background (focused or not hovered), 1 background while hovered and not focused,
// 2 and 3 the cursor's two blink phases, 4 the selection (its first rect takes the selection's
// width). Only the focused box (g_gui.pFocusedInputBox) hears characters and keys.
class CInputBoxWidget : public CGuiElement
{
public:
    CInputBoxWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name, const char* text,
                    int16_t maxLength);

    bool handleEvent(const GuiEvent& event) override;
    void draw(CGuiElement* parent) override;
    int32_t getType() const override { return kGuiInputBox; }

    // Replaces the text, cut to the maximum length; a cursor beyond it moves to its end.
    void setText(const char* text);
    const std::string& text() const { return strText; }
    // False when the box was destroyed by the action that Enter runs.
    bool typeCharacter(char character, int32_t modifiers);
    void pressKey(int32_t key, int32_t modifiers);
    void deleteSelection();
    std::string getSelectedText() const;
    void clearSelection() { lSelAnchor = lSelStart = lSelEnd = -1; }

    int16_t sMaxLength;
    bool bKeepFocus = false;
    bool bUpperCase = false;
    int32_t lCursor = 0;
    // Start equal to end: nothing selected; all -1 after clearing.
    int32_t lSelAnchor = 0, lSelStart = 0, lSelEnd = 0;
    int32_t iAlign = 0x11;

    // Virtual key codes the box handles.
    static constexpr int32_t kKeyEnd = 35;
    static constexpr int32_t kKeyHome = 36;
    static constexpr int32_t kKeyLeft = 37;
    static constexpr int32_t kKeyUp = 38;
    static constexpr int32_t kKeyRight = 39;
    static constexpr int32_t kKeyDown = 40;
    static constexpr int32_t kKeyDelete = 46;

private:
    int32_t length() const { return static_cast<int32_t>(strText.size()); }
    // Cursor and selection within the text, whatever happened to the text since they were set.
    int32_t cursor() const;
    // The selected bytes [start, end) within the text; false when nothing is selected.
    bool selection(int32_t& start, int32_t& end) const;
    // Draws the selection and the cursor; the horizontal scroll of the text.
    int32_t drawCursorAndSelection();

    std::string strText;
};

} // namespace km
