// Plain text scans that take statement texts apart: brackets, calls, arguments, strings and masks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// "Outside strings" means outside double-quoted literals; a quote right after a backslash neither
// opens nor closes one. Bracket pairs are given as texts of opening and closing characters in
// turn, "()[]" for parentheses and square brackets.

// text must begin with "(", "[" or "{": the bracket that closes it, nesting the three kinds (up to
// 255 deep) outside strings. Null when text begins with no bracket, a closing bracket of the wrong
// kind comes first, or none closes it.
const char* matchBracket(const char* text);

// 'name(list)': the text before the first "(" (trimmed) is a name without blanks and the bracket
// that closes that "(" is the last character. Tabs and line breaks count as blanks.
bool isCallText(const char* text, std::string& name);

// The i-th (from 0) argument of a call text: split at commas at depth 1 of the first bracket
// pair, outside strings, trimmed. False when there is none; for i = 0 also when it is empty.
bool getCallArgument(std::string& out, const char* text, int32_t i);
// Every argument getCallArgument gives, in order.
std::vector<std::string> getCallArguments(const char* text);

// The first identifier (letter or "_", then letters, digits, "_") outside strings and its length;
// null when there is none.
const char* findIdentifier(const char* text, int32_t& length);

// The parts before and after the last "." that lies outside parentheses and square brackets;
// false when there is no such ".".
bool splitObjectPath(const char* text, std::string& out);
bool splitMemberName(std::string& out, const char* text);

// Outside strings and at bracket depth 0 (the brackets themselves count as inside), mode 0
// replaces the characters that are in the set, mode 1 those that are not.
void maskOutsideBrackets(int mode, const char* pairs, std::string& text, const char* set, char replacement);
// The same for the characters at bracket depth above 0, the brackets included, without regard to
// strings.
void maskInsideBrackets(int mode, const char* pairs, std::string& text, const char* set, char replacement);
// Every character of every string literal, the quotes included, becomes the replacement.
void maskStrings(std::string& text, char replacement, char quote = '"', char escape = '\\');
// Inside a string, two quotes written together (the first not escaped) are removed, so that
// neighbouring literals become one.
void joinAdjacentStrings(std::string& text);
// While the text begins with the pair's opening character, ends with its closing one and the
// first bracket is closed by the last, both are removed.
void stripOuterBrackets(std::string& text, const char* pair);
// Outside strings, the blanks before and after each of the characters are removed.
void trimAroundChars(std::string& text, const char* chars);
// Every occurrence of find outside strings is replaced.
void replaceOutsideStrings(std::string& text, const char* find, const char* replace);
// Leading and trailing blanks, tabs, carriage returns and line feeds are removed.
void trimStatement(std::string& text);
