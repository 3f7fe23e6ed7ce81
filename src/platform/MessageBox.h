// Message boxes: one call answering Yes/No/Ok/Cancel, shown on a display or answered headless.
#pragma once
#include <functional>
#include <string>

namespace platform {

struct AppWindow; // the window layer's window; boxes only pass it on as their owner
using WindowHandle = AppWindow*;

enum class BoxButtons {
    Ok,
    OkCancel,
    YesNo,
};

enum class BoxIcon {
    None,
    Error,
    Warning,
    Info,
};

enum class BoxAnswer {
    Ok,
    Cancel,
    Yes,
    No,
};

struct BoxRequest
{
    std::string text;
    std::string caption;
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::None;
    WindowHandle owner = nullptr;
};

// Answers a box; returns false when it could not show one (then the headless policy answers).
using BoxDisplay = std::function<bool(const BoxRequest& request, BoxAnswer& answer)>;
using BoxCallback = std::function<BoxAnswer(const BoxRequest& request)>;

// Shows the box and returns the button pressed. Order: the test callback when set, else the
// display installed by the window layer, else the headless policy: the text goes to stderr and
// the configured default answers.
BoxAnswer ShowMessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon,
                         WindowHandle owner = nullptr);

// The window layer installs its display once a window system is up; an empty one removes it.
void SetMessageBoxDisplay(BoxDisplay display);
// Tests answer every box themselves; an empty callback restores the normal order.
void SetMessageBoxCallback(BoxCallback callback);
// The headless answer; Yes stands for Ok and No for Cancel where the buttons lack it.
// Defaults to Yes, so a headless run continues past error boxes.
void SetHeadlessBoxAnswer(BoxAnswer answer);

} // namespace platform
