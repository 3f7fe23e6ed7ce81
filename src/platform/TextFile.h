// Reading text files written on Windows: CR LF line ends become LF, or lines keep their own ends.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Drops the '\r' of every CR LF pair in place; a lone '\r' stays.
void StripCarriageReturns(std::string& text);

// For a line read with its end ("...\r\n"): drops the '\r' before the final '\n' in place and
// returns the new length.
size_t StripLineEndCR(char* line, size_t length);

// One line of a text and the end that followed it.
struct TextLine
{
    std::string text; // without its line end
    std::string end;  // "\n", "\r\n" or "" for a last line without one
};

// The lines of a text with their ends, so that joining them gives the text back.
std::vector<TextLine> SplitTextLines(const std::string& text);

// Reads a whole native file as text; false when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& text);

// Line-by-line reader of a native text file.
class TextReader
{
public:
    TextReader() = default;
    explicit TextReader(const std::string& path) { open(path); }
    ~TextReader() { close(); }
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    bool open(const std::string& path);
    void close();
    bool isOpen() const { return m_file != nullptr; }
    // The next line without its line end; false at the end of the file.
    bool readLine(std::string& line);

private:
    std::FILE* m_file = nullptr;
};

} // namespace platform
