// Case-insensitive name comparison and the assertion report of the script library.
#include "zaririvo_lib/ScriptCommon.h"

#include "kmgen_lib/_exception.h"
#include "platform/TextCase.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Compares names character by character after folding their case, and sends failed-check reports
// to one program-wide hook, or to stderr while that hook is null.
ScriptAssertionHook assertionHook = nullptr;

int folded(const char* c)
{
    // Going through unsigned char puts the result in 0 to 255, so no byte turns negative where
    // char is signed.
    return static_cast<unsigned char>(platform::FoldCase(*c));
}

} // namespace

int ScriptStrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const int ca = folded(a);
        const int cb = folded(b);
        // "ab" against "abc" stops at 0 - 'c', which is negative.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

void SetScriptAssertionHook(ScriptAssertionHook hook)
{
    assertionHook = hook;
}

void ReportScriptAssertion(const char* source, const char* function, int line)
{
    if (assertionHook) {
        assertionHook(source, function, line);
        return;
    }
    std::fprintf(stderr, "[E] assertion: %s, %s (%d)\n", source, function, line);
}

void ScriptRaiseError(const char* fmt, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, fmt);
    // Longer texts are cut to 1023 characters plus the terminator.
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    km::_exception::raise(km::_string(buffer));
}
