// Fields, trimming, insertion, replacement and quote-aware masking on caller-owned buffers.
#include "kmgen_lib/TextBuffer.h"

#include <cstring>

namespace km {

// Edits zero-terminated text in place, in buffers the caller owns, and picks fields out of
// separated text. Functions that can lengthen a text take the buffer's size and ask Fits before
// they move a byte; a negative size turns that check off. InSet decides membership for trimming,
// removing and masking. TextGetField and TextCountFields share WalkFields, so with the same
// separator and merge setting their numbering agrees.
bool InSet(const char* set, char c)
{
    // strchr also finds the terminator, so without the zero test every set would contain '\0'.
    return set && c != '\0' && std::strchr(set, c) != nullptr;
}

namespace {

// The length excludes the terminator: a size of 8 takes 7 characters, and a size of 0 takes none.
bool Fits(int32_t size, size_t length)
{
    return size < 0 || length + 1 <= static_cast<size_t>(size);
}

// Walks the fields; calls visit(index, start, length) until it returns true. Returns the count
// of fields visited.
template <typename Visit> int32_t WalkFields(const char* text, char sep, bool merge, Visit visit)
{
    if (!text || !*text)
        return 0;
    const size_t len = std::strlen(text);
    size_t pos = 0;
    // With merge, runs of separators count as one and leading ones are skipped: ",,a,,b" has 2
    // fields with merge and 5 without, three of them empty.
    if (merge)
        while (pos < len && text[pos] == sep)
            ++pos;
    int32_t k = 0;
    while (pos < len) {
        size_t end = pos;
        while (end < len && text[end] != sep)
            ++end;
        if (visit(k, text + pos, end - pos))
            return k + 1;
        ++k;
        if (end >= len)
            break;
        // A separator at the very end opens no further field, so "a," has one field even without
        // merge.
        pos = end + 1;
        if (merge)
            while (pos < len && text[pos] == sep)
                ++pos;
    }
    return k;
}
} // namespace

char* TextGetField(char* out, const char* text, int32_t n, char separator, bool merge, int32_t outSize)
{
    if (!out || outSize == 0)
        return nullptr;
    // Emptied before the walk, so a missing field leaves an empty text behind the null result. For
    // the same reason out must not be the text being searched.
    out[0] = 0;
    bool found = false;
    WalkFields(text, separator, merge, [&](int32_t k, const char* start, size_t length) {
        if (k != n)
            return false;
        // A field too long is cut, not refused: "hello" into 4 bytes gives "hel".
        if (outSize > 0 && length + 1 > static_cast<size_t>(outSize))
            length = static_cast<size_t>(outSize) - 1;
        std::memcpy(out, start, length);
        out[length] = 0;
        found = true;
        return true;
    });
    return found ? out : nullptr;
}

int32_t TextCountFields(const char* text, char separator, bool merge)
{
    // The visitor never stops the walk, so the result is the full count.
    return WalkFields(text, separator, merge, [](int32_t, const char*, size_t) { return false; });
}

void TextTrim(char* buffer, const char* set)
{
    if (!buffer)
        return;
    size_t len = std::strlen(buffer);
    // The tail goes first, so a text made up only of set characters is already empty when the
    // front is scanned.
    while (len > 0 && InSet(set, buffer[len - 1]))
        buffer[--len] = 0;
    size_t lead = 0;
    while (lead < len && InSet(set, buffer[lead]))
        ++lead;
    // The extra 1 carries the terminator along: "  ab " trimmed of blanks has len 4 and lead 2, so
    // 3 bytes move.
    std::memmove(buffer, buffer + lead, len - lead + 1);
}

bool TextInsert(int32_t pos, char* buffer, const char* text, int32_t size)
{
    if (!buffer || !text || pos < 0)
        return false;
    const size_t len = std::strlen(buffer);
    const size_t add = std::strlen(text);
    // A position equal to the length is allowed and appends. On refusal the buffer is unchanged.
    if (static_cast<size_t>(pos) > len || !Fits(size, len + add))
        return false;
    // The tail moves before the gap is filled: "XY" at 1 in "abcd" shifts "bcd" to 3 and gives
    // "aXYbcd". The inserted text must not lie inside the buffer, as this move could change it.
    std::memmove(buffer + pos + add, buffer + pos, len - static_cast<size_t>(pos) + 1);
    std::memcpy(buffer + pos, text, add);
    return true;
}

void TextDelete(int32_t count, int32_t pos, char* buffer)
{
    if (!buffer)
        return;
    // In 64 bits: a count meant as "to the end" (INT32_MAX) must not wrap around.
    int64_t first = pos, n = count;
    // The part of the range before the start is taken off the count: position -2 with count 5
    // deletes the first 3 characters.
    if (first < 0) {
        n += first;
        first = 0;
    }
    if (n <= 0)
        return;
    const size_t len = std::strlen(buffer);
    const size_t at = static_cast<size_t>(first);
    if (at >= len)
        return;
    if (static_cast<size_t>(n) < len - at)
        std::memmove(buffer + at, buffer + at + n, len - at - static_cast<size_t>(n) + 1);
    else
        buffer[at] = 0;
}

bool TextPrepend(const char* text, char* buffer, int32_t size)
{
    return TextInsert(0, buffer, text, size);
}

bool TextAppendChar(char* buffer, char c, int32_t size)
{
    if (!buffer)
        return false;
    const size_t len = std::strlen(buffer);
    if (!Fits(size, len + 1))
        return false;
    buffer[len] = c;
    buffer[len + 1] = 0;
    return true;
}

void TextReplaceAll(char* buffer, const char* find, const char* replacement, int32_t size)
{
    if (!buffer || !find || !*find)
        return;
    const size_t findLen = std::strlen(find);
    const size_t replLen = replacement ? std::strlen(replacement) : 0;
    size_t len = std::strlen(buffer);
    char* at = buffer;
    while ((at = std::strstr(at, find)) != nullptr) {
        // Checked for each match, so replacements already made stay when a later one does not fit:
        // "a a" in 6 bytes with "a" replaced by "abc" ends as "abc a".
        if (!Fits(size, len - findLen + replLen))
            return;
        std::memmove(at + replLen, at + findLen, len - static_cast<size_t>(at - buffer) - findLen + 1);
        if (replLen)
            std::memcpy(at, replacement, replLen);
        len = len - findLen + replLen;
        // The search resumes behind the replacement, so replacing "a" with "aa" does not find its
        // own output and run on.
        at += replLen;
    }
}

// With invert the characters outside the set are replaced. The result is the number of characters
// scanned, not of those changed.
int32_t TextReplaceChars(bool invert, char c, char* buffer, const char* set)
{
    if (!buffer)
        return 0;
    int32_t i = 0;
    for (; buffer[i]; ++i)
        if (InSet(set, buffer[i]) != invert)
            buffer[i] = c;
    return i;
}

void TextBlankChars(char* buffer, const char* set)
{
    TextReplaceChars(false, ' ', buffer, set);
}

void TextRemoveChars(char* buffer, const char* set)
{
    if (!buffer)
        return;
    // The write position never passes the read position, so one buffer serves as both source and
    // target.
    char* to = buffer;
    for (const char* from = buffer; *from; ++from)
        if (!InSet(set, *from))
            *to++ = *from;
    *to = 0;
}

int32_t TextReplaceCharsQuoted(char* buffer, const char* set, char quote1, char quote2, char c, bool outside)
{
    if (!buffer)
        return 0;
    bool inside = false;
    int32_t i = 0;
    for (; buffer[i]; ++i) {
        const char ch = buffer[i];
        // A quote right after a backslash does not switch the state. One flag serves both quote
        // characters, so either one closes what the other opened.
        if ((ch == quote1 || ch == quote2) && !(i > 0 && buffer[i - 1] == '\\')) {
            inside = !inside;
            continue;
        }
        // With outside true only unquoted characters change: masking "," with ";" turns a,"b,c",d
        // into a;"b,c";d.
        if (InSet(set, ch) && inside != outside)
            buffer[i] = c;
    }
    return i;
}

int32_t TextCountChar(const char* text, char c, int32_t* length)
{
    int32_t count = 0, i = 0;
    if (text)
        for (; text[i]; ++i)
            count += text[i] == c;
    if (length)
        *length = i;
    return count;
}

// The end pointer comes before the start pointer, and both ends are counted. A start behind the
// end gives 0.
int32_t CountCharInRange(char c, const char* last, const char* first)
{
    int32_t count = 0;
    if (first && last)
        for (const char* p = first; p <= last; ++p)
            count += *p == c;
    return count;
}

void TextExpandTabs(char* buffer, int32_t width, int32_t size)
{
    if (!buffer || width <= 0)
        return;
    size_t len = std::strlen(buffer);
    for (size_t p = 0; p < len; ++p) {
        if (buffer[p] != '\t')
            continue;
        // Fills up to the next multiple of width, counted from the buffer's start: with width 4 a
        // tab at 2 becomes 2 blanks, one at 4 becomes 4.
        const size_t blanks = static_cast<size_t>(width) - p % static_cast<size_t>(width);
        if (!Fits(size, len - 1 + blanks))
            return;
        // The length len - p is the text behind the tab plus the terminator.
        std::memmove(buffer + p + blanks, buffer + p + 1, len - p);
        std::memset(buffer + p, ' ', blanks);
        len += blanks - 1;
        // Together with the loop's own step this lands just behind the blanks.
        p += blanks - 1;
    }
}

} // namespace km
