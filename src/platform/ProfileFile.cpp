// Reading and editing ini files line by line, the way private-profile files behave.
#include "platform/ProfileFile.h"
#include "platform/TextCase.h"

#include "platform/FileReplace.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

namespace platform {
namespace {
// Reads and edits ini files as a list of text lines, each kept with its own line end. Each call
// reads the file afresh, splits it and finds its place with FindSection and then FindKey, which
// rest on SectionName and KeyName to classify a line. ProfileReadString takes the value out of the
// line found. ProfileWriteString changes the list, joins it again and replaces the file if the
// text differs. Nothing is cached between calls.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The result is a view into the same characters, so it is valid just as long as the line it came
// from.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// "[name]" after optional blanks: the name between the brackets, trimmed.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line[0] != '[')
        return std::nullopt;
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// "key = value": the trimmed key; comment lines (';') and lines without '=' have none.
std::optional<std::string_view> KeyName(std::string_view line)
{
    const std::string_view t = Trim(line);
    // A line that starts with '[' but has no ']' is neither a section nor a key, even when it
    // contains '='.
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return std::nullopt;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(0, eq));
}

// Expects a line for which KeyName found a key, so there is an '=' to split at; later '='
// characters belong to the value.
std::string_view KeyValue(std::string_view line)
{
    std::string_view v = Trim(line.substr(line.find('=') + 1));
    // The quotes must match and the blanks inside them stay: " x " in quotes keeps both blanks. A
    // single quote character on its own is too short to be a pair and is returned as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

struct SectionSpan
{
    size_t header; // index of the "[name]" line
    size_t end;    // index behind its last line
};

std::optional<SectionSpan> FindSection(const std::vector<TextLine>& lines, std::string_view section)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i].text);
        if (!name || !EqualNoCase(*name, section))
            continue;
        size_t end = i + 1;
        // A section runs to the next header or the end of the file, so the span also holds its
        // comments and trailing blank lines. A later section of the same name is not looked at.
        while (end < lines.size() && !SectionName(lines[end].text))
            ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<TextLine>& lines, const SectionSpan& span,
                              std::string_view key)
{
    for (size_t i = span.header + 1; i < span.end; ++i) {
        const auto name = KeyName(lines[i].text);
        if (name && EqualNoCase(*name, key))
            return i;
    }
    return std::nullopt;
}

std::string Join(const std::vector<TextLine>& lines)
{
    std::string out;
    // Each line gets back the end it was held with, so a file with mixed line ends stays mixed
    // after an edit.
    for (const TextLine& l : lines)
        out += l.text + l.end;
    return out;
}

// New lines follow the file's own line ends. A lone CR (only possible at the file's end) is no
// line end a reader splits at, so it never sets the style.
std::string LineEnd(const std::vector<TextLine>& lines)
{
    for (const TextLine& l : lines)
        if (!l.end.empty() && l.end.back() == '\n')
            return l.end;
    return "\n";
}

// A line that gets a line after it must end in LF; a lone CR keeps its byte and gains the LF.
void EndLine(TextLine& line, const std::string& eol)
{
    if (line.end.empty())
        line.end = eol;
    else if (line.end.back() != '\n')
        line.end += '\n';
}
} // namespace

std::string ProfileReadString(const std::string& file, std::string_view section, std::string_view key,
                              std::string_view defaultValue)
{
    std::string text;
    if (ReadWholeFile(file, text)) {
        const std::vector<TextLine> lines = SplitTextLines(text);
        if (const auto span = FindSection(lines, section))
            if (const auto index = FindKey(lines, *span, key))
                return std::string(KeyValue(lines[*index].text));
    }
    while (!defaultValue.empty() && IsBlank(defaultValue.back()))
        defaultValue.remove_suffix(1);
    return std::string(defaultValue);
}

size_t ProfileReadString(const std::string& file, std::string_view section, std::string_view key,
                         std::string_view defaultValue, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    const std::string value = ProfileReadString(file, section, key, defaultValue);
    // One byte is kept for the terminator: with size 4 the value "value" becomes "val" and 3 is
    // returned.
    const size_t n = std::min(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = 0;
    return n;
}

bool ProfileWriteString(const std::string& file, std::string_view section, const char* key, const char* value)
{
    std::string text;
    std::error_code ec;
    if (!ReadWholeFile(file, text) && std::filesystem::exists(file, ec))
        return false; // never replace a file we could not read
    std::vector<TextLine> lines = SplitTextLines(text);
    const std::string eol = LineEnd(lines);
    // The span holds indexes into lines, so each branch below makes its change once and does not
    // use the span afterwards.
    const auto span = FindSection(lines, section);

    if (!key) {
        // Deleting something that is not there counts as success and leaves the file alone.
        if (!span)
            return true;
        lines.erase(lines.begin() + static_cast<long>(span->header),
                    lines.begin() + static_cast<long>(span->end));
    } else if (!value) {
        if (!span)
            return true;
        const auto index = FindKey(lines, *span, key);
        if (!index)
            return true;
        lines.erase(lines.begin() + static_cast<long>(*index));
    } else if (!span) {
        // The last line may lack a line end; without one the new header would be glued to its
        // text.
        if (!lines.empty())
            EndLine(lines.back(), eol);
        // A blank line sets the new section apart unless the file already ends with one.
        if (!lines.empty() && !Trim(lines.back().text).empty())
            lines.push_back(TextLine{"", eol});
        lines.push_back(TextLine{"[" + std::string(section) + "]", eol});
        lines.push_back(TextLine{std::string(key) + "=" + value, eol});
    } else if (const auto index = FindKey(lines, *span, key)) {
        std::string& line = lines[*index].text;
        // "Name = old" set to "new" becomes "Name =new": what stood after the '=' is replaced,
        // blanks and quotes included.
        line = line.substr(0, line.find('=') + 1) + value; // keeps the key as the file spells it
    } else {
        // Steps back over trailing blank lines so the new key joins the section's text and the gap
        // before the next header remains. With the header at 0, a key at 1, a blank line at 2 and
        // end 3, the new line goes in at 2. The loop stops right behind the header, so at - 1 is a
        // valid index even in an empty section.
        size_t at = span->end;
        while (at > span->header + 1 && Trim(lines[at - 1].text).empty())
            --at;
        EndLine(lines[at - 1], eol);
        lines.insert(lines.begin() + static_cast<long>(at), TextLine{std::string(key) + "=" + value, eol});
    }
    const std::string updated = Join(lines);
    // Writing a value that is already there does not touch the file.
    if (updated == text && std::filesystem::exists(file, ec))
        return true;
    return ReplaceFileAtomically(file, updated);
}

std::vector<std::string> ProfileSectionNames(const std::string& file)
{
    std::vector<std::string> names;
    std::string text;
    if (!ReadWholeFile(file, text))
        return names;
    for (const TextLine& l : SplitTextLines(text))
        if (const auto name = SectionName(l.text))
            names.emplace_back(*name);
    return names;
}

} // namespace platform
