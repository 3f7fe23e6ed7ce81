// Reading text files written on Windows: CR LF line ends become LF.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// Drops the '\r' of every CR LF pair in place; a lone '\r' stays.
void StripCarriageReturns(std::string& text);

// For a line read with its end ("...\r\n"): drops the '\r' before the final '\n' in place and
// returns the new length.
size_t StripLineEndCR(char* line, size_t length);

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
