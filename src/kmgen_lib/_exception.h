// The library's error model: km::_exception, the last-error text, message boxes, the crash log.
#pragma once
#include "kmgen_lib/_string.h"
#include "platform/MessageBox.h"

namespace km {

// The library's exception. It is raised through raise(): inside an open km try it is thrown,
// outside it is only reported through the error hook and the caller carries on.
class _exception : public _string
{
public:
    // Called by every raise with the text and whether it is being thrown.
    using ErrorHook = void (*)(const _string& text, bool thrown);

    _exception() = default;
    explicit _exception(const char* text) : _string(text) {}
    explicit _exception(const _string& text) : _string(text) {}
    ~_exception() override = default;
    _exception(const _exception&) = default;
    _exception(_exception&&) noexcept = default;
    _exception& operator=(const _exception&) = default;
    _exception& operator=(_exception&&) noexcept = default;

    static void tryOpen() { ++s_tryDepth; }
    static void tryClose();
    // Asked before every compiled script expression: inline.
    static bool isTryOpen() { return s_tryDepth != 0; }
    // Returns only when no km try is open.
    static void raise(const _string& text);
    static void setErrorHook(ErrorHook hook);
    static ErrorHook getErrorHook();

    // Opens a km try for its lifetime, so the depth stays right whatever leaves the block.
    class TryScope
    {
    public:
        TryScope() { tryOpen(); }
        ~TryScope() { tryClose(); }
        TryScope(const TryScope&) = delete;
        TryScope& operator=(const TryScope&) = delete;
    };

private:
    static int32_t s_tryDepth;
};

// The last failure of a component, kept as a heap copy of the formatted message.
class _errorText
{
public:
    static constexpr size_t kBufferSize = 16384;

    _errorText() = default;
    _errorText(const _errorText& other);
    _errorText& operator=(const _errorText& other);
    virtual ~_errorText();

    const char* set(const char* fmt, ...) KM_PRINTF(2, 3);
    const char* append(const char* fmt, ...) KM_PRINTF(2, 3);
    // Never null: an empty text when there is none.
    const char* get() const { return m_text ? m_text : ""; }
    bool hasText() const { return m_text != nullptr; }
    void clear();

private:
    char* m_text = nullptr;
};

// Message boxes, each bracketed by the before-box and after-box hooks that the application
// installs (it switches a full-screen device to dialog mode around them).
using BoxHook = void (*)();

platform::BoxAnswer MessageBoxHooked(const char* text, const char* caption, platform::BoxButtons buttons,
                                     platform::BoxIcon icon = platform::BoxIcon::None);
// Error box with Yes (continue) and No (break into the debugger).
void ErrorBox(const char* fmt, ...) KM_PRINTF(1, 2);
// Info box with the buttons of the box mode; true for Yes (mode 1) or OK (other modes).
bool InfoBox(const char* fmt, ...) KM_PRINTF(1, 2);
void SetMessageBoxWindow(platform::WindowHandle window);
// 1 Yes/No, 2 OK/Cancel, any other value OK only.
void SetInfoBoxMode(int32_t mode);
void SetBeforeBoxHook(BoxHook hook);
void SetAfterBoxHook(BoxHook hook);

// Appends a dated entry to "crash.txt" in the working folder; false when it cannot be written.
bool WriteCrashLog(const char* text);

} // namespace km
