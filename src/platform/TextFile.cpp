// Text file reading with Windows line ends folded to '\n'.
#include "platform/TextFile.h"

#include "platform/FileReplace.h"

namespace platform {

// Handles line ends on three kinds of input: a whole string, a single line buffer, and a file read
// one character at a time. ReadTextFile loads everything and passes it through
// StripCarriageReturns, SplitTextLines keeps each end beside its line, and TextReader opens in
// binary mode and drops the ends as it goes.
void StripCarriageReturns(std::string& text)
{
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        text[out++] = text[i];
    }
    text.resize(out);
}

size_t StripLineEndCR(char* line, size_t length)
{
    // Shortens inside the buffer: "ab\r\n" with length 4 becomes "ab\n" plus a zero where the '\n'
    // was, and 3 is returned.
    if (length >= 2 && line[length - 1] == '\n' && line[length - 2] == '\r') {
        line[length - 2] = '\n';
        line[length - 1] = '\0';
        return length - 1;
    }
    return length;
}

std::vector<TextLine> SplitTextLines(const std::string& text)
{
    std::vector<TextLine> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        TextLine line;
        if (nl == std::string::npos) {
            line.text = text.substr(pos);
            pos = text.size();
        } else {
            line.text = text.substr(pos, nl - pos);
            line.end = "\n";
            pos = nl + 1;
        }
        // Also catches a '\r' that ends the text with no '\n' after it: "a\r\nb\r" gives "a" with
        // "\r\n" and "b" with "\r".
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.end = "\r" + line.end;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool ReadTextFile(const std::string& path, std::string& text)
{
    const bool ok = ReadWholeFile(path, text);
    StripCarriageReturns(text);
    return ok;
}

bool TextReader::open(const std::string& path)
{
    close();
    m_file = std::fopen(path.c_str(), "rb");
    return m_file != nullptr;
}

void TextReader::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool TextReader::readLine(std::string& line)
{
    line.clear();
    if (!m_file)
        return false;
    int c;
    bool any = false;
    while ((c = std::fgetc(m_file)) != EOF) {
        // Set before the '\n' test, so an empty line returns true with empty text.
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

} // namespace platform
