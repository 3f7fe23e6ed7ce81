// Character-level rules of the script language: quoted text, words, identifiers, literal scanners.
#pragma once
#include "kmgen_lib/_string.h"

#include <cstdint>
#include <vector>

// Stands for a blank inside a string literal while a statement is cut into words.
constexpr char SCRIPT_PROTECTED_BLANK = '\xFF';

// Blanks inside quoted text become protected blanks; tabs, carriage returns and line feeds become
// blanks; leading and trailing blanks are removed.
void ScriptNormalizeStatement(km::_string& text);

// The words of a normalised statement: maximal runs of characters other than the blank.
std::vector<km::_string> ScriptCutWords(const char* text);

// Length of the identifier (letter or underscore, then letters, digits, underscores) at text;
// 0 when none starts there.
int32_t ScriptIdentifierLength(const char* text);

// A name a declaration may introduce: an identifier that is not "class" (any letter case).
bool isIdentifier(const char* text);

bool isIntLiteral(const char* text);
bool isHexLiteral(const char* text);
bool isFloatLiteral(const char* text);
bool isStringLiteral(const char* text);

// One operand text recognised as a literal, trying integer, hexadecimal, float and string in turn.
struct ScriptLiteral
{
    enum Kind { NONE, INT, HEX, FLOAT, STRING };
    Kind kind = NONE;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    km::_string text;
};
ScriptLiteral ScriptScanLiteral(const char* text);

// The text of a string literal as it is compiled: protected blanks back to blanks and, when asked,
// the escapes \" \\ \n \r \t replaced.
km::_string ScriptLiteralText(const char* text, bool processEscapes);
