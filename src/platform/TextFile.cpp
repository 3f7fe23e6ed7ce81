// Text file reading with Windows line ends folded to '\n'.
#include "platform/TextFile.h"

namespace platform {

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
    if (length >= 2 && line[length - 1] == '\n' && line[length - 2] == '\r') {
        line[length - 2] = '\n';
        line[length - 1] = '\0';
        return length - 1;
    }
    return length;
}

bool ReadTextFile(const std::string& path, std::string& text)
{
    text.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char block[16384];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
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
