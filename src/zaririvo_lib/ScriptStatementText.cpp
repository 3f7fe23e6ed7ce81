// Text scans on statement texts: bracket matching, call forms, string masks, operator rewriting.
#include "zaririvo_lib/ScriptStatementText.h"

#include <cstring>

namespace {

constexpr int MAX_BRACKET_DEPTH = 255;

bool isQuoteAt(const std::string& text, size_t i)
{
    return text[i] == '"' && (i == 0 || text[i - 1] != '\\');
}

bool isQuoteAt(const char* text, size_t i)
{
    return text[i] == '"' && (i == 0 || text[i - 1] != '\\');
}

bool isIdentStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentChar(char c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9');
}

bool inSet(const char* set, char c)
{
    // strchr also finds the terminating zero of the set, so without the first test a zero
    // character would belong to every set.
    return c != 0 && std::strchr(set, c) != nullptr;
}

// The position of c in the pair text, or -1; even positions open, odd ones close.
int pairIndex(const char* pairs, char c)
{
    const char* p = inSet(pairs, c) ? std::strchr(pairs, c) : nullptr;
    return p ? static_cast<int>(p - pairs) : -1;
}

// Index of the first "(" outside strings, or npos.
size_t firstOpenParen(const char* text)
{
    bool inside = false;
    for (size_t i = 0; text[i]; ++i) {
        if (isQuoteAt(text, i))
            inside = !inside;
        else if (!inside && text[i] == '(')
            return i;
    }
    return std::string::npos;
}

void trimBlanks(std::string& text)
{
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) {
        text.clear();
        return;
    }
    // A character other than a blank is known to exist here, so the search from the back cannot
    // fail.
    size_t end = text.find_last_not_of(' ');
    text = text.substr(begin, end - begin + 1);
}

// Position of the last "." outside strings, parentheses and square brackets, or npos.
size_t lastTopLevelPoint(const char* text)
{
    size_t found = std::string::npos;
    int depth = 0;
    bool inside = false;
    for (size_t i = 0; text[i]; ++i) {
        char c = text[i];
        if (isQuoteAt(text, i))
            inside = !inside;
        else if (inside)
            continue;
        else if (c == '(' || c == '[')
            ++depth;
        else if (c == ')' || c == ']')
            --depth;
        else if (c == '.' && depth == 0)
            found = i;
    }
    return found;
}

} // namespace

const char* matchBracket(const char* text)
{
    static const char pairs[] = "()[]{}";
    if (!text || pairIndex(pairs, text[0]) < 0 || pairIndex(pairs, text[0]) % 2 != 0)
        return nullptr;
    // A stack of the closing characters still awaited, innermost last. For "(a[1])" it grows to
    // ")" and "]", the "]" at index 4 pops one, and the ")" at index 5 empties it and is the
    // result.
    char expected[MAX_BRACKET_DEPTH];
    int depth = 0;
    bool inside = false;
    for (size_t i = 0; text[i]; ++i) {
        if (isQuoteAt(text, i)) {
            inside = !inside;
            continue;
        }
        if (inside)
            continue;
        int k = pairIndex(pairs, text[i]);
        if (k < 0)
            continue;
        if (k % 2 == 0) {
            // Tested before the write, as expected has no room for another entry.
            if (depth == MAX_BRACKET_DEPTH)
                return nullptr;
            expected[depth++] = pairs[k + 1];
        } else {
            if (depth == 0 || expected[depth - 1] != text[i])
                return nullptr;
            if (--depth == 0)
                return text + i;
        }
    }
    return nullptr;
}

bool isCallText(const char* text, std::string& name)
{
    if (!text)
        return false;
    // Works on a copy, so that line breaks can be turned into blanks without touching the caller's
    // text. The pointers compared below all point into this copy, which must not change between
    // the two matches.
    std::string work(text);
    for (char& c : work) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    trimBlanks(work);
    size_t open = firstOpenParen(work.c_str());
    if (open == std::string::npos)
        return false;
    const char* close = matchBracket(work.c_str() + open);
    // The bracket has to close at the very end: in "f(1)+g(2)" the first "(" closes at index 3, so
    // the text is an expression and not a call.
    if (!close || close != work.c_str() + work.size() - 1)
        return false;
    std::string candidate = work.substr(0, open);
    trimBlanks(candidate);
    if (candidate.find(' ') != std::string::npos)
        return false;
    // Written only on success; on every false return the caller's name stays as it was.
    name = candidate;
    return true;
}

bool getCallArgument(std::string& out, const char* text, int32_t i)
{
    if (!text || i < 0)
        return false;
    size_t open = firstOpenParen(text);
    if (open == std::string::npos)
        return false;
    int depth = 0;
    bool inside = false;
    int32_t index = 0;
    size_t start = open + 1;
    // Starts on the "(" itself, which raises the depth to 1. For "f(a, g(b,c))" and i = 1 the
    // comma at index 3 ends argument 0, the one at index 8 is at depth 2 and is ignored, and the
    // last ")" ends the argument "g(b,c)".
    for (size_t k = open; text[k]; ++k) {
        char c = text[k];
        if (isQuoteAt(text, k)) {
            inside = !inside;
            continue;
        }
        if (inside)
            continue;
        bool ends = false;
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            // Only the bracket that brings the depth back to 0 ends the last argument; inner ones
            // belong to the argument's text.
            ends = --depth == 0;
        } else if (c == ',' && depth == 1) {
            ends = true;
        }
        if (!ends)
            continue;
        if (index == i) {
            out.assign(text + start, k - start);
            for (char& ch : out) {
                if (ch == '\t' || ch == '\r' || ch == '\n')
                    ch = ' ';
            }
            trimBlanks(out);
            // "f()" would otherwise have one empty argument. A later empty one is accepted, so
            // "f(a,)" has two. out has been overwritten even when this returns false.
            return !(i == 0 && out.empty());
        }
        // The list is closed and has fewer than i + 1 arguments; text behind the closing bracket
        // is not looked at.
        if (depth == 0)
            return false;
        ++index;
        start = k + 1;
    }
    return false;
}

std::vector<std::string> getCallArguments(const char* text)
{
    std::vector<std::string> arguments;
    std::string argument;
    // Each turn scans the text again from its start, so the cost grows with the number of
    // arguments times the length.
    for (int32_t i = 0; getCallArgument(argument, text, i); ++i)
        arguments.push_back(argument);
    return arguments;
}

const char* findIdentifier(const char* text, int32_t& length)
{
    if (!text)
        return nullptr;
    bool inside = false;
    for (size_t i = 0; text[i]; ++i) {
        if (isQuoteAt(text, i)) {
            inside = !inside;
            continue;
        }
        if (inside || !isIdentStart(text[i]))
            continue;
        size_t n = 1;
        // Needs no bound of its own: the terminating zero is not an identifier character and ends
        // the loop. length is set only when an identifier is found.
        while (isIdentChar(text[i + n]))
            ++n;
        length = static_cast<int32_t>(n);
        return text + i;
    }
    return nullptr;
}

bool splitObjectPath(const char* text, std::string& out)
{
    size_t point = text ? lastTopLevelPoint(text) : std::string::npos;
    if (point == std::string::npos)
        return false;
    // The part is copied as it stands, blanks included, and out is left alone when there is no
    // point. splitMemberName keeps to the same rules.
    out.assign(text, point);
    return true;
}

bool splitMemberName(std::string& out, const char* text)
{
    size_t point = text ? lastTopLevelPoint(text) : std::string::npos;
    if (point == std::string::npos)
        return false;
    out.assign(text + point + 1);
    return true;
}

void maskOutsideBrackets(int mode, const char* pairs, std::string& text, const char* set, char replacement)
{
    int depth = 0;
    bool inside = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (isQuoteAt(text, i)) {
            inside = !inside;
            continue;
        }
        if (inside)
            continue;
        int k = pairIndex(pairs, c);
        // Brackets are passed before the replacement, so they survive in both modes. With "()",
        // mode 0, the set "," and a blank as replacement, "a,b(c,d)" becomes "a b(c,d)".
        if (k >= 0) {
            depth += (k % 2 == 0) ? 1 : -1;
            continue;
        }
        // The comparison turns the set test round for mode 1: mode 0 replaces when inSet is true,
        // any other mode when it is false.
        if (depth == 0 && inSet(set, c) == (mode == 0))
            text[i] = replacement;
    }
}

void maskInsideBrackets(int mode, const char* pairs, std::string& text, const char* set, char replacement)
{
    int depth = 0;
    for (char& c : text) {
        int k = pairIndex(pairs, c);
        bool opens = k >= 0 && k % 2 == 0;
        bool closes = k >= 0 && k % 2 == 1;
        // The depth rises before the replacement and falls after it, so that both brackets are
        // treated as inside. With "()", mode 1, the set "," and "_", the text "a(b,c)" becomes
        // "a__,__".
        if (opens)
            ++depth;
        if (depth > 0 && inSet(set, c) == (mode == 0))
            c = replacement;
        // A closing bracket without an opening one is ignored; a negative depth would hide the
        // next opening bracket.
        if (closes && depth > 0)
            --depth;
    }
}

// Characters are replaced one for one, so the text keeps its length and a position found in the
// masked text also fits the original.
void maskStrings(std::string& text, char replacement, char quote, char escape)
{
    bool inside = false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool isQuote = text[i] == quote && (i == 0 || text[i - 1] != escape);
        if (isQuote) {
            inside = !inside;
            text[i] = replacement;
        } else if (inside) {
            text[i] = replacement;
        }
    }
}

void joinAdjacentStrings(std::string& text)
{
    bool inside = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isQuoteAt(text, i))
            continue;
        // This quote closes a string and the next one opens another. In "ab""cd", quotes included,
        // the two middle quotes go and inside stays true, since the joined string is still open.
        if (inside && i + 1 < text.size() && text[i + 1] == '"') {
            text.erase(i, 2);
            // Makes up for the loop's ++i, so that the character that moved into this place is
            // examined too. i is above 0 here, because an opening quote came before.
            --i;
            continue;
        }
        inside = !inside;
    }
}

void stripOuterBrackets(std::string& text, const char* pair)
{
    while (text.size() >= 2 && text.front() == pair[0] && text.back() == pair[1]) {
        const char* close = matchBracket(text.c_str());
        // "((a))" loses both pairs, while "(a)+(b)" stays, as its first bracket closes before the
        // end. A pair that matchBracket does not know gives null and also ends the loop.
        if (close != text.c_str() + text.size() - 1)
            return;
        text = text.substr(1, text.size() - 2);
    }
}

void trimAroundChars(std::string& text, const char* chars)
{
    std::string out;
    out.reserve(text.size());
    bool inside = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool quote = isQuoteAt(text, i);
        // Inside a string only the quote that closes it can trim, so in "b , c" written as a
        // literal the blanks around the comma stay.
        bool trims = inSet(chars, c) && (quote || !inside);
        // Blanks are trimmed on the outer side of a quote only: before it when it opens a
        // string, after it when it closes one.
        bool before = trims && !inside;
        // Both flags need the state from before this character and must be worked out before
        // inside is toggled.
        bool after = trims && (!quote || inside);
        if (quote)
            inside = !inside;
        if (before) {
            // Blanks in front have already been copied, so they are taken off the result again;
            // blanks behind are skipped in the source instead. "a , b" with "," becomes "a,b".
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
        }
        out.push_back(c);
        if (after) {
            while (i + 1 < text.size() && text[i + 1] == ' ')
                ++i;
        }
    }
    text.swap(out);
}

void replaceOutsideStrings(std::string& text, const char* find, const char* replace)
{
    size_t findLength = std::strlen(find);
    // An empty find would match at every position without moving i on, and the loop would not end.
    if (findLength == 0)
        return;
    std::string out;
    out.reserve(text.size());
    bool inside = false;
    for (size_t i = 0; i < text.size();) {
        if (isQuoteAt(text, i)) {
            inside = !inside;
            out.push_back(text[i++]);
            continue;
        }
        if (!inside && text.compare(i, findLength, find) == 0) {
            out.append(replace);
            // Continues behind the match in the source, so the inserted text is not searched and
            // replace may contain find. Matching ignores word borders: "or" is also found in
            // "for".
            i += findLength;
            continue;
        }
        out.push_back(text[i++]);
    }
    text.swap(out);
}

void trimStatement(std::string& text)
{
    static const char blanks[] = " \t\r\n";
    size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) {
        text.clear();
        return;
    }
    size_t end = text.find_last_not_of(blanks);
    text = text.substr(begin, end - begin + 1);
}
