// The error model: try depth, raise, error hook and the last-error text.
#include "kmgen_lib/_exception.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace km {
namespace {

int32_t g_tryDepth = 0;
_exception::ErrorHook g_errorHook = nullptr;

char* DupText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

} // namespace

void _exception::tryOpen()
{
    ++g_tryDepth;
}

void _exception::tryClose()
{
    if (g_tryDepth > 0) {
        --g_tryDepth;
        return;
    }
    raise(_exception("km::_exception::tryClose() called too many times..."));
}

bool _exception::isTryOpen()
{
    return g_tryDepth != 0;
}

void _exception::raise(const _string& text)
{
    const ErrorHook hook = g_errorHook;
    const bool thrown = g_tryDepth != 0;
    if (hook)
        hook(text, thrown);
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
    if (!m_text) {
        m_text = DupText(work);
        return m_text;
    }
    const size_t oldLen = std::strlen(m_text);
    const size_t addLen = std::strlen(work);
    char* joined = static_cast<char*>(std::malloc(oldLen + addLen + 1));
    std::memcpy(joined, m_text, oldLen);
    std::memcpy(joined + oldLen, work, addLen + 1);
    std::free(m_text);
    m_text = joined;
    return m_text;
}

void _errorText::clear()
{
    std::free(m_text);
    m_text = nullptr;
}

} // namespace km
