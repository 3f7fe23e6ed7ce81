// The input box: focus rules, editing, the Shift selection and drawing with a scrolled text.
#include "gui/InputBoxWidget.h"

#include "gui/ButtonWidget.h"
#include "kmgen_lib/SysHelpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace km {

// Holds one line of text and turns GUI events into edits, cursor moves and selection changes.
// handleEvent lets the base class act first, then passes characters to typeCharacter and keys to
// pressKey, but only while g_gui.pFocusedInputBox points at this box; that one global pointer is
// shared by the boxes. The cursor and the selection ends are byte positions in strText and may lie
// beyond a text that has since been shortened, so cursor() and selection() clamp them when read.
// draw reads the same state and shifts the text left when the cursor would leave the box.
CInputBoxWidget::CInputBoxWidget(int16_t x, int16_t y, int16_t width, int16_t height, const char* name,
                                 const char* text, int16_t maxLength)
    : CGuiElement(name, x, y, width, height), sMaxLength(maxLength)
{
    // setText reads sMaxLength and lCursor, so both must be initialised before this call.
    setText(text);
}

void CInputBoxWidget::setText(const char* text)
{
    // A null pointer keeps the current text, while an empty string clears it.
    if (!text)
        return;
    strText = text;
    // A maximum of 0 or less holds nothing rather than a negative length.
    const size_t limit = static_cast<size_t>(std::max<int16_t>(sMaxLength, 0));
    if (strText.size() >= limit)
        strText.resize(limit);
    // Only the cursor is pulled back here. Selection ends beyond the new text stay as they are and
    // are cut by selection() on reading.
    if (lCursor > length())
        lCursor = length();
}

int32_t CInputBoxWidget::cursor() const
{
    return std::clamp(lCursor, 0, length());
}

bool CInputBoxWidget::selection(int32_t& start, int32_t& end) const
{
    if (lSelStart < 0 || lSelEnd < 0)
        return false;
    // Ends left over from a longer text are cut to the present one. With 3 characters left, a
    // stored 2 to 5 becomes 2 to 3, while 4 to 5 becomes 3 to 3 and counts as no selection.
    start = std::min(lSelStart, length());
    end = std::min(lSelEnd, length());
    return start < end;
}

void CInputBoxWidget::deleteSelection()
{
    if (strText.empty() || lCursor < 0 || lCursor > length())
        return;
    int32_t start = 0, end = 0;
    // A selection is removed as a whole and the cursor lands where it began. Without one this acts
    // as the Delete key and takes the character after the cursor; at the end of the text nothing
    // happens.
    if (selection(start, end)) {
        strText.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
        lCursor = start;
        clearSelection();
    } else if (lCursor < length()) {
        strText.erase(static_cast<size_t>(lCursor), 1);
    }
}

std::string CInputBoxWidget::getSelectedText() const
{
    int32_t start = 0, end = 0;
    if (strText.empty() || !selection(start, end))
        return {};
    return strText.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

bool CInputBoxWidget::typeCharacter(char character, int32_t modifiers)
{
    // As a signed value, bytes from 0x80 up become negative, so the later test against 32 catches
    // them together with the control characters.
    const auto ch = static_cast<signed char>(character);
    int32_t start = 0, end = 0;
    const bool selected = selection(start, end);
    if (ch == 8) {
        if (selected) {
            deleteSelection();
        } else if (!strText.empty() && lCursor > 0 && lCursor <= length()) {
            strText.erase(static_cast<size_t>(lCursor - 1), 1);
            lCursor = std::min(lCursor - 1, length());
        }
        return true;
    }
    if (ch == 13) {
        clearSelection();
        // A false result means the action destroyed this box, so no member may be touched after
        // it.
        if (!runAction(kEventTextEnter))
            return false;
        if (!bKeepFocus) {
            clearSelection();
            lCursor = length();
            g_gui.pFocusedInputBox = nullptr;
        }
        return true;
    }
    // 3 and 24 are the control characters of Ctrl+C and Ctrl+X. An empty selection leaves the
    // clipboard as it was.
    if ((ch == 3 || ch == 24) && (modifiers & kGuiModCtrl)) {
        const std::string chosen = getSelectedText();
        if (chosen.empty())
            return true;
        ClipboardSetText(chosen.c_str());
        if (ch == 3)
            clearSelection();
        else
            deleteSelection();
        return true;
    }
    // Control characters and the upper half of the code page are never inserted.
    if (ch < 32)
        return true;
    if (length() >= sMaxLength)
        return true;
    if (selected) {
        deleteSelection();
        return true;
    }
    // The cursor is a public field, and std::string::insert throws for a position beyond the end.
    if (lCursor < 0 || lCursor > length())
        return true;
    const char c = bUpperCase ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : character;
    strText.insert(static_cast<size_t>(lCursor), 1, c);
    ++lCursor;
    return true;
}

void CInputBoxWidget::pressKey(int32_t key, int32_t modifiers)
{
    // The length and the cursor are taken before the key acts; the selection code below compares
    // the old position with the new one.
    const int32_t n = length();
    const int32_t old = cursor();
    lCursor = old;
    switch (key) {
    case kKeyEnd:
    case kKeyDown:
        lCursor = n;
        break;
    case kKeyHome:
    case kKeyUp:
        lCursor = 0;
        break;
    case kKeyLeft:
        if (old - 1 >= 0)
            lCursor = old - 1;
        break;
    case kKeyRight:
        if (old + 1 <= n)
            lCursor = old + 1;
        break;
    case kKeyDelete:
        deleteSelection();
        break;
    default:
        break;
    }
    // Without Shift, whichever key was pressed drops the selection. This comes after the switch
    // because Delete still needs the selection there.
    if (!(modifiers & kGuiModShift)) {
        clearSelection();
        return;
    }
    // Only the codes 35 to 40, the keys that move the cursor, extend a selection.
    if (key < kKeyEnd || key > kKeyDown)
        return;
    // The selection as far as it lies within the text.
    if (lSelStart >= 0 && lSelEnd >= 0) {
        lSelStart = std::min(lSelStart, n);
        lSelEnd = std::min(lSelEnd, n);
        lSelAnchor = std::clamp(lSelAnchor, 0, n);
    }
    // Equal ends mean no selection, both for the initial 0 and for the -1 left by clearSelection.
    const bool none = lSelStart == lSelEnd;
    const int32_t now = lCursor;
    switch (key) {
    case kKeyEnd:
    case kKeyDown:
        // The anchor is the end that stays put. With 10 characters and 3 to 5 selected leftwards
        // from anchor 5, End flips the selection to 5 to 10.
        if (none) {
            lSelAnchor = lSelStart = old;
        } else if (old < lSelAnchor) {
            lSelStart = lSelAnchor;
        }
        lSelEnd = n;
        break;
    case kKeyHome:
    case kKeyUp:
        lSelStart = 0;
        // The mirror case of End: with 5 to 8 selected from anchor 5, Home gives 0 to 5.
        if (none) {
            lSelAnchor = lSelEnd = old;
        } else if (old > lSelAnchor) {
            lSelEnd = lSelAnchor;
        }
        break;
    case kKeyLeft:
        // From position 5 two presses give 4 to 5, then 3 to 5. If the selection lies right of the
        // anchor its end shrinks instead, and on reaching the anchor it becomes empty.
        if (none) {
            lSelAnchor = lSelEnd = old;
            lSelStart = now;
        } else if (now < lSelAnchor) {
            lSelStart = std::max(lSelStart - 1, 0);
        } else if (now > lSelAnchor) {
            lSelEnd = lSelEnd - 1;
        } else {
            lSelStart = lSelEnd = lSelAnchor;
        }
        break;
    case kKeyRight:
        if (none) {
            lSelAnchor = lSelStart = old;
            lSelEnd = now;
        } else if (now < lSelAnchor) {
            lSelStart = lSelStart + 1;
        } else if (now > lSelAnchor) {
            lSelEnd = std::min(lSelEnd + 1, n);
        } else {
            lSelStart = lSelEnd = lSelAnchor;
        }
        break;
    default:
        break;
    }
}

bool CInputBoxWidget::handleEvent(const GuiEvent& event)
{
    // The base handler may destroy this box. The token lives on the stack, so it can be asked
    // afterwards without touching a member.
    const std::weak_ptr<const int> alive = lifeToken();
    CGuiElement::handleEvent(event);
    if (alive.expired() || !bVisible)
        return true;
    bool result = true;
    switch (event.type) {
    case kGuiButtonDown:
        // A press anywhere else takes the focus away, whether the box keeps it on Enter or not.
        if (!bHovered && g_gui.pFocusedInputBox == this) {
            clearSelection();
            lCursor = length();
            g_gui.pFocusedInputBox = nullptr;
        }
        break;
    case kGuiClick:
        postSound(kGuiSoundClick);
        // A press elsewhere has normally taken the focus already; then this box keeps its
        // cursor and selection.
        if (CGuiElement* old = g_gui.pFocusedInputBox) {
            GuiEvent lost{kGuiFocusLost, 0, 0, 0};
            // The box losing the focus handles this event first and may run an action that deletes
            // the clicked box, hence the check before any member is used.
            old->handleEvent(lost);
            if (alive.expired())
                return false;
            clearSelection();
            lCursor = length();
        }
        g_gui.pFocusedInputBox = this;
        result = false;
        break;
    case kGuiMouseEnter:
        postSound(kGuiSoundEnter);
        break;
    case kGuiMouseLeave:
        postSound(kGuiSoundLeave);
        break;
    case kGuiCharacter:
        if (g_gui.pFocusedInputBox == this) {
            if (!typeCharacter(static_cast<char>(event.a), event.c))
                return false;
            result = false;
        }
        break;
    case kGuiKeyDown:
        if (g_gui.pFocusedInputBox == this)
            pressKey(event.a, event.c);
        break;
    default:
        break;
    }
    // Only the local result is read after this call, so it must stay the last use of the box.
    runActionForEvent(event);
    return result;
}

int32_t CInputBoxWidget::drawCursorAndSelection()
{
    const int32_t at = cursor();
    if (lCursor < 0 || lCursor > length())
        return 0;
    int32_t cursorX = textWidth(strText.c_str(), static_cast<size_t>(at)) + 4;
    int32_t scroll = 0;
    const float limit = fWidth - 8.0f;
    // The scroll is negative or 0. In a box 100 wide the limit is 92, so a cursor at 120 gives a
    // scroll of -28 and is drawn at 92.
    if (static_cast<float>(cursorX) > limit) {
        scroll = static_cast<int32_t>(std::trunc(limit - static_cast<float>(cursorX)));
        cursorX += scroll;
    }
    // One blink timer for all boxes: 400 ms in each phase.
    const int32_t t = g_gui.lCursorBlinkTimer;
    // The sum is made unsigned so that the timer wraps instead of overflowing, and the unsigned
    // remainder below stays within 0 to 799.
    g_gui.lCursorBlinkTimer =
        static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(g_gui.lFrameTime));
    const int32_t phase = static_cast<int32_t>(static_cast<uint32_t>(t) % 800u);
    const int32_t cursorLayer = phase <= 400 ? 3 : 2;

    int32_t start = 0, end = 0;
    if (selection(start, end)) {
        const int32_t width = textWidth(strText.c_str() + start, static_cast<size_t>(end - start));
        // The rect takes the width of the selected text before the layer is drawn; a layer 4 that
        // is missing or starts with another kind of element keeps its size.
        if (layers.size() >= 5 && !layers[4].empty() && layers[4].front()->iKind == kGfxRect)
            layers[4].front()->iWidth = width;
        const int32_t before = textWidth(strText.c_str(), static_cast<size_t>(start));
        drawLayer(4, static_cast<float>(before + scroll + 4), 0);
    }
    drawLayer(cursorLayer, static_cast<float>(cursorX), 0);
    return scroll;
}

void CInputBoxWidget::draw(CGuiElement* parent)
{
    layout(parent);
    const bool focused = g_gui.pFocusedInputBox == this;
    drawLayer(bHovered && !focused ? 1 : 0, 0, 0);
    GuiCanvas* canvas = g_gui.pCanvas;
    if (!canvas)
        return;
    canvas->pushClip(static_cast<int32_t>(fX + 4), static_cast<int32_t>(fY), static_cast<int32_t>(fWidth - 4),
                     static_cast<int32_t>(fHeight));
    // This runs before drawText because it yields the text's scroll, and because the selection has
    // to lie beneath the letters.
    const int32_t scroll = focused ? drawCursorAndSelection() : 0;
    drawText(strText.c_str(), iAlign, static_cast<int32_t>(fX) + scroll, static_cast<int32_t>(fY), 0, false);
    canvas->popClip();
}

} // namespace km
