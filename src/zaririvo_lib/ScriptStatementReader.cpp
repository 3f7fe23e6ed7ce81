// The statement reader of the compile driver: cuts a source text into statements.
#include "zaririvo_lib/ScriptStatementReader.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace {

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// stop points at the character that ended the scan, not behind it. The distance from the start is
// therefore the statement's length without its terminator, and the caller can continue at the
// terminator.
struct ScanResult
{
    const char* stop;
    int32_t result;
};

// Finds where the statement starting at start ends (see readStatement).
ScanResult scanStatement(const char* start, bool preprocessor)
{
    const char* q = start;
    if (preprocessor) {
        // Neither quotes nor ";" nor braces count in a preprocessor line, so "#define X {1;2}"
        // stays in one piece up to its line break.
        while (*q && !isLineBreak(*q))
            ++q;
        return {q, q == start ? SRS_END : SRS_STATEMENT};
    }
    bool inString = false;
    bool lineComment = false;
    bool blockComment = false;
    // The comment states are tested first, so that quotes, braces and ";" inside a comment neither
    // toggle inString nor end the statement.
    for (; *q; ++q) {
        const char c = *q;
        if (lineComment) {
            if (!isLineBreak(c))
                continue;
            lineComment = false;
        } else if (blockComment) {
            if (c == '*' && q[1] == '/') {
                blockComment = false;
                ++q;
            }
            continue;
        } else if (c == '/' && q[1] == '/') {
            lineComment = true;
            ++q;
            continue;
        } else if (c == '/' && q[1] == '*') {
            blockComment = true;
            ++q;
            continue;
        } else if (c == '"' && (q == start || q[-1] != '\\')) {
            inString = !inString;
            continue;
        }
        if (inString) {
            // A string has to close on its own line. stop is left on the line break, so the caller
            // gets the text up to the point where the string broke off.
            if (isLineBreak(c))
                return {q, SRS_LINEBREAK_IN_STRING};
            continue;
        }
        // The terminator is not part of the text: "a = 1; b" stops at the ";" with a length of 5.
        if (c == '{' || c == '}' || c == ';')
            return {q, SRS_STATEMENT};
    }
    // Text that runs to the end of the source without a terminator still counts as a statement;
    // only an empty rest gives SRS_END.
    return {q, q == start ? SRS_END : SRS_STATEMENT};
}

// Removes "//" up to and including the line feed and "/*" up to and including "*/", whichever
// begins first, so that a marker inside the other kind of comment goes with it. A comment that
// is not closed runs to the end of the text.
std::string removeComments(const char* text)
{
    std::string out;
    for (const char* p = text; *p;) {
        if (p[0] == '/' && p[1] == '/') {
            const char* end = std::strchr(p + 2, '\n');
            p = end ? end + 1 : p + std::strlen(p);
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            out += *p++;
        }
    }
    return out;
}

} // namespace

int32_t readStatement(km::_string& buffer, const char*& pos)
{
    const char* p = pos;
    // The previous call leaves pos on its terminating ";", which is passed here so that it does
    // not give an empty statement.
    while (*p == ';')
        ++p;
    if (*p == '{' || *p == '}') {
        buffer.assignN(1, p);
        pos = p + 1;
        return SRS_STATEMENT;
    }
    // Only a "#" that is the very first character counts. Blanks are not passed here, so
    // skipToStatement has to run first or an indented "#" line is cut like ordinary code.
    const ScanResult scan = scanStatement(p, *p == '#');
    if (scan.result == SRS_END) {
        buffer.assign("");
        pos = scan.stop;
        return SRS_END;
    }
    const ptrdiff_t length = scan.stop - p;
    // The length is measured with the comments still in the text, so a long comment counts towards
    // the limit. The test comes before the first write to buffer and pos on this path.
    if (length > SCRIPT_MAX_STATEMENT)
        return SRS_TOO_LONG;
    buffer.assignN(static_cast<int32_t>(length), p);
    // After a line break inside a string the raw text is kept, comments included.
    if (scan.result == SRS_STATEMENT)
        buffer.assign(removeComments(buffer.c_str()).c_str());
    pos = scan.stop;
    return scan.result;
}

const char* skipToStatement(const char* pos, int32_t* lineBreaks)
{
    const char* p = pos;
    while (*p) {
        if (*p == ' ' || *p == '\t' || isLineBreak(*p) || *p == ';') {
            ++p;
        } else if (p[0] == '/' && p[1] == '/') {
            // Stops on the line break itself; the next turn of the outer loop passes it like a
            // blank.
            while (*p && !isLineBreak(*p))
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            break;
        }
    }
    // Counts over the whole stretch passed, so breaks inside block comments are included. The
    // count is added, which lets a caller keep a running line number over many calls.
    if (lineBreaks)
        *lineBreaks += countLineBreaks(pos, p);
    return p;
}

int32_t countLineBreaks(const char* begin, const char* end)
{
    int32_t count = 0;
    for (const char* p = begin; p < end; ++p) {
        // A CR directly before an LF is left to the LF: "a\r\nb\rc" gives 2. The test p + 1 >= end
        // keeps the look ahead inside the range, so a CR in last place counts by itself.
        if (*p == '\n' || (*p == '\r' && (p + 1 >= end || p[1] != '\n')))
            ++count;
    }
    return count;
}
