// The grammar-file tokenizer: a whole text file with its "#include"s expanded, handed out token by token.
#pragma once
#include "kmgen_lib/_string.h"

#include <cstdint>
#include <string>
#include <vector>

namespace km {

class CTextItemDb;

// The text data base that tokens written "@n" are looked up in; null until the shell or the main
// menu sets it.
extern CTextItemDb* GuiTextDb;

// A reading error of a grammar file, thrown by value by the tokenizer and the grammars built on it.
class ParseException
{
public:
    ParseException(int32_t column, const char* message, int32_t line, const char* token);
    virtual ~ParseException() = default;

    int32_t line;
    int32_t column;
    _string text; // "\n(line,column) : 'token' : message"
    _string message;
    _string token;
};

class CGrammarFile
{
public:
    struct TokenPlace
    {
        int32_t line;   // from 1
        int32_t column; // from 0
        int32_t start;  // offset in the expanded text
    };

    // Where one included file sits in the expanded text.
    struct IncludeRecord
    {
        int32_t start; // offsets of the inserted text
        int32_t end;
        int32_t firstLine; // line of the "#include" in the expanded text
        int32_t lastLine;  // firstLine plus the included file's line count
        _string fileName;
        int32_t replacedLines; // line ends inside the replaced "#include name" text
    };

    CGrammarFile() = default;
    // Constructs and opens; isLoaded tells whether that worked.
    CGrammarFile(const char* fileName, int includeLevel);
    CGrammarFile(const CGrammarFile&) = delete;
    CGrammarFile& operator=(const CGrammarFile&) = delete;
    virtual ~CGrammarFile() = default;

    // Reads the whole file and expands its "#include"s; files included by one at level 1 or more
    // are refused.
    bool open(const char* fileName, int includeLevel);
    void clear();

    // The place of the next token, or null at the end of the text.
    const TokenPlace* nextToken();
    // The next read returns the current token again.
    void ungetToken();

    // With readNext a token is read first, otherwise the current one is used.
    _string requestString(bool readNext);
    int32_t requestInteger(bool readNext);
    float requestFloat(bool readNext);
    // "#RRGGBB" gives 0xFFRRGGBB, "#RRGGBBAA" gives 0xAARRGGBB.
    uint32_t requestHexColor(bool readNext);

    // Reads tokens up to the symbol; a section boundary or the end of the text on the way throws.
    bool findSymbol(const char* symbol);

    // The file a line of the expanded text came from (null for a negative line) and its line there.
    const char* mapLineToSource(int32_t line, int32_t offset, int32_t& sourceLine) const;

    // Replaces "GUI\\parse_error.txt" by the leading text and the exception's text.
    static void writeParseErrorFile(const ParseException& e, const char* leadingText);

    bool isLoaded() const { return bLoaded; }
    const char* text_get() const { return text.c_str(); }
    int32_t size_get() const { return static_cast<int32_t>(text.size()); }
    int32_t position_get() const { return position; }
    int32_t line_get() const { return line; }
    int32_t column_get() const { return column; }
    const char* token_get() const { return token.c_str(); }
    const char* previousToken_get() const { return previousToken.c_str(); }
    const TokenPlace& tokenPlace_get() const { return place; }
    const char* fileName_get() const { return fileName.getText(); }
    int32_t lineCount_get() const { return lineCount; }
    const std::vector<IncludeRecord>& includes_get() const { return includes; }

private:
    bool read(const char* name, int includeLevel);
    int32_t preprocess(int includeLevel);
    int32_t reportPreprocessError(const ParseException& e);
    bool expandInclude(const TokenPlace& directive, const _string& name);
    void rewind();
    void skipBlockComment();
    const char* readToken(bool readNext, const char* endMessage);
    ParseException errorAtToken(const char* message) const;

    std::string text;
    int32_t position = 0;
    int32_t line = 1;
    int32_t column = 0;
    int32_t savedLine = 1;
    int32_t savedColumn = 0;
    int32_t savedPosition = 0;
    std::string previousToken;
    std::string token;
    TokenPlace place{1, 0, 0};
    bool tokenQuoted = false;
    _string fileName;
    bool bLoaded = false;
    int32_t lineCount = 0;
    std::vector<IncludeRecord> includes;
};

} // namespace km
