// The statement reader of the compile driver: cuts a source text into statements.
#pragma once
#include "kmgen_lib/_string.h"

#include <cstdint>

// Longest statement the reader hands out; longer ones stop the compile.
constexpr int32_t SCRIPT_MAX_STATEMENT = 4000;

// Results of readStatement.
constexpr int32_t SRS_STATEMENT = 1;
constexpr int32_t SRS_END = 2;
constexpr int32_t SRS_LINEBREAK_IN_STRING = 3;
constexpr int32_t SRS_TOO_LONG = 4;

// Reads the statement at pos into buffer and moves pos behind it (a terminating ";" stays for
// skipToStatement, a terminating brace is the next statement). "{" and "}" are statements of their
// own; a preprocessor statement ("#...") ends at the line end. Comments are removed from the text.
// SRS_TOO_LONG leaves buffer and pos untouched.
int32_t readStatement(km::_string& buffer, const char*& pos);

// The first character of the next statement: blanks, line breaks, ";" and comments are passed.
// When lineBreaks is given, the line breaks passed are added to it.
const char* skipToStatement(const char* pos, int32_t* lineBreaks = nullptr);

// Line breaks in [begin, end): LF, CR LF and a lone CR count once each.
int32_t countLineBreaks(const char* begin, const char* end);
