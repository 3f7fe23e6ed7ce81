// The grammar-file tokenizer: reading, "#include" expansion, tokens, typed requests and error reports.
#include "kmgen_lib/GrammarFile.h"

#include "kmgen_lib/textItemDb.h"
#include "platform/DebugOutput.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <optional>

namespace km {

// Turns a grammar text file into a stream of tokens with their line and column. Opening a file
// loads it into one buffer and runs a first pass over its tokens, which puts the text of included
// files in place of their "#include" directives; the cursor then returns to the start for the
// grammar's own reading. The typed requests and findSymbol read through nextToken, which moves the
// shared cursor and keeps its last state for ungetToken. Reading errors are thrown as
// ParseException, while those the include pass reports go to a file and make open fail.
CTextItemDb* GuiTextDb = nullptr;

namespace {

constexpr const char* kParseErrorFile = "GUI\\parse_error.txt";

// A line end is not among these, because nextToken handles it apart to count lines.
bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The leading decimal integer of the text, 0 when there is none; out-of-range values saturate.
int32_t leadingInteger(const char* text)
{
    errno = 0;
    // strtol saturates to the range of long, which can be wider than 32 bits; the clamp then makes
    // 3000000000 come out as 2147483647 instead of wrapping in the cast.
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

} // namespace

ParseException::ParseException(int32_t column, const char* message, int32_t line, const char* token)
    : line(line), column(column), message(message ? message : ""), token(token ? token : "")
{
    // The members are used for the two strings because the parameters of the same name may be
    // null.
    text.format("\n(%d,%d) : '%s' : %s", line, column, this->token.c_str(), this->message.c_str());
}

CGrammarFile::CGrammarFile(const char* name, int includeLevel)
{
    open(name, includeLevel);
}

void CGrammarFile::clear()
{
    text.clear();
    text.shrink_to_fit();
    includes.clear();
    fileName.clear();
    bLoaded = false;
    lineCount = 0;
    rewind();
}

// Resets the saved state along with the cursor, so an ungetToken straight after it stays at the
// start of the text.
void CGrammarFile::rewind()
{
    position = savedPosition = 0;
    line = savedLine = 1;
    column = savedColumn = 0;
    token.clear();
    previousToken.clear();
    place = TokenPlace{1, 0, 0};
}

// Loads the text without expanding it. Level 0 takes the name as the caller gives it; any other
// level marks a name found inside a file and confines its path.
bool CGrammarFile::read(const char* name, int includeLevel)
{
    clear();
    if (!name || !*name)
        return false;
    // Names written inside a file stay inside the folder the program runs in.
    const std::optional<std::string> path =
        includeLevel == 0 ? std::optional<std::string>(platform::NativePath(name))
                          : platform::ResolvePath(name, "", platform::PathScope::Confined);
    if (!path || !platform::IsReadableFile(*path) || !platform::ReadWholeFile(*path, text)) {
        text.clear();
        return false;
    }
    // With carriage returns gone, '\n' alone ends a line, and offsets and columns count the text
    // without them.
    std::erase(text, '\r');
    // Positions are kept as int32_t, so a longer text could not be addressed; an empty file counts
    // as a failure too.
    if (text.empty() || text.size() > static_cast<size_t>(INT32_MAX)) {
        text.clear();
        return false;
    }
    fileName.assign(name);
    bLoaded = true;
    return true;
}

bool CGrammarFile::open(const char* name, int includeLevel)
{
    if (!read(name, includeLevel))
        return false;
    // A successful pass returns at least 1, since lines count from 1, which leaves 0 free to mean
    // failure.
    lineCount = preprocess(includeLevel);
    if (lineCount <= 0) {
        clear();
        return false;
    }
    return true;
}

int32_t CGrammarFile::preprocess(int includeLevel)
{
    includes.clear();
    rewind();
    try {
        while (const TokenPlace* found = nextToken()) {
            if (token != "#include")
                continue;
            // Copied because the pointer refers to the member place, which reading the file name
            // below overwrites.
            const TokenPlace directive = *found;
            if (includeLevel >= 1)
                return reportPreprocessError(ParseException(directive.column,
                                                            "Nested #include files are not allowed\n",
                                                            directive.line, token.c_str()));
            const _string name = requestString(true);
            if (!expandInclude(directive, name))
                return 0;
        }
    } catch (const ParseException& e) {
        // The grammar meets an error at the very end again when it reads there, with a better place.
        if (position < size_get())
            return reportPreprocessError(e);
    }
    // Taken before rewind sets the line back to 1. The count is the line the cursor ends on:
    // "a\nb" gives 2, and a final line end would make it 3.
    const int32_t count = line;
    rewind();
    return count;
}

// The 0 it returns is the failure value of preprocess, which can pass it straight on.
int32_t CGrammarFile::reportPreprocessError(const ParseException& e)
{
    writeParseErrorFile(e, fileName.c_str());
    _string report;
    report.format("%s%s\n", fileName.c_str(), e.text.c_str());
    platform::DebugOutput(report.c_str());
    return 0;
}

// Expects the file name to be the current token, as place, token and tokenQuoted give the end of
// the text to replace. For #include "a.txt" at offset 0 the name starts at 10 behind its quote,
// has 5 characters and a closing quote, so offsets 0 to 15 are replaced.
bool CGrammarFile::expandInclude(const TokenPlace& directive, const _string& name)
{
    CGrammarFile included;
    if (!included.read(name.c_str(), 1)) {
        reportPreprocessError(
            ParseException(place.column, "Could not open included file ", place.line, name.c_str()));
        return false;
    }
    included.lineCount = included.preprocess(1);
    if (included.lineCount <= 0)
        return false; // the included file wrote its own report

    // The separator behind the name stays, so a token after the directive never joins the last
    // token of the included text.
    const int32_t nameEnd = place.start + static_cast<int32_t>(token.size()) + (tokenQuoted ? 1 : 0);
    // A name written on a later line than its directive takes line ends out of the text;
    // mapLineToSource needs their number to get later lines right.
    const int32_t replacedLines =
        static_cast<int32_t>(std::count(text.begin() + directive.start, text.begin() + nameEnd, '\n'));
    try {
        text.replace(directive.start, nameEnd - directive.start, included.text);
    } catch (const std::bad_alloc&) {
        reportPreprocessError(ParseException(place.column, "Internal error: no memory for #included data ",
                                             place.line, name.c_str()));
        return false;
    }
    // Later includes are spliced in further on, so the offsets and lines stored here stay valid.
    includes.push_back({directive.start, directive.start + included.size_get(), directive.line,
                        directive.line + included.lineCount, name, replacedLines});
    // The pass goes on at the start of the inserted text, so its lines are counted into the
    // expanded text. Column 0 makes columns on its first line match the included file.
    position = directive.start;
    line = directive.line;
    column = 0;
    return true;
}

// Skips separators, line ends and comments, then collects characters up to a separator, line end
// or quote and consumes that one character too. Comment marks and braces inside a token do not end
// it: "a//b" and "{a" are single tokens.
const CGrammarFile::TokenPlace* CGrammarFile::nextToken()
{
    savedLine = line;
    savedColumn = column;
    savedPosition = position;
    previousToken = token;
    token.clear();

    const int32_t size = size_get();
    bool quoted = false;
    while (position < size) {
        const char c = text[position];
        // The '\0' stands in at the end of the text, so a final '/' is read as an ordinary
        // character.
        const char next = position + 1 < size ? text[position + 1] : '\0';
        if (isSeparator(c)) {
            ++position;
            ++column;
        } else if (c == '\n') {
            ++position;
            ++line;
            column = 0;
        } else if (c == '/' && next == '/') {
            // Stops in front of the line end, which the branch above then counts.
            while (position < size && text[position] != '\n') {
                ++position;
                ++column;
            }
        } else if (c == '/' && next == '*') {
            skipBlockComment();
        } else if (c == '"') {
            quoted = true;
            ++position;
            ++column;
            break;
        } else {
            break;
        }
    }
    // An opening quote as the last character must not pass for a normal end; it goes on to the
    // loop below, which throws.
    if (!quoted && position >= size)
        return nullptr;
    tokenQuoted = quoted;

    // Behind an opening quote this is the first character of the string, not the quote.
    place = TokenPlace{line, column, position};
    for (;;) {
        if (position >= size) {
            if (quoted)
                throw ParseException(place.column, "new line found when parsing string", place.line,
                                     token.c_str());
            break;
        }
        const char c = text[position];
        // An empty string "" ends here with an empty token, so callers must tell the end of the
        // text by the null result and not by the token.
        if (c == '"') {
            ++position;
            ++column;
            break;
        }
        if (c == '\n') {
            if (quoted)
                throw ParseException(place.column, "new line found when parsing string", place.line,
                                     token.c_str());
            ++position;
            ++line;
            column = 0;
            break;
        }
        if (!quoted && isSeparator(c)) {
            ++position;
            ++column;
            break;
        }
        token += c;
        ++position;
        ++column;
    }
    return &place;
}

// Skips a "/*" comment; without its end nothing moves and the error names the comment's start.
void CGrammarFile::skipBlockComment()
{
    const int32_t size = size_get();
    int32_t p = position + 2, l = line, c = column + 2;
    while (p + 1 < size && !(text[p] == '*' && text[p + 1] == '/')) {
        if (text[p] == '\n') {
            ++l;
            c = 0;
        } else {
            ++c;
        }
        ++p;
    }
    if (p + 1 >= size)
        throw ParseException(
            column, "end of file reached when looking for end of comment section beginning at ", line, "");
    position = p + 2;
    line = l;
    column = c + 2;
}

// Goes back one token at most, as a single state is saved; a second call without a read between
// changes nothing.
void CGrammarFile::ungetToken()
{
    line = savedLine;
    column = savedColumn;
    position = savedPosition;
    token = previousToken;
}

// Uses the token's place because the cursor has already moved past it.
ParseException CGrammarFile::errorAtToken(const char* message) const
{
    return ParseException(place.column, message, place.line, token.c_str());
}

// The pointer refers to the token member and holds until the next read changes it.
const char* CGrammarFile::readToken(bool readNext, const char* endMessage)
{
    if (readNext && !nextToken())
        throw ParseException(column, endMessage, line, "");
    return token.c_str();
}

_string CGrammarFile::requestString(bool readNext)
{
    const char* t = readToken(readNext, "End of file reached while trying to request string");
    if (t[0] == '@' && GuiTextDb) {
        // "@12" asks for text 12. A number too large for int32_t saturates and so fails the range
        // test below instead of wrapping to some other index; without a data base the token is
        // returned as written.
        const int32_t n = leadingInteger(t + 1);
        if (n < 0 || n > INT16_MAX)
            return _string("");
        return _string(GuiTextDb->getString(0, static_cast<int16_t>(n)));
    }
    return _string(t);
}

int32_t CGrammarFile::requestInteger(bool readNext)
{
    // Text behind the number is ignored and a token without one gives 0 with no error: "12abc" is
    // 12, "abc" is 0.
    return leadingInteger(readToken(readNext, "End of file reached while trying to request integer"));
}

float CGrammarFile::requestFloat(bool readNext)
{
    return std::strtof(readToken(readNext, "End of file reached while trying to request float"), nullptr);
}

uint32_t CGrammarFile::requestHexColor(bool readNext)
{
    const char* t = readToken(readNext, "End of file reached while trying to request hexcolor");
    const size_t length = token.size();
    // The length test also bounds the loop to eight digits, which just fill the 32 bits.
    if (t[0] != '#' || (length != 7 && length != 9))
        throw errorAtToken("wrong syntax for hexcolor value");
    uint32_t digits = 0;
    for (size_t i = 1; i < length; ++i) {
        const int d = hexDigit(t[i]);
        if (d < 0)
            throw errorAtToken("wrong syntax for hexcolor value");
        digits = (digits << 4) | static_cast<uint32_t>(d);
    }
    if (length == 7)
        return 0xFF000000u | digits;
    // Moves the last two digits to the top: "#11223344" is collected as 0x11223344 and becomes
    // 0x00112233 | 0x44000000 = 0x44112233.
    return (digits >> 8) | (digits << 24);
}

// Returns false for a null symbol alone; otherwise it finds the symbol, leaving it as the current
// token, or throws.
bool CGrammarFile::findSymbol(const char* symbol)
{
    if (!symbol)
        return false;
    for (;;) {
        if (!nextToken()) {
            _string message;
            message.format("End of file reached while looking for symbol '%s'", symbol);
            throw ParseException(column, message.c_str(), line, "");
        }
        // Compared before the brace tests, so a brace can itself be the symbol looked for.
        if (token == symbol)
            return true;
        if (token == "{" && symbol[0] != '{') {
            _string message;
            message.format("New section reached while looking for symbol '%s'", symbol);
            throw errorAtToken(message.c_str());
        }
        if (token == "}" && symbol[0] != '}') {
            _string message;
            message.format("End of section reached while looking for symbol '%s'", symbol);
            throw errorAtToken(message.c_str());
        }
    }
}

const char* CGrammarFile::mapLineToSource(int32_t expandedLine, int32_t offset, int32_t& sourceLine) const
{
    if (expandedLine < 0)
        return nullptr;
    int32_t addedLines = 0;
    for (const IncludeRecord& r : includes) {
        if (offset >= r.start && offset < r.end) {
            sourceLine = expandedLine - r.firstLine + 1;
            return r.fileName.c_str();
        }
        // Only includes before the place shift its line.
        if (r.start < offset)
            addedLines += (r.lastLine - r.firstLine - 1) - r.replacedLines;
    }
    sourceLine = expandedLine - addedLines;
    return fileName.c_str();
}

void CGrammarFile::writeParseErrorFile(const ParseException& e, const char* leadingText)
{
    const std::string path = platform::NativePath(kParseErrorFile);
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (!platform::GetFileStatus(folder, true).isFolder)
        return; // the GUI folder is where reports go; without it there is nowhere to write
    // The exception's text begins with a line end, so a file name passed as leading text gets a
    // line of its own.
    std::string report = leadingText ? leadingText : "";
    report += e.text.c_str();
    platform::ReplaceFileAtomically(path, report);
}

} // namespace km
