// Keyboard input of the debug text windows: list keys, the input box's edit keys, dispatch to the
// panes of a layout, and commands that travel up the layout tree.
#pragma once
#include "platform/Window.h"

#include <cstdint>

namespace km {

class _txtWnd;

class _txtInput
{
public:
    virtual ~_txtInput() = default;
    // True when the message was used.
    virtual bool handleMessage(platform::WindowHandle window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam);
    // Hands the text to the nearest ancestor window with a handler; 0 when there is none.
    virtual int32_t command(const char* text);

    // Offers the message to the handler of every pane of this handler's layout, in pane order.
    bool dispatch(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    _txtWnd* window = nullptr;
};

// Cursor moves and scrolling in a list window; Ctrl comes from ModifierKeyState.
class _txtListInput : public _txtInput
{
public:
    bool handleMessage(platform::WindowHandle window, uint32_t message, uintptr_t wParam,
                       intptr_t lParam) override;
};

// Editing in an input box (`_txtLogWnd`), falling back to the list keys.
class _txtEditInput : public _txtListInput
{
public:
    bool handleMessage(platform::WindowHandle window, uint32_t message, uintptr_t wParam,
                       intptr_t lParam) override;
};

class _txtDispatchInput : public _txtInput
{
public:
    bool handleMessage(platform::WindowHandle window, uint32_t message, uintptr_t wParam,
                       intptr_t lParam) override
    {
        return dispatch(window, message, wParam, lParam);
    }
};

} // namespace km
