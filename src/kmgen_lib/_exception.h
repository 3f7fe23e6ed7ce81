// The library's error model: km::_exception with its try depth and hook, the last-error text.
#pragma once
#include "kmgen_lib/_string.h"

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

    static void tryOpen();
    static void tryClose();
    static bool isTryOpen();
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

} // namespace km
