// printf-style formatting of script arguments, each conversion checked against its argument's kind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct CScriptFormatArg
{
    enum class Kind { Int, Float, Text };

    static CScriptFormatArg ofInt(int32_t value) { return {Kind::Int, value, 0.0f, nullptr}; }
    static CScriptFormatArg ofFloat(float value) { return {Kind::Float, 0, value, nullptr}; }
    // A null text stands for a string without text and prints as "(null)".
    static CScriptFormatArg ofText(const char* text) { return {Kind::Text, 0, 0.0f, text}; }

    Kind kind = Kind::Int;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    const char* text = nullptr;
};

// Formats like printf with the flags "-+ #0", a width and a precision (digits or '*', taken
// from an int argument), the length modifiers h, hh and l, and the conversions d i u o x X c
// (int), e E f F g G a A (float), s (text) and %%. Arguments behind the last conversion are
// ignored. False, with the reason in error and out unchanged, for a conversion of another kind
// than its argument, a missing argument, an unknown conversion (among them n and p) or a text
// longer than maxLength characters.
bool ScriptFormat(const char* format, const CScriptFormatArg* args, size_t count, size_t maxLength,
                  std::string& out, std::string& error);
// As ScriptFormat, but appends to out: maxLength bounds what is appended, and out is left as it
// was when the arguments do not fit the format.
bool ScriptFormatAppend(const char* format, const CScriptFormatArg* args, size_t count, size_t maxLength,
                        std::string& out, std::string& error);
// As ScriptFormat, but a text that grows past maxLength characters is cut there instead of
// refused; the conversions behind the cut are still checked against their arguments.
bool ScriptFormatCut(const char* format, const CScriptFormatArg* args, size_t count, size_t maxLength,
                     std::string& out, std::string& error);
