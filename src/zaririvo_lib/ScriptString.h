// The members of the script class "string" and the text operations behind them.
#pragma once
#include "zaririvo_lib/ScriptFunctionTable.h"
#include "kmgen_lib/_string.h"

// The separators of getWordCount and getToken when the script names none.
constexpr const char* SCRIPT_DEFAULT_SEPARATORS = " \n\t";
// The longest text string.create and string.append make.
constexpr int32_t SCRIPT_MAX_FORMATTED = 16383;

// string.compare: 1 when text matches the pattern. A pattern ending in '*' matches every text
// that starts with the characters before it; case is ignored unless caseSensitive. False when
// either is null.
bool ScriptStringMatches(const char* text, const char* pattern, bool caseSensitive);
// The number of non-empty fields of text between separator characters.
int32_t ScriptStringFieldCount(const char* text, const char* separators);
// Field n (from 0) of those; false when there is none.
bool ScriptStringField(const char* text, int32_t n, const char* separators, km::_string& field);
// The decimal number the text starts with (blanks skipped, optional sign); the int32 range bounds it.
int32_t ScriptStringToLong(const char* text);
float ScriptStringToFloat(const char* text);
// The character at index as a signed byte; 0 outside the text.
int32_t ScriptStringCharAt(const char* text, int32_t index);

// Registers the fourteen members "string.create" ... "string.isFloat", then the function
// "string::getdoublequote"; stops at the first refusal.
bool ScriptRegisterStringFunctions(CScriptFunctionTable& functions);
