// Message boxes: test callback, window-layer display, or the headless stderr policy.
#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

// Guards the three settings below: the setters replace them and ShowMessageBox copies them, each
// under this lock.
std::mutex g_lock;
BoxDisplay g_display;
BoxCallback g_callback;
BoxAnswer g_headlessAnswer = BoxAnswer::Yes;

// Fits an answer to the buttons actually offered.
BoxAnswer FitAnswer(BoxAnswer answer, BoxButtons buttons)
{
    // Yes and Ok count as agreement, the rest as refusal. So Yes on an OkCancel box becomes Ok,
    // and Cancel on a YesNo box becomes No.
    const bool positive = answer == BoxAnswer::Yes || answer == BoxAnswer::Ok;
    switch (buttons) {
    case BoxButtons::YesNo:
        return positive ? BoxAnswer::Yes : BoxAnswer::No;
    case BoxButtons::OkCancel:
        return positive ? BoxAnswer::Ok : BoxAnswer::Cancel;
    case BoxButtons::Ok:
        break;
    }
    return BoxAnswer::Ok;
}

const char* AnswerName(BoxAnswer answer)
{
    switch (answer) {
    case BoxAnswer::Ok:
        return "Ok";
    case BoxAnswer::Cancel:
        return "Cancel";
    case BoxAnswer::Yes:
        return "Yes";
    case BoxAnswer::No:
        return "No";
    }
    return "?";
}

} // namespace

BoxAnswer ShowMessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon,
                         WindowHandle owner)
{
    BoxRequest request;
    // A std::string must not be built from a null pointer, so null text or caption becomes empty.
    request.text = text ? text : "";
    request.caption = caption ? caption : "";
    request.buttons = buttons;
    request.icon = icon;
    request.owner = owner;

    // The settings are copied under the lock but called after it is released. The mutex is not
    // recursive, so a callback or display that opened another box or changed a setting would
    // otherwise deadlock.
    BoxCallback callback;
    BoxDisplay display;
    BoxAnswer headless;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        callback = g_callback;
        display = g_display;
        headless = g_headlessAnswer;
    }
    if (callback)
        return FitAnswer(callback(request), buttons);
    // The display starts from the headless answer, so one that returns true without writing an
    // answer yields that.
    BoxAnswer answer = headless;
    if (display && display(request, answer))
        return FitAnswer(answer, buttons);
    // Starts from the headless setting again, because a display that returned false may already
    // have changed the answer.
    answer = FitAnswer(headless, buttons);
    std::fprintf(stderr, "[%s] %s\n[%s] answered %s (no display)\n", request.caption.c_str(),
                 request.text.c_str(), request.caption.c_str(), AnswerName(answer));
    return answer;
}

void SetMessageBoxDisplay(BoxDisplay display)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_display = std::move(display);
}

void SetMessageBoxCallback(BoxCallback callback)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_callback = std::move(callback);
}

void SetHeadlessBoxAnswer(BoxAnswer answer)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_headlessAnswer = answer;
}

} // namespace platform
