// Statement normalisation, word cutting, identifiers and the literal scanners.
#include "zaririvo_lib/ScriptLexer.h"

#include "zaririvo_lib/ScriptCommon.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Prepares statement text for cutting at blanks, then recognises and converts the literals among
// the words. ScriptNormalizeStatement has to run before ScriptCutWords, because the cut sees only
// plain blanks and quoted ones get past it as SCRIPT_PROTECTED_BLANK. ScriptScanLiteral lets the
// literal scanners check the form first; the value helpers it then calls rely on that check and
// only limit the range. No state is kept between calls.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isSignOrDigit(char c)
{
    return isDigit(c) || c == '+' || c == '-';
}

// Decimal digits beyond the int32 range stop at its ends.
int32_t decimalValue(const char* text)
{
    // strtoll itself stops at the ends of long long, so even a very long run of digits reaches the
    // comparisons: 3000000000 becomes INT32_MAX.
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Hex digits are a 32-bit pattern (0xFFFFFFFF is -1); longer numbers stop at 0xFFFFFFFF.
int32_t hexValue(const char* digits)
{
    unsigned long long value = std::strtoull(digits, nullptr, 16);
    if (value > UINT32_MAX)
        value = UINT32_MAX;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

float floatValue(const char* text)
{
    // The range is checked while the value is still a double, because casting a double beyond the
    // float range is undefined; such values become infinities.
    double value = std::strtod(text, nullptr);
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

} // namespace

void ScriptNormalizeStatement(km::_string& text)
{
    char* p = text.getText();
    if (!p)
        return;
    bool inside = false;
    // A quote toggles the state unless a backslash stands right before it, so the blank in "a\" b"
    // is still protected.
    for (size_t i = 0; p[i]; ++i) {
        if (p[i] == '"' && (i == 0 || p[i - 1] != '\\'))
            inside = !inside;
        else if (inside && p[i] == ' ')
            p[i] = SCRIPT_PROTECTED_BLANK;
    }
    for (size_t i = 0; p[i]; ++i) {
        if (p[i] == '\t' || p[i] == '\r' || p[i] == '\n')
            p[i] = ' ';
    }
    text.trim(" \t\r\n");
}

std::vector<km::_string> ScriptCutWords(const char* text)
{
    std::vector<km::_string> words;
    km::_string(text).split(" ", words, true);
    return words;
}

int32_t ScriptIdentifierLength(const char* text)
{
    if (!text || !(isLetter(text[0]) || text[0] == '_'))
        return 0;
    int32_t n = 1;
    while (isLetter(text[n]) || isDigit(text[n]) || text[n] == '_')
        ++n;
    return n;
}

// The identifier has to cover the whole text: "a.b" gives length 1 against 3 and is refused.
bool isIdentifier(const char* text)
{
    if (!text || !text[0])
        return false;
    return ScriptIdentifierLength(text) == static_cast<int32_t>(std::strlen(text)) &&
           ScriptStrICmp(text, "class") != 0;
}

// A sign counts only in first place: "-12" passes, "1-2" fails at index 1.
bool isIntLiteral(const char* text)
{
    if (!text || !isSignOrDigit(text[0]))
        return false;
    for (size_t i = 1; text[i]; ++i) {
        if (!isDigit(text[i]))
            return false;
    }
    return true;
}

bool isHexLiteral(const char* text)
{
    if (!text || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    for (size_t i = 2; text[i]; ++i) {
        if (!isHexDigit(text[i]))
            return false;
    }
    return true;
}

// Exactly one point is needed, after the first character: "1.5" and "-.5" pass, while "12", ".5"
// and "1e5" do not.
bool isFloatLiteral(const char* text)
{
    if (!text || !isSignOrDigit(text[0]) || !text[1])
        return false;
    int points = 0;
    for (size_t i = 1; text[i]; ++i) {
        if (text[i] == '.')
            ++points;
        else if (!isDigit(text[i]))
            return false;
    }
    return points == 1;
}

bool isStringLiteral(const char* text)
{
    if (!text)
        return false;
    size_t n = std::strlen(text);
    // The length check keeps a single quote from serving as both opening and closing mark.
    return n >= 2 && text[0] == '"' && text[n - 1] == '"';
}

ScriptLiteral ScriptScanLiteral(const char* text)
{
    ScriptLiteral literal;
    if (isIntLiteral(text)) {
        literal.kind = ScriptLiteral::INT;
        literal.intValue = decimalValue(text);
    } else if (isHexLiteral(text)) {
        literal.kind = ScriptLiteral::HEX;
        literal.intValue = hexValue(text + 2);
    } else if (isFloatLiteral(text)) {
        literal.kind = ScriptLiteral::FLOAT;
        literal.floatValue = floatValue(text);
    } else if (isStringLiteral(text)) {
        literal.kind = ScriptLiteral::STRING;
        km::_string inner;
        inner.assignN(static_cast<int32_t>(std::strlen(text)) - 2, text + 1);
        literal.text = ScriptLiteralText(inner.getText(), true);
    }
    return literal;
}

km::_string ScriptLiteralText(const char* text, bool processEscapes)
{
    km::_string result(text);
    result.replaceChars("\xFF", ' ');
    if (!processEscapes)
        return result;
    result.replaceAll("\\\"", "\"");
    // Double backslashes are parked as \xFE while the other escapes are replaced. Without this,
    // two backslashes followed by n would lose their second one to the line feed rule instead of
    // ending as a backslash and an n.
    result.replaceAll("\\\\", "\xFE");
    result.replaceAll("\\n", "\n");
    result.replaceAll("\\r", "\r");
    result.replaceAll("\\t", "\t");
    result.replaceAll("\xFE", "\\");
    return result;
}
