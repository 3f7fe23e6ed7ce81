// Writer of text data base files: "cols", then every item with its property lines.
#include "kmgen_lib/textItemDbWriter.h"

#include "platform/FileReplace.h"
#include "platform/Paths.h"

#include <cstdint>

namespace km {

namespace {

// The reader takes at most this many characters per line.
constexpr size_t kMaxLine = 16383;

} // namespace

CTextItemDbWriter::CTextItemDbWriter(int columns) : columns(columns) {}

// Keeps the text as given; its content and the numbers are checked in build(). A second call for
// the same item and property replaces the first, whether that was a text or a list.
void CTextItemDbWriter::setText(int item, int property, std::string text)
{
    items[item][property] = Property{false, {std::move(text)}};
}

void CTextItemDbWriter::setList(int item, int property, std::vector<std::string> elements)
{
    items[item][property] = Property{true, std::move(elements)};
}

// reference(3, 1) gives "@3:1". Whether that property and element exist is not checked here or in
// build().
std::string CTextItemDbWriter::reference(int property, int element)
{
    return "@" + std::to_string(property) + ":" + std::to_string(element);
}

// Appends ';' and the value, so "abc" after a line that starts as "2" gives "2;abc". A value that
// would not read back unchanged is refused before the line is touched. The first reason that
// applies is the one reported.
bool CTextItemDbWriter::appendValue(std::string& line, const std::string& value, bool isLast, int item,
                                    int property)
{
    // Blanks at the end matter for the last value alone: an earlier one is followed by ';', which
    // shields them from the trim of the line.
    const char* why = nullptr;
    if (value.find(';') != std::string::npos)
        why = "holds a ';'";
    else if (value.find("//") != std::string::npos)
        why = "holds a comment mark \"//\"";
    else if (value.find("\\n") != std::string::npos)
        why = "holds a backslash before 'n', which reads back as a line feed";
    else if (value.find('\r') != std::string::npos || value.find('\0') != std::string::npos)
        why = "holds a carriage return or a zero byte";
    else if (isLast && !value.empty() && (value.back() == ' ' || value.back() == '\t'))
        why = "ends in a blank, which the line's trim removes";
    if (why) {
        errorText.set("CTextItemDbWriter::build; item %d, property %d: the text %s...", item, property, why);
        return false;
    }
    line += ';';
    // A line feed takes two characters in the file and counts as two toward the line limit in
    // build().
    for (char c : value) {
        if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    return true;
}

// The maps are ordered, so items and properties come out in ascending number whatever the order of
// the set calls. On failure out may hold the part written so far and must not be used.
bool CTextItemDbWriter::build(std::string& out)
{
    // Zero columns are accepted, but then the first property fails the check against columns.
    if (columns < 0 || columns > INT16_MAX) {
        errorText.set("CTextItemDbWriter::build; %d columns...", columns);
        return false;
    }
    out = "cols;" + std::to_string(columns) + "\n";
    for (const auto& [item, properties] : items) {
        if (item < 0 || item > INT16_MAX) {
            errorText.set("CTextItemDbWriter::build; item %d out of range...", item);
            return false;
        }
        if (properties.empty())
            continue;
        out += "item;" + std::to_string(item) + "\n";
        for (const auto& [property, p] : properties) {
            if (property < 0 || property >= columns) {
                errorText.set("CTextItemDbWriter::build; item %d: property %d of %d...", item, property,
                              columns);
                return false;
            }
            // A single value is read as one text, so a list needs two elements at least.
            if (p.isList && p.values.size() < 2) {
                errorText.set("CTextItemDbWriter::build; item %d, property %d: a list needs two elements...",
                              item, property);
                return false;
            }
            // A list "a", "b" at property 4 becomes "4;a;b"; an empty element leaves two
            // separators side by side.
            std::string line = std::to_string(property);
            for (size_t k = 0; k < p.values.size(); ++k)
                if (!appendValue(line, p.values[k], k + 1 == p.values.size(), item, property))
                    return false;
            // The limit is tested on the line without its line feed, so 16383 characters still
            // pass.
            if (line.size() > kMaxLine) {
                errorText.set("CTextItemDbWriter::build; item %d, property %d: line of %zu characters...",
                              item, property, line.size());
                return false;
            }
            out += line + "\n";
        }
    }
    return true;
}

// The whole text is built before the file is touched, so a refused value leaves an existing file
// as it was.
bool CTextItemDbWriter::write(const char* fileName)
{
    std::string text;
    if (!build(text))
        return false;
    if (!platform::ReplaceFileAtomically(platform::NativePath(fileName), text)) {
        errorText.set("CTextItemDbWriter::write; can't write '%s'...", fileName);
        return false;
    }
    return true;
}

} // namespace km
