// The XML-like mark-up reader: splits a text into tags and text runs and builds the tag tree.
#include "kmgen_lib/xml.h"

#include "kmgen_lib/_exception.h"

#include <cctype>
#include <cstring>
#include <string>

namespace km {

namespace {

// Inside double quotes these stand for blank, '<', '>' and '=' while a tag is split.
constexpr char kHidden[] = {'\xFF', '\xFE', '\xFD', '\xFC'};
// Both tables are paired by index: entry i of one stands for entry i of the other.
constexpr char kShown[] = {' ', '<', '>', '='};

// Strips blanks and tabs but no line breaks; a string of nothing else becomes empty.
void trimBlanks(std::string& s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    s = s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// An empty string passes, so callers that need a name must test for that themselves. The cast
// keeps bytes above 127 from reaching isalnum as negative values, which is undefined.
bool isAlnumOrDash(const std::string& s)
{
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
            return false;
    return true;
}

// Lets a quoted value such as "x y=1" stay in one piece while parseTag splits at blanks and '='.
// The quotes stay in place; after an unpaired quote the rest of the string counts as quoted.
void hideQuotedSeparators(std::string& s)
{
    bool inside = false;
    for (char& c : s) {
        if (c == '"') {
            inside = !inside;
            continue;
        }
        if (!inside)
            continue;
        for (int i = 0; i < 4; ++i)
            if (c == kShown[i]) {
                c = kHidden[i];
                break;
            }
    }
}

void showQuotedSeparators(std::string& s)
{
    for (char& c : s)
        for (int i = 0; i < 4; ++i)
            if (c == kHidden[i]) {
                c = kShown[i];
                break;
            }
}

// Turns 'a  =  1' into 'a=1', so that a later split at blanks keeps name and value together. Must
// run after hideQuotedSeparators, or blanks beside a quoted '=' would be lost.
std::string removeBlanksAroundEquals(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s[i] != ' ') {
            out += s[i++];
            continue;
        }
        size_t end = i;
        while (end < s.size() && s[end] == ' ')
            ++end;
        // A run of blanks goes as a whole when either neighbour is '='; other runs are copied
        // unchanged and split words later.
        const bool touchesEquals = (i > 0 && s[i - 1] == '=') || (end < s.size() && s[end] == '=');
        if (!touchesEquals)
            out.append(s, i, end - i);
        i = end;
    }
    return out;
}

// Without skipEmpty, n separators give n + 1 parts: "a=" gives "a" and an empty part, which lets
// parseTag accept an empty value.
std::vector<std::string> splitAt(const std::string& s, char separator, bool skipEmpty)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = s.find(separator, start);
        const std::string part = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!skipEmpty || !part.empty())
            parts.push_back(part);
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Line breaks of a multi-line text are kept, blank lines and the blanks around each line go.
void tidy(_string& text)
{
    std::string s = text.c_str();
    // A text on one line, or one with a carriage return anywhere, is trimmed only at its two ends;
    // its inner lines stay as they are.
    if (s.find('\n') == std::string::npos || s.find('\r') != std::string::npos) {
        trimBlanks(s);
        text.assign(s.c_str());
        return;
    }
    std::string out;
    for (std::string line : splitAt(s, '\n', false)) {
        trimBlanks(line);
        if (!line.empty())
            out += line + '\n';
    }
    // Line feeds separate the lines, so the one after the last line goes.
    if (!out.empty())
        out.pop_back();
    text.assign(out.c_str());
}

} // namespace

// An empty token means the end of the text, a null pointer or a '<' without its '>'; callers
// cannot tell these apart.
_string xmlNextToken(const char* text)
{
    _string token;
    if (!text)
        return token;
    if (*text == '<') {
        const char* close = std::strchr(text, '>');
        if (close)
            token.assignN(static_cast<int32_t>(close - text + 1), text);
        return token;
    }
    const char* open = std::strchr(text, '<');
    token.assignN(open ? static_cast<int32_t>(open - text) : -1, text);
    return token;
}

// Deleting a child runs its own clear(), so the whole subtree goes, one level of stack per nesting
// level. The flags are reset as well, which makes the object ready for another parse.
void xmlTag::clear()
{
    for (xmlTag* child : children)
        delete child;
    children.clear();
    for (xmlAttrib* attrib : attribs)
        delete attrib;
    attribs.clear();
    name.clear();
    text.clear();
    bSelfClosing = false;
    bClosing = false;
}

int xmlTag::attrib_find(const char* attribName) const
{
    for (size_t i = 0; i < attribs.size(); ++i)
        if (attribs[i]->name.isEqual(attribName, false))
            return static_cast<int>(i);
    return -1;
}

// A name that is already there keeps its place and spelling and gets the new value, so in '<a
// X="1" x="2">' one attribute X with the value 2 remains.
void xmlTag::attrib_set(const char* attribName, const char* value)
{
    const int index = attrib_find(attribName);
    if (index >= 0)
        attribs[index]->value.assign(value);
    else
        attribs.push_back(new xmlAttrib(attribName, value));
}

// A missing attribute and one with an empty value give the same answer; attrib_find tells them
// apart.
_string xmlTag::attrib_get(const char* attribName) const
{
    const int index = attrib_find(attribName);
    return index >= 0 ? attribs[index]->value : _string("");
}

// Starts with clear(), so children and text from an earlier parse are gone even when it fails.
// After false, the name, flags and attributes may be partly filled.
bool xmlTag::parseTag(const char* tagText)
{
    clear();
    if (!tagText)
        return false;
    std::string s = tagText;
    trimBlanks(s);
    if (s.size() < 2 || s.front() != '<' || s.back() != '>')
        return false;
    s = s.substr(1, s.size() - 2);
    // The slash counts only directly before the '>'; in '<a / >' it becomes a word without '=' and
    // the tag is refused.
    if (!s.empty() && s.back() == '/') {
        bSelfClosing = true;
        s.pop_back();
    }
    // Line breaks are removed, not turned into blanks, so attributes on separate lines need a
    // blank between them as well.
    std::erase_if(s, [](char c) { return c == '\n' || c == '\r'; });
    hideQuotedSeparators(s);
    const std::vector<std::string> words = splitAt(removeBlanksAroundEquals(s), ' ', true);
    if (words.empty())
        return false;

    // Empty words were skipped in the split, so words[0] has a first character. A closing tag may
    // carry neither attributes nor a slash at its end.
    if (words[0][0] == '/') {
        const std::string closingName = words[0].substr(1);
        if (bSelfClosing || words.size() != 1 || !isAlnumOrDash(closingName))
            return false;
        bClosing = true;
        name.assign(closingName.c_str());
        return true;
    }
    name.assign(words[0].c_str());
    for (size_t i = 1; i < words.size(); ++i) {
        // Exactly one '=' is required: 'a' and 'a=b=c' are both refused. An '=' inside quotes is
        // still hidden here and does not count.
        const std::vector<std::string> parts = splitAt(words[i], '=', false);
        if (parts.size() != 2 || !isAlnumOrDash(parts[0]))
            return false;
        std::string value = parts[1];
        showQuotedSeparators(value);
        // Quotes are optional and go only as a pair; the size test keeps a lone quote from being
        // taken for both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        attrib_set(parts[0].c_str(), value.c_str());
    }
    return true;
}

// To read several tags in a row, advance source by the answer and call again until it is -1.
int xmlTag::parseNextTag(const char* source, bool tidyText)
{
    return parseNextTagAt(source, tidyText, 0);
}

// Recursive descent: each call consumes one tag up to its closing tag and answers the length. For
// '<a>x<b/>y</a>' that is 3 + 1 + 4 + 1 + 4 = 13, with the text "xy" and one child.
int xmlTag::parseNextTagAt(const char* source, bool tidyText, int depth)
{
    if (!source || !*source)
        return -1;
    int count = 0;
    _string token = xmlNextToken(source);
    // Text before the tag counts as consumed but is not stored.
    if (token.length() > 0 && token.c_str()[0] != '<') {
        count += token.length();
        token = xmlNextToken(source + count);
    }
    // Without a tag nothing would be consumed and a caller advancing by the count would spin.
    if (token.length() == 0)
        return -1;
    parseTag(token.c_str());
    count += token.length();
    if (bSelfClosing)
        return count;

    for (;;) {
        token = xmlNextToken(source + count);
        if (token.length() == 0)
            return count; // an unclosed tag ends with the text
        if (token.c_str()[0] != '<') {
            text.appendString(token);
            count += token.length();
            continue;
        }
        // The probe only classifies the token. count has not moved yet, so a child reads the same
        // token again as its own opening tag.
        xmlTag probe;
        if (!probe.parseTag(token.c_str())) {
            _string message;
            message.format("%s(%d) %s:\n[xml]: tag '%s' not valid.", "xml", __LINE__, "xmlTag::parseNextTag",
                           token.c_str());
            _exception::raise(message);
            return -1;
        }
        if (!probe.bClosing) {
            // The tag first asked for has depth 0, so a child at depth 256 is still read and one
            // below it is refused, even if self-closing.
            if (depth >= kMaxNesting) {
                _string message;
                message.format("%s(%d) %s:\n[xml]: tags nested deeper than %d.", "xml", __LINE__,
                               "xmlTag::parseNextTag", kMaxNesting);
                _exception::raise(message);
                return -1;
            }
            // The child joins the list before it is parsed, so this tag owns it and clear() frees
            // it even when the parse below breaks off.
            xmlTag* child = new xmlTag;
            children.push_back(child);
            const int used = child->parseNextTagAt(source + count, tidyText, depth + 1);
            if (used < 0)
                return -1;
            count += used;
            continue;
        }
        // Names are compared without regard to case, so '</A>' closes '<a>'.
        if (!probe.name.isEqual(name.c_str(), false)) {
            _string message;
            message.format("%s(%d) %s:\n[xml]: %s found without opening tag.", "xml", __LINE__,
                           "xmlTag::parseNextTag", token.c_str());
            _exception::raise(message);
            return -1;
        }
        // Tidying waits for the closing tag, when all text runs are joined; a tag that ends with
        // the source keeps its raw text.
        count += token.length();
        if (tidyText)
            tidy(text);
        return count;
    }
}

} // namespace km
