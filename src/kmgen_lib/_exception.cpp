// The error model: try depth and raise, the last-error text, message boxes and the crash log.
#include "kmgen_lib/_exception.h"

#include "platform/Clock.h"
#include "platform/DebugBreak.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace km {
namespace {

_exception::ErrorHook g_errorHook = nullptr;

// Window handed to the platform's message boxes; null until SetMessageBoxWindow() is called.
platform::WindowHandle g_boxWindow = nullptr;
int32_t g_infoBoxMode = 0;
BoxHook g_beforeBox = nullptr;
BoxHook g_afterBox = nullptr;

void CallHook(BoxHook hook)
{
    if (hook)
        hook();
}

// The copy comes from malloc, so its owner has to release it with free, not delete[].
char* DupText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

} // namespace

int32_t _exception::s_tryDepth = 0;

// An unmatched close leaves the depth at 0, so the raise below is only reported to the hook and
// does not throw. That matters because TryScope calls this from its destructor.
void _exception::tryClose()
{
    if (s_tryDepth > 0) {
        --s_tryDepth;
        return;
    }
    raise(_exception("km::_exception::tryClose() called too many times..."));
}

void _exception::raise(const _string& text)
{
    // Hook and depth are read once before the call. A hook that installs another hook or opens a
    // try therefore cannot make this raise act differently from what it was told.
    const ErrorHook hook = g_errorHook;
    const bool thrown = s_tryDepth != 0;
    if (hook)
        hook(text, thrown);
    // The hook has run before the stack unwinds. With no try open the function simply returns, so
    // callers need a sensible path after a raise.
    if (thrown)
        throw _exception(text);
}

void _exception::setErrorHook(ErrorHook hook)
{
    g_errorHook = hook;
}

_exception::ErrorHook _exception::getErrorHook()
{
    return g_errorHook;
}

_errorText::_errorText(const _errorText& other) : m_text(other.m_text ? DupText(other.m_text) : nullptr) {}

_errorText& _errorText::operator=(const _errorText& other)
{
    if (this != &other) {
        // The new copy is made before the old text is released.
        char* copy = other.m_text ? DupText(other.m_text) : nullptr;
        std::free(m_text);
        m_text = copy;
    }
    return *this;
}

_errorText::~_errorText()
{
    std::free(m_text);
}

const char* _errorText::set(const char* fmt, ...)
{
    char work[kBufferSize];
    va_list args;
    va_start(args, fmt);
    // Formatting into the work buffer comes before the free below because an argument may point at
    // the current text, as in set("%s", get()). Longer messages are cut to kBufferSize - 1
    // characters.
    std::vsnprintf(work, sizeof work, fmt ? fmt : "", args);
    va_end(args);
    std::free(m_text);
    m_text = DupText(work);
    return m_text;
}

const char* _errorText::append(const char* fmt, ...)
{
    char work[kBufferSize];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(work, sizeof work, fmt ? fmt : "", args);
    va_end(args);
    // Without an earlier text, append() acts like set().
    if (!m_text) {
        m_text = DupText(work);
        return m_text;
    }
    const size_t oldLen = std::strlen(m_text);
    const size_t addLen = std::strlen(work);
    char* joined = static_cast<char*>(std::malloc(oldLen + addLen + 1));
    std::memcpy(joined, m_text, oldLen);
    // One byte more than the added length brings the terminator along.
    std::memcpy(joined + oldLen, work, addLen + 1);
    std::free(m_text);
    m_text = joined;
    return m_text;
}

void _errorText::clear()
{
    std::free(m_text);
    // Null rather than an empty text, so that hasText() turns false.
    m_text = nullptr;
}

platform::BoxAnswer MessageBoxHooked(const char* text, const char* caption, platform::BoxButtons buttons,
                                     platform::BoxIcon icon)
{
    CallHook(g_beforeBox);
    const platform::BoxAnswer answer = platform::ShowMessageBox(text, caption, buttons, icon, g_boxWindow);
    CallHook(g_afterBox);
    return answer;
}

void ErrorBox(const char* fmt, ...)
{
    static const char kQuestion[] = "\n\nPress yes to continue.\nPress no to break.";
    char text[16384];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
    va_end(args);
    CallHook(g_beforeBox);
    const size_t used = std::strlen(text);
    // The question gets only the room the message left, so a very long message cuts the question
    // instead of overrunning the buffer.
    std::snprintf(text + used, sizeof text - used, "%s", kQuestion);
    const platform::BoxAnswer answer = platform::ShowMessageBox(text, "Error", platform::BoxButtons::YesNo,
                                                                platform::BoxIcon::Error, g_boxWindow);
    // The break comes while the before-box state is still in force; the after-box hook runs once
    // execution continues.
    if (answer == platform::BoxAnswer::No)
        platform::BreakIntoDebugger();
    CallHook(g_afterBox);
}

bool InfoBox(const char* fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
    va_end(args);
    platform::BoxButtons buttons = platform::BoxButtons::Ok;
    if (g_infoBoxMode == 1)
        buttons = platform::BoxButtons::YesNo;
    else if (g_infoBoxMode == 2)
        buttons = platform::BoxButtons::OkCancel;
    CallHook(g_beforeBox);
    const platform::BoxAnswer answer =
        platform::ShowMessageBox(text, "Info", buttons, platform::BoxIcon::None, g_boxWindow);
    CallHook(g_afterBox);
    // Mode 2 compares with Ok like the default mode, so Cancel gives false there.
    return answer == (g_infoBoxMode == 1 ? platform::BoxAnswer::Yes : platform::BoxAnswer::Ok);
}

void SetMessageBoxWindow(platform::WindowHandle window)
{
    g_boxWindow = window;
}

void SetInfoBoxMode(int32_t mode)
{
    g_infoBoxMode = mode;
}

void SetBeforeBoxHook(BoxHook hook)
{
    g_beforeBox = hook;
}

void SetAfterBoxHook(BoxHook hook)
{
    g_afterBox = hook;
}

bool WriteCrashLog(const char* text)
{
    // Append mode keeps the entries of earlier crashes.
    std::FILE* file = std::fopen("crash.txt", "a");
    if (!file)
        return false;
    const platform::LocalTime now = platform::GetLocalTime();
    char date[16];
    char time[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%4d", now.month, now.day, now.year);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    std::fprintf(file, "\n\n--- %s %s -------------------------------------------------------------------\n",
                 date, time);
    if (text)
        std::fputs(text, file);
    // The error flag has to be read before fclose ends the stream. Closing also flushes, so a full
    // disk may show only in its result; as the left operand it runs even when an earlier write
    // failed.
    const bool written = !std::ferror(file);
    return std::fclose(file) == 0 && written;
}

} // namespace km
